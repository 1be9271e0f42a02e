// Fuzzes the compound-file reader and the BIFF record stream over it. Whatever the reader accepts
// must also survive a write and a re-read with the same tree.
#include "spreadsheet/formats/biff/XLSRecordStream.h"
#include "spreadsheet/formats/cfb/CompoundFile.h"
#include "spreadsheet/model/XLSBlob.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Compares two entries recursively: kind, name and child count must agree, streams then compare
// their bytes, and each child of a storage is looked up in the other by name, so child order does
// not matter.
bool SameTree(const qm::CompoundEntry& a, const qm::CompoundEntry& b) {
    if (a.isStorage() != b.isStorage() || a.name() != b.name() || a.children().size() != b.children().size())
        return false;
    if (a.isStream()) return a.data() == b.data();
    for (const auto& c : a.children()) {
        const qm::CompoundEntry* d = b.find(c->name());
        if (!d || !SameTree(*c, *d)) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        TXLSReadStream rs;
        if (rs.OpenFromBytes(std::vector<std::uint8_t>(data, data + size)) == 1) {
            std::uint16_t id = 0, len = 0;
            std::unique_ptr<TXLSBlob> body;
            // Reads records until a header or body read stops returning 1; a body that is present
            // must hold exactly the length its header gave.
            while (rs.ReadHeader(id, len) == 1 && rs.ReadBody(len, body) == 1) {
                if (body && body->GetDataLength() != len) __builtin_trap();
            }
        }
    }
    qm::CompoundFile cf;
    std::string error;
    if (!cf.load(data, size, &error)) {
        // A refused input must still come with an error message.
        if (error.empty()) __builtin_trap();
        return 0;
    }
    std::vector<std::uint8_t> bytes;
    if (!cf.toBytes(bytes, &error)) __builtin_trap();
    qm::CompoundFile back;
    // The written bytes must load again and give the same tree as the first load.
    if (!back.load(bytes, &error) || !SameTree(cf.root(), back.root())) __builtin_trap();
    return 0;
}
