// Notes, pictures and shapes of our .xls files as outside readers see them: xlrd reads the notes,
// LibreOffice shows the pictures with their bytes unchanged, and a LibreOffice-written file with
// notes, grouped shapes and pictures keeps all of them when we read and save it again.
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/DrawingFeed.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace drawing_outside_test {

namespace {

using qmtest::Reader;

std::filesystem::path FixtureScript() { return qmtest::DataFile("drawing/make_lo_drawing.py"); }

std::vector<uint8_t> FileBytes(const std::filesystem::path& p) {
    const std::string s = qmtest::TempDir::read(p);
    return {s.begin(), s.end()};
}

std::filesystem::path ToXlsx(const qmtest::TempDir& dir, const std::filesystem::path& xls) {
    const auto out = dir.path() / "xlsx";
    const qmtest::RunResult r = qmtest::ConvertWithLibreOffice({xls}, "xlsx", out);
    const auto x = qmtest::Converted(xls, out, "xlsx");
    EXPECT_TRUE(std::filesystem::exists(x)) << r.describe();
    return x;
}

// The .xlsx as LibreOffice wrote it: notes by openpyxl ("cell<TAB>text"), then "media md5" for each
// picture part, then the number of groups and shapes in the drawing part.
const char* kXlsxScript = R"PY(
import sys, zipfile, hashlib, re, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
out = []
for row in ws.iter_rows():
    for c in row:
        if c.comment is not None:
            out.append("note %s\t%s" % (c.coordinate, c.comment.text.strip()))
z = zipfile.ZipFile(sys.argv[1])
for n in sorted(z.namelist()):
    if n.startswith("xl/media/"):
        data = z.read(n)
        # LibreOffice's .xls import takes a JPEG with the 17 bytes that follow it in the picture
        # store (its own .xls files too): the picture is its bytes up to the end-of-image marker.
        if data[:2] == b"\xff\xd8":
            data = data[:data.index(b"\xff\xd9", data.index(b"\xff\xda")) + 2]
        out.append("media " + hashlib.md5(data).hexdigest())
drawing = "".join(z.read(n).decode("utf-8") for n in z.namelist() if re.match(r"xl/drawings/drawing\d+\.xml$", n))
out.append("groups %d shapes %d" % (len(re.findall(r"<xdr:grpSp>", drawing)), len(re.findall(r"<xdr:sp>", drawing))))
sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))
)PY";

std::string Md5Of(const std::filesystem::path& file) {
    const auto r = qmtest::RunPython(
        "import sys, hashlib; print(hashlib.md5(open(sys.argv[1], 'rb').read()).hexdigest())", {file.string()});
    EXPECT_TRUE(r.ok()) << r.describe();
    return qmtest::Lines(r.output).empty() ? "" : qmtest::Lines(r.output)[0];
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    for (const auto& l : lines)
        if (l == line) return true;
    return false;
}

} // namespace

TEST(DrawingOutside, XlrdReadsOurNotes) {
    QM_NEED_READERS(Reader::Xlrd);
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    sh->SetCellValue(0, 0, std::string("收款人"));
    sh->SetCellValue(4, 2, 12.5);
    sh->Comments().GetOrAdd(0, 0)->SetTextUtf8("请核对账号：6222 0000 1234");
    sh->Comments().GetOrAdd(4, 2)->SetTextUtf8("second note\nwith a line break");
    sh->Comments().GetOrAdd(70000, 0)->SetTextUtf8("beyond the grid"); // left out of the file
    auto other = wb->GetWorksheets().Add();
    other->Comments().GetOrAdd(9, 9)->SetTextUtf8("第二页");
    const auto file = dir.path() / "notes.xls";
    ASSERT_EQ(wb->SaveAs(file.string()), xlsOk);

    const auto r = qmtest::RunPython(R"PY(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
for i in range(b.nsheets):
    s = b.sheet_by_index(i)
    for (r, c), n in sorted(s.cell_note_map.items()):
        sys.stdout.buffer.write(("%d %d %d %s\n" % (i, r, c, n.text.replace("\n", "|"))).encode("utf-8"))
)PY",
                                     {file.string()});
    ASSERT_TRUE(r.ok()) << r.describe();
    EXPECT_EQ(qmtest::Lines(r.output),
              (std::vector<std::string>{"0 0 0 请核对账号：6222 0000 1234", "0 4 2 second note|with a line break",
                                        "1 9 9 第二页"}));
}

