#include "spreadsheet/formula/XLSMask.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "platform/core/TextCodec.h"

namespace qm::xls {

namespace {

constexpr int MaxWildcards = 30;

[[noreturn]] void Invalid(std::u16string_view mask, size_t position) {
    throw MaskError("'" + qm::Utf16ToUtf8(mask) + "' is an invalid mask at (" + std::to_string(position) + ")");
}

// The Unicode simple case mappings and letters of the Basic Multilingual Plane, whatever the
// process's locale: Latin-1, full-width Latin, Greek, Cyrillic and the rest map as everywhere.
struct CaseRun {
    char16_t First, Last;
    int Stride, Delta;
};
struct LetterRun {
    char16_t First, Last;
};
// The same beyond the Basic Multilingual Plane (a character there is a surrogate pair).
struct CaseRun32 {
    char32_t First, Last;
    int Stride, Delta;
};
struct LetterRun32 {
    char32_t First, Last;
};
#include "spreadsheet/formula/XLSCaseTables.inc"

template <class Run, size_t N, class Char>
Char MapCase(const Run (&runs)[N], Char c) {
    const Run* end = runs + N;
    const Run* r = std::upper_bound(runs, end, c, [](Char x, const Run& run) { return x < run.First; });
    if (r == runs) return c;
    --r;
    if (c > r->Last || (c - r->First) % static_cast<unsigned>(r->Stride) != 0) return c;
    return static_cast<Char>(static_cast<int64_t>(c) + r->Delta);
}

template <class Run, size_t N, class Char>
bool InRuns(const Run (&runs)[N], Char c) {
    const Run* end = runs + N;
    const Run* r = std::upper_bound(runs, end, c, [](Char x, const Run& run) { return x < run.First; });
    return r != runs && c <= (r - 1)->Last;
}

bool IsAnyScriptLetter(char16_t c) { return InRuns(kLetterRuns, c); }

// The character starting at i: a surrogate pair counts as one.
char32_t CodePointAt(std::u16string_view s, size_t i, size_t& width) {
    if (qm::IsHighSurrogate(s[i]) && i + 1 < s.size() && qm::IsLowSurrogate(s[i + 1])) {
        width = 2;
        return qm::CombineSurrogates(s[i], s[i + 1]);
    }
    width = 1;
    return s[i];
}

// Maps every character of s, pairs included (a mapping beyond the plane stays beyond it).
template <class Map16, class Map32>
std::u16string MapText(std::u16string_view s, Map16 map16, Map32 map32) {
    std::u16string r(s);
    for (size_t i = 0, w = 1; i < r.size(); i += w) {
        const char32_t c = CodePointAt(r, i, w);
        if (w == 1) {
            r[i] = map16(r[i]);
            continue;
        }
        const char32_t m = map32(c) - 0x10000;
        r[i] = static_cast<char16_t>(0xD800 + (m >> 10));
        r[i + 1] = static_cast<char16_t>(0xDC00 + (m & 0x3FF));
    }
    return r;
}

} // namespace

size_t CharacterCount(std::u16string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++i, ++n)
        if (qm::IsHighSurrogate(s[i]) && i + 1 < s.size() && qm::IsLowSurrogate(s[i + 1])) ++i;
    return n;
}

size_t CharacterOffset(std::u16string_view s, size_t count) {
    size_t i = 0;
    for (; i < s.size() && count > 0; ++i, --count)
        if (qm::IsHighSurrogate(s[i]) && i + 1 < s.size() && qm::IsLowSurrogate(s[i + 1])) ++i;
    return i;
}

char16_t UpperChar(char16_t c) {
    if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
    return MapCase(kUpperRuns, c);
}

char16_t LowerChar(char16_t c) {
    if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
    return MapCase(kLowerRuns, c);
}

std::u16string UpperText(std::u16string_view s) {
    return MapText(s, UpperChar, [](char32_t c) { return MapCase(kUpperRunsAstral, c); });
}

std::u16string LowerText(std::u16string_view s) {
    return MapText(s, LowerChar, [](char32_t c) { return MapCase(kLowerRunsAstral, c); });
}

