// Text helpers of the spreadsheet library: the text codec (UTF-8, UTF-16, code pages), case
// folding and the two string builders.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/TextCodec.h"

namespace qm {
// The text with its letters in one case (Latin, Greek, Cyrillic, Armenian and full-width letters):
// two names that differ only in letter case fold to the same text.
std::u16string FoldCase(std::string_view Utf8);
} // namespace qm

// 8-bit text in a code page -> UTF-8: the Windows code pages 874, 932, 936, 949, 950 and
// 1250..1258, 10000 (Mac Roman), 65001 (UTF-8); 0 (the system code page) and any other code page
// are read as 1252. A byte sequence the code page cannot read becomes U+FFFD.
std::string AnsiToWideStringCP(std::string_view S, unsigned CodePage);

// Collects 8-bit text without reallocating at every character. Growth by the grow step
// (2000 when 0 or less is given): a request up to the step gets the step; a request below
// capacity + step / 2 gets capacity + step / 2; a larger one gets exactly what it asks.
class TStringBuilder {
public:
    explicit TStringBuilder(int AGrowBy = 0);
    void Grow(int NewSize);
    // Replaces the content (an empty text changes nothing).
    void SetText(std::string_view S);
    void AppendChar(char C);
    void Append(std::string_view S);
    std::string ToString() const { return std::string(Buf.data(), static_cast<size_t>(Len)); }
    void Clear() { Len = 0; }
    int Length() const { return Len; }
    int Capacity() const { return static_cast<int>(Buf.size()); }

private:
    std::vector<char> Buf;
    int Len = 0;
    int GrowBy;
};

// The same for UTF-16 text.
class TWideStringBuilder {
public:
    explicit TWideStringBuilder(int AGrowBy = 0);
    void Grow(int NewSize);
    void AppendChar(char16_t C);
    void Append(std::u16string_view S);
    // Appends a UTF-8 text as UTF-16.
    void AppendUtf8(std::string_view S);
    std::u16string ToString() const { return std::u16string(Buf.data(), static_cast<size_t>(Len)); }
    std::string ToUtf8() const;
    void Clear() { Len = 0; }
    int Length() const { return Len; }
    int Capacity() const { return static_cast<int>(Buf.size()); }

private:
    std::vector<char16_t> Buf;
    int Len = 0;
    int GrowBy;
};
