#include "spreadsheet/formats/biff/XLSRecordWriter.h"
#include "spreadsheet/formats/biff/XLSRecordFields.h"
#include "spreadsheet/formats/biff/XLSRecordIds.h"

#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSStrings.h"

#include <algorithm>
#include <cstring>

namespace qm::xls {

void RecordSink::Add(uint16_t id, const uint8_t* body, size_t size) {
    size_t done = 0;
    bool first = true;
    do {
        const size_t chunk = std::min<size_t>(size - done, Limit);
        const uint16_t rid = first ? id : rtCONTINUE;
        const uint8_t head[4] = {static_cast<uint8_t>(rid), static_cast<uint8_t>(rid >> 8), static_cast<uint8_t>(chunk),
                                 static_cast<uint8_t>(chunk >> 8)};
        Out.insert(Out.end(), head, head + 4);
        if (chunk) Out.insert(Out.end(), body + done, body + done + chunk);
        done += chunk;
        first = false;
    } while (done < size);
}

void RecordSink::AddBlob(const TXLSBlob& record) {
    if (record.GetDataLength() < 4) return;
    const uint8_t* p = record.GetBuff();
    const uint16_t id = static_cast<uint16_t>(p[0] | (p[1] << 8));
    Add(id, p + 4, record.GetDataLength() - 4);
}

void RecordSink::AddList(const TXLSBlobList& list) {
    for (int i = 0; i < list.Count(); ++i) {
        const TXLSBlob* b = list.GetBlob(i);
        if (b && b->GetDataLength()) AddRaw(b->GetBuff(), b->GetDataLength());
    }
}

Body& Body::F64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    U32(static_cast<uint32_t>(bits));
    return U32(static_cast<uint32_t>(bits >> 32));
}

Body& Body::Str(std::string_view utf8, bool byteLength) {
    std::u16string u = qm::Utf8ToUtf16(utf8);
    const size_t max = byteLength ? 255 : 65535;
    if (u.size() > max) {
        size_t n = max;
        if (n && qm::IsHighSurrogate(u[n - 1])) --n; // never cut a surrogate pair
        u.resize(n);
    }
    if (byteLength) U8(static_cast<uint32_t>(u.size()));
    else U16(static_cast<uint32_t>(u.size()));
    bool compressed = true;
    for (char16_t c : u)
        if (c > 0xFF) compressed = false;
    U8(compressed ? 0 : 1);
    for (char16_t c : u) {
        if (compressed) U8(c);
        else U16(c);
    }
    return *this;
}

} // namespace qm::xls
