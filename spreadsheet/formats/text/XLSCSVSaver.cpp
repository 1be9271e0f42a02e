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

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace qm::xls {

namespace {

struct Iconv {
    iconv_t H;
    Iconv(const char* to, const char* from) : H(iconv_open(to, from)) {}
    ~Iconv() {
        if (H != reinterpret_cast<iconv_t>(-1)) iconv_close(H);
    }
    bool ok() const { return H != reinterpret_cast<iconv_t>(-1); }
    // Converts one piece; false when some input could not be converted.
    bool convert(std::string_view in, std::string& out) {
        iconv(H, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        size_t left = in.size();
        char buf[256];
        while (left) {
            char* dst = buf;
            size_t room = sizeof buf;
            const size_t r = iconv(H, &src, &left, &dst, &room);
            out.append(buf, static_cast<size_t>(dst - buf));
            if (r == static_cast<size_t>(-1) && errno != E2BIG) return false;
        }
        char* dst = buf;
        size_t room = sizeof buf;
        iconv(H, nullptr, nullptr, &dst, &room);
        out.append(buf, static_cast<size_t>(dst - buf));
        return true;
    }
};

size_t Utf8Length(unsigned char c) { return c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4; }

} // namespace

std::string EncodeCodePage(std::string_view utf8, int codePage) {
    if (codePage == 65001) return std::string(utf8);
    const std::string name = codePage == 936 ? "GBK" : "CP" + std::to_string(codePage);
    Iconv main(name.c_str(), "UTF-8");
    std::string out;
    if (!main.ok()) return std::string(utf8);
    if (main.convert(utf8, out)) return out;
    // Character by character: what the code page lacks becomes its GB18030 form (code page 936) or "?".
    out.clear();
    Iconv wide("GB18030", "UTF-8");
    for (size_t i = 0; i < utf8.size();) {
        const size_t n = std::min(Utf8Length(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
        const std::string_view ch = utf8.substr(i, n);
        std::string piece;
        if (main.convert(ch, piece)) out += piece;
        else if (piece.clear(), codePage == 936 && wide.ok() && wide.convert(ch, piece)) out += piece;
        else out += '?';
        i += n;
    }
    return out;
}

} // namespace qm::xls

void TXLSCSVSaver::appendField(std::string& line, bool& started, const TXLSVariant& v) const {
    if (started) line.push_back(FSeparator);
    const std::string text = qm::xls::ValueToText(v);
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

std::string TXLSCSVSaver::ToBytes(const TXLSArray2& value) const {
    std::string out;
    if (FUnicode) out = "\xFF\xFE";
    std::string line;
    bool started = false;
    for (int r = 0; r < value.Rows; ++r) {
        for (int c = 0; c < value.Columns; ++c) appendField(line, started, value.At(r, c));
        endRow(out, line, started);
    }
    return out;
}

namespace {
TXLSArray2 One(const TXLSVariant& v) {
    TXLSArray2 a;
    a.Rows = a.Columns = 1;
    a.Items.push_back(v);
    return a;
}
} // namespace

std::string TXLSCSVSaver::ToBytes(IXLSWorksheet& sheet, const TXLSArea& area) const {
    std::string out;
    if (FUnicode) out = "\xFF\xFE";
    std::string line;
    bool started = false;
    TXLSCellHeap& heap = sheet.Cells();
    const TXLSStyleXFs& xfs = sheet.GetWorkbook().XFs();
    for (int32_t r = area.Row1; r <= area.Row2; ++r) {
        int32_t next = area.Column1;
        for (TXLSCellRef* c = heap.GetFirstCellInRow(r); c; c = heap.GetNextCellInRow(*c)) {
            if (c->Column < area.Column1) continue;
            if (c->Column > area.Column2) break;
            TXLSVariant v = heap.GetCellValue(r, c->Column);
            if (std::holds_alternative<std::monostate>(v)) continue;
            for (; next < c->Column; ++next) appendField(line, started, TXLSVariant{});
            if (const double* d = std::get_if<double>(&v); d && xfs.IsDateTimeXF(sheet.GetCellXF(r, c->Column)))
                v = TXLSDate{SerialToDate(*d)};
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
    return r == xlsOk ? 1 : -1;
}

int TXLSCSVSaver::SaveToFile(const std::string& fileName, const TXLSVariant& value) {
    return SaveToFile(fileName, One(value));
}

int TXLSCSVSaver::SaveToFile(const std::string& fileName, const TXLSArray2& value) {
    return SaveBytesToFile(fileName, ToBytes(value));
}

int TXLSCSVSaver::SaveToStream(ISequentialStream& stream, const TXLSArray2& value) {
    return SaveBytesToStream(stream, ToBytes(value));
}

int TXLSCSVSaver::SaveBytesToStream(ISequentialStream& stream, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(bytes.size() - done, 1u << 30));
        uint32_t written = 0;
        if (!stream.Write(bytes.data() + done, chunk, written) || written != chunk) return -1;
        done += chunk;
    }
    return 1;
}

int TXLSCSVSaver::SaveToStream(ISequentialStream& stream, const TXLSVariant& value) {
    return SaveToStream(stream, One(value));
}
