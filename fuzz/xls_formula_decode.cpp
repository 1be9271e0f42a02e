// Fuzzes the formula decoder with token blobs as FORMULA records carry them. Whatever decodes
// must print, copy and encode without a fault, and an encoded blob must decode again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/formula/XLSExternSheet.h"

using namespace qm::xls;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TXLSExternSheet ext;
    ext.Callbacks().SheetNameByPosition = [](int p) {
        return p >= 1 && p <= 3 ? std::u16string(1, u'A' + p) : std::u16string();
    };
    ext.Callbacks().SheetIdByName = [](const std::u16string& n) { return n.size() == 1 ? n[0] - u'A' : -1; };
    ext.Callbacks().SheetPositionById = [](int id) { return id >= 1 && id <= 3 ? id : -1; };
    ext.ReadXti(0, 0, 1);
    ext.ReadXti(0, 2, 2);
    TXLSCalculator calc(&ext);
    calc.SetCodePage(936);
    {
        // The same bytes as a BIFF5 token array.
        size_t p5 = 0;
        if (auto f5 = calc.DecodeFormula(data, size, p5, 0x500)) (void)calc.GetFormulaText(*f5, 3, 1, 2);
    }
    size_t pos = 0;
    auto f = calc.DecodeFormula(data, size, pos, 0x600);
    if (!f) return 0;
    (void)calc.GetFormulaText(*f, 3, 1, 2);
    auto g = f->CloneOffset(5, -3);
    auto h = f->CloneAdjusted(2, 0, 0, -3, 16383, 1048575);
    ext.PrepareSave();
    std::vector<uint8_t> out;
    for (const auto* c : {f.get(), g.get(), h.get()}) {
        if (calc.EncodeFormula(*c, out, 1, 1, 2, 3) == 1) {
            size_t p = 0;
            if (!calc.DecodeFormula(out.data(), out.size(), p, 0x600)) __builtin_trap();
        }
        (void)calc.GetFormulaText(*c, 0, 1, 0);
    }
    return 0;
}
