// Inline detours on procedures as the compilers make them (gcc and clang, -O2 and -Os, one library
// each), and detours set and removed while other threads run the targets.
#include "crash/core/CodeHook.h"
#include "crash/core/CoreHelpers.h"
#include "crash/core/ImportHooks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fstream>
#include <link.h>
#include <memory>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hookshapes {

using namespace qm::crash;
using Fn = long (*)(long);

void* gOriginal = nullptr;
std::atomic<int> gCalls{0};
long replacement(long n) {
    ++gCalls;
    return reinterpret_cast<Fn>(__atomic_load_n(&gOriginal, __ATOMIC_ACQUIRE))(n) + 1000;
}

std::vector<uint8_t> memoryBytes(const void* p, size_t n) {
    std::vector<uint8_t> b(n);
    EXPECT_TRUE(SafeRead(p, b.data(), n));
    return b;
}

// The bytes of [address, address + size) as the module's file holds them.
std::vector<uint8_t> fileBytes(const void* address, size_t size) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return {};
    struct Find {
        uintptr_t Address;
        uint64_t Offset = 0;
        bool Found = false;
    } find{reinterpret_cast<uintptr_t>(address)};
    dl_iterate_phdr(
        [](dl_phdr_info* i, size_t, void* data) {
            auto* f = static_cast<Find*>(data);
            for (int k = 0; k < i->dlpi_phnum; ++k) {
                const ElfW(Phdr)& p = i->dlpi_phdr[k];
                const uintptr_t start = i->dlpi_addr + p.p_vaddr;
                if (p.p_type != PT_LOAD || f->Address < start || f->Address >= start + p.p_filesz) continue;
                f->Offset = p.p_offset + (f->Address - start);
                f->Found = true;
                return 1;
            }
            return 0;
        },
        &find);
    std::vector<uint8_t> b(size);
    std::ifstream in(info.dli_fname, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(find.Offset));
    in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(size));
    return find.Found && in ? b : std::vector<uint8_t>{};
}

size_t symbolSize(const void* f) {
    Dl_info info{};
    void* entry = nullptr;
    if (!dladdr1(f, &info, &entry, RTLD_DL_SYMENT) || !entry) return 0;
    return static_cast<const ElfW(Sym)*>(entry)->st_size;
}

struct Library {
    void* Handle = nullptr;
    explicit Library(const std::string& path) : Handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~Library() {
        if (Handle) dlclose(Handle);
    }
    Fn get(const char* name) const { return reinterpret_cast<Fn>(dlsym(Handle, name)); }
};

const char* const kBuilds[] = {"GCC-O2", "GCC-Os", "CLANG-O2", "CLANG-Os"};

struct Node {
    Node* Next;
    long Value;
};

enum class Expect { Works, Refused, Either };

