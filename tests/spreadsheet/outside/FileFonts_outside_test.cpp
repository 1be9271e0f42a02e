// The fonts of files other programs wrote: the file's first font stays the workbook's normal font
// through every save (openpyxl's Calibri 11, LibreOffice's DejaVu Sans 10), as xlrd and openpyxl
// read our files.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace qm::xls;

namespace {

namespace fs = std::filesystem;

fs::path FontsData(const std::string& name) { return qmtest::DataFile(name); }

// The normal font and the font of the first cell, as "name size".
const char* kXlrdFonts = R"PY(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
cell = b.font_list[b.xf_list[b.sheet_by_index(0).cell_xf_index(0, 0)].font_index]
for f in (b.font_list[0], cell):
    print("%s %g" % (f.name, f.height / 20))
)PY";
const char* kOpenpyxlFonts = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
cell = wb.worksheets[0]["A1"].font
for f in (wb._fonts[0], cell):
    print("%s %g" % (f.name, f.sz))
)PY";

std::vector<std::string> FontLines(const char* script, const fs::path& file) {
    return qmtest::Lines(qmtest::PythonOutput(script, {file.string()}));
}

} // namespace

TEST(FileFontsOutside, TheFilesFirstFontStaysTheNormalFontOnEveryPath) {
    QM_NEED_READERS(qmtest::Reader::Xlrd, qmtest::Reader::Openpyxl);
    struct Case {
        const char* file;
        std::string font;
        double size;
    };
    for (const Case& k :
         {Case{"condformats/openpyxl_rules.xlsx", "Calibri", 11}, Case{"drawing/lo_drawing.xls", "DejaVu Sans", 10}}) {
        SCOPED_TRACE(k.file);
        qmtest::TempDir dir;
        auto book = TXLSWorkbook::Create();
        std::string error;
        ASSERT_EQ(LoadWorkbookFromFile(*book, FontsData(k.file).string(), &error), xlsOk) << error;
        TXLSStyleXFs& xfs = book->XFs();
        const int font = xfs.GetFontIndex(book->GetWorksheets().RawItem(1)->GetCellXF(0, 0));
        EXPECT_EQ(xfs.Fonts().GetName(font), k.font) << "the library's own view of a plain cell";
        EXPECT_EQ(xfs.Fonts().GetSize(font), k.size);
        const std::string expected = k.font + " " + (k.size == 11 ? "11" : "10");
        const fs::path xls = dir.path() / "a.xls", again = dir.path() / "b.xls", xlsx = dir.path() / "c.xlsx";
        ASSERT_EQ(book->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk);
        ASSERT_EQ(book->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk);
        auto reread = TXLSWorkbook::Create();
        ASSERT_EQ(LoadWorkbookFromFile(*reread, xls.string(), &error), xlsOk) << error;
        ASSERT_EQ(reread->SaveAsFormat(again.string(), xlsFormatBIFF8), xlsOk);
        for (const fs::path& f : {xls, again})
            EXPECT_EQ(FontLines(kXlrdFonts, f), (std::vector<std::string>{expected, expected})) << f;
        EXPECT_EQ(FontLines(kOpenpyxlFonts, xlsx), (std::vector<std::string>{expected, expected}));
    }
}

