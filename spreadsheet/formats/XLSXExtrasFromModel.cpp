#include "spreadsheet/formats/XLSXExtrasFromModel.h"

#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSHyperlinks.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

namespace qm::xls {

namespace {

// The writer composes "&L", "&C", "&R" itself; a user "&" must stay a literal one.
std::string Literal(const std::string& text) {
    std::string s;
    for (char c : text) {
        if (c == '&') s += '&';
        s += c;
    }
    return s;
}

// Built with append: gcc 12 misreads chains of string + as overlapping copies.
void AppendCell(std::string& s, int32_t r, int32_t c) {
    s.append(1, '$').append(ColumnToLetters(c + 1)).append(1, '$').append(std::to_string(r + 1));
}

std::string AbsoluteArea(int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
    std::string s;
    AppendCell(s, r1, c1);
    if (r1 != r2 || c1 != c2) {
        s.append(1, ':');
        AppendCell(s, r2, c2);
    }
    return s;
}

// "A1" or "A1:B2".
std::string RelativeArea(const TXLSArea& a) {
    std::string s = ColumnToLetters(a.Column1 + 1) + std::to_string(a.Row1 + 1);
    if (a.Row1 != a.Row2 || a.Column1 != a.Column2)
        s.append(1, ':').append(ColumnToLetters(a.Column2 + 1)).append(std::to_string(a.Row2 + 1));
    return s;
}

} // namespace

XlsxExtras XlsxExtrasFromModel(TXLSWorkbook& book) {
    XlsxExtras x;
    IXLSWorkSheets& sheets = book.GetWorksheets();
    x.Protected = book.Protection().GetProtected();
    x.PasswordHash = book.Protection().GetPasswordHash();
    if (!book.Names().Items().empty()) {
        TXLSCalculator& calc = book.Calculator();
        calc.UseInvariantSeparators();
        for (const TXLSCustomName& n : book.Names().Items()) {
            const int local = n.SheetId > 0 ? sheets.GetIndexById(n.SheetId) : 0;
            if (!n.Formula || local < 0) continue;
            const std::string text = Utf16ToUtf8(calc.GetExpressionText(*n.Formula, 0, 0));
            if (!text.empty()) x.Names.push_back({n.Name, text, local, n.Hidden});
        }
        calc.RestoreSeparators();
    }
    for (int i = 1; i <= sheets.GetCount(); ++i) {
        const IXLSWorksheet& s = *sheets.RawItem(i);
        XlsxSheetExtras e;
        const TXLSPageSetup& p = s.PageSetup();
        XlsxPageSetup& o = e.PageSetup;
        o.Left = p.LeftMargin, o.Right = p.RightMargin, o.Top = p.TopMargin, o.Bottom = p.BottomMargin;
        o.Header = p.HeaderMargin, o.Footer = p.FooterMargin;
        o.Orientation = p.GetOrientation() == xlsLandscape ? 2 : 0;
        o.PaperSize = p.GetPaperCode();
        o.Scale = p.GetZoomOn() ? p.GetZoom() : 100;
        o.FitToPage = p.IsFitToPages();
        o.FitToWidth = p.GetFitToPagesWide();
        o.FitToHeight = p.GetFitToPagesTall();
        o.PrintGridLines = p.PrintGridLines, o.PrintHeadings = p.PrintHeadings;
        o.CenterHorizontally = p.CenterHorizontally, o.CenterVertically = p.CenterVertically;
        if (p.HasPrintArea()) o.PrintArea = AbsoluteArea(p.AreaRow1, p.AreaColumn1, p.AreaRow2, p.AreaColumn2);
        o.PrintTitleRows = p.GetPrintTitleRows();
        o.PrintTitleColumns = p.GetPrintTitleColumns();
        o.LeftHeader = Literal(p.GetHeader(TXLSPageSetup::Left));
        o.CenterHeader = Literal(p.GetHeader(TXLSPageSetup::Center));
        o.RightHeader = Literal(p.GetHeader(TXLSPageSetup::Right));
        o.LeftFooter = Literal(p.GetFooter(TXLSPageSetup::Left));
        o.CenterFooter = Literal(p.GetFooter(TXLSPageSetup::Center));
        o.RightFooter = Literal(p.GetFooter(TXLSPageSetup::Right));
        for (int32_t b : s.RowBreaks().Items()) e.RowBreaks.push_back(b + 1);
        for (int32_t b : s.ColumnBreaks().Items()) e.ColumnBreaks.push_back(b + 1);
        e.Protected = s.Protection().GetProtected();
        e.PasswordHash = s.Protection().GetPasswordHash();
        e.SummaryBelow = s.Outline().GetSummaryRowBelow();
        e.SummaryRight = s.Outline().GetSummaryColumnRight();
        const TXLSCustomHyperlinks& links = sheets.RawItem(i)->Features().Hyperlinks();
        for (int k = 1; k <= links.GetCount(); ++k) {
            const TXLSCustomHyperlink& l = *links.GetItem(k);
            e.Hyperlinks.push_back({RelativeArea(l.Area()), l.Address, l.SubAddress, l.TextToDisplay, l.ScreenTip});
        }
        x.Sheets[i] = std::move(e);
    }
    return x;
}

} // namespace qm::xls
