#pragma once
// Hostile workbooks shared by the hostile-file test (sanitizer build, memory bounds) and
// bench/xls_hostile.sh (Release, 2 s and 200 MB): a whole-sheet merge, many merges, string
// bombs (long, many, rich, inline), lying counts, damaged .xls string lengths, style and merge
// floods, thousands of sheets; formula chains and criteria. The large parts are made of one
// deflated block repeated, so each file is built at once and is small on disk.
#include "spreadsheet/formats/biff/XLSBiffWriter.h"
#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/model/XLSReadBudget.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qmtest::hostile {

inline const char* const kNs = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

inline std::string Repeat(const std::string& piece, size_t times) {
    std::string s;
    s.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) s += piece;
    return s;
}

// The piece once for each of 1..times, its "#" marks replaced by the number.
inline std::string Numbered(const std::string& piece, size_t times) {
    std::string s;
    for (size_t i = 1; i <= times; ++i)
        for (char ch : piece)
            if (ch == '#') s += std::to_string(i);
            else s += ch;
    return s;
}

// A part whose text is Head, then Piece Times times, then Tail.
struct Part {
    Part() = default;
    Part(std::string name, std::string head, std::string piece = {}, uint64_t times = 0, std::string tail = {})
        : Name(std::move(name)), Head(std::move(head)), Piece(std::move(piece)), Times(times), Tail(std::move(tail)) {}
    std::string Name, Head, Piece;
    uint64_t Times = 0;
    std::string Tail;
};

// The part deflated: the repeated piece goes in blocks of about 1 MB, each deflated on its own
// (a full flush between them), so one block's bytes stand for all of them. Its CRC and size.
inline std::string Deflated(const Part& p, uint32_t& crc, uint64_t& size) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
    const auto pack = [&z](const std::string& in, int flush) {
        std::string out(deflateBound(&z, in.size()) + 64, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, flush);
        out.resize(out.size() - z.avail_out);
        return out;
    };
    const auto crcOf = [](const std::string& s) {
        return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
    };
    const uint64_t perBlock = p.Piece.empty() ? 1 : std::max<uint64_t>(1, (uint64_t(1) << 20) / p.Piece.size());
    const uint64_t blocks = p.Piece.empty() ? 0 : p.Times / perBlock;
    std::string block, rest;
    for (uint64_t i = 0; i < perBlock && blocks > 0; ++i) block += p.Piece;
    for (uint64_t i = 0; i < p.Times - blocks * perBlock; ++i) rest += p.Piece;
    rest += p.Tail;
    std::string out = pack(p.Head, Z_FULL_FLUSH);
    crc = crcOf(p.Head);
    if (blocks > 0) {
        const std::string packed = pack(block, Z_FULL_FLUSH);
        const uint32_t blockCrc = crcOf(block);
        for (uint64_t i = 0; i < blocks; ++i) {
            out += packed;
            crc = static_cast<uint32_t>(crc32_combine(crc, blockCrc, static_cast<z_off_t>(block.size())));
        }
    }
    out += pack(rest, Z_FINISH);
    crc = static_cast<uint32_t>(crc32_combine(crc, crcOf(rest), static_cast<z_off_t>(rest.size())));
    deflateEnd(&z);
    size = p.Head.size() + blocks * block.size() + rest.size();
    if (size >= 0xFFFFFFFFu) throw std::runtime_error("a part of 4 GB or more");
    return out;
}

// A zip archive of the parts.
inline std::string Zip(const std::vector<Part>& parts) {
    std::string out, dir;
    const auto u16 = [](std::string& s, uint32_t v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
    };
    const auto u32 = [&u16](std::string& s, uint32_t v) {
        u16(s, v & 0xFFFF);
        u16(s, v >> 16);
    };
    for (const Part& p : parts) {
        uint32_t crc = 0;
        uint64_t size = 0;
        const std::string data = Deflated(p, crc, size);
        const auto offset = static_cast<uint32_t>(out.size());
        u32(out, 0x04034b50);
        u16(out, 20);
        u16(out, 0);
        u16(out, 8);
        u16(out, 0);
        u16(out, 0x21);
        u32(out, crc);
        u32(out, static_cast<uint32_t>(data.size()));
        u32(out, static_cast<uint32_t>(size));
        u16(out, static_cast<uint32_t>(p.Name.size()));
        u16(out, 0);
        out += p.Name + data;
        u32(dir, 0x02014b50);
        u16(dir, 20);
        u16(dir, 20);
        u16(dir, 0);
        u16(dir, 8);
        u16(dir, 0);
        u16(dir, 0x21);
        u32(dir, crc);
        u32(dir, static_cast<uint32_t>(data.size()));
        u32(dir, static_cast<uint32_t>(size));
        u16(dir, static_cast<uint32_t>(p.Name.size()));
        for (int i = 0; i < 6; ++i) u16(dir, 0);
        u32(dir, offset);
        dir += p.Name;
    }
    const auto dirOffset = static_cast<uint32_t>(out.size());
    out += dir;
    u32(out, 0x06054b50);
    u16(out, 0);
    u16(out, 0);
    u16(out, static_cast<uint32_t>(parts.size()));
    u16(out, static_cast<uint32_t>(parts.size()));
    u32(out, static_cast<uint32_t>(dir.size()));
    u32(out, dirOffset);
    u16(out, 0);
    return out;
}

// The same archive framed as ZIP64: the end record's fields say "see the ZIP64 record", with the
// ZIP64 end record and its locator before it (entries entries).
inline std::string AsZip64(const std::string& zip, uint32_t entries) {
    const size_t eocd = zip.size() - 22;
    const std::string end32 = zip.substr(eocd);
    const auto le = [](uint32_t v, int bytes) {
        std::string s;
        for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    };
    const std::string locator = le(0x07064B50, 4) + le(0, 4) + le(static_cast<uint32_t>(eocd), 4) + le(0, 4) + le(1, 4);
    const std::string record = le(0x06064B50, 4) + le(44, 4) + le(0, 4) + le(45, 2) + le(45, 2) + le(0, 4) + le(0, 4) +
                               le(entries, 4) + le(0, 4) + le(entries, 4) + le(0, 4) + end32.substr(12, 4) + le(0, 4) +
                               end32.substr(16, 4) + le(0, 4);
    std::string end = end32;
    end.replace(8, 4, std::string(4, '\xFF'));
    end.replace(12, 8, std::string(8, '\xFF'));
    return zip.substr(0, eocd) + record + locator + end;
}

// A package whose sheets all point at one sheet part (sheets gives the sheet list's inside); its
// shared strings and styles parts when their names are given.
inline std::string Xlsx(Part sheet, Part strings = {}, Part styles = {},
                        const std::string& sheets = "<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>") {
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    std::vector<Part> parts = {
        {"_rels/.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
                            "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", std::string("<workbook ") + kNs + "><sheets>" + sheets + "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
                                           "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"}};
    sheet.Name = "xl/worksheets/sheet1.xml";
    sheet.Head = std::string("<worksheet ") + kNs + ">" + sheet.Head;
    sheet.Tail += "</worksheet>";
    parts.push_back(std::move(sheet));
    if (!strings.Head.empty() || strings.Times > 0) {
        strings.Name = "xl/sharedStrings.xml";
        strings.Head = std::string("<sst ") + kNs + ">" + strings.Head;
        strings.Tail += "</sst>";
        parts.push_back(std::move(strings));
    }
    if (!styles.Head.empty() || styles.Times > 0) {
        styles.Name = "xl/styles.xml";
        styles.Head = std::string("<styleSheet ") + kNs + ">" + styles.Head;
        styles.Tail += "</styleSheet>";
        parts.push_back(std::move(styles));
    }
    return Zip(parts);
}

// One sheet; the shared strings given whole, or emptyStrings empty items written in pieces so the
// bomb is never whole in memory here.
inline std::string Package(const std::string& sheet, const std::string& strings = {}, size_t emptyStrings = 0) {
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    std::vector<std::pair<std::string, std::string>> parts = {
        {"_rels/.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
                            "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", std::string("<workbook ") + kNs +
                                "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
                                           "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", std::string("<worksheet ") + kNs + ">" + sheet + "</worksheet>"}};
    if (!strings.empty()) parts.emplace_back("xl/sharedStrings.xml", strings);
    qm::xls::MemorySink sink;
    qm::xls::ZipWriter z(sink);
    for (const auto& [name, data] : parts) {
        z.BeginEntry(name);
        z.Write(data);
        z.EndEntry();
    }
    if (emptyStrings > 0) {
        z.BeginEntry("xl/sharedStrings.xml");
        z.Write(std::string("<sst ") + kNs + ">");
        const std::string block = Repeat("<si/>", 100000);
        for (size_t i = 0; i < emptyStrings / 100000; ++i) z.Write(block);
        z.Write("</sst>");
        z.EndEntry();
    }
    z.Finish();
    return sink.Bytes;
}

