/*
 * Buffers a workbook stream and moves it into a file as it grows. The caller owns the buffer:
 * Flush writes it at FLead + FFlushed and clears it, and Patch overwrites a stream position in the
 * file or in the buffer. Rewrite passes the flushed bytes through a function in 1 MiB pieces. Open
 * makes an unlinked scratch file; OpenFor takes its descriptor from a SafeFileWriter for the
 * target. The first I/O failure sets FFailed and keeps its errno; after that, Flush and Rewrite
 * return false.
 */
#include "spreadsheet/formats/biff/XLSStreamSpill.h"

#include "platform/core/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qm::xls {

XLSStreamSpill::~XLSStreamSpill() { close(); }

void XLSStreamSpill::close() {
    // A save's file belongs to its writer, which removes it unless committed.
    if (FSave) FSave.reset();
    else if (FFd >= 0) ::close(FFd);
    // Reset in both branches, so IsOpen turns false and a second close does nothing.
    FFd = -1;
}

bool XLSStreamSpill::OpenFor(const std::string& Target, uint64_t Lead) {
    // Drops any earlier file and starts the counters over, so a spill can be reopened.
    close();
    FSave = std::make_unique<qm::SafeFileWriter>();
    FFlushed = 0;
    FFailed = false;
    FLead = Lead;
    if (!FSave->Open(Target)) {
        FErrno = FSave->Errno();
        FSave.reset();
        return false;
    }
    FFd = FSave->Fd();
    return true;
}

bool XLSStreamSpill::Open(const std::string& Dir, uint64_t Lead) {
    const std::string dir = Dir.empty() ? std::string(".") : Dir;
    close();
#ifdef O_TMPFILE
    // After close FFd is -1, so without O_TMPFILE, or when it fails, the named fallback below
    // runs.
    FFd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    FLead = Lead;
    if (FFd < 0) {
        // File systems without unnamed files: a named one, removed at once.
        std::string name = dir + "/.qm-save-XXXXXX";
        FFd = ::mkostemp(name.data(), O_CLOEXEC);
        // Unlinked at once, so the file goes away when its descriptor closes.
        if (FFd >= 0) ::unlink(name.c_str());
        else FErrno = errno;
    }
    FFlushed = 0;
    FFailed = false;
    return FFd >= 0;
}

namespace {
// pwrite may write less than asked, so it loops, advancing pointer and offset; EINTR retries, and
// any other error leaves errno for the caller.
bool WriteAt(int fd, const uint8_t* p, size_t n, uint64_t pos) {
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(pos));
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= size_t(w);
        pos += uint64_t(w);
    }
    return true;
}
} // namespace

bool XLSStreamSpill::Flush(std::vector<uint8_t>& Buffer, bool Force) {
    // With no file the buffer just grows in memory; true unless an earlier failure is kept.
    if (FFd < 0 || FFailed) return !FFailed;
    // Below Threshold (524288 bytes) nothing moves unless forced, so 300000 buffered bytes stay
    // put.
    if (Buffer.empty() || (!Force && Buffer.size() < Threshold)) return true;
    if (!WriteAt(FFd, Buffer.data(), Buffer.size(), FLead + FFlushed)) {
        FErrno = errno;
        FFailed = true;
        return false;
    }
#ifdef SYNC_FILE_RANGE_WRITE
    // The saved file's pages go to disk while the rest is built, so the final sync waits less.
    if (FLead && FSave)
        (void)::sync_file_range(FFd, off_t(FLead + FFlushed), off_t(Buffer.size()), SYNC_FILE_RANGE_WRITE);
#endif
    FFlushed += Buffer.size();
    // clear keeps the capacity, so the next fill doesn't reallocate.
    Buffer.clear();
    return true;
}

bool XLSStreamSpill::Patch(uint64_t Pos, const uint8_t* Data, size_t Count, std::vector<uint8_t>& Buffer) {
    // Example: with 1000 flushed and 200 buffered, Pos 990 and Count 20 put 10 bytes in the file
    // at FLead + 990 and 10 at buffer index 0.
    if (Pos + Count > FFlushed + Buffer.size()) return false;
    if (Pos < FFlushed) {
        const size_t n = size_t(std::min<uint64_t>(Count, FFlushed - Pos));
        if (!WriteAt(FFd, Data, n, FLead + Pos)) {
            FErrno = errno;
            FFailed = true;
            return false;
        }
        Data += n;
        Count -= n;
        Pos += n;
    }
    if (Count) std::memcpy(Buffer.data() + (Pos - FFlushed), Data, Count);
    return true;
}

bool XLSStreamSpill::Rewrite(const std::function<void(uint8_t*, size_t)>& F) {
    if (FFd < 0 || FFailed) return false;
    std::vector<uint8_t> piece(size_t(1) << 20);
    for (uint64_t at = 0; at < FFlushed;) {
        const size_t want = size_t(std::min<uint64_t>(piece.size(), FFlushed - at));
        size_t got = 0;
        while (got < want) {
            // A zero read means the file ended before FFlushed, which is kept as EIO.
            const ssize_t r = ::pread(FFd, piece.data() + got, want - got, off_t(FLead + at + got));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                FErrno = r < 0 ? errno : EIO;
                FFailed = true;
                return false;
            }
            got += size_t(r);
        }
        // F gets the pieces in stream order, each once, so a function that keeps state across
        // calls sees the stream from position 0.
        F(piece.data(), want);
        if (!WriteAt(FFd, piece.data(), want, FLead + at)) {
            FErrno = errno;
            FFailed = true;
            return false;
        }
        at += want;
    }
    return true;
}

} // namespace qm::xls
