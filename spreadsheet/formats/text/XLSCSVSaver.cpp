/*
 * Turns values into delimited-text bytes and saves them to a file or stream. appendField renders
 * each value with ValueToText and quotes it into a UTF-8 line. endRow ends the line with CR LF and
 * encodes it whole, as UTF-16LE or through EncodeCodePage, onto the output. Both ToBytes forms
 * build output this way; the sheet form walks the cell heap so a large area is never held as an
 * array. The save methods only hand the finished bytes on.
 */
#include "spreadsheet/formats/text/XLSCSVSaver.h"

#include "spreadsheet/formats/XLSAtomicSave.h"
#include "spreadsheet/formats/text/XLSNumberText.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSSeams.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <cerrno>
#include <cstdio>
#include <memory>

namespace qm::xls {

std::string EncodeCodePage(std::string_view utf8, int codePage) {
    return qm::Utf8ToCodePage(utf8, static_cast<unsigned>(codePage));
}

} // namespace qm::xls

void TXLSCSVSaver::appendField(std::string& line, bool& started, const XLSVariant& v) const {
    if (started) line.push_back(FSeparator);
    const std::string text = qm::xls::ValueToText(v);
    // With ',' as separator, a"b becomes "a""b" (quotes doubled, field quoted), while abc stays as
    // it is.
    if (text.find_first_of(std::string(" \r\n\"") + FSeparator) != std::string::npos) {
        line.push_back('"');
        for (char c : text) {
            if (c == '"') line.push_back('"');
            line.push_back(c);
        }
        line.push_back('"');
    } else {
        line += text;
    }
    started = true;
}

void TXLSCSVSaver::endRow(std::string& out, std::string& line, bool& started) const {
    line += "\r\n";
    // UTF-16 code units are written low byte first, matching the FF FE mark ToBytes puts at the
    // start.
    if (FUnicode) {
        const std::u16string u = qm::Utf8ToUtf16(line);
        for (char16_t c : u) {
            out.push_back(static_cast<char>(c & 0xFF));
            out.push_back(static_cast<char>(c >> 8));
        }
    } else {
        out += qm::xls::EncodeCodePage(line, FCodePage);
    }
    line.clear();
    started = false;
}

std::string TXLSCSVSaver::ToBytes(const XLSArray2& value) const {
    std::string out;
    // FF FE is the UTF-16LE byte-order mark; with no rows it is all the output holds.
    if (FUnicode) out = "\xFF\xFE";
    std::string line;
    bool started = false;
    for (int r = 0; r < value.Rows; ++r) {
        // Every column gets a field, empty values included, so each line of an N-column array has
        // N - 1 separators.
        for (int c = 0; c < value.Columns; ++c) appendField(line, started, value.At(r, c));
        endRow(out, line, started);
    }
    return out;
}

namespace {
XLSArray2 One(const XLSVariant& v) {
    XLSArray2 a;
    a.Rows = a.Columns = 1;
    a.Items.push_back(v);
    return a;
}
} // namespace

std::string TXLSCSVSaver::ToBytes(IXLSWorksheet& sheet, const XLSArea& area) const {
    std::string out;
    if (FUnicode) out = "\xFF\xFE";
    std::string line;
    bool started = false;
    TXLSCellHeap& heap = sheet.Cells();
    const TXLSStyleXFs& xfs = sheet.GetWorkbook().XFs();
    for (int32_t r = area.Row1; r <= area.Row2; ++r) {
        // next is the next column still owed a field. With area columns 2..5 and cells only at 2
        // and 5, the row is "a,,,b"; nothing follows a row's last cell.
        int32_t next = area.Column1;
        for (TXLSCellRef* c = heap.GetFirstCellInRow(r); c; c = heap.GetNextCellInRow(*c)) {
            if (c->Column < area.Column1) continue;
            if (c->Column > area.Column2) break;
            XLSVariant v = heap.GetCellValue(r, c->Column);
            // A cell without a value writes nothing; it becomes an empty field only if a later
            // cell follows.
            if (std::holds_alternative<std::monostate>(v)) continue;
            for (; next < c->Column; ++next) appendField(line, started, XLSVariant{});
            // A number in a date-time format is written as a date; the workbook's 1904 flag picks
            // the serial's epoch.
            if (const double* d = std::get_if<double>(&v); d && xfs.IsDateTimeXF(sheet.GetCellXF(r, c->Column)))
                v = XLSDate{SerialToDate(*d, sheet.GetWorkbook().GetDate1904())};
            appendField(line, started, v);
            next = c->Column + 1;
        }
        endRow(out, line, started);
        // Rows without cells up to the next one that has some are empty lines.
        const int32_t used = heap.NextUsedRow(r + 1);
        const int32_t until = used < 0 ? area.Row2 + 1 : std::min(used, area.Row2 + 1);
        for (; r + 1 < until; ++r) endRow(out, line, started);
    }
    return out;
}

int TXLSCSVSaver::SaveBytesToFile(const std::string& fileName, const std::string& bytes) {
    const int r = qm::xls::SaveBytesToFile(fileName, bytes);
    // Any result other than xlsOk becomes -1.
    return r == xlsOk ? 1 : -1;
}

int TXLSCSVSaver::SaveToFile(const std::string& fileName, const XLSVariant& value) {
    // A single value is saved as a 1x1 array: one field and one CR LF.
    return SaveToFile(fileName, One(value));
}

int TXLSCSVSaver::SaveToFile(const std::string& fileName, const XLSArray2& value) {
    return SaveBytesToFile(fileName, ToBytes(value));
}

int TXLSCSVSaver::SaveToStream(ISequentialStream& stream, const XLSArray2& value) {
    return SaveBytesToStream(stream, ToBytes(value));
}

int TXLSCSVSaver::SaveBytesToStream(ISequentialStream& stream, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // Write takes a 32-bit count, so bytes go in chunks of at most 1 GiB; a refused or short
        // write returns -1 with earlier chunks already written. Empty bytes write nothing and give
        // 1.
        const uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(bytes.size() - done, 1u << 30));
        uint32_t written = 0;
        if (!stream.Write(bytes.data() + done, chunk, written) || written != chunk) return -1;
        done += chunk;
    }
    return 1;
}

int TXLSCSVSaver::SaveToStream(ISequentialStream& stream, const XLSVariant& value) {
    return SaveToStream(stream, One(value));
}
