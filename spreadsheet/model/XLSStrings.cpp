/*
 * Implements the growth and appends of the two string builders, the code-page wrapper and case
 * folding. Each builder keeps its length apart from its buffer: Grow resizes the buffer by
 * NewCapacity, and appends copy past the length and then move it, so Clear keeps the buffer for
 * reuse. FoldCase converts UTF-8 to UTF-16 and passes each code unit through FoldChar's fixed
 * ranges.
 */
#include "spreadsheet/model/XLSStrings.h"

#include <algorithm>

namespace {
// With step 2000 and capacity 2000, a request of 1500 gets 2000, a request of 2001 gets 3000
// (capacity plus half a step), and a request of 5000 gets exactly 5000.
int NewCapacity(int NewSize, int Cap, int Step) {
    if (NewSize <= Step) return Step;
    if (NewSize < Cap + Step / 2) return Cap + Step / 2;
    return NewSize;
}
} // namespace

std::string AnsiToWideStringCP(std::string_view S, unsigned CodePage) { return qm::CodePageToUtf8(S, CodePage); }

TStringBuilder::TStringBuilder(int AGrowBy) : GrowBy(AGrowBy <= 0 ? 2000 : AGrowBy) {}

void TStringBuilder::Grow(int NewSize) { Buf.resize(static_cast<size_t>(NewCapacity(NewSize, Capacity(), GrowBy))); }

void TStringBuilder::SetText(std::string_view S) {
    if (S.empty()) return;
    int n = static_cast<int>(S.size());
    // The buffer may already be larger than the new text; the old bytes past the new length stay
    // in place and are ignored.
    if (n > Capacity()) Grow(n);
    std::copy(S.begin(), S.end(), Buf.begin());
    Len = n;
}

void TStringBuilder::AppendChar(char C) {
    if (Len >= Capacity()) Grow(Len + 1);
    Buf[static_cast<size_t>(Len++)] = C;
}

void TStringBuilder::Append(std::string_view S) {
    int need = Len + static_cast<int>(S.size());
    if (need > Capacity()) Grow(need);
    std::copy(S.begin(), S.end(), Buf.begin() + Len);
    Len = need;
}

TWideStringBuilder::TWideStringBuilder(int AGrowBy) : GrowBy(AGrowBy <= 0 ? 2000 : AGrowBy) {}

void TWideStringBuilder::Grow(int NewSize) {
    Buf.resize(static_cast<size_t>(NewCapacity(NewSize, Capacity(), GrowBy)));
}

void TWideStringBuilder::AppendChar(char16_t C) {
    if (Len >= Capacity()) Grow(Len + 1);
    Buf[static_cast<size_t>(Len++)] = C;
}

void TWideStringBuilder::Append(std::u16string_view S) {
    int need = Len + static_cast<int>(S.size());
    if (need > Capacity()) Grow(need);
    std::copy(S.begin(), S.end(), Buf.begin() + Len);
    Len = need;
}

void TWideStringBuilder::AppendUtf8(std::string_view S) { Append(qm::Utf8ToUtf16(S)); }

std::string TWideStringBuilder::ToUtf8() const {
    return qm::Utf16ToUtf8(std::u16string_view(Buf.data(), static_cast<size_t>(Len)));
}

namespace qm {

namespace {
// Maps one UTF-16 code unit to its lower-case form or returns it unchanged. Surrogate halves match
// no range, so characters outside the Basic Multilingual Plane are never folded.
char16_t FoldChar(char16_t c) {
    if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 32);
    if (c == 0x178) return 0xFF;
    // Latin Extended-A: upper and lower alternate, with a shifted stretch in the middle.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return static_cast<char16_t>(c | 1);
    // In these stretches the odd code is the upper-case one: 0x139 becomes 0x13A, while 0x13A
    // stays.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return static_cast<char16_t>((c & 1) ? c + 1 : c);
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return static_cast<char16_t>(c + 32);
    if (c == 0x3C2) return 0x3C3; // final sigma
    // 0x400..0x40F fold to 0x450..0x45F, 80 codes above.
    if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
    if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);
    // From 0x460 on, pairs run even (upper) then odd (lower), except 0x4C0, which maps to 0x4CF,
    // and 0x4C1..0x4CE, where the odd code is upper; 0x482..0x489 stay as they are.
    if (c >= 0x460 && c <= 0x4FF && !(c >= 0x482 && c <= 0x489)) {
        if (c == 0x4C0) return 0x4CF;
        if (c >= 0x4C1 && c <= 0x4CE) return static_cast<char16_t>((c & 1) ? c + 1 : c);
        if (c < 0x4C0 || c >= 0x4D0) return static_cast<char16_t>(c | 1);
    }
    if (c >= 0x531 && c <= 0x556) return static_cast<char16_t>(c + 48);
    if (c >= 0xFF21 && c <= 0xFF3A) return static_cast<char16_t>(c + 32);
    return c;
}
} // namespace

std::u16string FoldCase(std::string_view Utf8) {
    std::u16string u = Utf8ToUtf16(Utf8);
    for (auto& c : u) c = FoldChar(c);
    return u;
}

} // namespace qm
