#include "spreadsheet/formats/XLSFileRead.h"

#include "spreadsheet/model/XLSBigMemory.h"

#include <cerrno>

#include <unistd.h>

namespace qm::xls {

bool ReadRegularFile(int fd, size_t size, TFileBuffer& out, size_t& got) {
    out.reset(static_cast<char*>(std::malloc(size)));
    if (!out) return false;
    AdviseHugePages(out.get(), size);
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
