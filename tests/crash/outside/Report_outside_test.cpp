// The report's XML copy read by python's ElementTree, and the instruction listing's instruction
// starts against objdump.
#include "crash/core/CallStack.h"
#include "crash/core/LogFile.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/TempDir.h"
#include "tests/crash/outside/Outside.h"

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

using namespace qm::crash;
using crashtest::Shell;

// Checks crash report output against outside readers. The first two tests save a report's XML copy
// with TLogFile::SaveXMLToFile and run a Python script that parses it with ElementTree and prints
// chosen tags and attributes; the assertions then search that printed text. The first test builds
// its report by hand, and the second uses the log the crash fixture leaves when run with its null
// argument. The third test lists instructions from a local function's address in this process's
// memory. It requires each listed instruction start at or after that address to also be an
// instruction start in objdump's disassembly of the same bytes. Each test first passes its outside
// tool's command line to REQUIRE_TOOL.
TEST(ReportOutside, XMLCopyParsesWithChineseIntact) {
    REQUIRE_TOOL("/usr/bin/python3 -c 'import xml.etree.ElementTree'");
    TLogItem item;
    item.AddSection("Exception");
    item.AddField("Type", "std::runtime_error", true);
    // The value mixes Chinese text with <, & and double quotes, so the XML copy has to escape them
    // and ElementTree has to hand back the same string.
    item.AddField("Message", "金额<大写> & \"支票\"", true);
    // A CR LF inside a value must come back as characters: the script prints the Note line with
    // repr, so the expected text shows \r\n within the value and None for Unit and Number.
    item.AddField("Note", "第一行\r\nk: v", true);
    std::string general;
    item.FormatText(general);
    TTrivaneStackList list;
    auto* e = list.Add();
    e->Kind = 4;
    e->Address = 0x401000;
    e->ThreadID = 42;
    e->ThreadKind = 1;
    // The script reads this entry back from CallStack/ExceptionThread and expects ID 42 with
    // MainThread False.
    e->ExceptionThread = 1;
    e->ModuleFileName = "qilmora";
    e->UnitName = "打印.cpp";
    e->ProcedureName = "draw";
    e->LineNumber = 12;
    // The report text is a "TrivaneLog 6.0.24" header, a blank line, the general section, a blank
    // line and the call stack text; the script expects 6.0.24 back from the Log element's Version
    // attribute.
    std::string report =
        "TrivaneLog 6.0.24\r\n\r\n" + general + "\r\n\r\n" + BuildCallStackText(list, {4}, nullptr, {});
    qmtest::TempDir dir;
    TLogFile log(dir.str() + "/x.tvf");
    log.AddReport(report, -1);
    const std::string xml = dir.str() + "/x.xml";
    ASSERT_TRUE(log.SaveXMLToFile(xml));
    // Every Line element is printed as a repr tuple of Label, Value, Unit and Number, with missing
    // attributes as None, so a field line and a call stack line can each be matched by one exact
    // tuple.
    const std::string script = "import sys, xml.etree.ElementTree as ET\n"
                               "r = ET.parse(sys.argv[1]).getroot()\n"
                               "log = r.find('Log')\n"
                               "print(log.get('Version'))\n"
                               "for l in log.iter('Line'):\n"
                               "    print(repr((l.get('Label'), l.get('Value'), l.get('Unit'), l.get('Number'))))\n"
                               "t = log.find('CallStack/ExceptionThread')\n"
                               "print(t.get('ID'), t.get('MainThread'))\n";
    dir.write("read.py", script);
    int rc = -1;
    // stderr is folded into out, so a Python traceback appears in the failure message.
    std::string out = Shell("/usr/bin/python3 '" + dir.str() + "/read.py' '" + xml + "' 2>&1", &rc);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("6.0.24\n"), std::string::npos) << out;
    EXPECT_NE(out.find("金额<大写> & \"支票\""), std::string::npos) << out;
    EXPECT_NE(out.find("('Note', '第一行\\r\\nk: v', None, None)"), std::string::npos) << out;
    EXPECT_NE(out.find("(None, None, '打印.cpp', '12')"), std::string::npos) << out;
    EXPECT_NE(out.find("42 False"), std::string::npos) << out;
}

