// The zip writer's output when an .xlsx goes to a file: buffered writes onto a save of the
// program's save layer, patched in place, committed only when the package is complete.
#pragma once

#include "platform/core/SafeFile.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"

#include <string>

namespace qm::xls {

class SafeFileSink : public ByteSink {
public:
    // Throws SaveFailure when the temporary can't be made.
    explicit SafeFileSink(const std::string& fileName);
    // Write and Patch throw SaveFailure when the bytes don't reach the file.
    void Write(const void* data, size_t size) override;
    uint64_t Position() const override { return FPos; }
    void Patch(uint64_t pos, const void* data, size_t size) override;
    // Writes what is buffered, syncs and puts the file in the target's place; throws SaveFailure.
    // Without it the target stays as it was.
    void Commit();

private:
    void flushBuffer(bool last = false);
    [[noreturn]] void fail();

    std::string FName;
    qm::SafeFileWriter FFile;
    std::string FBuf;
    uint64_t FPos = 0, FBufStart = 0;
};

} // namespace qm::xls
