#include "spreadsheet/formats/XLSSaveLosses.h"
#include "platform/core/TextCodec.h"
#include "spreadsheet/formats/biff/XLSChartBuild.h"
#include "spreadsheet/formats/biff/XLSClientAnchor.h"
#include "spreadsheet/formats/biff/XLSDrawingRecords.h"
#include "spreadsheet/formats/biff/XLSFeatureRecords.h"
#include "spreadsheet/formats/biff/XLSGroupBuild.h"
#include "spreadsheet/formats/biff/XLSKeptShapes.h"
#include "spreadsheet/formats/biff/XLSKeptTable.h"
#include "spreadsheet/formats/biff/XLSOfficeDrawing.h"
#include "spreadsheet/formats/biff/XLSRecordIds.h"
#include "spreadsheet/formats/biff/XLSShapeTypes.h"
#include "spreadsheet/formats/biff/XLSSheetRecords.h"
#include "spreadsheet/formats/biff/XLSStreamEncrypt.h"
#include "spreadsheet/formats/ooxml/XLSXGroups.h"
#include "spreadsheet/formats/ooxml/XLSXImages.h"

#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/model/XLSAutofilter.h"
#include "spreadsheet/model/XLSCellHeap.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSCondFormat.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSHyperlinks.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSNames.h"
#include "spreadsheet/model/XLSSeams.h"
#include "spreadsheet/model/XLSSettings.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSValidation.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <functional>