// A real report (the fixture's null write: modules, processes, listing and registers) copied to
// XML: every section is there with the values of the text.
TEST(ReportOutside, XMLCopyHoldsModulesProcessesListingAndRegisters) {
    REQUIRE_TOOL("/usr/bin/python3 -c 'import xml.etree.ElementTree'");
    qmtest::TempDir dir;
    int rc = -1;
    // The fixture runs in dir with TMPDIR pointing there, so its log file lands in dir; its exit
    // status is not checked, only the log it leaves.
    Shell("cd '" + dir.str() + "' && env -u UBSAN_OPTIONS TMPDIR='" + dir.str() +
              "' QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=" + qmtest::kCrashAsanOptions +
              " '" QM_CRASH_FIXTURE "' null '" + dir.str() + "' >/dev/null 2>&1",
          &rc);
    TLogFile log(dir.str() + "/qm_crash_fixture.tvf");
    ASSERT_EQ(log.Count(), 1);
    const std::string xml = dir.str() + "/x.xml";
    ASSERT_TRUE(log.SaveXMLToFile(xml));
    // The script prints Log's child tags in order, then one labelled line per check. It looks for
    // the fixture's own module with a 16-character Handle and for processes with numeric IDs. It
    // needs exactly one Assembler line marked as the exception, with a 16-character Address and a
    // Command. The register attributes must be exactly the 18 listed names, with RIP equal to that
    // line's Address. Last come the stack and memory dump line counts, with 16 bytes and 16
    // characters per dump line.
    const std::string script =
        "import sys, xml.etree.ElementTree as ET\n"
        "log = ET.parse(sys.argv[1]).getroot().find('Log')\n"
        "print([e.tag for e in log])\n"
        "mods = log.findall('Modules/Module')\n"
        "print('module', any(m.get('Name') == 'qm_crash_fixture' and len(m.get('Handle')) == 16 for m in mods))\n"
        "print('process', len(log.findall('Processes/Process')) > 0, "
        "all(p.get('ID').isdigit() for p in log.findall('Processes/Process')))\n"
        "asm = log.findall('Assembler/Line')\n"
        "x = [l for l in asm if l.get('Comment') == '<-- EXCEPTION']\n"
        "print('exception', len(x), len(x[0].get('Address')) if x else 0, bool(x and x[0].get('Command')))\n"
        "r = log.find('CPU/Registers')\n"
        "print('registers', sorted(r.attrib) == sorted(['RAX','RBX','RCX','RDX','RBP','RDI','RSI','RSP','RIP','R8',"
        "'R9','R10','R11','R12','R13','R14','R15','EFL']), r.get('RIP') == (x[0].get('Address') if x else None))\n"
        "st = log.findall('CPU/Stack/Line')\n"
        "md = log.findall('CPU/MemoryDump/Line')\n"
        "print('dump', len(st), len(md), all(len(l.get('Bytes').split()) == 16 and len(l.get('Chars')) == 16 "
        "for l in md))\n";
    dir.write("read.py", script);
    std::string out = Shell("/usr/bin/python3 '" + dir.str() + "/read.py' '" + xml + "' 2>&1", &rc);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("['General', 'CallStack', 'Modules', 'Processes', 'Assembler', 'CPU']"), std::string::npos)
        << out;
    EXPECT_NE(out.find("module True"), std::string::npos) << out;
    EXPECT_NE(out.find("process True True"), std::string::npos) << out;
    EXPECT_NE(out.find("exception 1 16 True"), std::string::npos) << out;
    EXPECT_NE(out.find("registers True True"), std::string::npos) << out;
    EXPECT_NE(out.find("dump 16 16 True"), std::string::npos) << out;
}

namespace {
// Without the sanitizer's signature before the function: four bytes of data whose value moves with
// the build's layout, which each decoder reads on in its own way until they meet again.
#if defined(__clang__)
#define QM_NO_FUNCTION_SIGNATURE __attribute__((no_sanitize("function")))
#else
#define QM_NO_FUNCTION_SIGNATURE
#endif
// noinline gives the function its own address to list from; the volatile x keeps the loop's work
// in the body, so the listing has several instructions to compare.
QM_NO_FUNCTION_SIGNATURE __attribute__((noinline)) int listingSubject(int a, int b) {
    volatile int x = a * 3;
    for (int i = 0; i < b; ++i) x = x + i * a;
    return x;
}
} // namespace

TEST(ReportOutside, ListingStartsMatchObjdump) {
    REQUIRE_TOOL("objdump --version");
    // With a=2 and b=3, x starts at 6 and adds 0, 2 and 4, so the call returns 12.
    EXPECT_GT(listingSubject(2, 3), 0);
    const uint64_t at = reinterpret_cast<uint64_t>(&listingSubject);
    // The listing treats the function's start as the faulting address and reads this process's own
    // memory.
    const std::string listing = BuildInstructionListing(at, OwnMemoryReader(), nullptr);
    ASSERT_FALSE(listing.empty());
    std::set<uint64_t> ours;
    bool exceptionMarked = false;
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        // Only lines that start with a hex digit and are at least 18 characters long are
        // instruction lines; their first 16 characters are the address.
        if (line.size() < 18 || !std::isxdigit(static_cast<unsigned char>(line[0]))) continue;
        uint64_t a = std::stoull(line.substr(0, 16), nullptr, 16);
        if (a == at) exceptionMarked = line.find("<-- EXCEPTION") != std::string::npos;
        // Starts before the function are left out, since objdump is given only the bytes from its
        // start on.
        if (a >= at) ours.insert(a);
    }
    EXPECT_TRUE(exceptionMarked) << listing;
    ASSERT_GE(ours.size(), 3u) << listing;
    qmtest::TempDir dir;
    const std::string bin = dir.str() + "/code.bin";
    std::string bytes(160, '\0');
    ASSERT_TRUE(OwnMemoryReader()(at, bytes.data(), bytes.size()));
    std::ofstream(bin, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    char vma[32];
    std::snprintf(vma, sizeof vma, "0x%llx", static_cast<unsigned long long>(at));
    // The bytes are disassembled raw as x86-64, with --adjust-vma so objdump prints the same
    // addresses the listing uses.
    std::string dump = Shell("objdump -D -b binary -m i386:x86-64 --adjust-vma=" + std::string(vma) + " '" + bin + "'");
    std::set<uint64_t> theirs;
    std::istringstream d(dump);
    while (std::getline(d, line)) {
        // Instruction lines carry "address:\t"; any other line with that mark whose prefix is not
        // hex makes stoull throw and is skipped.
        size_t colon = line.find(":\t");
        if (colon == std::string::npos) continue;
        try {
            theirs.insert(std::stoull(line.substr(0, colon), nullptr, 16));
        } catch (...) {}
    }
    // The check goes one way: objdump decodes all 160 bytes, which can reach past the listing's
    // last line.
    for (uint64_t a : ours) EXPECT_TRUE(theirs.count(a)) << std::hex << a << "\n" << listing << dump;
}
