// The report's text layout, the log file's storing and lookup rules, and the stack scan.
#include "crash/core/CallStack.h"
#include "crash/core/Catcher.h"
#include "crash/core/CrashReport.h"
#include "crash/core/LogFile.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <set>

using namespace qm::crash;

// Labels in a section are padded to its longest one. "Name/Description" has 16 characters, so
// "Start Date" gets six spaces and both ": " line up. The dash rule is as long as the longest
// field line: "  1.2 Name/Description: Y" has 25 characters. The text ends without a final CRLF.
TEST(ReportText, FieldsAlignUnderTheirSection) {
    TLogItem item;
    item.AddSection("Application");
    item.AddField("Start Date", "X", true);
    item.AddField("Name/Description", "Y", true);
    std::string text;
    item.FormatText(text);
    EXPECT_EQ(text,
              "Application:\r\n-------------------------\r\n  1.1 Start Date      : X\r\n  1.2 Name/Description: Y");

    // A hidden field is left out but keeps its number, so the visible one is still 1.2.
    TLogItem hidden;
    hidden.AddSection("Application");
    hidden.AddField("Start Date", "X", false);
    hidden.AddField("Name/Description", "Y", true);
    // FormatText replaces the text rather than appending to it: the buffer still holds the first
    // layout here, yet the expectation holds only the second.
    hidden.FormatText(text);
    EXPECT_EQ(text, "Application:\r\n-------------------------\r\n  1.2 Name/Description: Y");
}

// Section User holds only a hidden field, so the section and its heading vanish, yet Computer
// stays section 3. Each dash rule follows its section's longest line: "  1.1 a: 1" has 10
// characters and "  3.1 Name: vm" has 14. Sections are parted by a blank line.
TEST(ReportText, HiddenSectionKeepsTheNumbering) {
    TLogItem item;
    item.AddSection("A");
    item.AddField("a", "1", true);
    item.AddSection("User");
    item.AddField("ID", "u", false);
    item.AddSection("Computer");
    item.AddField("Name", "vm", true);
    std::string text;
    item.FormatText(text);
    EXPECT_EQ(text, "A:\r\n" + std::string(10, '-') + "\r\n  1.1 a: 1\r\n\r\nComputer:\r\n" + std::string(14, '-') +
                        "\r\n  3.1 Name: vm");
}

TEST(LogFile, MultiLineValuesRoundTrip) {
    // The value holds line breaks, an empty line and a "k: v" that has the shape of a field line.
    const std::string value = "a\r\nk: v\r\n\r\nz";
    TLogItem item;
    item.AddSection("Exception");
    // F1 to F6 become items 1.1 to 1.6, with the multi-line value in 1.6, so ID and Count are 1.7
    // and 1.8.
    for (int i = 1; i <= 6; ++i) item.AddField("F" + std::to_string(i), i == 6 ? value : "v", true);
    item.AddField("ID", "1A2B", true);
    item.AddField("Count", "1", true);
    std::string text;
    item.FormatText(text);
    // In the stored text the value's ": " is written as ":_" and its continuation lines start with
    // an extra indent. GetItemValue below still returns the exact original value.
    EXPECT_NE(text.find("k:_v"), std::string::npos);
    EXPECT_NE(text.find("\r\n   "), std::string::npos);
    TLogFile log("");
    // A limit of -1 keeps every report.
    log.AddReport(text + "\r\n-\r\n|x|", -1);
    std::string back;
    // Items are addressed as "section.field" within report 0.
    ASSERT_TRUE(log.GetItemValue("1.6", 0, back));
    EXPECT_EQ(back, value);
    // FindReport gives the index of a report whose item 1.7 equals the value, or -1 when none
    // does.
    EXPECT_EQ(log.FindReport("1.7", "1A2B"), 0);
    EXPECT_EQ(log.FindReport("1.7", "FFFF"), -1);
    // SetItemValue overwrites an item that exists. Item 1.9 was never added, so reading it fails.
    ASSERT_TRUE(log.SetItemValue("1.8", "2", 0));
    ASSERT_TRUE(log.GetItemValue("1.8", 0, back));
    EXPECT_EQ(back, "2");
    EXPECT_FALSE(log.GetItemValue("1.9", 0, back));
}

