#include "spreadsheet/formats/biff/XLSChartRead.h"

#include "platform/core/TextCodec.h"
#include "spreadsheet/formats/biff/XLSChartBiff5.h"
#include "spreadsheet/formats/biff/XLSChartIds.h"
#include "spreadsheet/formats/biff/XLSChartRecordStructs.h"
#include "spreadsheet/formats/biff/XLSRecordIds.h"
#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSStyles.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>

namespace qm::xls {

namespace {

using namespace chartrec;

chartrec::Body BodyOf(const TXLSCustomChart::Item& it) {
    if (!it.Data) return {};
    return {it.Data->GetBuff(), it.Data->GetDataLength()};
}

// SERIESTEXT's words; none when it is cut short.
std::string ChartReadSeriesText(const chartrec::Body& b) {
    const std::optional<SeriesTextRecord> r = SeriesTextRecord::Of(b);
    return r ? r->Text : std::string();
}

struct TextBlock {
    uint16_t Link = chlkNone; // OBJECTLINK: what the text belongs to
    int LinkSeries = -1, LinkPoint = -1;
    std::string Text, Ref;
    uint16_t Parent = 0;  // the record whose block holds the TEXT (a legend's, or the chart's)
    int DefaultText = -1; // the DEFAULTTEXT id before it: the chart's default text
    int Font = -1;        // FONTX
    uint32_t Color = kChartAuto;
    int NumberFormat = -1; // of its values, when not the cells'
    ChartFill FrameFill;   // its box
    ChartLine FrameBorder;
    bool Secondary = false; // an axis title of the second axis pair
    bool Moved = false;     // placed off where the program puts it
    // Data labels of single points.
    bool Deleted = false; // removed by hand (TEXT's fDeleted)
};

struct SeriesBlock {
    ChartSeriesInfo Info;
    int Group = 0;
    bool Usable = true;
    bool LiteralValues = false, LiteralCategories = false; // kept in the chart's cache
    bool LiteralBubbles = false, Bubble3D = false;
    // A trend line or error bars: a child series of the series at index Parent.
    int Parent = -1;
    enum { Ordinary, Trend, ErrorBar } Aux = Ordinary;
    ChartTrendLine TrendLine;
    ChartErrorBars ErrorBars;
    // Data labels of single points: what each point's ATTACHEDLABEL shows, by point index.
    std::map<int, ChartLabelShows> PointShows;
};

// A cached point: its text, and whether it is a number.
struct CachedPoint {
    std::string Text;
    bool Number = false;
};

std::string NumberText(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

void LoseFormat(ChartInfo& info, const char* what) { AddChartLoss(info, what); }

ChartLine LineOf(const chartrec::Body& b, bool axis, ChartInfo& info) {
    ChartLine l;
    const std::optional<LineFormatRecord> r = LineFormatRecord::Of(b);
    if (!r) return l;
    l.Auto = r->Auto;
    l.Color = r->AutoColor ? kChartAuto : r->Color;
    switch (r->Pattern) {
    case chlfDash: l.Style = ChartLine::Dash; break;
    case chlfDot: l.Style = ChartLine::Dot; break;
    case chlfDashDot: l.Style = ChartLine::DashDot; break;
    case chlfDashDotDot: l.Style = ChartLine::DashDotDot; break;
    case chlfNone: l.Style = ChartLine::None; break;
    default:
        // The gray patterns: a solid line of their colour.
        l.Style = ChartLine::Solid;
        if (!l.Auto && r->Pattern >= chlfFirstGray && r->Pattern <= chlfLastGray) LoseFormat(info, "图案线条");
        break;
    }
    l.Width = LineWidthOfWeight(r->Weight);
    // An axis line may be switched off on its own.
    if (axis && !r->AxisOn && !l.Auto) l.Style = ChartLine::None;
    return l;
}

class Reader {
public:
    explicit Reader(const TXLSCustomChart& chart) : FChart(chart) {}

    // A step of the walk through the records: go on, skip the rest of the record's step, refuse
    // the chart; NotMine: a handler leaves the record to another.
    enum Step { Next, Skip, Fail, NotMine };

    bool Run(ChartInfo& info) {
        if (FChart.BiffVersion < biffVersion8) return false;
        for (const TXLSCustomChart::Item& it : FChart.Items) {
            b = BodyOf(it);
            top = stack.empty() ? 0 : stack.back();
            frame = frames.empty() ? 0 : frames.back();
            current = series.empty() ? nullptr : &series.back();
            if (top == rtCHDATAFORMAT && it.Id != rtCHATTACHEDLABEL && it.Id != rtCHBEGIN && it.Id != rtCHEND)
                PointLooked = true;
            // A CRTLINE's LINEFORMAT follows it at once.
            if (PendingLine >= 0 && it.Id != rtCHLINEFORMAT) return false;
            const Step step = OnRecord(it, info);
            if (step == Fail) return false;
            if (step == Skip) continue;
            if (it.Id == rtCHAXIS) {
                AxisFont = -1;
                AxisLabelColor = kChartAuto;
            }
            last = it.Id;
        }
        return Settle(info);
    }

    // Each record goes to the handler of its kind.
    Step OnRecord(const TXLSCustomChart::Item& it, ChartInfo& info) {
        for (const auto handler : {&Reader::OnBlock, &Reader::OnLook, &Reader::OnLineFormat, &Reader::OnAxis,
                                   &Reader::OnText, &Reader::OnSeries, &Reader::OnGroup})
            if (const Step step = (this->*handler)(it, info); step != NotMine) return step;
        return Next;
    }

    // BEGIN and END of a block, CONTINUE, SERIES.
    Step OnBlock(const TXLSCustomChart::Item& it, ChartInfo& info) {
        switch (it.Id) {
        case rtCHBEGIN:
            if (last == rtCHTEXT) {
                texts.emplace_back();
                texts.back().Parent = top;
                texts.back().DefaultText = defaultText;
                texts.back().Color = textColor;
                texts.back().Secondary = top == rtCHAXISPARENT && axis == chapSecondary;
                texts.back().Deleted = TextDeleted;
                defaultText = -1;
            }
            stack.push_back(last);
            frames.push_back(last == rtCHFRAME ? frameKind : 0);
            if (last == rtCHCHART) chartOpen = true;
            return Skip;
        case rtCHEND:
            if (stack.empty()) return Fail;
            if (stack.back() == rtCHTEXT && !texts.empty()) {
                if (!TakeText(texts.back(), info, series)) return Fail;
                texts.pop_back();
            }
            if (stack.back() == rtCHDATAFORMAT) {
                // A point's format holding nothing but its label is no format of the point.
                if (dataFormat == 2 && current && !PointLooked && !current->Info.PointFormats.empty())
                    current->Info.PointFormats.pop_back();
                dataFormat = 0;
            }
            stack.pop_back();
            frames.pop_back();
            last = 0;
            return Skip;
        case rtCONTINUE: return Skip;
        case rtCHSERIES: series.emplace_back(); break;
        default: return NotMine;
        }
        return Next;
    }

    // The look of a series, a point or a frame: DATAFORMAT, AREAFORMAT, GELFRAME, MARKERFORMAT, FRAME.
    Step OnLook(const TXLSCustomChart::Item& it, ChartInfo& info) {
        switch (it.Id) {
        case rtCHDATAFORMAT: {
            // The format of the whole series (not of one point) says whether its line shows.
            const std::optional<DataFormatRecord> r = DataFormatRecord::Of(b);
            WholeSeriesFormat = top == rtCHSERIES && r && r->WholeSeries;
            dataFormat = top != rtCHSERIES || !r ? 0 : WholeSeriesFormat ? 1 : 2;
            PointLooked = false;
            if (dataFormat == 2 && current) {
                if (current->Info.PointFormats.size() >= 32000) return Fail;
                current->Info.PointFormats.push_back({r->Point, {}, {}});
            }
            break;
        }
        case rtCHAREAFORMAT:
            if (top == rtCHDATAFORMAT && dataFormat == 1 && current) current->Info.Fill = FillOf(b, info);
            else if (top == rtCHDATAFORMAT && dataFormat == 2 && current && !current->Info.PointFormats.empty())
                current->Info.PointFormats.back().Fill = FillOf(b, info);
            else if (top == rtCHFRAME && frame == 1) info.ChartAreaFill = FillOf(b, info);
            else if (top == rtCHFRAME && frame == 2) info.PlotAreaFill = FillOf(b, info);
            else if (top == rtCHFRAME && frame == 3) info.LegendFill = FillOf(b, info);
            else if (top == rtCHFRAME && frame == 4 && !texts.empty()) texts.back().FrameFill = FillOf(b, info);
            else if (top == rtCHDROPBAR && currentGroup >= 0)
                (DropBars[currentGroup] == 1 ? groups[currentGroup].UpFill : groups[currentGroup].DownFill) =
                    FillOf(b, info);
            else if (top == rtCHAXIS && !FillOf(b, info).Auto) Lose(info, "三维格式"); // walls and floor
            break;
        case rtCHGELFRAME:
            if (top == rtCHDATAFORMAT || top == rtCHDROPBAR || (top == rtCHFRAME && frame != 0)) FillKind(b, info);
            break;
        case rtCHMARKERFORMAT:
            if (const auto m = MarkerFormatRecord::Of(b); top == rtCHDATAFORMAT && dataFormat == 1 && current && m) {
                ChartSeriesInfo& s = current->Info;
                if (m->Auto) break;
                s.Marker = MarkerOfKind(m->Kind);
                if (s.Marker == ChartMarker::None) break; // none: no colours or size to show
                s.MarkerNoFill = m->NoInterior;
                s.MarkerNoLine = m->NoBorder;
                // Black under the index of the chart's own colour: the colour the program chooses.
                const bool ownLine = m->LineIcv == kIcvAutoLine && m->Line == 0;
                const bool ownFill = m->FillIcv == kIcvAutoFill && m->Fill == 0;
                if (!s.MarkerNoFill && !ownFill) s.MarkerFill = m->Fill;
                if (!s.MarkerNoLine && !ownLine) s.MarkerLine = m->Line;
                s.MarkerSize = std::clamp<int>(static_cast<int>(std::min<uint32_t>(m->Size, 2000) / 20), 2, 72);
            } else if (top == rtCHDATAFORMAT && dataFormat == 2 && b.Has(12) && !(b.U16(10) & chmfAuto)) {
                Lose(info, "单个数据点的格式"); // a point's own marker
            }
            break;
        case rtCHFRAME:
            // 1 the chart area's, 2 the plot area's, 3 the legend's, 4 a text's.
            frameKind = last == rtCHPLOTAREA ? 2
                        : top == rtCHCHART   ? 1
                        : top == rtCHLEGEND  ? 3
                        : top == rtCHTEXT    ? 4
                                             : 0;
            if (const auto r = FrameRecord::Of(b); r && r->Shadow) Lose(info, "阴影");
            break;
        default: return NotMine;
        }
        return Next;
    }

    // LINEFORMAT: of a group's lines, up-down bars, a series, a point, an axis or a frame.
    Step OnLineFormat(const TXLSCustomChart::Item& it, ChartInfo& info) {
        switch (it.Id) {
        case rtCHLINEFORMAT: {
            const std::optional<LinePatternRecord> pattern = LinePatternRecord::Of(b);
            if (PendingLine == chclLeader) {
                // Leader lines: an .xlsx chart has no place for them.
                Lose(info, "引导线");
                PendingLine = -1;
            } else if (PendingLine >= 0) {
                TakeGroupLine(groups[currentGroup], LineOf(b, false, info));
            } else if (top == rtCHDROPBAR && currentGroup >= 0) {
                ChartGroupInfo& g = groups[currentGroup];
                (DropBars[currentGroup] == 1 ? g.UpBorder : g.DownBorder) = LineOf(b, false, info);
            } else if (top == rtCHDATAFORMAT && dataFormat == 1 && current && pattern) {
                current->Info.NoLine = pattern->Pattern == chlfNone;
                current->Info.Border = LineOf(b, false, info);
            } else if (top == rtCHDATAFORMAT && dataFormat == 2 && current && !current->Info.PointFormats.empty()) {
                current->Info.PointFormats.back().Border = LineOf(b, false, info);
            } else if (top == rtCHAXIS && axisLine >= 0 && pattern) {
                // An axis' grid lines show unless their line is "none".
                ChartAxisFormat* f = axisFormat();
                const ChartLine line = LineOf(b, axisLine == chalAxis, info);
                const bool shown = pattern->Pattern != chlfNone;
                if (axisLine == chalMajorGrid && axisType >= 0 && Slot.GridLines) *Slot.GridLines = shown;
                if (f && axisLine == chalAxis) f->Line = line;
                if (f && axisLine == chalMajorGrid) f->GridLines = line;
                if (f && axisLine == chalMinorGrid) f->MinorGridLines = shown;
                if (axisLine == chalWalls && !line.Auto) Lose(info, "三维格式"); // walls and floor
            } else if (top == rtCHFRAME && frame == 1) {
                info.ChartAreaBorder = LineOf(b, false, info);
            } else if (top == rtCHFRAME && frame == 2) {
                info.PlotAreaBorder = LineOf(b, false, info);
            } else if (top == rtCHFRAME && frame == 3) {
                info.LegendBorder = LineOf(b, false, info);
            } else if (top == rtCHFRAME && frame == 4 && !texts.empty()) {
                texts.back().FrameBorder = LineOf(b, false, info);
            }
            axisLine = -1;
            break;
        }
        default: return NotMine;
        }
        return Next;
    }

    // An axis: AXIS, AXISLINEFORMAT, VALUERANGE, CATSERRANGE, TICK, its FONTX and IFMT.
    Step OnAxis(const TXLSCustomChart::Item& it, ChartInfo& info) {
        switch (it.Id) {
        case rtCHAXIS:
            axisType = -1;
            if (const auto r = AxisRecord::Of(b); top == rtCHAXISPARENT && r && TakeAxis(info, axis, r->Type))
                axisType = r->Type;
            break;
        case rtCHAXISLINEFORMAT: {
            const std::optional<AxisLineRecord> r = AxisLineRecord::Of(b);
            axisLine = top == rtCHAXIS && r ? r->Which : -1;
            break;
        }
        case rtCHVALUERANGE:
            if (const auto r = ValueRangeRecord::Of(b); top == rtCHAXIS && r)
                if (ChartAxisFormat* f = axisFormat()) ReadValueRange(*r, *f, info, Slot.Secondary);
            break;
        case rtCHCATSERRANGE:
            if (const auto r = CatSerRangeRecord::Of(b);
                top == rtCHAXIS && (axisType == chaxCategory || axisType == chaxSeries) && r) {
                ChartAxisFormat& f = *Slot.Format;
                f.Reversed = r->Reversed;
                f.LabelSkip = std::clamp<int>(r->LabelSkip, 1, 31999);
                f.MarkSkip = std::clamp<int>(r->MarkSkip, 1, 31999);
                if (axisType == chaxSeries) break; // the series axis crosses nothing of its own
                f.Between = r->Between;
                if (r->CrossesMax) {
                    if (Slot.Secondary) f.CrossesMax = true;
                    else Lose(info, "坐标轴交叉位置");
                } else if (r->Cross > 1) f.CrossesAt = r->Cross;
            }
            break;
        case rtCHTICK:
            if (const auto t = TickRecord::Of(b); top == rtCHAXIS && t)
                if (ChartAxisFormat* f = axisFormat()) {
                    f->MajorTick = t->Major;
                    f->MinorTick = t->Minor;
                    f->Labels = t->Labels;
                    AxisLabelColor = t->AutoColor ? kChartAuto : t->Color;
                    if (!t->AutoRotation && (t->Rotation != 0 || t->Orientation != 0)) Lose(info, "文字方向");
                    f->Font = FontOf(AxisFont, AxisLabelColor);
                }
            break;
        case rtCHFONTX: {
            const std::optional<FontXRecord> r = FontXRecord::Of(b);
            if (!r) break;
            if (top == rtCHTEXT && !texts.empty()) texts.back().Font = r->Font;
            else if (top == rtCHAXIS)
                if (ChartAxisFormat* f = axisFormat()) {
                    AxisFont = r->Font;
                    f->Font = FontOf(AxisFont, AxisLabelColor);
                }
            break;
        }
        case rtCHIFMT:
            if (const auto r = IfmtRecord::Of(b); top == rtCHAXIS && r)
                if (ChartAxisFormat* f = axisFormat()) f->NumberFormat = FormatText(r->Format);
            break;
        default: return NotMine;
        }
        return Next;
    }

    // Texts and labels: DEFAULTTEXT, TEXT, POS, AI, SERIESTEXT, OBJECTLINK, ATTACHEDLABEL.
    Step OnText(const TXLSCustomChart::Item& it, ChartInfo& info) {
        switch (it.Id) {
        case rtCHDEFAULTTEXT:
            if (const auto r = DefaultTextRecord::Of(b)) defaultText = r->Id;
            break;
        case rtCHTEXT: {
            // TEXT: the colour of its words unless automatic.
            const std::optional<TextRecord> t = TextRecord::Of(b);
            textColor = t && !t->AutoColor ? t->Color : kChartAuto;
            TextDeleted = t && t->Deleted;
            break;
        }
        case rtCHSHTPROPS: break;
        case rtCHPOS:
            // POS of a text: an offset from its own place.
            if (const auto r = PosRecord::Of(b); top == rtCHTEXT && !texts.empty() && r && (r->X != 0 || r->Y != 0))
                texts.back().Moved = true;
            break;
        case rtCHCRTLAYOUT12A: ReadPlotLayout(b, info); break;
        case rtCHATTACHEDLABEL: {
            const std::optional<AttachedLabelRecord> label = AttachedLabelRecord::Of(b);
            if (top != rtCHDATAFORMAT || !current || !label) break;
            if (WholeSeriesFormat) current->Info.Labels = label->Shows;
            else if (dataFormat == 2 && !current->Info.PointFormats.empty())
                current->PointShows[current->Info.PointFormats.back().Index] = label->Shows;
            break;
        }
        case rtCHAI: {
            const std::optional<AiRecord> r = AiRecord::Of(b);
            if (!r) return Fail;
            if (top == rtCHSERIES && current) {
                ReadSeriesSource(it, *r, *current);
            } else if (top == rtCHTEXT && !texts.empty()) {
                if (r->Kind == chaiRef) texts.back().Ref = RefText(it);
                if (r->CustomFormat) texts.back().NumberFormat = r->Format;
            }
            break;
        }
        case rtCHSERIESTEXT:
            if (top == rtCHSERIES && current && current->Info.Name.Ref.empty())
                current->Info.Name.Text = ChartReadSeriesText(b);
            else if (top == rtCHTEXT && !texts.empty()) texts.back().Text = ChartReadSeriesText(b);
            break;
        case rtCHOBJECTLINK:
            if (const auto r = ObjectLinkRecord::Of(b); top == rtCHTEXT && !texts.empty() && r) {
                texts.back().Link = r->Link;
                if (r->HasSeries) {
                    texts.back().LinkSeries = r->Series;
                    texts.back().LinkPoint = r->Point;
                }
            }
            break;
        default: return NotMine;
        }
        return Next;
    }

    // A series' own records and the cached points: SERFMT, SIINDEX, cells, SERTOCRT, SERPARENT, trend lines, error
    // bars.
    Step OnSeries(const TXLSCustomChart::Item& it, ChartInfo& info) {
        switch (it.Id) {
        case rtCHSERFMT:
            if (const auto f = SerFmtRecord::Of(b); top == rtCHDATAFORMAT && dataFormat == 1 && current && f) {
                current->Info.Smooth = f->Smooth;
                current->Bubble3D = f->Bubbles3D;
                if (f->Shadow) Lose(info, "阴影");
            }
            break;
        case rtCHSIINDEX: {
            const std::optional<SiIndexRecord> r = SiIndexRecord::Of(b);
            if (!stack.empty() || !r) return Fail;
            cacheKind = r->Kind;
            break;
        }
        case rtNUMBER:
        case rtLABEL:
            // The cache: row = point, column = series, after an SIINDEX naming what it holds.
            if (const auto r = CachedCellRecord::Of(b, it.Id == rtNUMBER); stack.empty() && cacheKind > 0 && r) {
                CachedPoint& point = cache[{cacheKind, r->Column}][r->Row];
                point.Number = it.Id == rtNUMBER;
                point.Text = point.Number ? NumberText(r->Number) : r->Label;
            }
            break;
        case rtCHSERTOCRT:
            if (const auto r = SerToCrtRecord::Of(b); top == rtCHSERIES && current && r) current->Group = r->Group;
            break;
        case rtCHSERPARENT: {
            const std::optional<SerParentRecord> r = SerParentRecord::Of(b);
            if (top != rtCHSERIES || !current || !r || r->Parent == 0) return Fail;
            current->Parent = r->Parent - 1;
            break;
        }
        case rtCHSERAUXTREND:
            if (top != rtCHSERIES || !current || !ReadTrendLine(b, *current)) return Fail;
            break;
        case rtCHSERAUXERRBAR:
            if (top != rtCHSERIES || !current || !ReadErrorBars(b, *current)) return Fail;
            break;
        default: return NotMine;
        }
        return Next;
    }

    // A chart group: CHARTFORMAT, its type, CHARTLINE, DROPBAR, AXISPARENT, 3-D view, legend.
    Step OnGroup(const TXLSCustomChart::Item& it, ChartInfo& info) {
        switch (it.Id) {
        case rtCHCHARTLINE: {
            const std::optional<ChartLineRecord> r = ChartLineRecord::Of(b);
            if (top != rtCHCHARTFORMAT || currentGroup < 0 || !r || r->Kind > chclLeader) return Fail;
            PendingLine = r->Kind;
            break;
        }
        case rtCHDROPBAR: {
            // The up bars, then the down bars.
            const std::optional<DropBarRecord> r = DropBarRecord::Of(b);
            if (top != rtCHCHARTFORMAT || currentGroup < 0 || !r || ++DropBars[currentGroup] > 2) return Fail;
            if (DropBars[currentGroup] == 1) {
                groups[currentGroup].UpDownBars = true;
                groups[currentGroup].UpDownGapWidth = std::min<int>(r->Gap, 500);
            }
            break;
        }
        case rtCHAXISPARENT: {
            const std::optional<AxisParentRecord> r = AxisParentRecord::Of(b);
            if (!r) return Fail;
            axis = r->Pair;
            break;
        }
        case rtCHCHARTFORMAT: {
            const std::optional<ChartFormatRecord> r = ChartFormatRecord::Of(b);
            if (!r) return Fail;
            if (axis > chapSecondary) return Fail;
            currentGroup = r->Order;
            ChartGroupInfo& g = groups[currentGroup];
            g.Varied = r->Varied;
            g.Secondary = axis == chapSecondary;
            break;
        }
        case rtCHBAR:
        case rtCHLINE:
        case rtCHPIE:
        case rtCHAREA:
        case rtCHSCATTER:
        case rtCHRADAR:
        case rtCHRADARAREA:
        case rtCHSURF:
        case rtCHBOPPOP:
            if (top != rtCHCHARTFORMAT || currentGroup < 0) break;
            if (!ReadType(it.Id, b, groups[currentGroup], info)) return Fail;
            if (GroupShadow(it.Id, b)) Lose(info, "阴影");
            Typed.insert(currentGroup);
            break;
        case rtCHCHART3D: {
            const std::optional<Chart3DRecord> r = Chart3DRecord::Of(b);
            if (top != rtCHCHARTFORMAT || !r) return Fail;
            ReadView3D(*r, info);
            break;
        }
        case rtCHBOPPOPCUSTOM:
            if (top == rtCHCHARTFORMAT && currentGroup >= 0 && !ReadSecondPlotPoints(b, groups[currentGroup]))
                return Fail;
            break;
        case rtCHLEGEND:
            if (const auto r = LegendRecord::Of(b); top == rtCHCHARTFORMAT && r) {
                info.Legend = true;
                switch (r->Place) {
                case chlgBottom: info.LegendPosition = 'b'; break;
                case chlgCorner: info.LegendPosition = 'c'; break;
                case chlgTop: info.LegendPosition = 't'; break;
                case chlgLeft: info.LegendPosition = 'l'; break;
                case chlgByHand:
                    info.LegendPosition = 'r';
                    Lose(info, "图例位置");
                    break;
                default: info.LegendPosition = 'r'; break;
                }
            }
            break;
        default: return NotMine;
        }
        return Next;
    }

    // After the last record: the series and their groups put in order, and checked.
    bool Settle(ChartInfo& info) {
        TakeLabelTexts(info, series);
        if (!TakeChildSeries(series, cache, info)) return false;
        if (!chartOpen || !stack.empty() || groups.empty() || series.empty() || PendingLine >= 0) return false;
        for (const auto& [order, bars] : DropBars)
            if (bars != 2) return false; // up bars without down bars
        // Every group has its type, the first pair's groups first, and the groups share one plot
        // only where they can share axes.
        std::map<int, int> position;
        for (bool secondary : {false, true})
            for (auto& [order, g] : groups) {
                if (g.Secondary != secondary) continue;
                if (!Typed.count(order)) return false;
                position[order] = static_cast<int>(info.Groups.size());
                info.Groups.push_back(g);
            }
        if (ChartGroupsRefusal(info.Groups)) return false;
        HiddenSecondaryAxes(info);
        // A surface is always seen in 3-D; its view says whether from above (flat).
        if (info.Groups.front().Kind == ChartGroupInfo::Surface) info.View3D.On = true;
        if (info.View3D.On) {
            const ChartGroupInfo& g = info.Groups.front();
            if (info.Groups.size() > 1 || g.Kind == ChartGroupInfo::Scatter || g.HoleSize > 0 ||
                g.Kind == ChartGroupInfo::Radar || g.Kind == ChartGroupInfo::Bubble || g.Kind == ChartGroupInfo::OfPie)
                return false;
            // Side by side only means something for bars that are not stacked.
            info.View3D.Clustered = info.View3D.Clustered && g.Kind == ChartGroupInfo::Bar && !g.Stacked;
        }
        for (size_t k = 0; k < series.size(); ++k) {
            SeriesBlock& s = series[k];
            if (s.Parent >= 0) continue;
            if (s.LiteralValues && !TakePoints(cache[{chsiValues, static_cast<int>(k)}], s.Info.Values, true))
                return false;
            if (s.LiteralCategories &&
                !TakePoints(cache[{chsiCategories, static_cast<int>(k)}], s.Info.Categories, false))
                return false;
            if (!s.Usable || (s.Info.Values.Ref.empty() && s.Info.Values.Points.empty())) return false;
            auto at = position.find(s.Group);
            if (at == position.end()) return false;
            ChartGroupInfo& group = info.Groups[static_cast<size_t>(at->second)];
            // Only a bubble chart has sizes; its bubbles are balls when its series say so.
            // (Other writers keep an empty size reference with every series.)
            if (group.Kind == ChartGroupInfo::Bubble) {
                if (s.LiteralBubbles &&
                    !TakePoints(cache[{chsiBubbles, static_cast<int>(k)}], s.Info.BubbleSizes, true))
                    return false;
                if (s.Info.BubbleSizes.Empty()) return false;
                group.Bubble3D = group.Bubble3D || s.Bubble3D;
            } else s.Info.BubbleSizes = {};
            if (group.Kind == ChartGroupInfo::Radar) s.Info.Smooth = false; // a radar's lines are straight
            group.Series.push_back(static_cast<int>(info.Series.size()));
            info.Series.push_back(std::move(s.Info));
        }
        for (const ChartGroupInfo& g : info.Groups)
            if (g.Series.empty()) return false;
        return true;
    }

    // The walk's state.
    std::vector<uint16_t> stack; // the record each open BEGIN belongs to
    std::vector<int> frames;     // per open BEGIN: 1 the chart area's frame, 2 the plot area's, 0 other
    uint16_t last = 0;
    std::vector<TextBlock> texts;         // open TEXT blocks
    bool chartOpen = false;               // inside the chart's own BEGIN..END
    std::map<int, ChartGroupInfo> groups; // by drawing order
    int axis = 0, currentGroup = -1;
    int axisType = -1, axisLine = -1; // the axis being read; the AXISLINE whose line comes next
    std::vector<SeriesBlock> series;
    int cacheKind = 0;
    std::map<std::pair<int, int>, std::map<int, CachedPoint>> cache; // (kind, series) -> points
    int dataFormat = 0;   // the open DATAFORMAT: 1 a whole series, 2 one point, 0 a group's default
    int defaultText = -1; // a DEFAULTTEXT waiting for its TEXT
    uint32_t textColor = kChartAuto;
    int frameKind = 0;
    // The record being read, the record whose block it is in and that block's frame kind, and the
    // series being read.
    chartrec::Body b;
    uint16_t top = 0;
    int frame = 0;
    SeriesBlock* current = nullptr;
    ChartAxisFormat* axisFormat() { return axisType >= 0 ? Slot.Format : nullptr; }

private:
    // The reference of an AI record as A1 text without "="; empty when it has none or names
    // nothing a reader could follow (an error, another workbook).
    std::string RefText(const TXLSCustomChart::Item& it) const {
        if (!it.Formula || !FChart.Calculator) return {};
        return ChartRefText(qm::Utf16ToUtf8(FChart.Calculator->GetExpressionText(*it.Formula, 0, 0)));
    }

    void ReadSeriesSource(const TXLSCustomChart::Item& it, const AiRecord& r, SeriesBlock& s) const {
        ChartSource* target = r.Id == chaiName         ? &s.Info.Name
                              : r.Id == chaiValues     ? &s.Info.Values
                              : r.Id == chaiCategories ? &s.Info.Categories
                              : r.Id == chaiBubbles    ? &s.Info.BubbleSizes
                                                       : nullptr;
        if (!target) return;
        if (r.Kind == chaiRef) {
            target->Ref = RefText(it);
            // A name that points nowhere (as some writers put an error there) is no name.
            if (target->Ref.empty() && (r.Id == chaiValues || r.Id == chaiCategories)) s.Usable = false;
        } else if (r.Kind == chaiLiteral && r.Id == chaiValues) {
            s.LiteralValues = true;
        } else if (r.Kind == chaiLiteral && r.Id == chaiCategories) {
            s.LiteralCategories = true;
        } else if (r.Kind == chaiLiteral && r.Id == chaiBubbles) {
            s.LiteralBubbles = true;
        }
    }

    // Literal points from the cache, in order, without gaps; values must be numbers.
    static bool TakePoints(const std::map<int, CachedPoint>& points, ChartSource& out, bool numbers) {
        if (points.empty() || points.size() > 32000) return false;
        int next = 0;
        for (const auto& [row, p] : points) {
            if (row != next++ || (numbers && !p.Number)) return false;
            out.Points.push_back(p.Text);
        }
        out.Numbers = numbers;
        return true;
    }

    static bool ReadType(uint16_t id, const chartrec::Body& b, ChartGroupInfo& g, ChartInfo& info) {
        switch (id) {
        case rtCHBAR: {
            const std::optional<BarRecord> r = BarRecord::Of(b);
            if (!r) return false;
            g.Kind = ChartGroupInfo::Bar;
            g.Overlap = r->Overlap;
            g.GapWidth = r->Gap;
            g.Horizontal = r->Horizontal;
            g.Stacked = r->Stacked;
            g.Percent = r->Percent;
            return true;
        }
        case rtCHLINE:
        case rtCHAREA: {
            const std::optional<LineAreaRecord> r = LineAreaRecord::Of(b);
            if (!r) return false;
            g.Kind = id == rtCHLINE ? ChartGroupInfo::Line : ChartGroupInfo::Area;
            g.Stacked = r->Stacked;
            g.Percent = r->Percent;
            return true;
        }
        case rtCHPIE: {
            const std::optional<PieRecord> r = PieRecord::Of(b);
            if (!r) return false;
            g.Kind = ChartGroupInfo::Pie;
            g.FirstSliceAngle = r->Start % 360;
            g.HoleSize = r->Donut;
            return g.HoleSize <= 90;
        }
        case rtCHSCATTER: {
            const std::optional<ScatterRecord> r = ScatterRecord::Of(b);
            if (!r) return false;
            g.Kind = ChartGroupInfo::Scatter;
            if (r->Bubbles) {
                g.Kind = ChartGroupInfo::Bubble;
                g.BubbleScale = std::min<int>(r->BubbleScale, 300);
                g.BubbleSizeIsWidth = r->SizeIsWidth;
                g.ShowNegativeBubbles = r->NegativeBubbles;
            }
            return true;
        }
        case rtCHRADAR:
        case rtCHRADARAREA: {
            const std::optional<RadarRecord> r = RadarRecord::Of(b);
            if (!r) return false;
            g.Kind = ChartGroupInfo::Radar;
            g.RadarFilled = id == rtCHRADARAREA;
            g.RadarAxisLabels = r->AxisLabels;
            return true;
        }
        case rtCHSURF: {
            const std::optional<SurfRecord> r = SurfRecord::Of(b);
            if (!r) return false;
            g.Kind = ChartGroupInfo::Surface;
            g.SurfaceWireframe = !r->Filled;
            g.SurfaceShaded = r->Shaded;
            return true;
        }
        case rtCHBOPPOP: return ReadOfPie(b, g, info);
        default: return false;
        }
    }

    // The group's flag for shadows under its points.
    static bool GroupShadow(uint16_t id, const chartrec::Body& b) {
        if (id == rtCHRADAR || id == rtCHRADARAREA) return RadarRecord::Of(b) && RadarRecord::Of(b)->Shadow;
        if (id == rtCHSCATTER) return ScatterRecord::Of(b) && ScatterRecord::Of(b)->Shadow;
        return false;
    }

    // BOPOP: pst, fAutoSplit, split, iSplitPos, pcSplitPercent, pcPie2Size, pcGap, numSplitValue,
    // fHasShadow.
    static bool ReadOfPie(const chartrec::Body& b, ChartGroupInfo& g, ChartInfo& info) {
        const std::optional<BopPopRecord> r = BopPopRecord::Of(b);
        if (!r || (r->Kind != chbpPie && r->Kind != chbpBar) || r->Split > chbpSplitCustom) return false;
        g.Kind = ChartGroupInfo::OfPie;
        g.OfPieBar = r->Kind == chbpBar;
        if (r->AutoSplit) {
            g.SplitType = ChartGroupInfo::SplitAuto;
        } else if (r->Split == chbpSplitPosition) {
            g.SplitType = ChartGroupInfo::SplitByPosition;
            g.SplitPosition = std::clamp<int>(r->Position, 0, 32000);
        } else if (r->Split == chbpSplitValue) {
            g.SplitType = ChartGroupInfo::SplitByValue;
            g.SplitPosition = std::isfinite(r->Value) ? r->Value : 0;
        } else if (r->Split == chbpSplitPercent) {
            g.SplitType = ChartGroupInfo::SplitByPercent;
            g.SplitPosition = std::min<int>(r->Percent, 100);
        } else {
            g.SplitType = ChartGroupInfo::SplitCustom;
        }
        g.SecondPlotSize = std::clamp<int>(r->SecondSize, 5, 200);
        g.GapWidth = std::clamp<int>(r->Gap, 0, 500);
        if (r->Shadow) Lose(info, "阴影");
        return true;
    }

    // BOPOPCUSTOM: the points in the second plot.
    static bool ReadSecondPlotPoints(const chartrec::Body& b, ChartGroupInfo& g) {
        std::optional<BopPopCustomRecord> r = BopPopCustomRecord::Of(b);
        if (!r || g.Kind != ChartGroupInfo::OfPie) return false;
        g.SecondPlotPoints = std::move(r->SecondPlot);
        return true;
    }

    // False for a text the chart cannot carry: a data label of its own words.
    bool TakeText(const TextBlock& t, ChartInfo& info, const std::vector<SeriesBlock>& series) {
        // Only the chart's title keeps a box of its own.
        const bool axisTitle = t.Link == chlkValueAxis || t.Link == chlkCategoryAxis;
        if (t.Link != chlkTitle && (!t.FrameFill.Auto || !t.FrameBorder.Auto))
            Lose(info, axisTitle                 ? "标题的填充与边框"
                       : t.Link == chlkDataLabel ? "数据标签的填充与边框"
                                                 : "文字的填充与边框");
        if (t.Secondary && axisTitle) {
            (t.Link == chlkValueAxis ? info.SecondaryValueAxisTitle : info.SecondaryCategoryAxisTitle) = t.Text;
            (t.Link == chlkValueAxis ? info.SecondaryValueAxisTitleFont : info.SecondaryCategoryAxisTitleFont) =
                FontOf(t.Font, t.Color);
            return true;
        }
        switch (t.Link) {
        case chlkTitle:
            info.Title = t.Text;
            info.TitleRef = t.Ref;
            info.AutoTitle = t.Text.empty() && t.Ref.empty();
            info.TitleFont = FontOf(t.Font, t.Color);
            info.TitleFill = t.FrameFill;
            info.TitleBorder = t.FrameBorder;
            break;
        case chlkValueAxis:
            info.ValueAxisTitle = t.Text;
            info.ValueAxisTitleFont = FontOf(t.Font, t.Color);
            break;
        case chlkCategoryAxis:
            info.CategoryAxisTitle = t.Text;
            info.CategoryAxisTitleFont = FontOf(t.Font, t.Color);
            break;
        case chlkSeriesAxis:
            info.SeriesAxisTitle = t.Text;
            info.SeriesAxisTitleFont = FontOf(t.Font, t.Color);
            break;
        case chlkDataLabel: {
            // (A trend line's label is named with its trend line.)
            const bool trend = t.LinkSeries >= 0 && static_cast<size_t>(t.LinkSeries) < series.size() &&
                               series[static_cast<size_t>(t.LinkSeries)].Aux == SeriesBlock::Trend;
            if (!trend && t.LinkPoint == chNoPoint && (!t.Text.empty() || !t.Ref.empty())) Lose(info, "数据标签的文字");
            if (!trend && t.Moved) Lose(info, "数据标签的位置");
            if (t.LinkSeries >= 0 && static_cast<size_t>(t.LinkSeries) < series.size()) LabelTexts.push_back(t);
            break;
        }
        default:
            if (t.Parent == rtCHLEGEND) info.LegendFont = FontOf(t.Font, t.Color);
            else if (t.DefaultText == chdtChartText || t.DefaultText == chdtChartTextAlt)
                info.TextFont = FontOf(t.Font, t.Color);
            break;
        }
        return true;
    }

    // The data labels' look of each series; a point's label looks as its series' or is lost.
    void TakeLabelTexts(ChartInfo& info, std::vector<SeriesBlock>& series) const {
        std::map<int, const TextBlock*> whole;
        for (const TextBlock& t : LabelTexts)
            if (t.LinkPoint == chNoPoint) whole[t.LinkSeries] = &t;
        for (const auto& [index, t] : whole) {
            if (series[static_cast<size_t>(index)].Aux == SeriesBlock::Trend) {
                // The equation and R² of a trend line.
                ChartTrendLine& line = series[static_cast<size_t>(index)].TrendLine;
                line.LabelFont = FontOf(t->Font, t->Color);
                if (t->NumberFormat >= 0) line.LabelNumberFormat = FormatText(t->NumberFormat);
                if (t->Moved) Lose(info, "趋势线标签的位置");
                continue;
            }
            ChartSeriesInfo& s = series[static_cast<size_t>(index)].Info;
            if (t->NumberFormat >= 0) s.LabelNumberFormat = FormatText(t->NumberFormat);
            s.LabelFont = FontOf(t->Font, t->Color);
        }
        PointLabels(info, series, whole);
    }

    // The labels of single points that differ from their series' (what they show, their words,
    // their font), onto the series.
    void PointLabels(ChartInfo& info, std::vector<SeriesBlock>& series,
                     const std::map<int, const TextBlock*>& whole) const {
        std::map<int, std::map<int, const TextBlock*>> texts; // by series, then point
        for (const TextBlock& t : LabelTexts)
            if (t.LinkPoint != chNoPoint && series[static_cast<size_t>(t.LinkSeries)].Aux == SeriesBlock::Ordinary)
                texts[t.LinkSeries][t.LinkPoint] = &t;
        for (size_t k = 0; k < series.size(); ++k) {
            SeriesBlock& block = series[k];
            if (block.Aux != SeriesBlock::Ordinary) continue;
            ChartSeriesInfo& s = block.Info;
            std::map<int, ChartSeriesInfo::PointLabel> labels;
            const auto label = [&](int index) -> ChartSeriesInfo::PointLabel& {
                auto [at, added] = labels.try_emplace(index);
                if (added) {
                    at->second.Index = index;
                    const auto shows = block.PointShows.find(index);
                    at->second.Shows = shows == block.PointShows.end() ? s.Labels : shows->second;
                }
                return at->second;
            };
            for (const auto& [index, shows] : block.PointShows) label(index);
            const auto own = texts.find(static_cast<int>(k));
            if (own != texts.end())
                for (const auto& [index, t] : own->second) {
                    ChartSeriesInfo::PointLabel& p = label(index);
                    const auto w = whole.find(static_cast<int>(k));
                    const int numberFormat = w == whole.end() ? -1 : w->second->NumberFormat;
                    if (t->NumberFormat >= 0 && t->NumberFormat != numberFormat) Lose(info, "单个数据点的格式");
                    if (!t->Ref.empty()) Lose(info, "数据标签的引用");
                    p.Text = t->Text;
                    p.Deleted = t->Deleted;
                    // Without a font of its own the point's label takes its series'.
                    if (t->Font >= 0 || t->Color != kChartAuto) p.Font = FontOf(t->Font, t->Color);
                    if (SameFont(p.Font, s.LabelFont)) p.Font = {};
                }
            for (auto& [index, p] : labels) {
                if (!p.Shows.Any() && p.Text.empty()) p.Deleted = true;
                if (p.Deleted) p.Shows = {}, p.Text.clear(), p.Font = {};
                const bool differs =
                    p.Deleted ? s.Labels.Any() : p.Shows != s.Labels || !p.Text.empty() || !p.Font.Default();
                if (differs && index >= 0 && index < 32000) s.PointLabels.push_back(std::move(p));
            }
        }
    }

    static bool SameFont(const ChartFont& a, const ChartFont& b) {
        return a.Name == b.Name && a.Size == b.Size && a.Bold == b.Bold && a.Italic == b.Italic &&
               a.Underline == b.Underline && a.Color == b.Color;
    }

    static void Lose(ChartInfo& info, const char* what) { LoseFormat(info, what); }

    // The line of the CRTLINE just read.
    void TakeGroupLine(ChartGroupInfo& g, const ChartLine& line) {
        switch (PendingLine) {
        case chclDrop: g.DropLines = true, g.DropLinesFormat = line; break;
        case chclHighLow: g.HighLowLines = true, g.HighLowLinesFormat = line; break;
        default: g.SeriesLines = true, g.SeriesLinesFormat = line; break;
        }
        PendingLine = -1;
    }

    // SERAUXTREND: the series' trend line.
    static bool ReadTrendLine(const chartrec::Body& b, SeriesBlock& s) {
        const std::optional<TrendRecord> r = TrendRecord::Of(b);
        if (!r || s.Aux != SeriesBlock::Ordinary) return false;
        ChartTrendLine& t = s.TrendLine;
        const uint8_t order = r->Order;
        switch (r->Kind) {
        case chtrPoly:
            if (order < 1 || order > 6) return false;
            t.Type = order == 1 ? ChartTrendLine::Linear : ChartTrendLine::Poly;
            t.Order = std::max<int>(order, 2);
            break;
        case chtrExp: t.Type = ChartTrendLine::Exp; break;
        case chtrLog: t.Type = ChartTrendLine::Log; break;
        case chtrPower: t.Type = ChartTrendLine::Power; break;
        case chtrMovingAverage:
            if (order < 2) return false;
            t.Type = ChartTrendLine::MovingAverage;
            t.Period = order;
            break;
        default: return false;
        }
        if (!r->NilIntercept && std::isfinite(r->Intercept)) t.Intercept = r->Intercept;
        t.ShowEquation = r->Equation;
        t.ShowRSquared = r->RSquared;
        const auto units = [](double v) { return std::isfinite(v) && v > 0 ? v : 0.0; };
        t.Forward = units(r->Forward);
        t.Backward = units(r->Backward);
        s.Aux = SeriesBlock::Trend;
        return true;
    }

    // SERAUXERRBAR: the series' error bars on one side.
    static bool ReadErrorBars(const chartrec::Body& b, SeriesBlock& s) {
        const std::optional<ErrorBarRecord> r = ErrorBarRecord::Of(b);
        if (!r || s.Aux != SeriesBlock::Ordinary) return false;
        ChartErrorBars& e = s.ErrorBars;
        if (r->Side < chebXPlus || r->Side > chebYMinus) return false;
        e.X = r->Side == chebXPlus || r->Side == chebXMinus;
        e.Bars = r->Side == chebXPlus || r->Side == chebYPlus ? ChartErrorBars::Plus : ChartErrorBars::Minus;
        switch (r->Source) {
        case chebPercent: e.Type = ChartErrorBars::Percent; break;
        case chebFixed: e.Type = ChartErrorBars::Fixed; break;
        case chebStdDev: e.Type = ChartErrorBars::StdDev; break;
        case chebCustom: e.Type = ChartErrorBars::Custom; break;
        case chebStdError: e.Type = ChartErrorBars::StdError; break;
        default: return false;
        }
        e.NoEndCap = !r->EndCaps;
        e.Value = std::isfinite(r->Value) ? r->Value : 0;
        s.Aux = SeriesBlock::ErrorBar;
        return true;
    }

    // Trend lines and error bars onto the series they belong to, each pair of plus and minus bars
    // alike (or custom) as one; false for a child of nothing or of another child.
    static bool TakeChildSeries(std::vector<SeriesBlock>& series,
                                std::map<std::pair<int, int>, std::map<int, CachedPoint>>& cache, ChartInfo& info) {
        for (size_t k = 0; k < series.size(); ++k) {
            SeriesBlock& c = series[k];
            if ((c.Parent >= 0) != (c.Aux != SeriesBlock::Ordinary)) return false;
            if (c.Parent < 0) continue;
            if (static_cast<size_t>(c.Parent) >= series.size() || series[static_cast<size_t>(c.Parent)].Parent >= 0)
                return false;
            ChartSeriesInfo& parent = series[static_cast<size_t>(c.Parent)].Info;
            if (c.Aux == SeriesBlock::Trend) {
                c.TrendLine.Name = c.Info.Name.Ref.empty() ? c.Info.Name.Text : std::string();
                if (!c.Info.Name.Ref.empty()) Lose(info, "趋势线名称的引用");
                c.TrendLine.Line = c.Info.Border;
                parent.TrendLines.push_back(std::move(c.TrendLine));
                continue;
            }
            ChartErrorBars e = std::move(c.ErrorBars);
            e.Line = c.Info.Border;
            if (e.Type == ChartErrorBars::Custom) {
                ChartSource values = c.Info.Values;
                if (values.Ref.empty() && c.LiteralValues)
                    TakePoints(cache[{chsiValues, static_cast<int>(k)}], values, true);
                // A reference readers cannot follow (another workbook, an error).
                if (!c.Usable) Lose(info, "误差线的自定义值");
                values.Text.clear();
                (e.Bars == ChartErrorBars::Plus ? e.PlusValues : e.MinusValues) = std::move(values);
            }
            // The other side of the same bars.
            auto pair = std::find_if(parent.ErrorBars.begin(), parent.ErrorBars.end(), [&](const ChartErrorBars& o) {
                return o.X == e.X && o.Bars != ChartErrorBars::Both && o.Bars != e.Bars && o.Type == e.Type &&
                       (o.Type == ChartErrorBars::Custom || o.Value == e.Value) && o.NoEndCap == e.NoEndCap &&
                       SameLine(o.Line, e.Line);
            });
            if (pair != parent.ErrorBars.end()) {
                pair->Bars = ChartErrorBars::Both;
                if (e.Type == ChartErrorBars::Custom) {
                    if (pair->PlusValues.Empty()) pair->PlusValues = std::move(e.PlusValues);
                    if (pair->MinusValues.Empty()) pair->MinusValues = std::move(e.MinusValues);
                }
                continue;
            }
            if (parent.ErrorBars.size() >= 8) return false;
            parent.ErrorBars.push_back(std::move(e));
        }
        return true;
    }

    static bool SameLine(const ChartLine& a, const ChartLine& b) {
        return a.Auto == b.Auto && (a.Auto || (a.Color == b.Color && a.Style == b.Style && a.Width == b.Width));
    }

    // AREAFORMAT: rgbFore, rgbBack, fls, flags (fAuto). Patterns keep their foreground colour.
    static ChartFill FillOf(const chartrec::Body& b, ChartInfo& info) {
        ChartFill f;
        const std::optional<AreaFormatRecord> r = AreaFormatRecord::Of(b);
        if (!r || r->Auto) return f;
        f.Auto = false;
        if (r->Pattern == chafNone) {
            f.None = true;
        } else {
            f.Color = r->Foreground;
            if (r->Pattern != chafSolid) Lose(info, "图案填充");
        }
        return f;
    }

    // GELFRAME: the fill type of its drawing properties says what AREAFORMAT only
    // approximates.
    static void FillKind(const chartrec::Body& b, ChartInfo& info) {
        const std::optional<GelFrameRecord> r = GelFrameRecord::Of(b);
        if (!r || !r->FillType) return;
        const uint32_t type = *r->FillType;
        if (type == msofillPattern) Lose(info, "图案填充");
        else if (type == msofillTexture || type == msofillPicture) Lose(info, "图片填充");
        else if (type >= msofillShade && type <= msofillShadeTitle) Lose(info, "渐变填充");
    }

    // VALUERANGE: min, max, major, minor, cross, then the flags saying which the program chooses.
    static void ReadValueRange(const ValueRangeRecord& r, ChartAxisFormat& f, ChartInfo& info, bool secondary) {
        const auto value = [](double v, bool automatic) {
            return automatic || !std::isfinite(v) ? kChartAutoValue : v;
        };
        f.Min = value(r.Min, r.AutoMin);
        f.Max = value(r.Max, r.AutoMax);
        f.MajorUnit = value(r.Major, r.AutoMajor);
        f.MinorUnit = value(r.Minor, r.AutoMinor);
        if (!(f.MajorUnit > 0)) f.MajorUnit = kChartAutoValue;
        if (!(f.MinorUnit > 0)) f.MinorUnit = kChartAutoValue;
        f.CrossesAt = value(r.Cross, r.AutoCross);
        f.Log = r.Log;
        f.Reversed = r.Reversed;
        if (r.MaxCross) {
            // The other axis crosses at the maximum: a value only where the maximum is fixed, as
            // the second pair says it.
            if (secondary) f.CrossesMax = true, f.CrossesAt = kChartAutoValue;
            else if (!std::isnan(f.Max)) f.CrossesAt = f.Max;
            else Lose(info, "坐标轴交叉位置");
        }
    }

    static void ReadView3D(const Chart3DRecord& r, ChartInfo& info) {
        ChartInfo::View3DInfo& v = info.View3D;
        v.On = true;
        v.RotY = std::clamp<int>(r.Rotation, 0, 360);
        v.RotX = std::clamp<int>(r.Elevation, -90, 90);
        v.Perspective = std::clamp<int>(r.Distance, 0, 100);
        v.HeightPercent = std::clamp<int>(r.Height, 5, 500);
        v.DepthPercent = std::clamp<int>(r.Depth, 20, 2000);
        v.GapDepth = std::clamp<int>(r.Gap, 0, 500);
        v.RightAngleAxes = !r.Perspective;
        v.Clustered = r.Cluster;
        v.AutoScale = r.AutoScale;
    }

    // A file font by its FONTX number (the file has no font 4), in the colour of its text.
    ChartFont FontOf(int number, uint32_t color) const {
        ChartFont out;
        const int index = number >= 5 ? number - 1 : number == 4 ? -1 : number;
        if (index >= 0 && FChart.Fonts && static_cast<size_t>(index) < FChart.Fonts->size()) {
            const TXLSCustomChart::FileFont& f = (*FChart.Fonts)[static_cast<size_t>(index)];
            out.Name = f.Name;
            out.Size = f.Height / 20.0;
            out.Bold = f.Bold;
            out.Italic = f.Italic;
            out.Underline = f.Underline;
            out.Color = f.Color;
        }
        if (color != kChartAuto) out.Color = color;
        return out;
    }

    // A number format by the file's number; empty for "General" (the cells' format shows).
    std::string FormatText(int id) const {
        std::string text;
        if (FChart.NumFormats)
            if (auto at = FChart.NumFormats->find(id); at != FChart.NumFormats->end()) text = at->second;
        if (text.empty())
            if (const char* builtIn = TXLSNumFormatList::BuiltInText(id)) text = builtIn;
        return text == "General" ? std::string() : text;
    }

    // CRTLAYOUT12A: the inner plot area placed by hand, its corners as fractions of the chart.
    static void ReadPlotLayout(const chartrec::Body& b, ChartInfo& info) {
        const std::optional<PlotLayoutRecord> r = PlotLayoutRecord::Of(b);
        if (!r) return;
        if (r->XMode == chlyAuto && r->YMode == chlyAuto && r->WMode == chlyAuto && r->HMode == chlyAuto) return;
        const double x = r->X, y = r->Y;
        const double w = r->WMode == chlyEdge ? r->DX - x : r->DX, h = r->HMode == chlyEdge ? r->DY - y : r->DY;
        const auto fraction = [](double v) { return std::isfinite(v) && v >= 0 && v <= 1; };
        if (!r->Inner || r->XMode != chlyEdge || r->YMode != chlyEdge || !fraction(x) || !fraction(y) || !fraction(w) ||
            !fraction(h) || w <= 0 || h <= 0 || x + w > 1.0001 || y + h > 1.0001) {
            Lose(info, "绘图区位置");
            return;
        }
        info.PlotX = x;
        info.PlotY = y;
        info.PlotW = w;
        info.PlotH = h;
    }

    // The axis an AXIS record of the axis pair starts; false for one ChartInfo has no place for.
    bool TakeAxis(ChartInfo& info, int pair, uint16_t type) {
        Slot = {};
        const bool category = type == chaxCategory;
        if (pair == 0 && category) Slot = {&info.CategoryFormat, &info.CategoryGridLines, false};
        else if (pair == 0 && type == chaxValue) Slot = {&info.ValueFormat, &info.ValueGridLines, false};
        else if (pair == 0 && type == chaxSeries) Slot = {&info.SeriesFormat, &info.SeriesGridLines, false};
        else if (pair == 1 && category) Slot = {&info.SecondaryCategoryFormat, &info.SecondaryCategoryGridLines, true};
        else if (pair == 1 && type == chaxValue)
            Slot = {&info.SecondaryValueFormat, &info.SecondaryValueGridLines, true};
        else return false;
        if (type == chaxSeries) return true;
        (pair == 0 ? (category ? info.CategoryAxis : info.ValueAxis)
                   : (category ? info.SecondaryCategoryAxis : info.SecondaryValueAxis)) = true;
        return true;
    }

    // An axis of the second pair without ticks, labels or line is a hidden one (the first pair
    // keeps what it shows as its look).
    static void HiddenSecondaryAxes(ChartInfo& info) {
        for (auto [shown, f] : {std::pair{&info.SecondaryCategoryAxis, &info.SecondaryCategoryFormat},
                                {&info.SecondaryValueAxis, &info.SecondaryValueFormat}}) {
            if (!*shown || f->MajorTick != ChartAxisFormat::TickNone || f->MinorTick != ChartAxisFormat::TickNone ||
                f->Labels != ChartAxisFormat::LabelNone || f->Line.Auto || f->Line.Style != ChartLine::None)
                continue;
            *shown = false;
            const ChartAxisFormat defaults;
            f->MajorTick = defaults.MajorTick;
            f->MinorTick = defaults.MinorTick;
            f->Labels = defaults.Labels;
            f->Line = defaults.Line;
        }
    }

    struct AxisSlot {
        ChartAxisFormat* Format = nullptr;
        bool* GridLines = nullptr;
        bool Secondary = false;
    };

    const TXLSCustomChart& FChart;
    AxisSlot Slot; // the axis being read
    std::set<int> Typed;
    bool WholeSeriesFormat = false;
    std::vector<TextBlock> LabelTexts; // the data labels' TEXT blocks
    int AxisFont = -1;                 // the FONTX of the axis being read
    uint32_t AxisLabelColor = kChartAuto;
    int PendingLine = -1;        // the CRTLINE waiting for its LINEFORMAT
    bool TextDeleted = false;    // the last TEXT record's label removed by hand
    bool PointLooked = false;    // the open DATAFORMAT holds more than a label
    std::map<int, int> DropBars; // DROPBAR records read, by group
};

} // namespace

// Axes no group stands on (a second pair without groups, a series axis of a chart without
// depth) show nothing: they are left at their defaults.
static void UnusedAxes(ChartInfo& info) {
    const ChartInfo defaults;
    if (std::none_of(info.Groups.begin(), info.Groups.end(), [](const ChartGroupInfo& g) { return g.Secondary; })) {
        info.SecondaryCategoryAxis = info.SecondaryValueAxis = false;
        info.SecondaryCategoryGridLines = info.SecondaryValueGridLines = false;
        info.SecondaryCategoryFormat = info.SecondaryValueFormat = defaults.SecondaryValueFormat;
        info.SecondaryCategoryAxisTitle.clear();
        info.SecondaryValueAxisTitle.clear();
        info.SecondaryCategoryAxisTitleFont = info.SecondaryValueAxisTitleFont = ChartFont{};
    }
    if (!HasSeriesAxis(info)) {
        info.SeriesGridLines = false;
        info.SeriesFormat = defaults.SeriesFormat;
        info.SeriesAxisTitle.clear();
        info.SeriesAxisTitleFont = ChartFont{};
    }
}

namespace {

// What a surface holds that a surface of another format cannot: its lit shading, its series' data
// labels and the look of single points.
void SurfaceLosses(ChartInfo& info) {
    if (info.Groups.empty() || info.Groups.front().Kind != ChartGroupInfo::Surface) return;
    if (info.Groups.front().SurfaceShaded && !info.Groups.front().SurfaceWireframe)
        LoseFormat(info, "曲面图的三维阴影");
    for (const ChartSeriesInfo& s : info.Series) {
        if (s.Labels.Any() || !s.PointLabels.empty()) LoseFormat(info, "曲面图的数据标签");
        if (!s.PointFormats.empty()) LoseFormat(info, "单个数据点的格式");
    }
}

// What other formats can draw: no trend lines or error bars on a pie; one set of error bars a
// series, along its values, but for a scatter or bubble chart's one along each axis.
void FitTrendsAndErrorBars(ChartInfo& info) {
    for (const ChartGroupInfo& g : info.Groups)
        for (int index : g.Series) {
            ChartSeriesInfo& s = info.Series[static_cast<size_t>(index)];
            // (Nor on radar, surface and bar-of-pie charts.)
            if (g.Kind == ChartGroupInfo::Pie || g.Kind == ChartGroupInfo::Radar || g.Kind == ChartGroupInfo::Surface ||
                g.Kind == ChartGroupInfo::OfPie) {
                if (!s.TrendLines.empty()) LoseFormat(info, "趋势线");
                if (!s.ErrorBars.empty()) LoseFormat(info, "误差线");
                s.TrendLines.clear();
                s.ErrorBars.clear();
                continue;
            }
            std::vector<ChartErrorBars> kept;
            for (ChartErrorBars& e : s.ErrorBars) {
                if (g.Kind != ChartGroupInfo::Scatter && g.Kind != ChartGroupInfo::Bubble) e.X = false;
                if (std::any_of(kept.begin(), kept.end(), [&](const ChartErrorBars& k) { return k.X == e.X; }))
                    LoseFormat(info, "误差线");
                else kept.push_back(std::move(e));
            }
            s.ErrorBars = std::move(kept);
        }
}

} // namespace

bool ReadChartInfo(const TXLSCustomChart& chart, ChartInfo& info) {
    if (chart.BiffVersion < biffVersion8) {
        const auto biff8 = Biff8FormOfBiff5Chart(chart);
        if (biff8) return ReadChartInfo(*biff8, info);
    }
    info = ChartInfo{};
    Reader r(chart);
    if (r.Run(info)) {
        DropUnplacedChartLines(info);
        FitTrendsAndErrorBars(info);
        // A 3-D bar chart of an .xlsx has no overlap of its own.
        for (const ChartGroupInfo& g : info.Groups)
            if (info.View3D.On && g.Kind == ChartGroupInfo::Bar && g.Overlap != 0 && !g.Stacked && !g.Percent &&
                std::find(info.LostFormats.begin(), info.LostFormats.end(), "三维条形的重叠") == info.LostFormats.end())
                info.LostFormats.emplace_back("三维条形的重叠");
        UnusedAxes(info);
        SurfaceLosses(info);
        return true;
    }
    info = ChartInfo{};
    return false;
}

} // namespace qm::xls
