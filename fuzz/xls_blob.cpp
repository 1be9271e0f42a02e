// Arbitrary bytes through the buffer readers, the blob list and the reference parsers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSStrings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    TXLSBlob blob;
    blob.CopyBytesAt(data, 0, static_cast<uint32_t>(size), 0);
    blob.SetBigEndian(size > 0 && (data[0] & 1));

    // Offsets and counts come from the data itself, as record fields do.
    uint32_t pos = 0;
    uint8_t b;
    uint16_t w;
    uint32_t dw;
    double d;
    std::string text;
    for (uint32_t i = 0; i + 4 <= size && i < 256; i += 4) {
        blob.GetDWord(i, dw);
        blob.GetByte(dw, b);
        blob.GetWord(dw, w);
        blob.GetDouble(dw & 0xFFFF, d);
        blob.GetString(i, dw & 0xFFFF, text);
        blob.GetWideString(dw >> 16, dw & 0xFFFF, text);
        blob.GetRawWideString(i, dw, text);
    }
    // Walk a run of BIFF strings in all four forms until one fails.
    for (int form = 0; form < 4; ++form) {
        pos = 0;
        while (blob.ReadBIFFString(pos, form & 1, text, form & 2)) {
            if (pos >= size) break;
        }
        pos = 0;
        blob.ReadBIFFStringRaw(pos, form & 1, text, form & 2);
    }

    // The same bytes as a blob list of odd-sized appends, read across the seams.
    TXLSBlobList list;
    for (size_t at = 0; at < size; at += 1000) {
        TXLSBlob part;
        part.CopyBytesAt(data, static_cast<uint32_t>(at), static_cast<uint32_t>(std::min<size_t>(1000, size - at)), 0);
        list.AppendBlobData(part);
    }
    for (uint32_t i = 0; i + 4 <= size && i < 64; i += 4) {
        blob.GetDWord(i, dw);
        uint32_t byteCount;
        list.ReadUnicodeString(dw & 0xFFFFF, dw >> 20, byteCount, text);
        std::unique_ptr<TXLSBlob> piece;
        list.ExtractBlob(dw & 0xFFFF, dw >> 16, piece);
    }

    // The bytes as reference text.
    std::string_view s(reinterpret_cast<const char*>(data), size);
    int32_t r1, c1, r2, c2;
    if (ParseAreaRef(s, r1, c1, r2, c2) == 1) {
        CellAreaToRef(r1, c1, r2, c2);
        NormalizeArea(r1, c1, r2, c2);
    }
    ParseRowsRef(s, r1, r2);
    ParseColumnsRef(s, c1, c2);
    LettersToColumn(s);
    qm::Utf16ToUtf8(qm::Utf8ToUtf16(s));
    qm::Utf8ToCp1252(s);
    if (size >= 8) {
        std::memcpy(&d, data, 8);
        uint32_t rk;
        if (EncodeRK(rk, d)) DecodeRK(rk);
        FloatToDotStr(d);
    }
    return 0;
}
