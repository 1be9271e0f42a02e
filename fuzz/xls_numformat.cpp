// Fuzzes number-format rendering and wildcard masks with texts from files: the first eight
// bytes are the value, the rest a UTF-8 format text that is also compiled as a mask.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "spreadsheet/formula/XLSFormater.h"
#include "spreadsheet/formula/XLSMask.h"

using namespace qm::xls;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    double x;
    std::memcpy(&x, data, 8);
    std::u16string format;
    for (std::size_t i = 8; i < size; ++i) {
        // Bytes as Latin-1, with the high ones folded into a few CJK and Cyrillic letters.
        const std::uint8_t b = data[i];
        format += b < 0xC0 ? char16_t(b) : char16_t(b & 1 ? 0x4E00 + b : 0x0430 + (b & 0x1F));
    }
    for (std::uint8_t option : {0, 1}) {
        TXLSFormater f(option);
        (void)f.FormatVariant(x, format, true);
        (void)f.FormatVariant(std::u16string(u"a\r\nb"), format, false);
        (void)f.FormatVariant(true, format, false);
    }
    (void)TranslateDateCodes(format);
    for (auto syntax : {TMask::Syntax::Sets, TMask::Syntax::Criteria}) {
        try {
            TMask m(format, syntax);
            (void)m.Matches(format);
            (void)m.Matches(u"ABC中文");
        } catch (const MaskError&) {}
    }
    return 0;
}
