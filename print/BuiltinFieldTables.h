#pragma once
// The nine built-in field tables, indexed like BillCategories, in the ".set" line format.
#include <QString>

namespace qm {

inline constexpr int kBuiltinFieldTableCount = 9;

// The table text of a category (lines joined by CR LF, the first item of every line empty);
// empty for an index outside 0..8.
QString BuiltinFieldTableText(int category);

} // namespace qm
