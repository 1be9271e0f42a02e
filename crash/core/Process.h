#pragma once
// Process, module and restart helpers on /proc, dl_iterate_phdr and posix_spawn.
#include "crash/core/Lists.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qm::crash {

// Windows priority-class values, as the report prints them.
enum : int {
    kPriorityNormal = 0x20,
    kPriorityLow = 0x40,
    kPriorityHigh = 0x80,
    kPriorityRealTime = 0x100,
    kPriorityBelowNormal = 0x4000,
    kPriorityAboveNormal = 0x8000
};
std::string PriorityClassToStr(int priorityClass);
// Nice value and real-time priority to a priority class.
int PriorityClassFromNice(int nice, int rtPriority);

// Every process of the machine that /proc shows, sorted by ID, with thread counts.
void BuildProcessesList(TTrivaneProcessesList& list);
bool ReadProcessInfo(pid_t pid, TTrivaneProcessInfo& info);
int GetParentProcessID();
int CurrentThreadCount(); // threads of this process

// Read-only stream over a module's image in memory; a read succeeds only when every byte asked
// for is readable (the memory is never owned or freed).
class THModuleStream {
public:
    explicit THModuleStream(uint64_t base) : base_(base) {}
    bool Read(void* buffer, size_t count);
    void Seek(uint64_t position) { position_ = position; }
    uint64_t Position() const { return position_; }

private:
    uint64_t base_;
    uint64_t position_ = 0;
};

// A module record with its options (from its data block when it has one).
std::unique_ptr<TTrivaneModuleInfo> MakeModuleRecord(uint64_t base, uint64_t end, const std::string& file);
// Drops modules no longer loaded, adds new ones, sorts by base address.
void RefreshModulesList(TTrivaneModulesList& list);
bool ModulesListBuilding();
// The entry of the module holding address, added when missing; null when no module holds it.
TTrivaneModuleInfo* GetModuleOptionsByAddress(TTrivaneModulesList& list, uint64_t address);
bool IsLibraryModule(uint64_t moduleBase);
// ELF files carry no version resource: both texts are empty unless the program set its own.
void GetFileVersionText(const std::string& fileName, std::string& description, std::string& version);
void SetApplicationVersion(const std::string& version);
std::string GetApplicationVersion();

// Text helpers.
std::string ExtractFolder(const std::string& fileName);
std::string FormatKBytes(uint64_t bytes);
std::string VersionFamilyMask(const std::string& version);
std::string NumberOrUnknown(uint64_t value);
uint32_t GetFileSizeByName(const std::string& fileName);
bool ForceDeleteFile(const std::string& fileName);

// Restart: the folder current at start-up and the program's own arguments.
void RecordStartupFolder();
std::string StartupFolder();
std::vector<std::string> SavedArguments(); // argv from /proc/self/cmdline
// Starts program with args (args[0] included) in folder; the child's pid, or -1.
pid_t SpawnProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder);
// Starts the program again when asked, then ends this process with exit code 1.
[[noreturn]] void TerminateOrRestartApplication(bool restart);
void SetRestartCommandForTests(const std::string& program, const std::vector<std::string>& args);

} // namespace qm::crash
