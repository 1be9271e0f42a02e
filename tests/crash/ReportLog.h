#pragma once
// How many reports a crash log holds: each begins with the component's header line.
#include <string>

namespace crashtest {

inline int CountReports(const std::string& log) {
    int n = 0;
    for (size_t p = 0; (p = log.find("TrivaneLog 6.0.24\r\n", p)) != std::string::npos; ++p) ++n;
    return n;
}

// On a loaded machine a thread may not answer the capture in time; the report and its dialogs then
// carry the incomplete mark, which is right but not what most cases are about.
inline std::string WithoutThreadsMissingMark(std::string text) {
    for (const std::string& mark : {std::string("result\nresult: The crash data is incomplete: some threads were not "
                                                "recorded.\nbutton: OK\n"),
                                    std::string(" [Incomplete crash data: some threads were not recorded]")})
        for (size_t at; (at = text.find(mark)) != std::string::npos;) text.erase(at, mark.size());
    return text;
}

} // namespace crashtest
