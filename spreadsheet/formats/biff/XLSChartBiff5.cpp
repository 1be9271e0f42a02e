/*
 * Converts a chart read from a BIFF5 file into a new chart in BIFF8's record layout. Every
 * record's body is copied. Series texts are decoded from the chart's code page into UTF-16. TICK
 * and MARKERFORMAT bodies of BIFF5 length get the fields BIFF8 added. The code page, fonts, number
 * formats and each record's formula are carried over unchanged.
 */
#include "spreadsheet/formats/biff/XLSChartBiff5.h"

#include "spreadsheet/formats/biff/XLSChartIds.h"
#include "spreadsheet/formats/biff/XLSRecordIds.h"
#include "spreadsheet/formula/XLSFormula.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSShapes.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::xls {

namespace {

enum : uint16_t { rSeriesText = rtCHSERIESTEXT, rTick = rtCHTICK, rMarkerFormat = rtCHMARKERFORMAT };

void PutU16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// SERIESTEXT: BIFF5 has id, count and 8-bit characters; BIFF8 a flags byte before UTF-16 ones.
std::vector<uint8_t> SeriesText(const uint8_t* p, uint32_t n, int codePage) {
    // The first two bytes (the text's id) are kept, zero-padded when the body is shorter than
    // that.
    std::vector<uint8_t> out(p, p + std::min<uint32_t>(n, 2));
    out.resize(2);
    // The count byte is bounded by the bytes actually present: a count of 10 in an 8-byte body
    // reads only 5 characters.
    const uint32_t count = n >= 3 ? std::min<uint32_t>(p[2], n - 3) : 0;
    std::u16string text =
        Decode8Bit(std::string_view(reinterpret_cast<const char*>(p + 3), static_cast<size_t>(count)), codePage);
    // At most 255 UTF-16 units, since the count is a single byte.
    if (text.size() > 255) text.resize(255);
    out.push_back(static_cast<uint8_t>(text.size()));
    out.push_back(chstWide);
    for (char16_t c : text) PutU16(out, static_cast<uint16_t>(c));
    return out;
}

} // namespace

std::unique_ptr<TXLSCustomChart> Biff8FormOfBiff5Chart(const TXLSCustomChart& chart) {
    // Already BIFF8: there is nothing to convert and no copy is made.
    if (chart.BiffVersion >= biffVersion8) return nullptr;
    auto out = std::make_unique<TXLSCustomChart>(chart.Calculator, chart.SheetIndex);
    out->BiffVersion = biffVersion8;
    out->CodePage = chart.CodePage;
    out->Fonts = chart.Fonts;
    out->NumFormats = chart.NumFormats;
    out->Items.reserve(chart.Items.size());
    for (const TXLSCustomChart::Item& it : chart.Items) {
        const uint8_t* p = it.Data ? it.Data->GetBuff() : nullptr;
        const uint32_t n = it.Data ? it.Data->GetDataLength() : 0;
        std::vector<uint8_t> body(p, p + n);
        // Only a 26-byte TICK and a 12-byte MARKERFORMAT are extended, to 30 and 20 bytes; records
        // of any other length are copied as they are.
        if (it.Id == rSeriesText && p) {
            body = SeriesText(p, n, chart.CodePage);
        } else if (it.Id == rTick && n == 26) {
            // Colour index and rotation: the text's colour as given, not turned.
            PutU16(body, kIcvAutoLine);
            PutU16(body, 0);
        } else if (it.Id == rMarkerFormat && n == 12) {
            // Colour indexes that are not the chart's own, and the default size of 5 points.
            PutU16(body, 8);
            PutU16(body, 9);
            // A size of 100 is 5 points in twentieths of a point, as the chart builder writes
            // marker sizes.
            body.insert(body.end(), {100, 0, 0, 0});
        }
        TXLSCustomChart::Item copy;
        copy.Id = it.Id;
        copy.Formula = it.Formula;
        // A record without data stays without; one with data, even an empty body, gets a blob of
        // the body's length.
        if (!body.empty() || it.Data) {
            copy.Data = std::make_unique<TXLSBlob>(static_cast<uint32_t>(body.size()));
            if (!body.empty()) copy.Data->CopyBytesAt(body.data(), 0, static_cast<uint32_t>(body.size()), 0);
        }
        out->Items.push_back(std::move(copy));
    }
    return out;
}

} // namespace qm::xls
