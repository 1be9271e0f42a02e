#pragma once
// Hostile workbooks shared by the hostile-file test (sanitizer build, memory bounds) and
// bench/xls_hostile.sh (Release, 2 s and 200 MB): a whole-sheet merge, many merges, string
// bombs (long, many, rich, inline), lying counts, damaged .xls string lengths, style and merge
// floods, thousands of sheets; formula chains and criteria. The large parts are made of one
// deflated block repeated, so each file is built at once and is small on disk.
#include "spreadsheet/formats/ooxml/XLSZip.h"

#include <zlib.h>

#include <cstdint>
#include <functional>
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
