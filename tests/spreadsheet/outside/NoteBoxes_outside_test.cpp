// A note's box (its place and size) and its fill, in a workbook whose legacy drawing gives them:
// kept through .xlsx to .xlsx and to .xls, as LibreOffice shows each note of our files.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

// openpyxl writes the notes; their boxes and fills go into its legacy drawing as another program
// would have left them: B2's red over E2:H12, C5's light blue over E14:F16. The columns have widths
// of their own (readers size a sheet's default columns each their own way); the rows have the
// sheet's default height, as the rows holding cells must keep in an .xls.
const char* kNotesWrite = R"PY(
import sys, re, zipfile, openpyxl
from openpyxl.comments import Comment
wb = openpyxl.Workbook()
ws = wb.active
ws["B2"] = 1
ws["B2"].comment = Comment("红色大框", "甲")
ws["C5"].comment = Comment("小框", "乙")
for c in "ABCDEFGH":
    ws.column_dimensions[c].width = 12
wb.save(sys.argv[1])
z = zipfile.ZipFile(sys.argv[1])
parts = {n: z.read(n) for n in z.namelist()}
z.close()
name = [n for n in parts if n.endswith(".vml")][0]
vml = parts[name].decode("utf-8")
boxes = iter([("#ff0000", "4, 10, 1, 5, 7, 20, 11, 8"), ("#cce5ff", "4, 0, 13, 0, 5, 30, 15, 10")])
def shape(m):
    fill, anchor = next(boxes)
    s = re.sub(r'fillcolor="[^"]*"', 'fillcolor="%s"' % fill, m.group(0))
    return re.sub(r"<(\w+):SizeWithCells/>", r"<\1:SizeWithCells/><\1:Anchor>%s</\1:Anchor>" % anchor, s)
vml = re.sub(r"<(\w+):shape .*?</\1:shape>", shape, vml, flags=re.S)
parts[name] = vml.encode("utf-8")
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as out:
    for n, d in parts.items():
        out.writestr(n, d)
)PY";

// Each note of LibreOffice's .ods: its text, its fill and its box's place and size in centimetres.
const char* kNotesOds = R"PY(
import sys, zipfile
import xml.etree.ElementTree as ET
O = "{urn:oasis:names:tc:opendocument:xmlns:office:1.0}"
S = "{urn:oasis:names:tc:opendocument:xmlns:style:1.0}"
D = "{urn:oasis:names:tc:opendocument:xmlns:drawing:1.0}"
V = "{urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0}"
T = "{urn:oasis:names:tc:opendocument:xmlns:text:1.0}"
root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read("content.xml"))
def cm(t):
    for unit, f in (("cm", 1.0), ("mm", 0.1), ("in", 2.54), ("pt", 2.54 / 72)):
        if t.endswith(unit):
            return float(t[:-len(unit)]) * f
    return float(t)
fills = {}
for st in root.iter(S + "style"):
    g = st.find(S + "graphic-properties")
    if g is not None:
        fills[st.get(S + "name")] = g.get(D + "fill-color")
out = []
for a in root.iter(O + "annotation"):
    text = "".join("".join(p.itertext()) for p in a.iter(T + "p")).strip()
    box = [cm(a.get(V + k)) for k in ("x", "y", "width", "height")]
    out.append("%s %s %.1f %.1f %.1f %.1f" % (text, fills.get(a.get(D + "style-name")), *box))
sys.stdout.buffer.write("\n".join(sorted(out)).encode("utf-8"))
)PY";

// The sheet's default row height and each written row's, in twips, as xlrd reads the .xls.
const char* kRowHeights = R"PY(
import sys, xlrd
s = xlrd.open_workbook(sys.argv[1], formatting_info=True).sheet_by_index(0)
rows = " ".join("%d:%d" % (r, i.height) for r, i in sorted(s.rowinfo_map.items()))
sys.stdout.write("%d %s" % (s.default_row_height, rows))
)PY";

// A line of kNotesOds: its text and fill, then x, y, width and height.
struct NoteBox {
    std::string Text;
    double Cm[4] = {};
};