// Each shape either works (the replacement runs once per call, the trampoline gives the
// original's result, a tail call's pointer target is left alone) or is refused with EHookingError;
// either way the procedure's bytes are the file's afterwards.
TEST(CodeHookShapes, EveryShapeWorksOrIsRefusedAndLeftAsTheFileHasIt) {
    static Node third{nullptr, 5}, second{&third, 7}, first{&second, 11};
    struct Shape {
        const char* Name;
        long Argument;
        Expect Outcome;
    };
    const Shape shapes[] = {
        {"qs_list_sum", reinterpret_cast<long>(&first), Expect::Either},
        {"qs_list_length", reinterpret_cast<long>(&first), Expect::Either},
        {"qs_count_down", 6, Expect::Either},
        {"qs_string_length", reinterpret_cast<long>("detour"), Expect::Either},
        {"qs_collatz_steps", 27, Expect::Either},
        {"qs_early_return", 9, Expect::Either},
        {"qs_early_return", -4, Expect::Either},
        {"qs_through_pointer", 21, Expect::Works},
        {"qs_identity", 7, Expect::Refused},
        {"qs_ordinary", 12, Expect::Works},
    };
    int worked = 0, refused = 0;
    for (const char* build : kBuilds) {
        Library lib(std::string(QM_CRASH_HOOK_SHAPES) + "/" + build + ".so");
        ASSERT_NE(lib.Handle, nullptr) << build << ": " << dlerror();
        const Fn pointerTarget = reinterpret_cast<Fn>(lib.get("qs_pointer_target")(0));
        for (const Shape& s : shapes) {
            SCOPED_TRACE(std::string(build) + " " + s.Name + "(" + std::to_string(s.Argument) + ")");
            const Fn f = lib.get(s.Name);
            ASSERT_NE(f, nullptr);
            const size_t size = symbolSize(reinterpret_cast<void*>(f));
            ASSERT_GT(size, 0u);
            const auto file = fileBytes(reinterpret_cast<void*>(f), size);
            ASSERT_EQ(memoryBytes(reinterpret_cast<void*>(f), size), file);
            const auto pointerTargetBytes = memoryBytes(reinterpret_cast<void*>(pointerTarget), 4);
            const long expected = f(s.Argument);
            void* tramp = nullptr;
            try {
                tramp =
                    HookProcedure(reinterpret_cast<void*>(f), reinterpret_cast<void*>(replacement), s.Name, &gOriginal);
            } catch (const EHookingError&) {}
            EXPECT_TRUE(tramp ? s.Outcome != Expect::Refused : s.Outcome != Expect::Works);
            if (tramp) {
                ++worked;
                gCalls = 0;
                EXPECT_EQ(f(s.Argument), expected + 1000);
                EXPECT_EQ(gCalls.load(), 1) << "the replacement once per call";
                EXPECT_EQ(reinterpret_cast<Fn>(tramp)(s.Argument), expected);
                EXPECT_EQ(pointerTarget(4), 8);
                EXPECT_EQ(gCalls.load(), 1) << "a tail call's pointer target is not hooked";
                EXPECT_EQ(memoryBytes(reinterpret_cast<void*>(pointerTarget), 4), pointerTargetBytes);
                EXPECT_TRUE(UnhookProcedure(reinterpret_cast<void*>(f)));
            } else {
                ++refused;
            }
            EXPECT_EQ(memoryBytes(reinterpret_cast<void*>(f), size), file);
            EXPECT_EQ(f(s.Argument), expected);
        }
    }
    EXPECT_GT(worked, 0);
    EXPECT_GT(refused, 0);
}

void* gOriginalA = nullptr;
void* gOriginalB = nullptr;
long replacementA(long n) { return reinterpret_cast<Fn>(__atomic_load_n(&gOriginalA, __ATOMIC_ACQUIRE))(n) + 1000; }
long replacementB(long n) { return reinterpret_cast<Fn>(__atomic_load_n(&gOriginalB, __ATOMIC_ACQUIRE))(n) + 1000; }

// Detours set and removed over and over from two threads at once while two others call the
// targets: every call gives the original's result or the replacement's, nothing crashes, and the
// bytes are the file's at the end.
TEST(CodeHookShapes, HookingWhileOtherThreadsRunTheTargets) {
    Library lib(std::string(QM_CRASH_HOOK_SHAPES) + "/GCC-O2.so");
    ASSERT_NE(lib.Handle, nullptr) << dlerror();
    struct Target {
        Fn F;
        long Argument;
        void* Replacement;
        void** Original;
    };
    const Target targets[] = {{lib.get("qs_ordinary"), 12, reinterpret_cast<void*>(replacementA), &gOriginalA},
                              {lib.get("qs_count_down"), 40, reinterpret_cast<void*>(replacementB), &gOriginalB}};
    std::vector<std::vector<uint8_t>> files;
    std::vector<long> expected;
    for (const Target& t : targets) {
        ASSERT_NE(t.F, nullptr);
        files.push_back(fileBytes(reinterpret_cast<void*>(t.F), symbolSize(reinterpret_cast<void*>(t.F))));
        expected.push_back(t.F(t.Argument));
    }
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0}, wrong{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 2; ++i)
        callers.emplace_back([&, i] {
            const Target& t = targets[i % 2];
            while (!stop.load(std::memory_order_relaxed)) {
                const long r = t.F(t.Argument);
                if (r != expected[i % 2] && r != expected[i % 2] + 1000) ++wrong;
                ++calls;
            }
        });
    std::atomic<int> failures{0};
    std::vector<std::thread> hookers;
    for (int k = 0; k < 2; ++k)
        hookers.emplace_back([&, k] {
            const Target& t = targets[k];
            for (int round = 0; round < 30; ++round) {
                try {
                    HookProcedure(reinterpret_cast<void*>(t.F), t.Replacement, "target", t.Original);
                } catch (const EHookError&) {
                    ++failures;
                }
                if (!UnhookProcedure(reinterpret_cast<void*>(t.F))) ++failures;
            }
        });
    for (auto& h : hookers) h.join();
    stop = true;
    for (auto& c : callers) c.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(calls.load(), 0);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(memoryBytes(reinterpret_cast<void*>(targets[i].F), files[i].size()), files[i]);
}