TEST(LogFile, SetItemValueInsertsAMissingItemAfterItsSection) {
    TLogItem item;
    item.AddSection("Exception");
    item.AddField("Date", "d", true);
    item.AddField("Address", "0000000000401000", true);
    item.AddSection("Computer");
    item.AddField("Name", "vm", true);
    std::string text;
    item.FormatText(text);
    TLogFile log("");
    log.AddReport(text + "\r\n-\r\n|x|", -1);
    // The report has no item 1.8. Given its label as the fourth argument, the item is inserted
    // after the section's last item, 1.2 Address, and before "Computer:". It keeps the number
    // asked for, although 1.3 to 1.7 do not exist.
    ASSERT_TRUE(log.SetItemValue("1.8", "2", 0, "Count"));
    std::string back;
    ASSERT_TRUE(log.GetItemValue("1.8", 0, back));
    EXPECT_EQ(back, "2");
    const std::string& r = log.Reports[0];
    const size_t address = r.find("  1.2 Address");
    // The search starts at the CRLF, so count + 2 is the line start. "Count" is padded to the
    // width of "Address", the longest label of its section, which gives both ": " the same offset.
    const size_t count = r.find("\r\n  1.8 Count");
    ASSERT_NE(count, std::string::npos);
    EXPECT_LT(address, count);
    EXPECT_LT(count, r.find("Computer:"));
    // The ": " lines up with the item above.
    EXPECT_EQ(r.find(": ", count + 2) - (count + 2), r.find(": ", address) - address);
    // Later sections stay readable under their old numbers after the insert.
    ASSERT_TRUE(log.GetItemValue("2.1", 0, back));
    EXPECT_EQ(back, "vm");
    // Section 5 does not exist, so there is no item to insert after and the call fails.
    EXPECT_FALSE(log.SetItemValue("5.1", "x", 0, "None")) << "no item of its section to follow";
}