NoteBox BoxOf(const std::string& line) {
    std::istringstream in(line);
    std::string text, fill;
    NoteBox b;
    in >> text >> fill >> b.Cm[0] >> b.Cm[1] >> b.Cm[2] >> b.Cm[3];
    b.Text = text + " " + fill;
    return b;
}

} // namespace

TEST(NoteBoxesOutside, PlaceSizeAndFillReachTheXlsxAndTheXls) {
    QM_NEED_READERS(qmtest::Reader::Openpyxl, qmtest::Reader::LibreOffice, qmtest::Reader::Xlrd);
    qmtest::TempDir dir;
    const auto source = dir.path() / "source.xlsx";
    const auto w = qmtest::RunPython(kNotesWrite, {source.string()});
    ASSERT_TRUE(w.ok()) << w.describe();
    auto book = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*book, source.string(), &error), xlsOk) << error;
    EXPECT_TRUE(book->GetLoadLosses().empty()) << book->GetLoadLosses().front();
    const TXLSComments& notes = book->GetWorksheets().RawItem(1)->Comments();
    ASSERT_EQ(notes.Count(), 2);
    const TMsoShapeContainer* red = notes.Find(1, 1)->NoteShape();
    ASSERT_TRUE(red && red->HasAnchor());
    EXPECT_EQ(red->Shape.Look.Fill, 0xFF0000u);
    EXPECT_EQ(std::vector<int>(
                  {red->GetAnchor()->Col1, red->GetAnchor()->Row1, red->GetAnchor()->Col2, red->GetAnchor()->Row2}),
              std::vector<int>({4, 1, 7, 11}));

    const std::vector<std::filesystem::path> files = {dir.path() / "again.xlsx", dir.path() / "saved.xls"};
    ASSERT_EQ(book->SaveAsFormat(files[0].string(), xlsFormatXLSX), xlsOk) << book->GetLastSaveError();
    EXPECT_TRUE(book->GetSaveLosses().empty()) << book->GetSaveLosses().front();
    ASSERT_EQ(book->SaveAsFormat(files[1].string(), xlsFormatBIFF8), xlsOk) << book->GetLastSaveError();
    EXPECT_TRUE(book->GetSaveLosses().empty()) << book->GetSaveLosses().front();
    const auto out = dir.path() / "lo";
    const auto conv = qmtest::ConvertWithLibreOffice({source, files[0], files[1]}, "ods", out);
    std::vector<NoteBox> want;
    for (const auto& f : {source, files[0], files[1]}) {
        const auto ods = qmtest::Converted(f, out, "ods");
        ASSERT_TRUE(std::filesystem::exists(ods)) << conv.describe();
        const auto r = qmtest::RunPython(kNotesOds, {ods.string()});
        ASSERT_TRUE(r.ok()) << r.describe();
        std::vector<NoteBox> got;
        for (const std::string& line : qmtest::Lines(r.output)) got.push_back(BoxOf(line));
        // Our files show what LibreOffice shows of the source: the .xlsx to the millimetre; the
        // .xls holds its offsets as parts of a cell, which LibreOffice's .xls filter sizes a little
        // differently from its .xlsx one (a default box lies centimetres away).
        if (want.empty()) want = got;
        const double within = f.extension() == ".xls" ? 0.25 : 0.05;
        ASSERT_EQ(got.size(), want.size()) << r.output;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Text, want[i].Text) << f.filename();
            for (size_t k = 0; k < 4; ++k)
                EXPECT_NEAR(got[i].Cm[k], want[i].Cm[k], within) << f.filename() << " " << got[i].Text << " " << k;
        }
    }
    ASSERT_EQ(want.size(), 2u);
    EXPECT_EQ(want[0].Text, "小框 #cce5ff");
    EXPECT_EQ(want[1].Text, "红色大框 #ff0000");
    // The rows that hold cells have the sheet's default height (15 points) in the .xls too.
    const auto rows = qmtest::RunPython(kRowHeights, {files[1].string()});
    ASSERT_TRUE(rows.ok()) << rows.describe();
    EXPECT_EQ(rows.output, "300 1:300 4:300");
}
