// The .xlsx reader on hand-made packages (the quirks of common writers) and on our own output.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSHyperlinks.h"
#include "spreadsheet/model/XLSNames.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSReadBudget.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSStringTable.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <string>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xlsx_reader_test {

using namespace qm::xls;

namespace {

using Parts = std::map<std::string, std::string>;

// Builds an in-memory zip package from the parts. The map hands entries over sorted by name, and
// the fixed time stamp keeps the bytes the same from run to run, so offsets that Patched and Field
// look up are repeatable. Finish must run before the sink's bytes are taken.
std::string Zip(const Parts& parts) {
    MemorySink sink;
    ZipWriter z(sink);
    z.SetTimeStamp(0x5A210000);
    for (const auto& [name, data] : parts) {
        z.BeginEntry(name);
        z.Write(data);
        z.EndEntry();
    }
    z.Finish();
    return sink.Bytes;
}

// The default namespace is the spreadsheet one, and the "r" prefix is bound for the r:id
// attributes that sheets, hyperlinks and legacy drawings use to point at relationships.
const char* kNs = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                  "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// Whatever goes in `more` lands before <sheets>, which is where workbookPr, bookViews and
// workbookProtection go. Tests that need definedNames splice them in just before the closing
// </workbook> instead.
std::string Book(const std::string& sheets, const std::string& more = {}) {
    return std::string("<?xml version=\"1.0\"?><workbook ") + kNs + ">" + more + "<sheets>" + sheets +
           "</sheets></workbook>";
}

std::string Rels(const std::string& items) {
    return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + items +
           "</Relationships>";
}

// The type is appended to the office-document relationship base, so "worksheet" becomes the full
// worksheet relationship type.
std::string Rel(const std::string& id, const std::string& type, const std::string& target) {
    return "<Relationship Id=\"" + id +
           "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" + type + "\" Target=\"" +
           target + "\"/>";
}

// `before` lands between the root and sheetData (sheetPr, sheetViews, cols, sheetFormatPr).
// `after` follows sheetData (mergeCells, hyperlinks, page setup, legacy drawings).
std::string Sheet(const std::string& data, const std::string& before = {}, const std::string& after = {}) {
    return std::string("<worksheet ") + kNs + ">" + before + "<sheetData>" + data + "</sheetData>" + after +
           "</worksheet>";
}

// A one-sheet package; target is the workbook relationship's target of the sheet.
Parts OneSheet(const std::string& sheetXml, const std::string& target = "worksheets/sheet1.xml") {
    // The id rId1 is used in both the package and workbook relationships. The sheet part always
    // sits at xl/worksheets/sheet1.xml, so any target a test passes must resolve to that path.
    // Parts such as sharedStrings or styles are added by the tests, some with an extra workbook
    // relationship and some without one.
    return {{"_rels/.rels", Rels(Rel("rId1", "officeDocument", "xl/workbook.xml"))},
            {"xl/workbook.xml", Book("<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/>")},
            {"xl/_rels/workbook.xml.rels", Rels(Rel("rId1", "worksheet", target))},
            {"xl/worksheets/sheet1.xml", sheetXml}};
}

// Each Loaded starts from a freshly created workbook. S takes a one-based sheet index (RawItem(1)
// is the first sheet). V, Formula, Cached and XF always look at sheet 1 and turn an "A1"-style
// reference into the zero-based row and column the model uses.
struct Loaded {
    std::shared_ptr<TXLSWorkbook> Book = TXLSWorkbook::Create();
    std::string Error;
    int Result = 0;
    IXLSWorksheet& S(int i = 1) { return *Book->GetWorksheets().RawItem(i); }
    XLSVariant V(const char* ref) {
        int32_t r, c;
        ParseCellRef(ref, r, c);
        return S().GetCellValue(r, c);
    }
    std::string Formula(const char* ref) {
        int32_t r, c;
        ParseCellRef(ref, r, c);
        return S().GetCellFormulaText(r, c);
    }
    // With no compiled formula in the cell this gives an empty XLSCalcValue, which is how the
    // tests tell "no cached value" apart from a cached one.
    XLSCalcValue Cached(const char* ref) {
        int32_t r, c;
        ParseCellRef(ref, r, c);
        auto f = S().GetCellCompiledFormula(r, c);
        return f ? f->CachedValue : XLSCalcValue{};
    }
    int XF(const char* ref) {
        int32_t r, c;
        ParseCellRef(ref, r, c);
        return S().GetCellXF(r, c);
    }
};

// The error text and the result code both stay in the Loaded. Tests compare Result with 1 for
// success and with the xls* codes for failures.
Loaded Load(const Parts& parts, const XlsxReadOptions& o = {}) {
    Loaded l;
    l.Result = LoadXLSXFromBytes(*l.Book, Zip(parts), &l.Error, o);
    return l;
}

// Wraps a narrow text so it compares with a cell's string variant.
XLSVariant S(const char* s) { return std::string(s); }

// A name's formula text with the quotes around sheet names left out (whether a plain sheet name
// is quoted is the formula writer's choice).
std::string NameText(TXLSCustomNames& names, int id) {
    // Every single quote is removed, not just those around sheet names. None of the expected texts
    // in this file hold a quote of their own.
    std::string t = names.FormulaText(id);
    std::erase(t, '\'');
    return t;
}

} // namespace

TEST(XlsxReader, TargetsRangesHeadersEscapes) {
    // A relative target resolves against the directory of the part that holds the relationship. A
    // leading "/" means the package root, and an empty source part means the target is already
    // rooted.
    EXPECT_EQ(ResolveXlsxTarget("xl/workbook.xml", "worksheets/sheet1.xml"), "xl/worksheets/sheet1.xml");
    EXPECT_EQ(ResolveXlsxTarget("xl/workbook.xml", "/xl/worksheets/sheet1.xml"), "xl/worksheets/sheet1.xml");
    EXPECT_EQ(ResolveXlsxTarget("xl/worksheets/sheet1.xml", "../drawings/d1.xml"), "xl/drawings/d1.xml");
    EXPECT_EQ(ResolveXlsxTarget("", "xl/workbook.xml"), "xl/workbook.xml");
    // ".." segments that would climb past the package root are dropped, so the target stays inside
    // the package.
    EXPECT_EQ(ResolveXlsxTarget("xl/workbook.xml", "../../../etc/passwd"), "etc/passwd");

    int32_t r1, c1, r2, c2;
    // References are case-insensitive, "$" is ignored, and results are zero-based: B2 gives row 1,
    // column 1.
    ASSERT_TRUE(ParseXlsxRange("$B$2:c3", r1, c1, r2, c2));
    EXPECT_EQ((std::vector<int32_t>{r1, c1, r2, c2}), (std::vector<int32_t>{1, 1, 2, 2}));
    ASSERT_TRUE(ParseXlsxRange("A:B", r1, c1, r2, c2));
    // A column-only range spans every row of the grid, 0 through 1048575.
    EXPECT_EQ((std::vector<int32_t>{r1, c1, r2, c2}), (std::vector<int32_t>{0, 0, 1048575, 1}));
    ASSERT_TRUE(ParseXlsxRange("$1:$2", r1, c1, r2, c2));
    // A row-only range spans every column, 0 through 16383.
    EXPECT_EQ((std::vector<int32_t>{r1, c1, r2, c2}), (std::vector<int32_t>{0, 0, 1, 16383}));
    // Rejected inputs: empty text; a lone column or row; row 0; column XFE, one past the last; row
    // 1048577, one past the last; a missing end; trailing letters; a row too long for any integer;
    // and a column mixed with a row.
    for (const char* bad : {"", "A", "1", "A0", "XFE1", "A1048577", "A1:", "A1B", "A99999999999999999999", "A:1"})
        EXPECT_FALSE(ParseXlsxRange(bad, r1, c1, r2, c2)) << bad;

    std::string l, c, r;
    // "&L", "&C" and "&R" each start a section, and the marker itself is not kept in the section's
    // text.
    SplitHeaderFooter("&LLeft&CMid&RRight", l, c, r);
    EXPECT_EQ((std::vector<std::string>{l, c, r}), (std::vector<std::string>{"Left", "Mid", "Right"}));
    SplitHeaderFooter("&P", l, c, r); // no marker: the centre part
    EXPECT_EQ((std::vector<std::string>{l, c, r}), (std::vector<std::string>{"", "&P", ""}));
    SplitHeaderFooter("a&&Rb", l, c, r); // an escaped "&" is no marker
    EXPECT_EQ((std::vector<std::string>{l, c, r}), (std::vector<std::string>{"", "a&&Rb", ""}));

    // _xHHHH_ becomes that code point in UTF-8: _x0009_ gives a tab, and _x4F60_ gives three
    // bytes. _x005F_ yields a plain underscore, so the "x0041_" after it stays literal text rather
    // than becoming a letter.
    EXPECT_EQ(DecodeXlsxEscapes("a_x0009_b_x005F_x0041_c_x4F60_"), "a\tb_x0041_c\xE4\xBD\xA0");
}