// BIFF5 notes: a long Chinese text goes out in pieces that xlrd joins again.
TEST(DrawingOutside, XlrdReadsOurBiff5Notes) {
    QM_NEED_READERS(Reader::Xlrd);
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    std::string longText;
    for (int i = 0; i < 1500; ++i) longText += i % 50 == 49 ? "\n" : "汇款";
    sh->Comments().GetOrAdd(2, 1)->SetTextUtf8(longText);
    sh->Comments().GetOrAdd(0, 0)->SetTextUtf8("短");
    const auto file = dir.path() / "notes5.xls";
    ASSERT_EQ(wb->SaveAsFormat(file.string(), xlsFormatBIFF5), xlsOk);
    const auto r = qmtest::RunPython(R"PY(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
s = b.sheet_by_index(0)
for (r, c), n in sorted(s.cell_note_map.items()):
    sys.stdout.buffer.write(("%d %d %d %s\n" % (r, c, len(n.text), n.text[:4])).encode("utf-8"))
)PY",
                                     {file.string()});
    ASSERT_TRUE(r.ok()) << r.describe();
    EXPECT_EQ(qmtest::Lines(r.output), (std::vector<std::string>{"0 0 1 短", "2 1 2970 汇款汇款"}));
}

TEST(DrawingOutside, LibreOfficeShowsOurPicturesUnchanged) {
    QM_NEED_READERS(Reader::Python, Reader::Openpyxl, Reader::LibreOffice);
    qmtest::TempDir dir;
    const auto images = dir.path() / "images";
    const auto made = qmtest::Run({qmtest::kPython, FixtureScript().string(), "--images", images.string()});
    ASSERT_TRUE(made.ok()) << made.describe();
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    sh->SetCellValue(0, 0, std::string("图片"));
    ASSERT_NE(sh->Pictures().InsertPicture(XLSPictureKind::PNG, FileBytes(images / "red.png"), 1, 1, 3, 2), nullptr);
    ASSERT_NE(sh->Pictures().InsertPicture(XLSPictureKind::JPEG, FileBytes(images / "grey.jpg"), 5, 1, 8, 2), nullptr);
    sh->Comments().GetOrAdd(0, 0)->SetTextUtf8("带图片的备注");
    const auto file = dir.path() / "pictures.xls";
    ASSERT_EQ(wb->SaveAs(file.string()), xlsOk);

    const auto x = ToXlsx(dir, file);
    const auto r = qmtest::RunPython(kXlsxScript, {x.string()});
    ASSERT_TRUE(r.ok()) << r.describe();
    const auto lines = qmtest::Lines(r.output);
    EXPECT_TRUE(Has(lines, "media " + Md5Of(images / "red.png"))) << r.output;
    EXPECT_TRUE(Has(lines, "media " + Md5Of(images / "grey.jpg"))) << r.output;
    EXPECT_TRUE(Has(lines, "note A1\t带图片的备注")) << r.output;
}

// The file is made afresh by LibreOffice (the committed copy serves the unit tests).
TEST(DrawingOutside, LibreOfficeFileKeepsNotesGroupsAndPicturesThroughUs) {
    QM_NEED_READERS(Reader::Python, Reader::Openpyxl, Reader::LibreOffice);
    qmtest::TempDir dir;
    const auto made = qmtest::Run({qmtest::kPython, FixtureScript().string(), dir.str()});
    ASSERT_TRUE(made.ok()) << made.describe();
    const auto source = dir.path() / "lo_drawing.xls";

    auto wb = TXLSWorkbook::Create();
    ASSERT_EQ(qmtest::FeedDrawingRecords(*wb, qmtest::RecordsOfFile(source)), 1);
    auto sh = wb->GetWorksheets().GetItem(1);
    ASSERT_NE(sh, nullptr);
    EXPECT_EQ(sh->Comments().Count(), 2);
    EXPECT_EQ(sh->Pictures().Count(), 2);
    const auto ours = dir.path() / "ours.xls";
    ASSERT_EQ(wb->SaveAs(ours.string()), xlsOk);

    // Both files in one LibreOffice start.
    const auto outDir = dir.path() / "xlsx";
    const qmtest::RunResult conv = qmtest::ConvertWithLibreOffice({source, ours}, "xlsx", outDir);
    ASSERT_TRUE(std::filesystem::exists(qmtest::Converted(ours, outDir, "xlsx"))) << conv.describe();
    const auto theirs = qmtest::RunPython(kXlsxScript, {qmtest::Converted(source, outDir, "xlsx").string()});
    const auto back = qmtest::RunPython(kXlsxScript, {qmtest::Converted(ours, outDir, "xlsx").string()});
    ASSERT_TRUE(theirs.ok()) << theirs.describe();
    ASSERT_TRUE(back.ok()) << back.describe();
    const auto lines = qmtest::Lines(back.output);
    EXPECT_TRUE(Has(lines, "note A1\t第一条备注")) << back.output;
    EXPECT_TRUE(Has(lines, "note C1\tplain note")) << back.output;
    EXPECT_TRUE(Has(lines, "media " + Md5Of(dir.path() / "red.png"))) << back.output;
    EXPECT_TRUE(Has(lines, "media " + Md5Of(dir.path() / "grey.jpg"))) << back.output;
    EXPECT_TRUE(Has(lines, "groups 1 shapes 2")) << back.output;
    // What LibreOffice makes of its own file, it makes of ours.
    EXPECT_EQ(back.output, theirs.output);
}

} // namespace drawing_outside_test