TEST(LogFile, KeepsTheNewestAndReloadsIdentically) {
    qmtest::TempDir dir;
    const std::string file = dir.str() + "/x.tvf";
    auto report = [](int n) { return "TrivaneLog 6.0.24\r\n\r\nR" + std::to_string(n) + "\r\n-\r\n|row|"; };
    {
        TLogFile log(file);
        // The file does not exist until SaveToFile runs.
        EXPECT_FALSE(log.Exists());
        // With a limit of 3, the fourth AddReport drops the oldest, so report(1) is gone and
        // report(2) comes first. Each stored report gets "\r\n\r\n\r\n" appended as its separator.
        for (int i = 1; i <= 4; ++i) log.AddReport(report(i), 3);
        ASSERT_EQ(log.Count(), 3);
        EXPECT_EQ(log.Reports[0], report(2) + "\r\n\r\n\r\n");
        ASSERT_TRUE(log.SaveToFile());
    }
    // Reloading splits the file back into the same three strings, separators included.
    TLogFile again(file);
    ASSERT_EQ(again.Count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(again.Reports[static_cast<size_t>(i)], report(i + 2) + "\r\n\r\n\r\n");
    // A file that lost its final separator, with a piece that is no report.
    std::string cut = qmtest::TempDir::read(file);
    // The last 8 bytes are cut off and a piece without a report header is put in front. Loading
    // still finds exactly three reports, leaves the junk out and gives the last report its
    // separator back.
    cut = "junk\r\n\r\n\r\n\r\n" + cut.substr(0, cut.size() - 8);
    dir.write("y.tvf", cut);
    TLogFile edited(dir.str() + "/y.tvf");
    ASSERT_EQ(edited.Count(), 3);
    EXPECT_EQ(edited.Reports[2], report(4) + "\r\n\r\n\r\n");
    // With -1 as the limit nothing is dropped: five adds leave five reports.
    TLogFile unlimited("");
    for (int i = 0; i < 5; ++i) unlimited.AddReport(report(i), -1);
    EXPECT_EQ(unlimited.Count(), 5);
}

// Each reserved character, and CR, becomes a three-digit decimal entity: "<" is 60, so it becomes
// "&#060;". The multi-byte UTF-8 characters pass through untouched instead of being escaped byte
// by byte.
TEST(LogFile, XMLEscapesCharactersNotBytes) {
    EXPECT_EQ(XMLEscape("a<b"), "a&#060;b");
    EXPECT_EQ(XMLEscape("\"&'>\r"), "&#034;&#038;&#039;&#062;&#013;");
    EXPECT_EQ(XMLEscape("支票"), "支票");
}

TEST(CallStackTable, ThreadGroupsAndColumns) {
    TTrivaneStackList list;
    auto add = [&](uint64_t a, uint32_t tid, uint8_t kind, uint8_t exc, const char* proc, int line) {
        auto* e = list.Add();
        e->Address = a;
        e->ThreadID = tid;
        e->ThreadKind = kind;
        e->ExceptionThread = exc;
        e->Kind = 4;
        e->ModuleFileName = "m";
        e->UnitName = "u.cpp";
        e->ProcedureName = proc;
        e->LineNumber = line;
        e->LineOffset = 1;
    };
    add(0x10, 7, 1, 1, "f", 12);
    add(0x20, 7, 1, 0, "g", 3);
    add(0x30, 8, 2, 0, "h", 4);
    // Only entries whose Kind is in the filter {4} are shown. The caption callback marks thread 7
    // as main, which adds "[Main]" to its header.
    std::string t = BuildCallStackText(list, {4},
                                       [](uint32_t tid) {
                                           ThreadCaptionInfo i;
                                           i.Main = tid == 7;
                                           return i;
                                       },
                                       {});
    // Each column is as wide as its widest cell or caption: 16 hex digits for Address, "Module" 6,
    // "u.cpp" 5, "Class" 5, "Procedure/Method" 16 and "12[1]" 5. With the 7 bars that makes 60 in
    // all.
    const std::string dash(16 + 6 + 5 + 5 + 16 + 5 + 7, '-');
    const std::string inner = "|" + std::string(dash.size() - 2, '-') + "|";
    auto pad = [&](std::string s) { return "|" + s + std::string(dash.size() - 2 - s.size(), ' ') + "|"; };
    // Thread 7 holds the exception, so its header gets "*" and "Exception Thread". Both of its
    // frames share one group, though only the first entry has ExceptionThread set. Groups are
    // parted by two inner rules, the Line cell reads line[offset], and the table ends with a dash
    // rule and a blank line.
    std::string expected = "Call Stack Information:\r\n" + dash + "\r\n" +
                           "|Address         |Module|Unit |Class|Procedure/Method|Line |\r\n" + dash + "\r\n" +
                           pad("*Exception Thread: ID=7; Priority=Normal; Class=; [Main]") + "\r\n" + inner + "\r\n" +
                           "|0000000000000010|m     |u.cpp|     |f               |12[1]|\r\n" +
                           "|0000000000000020|m     |u.cpp|     |g               |3[1] |\r\n" + inner + "\r\n" + inner +
                           "\r\n" + pad("Running Thread: ID=8; Priority=Normal") + "\r\n" + inner + "\r\n" +
                           "|0000000000000030|m     |u.cpp|     |h               |4[1] |\r\n" + dash + "\r\n\r\n";
    EXPECT_EQ(t, expected);
}

namespace {

// A fake process: code bytes at fixed addresses, everything else unreadable.
struct FakeMemory {
    // Each key is a base address and its vector holds the bytes readable from there.
    std::map<uint64_t, std::vector<uint8_t>> blocks;
    MemoryReader reader() const {
        return [this](uint64_t a, void* out, size_t n) {
            // A read succeeds only when the whole range [a, a+n) lies inside one block. A read
            // that touches a gap or spans two blocks fails.
            for (const auto& [base, bytes] : blocks)
                if (a >= base && a + n <= base + bytes.size()) {
                    std::memcpy(out, bytes.data() + (a - base), n);
                    return true;
                }
            return false;
        };
    }
};

} // namespace

TEST(StackScan, CallPatternsAndCleanUp) {
    FakeMemory mem;
    // 0x400000: call rel32 to 0x400010; 0x400005: call rax; 0x400007: call [rip+0] (pointer at 0x40000d);
    // 0x40000d: 8 bytes of pointer; 0x400015: call [rbx+8]; 0x400018: plain bytes.
    mem.blocks[0x400000] = {0xE8, 0x0B, 0x00, 0x00, 0x00, 0xFF, 0xD0, 0xFF, 0x15, 0x00, 0x00, 0x00, 0x00,
                            0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0xFF, 0x53, 0x08, 0x90, 0x90};
    auto read = mem.reader();
    // IsReturnAddress checks whether the bytes just before the address form a call. 0x400005
    // follows the 5-byte E8 rel32, 0x400007 the 2-byte FF D0, 0x40000d the 6-byte FF 15 disp32,
    // and 0x400018 the 3-byte FF 53 08.
    EXPECT_TRUE(IsReturnAddress(0x400005, read));
    EXPECT_TRUE(IsReturnAddress(0x400007, read));
    EXPECT_TRUE(IsReturnAddress(0x40000d, read));
    EXPECT_TRUE(IsReturnAddress(0x400018, read));
    // 0x400019 follows a plain 0x90. 0x12345 lies in no block, so the read fails and the answer is
    // false.
    EXPECT_FALSE(IsReturnAddress(0x400019, read));
    EXPECT_FALSE(IsReturnAddress(0x12345, read));
    // FF with a register operand in ModRM: call [reg] (reg field 2) is a call, but not rm 4 (a
    // SIB byte would follow) nor rm 5 (rip-relative, a displacement would follow), nor jmp (reg 4).
    const struct {
        uint8_t ModRM;
        bool Call;
    } indirect[] = {{0x10, true}, {0x13, true}, {0x17, true}, {0x14, false}, {0x15, false}, {0x23, false}};
    // Each case sits in its own block, 0x100 apart from the next. The six 0x90 bytes in front keep
    // the longer call shapes readable but unmatched, so only the final FF and ModRM pair decides.
    for (size_t i = 0; i < std::size(indirect); ++i) {
        const uint64_t at = 0x500000 + 0x100 * i;
        mem.blocks[at] = {0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0xFF, indirect[i].ModRM};
        EXPECT_EQ(IsReturnAddress(at + 8, read), indirect[i].Call) << std::hex << int(indirect[i].ModRM);
    }

    // The lookup fills any address with a Kind 4 entry, naming 0x400005 "f" and every other
    // address "g".
    auto lookup = [](uint64_t a, TrivaneStackEntry& e) {
        e.Kind = 4;
        e.ModuleHandle = 0x400000;
        e.UnitName = "u.cpp";
        e.ProcedureName = a == 0x400005 ? "f" : "g";
        e.LineNumber = 10;
        e.LineOffset = 2;
    };
    // The same return address twice in a row: one shown entry.
    uint64_t words[] = {0x400005, 0x400005, 0x1234, 0x400018};
    StackScan scan;
    scan.Data = reinterpret_cast<const uint8_t*>(words);
    // Size counts bytes: four 8-byte words make 32.
    scan.Size = sizeof words;
    scan.ThreadID = 5;
    TTrivaneStackList list;
    GetCallStack(list, scan, read, lookup);
    // The first entry has Kind 0, which the lookup never sets, so it is not one of the scanned
    // frames. The two frames 0x400005 and 0x400018 follow it.
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.GetItem(0)->Kind, 0);
    EXPECT_EQ(list.GetItem(1)->Kind, 4);
    EXPECT_EQ(list.GetItem(2)->Address, 0x400018u);

    // No list grows past 1,025 entries.
    std::vector<uint64_t> many(2000);
    // Because the two addresses alternate, no word repeats its neighbour and none of the 2000 is
    // merged, so only the cap limits the list.
    for (size_t i = 0; i < many.size(); ++i) many[i] = i % 2 ? 0x400005 : 0x400018;
    scan.Data = reinterpret_cast<const uint8_t*>(many.data());
    scan.Size = many.size() * 8;
    TTrivaneStackList big;
    GetCallStack(big, scan, read, lookup);
    EXPECT_EQ(big.Count(), 1025u);
}

