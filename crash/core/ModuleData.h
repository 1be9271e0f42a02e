#pragma once
// The module data block appended to a module file after linking, and the unit/procedure/line
// table inside it.
//
// File end: ... [version u16][value 8 bytes][options size u32][zlib(options)][zlib(debug table)]
//           [S u32][magic u32], where S counts the bytes from the version to the end of the
// debug stream, so the version sits at E - S - 8 (E = file length).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::crash {

constexpr uint32_t kModuleDataMagic = 0x100FAB10u;
constexpr uint32_t kModuleDataMagicOld = 0x000FAB10u;
constexpr uint16_t kModuleDataVersion = 602; // read as 6002

// Stored version 600 to 602 read as 6000 + (value mod 600).
int ModuleDataVersionFromStored(uint16_t stored);

struct ModuleDataBlock {
    int Version = 0;              // as read (6002)
    uint64_t Value = 0;           // low byte: the leak catcher's switches (LeakCatcherBits)
    std::string Options;          // the options stream, inflated
    std::string DebugTable;       // the debug table, inflated
    std::string PackedDebugTable; // the debug table as stored (deflated)
};

// The unit/procedure/line table, addresses as linked (ELF virtual addresses).
struct DebugTable {
    struct Procedure {
        uint64_t Start = 0, Size = 0;
        uint32_t Name = 0;      // string offset: the demangled qualified name
        uint32_t FirstLine = 0; // declaration line, 0 when unknown
    };
    struct LineEntry {
        uint64_t Address = 0;
        uint32_t Line = 0; // 0 marks the end of a sequence
        uint32_t File = 0; // string offset of the source file name
    };
    std::vector<Procedure> Procedures; // sorted by start
    std::vector<LineEntry> Lines;      // sorted by address
    std::string Strings;

    uint32_t AddString(std::string_view s);
    std::string StringAt(uint32_t offset) const;
    std::string Serialize() const;
    static std::optional<DebugTable> Parse(std::string_view data);

    struct Location {
        std::string Procedure; // qualified name
        std::string File;      // source file as recorded
        uint32_t Line = 0;
        uint32_t FirstLine = 0;
    };
    // Procedure holding the address and the line whose address is the greatest not above it.
    std::optional<Location> Find(uint64_t linkAddress) const;
};

bool HasModuleData(const std::string& fileName);
int GetModuleDataVersion(const std::string& fileName); // 0 when there is no block
// Reads and inflates the block; nullopt when there is none or it is damaged. Without the debug table
// (start-up needs the options only) the table is neither read nor inflated and stays empty.
std::optional<ModuleDataBlock> ReadModuleData(const std::string& fileName, bool withDebugTable = true);
// The bytes to append for the given options stream and debug table.
std::string BuildModuleDataBlock(const std::string& options, const std::string& debugTable, uint64_t value = 0);
// The same with the debug table as a block stores it (new options for a program keep its table's
// bytes: deflating the table again is most of the work).
std::string BuildModuleDataBlockPacked(const std::string& options, const std::string& packedDebugTable,
                                       uint64_t value = 0);
// Appends a block, first removing one that is already there. False on an I/O failure.
bool AppendModuleData(const std::string& fileName, const std::string& block);
bool RemoveModuleData(const std::string& fileName);

// The halving search of the debug readers: index of an item equal to key; when none is equal, the
// last item below the key when nearest is set, else -1.
template <class T, class Key, class Less>
int BinarySearch(const std::vector<T>& items, bool nearest, const Key& key, Less less) {
    int lo = 0, hi = static_cast<int>(items.size()) - 1, below = -1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        if (less(items[static_cast<size_t>(mid)], key)) {
            below = mid;
            lo = mid + 1;
        } else if (less(key, items[static_cast<size_t>(mid)])) {
            hi = mid - 1;
        } else {
            return mid;
        }
    }
    return nearest ? below : -1;
}

} // namespace qm::crash
