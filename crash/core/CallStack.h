#pragma once
// Call stacks found by scanning a stack copy for return addresses, and the instruction listing
// around an exception address. Memory is read through a reader callback, so the same code serves
// this process (through the maps table) and a crashed process seen from the report helper.
#include "crash/core/Lists.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace qm::crash {

constexpr size_t kMaxStackEntries = 1025;
constexpr size_t kMaxStackCopy = 102400;

// Copies size bytes at address into buffer; false when any of them cannot be read.
using MemoryReader = std::function<bool(uint64_t address, void* buffer, size_t size)>;
// Fills entry's location for address (kinds 0 to 4); the entry arrives zeroed.
using LocationLookup = std::function<void(uint64_t address, TrivaneStackEntry& entry)>;

// Whether the bytes before value form an x86-64 call instruction (value is then a return address).
bool IsReturnAddress(uint64_t value, const MemoryReader& read);

struct StackScan {
    uint64_t StackAddress = 0; // address of data[0]
    const uint8_t* Data = nullptr;
    size_t Size = 0;
    uint64_t StartAddress = 0; // the exception address for the raising thread, else 0
    std::set<int> RowFilter{2, 3, 4};
    int Skip = 0, MaxCount = -1;
    uint8_t ThreadKind = 1;
    uint32_t ThreadID = 0;
};
// Appends the scan's entries to list (at most kMaxStackEntries in all) and applies the clean-up
// rules (repeated addresses and runs of one line become kind 0).
void GetCallStack(TTrivaneStackList& list, const StackScan& scan, const MemoryReader& read,
                  const LocationLookup& lookup);

// The bits of the options' call-stack set that say which rows a report shows (kind 4, a full
// location, always).
inline constexpr uint8_t kCallStackProcedureRows = 1u << 0; // kind 2: a procedure without its line
inline constexpr uint8_t kCallStackUnitRows = 1u << 1;      // kind 3: a unit alone, with procedure rows only
// The entry kinds the call-stack set shows.
std::set<int> GetCallStackRowFilter(uint8_t callStackSet);
inline bool AddressesAreClose(uint64_t a, uint64_t b) { return (a > b ? a - b : b - a) < 65; }
// "unit.Class.procedure (Line=12)"; the unit without its extension, the line only above 1.
std::string GetLocationText(const TrivaneStackEntry& entry);

// The listing of about ten instructions either side of address, with its title; empty when the
// address cannot be read.
std::string BuildInstructionListing(uint64_t address, const MemoryReader& read, const LocationLookup& lookup,
                                    const std::string& title = "Assembler Information");

// Readers over this process's memory (ReadProcessMemory: a bad address is an error, never a fault,
// and a filter that denies process_vm_readv leaves another way) and over another process of ours.
MemoryReader OwnMemoryReader();
MemoryReader ProcessMemoryReader(int pid);

} // namespace qm::crash
