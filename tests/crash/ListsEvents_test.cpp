/*
 * Covers the thread and module lists and the dispatch of events. A thread list's entries come from
 * NewEntry, a copy made from another list shares their stack copies, and PurgeEnded drops entries
 * of threads that have ended. The module list finds a module by address once it is sorted by
 * handle. Raising an event calls the registered handler sets newest first and then the global set.
 * Through a ModuleResolver, it also calls another module's exported C functions when the address
 * lies in that module and its version is compatible.
 */
#include "crash/core/Events.h"
#include "crash/core/Lists.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace qm::crash;

TEST(Lists, ThreadsListEntriesCopiesAndPurge) {
    TTrivaneThreadsList list;
    EXPECT_EQ(list.IndexOfThreadID(12345), -1);
    std::unique_ptr<TrivaneThreadEntry> loose;
    // With false, the entry is not added to the list, so Count stays 0, and its ownership goes to
    // loose.
    TrivaneThreadEntry* e = list.NewEntry(false, &loose);
    EXPECT_EQ(e->Marker, 0x80000000u);
    EXPECT_EQ(list.Count(), 0u);

    TrivaneThreadEntry* self = list.NewEntry(true);
    self->ThreadID = static_cast<pid_t>(syscall(SYS_gettid));
    self->StackCopy = std::make_shared<std::vector<uint8_t>>(1024, 0xAB);
    {
        // The copy holds the same shared_ptr to the stack copy, not a new buffer, so destroying
        // the copy must leave the original's data alive.
        TTrivaneThreadsList copy(&list);
        EXPECT_TRUE(copy.IsCopy());
        ASSERT_EQ(copy.Count(), 1u);
        EXPECT_EQ(copy.GetItem(0)->StackCopy, self->StackCopy);
    } // freeing the copy leaves the original's stack copy intact (ASan would see a use after free)
    EXPECT_EQ((*list.GetItem(0)->StackCopy)[1023], 0xAB);

    pid_t ended = 0;
    // After join the thread has ended, so the entry carrying its ID names no live thread.
    std::thread([&] { ended = static_cast<pid_t>(syscall(SYS_gettid)); }).join();
    TrivaneThreadEntry* gone = list.NewEntry(true);
    gone->ThreadID = ended;
    TrivaneThreadEntry* flagged = list.NewEntry(true);
    flagged->ThreadID = self->ThreadID;
    flagged->Exited->store(true);
    EXPECT_EQ(list.IndexOfThreadID(self->ThreadID), 2); // searched from the last entry down
    // Both the entry of the ended thread and the entry flagged Exited are removed, leaving only
    // self.
    list.PurgeEnded();
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.GetItem(0), self);
    // DeleteCurrentThread removes the entry of the calling thread, which is self.
    list.DeleteCurrentThread();
    EXPECT_EQ(list.Count(), 0u);
}

TEST(Lists, ModulesByAddress) {
    TTrivaneModulesList m;
    auto* a = m.Add();
    a->Handle = 0x2000;
    a->End = 0x3000;
    auto* b = m.Add();
    b->Handle = 0x1000;
    b->End = 0x2000;
    // After sorting, b with handle 0x1000 comes first.
    m.SortByHandle();
    EXPECT_EQ(m.GetItem(0), b);
    // End is excluded from a module's range: 0x2000 falls in a, now at index 1, and 0x3000 falls
    // in no module.
    EXPECT_EQ(m.IndexOfAddress(0x2000), 1);
    EXPECT_EQ(m.IndexOfAddress(0x3000), -1);
    m.Delete(0);
    EXPECT_EQ(m.Count(), 1u);
}

namespace {
// A fake second module with its exports, to check the dispatch to other modules.
struct FakeModules : ModuleResolver {
    std::map<std::string, void*> symbols;
    int version = 6024;
    uint64_t ThisModule() const override { return 1; }
    // Address 0 belongs to no module, addresses below 0x5000 to this one (1) and the rest to the
    // other (2).
    uint64_t ModuleOf(uint64_t a) const override { return a >= 0x5000 ? 2 : (a ? 1 : 0); }
    void* Symbol(uint64_t module, const char* name) const override {
        if (module != 2) return nullptr;
        if (std::string(name) == "TrivaneLog_ComponentVersion")
            return reinterpret_cast<void*>(+[] { return gVersion; });
        auto it = symbols.find(name);
        return it == symbols.end() ? nullptr : it->second;
    }
    static inline int gVersion = 6024;
};
} // namespace

