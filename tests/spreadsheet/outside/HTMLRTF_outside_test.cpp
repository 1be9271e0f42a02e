// Our HTML and RTF exports read by outside programs: xmllint parses the pages, LibreOffice Calc
// opens them (to .xlsx, read back by openpyxl), unrtf and LibreOffice Writer read the RTF (to PDF
// for pdftotext, to .docx for bold, borders and the picture's bytes).
#include "spreadsheet/formats/text/XLSHTMLExport.h"
#include "spreadsheet/formats/text/XLSRTFExport.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSFontViews.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One LibreOffice start converts every file of a format into dir/out.
void Soffice(const qmtest::TempDir& dir, const std::vector<fs::path>& files, const std::string& to,
             const std::string& infilter = {}) {
    const qmtest::RunResult r = qmtest::ConvertWithLibreOffice(files, to, dir.path() / "out", 300, false, infilter);
    EXPECT_TRUE(r.ok()) << r.describe();
}

// A program's standard output; a failed run fails the test.
std::string Output(const std::vector<std::string>& argv) {
    const qmtest::RunResult r = qmtest::Run(argv);
    EXPECT_TRUE(r.ok()) << r.describe();
    return r.output;
}

// Are the texts all there, in this order?
void InOrder(const std::string& text, const std::vector<std::string>& parts, const std::string& what) {
    size_t at = 0;
    for (const std::string& p : parts) {
        const size_t f = text.find(p, at);
        ASSERT_NE(f, std::string::npos) << what << ": \"" << p << "\" missing or out of order in\n" << text;
        at = f + p.size();
    }
}

// Three sheets: Chinese text, shown numbers and dates, a merged area, hidden rows and columns,
// borders and bold.
std::shared_ptr<TXLSWorkbook> Book() {
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    s->SetName("票据");
    s->SetCellValue(0, 0, std::string("单位名称"));
    s->SetCellValue(0, 1, std::string("金额"));
    s->SetCellValue(0, 2, std::string("日期"));
    s->SetCellValue(1, 0, std::string("北京<公司>&\"甲\""));
    s->SetCellValue(1, 1, 1234.5);
    s->SetCellValue(1, 2, XLSDate{qm::xls::DateValueOf(2024, 2, 29)});
    s->SetCellValue(2, 0, std::string("合并单元格"));
    s->SetCellValue(2, 2, -7.0);
    s->SetCellValue(4, 0, std::string("尾行"));
    s->SetCellValue(4, 2, std::string("末列"));
    s->GetRangeByRef("C1")->SetColumnWidth(14);
    s->SetCellValue(5, 0, std::string("隐藏行"));
    s->GetRangeByRef("A3:B4")->Merge();
    s->GetRangeByRef("C3")->SetNumberFormat("0;[Red]-0");
    s->GetRangeByRef("A1:C1")->GetFont()->SetBold(true);
    s->GetRangeByRef("A1:C2")->GetBorders()->SetLineStyle(xlContinuous);
    s->GetRangeByRef("A1")->GetFont()->SetName("宋体");
    s->GetRangeByRef("A1")->SetColumnWidth(20);
    s->GetRangeByRef("D1")->SetColumnWidth(3);
    s->SetCellValue(0, 3, std::string("隐藏列"));
    s->GetRangeByRef("D1")->GetEntireColumn()->SetHidden(true);
    s->GetRangeByRef("A6")->GetEntireRow()->SetHidden(true);
    auto s2 = wb->GetWorksheets().Add();
    s2->SetName("第二页");
    s2->SetCellValue(0, 0, std::string("二"));
    auto s3 = wb->GetWorksheets().Add();
    s3->SetCellValue(0, 0, std::string("三"));
    s->Activate();
    return wb;
}

} // namespace