// What a cell's number text gave before the short-decimal shortcut: the general parser after
// blanks and one "+" are taken off, finite values only.
static bool GeneralNumber(std::string_view s, double& v) {
    while (!s.empty() && std::string_view(" \t\n\r").find(s.front()) != std::string_view::npos) s.remove_prefix(1);
    while (!s.empty() && std::string_view(" \t\n\r").find(s.back()) != std::string_view::npos) s.remove_suffix(1);
    // from_chars takes no leading "+", so one is stripped here; "++1" still fails because a "+"
    // remains.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    // from_chars does accept "inf" and "nan", so isfinite rules them out. An out-of-range text
    // such as "1e400" sets ec and fails. "0x10" stops at the "x", so ptr falls short of the end
    // and it fails as well.
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    return res.ec == std::errc() && res.ptr == s.data() + s.size() && std::isfinite(v);
}

TEST(XlsxReader, NumberTextsParseAsTheGeneralParserDoes) {
    // Hand-picked edge cases: signs, blanks, a lone point, exponents, non-decimal spellings,
    // infinities, texts that overflow or underflow, integers around 2^53, and decimals whose
    // rounding is delicate.
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "1",
                                      "+1",
                                      " 1",
                                      "1 ",
                                      "\t12.25\r\n",
                                      "+-1",
                                      "++1",
                                      "-",
                                      "+",
                                      ".",
                                      "-.",
                                      "1.",
                                      ".5",
                                      "-.5",
                                      "1e5",
                                      "1E-3",
                                      "1.5e+2",
                                      "1,5",
                                      "1.2.3",
                                      "0x10",
                                      "inf",
                                      "-inf",
                                      "nan",
                                      "infinity",
                                      "1e400",
                                      "-1e400",
                                      "1e-400",
                                      "",
                                      " ",
                                      "abc",
                                      "12a",
                                      "007.50",
                                      "9007199254740992",
                                      "9007199254740993",
                                      "9007199254740993.5",
                                      "123456789012345678",
                                      "1234567890123456789",
                                      "12345678901234567890",
                                      "0.1",
                                      "0.3",
                                      "-0.000",
                                      "0.0000000000000000000001",
                                      "0.00000000000000000000001",
                                      "3.14159265358979",
                                      "99999999999999999999.9",
                                      "1 2",
                                      "- 1",
                                      "1_0"};
    // Decimals as a sheet holds them, the shortcut's main road, with awkward roundings among them.
    uint64_t x = 88172645463325252u;
    // xorshift64 with shifts 13, 7 and 17 drives 3000 random decimal texts.
    for (int i = 0; i < 3000; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        // digits runs from 1 to 17, and point (0..digits) is how many of them fall after the
        // decimal point. For example, digits 3 and point 1 give "12.3", while point 3 gives
        // "0.123".
        const uint64_t digits = x % 17 + 1, point = (x >> 8) % (digits + 1);
        // About one text in four is negative.
        std::string t = (x >> 16) % 4 == 0 ? "-" : "";
        uint64_t y = x;
        // Each digit comes from a 64-bit linear congruential step seeded from x, so the digits
        // vary within one text.
        for (uint64_t k = 0; k < digits; ++k, y = y * 6364136223846793005u + 1442695040888963407u) {
            // The point goes in before the last `point` digits. When all of them are fractional (k
            // is 0), a leading "0." is written instead of a bare ".".
            if (k == digits - point && point > 0) t += k == 0 ? "0." : ".";
            t += static_cast<char>('0' + (y >> 33) % 10);
        }
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        double want = 0, got = 0;
        const bool ok = GeneralNumber(t, want);
        // ParseXlsxNumber must accept exactly the texts the general parser accepts.
        ASSERT_EQ(ParseXlsxNumber(t, got), ok) << '"' << t << '"';
        if (ok) {
            // Bit patterns are compared, not values, so "-0" must give negative zero and every
            // rounding must match to the last bit.
            ASSERT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want)) << '"' << t << '"';
        }
    }
}

TEST(XlsxReader, CellValuesOfEveryType) {
    // t="s" cells index the shared strings: A1 takes entry 0, and F1 takes entry 1, whose phonetic
    // run "zz" is left out. H1 is t="str", so its leading "=" stays text. D1's inline runs are
    // joined into one text.
    Parts p = OneSheet(Sheet(
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>1.5</v></c><c r=\"C1\" t=\"b\"><v>true</v></c>"
        "<c r=\"D1\" t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r></is></c><c r=\"E1\" t=\"e\"><v>#N/A</v></c>"
        "<c r=\"F1\" t=\"s\"><v>1</v></c><c r=\"H1\" t=\"str\"><v>=not a "
        "formula</v></c></row>"
        // Rows and cells without r follow the previous one.
        "<row><c><v>10</v></c><c><v>11</v></c></row>"
        "<row r=\"5\"><c r=\"B5\"><v></v></c><c r=\"C5\" t=\"d\"><v>2024-01-31T12:00:00</v></c></row>"));
    // No uniqueCount; a phonetic run is no part of the text.
    p["xl/sharedStrings.xml"] =
        "<sst xmlns=\"x\"><si><t>票据</t></si><si><r><t>ab</t></r><rPh><t>zz</t></rPh></si></sst>";
    // The shared-strings relationship is added alongside the sheet's, replacing the relationships
    // that OneSheet wrote.
    p["xl/_rels/workbook.xml.rels"] =
        Rels(Rel("rId1", "worksheet", "worksheets/sheet1.xml") + Rel("rId2", "sharedStrings", "sharedStrings.xml"));
    Loaded l = Load(p);
    ASSERT_EQ(l.Result, 1) << l.Error;
    EXPECT_EQ(l.V("A1"), S("票据"));
    EXPECT_EQ(l.V("B1"), XLSVariant(1.5));
    EXPECT_EQ(l.V("C1"), XLSVariant(true));
    EXPECT_EQ(l.V("D1"), S("inline"));
    // The error text "#N/A" from E1 is expected to come back as this error value.
    EXPECT_EQ(l.V("E1"), XLSVariant(XLSError{0x2A}));
    EXPECT_EQ(l.V("F1"), S("ab"));
    EXPECT_EQ(l.V("H1"), S("=not a formula"));
    // The second <row> has no r, so it becomes row 2, and its cells without r fill A2 and B2 in
    // order.
    EXPECT_EQ(l.V("A2"), XLSVariant(10.0));
    EXPECT_EQ(l.V("B2"), XLSVariant(11.0));
    // An empty <v> leaves the cell empty rather than holding zero or an empty string.
    EXPECT_EQ(l.V("B5"), XLSVariant());
    // A t="d" ISO date-time becomes a serial date; noon adds half a day.
    EXPECT_EQ(l.V("C5"), XLSVariant(DateValueOf(2024, 1, 31) + 0.5));
}

TEST(XlsxReader, FormulasSharedEmptyCachedAndUncompilable) {
    // B2 is the master of shared formula 0 over B2:B4. B3 and B4 carry only si and take the
    // master's text shifted by their row offset. B4 and C4 have empty <v>, so they cache nothing.
    // E4 does not parse as a formula.
    Loaded l = Load(OneSheet(
        Sheet("<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"B2\"><f t=\"shared\" ref=\"B2:B4\" "
              "si=\"0\">A2*2</f><v>4</v></c></row>"
              "<row r=\"3\"><c r=\"A3\"><v>3</v></c><c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>6</v></c></row>"
              "<row r=\"4\"><c r=\"B4\"><f t=\"shared\" si=\"0\"/><v></v></c><c r=\"C4\"><f>SUM(A2:A3)</f><v></v></c>"
              "<c r=\"D4\" t=\"str\"><f>A2&amp;\"x\"</f><v>2x</v></c><c r=\"E4\"><f>)(bad</f><v>9</v></c>"
              "<c r=\"F4\" t=\"b\"><f>TRUE()</f><v>1</v></c></row>")));
    ASSERT_EQ(l.Result, 1) << l.Error;
    EXPECT_EQ(l.Formula("B2"), "A2*2");
    // One row below the master, A2 shifts to A3.
    EXPECT_EQ(l.Formula("B3"), "A3*2");
    EXPECT_EQ(l.Formula("B4"), "A4*2");
    EXPECT_EQ(l.Cached("B3"), XLSCalcValue(6.0));
    EXPECT_EQ(l.Cached("B4"), XLSCalcValue());
    EXPECT_EQ(l.Formula("C4"), "SUM(A2:A3)");
    // A t="str" formula caches its text as a UTF-16 string.
    EXPECT_EQ(l.Cached("D4"), XLSCalcValue(std::u16string(u"2x")));
    // A t="b" formula's cached 1 reads as true.
    EXPECT_EQ(l.Cached("F4"), XLSCalcValue(true));
    // A formula we cannot compile keeps the value the file cached.
    EXPECT_EQ(l.V("E4"), XLSVariant(9.0));
}

