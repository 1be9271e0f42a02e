#include "spreadsheet/model/XLSSheetFeatures.h"

#include "spreadsheet/model/XLSAutofilter.h"
#include "spreadsheet/model/XLSCondFormat.h"
#include "spreadsheet/model/XLSFormulaSeam.h"
#include "spreadsheet/model/XLSHyperlinks.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSRefTextShift.h"
#include "spreadsheet/model/XLSValidation.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include <algorithm>

XLSSheetFeatures::XLSSheetFeatures(IXLSWorksheet& sheet)
    : FHyperlinks(std::make_unique<TXLSCustomHyperlinks>(sheet)), FAutofilter(std::make_unique<TXLSAutofilter>()),
      FValidations(std::make_unique<TDataValidator>(sheet)), FCondFormats(std::make_unique<TCondFormatter>(sheet)) {}

XLSSheetFeatures::~XLSSheetFeatures() = default;

void XLSSheetFeatures::CellsMoved(const XLSArea* gone, const XLSArea& moved, int32_t rowOffset, int32_t columnOffset) {
    if (gone) {
        FHyperlinks->DeleteInArea(*gone);
        FValidations->DeleteArea(*gone);
        FCondFormats->DeleteArea(*gone);
    }
    FHyperlinks->ShiftInArea(moved, rowOffset, columnOffset);
    FValidations->MoveArea(moved, rowOffset, columnOffset);
    FCondFormats->MoveArea(moved, rowOffset, columnOffset);
    FAutofilter->CellsMoved(gone, moved, rowOffset, columnOffset);
    // The shift as the cells' formulas take it: from the first deleted line when lines go.
    XLSFormulaShift s{moved.Row1, moved.Column1, moved.Row2, moved.Column2, rowOffset, columnOffset};
    if (gone && rowOffset != 0) s.FirstRow = gone->Row1;
    if (gone && columnOffset != 0) s.FirstColumn = gone->Column1;
    if (rowOffset == 0 && columnOffset == 0) return;
    FormulasMoved(s);
    TablesMoved(s);
    // Sparklines anywhere in the workbook may draw this sheet's cells.
    IXLSWorksheet& sheet = FCondFormats->Sheet();
    IXLSWorkSheets& sheets = sheet.GetWorkbook().GetWorksheets();
    const std::string name = sheet.GetName();
    for (int i = 1; i <= sheets.GetCount(); ++i)
        if (IXLSWorksheet* other = sheets.RawItem(i); other->HasFeatures()) {
            other->Features().SparklinesMoved(name, other == &sheet, gone, s);
            other->Features().NamedSheetMoved(name, s);
        }
    if (!sheet.GetIndex()) SparklinesMoved(name, true, gone, s); // a sheet no longer in the list
}

namespace {

using qm::xls::engine::CloneAdjusted;

void AdjustFormula(std::shared_ptr<qm::xls::TXLSCompiledFormula>& f, const XLSFormulaShift& s) {
    // A copy: a formula may be shared with another rule.
    if (f) f = CloneAdjusted(*f, s);
}

void AdjustText(std::string& text, const XLSRefTextShift& s) {
    if (!text.empty()) text = ShiftRefText(text, s);
}

} // namespace

// Rule and validation formulas hold the sheet's cells as cell formulas do; the formulas kept as
// text (a function the engine doesn't know, thresholds) move by their text.
void XLSSheetFeatures::FormulasMoved(const XLSFormulaShift& s) {
    const std::string name = FCondFormats->Sheet().GetName();
    const XLSRefTextShift text{name, true, s};
    for (int i = 0; i < FCondFormats->GetCount(); ++i)
        for (TCondFormatRule& r : FCondFormats->GetItem(i)->Rules) {
            AdjustFormula(r.Formula1, s);
            AdjustFormula(r.Formula2, s);
            if (!r.Formula1) AdjustText(r.FormulaText1, text);
            if (!r.Formula2) AdjustText(r.FormulaText2, text);
            for (TCondThreshold& t : r.Scale.Thresholds) AdjustText(t.Value, text);
        }
    for (int i = 0; i < FValidations->GetCount(); ++i) {
        TDataValidation& v = *FValidations->GetItem(i);
        AdjustFormula(v.Formula1, s);
        AdjustFormula(v.Formula2, s);
    }
}

// References that name the moved sheet (a list drawn from another sheet, a rule comparing with
// one) are 3-D ones, which the compiled shift leaves to the caller: they move by their text, taken
// where the .xlsx save takes it, and compiled again.
void XLSSheetFeatures::NamedSheetMoved(const std::string& sheet, const XLSFormulaShift& s) {
    IXLSWorksheet& me = FCondFormats->Sheet();
    if (!me.GetIndex() || (!FCondFormats->GetCount() && !FValidations->GetCount())) return;
    qm::xls::TXLSCalculator& calc = me.GetWorkbook().Calculator();
    const XLSRefTextShift text{sheet, false, s};
    namespace engine = qm::xls::engine;
    engine::UseInvariantSeparators(calc);
    auto follow = [&](std::shared_ptr<qm::xls::TXLSCompiledFormula>& f, const XLSArea& base) {
        if (!f || !engine::HasTree(*f)) return;
        const std::string before = engine::ExpressionText(calc, *f, base.Row1, base.Column1);
        if (before.find('!') == std::string::npos) return;
        const std::string after = ShiftRefText(before, text);
        if (after == before) return;
        if (auto moved = engine::Compile(calc, after, me.GetIndex())) f = std::move(moved);
    };
    for (int i = 0; i < FCondFormats->GetCount(); ++i) {
        TCondFormat& cf = *FCondFormats->GetItem(i);
        XLSArea box;
        if (!AreasBox(cf.Areas, box)) continue;
        for (TCondFormatRule& r : cf.Rules) {
            follow(r.Formula1, box);
            follow(r.Formula2, box);
        }
    }
    for (int i = 0; i < FValidations->GetCount(); ++i) {
        TDataValidation& v = *FValidations->GetItem(i);
        follow(v.Formula1, v.Areas.front());
        follow(v.Formula2, v.Areas.front());
    }
    engine::RestoreSeparators(calc);
}

