// The one text codec of the program: UTF-8, UTF-16, code page 1252, the Windows code pages (through
// glibc's iconv) and GBK. No Qt: the spreadsheet library and the crash core use it too; the Qt
// side wraps it in platform/Gbk.h.
//
// Reading never fails and never drops anything: an invalid sequence becomes U+FFFD (one byte at a
// time), a lone surrogate becomes U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

inline constexpr char32_t kReplacementChar = 0xFFFD;

inline constexpr bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
inline constexpr bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline constexpr bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
inline constexpr char32_t CombineSurrogates(char32_t high, char32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// One code point as UTF-8 at out (1 to 4 bytes); returns the end. The caller passes a scalar value
// (no surrogate, at most U+10FFFF).
inline char* EncodeUtf8(char32_t c, char* out) {
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

inline void AppendUtf8(std::string& out, char32_t c) {
    char buf[4];
    out.append(buf, static_cast<size_t>(EncodeUtf8(c, buf) - buf));
}

// Decodes the code point at i and advances i past it. An invalid sequence (bad lead or trail byte,
// cut off, overlong, a surrogate, past U+10FFFF) gives U+FFFD and advances one byte.
char32_t DecodeUtf8(std::string_view s, size_t& i);

// The number of bytes a UTF-8 sequence with this lead byte claims (a stray trail byte takes the
// next byte with it).
inline constexpr size_t Utf8SequenceLength(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view text);
// Number of UTF-16 code units of a UTF-8 text.
size_t Utf16Length(std::string_view utf8);

// Code page 1252 bytes -> UTF-8. The five bytes 1252 leaves undefined (81 8D 8F 90 9D) map to the
// C1 controls of the same number, as the system conversion does.
std::string Cp1252ToUtf8(std::string_view bytes);
// UTF-8 -> code page 1252 bytes; characters 1252 lacks become '?'.
std::string Utf8ToCp1252(std::string_view utf8);

// The converter name of a Windows code page: 874, 932, 936 (GBK), 949, 950, 1250..1258 except
// 1252, 10000 (Mac Roman); nullptr for any other.
const char* CodePageName(unsigned codePage);
// 8-bit text in a code page -> UTF-8: the code pages CodePageName knows and 65001 (UTF-8); any
// other, or a converter the system lacks, is read as 1252.
std::string CodePageToUtf8(std::string_view bytes, unsigned codePage);
// UTF-8 -> a code page: 65001 unchanged; 936 as ToGbk below; another code page through the
// converter "CP<n>" with '?' for each character it lacks (the text unchanged when the system has
// no such converter).
std::string Utf8ToCodePage(std::string_view utf8, unsigned codePage);
// UTF-8 -> a code page through the converter's transliteration ("GBK//TRANSLIT"), '?' for what is
// left; false when the system has no such converter.
bool Utf8ToCodePageTranslit(std::string_view utf8, unsigned codePage, std::string& out);
// UTF-8 -> a code page, all or nothing: false when a character has no form in it.
bool Utf8ToCodePageExact(std::string_view utf8, unsigned codePage, std::string& out);

// GBK (code page 936), byte-compatible with the Windows code page for every character it has;
// characters GBK lacks are written as their GB18030 four-byte sequences and read back as
// themselves; invalid bytes decode to U+FFFD (a U+FEFF anywhere is a character like any other).
std::string EncodeGbk(std::u32string_view text);
std::u32string DecodeGbk(std::string_view bytes);
std::string Utf8ToGbk(std::string_view utf8);
std::string GbkToUtf8(std::string_view bytes);

// The GBK pairs as the system's converter reads and writes them, for table-driven fast paths:
// UTF-16 unit -> lead << 8 | trail (0 where the character is ASCII or no plain pair; 65,536
// entries), and (lead - 0x81) * 191 + (trail - 0x40) -> UTF-16 unit (0: not a plain pair).
const uint16_t* GbkEncodeTable();
const char16_t* GbkDecodeTable();
inline size_t GbkPairIndex(unsigned lead, unsigned trail) { return (lead - 0x81) * 191 + (trail - 0x40); }

} // namespace qm