TEST(XlsxReader, AbsoluteTargetsLibreOfficeBooleansAndPrefixes) {
    // openpyxl's absolute targets; LibreOffice's "true"/"false"; an SDK's "x:" prefix.
    Parts p = OneSheet(
        std::string("<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                    "<x:sheetViews><x:sheetView showGridLines=\"true\" showZeros=\"false\" tabSelected=\"true\"/>"
                    "</x:sheetViews><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" s=\"1\"><x:v>1</x:v></x:c>"
                    "</x:row></x:sheetData></x:worksheet>"),
        "/xl/worksheets/sheet1.xml");
    // Booleans are spelled "true"/"false" instead of 1/0. cellXfs says count="1" but lists two xf
    // records, and the test expects record 1 to be read. numFmts follows cellXfs, so the format
    // for id 164 turns up after the xf that uses it.
    p["xl/styles.xml"] =
        "<styleSheet><fonts><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
        "<font><b val=\"true\"/><i val=\"false\"/><sz val=\"14\"/><color rgb=\"FFFF0000\"/><name "
        "val=\"Arial\"/></font></fonts>"
        "<fills><fill><patternFill/></fill><fill><patternFill patternType=\"solid\"><fgColor rgb=\"FF112233\"/>"
        "<bgColor auto=\"1\"/></patternFill></fill></fills>"
        "<borders><border/><border><bottom style=\"thin\"><color indexed=\"10\"/></bottom></border></borders>"
        "<cellXfs count=\"1\"><xf/><xf fontId=\"1\" fillId=\"1\" borderId=\"1\" numFmtId=\"164\" applyFont=\"true\">"
        "<alignment horizontal=\"center\" wrapText=\"true\"/></xf></cellXfs>"
        "<numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/></numFmts></styleSheet>";
    Loaded l = Load(p);
    ASSERT_EQ(l.Result, 1) << l.Error;
    EXPECT_TRUE(l.S().GetShowGridLines());
    EXPECT_FALSE(l.S().GetShowZeros());
    EXPECT_TRUE(l.S().GetSelected());
    const int xf = l.XF("A1");
    const TXLSStyleXFs& x = l.Book->XFs();
    EXPECT_TRUE(x.GetFontBold(xf));
    EXPECT_FALSE(x.GetFontItalic(xf));
    EXPECT_FLOAT_EQ(x.GetFontSize(xf), 14);
    EXPECT_EQ(x.GetFontName(xf), "Arial");
    // The file's ARGB colour FF0000 comes back with that byte in the lowest position of the
    // model's colour value.
    EXPECT_EQ(x.GetFontColor(xf), 0x0000FFu);
    EXPECT_EQ(x.GetFillPattern(xf), 1);
    // Mask 1 << 3 selects the bottom edge, and the "thin" style is expected as code 1.
    EXPECT_EQ(x.GetBorderLineStyleCode(xf, 1 << 3), 1); // bottom
    EXPECT_EQ(x.GetHorizontalAlignment(xf), 2);
    EXPECT_TRUE(x.GetWrapText(xf));
    EXPECT_EQ(x.GetNumFormat(xf), "yyyy-mm-dd");
    // The custom "yyyy-mm-dd" code makes the XF a date/time format.
    EXPECT_TRUE(x.IsDateTimeXF(xf));
}

static std::string LongCodeName() {
    std::string name;
    for (int i = 0; i < 300; ++i) name += "甲";
    return name;
}

TEST(XlsxReader, WorkbookPartsNamesViewsAndLayout) {
    // This sheet exercises several edge cases: zoom 5 is below the accepted range; the selection
    // lists two areas; one <col> runs far past the last column; one merge reference does not
    // parse; and the footer is a bare page-number code.
    Parts p = OneSheet(
        Sheet("<row r=\"1\" ht=\"30\" customHeight=\"1\"><c r=\"A1\"><v>1</v></c></row>"
              "<row r=\"3\" hidden=\"1\"/>",
              "<sheetPr codeName=\"S1\"><outlinePr summaryBelow=\"0\"/></sheetPr>"
              "<sheetViews><sheetView zoomScale=\"5\" workbookViewId=\"0\"><pane ySplit=\"1\" topLeftCell=\"A2\" "
              "state=\"frozen\"/><selection sqref=\"B2:C3 D4\"/></sheetView></sheetViews>"
              "<sheetFormatPr defaultRowHeight=\"15\"/><cols><col min=\"2\" max=\"3\" width=\"9.140625\" "
              "customWidth=\"1\"/><col min=\"1\" max=\"99999999\" hidden=\"1\"/></cols>",
              "<mergeCells><mergeCell ref=\"A5:C5\"/><mergeCell ref=\"bad\"/></mergeCells>"
              "<hyperlinks><hyperlink ref=\"A3\" r:id=\"rId1\" display=\"ex\"/></hyperlinks>"
              "<pageMargins left=\"0.5\" right=\"0.5\" top=\"1\" bottom=\"1\" header=\"0.3\" footer=\"0.3\"/>"
              "<pageSetup orientation=\"landscape\" paperSize=\"9\" scale=\"80\"/>"
              "<headerFooter><oddHeader>&amp;LLeft&amp;CCenter&amp;RRight</oddHeader>"
              "<oddFooter>&amp;P</oddFooter></headerFooter>"
              "<rowBreaks count=\"1\"><brk id=\"9\" max=\"16383\" man=\"1\"/></rowBreaks>"));
    // The hyperlink's relationship type "h" is not a standard one; only its Target and external
    // mode are expected to be used.
    p["xl/worksheets/_rels/sheet1.xml.rels"] =
        "<Relationships><Relationship Id=\"rId1\" Type=\"h\" Target=\"http://example.com/\" TargetMode=\"External\"/>"
        "</Relationships>";
    // Only rId1 is in the workbook relationships, yet all three sheets are expected to load.
    // activeTab 2 is zero-based, so the third sheet is active. The whole 900-byte code name is
    // passed through workbookPr.
    p["xl/workbook.xml"] =
        Book("<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Hidden\" sheetId=\"2\" "
             "r:id=\"rId9\" state=\"hidden\"/><sheet name=\"Third\" sheetId=\"3\" r:id=\"rIdX\"/>",
             "<workbookPr date1904=\"1\" codeName=\"" + LongCodeName() +
                 "\"/><bookViews><workbookView "
                 "activeTab=\"2\"/></bookViews>");
    // Defined names follow the sheets in a real file; the reader does not mind.
    p["xl/workbook.xml"].insert(
        p["xl/workbook.xml"].size() - std::string("</workbook>").size(),
        "<definedNames><definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">Data!$A$1:$B$2,"
        "Data!$D$1:$E$2</definedName><definedName name=\"_xlnm.Print_Titles\" localSheetId=\"0\">"
        "Data!$1:$2,Data!$A:$A</definedName><definedName name=\"Rate\">Data!$B$1</definedName>"
        "<definedName name=\"Empty\"></definedName></definedNames>");
    Loaded l = Load(p);
    ASSERT_EQ(l.Result, 1) << l.Error;
    // The sheet whose relationship id resolves to nothing still counts among the three sheets.
    ASSERT_EQ(l.Book->GetWorksheets().GetCount(), 3);
    EXPECT_EQ(l.S(2).GetVisible(), 1);
    EXPECT_EQ(l.S(2).GetName(), "Hidden");
    // The model's active index is one-based: the file's activeTab 2 becomes 3.
    EXPECT_EQ(l.Book->GetWorksheets().GetActiveIndex(), 3);
    EXPECT_TRUE(l.Book->GetDate1904());
    // The reader keeps the whole code name: an .xls save cuts it (at a character) and names that.
    std::string kept;
    // Rebuilds the same 300-character name as LongCodeName does.
    for (int i = 0; i < 300; ++i) kept += "甲";
    EXPECT_EQ(l.Book->GetCodeName(), kept);
    qmtest::TempDir cutDir;
    // An .xls save of the long code name must still succeed, and GetSaveLosses is expected to
    // carry a line about the truncation.
    ASSERT_EQ(l.Book->SaveAsFormat((cutDir.path() / "cut.xls").string(), xlsFormatBIFF8), xlsOk);
    const std::vector<std::string> cut = l.Book->GetSaveLosses();
    EXPECT_NE(std::find(cut.begin(), cut.end(), "工作簿的代码名称超过 255 个字符，超出部分未保存到 .xls 文件"),
              cut.end());
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(back->Open((cutDir.path() / "cut.xls").string()), xlsOk);
    // The cut keeps 255 whole characters, which is 765 UTF-8 bytes here, never a split character.
    EXPECT_EQ(back->GetCodeName(), kept.substr(0, 255 * 3));
    IXLSWorksheet& s = l.S();
    // A zoom outside the accepted range falls back to 100.
    EXPECT_EQ(s.GetZoom(), 100); // 5 is out of range
    ASSERT_NE(s.GetPanes(), nullptr);
    EXPECT_TRUE(s.GetFrozenPanes());
    // The frozen pane's ySplit of 1 is expected in VerticalSplit, and topLeftCell A2 gives TopRow
    // 1.
    EXPECT_EQ(s.GetPanes()->VerticalSplit, 1);
    EXPECT_EQ(s.GetPanes()->TopRow, 1);
    // Only the first area of "B2:C3 D4" becomes the selection.
    EXPECT_EQ(s.GetSelectionArea(), (XLSArea{1, 1, 2, 2}));
    // The file's width of 9.140625 is expected back as 2158/256 in the model, within 1/256.
    EXPECT_NEAR(s.Columns().GetColumnWidth(1), 2158.0 / 256, 1.0 / 256);
    // The <col> whose max runs far past the grid still hides the grid's last column, 16383.
    EXPECT_TRUE(s.Columns().IsHidden(16383));
    EXPECT_DOUBLE_EQ(s.Rows().GetRowHeight(0), 30);
    // The empty row 3 marked hidden is row 2 in the model.
    EXPECT_TRUE(s.Rows().IsHidden(2));
    XLSArea m;
    // B5 lies inside A5:C5, so the lookup returns the whole merge. The "bad" merge reference adds
    // nothing.
    EXPECT_TRUE(s.FindMerged(4, 1, m));
    EXPECT_EQ(m, (XLSArea{4, 0, 4, 2}));

    // The sheet's settings and the names are the model's own.
    EXPECT_FALSE(s.Outline().GetSummaryRowBelow());
    // The hyperlink is found through the sheet's relationship rId1, and its address comes from the
    // Target there.
    const TXLSCustomHyperlinks& links = s.Features().Hyperlinks();
    ASSERT_EQ(links.GetCount(), 1);
    EXPECT_EQ(links.GetItem(1)->Address, "http://example.com/");
    EXPECT_EQ(links.GetItem(1)->TextToDisplay, "ex");
    EXPECT_EQ(links.GetItem(1)->Area(), (XLSArea{2, 0, 2, 0}));
    const TXLSPageSetup& ps = s.PageSetup();
    EXPECT_EQ(ps.GetOrientation(), xlsLandscape);
    EXPECT_EQ(ps.GetPaperSize(), 9);
    EXPECT_EQ(ps.GetZoom(), 80);
    EXPECT_EQ(ps.LeftMargin, 0.5);
    EXPECT_EQ(ps.GetHeader(TXLSPageSetup::Right), "Right");
    // The bare "&P" had no section marker, so it became the centre section, and the stored text
    // spells that section out as "&C&P".
    EXPECT_EQ(ps.FooterText(), "&C&P"); // the page number stays a code
    EXPECT_EQ(s.RowBreaks().Items(), (std::vector<int32_t>{9}));
    // The print area named two areas, and only "A1:B2" is expected from GetPrintArea.
    EXPECT_EQ(ps.GetPrintArea(), "A1:B2");
    EXPECT_EQ(ps.GetPrintTitleRows(), "$1:$2");
    EXPECT_EQ(ps.GetPrintTitleColumns(), "$A:$A");
    // The built-in print names go into the sheet's page setup, and the name with empty text is not
    // kept, which leaves "Rate" as the only workbook name.
    ASSERT_EQ(l.Book->Names().Items().size(), 1u);
    EXPECT_EQ(l.Book->Names().Items()[0].Name, "Rate");
    EXPECT_EQ(NameText(l.Book->Names(), l.Book->Names().Items()[0].Id), "=Data!$B$1");
}

