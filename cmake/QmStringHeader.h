// Included before every C++ file of an optimised g++ build (CMakeLists.txt). g++ 12 at -O2/-O3 reports the copies
// inside std::string (char_traits copy, reached from operator+ with a literal in front of a
// temporary or from assigning a short literal) as overlapping (-Wrestrict) where they can't
// overlap: a fault of that compiler. The warning is silenced for the string header's own code
// only; everywhere else -Wrestrict stays an error.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#include <string>
#pragma GCC diagnostic pop
