// Evaluation of a workbook's formula cells: the cell source over its sheets, and the
// recalculation that stores each formula's result as the cached value the file writers save.
#pragma once

#include "spreadsheet/formula/XLSEvaluator.h"

class TXLSWorkbook;
struct TXLSCustomName;

namespace qm::xls {

class XLSWorkbookCalc : public IXLSCellSource {
public:
    explicit XLSWorkbookCalc(TXLSWorkbook& book);
    ~XLSWorkbookCalc() override;
    XLSWorkbookCalc(const XLSWorkbookCalc&) = delete;
    XLSWorkbookCalc& operator=(const XLSWorkbookCalc&) = delete;

    // Evaluates every formula cell in one pass, sheet by sheet from the top row down (so that
    // running-balance chains find their predecessors computed). A spreadsheet error becomes an
    // error result; a formula that cannot be evaluated here keeps the result it came with from
    // its file. The number of formulas evaluated.
    int Recalculate();

    int CellValue(int sheet, int32_t row, int32_t column, XLSCalcValue& value) override;
    bool UsedArea(int sheet, int32_t& lastRow, int32_t& lastColumn) override;
    bool Date1904() const override;
    int NameRanges(int nameId, int sheet, TXLSCalcRangeList& out) override;
    int NameValue(int nameId, int sheet, int32_t row, int32_t column, XLSCalcValue& out) override;
    // The stored cells only, each used row of the range charged to the account as work.
    void StoredCells(int sheet, const TXLSCalcRange& range, const std::function<bool(int32_t, int32_t)>& f) override;
    // The workbook's change counter.
    uint64_t Generation() const override;
    std::string SheetName(int sheet) const override;
    XLSEvaluator& Evaluator() { return FEval; }

private:
    TXLSWorkbook& FBook;
    XLSEvaluator FEval;
    IXLSEvaluator* FPrev = nullptr;
};

// The name with that id as seen from a sheet (1-based position): the sheet's own name of the same
// text first, then the workbook's; nullptr when none.
const TXLSCustomName* ResolveName(TXLSWorkbook& book, int nameId, int sheet);

// Recalculates a workbook that has formulas (nothing to do without a calculator).
void RecalculateWorkbook(TXLSWorkbook& book);

} // namespace qm::xls