TEST(XlsxReader, DamagedPackagesFailWithAResult) {
    // A minimal one-cell package; every variant below changes one thing in a copy of it.
    const Parts good = OneSheet(Sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
    Loaded ok = Load(good);
    EXPECT_EQ(ok.Result, 1) << ok.Error;

    Parts noBook = good;
    noBook.erase("xl/workbook.xml");
    // Without the workbook part there is nothing to open, so the package counts as damaged.
    EXPECT_EQ(Load(noBook).Result, xlsxDamaged);
    Parts badXml = good;
    badXml["xl/worksheets/sheet1.xml"] = "<worksheet><sheetData><row>";
    Loaded b = Load(badXml);
    EXPECT_EQ(b.Result, xlsxDamaged);
    // The XML parser's own message reaches the caller's error text.
    EXPECT_NE(b.Error.find("Unexpected end of file"), std::string::npos);
    Parts noSst = good;
    // A shared-strings part whose root element is not <sst> is treated as damaged.
    noSst["xl/sharedStrings.xml"] = "<notsst/>";
    EXPECT_EQ(Load(noSst).Result, xlsxDamaged);

    // Inflation is bounded: past a bound the file is too large, not damaged.
    Parts big = good;
    // The 1 MiB sheet is larger than the 64 KiB bound per entry, so the result is "too large" and
    // not "damaged".
    big["xl/worksheets/sheet1.xml"] = Sheet(std::string(1 << 20, ' '));
    XlsxReadOptions small;
    small.MaxEntrySize = 1 << 16;
    EXPECT_EQ(Load(big, small).Result, qm::xls::xlsFileTooLarge);
    XlsxReadOptions fewCells;
    // With MaxCells at 0, the package's one cell is already past the limit.
    fewCells.MaxCells = 0;
    EXPECT_EQ(Load(good, fewCells).Result, qm::xls::xlsFileTooLarge);

    // Not a zip at all, a truncated zip, and the .xls seam.
    auto book = TXLSWorkbook::Create();
    std::string error;
    // Bytes that match no known format give xlsUnknownType.
    EXPECT_EQ(LoadWorkbookFromBytes(*book, "garbage bytes", &error), xlsUnknownType);
    std::string cut = Zip(good);
    // A zip cut in half still looks like a zip, so the result is "damaged" and not "unknown".
    cut.resize(cut.size() / 2);
    EXPECT_EQ(LoadWorkbookFromBytes(*book, cut, &error), xlsxDamaged);
    // Only when no BIFF loader is linked in do these header bytes give xlsBiffNotSupported and its
    // fixed message.
    if (!HasBiffLoader()) {
        EXPECT_EQ(LoadWorkbookFromBytes(*book, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), &error),
                  xlsBiffNotSupported);
        EXPECT_EQ(error, kBiffNotSupportedMessage);
    }
    EXPECT_EQ(DetectFileType(reinterpret_cast<const uint8_t*>("\x09\x08\x10\x00"), 4), 3);
    EXPECT_EQ(DetectFileType(reinterpret_cast<const uint8_t*>("<HtMl"), 5), 4);
    EXPECT_EQ(DetectFileType(reinterpret_cast<const uint8_t*>("<?xml"), 5), 5);
    EXPECT_EQ(DetectFileType(reinterpret_cast<const uint8_t*>("PK\x03"), 3), -1);
}

TEST(XlsxReader, OurOwnPackageRoundTrips) {
    // A workbook built through the model API, written by SaveXLSXToBytes and read back. Its
    // content includes text with leading blanks and XML special characters, a formula, a bold XF,
    // a merge, frozen panes, a column width, a name, a header code and a link whose URL holds "&".
    auto book = TXLSWorkbook::Create();
    auto s = book->GetWorksheets().Add();
    s->SetName("票据");
    // The leading apostrophe is expected to be gone on the way back; A1 reads as the digits alone,
    // as text.
    s->SetCellValue(0, 0, std::string("'6222021234567"));
    s->SetCellValue(1, 0, 1.25);
    s->SetCellValue(2, 0, true);
    s->SetCellValue(3, 0, std::string("  lead & <tag>"));
    s->SetCellFormula(1, 1, "A2*2");
    TXLSStyleXFs& xfs = book->XFs();
    // The index SetFontBold returns is the one the cell is given; the test then checks that A2
    // reads back bold and A1 does not.
    s->SetCellXF(1, 0, xfs.SetFontBold(15, true));
    s->Merge(XLSArea{5, 0, 5, 3});
    s->SetPanes(1, 0, 1, 0);
    s->Columns().SetWidth(2, 20);
    ASSERT_GT(book->Names().Add("Rate", "=票据!$A$2", true), 0);
    s->PageSetup().SetHeaderCodes(TXLSPageSetup::Center, "&P");
    s->Features().Hyperlinks().AddLink(XLSArea{0, 0, 0, 0}, "http://a/?x=1&y=2", "", "", "");
    std::string bytes, error;
    ASSERT_EQ(SaveXLSXToBytes(*book, bytes, {}, &error), 1) << error;

    Loaded l;
    // Loaded's own fresh workbook is used with bytes made elsewhere, so Load and Zip are bypassed.
    l.Result = LoadXLSXFromBytes(*l.Book, bytes, &l.Error);
    ASSERT_EQ(l.Result, 1) << l.Error;
    EXPECT_EQ(l.S().GetName(), "票据");
    EXPECT_EQ(l.V("A1"), S("6222021234567"));
    EXPECT_EQ(l.V("A2"), XLSVariant(1.25));
    EXPECT_EQ(l.V("A3"), XLSVariant(true));
    EXPECT_EQ(l.V("A4"), S("  lead & <tag>"));
    EXPECT_EQ(l.Formula("B2"), "A2*2");
    EXPECT_TRUE(l.Book->XFs().GetFontBold(l.XF("A2")));
    EXPECT_FALSE(l.Book->XFs().GetFontBold(l.XF("A1")));
    XLSArea m;
    EXPECT_TRUE(l.S().FindMerged(5, 2, m));
    EXPECT_EQ(m, (XLSArea{5, 0, 5, 3}));
    ASSERT_NE(l.S().GetPanes(), nullptr);
    EXPECT_TRUE(l.S().GetFrozenPanes());
    EXPECT_NEAR(l.S().Columns().GetColumnWidth(2), 20, 1.0 / 256);
    ASSERT_EQ(l.Book->Names().Items().size(), 1u);
    EXPECT_EQ(NameText(l.Book->Names(), l.Book->Names().Items()[0].Id), "=票据!$A$2");
    EXPECT_EQ(l.S().PageSetup().HeaderText(), "&C&P");
    ASSERT_EQ(l.S().Features().Hyperlinks().GetCount(), 1);
    EXPECT_EQ(l.S().Features().Hyperlinks().GetItem(1)->Address, "http://a/?x=1&y=2");

    // Written again from what was read, the package reads the same.
    std::string again;
    // The second save starts from the model as it was read, which checks that reading loses
    // nothing the writer needs.
    ASSERT_EQ(SaveXLSXToBytes(*l.Book, again, {}, &error), 1) << error;
    Loaded l2;
    l2.Result = LoadXLSXFromBytes(*l2.Book, again, &l2.Error);
    ASSERT_EQ(l2.Result, 1) << l2.Error;
    for (const char* ref : {"A1", "A2", "A3", "A4"}) EXPECT_EQ(l2.V(ref), l.V(ref)) << ref;
    EXPECT_EQ(l2.Formula("B2"), "A2*2");
    EXPECT_TRUE(l2.Book->XFs().GetFontBold(l2.XF("A2")));
    EXPECT_EQ(l2.Book->Names().Items().size(), 1u);
}

