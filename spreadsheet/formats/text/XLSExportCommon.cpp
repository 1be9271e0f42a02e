/*
 * Helpers that the HTML and RTF exports share. They decide when an area is too big to walk cell by
 * cell, round half to even and convert widths and heights to pixels, points and twips. They also
 * turn an exception into failure text, write a string to a stream in chunks, and percent-escape
 * file names. Every conversion goes through RoundEven, most of them after a four-decimal fixed
 * step, so the same size always gives the same pixels and twips.
 */
#include "spreadsheet/formats/text/XLSExportCommon.h"

#include "spreadsheet/model/XLSCellHeap.h"
#include "spreadsheet/model/XLSSeams.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace qm::xls {

bool SparseExportArea(const XLSArea& area) {
    // The cell count is computed in 64 bits so a whole-sheet area cannot overflow. Above 2^20
    // cells the area counts as sparse: 1100 rows by 1000 columns is 1,100,000, so that area is
    // sparse.
    return int64_t(area.Row2 - area.Row1 + 1) * (area.Column2 - area.Column1 + 1) > (int64_t(1) << 20);
}

int32_t LastUsedColumn(const IXLSWorksheet& sheet, int32_t row) {
    const TXLSCellRef* c = sheet.Cells().GetLastCellInRow(row);
    return c ? c->Column : -1;
}

double RoundEven(double v) {
    if (!std::isfinite(v)) return 0;
    const double f = std::floor(v);
    const double d = v - f;
    if (d > 0.5) return f + 1;
    if (d < 0.5) return f;
    // An exact half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 (f = -3, which
    // is odd) gives -2.
    return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

namespace {
// Four-decimal fixed point, as a currency value holds it.
double Fixed4(double v) { return RoundEven(v * 10000) / 10000; }
} // namespace

ExportWidth HTMLColumnWidth(double characters) {
    // For 10 characters: 10 × 7.1 + 6.12 = 77.12, which gives 77 pixels and 77.12 / 1.333 =
    // 57.8545 points.
    const double w = Fixed4(Fixed4(characters) * 7.1 + 6.12);
    ExportWidth r;
    r.Pixels = static_cast<long long>(RoundEven(w));
    r.Points = Fixed4(w / 1.333);
    return r;
}

long long HTMLRowPixels(double points) { return static_cast<long long>(RoundEven(Fixed4(points * 1.333))); }

long long RTFColumnTwips(double w) {
    // A width of one character or more takes 7 pixels per character plus 5, and a narrower one
    // takes 100/8 per character. Pixels then become twips at 15 each (1440/96), so 10 characters
    // give 75 pixels, which is 1125 twips.
    const double p = w >= 1 ? RoundEven(w * 7) + 5 : RoundEven(w * 100 / 8);
    return static_cast<long long>(RoundEven(p * 1440 / 96));
}

long long RTFRowTwips(double points, double scale) { return static_cast<long long>(RoundEven(points * scale * 19.5)); }

std::string ExportFailureText(const std::exception& e) {
    // Running out of memory gets a fixed sentence instead of what(), and an exception with empty
    // text gets a general one.
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "内存不足，未能导出";
    const std::string text = e.what();
    return text.empty() ? "导出失败" : text;
}

bool WriteAll(ISequentialStream& stream, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // Each chunk is at most 2^30 bytes, so its size fits the 32-bit count that Write takes. A
        // short write fails the whole call.
        const uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(bytes.size() - done, 1u << 30));
        uint32_t written = 0;
        if (!stream.Write(bytes.data() + done, chunk, written) || written != chunk) return false;
        done += chunk;
    }
    return true;
}

std::string URLPart(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        // Bytes of 0x80 and above pass through unchanged, so UTF-8 names keep their characters; a
        // space becomes %20.
        if (c < 0x21 || c == 0x7F || c == '%' || c == '#' || c == '?' || c == '"' || c == '\'' || c == '<' ||
            c == '>' || c == '&') {
            char b[4];
            std::snprintf(b, sizeof b, "%%%02X", c);
            out += b;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace qm::xls
