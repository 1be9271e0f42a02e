// Fuzzes the evaluator with formula texts (UTF-8) over a small fixed grid: whatever compiles
// evaluates to a value or a code, without a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "spreadsheet/formula/XLSEvaluator.h"
#include "spreadsheet/formula/XLSExternSheet.h"

using namespace qm::xls;

namespace {

// Cell source for the evaluator. On sheet 1, row 4, column 1 (B5) recalculates the formula under
// test. Every other cell takes one of six kinds of value chosen by (row * 7 + column * 3 + sheet)
// % 6; for example, sheet 1, row 0, column 0 gives 1, the text "a中a".
struct Grid : IXLSCellSource {
    TXLSCalculator* Calc = nullptr;
    std::shared_ptr<TXLSCompiledFormula> Self; // B5 holds the formula under test
    int CellValue(int sheet, int32_t row, int32_t column, XLSCalcValue& v) override {
        // A formula that reads B5 reads itself.
        if (sheet == 1 && row == 4 && column == 1 && Self) return Calc->CalcCellFormula(1, *Self, 7, v, 1, 4);
        switch ((row * 7 + column * 3 + sheet) % 6) {
        case 0: v = double(row - column); break;
        case 1: v = std::u16string(u"a中") + char16_t(u'a' + row % 26); break;
        case 2: v = row % 2 == 0; break;
        case 3: v = XLSCalcError{7}; break;
        case 4: v = 45292.5 + row; break;
        default: v = std::monostate{};
        }
        return 1;
    }
    // The used area ends at column 6 and at row 20 + sheet, so sheet 2 ends at row 22.
    bool UsedArea(int sheet, int32_t& lastRow, int32_t& lastColumn) override {
        lastRow = 20 + sheet, lastColumn = 6;
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TXLSExternSheet ext;
    const std::u16string names[] = {u"Sheet1", u"Sheet2", u"My Sheet"};
    ext.Callbacks().SheetNameByPosition = [&](int p) { return p >= 1 && p <= 3 ? names[p - 1] : std::u16string(); };
    ext.Callbacks().SheetIdByName = [&](const std::u16string& n) {
        for (int i = 0; i < 3; ++i)
            if (names[i] == n) return i + 1;
        return -1;
    };
    ext.Callbacks().SheetPositionById = [](int id) { return id >= 1 && id <= 3 ? id : -1; };
    TXLSCalculator calc(&ext);
    Grid grid;
    grid.Calc = &calc;
    XLSEvaluator eval(calc, grid);
    // A fixed clock makes date and time functions give the same result on every run.
    eval.SetClock([] { return 45292.75; });
    // The evaluator was built over the calculator, and the calculator is handed the evaluator
    // here, before any formula is compiled.
    calc.SetEvaluator(&eval);
    auto f = calc.CompileFormula(std::string_view(reinterpret_cast<const char*>(data), size), 1);
    if (!f) return 0;
    // Set before the first evaluation so that B5 already resolves to this formula.
    grid.Self = f;
    XLSCalcValue v;
    (void)calc.CalcCellFormula(1, *f, 7, v, 1, 4);
    TXLSCalcRangeList ranges;
    (void)eval.EvaluateRanges(*f, 1, 4, 1, ranges);
    return 0;
}
