/*
 * Keeps the registered handler sets and a global set, raises each event through them and through
 * the matching exported entry of the module that holds the exception address, and exports entries
 * that let such a module raise this one's handlers in turn. The registry, token counter and
 * resolver slot are shared and guarded by gEventsMutex, while tCurrent marks, per thread, the
 * event whose local handlers are running. Each Raise function pairs raiseLocal with flagEvent,
 * actionEvent, listEvent or the password exchange, and each exported entry converts the C
 * parameters back, runs raiseLocal and writes the result into the caller's byte or buffer.
 */
#include "crash/core/Events.h"

#include "crash/core/CoreHelpers.h"
#include "crash/core/Exports.h"
#include "crash/core/LeakCatcher.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <mutex>

namespace qm::crash {

namespace {

// Never destroyed: the leak report at the very end of the run (after the static destructors)
// still raises events. Kept out of the leak catcher's books.
std::mutex gEventsMutex;
// Allocated once and never freed, so it outlives the static destructors, with the allocation kept
// out of the leak catcher's books. Entries are (token, handlers) in registration order, and
// callers must hold gEventsMutex.
std::vector<std::pair<int, std::shared_ptr<TrivaneEventHandlers>>>& registered() {
    static auto* v = [] {
        LeakCatcherPause pause;
        return new std::vector<std::pair<int, std::shared_ptr<TrivaneEventHandlers>>>;
    }();
    return *v;
}
// Changed only under gEventsMutex. The first token handed out is 1.
int gNextToken = 1;
// Same never-destroyed pattern. The slot stays empty until resolver() fills it or
// SetModuleResolver stores one.
std::shared_ptr<ModuleResolver>& resolverSlot() {
    static auto* r = [] {
        LeakCatcherPause pause;
        return new std::shared_ptr<ModuleResolver>;
    }();
    return *r;
}
// Per thread, so concurrent events on different threads never see each other's parameters. It is
// read by the plain password entry, which gets no parameters of its own.
thread_local const TExceptNotifyParams* tCurrent = nullptr;

// Copies the handler pointers newest first and drops the lock before any handler runs. A handler
// may then register or unregister without deadlocking on the non-recursive mutex, and a set
// removed mid-raise stays alive until this copy is gone.
std::vector<std::shared_ptr<TrivaneEventHandlers>> snapshot() {
    std::lock_guard lock(gEventsMutex);
    std::vector<std::shared_ptr<TrivaneEventHandlers>> v;
    for (auto it = registered().rbegin(); it != registered().rend(); ++it) v.push_back(it->second);
    return v;
}

// Creates the default resolver lazily, so after SetModuleResolver(nullptr) the next call builds a
// fresh default. Returning a copy keeps the resolver alive even if another thread replaces it
// while it is in use.
std::shared_ptr<ModuleResolver> resolver() {
    std::lock_guard lock(gEventsMutex);
    if (!resolverSlot()) {
        LeakCatcherPause pause;
        resolverSlot() = std::make_shared<ModuleResolver>();
    }
    return resolverSlot();
}

// Runs the local handlers (last registered first), then the global one.
template <class Member, class... Args>
void raiseLocal(Member member, const TExceptNotifyParams& p, Args&... args) {
    // Restored also when a handler throws: the record must not outlive the call.
    struct Restore {
        const TExceptNotifyParams* saved;
        ~Restore() { tCurrent = saved; }
    } restore{tCurrent};
    tCurrent = &p;
    // Null entries and empty std::function members are skipped.
    for (const auto& h : snapshot())
        if (h && (*h).*member) ((*h).*member)(p, args...);
    // The global member is copied before it is called, so a handler that reassigns it does not
    // destroy the target that is running.
    auto global = GlobalEventHandlers().*member;
    if (global) global(p, args...);
}

// The other module's export, or null when there is none to ask.
void* otherModuleSymbol(const TExceptNotifyParams& p, const char* name, uint64_t module = 0) {
    // The module defaults to the one holding p.Address. It returns null when the address lies in
    // no module or in this module (so this module never calls its own exports), and when the
    // module lacks a compatible TrivaneLog_ComponentVersion.
    auto r = resolver();
    if (!module) module = r->ModuleOf(p.Address);
    if (!module || module == r->ThisModule()) return nullptr;
    auto version = reinterpret_cast<TrivaneComponentVersionFn>(r->Symbol(module, "TrivaneLog_ComponentVersion"));
    if (!version || !IsCompatibleVersion(version())) return nullptr;
    return r->Symbol(module, name);
}

// The string pointers borrow p's storage and stay valid only while p lives unchanged.
TrivaneEventParamsC toC(const TExceptNotifyParams& p) {
    return {p.Address, p.Kind, p.ClassName.c_str(), p.Message.c_str()};
}

// The flag crosses as a byte, 0 or 1. Any nonzero byte the other module leaves reads back as true,
// and nothing changes when the module has no such export.
void flagEvent(const TExceptNotifyParams& p, const char* name, bool& flag) {
    if (auto fn = reinterpret_cast<TrivaneFlagEventFn>(otherModuleSymbol(p, name))) {
        auto c = toC(p);
        uint8_t f = flag ? 1 : 0;
        fn(&c, &f);
        flag = f != 0;
    }
}

void actionEvent(const TExceptNotifyParams& p, const char* name, uint8_t action, bool& result) {
    if (auto fn = reinterpret_cast<TrivaneActionEventFn>(otherModuleSymbol(p, name))) {
        auto c = toC(p);
        uint8_t r = result ? 1 : 0;
        fn(&c, action, &r);
        result = r != 0;
    }
}

// The joined list is cut to 65535 bytes, keeping the last byte for the terminator.
constexpr size_t kListBuffer = 65536;

void listEvent(const TExceptNotifyParams& p, const char* name, std::vector<std::string>& list) {
    auto fn = reinterpret_cast<TrivaneListEventFn>(otherModuleSymbol(p, name));
    if (!fn) return;
    std::string joined;
    // For example {"a","bc"} joins to "a\nbc", with no trailing newline.
    for (size_t i = 0; i < list.size(); ++i) joined += (i ? "\n" : "") + list[i];
    std::vector<char> buf(kListBuffer, '\0');
    std::memcpy(buf.data(), joined.data(), std::min(joined.size(), kListBuffer - 1));
    auto c = toC(p);
    fn(&c, buf.data(), buf.size());
    // Forces termination even when the callee filled the whole buffer, so the string built next
    // stops inside it.
    buf.back() = '\0';
    list.clear();
    std::string out(buf.data());
    // An empty reply leaves the list empty rather than splitting an empty string.
    if (!out.empty()) SplitByCharSet(out, list, "\n", false, true);
}

} // namespace

// Vector growth allocates memory that lives for the run, hence the pause. Null handler sets are
// accepted and skipped when raising.
int RegisterEventHandlers(std::shared_ptr<TrivaneEventHandlers> handlers) {
    std::lock_guard lock(gEventsMutex);
    LeakCatcherPause pause;
    registered().emplace_back(gNextToken, std::move(handlers));
    return gNextToken++;
}

// An unknown token removes nothing.
void UnregisterEventHandlers(int token) {
    std::lock_guard lock(gEventsMutex);
    std::erase_if(registered(), [&](const auto& e) { return e.first == token; });
}

// Never destroyed, for the same reason as the registry. Reads and writes of its members take no
// lock.
TrivaneEventHandlers& GlobalEventHandlers() {
    static auto* g = [] {
        LeakCatcherPause pause;
        return new TrivaneEventHandlers;
    }();
    return *g;
}

void SetModuleResolver(std::shared_ptr<ModuleResolver> r) {
    std::lock_guard lock(gEventsMutex);
    resolverSlot() = std::move(r);
}

// dladdr on a function in this file yields the base of the object holding this code. It returns 0
// on failure.
uint64_t ModuleResolver::ThisModule() const {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&RaiseExceptionNotify), &info) == 0) return 0;
    return reinterpret_cast<uint64_t>(info.dli_fbase);
}