// A thread that blocks every signal can't be held: the detour is refused at once and nothing is
// written; with the thread gone it goes in.
TEST(CodeHookShapes, AThreadThatCantBeHeldMakesTheHookRefused) {
    Library lib(std::string(QM_CRASH_HOOK_SHAPES) + "/GCC-O2.so");
    ASSERT_NE(lib.Handle, nullptr) << dlerror();
    const Fn f = lib.get("qs_ordinary");
    ASSERT_NE(f, nullptr);
    const auto file = fileBytes(reinterpret_cast<void*>(f), symbolSize(reinterpret_cast<void*>(f)));
    std::atomic<bool> stop{false}, ready{false};
    std::thread blocker([&] {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        ready = true;
        while (!stop.load()) std::this_thread::yield();
    });
    while (!ready.load()) std::this_thread::yield();
    void* const before = gOriginal;
    EXPECT_THROW(HookProcedure(reinterpret_cast<void*>(f), reinterpret_cast<void*>(replacement), "blocked", &gOriginal),
                 EHookingError);
    EXPECT_EQ(gOriginal, before);
    EXPECT_EQ(memoryBytes(reinterpret_cast<void*>(f), file.size()), file);
    stop = true;
    blocker.join();
    EXPECT_NE(HookProcedure(reinterpret_cast<void*>(f), reinterpret_cast<void*>(replacement), "free", &gOriginal),
              nullptr);
    EXPECT_EQ(f(12), 1093);
    EXPECT_TRUE(UnhookProcedure(reinterpret_cast<void*>(f)));
    EXPECT_EQ(memoryBytes(reinterpret_cast<void*>(f), file.size()), file);
}

// Where the jump is one store (its bytes inside one aligned 8- or 16-byte run), a thread blocked in
// a system call is left alone: a thread that blocks every signal does not stop the detour, and a
// wait that a signal would cut goes on uncut. Where the jump straddles a 16-byte boundary every
// thread is held as before, and the deaf one makes that detour refused. The procedures are code
// made at run time, placed at those offsets.
TEST(CodeHookShapes, AThreadBlockedInASystemCallIsLeftAloneWhereTheJumpIsOneStore) {
    // lea rax, [rdi + 1]; add rax, 0; ret: f(12) is 13.
    const uint8_t code[] = {0x48, 0x8D, 0x47, 0x01, 0x48, 0x83, 0xC0, 0x00, 0xC3};
    auto* page = static_cast<uint8_t*>(mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(page, MAP_FAILED);
    struct Case {
        size_t Offset;
        bool LeftAlone;
    };
    // In one word, in one 16-byte block (not in one word), across a 16-byte boundary.
    const Case cases[] = {{0, true}, {64 + 6, true}, {128 + 13, false}};
    for (const Case& c : cases) std::memcpy(page + c.Offset, code, sizeof code);
    ASSERT_EQ(mprotect(page, 4096, PROT_READ | PROT_EXEC), 0);
    // Two threads blocked in poll on a pipe of their own: one blocks every signal, one does not.
    int deafPipe[2], hearingPipe[2];
    ASSERT_EQ(pipe(deafPipe), 0);
    ASSERT_EQ(pipe(hearingPipe), 0);
    std::atomic<int> deafTid{0}, hearingTid{0}, hearingResult{-2};
    std::thread deaf([&] {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        deafTid = gettid();
        pollfd p{deafPipe[0], POLLIN, 0};
        poll(&p, 1, -1);
    });
    std::thread hearing([&] {
        hearingTid = gettid();
        pollfd p{hearingPipe[0], POLLIN, 0};
        hearingResult = poll(&p, 1, -1);
    });
    auto blocked = [](int tid) {
        std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
        std::string first;
        in >> first;
        return !first.empty() && first != "running" && first != "-1";
    };
    for (auto* tid : {&deafTid, &hearingTid})
        while (!tid->load() || !blocked(tid->load())) std::this_thread::yield();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Offset);
        const auto f = reinterpret_cast<Fn>(page + c.Offset);
        if (!c.LeftAlone) {
            // Every thread is held here: the hearing one first gets its answer.
            ASSERT_EQ(write(hearingPipe[1], "x", 1), 1);
            hearing.join();
            EXPECT_EQ(hearingResult.load(), 1);
            EXPECT_THROW(HookProcedure(reinterpret_cast<void*>(f), reinterpret_cast<void*>(replacement), "straddles",
                                       &gOriginal),
                         EHookingError);
            EXPECT_EQ(memoryBytes(page + c.Offset, sizeof code), std::vector<uint8_t>(code, code + sizeof code));
            continue;
        }
        ASSERT_NE(
            HookProcedure(reinterpret_cast<void*>(f), reinterpret_cast<void*>(replacement), "one store", &gOriginal),
            nullptr);
        EXPECT_EQ(f(12), 1013);
        EXPECT_TRUE(UnhookProcedure(reinterpret_cast<void*>(f)));
        EXPECT_EQ(f(12), 13);
        EXPECT_EQ(memoryBytes(page + c.Offset, sizeof code), std::vector<uint8_t>(code, code + sizeof code));
    }
    ASSERT_EQ(write(deafPipe[1], "x", 1), 1);
    deaf.join();
    // With the deaf thread gone the straddling one goes in, every thread held.
    const auto straddling = reinterpret_cast<Fn>(page + 128 + 13);
    ASSERT_NE(HookProcedure(reinterpret_cast<void*>(straddling), reinterpret_cast<void*>(replacement), "straddles",
                            &gOriginal),
              nullptr);
    EXPECT_EQ(straddling(12), 1013);
    EXPECT_TRUE(UnhookProcedure(reinterpret_cast<void*>(straddling)));
    for (int fd : {deafPipe[0], deafPipe[1], hearingPipe[0], hearingPipe[1]}) close(fd);
}

