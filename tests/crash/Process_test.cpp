/*
 * Exercises the crash component's process and module helpers against the running test process
 * itself. It covers the text formatting helpers, priority classes mapped from nice values, and the
 * file helpers on a temporary folder. It also checks the process and loaded-module lists, which
 * must be sorted and must contain this process and its libraries. The restart path runs in a
 * forked child, and module records take their options from a data block appended to a file.
 * Several expectations compare results with getpid, getppid, dlsym and the live thread count.
 */
#include "crash/core/CoreHelpers.h"
#include "crash/core/ModuleData.h"
#include "crash/core/Options.h"
#include "crash/core/Process.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace qm::crash;

// Sizes round to the nearest kilobyte with halves going to the even neighbour: 1536 gives 1.5 and
// then 2, 2560 gives 2.5 and then 2, and 3584 gives 3.5 and then 4. Zero gives an empty string,
// not "0 Kb".
TEST(ProcessHelpers, TextHelpers) {
    EXPECT_EQ(FormatKBytes(1536), "2 Kb");
    EXPECT_EQ(FormatKBytes(2560), "2 Kb");
    EXPECT_EQ(FormatKBytes(3584), "4 Kb");
    EXPECT_EQ(FormatKBytes(0), "");
    // Only a third version component is replaced by x; a two-part version is returned unchanged.
    EXPECT_EQ(VersionFamilyMask("6.0.24"), "6.0.x");
    EXPECT_EQ(VersionFamilyMask("6.0"), "6.0");
    EXPECT_EQ(NumberOrUnknown(0), "??");
    EXPECT_EQ(NumberOrUnknown(12), "12");
    EXPECT_EQ(ExtractFolder("/usr/lib/x.so"), "/usr/lib");
    // A file directly under the root keeps "/" as its folder rather than an empty string.
    EXPECT_EQ(ExtractFolder("/x"), "/");
    struct Row {
        int p;
        const char* s;
    };
    // An unknown class such as 7 maps to an empty string.
    for (const Row& r : {Row{kPriorityNormal, "Normal"},
                         {kPriorityLow, "Low"},
                         {kPriorityHigh, "High"},
                         {kPriorityRealTime, "Real-Time"},
                         {kPriorityBelowNormal, "Below-Normal"},
                         {kPriorityAboveNormal, "Above-Normal"},
                         {7, ""}})
        EXPECT_EQ(PriorityClassToStr(r.p), r.s);
    // With a zero second argument the nice value picks the class: 0 is Normal, 5 is Below-Normal,
    // 19 is Low, -5 is Above-Normal and -20 is High. A nonzero second argument gives Real-Time.
    EXPECT_EQ(PriorityClassFromNice(0, 0), kPriorityNormal);
    EXPECT_EQ(PriorityClassFromNice(19, 0), kPriorityLow);
    EXPECT_EQ(PriorityClassFromNice(5, 0), kPriorityBelowNormal);
    EXPECT_EQ(PriorityClassFromNice(-5, 0), kPriorityAboveNormal);
    EXPECT_EQ(PriorityClassFromNice(-20, 0), kPriorityHigh);
    EXPECT_EQ(PriorityClassFromNice(0, 10), kPriorityRealTime);

    qmtest::TempDir dir;
    auto f = dir.write("f.bin", std::string(300, 'a'));
    // A missing file reports size 0 instead of failing.
    EXPECT_EQ(GetFileSizeByName(f.string()), 300u);
    EXPECT_EQ(GetFileSizeByName((dir.path() / "none").string()), 0u);
    // The file is made read-only, yet ForceDeleteFile still removes it. The second call returns
    // false because the file is gone.
    chmod(f.c_str(), 0400);
    EXPECT_TRUE(ForceDeleteFile(f.string()));
    EXPECT_FALSE(ForceDeleteFile(f.string()));
    std::string d, v;
    // A plain file carries no version text.
    GetFileVersionText(f.string(), d, v);
    EXPECT_EQ(v, "");
}

TEST(ProcessHelpers, ProcessesList) {
    TTrivaneProcessesList list;
    BuildProcessesList(list);
    // The list is strictly ascending by ProcessID, so it holds no duplicate IDs.
    ASSERT_GT(list.Count(), 1u);
    for (size_t i = 1; i < list.Count(); ++i) EXPECT_LT(list.GetItem(i - 1)->ProcessID, list.GetItem(i)->ProcessID);
    const TTrivaneProcessInfo* self = nullptr;
    for (const auto& p : list)
        if (p->ProcessID == static_cast<uint32_t>(getpid())) self = p.get();
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->FileName, GetApplicationFileName());
    EXPECT_GT(self->MemoryUsage, 0u);
    EXPECT_GE(self->ThreadCount, 1u);
    EXPECT_FALSE(PriorityClassToStr(self->PriorityClass).empty());
    EXPECT_EQ(GetParentProcessID(), static_cast<int>(getppid()));

    // The new thread sleeps 200 ms, so it is still alive when the count is taken again.
    int before = CurrentThreadCount();
    std::thread t([] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
    EXPECT_EQ(CurrentThreadCount(), before + 1);
    t.join();
}