TEST(XlsxReader, SharedStringsAreCountedOncePerCell) {
    // B1 appears twice: the second cell, pointing at entry 2, replaces the first. C1 points at
    // entry 3, which is empty.
    Parts p = OneSheet(Sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>0</v></c>"
                             "<c r=\"B1\" t=\"s\"><v>2</v></c><c r=\"C1\" t=\"s\"><v>3</v></c></row>"));
    // uniqueCount says 9, but only four entries follow; the count attribute is not relied on.
    p["xl/sharedStrings.xml"] = "<sst uniqueCount=\"9\"><si><t>a</t></si><si><t>unused</t></si><si><t>b\nc</t></si>"
                                "<si><t></t></si></sst>";
    p["xl/_rels/workbook.xml.rels"] =
        Rels(Rel("rId1", "worksheet", "worksheets/sheet1.xml") + Rel("rId2", "sharedStrings", "sharedStrings.xml"));
    Loaded l = Load(p);
    ASSERT_EQ(l.Result, 1) << l.Error;
    // "a" once (B1 was overwritten), "b\nc" once; the unused and the empty string hold nothing.
    EXPECT_EQ(l.V("A1"), S("a"));
    EXPECT_EQ(l.V("B1"), S("b\nc"));
    EXPECT_EQ(l.V("C1"), XLSVariant());
    // After loading, the table holds only the strings cells use, each counted once: "a" from A1
    // and "b\nc" from B1. The replaced B1 reference and the unused entry add nothing.
    EXPECT_EQ(l.Book->Strings().UniqueCount(), 2);
    EXPECT_EQ(l.Book->Strings().TotalRefs(), 2);
    // The unused entry never enters the table, so the lookup finds nothing and gives 0.
    EXPECT_EQ(l.Book->Strings().FindString("unused"), 0);
}

TEST(XlsxReader, NamedStylesAndTheirCells) {
    Parts p = OneSheet(Sheet("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c></row>"));
    // cellStyleXfs record 1 is bold with number format 4. Both "Comma" (builtinId 3) and "Mine"
    // point at it. "Lost" points at record 99, which does not exist. The cell xf refers to record
    // 1 through xfId.
    p["xl/styles.xml"] =
        "<styleSheet><fonts><font><sz val=\"11\"/></font><font><b/><sz val=\"11\"/></font></fonts>"
        "<cellStyleXfs count=\"2\"><xf/><xf numFmtId=\"4\" fontId=\"1\" applyNumberFormat=\"1\"/></cellStyleXfs>"
        "<cellXfs count=\"2\"><xf/><xf numFmtId=\"4\" fontId=\"1\" xfId=\"1\" applyNumberFormat=\"1\"/></cellXfs>"
        "<cellStyles count=\"3\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
        "<cellStyle name=\"Comma\" xfId=\"1\" builtinId=\"3\"/><cellStyle name=\"Mine\" xfId=\"1\"/>"
        "<cellStyle name=\"Lost\" xfId=\"99\"/></cellStyles></styleSheet>";
    Loaded l = Load(p);
    ASSERT_EQ(l.Result, 1) << l.Error;
    const TXLSStyleXFs& x = l.Book->XFs();
    // The comma style takes the model's fixed record 19; "Mine" is added; "Lost" has no record.
    int mine = -1, lost = -1;
    // The style list is searched by name because the tests do not fix where an added style sits in
    // it.
    for (int i = 0; i < x.Styles().Count(); ++i) {
        if (x.Styles().GetItem(i).Name == "Mine") mine = i;
        if (x.Styles().GetItem(i).Name == "Lost") lost = i;
    }
    ASSERT_GE(mine, 0);
    EXPECT_LT(lost, 0);
    const int style = 19;
    EXPECT_TRUE(x.GetXF(style).IsStyle());
    EXPECT_TRUE(x.GetFontBold(style));
    EXPECT_EQ(x.Styles().GetItem(mine).XFIndex, style);
    const int cell = l.XF("A1");
    // The cell's XF is expected to inherit from the style record, and it shows the style's bold
    // font and format 4.
    EXPECT_EQ(x.GetXF(cell).ParentIndex, style);
    EXPECT_TRUE(x.GetFontBold(cell));
    EXPECT_EQ(x.GetNumFormat(cell), "#,##0.00");

    // Written again: the names come back.
    std::string bytes, error;
    ASSERT_EQ(SaveXLSXToBytes(*l.Book, bytes, {}, &error), 1) << error;
    // The written styles part is read straight out of the zip to confirm that the user style's
    // name was written.
    ZipReader z(bytes);
    std::string styles;
    ASSERT_TRUE(z.Read("xl/styles.xml", styles));
    EXPECT_NE(styles.find("name=\"Mine\""), std::string::npos) << styles;
    Loaded again;
    again.Result = LoadXLSXFromBytes(*again.Book, bytes, &again.Error);
    ASSERT_EQ(again.Result, 1) << again.Error;
    // Reading the resaved file gives back the same number of styles, so the resave neither drops
    // nor duplicates them.
    EXPECT_EQ(again.Book->XFs().Styles().Count(), x.Styles().Count());
    EXPECT_TRUE(again.Book->XFs().GetFontBold(again.XF("A1")));
}

// A workbook that already has sheets is not read into: its sheets, names and styles stay as they
// were and the caller is told; a new workbook opens the same file.
TEST(XlsxReader, OpenIntoAUsedWorkbookIsRefusedAndChangesNothing) {
    qmtest::TempDir dir;
    // The package is written to a real file so that Open and LoadWorkbookFromFile can be exercised
    // with a path.
    const auto file = dir.path() / "other.xlsx";
    {
        std::ofstream f(file, std::ios::binary);
        f << Zip(OneSheet(Sheet("<row r=\"1\"><c r=\"A1\"><v>7</v></c></row>")));
    }
    auto book = TXLSWorkbook::Create();
    auto s = book->GetWorksheets().Add();
    s->SetName("旧表");
    s->SetCellValue(0, 0, std::string("旧内容"));
    // The workbook gets a sheet, a value, a bold XF and a name, so that each can be checked as
    // untouched after the refused opens.
    const int bold = book->XFs().SetFontBold(15, true);
    s->SetCellXF(0, 0, bold);
    book->GetNames().Add("Rate", "=旧表!$A$1");
    ASSERT_EQ(book->GetNames().GetCount(), 1);
    // The change counter is taken before the opens; an unchanged value afterwards shows that no
    // edit was made, even one later undone.
    const uint32_t changes = book->GetChangeCounter();

    EXPECT_EQ(book->Open(file.string()), xlsBookNotEmpty);
    std::string error;
    EXPECT_EQ(LoadWorkbookFromFile(*book, file.string(), &error), xlsBookNotEmpty);
    EXPECT_FALSE(error.empty());
    // Even unreadable bytes give xlsBookNotEmpty, so the refusal comes before the data is
    // inspected.
    EXPECT_EQ(LoadWorkbookFromBytes(*book, "garbage bytes", &error), xlsBookNotEmpty);
    ASSERT_EQ(book->GetWorksheets().GetCount(), 1);
    EXPECT_EQ(s->GetName(), "旧表");
    EXPECT_EQ(s->GetCellValue(0, 0), S("旧内容"));
    EXPECT_EQ(s->GetCellXF(0, 0), bold);
    EXPECT_EQ(book->GetNames().GetCount(), 1);
    EXPECT_EQ(book->GetChangeCounter(), changes);
    // A refused open does not take on the file's name either.
    EXPECT_TRUE(book->GetFileName().empty());

    auto fresh = TXLSWorkbook::Create();
    // The same file opens into an empty workbook, and that workbook records its path.
    ASSERT_EQ(fresh->Open(file.string()), xlsOk);
    EXPECT_EQ(fresh->GetWorksheets().GetCount(), 1);
    EXPECT_EQ(fresh->GetWorksheets().RawItem(1)->GetCellValue(0, 0), XLSVariant(7.0));
    EXPECT_EQ(fresh->GetFileName(), file.string());
}

namespace {

// The package with a field of an entry's central directory record changed (16 CRC, 20 compressed
// size, 24 size).
std::string Patched(std::string zip, const std::string& name, size_t field, uint32_t value) {
    // Central directory records start with "PK\x01\x02", and their fixed header is 46 bytes, so
    // the file name begins at offset 46. Only the central directory copy is changed; the local
    // header keeps its original values.
    for (size_t p = zip.find("PK\x01\x02"); p != std::string::npos; p = zip.find("PK\x01\x02", p + 4)) {
        if (zip.compare(p + 46, name.size(), name) != 0) continue;
        // Zip fields are little-endian, so the value is written lowest byte first.
        for (int i = 0; i < 4; ++i) zip[p + field + i] = char((value >> (8 * i)) & 0xFF);
        return zip;
    }
    ADD_FAILURE() << "no entry " << name;
    return zip;
}

// Reads the same little-endian field from the central directory record of the named entry, letting
// a test derive a changed value from the stored one.
uint32_t Field(const std::string& zip, const std::string& name, size_t field) {
    for (size_t q = zip.find("PK\x01\x02"); q != std::string::npos; q = zip.find("PK\x01\x02", q + 4))
        if (zip.compare(q + 46, name.size(), name) == 0)
            return uint32_t(uint8_t(zip[q + field])) | uint32_t(uint8_t(zip[q + field + 1])) << 8 |
                   uint32_t(uint8_t(zip[q + field + 2])) << 16 | uint32_t(uint8_t(zip[q + field + 3])) << 24;
    ADD_FAILURE() << "no entry " << name;
    return 0;
}

} // namespace

