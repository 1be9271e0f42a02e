#pragma once
// Every other thread of the process held still for a write into code they may be running: each
// gets a signal whose handler waits until the write is done. Between stopping and resuming the
// stopping thread must not allocate (a stopped thread may hold the allocator's lock).
#include <csignal>
#include <cstddef>
#include <cstdint>

namespace qm::crash {

class OtherThreadsStop {
public:
    // Stops them; Stopped() is false when one did not stop within a second, or still blocks the
    // signal after a short while (a thread that blocks every signal can't be held): then none is
    // held, and the caller must not write.
    OtherThreadsStop();
    ~OtherThreadsStop(); // lets them go on
    OtherThreadsStop(const OtherThreadsStop&) = delete;
    OtherThreadsStop& operator=(const OtherThreadsStop&) = delete;

    bool Stopped() const { return stopped_; }
    // A held thread whose next instruction lies in [from, from + size) goes on at the same offset
    // from to.
    void MoveInstructionPointers(uintptr_t from, size_t size, uintptr_t to);

private:
    void resume();
    bool stopped_ = false;
    bool installed_ = false;
    struct sigaction old_ {};
};

} // namespace qm::crash