TEST(ProcessHelpers, ModulesList) {
    TTrivaneModulesList list;
    RefreshModulesList(list);
    ASSERT_GT(list.Count(), 2u);
    // Modules are kept strictly ascending by Handle.
    for (size_t i = 1; i < list.Count(); ++i) EXPECT_LT(list.GetItem(i - 1)->Handle, list.GetItem(i)->Handle);
    size_t count = list.Count();
    // A second refresh merges into the list instead of appending the same modules again.
    RefreshModulesList(list); // nothing new
    EXPECT_EQ(list.Count(), count);
    // The module of a C library function and of this program.
    auto* libc = GetModuleOptionsByAddress(list, reinterpret_cast<uint64_t>(dlsym(RTLD_DEFAULT, "abort")));
    ASSERT_NE(libc, nullptr);
    EXPECT_NE(libc->FileName.find("libc.so"), std::string::npos);
    EXPECT_TRUE(IsLibraryModule(libc->Handle));
    // A function of this program resolves to the executable's own module, which is not flagged as
    // a library.
    auto* self = GetModuleOptionsByAddress(list, reinterpret_cast<uint64_t>(&RefreshModulesList));
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->FileName, GetApplicationFileName());
    EXPECT_FALSE(IsLibraryModule(self->Handle));
    int stack = 0;
    // An address on the stack lies outside every module's range.
    EXPECT_EQ(GetModuleOptionsByAddress(list, reinterpret_cast<uint64_t>(&stack)), nullptr);
    // The stream reads the module's memory from its Handle onward, so the first four bytes are the
    // ELF magic, and the position advances by the bytes read.
    THModuleStream image(self->Handle);
    char magic[4];
    ASSERT_TRUE(image.Read(magic, 4));
    EXPECT_EQ(std::string(magic, 4), "\x7f"
                                     "ELF");
    EXPECT_EQ(image.Position(), 4u);
    THModuleStream nowhere(16);
    // At an unmapped address such as 16, Read reports failure.
    EXPECT_FALSE(nowhere.Read(magic, 4));
    // A stale entry (module gone) is dropped on the next refresh.
    auto* ghost = list.Add();
    ghost->Handle = 1;
    ghost->End = 2;
    ghost->FileName = "/gone.so";
    RefreshModulesList(list);
    // IndexOfAddress gives -1 when no entry covers the address.
    EXPECT_EQ(list.IndexOfAddress(1), -1);
}

TEST(ProcessHelpers, RestartStartsTheProgramWithItsArgumentsAndFolder) {
    auto args = SavedArguments();
    ASSERT_FALSE(args.empty());
    EXPECT_NE(args[0].find("qm_crash_tests"), std::string::npos);
    EXPECT_FALSE(StartupFolder().empty());

    qmtest::TempDir dir;
    std::string out = (dir.path() / "out.txt").string();
    std::string work = (dir.path() / "work").string();
    ForceFolders(work);
    // TerminateOrRestartApplication ends the process, so it runs in a forked child while the
    // parent waits.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The restart command becomes a shell that writes its working folder and then each
        // argument followed by "|". The argument "a b" checks that an argument with a space stays
        // one argument.
        SetRestartCommandForTests(
            "/bin/sh", {"sh", "-c", "pwd > '" + out + "'; printf '%s|' \"$@\" >> '" + out + "'", "sh", "a b", "c"});
        // Exit code 3 marks a failed chdir, so it cannot be mistaken for the expected status 1.
        if (chdir(work.c_str()) != 0) _exit(3);
        // The new copy starts in the start-up folder, not the folder current at the crash.
        TerminateOrRestartApplication(true);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // After launching the new copy, the child exits with status 1.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::string text;
    // The launched shell may finish after the child has exited, so the file is polled for up to
    // 200 × 10 ms until a "|" appears.
    for (int i = 0; i < 200 && (text = qmtest::TempDir::read(out)).find('|') == std::string::npos; ++i) usleep(10000);
    EXPECT_EQ(text, StartupFolder() + "\na b|c|");
}

// Options saved to a stream go into a data block that is appended to a 64-byte file.
// MakeModuleRecord must find the block at the end of the file and read those options back.
TEST(ProcessHelpers, ModuleRecordTakesOptionsFromTheDataBlock) {
    qmtest::TempDir dir;
    auto file = dir.write("lib.so", std::string(64, '\0'));
    TTrivaneModuleOptions o("lib.so");
    o.Set(&ModuleOptionsData::EmailSubject, std::string("from block"));
    std::string stream;
    o.SaveToStream(stream);
    ASSERT_TRUE(AppendModuleData(file.string(), BuildModuleDataBlock(stream, DebugTable().Serialize(), 42)));
    auto m = MakeModuleRecord(0x1000, 0x2000, file.string());
    ASSERT_TRUE(m->Options);
    EXPECT_EQ(m->Options->data().EmailSubject, "from block");
    EXPECT_EQ(m->DataVersion, 6002u);
    EXPECT_EQ(m->DataValue, 42u);
    // A module file without a block still gets an Options object holding default values.
    auto plain = MakeModuleRecord(0x1000, 0x2000, (dir.path() / "none.so").string());
    EXPECT_EQ(plain->Options->data().EmailSubject, "");
}
