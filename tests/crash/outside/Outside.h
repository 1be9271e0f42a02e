#pragma once
// Running outside tools for the crash suite's oracles.
#include "tests/common/Outside.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace crashtest {

// Standard output of a shell command; status in *rc.
inline std::string Shell(const std::string& cmd, int* rc = nullptr) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        if (rc) *rc = -1;
        return out;
    }
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    int st = pclose(p);
    if (rc) *rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

inline bool HaveTool(const std::string& check) {
    int rc = 0;
    Shell(check + " >/dev/null 2>&1", &rc);
    return rc == 0;
}

} // namespace crashtest

// Under CI a missing outside tool fails the test; elsewhere it skips.
#define REQUIRE_TOOL(check)                                                                                            \
    do {                                                                                                               \
        if (!crashtest::HaveTool(check)) {                                                                             \
            if (::qmtest::InCI()) FAIL() << "outside tool missing: " << (check);                                       \
            GTEST_SKIP() << "outside tool missing: " << (check);                                                       \
        }                                                                                                              \
    } while (0)
