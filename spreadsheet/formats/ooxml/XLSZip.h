// The zip container of .xlsx packages (single disk, no encryption, no ZIP64): a writer that
// deflates each entry onto a seekable output and patches its local header afterwards, and a
// reader that finds the end record, takes entry sizes from the central directory (so archives
// written with data descriptors read correctly) and inflates entries with a bound on their size.
// What it inflates is charged to the read's account (XLSReadBudget.h). An archive naming one part
// twice is refused; a ZIP64 archive is named as not supported.
//
// Failures are ZipError exceptions with a short English message.
#pragma once

#include "spreadsheet/formats/XLSFileRead.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm::xls {

class ZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// A sound archive in a form this reader does not read (ZIP64): no damage.
class ZipNotSupported : public ZipError {
public:
    using ZipError::ZipError;
};

class XLSReadAccount;

// Why a sound ZIP64 archive is not read (in Chinese: it is not damaged).
extern const char* const kZip64Message;
// Why a part that inflates past limit bytes is not read (a refusal for size, not damage).
std::string PartTooLarge(const std::string& name, uint64_t limit);

// A seekable byte output: what the zip writer needs to patch headers once an entry is done.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void Write(const void* data, size_t size) = 0;
    virtual uint64_t Position() const = 0;
    // Overwrites bytes already written at pos (pos + size <= Position()).
    virtual void Patch(uint64_t pos, const void* data, size_t size) = 0;
};

class MemorySink : public ByteSink {
public:
    void Write(const void* data, size_t size) override;
    uint64_t Position() const override { return Bytes.size(); }
    void Patch(uint64_t pos, const void* data, size_t size) override;
    std::string Bytes;
};

// "\" becomes "/", anything up to a ":/" after the first character is dropped (a drive), and a
// leading "/" is dropped.
std::string NormalizeZipName(std::string_view name);

class ZipWriter {
public:
    // level: zlib's compression level (6 is zlib's default).
    explicit ZipWriter(ByteSink& out, int level = 6);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // A fixed DOS date/time for every entry (golden files); by default the local time of each entry.
    void SetTimeStamp(uint32_t dosDateTime) {
        FFixedTime = dosDateTime;
        FHasFixedTime = true;
    }

    // Starts a file entry (and folder entries for its folders not yet present). Throws
    // "Invalid file name", "file already exist", or "Invalid operation!" while an entry is open.
    void BeginEntry(std::string_view name);
    void Write(const void* data, size_t size);
    void Write(std::string_view s) { Write(s.data(), s.size()); }
    // Completes the open entry: finishes the deflate stream and patches CRC and sizes.
    void EndEntry();
    bool EntryOpen() const { return FOpen; }
    // Writes the central directory and the end record. No entry may be open.
    void Finish();
    size_t EntryCount() const { return FEntries.size(); }

private:
    struct Entry {
        std::string Name;
        uint16_t Method = 8;
        uint32_t Time = 0, Crc = 0, Compressed = 0, Size = 0, Attributes = 0x20;
        uint64_t Offset = 0;
    };
    void writeLocalHeader(Entry& e);
    bool has(const std::string& key) const;
    void deflateChunk(const void* data, size_t size, int flush);
    uint32_t now() const;

    ByteSink& FOut;
    std::vector<Entry> FEntries;
    std::vector<std::string> FKeys; // lower-case names, for the duplicate check
    struct ZState;
    std::unique_ptr<ZState> FZ;
    std::vector<unsigned char> FOutBuf;
    bool FOpen = false, FFinished = false, FHasFixedTime = false;
    uint32_t FFixedTime = 0;
    uint64_t FIn = 0, FCompressed = 0;
    uint32_t FCrc = 0;
};

struct ZipEntryInfo {
    std::string Name; // as stored (8-bit)
    uint16_t Method = 0;
    uint16_t Flags = 0;
    uint32_t Crc = 0, CompressedSize = 0, Size = 0, Attributes = 0;
    uint64_t DataOffset = 0; // behind the local header
    bool IsFolder() const { return (Attributes & 0x10) != 0 || (!Name.empty() && Name.back() == '/'); }
};

class ZipReader {
public:
    // Reads the directory of an archive held in memory; throws "Can't open zip archive: ..." when
    // the archive is damaged. maxEntrySize bounds what one entry may inflate to.
    explicit ZipReader(std::string bytes, uint64_t maxEntrySize = uint64_t(1) << 31);
    static ZipReader FromFile(const std::string& path, uint64_t maxEntrySize = uint64_t(1) << 31);
    // The same over size bytes in a buffer from malloc, which the reader then owns.
    ZipReader(FileBuffer bytes, size_t size, uint64_t maxEntrySize = uint64_t(1) << 31);

    size_t Count() const { return FEntries.size(); }
    const ZipEntryInfo& Entry(size_t i) const { return FEntries.at(i); }
    // Index of an entry by name (normalised, ASCII letter case ignored); -1 when none.
    long Find(std::string_view name) const;
    // Uncompressed size from the central directory; 0 when no such entry.
    uint32_t EntrySize(std::string_view name) const;
    // The entry's bytes. Throws "Can't get the stream for folder", "Unsupported compression method",
    // "Decompression error: ..." or "CRC error" for damaged data.
    std::string Read(size_t index) const;
    // nullptr-like: false when there is no such entry.
    bool Read(std::string_view name, std::string& out) const;

private:
    friend class ZipEntryStream;
    void readDirectory();
    const char* data() const { return FOwned ? FOwned.get() : FBytes.data(); }

    std::string FBytes;
    FileBuffer FOwned;
    size_t FSize = 0;
    std::vector<ZipEntryInfo> FEntries;
    std::vector<std::string> FKeys;
    std::unordered_map<std::string_view, long> FIndex; // FKeys by name: a lookup costs one hash
    uint64_t FMax;
};

// One entry given piece by piece as it inflates, for a part too large to hold whole. Its size and
// CRC are checked as its end is reached, before the last bytes are given.
class ZipEntryStream {
public:
    // Throws what ZipReader::Read throws for an entry it cannot give at all.
    ZipEntryStream(const ZipReader& zip, size_t index);
    ~ZipEntryStream();
    ZipEntryStream(const ZipEntryStream&) = delete;
    ZipEntryStream& operator=(const ZipEntryStream&) = delete;

    // Up to size next bytes into dest; 0 once the whole entry was given. Throws what
    // ZipReader::Read throws for damaged data ("Decompression error: ...", "CRC error").
    size_t Read(char* dest, size_t size);
    // Reads what is left, so damage anywhere in the entry is reported (no-op after a failure).
    void Finish();

private:
    [[noreturn]] void fail(const std::string& why);
    void atEnd();

    const ZipEntryInfo& FEntry;
    const char* FSrc;
    struct ZState;
    std::unique_ptr<ZState> FZ;
    XLSReadAccount* FAccount; // of the read in progress, charged with what inflates
    uint64_t FGiven = 0;
    uint32_t FCrc = 0;
    bool FDone = false;
};

} // namespace qm::xls
