// Grouped shapes with their own fill, line and text font, and outlines with several adjust values
// (arrows, callouts), in an .xlsx written by hand and in LibreOffice's own .xlsx and .xls, saved by
// us the way the user does: LibreOffice sees in our .xlsx what it sees in theirs, and in our .xls
// what an .xls holds, every cut named.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using qmtest::Reader;
namespace fs = std::filesystem;

fs::path GroupFixture(const std::string& name) { return qmtest::DataFile("drawing") / name; }

// Opens file and saves it as target (format): its load and save losses, a line each.
std::vector<std::string> SavedWithLosses(const fs::path& file, const fs::path& target, int format) {
    auto wb = TXLSWorkbook::Create();
    std::string error;
    EXPECT_EQ(qm::xls::LoadWorkbookFromFile(*wb, file.string(), &error), 1) << error;
    EXPECT_EQ(wb->SaveAsFormat(target.string(), format), xlsOk) << target;
    std::vector<std::string> losses = wb->GetLoadLosses();
    for (const std::string& s : wb->GetSaveLosses()) losses.push_back(s);
    return losses;
}

// Each shape of the .xlsx LibreOffice wrote, by its text, a line each: inside a group ("in group"),
// its outline, flips and adjust values, fill, line colour and width, and its first run's font.
const char* kGroupedShapesScript = R"PY(
import sys, zipfile, xml.etree.ElementTree as ET
A = "{http://schemas.openxmlformats.org/drawingml/2006/main}"
X = "{http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing}"
z = zipfile.ZipFile(sys.argv[1])
xls = len(sys.argv) > 2
out = []
def fill(e):
    if e is None: return "-"
    if e.find(A + "noFill") is not None: return "none"
    c = e.find(A + "solidFill/" + A + "srgbClr")
    return c.get("val").upper() if c is not None else "-"
def walk(e, grouped):
    for k in e:
        if k.tag == X + "grpSp":
            walk(k, True)
        elif k.tag == X + "sp":
            sp = k.find(X + "spPr")
            x = sp.find(A + "xfrm")
            g = sp.find(A + "prstGeom")
            kind = g.get("prst") if g is not None else "?"
            for f in ("flipH", "flipV"):
                if x is not None and x.get(f) in ("1", "true"): kind += " " + f
            if g is not None:
                for gd in g.iter(A + "gd"): kind += " %s=%s" % (gd.get("name"), gd.get("fmla")[4:])
            ln = sp.find(A + "ln")
            line = fill(ln) + " " + (ln.get("w", "-") if ln is not None else "-")
            text, font = "", "-"
            for r in k.iter(A + "r"):
                text += "".join(t.text or "" for t in r.iter(A + "t"))
                p = r.find(A + "rPr")
                if font == "-" and p is not None:
                    lat = p.find(A + "latin")
                    font = " ".join([p.get("b", "0"), p.get("i", "0"), p.get("sz", "-"), fill(p),
                                     lat.get("typeface") if lat is not None else "-"])
            if xls:
                # What an .xls holds: no adjust values but the rounded corner's, no fonts of texts made here.
                kind = kind.split(" adj")[0]
                out.append("%s%s %s %s %s" % (text, " in group" if grouped else "", kind, fill(sp), line))
            else:
                out.append("%s%s %s %s %s | %s" % (text, " in group" if grouped else "", kind, fill(sp), line, font))
        else:
            walk(k, grouped)
for n in z.namelist():
    if n.startswith("xl/drawings/") and n.endswith(".xml"):
        walk(ET.fromstring(z.read(n)), False)
sys.stdout.buffer.write("\n".join(sorted(out)).encode("utf-8"))
)PY";

// What LibreOffice shows of each file, converted by it to .xlsx (of an .xls: what it holds, unless
// every look is asked for).
std::vector<std::string> LibreOfficeShapes(const std::vector<fs::path>& files, const fs::path& dir,
                                           bool everyLook = false) {
    const fs::path out = dir / "lo";
    const auto conv = qmtest::ConvertWithLibreOffice(files, "xlsx", out);
    std::vector<std::string> shown;
    for (const fs::path& f : files) {
        const fs::path x = qmtest::Converted(f, out, "xlsx");
        EXPECT_TRUE(fs::exists(x)) << conv.describe();
        std::vector<std::string> args = {x.string()};
        if (f.extension() == ".xls" && !everyLook) args.push_back("xls");
        const auto r = qmtest::RunPython(kGroupedShapesScript, args);
        EXPECT_TRUE(r.ok()) << r.describe();
        shown.push_back(r.output);
    }
    return shown;
}

} // namespace