// Sheets and shared strings are parsed as they inflate, through a window far smaller than the
// parts; damage anywhere in them is reported as the damage, even when the text also breaks.
TEST(XlsxReader, LargePartsReadAsTheyInflate) {
    // 30000 rows, each with a number and a shared-string index, make a sheet over 1 MiB and a
    // strings part over 256 KiB, both far larger than the reader's inflate window.
    std::string rows, strings;
    const int n = 30000;
    for (int i = 0; i < n; ++i) {
        const std::string r = std::to_string(i + 1);
        // to_string of a multiple of 0.5 prints six decimals, such as "0.500000", which parses
        // back to exactly i * 0.5.
        rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + std::to_string(i * 0.5) + "</v></c><c r=\"B" + r +
                "\" t=\"s\"><v>" + std::to_string(i) + "</v></c></row>";
        strings += "<si><t>文本" + r + "</t></si>";
    }
    Parts p = OneSheet(Sheet(rows));
    p["xl/sharedStrings.xml"] = "<sst>" + strings + "</sst>";
    p["xl/_rels/workbook.xml.rels"] =
        Rels(Rel("rId1", "worksheet", "worksheets/sheet1.xml") + Rel("rId2", "sharedStrings", "sharedStrings.xml"));
    ASSERT_GT(p["xl/worksheets/sheet1.xml"].size(), size_t(1) << 20);
    ASSERT_GT(p["xl/sharedStrings.xml"].size(), size_t(256) << 10);
    Loaded l = Load(p);
    ASSERT_EQ(l.Result, 1) << l.Error;
    // The samples cover the first and second rows, a few in the middle and the last row, so values
    // from deep inside the inflated stream are checked too.
    for (const int i : {0, 1, 4095, 12345, n - 1}) {
        const std::string r = std::to_string(i + 1);
        EXPECT_EQ(l.V(("A" + r).c_str()), XLSVariant(i * 0.5)) << r;
        EXPECT_EQ(l.V(("B" + r).c_str()), S(("文本" + r).c_str())) << r;
    }

    const std::string zip = Zip(p);
    const std::string sheet = "xl/worksheets/sheet1.xml", sst = "xl/sharedStrings.xml";
    Parts broken = p;
    // The appended row has an unparseable r and is left open, so the broken text fails as XML.
    broken[sheet] = Sheet(rows + "<row r=\"x\"><c>");
    const struct {
        const char* What;
        std::string Bytes;
        const char* Error;
    } cases[] = {
        {"sheet CRC", Patched(zip, sheet, 16, Field(zip, sheet, 16) ^ 1), "CRC error"},
        {"strings CRC", Patched(zip, sst, 16, Field(zip, sst, 16) ^ 1), "CRC error"},
        {"sheet size", Patched(zip, sheet, 24, Field(zip, sheet, 24) + 1),
         "Decompression error: truncated or damaged data"},
        {"strings cut", Patched(zip, sst, 20, Field(zip, sst, 20) / 2),
         "Decompression error: truncated or damaged data"},
        {"broken text and CRC", Patched(Zip(broken), sheet, 16, Field(Zip(broken), sheet, 16) ^ 1), "CRC error"},
    };
    for (const auto& c : cases) {
        Loaded d;
        d.Result = LoadXLSXFromBytes(*d.Book, c.Bytes, &d.Error);
        EXPECT_EQ(d.Result, xlsxDamaged) << c.What;
        EXPECT_EQ(d.Error, c.Error) << c.What;
    }
    // The text broken on its own is an XML error.
    Loaded b = Load(broken);
    EXPECT_EQ(b.Result, xlsxDamaged);
    // rfind with position 0 checks that the error text starts with the parser's message.
    EXPECT_EQ(b.Error.rfind("Unexpected end of file", 0), 0u) << b.Error;
}

// What an .xlsx holds besides cells lives in the workbook itself, so a save in either format
// carries it: names, print area and titles, header and footer codes, links, protection.
TEST(XlsxReader, SettingsReadIntoTheModelSurviveSavingAsXlsAndXlsx) {
    // The sheet combines protection with a hex password hash, a link range with a tooltip, an
    // internal link by location, fit-to-page with a height of 0, and header codes holding "&&", a
    // font code and a size code.
    Parts p = OneSheet(Sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c></row>",
                             "<sheetPr><outlinePr summaryBelow=\"0\"/><pageSetUpPr fitToPage=\"1\"/></sheetPr>",
                             "<sheetProtection password=\"CC1A\" sheet=\"1\"/>"
                             "<hyperlinks><hyperlink ref=\"A1:B2\" r:id=\"rId1\" tooltip=\"提示\" display=\"网站\"/>"
                             "<hyperlink ref=\"C3\" location=\"Data!A1\"/></hyperlinks>"
                             "<pageMargins left=\"0.5\" right=\"0.6\" top=\"0.7\" bottom=\"0.8\" header=\"0.2\" "
                             "footer=\"0.25\"/><pageSetup orientation=\"landscape\" paperSize=\"9\" "
                             "fitToWidth=\"1\" fitToHeight=\"0\"/>"
                             "<headerFooter><oddHeader>&amp;L左 &amp;&amp; 右&amp;C&amp;\"宋体,Bold\"&amp;14标题"
                             "</oddHeader><oddFooter>&amp;R第 &amp;P 页，共 &amp;N 页</oddFooter></headerFooter>"));
    // The "&amp;" in the relationship's target is XML escaping; the address read back holds a
    // plain "&".
    p["xl/worksheets/_rels/sheet1.xml.rels"] =
        Rels("<Relationship Id=\"rId1\" Type=\"h\" Target=\"http://example.com/?a=1&amp;b=2\" "
             "TargetMode=\"External\"/>");
    p["xl/workbook.xml"] = Book("<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/>",
                                "<workbookProtection workbookPassword=\"CC1A\" lockStructure=\"1\"/>");
    // "Twice" is defined before "Rate", the name it uses. "Local" is scoped to sheet 0 and hidden.
    // The print titles list columns before rows.
    p["xl/workbook.xml"].insert(p["xl/workbook.xml"].size() - std::string("</workbook>").size(),
                                "<definedNames><definedName name=\"Twice\">Rate*2</definedName>"
                                "<definedName name=\"Rate\">Data!$A$1</definedName>"
                                "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">Data!$A$1:$C$9"
                                "</definedName><definedName name=\"_xlnm.Print_Titles\" localSheetId=\"0\">"
                                "Data!$A:$B,Data!$1:$2</definedName>"
                                "<definedName name=\"Local\" localSheetId=\"0\" hidden=\"1\">Data!$B$2"
                                "</definedName></definedNames>");
    qmtest::TempDir dir;
    const auto source = dir.write("in.xlsx", Zip(p));
    // The same checks run on the first read and on each reread after saving, so a setting that
    // either writer drops shows up under that file's trace name.
    const auto check = [](TXLSWorkbook& book, bool xls, const std::string& what) {
        SCOPED_TRACE(what);
        IXLSWorksheet& s = *book.GetWorksheets().RawItem(1);
        TXLSCustomNames& names = book.Names();
        ASSERT_GT(names.NameIdByName("Rate", 0), 0);
        EXPECT_EQ(NameText(names, names.NameIdByName("Rate", 0)), "=Data!$A$1");
        // A name that refers to one defined later in the file still resolves.
        ASSERT_GT(names.NameIdByName("Twice", 0), 0); // refers to a name defined after it
        const int local = names.FindInScope("Local", s.GetId());
        ASSERT_GT(local, 0);
        EXPECT_TRUE(names.FindById(local)->Hidden);
        const TXLSPageSetup& ps = s.PageSetup();
        EXPECT_EQ(ps.GetPrintArea(), "A1:C9");
        EXPECT_EQ(ps.GetPrintTitleRows(), "$1:$2");
        EXPECT_EQ(ps.GetPrintTitleColumns(), "$A:$B");
        // The stored header text keeps "&&" as it is, while the left section from GetHeader has it
        // turned into a single "&".
        EXPECT_EQ(ps.HeaderText(), "&L左 && 右&C&\"宋体,Bold\"&14标题");
        EXPECT_EQ(ps.GetHeader(TXLSPageSetup::Left), "左 & 右");
        EXPECT_EQ(ps.FooterText(), "&R第 &P 页，共 &N 页");
        EXPECT_EQ(ps.GetOrientation(), xlsLandscape);
        EXPECT_EQ(ps.GetPaperSize(), 9);
        EXPECT_TRUE(ps.IsFitToPages());
        EXPECT_EQ(ps.GetFitToPagesWide(), 1);
        // fitToHeight 0 is kept as 0 and not replaced with a default.
        EXPECT_EQ(ps.GetFitToPagesTall(), 0);
        EXPECT_DOUBLE_EQ(ps.RightMargin, 0.6);
        EXPECT_DOUBLE_EQ(ps.FooterMargin, 0.25);
        EXPECT_TRUE(s.Protection().GetProtected());
        // The hex text "CC1A" from the file is kept as the number 0xCC1A.
        EXPECT_EQ(s.Protection().GetPasswordHash(), 0xCC1A);
        EXPECT_TRUE(book.Protection().GetProtected());
        EXPECT_EQ(book.Protection().GetPasswordHash(), 0xCC1A);
        EXPECT_FALSE(s.Outline().GetSummaryRowBelow());
        const TXLSCustomHyperlinks& links = s.Features().Hyperlinks();
        ASSERT_EQ(links.GetCount(), 2);
        EXPECT_EQ(links.GetItem(1)->Area(), (XLSArea{0, 0, 1, 1}));
        EXPECT_EQ(links.GetItem(1)->Address, "http://example.com/?a=1&b=2");
        EXPECT_EQ(links.GetItem(1)->ScreenTip, "提示");
        EXPECT_EQ(links.GetItem(1)->TextToDisplay, "网站");
        EXPECT_EQ(links.GetItem(2)->SubAddress, "Data!A1");
        (void)xls;
    };
    auto first = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*first, source.string(), &error), 1) << error;
    check(*first, false, "read");
    for (const auto& [name, format] :
         {std::pair<const char*, int>{"out.xls", xlsFormatBIFF8}, {"out.xlsx", xlsFormatXLSX}}) {
        const auto target = dir.path() / name;
        ASSERT_EQ(first->SaveAsFormat(target.string(), format), xlsOk) << first->GetLastSaveError();
        // Neither format may report a loss for these settings.
        EXPECT_TRUE(first->GetSaveLosses().empty()) << first->GetSaveLosses().front();
        auto again = TXLSWorkbook::Create();
        ASSERT_EQ(LoadWorkbookFromFile(*again, target.string(), &error), 1) << error;
        check(*again, format == xlsFormatBIFF8, name);
    }
}

