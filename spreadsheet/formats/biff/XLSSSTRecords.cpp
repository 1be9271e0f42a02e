#include "spreadsheet/formats/biff/XLSSSTRecords.h"
#include "spreadsheet/formats/biff/XLSRecordFields.h"
#include "spreadsheet/formats/biff/XLSRecordIds.h"

#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSStringTable.h"
#include "spreadsheet/model/XLSStrings.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qm::xls {

namespace {
// qm::Utf8ToUtf16 into a buffer that keeps its room.
void AssignUtf16(std::u16string& out, std::string_view utf8) {
    out.clear();
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            ++i;
            continue;
        }
        char32_t c = qm::DecodeUtf8(utf8, i);
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(utf16HighSurrogate + (c >> 10));
            out += static_cast<char16_t>(utf16LowSurrogate + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
}
} // namespace

int WriteSSTRecords(const TXLSStringTable& table, TXLSBlobList& Dest, uint32_t StreamOffset) {
    if (table.UniqueCount() == 0) return 1;
    const uint32_t limit = table.GetMaxRecordSize() + 4; // record buffer: header + data
    const uint16_t perBucket = table.StringsPerBucket();
    uint32_t pos = StreamOffset;

    auto finish = [](std::unique_ptr<TXLSBlob>& rec, TXLSBlobList& list) {
        rec->SetWord(static_cast<uint16_t>(rec->GetDataLength() - 4), 2);
        list.TakeBlob(std::move(rec));
    };
    auto startContinue = [&](std::unique_ptr<TXLSBlob>& rec) {
        rec = std::make_unique<TXLSBlob>(limit);
        rec->AddWord(rtCONTINUE);
        rec->AddWord(0);
        pos += 4;
    };

    TXLSBlobList ext;
    auto extRec = std::make_unique<TXLSBlob>(limit);
    extRec->AddWord(rtEXTSST);
    extRec->AddWord(0);
    extRec->AddWord(perBucket);
    auto addBucket = [&](uint32_t streamPos, uint32_t inRecord) {
        if (extRec->GetDataLength() + 8 > limit) {
            finish(extRec, ext);
            extRec = std::make_unique<TXLSBlob>(limit);
            extRec->AddWord(rtCONTINUE);
            extRec->AddWord(0);
        }
        extRec->AddDWord(streamPos);
        extRec->AddWord(static_cast<uint16_t>(inRecord));
        extRec->AddWord(0);
    };

    auto rec = std::make_unique<TXLSBlob>(limit);
    rec->AddWord(rtSST);
    rec->AddWord(0);
    rec->AddDWord(static_cast<uint32_t>(std::min<int64_t>(table.TotalRefs(), UINT32_MAX)));
    rec->AddDWord(static_cast<uint32_t>(table.UniqueCount()));
    pos += 12;

    int64_t ordinal = 0;
    std::u16string text; // one buffer for every string
    for (int32_t id = 1; id <= table.Count(); ++id) {
        if (table.RefCount(id) <= 0) continue;
        AssignUtf16(text, table.GetString(id));
        if (text.size() > 65535) {
            size_t n = 65535;
            if (IsHighSurrogate(text[n - 1])) --n;
            text.resize(n);
        }
        const uint32_t n = static_cast<uint32_t>(text.size());
        uint32_t done = 0;
        bool first = true;
        for (;;) {
            const uint32_t header = first ? 3 : 1;
            const uint32_t rest = limit - rec->GetDataLength();
            const uint32_t remain = n - done;
            uint32_t take;
            if (header + 2 * remain <= rest) {
                take = remain;
            } else {
                take = rest >= header + 2 ? (rest - header) / 2 : 0;
                // Never end a chunk between the two halves of a surrogate pair.
                if (take > 0 && IsHighSurrogate(text[done + take - 1])) --take;
                if (take == 0) {
                    finish(rec, Dest);
                    startContinue(rec);
                    continue;
                }
            }
            if (first && ordinal % perBucket == 0) addBucket(pos, rec->GetDataLength());
            if (first) rec->AddWord(static_cast<uint16_t>(n));
            rec->AddByte(1);
            rec->AddWideString(std::u16string_view(text).substr(done, take));
            pos += header + 2 * take;
            done += take;
            first = false;
            if (done == n) break;
            finish(rec, Dest);
            startContinue(rec);
        }
        ++ordinal;
    }
    if (rec->GetDataLength() > 4) finish(rec, Dest);
    if (extRec->GetDataLength() > 4) finish(extRec, ext);
    return Dest.AppendList(ext);
}

} // namespace qm::xls
