/*
 * Reads, builds and rewrites the block at the end of a module file: a little-endian header, two
 * zlib streams, then a trailer of size and magic that locate finds by reading the file's last
 * eight bytes. DebugTable flattens the procedure and line table into one stream (Serialize and
 * Parse) and answers address lookups through BinarySearch. BuildModuleDataBlock and
 * BuildModuleDataBlockPacked assemble the bytes, and ReadModuleData and GetModuleDataVersion read
 * them back. AppendModuleData and RemoveModuleData both go through replaceModuleData, which copies
 * the file up to any old block and then writes the new block through a SafeFileWriter.
 */
#include "crash/core/ModuleData.h"

#include "crash/core/Zip.h"
#include "platform/core/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qm::crash {

namespace {

// Appends the low sizeof(T) bytes of v, least significant first; put<uint16_t>(s, 602) appends
// 0x5A then 0x02.
template <class T>
void put(std::string& s, T v) {
    for (size_t i = 0; i < sizeof(T); ++i) s += static_cast<char>(static_cast<uint64_t>(v) >> (8 * i));
}

// Reads a little-endian T at pos and advances pos past it; on false, v and pos are left as they
// were.
template <class T>
bool get(std::string_view s, size_t& pos, T& v) {
    if (sizeof(T) > s.size() - pos || pos > s.size()) return false;
    uint64_t r = 0;
    for (size_t i = 0; i < sizeof(T); ++i) r |= uint64_t(static_cast<uint8_t>(s[pos + i])) << (8 * i);
    v = static_cast<T>(r);
    pos += sizeof(T);
    return true;
}

// Only a full read of n bytes counts as success, so a short read near the file's end is a failure;
// pread leaves the descriptor's offset alone.
bool moduleDataReadAt(int fd, uint64_t offset, void* buf, size_t n) {
    return pread(fd, buf, n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n);
}

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The block's start (the version) and size, or false.
bool locate(int fd, uint64_t& start, uint64_t& size, uint64_t& fileSize) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size < 8) return false;
    fileSize = static_cast<uint64_t>(st.st_size);
    uint8_t tail[8];
    // The trailer is the last 8 bytes: S, then the magic, both little-endian.
    if (!moduleDataReadAt(fd, fileSize - 8, tail, 8)) return false;
    uint32_t s = le32(tail), magic = le32(tail + 4);
    if (magic != kModuleDataMagic && magic != kModuleDataMagicOld) return false;
    // S below 14 cannot hold the version, value and options size (2 + 8 + 4), and S above fileSize
    // - 8 would start before the file; a 1000-byte file with S = 200 puts the version at 792.
    if (s < 14 || s > fileSize - 8) return false;
    start = fileSize - 8 - s;
    size = s;
    return true;
}

// Opening tag of every serialized table; Parse rejects data that does not begin with it.
constexpr char kTableMagic[4] = {'Q', 'M', 'D', 'T'};

} // namespace

// Stored 602 reads as 6000 + 2 = 6002; 599 or 603 pass through unchanged.
int ModuleDataVersionFromStored(uint16_t stored) {
    if (stored >= 600 && stored <= 602) return 6000 + stored % 600;
    return stored;
}

// Returns the offset where s starts and ends it with a NUL, which StringAt stops at; adding the
// same text twice stores it twice.
uint32_t DebugTable::AddString(std::string_view s) {
    uint32_t off = static_cast<uint32_t>(Strings.size());
    Strings.append(s);
    Strings += '\0';
    return off;
}

// An offset past the buffer gives an empty string; otherwise the text runs up to the next NUL.
std::string DebugTable::StringAt(uint32_t offset) const {
    if (offset >= Strings.size()) return {};
    return std::string(Strings.c_str() + offset);
}

// Layout: tag, three u32 counts, 24 bytes per procedure, 16 per line, then the string bytes; Parse
// checks this total exactly.
std::string DebugTable::Serialize() const {
    std::string s(kTableMagic, 4);
    put<uint32_t>(s, static_cast<uint32_t>(Procedures.size()));
    put<uint32_t>(s, static_cast<uint32_t>(Lines.size()));
    put<uint32_t>(s, static_cast<uint32_t>(Strings.size()));
    for (const auto& p : Procedures) {
        put<uint64_t>(s, p.Start);
        put<uint64_t>(s, p.Size);
        put<uint32_t>(s, p.Name);
        put<uint32_t>(s, p.FirstLine);
    }
    // Line addresses as deltas keep the stream small.
    uint64_t last = 0;
    for (const auto& l : Lines) {
        put<uint64_t>(s, l.Address - last);
        last = l.Address;
        put<uint32_t>(s, l.Line);
        put<uint32_t>(s, l.File);
    }
    s += Strings;
    return s;
}

