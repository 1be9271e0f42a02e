#pragma once
// The entries the program exports to the libraries loaded into it (its dynamic symbol table, by
// the export list crash/exports.list): a library hands its exceptions, threads and events to the
// program's component through them. Their C names are fixed; the types are this component's own.
#include "crash/core/Events.h"
#include "crash/core/Lists.h"

#include <csignal>
#include <cstdint>
#include <ucontext.h>

namespace qm::crash {
void LinkExports(); // referenced at activation so the linker keeps the entries
} // namespace qm::crash

extern "C" {

// The C++ exception code of a language raise (TrivaneLog_CallGeneralRaise).
#define QM_LANGUAGE_EXCEPTION_CODE 0x0EEDFADEu

// Hands an exception to the component: ExceptObject points to a std::exception_ptr, ExceptAddr is
// where it was raised (null: the last throw's), Kind 0 a thread's, 1 the application's, 2 an event
// handler's; ModuleHandle is the calling module's base address. False: it was reported here and
// the caller must not show it again.
bool ExceptionManager(const void* ExceptObject, const void* ExceptAddr, uint8_t Kind, const void* ModuleHandle);
// Records a raise of the calling thread (Arguments[0] is its address, Frame its stack pointer)
// without reporting it.
void TrivaneLog_CallGeneralRaise(uint32_t Code, uint32_t Flags, uint32_t ArgumentCount, const void* Frame,
                                 const uintptr_t* Arguments);
// The path of a fatal signal a library caught: records it (Report false) or reports it (true).
// Returns the class name the signal maps to; a signal has no exception object on this system.
const char* TrivaneLog_CallExceptObject(const siginfo_t* ExceptionRecord, const ucontext_t* Context, bool Report);
// 1 when the process's last exception was a C++ exception, 0 after a signal.
uint8_t TrivaneLog_LastVornException();
void TrivaneLog_CallCreateThread(const qm::crash::TrivaneThreadEntry* Entry);
void TrivaneLog_CallResumeThread(uint64_t Handle, const qm::crash::TrivaneThreadEntry* Entry);
void TrivaneLog_CallExitThread();

// Event entries: run this module's handlers of the event with the caller's parameters and result.
void TrivaneLog_ExceptionNotifyEvent(const qm::crash::TrivaneEventParamsC* Params, uint8_t* Handled);
void TrivaneLog_HandledExceptionNotifyEvent(const qm::crash::TrivaneEventParamsC* Params, uint8_t* Handled);
void TrivaneLog_ExceptionActionNotifyEvent(const qm::crash::TrivaneEventParamsC* Params, uint8_t Action,
                                           uint8_t* Result);
void TrivaneLog_ExceptionErrorNotifyEvent(const qm::crash::TrivaneEventParamsC* Params, uint8_t Action,
                                          uint8_t* Result);
// Lists: lines separated by "\n", zero-terminated, in and out in the same buffer of Size bytes.
void TrivaneLog_CustomDataRequestEventEx(const qm::crash::TrivaneEventParamsC* Params, char* Lines, size_t Size);
void TrivaneLog_AttachedFilesRequestEvent(const qm::crash::TrivaneEventParamsC* Params, char* Lines, size_t Size);
void TrivaneLog_CustomWebFieldsRequestEvent(const qm::crash::TrivaneEventParamsC* Params, char* Lines, size_t Size);
void TrivaneLog_CustomButtonClickEvent(const qm::crash::TrivaneEventParamsC* Params, uint8_t* CloseDialog);
void TrivaneLog_PasswordRequestEvent(char* Buffer, size_t Size);
void TrivaneLog_PasswordRequestEventEx(const qm::crash::TrivaneEventParamsC* Params, char* Buffer, size_t Size);
// The component's version, so that another module's dispatcher knows it may call the entries.
int TrivaneLog_ComponentVersion();

} // extern "C"
