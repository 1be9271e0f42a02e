#include "crash/core/LibraryComponent.h"

#include "crash/core/CodeHook.h"
#include "crash/core/CoreHelpers.h"
#include "crash/core/ModuleData.h"
#include "crash/core/Options.h"

#include <cstdint>
#include <dlfcn.h>
#include <memory>

namespace qm::crash {

namespace {

// The program's entry (Exports.h); bound by name, so that nothing of the program is linked.
using ExceptionManagerEntry = bool (*)(const void*, const void*, uint8_t, const void*);
using VersionEntry = int (*)();

struct LibraryState {
    bool Active = false;
    const void* Handle = nullptr;
    ExceptionManagerEntry HostExceptionManager = nullptr;
    std::unique_ptr<TTrivaneModuleOptionsEx> Options;
    std::string Note;
    std::string Shown; // the note with a change that could not be published
};

LibraryState& state() {
    static LibraryState s;
    return s;
}

} // namespace

bool ActivateLibraryComponent(const void* addressInLibrary) {
    LibraryState& s = state();
    if (s.Active) return true;
    // This copy's own code (hidden, never another copy's) says which library it is in; the address
    // given may be bound to another library's export of the same name.
    Dl_info self{};
    if ((!dladdr(reinterpret_cast<const void*>(&ActivateLibraryComponent), &self) || !self.dli_fname ||
         !self.dli_fbase) &&
        !dladdr(addressInLibrary, &self)) {
        s.Note = "库的错误报告组件找不到自己的文件。";
        return false;
    }
    if (!self.dli_fname || !self.dli_fbase) {
        s.Note = "库的错误报告组件找不到自己的文件。";
        return false;
    }
    auto block = ReadModuleData(self.dli_fname, false);
    auto options = std::make_unique<TTrivaneModuleOptionsEx>(self.dli_fname);
    try {
        if (!block) throw EOptionsError("no options block");
        options->LoadFromStream(block->Options);
    } catch (const std::exception&) {
        s.Note = std::string("库 ") + self.dli_fname + " 没有可读的错误报告选项，其错误报告组件不启用。";
        return false;
    }
    if (!options->data().Active) return false;
    // The host: the program carries the component when it exports its entries, in this version or a
    // later one; it then catches for the whole process, this copy hooks nothing.
    auto version = reinterpret_cast<VersionEntry>(HookModuleProcedure(nullptr, "", "TrivaneLog_ComponentVersion"));
    auto manager = reinterpret_cast<ExceptionManagerEntry>(HookModuleProcedure(nullptr, "", "ExceptionManager"));
    if (!version || !manager || !IsCompatibleVersion(version())) {
        s.Note = std::string("库 ") + self.dli_fname + " 所在的程序不带错误报告组件，库的错误报告组件不启用。";
        return false;
    }
    std::string why;
    if (!options->ShareThroughMapping(reinterpret_cast<uint64_t>(self.dli_fbase), &why))
        s.Note = why + "；库中的错误将按程序的选项报告。";
    s.Handle = self.dli_fbase;
    s.HostExceptionManager = manager;
    s.Options = std::move(options);
    s.Active = true;
    return true;
}

void DeactivateLibraryComponent() {
    LibraryState& s = state();
    s.Active = false;
    s.HostExceptionManager = nullptr;
    if (s.Options) s.Options->StopSharing();
    s.Options.reset();
}

bool LibraryComponentActive() { return state().Active; }

const std::string& LibraryComponentNote() {
    LibraryState& s = state();
    const std::string problem = s.Options ? s.Options->PublishProblem() : std::string();
    s.Shown = s.Note.empty() || problem.empty() ? s.Note + problem : s.Note + " " + problem;
    return s.Shown;
}

TTrivaneModuleOptionsEx* LibraryOptions() { return state().Active ? state().Options.get() : nullptr; }

std::string LibraryOptionsName() { return state().Options ? state().Options->SharedName() : std::string(); }

bool HandLibraryExceptionToHost(std::exception_ptr e) {
    LibraryState& s = state();
    if (!s.Active || !e) return false;
    return !s.HostExceptionManager(&e, nullptr, 0, s.Handle);
}

} // namespace qm::crash
