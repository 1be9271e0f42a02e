/*
 * Buffers bytes written in order and sends them to FFile in blocks of 256 KiB, keeping FPos as the
 * total written and FBufStart as the file offset where the buffer begins. Patch rewrites bytes
 * already written, whether in the file or still buffered; Commit flushes and then commits FFile. A
 * failed open, write or commit throws SaveFailure.
 */
#include "spreadsheet/formats/ooxml/XLSXFileSink.h"

#include "spreadsheet/formats/XLSAtomicSave.h"

#include <cstring>
#include <fcntl.h>

namespace qm::xls {

namespace {
constexpr size_t kBuffer = size_t(1) << 18;
}

SafeFileSink::SafeFileSink(const std::string& fileName) : FName(fileName) {
    if (!FFile.Open(fileName)) fail();
    FBuf.reserve(kBuffer);
}

void SafeFileSink::fail() { throw SaveFailure(FName, FFile.Errno()); }

void SafeFileSink::flushBuffer(bool last) {
    if (FBuf.empty()) return;
    if (!FFile.WriteAt(FBuf.data(), FBuf.size(), FBufStart)) fail();
#ifdef SYNC_FILE_RANGE_WRITE
    // The pages start going to disk while the rest is built, so the final sync waits less (the
    // last ones go with that sync).
    if (!last) (void)::sync_file_range(FFile.Fd(), off_t(FBufStart), off_t(FBuf.size()), SYNC_FILE_RANGE_WRITE);
#else
    (void)last;
#endif
    FBufStart += FBuf.size();
    FBuf.clear();
}

void SafeFileSink::Write(const void* data, size_t size) {
    // A chunk that would overflow the buffer flushes it first, so bytes reach the file in order;
    // e.g. 200 KiB buffered plus 100 KiB flushes the 200 KiB.
    if (FBuf.size() + size > kBuffer) flushBuffer();
    // A chunk of 256 KiB or more goes straight to the file at FBufStart, after the flush above.
    if (size >= kBuffer) {
        if (!FFile.WriteAt(data, size, FBufStart)) fail();
        FBufStart += size;
    } else {
        FBuf.append(static_cast<const char*>(data), size);
    }
    FPos += size;
}

void SafeFileSink::Patch(uint64_t pos, const void* data, size_t size) {
    // Only bytes already written can be patched.
    if (pos + size > FPos) throw ZipError("Invalid patch position");
    auto p = static_cast<const char*>(data);
    if (pos < FBufStart) {
        // E.g. FBufStart 1000, pos 996, size 8: 4 bytes go to the file and 4 into the buffer at
        // offset 0.
        const size_t inFile = size_t(std::min<uint64_t>(size, FBufStart - pos));
        if (!FFile.WriteAt(p, inFile, pos)) fail();
        p += inFile;
        pos += inFile;
        size -= inFile;
    }
    if (size) std::memcpy(FBuf.data() + (pos - FBufStart), p, size);
}

void SafeFileSink::Commit() {
    flushBuffer(true);
    if (!FFile.Commit()) fail();
}

} // namespace qm::xls
