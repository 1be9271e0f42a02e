#pragma once
// Hostile workbooks shared by the hostile-file test (sanitizer build, memory bounds) and
// bench/xls_hostile.sh (Release, 2 s and 200 MB): a whole-sheet merge, many merges, a
// shared-string bomb, lying counts, damaged .xls string lengths; formula chains and criteria.
#include "spreadsheet/formats/ooxml/XLSZip.h"

#include <cstdint>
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
        for (char ch : piece) s += ch == '#' ? std::to_string(i) : std::string(1, ch);
    return s;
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

// Each file's name and bytes.
inline std::vector<std::pair<std::string, std::string>> Workbooks() {
    const std::string strings100k =
        std::string("<sst ") + kNs + " uniqueCount=\"4000000000\">" + Repeat("<si><t>a</t></si>", 100000) + "</sst>";
    return {
        {"merge.xlsx", Package("<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData><mergeCells "
                               "count=\"1\"><mergeCell ref=\"A2:XFD1048575\"/></mergeCells>")},
        {"many-merges.xlsx",
         Package("<sheetData/><mergeCells>" + Repeat("<mergeCell ref=\"A1:Z50000\"/>", 2000) + "</mergeCells>")},
        {"tall-merges.xlsx",
         Package("<sheetData/><mergeCells>" +
                 Repeat("<mergeCell ref=\"A1:A1048576\"/><mergeCell ref=\"B1:XFD1\"/>", 1000) + "</mergeCells>")},
        {"merges-over-cells.xlsx",
         Package("<sheetData>" + Numbered("<row r=\"#\"><c r=\"A#\"><v>1</v></c></row>", 50000) +
                 "</sheetData><mergeCells>" + Repeat("<mergeCell ref=\"A1:XFD1048576\"/>", 20000) + "</mergeCells>")},
        {"string-bomb.xlsx",
         Package("<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData>", {}, 20'000'000)},
        {"lying-count.xlsx",
         Package("<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>100000</v></c></row></sheetData>", strings100k)},
        {"cells-far.xlsx",
         Package("<sheetData>" + Repeat("<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>", 200000) +
                 "</sheetData>")},
        {"sst-length.xls", Biff(std::string("\x02\x00\x00\x00\x02\x00\x00\x00\xFF\x7F\x00"
                                            "ab\x02\x00\x00"
                                            "cd",
                                            19))},
        {"sst-count.xls",
         Biff(std::string("\xFF\xFF\xFF\x7F\xFF\xFF\xFF\x7F", 8) + Repeat(std::string("\x01\x00\x00x", 4), 2000))},
    };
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
