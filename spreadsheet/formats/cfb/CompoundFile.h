#pragma once
// The compound file ("structured storage") container that holds BIFF workbooks: a tree of storages
// and streams kept in memory, read from and written to the published binary layout (version 3,
// 512-byte sectors; version 4 files with 4096-byte sectors are read as well).
//
// Reading checks every header field, chain and size the layout depends on, because the files
// come from users: a damaged file gives false and an error text, never a crash and never an
// allocation larger than the file itself warrants.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class SafeFileWriter;

using CfbClsid = std::array<std::uint8_t, 16>;

// One element of the tree: a storage (with children) or a stream (with bytes).
class CompoundEntry {
public:
    enum class Kind { Storage, Stream };

    CompoundEntry(Kind kind, std::u16string name);
    CompoundEntry(const CompoundEntry&) = delete;
    CompoundEntry& operator=(const CompoundEntry&) = delete;

    Kind kind() const { return kind_; }
    bool isStorage() const { return kind_ == Kind::Storage; }
    bool isStream() const { return kind_ == Kind::Stream; }
    const std::u16string& name() const { return name_; }
    std::string nameUtf8() const;

    // --- storages ---
    // Children in the order they were added (or, for a read file, in directory order).
    const std::vector<std::unique_ptr<CompoundEntry>>& children() const { return children_; }
    // Case-insensitive lookup by the format's rules; nullptr when absent.
    CompoundEntry* find(std::u16string_view name) const;
    CompoundEntry* find(std::string_view utf8Name) const;
    CompoundEntry* openStream(std::u16string_view name) const;
    CompoundEntry* openStream(std::string_view utf8Name) const;
    CompoundEntry* openStorage(std::u16string_view name) const;
    CompoundEntry* openStorage(std::string_view utf8Name) const;
    // Creates a child, replacing an existing one of the same name (as "create" mode does).
    // nullptr when this is not a storage or the name is not allowed (empty, over 31 UTF-16
    // units, or containing / \ : ! or NUL).
    CompoundEntry* createStream(std::u16string_view name);
    CompoundEntry* createStream(std::string_view utf8Name);
    CompoundEntry* createStorage(std::u16string_view name);
    CompoundEntry* createStorage(std::string_view utf8Name);
    bool remove(std::u16string_view name);

    // --- streams ---
    std::vector<std::uint8_t>& data() { return data_; }
    const std::vector<std::uint8_t>& data() const { return data_; }
    std::size_t size() const { return extFd_ >= 0 ? std::size_t(extSize_) : inPlace_ ? inPlaceSize_ : data_.size(); }
    // A stream of a tree read by CompoundFile::loadInPlace that was left in the caller's bytes
    // (data() is then empty); nullptr otherwise.
    const std::uint8_t* inPlaceData() const { return inPlace_; }
    void append(const void* bytes, std::size_t count);
    // The stream's bytes are Size bytes of an open file from Offset (not owned, read when the
    // compound file is written) instead of data(): a large stream need not be held in memory.
    void setExternalData(int fd, std::uint64_t size, std::uint64_t offset = 0) {
        extFd_ = fd;
        extSize_ = size;
        extOffset_ = offset;
    }
    int externalFd() const { return extFd_; }
    std::uint64_t externalOffset() const { return extOffset_; }

    // --- kept as read, written back ---
    CfbClsid clsid{}; // storages only
    std::uint32_t stateBits = 0;
    std::uint64_t creationTime = 0; // FILETIME, storages only
    std::uint64_t modifiedTime = 0; // FILETIME, storages only

private:
    friend class CompoundFile;
    friend class CompoundFileReader;
    CompoundEntry* create(Kind kind, std::u16string_view name);

    Kind kind_;
    std::u16string name_;
    std::vector<std::unique_ptr<CompoundEntry>> children_;
    std::vector<std::uint8_t> data_;
    int extFd_ = -1;
    std::uint64_t extSize_ = 0, extOffset_ = 0;
    const std::uint8_t* inPlace_ = nullptr;
    std::size_t inPlaceSize_ = 0;
};

class CompoundFile {
public:
    CompoundFile();

    // The root storage ("Root Entry").
    CompoundEntry& root() { return *root_; }
    const CompoundEntry& root() const { return *root_; }

    // Serialises the tree (version 3). False only when the tree cannot be represented
    // (a stream of 4 GB or more).
    bool toBytes(std::vector<std::uint8_t>& out, std::string* error = nullptr) const;
    // Builds the file and saves it through the program's save layer (a temporary beside the
    // target, synced and renamed over it). On failure the target is untouched.
    bool saveToFile(const std::filesystem::path& path, std::string* error = nullptr) const;
    // The same, around a stream whose bytes are already in file (a save of path begun by the
    // caller) at offset 512, padded to whole sectors: the header and the rest are written into
    // that file, which is committed; the stream is not copied. False with *fallback set when the
    // stream does not lie so (saveToFile still can).
    bool saveAroundStream(SafeFileWriter& file, const std::filesystem::path& path, const CompoundEntry& stream,
                          bool* fallback, std::string* error = nullptr) const;

private:
    struct TailStream {
        const std::uint8_t* data;
        std::size_t size, padded;
        int fd; // data is nullptr: the bytes are read from this file
        std::uint64_t offset;
    };
    // leading: a big stream placed in the sectors right after the header; the prefix is then the
    // header followed by the sectors after that stream's.
    bool layout(std::vector<std::uint8_t>& prefix, std::vector<TailStream>& tail, std::string* error,
                const CompoundEntry* leading = nullptr) const;

public:
    // Replaces the tree by the one in the bytes; on failure the tree is left empty.
    bool load(const std::uint8_t* bytes, std::size_t size, std::string* error = nullptr);
    bool load(const std::vector<std::uint8_t>& bytes, std::string* error = nullptr) {
        return load(bytes.data(), bytes.size(), error);
    }
    bool loadFile(const std::filesystem::path& path, std::string* error = nullptr);
    // The same, except that a stream of the root storage named in inPlace (any case) whose sectors
    // lie one after another is not copied: its inPlaceData() points into the bytes, which the
    // caller keeps while the tree is used. A large stream is then read without a second copy.
    bool loadInPlace(const std::uint8_t* bytes, std::size_t size, const std::vector<std::u16string_view>& inPlace,
                     std::string* error = nullptr);

    // True when the bytes start with the compound-file signature.
    static bool hasSignature(const std::uint8_t* bytes, std::size_t size);

    // The format's name order for siblings: shorter names first, then by upper-cased UTF-16 units.
    static int compareNames(std::u16string_view a, std::u16string_view b);
    static bool isValidName(std::u16string_view name);

    // Deepest storage nesting the reader accepts; a deeper tree is refused as too large.
    static constexpr int kMaxDepth = 256;
    // True when the last load was refused at a limit of the reader (kMaxDepth), not for damage.
    bool loadOverLimit() const { return overLimit_; }

private:
    std::unique_ptr<CompoundEntry> root_;
    bool overLimit_ = false;
};

// UTF-8 <-> UTF-16 for entry names (invalid UTF-8 bytes become U+FFFD).
std::u16string CfbUtf8ToUtf16(std::string_view s);
std::string CfbUtf16ToUtf8(std::u16string_view s);

} // namespace qm