TEST(StackScan, FiltersAndTexts) {
    // Bit 0 adds row kind 2, and bit 1 adds kind 3 only when bit 0 is also set. Kind 4 is always
    // there.
    EXPECT_EQ(GetCallStackRowFilter(0), (std::set<int>{4}));
    EXPECT_EQ(GetCallStackRowFilter(1), (std::set<int>{2, 4}));
    EXPECT_EQ(GetCallStackRowFilter(3), (std::set<int>{2, 3, 4}));
    // Unit rows only beside procedure rows; the thread bits (2, 3) choose no rows.
    EXPECT_EQ(GetCallStackRowFilter(2), (std::set<int>{4}));
    EXPECT_EQ(GetCallStackRowFilter(12), (std::set<int>{4}));
    EXPECT_EQ(GetCallStackRowFilter(15), (std::set<int>{2, 3, 4}));
    // Addresses 64 apart count as close; 65 apart do not.
    EXPECT_TRUE(AddressesAreClose(100, 164));
    EXPECT_FALSE(AddressesAreClose(100, 165));
    TrivaneStackEntry e;
    e.UnitName = "printUnit.cpp";
    e.ClassName = "Printer";
    e.ProcedureName = "draw";
    e.LineNumber = 12;
    EXPECT_EQ(GetLocationText(e), "printUnit.Printer.draw (Line=12)");
    e.LineNumber = 1;
    EXPECT_EQ(GetLocationText(e), "printUnit.Printer.draw");
}