// Cells that name a built-in number format by its id alone keep that format: dates stay dates.
TEST(XlsxReader, BuiltInNumberFormatsByIdAreTheirFormats) {
    // Each cell uses its own xf, and each of those names only a built-in numFmtId with no numFmt
    // entry in the file. The expected format codes come from the model's built-in table.
    Parts p = OneSheet(Sheet("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>45351</v></c><c r=\"B1\" s=\"2\"><v>45351.5</v></c>"
                             "<c r=\"C1\" s=\"3\"><v>0.5</v></c><c r=\"D1\" s=\"4\"><v>45351</v></c>"
                             "<c r=\"E1\" s=\"5\"><v>1234.5</v></c><c r=\"F1\" s=\"6\"><v>45351</v></c></row>"));
    // The styles part is given a relationship here, unlike the other tests that add styles.xml.
    p["xl/styles.xml"] = std::string("<styleSheet ") + kNs +
                         "><cellXfs count=\"7\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"22\"/>"
                         "<xf numFmtId=\"10\"/><xf numFmtId=\"31\"/><xf numFmtId=\"4\"/><xf numFmtId=\"57\"/>"
                         "</cellXfs></styleSheet>";
    p["xl/_rels/workbook.xml.rels"] =
        Rels(Rel("rId1", "worksheet", "worksheets/sheet1.xml") + Rel("rId2", "styles", "styles.xml"));
    Loaded l = Load(p);
    ASSERT_EQ(l.Result, 1) << l.Error;
    const TXLSStyleXFs& x = l.Book->XFs();
    EXPECT_EQ(x.GetNumFormat(l.XF("A1")), x.NumFormats().GetItem(14));
    EXPECT_EQ(x.GetNumFormat(l.XF("B1")), x.NumFormats().GetItem(22));
    EXPECT_EQ(x.GetNumFormat(l.XF("C1")), "0.00%");
    EXPECT_EQ(x.GetNumFormat(l.XF("D1")), "yyyy\"年\"m\"月\"d\"日\"");
    EXPECT_EQ(x.GetNumFormat(l.XF("E1")), "#,##0.00");
    EXPECT_EQ(x.GetNumFormat(l.XF("F1")), "yyyy\"年\"m\"月\"");
    // Ids 14, 22, 31 and 57 are date formats, and 4 is not; 10 gives a percentage.
    for (const char* ref : {"A1", "B1", "D1", "F1"}) EXPECT_TRUE(x.IsDateTimeXF(l.XF(ref))) << ref;
    EXPECT_FALSE(x.IsDateTimeXF(l.XF("E1")));
    // The value read through a range comes back as an XLSDate because of its date format.
    EXPECT_TRUE(std::holds_alternative<XLSDate>(l.S().GetRangeByRef("A1")->GetValue()));

    // Saved as .xlsx and .xls, the dates are still dates.
    std::string bytes, error;
    ASSERT_EQ(SaveXLSXToBytes(*l.Book, bytes, {}, &error), 1) << error;
    Loaded again;
    again.Result = LoadXLSXFromBytes(*again.Book, bytes, &again.Error);
    ASSERT_EQ(again.Result, 1) << again.Error;
    for (const char* ref : {"A1", "B1", "D1", "F1"}) EXPECT_TRUE(again.Book->XFs().IsDateTimeXF(again.XF(ref))) << ref;
}

TEST(XlsxReader, TextIsKeptOrTheFileIsDamaged) {
    // A run holding only a blank is text, not layout.
    Parts p = OneSheet(Sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"inlineStr\"><is><r><t>x"
                             "</t></r><r><t xml:space=\"preserve\"> </t></r><r><t>y</t></r></is></c></row>"));
    // The newlines and indentation between <si> and <r> elements are layout, not text; only the
    // preserved run's blank joins the two words.
    p["xl/sharedStrings.xml"] = std::string("<sst ") + kNs +
                                " count=\"1\" uniqueCount=\"1\">\n <si>\n  <r><t>金额</t></r>\n  <r><t "
                                "xml:space=\"preserve\"> </t></r>\n  <r><t>合计</t></r>\n </si>\n</sst>";
    Loaded l = Load(p);
    ASSERT_EQ(l.Result, 1) << l.Error;
    EXPECT_EQ(l.V("A1"), S("金额 合计"));
    EXPECT_EQ(l.V("B1"), S("x y"));

    // Cells refer to strings the file does not have: the open fails with the reason.
    Parts missing = p;
    // A1 still refers to string 0 once the shared-strings part is gone, so the open fails and
    // names the missing part.
    missing.erase("xl/sharedStrings.xml");
    Loaded m = Load(missing);
    EXPECT_EQ(m.Result, xlsxDamaged);
    EXPECT_NE(m.Error.find("shared-strings part, which is missing"), std::string::npos) << m.Error;
    Parts beyond = p;
    // Index 5 is past the one string the part holds, and the error names both the cell and the
    // index.
    beyond["xl/worksheets/sheet1.xml"] = Sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>");
    Loaded b = Load(beyond);
    EXPECT_EQ(b.Result, xlsxDamaged);
    EXPECT_NE(b.Error.find("A1 refers to shared string 5"), std::string::npos) << b.Error;
}

// A merged area over nearly the whole grid is one area, opened from the file, saved to both
// formats (.xls clips it to its grid), moved by a row insert and dissolved by unmerging.
TEST(XlsxReader, AWholeSheetMergeIsKeptAsOneArea) {
    qmtest::TempDir dir;
    // The merge A2:XFD1048575 covers nearly the whole grid, and a value at XFD900000 lies inside
    // it. A1:B1 is listed second but comes first in MergedAreas.
    const auto source =
        dir.write("in.xlsx",
                  Zip(OneSheet(Sheet("<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>2</v></c></row>"
                                     "<row r=\"900000\"><c r=\"XFD900000\" t=\"inlineStr\"><is><t>x</t></is></c></row>",
                                     "",
                                     "<mergeCells count=\"2\"><mergeCell ref=\"A2:XFD1048575\"/>"
                                     "<mergeCell ref=\"A1:B1\"/></mergeCells>"))));
    auto book = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*book, source.string(), &error), 1) << error;
    EXPECT_TRUE(book->GetLoadLosses().empty());
    IXLSWorksheet& s = *book->GetWorksheets().RawItem(1);
    // The merges are expected in row order, zero-based; A2:XFD1048575 becomes {1, 0, 1048574,
    // 16383}.
    EXPECT_EQ(s.MergedAreas(), (std::vector<XLSArea>{{0, 0, 0, 1}, {1, 0, 1048574, 16383}}));
    // Only the master keeps its value; the covered cells read empty and ignore writes.
    EXPECT_EQ(s.GetCellValue(1, 0), XLSVariant(1.0));
    EXPECT_EQ(s.GetCellValue(1, 1), XLSVariant{});
    EXPECT_EQ(s.GetCellValue(899999, 16383), XLSVariant{});
    // A write to a covered cell is dropped, and the cell still reads empty.
    s.SetCellValue(500000, 7, 5.0);
    EXPECT_EQ(s.GetCellValue(500000, 7), XLSVariant{});
    EXPECT_EQ(s.GetRangeByRef("C9")->GetMergeArea()->GetAddress(), "A2:XFD1048575");
    // Fewer than 10 stored cells show that the merge is not expanded into a cell per covered
    // position.
    EXPECT_LT(s.Cells().CellCount(), 10);

    ASSERT_EQ(book->SaveAsFormat((dir.path() / "out.xlsx").string(), xlsFormatXLSX), xlsOk);
    ASSERT_EQ(book->SaveAsFormat((dir.path() / "out.xls").string(), xlsFormatBIFF8), xlsOk);
    for (const auto& [name, last] :
         {std::pair<const char*, XLSArea>{"out.xlsx", {1, 0, 1048574, 16383}}, {"out.xls", {1, 0, 65535, 255}}}) {
        SCOPED_TRACE(name);
        auto again = TXLSWorkbook::Create();
        ASSERT_EQ(LoadWorkbookFromFile(*again, (dir.path() / name).string(), &error), 1) << error;
        EXPECT_EQ(again->GetWorksheets().RawItem(1)->MergedAreas(), (std::vector<XLSArea>{{0, 0, 0, 1}, last}));
        EXPECT_EQ(again->GetWorksheets().RawItem(1)->GetCellValue(1, 0), XLSVariant(1.0));
    }

    // A row inserted above moves the area down to the grid's last row.
    s.GetRangeByRef("A1")->GetEntireRow()->Insert();
    // The area's last row moves from 1048574 to 1048575, the grid's last, so the area still fits
    // and is kept whole.
    EXPECT_EQ(s.MergedAreas(), (std::vector<XLSArea>{{1, 0, 1, 1}, {2, 0, 1048575, 16383}}));
    EXPECT_EQ(s.GetCellValue(2, 0), XLSVariant(1.0));
    // D7 lies inside the large area, so unmerging there removes that whole area and leaves A1:B1,
    // now on row 2.
    s.GetRangeByRef("D7")->UnMerge();
    EXPECT_EQ(s.MergedAreas(), (std::vector<XLSArea>{{1, 0, 1, 1}}));
    // Once the area is gone, writes to formerly covered cells stick.
    s.SetCellValue(500000, 7, 5.0);
    EXPECT_EQ(s.GetCellValue(500000, 7), XLSVariant(5.0));
}

