#pragma once
// Test literals are UTF-8 source text; temporary folders come as std::filesystem paths.
#include <QString>

#include <filesystem>

namespace qmtest {

inline QString Q(const char* s) { return QString::fromUtf8(s); }
inline QString Q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

} // namespace qmtest