TEST(Collectors, Formats) {
    // Each octet is zero-padded to three digits, most significant byte first: 0xC0A80105 gives
    // 192, 168, 1 and 5.
    EXPECT_EQ(PaddedIPv4(0xC0A80105), "192.168.001.005");
    EXPECT_EQ(PaddedIPv4(0), "000.000.000.000");
    // 1610612736 bytes is 1.5 × 2^30. A whole number shows no fraction, so 3221225472 gives "3
    // Gb", while 1342177280 shows two decimals, "1.25".
    EXPECT_EQ(SizeInGb(1610612736ull), "1.5 Gb");
    EXPECT_EQ(SizeInGb(3221225472ull), "3 Gb");
    EXPECT_EQ(SizeInGb(1342177280ull), "1.25 Gb");
    EXPECT_EQ(SizeInMb(8589934592ull), "8192 Mb");
    // Sizes round to the nearest 2^20 bytes. 2 MiB plus 524287 bytes is one byte short of half, so
    // it gives 2.
    EXPECT_EQ(SizeInMb(3 * 1048576ull - 1), "3 Mb"); // rounded, not cut
    EXPECT_EQ(SizeInMb(2 * 1048576ull + 524287), "2 Mb");
    // MemAvailable is read in kB and multiplied by 1024, so 2048 kB gives 2097152. Without that
    // line the fallback argument, 7, comes back.
    EXPECT_EQ(AvailableMemory("MemTotal: 16 kB\nMemFree: 4 kB\nMemAvailable:    2048 kB\n", 7), 2097152u);
    EXPECT_EQ(AvailableMemory("MemTotal: 16 kB\n", 7), 7u);
    // A full stop is added unless the message already ends in one. An empty message gives a fixed
    // text.
    EXPECT_EQ(FormatExceptionMessage("boom"), "boom.");
    EXPECT_EQ(FormatExceptionMessage("done."), "done.");
    // A sentence that ends already, in either script, gets no second stop.
    for (const char* ended : {"余额不足。", "余额不足！", "真的吗？", "Stop!", "Why?", "等等…"})
        EXPECT_EQ(FormatExceptionMessage(ended), ended);
    EXPECT_EQ(FormatExceptionMessage("余额不足"), "余额不足.");
    EXPECT_EQ(FormatExceptionMessage(""), "Unknown error message.");
    // Each capability name is padded to 31 characters, "CAP_CHOWN" plus 22 spaces, and followed by
    // " - ON" or " - OFF". A mask of 1 turns CAP_CHOWN on.
    std::string priv = PrivilegesText(0);
    EXPECT_EQ(priv.substr(0, priv.find("\r\n")), std::string("CAP_CHOWN") + std::string(22, ' ') + " - OFF");
    EXPECT_NE(PrivilegesText(1).find("CAP_CHOWN                       - ON\r\n"), std::string::npos);
}