void* gMalloc = nullptr;
std::atomic<long> gMallocs{0};
void* countingMalloc(size_t n) {
    ++gMallocs;
    return reinterpret_cast<void* (*)(size_t)>(__atomic_load_n(&gMalloc, __ATOMIC_ACQUIRE))(n);
}

// malloc itself can be detoured while other threads allocate: the original is there before the
// jump, and nothing between holding the threads and letting them go allocates.
TEST(CodeHookShapes, MallocCanBeHookedWhileOtherThreadsAllocate) {
    void* const target = dlsym(RTLD_DEFAULT, "malloc");
    ASSERT_NE(target, nullptr);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&] {
            while (!stop.load(std::memory_order_relaxed)) {
                void* volatile p = malloc(64);
                free(p);
            }
        });
    for (int round = 0; round < 20; ++round) {
        HookProcedure(target, reinterpret_cast<void*>(countingMalloc), "malloc", &gMalloc);
        const long before = gMallocs.load();
        void* volatile p = malloc(32);
        free(p);
        EXPECT_GT(gMallocs.load(), before);
        ASSERT_TRUE(UnhookProcedure(target));
    }
    stop = true;
    for (auto& t : threads) t.join();
    const long after = gMallocs.load();
    void* volatile p = malloc(32);
    free(p);
    EXPECT_EQ(gMallocs.load(), after);
}

// A module's export by the module's name, as a program author asks for it: only the module's own
// definition counts (not what it imports, not a local function), and it can be detoured at once.
TEST(CodeHookShapes, HookModuleProcedureTakesTheModulesOwnExport) {
    Library lib(std::string(QM_CRASH_HOOK_SHAPES) + "/GCC-O2.so");
    ASSERT_NE(lib.Handle, nullptr) << dlerror();
    const Fn ordinary = lib.get("qs_ordinary");
    ASSERT_NE(ordinary, nullptr);
    const std::string path = std::string(QM_CRASH_HOOK_SHAPES) + "/GCC-O2.so";
    struct Case {
        const char* Module;
        const char* Name;
        bool Found;
    };
    for (const Case& c : {Case{"GCC-O2.so", "qs_ordinary", true}, Case{path.c_str(), "qs_ordinary", true},
                          Case{"GCC-O2.so", "qs_doubled", false}, Case{"GCC-O2.so", "malloc", false},
                          Case{"libc.so.6", "qs_ordinary", false}, Case{"libnot-loaded.so", "qs_ordinary", false},
                          Case{"GCC-O2.so", "", false}}) {
        SCOPED_TRACE(std::string(c.Module) + " " + c.Name);
        void* found = qm::crash::HookModuleProcedure(nullptr, c.Module, c.Name);
        EXPECT_EQ(found, c.Found ? reinterpret_cast<void*>(ordinary) : nullptr);
    }
    // An address given is taken as it is.
    EXPECT_EQ(qm::crash::HookModuleProcedure(reinterpret_cast<void*>(ordinary), "", ""),
              reinterpret_cast<void*>(ordinary));

    const long before = ordinary(12);
    void* trampoline =
        qm::crash::HookModuleProcedure(nullptr, "GCC-O2.so", "qs_ordinary", reinterpret_cast<void*>(replacementA));
    ASSERT_NE(trampoline, nullptr);
    __atomic_store_n(&gOriginalA, trampoline, __ATOMIC_RELEASE);
    EXPECT_EQ(ordinary(12), before + 1000);
    EXPECT_TRUE(qm::crash::UnhookProcedure(reinterpret_cast<void*>(ordinary)));
    EXPECT_EQ(ordinary(12), before);
    EXPECT_EQ(qm::crash::HookModuleProcedure(nullptr, "GCC-O2.so", "qs_nothing", reinterpret_cast<void*>(replacementA)),
              nullptr);
}