TEST(Events, OrderOfHandlersAndUnchangedResults) {
    std::vector<std::string> calls;
    bool handled = true;
    TExceptNotifyParams p;
    RaiseExceptionNotify(p, handled); // nothing registered: the result stays
    EXPECT_TRUE(handled);

    auto a = std::make_shared<TrivaneEventHandlers>();
    a->ExceptionNotify = [&](const TExceptNotifyParams&, bool& h) {
        calls.push_back("A");
        h = false;
    };
    auto b = std::make_shared<TrivaneEventHandlers>();
    b->ExceptionNotify = [&](const TExceptNotifyParams& q, bool&) {
        calls.push_back("B");
        // While handlers run, CurrentEventParams points at the parameters being raised; after the
        // raise it is null again.
        EXPECT_EQ(CurrentEventParams(), &q);
    };
    int ta = RegisterEventHandlers(a), tb = RegisterEventHandlers(b);
    GlobalEventHandlers().ExceptionNotify = [&](const TExceptNotifyParams&, bool&) { calls.push_back("G"); };
    RaiseExceptionNotify(p, handled);
    // B was registered last and runs first, then A, then the global set. A's false is kept because
    // neither B nor G writes the flag.
    EXPECT_EQ(calls, (std::vector<std::string>{"B", "A", "G"}));
    EXPECT_FALSE(handled);
    EXPECT_EQ(CurrentEventParams(), nullptr);
    UnregisterEventHandlers(ta);
    UnregisterEventHandlers(tb);
    GlobalEventHandlers().ExceptionNotify = nullptr;
}

TEST(Events, OtherModulesAreAskedOnlyWhenCompatible) {
    auto fake = std::make_shared<FakeModules>();
    fake->symbols["TrivaneLog_CustomDataRequestEventEx"] = reinterpret_cast<void*>(
        +[](const TrivaneEventParamsC*, char* lines, size_t size) { snprintf(lines, size, "A=1"); });
    fake->symbols["TrivaneLog_ExceptionNotifyEvent"] =
        reinterpret_cast<void*>(+[](const TrivaneEventParamsC* c, uint8_t* f) { *f = c->Address == 0x6000; });
    fake->symbols["TrivaneLog_PasswordRequestEventEx"] =
        reinterpret_cast<void*>(+[](const TrivaneEventParamsC*, char* buf, size_t size) {
            std::string s = std::string(buf) + "+other";
            snprintf(buf, size, "%s", s.c_str());
        });
    SetModuleResolver(fake);
    auto own = std::make_shared<TrivaneEventHandlers>();
    own->CustomDataRequest = [](const TExceptNotifyParams&, std::vector<std::string>& l) { l.push_back("B=2"); };
    int token = RegisterEventHandlers(own);

    TExceptNotifyParams p;
    // 0x6000 lies in module 2 for FakeModules, so the other module is asked as well.
    p.Address = 0x6000; // in the other module
    std::vector<std::string> list;
    RaiseCustomDataRequest(p, list);
    // The other module's lines come before those of this module's own handlers.
    EXPECT_EQ(list, (std::vector<std::string>{"A=1", "B=2"}));
    bool handled = false;
    RaiseExceptionNotify(p, handled);
    EXPECT_TRUE(handled);
    std::string pw = "pw";
    // The password string is passed to the other module's function, which appends to it in place.
    RaisePasswordRequest(p, pw);
    EXPECT_EQ(pw, "pw+other");

    // 6150 fails the compatibility check against 6024 while 6050 passes, matching the version
    // cases in Helpers.
    FakeModules::gVersion = 6150; // incompatible: never called
    list.clear();
    RaiseCustomDataRequest(p, list);
    EXPECT_EQ(list, (std::vector<std::string>{"B=2"}));
    FakeModules::gVersion = 6050;
    list.clear();
    RaiseCustomDataRequest(p, list);
    EXPECT_EQ(list.size(), 2u);
    // An address in this module means only the registered handlers run.
    p.Address = 0x100; // this module: not asked
    list.clear();
    RaiseCustomDataRequest(p, list);
    EXPECT_EQ(list, (std::vector<std::string>{"B=2"}));
    FakeModules::gVersion = 6024;
    UnregisterEventHandlers(token);
    SetModuleResolver(nullptr);
}
