// Inline detours, global offset table patches and method-table slots, on code whose first bytes
// are written out here so that each starts with the instruction shape it is about.
#include "crash/core/CodeHook.h"
#include "crash/core/CoreHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fstream>
#include <functional>
#include <link.h>
#include <sstream>
#include <string>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

extern "C" {
int qmhk_data = 41;
int qmhk_rip_load(int);   // mov eax, [rip + qmhk_data]; add eax, edi; ret
int qmhk_rel_call(int);   // call qmhk_twice; add eax, 1; ret
int qmhk_short_jcc(int);  // test edi, edi; jz out of the first bytes; ...
int qmhk_loop(int);       // a loop whose branch leads back into the first bytes
int qmhk_near_jcc(int);   // test edi, edi; a near jz out of the first bytes; ...
int qmhk_inner_jump(int); // a short jump inside the first bytes
int qmhk_twice(int);
int qmhk_loop_after_ret(int); // a loop whose back edge comes after an early ret
int qmhk_xbegin(int);         // xbegin with its fallback beyond the first bytes
}

asm(R"(
    .intel_syntax noprefix
    .text
    .p2align 4
    .globl qmhk_twice
    .type qmhk_twice, @function
qmhk_twice:
    lea eax, [rdi + rdi]
    ret
    .size qmhk_twice, . - qmhk_twice
    .p2align 4
    .globl qmhk_rip_load
    .type qmhk_rip_load, @function
qmhk_rip_load:
    mov eax, dword ptr [rip + qmhk_data]
    add eax, edi
    ret
    .size qmhk_rip_load, . - qmhk_rip_load
    .p2align 4
    .globl qmhk_rel_call
    .type qmhk_rel_call, @function
qmhk_rel_call:
    call qmhk_twice
    add eax, 1
    ret
    .size qmhk_rel_call, . - qmhk_rel_call
    .p2align 4
    .globl qmhk_short_jcc
    .type qmhk_short_jcc, @function
qmhk_short_jcc:
    test edi, edi
    .byte 0x74, 1f - 5f
5:  mov eax, edi
    add eax, 100
    ret
1:  mov eax, -1
    ret
    .size qmhk_short_jcc, . - qmhk_short_jcc
    .p2align 4
    .globl qmhk_near_jcc
    .type qmhk_near_jcc, @function
qmhk_near_jcc:
    test edi, edi
    .byte 0x0F, 0x84
    .long 1f - 8f
8:  mov eax, edi
    add eax, 100
    ret
1:  mov eax, -1
    ret
    .size qmhk_near_jcc, . - qmhk_near_jcc
    .p2align 4
    .globl qmhk_loop
    .type qmhk_loop, @function
qmhk_loop:
    xor eax, eax
2:  add eax, edi
    dec edi
    .byte 0x75, 2b - 6f
6:  ret
    .size qmhk_loop, . - qmhk_loop
    .p2align 4
    .globl qmhk_inner_jump
    .type qmhk_inner_jump, @function
qmhk_inner_jump:
    .byte 0xEB, 7f - 3f
3:  .byte 0xCC
7:  mov eax, edi
    add eax, 7
    ret
    .size qmhk_inner_jump, . - qmhk_inner_jump
    .p2align 4
    .globl qmhk_loop_after_ret
    .type qmhk_loop_after_ret, @function
qmhk_loop_after_ret:
    xor eax, eax
2:  add eax, edi
    dec edi
    .byte 0x75, 4f - 9f
9:  ret
4:  .byte 0xEB, 2b - 5f
5:
    .size qmhk_loop_after_ret, . - qmhk_loop_after_ret
    .p2align 4
    .globl qmhk_xbegin
    .type qmhk_xbegin, @function
qmhk_xbegin:
    .byte 0xC7, 0xF8
    .long 6f - 7f
7:  mov eax, edi
    ret
    .skip 32, 0x90
6:  mov eax, -1
    ret
    .size qmhk_xbegin, . - qmhk_xbegin
    .att_syntax prefix
)");

namespace codehooktest {

using namespace qm::crash;
using Fn = int (*)(int);

Fn gTrampoline = nullptr;
int replacement(int x) { return gTrampoline(x) + 1000; }

// Read around the address sanitizer: a global's bytes past its end are its red zone.
std::vector<uint8_t> bytesAt(const void* p, size_t n) {
    std::vector<uint8_t> b(n);
    EXPECT_TRUE(SafeRead(p, b.data(), n));
    return b;
}

// Mappings that are writable and executable at once.
int writableExecutable() {
    std::ifstream in("/proc/self/maps");
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string range, perms;
        f >> range >> perms;
        if (perms.size() >= 3 && perms[1] == 'w' && perms[2] == 'x') ++n;
    }
    return n;
}