// A bare BIFF8 stream: globals with the string table given, one sheet with a LABELSST cell.
inline std::string Biff(const std::string& sst) {
    std::string s;
    const auto rec = [&s](uint16_t id, const std::string& body) {
        s += static_cast<char>(id & 0xFF);
        s += static_cast<char>(id >> 8);
        s += static_cast<char>(body.size() & 0xFF);
        s += static_cast<char>(body.size() >> 8);
        s += body;
    };
    const std::string bof("\x00\x06\x05\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16);
    std::string sheetBof = bof;
    sheetBof[2] = 0x10;
    rec(0x0809, bof);
    rec(0x0085, std::string("\x00\x00\x00\x00\x00\x00\x01\x00S", 9));
    rec(0x00FC, sst);
    rec(0x000A, {});
    rec(0x0809, sheetBof);
    rec(0x00FD, std::string("\x00\x00\x00\x00\x0F\x00\x00\x00\x00\x00", 10));
    rec(0x000A, {});
    return s;
}

inline void Record(std::string& s, uint16_t id, const std::string& body) {
    s += static_cast<char>(id & 0xFF);
    s += static_cast<char>(id >> 8);
    s += static_cast<char>(body.size() & 0xFF);
    s += static_cast<char>(body.size() >> 8);
    s += body;
}

inline std::string Le(uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// A bare BIFF8 stream of sheets (each given by its records between BOF and EOF) with a font, the
// default formats (cell format 16 has a thin left border) and the globals' records given.
inline std::string BiffBook(const std::vector<std::string>& sheets, const std::string& globals = {}) {
    const std::string bof("\x00\x06\x05\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16);
    std::string sheetBof = bof;
    sheetBof[2] = 0x10;
    std::string head;
    Record(head, 0x0809, bof);
    Record(head, 0x0031,
           std::string("\xC8\x00\x00\x00\xFF\x7F\x90\x01\x00\x00\x00\x00\x00\x00\x05\x00"
                       "Arial",
                       21));
    for (int i = 0; i < 17; ++i)
        Record(head, 0x00E0,
               Le(0, 4) + Le(i < 15 ? 0xFFF5 : 0x0001, 2) + Le(0, 4) + Le(i == 16 ? 1 : 0, 4) + Le(0, 4) +
                   Le(0x20C0, 2));
    head += globals;
    std::vector<std::string> names;
    size_t bound = 0;
    for (size_t i = 0; i < sheets.size(); ++i) {
        names.push_back("S" + std::to_string(i + 1));
        bound += 4 + 8 + names.back().size();
    }
    size_t at = head.size() + bound + 4;
    std::string body;
    for (size_t i = 0; i < sheets.size(); ++i) {
        Record(head, 0x0085,
               Le(static_cast<uint32_t>(at + body.size()), 4) + Le(0, 2) +
                   Le(static_cast<uint32_t>(names[i].size()), 1) + Le(0, 1) + names[i]);
        Record(body, 0x0809, sheetBof);
        body += sheets[i];
        Record(body, 0x000A, {});
    }
    Record(head, 0x000A, {});
    return head + body;
}

// A genuine large .xls: one merge B2:IV65536 whose 16.7 million cells are written as the
// formatted blanks a spreadsheet program writes for them (35.8 MB). For the memory a cell costs.
inline std::string BlankMergeXls() {
    std::string sheet;
    const std::string row = Repeat(Le(16, 2), 255);
    for (uint32_t r = 1; r <= 65535; ++r) Record(sheet, 0x00BE, Le(r, 2) + Le(1, 2) + row + Le(255, 2));
    Record(sheet, 0x00E5, Le(1, 2) + Le(1, 2) + Le(65535, 2) + Le(1, 2) + Le(255, 2));
    return BiffBook({sheet});
}
constexpr uint64_t kBlankMergeCells = uint64_t(65535) * 255;

// A small package of six million cells: more than 200 MB of memory holds, so it tells whether
// running out of memory is reported as such (too slow for the sanitizer build's tests).
inline std::string ManyCellsXlsx() {
    return Xlsx({"", "<sheetData>", "<row>" + Repeat("<c><v>1</v></c>", 100) + "</row>", 60000, "</sheetData>"});
}

// ---- One hostile file per kind a reader keeps -------------------------------------------------

// A part's text given piece by piece to put, so a part of hundreds of MB is never whole here.
using PartText = std::function<void(const std::function<void(const std::string&)>& put)>;

// A package of one sheet "S" written as it is made: the sheet's inside, the sheet's relationships
// (the inside of Relationships, may be empty), the workbook's inside after its sheets, and any
// further parts.
inline std::string StreamedXlsx(const PartText& sheet, const std::string& sheetRels = {},
                                const std::string& workbookTail = {},
                                const std::vector<std::pair<std::string, PartText>>& more = {}) {
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    qm::xls::MemorySink sink;
    qm::xls::ZipWriter z(sink, 1);
    const auto whole = [&z](const std::string& name, const std::string& text) {
        z.BeginEntry(name);
        z.Write(text);
        z.EndEntry();
    };
    const auto pieces = [&z](const std::string& name, const PartText& text) {
        z.BeginEntry(name);
        text([&z](const std::string& piece) { z.Write(piece); });
        z.EndEntry();
    };
    whole("_rels/.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
                             "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    whole("xl/workbook.xml", std::string("<workbook ") + kNs +
                                 "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>" + workbookTail +
                                 "</workbook>");
    whole("xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
                                            "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
    pieces("xl/worksheets/sheet1.xml", [&](const auto& put) {
        put(std::string("<worksheet ") + kNs + ">");
        sheet(put);
        put("</worksheet>");
    });
    if (!sheetRels.empty())
        whole("xl/worksheets/_rels/sheet1.xml.rels", "<Relationships>" + sheetRels + "</Relationships>");
    for (const auto& [name, text] : more) pieces(name, text);
    z.Finish();
    return sink.Bytes;
}

// The piece once for each of 1..times, its "#" marks replaced by the number, given to put.
inline void PutNumbered(const std::function<void(const std::string&)>& put, const std::string& piece, size_t times) {
    std::vector<std::string> between;
    for (size_t at = 0;;) {
        const size_t mark = piece.find('#', at);
        between.push_back(piece.substr(at, mark == std::string::npos ? std::string::npos : mark - at));
        if (mark == std::string::npos) break;
        at = mark + 1;
    }
    std::string chunk;
    for (size_t i = 1; i <= times; ++i) {
        const std::string number = std::to_string(i);
        for (size_t k = 0; k < between.size(); ++k) {
            if (k > 0) chunk += number;
            chunk += between[k];
        }
        if (chunk.size() >= (size_t(1) << 20) || i == times) {
            put(chunk);
            chunk.clear();
        }
    }
}

inline std::string Rel(const std::string& id, const std::string& type, const std::string& target,
                       bool external = false) {
    return "<Relationship Id=\"" + id +
           "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" + type + "\" Target=\"" +
           target + "\"" + (external ? " TargetMode=\"External\"" : "") + "/>";
}

// A BIFF8 short string (8-bit characters): length, flags, text.
inline std::string XlsString(const std::string& latin, int lengthBytes = 2) {
    return Le(static_cast<uint32_t>(latin.size()), lengthBytes) + Le(0, 1) + latin;
}

// One .xls record as our writer wrote it.
struct XlsRec {
    uint16_t Id;
    std::string Body;
};

// The records our own writer makes of a package: the globals' and the first sheet's (a chart in
// the sheet among them), without the records that hold offsets into the stream.
inline void XlsRecordsOf(const std::string& xlsx, std::vector<XlsRec>& globals, std::vector<XlsRec>& sheet) {
    // Our own seed, read under an account as large as the machine allows (the read charges it).
    const qm::xls::XLSReadAccount seed(uint64_t(1) << 40);
    auto book = TXLSWorkbook::Create();
    std::string error;
    if (qm::xls::LoadXLSXFromBytes(*book, xlsx, &error) != xlsOk) throw std::runtime_error("seed: " + error);
    std::vector<uint8_t> stream;
    if (qm::xls::BuildWorkbookStream(*book, stream) != 1) throw std::runtime_error("seed not written");
    int substream = -1;
    for (size_t p = 0; p + 4 <= stream.size();) {
        const uint16_t id = static_cast<uint16_t>(stream[p] | (stream[p + 1] << 8));
        const size_t len = static_cast<size_t>(stream[p + 2] | (stream[p + 3] << 8));
        // A chart's BOF opens its records inside the sheet's.
        if (id == 0x0809 && !(len >= 4 && stream[p + 6] == 0x20)) ++substream;
        // Offsets into the stream (index, row blocks, string hash) would no longer hold.
        if (id != 0x020B && id != 0x00D7 && id != 0x00FF && substream <= 1)
            (substream == 0 ? globals : sheet)
                .push_back({id, std::string(reinterpret_cast<const char*>(stream.data()) + p + 4, len)});
        p += 4 + len;
    }
}

// The stream of the globals and one sheet (its BOUNDSHEET pointed at the sheet).
inline std::string XlsBookOf(const std::vector<XlsRec>& globals, const std::vector<XlsRec>& sheet) {
    size_t at = 0;
    for (const XlsRec& r : globals) at += 4 + r.Body.size();
    std::string out;
    for (const XlsRec& r : globals) {
        std::string body = r.Body;
        if (r.Id == 0x0085) body.replace(0, 4, Le(static_cast<uint32_t>(at), 4));
        Record(out, r.Id, body);
    }
    for (const XlsRec& r : sheet) Record(out, r.Id, r.Body);
    return out;
}

// The .xls our own writer makes of a package, the first run of its sheet's records with the ids
// given (with their CONTINUE records) there times over: a file that carries its flood.
inline std::string XlsOfXlsx(const std::string& xlsx, const std::set<uint16_t>& repeatIds = {}, size_t times = 1) {
    std::vector<XlsRec> globals, sheet, kept;
    XlsRecordsOf(xlsx, globals, sheet);
    for (size_t i = 0; i < sheet.size(); ++i) {
        if (!repeatIds.count(sheet[i].Id)) {
            kept.push_back(sheet[i]);
            continue;
        }
        size_t j = i;
        while (j < sheet.size() && (repeatIds.count(sheet[j].Id) || sheet[j].Id == 0x003C)) ++j;
        for (size_t t = 0; t < times; ++t) kept.insert(kept.end(), sheet.begin() + long(i), sheet.begin() + long(j));
        kept.insert(kept.end(), sheet.begin() + long(j), sheet.end());
        break;
    }
    return XlsBookOf(globals, kept);
}

// One hostile file for each kind of thing a reader keeps, in each format the kind belongs to.
struct KindFile {
    qm::xls::XLSReadKind Kind;
    std::string Name; // ends in .xlsx or .xls
    std::function<std::string()> Make;
    bool MustRefuse = false; // far past what its size allows
};

// Whether a kind belongs to a format: package parts only to .xlsx, records only to .xls.
inline bool KindInFormat(qm::xls::XLSReadKind kind, bool xls) {
    // Charged after the read (by an import), never by a reader.
    if (kind == qm::xls::XLSReadKind::Result || kind == qm::xls::XLSReadKind::Grid) return false;
    if (kind == qm::xls::XLSReadKind::Part) return !xls;
    if (kind == qm::xls::XLSReadKind::Record) return xls;
    return true;
}

inline std::string Xs(size_t n) { return std::string(n, 'x'); }

// 20,000 hyperlinks of one 10 KB target (a relationship each link copies).
inline std::string LinksXlsx(size_t links, size_t target) {
    return StreamedXlsx(
        [=](const auto& put) {
            put("<sheetData/><hyperlinks>");
            PutNumbered(put, "<hyperlink ref=\"A#\" r:id=\"rId9\" tooltip=\"t\"/>", links);
            put("</hyperlinks>");
        },
        Rel("rId9", "hyperlink", "http://example.invalid/" + Xs(target), true));
}

// A sheet's relationships part of relations external targets of target characters.
inline std::string RelationsXlsx(size_t relations, size_t target) {
    return StreamedXlsx([](const auto& put) { put("<sheetData/>"); }, {}, {},
                        {{"xl/worksheets/_rels/sheet1.xml.rels", [=](const auto& put) {
                              put("<Relationships>");
                              PutNumbered(put, Rel("rId#", "hyperlink", "http://example.invalid/" + Xs(target), true),
                                          relations);
                              put("</Relationships>");
                          }}});
}

// notes of text characters each, by an author of authorLength characters.
inline std::string NotesXlsx(size_t notes, size_t text, size_t authorLength = 1) {
    return StreamedXlsx(
        [](const auto& put) { put("<sheetData/>"); }, Rel("rId9", "comments", "../comments1.xml"), {},
        {{"xl/comments1.xml", [=](const auto& put) {
              put(std::string("<comments ") + kNs + "><authors><author>" + Xs(authorLength) +
                  "</author></authors><commentList>");
              PutNumbered(put, "<comment ref=\"A#\" authorId=\"0\"><text><t>" + Xs(text) + "</t></text></comment>",
                          notes);
              put("</commentList></comments>");
          }}});
}

// rules rule formats, each with a formula of length characters.
inline std::string RulesXlsx(size_t rules, size_t length) {
    std::string formula = "LEN(A1)";
    while (formula.size() + 8 <= length) formula += "+LEN(A1)";
    return StreamedXlsx([=](const auto& put) {
        put("<sheetData/>");
        PutNumbered(put,
                    "<conditionalFormatting sqref=\"A#\"><cfRule type=\"expression\" priority=\"#\"><formula>" +
                        formula + "</formula></cfRule></conditionalFormatting>",
                    rules);
    });
}

// validations validations, each with a prompt of length characters.
inline std::string ValidationsXlsx(size_t validations, size_t length) {
    return StreamedXlsx([=](const auto& put) {
        put("<sheetData/><dataValidations>");
        PutNumbered(put,
                    "<dataValidation type=\"whole\" operator=\"greaterThan\" showInputMessage=\"1\" prompt=\"" +
                        Xs(length) + "\" sqref=\"A#\"><formula1>0</formula1></dataValidation>",
                    validations);
        put("</dataValidations>");
    });
}

// A formula of at most length characters summing ref over and over: SUMs of 30 arguments nested
// (a chain of "+" that long is deeper than a formula may be).
inline std::string SumFormula(size_t length, const std::string& ref) {
    std::string unit = ref;
    for (;;) {
        std::string next = "SUM(" + unit;
        for (int i = 1; i < 30; ++i) next += "," + unit;
        next += ")";
        if (next.size() > length) break;
        unit = next;
    }
    std::string f = "SUM(" + unit;
    while (f.size() + unit.size() + 2 <= length) f += "," + unit;
    return f + ")";
}

// names defined names of formulas of length characters.
inline std::string NamesXlsx(size_t names, size_t length) {
    std::string tail = "<definedNames>";
    const std::string formula = SumFormula(length, "S!A1");
    for (size_t i = 1; i <= names; ++i)
        tail += "<definedName name=\"Flood_" + std::to_string(i) + "\">" + formula + "</definedName>";
    tail += "</definedNames>";
    return StreamedXlsx([](const auto& put) { put("<sheetData/>"); }, {}, tail);
}

// rows of columns cells each.
inline std::string CellsXlsx(size_t rows, size_t columns) {
    return Xlsx({"", "<sheetData>", "<row>" + Repeat("<c><v>1</v></c>", columns) + "</row>", rows, "</sheetData>"});
}

// Column lists, each setting every column of the sheet.
inline std::string ColumnsXlsx(size_t lists) {
    return Xlsx(
        {"", "", "<cols><col min=\"1\" max=\"16384\" width=\"9\" hidden=\"1\"/></cols>", lists, "<sheetData/>"});
}

// formulas cells, each "=1+1+...+1" of length characters.
inline std::string FormulasXlsx(size_t formulas, size_t length, const std::string& unit = "+1") {
    std::string f = "1";
    while (f.size() + unit.size() <= length) f += unit;
    f.resize(length, ' ');
    return Xlsx({"", "<sheetData>", "<row><c><f>" + f + "</f></c></row>", formulas, "</sheetData>"});
}

// One shared formula of length characters over cells cells (each a copy of it).
inline std::string SharedFormulasXlsx(size_t cells, size_t length) {
    const std::string f = SumFormula(length, "B1");
    return Xlsx({"",
                 "<sheetData><row><c><f t=\"shared\" ref=\"A1:A" + std::to_string(cells) + "\" si=\"0\">" + f +
                     "</f></c></row>",
                 "<row><c><f t=\"shared\" si=\"0\"/></c></row>", cells - 1, "</sheetData>"});
}

// A note of bytes characters in a part read whole.
inline std::string LargePartXlsx(uint64_t bytes) {
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    return Zip({{"_rels/.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
                                    "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
                {"xl/workbook.xml", std::string("<workbook ") + kNs +
                                        "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
                {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
                                                   "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
                {"xl/worksheets/sheet1.xml", std::string("<worksheet ") + kNs + "><sheetData/></worksheet>"},
                {"xl/worksheets/_rels/sheet1.xml.rels",
                 "<Relationships>" + Rel("rId9", "comments", "../comments1.xml") + "</Relationships>"},
                {"xl/comments1.xml",
                 std::string("<comments ") + kNs +
                     "><authors><author>a</author></authors><commentList><comment ref=\"A1\" authorId=\"0\"><text><t>",
                 Xs(1024), bytes / 1024, "</t></text></comment></commentList></comments>"}});
}

// controls form controls, all naming one properties part by a name of length characters.
inline std::string ControlsXlsx(size_t controls, size_t length) {
    return StreamedXlsx(
        [=](const auto& put) {
            put("<sheetData/><controls>");
            PutNumbered(put, "<control shapeId=\"#\" r:id=\"rId9\" name=\"C\"/>", controls);
            put("</controls>");
        },
        Rel("rId9", "ctrlProp", "../ctrlProps/" + Xs(length) + ".xml"));
}

// A drawing part of anchors anchors, each holding inside ("#" the anchor's number), with the
// drawing's relationships and further parts.
inline std::string DrawingXlsx(size_t anchors, const std::string& inside, const std::string& drawingRels = {},
                               std::vector<std::pair<std::string, PartText>> more = {},
                               const std::string& cells = "<sheetData/>") {
    const std::string anchor =
        "<xdr:twoCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>#</xdr:row>"
        "<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>#"
        "</xdr:row><xdr:rowOff>9</xdr:rowOff></xdr:to>" +
        inside + "<xdr:clientData/></xdr:twoCellAnchor>";
    more.emplace_back("xl/drawings/drawing1.xml", [=](const auto& put) {
        put("<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
            "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
            "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">");
        PutNumbered(put, anchor, anchors);
        put("</xdr:wsDr>");
    });
    if (!drawingRels.empty())
        more.emplace_back("xl/drawings/_rels/drawing1.xml.rels",
                          [=](const auto& put) { put("<Relationships>" + drawingRels + "</Relationships>"); });
    return StreamedXlsx([=](const auto& put) { put(cells + "<drawing r:id=\"rId8\"/>"); },
                        Rel("rId8", "drawing", "../drawings/drawing1.xml"), {}, more);
}

// shapes shapes, each with a text of text characters.
inline std::string ShapesXlsx(size_t shapes, size_t text) {
    return DrawingXlsx(shapes, "<xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"#\" name=\"S#\"/><xdr:cNvSpPr/></xdr:nvSpPr>"
                               "<xdr:spPr><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr><xdr:txBody>"
                               "<a:bodyPr/><a:p><a:r><a:t>" +
                                   Xs(text) + "</a:t></a:r></a:p></xdr:txBody></xdr:sp>");
}

// A PNG of one grey pixel padded by a private chunk to about bytes.
inline std::string Png(size_t bytes) {
    const auto chunk = [](const std::string& type, const std::string& data) {
        const std::string td = type + data;
        const auto crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(td.data()), uInt(td.size())));
        std::string c;
        for (int i = 3; i >= 0; --i) c += static_cast<char>((data.size() >> (8 * i)) & 0xFF);
        c += td;
        for (int i = 3; i >= 0; --i) c += static_cast<char>((crc >> (8 * i)) & 0xFF);
        return c;
    };
    const std::string ihdr("\x00\x00\x00\x01\x00\x00\x00\x01\x08\x00\x00\x00\x00", 13);
    std::string raw(2, '\0'), packed(64, '\0');
    uLongf n = packed.size();
    compress(reinterpret_cast<Bytef*>(packed.data()), &n, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
    packed.resize(n);
    return std::string("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", packed) +
           chunk("prVt", std::string(bytes, '\0')) + chunk("IEND", {});
}

// pictures pictures, all of one image of bytes.
inline std::string PicturesXlsx(size_t pictures, size_t bytes) {
    const std::string image = Png(bytes);
    return DrawingXlsx(pictures,
                       "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"#\" name=\"P#\"/><xdr:cNvPicPr/></xdr:nvPicPr>"
                       "<xdr:blipFill><a:blip r:embed=\"rIdP\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill>"
                       "<xdr:spPr><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic>",
                       Rel("rIdP", "image", "../media/image1.png"),
                       {{"xl/media/image1.png", [image](const auto& put) { put(image); }}});
}

// A chart of series series, each of points cached points and inSeries before its values, over A1:A2.
inline std::string ChartXlsx(size_t series, size_t points, const std::string& inSeries = {}) {
    std::string cache = "<c:ptCount val=\"" + std::to_string(points) + "\"/>";
    cache += Repeat("<c:pt idx=\"0\"><c:v>1</c:v></c:pt>", points);
    PartText chart = [=](const auto& put) {
        put("<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
            "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:chart><c:plotArea><c:barChart>"
            "<c:barDir val=\"col\"/><c:grouping val=\"clustered\"/>");
        for (size_t i = 0; i < series; ++i)
            put("<c:ser><c:idx val=\"" + std::to_string(i) + "\"/><c:order val=\"" + std::to_string(i) + "\"/>" +
                inSeries + "<c:val><c:numRef><c:f>S!$A$1:$A$2</c:f><c:numCache>" + cache +
                "</c:numCache></c:numRef></c:val></c:ser>");
        put("<c:axId val=\"7\"/><c:axId val=\"8\"/></c:barChart><c:catAx><c:axId val=\"7\"/><c:crossAx val=\"8\"/>"
            "</c:catAx><c:valAx><c:axId val=\"8\"/><c:crossAx val=\"7\"/></c:valAx></c:plotArea></c:chart>"
            "</c:chartSpace>");
    };
    return DrawingXlsx(1,
                       "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"2\" name=\"C\"/>"
                       "<xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" y=\"0\"/>"
                       "<a:ext cx=\"0\" cy=\"0\"/></xdr:xfrm><a:graphic><a:graphicData "
                       "uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart r:id=\"rIdC\"/>"
                       "</a:graphicData></a:graphic></xdr:graphicFrame>",
                       Rel("rIdC", "chart", "../charts/chart1.xml"), {{"xl/charts/chart1.xml", chart}},
                       "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>2</v></c>"
                       "</row></sheetData>");
}

// ---- .xls files that carry their flood (the format packs nothing: the file is as large as what
// it holds, and the budget's multiple of its size covers it) ----

// A sheet of rows MULBLANK records of 255 formatted blank cells.
inline std::string XlsCells(size_t rows) {
    std::string sheet;
    for (uint32_t r = 0; r < rows; ++r)
        Record(sheet, 0x00BE, Le(r, 2) + Le(0, 2) + Repeat(Le(15, 2), 255) + Le(254, 2));
    return BiffBook({sheet});
}

// rows text cells (LABEL) of length characters.
inline std::string XlsText(size_t rows, size_t length) {
    std::string sheet;
    for (uint32_t r = 0; r < rows; ++r) Record(sheet, 0x0204, Le(r, 2) + Le(0, 2) + Le(15, 2) + XlsString(Xs(length)));
    return BiffBook({sheet});
}

// records records no reader keeps, of 8,000 bytes each.
inline std::string XlsRecords(size_t records) {
    std::string sheet;
    const std::string body = Xs(8000);
    for (size_t i = 0; i < records; ++i) Record(sheet, 0x7FFF, body);
    return BiffBook({sheet});
}

// records merge records of 1,026 whole-sheet areas each.
inline std::string XlsMerges(size_t records) {
    std::string merges;
    Record(merges, 0x00E5, Le(1026, 2) + Repeat(Le(0, 2) + Le(65535, 2) + Le(0, 2) + Le(255, 2), 1026));
    return BiffBook({Repeat(merges, records)});
}

// A string table of count distinct strings, in records that each end with a whole string.
inline std::string XlsStrings(size_t count) {
    const char* const digits = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string globals, body = Le(static_cast<uint32_t>(count), 4) + Le(static_cast<uint32_t>(count), 4);
    bool first = true;
    for (size_t i = 0; i < count; ++i) {
        std::string s;
        for (size_t v = i, k = 0; k < 4; ++k, v /= 62) s += digits[v % 62];
        if (body.size() + 7 > 8224) {
            Record(globals, first ? 0x00FC : 0x003C, body);
            body.clear();
            first = false;
        }
        body += XlsString(s);
    }
    Record(globals, first ? 0x00FC : 0x003C, body);
    std::string sheet;
    Record(sheet, 0x00FD, Le(0, 2) + Le(0, 2) + Le(15, 2) + Le(0, 4));
    return BiffBook({sheet}, globals);
}

// Tokens adding refs relative references (the cell to the right) in a balanced tree.
inline std::string XlsAddedRefs(size_t refs) {
    if (refs == 1) return std::string("\x2C", 1) + Le(0, 2) + Le(0xC001, 2);
    return XlsAddedRefs(refs / 2) + XlsAddedRefs(refs - refs / 2) + std::string("\x03", 1);
}

// One shared formula (1,300 relative references added) over cells cells of column A, each cell's
// FORMULA record pointing at it.
inline std::string XlsSharedFormulas(size_t cells) {
    const std::string tokens = XlsAddedRefs(1300);
    const auto formula = [](uint32_t row) {
        return Le(row, 2) + Le(0, 2) + Le(15, 2) + std::string(8, '\0') + Le(0, 2) + Le(0, 4) + Le(5, 2) +
               std::string("\x01", 1) + Le(0, 2) + Le(0, 2);
    };
    std::string sheet;
    Record(sheet, 0x0006, formula(0));
    Record(sheet, 0x04BC,
           Le(0, 2) + Le(static_cast<uint32_t>(cells - 1), 2) + Le(0, 1) + Le(0, 1) + Le(0, 1) + Le(0, 1) +
               Le(static_cast<uint32_t>(tokens.size()), 2) + tokens);
    for (uint32_t r = 1; r < cells; ++r) Record(sheet, 0x0006, formula(r));
    return BiffBook({sheet});
}

// The .xls of a chart over A1:A2, its first series' records (SERIES to the END of its block)
// there series times over.
inline std::string XlsChartSeries(size_t series) {
    std::vector<XlsRec> globals, sheet;
    XlsRecordsOf(ChartXlsx(1, 2), globals, sheet);
    const auto first = std::find_if(sheet.begin(), sheet.end(), [](const XlsRec& r) { return r.Id == 0x1003; });
    if (first == sheet.end()) throw std::runtime_error("no chart series written");
    auto end = first + 1;
    for (int depth = 0; end != sheet.end(); ++end) {
        depth += end->Id == 0x1033 ? 1 : end->Id == 0x1034 ? -1 : 0;
        if (depth == 0 && end->Id == 0x1034) break;
    }
    const std::vector<XlsRec> block(first, end + 1);
    std::vector<XlsRec> flooded(sheet.begin(), end + 1);
    for (size_t i = 1; i < series; ++i) flooded.insert(flooded.end(), block.begin(), block.end());
    flooded.insert(flooded.end(), end + 1, sheet.end());
    return XlsBookOf(globals, flooded);
}

inline std::string Workbook(const std::string& name);

// Every row; share divides the floods (the sanitizer build's test opens them at an eighth of the
// floor, bench/xls_hostile.sh whole at the real one).
inline std::vector<KindFile> KindFiles(size_t share = 1) {
    using K = qm::xls::XLSReadKind;
    const auto n = [share](size_t count) { return std::max<size_t>(1, count / share); };
    return {
        {K::Part, "large-part.xlsx", [=] { return LargePartXlsx((uint64_t(900) << 20) / share); }, true},
        {K::Part, "relationships.xlsx", [=] { return RelationsXlsx(n(200000), 2000); }, true},
        {K::Text, "long-strings.xlsx", [] { return Workbook("long-strings.xlsx"); }, true},
        {K::Text, "inline-strings.xlsx", [] { return Workbook("inline-strings.xlsx"); }, true},
        {K::Text, "rich-runs.xlsx", [] { return Workbook("rich-runs.xlsx"); }, true},
        {K::Text, "text.xls", [=] { return XlsText(n(4000), 8000); }},
        {K::Text, "strings.xls", [=] { return XlsStrings(n(2000000)); }},
        {K::Record, "records.xls", [=] { return XlsRecords(n(4000)); }},
        {K::Record, "sheets.xls", [] { return Workbook("sheets.xls"); }, true},
        {K::Cell, "cells.xlsx", [=] { return CellsXlsx(n(1024), 16384); }, true},
        {K::Cell, "columns.xlsx", [=] { return ColumnsXlsx(n(400000)); }},
        {K::Cell, "many-merges.xlsx", [] { return Workbook("many-merges.xlsx"); }},
        {K::Cell, "cells.xls", [=] { return XlsCells(n(16000)); }},
        {K::Cell, "merges.xls", [=] { return XlsMerges(n(800)); }},
        {K::Formula, "formulas.xlsx", [=] { return FormulasXlsx(n(20000), 8001); }},
        {K::Formula, "functions.xlsx", [=] { return FormulasXlsx(n(20000), 8001, ",1"); }},
        {K::Formula, "shared-formulas.xlsx", [=] { return SharedFormulasXlsx(n(200000), 8000); }, true},
        {K::Formula, "formulas.xls", [=] { return XlsOfXlsx(FormulasXlsx(n(2000), 700, "+A1")); }},
        {K::Formula, "shared-formulas.xls", [=] { return XlsSharedFormulas(n(16384)); }, true},
        {K::Link, "links.xlsx", [=] { return LinksXlsx(65000, 10000); }, true},
        {K::Link, "links.xls",
         [=] {
             return XlsOfXlsx(LinksXlsx(1, 2000), {0x01B8, 0x0800}, n(10000));
         }},
        {K::Name, "names.xlsx", [=] { return NamesXlsx(n(20000), 8001); }},
        {K::Name, "names.xls", [=] { return XlsOfXlsx(NamesXlsx(n(2000), 2000)); }},
        {K::Shape, "notes.xlsx", [=] { return NotesXlsx(n(20000), 5000); }, true},
        {K::Shape, "note-authors.xlsx", [=] { return NotesXlsx(n(60000), 1, 30000); }, true},
        {K::Shape, "shapes.xlsx", [=] { return ShapesXlsx(n(60000), 5000); }, true},
        {K::Shape, "pictures.xlsx", [=] { return PicturesXlsx(n(20000), size_t(1) << 20); }},
        {K::Shape, "charts.xlsx", [=] { return ChartXlsx(n(10000), 800); }, true},
        {K::Shape, "chart-trendlines.xlsx", [=] { return ChartXlsx(1, 1, Repeat("<c:trendline/>", n(4000000))); },
         true},
        // Literal categories each declaring two billion points.
        {K::Shape, "chart-literals.xlsx",
         [=] {
             return ChartXlsx(n(1000), 1,
                              "<c:cat><c:numLit><c:ptCount val=\"2000000000\"/><c:pt idx=\"0\"><c:v>1</c:v></c:pt>"
                              "</c:numLit></c:cat>");
         },
         true},
        {K::Shape, "chart-points.xlsx",
         [=] {
             return ChartXlsx(
                 1, 1,
                 Repeat("<c:dPt><c:idx val=\"5\"/><c:spPr><a:ln><a:noFill/></a:ln></c:spPr></c:dPt>", n(2000000)) +
                     "<c:dLbls>" + Repeat("<c:dLbl><c:idx val=\"5\"/><c:showVal val=\"1\"/></c:dLbl>", n(2000000)) +
                     "</c:dLbls>");
         }},
        {K::Shape, "controls.xlsx", [=] { return ControlsXlsx(n(400000), 5000); }, true},
        {K::Shape, "notes.xls", [=] { return XlsOfXlsx(NotesXlsx(n(20000), 1000)); }},
        {K::Shape, "chart-series.xls", [=] { return XlsChartSeries(n(30000)); }},
        {K::Shape, "picture.xls", [=] { return XlsOfXlsx(PicturesXlsx(1, (size_t(8) << 20) / share)); }},
        {K::CondFormat, "rules.xlsx", [=] { return RulesXlsx(n(20000), 801); }, true},
        {K::CondFormat, "rules.xls",
         [=] {
             return XlsOfXlsx(RulesXlsx(1, 800), {0x01B0, 0x01B1}, n(2500));
         }},
        {K::Validation, "validations.xlsx", [=] { return ValidationsXlsx(n(100000), 2000); }, true},
        {K::Validation, "validations.xls", [=] { return XlsOfXlsx(ValidationsXlsx(1, 250), {0x01BE}, n(20000)); }},
    };
}

// What the readers dispatch on, by the names in their own sources: the elements an .xlsx part
// reader names through Is(r, "...") and the records the .xls reader names (case rtX, == rtX).
// Each name is flooded by a row of KindFiles(), or says why it keeps nothing that grows with the
// file.
struct ReaderNames {
    const char* Reader; // the reader's source file
    std::vector<std::string> Names;
    const char* Row;           // the KindFiles() row that floods them
    const char* Why = nullptr; // else why none is needed
};

inline std::vector<ReaderNames> KeptByReaders() {
    const char* const settings = "a setting: a repeat replaces the one before, of a fixed size";
    const char* const framing = "the stream's framing: nothing kept";
    const char* const styles = "a part of a style: at most 65,536 fonts, number and cell formats, each fixed";
    const char* const chartXlsx = "charts.xlsx";
    const char* const shapes = "shapes.xlsx";
    // Every element of a chart part, every record of a chart substream: kept with the chart, which
    // its row floods.
    return {
        // .xlsx
        {"XLSXCellReader.cpp", {"v"}, "cells.xlsx"},
        {"XLSXCellReader.cpp", {"f"}, "shared-formulas.xlsx"},
        {"XLSXCellReader.cpp", {"is"}, "inline-strings.xlsx"},
        {"XLSXSharedStringsReader.cpp", {"si", "sst"}, "long-strings.xlsx"},
        {"XLSXReadCommon.cpp", {"r", "t", "rPr", "rPh", "phoneticPr"}, "rich-runs.xlsx"},
        {"XLSXReadCommon.cpp", {"Relationship"}, "relationships.xlsx"},
        {"XLSXSheetReader.cpp", {"tableParts"}, nullptr, "the sheet's tables: charged per table and column"},
        {"XLSXTablesReader.cpp",
         {"tablePart", "table", "tableColumns", "tableColumn", "calculatedColumnFormula", "totalsRowFormula",
          "autoFilter", "tableStyleInfo"},
         nullptr,
         "a table's: charged to the budget per table and per column with its texts"},
        {"XLSXKeptPartsReader.cpp",
         {"Override"},
         nullptr,
         "content types: looked up for the parts kept, one pass, nothing of them kept"},
        {"XLSXSheetReader.cpp", {"sheetData", "row", "c"}, "cells.xlsx"},
        {"XLSXSheetReader.cpp", {"cols", "col"}, "columns.xlsx"},
        {"XLSXSheetReader.cpp", {"mergeCell"}, "many-merges.xlsx"},
        {"XLSXSheetReader.cpp", {"hyperlink"}, "links.xlsx"},
        {"XLSXSheetReader.cpp", {"dataValidation"}, "validations.xlsx"},
        {"XLSXSheetReader.cpp", {"conditionalFormatting"}, "rules.xlsx"},
        {"XLSXSheetReader.cpp", {"controls"}, "controls.xlsx"},
        {"XLSXSheetReader.cpp", {"rowBreaks", "colBreaks", "brk"}, nullptr, "at most 1,026 page breaks a sheet"},
        {"XLSXSheetReader.cpp", {"autoFilter"}, nullptr, "one filter a sheet, a column each (16,384 at most)"},
        {"XLSXSheetReader.cpp", {"extLst", "ext", "drawing"}, nullptr, "passed over (named as lost)"},
        {"XLSXSheetReader.cpp",
         {"conditionalFormattings", "dataValidations", "sparklineGroups", "slicerList"},
         nullptr,
         "lists of the extension list: what they hold is read (and charged) below them"},
        {"XLSXSlicersReader.cpp",
         {"slicer"},
         nullptr,
         "each names a part read once (a part named again is passed over), charged with its bytes"},
        {"XLSXSparklinesReader.cpp",
         {"sparklineGroup", "sparklines", "sparkline", "f", "sqref"},
         nullptr,
         "each sparkline and group charged as a shape with its formula"},
        {"XLSXSheetReader.cpp",
         {"AlternateContent", "Choice", "Fallback"},
         nullptr,
         "wrappers: what they hold is read (and charged) below them"},
        {"XLSXSheetReader.cpp", {"protectedRange"}, nullptr, "each range charged as an object with its texts"},
        {"XLSXSheetReader.cpp",
         {"sheetPr",         "outlinePr",    "pageSetUpPr", "sheetViews",  "sheetView",    "pane",      "selection",
          "sheetFormatPr",   "printOptions", "pageMargins", "pageSetup",   "headerFooter", "oddHeader", "oddFooter",
          "sheetProtection", "evenHeader",   "evenFooter",  "firstHeader", "firstFooter",  "tabColor"},
         nullptr,
         settings},
        {"XLSXWorkbookReader.cpp", {"definedName"}, "names.xlsx"},
        {"XLSXWorkbookReader.cpp", {"sheets", "sheet"}, nullptr, "at most 1,024 sheets (sheets.xlsx)"},
        {"XLSXWorkbookReader.cpp", {"workbookPr", "workbookProtection", "calcPr", "fileRecoveryPr"}, nullptr, settings},
        {"XLSXWorkbookReader.cpp",
         {"workbookView", "functionGroup"},
         nullptr,
         "at most 255 windows of a fixed size, and 255 function groups charged with their names"},
        {"XLSXWorkbookReader.cpp",
         {"bookViews", "definedNames", "functionGroups"},
         nullptr,
         "wrappers: what they hold has its own row"},
        {"XLSXCommentsReader.cpp", {"author"}, "note-authors.xlsx"},
        {"XLSXCommentsReader.cpp",
         {"comment", "text", "shape", "textbox", "div", "p", "br", "ClientData"},
         "notes.xlsx"},
        {"XLSXCommentsReader.cpp",
         {"comments", "authors", "commentList", "t", "r", "rPr", "rPh", "phoneticPr"},
         nullptr,
         "wrappers, a note's text and its runs: each run charged as read, 65,535 a note at most; phonetic "
         "guides are passed over (named as lost)"},
        {"XLSXControlsReader.cpp", {"control", "controlPr", "formControlPr"}, "controls.xlsx"},
        {"XLSXFeaturesReader.cpp",
         {"cfRule", "formula", "cfvo", "color", "colorScale", "dataBar", "iconSet", "conditionalFormatting"},
         "rules.xlsx"},
        {"XLSXFeaturesReader.cpp", {"formula1", "formula2", "dataValidation"}, "validations.xlsx"},
        {"XLSXFeaturesReader.cpp",
         {"fillColor", "cfIcon", "borderColor", "negativeFillColor", "negativeBorderColor", "axisColor", "f", "ext",
          "id", "extLst", "sqref", "dxf"},
         nullptr,
         "parts of one rule or list, kept with it (16 thresholds, colours and icons a rule at most)"},
        {"XLSXFeaturesReader.cpp",
         {"filterColumn", "filters", "customFilters", "customFilter", "top10"},
         nullptr,
         "a filter column replaces the one before for its column (16,384 at most)"},
        {"XLSXStylesReader.cpp",
         {"numFmt",       "fonts",      "font",    "fills",       "fill",          "borders",  "border",
          "cellStyleXfs", "cellXfs",    "xf",      "cellStyle",   "dxfs",          "dxf",      "alignment",
          "protection",   "b",          "i",       "u",           "strike",        "sz",       "vertAlign",
          "color",        "bgColor",    "fgColor", "patternFill", "indexedColors", "rgbColor", "extLst",
          "numFmts",      "cellStyles", "colors",  "tableStyles", "scheme"},
         nullptr,
         styles},
        {"XLSXPicturesReader.cpp", {"pic", "blipFill", "spPr"}, "pictures.xlsx"},
        {"XLSXPicturesReader.cpp",
         {"Choice", "Fallback", "clientData", "nvGraphicFramePr", "nvPicPr", "xfrm"},
         nullptr,
         "wrappers, and settings of one anchor or object read with it or named: nothing that grows"},
        {"XLSXGroupsReader.cpp",
         {"bodyPr",     "cNvCxnSpPr", "cNvGraphicFramePr", "cNvGrpSpPr", "cNvPicPr",
          "cxnSpLocks", "effectLst",  "endParaRPr",        "fillRect",   "graphicFrameLocks",
          "grpSpLocks", "lstStyle",   "noAutofit",         "nvPicPr",    "pPr",
          "picLocks",   "round",      "spLocks",           "srcRect",    "stretch",
          "lnSpc",      "style",      "schemeClr"},
         nullptr,
         "settings of one shape, picture or paragraph read with it or named (a paragraph's end font is compared "
         "with the first run's and kept nowhere): nothing that grows"},
        {"XLSXPicturesReader.cpp", {"graphicFrame", "graphic", "graphicData", "chart"}, chartXlsx},
        {"XLSXPicturesReader.cpp",
         {"AlternateContent", "absoluteAnchor", "oneCellAnchor", "twoCellAnchor", "from", "to", "col", "colOff", "row",
          "rowOff", "pos", "ext", "sp", "cxnSp", "grpSp"},
         shapes},
        {"XLSXGroupsReader.cpp",
         {"grpSp",    "grpSpPr", "nvGrpSpPr", "sp",       "cxnSp",  "pic",       "nvSpPr",   "nvCxnSpPr",
          "cNvPr",    "cNvSpPr", "spPr",      "xfrm",     "off",    "ext",       "chOff",    "chExt",
          "prstGeom", "avLst",   "gd",        "ln",       "noFill", "solidFill", "gradFill", "pattFill",
          "srgbClr",  "sysClr",  "blip",      "blipFill", "txBody", "p",         "r",        "rPr",
          "t",        "fld",     "br",        "latin",    "ea",     "extLst",    "prstDash", "custDash"},
         shapes},
        {"XLSXChartsReader.cpp",
         {"alpha",
          "area3DChart",
          "areaChart",
          "autoTitleDeleted",
          "axId",
          "backWall",
          "backward",
          "bandFmt",
          "bandFmts",
          "bar3DChart",
          "barChart",
          "barDir",
          "blipFill",
          "bodyPr",
          "br",
          "bubble3D",
          "bubbleChart",
          "bubbleScale",
          "bubbleSize",
          "cat",
          "catAx",
          "chart",
          "chartSpace",
          "clrScheme",
          "crossBetween",
          "crosses",
          "crossesAt",
          "custDash",
          "custSplit",
          "dLbls",
          "dTable",
          "dateAx",
          "defRPr",
          "delete",
          "depthPercent",
          "dispEq",
          "dispRSqr",
          "dispUnits",
          "doughnutChart",
          "downBars",
          "dropLines",
          "ea",
          "effectDag",
          "effectLst",
          "errBarType",
          "errBars",
          "errDir",
          "errValType",
          "explosion",
          "f",
          "firstSliceAng",
          "fld",
          "floor",
          "forward",
          "gapDepth",
          "gapWidth",
          "glow",
          "gradFill",
          "grouping",
          "grpFill",
          "h",
          "hPercent",
          "headEnd",
          "hiLowLines",
          "holeSize",
          "idx",
          "innerShdw",
          "intercept",
          "latin",
          "layout",
          "layoutTarget",
          "legend",
          "legendEntry",
          "legendPos",
          "line3DChart",
          "lineChart",
          "ln",
          "logBase",
          "lumMod",
          "lumOff",
          "majorGridlines",
          "majorTickMark",
          "majorUnit",
          "manualLayout",
          "marker",
          "max",
          "min",
          "minorGridlines",
          "minorTickMark",
          "minorUnit",
          "minus",
          "multiLvlStrRef",
          "name",
          "noEndCap",
          "noFill",
          "numCache",
          "numFmt",
          "numRef",
          "ofPieChart",
          "ofPieType",
          "order",
          "orientation",
          "outerShdw",
          "overlap",
          "p",
          "pPr",
          "pattFill",
          "period",
          "perspective",
          "pictureOptions",
          "pie3DChart",
          "pieChart",
          "plotArea",
          "plus",
          "prstClr",
          "prstDash",
          "prstShdw",
          "pt",
          "r",
          "rAngAx",
          "rPr",
          "radarChart",
          "radarStyle",
          "reflection",
          "rich",
          "rotX",
          "rotY",
          "scaling",
          "scatterChart",
          "scatterStyle",
          "scene3d",
          "schemeClr",
          "secondPiePt",
          "secondPieSize",
          "separator",
          "ser",
          "serAx",
          "serLines",
          "shade",
          "shape",
          "showBubbleSize",
          "showCatName",
          "showNegBubbles",
          "showPercent",
          "showSerName",
          "showVal",
          "sideWall",
          "size",
          "sizeRepresents",
          "smooth",
          "softEdge",
          "solidFill",
          "sp3d",
          "spPr",
          "splitPos",
          "splitType",
          "srgbClr",
          "stockChart",
          "strCache",
          "strRef",
          "surface3DChart",
          "surfaceChart",
          "symbol",
          "sysClr",
          "t",
          "tailEnd",
          "tickLblPos",
          "tickLblSkip",
          "tickMarkSkip",
          "tint",
          "title",
          "trendlineLbl",
          "trendlineType",
          "tx",
          "txPr",
          "upBars",
          "upDownBars",
          "userShapes",
          "v",
          "val",
          "valAx",
          "varyColors",
          "view3D",
          "w",
          "wireframe",
          "x",
          "xMode",
          "xVal",
          "y",
          "yMode",
          "yVal"},
         chartXlsx},
        {"XLSXChartsReader.cpp",
         {"printSettings", "headerFooter", "pageMargins", "pageSetup"},
         nullptr,
         "a chart's print settings: compared with the usual ones, nothing kept"},
        {"XLSXChartsReader.cpp", {"trendline"}, "chart-trendlines.xlsx"},
        {"XLSXChartsReader.cpp", {"numLit", "strLit", "ptCount"}, "chart-literals.xlsx"},
        {"XLSXChartsReader.cpp", {"dPt", "dLbl"}, "chart-points.xlsx"},
        // .xls
        {"XLSSheetReader.cpp",
         {"rtROW", "rtNUMBER", "rtRK", "rtMULRK", "rtBLANK", "rtMULBLANK", "rtBOOLERR"},
         "cells.xls"},
        {"XLSSheetReader.cpp", {"rtLABEL", "rtRSTRING", "rtLABELSST", "rtSTRING"}, "text.xls"},
        {"XLSSheetReader.cpp", {"rtFORMULA", "rtFORMULA3", "rtFORMULA4", "rtARRAY"}, "formulas.xls"},
        {"XLSSheetReader.cpp", {"rtSHRFMLA"}, "shared-formulas.xls"},
        {"XLSSheetReader.cpp", {"rtMERGEDCELLS"}, "merges.xls"},
        {"XLSSheetReader.cpp", {"rtHLINK", "rtHLINKTOOLTIP"}, "links.xls"},
        {"XLSSheetReader.cpp", {"rtMSODRAWING", "rtOBJ", "rtTXO", "rtNOTE"}, "notes.xls"},
        {"XLSSheetReader.cpp", {"rtCONDFMT", "rtCF"}, "rules.xls"},
        {"XLSSheetReader.cpp", {"rtDVAL", "rtDV"}, "validations.xls"},
        {"XLSSheetReader.cpp", {"rtCOLINFO"}, nullptr, "sets at most 256 columns in place"},
        {"XLSSheetReader.cpp",
         {"rtVERTICALPAGEBREAKS", "rtHORIZONTALPAGEBREAKS"},
         nullptr,
         "at most 1,026 page breaks a sheet"},
        {"XLSSheetReader.cpp", {"rtAUTOFILTERINFO", "rtAUTOFILTER"}, nullptr, "one filter a sheet, 256 columns"},
        {"XLSSheetReader.cpp", {"rtEXTERNSHEET"}, "names.xls"},
        {"XLSSheetReader.cpp",
         {"rtDEFCOLWIDTH", "rtSTANDARDWIDTH", "rtDEFAULTROWHEIGHT", "rtWINDOW2",        "rtPANE",      "rtSELECTION",
          "rtSCL",         "rtWSBOOL",        "rtLEFTMARGIN",       "rtRIGHTMARGIN",    "rtTOPMARGIN", "rtBOTTOMMARGIN",
          "rtHCENTER",     "rtVCENTER",       "rtPRINTHEADERS",     "rtPRINTGRIDLINES", "rtHEADER",    "rtFOOTER",
          "rtSETUP",       "rtPROTECT",       "rtPASSWORD",         "rtFEATHEADR",      "rtCODENAME",  "rtOBJPROTECT",
          "rtSCENPROTECT", "rtSHEETEXT",      "rtREFMODE"},
         nullptr,
         settings},
        {"XLSReadFeatureHooks.cpp", {"rtCONDFMT", "rtCF"}, "rules.xls"},
        {"XLSReadFeatureHooks.cpp", {"rtDVAL", "rtDV"}, "validations.xls"},
        {"XLSReadFeatureHooks.cpp", {"rtHLINK", "rtHLINKTOOLTIP"}, "links.xls"},
        {"XLSReadFeatureHooks.cpp", {"rtAUTOFILTERINFO", "rtAUTOFILTER"}, nullptr, "one filter a sheet, 256 columns"},
        {"XLSReadDrawingHooks.cpp", {"rtMSODRAWING", "rtOBJ", "rtTXO", "rtNOTE"}, "notes.xls"},
        {"XLSWorkbookReader.cpp", {"rtBOUNDSHEET"}, "sheets.xls"},
        {"XLSWorkbookReader.cpp", {"rtSST"}, "strings.xls"},
        {"XLSWorkbookReader.cpp", {"rtNAME", "rtEXTERNNAME", "rtSUPBOOK", "rtEXTERNSHEET"}, "names.xls"},
        {"XLSWorkbookReader.cpp", {"rtMSODRAWINGGROUP"}, "picture.xls"},
        {"XLSWorkbookReader.cpp", {"rtFONT", "rtXF", "rtFORMAT", "rtSTYLE", "rtPALETTE"}, nullptr, styles},
        {"XLSWorkbookReader.cpp",
         {"rtXFCRC", "rtXFEXT"},
         nullptr,
         "refines an XF already counted in place, of a fixed size"},
        {"XLSWorkbookReader.cpp",
         {"rtTHEME", "rtCONTINUEFRT12"},
         nullptr,
         "the one theme: its package is inflated under the read account's part limits"},
        {"XLSWorkbookReader.cpp",
         {"rtCODEPAGE", "rtDATEMODE", "rtREFMODE", "rtWINDOW1", "rtPROTECT", "rtPASSWORD", "rtCODENAME", "rtFILEPASS",
          "rtWINDOWPROTECT", "rtITERATION", "rtPRECISION", "rtOBJPROTECT", "rtSCENPROTECT"},
         nullptr,
         settings},
        {"XLSWorkbookReader.cpp", {"rtCHSERIES"}, "chart-series.xls"},
        {"XLSWorkbookReader.cpp", {"rtTXO"}, "notes.xls"},
        {"XLSWorkbookReader.cpp", {"rtWINDOW2"}, nullptr, settings},
        // A chart sheet's page, protection, zoom and tab colour.
        {"XLSWorkbookReader.cpp",
         {"rtSCL", "rtLEFTMARGIN", "rtRIGHTMARGIN", "rtTOPMARGIN", "rtBOTTOMMARGIN", "rtHCENTER", "rtVCENTER",
          "rtHEADER", "rtFOOTER", "rtSETUP", "rtSHEETEXT"},
         nullptr,
         settings},
        {"XLSWorkbookReader.cpp", {"rtBOF", "rtEOF", "rtCONTINUE"}, nullptr, framing},
        {"XLSRecordStream.cpp", {"rtBOUNDSHEET"}, "sheets.xls"},
        {"XLSRecordStream.cpp",
         {"rtBOF", "rtFILEPASS", "rtFILELOCK", "rtUSREXCL", "rtINTERFACEHDR", "rtRRDINFO", "rtRRDHEAD"},
         nullptr,
         framing},
        {"XLSChartRead.cpp",
         {"rtCHAI",           "rtCHAREA",           "rtCHAREAFORMAT",   "rtCHATTACHEDLABEL",
          "rtCHAXIS",         "rtCHAXISLINEFORMAT", "rtCHAXISPARENT",   "rtCHBAR",
          "rtCHBEGIN",        "rtCHBOPPOP",         "rtCHBOPPOPCUSTOM", "rtCHCATSERRANGE",
          "rtCHCHART",        "rtCHCHART3D",        "rtCHCHARTFORMAT",  "rtCHCHARTLINE",
          "rtCHCRTLAYOUT12A", "rtCHDATAFORMAT",     "rtCHDEFAULTTEXT",  "rtCHDROPBAR",
          "rtCHEND",          "rtCHFONTX",          "rtCHFRAME",        "rtCHGELFRAME",
          "rtCHIFMT",         "rtCHLEGEND",         "rtCHLINE",         "rtCHLINEFORMAT",
          "rtCHMARKERFORMAT", "rtCHOBJECTLINK",     "rtCHPIE",          "rtCHPLOTAREA",
          "rtCHPOS",          "rtCHRADAR",          "rtCHRADARAREA",    "rtCHSCATTER",
          "rtCHSERAUXERRBAR", "rtCHSERAUXTREND",    "rtCHSERFMT",       "rtCHSERIES",
          "rtCHSERIESTEXT",   "rtCHSERPARENT",      "rtCHSERTOCRT",     "rtCHSHTPROPS",
          "rtCHSIINDEX",      "rtCHSURF",           "rtCHTEXT",         "rtCHTICK",
          "rtCHVALUERANGE",   "rtCONTINUE",         "rtLABEL",          "rtNUMBER"},
         "chart-series.xls"},
    };
}

// Each file's name and its maker.
inline std::vector<std::pair<std::string, std::function<std::string()>>> Makers() {
    const std::string strings100k =
        std::string("<sst ") + kNs + " uniqueCount=\"4000000000\">" + Repeat("<si><t>a</t></si>", 100000) + "</sst>";
    const Part a1String{"", "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData>"};
    return {
        {"merge.xlsx",
         [=] {
             return Package("<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData><mergeCells "
                            "count=\"1\"><mergeCell ref=\"A2:XFD1048575\"/></mergeCells>");
         }},
        {"many-merges.xlsx",
         [=] {
             return Package("<sheetData/><mergeCells>" + Repeat("<mergeCell ref=\"A1:Z50000\"/>", 2000) +
                            "</mergeCells>");
         }},
        {"tall-merges.xlsx",
         [=] {
             return Package("<sheetData/><mergeCells>" +
                            Repeat("<mergeCell ref=\"A1:A1048576\"/><mergeCell ref=\"B1:XFD1\"/>", 1000) +
                            "</mergeCells>");
         }},
        {"merges-over-cells.xlsx",
         [=] {
             return Package("<sheetData>" + Numbered("<row r=\"#\"><c r=\"A#\"><v>1</v></c></row>", 50000) +
                            "</sheetData><mergeCells>" + Repeat("<mergeCell ref=\"A1:XFD1048576\"/>", 20000) +
                            "</mergeCells>");
         }},
        {"string-bomb.xlsx",
         [=] {
             return Package("<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData>", {},
                            20'000'000);
         }},
        {"lying-count.xlsx",
         [=] {
             return Package("<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>100000</v></c></row></sheetData>",
                            strings100k);
         }},
        {"cells-far.xlsx",
         [=] {
             return Package("<sheetData>" +
                            Repeat("<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>", 200000) +
                            "</sheetData>");
         }},
        {"sst-length.xls",
         [=] {
             return Biff(std::string("\x02\x00\x00\x00\x02\x00\x00\x00\xFF\x7F\x00"
                                     "ab\x02\x00\x00"
                                     "cd",
                                     19));
         }},
        {"sst-count.xls",
         [=] {
             return Biff(std::string("\xFF\xFF\xFF\x7F\xFF\xFF\xFF\x7F", 8) +
                         Repeat(std::string("\x01\x00\x00x", 4), 2000));
         }},
        // One string of 900 million characters; 200,000 strings of 5,000.
        {"long-string.xlsx",
         [=] {
             return Xlsx(a1String, {"", "<si><t>", "x", 900'000'000, "</t></si>"});
         }},
        {"long-strings.xlsx",
         [=] {
             return Xlsx(a1String, {"", "", "<si><t>" + std::string(5000, 'x') + "</t></si>", 200'000});
         }},
        // One row of 16,384 inline strings of 60 KB each.
        {"inline-strings.xlsx",
         [=] {
             return Xlsx({"", "<sheetData><row r=\"1\">",
                          "<c t=\"inlineStr\"><is><t>" + std::string(60000, 'x') + "</t></is></c>", 16384,
                          "</row></sheetData>"});
         }},
        // One string of 20 million rich-text runs; 63 million one-letter strings; 200 million empty ones.
        {"rich-runs.xlsx",
         [=] {
             return Xlsx(a1String, {"", "<si>", "<r><t>x</t></r>", 20'000'000, "</si>"});
         }},
        {"tiny-strings.xlsx",
         [=] {
             return Xlsx(a1String, {"", "", "<si><t>x</t></si>", 63'000'000});
         }},
        {"empty-strings.xlsx",
         [=] {
             return Xlsx(a1String, {"", "", "<si/>", 200'000'000});
         }},
        // 200,000 number formats, 200,000 fonts and 500,000 cell formats.
        {"styles.xlsx",
         [=] {
             return Xlsx(
                 a1String, {},
                 {"", "<numFmts>" + Numbered("<numFmt numFmtId=\"#\" formatCode=\"0.0#\"/>", 200000) +
                          "</numFmts><fonts>" + Numbered("<font><sz val=\"#\"/><name val=\"F#\"/></font>", 200000) +
                          "</fonts><cellXfs>" + Numbered("<xf numFmtId=\"#\" fontId=\"#\" applyFont=\"1\"/>", 500000) +
                          "</cellXfs>"});
         }},
        {"two-cell-merges.xlsx",
         [=] {
             return Xlsx(
                 {"", "<sheetData/><mergeCells>" + Numbered("<mergeCell ref=\"A#:B#\"/>", 200000) + "</mergeCells>"});
         }},
        // 20,000 sheets on one sheet part; 4,000 empty .xls sheets.
        {"sheets.xlsx",
         [=] { return Xlsx(a1String, {}, {}, Numbered("<sheet name=\"S#\" sheetId=\"#\" r:id=\"rId1\"/>", 20000)); }},
        {"sheets.xls", [=] { return BiffBook(std::vector<std::string>(4000)); }},
        // 800 merge records of 1,026 whole-sheet areas each.
        {"merged-areas.xls",
         [=] {
             return BiffBook({Repeat(
                 [] {
                     std::string r;
                     Record(r, 0x00E5, Le(1026, 2) + Repeat(Le(0, 2) + Le(65535, 2) + Le(0, 2) + Le(255, 2), 1026));
                     return r;
                 }(),
                 800)});
         }},
    };
}

// Each file's name and bytes.
inline std::vector<std::pair<std::string, std::string>> Workbooks() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [name, make] : Makers()) out.emplace_back(name, make());
    return out;
}

// One file's bytes (empty for a name there is none of).
inline std::string Workbook(const std::string& name) {
    for (const auto& [n, make] : Makers())
        if (n == name) return make();
    return {};
}

// ---- Formula work: chains and criteria --------------------------------------------------------
// Kept apart from Workbooks() above: these load quickly and cost their time when the cells are read.

// A running total far deeper than the evaluator nests: row 1 a header, A2..A(rows+1) each
// "=A(i+1)+1" without a cached result, the number 1 below them (so A2 is rows + 1). Column C holds
// rows of 200 "a"; B2 counts them with a criterion of many "*" that never matches (a matcher that
// backtracks over every "*" takes years), B3 with one that matches every text.
inline std::string FormulaChain(size_t rows) {
    std::string sheet = "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>合计</t></is></c></row>";
    const std::string text(200, 'a');
    for (size_t r = 2; r <= rows + 2; ++r) {
        const std::string n = std::to_string(r);
        sheet += "<row r=\"" + n + "\">";
        sheet += r <= rows + 1 ? "<c r=\"A" + n + "\"><f>A" + std::to_string(r + 1) + "+1</f></c>"
                               : "<c r=\"A" + n + "\"><v>1</v></c>";
        if (r == 2) sheet += "<c r=\"B2\"><f>COUNTIF(C2:C41,\"" + Repeat("*a", 14) + "*b\")</f></c>";
        if (r == 3) sheet += "<c r=\"B3\"><f>COUNTIF(C2:C41,\"" + Repeat("*a", 14) + "*\")</f></c>";
        if (r <= 41) sheet += "<c r=\"C" + n + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
        sheet += "</row>";
    }
    return Package(sheet + "</sheetData>");
}

// A table as an office keeps it: after the heading, rows rows of a unit's name, its account (digits
// as text), an amount and a day, texts inline. What the reading caps must let through at a million
// rows.
inline std::string OfficeTableXlsx(size_t rows) {
    return StreamedXlsx([=](const auto& put) {
        const auto text = [](const std::string& ref, const std::string& t) {
            return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + t + "</t></is></c>";
        };
        std::string chunk = "<sheetData><row r=\"1\">" + text("A1", "单位名称") + text("B1", "银行账号") +
                            text("C1", "金额") + text("D1", "日期") + "</row>";
        for (size_t r = 2; r <= rows + 1; ++r) {
            const std::string n = std::to_string(r);
            chunk += "<row r=\"" + n + "\">" + text("A" + n, "往来单位" + n + "有限公司") +
                     text("B" + n, std::to_string(6222020000000000ULL + r)) + "<c r=\"C" + n + "\"><v>" +
                     std::to_string(r % 100000) + ".25</v></c><c r=\"D" + n + "\"><v>" +
                     std::to_string(45000 + r % 3000) + "</v></c></row>";
            if (chunk.size() > (1u << 16)) put(chunk), chunk.clear();
        }
        put(chunk + "</sheetData>");
    });
}

// rows rows of a day and an amount with a chart over all of them, its points cached in the chart
// as spreadsheet programs write them.
inline std::string RowsChartXlsx(size_t rows) {
    const std::string last = std::to_string(rows + 1);
    PartText chart = [=](const auto& put) {
        put("<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
            "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:chart><c:plotArea><c:lineChart>"
            "<c:grouping val=\"standard\"/><c:ser><c:idx val=\"0\"/><c:order "
            "val=\"0\"/><c:cat><c:numRef><c:f>S!$A$2:$A$" +
            last + "</c:f><c:numCache><c:ptCount val=\"" + std::to_string(rows) + "\"/>");
        std::string chunk;
        const auto points = [&](bool days) {
            for (size_t i = 0; i < rows; ++i) {
                chunk += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" +
                         (days ? std::to_string(45000 + i % 3000) : std::to_string(i % 1000) + ".5") + "</c:v></c:pt>";
                if (chunk.size() > (1u << 16)) put(chunk), chunk.clear();
            }
            put(chunk);
            chunk.clear();
        };
        points(true);
        put("</c:numCache></c:numRef></c:cat><c:val><c:numRef><c:f>S!$B$2:$B$" + last +
            "</c:f><c:numCache><c:ptCount val=\"" + std::to_string(rows) + "\"/>");
        points(false);
        put("</c:numCache></c:numRef></c:val></c:ser><c:axId val=\"7\"/><c:axId val=\"8\"/></c:lineChart>"
            "<c:catAx><c:axId val=\"7\"/><c:crossAx val=\"8\"/></c:catAx><c:valAx><c:axId val=\"8\"/>"
            "<c:crossAx val=\"7\"/></c:valAx></c:plotArea></c:chart></c:chartSpace>");
    };
    std::string cells = "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>日期</t></is></c>"
                        "<c r=\"B1\" t=\"inlineStr\"><is><t>金额</t></is></c></row>";
    for (size_t r = 2; r <= rows + 1; ++r) {
        const std::string n = std::to_string(r);
        cells += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + std::to_string(45000 + (r - 2) % 3000) +
                 "</v></c><c r=\"B" + n + "\"><v>" + std::to_string((r - 2) % 1000) + ".5</v></c></row>";
    }
    return DrawingXlsx(1,
                       "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"2\" name=\"C\"/>"
                       "<xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" y=\"0\"/>"
                       "<a:ext cx=\"0\" cy=\"0\"/></xdr:xfrm><a:graphic><a:graphicData "
                       "uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart r:id=\"rIdC\"/>"
                       "</a:graphicData></a:graphic></xdr:graphicFrame>",
                       Rel("rIdC", "chart", "../charts/chart1.xml"), {{"xl/charts/chart1.xml", chart}},
                       cells + "</sheetData>");
}

inline std::vector<std::pair<std::string, std::string>> FormulaWorkbooks() {
    return {{"formula-chain.xlsx", FormulaChain(60000)}};
}

// ---- Small files whose data grows by thousands once the data window's import computes or
// repeats it (rows sheet rows of ten cells each after a header row) ----

inline std::string RepeatedRows(size_t rows, const std::string& firstRow, const std::string& cell) {
    std::string x = "<sheetData><row r=\"1\">" + firstRow + "</row>";
    for (size_t r = 2; r <= rows + 1; ++r) {
        const std::string n = std::to_string(r);
        x += "<row r=\"" + n + "\">";
        for (char c = 'A'; c <= 'J'; ++c) x += "<c r=\"" + std::string(1, c) + n + "\"" + cell + "</c>";
        x += "</row>";
    }
    return x + "</sheetData>";
}

// A text of length characters in A1 that every other cell repeats by a formula (=$A$1), the file
// carrying no results.
inline std::string TextRepeatedByFormulasXlsx(size_t length, size_t rows) {
    return Package(
        RepeatedRows(rows, "<c r=\"A1\" t=\"inlineStr\"><is><t>" + Xs(length) + "</t></is></c>", "><f>$A$1</f>"));
}

// One shared string of length characters named by every cell.
inline std::string SharedStringRepeatedXlsx(size_t length, size_t rows) {
    return Package(RepeatedRows(rows, "", " t=\"s\"><v>0</v>"),
                   std::string("<sst ") + kNs + "><si><t>" + Xs(length) + "</t></si></sst>");
}

// A shared string table of one text of length characters named uses times, in a SST record and
// its CONTINUE records.
inline std::string OneSharedStringXls(size_t length, size_t uses) {
    std::string globals;
    const std::string text = Xs(length);
    std::string sst = Le(uint32_t(uses), 4) + Le(1, 4) + Le(uint32_t(length), 2) + std::string("\x00", 1);
    size_t at = std::min(text.size(), size_t(8224) - sst.size());
    Record(globals, 0x00FC, sst + text.substr(0, at));
    while (at < text.size()) {
        const size_t n = std::min(text.size() - at, size_t(8223));
        Record(globals, 0x003C, std::string("\x00", 1) + text.substr(at, n));
        at += n;
    }
    return globals;
}

// The .xls twin of TextRepeatedByFormulasXlsx: the text a shared string in A1, every other cell
// =$A$1 carrying a text result (a FORMULA record and its STRING record) of cached.
inline std::string TextCarriedByFormulasXls(size_t length, size_t rows, const std::string& cached) {
    std::string sheet;
    Record(sheet, 0x00FD, Le(0, 2) + Le(0, 2) + Le(15, 2) + Le(0, 4));
    const std::string a1 = std::string("\x24", 1) + Le(0, 2) + Le(0, 2); // $A$1
    for (uint32_t r = 1; r <= rows; ++r)
        for (uint32_t c = 0; c < 10; ++c) {
            Record(sheet, 0x0006,
                   Le(r, 2) + Le(c, 2) + Le(15, 2) + std::string(6, '\0') + Le(0xFFFF, 2) + Le(0, 2) + Le(0, 4) +
                       Le(uint32_t(a1.size()), 2) + a1);
            Record(sheet, 0x0207, Le(uint32_t(cached.size()), 2) + std::string("\x00", 1) + cached);
        }
    return BiffBook({sheet}, OneSharedStringXls(length, 1));
}

// The same as an .xls (the shared string table in a SST record and its CONTINUE records).
inline std::string SharedStringRepeatedXls(size_t length, size_t rows) {
    const std::string globals = OneSharedStringXls(length, rows * 10);
    std::string sheet;
    for (uint32_t r = 1; r <= rows; ++r)
        for (uint32_t c = 0; c < 10; ++c) Record(sheet, 0x00FD, Le(r, 2) + Le(c, 2) + Le(15, 2) + Le(0, 4));
    return BiffBook({sheet}, globals);
}

// The files above at the sizes of the report that found them (30,000 characters, 100,000 cells;
// the .xls formulas carrying their results).
inline std::vector<std::pair<std::string, std::string>> ImportWorkbooks() {
    return {{"import-ref-30k-100k.xlsx", TextRepeatedByFormulasXlsx(30000, 10000)},
            {"import-sst-30k-100k.xlsx", SharedStringRepeatedXlsx(30000, 10000)},
            {"import-sst-30k-100k.xls", SharedStringRepeatedXls(30000, 10000)},
            {"import-ref-30k-100k.xls", TextCarriedByFormulasXls(30000, 10000, "cached")}};
}

} // namespace qmtest::hostile
