#include "spreadsheet/formats/ooxml/XLSXKeptParts.h"
#include "spreadsheet/formats/ooxml/XLSXProtectionOptions.h"
#include "spreadsheet/formats/ooxml/XLSXReadParts.h"
#include "spreadsheet/formats/ooxml/XLSXSheetElements.h"
#include "spreadsheet/formats/ooxml/XLSXTablesRead.h"

#include "spreadsheet/formats/autofit/XLSAutoFit.h"

#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSHyperlinks.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <cmath>

namespace qm::xls::xlsxin {

void SheetReader::ReadSheetViews(TXMLReader& r, IXLSWorksheet& sheet) {
    bool first = true;
    Children(r, [&] {
        if (!first || !Is(r, "sheetView")) return SkipToEnd(r);
        first = false;
        sheet.SetRightToLeft(Bool(r, "rightToLeft", false));
        sheet.SetShowGridLines(Bool(r, "showGridLines", true));
        sheet.SetShowZeros(Bool(r, "showZeros", true));
        sheet.SetShowHeaders(Bool(r, "showRowColHeaders", true));
        sheet.SetSelectedFlag(Bool(r, "tabSelected", false));
        int32_t r1, c1, r2, c2;
        if (ParseXlsxRange(Str(r, "topLeftCell", "A1"), r1, c1, r2, c2)) {
            sheet.SetTopRow(r1 + 1);
            sheet.SetLeftColumn(c1 + 1);
        }
        const std::string view = Str(r, "view", "normal");
        sheet.SetViewMode(view == "pageBreakPreview" ? 1 : view == "pageLayout" ? 2 : 0);
        const long long zoom = Int(r, "zoomScale", 0);
        if (zoom >= 10 && zoom <= 400) sheet.SetZoom(static_cast<int>(zoom));
        Children(r, [&] {
            if (Is(r, "pane")) {
                ReadPane(r, sheet);
            } else if (Is(r, "selection")) {
                std::string sq = Str(r, "sqref");
                sq = sq.substr(0, sq.find(' '));
                int32_t a, b, c, d;
                if (ParseXlsxRange(sq, a, b, c, d)) sheet.SetSelectionArea(XLSArea{a, b, c, d});
            }
            SkipToEnd(r);
        });
    });
}

void SheetReader::ReadPane(TXMLReader& r, IXLSWorksheet& sheet) {
    const std::string state = Str(r, "state", "split");
    int32_t tr = -1, tc = -1, x2, y2;
    if (!ParseXlsxRange(Str(r, "topLeftCell"), tr, tc, x2, y2)) tr = tc = -1;
    const double xs = Float(r, "xSplit", 0), ys = Float(r, "ySplit", 0);
    // The active pane the splits give is the one a save writes again (a frozen pane has no other
    // that shows the cursor); another one is named.
    const char* given = xs > 0 && ys > 0 ? "bottomRight" : xs > 0 ? "topRight" : "bottomLeft";
    for (int i = 0; i < r.AttributeCount(); ++i) // by index: another value is still named
        if (r.Attribute(i).Name == "activePane" && r.Attribute(i).Value == given) r.Use(i);
    if (state == "split") {
        sheet.SetSplitPanes(tr, tc, static_cast<float>(xs > 0 ? (xs - 390) / 113.879 : 0),
                            static_cast<float>(ys > 0 ? (ys - 255) / 20 : 0));
    } else {
        const long ry = std::lround(std::clamp(ys, 0.0, double(MaxRow))),
                   rx = std::lround(std::clamp(xs, 0.0, double(MaxColumn)));
        sheet.SetPanes(static_cast<int>(ry), static_cast<int>(rx), tr, tc);
    }
}

void SheetReader::ReadCols(TXMLReader& r, IXLSWorksheet& sheet) {
    long long& budget = FColumnVisits;
    Children(r, [&] {
        if (!Is(r, "col")) return SkipToEnd(r);
        const long long lo = std::clamp<long long>(Int(r, "min", 1), 1, ColumnCount);
        const long long hi = std::clamp<long long>(Int(r, "max", 1), 1, ColumnCount);
        const bool hidden = Bool(r, "hidden", false);
        const long long level = std::clamp<long long>(Int(r, "outlineLevel", 0), 0, 7);
        const int xf = FStyles.CellXF(Int(r, "style", 0));
        const double w = Float(r, "width", -1);
        for (long long c = lo; c <= hi && budget > 0; ++c, --budget) {
            const int col = static_cast<int>(c - 1);
            TXLSColumnInfoList& cols = sheet.Columns();
            if (w > 0 && w < 256) cols.SetWidth(col, std::ceil((w * 7 - 5) / 7 * 256) / 256);
            if (hidden) cols.SetHidden(col, true);
            if (xf > 0) cols.SetColumnXF(col, xf);
            // The file counts levels from 0, the setter from 1.
            if (level > 0) cols.SetOutlineLevel(col, static_cast<int>(level) + 1);
        }
        SkipToEnd(r);
    });
}

void SheetReader::ReadSheetData(TXMLReader& r, IXLSWorksheet& sheet, int index) {
    int32_t lastRow = -1;
    const double defaultHeight = sheet.Rows().GetDefaultHeight();
    Children(r, [&] {
        if (!Is(r, "row")) return SkipToEnd(r);
        int32_t row = lastRow + 1;
        if (const long long n = Int(r, "r", -1); n >= 1)
            row = static_cast<int32_t>(std::min<long long>(n - 1, MaxRow + 1LL));
        if (row > MaxRow) return SkipToEnd(r);
        lastRow = row;
        const long long s = Int(r, "s", 0);
        const bool customFormat = Bool(r, "customFormat", false);
        const bool customHeight = Bool(r, "customHeight", false);
        const bool hidden = Bool(r, "hidden", false);
        const double ht = Float(r, "ht", -1);
        const long long level = std::clamp<long long>(Int(r, "outlineLevel", 0), 0, 7);
        const int xf = customFormat ? FStyles.CellXF(s) : 0;
        const bool ownHeight = ht > 0 && ht < 410 && (customHeight || std::fabs(ht - defaultHeight) > 0.01);
        if (ownHeight || hidden || xf > 0 || level > 0)
            sheet.Rows().SetRowData(row, ownHeight ? PointsToRowHeight(ht) : PointsToRowHeight(defaultHeight), false,
                                    static_cast<int>(level), hidden, xf > 0, xf, customHeight && ownHeight);
        int32_t lastColumn = -1;
        Children(r, [&] {
            if (Is(r, "c")) ReadCell(r, sheet, index, row, lastColumn);
            else SkipToEnd(r);
        });
    });
}

void SheetReader::Read(int index, const std::string& part, bool chartSheet) {
    const long entry = FPackage.FindPart(part);
    if (entry < 0) throw ZipError("Can't open /" + part);
    FSheetRels.Clear();
    FPackage.ReadRelations(part, FSheetRels);
    FMasters.clear();
    FChartSheet = chartSheet;
    FDropped.clear();
    FChartLosses.clear();
    FColumnVisits = 4LL * ColumnCount; // hostile files repeat wide ranges, in one list or in many
    FLostFormulas = {};
    FLostWithoutResult = {};
    FNonFinite = {};
    FUnreadValues = {};
    FUnknownErrors = {};
    FIndex = index;
    FControlParts.clear();
    FControlsRead.clear();
    FControlMacros.clear();
    FControlListed.clear();
    FRuleIds.clear();
    FOtherControls = false;
    FGrid.reset();
    IXLSWorksheet& sheet = *FBook.GetWorksheets().RawItem(index);
    FPackage.StreamPart(entry, [&](TXMLReader& r) {
        WatchPassedOver(r);
        ReadParts(r, index, sheet);
    });
    ReadComments(sheet);
    KeepThreadedComments(FPackage, FSheetRels, sheet.GetId(), FBook);
    FinishControls();
    ReadPictures(sheet);
    FMasters.clear();
    // The sheet opens without them: the user is told what is missing.
    const std::string name = "工作表“" + sheet.GetName() + "”";
    if (chartSheet && !sheet.GetChart()) FBook.LoadLosses().push_back(name + "是图表工作表，图表未读入");
    for (const std::string& what : FDropped) FBook.LoadLosses().push_back(name + "中的" + what + "未读入");
    if (FDropped.More() > 0) FBook.LoadLosses().push_back(FDropped.MoreLine(name + "中"));
    AddLostFormulaLines(FBook.LoadLosses(), name, FLostFormulas, FLostWithoutResult);
    if (FNonFinite.Count > 0)
        FBook.LoadLosses().push_back(name + "中 " + std::to_string(FNonFinite.Count) +
                                     " 个数值超出数字的范围（无穷大或非数字），已读作错误值 #NUM!（第一个在 " +
                                     FNonFinite.First + "）");
    if (FUnreadValues.Count > 0)
        FBook.LoadLosses().push_back(name + "中 " + std::to_string(FUnreadValues.Count) +
                                     " 个单元格的值无法读取，单元格为空（第一个在 " + FUnreadValues.First + "）");
    if (FUnknownErrors.Count > 0)
        FBook.LoadLosses().push_back(name + "中 " + std::to_string(FUnknownErrors.Count) +
                                     " 个错误值无法识别，已读作 #VALUE!（第一个在 " + FUnknownErrors.First + "）");
    if (!FChartLosses.empty()) {
        std::string kinds;
        for (const std::string& k : FChartLosses) kinds += (kinds.empty() ? "" : "、") + k;
        FBook.LoadLosses().push_back(name + "中图表的部分格式（" + kinds + "）未读入");
    }
}

void SheetReader::Dropped(const std::string& what) { FDropped.Add(what); }

void SheetReader::PassOver(TXMLReader& r) {
    const std::string_view name = r.LocalName();
    // Markup-compatibility wrappers hold the controls and objects read below them.
    if (name == "AlternateContent" || name == "Choice" || name == "Fallback") return r.Take();
    const auto* e = std::find_if(std::begin(kXlsxSheetElements), std::end(kXlsxSheetElements),
                                 [&](const XLSXSheetElement& x) { return name == x.Name; });
    if (e == std::end(kXlsxSheetElements)) Dropped("内容 <" + std::string(name) + ">");
    else if (e->Loss) Dropped(e->Loss);
    else return r.Take();
    r.TakeWhole();
    SkipToEnd(r);
}

void SheetReader::ReadTables(TXMLReader& r, IXLSWorksheet& sheet) {
    std::vector<std::string> lost;
    ReadTableParts(r, FPackage, FSheetRels, sheet, lost);
    for (const std::string& what : lost) Dropped(what);
}

void SheetReader::ReadSheetExtensions(TXMLReader& r, IXLSWorksheet& sheet, int index) {
    std::vector<TXMLAttribute> scope = FRootNs;
    const std::vector<TXMLAttribute> list = NamespacesOf(r);
    scope.insert(scope.end(), list.begin(), list.end());
    Children(r, [&] {
        if (!Is(r, "ext")) return PassOver(r);
        const std::string uri = Str(r, "uri");
        std::vector<TXMLAttribute> inner = scope;
        const std::vector<TXMLAttribute> own = NamespacesOf(r);
        inner.insert(inner.end(), own.begin(), own.end());
        bool named = false;
        Children(r, [&] {
            named = true;
            if (Is(r, "conditionalFormattings")) return ReadCondFormats2010(r, sheet, index);
            if (Is(r, "dataValidations")) return ReadValidations2010(r, sheet, index);
            if (Is(r, "sparklineGroups")) return ReadSparklineGroups(r, sheet);
            if (Is(r, "slicerList")) return ReadSlicerList(r, uri, inner, sheet);
            const std::string_view name = r.LocalName();
            const auto* e = std::find_if(std::begin(kXlsxSheetExtensions), std::end(kXlsxSheetExtensions),
                                         [&](const XLSXSheetElement& x) { return name == x.Name; });
            Dropped(e != std::end(kXlsxSheetExtensions) ? std::string(e->Loss)
                                                        : "扩展内容 <" + std::string(name) + ">");
            r.TakeWhole();
            SkipToEnd(r);
        });
        if (!named) Dropped("扩展内容 " + uri);
    });
}

const SheetGrid& SheetReader::Grid(const IXLSWorksheet& sheet) {
    if (!FGrid || FGridSheet != &sheet) {
        FGrid = std::make_unique<SheetGrid>(sheet);
        FGridSheet = &sheet;
    }
    return *FGrid;
}

void SheetReader::ReadParts(TXMLReader& r, int index, IXLSWorksheet& sheet) {
    bool fitToPage = false;
    // The page setup's scale and fit counts take effect only with the flag of the sheet's
    // properties, which may come before or after them.
    struct FitFlag {
        TXLSPageSetup& P;
        bool& Fit;
        ~FitFlag() { P.SetZoom(!Fit); }
    } fitFlag{sheet.PageSetup(), fitToPage};
    while (r.Read()) {
        if (r.NodeType() != ntElement) continue;
        if (r.Depth() == 0) {
            r.Take();
            FRootNs = NamespacesOf(r);
        }
        if (Is(r, "sheetPr")) ReadSheetPr(r, sheet, fitToPage);
        else if (Is(r, "sheetViews")) ReadSheetViews(r, sheet);
        else if (Is(r, "sheetFormatPr")) ReadSheetFormat(r, sheet);
        else if (Is(r, "cols")) ReadCols(r, sheet);
        else if (Is(r, "sheetData")) ReadSheetData(r, sheet, index);
        else if (Is(r, "mergeCell")) ReadMergeCell(r, sheet);
        else if (Is(r, "rowBreaks") || Is(r, "colBreaks")) ReadBreaks(r, sheet, Is(r, "rowBreaks"));
        else if (Is(r, "printOptions") || Is(r, "pageMargins") || Is(r, "pageSetup")) ReadPageSetup(r, sheet);
        else if (Is(r, "headerFooter")) ReadHeaderFooter(r, sheet);
        else if (Is(r, "hyperlink")) ReadHyperlink(r, sheet);
        else if (Is(r, "sheetProtection")) ReadProtection(r, sheet);
        else if (Is(r, "protectedRange")) ReadProtectedRange(r, sheet);
        else if (Is(r, "autoFilter")) ReadAutoFilter(r, sheet);
        else if (Is(r, "dataValidation")) ReadDataValidation(r, sheet, index);
        else if (Is(r, "conditionalFormatting")) ReadConditionalFormatting(r, sheet, index);
        else if (Is(r, "controls")) ReadControls(r);
        else if (Is(r, "tableParts")) ReadTables(r, sheet);
        else if (Is(r, "extLst") && r.Depth() == 1) ReadSheetExtensions(r, sheet, index);
        else if (Is(r, "extLst") || Is(r, "drawing")) SkipToEnd(r);
        else if (r.Depth() == 1) PassOver(r);
        // What markup-compatibility wrappers hold is read below them.
        else if (Is(r, "AlternateContent") || Is(r, "Choice") || Is(r, "Fallback")) continue;
    }
}

void SheetReader::ReadSheetPr(TXMLReader& r, IXLSWorksheet& sheet, bool& fitToPage) {
    sheet.SetCodeName(CodeNameAttr(r));
    Children(r, [&] {
        if (Is(r, "outlinePr")) {
            sheet.Outline().SetSummaryRow(Bool(r, "summaryBelow", true));
            sheet.Outline().SetSummaryColumn(Bool(r, "summaryRight", true));
        } else if (Is(r, "pageSetUpPr")) {
            fitToPage = Bool(r, "fitToPage", false);
        } else if (Is(r, "tabColor")) {
            sheet.SetTabColor(ReadColor(r, 0x7FFF));
        }
        SkipToEnd(r);
    });
}

void SheetReader::ReadSheetFormat(TXMLReader& r, IXLSWorksheet& sheet) {
    // The base width (characters of the normal font, without padding) gives the default width
    // when no default width is stated: with its padding, rounded up to whole 8 pixels (8 gives
    // the usual 64-pixel column of 8.43 characters).
    const double base = Float(r, "baseColWidth", -1);
    if (base > 0 && base < 256) {
        const double pixels = std::ceil((std::trunc(base) * kDefaultDigitWidth + 5) / 8) * 8;
        sheet.Columns().SetDefaultWidth((pixels - 5) / kDefaultDigitWidth);
    }
    const double dw = Float(r, "defaultColWidth", -1);
    if (dw > 0 && dw < 256) sheet.Columns().SetDefaultWidth(std::ceil((dw * 7 - 5) / 7 * 256) / 256);
    const double dh = Float(r, "defaultRowHeight", -1);
    if (dh > 0 && dh < 410) sheet.Rows().SetDefaultHeight(dh);
}

void SheetReader::ReadMergeCell(TXMLReader& r, IXLSWorksheet& sheet) {
    int32_t a, b, c, d;
    if (!ParseXlsxRange(Str(r, "ref"), a, b, c, d) || (a == c && b == d)) return;
    // Areas are kept as areas, so their size costs nothing; only their number is bounded.
    const uint64_t max = FPackage.Options().MaxMergedAreas;
    if (FMergedAreas < max) {
        FMergedAreas += sheet.AddMergedArea(XLSArea{a, b, c, d}, &FMergeVisits) > 0;
    } else if (FMergedAreas++ == max) {
        FBook.LoadLosses().push_back("工作表“" + sheet.GetName() + "”的合并区域过多（超过 " + std::to_string(max) +
                                     " 个），其余未合并");
    }
}

void SheetReader::ReadBreaks(TXMLReader& r, IXLSWorksheet& sheet, bool rows) {
    Children(r, [&] {
        if (Is(r, "brk") && !Bool(r, "pt", false)) {
            const long long id = Int(r, "id", 0);
            if (id > 0 && id <= (rows ? MaxRow : MaxColumn))
                (rows ? sheet.RowBreaks() : sheet.ColumnBreaks()).Add(static_cast<int32_t>(id));
        }
        SkipToEnd(r);
    });
}

// printOptions, pageMargins and pageSetup.
void SheetReader::ReadPageSetup(TXMLReader& r, IXLSWorksheet& sheet) {
    TXLSPageSetup& p = sheet.PageSetup();
    if (Is(r, "printOptions")) {
        const bool lines = Bool(r, "gridLines", false), set = Bool(r, "gridLinesSet", true);
        p.PrintGridLines = lines && set;
        p.PrintHeadings = Bool(r, "headings", false);
        p.CenterHorizontally = Bool(r, "horizontalCentered", false);
        p.CenterVertically = Bool(r, "verticalCentered", false);
    } else if (Is(r, "pageMargins")) {
        p.SetMargin(p.LeftMargin, Float(r, "left", 0.75));
        p.SetMargin(p.RightMargin, Float(r, "right", 0.75));
        p.SetMargin(p.TopMargin, Float(r, "top", 1.0));
        p.SetMargin(p.BottomMargin, Float(r, "bottom", 1.0));
        p.SetMargin(p.HeaderMargin, Float(r, "header", 0.5));
        p.SetMargin(p.FooterMargin, Float(r, "footer", 0.5));
    } else {
        p.SetZoom(static_cast<int>(std::clamp<long long>(Int(r, "scale", 100), 10, 400)));
        // Counts beyond what the model holds are named, as is a paper code beyond any printer's.
        for (const auto& [name, set] : {std::pair{"fitToHeight", &TXLSPageSetup::SetFitToPagesTall},
                                        std::pair{"fitToWidth", &TXLSPageSetup::SetFitToPagesWide}}) {
            const long long pages = Int(r, name, 1);
            if (pages < 0 || pages > TXLSPageSetup::kMaxFitPages) Dropped(std::string("页面设置的 ") + name);
            else (p.*set)(static_cast<int>(pages));
        }
        const std::string o = Str(r, "orientation");
        if (o == "portrait") p.SetOrientation(xlsPortrait);
        if (o == "landscape") p.SetOrientation(xlsLandscape);
        if (const long long paper = Int(r, "paperSize", 0); paper >= 1 && !p.SetPaperCode(paper))
            Dropped("页面设置的 paperSize");
        ReadPrintFlags(r, p);
        // A chart sheet's are not written back: left to be named as not read.
        if (const std::string* id = RelIdOf(r); id && !FChartSheet)
            KeepPrinterSettings(FPackage, FSheetRels, *id, sheet.GetId(), FBook);
    }
}

void SheetReader::ReadHeaderFooter(TXMLReader& r, IXLSWorksheet& sheet) {
    TXLSPageSetup& p = sheet.PageSetup();
    p.DifferentOddEven = Bool(r, "differentOddEven", false);
    p.DifferentFirst = Bool(r, "differentFirst", false);
    p.ScaleWithDoc = Bool(r, "scaleWithDoc", true);
    p.AlignWithMargins = Bool(r, "alignWithMargins", true);
    Children(r, [&] {
        const bool header = Is(r, "oddHeader");
        if (!header && !Is(r, "oddFooter")) {
            std::string* other = Is(r, "evenHeader")    ? &p.EvenHeader
                                 : Is(r, "evenFooter")  ? &p.EvenFooter
                                 : Is(r, "firstHeader") ? &p.FirstHeader
                                 : Is(r, "firstFooter") ? &p.FirstFooter
                                                        : nullptr;
            bool cut = false;
            if (other) ReadTextInto(r, *other, &FPackage.Budget(), &cut);
            else SkipToEnd(r);
            if (cut) FPackage.Budget().TextCut(sheet.GetName());
            return;
        }
        std::string text, parts[3];
        bool cut = false;
        ReadTextInto(r, text, &FPackage.Budget(), &cut);
        if (cut) FPackage.Budget().TextCut(sheet.GetName());
        SplitHeaderFooter(text, parts[0], parts[1], parts[2]);
        for (int i = 0; i < 3; ++i) {
            const auto part = static_cast<TXLSPageSetup::Part>(i);
            const int taken = header ? p.SetHeaderCodes(part, parts[i]) : p.SetFooterCodes(part, parts[i]);
            if (taken <= 0) Dropped("页眉页脚");
        }
    });
}

void SheetReader::ReadHyperlink(TXMLReader& r, IXLSWorksheet& sheet) {
    std::string address;
    if (const std::string* id = RelIdOf(r)) {
        if (const TXLSXRelation* rel = FSheetRels.ById(*id)) address = rel->Target;
        else Dropped("超链接的目标地址（文件中没有它所指的关系）");
    }
    std::string sub = Str(r, "location");
    // A target of "#place" (as some writers give a place in this workbook) is that place.
    if (!address.empty() && address[0] == '#' && sub.empty()) {
        sub = address.substr(1);
        address.clear();
    }
    int32_t a, b, c, d;
    TXLSCustomHyperlinks& links = sheet.Features().Hyperlinks();
    if (ParseXlsxRange(Str(r, "ref"), a, b, c, d) && (!address.empty() || !sub.empty()) && links.GetCount() < 65530)
        links.AddLink(XLSArea{a, b, c, d}, address, sub, Str(r, "tooltip"), Str(r, "display"));
}

void SheetReader::ReadProtection(TXMLReader& r, IXLSWorksheet& sheet) {
    TXLSProtect& p = sheet.Protection();
    if (const std::string* pw = AttrOf(r, "password"); pw && !pw->empty())
        p.SetPasswordHash(static_cast<uint16_t>(Hex(*pw, 0)));
    p.StrongHash = ReadStrongHash(r, "");
    // A chart sheet protects its content (the chart) where a worksheet protects the sheet.
    p.SetProtected(Bool(r, FChartSheet ? "content" : "sheet", false));
    p.Objects = Bool(r, "objects", false);
    p.Scenarios = Bool(r, "scenarios", false);
    uint16_t options = p.GetOptions();
    for (const XLSXProtectionOption& o : kXlsxProtectionOptions) {
        if (Bool(r, o.Attribute, o.Forbidden)) options &= static_cast<uint16_t>(~o.Bit);
        else options |= o.Bit;
    }
    p.SetOptions(options);
}

void SheetReader::ReadProtectedRange(TXMLReader& r, IXLSWorksheet& sheet) {
    XLSProtectedRange range;
    range.Name = Str(r, "name");
    range.Ranges = Str(r, "sqref");
    range.SecurityDescriptor = Str(r, "securityDescriptor");
    if (const std::string* pw = AttrOf(r, "password"); pw && !pw->empty())
        range.Password = static_cast<uint16_t>(Hex(*pw, 0));
    range.Hash = ReadStrongHash(r, "");
    // Security descriptors as elements are a form no program here can use: named, not kept.
    Children(r, [&] {
        Dropped("允许编辑区域的安全描述");
        SkipToEnd(r);
    });
    std::vector<XLSProtectedRange>& ranges = sheet.Protection().Ranges;
    XLSReadAccount::SpendObject(XLSReadKind::Text, range.Name.size() + range.Ranges.size() +
                                                       range.SecurityDescriptor.size() + range.Hash.Hash.size() +
                                                       range.Hash.Salt.size() + range.Hash.Algorithm.size());
    ranges.push_back(std::move(range));
}

} // namespace qm::xls::xlsxin
