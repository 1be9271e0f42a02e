// A workbook file read whole into memory that nobody zeroes first: the file's bytes overwrite it at
// once, and zeroing tens of MB first costs a page fault per 4 KB twice over.
#pragma once

#include <cstddef>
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

} // namespace qm::xls