// The protection letters of the mapping holding p.
std::string protectionOf(const void* p) {
    std::ifstream in("/proc/self/maps");
    std::string line;
    auto a = reinterpret_cast<uintptr_t>(p);
    while (std::getline(in, line)) {
        unsigned long long s = 0, e = 0;
        char perms[8] = {};
        if (std::sscanf(line.c_str(), "%llx-%llx %4s", &s, &e, perms) == 3 && a >= s && a < e) return perms;
    }
    return "";
}

TEST(CodeHook, DetoursCallTheReplacementAndTrampolinesTheOriginal) {
    struct Case {
        const char* Name;
        Fn Target;
        int Argument;
    };
    const Case cases[] = {
        {"rip-relative load", qmhk_rip_load, 1},
        {"relative call", qmhk_rel_call, 5},
        {"short jcc taken", qmhk_short_jcc, 0},
        {"short jcc not taken", qmhk_short_jcc, 3},
        {"loop back into the copy", qmhk_loop, 4},
        {"jump inside the copy", qmhk_inner_jump, 2},
        {"back edge after an early ret", qmhk_loop_after_ret, 4},
    };
    const int wx = writableExecutable();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const int expected = c.Target(c.Argument);
        const auto before = bytesAt(reinterpret_cast<void*>(c.Target), 32);
        void* tramp = HookProcedure(reinterpret_cast<void*>(c.Target), reinterpret_cast<void*>(replacement), c.Name);
        ASSERT_NE(tramp, nullptr);
        gTrampoline = reinterpret_cast<Fn>(tramp);
        EXPECT_EQ(c.Target(c.Argument), expected + 1000);
        EXPECT_EQ(gTrampoline(c.Argument), expected);
        // Hooked again: the same trampoline, nothing written.
        const auto hooked = bytesAt(reinterpret_cast<void*>(c.Target), 32);
        EXPECT_EQ(HookProcedure(reinterpret_cast<void*>(c.Target), reinterpret_cast<void*>(replacement), c.Name),
                  tramp);
        EXPECT_EQ(bytesAt(reinterpret_cast<void*>(c.Target), 32), hooked);
        EXPECT_EQ(writableExecutable(), wx);
        EXPECT_EQ(protectionOf(tramp), "r-xp");
        EXPECT_EQ(protectionOf(reinterpret_cast<void*>(c.Target)), "r-xp");
        EXPECT_TRUE(UnhookProcedure(reinterpret_cast<void*>(c.Target)));
        EXPECT_EQ(bytesAt(reinterpret_cast<void*>(c.Target), 32), before);
        EXPECT_EQ(c.Target(c.Argument), expected);
        EXPECT_FALSE(UnhookProcedure(reinterpret_cast<void*>(c.Target)));
    }
    EXPECT_EQ(writableExecutable(), wx);
}

// The hooking unit's own measures on code in memory.
TEST(CodeHook, LengthAndCodeSizeOfCodeInMemory) {
    int length = 0;
    ASSERT_TRUE(GetInstructionLength(reinterpret_cast<void*>(qmhk_rip_load), length));
    EXPECT_EQ(length, 6); // mov eax, [rip + disp32]
    EXPECT_EQ(GetCodeSize(reinterpret_cast<void*>(qmhk_rip_load), 64), 9);
    EXPECT_EQ(GetCodeSize(reinterpret_cast<void*>(qmhk_rip_load), 4), 4);
    EXPECT_EQ(GetCodeSize(reinterpret_cast<void*>(qmhk_short_jcc), 64), 10); // up to the first ret
    CodeInstruction ins;
    const uint8_t jcc[] = {0x0F, 0x85, 1, 2, 3, 4}, callAbs[] = {0xFF, 0x15, 1, 2, 3, 4};
    ASSERT_TRUE(DecodeCodeInstruction(jcc, sizeof jcc, ins));
    EXPECT_EQ(ins.BranchOffset, 2);
    EXPECT_EQ(ins.BranchSize, 4);
    ASSERT_TRUE(DecodeCodeInstruction(callAbs, sizeof callAbs, ins));
    EXPECT_EQ(ins.RipOffset, 2);
    EXPECT_EQ(ins.BranchOffset, -1);
    EXPECT_FALSE(DecodeCodeInstruction(jcc, 5, ins)) << "cut short";
}

