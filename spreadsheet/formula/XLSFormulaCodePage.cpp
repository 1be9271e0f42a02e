// 8-bit strings of BIFF5 token arrays in their code page.
#include "spreadsheet/formula/XLSFormula.h"

#include "spreadsheet/model/XLSStrings.h"

namespace qm::xls {

std::u16string Decode8Bit(std::string_view bytes, int codePage) {
    return Utf8ToUtf16(codePage == 936 ? CodePageToUtf8(bytes, 936) : Cp1252ToUtf8(bytes));
}

std::string Encode8Bit(std::u16string_view text, int codePage) { return Utf8To8Bit(Utf16ToUtf8(text), codePage); }

std::string Utf8To8Bit(std::string_view utf8, int codePage) {
    std::string out;
    if (codePage == 936 && Utf8ToCodePageTranslit(utf8, 936, out)) return out;
    return Utf8ToCp1252(utf8);
}

} // namespace qm::xls
