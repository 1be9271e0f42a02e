// Wildcard masks: "*" any run, "?" any one character, "[a-c]" / "[!a-c]" sets, matched
// without regard to case. Characters are matched whole (a Chinese character is one unit).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qm::xls {

class MaskError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TMask {
public:
    enum class Syntax {
        Sets,     // "[...]" sets, no escape
        Criteria, // worksheet criteria: "[" is literal, "~" escapes the next character
    };
    // Throws MaskError "'%s' is an invalid mask at (%d)".
    explicit TMask(std::u16string_view mask, Syntax syntax = Syntax::Sets);
    bool Matches(std::u16string_view text) const;

private:
    struct State {
        bool Skip = false;
        int Kind = 0; // 0 literal, 1 any character, 2 set
        char16_t Ch = 0;
        bool Negate = false;
        std::vector<std::pair<char16_t, char16_t>> Ranges;
    };
    bool StateMatches(const State& s, char16_t c) const;
    std::vector<State> FStates;
};

// Builds a mask, matches once. Throws like TMask.
bool MatchesMask(std::u16string_view text, std::u16string_view mask, TMask::Syntax syntax = TMask::Syntax::Sets);

// Case mapping used by masks, comparisons and the case functions.
char16_t UpperChar(char16_t c);
char16_t LowerChar(char16_t c);
std::u16string UpperText(std::u16string_view s);
std::u16string LowerText(std::u16string_view s);
// Upper-cases the first letter of every run of letters, lower-cases the rest.
std::u16string ProperText(std::u16string_view s);
// Characters as the text functions count them: a surrogate pair is one.
size_t CharacterCount(std::u16string_view s);
// The position in s after its first count characters (its size when it has fewer).
size_t CharacterOffset(std::u16string_view s, size_t count);

} // namespace qm::xls