namespace qm::xls {

namespace {

constexpr int32_t kBiff5MaxRow = 16383;

std::string Quoted(const IXLSWorksheet& s) { return "工作表“" + s.GetName() + "”"; }

// Whether a rule the .xls save writes has a number format, alignment or protection of its own.
bool CondFormatPartsUnwritten(const TCondFormatter& cf) {
    for (int k = 0; k < cf.GetCount(); ++k)
        for (const TCondFormatRule* rule : XlsCondRules(*cf.GetItem(k)))
            if (rule->Format.HasNumFormat() || rule->Format.Alignment.Any() || rule->Format.Protection.Any())
                return true;
    return false;
}

// The .xlsx writer writes notes, pictures, drawn text boxes and simple shapes; drop-down arrows
// (combo boxes of filters and validations) are made by every reader from the filter and the
// validations. What else a drawing holds is named.
std::string UnwrittenShapes(const TMsoDrawing& d) {
    bool charts = false, groups = false, pictures = false, others = false, macros = false, shapeMacros = false;
    for (const auto& shape : d.Shapes().All()) {
        const TMsoShapeContainer& s = *shape;
        const bool held = s.HeldAsRecords();
        // A shape the writer has no element for, and the macro it names.
        const auto passedOver = [&] {
            others = true;
            shapeMacros |= s.MacroElsewhere;
        };
        std::visit(XLSOverloads{
                       [](const XLSPayload::Note&) {},
                       [](const XLSPayload::FilterArrow&) {},
                       [&](const XLSPayload::Picture&) {
                           if (held) return passedOver();
                           shapeMacros |= s.MacroElsewhere;
                           const uint32_t index = s.Shape.PictureIndex;
                           const TMSOPicture* image =
                               index ? d.Group().Pictures().Get(static_cast<int>(index) - 1) : nullptr;
                           XLSXImageFile file;
                           if (!s.HasAnchor() || !image || !ImageFileOf(*image, file)) pictures = true;
                       },
                       [&](const XLSPayload::Drawn&) {
                           if (held) shapeMacros |= s.MacroElsewhere;
                           if (!s.HasAnchor()) others = true;
                       },
                       [&](const XLSPayload::Kept&) { passedOver(); },
                       // The .xlsx writer gives charts and groups no macro.
                       [&](const XLSPayload::Group&) {
                           shapeMacros |= s.MacroElsewhere || !s.Macro.empty();
                           if (XlsxGroup g; !XlsxGroupOf(s, d, g)) groups = true;
                       },
                       [&](const XLSPayload::Chart&) {
                           shapeMacros |= s.MacroElsewhere || !s.Macro.empty();
                           if (!XlsxWritesChart(s)) charts = true;
                       },
                       // A combo box of a validation is made by every reader from the validation.
                       [&](const XLSPayload::Control& c) {
                           if (c.Kind == XLSControlKind::ComboBox) return;
                           if (!c.Value) return passedOver();
                           macros |= s.MacroElsewhere;
                       },
                   },
                   s.Payload);
    }
    std::string out;
    auto add = [&](bool on, const char* what) {
        if (!on) return;
        if (!out.empty()) out += "、";
        out += what;
    };
    add(charts, "图表");
    add(groups, "组合图形");
    add(pictures, "无法转换的图片");
    add(others, "控件等其他对象");
    add(macros, "控件所指定的宏");
    add(shapeMacros, "图形所指定的宏");
    return out;
}

// Form controls whose .xls records hold a shorter caption than the control has: a control made
// from another format's values gets at most 255 characters.
int CutControlCaptions(const TMsoDrawing& d) {
    int n = 0;
    for (const auto& shape : d.Shapes().All()) {
        if (!shape->HeldAsRecords()) continue;
        const auto& k = *shape;
        if (!k.ControlValue() || k.Shape.Text.empty()) continue;
        for (const XLSKeptShape::Segment& seg : KeptOf(k).Segments)
            for (const XLSKeptRecord& r : seg.Records)
                if (r.Id == rtTXO && r.Body.size() >= 12)
                    n += size_t(r.Body[10] | (r.Body[11] << 8)) < k.Shape.Text.size();
    }
    return n;
}

// Whether an .xls save leaves the shape out for lying beyond its grid (a note goes by its cell).
bool BeyondBiff8(const TMsoShapeContainer& s) {
    if (s.GetKind() == XLSShapeKind::Note || s.Is(XLSShapeKind::FilterArrow) || !s.HasAnchor() ||
        AnchorInBiff8Grid(*s.GetAnchor()))
        return false;
    // A shape kept as an .xls gave it has its anchor in its bytes.
    return !(s.HeldAsRecords() && KeptOf(s).FromFile);
}

// The shapes of the drawing beyond the .xls grid, named by kind ("2 张图片、1 个图表").
std::string ShapesBeyondBiff8(const TMsoDrawing& d) {
    int pictures = 0, shapes = 0, charts = 0, groups = 0, controls = 0;
    for (const auto& shape : d.Shapes().All()) {
        if (!BeyondBiff8(*shape)) continue;
        const auto* k = shape->HeldAsRecords() ? shape.get() : nullptr;
        int& n = shape->Is(XLSShapeKind::Picture) ? pictures
                 : !k                             ? shapes
                 : k->ChartValue()                ? charts
                 : k->GroupValue()                ? groups
                 : k->ControlValue()              ? controls
                                                  : shapes;
        ++n;
    }
    std::string out;
    const auto add = [&](int n, const char* unit) {
        if (n > 0) out += (out.empty() ? "" : "、") + std::to_string(n) + unit;
    };
    add(pictures, " 张图片");
    add(shapes, " 个图形");
    add(charts, " 个图表");
    add(groups, " 个组合图形");
    add(controls, " 个控件");
    return out;
}

// Objects past the 65535 an .xls sheet numbers, named; empty when none.
std::string UnnumberedShapes(const IXLSWorksheet& s) {
    int n = 0;
    if (const TMsoDrawing* d = s.GetDrawing())
        for (const auto& shape : d->Shapes().All()) n += !XlsNumbersObject(*shape);
    if (n == 0) return {};
    return Quoted(s) + "中有 " + std::to_string(n) + " 个批注或图形超出 .xls 文件每个工作表 65535 个对象的限制，未保存";
}

// Groups and controls whose .xls records could not be built from their values (those beyond the
// grid are named with the other shapes there).
int UnbuiltShapes(const TMsoDrawing& d) {
    int n = 0;
    for (const auto& shape : d.Shapes().All())
        if (shape->HeldAsRecords() && !BeyondBiff8(*shape)) {
            const auto& k = *shape;
            n += (k.GroupValue() || k.ControlValue()) && KeptOf(k).Segments.empty();
        }
    return n;
}

// Each shape the sheet's drawing holds, alone or in a group, through every level, but charts:
// f(shape, has text, made here) (a shape an .xls gave, or a group of them, was not).
template <class F>
void ForEachDrawnValue(const TMsoDrawing& d, F&& f) {
    const auto inGroup = [&](const auto& self, const qm::xls::XLSShapeGroup& g, bool made) -> void {
        for (const auto& c : g.Children) {
            if (const XLSShapeGroup* inner = c->GroupValue()) self(self, *inner, made);
            else f(*c, !c->Shape.Text.empty(), made);
        }
    };
    for (const auto& shape : d.Shapes().All()) {
        const TMsoShapeContainer& s = *shape;
        if (s.HeldAsRecords()) {
            if (const XLSShapeGroup* g = s.GroupValue()) inGroup(inGroup, *g, !KeptOf(s).FromFile);
            else if (!s.ChartValue()) f(s, !s.Shape.Text.empty(), false);
        } else if (s.IsDrawn()) {
            f(s, !s.Shape.Text.empty(), true);
        }
    }
}

// Charts and controls an .xls turned: an .xlsx draws them upright.
int TurnedFrames(const TMsoDrawing& d) {
    int n = 0;
    for (const auto& shape : d.Shapes().All()) {
        const XLSShapeKind k = shape->GetKind();
        n += shape->Shape.Rotation != 0 && (k == XLSShapeKind::ChartFrame || k == XLSShapeKind::FormControl);
    }
    return n;
}

// Whether a drawn outline the .xlsx writes had adjust values no guide name holds (an .xls's).
bool AdjustsUnsaid(const TMsoDrawing& d) {
    bool unsaid = false;
    ForEachDrawnValue(d,
                      [&](const TMsoShapeContainer& s, bool, bool) { unsaid |= s.IsText() && s.Shape.AdjustUnread; });
    return unsaid;
}

// What an .xls save cuts of the drawn shapes made from another format's values: outlines it has
// no type for (saved as rectangles), adjust values and the fonts of their texts.
struct XlsShapeLosses {
    bool Outline = false, Adjust = false, Font = false;
};
XlsShapeLosses XlsDrawnCuts(const TMsoDrawing& d) {
    XlsShapeLosses out;
    ForEachDrawnValue(d, [&](const TMsoShapeContainer& s, bool text, bool made) {
        if (!made) return;
        const XlsShapeCuts c = CutsOf(s);
        out.Outline |= c.Outline;
        out.Adjust |= c.Adjust;
        out.Font |= s.IsText() && s.Shape.Look.HasFont() && text;
    });
    return out;
}

// The kinds a sheet's charts lose, each named once: lost(chart) names a chart's.
std::string ChartLosses(const IXLSWorksheet& s, bool xlsx,
                        const std::function<std::vector<std::string>(const TXLSCustomChart&)>& lost) {
    std::vector<std::string> kinds;
    auto take = [&](const TXLSCustomChart& chart) {
        for (std::string& k : lost(chart))
            if (std::find(kinds.begin(), kinds.end(), k) == kinds.end()) kinds.push_back(std::move(k));
    };
    if (s.GetChart()) take(*s.GetChart());
    if (const TMsoDrawing* d = s.GetDrawing())
        for (const auto& shape : d->Shapes().All())
            if (xlsx ? XlsxWritesChart(*shape) : XlsWritesChart(*shape)) take(*shape->ChartValue());
    std::string out;
    for (const std::string& k : kinds) out += (out.empty() ? "" : "、") + k;
    return out;
}

// The kinds of chart formatting the .xlsx charts of a sheet leave out.
std::string LostChartFormats(const IXLSWorksheet& s) {
    return ChartLosses(s, true, [](const TXLSCustomChart& chart) {
        ChartInfo info;
        return chart.GetInfo(info) ? info.LostFormats : std::vector<std::string>{};
    });
}

// What an .xls save cuts of the charts it makes from their values (those read from another
// format); a chart that keeps the records it was read as loses nothing.
std::string XlsChartCuts(const IXLSWorksheet& s) {
    return ChartLosses(s, false, [](const TXLSCustomChart& chart) {
        ChartInfo info;
        return !chart.HasRecords() && chart.GetInfo(info) ? FitXlsChartTexts(info) : std::vector<std::string>{};
    });
}

// A password kept only in its current form has no 16-bit verifier an .xls could hold: the file
// stays protected, without the password, and says so; so do the ranges with passwords of their own.
void ProtectionLosses(const std::string& what, const TXLSProtect& p, const char* format,
                      std::vector<std::string>& out) {
    if (p.GetProtected() && p.HasStrongHashOnly())
        out.push_back(what + "的保护密码无法保存到 " + std::string(format) +
                      "（该格式只能保存旧式密码），保存后仍受保护，但没有密码");
    if (!p.Ranges.empty())
        out.push_back(what + "中的 " + std::to_string(p.Ranges.size()) + " 个允许编辑区域未保存到 " + format);
}

// Texts longer than an .xls record holds (255 characters) are cut there: named by kind.
bool Over255(const std::u16string& s) { return s.size() > 255; }
bool Over255(const std::string& utf8) { return utf8.size() > 255 && Utf8ToUtf16(utf8).size() > 255; }

// A tab colour the .xls palette doesn't hold as it is: the file shows the palette's nearest.
bool TabColorSnaps(IXLSWorksheet& s) {
    const std::optional<TXLSStyleColor>& tab = s.GetTabColor();
    if (!tab) return false;
    const TXLSColorManager& colors = s.GetWorkbook().Colors();
    const uint32_t index = colors.GetBIFFColorIndex(*tab) & 0x7F;
    return colors.GetStyleColorRGB(TXLSStyleColor(TXLSStyleColor::ctIndexed, index)) != colors.GetStyleColorRGB(*tab);
}

// An .xls sheet's tab colour (none in the older kind, the palette's nearest in the newer) and its
// fit-to-pages counts.
void XlsTabAndFitLosses(IXLSWorksheet& s, bool biff5, const char* name, std::vector<std::string>& out) {
    if (biff5 && s.GetTabColor()) out.push_back(Quoted(s) + "的标签颜色未保存到 " + std::string(name));
    if (!biff5 && TabColorSnaps(s))
        out.push_back(Quoted(s) + "的标签颜色在 " + std::string(name) + "中换成了调色板中最接近的颜色");
    if (std::max(s.PageSetup().GetFitToPagesWide(), s.PageSetup().GetFitToPagesTall()) > kXlsMaxFitPages)
        out.push_back(Quoted(s) + "打印时调整到的页数超过 " + std::to_string(kXlsMaxFitPages) + "，" + name + "中按 " +
                      std::to_string(kXlsMaxFitPages) + " 页保存");
}

// The book's protection and code name as an .xls holds them; its further windows, its recovery
// setting and function groups, which it doesn't.
void XlsBookLosses(TXLSWorkbook& book, const char* name, std::vector<std::string>& out) {
    ProtectionLosses("工作簿", book.Protection(), name, out);
    if (!book.MoreWindows.empty())
        out.push_back("工作簿的其他 " + std::to_string(book.MoreWindows.size()) + " 个窗口未保存到 " + name);
    if (!book.AutoRecover) out.push_back(std::string("工作簿“不保存自动恢复信息”的设置未保存到 ") + name);
    if (!book.FunctionGroups.empty())
        out.push_back("工作簿的 " + std::to_string(book.FunctionGroups.size()) + " 个自定义函数类别未保存到 " + name +
                      "（第一个是 " + book.FunctionGroups.front() + "）");
    if (Over255(book.GetCodeName()))
        out.push_back(std::string("工作簿的代码名称超过 255 个字符，超出部分未保存到 ") + name);
}

std::string CutTexts(IXLSWorksheet& s) {
    std::string out;
    const auto add = [&](const char* what) { out += (out.empty() ? "" : "、") + std::string(what); };
    if (Over255(s.GetCodeName())) add("代码名称");
    if (Over255(s.PageSetup().HeaderText()) || Over255(s.PageSetup().FooterText())) add("页眉或页脚");
    if (const TMsoDrawing* d = s.GetDrawing())
        for (const auto& k : d->Shapes().All())
            if (const auto* c = k->As<XLSPayload::Control>(); c && Over255(c->Name)) {
                add("控件名称");
                break;
            }
    if (!s.HasFeatures()) return out;
    const TDataValidator& dv = s.Features().Validations();
    for (int k = 0; k < dv.GetCount(); ++k) {
        const TDataValidation& v = *dv.GetItem(k);
        if (Over255(v.PromptTitle) || Over255(v.PromptText) || Over255(v.ErrorTitle) || Over255(v.ErrorText)) {
            add("数据有效性的提示或警告文字");
            break;
        }
    }
    const TXLSAutofilter& f = s.Features().Autofilter();
    for (int k = 0; k < f.GetCount(); ++k) {
        const TXLSAutofilterItem& item = *f.GetItem(k);
        bool cut = false;
        for (const auto* c : {&item.Condition1, &item.Condition2})
            if (*c && (*c)->DataType == afString)
                if (const std::string* v = std::get_if<std::string>(&(*c)->Value)) cut |= Over255(*v);
        if (cut) {
            add("筛选条件的文字");
            break;
        }
    }
    return out;
}

// The macros and the parts kept whole from a read .xlsx package: an .xls holds none of those parts
// (document properties named when they hold more than every writer stamps), an .xlsx all but the
// macro project, nor the macros of an .xls. Called for the .xls and .xlsx saves only.
void KeptPartLosses(const TXLSWorkbook& book, bool xls, bool macroEnabled, const char* name,
                    std::vector<std::string>& out) {
    using Kind = XLSKeptPart::Kind;
    bool has[4] = {};
    for (const XLSKeptPart& p : book.KeptParts())
        // The theme's colours go into an .xls as the colours of what uses them.
        if (p.What != Kind::ThreadedComments && p.What != Kind::Persons && p.What != Kind::Slicers &&
            p.What != Kind::SlicerCache && p.What != Kind::Theme && (!xls || XlsxKeptPartOfTheUser(p)))
            has[p.What == Kind::VbaProject        ? 0
                : p.What == Kind::CustomXml       ? 1
                : p.What == Kind::PrinterSettings ? 2
                                                  : 3] = true;
    const bool macros = has[0];
    std::vector<std::string> kinds;
    const char* const words[] = {"宏（VBA 工程）", "自定义 XML 部件", "打印机设置", "文档属性（作者、标题等）"};
    for (int k = 0; k < 4; ++k)
        if (has[k]) kinds.emplace_back(words[k]);
    if (xls && !kinds.empty()) {
        std::string list;
        for (const std::string& k : kinds) list += (list.empty() ? "" : "、") + k;
        out.push_back("文件中的" + list + "未保存到 " + name);
    }
    if (!xls && book.GetVbaProject())
        out.push_back(macroEnabled ? "工作簿中的宏未保存（.xls 文件的宏无法转存到 .xlsm 文件）"
                                   : "工作簿中的宏未保存（.xlsx 文件不能保存宏）");
    if (!xls && macros && !macroEnabled)
        out.push_back("工作簿中的宏（VBA 工程）未保存（.xlsx 文件不能保存宏，请另存为 .xlsm 文件）");
}

// The threads of notes kept from a read .xlsx: an .xls holds each thread as its legacy note (the
// replies as far as the note's text holds them, without their authors and times); an .xlsx save leaves out the threads
// of a sheet whose notes no longer match them (a note removed or moved).
void ThreadLosses(TXLSWorkbook& book, bool xls, const char* name, std::vector<std::string>& out) {
    IXLSWorkSheets& sheets = book.GetWorksheets();
    for (int i = 1; i <= sheets.GetCount(); ++i) {
        const IXLSWorksheet& s = *sheets.RawItem(i);
        for (const XLSKeptPart& p : book.KeptParts()) {
            if (p.What != XLSKeptPart::Kind::ThreadedComments || p.SheetId != s.GetId()) continue;
            const XlsxThreads threads = XlsxThreadsOf(p, s);
            if (xls)
                out.push_back(Quoted(s) + "中的线程批注只保存为普通批注" +
                              (threads.RepliesNotInNotes
                                   ? "，其中 " + std::to_string(threads.RepliesNotInNotes) + " 条回复未保存到 "
                                   : std::string("，作者和时间未保存到 ")) +
                              name);
            else if (!threads.Linked)
                out.push_back(Quoted(s) + "中的线程批注及其回复未保存（对应的批注已被删除或移动），只保存为普通批注");
        }
    }
}

// The slicers kept from a read .xlsx: an .xls holds none; an .xlsx save leaves out those whose
// sheet, table or column is gone.
void SlicerLosses(TXLSWorkbook& book, bool xls, const char* name, std::vector<std::string>& out) {
    const XlsxSlicers slicers = XlsxSlicersOf(book);
    if (xls && slicers.Count > 0)
        out.push_back("工作簿中的 " + std::to_string(slicers.Count) + " 个切片器未保存到 " + name);
    else if (!xls) out.insert(out.end(), slicers.Lost.begin(), slicers.Lost.end());
}

// The shapes of a sheet a save can't number, build or write.
void DrawingLosses(IXLSWorksheet& s, bool biff8, bool xlsx, std::vector<std::string>& out) {
    if (const std::string n = biff8 ? UnnumberedShapes(s) : std::string(); !n.empty()) out.push_back(n);
    if (biff8 && s.GetDrawing())
        if (const int n = UnbuiltShapes(*s.GetDrawing()); n > 0)
            out.push_back(Quoted(s) + "中有 " + std::to_string(n) + " 个组合图形或控件超出 .xls 文件的范围，未保存");
    if (xlsx && s.GetDrawing())
        if (const std::string lost = UnwrittenShapes(*s.GetDrawing()); !lost.empty())
            out.push_back(Quoted(s) + "的" + lost + "未保存（.xlsx 文件暂不保存这些对象）");
    if (xlsx && s.GetDrawing() && AdjustsUnsaid(*s.GetDrawing()))
        out.push_back(Quoted(s) + "中图形的部分形状调整值未保存");
    if (xlsx && s.GetDrawing())
        if (const int n = TurnedFrames(*s.GetDrawing()); n > 0)
            out.push_back(Quoted(s) + "中有 " + std::to_string(n) +
                          " 个图表或控件的旋转角度未保存（.xlsx 文件中按不旋转保存）");
    // An .xls text box made here writes its text in the plain font.
    if (biff8 && s.GetDrawing()) {
        const XlsShapeLosses cut = XlsDrawnCuts(*s.GetDrawing());
        if (cut.Outline) out.push_back(Quoted(s) + "中有图形的形状 .xls 文件没有，按矩形保存");
        if (cut.Adjust) out.push_back(Quoted(s) + "中图形的部分形状调整值未保存");
        if (cut.Font) out.push_back(Quoted(s) + "中图形文字的字体未保存");
    }
}

// Notes' formatted runs: Excel 5.0 notes are plain; an .xls note holds a limited number of runs.
void NoteRunLosses(IXLSWorksheet& s, bool biff5, bool biff8, std::vector<std::string>& out) {
    if (!(biff5 || biff8) || !s.GetDrawing()) return;
    int cut = 0;
    for (const auto& shape : s.GetDrawing()->Shapes().All())
        if (const XLSPayload::Note* n = shape->Note(); n && !n->Runs.empty()) cut += biff5 || XlsCutsNoteRuns(*shape);
    if (cut > 0 && biff5) out.push_back(Quoted(s) + "中批注文字的分段格式未保存（Excel 5.0 文件不支持）");
    else if (cut > 0)
        out.push_back(Quoted(s) + "中有 " + std::to_string(cut) +
                      " 个批注的分段格式超出 .xls 文件的限制，超出部分未保存");
}

// What an .xls page setup has no record for.
void HeaderFooterLosses(IXLSWorksheet& s, const char* name, std::vector<std::string>& out) {
    if (s.PageSetup().HasEvenOrFirst()) out.push_back(Quoted(s) + "的偶数页和首页页眉页脚未保存到 " + name);
    if (!(s.PageSetup().ScaleWithDoc && s.PageSetup().AlignWithMargins))
        out.push_back(Quoted(s) + "的页眉页脚随文档缩放、与页边距对齐的设置未保存到 " + name);
}

// An .xls holds no tables; an .xlsx no table that cells moved through.
void TableLosses(IXLSWorksheet& s, bool xls, const char* name, std::vector<std::string>& out) {
    const std::vector<XLSTable>& tables = s.Features().Tables();
    if (xls && !tables.empty())
        out.push_back(Quoted(s) + "中的 " + std::to_string(tables.size()) + " 个表格（列表）未保存到 " + name +
                      "（只保存了其中的数据）");
    if (!xls)
        for (const XLSTable& t : tables)
            if (t.Torn)
                out.push_back(Quoted(s) + "中的表格“" + t.Name +
                              "”被插入或删除的单元格拆开，未保存为表格（只保存了其中的数据）");
}

} // namespace

std::vector<std::string> PlannedSaveLosses(TXLSWorkbook& book, int format, bool macroEnabled) {
    std::vector<std::string> out;
    const bool biff5 = format == xlsFormatBIFF5, biff8 = format == xlsFormatBIFF8;
    const bool xlsx = format == xlsFormatXLSX;
    // Only an .xls save can encrypt again: any other file would be readable without the password.
    if (const TXLSWorkbook::OpenEncryption& e = book.GetOpenEncryption();
        !e.FilePass.empty() && !(biff8 && CanEncryptAgain(e.FilePass, e.Password)))
        out.push_back(std::string("打开密码未保存：") +
                      (biff5   ? "Excel 5.0 文件"
                       : biff8 ? ".xls 文件"
                       : xlsx  ? ".xlsx 文件"
                               : "导出的文件") +
                      "不加密，无需密码即可打开");
    if (!biff5 && !biff8 && !xlsx) return out;
    IXLSWorkSheets& sheets = book.GetWorksheets();
    const int32_t maxRow = biff5 ? kBiff5MaxRow : biff8 ? Biff8MaxRow : MaxRow;
    const int32_t maxColumn = biff5 || biff8 ? Biff8MaxColumn : MaxColumn;
    const char* const name = biff5 ? "Excel 5.0 文件" : biff8 ? ".xls 文件" : ".xlsx 文件";
    // Groups and controls held as values become .xls records now: those that can't are named.
    if (biff8) BuildShapeValueRecords(book);
    for (int i = 1; i <= sheets.GetCount(); ++i) {
        IXLSWorksheet& s = *sheets.RawItem(i);
        XLSArea used;
        if (s.GetUsedArea(used) && (used.Row2 > maxRow || used.Column2 > maxColumn)) {
            int64_t cells = 0;
            s.Cells().ForEach([&](const TXLSCellRef& c) { cells += c.Row > maxRow || c.Column > maxColumn; });
            if (cells > 0)
                out.push_back(Quoted(s) + "中有 " + std::to_string(cells) + " 个单元格超出" + name + "的范围（最多 " +
                              std::to_string(maxRow + 1) + " 行、" + std::to_string(maxColumn + 1) + " 列），未保存");
        }
        if (biff5) {
            if (!s.Cells().Merges().Empty()) out.push_back(Quoted(s) + "的合并单元格未保存（Excel 5.0 文件不支持）");
        }
        if ((biff5 || biff8) && s.GetDrawing()) {
            // The NOTE record holds a cell of the .xls grid only.
            int notes = 0;
            for (const auto& shape : s.GetDrawing()->Shapes().All())
                if (const XLSPayload::Note* n = shape->Note()) {
                    notes += !InBiff8Grid(n->Row, n->Column);
                }
            if (notes > 0)
                out.push_back(Quoted(s) + "中有 " + std::to_string(notes) + " 个批注所在的单元格超出" + name +
                              "的范围（最多 65536 行、256 列），未保存");
        }
        if (biff8 && s.GetDrawing())
            if (const int n = CutControlCaptions(*s.GetDrawing()); n > 0)
                out.push_back(Quoted(s) + "中有 " + std::to_string(n) + " 个控件的标题超过 255 个字符，超出部分未保存");
        if (biff8 && s.GetDrawing())
            if (const std::string beyond = ShapesBeyondBiff8(*s.GetDrawing()); !beyond.empty())
                out.push_back(Quoted(s) + "中有 " + beyond + "超出 .xls 文件的范围（最多 65536 行、256 列），未保存");
        DrawingLosses(s, biff8, xlsx, out);
        NoteRunLosses(s, biff5, biff8, out);
        if (xlsx && s.GetChart() && !XlsxWritesChartSheet(s)) out.push_back(Quoted(s) + "是图表工作表，图表未保存");
        // An .xls save writes only a BIFF8 chart sheet into BIFF8; any other becomes an empty sheet.
        if ((biff5 || biff8) && s.GetChart() && !(biff8 && s.WritesAsBiff8Chart()))
            out.push_back(Quoted(s) + "是图表工作表，图表未保存");
        if (xlsx)
            if (const std::string lost = LostChartFormats(s); !lost.empty())
                out.push_back(Quoted(s) + "中图表的部分格式（" + lost + "）未保存");
        if (biff8)
            if (const std::string cut = XlsChartCuts(s); !cut.empty())
                out.push_back(Quoted(s) + "中图表的部分内容（" + cut + "）未保存");
        if (biff5 || biff8) ProtectionLosses(Quoted(s), s.Protection(), name, out);
        if (biff5 || biff8) HeaderFooterLosses(s, name, out);
        if (biff5 || biff8) XlsTabAndFitLosses(s, biff5, name, out);
        if (biff5 || biff8)
            if (const std::string cut = CutTexts(s); !cut.empty())
                out.push_back(Quoted(s) + "中" + cut + "超过 255 个字符，超出部分未保存到 " + name);
        if (!s.HasFeatures()) continue;
        XLSSheetFeatures& f = s.Features();
        TableLosses(s, biff5 || biff8, name, out);
        if ((biff5 || biff8) && !f.Sparklines().empty())
            out.push_back(Quoted(s) + "中的 " + std::to_string(f.Sparklines().size()) + " 组迷你图未保存到 " + name);
        if (biff5 && f.Hyperlinks().GetCount() > 0) out.push_back(Quoted(s) + "的超链接未保存（Excel 5.0 文件不支持）");
        if (biff8)
            if (const std::string lost = XlsUnwrittenCondRules(f.CondFormats()); !lost.empty())
                out.push_back(Quoted(s) + "中的部分条件格式规则（" + lost + "）未保存（.xls 文件不支持）");
        if (biff8 && CondFormatPartsUnwritten(f.CondFormats()))
            out.push_back(Quoted(s) +
                          "中条件格式的数字格式、对齐方式和保护设置未保存（.xls 文件只保存字体、边框和填充）");
    }
    if (biff5 || biff8) XlsBookLosses(book, name, out);
    // An .xlsx print area or print titles name belongs to a sheet: a workbook-level one is not written.
    if (xlsx)
        for (const TXLSCustomName& n : book.Names().Items()) {
            std::string key = n.Name;
            for (char& c : key) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            if (key.rfind("_xlnm.", 0) == 0) key.erase(0, 6);
            if (n.SheetId == 0 && n.Formula && (key == "print_area" || key == "print_titles"))
                out.push_back("名称“" + n.Name + "”未保存（.xlsx 文件的打印区域和打印标题只能属于工作表）");
        }
    if (const std::vector<TXLSKeptName>& kept = book.Names().Kept(); (biff5 || biff8) && !kept.empty())
        out.push_back(std::to_string(kept.size()) + " 个名称的公式无法识别，只有文字，未保存到 " + name +
                      "（第一个是 " + kept.front().Name + "）");
    KeptPartLosses(book, biff5 || biff8, macroEnabled, name, out);
    ThreadLosses(book, biff5 || biff8, name, out);
    if (biff5 || biff8 || xlsx) SlicerLosses(book, biff5 || biff8, name, out);
    return out;
}

} // namespace qm::xls
