#include "crash/core/Events.h"

#include "crash/core/CoreHelpers.h"

#include <cstring>
#include <dlfcn.h>
#include <mutex>

namespace qm::crash {

namespace {

std::mutex gMutex;
std::vector<std::pair<int, std::shared_ptr<TrivaneEventHandlers>>> gRegistered;
int gNextToken = 1;
std::shared_ptr<ModuleResolver> gResolver;
thread_local const TExceptNotifyParams* tCurrent = nullptr;

std::vector<std::shared_ptr<TrivaneEventHandlers>> snapshot() {
    std::lock_guard lock(gMutex);
    std::vector<std::shared_ptr<TrivaneEventHandlers>> v;
    for (auto it = gRegistered.rbegin(); it != gRegistered.rend(); ++it) v.push_back(it->second);
    return v;
}

std::shared_ptr<ModuleResolver> resolver() {
    std::lock_guard lock(gMutex);
    if (!gResolver) gResolver = std::make_shared<ModuleResolver>();
    return gResolver;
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
    for (const auto& h : snapshot())
        if (h && (*h).*member) ((*h).*member)(p, args...);
    auto global = GlobalEventHandlers().*member;
    if (global) global(p, args...);
}

// The other module's export, or null when there is none to ask.
void* otherModuleSymbol(const TExceptNotifyParams& p, const char* name, uint64_t module = 0) {
    auto r = resolver();
    if (!module) module = r->ModuleOf(p.Address);
    if (!module || module == r->ThisModule()) return nullptr;
    auto version = reinterpret_cast<TrivaneComponentVersionFn>(r->Symbol(module, "TrivaneLog_ComponentVersion"));
    if (!version || !IsCompatibleVersion(version())) return nullptr;
    return r->Symbol(module, name);
}

TrivaneEventParamsC toC(const TExceptNotifyParams& p) {
    return {p.Address, p.Kind, p.ClassName.c_str(), p.Message.c_str()};
}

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

constexpr size_t kListBuffer = 65536;

void listEvent(const TExceptNotifyParams& p, const char* name, std::vector<std::string>& list) {
    auto fn = reinterpret_cast<TrivaneListEventFn>(otherModuleSymbol(p, name));
    if (!fn) return;
    std::string joined;
    for (size_t i = 0; i < list.size(); ++i) joined += (i ? "\n" : "") + list[i];
    std::vector<char> buf(kListBuffer, '\0');
    std::memcpy(buf.data(), joined.data(), std::min(joined.size(), kListBuffer - 1));
    auto c = toC(p);
    fn(&c, buf.data(), buf.size());
    buf.back() = '\0';
    list.clear();
    std::string out(buf.data());
    if (!out.empty()) SplitByCharSet(out, list, "\n", false, true);
}

} // namespace

int RegisterEventHandlers(std::shared_ptr<TrivaneEventHandlers> handlers) {
    std::lock_guard lock(gMutex);
    gRegistered.emplace_back(gNextToken, std::move(handlers));
    return gNextToken++;
}

void UnregisterEventHandlers(int token) {
    std::lock_guard lock(gMutex);
    std::erase_if(gRegistered, [&](const auto& e) { return e.first == token; });
}

TrivaneEventHandlers& GlobalEventHandlers() {
    static TrivaneEventHandlers g;
    return g;
}

void SetModuleResolver(std::shared_ptr<ModuleResolver> r) {
    std::lock_guard lock(gMutex);
    gResolver = std::move(r);
}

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

void* ModuleResolver::Symbol(uint64_t module, const char* name) const {
    Dl_info info{};
    if (!module || dladdr(reinterpret_cast<void*>(module), &info) == 0 || !info.dli_fname) return nullptr;
    void* h = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (!h) return nullptr;
    void* sym = dlsym(h, name);
    dlclose(h);
    return sym;
}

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

void RaisePasswordRequest(const TExceptNotifyParams& p, std::string& password, uint64_t module) {
    if (password.size() > 255) password.resize(255);
    char buf[256] = {};
    std::memcpy(buf, password.data(), password.size());
    if (auto ex = reinterpret_cast<TrivanePasswordEventExFn>(
            otherModuleSymbol(p, "TrivaneLog_PasswordRequestEventEx", module))) {
        auto c = toC(p);
        ex(&c, buf, sizeof buf);
        buf[255] = '\0';
        password = buf;
    } else if (auto plain = reinterpret_cast<TrivanePasswordEventFn>(
                   otherModuleSymbol(p, "TrivaneLog_PasswordRequestEvent", module))) {
        plain(buf, sizeof buf);
        buf[255] = '\0';
        password = buf;
    }
    raiseLocal(&TrivaneEventHandlers::PasswordRequest, p, password);
    if (password.size() > 255) password.resize(255);
}

const TExceptNotifyParams* CurrentEventParams() { return tCurrent; }

} // namespace qm::crash