// An executable page of our own with the given bytes at its start.
struct CodePage {
    uint8_t* Page = nullptr;
    explicit CodePage(const std::vector<uint8_t>& bytes) {
        void* p = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        Page = static_cast<uint8_t*>(p);
        std::memset(Page, 0xCC, 4096);
        std::memcpy(Page, bytes.data(), bytes.size());
        mprotect(Page, 4096, PROT_READ | PROT_EXEC);
    }
    ~CodePage() { munmap(Page, 4096); }
};

std::vector<uint8_t> stubTo(const std::vector<uint8_t>& head, const void* to) {
    std::vector<uint8_t> b = head;
    for (uint8_t x : {0xFF, 0x25, 0x00, 0x00, 0x00, 0x00}) b.push_back(x);
    auto a = reinterpret_cast<uint64_t>(to);
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(a >> (8 * i)));
    return b;
}

// A jump stub (a PLT entry, with or without endbr64 and bnd) is hooked at its destination.
TEST(CodeHook, JumpStubsAreFollowed) {
    for (const auto& head : {std::vector<uint8_t>{}, std::vector<uint8_t>{0xF3, 0x0F, 0x1E, 0xFA, 0xF2}}) {
        CodePage stub(stubTo(head, reinterpret_cast<void*>(qmhk_loop)));
        const auto stubBytes = bytesAt(stub.Page, 24);
        void* tramp = HookProcedure(stub.Page, reinterpret_cast<void*>(replacement), "stub");
        gTrampoline = reinterpret_cast<Fn>(tramp);
        EXPECT_EQ(qmhk_loop(3), 1006);
        EXPECT_EQ(reinterpret_cast<Fn>(stub.Page)(3), 1006);
        EXPECT_EQ(bytesAt(stub.Page, 24), stubBytes) << "the stub itself is left alone";
        EXPECT_TRUE(UnhookProcedure(stub.Page)) << "unhooked through the stub as it was hooked";
        EXPECT_EQ(qmhk_loop(3), 6);
        EXPECT_FALSE(UnhookProcedure(reinterpret_cast<void*>(qmhk_loop)));
    }
}

// xbegin's fallback address moves with it: the trampoline's copy falls back where the original does.
TEST(CodeHook, TransactionFallbackIsRelocated) {
    auto* target = reinterpret_cast<uint8_t*>(qmhk_xbegin);
    const auto before = bytesAt(target, 48);
    int32_t disp = 0;
    std::memcpy(&disp, before.data() + 2, 4);
    const uint64_t fallback = reinterpret_cast<uint64_t>(target) + 6 + static_cast<uint64_t>(int64_t{disp});
    auto* tramp = static_cast<uint8_t*>(HookProcedure(target, reinterpret_cast<void*>(replacement), "xbegin"));
    const auto copy = bytesAt(tramp, 6);
    ASSERT_EQ(copy[0], 0xC7);
    ASSERT_EQ(copy[1], 0xF8);
    std::memcpy(&disp, copy.data() + 2, 4);
    uint64_t lands = reinterpret_cast<uint64_t>(tramp) + 6 + static_cast<uint64_t>(int64_t{disp});
    if (lands != fallback) { // through an absolute jump of the trampoline
        const auto stub = bytesAt(reinterpret_cast<void*>(lands), 14);
        ASSERT_EQ(stub[0], 0xFF);
        ASSERT_EQ(stub[1], 0x25);
        std::memcpy(&lands, stub.data() + 6, 8);
    }
    EXPECT_EQ(lands, fallback);
    EXPECT_TRUE(UnhookProcedure(target));
    EXPECT_EQ(bytesAt(target, 48), before);
}

int otherReplacement(int x) { return x - 1; }

// A trampoline is the first hook's code: hooking it is refused and writes nothing; a target whose
// moved bytes another hook's overlap is refused too.
TEST(CodeHook, TrampolinesAndOverlapsAreRefused) {
    void* tramp = HookProcedure(reinterpret_cast<void*>(qmhk_rip_load), reinterpret_cast<void*>(replacement), "rip");
    gTrampoline = reinterpret_cast<Fn>(tramp);
    const auto trampBytes = bytesAt(tramp, 32);
    const auto targetBytes = bytesAt(reinterpret_cast<void*>(qmhk_rip_load), 16);
    for (void* inside : {tramp, static_cast<void*>(reinterpret_cast<uint8_t*>(qmhk_rip_load) + 2)}) {
        try {
            HookProcedure(inside, reinterpret_cast<void*>(otherReplacement), "inside");
            ADD_FAILURE() << "hooked";
        } catch (const EHookingError&) {}
    }
    EXPECT_EQ(bytesAt(tramp, 32), trampBytes);
    EXPECT_EQ(bytesAt(reinterpret_cast<void*>(qmhk_rip_load), 16), targetBytes);
    EXPECT_EQ(qmhk_rip_load(1), 1042);
    EXPECT_TRUE(UnhookProcedure(reinterpret_cast<void*>(qmhk_rip_load)));
    // Kept valid after the unhook: someone may still hold it.
    EXPECT_EQ(gTrampoline(1), 42);
}

