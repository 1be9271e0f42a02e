// 8-bit strings of BIFF5 token arrays in their code page.
#include "spreadsheet/formula/XLSFormula.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

#include "spreadsheet/model/XLSStrings.h"

namespace qm::xls {

std::u16string Decode8Bit(std::string_view bytes, int codePage) {
    if (codePage == 936) {
        iconv_t cd = iconv_open("UTF-16LE", "GBK");
        if (cd != reinterpret_cast<iconv_t>(-1)) {
            std::string in(bytes);
            std::string out(in.size() * 2 + 4, '\0');
            char* ip = in.data();
            char* op = out.data();
            size_t il = in.size(), ol = out.size();
            std::u16string r;
            while (il > 0) {
                if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1)) break;
                // A byte GBK cannot read becomes U+FFFD; the rest is still converted.
                const size_t done = static_cast<size_t>(op - out.data());
                if (ol < 2) break;
                out[done] = static_cast<char>(0xFD);
                out[done + 1] = static_cast<char>(0xFF);
                op += 2;
                ol -= 2;
                ++ip;
                --il;
            }
            iconv_close(cd);
            const size_t n = static_cast<size_t>(op - out.data()) / 2;
            for (size_t i = 0; i < n; ++i)
                r.push_back(static_cast<char16_t>(static_cast<uint8_t>(out[2 * i]) |
                                                  (static_cast<uint8_t>(out[2 * i + 1]) << 8)));
            return r;
        }
    }
    return Utf8ToUtf16(Cp1252ToUtf8(bytes));
}

std::string Encode8Bit(std::u16string_view text, int codePage) { return Utf8To8Bit(Utf16ToUtf8(text), codePage); }

std::string Utf8To8Bit(std::string_view utf8, int codePage) {
    if (codePage != 936) return Utf8ToCp1252(utf8);
    iconv_t cd = iconv_open("GBK//TRANSLIT", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return Utf8ToCp1252(utf8);
    std::string in(utf8), out(in.size() * 2 + 4, '\0');
    char* ip = in.data();
    size_t il = in.size();
    char* op = out.data();
    size_t ol = out.size();
    while (il > 0) {
        if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1)) break;
        if (errno != EILSEQ || ol == 0) break;
        // A character GBK lacks becomes '?'; the rest is still converted.
        const unsigned char c = static_cast<unsigned char>(*ip);
        const size_t n = std::min<size_t>(c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4, il);
        ip += n;
        il -= n;
        *op++ = '?';
        --ol;
    }
    iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
}

} // namespace qm::xls
