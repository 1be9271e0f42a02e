#include "spreadsheet/model/XLSStrings.h"

#include <algorithm>

#include <cerrno>
#include <iconv.h>

namespace {
// 0x80..0x9F of code page 1252; 0 marks the five undefined bytes (read as C1 controls).
constexpr char16_t Cp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                     0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char16_t Cp1252ToUnit(unsigned char b) {
    if (b >= 0x80 && b <= 0x9F && Cp1252High[b - 0x80]) return Cp1252High[b - 0x80];
    return b;
}

void PutUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one code point at i (advancing i); U+FFFD for an invalid sequence (one byte consumed).
char32_t NextUtf8(std::string_view s, size_t& i) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        ++i;
        return b;
    }
    int n;
    char32_t c, min;
    if ((b & 0xE0) == 0xC0) {
        n = 1, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        n = 2, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        n = 3, c = b & 0x07, min = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + n >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= n; ++k) {
        unsigned char t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (t & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += n + 1;
    return c;
}

int NewCapacity(int NewSize, int Cap, int Step) {
    if (NewSize <= Step) return Step;
    if (NewSize < Cap + Step / 2) return Cap + Step / 2;
    return NewSize;
}
} // namespace

namespace qm {
std::u16string Utf8ToUtf16(std::string_view Utf8) {
    std::u16string out;
    out.reserve(Utf8.size());
    for (size_t i = 0; i < Utf8.size();) {
        char32_t c = NextUtf8(Utf8, i);
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view Text) {
    std::string out;
    out.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        char32_t c = Text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < Text.size() && Text[i + 1] >= 0xDC00 && Text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (Text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        PutUtf8(out, c);
    }
    return out;
}

std::string Cp1252ToUtf8(std::string_view Bytes) {
    std::string out;
    out.reserve(Bytes.size());
    for (char ch : Bytes) PutUtf8(out, Cp1252ToUnit(static_cast<unsigned char>(ch)));
    return out;
}

std::string Utf8ToCp1252(std::string_view Utf8) {
    std::string out;
    out.reserve(Utf8.size());
    for (size_t i = 0; i < Utf8.size();) {
        char32_t c = NextUtf8(Utf8, i);
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += static_cast<char>(c);
            continue;
        }
        char ch = '?';
        for (int k = 0; k < 32; ++k) {
            char16_t u = Cp1252High[k] ? Cp1252High[k] : static_cast<char16_t>(0x80 + k);
            if (u == c) {
                ch = static_cast<char>(0x80 + k);
                break;
            }
        }
        out += ch;
    }
    return out;
}

size_t Utf16Length(std::string_view Utf8) {
    size_t n = 0;
    for (size_t i = 0; i < Utf8.size();) n += NextUtf8(Utf8, i) >= 0x10000 ? 2 : 1;
    return n;
}
} // namespace qm

namespace {
const char* IconvName(unsigned codePage) {
    switch (codePage) {
    case 874: return "CP874";
    case 932: return "CP932";
    case 936: return "GBK";
    case 949: return "CP949";
    case 950: return "CP950";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    case 10000: return "MACINTOSH";
    default: return nullptr;
    }
}

// False when the converter is missing; bytes it cannot read become U+FFFD and the rest goes on.
bool IconvToUtf8(std::string_view s, const char* from, std::string& out) {
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string in(s);
    char* ip = in.data();
    size_t il = in.size();
    std::string buf(in.size() * 4 + 16, '\0');
    out.clear();
    while (il > 0) {
        char* op = buf.data();
        size_t ol = buf.size();
        const size_t r = iconv(cd, &ip, &il, &op, &ol);
        out.append(buf.data(), static_cast<size_t>(op - buf.data()));
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // An invalid or cut-off sequence: one byte is replaced and skipped.
        out += "\xEF\xBF\xBD";
        ++ip;
        --il;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return true;
}
} // namespace

std::string AnsiToWideStringCP(std::string_view S, unsigned CodePage) {
    if (CodePage == 65001) return qm::Utf16ToUtf8(qm::Utf8ToUtf16(S)); // validated
    if (const char* name = IconvName(CodePage)) {
        std::string out;
        if (IconvToUtf8(S, name, out)) return out;
    }
    return qm::Cp1252ToUtf8(S);
}

TStringBuilder::TStringBuilder(int AGrowBy) : GrowBy(AGrowBy <= 0 ? 2000 : AGrowBy) {}

void TStringBuilder::Grow(int NewSize) { Buf.resize(static_cast<size_t>(NewCapacity(NewSize, Capacity(), GrowBy))); }

void TStringBuilder::SetText(std::string_view S) {
    if (S.empty()) return;
    int n = static_cast<int>(S.size());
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
char16_t FoldChar(char16_t c) {
    if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 32);
    if (c == 0x178) return 0xFF;
    // Latin Extended-A: upper and lower alternate, with a shifted stretch in the middle.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return static_cast<char16_t>(c | 1);
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return static_cast<char16_t>((c & 1) ? c + 1 : c);
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return static_cast<char16_t>(c + 32);
    if (c == 0x3C2) return 0x3C3; // final sigma
    if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
    if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);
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