// What is not code is refused with the error and left as it was.
TEST(CodeHook, BadTargetsAreRefusedAndLeftAlone) {
    try {
        HookProcedure(nullptr, reinterpret_cast<void*>(replacement), "nothing");
        ADD_FAILURE() << "null hooked";
    } catch (const EProcNull& e) {
        EXPECT_STREQ(e.what(), "Cannot hook a null procedure (\"nothing\").");
    }
    void* gone = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    munmap(gone, 4096);
    CodePage undecodable({0x06, 0x06, 0x06, 0x06, 0x06, 0x06}); // push es: gone from 64-bit code
    const struct {
        const char* Name;
        void* Target;
    } cases[] = {{"data", &qmhk_data}, {"unmapped", gone}, {"undecodable", undecodable.Page}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const bool readable = IsReadable(c.Target, 16);
        const auto before = readable ? bytesAt(c.Target, 16) : std::vector<uint8_t>{};
        try {
            HookProcedure(c.Target, reinterpret_cast<void*>(replacement), c.Name);
            ADD_FAILURE() << "hooked";
        } catch (const EHookingError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Cannot hook the procedure \"") + c.Name + "\".");
        }
        if (readable) {
            EXPECT_EQ(bytesAt(c.Target, 16), before);
        }
        EXPECT_FALSE(UnhookProcedure(c.Target));
    }
    EXPECT_EQ(qmhk_data, 41);
}

struct Shape {
    virtual int Area() const { return 6; }
    virtual ~Shape() = default;
};
struct Square : Shape {
    int Area() const override { return 16; }
};
__attribute__((noinline)) int areaOf(const Shape* s) { return s->Area(); }
int fakeArea(const Shape*) { return 99; }

TEST(CodeHook, MethodTableSlotIsReplacedAndRestored) {
    Square square;
    Shape* volatile shape = &square;
    void** table = *reinterpret_cast<void***>(shape);
    void* const original = table[0];
    const std::string protection = protectionOf(table);
    EXPECT_EQ(HookVirtualMethod(table, 0, reinterpret_cast<void*>(fakeArea)), original);
    EXPECT_EQ(areaOf(shape), 99);
    EXPECT_EQ(HookVirtualMethod(table, 0, reinterpret_cast<void*>(fakeArea)), original) << "the recorded original";
    EXPECT_EQ(protectionOf(table), protection) << "the table's page keeps its protection";
    EXPECT_TRUE(UnhookVirtualMethod(table, 0));
    EXPECT_EQ(table[0], original);
    EXPECT_EQ(areaOf(shape), 16);
    EXPECT_FALSE(UnhookVirtualMethod(table, 0));
    // A table that is not inside a loaded module is not touched.
    std::vector<void*> heapTable{original, original};
    EXPECT_EQ(HookVirtualMethod(heapTable.data(), 0, reinterpret_cast<void*>(fakeArea)), nullptr);
    EXPECT_EQ(heapTable[0], original);
}

pid_t fakeParent() { return -77; }
// Called through a pointer the compiler can't see through: the address it takes (a load from the
// data slot) is read anew at each call, never folded into the caller.
__attribute__((noinline)) void* takeParentAddress() { return reinterpret_cast<void*>(&getppid); }
void* (*volatile parentAddress)() = takeParentAddress;

// The protections of the program file's mappings, neighbours with the same protection joined (a
// page written once stays a mapping of its own).
std::string programMappings() {
    char exe[4096] = {};
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::ifstream in("/proc/self/maps");
    std::string line, out, lastPerms;
    unsigned long long start = 0, end = 0;
    auto flush = [&] {
        if (!lastPerms.empty()) out += std::to_string(start) + "-" + std::to_string(end) + " " + lastPerms + "\n";
    };
    while (std::getline(in, line)) {
        unsigned long long a = 0, b = 0;
        char perms[8] = {};
        if (n <= 0 || line.find(exe) == std::string::npos ||
            std::sscanf(line.c_str(), "%llx-%llx %4s", &a, &b, perms) != 3)
            continue;
        if (perms == lastPerms && a == end) {
            end = b;
            continue;
        }
        flush();
        start = a;
        end = b;
        lastPerms = perms;
    }
    flush();
    return out;
}