std::optional<DebugTable> DebugTable::Parse(std::string_view d) {
    // 16 bytes is the tag plus the three counts.
    if (d.size() < 16 || std::memcmp(d.data(), kTableMagic, 4) != 0) return std::nullopt;
    size_t pos = 4;
    uint32_t np = 0, nl = 0, ns = 0;
    if (!get(d, pos, np) || !get(d, pos, nl) || !get(d, pos, ns)) return std::nullopt;
    // The counts must account for every remaining byte, computed in 64 bits; 2 procedures, 3 lines
    // and 10 string bytes need 48 + 48 + 10 = 106 bytes after the header, so the unchecked reads
    // below stay inside the data.
    if (uint64_t(np) * 24 + uint64_t(nl) * 16 + ns != d.size() - pos) return std::nullopt;
    DebugTable t;
    t.Procedures.resize(np);
    for (auto& p : t.Procedures) {
        get(d, pos, p.Start);
        get(d, pos, p.Size);
        get(d, pos, p.Name);
        get(d, pos, p.FirstLine);
    }
    t.Lines.resize(nl);
    uint64_t last = 0;
    for (auto& l : t.Lines) {
        uint64_t delta = 0;
        get(d, pos, delta);
        last += delta;
        l.Address = last;
        get(d, pos, l.Line);
        get(d, pos, l.File);
    }
    t.Strings = std::string(d.substr(pos, ns));
    // Find's halving search needs procedures ordered by start, so an unordered table is refused.
    if (!std::is_sorted(t.Procedures.begin(), t.Procedures.end(),
                        [](const Procedure& a, const Procedure& b) { return a.Start < b.Start; }))
        return std::nullopt;
    return t;
}

// The nearest search returns the procedure whose start is the greatest not above a, or -1 when a
// is below the first start.
std::optional<DebugTable::Location> DebugTable::Find(uint64_t a) const {
    int pi = BinarySearch(Procedures, true, a, [](const auto& x, const auto& y) {
        // The search calls the comparator both ways round (key against item and item against key),
        // so the argument's type picks which side is the address.
        if constexpr (std::is_same_v<std::decay_t<decltype(x)>, uint64_t>) return x < y.Start;
        else return x.Start < y;
    });
    if (pi < 0) return std::nullopt;
    const Procedure& p = Procedures[static_cast<size_t>(pi)];
    // A zero size counts as one byte, so an unsized procedure still matches its own start; with
    // Start 0x1000 and Size 0x20, address 0x1020 is outside.
    if (a >= p.Start + std::max<uint64_t>(p.Size, 1)) return std::nullopt;
    Location loc;
    loc.Procedure = StringAt(p.Name);
    loc.FirstLine = p.FirstLine;
    int li = BinarySearch(Lines, true, a, [](const auto& x, const auto& y) {
        if constexpr (std::is_same_v<std::decay_t<decltype(x)>, uint64_t>) return x < y.Address;
        else return x.Address < y;
    });
    // Several rows may share an address (a sequence's end and the next one's start): take the
    // last row there that is not an end.
    if (li >= 0) {
        size_t last = static_cast<size_t>(li);
        while (last + 1 < Lines.size() && Lines[last + 1].Address == Lines[last].Address) ++last;
        size_t first = last;
        while (first > 0 && Lines[first - 1].Address == Lines[last].Address) --first;
        size_t pick = last;
        while (pick > first && Lines[pick].Line == 0) --pick;
        li = static_cast<int>(pick);
    }
    if (li >= 0) {
        const LineEntry& l = Lines[static_cast<size_t>(li)];
        // A line row before the procedure's start belongs to earlier code, so only the procedure
        // is reported then.
        if (l.Line != 0 && l.Address >= p.Start) {
            loc.Line = l.Line;
            loc.File = StringAt(l.File);
        }
    }
    return loc;
}

// Deflates the table, then builds the same bytes as the packed form.
std::string BuildModuleDataBlock(const std::string& options, const std::string& debugTable, uint64_t value) {
    return BuildModuleDataBlockPacked(options, CompressBuffer(debugTable), value);
}

std::string BuildModuleDataBlockPacked(const std::string& options, const std::string& packedDebugTable,
                                       uint64_t value) {
    std::string body;
    // Body: version, value, options size, deflated options, then the deflated table exactly as
    // given.
    put<uint16_t>(body, kModuleDataVersion);
    put<uint64_t>(body, value);
    std::string zo = CompressBuffer(options);
    put<uint32_t>(body, static_cast<uint32_t>(zo.size()));
    body += zo;
    body += packedDebugTable;
    std::string block = body;
    // S is the body size, so a 300-byte body is followed by 300 and the magic, and E - 8 - 300 is
    // the version.
    put<uint32_t>(block, static_cast<uint32_t>(body.size()));
    put<uint32_t>(block, kModuleDataMagic);
    return block;
}

