// The dialogs' data read back from a report text, as the report helper has it.
#include "crash/core/LogFile.h"
#include "crash/core/Options.h"
#include "crash/ui/ReportDialogData.h"

#include <gtest/gtest.h>

using namespace qm::crash;

namespace {

// Builds a report table the way the parser expects it. Each column's width is the longest of its
// caption and cells. The rule line has one dash per character plus one per "|": widths 6 and 4
// give 6 + 4 + 3 = 13 dashes. Rows end in CRLF, and the table ends with a rule and a blank line.
// No row may have more cells than there are captions.
std::string Table(const std::string& title, const std::vector<std::string>& captions,
                  const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> w;
    for (const auto& c : captions) w.push_back(c.size());
    for (const auto& r : rows)
        for (size_t i = 0; i < r.size(); ++i) w[i] = std::max(w[i], r[i].size());
    size_t total = w.size() + 1;
    for (size_t x : w) total += x;
    auto row = [&](const std::vector<std::string>& r) {
        std::string s = "|";
        for (size_t i = 0; i < w.size(); ++i) s += r[i] + std::string(w[i] - r[i].size(), ' ') + "|";
        return s + "\r\n";
    };
    std::string out =
        title + ":\r\n" + std::string(total, '-') + "\r\n" + row(captions) + std::string(total, '-') + "\r\n";
    for (const auto& r : rows) out += row(r);
    return out + std::string(total, '-') + "\r\n\r\n";
}

} // namespace