uint64_t ModuleResolver::ModuleOf(uint64_t address) const {
    Dl_info info{};
    if (!address || dladdr(reinterpret_cast<void*>(address), &info) == 0) return 0;
    return reinterpret_cast<uint64_t>(info.dli_fbase);
}

// The module is a base address, which dladdr maps back to a file name. RTLD_NOLOAD only fetches a
// handle to an object already loaded, and dlclose drops just the reference that dlopen added.
void* ModuleResolver::Symbol(uint64_t module, const char* name) const {
    Dl_info info{};
    if (!module || dladdr(reinterpret_cast<void*>(module), &info) == 0 || !info.dli_fname) return nullptr;
    void* h = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (!h) return nullptr;
    void* sym = dlsym(h, name);
    dlclose(h);
    return sym;
}

// The other module runs after the local handlers and sees, and may change, the flag they left.
void RaiseExceptionNotify(const TExceptNotifyParams& p, bool& handled) {
    raiseLocal(&TrivaneEventHandlers::ExceptionNotify, p, handled);
    flagEvent(p, "TrivaneLog_ExceptionNotifyEvent", handled);
}

void RaiseHandledExceptionNotify(const TExceptNotifyParams& p, bool& handled) {
    raiseLocal(&TrivaneEventHandlers::HandledExceptionNotify, p, handled);
    flagEvent(p, "TrivaneLog_HandledExceptionNotifyEvent", handled);
}

