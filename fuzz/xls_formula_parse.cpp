// Fuzzes the formula lexer and parser with cell texts (UTF-8). Whatever compiles must print,
// copy and encode without a fault, and an encoded formula must decode again.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/formula/XLSExternSheet.h"

using namespace qm::xls;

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
    // Only the text "Rate" resolves as a defined name, with id 1; any other name gives -1.
    ext.Callbacks().NameIdByText = [](const std::u16string& t, int) { return t == u"Rate" ? 1 : -1; };
    TXLSCalculator calc(&ext);
    // A leading comma switches to the invariant separators, so inputs can exercise both separator
    // sets.
    if (size && data[0] == ',') calc.UseInvariantSeparators();
    auto f = calc.CompileFormula(std::string_view(reinterpret_cast<const char*>(data), size), 1);
    if (!f) return 0;
    (void)calc.GetFormulaText(*f, 0, 1, 0);
    auto g = f->CloneOffset(-2, 7);
    ext.PrepareSave();
    std::vector<uint8_t> out;
    for (const auto* c : {f.get(), g.get()}) {
        // Any formula that encodes must decode again as BIFF8 (0x600). An encoding that fails is
        // allowed and is not decoded.
        if (calc.EncodeFormula(*c, out, 1, 1, 0, 0) == 1) {
            size_t p = 0;
            if (!calc.DecodeFormula(out.data(), out.size(), p, 0x600)) __builtin_trap();
        }
    }
    return 0;
}