namespace {

// Whether a table stays: it moves or grows with lines inserted before or inside it, shrinks with
// data rows or columns deleted, goes with its header or totals row; a block shifted through part
// of it tears it.
bool TableFollows(XLSTable& t, const XLSFormulaShift& s) {
    const bool rows = s.RowShift != 0;
    const int64_t shift = rows ? s.RowShift : s.ColumnShift, from = rows ? s.FirstRow : s.FirstColumn;
    int32_t& first = rows ? t.Area.Row1 : t.Area.Column1;
    int32_t& last = rows ? t.Area.Row2 : t.Area.Column2;
    const int32_t across1 = rows ? t.Area.Column1 : t.Area.Row1, across2 = rows ? t.Area.Column2 : t.Area.Row2;
    const int32_t band1 = rows ? s.FirstColumn : s.FirstRow, band2 = rows ? s.LastColumn : s.LastRow;
    if (last < from || band2 < across1 || band1 > across2) return true;
    if (band1 > across1 || band2 < across2) {
        t.Torn = true;
        return true;
    }
    const int64_t deletedLast = from - shift - 1; // when shift < 0
    if (shift < 0 && from <= last && deletedLast >= first) {
        const int64_t cut1 = std::max<int64_t>(from, first), cut2 = std::min<int64_t>(deletedLast, last);
        if (rows && (cut1 < first + t.HeaderRows || cut2 > last - t.TotalsRows)) return false;
        if (!rows) {
            const int64_t n = static_cast<int64_t>(t.Columns.size());
            const int64_t c1 = std::min(cut1 - first, n), c2 = std::min(cut2 - first + 1, n);
            if (c2 - c1 >= n) return false;
            t.Columns.erase(t.Columns.begin() + c1, t.Columns.begin() + c2);
        }
    }
    // New columns inside a table would need names and header cells of their own.
    if (!rows && shift > 0 && from > first) {
        t.Torn = true;
        return true;
    }
    const int64_t f = MovedFirstLine(first, from, shift), l = MovedLastLine(last, from, shift);
    const int64_t limit = rows ? qm::xls::MaxRow : qm::xls::MaxColumn;
    if (f > l || l - f < (rows ? t.HeaderRows + t.TotalsRows : 0) || l > limit) return false;
    first = static_cast<int32_t>(f);
    last = static_cast<int32_t>(l);
    return true;
}

} // namespace

void XLSSheetFeatures::TablesMoved(const XLSFormulaShift& s) {
    const XLSRefTextShift text{FCondFormats->Sheet().GetName(), true, s};
    std::vector<XLSTable> kept;
    for (XLSTable& t : FTables) {
        if (!TableFollows(t, s)) continue;
        for (XLSTableColumn& c : t.Columns) {
            AdjustText(c.ColumnFormula, text);
            AdjustText(c.TotalsFormula, text);
        }
        kept.push_back(std::move(t));
    }
    FTables = std::move(kept);
}

// A sparkline drawn in a deleted cell goes, and so does one whose data were all deleted.
void XLSSheetFeatures::SparklinesMoved(const std::string& sheet, bool home, const XLSArea* gone,
                                       const XLSFormulaShift& s) {
    const XLSRefTextShift text{sheet, home, s};
    auto allDeleted = [](const std::string& before, const std::string& after) {
        return after != before && after.find("#REF!") != std::string::npos && before.find("#REF!") == std::string::npos;
    };
    const XLSArea block{s.FirstRow, s.FirstColumn, s.LastRow, s.LastColumn};
    for (XLSSparklineGroup& g : FSparklines) {
        std::erase_if(g.Sparklines, [&](XLSSparkline& l) {
            if (home && gone && gone->Contains(l.Row, l.Column)) return true;
            if (home && block.Contains(l.Row, l.Column)) {
                l.Row += s.RowShift;
                l.Column += s.ColumnShift;
                if (l.Row > qm::xls::MaxRow || l.Column > qm::xls::MaxColumn) return true;
            }
            const std::string data = ShiftRefText(l.Formula, text);
            if (allDeleted(l.Formula, data)) return true;
            l.Formula = data;
            return false;
        });
        if (!g.DateRange.empty()) {
            const std::string dates = ShiftRefText(g.DateRange, text);
            // Without its dates the axis is spaced evenly, as a group without a date range is.
            if (allDeleted(g.DateRange, dates)) g.DateAxis = false;
            g.DateRange = allDeleted(g.DateRange, dates) ? std::string() : dates;
        }
    }
    std::erase_if(FSparklines, [](const XLSSparklineGroup& g) { return g.Sparklines.empty(); });
}
