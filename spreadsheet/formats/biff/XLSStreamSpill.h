// A workbook stream written out while it is built: the bytes go to an unnamed scratch file once
// the buffer passes a threshold, so a large sheet is never held whole in memory. Positions are
// stream positions (bytes already in the file plus bytes still in the buffer); a position already
// in the file is patched in place.
#pragma once

#include "platform/core/SafeFile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm::xls {

class XLSStreamSpill {
public:
    // Bytes kept in the buffer before they go to the file.
    static constexpr size_t Threshold = size_t(1) << 19;

    XLSStreamSpill() = default;
    ~XLSStreamSpill();
    XLSStreamSpill(const XLSStreamSpill&) = delete;
    XLSStreamSpill& operator=(const XLSStreamSpill&) = delete;

    // Creates the scratch file in Dir (unlinked at once). False when no file could be made.
    // Lead: bytes left free before the stream (the file may become the saved file itself, with
    // its header there); the file's pages then start going to disk as they are written.
    bool Open(const std::string& Dir, uint64_t Lead = 0);
    // The file is instead the save of Target (the program's save layer), which can be committed
    // as the saved file itself once the rest is written around the stream.
    bool OpenFor(const std::string& Target, uint64_t Lead);
    qm::SafeFileWriter* Save() const { return FSave.get(); }
    // The errno of the last failure.
    int Errno() const { return FErrno; }
    uint64_t Lead() const { return FLead; }
    bool IsOpen() const { return FFd >= 0; }
    int Fd() const { return FFd; }
    // Bytes in the file.
    uint64_t Flushed() const { return FFlushed; }
    // The stream position after the buffer's bytes.
    uint64_t Position(const std::vector<uint8_t>& Buffer) const { return FFlushed + Buffer.size(); }
    // Moves the buffer's bytes to the file when there are Threshold of them (Force: any). The
    // buffer keeps its room. False after a write error (kept: Failed()).
    bool Flush(std::vector<uint8_t>& Buffer, bool Force = false);
    // Overwrites bytes at a stream position, in the file or in the buffer.
    bool Patch(uint64_t Pos, const uint8_t* Data, size_t Count, std::vector<uint8_t>& Buffer);
    // Passes the flushed stream through F piece by piece, in order, and writes each piece back
    // (the buffer must be flushed first). False after a read or write error.
    bool Rewrite(const std::function<void(uint8_t*, size_t)>& F);
    bool Failed() const { return FFailed; }

private:
    void close();
    int FFd = -1, FErrno = 0;
    std::unique_ptr<qm::SafeFileWriter> FSave;
    uint64_t FFlushed = 0, FLead = 0;
    bool FFailed = false;
};

} // namespace qm::xls
