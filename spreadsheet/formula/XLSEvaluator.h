// The formula evaluator behind the calculator: computes a syntax tree's value for a cell,
// reading other cells through a cell source. Result codes: 1 success; spreadsheet errors 7
// (#DIV/0!), 15 (#VALUE!), 23 (#REF!), 36 (#NUM!), 42 (#N/A); -100 unsupported, -101
// circular, -102 malformed tree, -103 nested too deep.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <vector>

#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSFormulaSeam.h"

namespace qm::xls {

using TXLSCalcRangeList = std::vector<TXLSCalcRange>;

// What the evaluator reads: cell values (a formula cell evaluated through the calculator),
// the used area that bounds walks over whole columns, and defined names.
class IXLSCellSource {
public:
    virtual ~IXLSCellSource() = default;
    // 1, or the code of a formula cell that failed. An empty cell gives an empty value.
    virtual int CellValue(int sheet, int32_t row, int32_t column, XLSCalcValue& value) = 0;
    // False for an empty sheet.
    virtual bool UsedArea(int sheet, int32_t& lastRow, int32_t& lastColumn) = 0;
    // True when the workbook counts dates in the 1904 system: its serials (numbers in formulas
    // and cells alike) start at 1 January 1904.
    virtual bool Date1904() const { return false; }
    // The ranges a defined name denotes, for a formula on the given sheet; CalcNotReference when
    // the name stands for a value rather than cells.
    virtual int NameRanges(int nameId, int sheet, TXLSCalcRangeList& out) {
        (void)nameId, (void)sheet, (void)out;
        return -100;
    }
    // The value of a defined name that stands for a value (a constant or a calculation).
    virtual int NameValue(int nameId, int sheet, int32_t row, int32_t column, XLSCalcValue& out) {
        (void)nameId, (void)sheet, (void)row, (void)column, (void)out;
        return -100;
    }
};

constexpr int CalcUnsupported = -100, CalcCircular = -101, CalcMalformed = -102, CalcTooDeep = -103,
              CalcNotReference = -104;

class XLSEvaluator : public IXLSEvaluator {
public:
    XLSEvaluator(TXLSCalculator& calc, IXLSCellSource& cells);
    int Evaluate(const TXLSCompiledFormula& formula, int sheet, int32_t row, int32_t column, bool referenceMode,
                 XLSCalcValue& out) override;
    // The ranges of a reference formula (a defined name's).
    int EvaluateRanges(const TXLSCompiledFormula& formula, int sheet, int32_t row, int32_t column,
                       TXLSCalcRangeList& out);

    // NOW and TODAY: local date and time as a serial (tests fix it).
    void SetClock(std::function<double()> clock) { FClock = std::move(clock); }
    // Formula cells are evaluated inside one another at most this deep; a longer chain is
    // computed from its far end in steps of this depth (each step cached for the next), so it
    // never overflows the stack. Only a chain that can't be cached on the way still gives -103.
    void SetMaxDepth(int depth) { FMaxDepth = depth; }

private:
    friend struct EvalContext;
    struct CellKey {
        int Sheet;
        int32_t Row, Column;
        auto operator<=>(const CellKey&) const = default;
    };
    int EvaluateOnce(const TXLSCompiledFormula& formula, int sheet, int32_t row, int32_t column, XLSCalcValue& out);
    // A cell's value through the cell source; notes the first cell refused for depth.
    int ReadCell(int sheet, int32_t row, int32_t column, XLSCalcValue& value);
    TXLSCalculator& FCalc;
    IXLSCellSource& FCells;
    std::function<double()> FClock;
    std::mt19937_64 FRandom{std::random_device{}()};
    int FDepth = 0;
    int FMaxDepth = 400;
    bool FStepping = false;           // inside the outermost evaluation's steps
    std::optional<CellKey> FDeferred; // the deepest cell refused since the last step
};

// Serial date numbers (1 = 1 Jan 1900, with the 29 Feb 1900 of the spreadsheet calendar).
double SerialFromDate(int year, int month, int day);
bool DateFromSerial(double serial, int& year, int& month, int& day);
// The 1900 serial of 1 Jan of the year 1, the first day DateFromSerial gives.
double FirstDateSerial();
// A serial of the workbook's date system as the 1900 serial of the same day, and back. The 1904
// system counts real days: before 1 March 1900 it has no 29 February (1 Jan 1900 is -1460).
double CalendarSerial(double serial, bool date1904);
double SystemSerial(double serial1900, bool date1904);
// Acklam's inverse normal with one refinement step; false outside (0, 1).
bool NormSInv(double p, double& x);
// Text of a calculation code as spreadsheets show it ("#DIV/0!"); empty for other codes.
std::u16string CalcErrorText(int code);

} // namespace qm::xls
