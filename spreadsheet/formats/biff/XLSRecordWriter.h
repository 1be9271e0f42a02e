// The BIFF8 record writer: a record sink that splits long records into CONTINUE records, and a
// little-endian body builder.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class TXLSBlob;
class TXLSBlobList;

namespace qm::xls {

// Appends records (id, length, body) to a byte vector. A body longer than the limit is split: the
// first chunk keeps the id, every further chunk is a CONTINUE record.
class RecordSink {
public:
    explicit RecordSink(std::vector<uint8_t>& out, uint16_t limit = 8224) : Out(out), Limit(limit) {}
    void Add(uint16_t id, const uint8_t* body, size_t size);
    void Add(uint16_t id, const std::vector<uint8_t>& body) { Add(id, body.data(), body.size()); }
    // A record built as id, length and body in a blob (the style builders' form).
    void AddBlob(const TXLSBlob& record);
    // Bytes already framed as records (the string table's and DBCELL's output).
    void AddRaw(const uint8_t* data, size_t size) { Out.insert(Out.end(), data, data + size); }
    void AddList(const TXLSBlobList& list);
    size_t Size() const { return Out.size(); }
    std::vector<uint8_t>& Bytes() { return Out; }

private:
    std::vector<uint8_t>& Out;
    uint16_t Limit;
};

// Builds a record body.
class Body {
public:
    Body& U8(uint32_t v) {
        B.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Body& U16(uint32_t v) {
        U8(v);
        U8(v >> 8);
        return *this;
    }
    Body& U32(uint32_t v) {
        U16(v);
        U16(v >> 16);
        return *this;
    }
    Body& F64(double v);
    // BIFF8 Unicode string: count (byte or word), option byte, UTF-16LE (8-bit when all < 256).
    Body& Str(std::string_view utf8, bool byteLength);
    const std::vector<uint8_t>& Data() const { return B; }
    size_t Size() const { return B.size(); }

private:
    std::vector<uint8_t> B;
};

} // namespace qm::xls