TEST(ReportNetwork, GatewayAndNameServersFromTheSystemFiles) {
    const std::string routes = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
                               "eth0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
                               "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
    // The route table writes addresses as little-endian hex. Gateway 0102A8C0, on the eth0 row
    // whose destination is 00000000, reads as 192.168.2.1. The first eth0 row has another
    // destination and is not used.
    EXPECT_EQ(qm::crash::PaddedIPv4(qm::crash::DefaultGateway(routes, "eth0")), "192.168.002.001");
    // An interface without a default route, or an empty table, gives 0.
    EXPECT_EQ(qm::crash::DefaultGateway(routes, "lo"), 0u);
    EXPECT_EQ(qm::crash::DefaultGateway("", "eth0"), 0u);
    // Only nameserver lines holding an IPv4 address count, in file order. The comment, the search
    // line, "::1" and "bad" are skipped.
    const auto servers = qm::crash::NameServers("# comment\nsearch example.org\nnameserver 10.0.0.53\n"
                                                "nameserver ::1\nnameserver 8.8.4.4\nnameserver bad\n");
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(qm::crash::PaddedIPv4(servers[0]), "010.000.000.053");
    EXPECT_EQ(qm::crash::PaddedIPv4(servers[1]), "008.008.004.004");
}

TEST(ReportPrinter, DefaultDestinationOfThePrintSystemFiles) {
    // A "Default" line names the printer up to the "/" that follows it. A "<DefaultPrinter name>"
    // block also names it. A plain "<Printer>" block, or empty text, gives "".
    EXPECT_EQ(qm::crash::DefaultPrinterIn("Dest other\nDefault Office_Laser/duplex sides=two-sided\n"), "Office_Laser");
    EXPECT_EQ(qm::crash::DefaultPrinterIn("# conf\n<DefaultPrinter Counter>\nInfo x\n</DefaultPrinter>\n"), "Counter");
    EXPECT_EQ(qm::crash::DefaultPrinterIn("Dest other\n<Printer P>\n"), "");
    EXPECT_EQ(qm::crash::DefaultPrinterIn(""), "");
}

TEST(ReportNetwork, DhcpLeasesOfTheClientsState) {
    qmtest::TempDir none;
    // No client state at all gives no value, which is kept apart from the empty set below.
    EXPECT_FALSE(qm::crash::DhcpLeaseInterfaces(none.str()).has_value()) << "no DHCP client state at all";

    qmtest::TempDir root;
    // Leases of both clients are found under the given root. The eth0 interface is read from
    // inside the dhclient lease and wlp2s0 from the end of the other lease file's name. The
    // DUID-only file, the .lease6 file and the state file add no interface.
    root.write("var/lib/dhcp/dhclient.eth0.leases",
               "lease {\n  interface \"eth0\";\n  fixed-address 10.0.0.5;\n}\nlease {\n  interface \"eth0\";\n}\n");
    root.write("var/lib/dhcp/dhclient6.leases", "default-duid \"x\";\n");
    root.write("var/lib/NetworkManager/internal-0f2c5a4e-1b2c-4d3e-8f90-a1b2c3d4e5f6-wlp2s0.lease", "ADDRESS=1\n");
    root.write("var/lib/NetworkManager/internal-0f2c5a4e-1b2c-4d3e-8f90-a1b2c3d4e5f6-br-lan.lease6", "ADDRESS=1\n");
    root.write("var/lib/NetworkManager/NetworkManager.state", "[main]\n");
    auto found = qm::crash::DhcpLeaseInterfaces(root.str());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, (std::set<std::string>{"eth0", "wlp2s0"}));

    qmtest::TempDir empty;
    // An existing but empty NetworkManager folder still counts as client state: a value with no
    // interfaces.
    std::filesystem::create_directories(empty.path() / "var/lib/NetworkManager");
    auto nothing = qm::crash::DhcpLeaseInterfaces(empty.str());
    ASSERT_TRUE(nothing.has_value());
    EXPECT_TRUE(nothing->empty());

    // Both texts are padded to 16 characters.
    EXPECT_EQ(qm::crash::DhcpStateText(true), "ON              ");
    EXPECT_EQ(qm::crash::DhcpStateText(false), "OFF             ");
}

