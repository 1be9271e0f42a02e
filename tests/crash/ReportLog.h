#pragma once
// How many reports a crash log holds: each begins with the component's header line.
#include <string>

namespace crashtest {

inline int CountReports(const std::string& log) {
    int n = 0;
    for (size_t p = 0; (p = log.find("TrivaneLog 6.0.24\r\n", p)) != std::string::npos; ++p) ++n;
    return n;
}

} // namespace crashtest
