// What the builders of shapes from other formats (charts, groups, form controls) share: a
// little-endian byte writer and the host shape (type 201) a chart or a form control sits in.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

class TMsoShapeContainer;
class TMsoDrawing;
struct XLSShapeAnchor;
struct XLSKeptRecord;

namespace qm::xls {

class TMsoFbt;
class TMsoFbtOpt;

// Little-endian bytes. Self is the writer's own type, so calls chain through what it adds.
template <class Self>
struct XLSBytesOf {
    std::vector<uint8_t> D;
    Self& U8(uint32_t v) {
        D.push_back(static_cast<uint8_t>(v));
        return static_cast<Self&>(*this);
    }
    Self& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    Self& U32(uint32_t v) { return U16(v).U16(v >> 16); }
    Self& F64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        U32(static_cast<uint32_t>(bits));
        return U32(static_cast<uint32_t>(bits >> 32));
    }
    Self& Zeros(size_t n) {
        D.insert(D.end(), n, 0);
        return static_cast<Self&>(*this);
    }
    Self& Append(const std::vector<uint8_t>& b) {
        D.insert(D.end(), b.begin(), b.end());
        return static_cast<Self&>(*this);
    }
    // A sub-record of an OBJ record.
    Self& Sub(uint16_t ft, const std::vector<uint8_t>& data) {
        return U16(ft).U16(static_cast<uint32_t>(data.size())).Append(data);
    }
};

struct XLSBytes : XLSBytesOf<XLSBytes> {};

// A text's TXO with the options given, its characters (at most 65535, CONTINUE records of 4000)
// and its single formatting run.
void AddTextRecords(std::vector<XLSKeptRecord>& records, uint16_t options, std::u16string text);

// A new shape id from the drawing's cluster (a drawing without an id gets one first).
uint32_t NewShapeId(TMsoDrawing& d);

// An Office Drawing record appended whole; a record header alone.
void PutDrawingRecord(std::vector<uint8_t>& out, const TMsoFbt& r);
void PutDrawingHeader(std::vector<uint8_t>& out, uint16_t version, uint16_t instance, uint16_t type, uint32_t length);

// The kept shape that hosts an object (shape type 201: a chart, a form control) over the anchor,
// with its own shape id and a first piece of drawing bytes up to where its OBJ record follows:
// the shape container, the shape, its properties, its anchor and the client data. extra counts
// the container's bytes that later pieces hold (a caption's text box record).
std::unique_ptr<TMsoShapeContainer> NewHostShape(TMsoDrawing& d, const XLSShapeAnchor& a, uint16_t objType,
                                                 uint16_t objId, uint16_t objFlags, const TMsoFbtOpt& props,
                                                 uint32_t extra = 0);
// The same pieces for a shape that has its object kind, id and anchor: its records so far give way.
void FillHostShape(TMsoDrawing& d, TMsoShapeContainer& k, uint16_t objFlags, const TMsoFbtOpt& props,
                   uint32_t extra = 0);

} // namespace qm::xls
