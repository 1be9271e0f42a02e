#pragma once
// Events through which the host program steers a report: registered handler sets (last
// registered runs first), one global handler per event, and the exported entries of another
// module that carries the component.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm::crash {

struct TExceptNotifyParams {
    std::exception_ptr Exception;
    uint64_t Address = 0;
    uint8_t Kind = 0;
    std::string ClassName;
    std::string Message;
};

struct TrivaneEventHandlers {
    std::function<void(const TExceptNotifyParams&, bool&handled)> ExceptionNotify, HandledExceptionNotify;
    std::function<void(const TExceptNotifyParams&, uint8_t action, bool&result)> ExceptionActionNotify,
        ExceptionErrorNotify;
    std::function<void(const TExceptNotifyParams&, std::vector<std::string>&list)> CustomDataRequest,
        AttachedFilesRequest, CustomWebFieldsRequest;
    std::function<void(const TExceptNotifyParams&, bool& closeDialog)> CustomButtonClick;
    std::function<void(const TExceptNotifyParams&, std::string& password)> PasswordRequest;
};

// Registration returns a token for removal.
int RegisterEventHandlers(std::shared_ptr<TrivaneEventHandlers> handlers);
void UnregisterEventHandlers(int token);
// The process-wide handler variables (one per event).
TrivaneEventHandlers& GlobalEventHandlers();

// C form of the parameters for the exported entries of other modules.
extern "C" {
struct TrivaneEventParamsC {
    uint64_t Address;
    uint8_t Kind;
    const char* ClassName;
    const char* Message;
};
typedef void (*TrivaneFlagEventFn)(const TrivaneEventParamsC*, uint8_t* flag);
typedef void (*TrivaneActionEventFn)(const TrivaneEventParamsC*, uint8_t action, uint8_t* result);
// Lines separated by "\n", zero-terminated, in and out in the same buffer.
typedef void (*TrivaneListEventFn)(const TrivaneEventParamsC*, char* lines, size_t size);
typedef void (*TrivanePasswordEventExFn)(const TrivaneEventParamsC*, char* buffer, size_t size);
typedef void (*TrivanePasswordEventFn)(char* buffer, size_t size);
typedef int (*TrivaneComponentVersionFn)();
}

// How other modules are found; tests replace it.
class ModuleResolver {
public:
    virtual ~ModuleResolver() = default;
    virtual uint64_t ThisModule() const;
    virtual uint64_t ModuleOf(uint64_t address) const; // 0 when no loaded module holds it
    virtual void* Symbol(uint64_t module, const char* name) const;
};
void SetModuleResolver(std::shared_ptr<ModuleResolver> resolver); // null restores the default

// Raising: the other module (chosen by the exception address, or given for the password) is asked
// first for the list events, after the local handlers for the rest.
void RaiseExceptionNotify(const TExceptNotifyParams& p, bool& handled);
void RaiseHandledExceptionNotify(const TExceptNotifyParams& p, bool& handled);
void RaiseExceptionActionNotify(const TExceptNotifyParams& p, uint8_t action, bool& result);
void RaiseExceptionErrorNotify(const TExceptNotifyParams& p, uint8_t action, bool& result);
void RaiseCustomDataRequest(const TExceptNotifyParams& p, std::vector<std::string>& list);
void RaiseAttachedFilesRequest(const TExceptNotifyParams& p, std::vector<std::string>& list);
void RaiseCustomWebFieldsRequest(const TExceptNotifyParams& p, std::vector<std::string>& list);
void RaiseCustomButtonClick(const TExceptNotifyParams& p, bool& closeDialog);
// The password buffer holds at most 255 characters.
void RaisePasswordRequest(const TExceptNotifyParams& p, std::string& password, uint64_t module = 0);

// The event in progress, saved and restored around each exported entry.
const TExceptNotifyParams* CurrentEventParams();

} // namespace qm::crash