std::u16string ProperText(std::u16string_view s) {
    bool inWord = false;
    auto step16 = [&](char16_t c) {
        const bool letter = c < 0x80 ? ((c | 0x20) >= u'a' && (c | 0x20) <= u'z') : IsAnyScriptLetter(c);
        const char16_t m = letter ? (inWord ? LowerChar(c) : UpperChar(c)) : c;
        inWord = letter;
        return m;
    };
    auto step32 = [&](char32_t c) {
        const bool letter = InRuns(kLetterRunsAstral, c);
        const char32_t m = !letter ? c : inWord ? MapCase(kLowerRunsAstral, c) : MapCase(kUpperRunsAstral, c);
        inWord = letter;
        return m;
    };
    return MapText(s, step16, step32);
}

TMask::TMask(std::u16string_view mask, Syntax syntax) {
    bool skip = false;
    int wildcards = 0;
    auto add = [&](State s) {
        s.Skip = skip;
        if (skip && ++wildcards > MaxWildcards) Invalid(mask, mask.size());
        skip = false;
        FStates.push_back(std::move(s));
    };
    for (size_t i = 0; i < mask.size(); ++i) {
        const char16_t c = mask[i];
        State s;
        if (c == u'*') {
            skip = true;
            continue;
        }
        if (c == u'?') {
            // Kept after "*" too: "a*?c" needs at least one character between a and c.
            s.Kind = 1;
        } else if (c == u'~' && syntax == Syntax::Criteria && i + 1 < mask.size()) {
            s.Ch = UpperChar(mask[++i]);
        } else if (c == u'[' && syntax == Syntax::Sets) {
            s.Kind = 2;
            size_t j = i + 1;
            if (j < mask.size() && mask[j] == u'!') {
                s.Negate = true;
                ++j;
            }
            bool closed = false;
            bool havePrev = false;
            for (; j < mask.size(); ++j) {
                const char16_t m = mask[j];
                if (m == u']') {
                    closed = true;
                    break;
                }
                if (m == u'-') {
                    if (!havePrev) Invalid(mask, j + 1);
                    if (j + 1 >= mask.size()) break;
                    if (mask[j + 1] == u']') {
                        // A trailing "-" is the character itself.
                        s.Ranges.push_back({u'-', u'-'});
                        continue;
                    }
                    const char16_t lo = s.Ranges.back().first, hi = UpperChar(mask[++j]);
                    s.Ranges.back() = {lo, hi};
                    havePrev = false;
                    continue;
                }
                const char16_t u = UpperChar(m);
                s.Ranges.push_back({u, u});
                havePrev = true;
            }
            if (!closed) Invalid(mask, mask.size());
            if (s.Ranges.empty()) Invalid(mask, j + 1);
            i = j;
        } else {
            s.Ch = UpperChar(c);
        }
        add(std::move(s));
    }
    State end;
    end.Kind = 0;
    end.Ch = 0;
    end.Skip = skip;
    FStates.push_back(end);
}

bool TMask::StateMatches(const State& s, char16_t c) const {
    switch (s.Kind) {
    case 1: return true;
    case 2: {
        const char16_t u = UpperChar(c);
        bool in = false;
        for (const auto& [lo, hi] : s.Ranges)
            if (u >= lo && u <= hi) {
                in = true;
                break;
            }
        return in != s.Negate;
    }
    default: return UpperChar(c) == s.Ch;
    }
}

bool TMask::Matches(std::u16string_view text) const {
    // Every state but the terminator takes exactly one character, so only the latest "*" ever needs
    // to give back: the part before it matched at its earliest place, which leaves the most text for
    // the rest. Retrying just that "*" one character further bounds the work by text × mask.
    constexpr size_t None = static_cast<size_t>(-1);
    size_t st = 0, pos = 0;
    size_t starState = None, starPos = 0;
    for (;;) {
        const State& s = FStates[st];
        if (st + 1 == FStates.size()) {
            // The terminator: the end of the text, or anything after a trailing "*".
            if (s.Skip || pos == text.size()) return true;
        } else {
            if (s.Skip) {
                starState = st;
                starPos = pos;
            }
            if (pos < text.size() && StateMatches(s, text[pos])) {
                // "?" takes a whole character, a surrogate pair too; a literal pair is two states.
                size_t width = 1;
                if (s.Kind == 1) CodePointAt(text, pos, width);
                pos += width;
                ++st;
                continue;
            }
        }
        if (starState == None || starPos >= text.size()) return false;
        st = starState;
        size_t width = 1;
        CodePointAt(text, starPos, width);
        pos = starPos += width;
    }
}

bool MatchesMask(std::u16string_view text, std::u16string_view mask, TMask::Syntax syntax) {
    return TMask(mask, syntax).Matches(text);
}

} // namespace qm::xls
