#pragma once
// The memory leak and overrun catcher. It replaces the program's global operator new and delete
// (not malloc: the C library and Qt keep their own blocks, and the replacement stays free of
// recursion into the allocator). Each block it hands out gets an 8-byte check word behind it and
// an entry, with the allocating call stack, in a registry of its own kept outside the heap; a
// pointer the registry does not know is passed to free untouched, so nothing is ever read in front
// of a block the catcher does not own. A second delete of a block is reported and not passed on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qm::crash {

// Starts recording (blocks allocated before are passed through). With reportAtExit the leaks are
// reported as an "EMemoryLeak" after the static destructors have run; with checkOverruns a write
// past a block's end is reported as an "EMemoryOverrun" and a second free as an "EMultiFree".
// A program whose module data switches the catcher on gets it at activation.
void ActivateLeakCatcher(bool reportAtExit = true, bool checkOverruns = true);
void DeactivateLeakCatcher();

struct LeakGroup {
    std::vector<uint64_t> Frames; // return addresses, the allocating call first
    uint64_t Size = 0;
    uint64_t Count = 0;
};
// The live blocks grouped by allocating site; only sites in the program's own module unless all.
std::vector<LeakGroup> CollectLeaks(bool all = false);
// "Memory Leak: Total size=48 - Count=3."
std::string LeakMessage(const std::vector<LeakGroup>& leaks);
// Reports the current leaks through the crash component; false when there are none.
bool ReportMemoryLeaks();

// While one lives, this thread's allocations stay out of the registry: the component's own books
// (the tracked threads) are neither leaks nor blocks to check.
class LeakCatcherPause {
public:
    LeakCatcherPause();
    ~LeakCatcherPause();
    LeakCatcherPause(const LeakCatcherPause&) = delete;
    LeakCatcherPause& operator=(const LeakCatcherPause&) = delete;

private:
    bool was_;
};

// Called by the catcher for an overrun or a second free (the default reports through the component).
void SetMemoryErrorHandler(void (*handler)(const char* className, const char* message, const uint64_t* frames,
                                           size_t count));

} // namespace qm::crash