TEST(ReportComputer, VideoCardFromTheDrmClassFolder) {
    qmtest::TempDir sys;
    const auto drm = sys.path() / "class/drm";
    // The connector folder card0-HDMI-A-1 sits beside card0. The IDs come from card0/device, shown
    // without "0x" and in upper case. The driver name is the folder that the driver link points
    // to.
    sys.write("class/drm/card0-HDMI-A-1/status", "connected\n");
    sys.write("class/drm/card0/device/vendor", "0x8086\n");
    sys.write("class/drm/card0/device/device", "0x46a6\n");
    sys.write("bus/pci/drivers/i915/bind", "");
    std::filesystem::create_directory_symlink(sys.path() / "bus/pci/drivers/i915", drm / "card0/device/driver");
    EXPECT_EQ(qm::crash::VideoCardText(drm.string()), "8086:46A6 (driver i915)");

    // The driver's version and the card's own memory when the kernel tells them.
    sys.write("module/i915/version", "1.6.0\n");
    sys.write("class/drm/card0/device/mem_info_vram_total", "268435456\n");
    EXPECT_EQ(qm::crash::VideoCardText(drm.string()), "8086:46A6 (driver i915 1.6.0 - RAM 256 MB)");

    qmtest::TempDir empty;
    // An empty folder or a missing one gives an empty text.
    EXPECT_EQ(qm::crash::VideoCardText(empty.str()), "");
    EXPECT_EQ(qm::crash::VideoCardText(empty.str() + "/missing"), "");
}

TEST(ReportFlow, ErrorCountLimitWithinTheTimeWindow) {
    struct Case {
        int32_t Limit, WindowMinutes;
        std::vector<int64_t> Times;
        std::vector<bool> Reached;
    };
    // Times are in seconds and the window in minutes. With limit 3, the third error at 20 s
    // reaches it. At 61 s the error at 0 is over 60 s old, so only two remain, and 70 s makes
    // three again.
    const Case cases[] = {
        {3, 1, {0, 10, 20, 30}, {false, false, true, true}},
        {3, 1, {0, 50, 61, 70}, {false, false, false, true}}, // the oldest of three fell out of the minute
        {1, 1, {5, 500}, {true, true}},
        {2, 0, {7, 7, 8}, {false, true, false}},
        {0, 1, {1, 2, 3}, {false, false, false}}, // no limit: never
    };
    for (const Case& c : cases) {
        // A fresh deque per case carries the recent times from call to call.
        std::deque<int64_t> times;
        for (size_t i = 0; i < c.Times.size(); ++i)
            EXPECT_EQ(qm::crash::ErrorCountLimitReached(times, c.Times[i], c.Limit, c.WindowMinutes), c.Reached[i])
                << "limit " << c.Limit << " at " << i;
        // The deque never holds more times than the limit, or one when the limit is 0.
        EXPECT_LE(times.size(), static_cast<size_t>(std::max(c.Limit, 1)));
    }
}

