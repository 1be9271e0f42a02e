#pragma once
// The run-time entry points the executable interposes (__cxa_throw, __cxa_end_catch, pthread_create,
// pthread_exit), kept apart
// from <cxxabi.h>, whose prototypes they do not repeat.
#include <cstddef>
#include <cstdint>

namespace qm::crash {

// The last throw on this thread: its return address and a copy of the stack at the throw.
struct RaiseCopy {
    uint64_t Address = 0;
    uint64_t StackAddress = 0;
    size_t Size = 0;
    uint8_t* Data = nullptr;
    uint64_t StackEnd = 0;
};
RaiseCopy& CurrentRaiseCopy();
// Records a raise on this thread: its address and the stack from sp up. The process also keeps
// whether its last exception was a C++ one (a signal clears it).
void RecordRaise(uint64_t address, uint64_t sp, bool languageException);
void SetLastLanguageException(bool languageException);
uint8_t LastLanguageException();

// The creating thread's stack, copied when this thread was created (the "Calling Thread").
struct CallingCopy {
    int CallingThread = 0; // the creating thread's id
    uint64_t StackAddress = 0;
    size_t Size = 0;
    uint8_t* Data = nullptr;
    ~CallingCopy();
};
const CallingCopy& CurrentCallingCopy();
void AdoptCallingCopy(int callingThread, uint64_t address, uint8_t* data, size_t size); // takes the malloc'd bytes
uint8_t* CopyCallerStack(uint64_t sp, size_t& size);

// The threads created while the component is on (pthread_create), each gone again when its routine
// returns or it calls pthread_exit. Never destroyed: threads may still end after exit() began.
class TTrivaneThreadsList;
TTrivaneThreadsList& TrackedThreads();

bool InterposeActive();         // the component is on: copy stacks, give threads their alternate stack
void PrepareThreadForCrashes(); // the calling thread's alternate signal stack
void LinkInterposers();         // referenced at activation so the linker keeps the interposers
// The program's own definitions, for the modules they don't reach (ImportHooks.h).
struct InterposedEntries {
    void* Throw;
    void* EndCatch;
    void* ThreadCreate;
    void* ThreadExit;
};
InterposedEntries InterposedEntryPoints();
// Where the detour of the C library's own pthread_create (which thrd_create and every library's
// call reach, whatever it binds to) publishes the original; null while it is not detoured.
void*& ThreadCreateOriginal();
bool HandledReportsActive();   // the options ask for reports of exceptions a catch block handled
void ReportHandledException(); // the exception of the catch block ending now, unless reported already

} // namespace qm::crash
