// Symbol lookup against addr2line for addresses of a -g fixture, through the appended table and,
// with the block removed, through DWARF.
#include "Outside.h"
#include "crash/core/Symbols.h"
#include "tests/common/TempDir.h"

#include <cstdlib>
#include <sstream>
#include <vector>

using crashtest::Shell;

namespace {

// Checks symbol lookup against addr2line for a fixture built with debug info. The fixture prints
// one line per looked-up address: address, kind and source, then unit|class|procedure|line, which
// Row holds. Lines beginning with "libc " or "outside " are kept apart and compared whole. The
// fixture is checked as built, expecting source "table", and then as a copy whose appended block
// the tool removed, expecting "dwarf". Last, that copy is stripped, and each line's kind must then
// be 1 or 2.
struct Row {
    std::string address, source, unit, cls, proc;
    int kind = 0, line = 0;
};

// Empty pieces are kept and there is one more piece than separators: "a||b" gives {"a", "", "b"}.
std::vector<std::string> split(const std::string& s, char c) {
    std::vector<std::string> v;
    std::string cur;
    for (char ch : s) {
        if (ch == c) {
            v.push_back(cur);
            cur.clear();
        } else cur += ch;
    }
    v.push_back(cur);
    return v;
}

void checkAgainstAddr2line(const std::string& program, const std::string& expectedSource) {
    std::string out = Shell("'" + program + "'");
    std::istringstream in(out);
    std::string l;
    std::vector<Row> rows;
    std::string libc, outside;
    while (std::getline(in, l)) {
        if (l.rfind("libc ", 0) == 0) {
            libc = l;
            continue;
        }
        if (l.rfind("outside ", 0) == 0) {
            outside = l;
            continue;
        }
        std::istringstream ls(l);
        Row r;
        std::string rest;
        ls >> r.address >> r.kind >> r.source;
        std::getline(ls, rest);
        // substr(1) drops the space that follows the source; a row that does not split into
        // exactly four parts fails the test.
        auto parts = split(rest.substr(1), '|');
        ASSERT_EQ(parts.size(), 4u) << l;
        r.unit = parts[0];
        r.cls = parts[1];
        r.proc = parts[2];
        r.line = std::atoi(parts[3].c_str());
        rows.push_back(r);
    }
    // Fewer than 20 looked-up addresses would make the comparison too thin, so the run stops
    // there.
    ASSERT_GE(rows.size(), 20u) << out;
    std::string addrs;
    for (const auto& r : rows) addrs += " 0x" + r.address;
    // With -f and -C, addr2line answers each address with two lines, the demangled function name
    // and then file:line, in the order the addresses were given.
    std::string a2l = Shell("addr2line -f -C -e '" + program + "'" + addrs);
    std::istringstream ain(a2l);
    for (const auto& r : rows) {
        std::string fn, where;
        std::getline(ain, fn);
        std::getline(ain, where);
        // A " (discriminator N)" suffix is cut before the line number is read.
        size_t disc = where.find(" (discriminator");
        if (disc != std::string::npos) where.resize(disc);
        std::string file = where.substr(0, where.rfind(':'));
        int line = std::atoi(where.substr(where.rfind(':') + 1).c_str());
        std::string cls, proc;
        // addr2line's name is split into class and procedure by the same call the lookup code
        // uses, so both sides compare like with like.
        qm::crash::SplitProcedureName(fn, cls, proc);
        SCOPED_TRACE(r.address + " addr2line: " + fn + " " + where);
        EXPECT_EQ(r.kind, 4);
        EXPECT_EQ(r.source, expectedSource);
        EXPECT_EQ(r.cls, cls);
        EXPECT_EQ(r.proc, proc);
        // The fixture reports the unit as the file's base name.
        EXPECT_EQ(r.unit, file.substr(file.rfind('/') + 1));
        EXPECT_EQ(r.line, line);
    }
    EXPECT_EQ(libc, "libc 2 dladdr abort");
    EXPECT_EQ(outside, "outside 0 0");
}

} // namespace

TEST(SymbolsOutside, TableAndDwarfAgreeWithAddr2line) {
    REQUIRE_TOOL("addr2line --version");
    const char* fixture = QM_CRASH_SYMBOLS_FIXTURE;
    const char* tool = QM_CRASH_SYMBOLS_TOOL;
    {
        SCOPED_TRACE("appended table");
        checkAgainstAddr2line(fixture, "table");
    }
    qmtest::TempDir dir;
    std::string copy = (dir.path() / "fixture").string();
    int rc = -1;
    // The tool works on a copy so the built fixture stays intact for the table run.
    Shell("cp '" + std::string(fixture) + "' '" + copy + "' && '" + tool + "' '" + copy + "' --remove", &rc);
    ASSERT_EQ(rc, 0);
    {
        SCOPED_TRACE("DWARF");
        checkAgainstAddr2line(copy, "dwarf");
    }
    // Stripped and without a block: no source of lines; only dynamic symbols (kind 2) or the
    // module (kind 1) remain.
    REQUIRE_TOOL("strip --version");
    Shell("strip '" + copy + "'", &rc);
    ASSERT_EQ(rc, 0);
    std::istringstream in(Shell("'" + copy + "'"));
    std::string l;
    int rows = 0;
    while (std::getline(in, l)) {
        if (l.rfind("libc ", 0) == 0 || l.rfind("outside ", 0) == 0) continue;
        std::istringstream ls(l);
        std::string addr, source;
        int kind = -1;
        ls >> addr >> kind >> source;
        EXPECT_TRUE(kind == 1 || kind == 2) << l;
        ++rows;
    }
    EXPECT_GE(rows, 20);
}
