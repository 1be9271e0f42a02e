// A worksheet saved on its own: delimited text, HTML and rich text of the sheet, other formats
// refused.
#include "spreadsheet/formats/text/XLSCSVSaver.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSSeams.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/XlsTestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Rows of fields of a CSV text (CR LF line ends, fields quoted with doubled quotes).
std::vector<std::vector<std::string>> ParseCSV(const std::string& text) {
    // A minimal reader of the saver's output. A quote opens or closes quoting, and a doubled quote
    // inside quoting gives one quote. Commas and CR LF split fields and rows only outside quoting,
    // so an embedded comma or line break stays in its field.
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (quoted) {
            if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (ch == '"') {
                quoted = false;
            } else {
                field += ch;
            }
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == ',') {
            row.push_back(field);
            field.clear();
        } else if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            row.push_back(field);
            field.clear();
            rows.push_back(row);
            row.clear();
            ++i;
        } else {
            field += ch;
        }
    }
    return rows;
}

// Non-ASCII text is compared as code page 936 bytes, the encoding the CSV save gives it in these
// tests. ASCII text is the same either way.
std::string Gbk(const std::string& utf8) { return qm::xls::EncodeCodePage(utf8, 936); }

// Values from B2 on: the used range is B2:D3.
std::shared_ptr<IXLSWorksheet> FilledSheet(const std::shared_ptr<TXLSWorkbook>& wb) {
    // Rows and columns are zero-based: (1, 1) is B2 and (2, 3) is D3. So the used range is B2:D3,
    // and C3, never set, comes out as an empty middle field.
    auto sh = wb->GetWorksheets().Add();
    sh->SetCellValue(1, 1, std::string("开户 银行"));
    sh->SetCellValue(1, 2, 1.5);
    sh->SetCellValue(1, 3, std::string("x,y"));
    sh->SetCellValue(2, 1, std::string("a\"b"));
    sh->SetCellValue(2, 3, std::string("两行\n文字"));
    return sh;
}

} // namespace

TEST(SheetExport, CSVOfTheSheetReadsBackAsItsUsedRange) {
    auto wb = TXLSWorkbook::Create();
    auto sh = FilledSheet(wb);
    qmtest::TempDir dir;
    const auto file = dir.path() / "往来单位.csv";
    ASSERT_EQ(sh->SaveAsCSV(file.string()), xlsOk);
    const std::vector<std::vector<std::string>> want = {
        {Gbk("开户 银行"), "1.5", "x,y"},
        {"a\"b", "", Gbk("两行\n文字")},
    };
    // ParseCSV undoes the quoting, so the fields compared are the raw values: 1.5 as its shortest
    // text, with the quote, comma and line break intact.
    EXPECT_EQ(ParseCSV(qmtest::TempDir::read(file)), want);

    // The same bytes as the used range's own save, through a file and through a stream.
    const auto ranged = dir.path() / "range.csv";
    ASSERT_EQ(sh->GetUsedRange()->SaveAs(ranged.string(), xlsFormatCSV), xlsOk);
    EXPECT_EQ(qmtest::TempDir::read(file), qmtest::TempDir::read(ranged));
    qmtest::TextStream s;
    ASSERT_EQ(sh->SaveAsStream(s, xlsFormatCSV), xlsOk);
    EXPECT_EQ(s.Bytes, qmtest::TempDir::read(file));
}

TEST(SheetExport, EachFormatTheSheetCanTakeAndTheOthersRefused) {
    auto wb = TXLSWorkbook::Create();
    auto sh = FilledSheet(wb);
    qmtest::TempDir dir;

    qmtest::TextStream tsv;
    ASSERT_EQ(sh->SaveAsStream(tsv, xlsFormatTSV), xlsOk);
    // In tab-separated text the first field comes out quoted, while x,y, which holds no tab, is
    // written bare.
    EXPECT_EQ(tsv.Bytes.substr(0, tsv.Bytes.find("\r\n")), "\"" + Gbk("开户 银行") + "\"\t1.5\tx,y");
    qmtest::TextStream unicode;
    ASSERT_EQ(sh->SaveAsStream(unicode, xlsFormatCSVUnicode), xlsOk);
    EXPECT_EQ(unicode.Bytes.substr(0, 2), "\xFF\xFE");

    const auto html = dir.path() / "sheet.htm";
    ASSERT_EQ(sh->SaveAs(html.string(), xlsFormatHTML), xlsOk);
    const std::string page = qmtest::TempDir::read(html);
    EXPECT_NE(page.find("1.5"), std::string::npos);
    EXPECT_NE(page.find("x,y"), std::string::npos);
    EXPECT_NE(page.find("a&quot;b"), std::string::npos);

    const auto rtf = dir.path() / "sheet.rtf";
    ASSERT_EQ(sh->SaveAs(rtf.string(), xlsFormatRTF), xlsOk);
    const std::string doc = qmtest::TempDir::read(rtf);
    // rfind from position 0 only matches at the start, so the document must begin with the RTF
    // header.
    EXPECT_EQ(doc.rfind("{\\rtf1", 0), 0u);
    EXPECT_NE(doc.find("x,y"), std::string::npos);
    qmtest::TextStream rtfStream;
    ASSERT_EQ(sh->SaveAsStream(rtfStream, xlsFormatRTF), xlsOk);
    EXPECT_EQ(rtfStream.Bytes, doc);

    // Neither SaveAs nor SaveAsStream may leave output for a refused format: no file is created
    // and the stream stays empty.
    for (int format : std::vector<int>{0, xlsFormatBIFF5, xlsFormatBIFF8, xlsFormatXLSX, 10}) {
        const auto file = dir.path() / ("refused" + std::to_string(format));
        EXPECT_EQ(sh->SaveAs(file.string(), format), xlsExportRefused) << format;
        EXPECT_FALSE(std::filesystem::exists(file)) << format;
        qmtest::TextStream s;
        EXPECT_EQ(sh->SaveAsStream(s, format), xlsExportRefused) << format;
        EXPECT_TRUE(s.Bytes.empty()) << format;
    }
    // A folder that is not there: the save fails with a code, nothing appears.
    EXPECT_EQ(sh->SaveAsCSV((dir.path() / "missing" / "x.csv").string()), xlsCannotCreate);
    EXPECT_EQ(sh->SaveAs((dir.path() / "missing" / "x.rtf").string(), xlsFormatRTF), xlsCannotCreate);
}

TEST(SheetExport, AStrayFarCellStillWritesEveryRow) {
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    sh->SetCellValue(0, 0, std::string("first"));
    // Zero-based (19999, 2000) is row 20000, column 2001. So the used range runs from A1 to that
    // cell and the CSV holds 20000 rows.
    sh->SetCellValue(19999, 2000, std::string("far"));
    qmtest::TempDir dir;
    const auto file = dir.path() / "far.csv";
    ASSERT_EQ(sh->SaveAsCSV(file.string()), xlsOk);
    const std::string text = qmtest::TempDir::read(file);
    // The first line is just the word first, because a row is written only up to its own last
    // cell. The last row has 2000 empty fields before far, 2001 fields in all.
    EXPECT_EQ(text.rfind("first\r\n", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 5), "far\r\n");
    const auto rows = ParseCSV(text);
    ASSERT_EQ(rows.size(), 20000u);
    EXPECT_EQ(rows.back().size(), 2001u);
}