void RaiseExceptionActionNotify(const TExceptNotifyParams& p, uint8_t action, bool& result) {
    raiseLocal(&TrivaneEventHandlers::ExceptionActionNotify, p, action, result);
    actionEvent(p, "TrivaneLog_ExceptionActionNotifyEvent", action, result);
}

void RaiseExceptionErrorNotify(const TExceptNotifyParams& p, uint8_t action, bool& result) {
    raiseLocal(&TrivaneEventHandlers::ExceptionErrorNotify, p, action, result);
    actionEvent(p, "TrivaneLog_ExceptionErrorNotifyEvent", action, result);
}

// For the list events the other module runs first, so the local handlers see its lines and can
// extend or replace them.
void RaiseCustomDataRequest(const TExceptNotifyParams& p, std::vector<std::string>& list) {
    listEvent(p, "TrivaneLog_CustomDataRequestEventEx", list);
    raiseLocal(&TrivaneEventHandlers::CustomDataRequest, p, list);
}

void RaiseAttachedFilesRequest(const TExceptNotifyParams& p, std::vector<std::string>& list) {
    listEvent(p, "TrivaneLog_AttachedFilesRequestEvent", list);
    raiseLocal(&TrivaneEventHandlers::AttachedFilesRequest, p, list);
}

void RaiseCustomWebFieldsRequest(const TExceptNotifyParams& p, std::vector<std::string>& list) {
    listEvent(p, "TrivaneLog_CustomWebFieldsRequestEvent", list);
    raiseLocal(&TrivaneEventHandlers::CustomWebFieldsRequest, p, list);
}

void RaiseCustomButtonClick(const TExceptNotifyParams& p, bool& closeDialog) {
    raiseLocal(&TrivaneEventHandlers::CustomButtonClick, p, closeDialog);
    flagEvent(p, "TrivaneLog_CustomButtonClickEvent", closeDialog);
}

// The password is cut to 255 characters so it fits the 256-byte buffer with its terminator. The Ex
// export, which receives the parameters, is preferred over the plain one.
void RaisePasswordRequest(const TExceptNotifyParams& p, std::string& password, uint64_t module) {
    if (password.size() > 255) password.resize(255);
    char buf[256] = {};
    std::memcpy(buf, password.data(), password.size());
    if (auto ex = reinterpret_cast<TrivanePasswordEventExFn>(
            otherModuleSymbol(p, "TrivaneLog_PasswordRequestEventEx", module))) {
        auto c = toC(p);
        ex(&c, buf, sizeof buf);
        // Forces termination in case the callee filled all 256 bytes.
        buf[255] = '\0';
        password = buf;
    } else if (auto plain = reinterpret_cast<TrivanePasswordEventFn>(
                   otherModuleSymbol(p, "TrivaneLog_PasswordRequestEvent", module))) {
        plain(buf, sizeof buf);
        buf[255] = '\0';
        password = buf;
    }
    raiseLocal(&TrivaneEventHandlers::PasswordRequest, p, password);
    // Local handlers may lengthen the password, so the 255-character limit is applied again.
    if (password.size() > 255) password.resize(255);
}

// Null on a thread that is not inside raiseLocal.
const TExceptNotifyParams* CurrentEventParams() { return tCurrent; }

} // namespace qm::crash

// ---- the entries other modules call (exported by the program) ----

namespace {

using qm::crash::TExceptNotifyParams;
using qm::crash::TrivaneEventParamsC;

// A null c gives default parameters (address 0, empty strings), and null strings become empty.
TExceptNotifyParams fromC(const TrivaneEventParamsC* c) {
    TExceptNotifyParams p;
    if (!c) return p;
    p.Address = c->Address;
    p.Kind = c->Kind;
    p.ClassName = c->ClassName ? c->ClassName : "";
    p.Message = c->Message ? c->Message : "";
    return p;
}

template <class Member>
void flagEntry(Member member, const TrivaneEventParamsC* c, uint8_t* flag) {
    const TExceptNotifyParams p = fromC(c);
    // A null flag reads as false and is not written back.
    bool f = flag && *flag;
    qm::crash::raiseLocal(member, p, f);
    if (flag) *flag = f ? 1 : 0;
}

template <class Member>
void actionEntry(Member member, const TrivaneEventParamsC* c, uint8_t action, uint8_t* result) {
    const TExceptNotifyParams p = fromC(c);
    bool r = result && *result;
    qm::crash::raiseLocal(member, p, action, r);
    if (result) *result = r ? 1 : 0;
}

// This module's list is the caller's lines; the handlers' list goes back into the same buffer.
template <class Member>
void listEntry(Member member, const TrivaneEventParamsC* c, char* lines, size_t size) {
    // strnlen keeps the read inside size bytes even when the input is unterminated.
    if (!lines || size == 0) return;
    const TExceptNotifyParams p = fromC(c);
    std::vector<std::string> list;
    const std::string in(lines, strnlen(lines, size));
    if (!in.empty()) qm::crash::SplitByCharSet(in, list, "\n", false, true);
    qm::crash::raiseLocal(member, p, list);
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) out += (i ? "\n" : "") + list[i];
    // The output is cut to size-1 bytes, possibly mid-line: with size 8, "abc\ndefgh" becomes
    // "abc\ndef" followed by the terminator.
    const size_t n = std::min(out.size(), size - 1);
    std::memcpy(lines, out.data(), n);
    lines[n] = '\0';
}

