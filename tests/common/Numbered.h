#pragma once
// "s" followed by a number, built by appending: g++ 12 at -O2 warns wrongly (-Wrestrict) on
// "literal" + std::to_string(n).
#include <string>

namespace qmtest {

template <class N>
std::string Numbered(std::string prefix, N n) {
    prefix += std::to_string(n);
    return prefix;
}

} // namespace qmtest
