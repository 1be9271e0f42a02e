#pragma once
// Every other thread of the process held still for a write into code they may be running: each
// gets a signal whose handler waits until the write is done. Between stopping and resuming the
// stopping thread must not allocate (a stopped thread may hold the allocator's lock).
//
// A signal with a handler ends a thread's sleep, poll, select or timed wait early (SA_RESTART
// restarts none of them). So where the write is one store (a thread that meets it sees the old
// bytes or the new ones, never a mix), a thread blocked in a system call is left alone: it runs no
// user code while it waits, and its next instruction (the kernel names it) lies outside the bytes
// written. Its context switches, counted before and after, prove it stayed blocked; one that ran
// is held as any other.
#include <csignal>
#include <cstddef>
#include <cstdint>

namespace qm::crash {

class OtherThreadsStop {
public:
    // Stops them; Stopped() is false when one did not stop within a second, or still blocks the
    // signal after a short while (a thread that blocks every signal can't be held): then none is
    // held, and the caller must not write.
    OtherThreadsStop() : OtherThreadsStop(0, 0, false) {}
    // With leaveBlocked, a thread blocked in a system call whose next instruction lies outside
    // [start, start + size) is left alone.
    OtherThreadsStop(uintptr_t start, size_t size, bool leaveBlocked);
    ~OtherThreadsStop(); // lets them go on
    OtherThreadsStop(const OtherThreadsStop&) = delete;
    OtherThreadsStop& operator=(const OtherThreadsStop&) = delete;

    bool Stopped() const { return stopped_; }
    // A held thread whose next instruction lies in [from, from + size) goes on at the same offset
    // from to.
    void MoveInstructionPointers(uintptr_t from, size_t size, uintptr_t to);

    // Right before the write: each thread left alone is read again; one that ran since, or is no
    // longer blocked outside the bytes, is held now. False when one can't be held.
    bool Recheck();
    // The write is not one store after all: the threads left alone are held too.
    bool HoldLeftAlone();
    // After the write: a thread left alone that did not stay blocked all through (its count of
    // context switches changed), and one made meanwhile, is held now as the others are (the caller
    // then moves its instruction pointer); false when one can't be held.
    bool ConfirmLeftAlone();
    // How many threads this stop left alone (none: every other thread is held, or there is none).
    int LeftAlone() const;

private:
    void resume();
    bool holdAgain(bool all, bool recount);
    uintptr_t start_ = 0;
    size_t size_ = 0;
    bool leaveBlocked_ = false;
    bool stopped_ = false;
    bool installed_ = false;
};

} // namespace qm::crash