void passwordEntry(const TExceptNotifyParams& p, char* buffer, size_t size) {
    if (!buffer || size == 0) return;
    std::string password(buffer, strnlen(buffer, size));
    qm::crash::raiseLocal(&qm::crash::TrivaneEventHandlers::PasswordRequest, p, password);
    // The length is capped by both the 255 limit and the room left: with size 100 at most 99
    // characters are written, and with size 1000 at most 255.
    const size_t n = std::min({password.size(), size - 1, size_t{255}});
    std::memcpy(buffer, password.data(), n);
    buffer[n] = '\0';
}

} // namespace

extern "C" {

using H = qm::crash::TrivaneEventHandlers;

// Default visibility lets another module's resolver find these entries by the same names
// otherModuleSymbol asks for.
__attribute__((visibility("default"))) void TrivaneLog_ExceptionNotifyEvent(const TrivaneEventParamsC* Params,
                                                                            uint8_t* Handled) {
    flagEntry(&H::ExceptionNotify, Params, Handled);
}
__attribute__((visibility("default"))) void TrivaneLog_HandledExceptionNotifyEvent(const TrivaneEventParamsC* Params,
                                                                                   uint8_t* Handled) {
    flagEntry(&H::HandledExceptionNotify, Params, Handled);
}
__attribute__((visibility("default"))) void TrivaneLog_ExceptionActionNotifyEvent(const TrivaneEventParamsC* Params,
                                                                                  uint8_t Action, uint8_t* Result) {
    actionEntry(&H::ExceptionActionNotify, Params, Action, Result);
}
__attribute__((visibility("default"))) void TrivaneLog_ExceptionErrorNotifyEvent(const TrivaneEventParamsC* Params,
                                                                                 uint8_t Action, uint8_t* Result) {
    actionEntry(&H::ExceptionErrorNotify, Params, Action, Result);
}
__attribute__((visibility("default"))) void TrivaneLog_CustomDataRequestEventEx(const TrivaneEventParamsC* Params,
                                                                                char* Lines, size_t Size) {
    listEntry(&H::CustomDataRequest, Params, Lines, Size);
}
__attribute__((visibility("default"))) void TrivaneLog_AttachedFilesRequestEvent(const TrivaneEventParamsC* Params,
                                                                                 char* Lines, size_t Size) {
    listEntry(&H::AttachedFilesRequest, Params, Lines, Size);
}
__attribute__((visibility("default"))) void TrivaneLog_CustomWebFieldsRequestEvent(const TrivaneEventParamsC* Params,
                                                                                   char* Lines, size_t Size) {
    listEntry(&H::CustomWebFieldsRequest, Params, Lines, Size);
}
__attribute__((visibility("default"))) void TrivaneLog_CustomButtonClickEvent(const TrivaneEventParamsC* Params,
                                                                              uint8_t* CloseDialog) {
    flagEntry(&H::CustomButtonClick, Params, CloseDialog);
}
// The plain form carries no parameters, so it uses the event this thread is raising in this
// module, or empty parameters when there is none.
__attribute__((visibility("default"))) void TrivaneLog_PasswordRequestEvent(char* Buffer, size_t Size) {
    const TExceptNotifyParams* current = qm::crash::CurrentEventParams();
    passwordEntry(current ? *current : TExceptNotifyParams{}, Buffer, Size);
}
__attribute__((visibility("default"))) void TrivaneLog_PasswordRequestEventEx(const TrivaneEventParamsC* Params,
                                                                              char* Buffer, size_t Size) {
    passwordEntry(fromC(Params), Buffer, Size);
}
// Checked by otherModuleSymbol before it looks up any other entry.
__attribute__((visibility("default"))) int TrivaneLog_ComponentVersion() { return qm::crash::kComponentVersion; }

} // extern "C"