// A note is shown when its shape in the legacy drawing says so, as other programs write it; a
// drawing that does not parse leaves the notes hidden and the file opens all the same.
TEST(XlsxReader, NotesShownAsTheLegacyDrawingSays) {
    // Two notes, at B2 and C4. Neither has any visibility setting of its own in the comments part;
    // the shapes in the drawing decide it.
    const std::string comments =
        "<comments xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><authors><author>A</author>"
        "</authors><commentList><comment ref=\"B2\" authorId=\"0\"><text><t>hidden</t></text></comment>"
        "<comment ref=\"C4\" authorId=\"0\"><text><t>shown</t></text></comment></commentList></comments>";
    // The shape matches a note through zero-based <x:Row> and <x:Column>; the row text has a
    // leading blank, which the reader must tolerate. `visible` is spliced in as the shape's
    // visibility element, or left empty.
    const auto shape = [](const char* type, int row, int column, const char* visible) {
        return std::string("<v:shape type=\"#_x0000_t202\" style=\"visibility:hidden\"><v:textbox><div>"
                           "</div></v:textbox><x:ClientData ObjectType=\"") +
               type + "\"><x:MoveWithCells/><x:Anchor>1, 15, 0, 2, 3, 15, 4, 16</x:Anchor><x:Row> " +
               std::to_string(row) + "</x:Row><x:Column>" + std::to_string(column) + "</x:Column>" + visible +
               "</x:ClientData></v:shape>";
    };
    const std::string head = "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" "
                             "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
                             "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">";
    struct Case {
        const char* Name;
        std::string Vml;
        bool B2, C4;
    };
    // A "Drop" shape at B2 marked visible must not make the B2 note shown. An empty <x:Visible/>
    // means shown, and spelled-out True/False values are honoured. The damaged drawing is cut to
    // 60 characters after the head.
    const Case cases[] = {
        {"as written by others",
         head + shape("Note", 1, 1, "") + shape("Drop", 1, 1, "<x:Visible/>") + shape("Note", 3, 2, "<x:Visible/>") +
             "</xml>",
         false, true},
        {"value spelled out",
         head + shape("Note", 1, 1, "<x:Visible>False</x:Visible>") +
             shape("Note", 3, 2, "<x:Visible>True</x:Visible>") + "</xml>",
         false, true},
        {"damaged", head + shape("Note", 3, 2, "<x:Visible/>").substr(0, 60), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The comments part is reached through rId1 even though the sheet only names rId2, the
        // drawing.
        Parts parts =
            OneSheet(Sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", "", "<legacyDrawing r:id=\"rId2\"/>"));
        parts["xl/worksheets/_rels/sheet1.xml.rels"] = Rels(Rel("rId1", "comments", "../comments1.xml") +
                                                            Rel("rId2", "vmlDrawing", "../drawings/vmlDrawing1.vml"));
        parts["xl/comments1.xml"] = comments;
        parts["xl/drawings/vmlDrawing1.vml"] = c.Vml;
        Loaded l = Load(parts);
        ASSERT_EQ(l.Result, 1) << l.Error;
        // Both notes load in every case, including when the drawing is damaged.
        ASSERT_EQ(l.S().Comments().Count(), 2);
        EXPECT_EQ(l.S().Comments().Find(1, 1)->GetVisible(), c.B2);
        EXPECT_EQ(l.S().Comments().Find(3, 2)->GetVisible(), c.C4);
        EXPECT_EQ(l.S().Comments().Find(3, 2)->GetTextUtf8(), "shown");
    }
}

// Defined names whose formula does not compile (a macro sheet's functions, a number no double
// holds, C-style hex) are kept as their text and named on load, with the first one's text; the
// others are read. A name given twice is not kept.
TEST(XlsxReader, NamesWhoseFormulaIsNotReadAreKeptAndNamed) {
    // 格式 uses a macro-sheet function, 大 holds a number no double can hold, and 十六 is C-style hex.
    // A second, sheet-scoped 大 is not a duplicate, but the second global 十六 is.
    Parts p = OneSheet(Sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
    p["xl/workbook.xml"] = Book("<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/>");
    p["xl/workbook.xml"].insert(p["xl/workbook.xml"].size() - std::string("</workbook>").size(),
                                "<definedNames><definedName name=\"格式\">GET.CELL(7,Data!$A$1)</definedName>"
                                "<definedName name=\"大\">1e309</definedName>"
                                "<definedName name=\"十六\">0x10</definedName>"
                                "<definedName name=\"Rate\">Data!$A$1</definedName>"
                                "<definedName name=\"大\" localSheetId=\"0\">EVALUATE(Data!$A$1)</definedName>"
                                "<definedName name=\"十六\">1e999</definedName></definedNames>");
    Loaded l = Load(p);
    ASSERT_EQ(l.Result, 1) << l.Error;
    EXPECT_GT(l.Book->Names().NameIdByName("Rate", 0), 0);
    const std::vector<TXLSKeptName>& kept = l.Book->Names().Kept();
    // The four kept names are 格式, 大, 十六 and the local 大, in file order; the repeated global 十六 is
    // not among them.
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[0].Text, "GET.CELL(7,Data!$A$1)");
    EXPECT_EQ(kept[3].Name, "大");
    // The local 大 keeps the scope its localSheetId gave it, the first sheet.
    EXPECT_EQ(kept[3].SheetId, l.Book->GetWorksheets().RawItem(1)->GetId());
    // There is one loss line for the kept texts, counting four and quoting the first, and one for
    // the name that was not kept, quoting 十六 with 1e999.
    EXPECT_EQ(
        l.Book->GetLoadLosses(),
        (std::vector<std::string>{
            "文件中 4 个名称的公式无法识别，按文件中的原文保留，不能计算（第一个是 格式：=GET.CELL(7,Data!$A$1)）",
            "文件中 1 个名称的公式未读入，名称未保留（第一个是 十六：=1e999）"}));
}

// A frozen pane's active pane is the one its splits give, which the save writes again: it names
// nothing; another one is named.
TEST(XlsxReader, ActivePaneTheSplitsGiveNamesNothing) {
    // The first three panes name the active pane that their splits would give anyway: both splits
    // give bottom-right, ySplit alone gives bottom-left, and xSplit alone gives top-right. The
    // fourth names top-left despite having both splits.
    const struct {
        const char* pane;
        bool named;
    } cases[] = {
        {"xSplit=\"1\" ySplit=\"1\" topLeftCell=\"B2\" activePane=\"bottomRight\"", false},
        {"ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\"", false},
        {"xSplit=\"2\" topLeftCell=\"C1\" activePane=\"topRight\"", false},
        {"xSplit=\"1\" ySplit=\"1\" topLeftCell=\"B2\" activePane=\"topLeft\"", true},
    };
    for (const auto& c : cases) {
        // An empty sheetData with only the frozen pane in the sheet view is enough for the reader
        // to decide about the active pane.
        Loaded l = Load(OneSheet(Sheet("", std::string("<sheetViews><sheetView workbookViewId=\"0\"><pane ") + c.pane +
                                               " state=\"frozen\"/></sheetView></sheetViews>")));
        ASSERT_EQ(l.Result, 1) << l.Error;
        std::string lines;
        // The load losses are joined into one text so that any line mentioning "activePane" is
        // found.
        for (const std::string& line : l.Book->GetLoadLosses()) lines += line + "\n";
        EXPECT_EQ(lines.find("activePane") != std::string::npos, c.named) << c.pane << "\n" << lines;
    }
}

} // namespace xlsx_reader_test