// The sections after the call stack in the XML copy: found by their shape whatever their titles
// say, empty when the report left them out, and the newer ones only from version 6.0 on.
TEST(LogFile, XMLTailSectionsByShapeAndVersion) {
    const std::string callStack = "Call Stack Information:\r\n-------\r\n|Address|\r\n-------\r\n\r\n";
    // The module title is not English, so only the caption row and rules mark this section.
    const std::string modules = "模块:\r\n------\r\n|Handle|Name|Description|Version|Size|Modified|Path|\r\n------\r\n"
                                "|0000000000400000|qilmora|||1234|2026-01-02 03:04:05|/opt/q|\r\n------\r\n\r\n";
    const std::string processes = "Processes Information:\r\n-----\r\n|ID|Name|Description|Version|Memory|Priority|"
                                  "Threads|Path|\r\n-----\r\n|7|init|||12|Normal|1|/sbin|\r\n-----\r\n\r\n";
    const std::string listing = "Assembler Information:\r\n-----\r\n; main (Line=3 - Offset=0)\r\n; ----\r\n"
                                "0000000000401000  mov     eax, 1    ; <-- EXCEPTION\r\n\r\n";
    const std::string cpu = "Registers:\r\n-----------------------------\r\n"
                            "RAX: 0000000000000001   RDI: ????????????????\r\n\r\n"
                            "Stack:                               Memory Dump:\r\n"
                            "----------------------------------   -----\r\n"
                            "00007FFC00000000: 0000000000401005   0000000000401000: "
                            "B8 01 00 00 00 C3 90 90 90 90 90 90 90 90 90 41  ...............A\r\n";
    // Each call builds a one-report log with the given version in its header line and returns its
    // XML.
    auto xmlOf = [](const std::string& version, const std::string& tail) {
        qm::crash::TLogFile log("");
        log.AddReport("TrivaneLog " + version + "\r\n\r\nException:\r\n---\r\n  2.1 Type: E\r\n\r\n" + tail, -1);
        return log.GetXML();
    };
    const std::string full = xmlOf("6.0.24", callStack + modules + processes + listing + cpu);
    // Empty cells become empty attributes. A listing line that starts with ";" gives a Line with
    // only a Comment, and a code line splits into address, command without trailing spaces, and
    // the escaped comment. Stack and dump columns on one text line give two separate Line
    // elements.
    for (const char* part :
         {"<Module Handle=\"0000000000400000\" Name=\"qilmora\" Description=\"\" Version=\"\" Size=\"1234\" "
          "Modified=\"2026-01-02 03:04:05\" Path=\"/opt/q\"/>",
          "<Process ID=\"7\" Name=\"init\" Description=\"\" Version=\"\" Memory=\"12\" Priority=\"Normal\" "
          "Threads=\"1\" Path=\"/sbin\"/>",
          "<Line Address=\"\" Command=\"\" Comment=\"main (Line=3 - Offset=0)\"/>",
          "<Line Address=\"0000000000401000\" Command=\"mov     eax, 1\" Comment=\"&#060;-- EXCEPTION\"/>",
          "<Registers RAX=\"0000000000000001\" RDI=\"????????????????\"/>",
          "<Line Address=\"00007FFC00000000\" Value=\"0000000000401005\"/>",
          "<Line Address=\"0000000000401000\" Bytes=\"B8 01 00 00 00 C3 90 90 90 90 90 90 90 90 90 41\" "
          "Chars=\"...............A\"/>"})
        EXPECT_NE(full.find(part), std::string::npos) << part << "\n" << full;
    // The caption row itself is not turned into a module.
    EXPECT_EQ(full.find("<Module Handle=\"Handle\""), std::string::npos) << "the caption row is no module";

    // Tables and listing left out (log set bits 4 and 5 clear): empty elements.
    const std::string bare = xmlOf("6.0.24", callStack + "Modules Information:\r\n--------------------\r\n\r\n" +
                                                 "Processes Information:\r\n----------------------\r\n\r\n" +
                                                 "Assembler Information:\r\n-----------------------\r\n\r\n" +
                                                 "Registers:\r\n----------\r\n\r\n");
    for (const char* part : {"<Modules/>", "<Processes/>", "<Assembler/>", "<CPU/>"})
        EXPECT_NE(bare.find(part), std::string::npos) << part << "\n" << bare;

    // Below 6.0 the module table is still converted, but no process, listing or CPU element is
    // written.
    const std::string old = xmlOf("5.1.0", callStack + modules + processes + listing + cpu);
    EXPECT_NE(old.find("<Module Handle=\"0000000000400000\""), std::string::npos);
    for (const char* part : {"<Processes", "<Assembler", "<CPU"}) EXPECT_EQ(old.find(part), std::string::npos) << part;
}
