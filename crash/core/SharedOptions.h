#pragma once
// The options of every module of a process that carries its own copy of the component, shared
// through a named POSIX shared-memory object: "/" + the process ID as 8 and the module's base
// address as 16 upper-case hexadecimal digits. The object holds a 32-bit size word and that many
// bytes (a marker byte, then the options stream). It is made owner-only and exclusively; one that
// is there already is taken over only when it is a stale one of ours (same owner, owner-only, not
// linked elsewhere), and read only when it is sound: another user's object, a link, one open to
// others or one whose size word disagrees with its size is refused, never trusted.
#include "crash/core/Options.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::crash {

struct CaptureData;

std::string SharedOptionsName(int pid, uint64_t moduleHandle);

// The mapping one module publishes into; the name is removed when the view closes.
class SharedOptionsView {
public:
    SharedOptionsView() = default;
    ~SharedOptionsView() { Close(); }
    SharedOptionsView(const SharedOptionsView&) = delete;
    SharedOptionsView& operator=(const SharedOptionsView&) = delete;

    // Creates the object on the first call; false (with why()) when it can't be made or the name
    // is held by one that is not trusted.
    bool Open(uint64_t moduleHandle);
    // Writes data behind the size word; false when not open or the object can't take it.
    bool Write(std::string_view data);
    // What was published last; nullopt when nothing was or the object is no longer sound.
    std::optional<std::string> Read() const;
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& name() const { return name_; }
    const std::string& why() const { return why_; }

private:
    int fd_ = -1;
    std::string name_;
    std::string why_;
};

// The data module moduleHandle of process pid published; nullopt when there is none or it is not
// trusted (why says which).
std::optional<std::string> ReadSharedOptions(int pid, uint64_t moduleHandle, std::string* why = nullptr);

// Removes our objects whose process has ended (a crash leaves them behind).
void RemoveStaleSharedOptions();

// The report helper's choice of options: those the library that handed the exception over
// published (the capture's handle), else those of the module that holds the exception's address,
// or of the first caller outside the C and C++ run time when the run time raised or faulted for
// it; when they are active, unless they defer to the program's (behaviour bit 3) while the
// program's are active. False when the program's options stay.
bool ChooseFaultingModuleOptions(const CaptureData& data, int pid, TTrivaneModuleOptions& options);

} // namespace qm::crash
