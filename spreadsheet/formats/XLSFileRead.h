// A workbook file read whole into memory that nobody zeroes first: the file's bytes overwrite it at
// once, and zeroing tens of MB first costs a page fault per 4 KB twice over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace qm::xls {

struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};
using FileBuffer = std::unique_ptr<char, FreeDeleter>;

// Reads size bytes of the open file fd into a fresh buffer. False when the file cannot be read or
// the memory is not there; a file that shrinks meanwhile gives what it still holds (got).
bool ReadRegularFile(int fd, size_t size, FileBuffer& out, size_t& got);

// A regular file mapped read-only for a reader that parses it where it lies: its pages are the
// system's file cache, so nothing is copied and no fresh memory is zeroed for it. Should another
// program cut the file short while it is mapped, the pages it lost read as zeros instead of
// stopping this program, and Cut() tells the reader that what it read cannot be trusted.
class MappedFile {
public:
    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile() { Unmap(); }
    // Maps the first size bytes of fd; false when the file cannot be mapped (read it instead).
    bool Map(int fd, size_t size);
    const uint8_t* Data() const { return FData; }
    size_t Size() const { return FSize; }
    // Nothing is read from Data() afterwards; Cut() keeps its answer.
    void Unmap();
    // Pages went missing while mapped (the file was cut short under the reader).
    bool Cut() const;

private:
    const uint8_t* FData = nullptr;
    size_t FSize = 0;
    int FSlot = -1;
    bool FCut = false;
};

} // namespace qm::xls