TEST(HTMLRTFOutside, HTMLPagesParseAndOpenInLibreOffice) {
    QM_NEED_READERS(qmtest::Reader::Xmllint, qmtest::Reader::LibreOffice, qmtest::Reader::Openpyxl);
    qmtest::TempDir dir;
    auto wb = Book();
    const fs::path out = dir.path() / "账簿.htm";
    ASSERT_EQ(wb->SaveAsFormat(out.string(), xlsFormatHTML), xlsOk);
    const fs::path folder = dir.path() / "账簿.files";
    std::vector<fs::path> pages = {out, folder / "tabstrip.htm", folder / "Sheet001.htm", folder / "Sheet002.htm",
                                   folder / "Sheet003.htm"};
    for (const fs::path& p : pages) {
        const qmtest::RunResult r = qmtest::Run({"xmllint", "--html", "--noout", p.string()});
        EXPECT_TRUE(r.ok()) << p << r.describe();
        EXPECT_EQ(r.output + r.error, "") << p;
    }

    // The frames and the tab strip's links lead to files that exist.
    const std::string links = qmtest::PythonOutput(R"(
import sys, os
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(s): super().__init__(); s.links = []
    def handle_starttag(s, tag, attrs):
        a = dict(attrs)
        if tag in ('frame', 'a'):
            s.links.append(a.get('src') or a.get('href'))
from urllib.parse import unquote
for page in sys.argv[1:]:
    p = P(); p.feed(open(page, encoding='utf-8').read())
    for l in p.links:
        t = os.path.join(os.path.dirname(page), unquote(l))
        print('ok' if os.path.isfile(t) else 'missing', l)
)",
                                                   {out.string(), (folder / "tabstrip.htm").string()});
    EXPECT_EQ(links.find("missing"), std::string::npos) << links;
    EXPECT_NE(links.find("ok 账簿.files/Sheet001.htm"), std::string::npos) << links;
    EXPECT_NE(links.find("ok Sheet003.htm"), std::string::npos) << links;

    // A one-page export of the first sheet, and the sheet pages, opened by Calc.
    auto single = Book();
    while (single->GetWorksheets().GetCount() > 1) break;
    qm::xls::TXLSHTMLExport e;
    const fs::path page = dir.path() / "single.htm";
    e.SaveSheetToFile(*single->GetWorksheets().GetItem(1), page.string());
    Soffice(dir, {page, folder / "Sheet002.htm"}, "xlsx", "HTML (StarCalc)");
    const std::string cells = qmtest::PythonOutput(
        R"(
import sys, openpyxl
for f in sys.argv[1:]:
    ws = openpyxl.load_workbook(f).active
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None: print(c.coordinate, repr(c.value), 'color', c.font.color.rgb if c.font and c.font.color else None)
    print('merged', sorted(str(m) for m in ws.merged_cells.ranges))
)",
        {(dir.path() / "out" / "single.xlsx").string(), (dir.path() / "out" / "Sheet002.xlsx").string()});
    InOrder(cells,
            {"A1 '单位名称'", "B1 '金额'", "C1 '日期'", "A2 '北京<公司>&\"甲\"'", "B2 1234.5", "A3 '合并单元格'",
             "C3 -7", "A5 '尾行'", "C5 '末列'", "merged ['A3:B4']", "A1 '二'"},
            "Calc");
    EXPECT_EQ(cells.find("隐藏"), std::string::npos) << cells;
    // The number format's colour reaches the cell.
    EXPECT_NE(cells.find("C3 -7 color FFFF0000"), std::string::npos) << cells;
    EXPECT_NE(cells.find("2024"), std::string::npos) << cells; // the date's shown text
}

