#include "spreadsheet/formats/XLSFileRead.h"

#include "spreadsheet/model/XLSBigMemory.h"

#include <cerrno>

#include <unistd.h>

namespace qm::xls {

bool ReadRegularFile(int fd, size_t size, FileBuffer& out, size_t& got) {
    // From 1 MB on, whole huge pages: a fault per 2 MB instead of one per 4 KB, which here costs
    // more than the reading itself.
    out.reset(static_cast<char*>(AllocateBig(size)));
    if (!out) return false;
    got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, out.get() + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += size_t(n);
    }
    return true;
}

} // namespace qm::xls