// A run of hooks reads the process's mappings once, however many hooks it sets (a detour in each of
// one to four libraries); a library loaded in the middle of the run (pages the read doesn't know)
// costs one read more. Every detour works and is taken out whole.
TEST(CodeHookShapes, ARunOfHooksReadsTheMappingsOnce) {
    std::vector<std::unique_ptr<Library>> libs;
    for (const char* build : kBuilds) {
        libs.push_back(std::make_unique<Library>(std::string(QM_CRASH_HOOK_SHAPES) + "/" + build + ".so"));
        ASSERT_NE(libs.back()->Handle, nullptr) << build << ": " << dlerror();
    }
    struct Case {
        size_t Hooks;
        bool LoadBetween; // the last library is loaded after the first hook of the run
        unsigned long Reads;
    };
    for (const Case& c : {Case{1, false, 1}, Case{2, false, 1}, Case{4, false, 1}, Case{4, true, 2}}) {
        SCOPED_TRACE(std::to_string(c.Hooks) + (c.LoadBetween ? " with a library loaded between" : ""));
        if (c.LoadBetween) libs.back().reset();
        std::vector<Fn> targets;
        std::vector<std::vector<uint8_t>> bytes;
        const unsigned long before = MappingsReadCount();
        {
            MappingsSnapshot run;
            for (size_t i = 0; i < c.Hooks; ++i) {
                if (c.LoadBetween && i + 1 == c.Hooks)
                    libs.back() =
                        std::make_unique<Library>(std::string(QM_CRASH_HOOK_SHAPES) + "/" + kBuilds[i] + ".so");
                const Fn f = libs[i]->get("qs_ordinary");
                ASSERT_NE(f, nullptr);
                bytes.push_back(memoryBytes(reinterpret_cast<void*>(f), 16));
                void* tramp = HookProcedure(reinterpret_cast<void*>(f), reinterpret_cast<void*>(replacement),
                                            "qs_ordinary", &gOriginal);
                ASSERT_NE(tramp, nullptr);
                targets.push_back(f);
            }
        }
        EXPECT_EQ(MappingsReadCount() - before, c.Reads);
        for (size_t i = 0; i < targets.size(); ++i) {
            gCalls = 0;
            const long hooked = targets[i](12);
            EXPECT_EQ(gCalls.load(), 1);
            EXPECT_TRUE(UnhookProcedure(reinterpret_cast<void*>(targets[i])));
            // Every build's copy gives the same answer, whichever the replacement calls on to.
            EXPECT_EQ(hooked, targets[i](12) + 1000);
            EXPECT_EQ(memoryBytes(reinterpret_cast<void*>(targets[i]), 16), bytes[i]);
        }
    }
}

// The run-time hooks' activation reads the mappings once, whatever the number of modules whose
// imports it patches: the same with libraries loaded that import what it redirects.
TEST(CodeHookShapes, AnActivationReadsTheMappingsOnceWhateverTheModules) {
    auto activation = [] {
        const unsigned long before = MappingsReadCount();
        InstallRuntimeHooks(true);
        const unsigned long reads = MappingsReadCount() - before;
        EXPECT_TRUE(RuntimeHooksInstalled());
        RemoveRuntimeHooks();
        return reads;
    };
    const unsigned long plain = activation();
    EXPECT_EQ(plain, 1u);
    std::vector<std::unique_ptr<Library>> libs;
    std::vector<std::string> paths = {QM_CRASH_DEEPBIND_LIBRARY, QM_CRASH_RUNPATH_LIBRARY};
    for (const char* build : kBuilds) paths.push_back(std::string(QM_CRASH_HOOK_SHAPES) + "/" + build + ".so");
    for (const std::string& path : paths) {
        libs.push_back(std::make_unique<Library>(path));
        ASSERT_NE(libs.back()->Handle, nullptr) << path << ": " << dlerror();
    }
    EXPECT_EQ(activation(), plain);
}

} // namespace hookshapes