bool HasModuleData(const std::string& fileName) { return GetModuleDataVersion(fileName) != 0; }

// 0 when the file cannot be opened, has no valid trailer, or its two version bytes cannot be read.
int GetModuleDataVersion(const std::string& fileName) {
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    uint64_t start = 0, size = 0, fileSize = 0;
    int version = 0;
    uint8_t v[2];
    if (locate(fd, start, size, fileSize) && moduleDataReadAt(fd, start, v, 2))
        version = ModuleDataVersionFromStored(static_cast<uint16_t>(v[0] | v[1] << 8));
    ::close(fd);
    return version;
}

std::optional<ModuleDataBlock> ReadModuleData(const std::string& fileName, bool withDebugTable) {
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    uint64_t start = 0, size = 0, fileSize = 0;
    std::string body;
    if (locate(fd, start, size, fileSize)) {
        if (!withDebugTable) {
            // The header (version, value, options size) says how much of the block the options take.
            constexpr uint64_t kHeader = 2 + 8 + 4;
            uint8_t h[kHeader];
            if (size >= kHeader && moduleDataReadAt(fd, start, h, kHeader)) {
                const uint64_t optSize = le32(h + 10);
                // When the options fit, the read is cut to header plus options so the table is
                // never read; a larger options size keeps the whole block and the check below
                // refuses it.
                if (optSize <= size - kHeader) size = kHeader + optSize;
            }
        }
        body.resize(size);
        // A short read empties body, which counts as no block.
        if (!moduleDataReadAt(fd, start, body.data(), size)) body.clear();
    }
    ::close(fd);
    if (body.empty()) return std::nullopt;
    size_t pos = 0;
    uint16_t stored = 0;
    uint32_t optSize = 0;
    ModuleDataBlock b;
    // The header is parsed again from the bytes read, and the options must fit in what follows.
    if (!get(std::string_view(body), pos, stored) || !get(std::string_view(body), pos, b.Value) ||
        !get(std::string_view(body), pos, optSize) || optSize > body.size() - pos)
        return std::nullopt;
    b.Version = ModuleDataVersionFromStored(stored);
    try {
        // An EZLibError from either inflate reaches the catch below, and the block counts as
        // missing.
        b.Options = DecompressBuffer(body.data() + pos, optSize);
        pos += optSize;
        if (withDebugTable) {
            b.DebugTable = DecompressBuffer(body.data() + pos, body.size() - pos);
            // The deflated bytes are kept as well, so BuildModuleDataBlockPacked can reuse them
            // without deflating again.
            b.PackedDebugTable = body.substr(pos);
        }
    } catch (const EZLibError&) {
        return std::nullopt; // a damaged block counts as none
    }
    return b;
}

namespace {

// The program is rewritten through a copy beside it: a kill or a full disk leaves it with its old
// block or the new one, never cut short. Without a block to replace or add, nothing is written.
bool replaceModuleData(const std::string& fileName, const std::string& block) {
    const int in = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st {};
    uint64_t start = 0, size = 0, fileSize = 0;
    bool ok = ::fstat(in, &st) == 0 && S_ISREG(st.st_mode);
    // keep is how many leading bytes survive: the whole file when it has no block, else everything
    // before the old block's version.
    uint64_t keep = ok ? static_cast<uint64_t>(st.st_size) : 0;
    const bool found = ok && locate(in, start, size, fileSize);
    if (found) keep = start;
    // A path that is not a regular file gives false; no block and nothing to add gives true
    // without a write.
    if (!ok || (!found && block.empty())) {
        ::close(in);
        return ok;
    }
    SafeFileWriter out;
    ok = out.Open(fileName);
    // Copies in pieces of 1 MiB.
    std::vector<char> buf(1 << 20);
    for (uint64_t done = 0; ok && done < keep;) {
        const ssize_t n = ::pread(in, buf.data(), static_cast<size_t>(std::min<uint64_t>(buf.size(), keep - done)),
                                  static_cast<off_t>(done));
        // An interrupted read is retried without advancing.
        if (n < 0 && errno == EINTR) continue;
        // A read of 0 bytes (the file shrank) ends the copy as a failure.
        ok = n > 0 && out.Write(buf.data(), static_cast<size_t>(n));
        done += n > 0 ? static_cast<uint64_t>(n) : 0;
    }
    ::close(in);
    // The new block follows the copied bytes; when removing, the block is empty and the file ends
    // where the old one began.
    return ok && out.Write(block) && out.Commit();
}

} // namespace

// An empty block strips the block; a file without one is left untouched and reports true.
bool RemoveModuleData(const std::string& fileName) { return replaceModuleData(fileName, {}); }

bool AppendModuleData(const std::string& fileName, const std::string& block) {
    return replaceModuleData(fileName, block);
}

} // namespace qm::crash