// The program's own calls of getppid (its jump slot) and its taking of the address (a data slot)
// go to the replacement; the tables' pages keep their protection; finalization puts back every
// patch, method slot and detour.
TEST(CodeHook, ImportsArePatchedAndEverythingRestoredAtTheEnd) {
    const pid_t parent = getppid();
    void* const address = parentAddress();
    const std::string maps = programMappings();
    void* original = nullptr;
    ASSERT_TRUE(HookImport({""}, "libc.so.6", "getppid", false, original, reinterpret_cast<void*>(fakeParent)));
    EXPECT_EQ(original, dlsym(RTLD_DEFAULT, "getppid"));
    EXPECT_EQ(getppid(), -77);
    EXPECT_EQ(parentAddress(), reinterpret_cast<void*>(fakeParent));
    EXPECT_EQ(programMappings(), maps);
    Square square;
    Shape* volatile shape = &square;
    void** table = *reinterpret_cast<void***>(shape);
    HookVirtualMethod(table, 0, reinterpret_cast<void*>(fakeArea));
    const auto code = bytesAt(reinterpret_cast<void*>(qmhk_loop), 16);
    gTrampoline = reinterpret_cast<Fn>(
        HookProcedure(reinterpret_cast<void*>(qmhk_loop), reinterpret_cast<void*>(replacement), "loop"));
    EXPECT_EQ(qmhk_loop(2), 1003);
    RemoveCodeHooks();
    EXPECT_EQ(getppid(), parent);
    EXPECT_EQ(parentAddress(), address);
    EXPECT_EQ(areaOf(shape), 16);
    EXPECT_EQ(bytesAt(reinterpret_cast<void*>(qmhk_loop), 16), code);
    EXPECT_EQ(programMappings(), maps);
}

TEST(CodeHook, ImportsNobodyUsesAreErrorsUnlessSilent) {
    void* original = nullptr;
    struct Case {
        const char* Dll;
        const char* Proc;
    };
    // An import the program doesn't have, a procedure the library doesn't have, a library not loaded.
    for (const Case& c : {Case{"libc.so.6", "sethostid"}, Case{"libc.so.6", "qm_no_such_procedure"},
                          Case{"libqm-not-loaded.so", "getppid"}}) {
        SCOPED_TRACE(c.Proc);
        EXPECT_FALSE(HookImport({""}, c.Dll, c.Proc, true, original, reinterpret_cast<void*>(fakeParent)));
        try {
            HookImport({""}, c.Dll, c.Proc, false, original, reinterpret_cast<void*>(fakeParent));
            ADD_FAILURE() << "no error";
        } catch (const EHookingError& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("Cannot hook the procedure \"") + c.Dll + "." + c.Proc + "\".");
        }
    }
    EXPECT_EQ(PatchImport("libqm-not-loaded.so", "libc.so.6", reinterpret_cast<void*>(&getppid), false, true, "getppid",
                          reinterpret_cast<void*>(fakeParent)),
              nullptr);
}

// The ELF header check: the program's own passes; each kind of damage fails it.
TEST(CodeHook, ElfHeaderCheck) {
    const auto* own = reinterpret_cast<const ElfW(Ehdr)*>(getauxval(AT_PHDR) - sizeof(ElfW(Ehdr)));
    ASSERT_EQ(GetElfHeader(own), own);
    EXPECT_EQ(GetElfHeader(nullptr), nullptr);
    const std::vector<std::function<void(ElfW(Ehdr)&)>> damage = {
        [](ElfW(Ehdr) & h) { h.e_ident[1] = 'X'; },   [](ElfW(Ehdr) & h) { h.e_ident[EI_CLASS] = ELFCLASS32; },
        [](ElfW(Ehdr) & h) { h.e_machine = EM_386; }, [](ElfW(Ehdr) & h) { h.e_phoff = 0; },
        [](ElfW(Ehdr) & h) { h.e_phentsize = 32; },   [](ElfW(Ehdr) & h) { h.e_phoff = 1ull << 46; },
    };
    for (size_t i = 0; i < damage.size(); ++i) {
        std::vector<uint8_t> copy(4096);
        std::memcpy(copy.data(), own, 4096);
        damage[i](*reinterpret_cast<ElfW(Ehdr)*>(copy.data()));
        EXPECT_EQ(GetElfHeader(copy.data()), nullptr) << i;
    }
}

} // namespace codehooktest