// Assembles a full report from the real formatters (TLogItem for the general part,
// BuildCallStackText for the stack) plus hand-built tables, assembler and register text. It then
// checks how DialogDataFromReport splits that report into the dialogs' fields.
TEST(ReportDialogData, TablesAndSectionsOfAReport) {
    TTrivaneModuleOptions options;
    TTrivaneStackList list;
    // Every entry shares the same Kind, module and unit, and differs only in address, thread,
    // procedure and line.
    auto add = [&](uint64_t a, uint32_t tid, uint8_t kind, uint8_t exc, const char* proc, int line) {
        auto* e = list.Add();
        e->Address = a;
        e->ThreadID = tid;
        e->ThreadKind = kind;
        e->ExceptionThread = exc;
        e->Kind = 4;
        e->ModuleFileName = "/opt/q/qilmora";
        e->UnitName = "u.cpp";
        e->ProcedureName = proc;
        e->LineNumber = line;
        e->LineOffset = 2;
    };
    // A "|" inside a cell, at a place where a caption row has none.
    add(0x7F0000401000, 7, 1, 1, "operator|", 12);
    // Two frames of thread 7 and one of thread 8, so the stack yields two thread blocks.
    add(0x20, 7, 1, 0, "g", 0);
    add(0x30, 8, 2, 0, "h", 4);
    TLogItem general;
    general.AddSection("Application");
    general.AddField("Start Date", "2024-03-05", true);
    general.AddSection("Exception");
    general.AddField("Type", "EAccessViolation", true);
    general.AddField("Message", "first line\r\nsecond line", true);
    std::string generalText;
    general.FormatText(generalText);
    const std::string report =
        "TrivaneLog 6.0.24\r\n\r\n" + generalText + "\r\n\r\n" + BuildCallStackText(list, {4}, nullptr, {}) +
        Table("Modules Information", {"Handle", "Name", "Description", "Version", "Size", "Modified", "Path"},
              {{"0000555555554000", "qilmora", "", "", "2048000", "2024-03-05 10:00:00", "/opt/a|b"},
               {"00007F0000000000", "libc.so.6", "", "", "0", "", "/lib"}}) +
        Table("Processes Information",
              {"ID", "Name", "Description", "Version", "Memory", "Priority", "Threads", "Path"},
              {{"42", "qilmora", "", "", "10240", "Normal", "3", "/opt/q"}}) +
        "Assembler Information:\r\n-----------------------\r\n; u.cpp line 12\r\nmov eax, 1\r\n\r\n"
        "Registers:\r\n-----------------------------\r\nRAX: 0000000000000001";

    CrashDialogData d = DialogDataFromReport(report, options);
    // The general text runs up to the call stack, without the blank lines that separate the two.
    EXPECT_EQ(d.GeneralText, "TrivaneLog 6.0.24\r\n\r\n" + generalText);
    // CRLF inside the message becomes a plain LF.
    EXPECT_EQ(d.ExceptionMessage, "first line\nsecond line");
    // Five rows: a block for thread 7, its two frames, a block for thread 8 and its one frame.
    ASSERT_EQ(d.CallStack.size(), 5u);
    EXPECT_TRUE(d.CallStack[0].IsBlock);
    EXPECT_EQ(d.CallStack[0].Caption.rfind("*Exception Thread: ID=7", 0), 0u) << d.CallStack[0].Caption;
    EXPECT_EQ(d.CallStack[0].Data, 3);
    const std::array<std::string, 6> first{"7F0000401000", "qilmora", "u.cpp", "", "operator|", "12[2]"};
    EXPECT_EQ(d.CallStack[1].Texts, first);
    EXPECT_EQ(d.CallStack[2].Texts[0], "00000020");
    EXPECT_EQ(d.CallStack[2].Texts[5], "");
    EXPECT_TRUE(d.CallStack[3].IsBlock);
    EXPECT_EQ(d.CallStack[3].Data, 1);
    EXPECT_EQ(d.CallStack[4].Texts[4], "h");
    ASSERT_EQ(d.Modules.size(), 2u);
    EXPECT_EQ(d.Modules[0].Handle, "555555554000");
    // A size of 2048000 bytes is 2000 Kb. A size of 0 gives an empty cell, as FormatKBytes does.
    EXPECT_EQ(d.Modules[0].Size, "2000 Kb");
    // The "|" inside the last column's path survives the split.
    EXPECT_EQ(d.Modules[0].Path, "/opt/a|b");
    EXPECT_EQ(d.Modules[0].Image, 2);
    EXPECT_EQ(d.Modules[1].Size, "");
    EXPECT_EQ(d.Modules[1].Image, 0);
    ASSERT_EQ(d.Processes.size(), 1u);
    // The process memory of 10240 bytes shows as "10 Kb".
    EXPECT_EQ(d.Processes[0].Memory, "10 Kb");
    EXPECT_EQ(d.Processes[0].Threads, "3");
    // The assembler text stops before its trailing blank line; the register text runs to the end
    // of the report.
    EXPECT_EQ(d.AssemblerText, "Assembler Information:\r\n-----------------------\r\n; u.cpp line 12\r\nmov eax, 1");
    EXPECT_EQ(d.CPUText, "Registers:\r\n-----------------------------\r\nRAX: 0000000000000001");
}

TEST(ReportDialogData, MissingPartsStayEmpty) {
    TTrivaneModuleOptions options;
    // No call stack: all of it is general text; lists switched off: titles without tables.
    CrashDialogData d = DialogDataFromReport("TrivaneLog 6.0.24\r\n\r\nApplication:\r\n---\r\n  1.1 A: b", options);
    EXPECT_EQ(d.GeneralText, "TrivaneLog 6.0.24\r\n\r\nApplication:\r\n---\r\n  1.1 A: b");
    EXPECT_TRUE(d.CallStack.empty());
    EXPECT_EQ(d.ExceptionMessage, "");
    // Here each list title is followed only by its rule, with no caption row or rows.
    d = DialogDataFromReport(
        "G\r\n\r\nCall Stack Information:\r\n------\r\n\r\nModules Information:\r\n--------\r\n\r\n"
        "Processes Information:\r\n-------\r\n\r\n",
        options);
    // The general text ends where the call stack title begins, even when the stack is empty.
    EXPECT_EQ(d.GeneralText, "G");
    EXPECT_TRUE(d.CallStack.empty() && d.Modules.empty() && d.Processes.empty());
    EXPECT_TRUE(d.AssemblerText.empty() && d.CPUText.empty());
}
