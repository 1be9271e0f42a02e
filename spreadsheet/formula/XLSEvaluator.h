// The formula evaluator behind the calculator: computes a syntax tree's value for a cell,
// reading other cells through a cell source. Result codes: 1 success; spreadsheet errors 7
// (#DIV/0!), 15 (#VALUE!), 23 (#REF!), 36 (#NUM!), 42 (#N/A); -100 unsupported, -101
// circular, -102 malformed tree, -103 nested too deep.
#pragma once

#include <algorithm>
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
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
    // The cells a range walk must read, in (row, column) order: f(row, column) for each, until f
    // says false. Every cell of the range inside the used area here; a source that stores cells
    // sparsely gives its stored cells only (the others are empty). f's count of cells is what the
    // walk costs.
    virtual void StoredCells(int sheet, const TXLSCalcRange& range, const std::function<bool(int32_t, int32_t)>& f) {
        int32_t lastRow = -1, lastCol = -1;
        if (!UsedArea(sheet, lastRow, lastCol)) return;
        for (int32_t row = range.FirstRow; row <= std::min(range.LastRow, lastRow); ++row)
            for (int32_t col = range.FirstCol; col <= std::min(range.LastCol, lastCol); ++col)
                if (!f(row, col)) return;
    }
    // What cells hold changes when this does; 0: the source can't tell (nothing is kept across
    // formulas).
    virtual uint64_t Generation() const { return 0; }
    // The sheet's name, for the message that refuses a formula past the work allowed.
    virtual std::string SheetName(int sheet) const {
        (void)sheet;
        return {};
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
    int EvaluateOutermost(const TXLSCompiledFormula& formula, int sheet, int32_t row, int32_t column,
                          XLSCalcValue& out);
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

public:
    // How many cells of a range hold each number and each text (by the upper case of each of its
    // units, as criteria compare), for the generation of the cells it was read in: a COUNTIF over
    // one range repeated down a column walks the range once, not once a row.
    struct RangeCounts {
        uint64_t Generation = 0;
        int Code = 1; // a cell of the range that failed: what a walk gives
        std::unordered_map<double, double> Numbers;
        std::unordered_map<std::u16string, double> Texts;
    };
    struct RangeKey {
        int Sheet;
        int32_t FirstRow, LastRow, FirstCol, LastCol;
        auto operator<=>(const RangeKey&) const = default;
    };
    // The counts of a range asked for the second time in a generation (a range asked once is
    // walked); nullptr when not kept.
    const RangeCounts* CountsOf(const RangeKey& key, const std::function<int(RangeCounts&)>& build);

    // Where each value first stands in a lookup's searched row or column (positions from its
    // start), for the generation of the cells it was read in: a VLOOKUP into one table repeated
    // down a column finds each key by hash (exact) or by halving (approximate over sorted cells)
    // instead of walking the table once a row.
    struct RangeIndex {
        uint64_t Generation = 0;
        int Code = 1;
        std::unordered_map<double, int32_t> Numbers;
        std::unordered_map<std::u16string, int32_t> Texts; // by collation key, as lookups compare
        int32_t False = -1, True = -1;
        // Per rank (numbers, texts, logicals) the non-empty cells in order, and whether they rise.
        struct Run {
            std::vector<int32_t> At;
            std::vector<XLSCalcValue> Values;
            bool Sorted = true;
        };
        Run Runs[3];
    };
    // The index of a strip asked for the second time in a generation; nullptr when not kept.
    const RangeIndex* IndexOf(const RangeKey& key, const std::function<int(RangeIndex&)>& build);

private:
    static constexpr size_t kKeptRanges = 16;
    std::map<RangeKey, RangeCounts> FRangeCounts;
    std::map<RangeKey, uint64_t> FRangeAsked; // the generation a range was first asked in
    std::map<RangeKey, RangeIndex> FRangeIndexes;
    std::map<RangeKey, uint64_t> FIndexAsked;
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