TEST(HTMLRTFOutside, RTFReadByUnrtfAndLibreOffice) {
    QM_NEED_READERS(qmtest::Reader::Unrtf, qmtest::Reader::LibreOffice, qmtest::Reader::Pdftotext,
                    qmtest::Reader::Python);
    qmtest::TempDir dir;
    auto wb = Book();
    const fs::path out = dir.path() / "book.rtf";
    ASSERT_EQ(wb->SaveAsFormat(out.string(), xlsFormatRTF), xlsOk);

    // An 8 × 8 PNG anchored at B1 of a separate document.
    qmtest::PythonOutput(R"(
import sys, zlib, struct
def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
raw = b''.join(b'\x00' + bytes([200, 30, 30] * 8) for _ in range(8))
open(sys.argv[1], 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 8, 8, 8, 2, 0, 0, 0)) +
                             chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
)",
                         {(dir.path() / "pic.png").string()});
    const std::string png = qmtest::TempDir::read(dir.path() / "pic.png");
    ASSERT_FALSE(png.empty());
    qm::xls::TXLSRTFExport e;
    e.PicturesOf = [&](const IXLSWorksheet&) {
        qm::xls::XLSExportPicture p;
        p.Row = 0;
        p.Column = 1;
        p.Kind = qm::xls::XLSExportPicture::pkPNG;
        p.Data.assign(png.begin(), png.end());
        return std::vector<qm::xls::XLSExportPicture>{p};
    };
    const fs::path pic = dir.path() / "pic.rtf";
    e.SaveSheetToFile(*wb->GetWorksheets().GetItem(1), pic.string());

    const std::vector<std::string> order = {"单位名称", "金额",      "日期",       "北京<公司>&\"甲\"",
                                            "1234.5",   "2024/2/29", "合并单元格", "-7",
                                            "尾行",     "末列",      "二",         "三"};
    // unrtf's text output has no character map beyond Latin-1: the plain texts come from it, the
    // Chinese from its HTML output. unrtf 0.21 drops the ASCII that follows a \uN? fallback
    // (LibreOffice below reads that cell whole), so the mixed cell is left out of its list.
    std::string text = Output({"unrtf", "--text", out.string()});
    InOrder(text, {"1234.5", "2024/2/29", "-7"}, "unrtf --text");
    const fs::path html = dir.write("unrtf.html", Output({"unrtf", "--html", out.string()}));
    text = qmtest::PythonOutput(
        "import sys, re, html; print(html.unescape(re.sub('<[^>]*>', ' ', open(sys.argv[1]).read())))",
        {html.string()});
    std::vector<std::string> unrtfOrder = order;
    unrtfOrder.erase(unrtfOrder.begin() + 3);
    InOrder(text, unrtfOrder, "unrtf --html");
    EXPECT_EQ(text.find("隐藏"), std::string::npos) << text;

    Soffice(dir, {out}, "pdf");
    text = Output({"pdftotext", "-layout", (dir.path() / "out" / "book.pdf").string(), "-"});
    // The merged area's text sits at its bottom, below C3's "-7".
    InOrder(text,
            {"单位名称", "金额", "日期", "北京<公司>&\"甲\"", "1234.5", "2024/2/29", "-7", "合并单元格", "尾行", "末列",
             "二", "三"},
            "pdftotext");
    EXPECT_EQ(text.find("隐藏"), std::string::npos) << text;

    Soffice(dir, {out, pic}, "docx");
    const std::string docx =
        qmtest::PythonOutput(R"(
import sys, zipfile, hashlib, re
z = zipfile.ZipFile(sys.argv[1]); d = z.read('word/document.xml').decode()
print('bold', '<w:b/>' in d)
print('border', bool(re.search(r'<w:(top|bottom|left|right) w:val="single"', d)))
z = zipfile.ZipFile(sys.argv[2])
media = [n for n in z.namelist() if n.startswith('word/media/')]
print('pictures', [hashlib.md5(z.read(n)).hexdigest() for n in media])
print('want', hashlib.md5(open(sys.argv[3], 'rb').read()).hexdigest())
)",
                             {(dir.path() / "out" / "book.docx").string(), (dir.path() / "out" / "pic.docx").string(),
                              (dir.path() / "pic.png").string()});
    EXPECT_NE(docx.find("bold True"), std::string::npos) << docx;
    EXPECT_NE(docx.find("border True"), std::string::npos) << docx;
    const size_t want = docx.find("want ");
    ASSERT_NE(want, std::string::npos) << docx;
    EXPECT_NE(docx.find("'" + docx.substr(want + 5, 32) + "'"), std::string::npos) << docx;
}
