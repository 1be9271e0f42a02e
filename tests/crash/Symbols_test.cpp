#include "crash/core/ModuleData.h"
#include "crash/core/Options.h"
#include "crash/core/Symbols.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/mman.h>

using namespace qm::crash;

TEST(Symbols, BinarySearch) {
    std::vector<int> v{10, 20, 30};
    auto less = [](int a, int b) { return a < b; };
    EXPECT_EQ(BinarySearch(v, false, 20, less), 1);
    EXPECT_EQ(BinarySearch(v, true, 25, less), 1);
    EXPECT_EQ(BinarySearch(v, false, 25, less), -1);
    EXPECT_EQ(BinarySearch(v, true, 5, less), -1);
    EXPECT_EQ(BinarySearch(v, true, 35, less), 2);
}

TEST(Symbols, SplitNames) {
    struct Row {
        const char* in;
        const char* cls;
        const char* proc;
    };
    const Row rows[] = {{"qm::crash::Foo::bar(int) const", "qm::crash::Foo", "bar"},
                        {"plain", "", "plain"},
                        {"int ns::twice<int>(int)", "ns", "twice<int>"},
                        {"std::vector<std::pair<int, int>, std::allocator<std::pair<int, int> > >::push_back(int&&)",
                         "std::vector<std::pair<int, int>, std::allocator<std::pair<int, int> > >", "push_back"},
                        {"ns::C::operator()(int)", "ns::C", "operator()"},
                        {"ns::C::operator<(ns::C const&) const", "ns::C", "operator<"},
                        {"(anonymous namespace)::probe()", "(anonymous namespace)", "probe"},
                        {"_GLOBAL__sub_I__ZN2qm5crash1xE", "", "Initialization"},
                        {"_GLOBAL__sub_D_main.cpp", "", "Finalization"}};
    for (const Row& r : rows) {
        std::string c, p;
        SplitProcedureName(r.in, c, p);
        EXPECT_EQ(c, r.cls) << r.in;
        EXPECT_EQ(p, r.proc) << r.in;
    }
    EXPECT_EQ(Demangle("_ZN2qm5crash3FooEv"), "qm::crash::Foo()");
    EXPECT_EQ(Demangle("main"), "main");
}

TEST(ModuleData, BlockAtTheFileEnd) {
    qmtest::TempDir dir;
    auto file = dir.write("module.bin", std::string(1000, 'x'));
    EXPECT_FALSE(HasModuleData(file.string()));
    DebugTable t;
    t.Procedures.push_back({0x1000, 0x40, t.AddString("ns::A::f(int)"), 10});
    t.Procedures.push_back({0x1040, 0x20, t.AddString("g()"), 20});
    uint32_t src = t.AddString("/src/a.cpp");
    t.Lines = {{0x1000, 10, src}, {0x1008, 11, src}, {0x1020, 12, src}, {0x1040, 0, src}, {0x1040, 21, src}};
    TTrivaneModuleOptions o("module.bin");
    o.Set(&ModuleOptionsData::EmailSubject, std::string("crash"));
    std::string opts;
    o.SaveToStream(opts);
    ASSERT_TRUE(AppendModuleData(file.string(), BuildModuleDataBlock(opts, t.Serialize(), 0x1122334455667788ull)));
    ASSERT_TRUE(HasModuleData(file.string()));
    EXPECT_EQ(GetModuleDataVersion(file.string()), 6002);
    // Appending again replaces the old block.
    ASSERT_TRUE(AppendModuleData(file.string(), BuildModuleDataBlock(opts, t.Serialize(), 0x1122334455667788ull)));
    auto block = ReadModuleData(file.string());
    ASSERT_TRUE(block);
    EXPECT_EQ(block->Value, 0x1122334455667788ull);
    TTrivaneModuleOptions back("m");
    back.LoadFromStream(block->Options);
    EXPECT_EQ(back.data().EmailSubject, "crash");
    // Start-up reads the options alone.
    const auto optionsOnly = ReadModuleData(file.string(), false);
    ASSERT_TRUE(optionsOnly);
    EXPECT_EQ(optionsOnly->Value, block->Value);
    EXPECT_EQ(optionsOnly->Options, block->Options);
    EXPECT_TRUE(optionsOnly->DebugTable.empty());
    auto table = DebugTable::Parse(block->DebugTable);
    ASSERT_TRUE(table);
    auto loc = table->Find(0x100C);
    ASSERT_TRUE(loc);
    EXPECT_EQ(loc->Procedure, "ns::A::f(int)");
    EXPECT_EQ(loc->Line, 11u);
    EXPECT_EQ(loc->File, "/src/a.cpp");
    loc = table->Find(0x1040); // the end of one sequence and the start of the next share it
    ASSERT_TRUE(loc);
    EXPECT_EQ(loc->Line, 21u);
    EXPECT_FALSE(table->Find(0x0FFF));
    EXPECT_FALSE(table->Find(0x1060));
    // New options keep the table as stored: the block is the one a fresh build of it gives.
    EXPECT_EQ(BuildModuleDataBlockPacked(opts, block->PackedDebugTable, 7),
              BuildModuleDataBlock(opts, t.Serialize(), 7));
    // The original bytes are left as they were once the block is removed.
    ASSERT_TRUE(RemoveModuleData(file.string()));
    EXPECT_EQ(qmtest::TempDir::read(file), std::string(1000, 'x'));

    // Stored version 601 reads as 6001; a damaged stream is no data.
    std::string raw = BuildModuleDataBlock(opts, t.Serialize());
    raw[0] = static_cast<char>(601 & 0xFF);
    raw[1] = static_cast<char>(601 >> 8);
    auto f2 = dir.write("v601.bin", "head" + raw);
    EXPECT_EQ(GetModuleDataVersion(f2.string()), 6001);
    raw[20] = static_cast<char>(raw[20] ^ 0x5A);
    auto f3 = dir.write("bad.bin", "head" + raw);
    EXPECT_TRUE(HasModuleData(f3.string()));
    EXPECT_FALSE(ReadModuleData(f3.string()));
    EXPECT_FALSE(DebugTable::Parse("QMDT\x01\x00\x00\x00"));
}

namespace {
__attribute__((noinline)) int lookedUp(int x) { return x * 2 + 1; }
} // namespace

TEST(Symbols, KindsForThisProgram) {
    TrivaneStackEntry e;
    // This test program carries no block: its DWARF answers (Debug build) or its symbols.
    ASSERT_TRUE(GetLocationInfo(reinterpret_cast<uint64_t>(&lookedUp) + 1, e, 7, true, 2));
    EXPECT_GE(e.Kind, 1);
    EXPECT_EQ(e.ThreadID, 7u);
    EXPECT_EQ(e.ExceptionThread, 1);
    EXPECT_NE(e.ModuleFileName.find("qm_crash_tests"), std::string::npos);
    if (e.Kind == 4) {
        EXPECT_EQ(e.UnitName, "Symbols_test.cpp");
        EXPECT_NE(e.ProcedureName.find("lookedUp"), std::string::npos);
    }
    void* anon = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_FALSE(GetLocationInfo(reinterpret_cast<uint64_t>(anon), e));
    EXPECT_EQ(e.Kind, 0);
    munmap(anon, 4096);
}