// Both .xlsx fixtures hold the same shapes: one written by hand and LibreOffice's own. Through our
// .xlsx each comes back whole as LibreOffice sees it; through our .xls the group's shapes keep
// their fill and line, and each cut (outlines without an .xls type, adjust values, text fonts)
// is named.
TEST(GroupedShapesOutside, LooksOutlinesAndAdjustValuesThroughEverySave) {
    QM_NEED_READERS(Reader::Python, Reader::LibreOffice);
    qmtest::TempDir dir;
    const std::vector<std::string> cuts = {"工作表“组合”中有图形的形状 .xls 文件没有，按矩形保存",
                                           "工作表“组合”中图形的部分形状调整值未保存",
                                           "工作表“组合”中图形文字的字体未保存"};
    // The shapes' own names: our save names each shape as it makes it.
    const std::vector<std::string> names = {
        "工作表“组合”中的组合图形中 2 个图形的名称未读入（第一个为“Rect”）", "工作表“组合”中的图形名称“Arrow”未读入",
        "工作表“组合”中的图形名称“Callout”未读入", "工作表“组合”中的图形名称“UpCallout”未读入"};
    std::vector<std::string> namesAndCuts = names;
    namesAndCuts.insert(namesAndCuts.end(), cuts.begin(), cuts.end());
    std::vector<fs::path> files;
    for (const char* name : {"grouped_shapes", "lo_grouped_shapes"}) {
        const fs::path xlsx = dir.path() / (std::string("ours_") + name + ".xlsx");
        const fs::path xls = dir.path() / (std::string("ours_xls_") + name + ".xls");
        EXPECT_EQ(SavedWithLosses(GroupFixture(std::string(name) + ".xlsx"), xlsx, xlsFormatXLSX), names) << name;
        EXPECT_EQ(SavedWithLosses(GroupFixture(std::string(name) + ".xlsx"), xls, xlsFormatBIFF8), namesAndCuts)
            << name;
        files.insert(files.end(), {xlsx, xls});
    }
    files.push_back(GroupFixture("grouped_shapes.xlsx"));
    const std::vector<std::string> shown = LibreOfficeShapes(files, dir.path());
    const std::string whole =
        "上 upArrowCallout adj1=20000 adj2=30000 adj3=40000 adj4=60000 D9D9D9 000000 12700 | 1 0 1400 FF0000 Times New "
        "Roman\n"
        "乙 in group ellipse 92D050 7030A0 12700 | 0 1 1200 00AA00 DejaVu Serif\n"
        "标注 wedgeRectCallout adj1=-30000 adj2=80000 FFFF00 C00000 12700 | 1 0 1400 FF0000 Times New Roman\n"
        "甲 in group rect FFC000 0070C0 25400 | 1 0 1400 FF0000 Times New Roman\n"
        "箭头 rightArrow flipH adj1=30000 adj2=70000 00B0F0 002060 12700 | 0 1 1200 00AA00 DejaVu Serif";
    const std::string inXls = "上 rect D9D9D9 000000 12600\n"
                              "乙 in group ellipse 92D050 7030A0 12600\n"
                              "标注 rect FFFF00 C00000 12600\n"
                              "甲 in group rect FFC000 0070C0 25560\n"
                              "箭头 rightArrow flipH 00B0F0 002060 12600";
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[4], whole) << "the fixture as LibreOffice sees it";
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(shown[i], i % 2 ? inXls : whole) << files[i];
}

// LibreOffice's .xls files of the group: one of its own drawing, whose group (a rectangle and an
// ellipse) is read as a group with each shape's fill, line and text font, and one of the .xlsx
// fixture, whose ellipse LibreOffice wrote as a free-form outline, a kind no shape value holds:
// that group is kept as the .xls gave it and named by the .xlsx save. Our .xls of either is what
// LibreOffice sees in its own.
TEST(GroupedShapesOutside, AnotherProgramsXlsGroupsThroughEverySave) {
    QM_NEED_READERS(Reader::Python, Reader::LibreOffice);
    qmtest::TempDir dir;
    struct Case {
        const char* Name;
        std::vector<std::string> XlsxLosses;
        const char* InXlsx; // what our .xlsx shows (to LibreOffice and as its drawing part reads)
    };
    const Case cases[] = {
        {"lo_grouped_shapes_ods",
         {},
         "乙 in group ellipse 92D050 7030A0 12600 | 0 0 1200 00AA00 DejaVu Sans\n"
         "甲 in group rect FFC000 0070C0 25200 | 0 0 1200 FF0000 DejaVu Sans"},
        {"lo_grouped_shapes", {"工作表“组合”的组合图形、控件等其他对象未保存（.xlsx 文件暂不保存这些对象）"}, ""},
    };
    std::vector<fs::path> files;
    for (const Case& c : cases) {
        const fs::path source = GroupFixture(std::string(c.Name) + ".xls");
        const fs::path xlsx = dir.path() / (std::string("ours_") + c.Name + ".xlsx");
        const fs::path xls = dir.path() / (std::string("ours_xls_") + c.Name + ".xls");
        EXPECT_EQ(SavedWithLosses(source, xlsx, xlsFormatXLSX), c.XlsxLosses) << c.Name;
        // Our drawing part as it stands, read with the zip and XML readers (openpyxl shows no shapes).
        const auto direct = qmtest::RunPython(kGroupedShapesScript, {xlsx.string()});
        EXPECT_TRUE(direct.ok()) << direct.describe();
        EXPECT_EQ(direct.output, c.InXlsx) << c.Name;
        EXPECT_EQ(SavedWithLosses(source, xls, xlsFormatBIFF8), std::vector<std::string>{}) << c.Name;
        files.insert(files.end(), {source, xlsx, xls});
    }
    const std::vector<std::string> shown = LibreOfficeShapes(files, dir.path(), true);
    ASSERT_EQ(shown.size(), 3 * std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(shown[3 * i + 1], cases[i].InXlsx) << cases[i].Name;
        EXPECT_EQ(shown[3 * i + 2], shown[3 * i]) << cases[i].Name << ": our .xls as LibreOffice's";
    }
}