// Cells keep one format for their text: a text LibreOffice wrote in runs of several fonts is read
// as its joined text, and the load says so, from the .xlsx and the .xls alike. Runs that only
// switch between LibreOffice's Chinese and Latin fonts (its .xls of a plain table) change nothing.
TEST(FileFontsOutside, JoinedTextRunsAreNamedOnLoading) {
    QM_NEED_READERS(qmtest::Reader::LibreOffice);
    qmtest::TempDir dir;
    const fs::path plain = dir.path() / "plain" / "plain.xls";
    fs::create_directories(plain.parent_path());
    fs::copy_file(FontsData("xlscrypt/plain.xls"), plain);
    const qmtest::RunResult conv =
        qmtest::ConvertWithLibreOffice({FontsData("xlsxread/lo.fods"), plain}, "xls:MS Excel 97", dir.path());
    ASSERT_TRUE(conv.ok()) << conv.describe();
    const qmtest::RunResult toXlsx = qmtest::ConvertWithLibreOffice({plain}, "xlsx", dir.path());
    ASSERT_TRUE(toXlsx.ok()) << toXlsx.describe();
    const std::string line = "单元格文字中的分段格式（同一单元格内不同的字体、颜色等）未读入，文字已保留";
    struct Case {
        fs::path file;
        bool rich;
    };
    for (const Case& k : {Case{FontsData("xlsxread/lo.xlsx"), true},
                          Case{qmtest::Converted(FontsData("xlsxread/lo.fods"), dir.path(), "xls"), true},
                          Case{FontsData("xlsxread/openpyxl.xlsx"), false}, Case{dir.path() / "plain.xls", false},
                          Case{dir.path() / "plain.xlsx", false}}) {
        SCOPED_TRACE(k.file.string());
        auto book = TXLSWorkbook::Create();
        std::string error;
        ASSERT_EQ(LoadWorkbookFromFile(*book, k.file.string(), &error), xlsOk) << error;
        const std::vector<std::string>& losses = book->GetLoadLosses();
        EXPECT_EQ(std::count(losses.begin(), losses.end(), line), k.rich ? 1 : 0);
    }
}

// Text boxes, shapes and controls of LibreOffice's .xls files (alone and grouped) saved as .xls
// again: the fonts their text runs name are the fonts xlrd finds under those numbers, as in the
// original.
TEST(FileFontsOutside, TextBoxRunsKeepTheirFontsThroughAnXlsSave) {
    QM_NEED_READERS(qmtest::Reader::Xlrd, qmtest::Reader::Olefile);
    const char* runFonts = R"PY(
import sys, struct, olefile, xlrd
fonts = xlrd.open_workbook(sys.argv[1], formatting_info=True).font_list
data = olefile.OleFileIO(sys.argv[1]).openstream("Workbook").read()
recs, p = [], 0
while p + 4 <= len(data):
    rid, n = struct.unpack("<HH", data[p:p + 4])
    recs.append((rid, data[p + 4:p + 4 + n]))
    p += 4 + n
kind = 0
for i, (rid, body) in enumerate(recs):
    if rid == 0x5D: kind = struct.unpack("<H", body[4:6])[0]
    # Notes are written anew in the plain font: text boxes and shapes keep theirs.
    if rid != 0x1B6 or kind == 25 or struct.unpack("<H", body[10:12])[0] == 0: continue
    cch, chars, j = struct.unpack("<H", body[10:12])[0], 0, i + 1
    while j < len(recs) and recs[j][0] == 0x3C and chars < cch:
        b = recs[j][1]
        chars += (len(b) - 1) // (2 if b[0] & 1 else 1)
        j += 1
    runs = recs[j][1]
    out = []
    for k in range(0, len(runs) - 8, 8):
        f = fonts[struct.unpack("<H", runs[k + 2:k + 4])[0]]
        out.append("%s %d b%d i%d" % (f.name, f.height, f.bold, f.italic))
    print(" | ".join(out))
)PY";
    for (const char* name : {"drawing/lo_drawing.xls", "drawing/lo_shape_look.xls", "drawing/lo_controls.xls"}) {
        SCOPED_TRACE(name);
        qmtest::TempDir dir;
        const fs::path ours = dir.path() / "ours.xls";
        auto book = TXLSWorkbook::Create();
        std::string error;
        ASSERT_EQ(LoadWorkbookFromFile(*book, FontsData(name).string(), &error), xlsOk) << error;
        ASSERT_EQ(book->SaveAsFormat(ours.string(), xlsFormatBIFF8), xlsOk);
        const std::vector<std::string> expected = FontLines(runFonts, FontsData(name));
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(FontLines(runFonts, ours), expected);
    }
}
