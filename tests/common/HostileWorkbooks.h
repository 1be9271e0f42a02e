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
    std::string chunk;
    for (size_t i = 1; i <= times; ++i) {
        for (char ch : piece)
            if (ch == '#') chunk += std::to_string(i);
            else chunk += ch;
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

// A sheet substream of .xls cell records given, named by count BOUNDSHEET records.
inline std::string XlsSheetsNamingOne(const std::string& sheet, size_t count) {
    const std::string bof("\x00\x06\x05\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16);
    std::string sheetBof = bof;
    sheetBof[2] = 0x10;
    std::string head;
    Record(head, 0x0809, bof);
    Record(head, 0x0031,
           std::string("\xC8\x00\x00\x00\xFF\x7F\x90\x01\x00\x00\x00\x00\x00\x00\x05\x00"
                       "Arial",
                       21));
    for (int i = 0; i < 16; ++i)
        Record(head, 0x00E0,
               Le(0, 4) + Le(i < 15 ? 0xFFF5 : 0x0001, 2) + Le(0, 4) + Le(0, 4) + Le(0, 4) + Le(0x20C0, 2));
    size_t bound = 0;
    for (size_t i = 0; i < count; ++i) bound += 4 + 8 + ("S" + std::to_string(i + 1)).size();
    const auto at = static_cast<uint32_t>(head.size() + bound + 4);
    for (size_t i = 0; i < count; ++i) {
        const std::string name = "S" + std::to_string(i + 1);
        Record(head, 0x0085, Le(at, 4) + Le(0, 2) + Le(static_cast<uint32_t>(name.size()), 1) + Le(0, 1) + name);
    }
    Record(head, 0x000A, {});
    Record(head, 0x0809, sheetBof);
    head += sheet;
    Record(head, 0x000A, {});
    return head;
}

// A BIFF8 short string (8-bit characters): length, flags, text.
inline std::string XlsString(const std::string& latin, int lengthBytes = 2) {
    return Le(static_cast<uint32_t>(latin.size()), lengthBytes) + Le(0, 1) + latin;
}

// The .xls our own writer makes of a package, its sheet's run of records with the ids given
// repeated times over and the sheet named by sheets sheets (each reads the one substream again).
inline std::string XlsOfXlsx(const std::string& xlsx, const std::set<uint16_t>& repeatIds, size_t times,
                             size_t sheets) {
    auto book = TXLSWorkbook::Create();
    std::string error;
    if (qm::xls::LoadXLSXFromBytes(*book, xlsx, &error) != xlsOk) throw std::runtime_error("seed: " + error);
    std::vector<uint8_t> stream;
    if (qm::xls::BuildWorkbookStream(*book, stream) != 1) throw std::runtime_error("seed not written");
    struct Rec {
        uint16_t Id;
        std::string Body;
    };
    std::vector<Rec> globals, sheet;
    int substream = -1;
    for (size_t p = 0; p + 4 <= stream.size();) {
        const uint16_t id = static_cast<uint16_t>(stream[p] | (stream[p + 1] << 8));
        const size_t len = static_cast<size_t>(stream[p + 2] | (stream[p + 3] << 8));
        if (id == 0x0809) ++substream;
        // Offsets into the stream (index, row blocks, string hash) would no longer hold.
        if (id != 0x020B && id != 0x00D7 && id != 0x00FF && substream <= 1)
            (substream == 0 ? globals : sheet)
                .push_back({id, std::string(reinterpret_cast<const char*>(stream.data()) + p + 4, len)});
        p += 4 + len;
    }
    std::vector<Rec> run, kept;
    for (size_t i = 0; i < sheet.size(); ++i) {
        if (!repeatIds.count(sheet[i].Id)) {
            kept.push_back(sheet[i]);
            continue;
        }
        size_t j = i;
        while (j < sheet.size() && (repeatIds.count(sheet[j].Id) || sheet[j].Id == 0x003C)) run.push_back(sheet[j++]);
        for (size_t t = 0; t < times; ++t) kept.insert(kept.end(), run.begin(), run.end());
        kept.insert(kept.end(), sheet.begin() + static_cast<long>(j), sheet.end());
        break;
    }
    std::string head, body;
    for (const Rec& r : kept) Record(body, r.Id, r.Body);
    size_t bound = 0;
    for (size_t i = 0; i < sheets; ++i) bound += 4 + 8 + ("S" + std::to_string(i + 1)).size();
    size_t size = bound;
    for (const Rec& r : globals)
        if (r.Id != 0x0085) size += 4 + r.Body.size();
    for (const Rec& r : globals) {
        if (r.Id != 0x0085) {
            Record(head, r.Id, r.Body);
            continue;
        }
        for (size_t i = 0; i < sheets; ++i) {
            const std::string name = "S" + std::to_string(i + 1);
            Record(head, 0x0085,
                   Le(static_cast<uint32_t>(size), 4) + Le(0, 2) + Le(static_cast<uint32_t>(name.size()), 1) +
                       Le(0, 1) + name);
        }
    }
    return head + body;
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

// notes of text characters each.
inline std::string NotesXlsx(size_t notes, size_t text) {
    return StreamedXlsx(
        [](const auto& put) { put("<sheetData/>"); }, Rel("rId9", "comments", "../comments1.xml"), {},
        {{"xl/comments1.xml", [=](const auto& put) {
              put(std::string("<comments ") + kNs + "><authors><author>a</author></authors><commentList>");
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

// names defined names of formulas of length characters.
inline std::string NamesXlsx(size_t names, size_t length) {
    std::string tail = "<definedNames>";
    std::string formula = "LEN(S!A1)";
    while (formula.size() + 10 <= length) formula += "+LEN(S!A1)";
    for (size_t i = 1; i <= names; ++i)
        tail += "<definedName name=\"N" + std::to_string(i) + "\">" + formula + "</definedName>";
    tail += "</definedNames>";
    return StreamedXlsx([](const auto& put) { put("<sheetData/>"); }, {}, tail);
}

// rows of columns cells each.
inline std::string CellsXlsx(size_t rows, size_t columns) {
    return Xlsx({"", "<sheetData>", "<row>" + Repeat("<c><v>1</v></c>", columns) + "</row>", rows, "</sheetData>"});
}

// formulas cells, each "=1+1+...+1" of length characters.
inline std::string FormulasXlsx(size_t formulas, size_t length, const std::string& unit = "+1") {
    std::string f = "1";
    while (f.size() + unit.size() <= length) f += unit;
    f.resize(length, ' ');
    return Xlsx({"", "<sheetData>", "<row><c><f>" + f + "</f></c></row>", formulas, "</sheetData>"});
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

// A sheet of rows number cells named by sheets sheets.
inline std::string XlsCellsNamingOne(size_t rows, size_t sheets) {
    std::string sheet;
    for (uint32_t r = 0; r < rows; ++r)
        Record(sheet, 0x00BE, Le(r, 2) + Le(0, 2) + Repeat(Le(15, 2), 200) + Le(199, 2));
    return XlsSheetsNamingOne(sheet, sheets);
}

// Inline text cells of length characters, rows of them, named by sheets sheets.
inline std::string XlsTextNamingOne(size_t rows, size_t length, size_t sheets) {
    std::string sheet;
    for (uint32_t r = 0; r < rows; ++r) Record(sheet, 0x0204, Le(r, 2) + Le(0, 2) + Le(15, 2) + XlsString(Xs(length)));
    return XlsSheetsNamingOne(sheet, sheets);
}

inline std::string Workbook(const std::string& name);

inline std::vector<KindFile> KindFiles() {
    using K = qm::xls::XLSReadKind;
    return {
        {K::Part, "large-part.xlsx", [] { return LargePartXlsx(uint64_t(900) << 20); }, true},
        {K::Text, "long-strings.xlsx", [] { return Workbook("long-strings.xlsx"); }, true},
        {K::Text, "text-naming-one.xls", [] { return XlsTextNamingOne(100, 8000, 1024); }},
        {K::Record, "records-naming-one.xls", [] { return XlsCellsNamingOne(100, 1024); }},
        {K::Cell, "cells.xlsx", [] { return CellsXlsx(1024, 16384); }, true},
        {K::Cell, "cells-naming-one.xls", [] { return XlsCellsNamingOne(2000, 1024); }},
        {K::Formula, "formulas.xlsx", [] { return FormulasXlsx(20000, 8001); }},
        {K::Formula, "functions.xlsx", [] { return FormulasXlsx(20000, 8001, ",1"); }},
        {K::Formula, "formulas.xls", [] { return XlsOfXlsx(FormulasXlsx(2000, 700, "+A1"), {}, 0, 1); }},
        {K::Link, "links.xlsx", [] { return LinksXlsx(65000, 10000); }, true},
        {K::Link, "links.xls",
         [] {
             return XlsOfXlsx(LinksXlsx(1, 2000), {0x01B8, 0x0800}, 200, 1024);
         }},
        {K::Name, "names.xlsx", [] { return NamesXlsx(20000, 8001); }},
        {K::Name, "names.xls", [] { return XlsOfXlsx(NamesXlsx(2000, 2000), {}, 0, 1); }},
        {K::Shape, "notes.xlsx", [] { return NotesXlsx(20000, 5000); }, true},
        {K::Shape, "notes.xls", [] { return XlsOfXlsx(NotesXlsx(2000, 2000), {}, 0, 1); }},
        {K::CondFormat, "rules.xlsx", [] { return RulesXlsx(20000, 801); }, true},
        {K::CondFormat, "rules.xls",
         [] {
             return XlsOfXlsx(RulesXlsx(1, 200), {0x01B0, 0x01B1}, 2000, 1024);
         }},
        {K::Validation, "validations.xlsx", [] { return ValidationsXlsx(100000, 250); }, true},
        {K::Validation, "validations.xls",
         [] {
             return XlsOfXlsx(ValidationsXlsx(1, 250), {0x01B2, 0x01BE}, 1, 1024);
         }},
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

inline std::vector<std::pair<std::string, std::string>> FormulaWorkbooks() {
    return {{"formula-chain.xlsx", FormulaChain(60000)}};
}

} // namespace qmtest::hostile
