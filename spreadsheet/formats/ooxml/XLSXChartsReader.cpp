// DrawingML chart parts into ChartInfo: the inverse of XLSXChartsWriter.cpp, plus the colours,
// lines, fonts, axis scales, number formats and plot layout other writers put there.
#include "spreadsheet/formats/ooxml/XLSXChartsReader.h"

#include "platform/core/TextCodec.h"
#include "spreadsheet/formats/ooxml/XLSXReadParts.h"
#include "spreadsheet/model/XLSChart.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSReadBudget.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <unordered_set>
#include <utility>

namespace qm::xls {

// Gives the twelve scheme colours as 0xRRGGBB in kSchemeNames' order (dk1, lt1, dk2, lt2, accent1
// to accent6, hlink, folHlink). ReadChartFrame uses them when a workbook has no theme part or its
// theme cannot be read. ReadXlsxThemeColors resolves theme colours against them.
XlsxThemeColors DefaultXlsxTheme() {
    return {0x000000, 0xFFFFFF, 0x1F497D, 0xEEECE1, 0x4F81BD, 0xC0504D,
            0x9BBB59, 0x8064A2, 0x4BACC6, 0xF79646, 0x0000FF, 0x800080};
}

namespace {

using namespace xlsxin;

// A series' points: as many as a column of a sheet has rows (a literal's declared count may ask for
// more than the part holds).
constexpr long long kMaxPoints = 1048576;

// c:symbol's values (ST_MarkerStyle) but "picture".
constexpr std::pair<const char*, ChartMarker> kMarkerSymbols[] = {
    {"auto", ChartMarker::Auto},       {"none", ChartMarker::None},         {"square", ChartMarker::Square},
    {"diamond", ChartMarker::Diamond}, {"triangle", ChartMarker::Triangle}, {"x", ChartMarker::X},
    {"star", ChartMarker::Star},       {"dot", ChartMarker::Dot},           {"dash", ChartMarker::Dash},
    {"circle", ChartMarker::Circle},   {"plus", ChartMarker::Plus}};

// The positions here are the positions in XlsxThemeColors. SchemeIndex returns a position, and
// BaseColor and ReadXlsxThemeColors index the theme array with it.
constexpr const char* kSchemeNames[12] = {"dk1",     "lt1",     "dk2",     "lt2",     "accent1", "accent2",
                                          "accent3", "accent4", "accent5", "accent6", "hlink",   "folHlink"};

// Maps a scheme colour name to its slot 0 to 11, after folding the text and background aliases
// onto the dark and light entries: "tx1" gives 0 and "bg2" gives 3. Any name not in the scheme,
// such as "phClr", gives -1.
int SchemeIndex(std::string_view name) {
    // The names a chart uses for the scheme's entries.
    if (name == "tx1") name = "dk1";
    else if (name == "bg1") name = "lt1";
    else if (name == "tx2") name = "dk2";
    else if (name == "bg2") name = "lt2";
    // A plain search of the twelve names; the first match is the slot.
    for (int i = 0; i < 12; ++i)
        if (name == kSchemeNames[i]) return i;
    // The callers treat -1 as an unknown colour: BaseColor returns false, and ReadXlsxThemeColors
    // skips the element.
    return -1;
}

// The colour element's own value (srgbClr, sysClr) before its modifiers; false for none.
bool BaseColor(const TXMLReader& r, const XlsxThemeColors& theme, uint32_t& rgb) {
    // The value must be exactly six characters, e.g. "4F81BD" gives 0x4F81BD. A shorter or longer
    // value returns false and leaves rgb untouched. The mask keeps the result to 24 bits, whatever
    // Hex returns.
    if (Is(r, "srgbClr")) {
        const std::string v = Str(r, "val");
        if (v.size() != 6) return false;
        rgb = Hex(v, 0) & 0xFFFFFF;
        return true;
    }
    if (Is(r, "sysClr")) {
        // The system colour by its name, as it was when the file was saved where given.
        const std::string name = Str(r, "val"), last = Str(r, "lastClr");
        // lastClr wins when it has six characters. Without it, only "window" gives white and every
        // other system colour name gives black.
        if (last.size() == 6) rgb = Hex(last, 0) & 0xFFFFFF;
        else rgb = name == "window" ? 0xFFFFFF : 0x000000;
        return true;
    }
    if (Is(r, "schemeClr")) {
        // A known scheme name, after alias folding, takes the theme's entry. An unknown one
        // returns false, so ReadColor skips the whole element and the caller's colour stays as it
        // was.
        const int i = SchemeIndex(Str(r, "val"));
        if (i < 0) return false;
        rgb = theme[static_cast<size_t>(i)];
        return true;
    }
    // Only these seven preset names are known; any other preset returns false and leaves rgb
    // unchanged.
    if (Is(r, "prstClr")) {
        const std::string v = Str(r, "val");
        if (v == "black") rgb = 0x000000;
        else if (v == "white") rgb = 0xFFFFFF;
        else if (v == "red") rgb = 0xFF0000;
        else if (v == "green") rgb = 0x008000;
        else if (v == "blue") rgb = 0x0000FF;
        else if (v == "yellow") rgb = 0xFFFF00;
        else if (v == "gray" || v == "grey") rgb = 0x808080;
        else return false;
        return true;
    }
    // Any other colour element returns false, so every false return leaves rgb as the caller set
    // it.
    return false;
}

// Luminance modulation and offset, tint and shade, as readers apply them: in HSL space.
struct Hsl {
    // All three are fractions in 0..1: H is a share of the full turn, S and L are saturation and
    // lightness.
    double H = 0, S = 0, L = 0;
};

// Converts RGB to HSL in the usual way. Worked example, 0x4F81BD: r=0.310, g=0.506, b=0.741, so
// L=0.525. S=0.431/(2-1.051)=0.455. Blue is the largest channel, so H=((r-g)/d+4)/6=0.591.
Hsl ToHsl(uint32_t rgb) {
    const double r = ((rgb >> 16) & 255) / 255.0, g = ((rgb >> 8) & 255) / 255.0, b = (rgb & 255) / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    Hsl h;
    h.L = (mx + mn) / 2;
    // A grey has no hue or saturation; both stay 0. For example 0x808080 gives only L of about
    // 0.502.
    if (mx == mn) return h;
    const double d = mx - mn;
    // The divisor depends on which half of the lightness range the colour lies in; this keeps S
    // within 0..1.
    h.S = h.L > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    // When red is the largest channel, the +6 wraps a negative hue. Magenta 0xFF00FF gives
    // (0-1)/1+6=5, which is 5/6 after the division.
    if (mx == r) h.H = (g - b) / d + (g < b ? 6 : 0);
    else if (mx == g) h.H = (b - r) / d + 2;
    else h.H = (r - g) / d + 4;
    // Turns the hue from sixths of the turn into a fraction of the turn.
    h.H /= 6;
    return h;
}

// The inverse of ToHsl. Lightness is clamped first, because ReadColor's modifiers can push it
// outside 0..1 (lumOff 0.4 on L 0.8 gives 1.2, which ends as white).
uint32_t FromHsl(Hsl h) {
    h.L = std::clamp(h.L, 0.0, 1.0);
    // Gives one channel from the hue offset t. t is first wrapped into 0..1, then mapped onto the
    // piecewise ramp between p and q.
    auto channel = [](double p, double q, double t) {
        if (t < 0) t += 1;
        if (t > 1) t -= 1;
        if (t < 1.0 / 6) return p + (q - p) * 6 * t;
        if (t < 0.5) return q;
        if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
        return p;
    };
    // With no saturation, every channel equals the lightness, which gives a grey.
    double r = h.L, g = h.L, b = h.L;
    if (h.S > 0) {
        // q and p bound the channel ramp; for example L=0.5 and S=1 give q=1 and p=0.
        const double q = h.L < 0.5 ? h.L * (1 + h.S) : h.L + h.S - h.L * h.S, p = 2 * h.L - q;
        r = channel(p, q, h.H + 1.0 / 3);
        g = channel(p, q, h.H);
        b = channel(p, q, h.H - 1.0 / 3);
    }
    // Each channel is clamped and rounded to the nearest byte; 0.5 gives lround(127.5)=128.
    auto byte = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

// Walks one chart part once. Chart-wide settings go straight into FInfo, while groups, series and
// axes go into private lists. Run then calls Finish, which places the groups on axes and copies
// groups and series into FInfo in series order. Finish then takes the axes. A Refuse reason stops
// the chart from being taken at all. Lose only lists formats that are not carried over.
// ReadXlsxChart makes one reader per part.
class ChartPartReader {
public:
    // Both are held by reference, so the theme and the ChartInfo must outlive the reader.
    ChartPartReader(const XlsxThemeColors& theme, ChartInfo& info) : FTheme(theme), FInfo(info) {}

    // Only the first chartSpace element is read, and the loop stops after it. With no chartSpace,
    // FGroups stays empty and Finish refuses the chart in PlaceGroups.
    bool Run(TXMLReader& r) {
        while (r.Read()) {
            if (r.NodeType() != ntElement) continue;
            if (Is(r, "chartSpace")) {
                Children(r, [&] {
                    if (Is(r, "chart")) ReadChart(r);
                    else if (Is(r, "spPr")) ReadSpPr(r, &FInfo.ChartAreaFill, &FInfo.ChartAreaBorder);
                    else if (Is(r, "txPr")) ReadTextProps(r, FInfo.TextFont, nullptr);
                    else if (Is(r, "userShapes")) LoseWhole(r, "图表中的图形");
                    else if (Is(r, "printSettings")) ReadPrintSettings(r);
                    else SkipToEnd(r);
                });
                break;
            }
        }
        // A refusal made while reading, such as a group without two axes or a series without
        // values, stops Run before Finish touches FInfo's groups.
        if (!Refused.empty()) return false;
        return Finish();
    }

    // Empty while the chart can be taken. Otherwise it holds the first reason given, because
    // Refuse ignores later ones. ReadXlsxChart passes this reason to its caller through why.
    std::string Refused;

private:
    // One per catAx, dateAx, valAx or serAx, kept in FAxes in document order. TakeAxes matches
    // them to a group's axId values through Id.
    struct AxisRead {
        // Set for every axis element except valAx, so a serAx counts as a category axis as well.
        bool Category = false; // catAx or dateAx
        bool Deleted = false, GridLines = false;
        // Stays -1 until axId is read; TakeAxes finds axes by this value.
        long long Id = -1;
        std::string Title;
        ChartFont TitleFont;
        ChartAxisFormat Format;
        // Has no default of its own. ReadAxis sets it to kChartAutoValue before reading the
        // children.
        double CrossesAt; // where this axis crosses the other (a value of the other)
        // Comes from crosses val="max". TakeAxes turns it into the other axis' Max, or names the
        // crossing lost when that Max is not set.
        bool CrossesMax = false;
        // False only for crossBetween "midCat". TakeAxes copies it onto the category format when
        // the paired axis is a category one.
        bool Between = true; // a value axis crosses its category axis between categories
        // Secondary axes.
        bool Series = false; // the series axis of a 3-D group
    };

    // Only the first reason is kept. A group missing its axes that is followed by a series without
    // values reports the axes.
    void Refuse(const char* what) {
        if (Refused.empty()) Refused = what;
    }

    // Names stay unique and in the order they are first met; a repeated name is not added again.
    void Lose(const std::string& what) {
        auto& l = FInfo.LostFormats;
        if (std::find(l.begin(), l.end(), what) == l.end()) l.push_back(what);
    }

    // An element named whole: what it holds goes with it, unnamed one by one.
    void LoseWhole(TXMLReader& r, const std::string& what) {
        // Named first, then the element is consumed whole, so nothing inside it is read into the
        // chart.
        Lose(what);
        r.TakeWhole();
        SkipToEnd(r);
    }

    // The print settings a writer puts on every chart (no header or footer, the usual margins, no
    // page set-up) carry nothing; any other is named.
    void ReadPrintSettings(TXMLReader& r) {
        Children(r, [&] {
            // These two count as the usual settings only when empty and without attributes, i.e.
            // written as a bare self-closed element.
            if (Is(r, "headerFooter") || Is(r, "pageSetup")) {
                if (!r.IsEmptyElement() || r.AttributeCount() != 0) LoseWhole(r, "图表的打印设置");
            } else if (Is(r, "pageMargins")) {
                // The usual margins, in inches as pageMargins gives them.
                static constexpr std::pair<const char*, double> kUsual[] = {
                    {"b", 0.75}, {"l", 0.7}, {"r", 0.7}, {"t", 0.75}, {"header", 0.3}, {"footer", 0.3}};
                // There must be exactly six attributes. An extra seventh attribute makes the
                // margins unusual even when all six usual values match.
                bool usual = r.AttributeCount() == static_cast<int>(std::size(kUsual));
                for (const auto& [name, value] : kUsual) {
                    const std::string* a = r.Attr(name);
                    // Each value is parsed and compared exactly: "0.70" parses to the same double
                    // as 0.7 and passes, "0.71" fails. A missing attribute fails as well.
                    usual = usual && a && std::strtod(a->c_str(), nullptr) == value;
                }
                if (!usual) LoseWhole(r, "图表的打印设置");
            } else LoseWhole(r, "图表的打印设置");
        });
    }

    // CT_Boolean: val defaults to true.
    static bool ValBool(const TXMLReader& r) { return Bool(r, "val", true); }

    // Reads c:chart's children. Titles, 3-D view, walls, plot area and legend each go to their own
    // reader, in document order.
    void ReadChart(TXMLReader& r) {
        // title records that a c:title element was present. autoTitleKept records an
        // autoTitleDeleted whose value is false.
        bool title = false, autoTitleKept = false;
        Children(r, [&] {
            if (Is(r, "title")) {
                title = true;
                ReadTitle(r, FInfo.Title, &FInfo.TitleRef, FInfo.TitleFont, &FInfo.TitleFill, &FInfo.TitleBorder);
            } else if (Is(r, "autoTitleDeleted")) {
                // A bare autoTitleDeleted reads as true, which means deleted, so autoTitleKept
                // becomes false.
                autoTitleKept = !ValBool(r);
                SkipToEnd(r);
            } else if (Is(r, "view3D")) ReadView3D(r);
            else if (Is(r, "floor") || Is(r, "sideWall") || Is(r, "backWall")) {
                // The walls and floor have no place in ChartInfo. Any fill or line they set is
                // named, and so are their picture options.
                Children(r, [&] {
                    if (Is(r, "spPr")) ReadSpPr(r, nullptr, nullptr, "三维格式");
                    else if (Is(r, "pictureOptions")) LoseWhole(r, "三维格式");
                    else SkipToEnd(r);
                });
            } else if (Is(r, "plotArea")) ReadPlotArea(r);
            else if (Is(r, "legend")) ReadLegend(r);
            else SkipToEnd(r);
        });
        // A title without text, or none while the program's own title is not deleted: the
        // program makes the title (a lone series' name).
        const bool textless = FInfo.Title.empty() && FInfo.TitleRef.empty();
        // Examples: an empty c:title gives AutoTitle true; a title with rich text gives false; no
        // title with autoTitleDeleted val="0" gives true.
        FInfo.AutoTitle = textless && (title || autoTitleKept);
    }

    // c:view3D: what a 3-D group is seen from; a value left out is the schema's default.
    void ReadView3D(TXMLReader& r) {
        // Written in place. Children that are left out keep the defaults set just below, and
        // HeightPercent and AutoScale change only when hPercent is present.
        ChartInfo::View3DInfo& v = FInfo.View3D;
        // Reads val with the given fallback and clamps it to the schema's range, e.g. rotX
        // val="120" gives 90 and a missing val gives the fallback.
        const auto number = [&](long long fallback, long long lo, long long hi) {
            return static_cast<int>(std::clamp<long long>(Int(r, "val", fallback), lo, hi));
        };
        // Reset to the schema's defaults before the children are read, so a view3D with no rotX
        // means 0, not whatever was there before.
        v.RotX = v.RotY = 0;
        v.Perspective = 15;
        v.DepthPercent = 100;
        v.RightAngleAxes = false;
        Children(r, [&] {
            // Every child has only attributes, so SkipToEnd closes each one, whether it is known
            // or not.
            if (Is(r, "rotX")) v.RotX = number(0, -90, 90);
            else if (Is(r, "rotY")) v.RotY = number(0, 0, 360);
            else if (Is(r, "hPercent")) v.HeightPercent = number(100, 5, 500), v.AutoScale = false;
            else if (Is(r, "depthPercent")) v.DepthPercent = number(100, 20, 2000);
            else if (Is(r, "rAngAx")) v.RightAngleAxes = ValBool(r);
            else if (Is(r, "perspective")) v.Perspective = (number(30, 0, 240) + 1) / 2; // twice the angle
            // For perspective, e.g. 30 gives (30+1)/2=15, 45 gives 23 (halves round up), and the
            // clamp at 240 gives at most 120.
            SkipToEnd(r);
        });
    }

    // A title's text (rich runs, paragraphs a line each) or its reference, its font and, where the
    // caller keeps it, its box.
    void ReadTitle(TXMLReader& r, std::string& text, std::string* ref, ChartFont& font, ChartFill* fill = nullptr,
                   ChartLine* line = nullptr) {
        // Its children are read in document order, and each kind is handed to the matching reader.
        Children(r, [&] {
            if (Is(r, "tx"))
                Children(r, [&] {
                    // The rich text replaces any earlier text, and its first run's font goes into
                    // font.
                    if (Is(r, "rich")) text = ReadRich(r, font);
                    else if (Is(r, "strRef"))
                        Children(r, [&] {
                            if (Is(r, "f")) {
                                // Only the chart title passes ref. Axis titles pass null, so their
                                // formula is named lost while the cached text below still becomes
                                // the title.
                                if (ref) *ref = ReadText(r);
                                else LoseWhole(r, "坐标轴标题的引用"); // its text is kept
                            } else if (Is(r, "strCache")) {
                                // The cell's value: the text where the reference is kept as none.
                                const std::string cached = CacheText(r);
                                // Order matters here. If f came first and was kept, the cache is
                                // ignored. If strCache comes before f, its text is taken and the
                                // reference is still set after it.
                                if (!ref || ref->empty()) text = cached;
                            } else SkipToEnd(r);
                        });
                    else SkipToEnd(r);
                });
            else if (Is(r, "txPr")) ReadTextProps(r, font, nullptr);
            else if (Is(r, "spPr")) ReadSpPr(r, fill, line, "标题的填充与边框");
            else if (Is(r, "layout")) {
                // Any manualLayout names the title's place lost; a layout without one says
                // nothing.
                if (HasManualLayout(r)) Lose("标题位置");
            } else SkipToEnd(r);
        });
    }

    // Joins every point's v in document order with no separator, e.g. points "Q1" and "Total" give
    // "Q1Total". A cache with no points gives an empty string.
    std::string CacheText(TXMLReader& r) {
        std::string out;
        Children(r, [&] {
            if (Is(r, "pt"))
                Children(r, [&] {
                    if (Is(r, "v")) out += ReadText(r);
                    else SkipToEnd(r);
                });
            else SkipToEnd(r);
        });
        return out;
    }

    // Consumes the whole c:layout. The result only says whether a manualLayout child was there.
    static bool HasManualLayout(TXMLReader& r) {
        bool manual = false;
        Children(r, [&] {
            // A place of its own is named by the caller, whatever the layout holds.
            if (Is(r, "manualLayout")) manual = true, r.TakeWhole();
            // Every child, manualLayout included, is closed here.
            SkipToEnd(r);
        });
        return manual;
    }

    // c:rich: the runs' text, paragraphs a line each; the font of the first run (else of the
    // paragraph's defaults).
    std::string ReadRich(TXMLReader& r, ChartFont& font) {
        // runFont turns true at the first run's rPr; from then on no defRPr or rPr changes the
        // font.
        std::string text;
        bool firstParagraph = true, runFont = false;
        Children(r, [&] {
            // A title's bodyPr allows quarter turns, because labels is left false.
            if (Is(r, "bodyPr")) return ReadBodyPr(r);
            // Anything other than a paragraph, such as a:lstStyle, is passed over.
            if (!Is(r, "p")) return SkipToEnd(r);
            // Paragraphs are joined by line breaks. Paragraphs "Sales" and "by region" give
            // "Sales\nby region".
            if (!firstParagraph) text += '\n';
            firstParagraph = false;
            Children(r, [&] {
                if (Is(r, "pPr"))
                    Children(r, [&] {
                        // A paragraph's defaults fill the font only until a run's own properties
                        // are met. A later paragraph's defRPr can still overwrite an earlier one's
                        // before that.
                        if (Is(r, "defRPr") && !runFont) ReadRunProps(r, font);
                        else SkipToEnd(r);
                    });
                else if (Is(r, "r") || Is(r, "fld"))
                    Children(r, [&] {
                        // Only the first run's rPr counts; the properties of later runs are passed
                        // over.
                        if (Is(r, "rPr") && !runFont) {
                            ReadRunProps(r, font);
                            runFont = true;
                        } else if (Is(r, "t")) text += ReadText(r);
                        else SkipToEnd(r);
                    });
                else if (Is(r, "br")) {
                    // A line break inside a paragraph becomes a newline in the text, just as a
                    // paragraph break does.
                    text += '\n';
                    SkipToEnd(r);
                } else SkipToEnd(r);
            });
        });
        return text;
    }

    // a:bodyPr: a turn of the words. Titles take the turn their place gives them in an .xls; the
    // labels of an axis keep none ("-60000000" is the program's own choice).
    void ReadBodyPr(TXMLReader& r, bool labels = false) {
        // rot is in 60,000ths of a degree, so ±5400000 is a quarter turn.
        const long long rot = Int(r, "rot", 0);
        const std::string vert = Str(r, "vert", "horz");
        // Axis labels pass only rot 0 or -60000000. Titles also pass ±5400000. For example
        // rot="-2700000" is always named, and rot="5400000" is named for labels only.
        const bool upright = rot == 0 || rot == -60000000 || (!labels && (rot == -5400000 || rot == 5400000));
        // Any vertical mode outside the four listed, e.g. "eaVert", is named even when the
        // rotation is upright.
        if ((vert != "horz" && vert != "vert" && vert != "vert270" && vert != "wordArtVert") || !upright)
            Lose("文字方向");
        // a:bodyPr's children, such as autofit settings, are passed over.
        SkipToEnd(r);
    }

    // c:txPr: the paragraph defaults of its first paragraph.
    void ReadTextProps(TXMLReader& r, ChartFont& font, void*, bool labels = false) {
        // Only the first a:p is read; every later paragraph is skipped.
        bool read = false;
        Children(r, [&] {
            if (Is(r, "bodyPr")) return ReadBodyPr(r, labels);
            if (!Is(r, "p") || read) return SkipToEnd(r);
            read = true;
            Children(r, [&] {
                if (Is(r, "pPr"))
                    Children(r, [&] {
                        // Every defRPr in that first pPr is read in turn, so a later one overrides
                        // an earlier one's attributes.
                        if (Is(r, "defRPr")) ReadRunProps(r, font);
                        else SkipToEnd(r);
                    });
                else SkipToEnd(r);
            });
        });
    }

    // a:defRPr or a:rPr: size, bold, italic, underline, colour, typeface.
    void ReadRunProps(TXMLReader& r, ChartFont& font) {
        // sz is in hundredths of a point and is accepted from 1 to 4000 points; sz="1050" gives
        // 10.5. A missing, zero or out-of-range sz leaves the size as it was.
        if (const long long sz = Int(r, "sz", 0); sz >= 100 && sz <= 400000) font.Size = sz / 100.0;
        // Only attributes that are present override a value, so a run without b keeps the boldness
        // already in font.
        if (r.HasAttribute("b")) font.Bold = Bool(r, "b", false);
        if (r.HasAttribute("i")) font.Italic = Bool(r, "i", false);
        // Any underline kind other than "none", e.g. "dbl", becomes the plain underline flag.
        if (r.HasAttribute("u")) font.Underline = Str(r, "u") != "none";
        // Any strike kind other than noStrike, single or double, is named.
        if (Str(r, "strike", "noStrike") != "noStrike") Lose("删除线");
        std::string latin, eastAsian;
        Children(r, [&] {
            if (Is(r, "solidFill")) {
                // The colour changes only when ReadSolid recognises one, so an unknown scheme name
                // keeps the earlier colour.
                uint32_t c = kChartAuto;
                if (ReadSolid(r, c)) font.Color = c;
            } else if (Is(r, "latin")) {
                latin = Str(r, "typeface");
                SkipToEnd(r);
            } else if (Is(r, "ea")) {
                eastAsian = Str(r, "typeface");
                SkipToEnd(r);
            } else if (Is(r, "gradFill")) {
                LoseWhole(r, "渐变填充");
            } else if (Is(r, "effectLst")) ReadEffects(r);
            else SkipToEnd(r);
        });
        // "+mn-lt" and the like name the theme's fonts: the chart's default.
        auto own = [](const std::string& face) { return !face.empty() && face[0] != '+'; };
        // The latin face is preferred over the east Asian one. With latin "+mn-lt" and an ea face
        // of its own, the ea face is taken; with neither, the name is left as it was.
        if (own(latin)) font.Name = latin;
        else if (own(eastAsian)) font.Name = eastAsian;
    }

    // A colour element with its modifiers; false when it names no colour this reader knows.
    bool ReadColor(TXMLReader& r, uint32_t& rgb) {
        // An unknown base skips the whole element, modifiers included, and returns false with rgb
        // untouched.
        if (!BaseColor(r, FTheme, rgb)) {
            SkipToEnd(r);
            return false;
        }
        // -1 marks tint and shade as absent; lumMod 1 and lumOff 0 change nothing.
        double lumMod = 1, lumOff = 0, tint = -1, shade = -1;
        Children(r, [&] {
            // val is in thousandths of a percent, so 75000 gives 0.75. A missing val reads as
            // 100000, i.e. 1.
            const double v = Float(r, "val", 100000) / 100000.0;
            if (Is(r, "lumMod")) lumMod = v;
            else if (Is(r, "lumOff")) lumOff = v;
            else if (Is(r, "tint")) tint = v;
            else if (Is(r, "shade")) shade = v;
            else if (Is(r, "alpha")) {
                // Any real transparency (alpha below 0.999, e.g. 50000) is named. The colour
                // itself is still kept opaque.
                if (v < 0.999) Lose("透明度");
            }
            SkipToEnd(r);
        });
        // Without modifiers, the base colour is returned as it is, so it is not rounded through
        // HSL.
        if (lumMod != 1 || lumOff != 0 || tint >= 0 || shade >= 0) {
            Hsl h = ToHsl(rgb);
            // Tint moves lightness toward white: L 0.4 with tint 0.5 gives 0.4*0.5+0.5=0.7.
            if (tint >= 0) h.L = h.L * tint + (1 - tint);
            // Shade moves toward black: L 0.6 with shade 0.5 gives 0.3.
            if (shade >= 0) h.L = h.L * shade;
            // Applied after tint and shade, whatever their order in the file. lumMod 0.6 with
            // lumOff 0.4 takes L 0.5 to 0.7.
            h.L = h.L * lumMod + lumOff;
            rgb = FromHsl(h);
        }
        return true;
    }

    // a:solidFill: its colour.
    bool ReadSolid(TXMLReader& r, uint32_t& rgb) {
        bool found = false;
        Children(r, [&] {
            // The first recognised colour child wins. Unknown ones before it are skipped, and
            // every child after it is skipped too.
            if (!found) found = ReadColor(r, rgb);
            else SkipToEnd(r);
        });
        // False leaves rgb as the caller set it; callers start from kChartAuto and test this
        // result.
        return found;
    }

    void ReadEffects(TXMLReader& r) {
        // Every effect is named under its kind and consumed whole, so nothing in an effect list is
        // kept.
        Children(r, [&] {
            r.Take();
            if (Is(r, "outerShdw") || Is(r, "innerShdw") || Is(r, "prstShdw")) LoseWhole(r, "阴影");
            else if (Is(r, "glow")) LoseWhole(r, "发光");
            else if (Is(r, "softEdge")) LoseWhole(r, "柔化边缘");
            else if (Is(r, "reflection")) LoseWhole(r, "映像");
            else LoseWhole(r, "效果");
        });
    }

    // A fill element (solidFill, noFill, gradFill, ...) into fill.
    bool ReadFill(TXMLReader& r, ChartFill& fill) {
        // No fill is an explicit choice, so Auto is cleared along with setting None.
        if (Is(r, "noFill")) {
            fill.Auto = false;
            fill.None = true;
            SkipToEnd(r);
            return true;
        }
        // Returns true even when the colour is not recognised; the element is consumed, but the
        // fill keeps its earlier state.
        if (Is(r, "solidFill")) {
            uint32_t c = kChartAuto;
            if (ReadSolid(r, c)) {
                fill.Auto = false;
                fill.None = false;
                fill.Color = c;
            }
            return true;
        }
        // Other fill kinds are named and consumed. False means the element is no fill at all; it
        // is left unread for the caller to dispatch.
        if (Is(r, "gradFill")) LoseWhole(r, "渐变填充");
        else if (Is(r, "pattFill")) LoseWhole(r, "图案填充");
        else if (Is(r, "blipFill")) LoseWhole(r, "图片填充");
        else if (Is(r, "grpFill")) LoseWhole(r, "组合填充");
        else return false;
        return true;
    }

    // a:ln into line.
    void ReadLine(TXMLReader& r, ChartLine& line) {
        // w is in EMU. Without it, the width and the Auto flag stay as they were.
        if (r.HasAttribute("w")) {
            line.Auto = false;
            // The schema's range of widths: 0 to 1,584 points.
            const double w = Float(r, "w", kChartThinLine);
            // A non-finite width becomes kChartThinLine. w="12700" is one point. w="30000000"
            // clamps to 20116800, i.e. 1584 points at 12700 EMU per point.
            line.Width = std::isfinite(w) ? std::llround(std::clamp(w, 0.0, 20116800.0)) : kChartThinLine;
        }
        Children(r, [&] {
            // A line with no fill is drawn as no line.
            if (Is(r, "noFill")) {
                line.Auto = false;
                line.Style = ChartLine::None;
                SkipToEnd(r);
            } else if (Is(r, "solidFill")) {
                uint32_t c = kChartAuto;
                if (ReadSolid(r, c)) {
                    line.Auto = false;
                    line.Color = c;
                    // A colour brings a line back from None to Solid only. This matters when
                    // noFill came before solidFill; a dashed style set earlier is kept.
                    if (line.Style == ChartLine::None) line.Style = ChartLine::Solid;
                }
            } else if (Is(r, "prstDash")) {
                const std::string d = Str(r, "val", "solid");
                line.Auto = false;
                // A dash never overrides None. noFill followed by prstDash "dash" stays None.
                if (line.Style != ChartLine::None) {
                    if (d == "solid") line.Style = ChartLine::Solid;
                    else if (d == "dot" || d == "sysDot") line.Style = ChartLine::Dot;
                    else if (d == "dashDot" || d == "lgDashDot" || d == "sysDashDot") line.Style = ChartLine::DashDot;
                    else if (d == "lgDashDotDot" || d == "sysDashDotDot") line.Style = ChartLine::DashDotDot;
                    else line.Style = ChartLine::Dash;
                }
                SkipToEnd(r);
            } else if (Is(r, "gradFill")) {
                LoseWhole(r, "渐变线条");
            } else if (Is(r, "pattFill")) {
                LoseWhole(r, "图案线条");
            } else if (Is(r, "custDash")) {
                // A custom dash pattern cannot be kept and becomes a plain Dash.
                line.Auto = false;
                line.Style = ChartLine::Dash;
                SkipToEnd(r);
            } else if (Is(r, "headEnd") || Is(r, "tailEnd")) {
                // Any arrow head other than "none" is named; its size and length are not read.
                if (Str(r, "type", "none") != "none") Lose("箭头");
                r.TakeWhole(); // an end without an arrow has no size to lose
                SkipToEnd(r);
            } else SkipToEnd(r);
        });
    }

    // c:spPr: fill and line where the caller keeps them; what it cannot keep is named.
    void ReadSpPr(TXMLReader& r, ChartFill* fill, ChartLine* line, const char* elsewhere = "格式") {
        Children(r, [&] {
            // With a line kept, ln goes there. Otherwise it is read into a scratch line, and
            // elsewhere is named only when the line set something, such as a width, colour or
            // dash.
            if (Is(r, "ln")) {
                if (line) ReadLine(r, *line);
                else {
                    ChartLine ignored;
                    ReadLine(r, ignored);
                    if (!ignored.Auto) Lose(elsewhere);
                }
                return;
            }
            // A scratch fill used when the caller keeps none; ReadFill writes to one or the other.
            ChartFill f;
            if (ReadFill(r, fill ? *fill : f)) {
                // With no fill kept, any fill the element states, noFill included, is named under
                // elsewhere.
                if (!fill && !f.Auto) Lose(elsewhere);
                return;
            }
            // Effects and 3-D settings are named. Any other child, such as a geometry, is passed
            // over.
            if (Is(r, "effectLst")) ReadEffects(r);
            else if (Is(r, "effectDag")) LoseWhole(r, "效果");
            else if (Is(r, "scene3d") || Is(r, "sp3d")) LoseWhole(r, "三维格式");
            else SkipToEnd(r);
        });
    }

    void ReadPlotArea(TXMLReader& r) {
        // Groups and axes are read in document order; each group goes into FGroups and each axis
        // into FAxes.
        Children(r, [&] {
            if (Is(r, "layout")) ReadPlotLayout(r);
            else if (Is(r, "barChart") || Is(r, "lineChart") || Is(r, "areaChart") || Is(r, "pieChart") ||
                     Is(r, "doughnutChart") || Is(r, "scatterChart") || Is(r, "radarChart") || Is(r, "bubbleChart"))
                ReadGroup(r);
            else if (Is(r, "bar3DChart") || Is(r, "line3DChart") || Is(r, "area3DChart") || Is(r, "pie3DChart"))
                ReadGroup(r);
            else if (Is(r, "surfaceChart") || Is(r, "surface3DChart") || Is(r, "ofPieChart") || Is(r, "stockChart"))
                ReadGroup(r);
            else if (Is(r, "catAx") || Is(r, "dateAx") || Is(r, "valAx")) ReadAxis(r);
            else if (Is(r, "serAx")) {
                // A serAx is read like any other axis and then flagged; FAxes.back() is the axis
                // ReadAxis just added.
                ReadAxis(r);
                FAxes.back().Series = true;
            } else if (Is(r, "dTable")) {
                // A data table is named and dropped whole.
                LoseWhole(r, "数据表");
            } else if (Is(r, "spPr")) ReadSpPr(r, &FInfo.PlotAreaFill, &FInfo.PlotAreaBorder);
            else SkipToEnd(r);
        });
    }

    // Keeps the plot area's inner box when it is given in fractions of the chart; any other manual
    // layout is named.
    void ReadPlotLayout(TXMLReader& r) {
        Children(r, [&] {
            // Children of layout other than manualLayout are passed over.
            if (!Is(r, "manualLayout")) return SkipToEnd(r);
            // The schema's defaults, for when layoutTarget, xMode or yMode is left out.
            std::string target = "outer", xMode = "factor", yMode = "factor";
            double x = kChartAutoValue, y = kChartAutoValue, w = kChartAutoValue, h = kChartAutoValue;
            Children(r, [&] {
                // val is read once per child; the four sizes are read again as numbers below.
                const std::string v = Str(r, "val");
                if (Is(r, "layoutTarget")) target = v;
                else if (Is(r, "xMode")) xMode = v;
                else if (Is(r, "yMode")) yMode = v;
                else if (Is(r, "x")) x = Float(r, "val", kChartAutoValue);
                else if (Is(r, "y")) y = Float(r, "val", kChartAutoValue);
                else if (Is(r, "w")) w = Float(r, "val", kChartAutoValue);
                else if (Is(r, "h")) h = Float(r, "val", kChartAutoValue);
                SkipToEnd(r);
            });
            auto fraction = [](double v) { return std::isfinite(v) && v >= 0 && v <= 1; };
            // Only an inner box in edge mode, with all four values finite and within 0..1, is
            // kept. x=0.1, y=0.1, w=0.8, h=0.7 is kept; an "outer" target or "factor" mode is
            // named.
            if (target == "inner" && xMode == "edge" && yMode == "edge" && fraction(x) && fraction(y) && fraction(w) &&
                fraction(h)) {
                FInfo.PlotX = x, FInfo.PlotY = y, FInfo.PlotW = w, FInfo.PlotH = h;
            } else {
                Lose("绘图区位置");
            }
        });
    }

    void ReadLegend(TXMLReader& r) {
        // A c:legend element means a legend is shown, whatever its children say.
        FInfo.Legend = true;
        Children(r, [&] {
            if (Is(r, "legendPos")) {
                const std::string p = Str(r, "val", "r");
                // "tr" becomes 'c'. Any value not listed, including a missing one, becomes 'r'.
                FInfo.LegendPosition = p == "b" ? 'b' : p == "t" ? 't' : p == "l" ? 'l' : p == "tr" ? 'c' : 'r';
                SkipToEnd(r);
            } else if (Is(r, "txPr")) ReadTextProps(r, FInfo.LegendFont, nullptr);
            else if (Is(r, "spPr")) ReadSpPr(r, &FInfo.LegendFill, &FInfo.LegendBorder);
            else if (Is(r, "legendEntry")) {
                // Entries of their own, such as a deleted entry or an entry's font, are named and
                // dropped whole.
                LoseWhole(r, "图例项");
            } else if (Is(r, "layout")) {
                // Only a manual place is named; an empty layout says nothing.
                if (HasManualLayout(r)) Lose("图例位置");
            } else SkipToEnd(r);
        });
    }

    // What one plot group holds beyond ChartGroupInfo: the options Finish needs to settle its
    // series and axes.
    struct GroupRead {
        ChartGroupInfo Info;
        // axId values in document order. The first two are the category and value axis, and a
        // third is the series axis.
        std::vector<long long> Axes;
        // The raw value, checked in TakeGroupsAndSeries to choose lines, markers and smoothing.
        std::string ScatterStyle;
        // A group-level dLbls, handed to each of the group's series that has no dLbls of its own.
        ChartLabelShows Labels;
        bool HasLabels = false;
        std::string LabelFormat;
        ChartFont LabelFont;
        bool Solid = false, Clustered = true; // a 3-D group; bars side by side
        // The schema's default depth gap; it reaches the chart only when this group is first and
        // 3-D.
        int GapDepth = 150;
        std::string RadarStyle = "marker"; // the schema's default
        // Each bubble3D element counts once, at group or series level. TakeGroupsAndSeries names a
        // mixture of both kinds.
        int Balls = 0, FlatBubbles = 0;    // bubble series drawn as balls and flat
        bool Markers = true;               // a line group's markers shown
        bool Flat = false;                 // a surface seen from above
    };

    // Reads one plot group, sets its kind from the element name, then takes its options, series
    // and axis ids from its children.
    void ReadGroup(TXMLReader& r) {
        GroupRead g;
        ChartGroupInfo& info = g.Info;
        // Taken from the element name; 3-D groups make a combined chart impossible in PlaceGroups.
        g.Solid = Is(r, "bar3DChart") || Is(r, "line3DChart") || Is(r, "area3DChart") || Is(r, "pie3DChart");
        // Surfaces, flat ones too, have a 3-D view.
        g.Flat = Is(r, "surfaceChart");
        // A 3-D surface also needs a third, series axis (see the check below).
        const bool surface3D = Is(r, "surface3DChart");
        // Both surface kinds are 3-D in the view, even the flat one.
        if (g.Flat || surface3D) g.Solid = true, info.Kind = ChartGroupInfo::Surface;
        else if (Is(r, "ofPieChart")) info.Kind = ChartGroupInfo::OfPie;
        else if (Is(r, "barChart") || Is(r, "bar3DChart")) info.Kind = ChartGroupInfo::Bar;
        else if (Is(r, "lineChart") || Is(r, "line3DChart") || Is(r, "stockChart")) info.Kind = ChartGroupInfo::Line;
        else if (Is(r, "areaChart") || Is(r, "area3DChart")) info.Kind = ChartGroupInfo::Area;
        else if (Is(r, "scatterChart")) info.Kind = ChartGroupInfo::Scatter;
        else if (Is(r, "radarChart")) info.Kind = ChartGroupInfo::Radar;
        else if (Is(r, "bubbleChart")) info.Kind = ChartGroupInfo::Bubble;
        else info.Kind = ChartGroupInfo::Pie;
        // A doughnut keeps the Pie kind and differs only by its hole.
        const bool doughnut = Is(r, "doughnutChart");
        // A doughnut with no holeSize element keeps the schema's 10 percent.
        if (doughnut) info.HoleSize = 10; // the schema's default
        // Records an explicit overlap, so a stacked bar's forced 100 applies only when none is
        // given.
        bool overlapSet = false;
        Children(r, [&] {
            // Read once for each child; the branches that compare strings use it.
            const std::string v = Str(r, "val");
            if (Is(r, "barDir")) {
                // "bar" gives horizontal bars. "col", or a missing value, gives columns.
                info.Horizontal = v == "bar";
                SkipToEnd(r);
            } else if (Is(r, "grouping")) {
                // A percent chart is a stacked one (an .xls chart sets both flags).
                info.Stacked = v == "stacked" || v == "percentStacked";
                // Percent implies Stacked as well.
                info.Percent = v == "percentStacked";
                // Only "clustered" counts; for example "standard" on a 3-D bar gives series one
                // behind another.
                g.Clustered = v == "clustered";
                SkipToEnd(r);
            } else if (Is(r, "gapDepth")) {
                // Clamped to the schema's 0..500 percent, e.g. 600 gives 500.
                g.GapDepth = static_cast<int>(std::clamp<long long>(Int(r, "val", 150), 0, 500));
                SkipToEnd(r);
            } else if (Is(r, "shape")) {
                // Any bar shape other than a box, such as a cylinder or cone, is named.
                if (Str(r, "val", "box") != "box") Lose("三维格式");
                SkipToEnd(r);
            } else if (Is(r, "varyColors")) {
                // A bare varyColors reads as true.
                info.Varied = ValBool(r);
                SkipToEnd(r);
            } else if (Is(r, "gapWidth")) {
                info.GapWidth = static_cast<int>(std::clamp<long long>(Int(r, "val", 150), 0, 500));
                SkipToEnd(r);
            } else if (Is(r, "overlap")) {
                // Clamped to -100..100; a value of 150 gives 100.
                info.Overlap = static_cast<int>(std::clamp<long long>(Int(r, "val", 0), -100, 100));
                overlapSet = true;
                SkipToEnd(r);
            } else if (Is(r, "firstSliceAng")) {
                // Clamped to 0..359, so 360 gives 359, not 0.
                info.FirstSliceAngle = static_cast<int>(std::clamp<long long>(Int(r, "val", 0), 0, 359));
                SkipToEnd(r);
            } else if (Is(r, "holeSize")) {
                // Clamped to 10..90 percent; a missing val gives 10.
                info.HoleSize = static_cast<int>(std::clamp<long long>(Int(r, "val", 10), 10, 90));
                SkipToEnd(r);
            } else if (Is(r, "scatterStyle")) {
                g.ScatterStyle = v;
                SkipToEnd(r);
            } else if (Is(r, "radarStyle") || Is(r, "bubbleScale") || Is(r, "showNegBubbles") ||
                       Is(r, "sizeRepresents") || Is(r, "bubble3D")) {
                // The helper handles these options for any kind and also closes the element.
                ReadRadarOrBubble(r, g);
            } else if (Is(r, "marker")) {
                // A line group with marker val="0" hides its series' automatic markers in
                // TakeGroupsAndSeries.
                g.Markers = ValBool(r);
                SkipToEnd(r);
            } else if (Is(r, "axId")) {
                // A missing val is kept as -1. It still counts toward the two ids the checks below
                // require.
                g.Axes.push_back(Int(r, "val", -1));
                SkipToEnd(r);
            } else if (Is(r, "ser")) {
                // Each series is an object of the read's account (its part's bytes are charged as well).
                XLSReadAccount::SpendObject(XLSReadKind::Shape);
                // ReadSeries records FGroups.size() as the group's index, which is the position
                // this group takes at the push below.
                ReadSeries(r, g);
            } else if (Is(r, "dLbls")) {
                g.HasLabels = true;
                // Group-level labels, which have no per-point labels of their own (points is left
                // null).
                ReadLabels(r, g.Labels, g.LabelFormat, g.LabelFont);
            } else if (ReadSurfaceOrOfPie(r, info)) {
            } else if (Is(r, "dropLines")) {
                // Presence alone turns drop lines on; the helper reads only their line format.
                info.DropLines = true;
                ReadChartLines(r, info.DropLinesFormat);
            } else if (Is(r, "hiLowLines")) {
                info.HighLowLines = true;
                ReadChartLines(r, info.HighLowLinesFormat);
            } else if (Is(r, "serLines")) {
                info.SeriesLines = true;
                ReadChartLines(r, info.SeriesLinesFormat);
            } else if (Is(r, "upDownBars")) ReadUpDownBars(r, info);
            else SkipToEnd(r);
        });
        // A stacked bar chart's series lie on one another whatever the file says.
        if (info.Kind == ChartGroupInfo::Bar && (info.Stacked || info.Percent) && !overlapSet) info.Overlap = 100;
        // Keeps a doughnut's hole at no less than the 10 percent minimum.
        if (doughnut && info.HoleSize < 10) info.HoleSize = 10;
        // An .xls keeps a split by position or percent as a whole number.
        if (info.Kind == ChartGroupInfo::OfPie &&
            (info.SplitType == ChartGroupInfo::SplitByPosition || info.SplitType == ChartGroupInfo::SplitByPercent) &&
            info.SplitPosition != std::round(info.SplitPosition)) {
            // For example, split by position at 2.6 becomes 3 and is named. A split by value keeps
            // 2.6.
            info.SplitPosition = std::round(info.SplitPosition);
            Lose("饼图的分割位置");
        }
        // Every kind with axes needs at least two axId values; pies, doughnuts and pie-of-pie
        // charts need none.
        if (info.Kind != ChartGroupInfo::Pie && info.Kind != ChartGroupInfo::OfPie && g.Axes.size() < 2)
            Refuse("坐标轴");
        // A 3-D surface needs its series axis as a third id.
        if (surface3D && g.Axes.size() < 3) Refuse("坐标轴");
        // Moved in only after its series are read, so series refer to it by position.
        FGroups.push_back(std::move(g));
    }

    // The options of a radar or bubble group.
    static void ReadRadarOrBubble(TXMLReader& r, GroupRead& g) {
        // Static: it only writes into the group being read.
        ChartGroupInfo& info = g.Info;
        if (Is(r, "radarStyle")) {
            // A missing val gives the schema's "marker"; only "filled" sets RadarFilled.
            g.RadarStyle = Str(r, "val", "marker");
            info.RadarFilled = g.RadarStyle == "filled";
        } else if (Is(r, "bubbleScale")) {
            // Clamped to 0..300 percent of the default bubble size.
            info.BubbleScale = static_cast<int>(std::clamp<long long>(Int(r, "val", 100), 0, 300));
        } else if (Is(r, "showNegBubbles")) {
            info.ShowNegativeBubbles = ValBool(r);
        } else if (Is(r, "sizeRepresents")) {
            // "w" means the size gives the width. "area", or a missing value, means it gives the
            // area.
            info.BubbleSizeIsWidth = Str(r, "val", "area") == "w";
        } else if (Is(r, "bubble3D")) {
            // Counted here for the group's element; ReadSeries counts each series' own bubble3D
            // the same way.
            ++(ValBool(r) ? g.Balls : g.FlatBubbles);
        }
        // Each option has only attributes, so the element is closed here.
        SkipToEnd(r);
    }

    // c:dropLines, c:hiLowLines, c:serLines: their line.
    void ReadChartLines(TXMLReader& r, ChartLine& line) {
        // Only the line is kept; a fill on these lines is named under ReadSpPr's default name.
        Children(r, [&] {
            if (Is(r, "spPr")) ReadSpPr(r, nullptr, &line);
            else SkipToEnd(r);
        });
    }

    void ReadUpDownBars(TXMLReader& r, ChartGroupInfo& info) {
        // Presence turns the bars on, even with no children.
        info.UpDownBars = true;
        Children(r, [&] {
            if (Is(r, "gapWidth")) {
                // Clamped to 0..500 percent, with 150 when val is missing.
                info.UpDownGapWidth = static_cast<int>(std::clamp<long long>(Int(r, "val", 150), 0, 500));
                SkipToEnd(r);
            } else if (Is(r, "upBars") || Is(r, "downBars")) {
                // Chooses which pair of fields, Up or Down, the bar's spPr fills.
                const bool up = Is(r, "upBars");
                Children(r, [&] {
                    if (Is(r, "spPr"))
                        ReadSpPr(r, up ? &info.UpFill : &info.DownFill, up ? &info.UpBorder : &info.DownBorder);
                    else SkipToEnd(r);
                });
            } else SkipToEnd(r);
        });
    }

    // The options of a surface or a bar-of-pie; false for an element of neither.
    bool ReadSurfaceOrOfPie(TXMLReader& r, ChartGroupInfo& info) {
        // Each option is accepted only for its own kind. For any other kind the function returns
        // false, and ReadGroup tries its remaining branches.
        const bool ofPie = info.Kind == ChartGroupInfo::OfPie;
        // A bare wireframe reads as true.
        if (info.Kind == ChartGroupInfo::Surface && Is(r, "wireframe")) {
            info.SurfaceWireframe = ValBool(r);
        } else if (info.Kind == ChartGroupInfo::Surface && Is(r, "bandFmts")) {
            // The bands' own colours: an .xls surface has none.
            Children(r, [&] {
                // Only bandFmt entries are looked at, and each band's fill and line are named.
                if (!Is(r, "bandFmt")) return SkipToEnd(r);
                Children(r, [&] {
                    if (Is(r, "spPr")) ReadSpPr(r, nullptr, nullptr, "曲面图的色带格式");
                    else SkipToEnd(r);
                });
            });
            // Children has already consumed the element, so the function returns without the
            // SkipToEnd below.
            return true;
        } else if (ofPie && Is(r, "ofPieType")) {
            // "bar" gives the second plot as a bar. "pie", or a missing value, gives a pie.
            info.OfPieBar = Str(r, "val", "pie") == "bar";
        } else if (ofPie && Is(r, "splitType")) {
            const std::string v = Str(r, "val", "auto");
            // An unknown value falls back to SplitAuto.
            info.SplitType = v == "pos"       ? ChartGroupInfo::SplitByPosition
                             : v == "val"     ? ChartGroupInfo::SplitByValue
                             : v == "percent" ? ChartGroupInfo::SplitByPercent
                             : v == "cust"    ? ChartGroupInfo::SplitCustom
                                              : ChartGroupInfo::SplitAuto;
        } else if (ofPie && Is(r, "splitPos")) {
            const double v = Float(r, "val", 0);
            // A non-finite position becomes 0. ReadGroup later rounds positions and percents.
            info.SplitPosition = std::isfinite(v) ? v : 0;
        } else if (ofPie && Is(r, "custSplit")) {
            Children(r, [&] {
                if (Is(r, "secondPiePt")) {
                    const long long p = Int(r, "val", -1);
                    // Indices outside 0..kMaxPoints-1 are dropped, e.g. -1 or 2000000.
                    if (p >= 0 && p < kMaxPoints) info.SecondPlotPoints.push_back(static_cast<int>(p));
                }
                SkipToEnd(r);
            });
            // Sorted and deduplicated: points 4, 1, 4 give 1, 4.
            std::sort(info.SecondPlotPoints.begin(), info.SecondPlotPoints.end());
            info.SecondPlotPoints.erase(std::unique(info.SecondPlotPoints.begin(), info.SecondPlotPoints.end()),
                                        info.SecondPlotPoints.end());
            return true;
        } else if (ofPie && Is(r, "secondPieSize")) {
            // Clamped to 5..200 percent of the first pie, with 75 when val is missing.
            info.SecondPlotSize = static_cast<int>(std::clamp<long long>(Int(r, "val", 75), 5, 200));
        } else if (ofPie && Is(r, "serLines")) {
            // Caught here before ReadGroup's own serLines branch, so a pie-of-pie names a fill on
            // its lines under its own entry.
            info.SeriesLines = true;
            Children(r, [&] {
                if (Is(r, "spPr")) ReadSpPr(r, nullptr, &info.SeriesLinesFormat, "系列线的填充");
                else SkipToEnd(r);
            });
            return true;
        } else {
            // The element is not consumed; ReadGroup goes on to its other branches.
            return false;
        }
        // The attribute-only options above are closed here.
        SkipToEnd(r);
        return true;
    }

    // Data labels: what they show.
    void ReadLabels(TXMLReader& r, ChartLabelShows& labels, std::string& format, ChartFont& font,
                    std::vector<ChartSeriesInfo::PointLabel>* points = nullptr) {
        // The shows are reset, so what a dLbls leaves out is off, not inherited.
        labels = {};
        bool deleted = false;
        // Unlinked format codes of single points, compared with the labels' own code once all are
        // read.
        std::vector<std::string> pointFormats; // the points' own number formats
        Children(r, [&] {
            // Only the boolean children are read as booleans; for others, on stays false.
            const bool on = Is(r, "delete") || Is(r, "showVal") || Is(r, "showPercent") || Is(r, "showCatName") ||
                                    Is(r, "showSerName") || Is(r, "showBubbleSize")
                                ? ValBool(r)
                                : false;
            if (Is(r, "delete")) deleted = on;
            else if (ReadShows(r, on, labels)) {
            } else if (Is(r, "numFmt")) {
                // A code linked to the source is not kept. formatCode="0.0%" with sourceLinked="0"
                // is kept.
                if (!Bool(r, "sourceLinked", false)) format = Str(r, "formatCode");
            } else if (Is(r, "dLbl")) {
                // Only series-level labels pass points; a dLbl inside a group's labels is named
                // and dropped whole.
                if (points) return ReadPointLabel(r, *points, pointFormats);
                return LoseWhole(r, "单个数据标签");
            } else if (Is(r, "spPr")) return ReadSpPr(r, nullptr, nullptr, "数据标签的填充与边框");
            else if (Is(r, "separator")) return ReadSeparator(r);
            else if (Is(r, "txPr")) {
                ReadTextProps(r, font, nullptr);
                return;
            }
            // numFmt and the boolean children have only attributes and are closed here.
            SkipToEnd(r);
        });
        // delete wins in any order: even showVal after it leaves every show off.
        if (deleted) labels = {};
        // Each point code that differs from the labels' code names the loss; Lose lists the name
        // only once.
        for (const std::string& code : pointFormats)
            if (code != format) Lose("单个数据点的格式");
    }

    // c:separator: the two the writers use by default say nothing; others are not kept.
    void ReadSeparator(TXMLReader& r) {
        // The text is compared exactly. "; " and a newline are both named.
        const std::string text = ReadText(r);
        if (text != " " && text != ", ") Lose("数据标签的分隔符");
    }

    // One of c:showVal, c:showPercent, ... into shows; false for any other element.
    static bool ReadShows(TXMLReader& r, bool on, ChartLabelShows& shows) {
        // Points at the flag this element names, so ReadLabels and ReadPointLabel share one
        // mapping.
        bool* what = Is(r, "showVal")          ? &shows.Value
                     : Is(r, "showPercent")    ? &shows.Percent
                     : Is(r, "showCatName")    ? &shows.Category
                     : Is(r, "showSerName")    ? &shows.SeriesName
                     : Is(r, "showBubbleSize") ? &shows.BubbleSize
                                               : nullptr;
        // Sets that flag to on.
        if (what) *what = on;
        // False means no show element was met, and the caller goes on to its other branches.
        return what != nullptr;
    }

    // c:dLbl: a point's own label (its look settled against its series' once both are read).
    void ReadPointLabel(TXMLReader& r, std::vector<ChartSeriesInfo::PointLabel>& points,
                        std::vector<std::string>& formats) {
        ChartSeriesInfo::PointLabel p;
        // -1 until idx is read; a label without idx is dropped below.
        p.Index = -1;
        Children(r, [&] {
            // The && stops non-boolean children before ValBool is called.
            const bool on = (Is(r, "delete") || Is(r, "showVal") || Is(r, "showPercent") || Is(r, "showCatName") ||
                             Is(r, "showSerName") || Is(r, "showBubbleSize")) &&
                            ValBool(r);
            // Clamped to -1..kMaxPoints, so an oversized index becomes kMaxPoints and fails the
            // range check below.
            if (Is(r, "idx")) p.Index = static_cast<int>(std::clamp<long long>(Int(r, "val", -1), -1, kMaxPoints));
            else if (Is(r, "delete")) p.Deleted = on;
            else if (ReadShows(r, on, p.Shows)) {
            } else if (Is(r, "tx")) {
                return Children(r, [&] {
                    // The label's own words, and its font from the first run.
                    if (Is(r, "rich")) p.Text = ReadRich(r, p.Font);
                    else if (Is(r, "strRef")) {
                        // A formula for the text cannot be kept; its cached value becomes the
                        // label's text.
                        Lose("数据标签的引用");
                        Children(r, [&] {
                            // Every other child of strRef, the formula included, is consumed
                            // whole.
                            if (Is(r, "strCache")) p.Text = CacheText(r);
                            else r.TakeWhole(), SkipToEnd(r); // the reference, named above
                        });
                    } else SkipToEnd(r);
                });
            } else if (Is(r, "txPr")) return ReadTextProps(r, p.Font, nullptr);
            else if (Is(r, "spPr")) return ReadSpPr(r, nullptr, nullptr, "数据标签的填充与边框");
            else if (Is(r, "separator")) return ReadSeparator(r);
            else if (Is(r, "layout")) {
                // Only a manual place is named; the layout is consumed either way.
                if (HasManualLayout(r)) Lose("数据标签的位置");
                return;
            } else if (Is(r, "numFmt")) {
                // An unlinked format code is kept for ReadLabels to compare with the series' own.
                if (!Bool(r, "sourceLinked", false)) formats.push_back(Str(r, "formatCode"));
            }
            SkipToEnd(r);
        });
        // A label without an index, or out of range, is not kept.
        if (p.Index < 0 || p.Index >= kMaxPoints) return;
        // A deleted label keeps only its index and the deletion.
        if (p.Deleted) p.Shows = {}, p.Text.clear(), p.Font = {};
        // Each kept label is charged to the read's account by its size and text.
        XLSReadAccount::SpendObject(XLSReadKind::Shape, sizeof(p) + p.Text.size() + p.Font.Name.size());
        // Labels stay in reading order here; SettlePointLabels sorts and filters them.
        points.push_back(std::move(p));
    }

    // c:tx, c:cat, c:val, c:xVal or c:yVal.
    void ReadSource(TXMLReader& r, ChartSource& s, bool name) {
        // References keep only their formula. Literals become points, and a name source keeps just
        // its first value as text.
        Children(r, [&] {
            if (Is(r, "strRef") || Is(r, "numRef"))
                Children(r, [&] {
                    // Only the formula is kept; the cached values are consumed whole.
                    if (Is(r, "f")) s.Ref = ReadText(r);
                    else if (Is(r, "numCache") || Is(r, "strCache")) r.TakeWhole(), SkipToEnd(r); // the cells' values
                    else SkipToEnd(r);
                });
            else if (Is(r, "strLit") || Is(r, "numLit")) {
                // Records whether the literal holds numbers; a name source resets this flag below.
                s.Numbers = Is(r, "numLit");
                // Keyed by idx, so points may come in any order, and a repeated idx keeps the last
                // value.
                std::map<long long, std::string> points;
                // -1 when ptCount is missing; the highest index then sets the length.
                long long count = -1;
                Children(r, [&] {
                    if (Is(r, "ptCount")) {
                        count = Int(r, "val", -1);
                        SkipToEnd(r);
                    } else if (Is(r, "pt")) {
                        // A missing idx gives -1, and the point is dropped after its content is
                        // read.
                        const long long idx = Int(r, "idx", -1);
                        std::string v;
                        Children(r, [&] {
                            if (Is(r, "v")) v = ReadText(r);
                            else SkipToEnd(r);
                        });
                        // An out-of-range point is read, then dropped without charge.
                        if (idx < 0 || idx >= kMaxPoints) return;
                        // A point kept costs its text, a slot of the map and one of the series.
                        XLSReadAccount::Spend(3 * sizeof(std::string) + v.size(), XLSReadKind::Shape);
                        points[idx] = std::move(v);
                    } else SkipToEnd(r);
                });
                // n is the larger of the count and the highest index plus one, capped at
                // kMaxPoints. ptCount 5 with points 0 and 2 gives 5. ptCount 2 with a point at 3
                // gives 4.
                const long long n = std::min<long long>(
                    kMaxPoints, std::max<long long>(count, points.empty() ? 0 : points.rbegin()->first + 1));
                // The points the count names but the part leaves out are blanks, paid for as well.
                XLSReadAccount::Spend(
                    static_cast<uint64_t>(std::max<long long>(0, n - static_cast<long long>(points.size()))) *
                        sizeof(std::string),
                    XLSReadKind::Shape);
                // Gaps are filled with "0" in a number literal and "" in a string literal; in the
                // example above, points 1, 3 and 4 are filled.
                for (long long i = 0; i < n; ++i) {
                    auto at = points.find(i);
                    s.Points.push_back(at != points.end() ? at->second : s.Numbers ? "0" : "");
                }
                // A name keeps only its first value as text: a strLit holding "Revenue" gives Text
                // "Revenue" and no points.
                if (name && !s.Points.empty()) {
                    s.Text = s.Points.front();
                    s.Points.clear();
                    s.Numbers = false;
                }
            } else if (Is(r, "v") && name) s.Text = ReadText(r);
            else if (Is(r, "multiLvlStrRef")) {
                // Categories of several levels: the reference of all of them.
                Children(r, [&] {
                    // The formula is kept, and the levels are consumed whole, so only the
                    // reference covers every level.
                    if (Is(r, "f")) s.Ref = ReadText(r);
                    else r.TakeWhole(), SkipToEnd(r); // the levels, named whole
                });
                // Named even when the reference is kept, since the levels themselves are not.
                Lose("多级分类");
            } else SkipToEnd(r);
        });
    }

    // A point filled or bordered otherwise than its series.
    void ReadPoint(TXMLReader& r, ChartSeriesInfo& s) {
        // One point's own fill and border; other point settings are named or passed over.
        ChartSeriesInfo::PointFormat p;
        // -1 until idx is read; a point without idx is dropped.
        p.Index = -1;
        Children(r, [&] {
            // The idx value is clamped to -1..kMaxPoints, so an out-of-range index fails the check
            // below.
            if (Is(r, "idx"))
                p.Index = static_cast<int>(std::clamp<long long>(Int(r, "val", -1), -1, kMaxPoints)), SkipToEnd(r);
            else if (Is(r, "spPr")) ReadSpPr(r, &p.Fill, &p.Border);
            else if (Is(r, "marker")) LoseWhole(r, "单个数据点的格式");
            else if (Is(r, "explosion")) {
                // Any pull-out of a pie slice is named; 0 says nothing.
                if (Int(r, "val", 0) != 0) Lose("饼图分离");
                SkipToEnd(r);
            } else SkipToEnd(r);
        });
        // A point with no usable index is not kept.
        if (p.Index < 0 || p.Index >= kMaxPoints) return;
        // A point that sets neither fill nor border is not kept, e.g. one carrying only explosion
        // 0.
        if (p.Fill.Auto && p.Border.Auto) return;
        // Each kept point is charged to the read's account.
        XLSReadAccount::SpendObject(XLSReadKind::Shape, sizeof(p));
        s.PointFormats.push_back(std::move(p));
    }

    void ReadMarker(TXMLReader& r, ChartSeriesInfo& s) {
        Children(r, [&] {
            if (Is(r, "symbol")) {
                // A missing val reads as "auto".
                const std::string v = Str(r, "val", "auto");
                // Reset first, so an unknown symbol such as "picture" ends as Auto.
                s.Marker = ChartMarker::Auto;
                bool known = false;
                // Exact match against the table; no name appears twice, so at most one entry
                // matches.
                for (const auto& [n, k] : kMarkerSymbols)
                    if (v == n) s.Marker = k, known = true;
                // A picture as marker: its image is not kept.
                if (!known) Lose("标记样式");
                SkipToEnd(r);
            } else if (Is(r, "size")) {
                // Clamped to 2..72 points, with 5 when val is missing.
                s.MarkerSize = static_cast<int>(std::clamp<long long>(Int(r, "val", 5), 2, 72));
                SkipToEnd(r);
            } else if (Is(r, "spPr")) {
                // The marker's look is read into scratch fill and line, then kept as colours and
                // "none" flags.
                ChartFill fill;
                ChartLine line;
                ReadSpPr(r, &fill, &line);
                // An explicit noFill hides the marker's inside; an automatic fill leaves it drawn.
                s.MarkerNoFill = !fill.Auto && fill.None;
                s.MarkerNoLine = !line.Auto && line.Style == ChartLine::None;
                // Only a real colour is kept. With noFill, MarkerFill stays as it was.
                if (!fill.Auto && !fill.None) s.MarkerFill = fill.Color;
                if (!line.Auto && line.Style != ChartLine::None) s.MarkerLine = line.Color;
            } else SkipToEnd(r);
        });
    }

    // Reads one trendline; a trendline whose type is unknown is named and not kept.
    void ReadTrendLine(TXMLReader& r, ChartSeriesInfo& s) {
        ChartTrendLine t;
        // True until a trendlineType is met. A trendline without one is kept with the default type
        // of ChartTrendLine.
        bool known = true;
        Children(r, [&] {
            // The name is read whole and the element consumed, so SkipToEnd must not run.
            if (Is(r, "name")) return t.Name = ReadText(r), void();
            if (Is(r, "spPr")) return ReadSpPr(r, nullptr, &t.Line, "趋势线的格式");
            if (Is(r, "trendlineLbl")) return ReadTrendLabel(r, t);
            // Checked against the six kinds. A type not among them, such as a future name, is
            // marked unknown.
            if (Is(r, "trendlineType")) {
                static const std::pair<const char*, ChartTrendLine::Kind> kinds[] = {
                    {"linear", ChartTrendLine::Linear}, {"log", ChartTrendLine::Log},
                    {"poly", ChartTrendLine::Poly},     {"power", ChartTrendLine::Power},
                    {"exp", ChartTrendLine::Exp},       {"movingAvg", ChartTrendLine::MovingAverage}};
                const std::string v = Str(r, "val", "linear");
                known = false;
                for (const auto& [n, k] : kinds)
                    if (v == n) t.Type = k, known = true;
            } else if (Is(r, "order")) t.Order = static_cast<int>(std::clamp<long long>(Int(r, "val", 2), 2, 6));
            else if (Is(r, "period")) t.Period = static_cast<int>(std::clamp<long long>(Int(r, "val", 2), 2, 255));
            else if (Is(r, "forward") || Is(r, "backward")) {
                // Values that are non-positive or non-finite become 0, so the line does not extend
                // that way.
                const double v = Float(r, "val", 0);
                (Is(r, "forward") ? t.Forward : t.Backward) = std::isfinite(v) && v > 0 ? v : 0;
            } else if (Is(r, "intercept")) {
                // A missing or non-finite intercept keeps the default of ChartTrendLine.
                const double v = Float(r, "val", kChartAutoValue);
                if (std::isfinite(v)) t.Intercept = v;
            } else if (Is(r, "dispRSqr")) t.ShowRSquared = ValBool(r);
            else if (Is(r, "dispEq")) t.ShowEquation = ValBool(r);
            // The attribute-only children are closed here.
            SkipToEnd(r);
        });
        // An unknown type drops the whole trendline and names the loss.
        if (!known) return Lose("趋势线");
        // Every one is kept, the read paying for it.
        XLSReadAccount::SpendObject(XLSReadKind::Shape, sizeof(ChartTrendLine) + t.Name.size() +
                                                            t.LabelFont.Name.size() + t.LabelNumberFormat.size());
        // Kept in reading order alongside the series' other trendlines.
        s.TrendLines.push_back(std::move(t));
    }

    // c:trendlineLbl: its words' font and number format; a place, words or a box of its own are
    // lost.
    void ReadTrendLabel(TXMLReader& r, ChartTrendLine& t) {
        // Reads only the label's font and number format; its other settings are named.
        Children(r, [&] {
            if (Is(r, "txPr")) return ReadTextProps(r, t.LabelFont, nullptr);
            if (Is(r, "layout")) {
                if (HasManualLayout(r)) Lose("趋势线标签的位置");
                return;
            }
            // A code linked to the source, or one equal to "General", leaves the format empty.
            if (Is(r, "numFmt") && !Bool(r, "sourceLinked", false) && Str(r, "formatCode", "General") != "General")
                t.LabelNumberFormat = Str(r, "formatCode");
            else if (Is(r, "tx")) return LoseWhole(r, "趋势线标签的文字");
            else if (Is(r, "spPr")) return ReadSpPr(r, nullptr, nullptr, "趋势线标签的填充与边框");
            // numFmt, and any child not handled above, is closed here.
            SkipToEnd(r);
        });
    }

    // c:errBars; a series holds one set per direction, so a second set in the same direction is lost.
    // Only a scatter chart has bars along X.
    void ReadErrorBars(TXMLReader& r, ChartSeriesInfo& s, bool scatter) {
        // Built up from the children and added at the end, unless the series already has a set in
        // that direction.
        ChartErrorBars e;
        Children(r, [&] {
            // spPr, plus and minus are consumed by their readers, hence the early returns.
            if (Is(r, "spPr")) return ReadSpPr(r, nullptr, &e.Line, "误差线的格式");
            if (Is(r, "plus")) return ReadSource(r, e.PlusValues, false);
            if (Is(r, "minus")) return ReadSource(r, e.MinusValues, false);
            // The direction defaults to y; only "x" gives X bars.
            if (Is(r, "errDir")) e.X = Str(r, "val", "y") == "x";
            else if (Is(r, "errBarType")) {
                const std::string v = Str(r, "val", "both");
                // Any value other than "plus" or "minus" gives Both.
                e.Bars = v == "plus"    ? ChartErrorBars::Plus
                         : v == "minus" ? ChartErrorBars::Minus
                                        : ChartErrorBars::Both;
            } else if (Is(r, "errValType")) {
                const std::string v = Str(r, "val", "fixedVal");
                // An unknown value type falls back to Fixed.
                e.Type = v == "percentage" ? ChartErrorBars::Percent
                         : v == "stdDev"   ? ChartErrorBars::StdDev
                         : v == "stdErr"   ? ChartErrorBars::StdError
                         : v == "cust"     ? ChartErrorBars::Custom
                                           : ChartErrorBars::Fixed;
            } else if (Is(r, "noEndCap")) e.NoEndCap = ValBool(r);
            else if (Is(r, "val")) {
                const double v = Float(r, "val", 0);
                // A non-finite amount becomes 0.
                e.Value = std::isfinite(v) ? v : 0;
            }
            SkipToEnd(r);
        });
        // Bars along X are turned into bars along Y outside scatter and bubble charts.
        if (!scatter) e.X = false;
        // Cell values for the bars are kept only for a custom type, so a fixed type drops any plus
        // or minus given.
        if (e.Type != ChartErrorBars::Custom) e.PlusValues = e.MinusValues = ChartSource{};
        // The bars' sources keep only references and points, never a name text.
        for (ChartSource* v : {&e.PlusValues, &e.MinusValues}) v->Text.clear();
        // A second set in the same direction is named, and the first set is kept. For example two
        // Y sets keep the first one.
        if (std::any_of(s.ErrorBars.begin(), s.ErrorBars.end(), [&](const ChartErrorBars& o) { return o.X == e.X; }))
            Lose("误差线");
        else s.ErrorBars.push_back(std::move(e));
    }

    // Points' labels in their series' font have none of their own; those the same as their
    // series' are no labels of their own.
    void SettlePointLabels(ChartSeriesInfo& s) const {
        // The font labels show without one of their own: the series' label font, or the chart's
        // text font when that is default.
        const ChartFont& inherited = s.LabelFont.Default() ? FInfo.TextFont : s.LabelFont;
        // Compares every font field ChartFont is compared on here; the same six fields are used in
        // TakeGroupsAndSeries.
        const auto same = [](const ChartFont& a, const ChartFont& b) {
            return a.Name == b.Name && a.Size == b.Size && a.Bold == b.Bold && a.Italic == b.Italic &&
                   a.Underline == b.Underline && a.Color == b.Color;
        };
        // Keyed by index, so a repeated index keeps the later label and the result comes out
        // sorted.
        std::map<int, ChartSeriesInfo::PointLabel> byIndex;
        for (ChartSeriesInfo::PointLabel& p : s.PointLabels) {
            // A font equal to the inherited one counts as none of its own.
            if (p.Font.Default() || same(p.Font, inherited)) p.Font = {};
            // A label that shows nothing and has no text is treated as deleted.
            if (!p.Shows.Any() && p.Text.empty()) p.Deleted = true;
            const bool differs =
                p.Deleted ? s.Labels.Any() : p.Shows != s.Labels || !p.Text.empty() || !p.Font.Default();
            if (differs) byIndex[p.Index] = std::move(p);
        }
        // The kept labels replace the list, ordered by index.
        s.PointLabels.clear();
        for (auto& [index, p] : byIndex) s.PointLabels.push_back(std::move(p));
    }

    // A series as read, before it is sorted by Order and placed into FInfo.
    struct SeriesRead {
        ChartSeriesInfo Info;
        // Sort key across every group; it defaults to the series' reading position.
        long long Order = 0;
        // True when the series has its own dLbls, so the group's labels are not copied over it.
        bool HasLabels = false;
    };

    // Reads one series into FSeries, paired with the index of the group being read.
    void ReadSeries(TXMLReader& r, GroupRead& g) {
        SeriesRead sr;
        ChartSeriesInfo& s = sr.Info;
        // The running count across all groups, so a series without c:order sorts by where it was
        // read.
        sr.Order = static_cast<long long>(FSeriesCount++);
        const bool bubble = g.Info.Kind == ChartGroupInfo::Bubble;
        // A bubble chart counts as a scatter for xVal, yVal and error bars along X.
        const bool scatter = g.Info.Kind == ChartGroupInfo::Scatter || bubble;
        Children(r, [&] {
            if (Is(r, "order")) {
                // An explicit order replaces the reading position; a missing val keeps that
                // position.
                sr.Order = Int(r, "val", sr.Order);
                SkipToEnd(r);
            } else if (Is(r, "tx")) ReadSource(r, s.Name, true);
            else if (Is(r, "cat") || (scatter && Is(r, "xVal"))) ReadSource(r, s.Categories, false);
            else if (Is(r, "val") || (scatter && Is(r, "yVal"))) ReadSource(r, s.Values, false);
            else if (Is(r, "spPr")) ReadSpPr(r, &s.Fill, &s.Border);
            else if (Is(r, "marker")) ReadMarker(r, s);
            else if (Is(r, "smooth")) {
                s.Smooth = ValBool(r);
                SkipToEnd(r);
            } else if (Is(r, "dLbls")) {
                sr.HasLabels = true;
                ReadLabels(r, s.Labels, s.LabelNumberFormat, s.LabelFont, &s.PointLabels);
            } else if (Is(r, "dPt")) {
                ReadPoint(r, s);
            } else if (Is(r, "trendline")) {
                ReadTrendLine(r, s);
            } else if (Is(r, "errBars")) {
                ReadErrorBars(r, s, scatter);
            } else if (Is(r, "explosion")) {
                if (Int(r, "val", 0) != 0) Lose("饼图分离");
                SkipToEnd(r);
            } else if (bubble && Is(r, "bubbleSize")) ReadSource(r, s.BubbleSizes, false);
            else if (bubble && Is(r, "bubble3D")) ++(ValBool(r) ? g.Balls : g.FlatBubbles), SkipToEnd(r);
            else SkipToEnd(r);
        });
        // A series with neither a reference nor literal points refuses the whole chart.
        if (s.Values.Ref.empty() && s.Values.Points.empty()) Refuse("没有数值的系列");
        // Pie is also the kind of a doughnut; trendlines and error bars there are named and
        // cleared.
        if (g.Info.Kind == ChartGroupInfo::Pie) {
            if (!s.TrendLines.empty()) Lose("趋势线");
            if (!s.ErrorBars.empty()) Lose("误差线");
            s.TrendLines.clear();
            s.ErrorBars.clear();
        }
        // A series whose line is switched off: a line or scatter series shows its markers only, others
        // their fill without a border (as an .xls series with its line pattern "none" reads).
        s.NoLine = !s.Border.Auto && s.Border.Style == ChartLine::None;
        // The group is pushed only after its children are read, so FGroups.size() is the index it
        // will take.
        FSeries.push_back({std::move(sr), static_cast<int>(FGroups.size())});
    }

    // Reads one axis into FAxes; TakeAxes later pairs it with groups by Id.
    void ReadAxis(TXMLReader& r) {
        AxisRead a;
        // Every axis kind but valAx is a category one, serAx included.
        a.Category = !Is(r, "valAx");
        // Set before the children, since AxisRead gives CrossesAt no default.
        a.CrossesAt = kChartAutoValue;
        Children(r, [&] {
            // Read once for each child; the tick, crossing and label branches compare it.
            const std::string v = Str(r, "val");
            // A missing val gives -1.
            if (Is(r, "axId")) a.Id = Int(r, "val", -1), SkipToEnd(r);
            else if (Is(r, "scaling"))
                Children(r, [&] {
                    // "maxMin" reverses the axis; anything else leaves it in the usual order.
                    if (Is(r, "orientation")) a.Format.Reversed = Str(r, "val") == "maxMin";
                    else if (Is(r, "min")) a.Format.Min = Float(r, "val", kChartAutoValue);
                    else if (Is(r, "max")) a.Format.Max = Float(r, "val", kChartAutoValue);
                    else if (Is(r, "logBase")) {
                        // A log scale is always kept; any base other than 10 is named, and the
                        // axis is still read as base 10.
                        const double base = Float(r, "val", 10);
                        a.Format.Log = true;
                        if (base != 10) Lose("对数刻度的底数");
                    }
                    SkipToEnd(r);
                });
            else if (Is(r, "delete")) a.Deleted = ValBool(r), SkipToEnd(r);
            else if (Is(r, "majorGridlines")) {
                // Major gridlines are shown by their presence; their line goes into
                // Format.GridLines.
                a.GridLines = true;
                Children(r, [&] {
                    if (Is(r, "spPr")) ReadSpPr(r, nullptr, &a.Format.GridLines);
                    else SkipToEnd(r);
                });
            } else if (Is(r, "minorGridlines")) {
                // Minor gridlines are kept as shown, but their own format is named.
                a.Format.MinorGridLines = true;
                Children(r, [&] {
                    if (Is(r, "spPr")) ReadSpPr(r, nullptr, nullptr, "次要网格线的格式");
                    else SkipToEnd(r);
                });
            } else if (Is(r, "title")) {
                // An axis title passes no reference, so ReadTitle names a formula and keeps the
                // cached text.
                ReadTitle(r, a.Title, nullptr, a.TitleFont);
            } else if (Is(r, "numFmt")) {
                // Only an unlinked code is kept; "General" is cleared after the loop.
                if (!Bool(r, "sourceLinked", false)) a.Format.NumberFormat = Str(r, "formatCode");
                SkipToEnd(r);
            } else if (Is(r, "majorTickMark") || Is(r, "minorTickMark")) {
                // Any other value, "out" or a missing one, gives ticks outside.
                const auto t = v == "none"    ? ChartAxisFormat::TickNone
                               : v == "in"    ? ChartAxisFormat::TickInside
                               : v == "cross" ? ChartAxisFormat::TickCross
                                              : ChartAxisFormat::TickOutside;
                (Is(r, "majorTickMark") ? a.Format.MajorTick : a.Format.MinorTick) = t;
                SkipToEnd(r);
            } else if (Is(r, "tickLblPos")) {
                // "nextTo", or any value not listed, gives labels next to the axis.
                a.Format.Labels = v == "low"    ? ChartAxisFormat::LabelLow
                                  : v == "high" ? ChartAxisFormat::LabelHigh
                                  : v == "none" ? ChartAxisFormat::LabelNone
                                                : ChartAxisFormat::LabelNextTo;
                SkipToEnd(r);
            } else if (Is(r, "spPr")) ReadSpPr(r, nullptr, &a.Format.Line, "坐标轴的填充");
            else if (Is(r, "txPr")) ReadTextProps(r, a.Format.Font, nullptr, true);
            else if (Is(r, "crossesAt")) a.CrossesAt = Float(r, "val", kChartAutoValue), SkipToEnd(r);
            else if (Is(r, "crosses")) a.CrossesMax = v == "max", SkipToEnd(r);
            else if (Is(r, "crossBetween")) a.Between = v != "midCat", SkipToEnd(r);
            else if (Is(r, "tickLblSkip") || Is(r, "tickMarkSkip")) {
                // Clamped to ST_Skip's 1..65535; 0 gives 1.
                const int n = static_cast<int>(std::clamp<long long>(Int(r, "val", 1), 1, 65535)); // ST_Skip
                (Is(r, "tickLblSkip") ? a.Format.LabelSkip : a.Format.MarkSkip) = n;
                SkipToEnd(r);
            } else if (Is(r, "majorUnit")) a.Format.MajorUnit = Float(r, "val", kChartAutoValue), SkipToEnd(r);
            else if (Is(r, "minorUnit")) a.Format.MinorUnit = Float(r, "val", kChartAutoValue), SkipToEnd(r);
            else if (Is(r, "dispUnits")) LoseWhole(r, "显示单位");
            else SkipToEnd(r);
        });
        // "General" counts as no format of the axis' own.
        if (a.Format.NumberFormat == "General") a.Format.NumberFormat.clear();
        // Categories have no range of values nor units of their own (dates' are not kept).
        if (a.Category && (!std::isnan(a.Format.Min) || !std::isnan(a.Format.Max))) Lose("分类坐标轴的刻度范围");
        // Units on a category or date axis are named the same way.
        if (a.Category && (!std::isnan(a.Format.MajorUnit) || !std::isnan(a.Format.MinorUnit)))
            Lose("日期坐标轴的时间单位");
        // Kept in document order; the axis ids of groups refer to these by Id.
        FAxes.push_back(std::move(a));
    }

    // The steps run in a fixed order: the groups' places, then the first group's view, then groups
    // and series, then the axes. Each step relies on the one before it.
    bool Finish() {
        if (!PlaceGroups()) return false;
        TakeView();
        if (!TakeGroupsAndSeries()) return false;
        // PlaceGroups has already refused an empty list, so a first group exists.
        const ChartGroupInfo::Type kind = FInfo.Groups.front().Kind;
        // Pies and pie-of-pie charts take no axes; every other kind takes the first group's pair.
        if (kind != ChartGroupInfo::Pie && kind != ChartGroupInfo::OfPie && !TakeAxes(FGroups.front().Axes))
            return false;
        // Called only once groups and axes are in FInfo.
        DropUnplacedChartLines(FInfo);
        return true;
    }

    // One plot: every group on the first group's axes or on one second pair (a secondary axis).
    bool PlaceGroups() {
        // A part with no known plot group is refused.
        if (FGroups.empty()) {
            Refuse("图表类型");
            return false;
        }
        // The first group's ids become the primary pair against which the others are placed.
        const std::vector<long long>& axes = FGroups.front().Axes;
        // Marks the groups on a second pair as Secondary, or refuses the chart.
        if (!PlaceSecondaryGroups(axes)) return false;
        // A 3-D group cannot be combined with any other group.
        if (FGroups.size() > 1)
            for (const GroupRead& g : FGroups)
                if (g.Solid) {
                    Refuse("组合图表");
                    return false;
                }
        {
            // Copies of the groups as they stand, for the refusal check.
            std::vector<ChartGroupInfo> groups;
            for (const GroupRead& g : FGroups) groups.push_back(g.Info);
            // Its non-null result is taken as the reason for refusal.
            if (const char* why = ChartGroupsRefusal(groups)) {
                Refuse(why);
                return false;
            }
        }
        return true;
    }

    // The 3-D view of the first group.
    void TakeView() {
        const GroupRead& front = FGroups.front();
        // The view is on exactly when the first group is 3-D.
        FInfo.View3D.On = front.Solid;
        if (front.Solid) {
            // Depth gap and clustering come from the group, because ReadView3D does not read them.
            FInfo.View3D.GapDepth = front.GapDepth;
            // Side-by-side 3-D bars need a bar group that is unstacked and clustered.
            FInfo.View3D.Clustered = front.Info.Kind == ChartGroupInfo::Bar && !front.Info.Stacked && front.Clustered;
            // A flat surface is the one seen straight from above, whatever view the part gives.
            if (front.Flat) FInfo.View3D.RotX = 90, FInfo.View3D.RotY = 0, FInfo.View3D.Perspective = 0;
        } else {
            // The whole view is reset, including any rotation ReadView3D read.
            FInfo.View3D = {};
        }
    }

    // The groups, and the series in their order (each group lists its own).
    bool TakeGroupsAndSeries() {
        // The first group decides the 3-D pie's slice angle below.
        const GroupRead& front = FGroups.front();
        // Stable, so equal orders keep their reading order. Orders 2, 0, 1 give the second, third,
        // then first series read.
        std::stable_sort(FSeries.begin(), FSeries.end(),
                         [](const auto& a, const auto& b) { return a.first.Order < b.first.Order; });
        for (GroupRead& g : FGroups) {
            // One bubble drawn as a ball makes the group 3-D; a mixture with flat ones is named.
            if (g.Info.Kind == ChartGroupInfo::Bubble) {
                g.Info.Bubble3D = g.Balls > 0;
                if (g.Balls > 0 && g.FlatBubbles > 0) Lose("三维气泡");
            }
            // Copied. Each group's series list is filled afterwards on FInfo.Groups, not on g.
            FInfo.Groups.push_back(g.Info);
        }
        // A 3-D pie has no first-slice angle of its own: the view's turn is.
        if (front.Solid && front.Info.Kind == ChartGroupInfo::Pie)
            FInfo.Groups.front().FirstSliceAngle = FInfo.View3D.RotY % 360;
        // Walks the series in sorted order, each paired with its group's index.
        for (auto& [sr, group] : FSeries) {
            // The index is one ReadSeries took from FGroups.size(), so it is a valid position.
            GroupRead& g = FGroups[static_cast<size_t>(group)];
            // Group labels fill in only for series without dLbls of their own.
            if (!sr.HasLabels && g.HasLabels) {
                sr.Info.Labels = g.Labels;
                sr.Info.LabelNumberFormat = g.LabelFormat;
                sr.Info.LabelFont = g.LabelFont;
            }
            // A scatter drawn with markers only has no line on any of its series.
            if (g.Info.Kind == ChartGroupInfo::Scatter && (g.ScatterStyle == "marker")) sr.Info.NoLine = true;
            // A line group without markers: its series' automatic ones are not drawn.
            if (!g.Markers && sr.Info.Marker == ChartMarker::Auto) sr.Info.Marker = ChartMarker::None;
            if (g.Info.Kind == ChartGroupInfo::Radar) {
                // A standard radar draws its lines without markers (a filled one has neither: its
                // line and markers are left as an .xls reads them).
                if (g.RadarStyle == "standard" && sr.Info.Marker == ChartMarker::Auto)
                    sr.Info.Marker = ChartMarker::None;
                // A radar series is never drawn smooth.
                sr.Info.Smooth = false;
            }
            // Bubble sizes are kept only in bubble groups.
            if (g.Info.Kind != ChartGroupInfo::Bubble) sr.Info.BubbleSizes = {};
            if (g.Info.Kind == ChartGroupInfo::Scatter &&
                (g.ScatterStyle == "smoothMarker" || g.ScatterStyle == "smooth"))
                sr.Info.Smooth = true;
            // A group lists its series by their positions in FInfo.Series, which follow the sorted
            // order.
            FInfo.Groups[static_cast<size_t>(group)].Series.push_back(static_cast<int>(FInfo.Series.size()));
            FInfo.Series.push_back(std::move(sr.Info));
        }
        // Every group must end with at least one series; for example a lineChart with no ser is
        // refused.
        for (const ChartGroupInfo& g : FInfo.Groups)
            if (g.Series.empty()) {
                Refuse("没有系列的图表");
                return false;
            }
        // Labels in the chart's own font have no font of their own.
        const ChartFont& t = FInfo.TextFont;
        // Runs before SettlePointLabels, so a cleared series font makes point labels compare
        // against the chart's text font.
        for (ChartSeriesInfo& sr : FInfo.Series) {
            const ChartFont& f = sr.LabelFont;
            if (f.Name == t.Name && f.Size == t.Size && f.Bold == t.Bold && f.Italic == t.Italic &&
                f.Underline == t.Underline && f.Color == t.Color)
                sr.LabelFont = ChartFont{};
            // Point labels are settled once the series' own labels and font are final.
            SettlePointLabels(sr);
        }
        return true;
    }

    // The axes of the first pair (its category and value axis), the series axis and the second pair.
    bool TakeAxes(const std::vector<long long>& axes) {
        // Finds an axis by Id among those read, or returns null when none has that Id.
        auto axis = [&](long long id) -> const AxisRead* {
            for (const AxisRead& a : FAxes)
                if (a.Id == id) return &a;
            return nullptr;
        };
        // At least two ids are present here: ReadGroup refuses any group with axes that has fewer,
        // and Run stops before Finish.
        const AxisRead* cat = axis(axes[0]);
        const AxisRead* val = axis(axes[1]);
        // An id that names no axis refuses the chart.
        if (!cat || !val) {
            Refuse("坐标轴");
            return false;
        }
        // A deleted axis is hidden, while its format is still kept.
        FInfo.CategoryAxis = !cat->Deleted;
        FInfo.ValueAxis = !val->Deleted;
        FInfo.CategoryGridLines = cat->GridLines;
        FInfo.ValueGridLines = val->GridLines;
        FInfo.CategoryAxisTitle = cat->Title;
        FInfo.ValueAxisTitle = val->Title;
        FInfo.CategoryAxisTitleFont = cat->TitleFont;
        FInfo.ValueAxisTitleFont = val->TitleFont;
        FInfo.CategoryFormat = cat->Format;
        FInfo.ValueFormat = val->Format;
        // An axis' crossing point is kept with the axis it lies on.
        auto cross = [&](const AxisRead& self, ChartAxisFormat& other) {
            // Each axis' crossing point is stored on the other axis' format.
            other.CrossesAt = self.CrossesAt;
            // With crosses="max", for example, a category axis over a value axis with max 50 gives
            // ValueFormat.CrossesAt 50. Without an explicit max, the crossing is named.
            if (self.CrossesMax) {
                if (!std::isnan(other.Max)) other.CrossesAt = other.Max;
                else Lose("坐标轴交叉位置");
            }
        };
        cross(*cat, FInfo.ValueFormat);
        cross(*val, FInfo.CategoryFormat);
        // A radar's spokes without labels: the group's flag says so in an .xls.
        ChartGroupInfo& spokes = FInfo.Groups.front();
        // A radar's spoke labels follow the category axis' label position.
        if (spokes.Kind == ChartGroupInfo::Radar)
            spokes.RadarAxisLabels = FInfo.CategoryFormat.Labels != ChartAxisFormat::LabelNone;
        // A value axis in the category slot, as in a scatter, takes skips of 1 instead of the
        // between flag.
        if (cat->Category) FInfo.CategoryFormat.Between = val->Between;
        else FInfo.CategoryFormat.LabelSkip = FInfo.CategoryFormat.MarkSkip = 1;
        // A third id is used only when the chart has a series axis and that id names a serAx.
        if (axes.size() > 2 && HasSeriesAxis(FInfo))
            if (const AxisRead* ser = axis(axes[2]); ser && ser->Series) TakeSeriesAxis(*ser);
        // The second pair's ids must both name axes; otherwise the chart is refused.
        if (!FSecondAxes.empty() && !TakeSecondaryAxes(axis(FSecondAxes[0]), axis(FSecondAxes[1]), cat)) {
            Refuse("坐标轴");
            return false;
        }
        return true;
    }

    // Groups on a pair other than the first group's go on the second pair: one pair, whose value
    // axis is its own (its category axis may be the first pair's, as some writers share it).
    bool PlaceSecondaryGroups(const std::vector<long long>& axes) {
        // Marks each group that is not on the primary pair as Secondary, and refuses any placement
        // that does not fit.
        for (GroupRead& g : FGroups) {
            // A pie, doughnut or pie-of-pie alongside any other group refuses the chart, even two
            // pies together.
            if (g.Info.Kind == ChartGroupInfo::Pie || g.Info.Kind == ChartGroupInfo::OfPie) {
                if (FGroups.size() > 1) {
                    Refuse("组合图表");
                    return false;
                }
                continue;
            }
            // A group on exactly the first pair stays primary.
            if (g.Axes == axes) continue;
            // A second pair must have two ids, a value axis of its own, and be shared by every
            // secondary group. First (1,2) with (1,3) is accepted and shares the category axis.
            // (4,2) is refused because it reuses the value axis.
            if (g.Axes.size() != 2 || axes.size() != 2 || g.Axes[1] == axes[1] ||
                (!FSecondAxes.empty() && g.Axes != FSecondAxes)) {
                Refuse("次坐标轴或组合图表");
                return false;
            }
            // The first secondary group sets the pair that later ones must match.
            FSecondAxes = g.Axes;
            g.Info.Secondary = true;
        }
        return true;
    }

    // Copies the series axis of a 3-D group into the chart's series format.
    void TakeSeriesAxis(const AxisRead& a) {
        FInfo.SeriesFormat = a.Format;
        FInfo.SeriesGridLines = a.GridLines;
        FInfo.SeriesAxisTitle = a.Title;
        FInfo.SeriesAxisTitleFont = a.TitleFont;
        // The series axis always lies between its ticks and crosses where it likes.
        FInfo.SeriesFormat.Between = true;
        FInfo.SeriesFormat.CrossesAt = kChartAutoValue;
        // A deleted series axis is kept but shows no ticks, labels or line.
        if (a.Deleted) {
            // An .xls hides it by showing nothing of it.
            FInfo.SeriesFormat.MajorTick = FInfo.SeriesFormat.MinorTick = ChartAxisFormat::TickNone;
            FInfo.SeriesFormat.Labels = ChartAxisFormat::LabelNone;
            FInfo.SeriesFormat.Line = {false, kChartAuto, ChartLine::None, 0};
        }
    }

    // The second pair; a category axis shared with the first pair is a hidden one of its own.
    bool TakeSecondaryAxes(const AxisRead* cat, const AxisRead* val, const AxisRead* firstCategory) {
        // Either id naming no axis makes TakeAxes refuse the chart.
        if (!cat || !val) return false;
        // Both pointers come from FAxes, so the same element means one shared axis.
        const bool shared = cat == firstCategory;
        FInfo.SecondaryValueAxis = !val->Deleted;
        FInfo.SecondaryValueGridLines = val->GridLines;
        FInfo.SecondaryValueAxisTitle = val->Title;
        FInfo.SecondaryValueAxisTitleFont = val->TitleFont;
        FInfo.SecondaryValueFormat = val->Format;
        // A shared category axis leaves the secondary category fields as they were.
        if (!shared) {
            FInfo.SecondaryCategoryAxis = !cat->Deleted;
            FInfo.SecondaryCategoryGridLines = cat->GridLines;
            FInfo.SecondaryCategoryAxisTitle = cat->Title;
            FInfo.SecondaryCategoryAxisTitleFont = cat->TitleFont;
            FInfo.SecondaryCategoryFormat = cat->Format;
        }
        // Where each axis crosses the other; "max" is said as such on this pair.
        auto cross = [&](const AxisRead& self, ChartAxisFormat& other) {
            // Unlike the first pair, "max" is kept as a flag here, not turned into a value.
            other.CrossesAt = self.CrossesAt;
            other.CrossesMax = self.CrossesMax;
        };
        // A shared category axis already crosses the first value axis, so its crossing is not
        // stored on the second pair.
        if (!shared) cross(*cat, FInfo.SecondaryValueFormat);
        cross(*val, FInfo.SecondaryCategoryFormat);
        // Same rule as for the first pair: category axes take the between flag, value axes take
        // skips of 1.
        if (cat->Category) FInfo.SecondaryCategoryFormat.Between = val->Between;
        else FInfo.SecondaryCategoryFormat.LabelSkip = FInfo.SecondaryCategoryFormat.MarkSkip = 1;
        return true;
    }

    const XlsxThemeColors& FTheme;
    ChartInfo& FInfo;
    std::vector<GroupRead> FGroups;
    std::vector<std::pair<SeriesRead, int>> FSeries; // with the group's position
    std::vector<AxisRead> FAxes;
    // Counts series across all groups, giving each its default order.
    size_t FSeriesCount = 0;
    std::vector<long long> FSecondAxes; // the second pair's category and value axis
};

} // namespace

// Reads the first clrScheme of a theme part into colors. Each child names a slot and holds one
// colour. Slots the part leaves out keep the caller's values.
void ReadXlsxThemeColors(std::string_view xml, XlsxThemeColors& colors) {
    TXMLReader r(xml);
    while (r.Read()) {
        // Every element before the colour scheme is passed over.
        if (r.NodeType() != ntElement || !Is(r, "clrScheme")) continue;
        Children(r, [&] {
            // The child's own name, such as dk1 or accent3, picks the slot; other names are
            // skipped.
            const int i = SchemeIndex(r.LocalName());
            if (i < 0) return SkipToEnd(r);
            Children(r, [&] {
                uint32_t rgb = 0;
                // A scheme reference is not taken, since the scheme would be referring to itself.
                // A recognised colour overwrites the slot, so the last of several wins.
                if (BaseColor(r, DefaultXlsxTheme(), rgb) && !Is(r, "schemeClr")) colors[static_cast<size_t>(i)] = rgb;
                SkipToEnd(r);
            });
        });
        // Only the first colour scheme is read.
        return;
    }
}

// Resets info, reads the part, and on refusal leaves info empty and puts the first reason into
// why, when why is given.
bool ReadXlsxChart(std::string_view xml, const XlsxThemeColors& theme, ChartInfo& info, std::string* why) {
    info = ChartInfo{};
    TXMLReader r(xml);
    ChartPartReader reader(theme, info);
    // Whatever no dispatcher takes is named: a kind nobody listed is named the day it is met.
    std::unordered_set<std::string> named; // each looked up by hash
    // Gets the name of each element or attribute the readers pass over, and lists each name once.
    r.SetPassedOver([&](std::string_view element, std::string_view attribute) {
        std::string what = ChartPassedOver(r, element, attribute);
        // An empty name means the passed-over element needs no mention.
        if (what.empty()) return;
        XLSReadAccount::Step(1, XLSWorkKind::Lookup);
        auto& l = info.LostFormats;
        // A file of endless kinds of its own gets a line of bounded length.
        if (l.size() >= 60) what = "更多内容";
        // The set only stops repeats from this callback; Lose keeps its own names unique in the
        // same list.
        if (named.insert(what).second) l.push_back(what);
    });
    // On success, info holds the chart and the names collected both here and by Lose.
    if (reader.Run(r)) return true;
    if (why) *why = reader.Refused;
    // A refused chart leaves nothing behind, lost names included.
    info = ChartInfo{};
    return false;
}

// Maps a marker back to its name in kMarkerSymbols; a marker not in the table gives "auto".
const char* XlsxMarkerSymbol(ChartMarker marker) {
    for (const auto& [name, kind] : kMarkerSymbols)
        if (kind == marker) return name;
    return "auto";
}

namespace xlsxin {

// Reads one chart part and puts it on the sheet: into the drawing with its anchor when given, else
// as the sheet's own chart. False leaves the sheet unchanged.
bool SheetReader::ReadChartFrame(IXLSWorksheet& sheet, const std::string& part, const XLSShapeAnchor* anchor) {
    // An empty FTheme means the theme has not been loaded yet; it is loaded once and reused for
    // every later chart.
    if (FTheme.empty()) {
        XlsxThemeColors theme = DefaultXlsxTheme();
        std::string xml;
        if (!FThemePart.empty() && FPackage.ReadPart(FThemePart, xml)) {
            try {
                ReadXlsxThemeColors(xml, theme);
            } catch (const XmlReadError&) {
                // A theme that fails to parse may have overwritten some slots, so the defaults are
                // restored whole.
                theme = DefaultXlsxTheme(); // a damaged theme: the default colours
            }
        }
        FTheme.assign(theme.begin(), theme.end());
    }
    // Copied into the fixed-size array that ReadXlsxChart takes.
    XlsxThemeColors theme;
    std::copy(FTheme.begin(), FTheme.end(), theme.begin());
    std::string xml;
    // A missing part leaves the chart out.
    if (!FPackage.ReadPart(part, xml)) return false;
    ChartInfo info;
    try {
        if (!ReadXlsxChart(xml, theme, info)) return false;
    } catch (const XmlReadError&) {
        // A parse failure in one chart leaves that chart out and lets the rest of the workbook be
        // read.
        return false; // a damaged chart is left out, the rest of the file is read
    }
    // Moved out so the chart's own info carries no lost names; they are recorded below only once
    // the chart is placed.
    const std::vector<std::string> losses = std::move(info.LostFormats);
    info.LostFormats.clear(); // named here, on opening
    auto chart = std::make_unique<TXLSCustomChart>(&FBook.Calculator(), static_cast<uint16_t>(sheet.GetIndex()));
    // A chart that SetInfo does not take is left out, and its lost names are not recorded.
    if (!chart->SetInfo(std::move(info))) return false;
    if (anchor) {
        TMsoDrawing& d = sheet.Drawing();
        auto k = std::make_unique<TMsoShapeContainer>(&d);
        k->FAnchor = *anchor;
        // The shape takes the drawing's next object id before it is added.
        k->ObjId = d.NextObjId();
        k->Payload = XLSPayload::Chart{std::move(chart)};
        d.Shapes().Add(std::move(k));
    } else {
        sheet.SetChart(std::move(chart));
    }
    // The names are added only after the chart is placed on the sheet.
    for (const std::string& k : losses) FChartLosses.Add(k);
    return true;
}

} // namespace xlsxin

} // namespace qm::xls
