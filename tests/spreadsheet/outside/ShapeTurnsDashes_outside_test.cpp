// Turned shapes and dashed lines judged by other programs: every dash openpyxl's schema classes
// allow, and a turn on each kind of shape we write (drawn shapes, a connector line, a text box, a
// picture, a group and its shape, picture and group), opened from another writer's .xlsx and
// saved by us to .xlsx and .xls. openpyxl's classes read our drawing part back with each turn and
// dash; LibreOffice sees in our .xlsx and .xls what it sees in the source.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/ShapeTurnsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qmtest::Reader;
namespace fs = std::filesystem;

// The preset dashes openpyxl's schema classes allow, a line each.
const char* kDashValuesScript = R"PY(
from openpyxl.drawing.line import LineProperties
print("\n".join(sorted(v for v in LineProperties.prstDash.values if v)))
)PY";

// Each shape of the drawing parts in document order, a line each, groups' children indented:
// its element (a connector as a shape), turn (in 60000ths of a degree, brought into one turn) and
// dash, each element read by openpyxl's schema classes. With "lo", turns in whole degrees
// (LibreOffice keeps hundredths and rounds them its own way); with "box" too, a top-level
// shape's size in whole millimetres.
const char* kTurnsScript = R"PY(
import sys, zipfile, xml.etree.ElementTree as ET
from openpyxl.drawing.connector import Shape, ConnectorShape
from openpyxl.drawing.picture import PictureFrame
from openpyxl.drawing.graphic import GroupShapeProperties
X = "{http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing}"
lo = "lo" in sys.argv[2:]
box = "box" in sys.argv[2:]
out = []
def turn(xfrm):
    t = (xfrm.rot or 0) % 21600000 if xfrm is not None else 0
    return round(t / 60000) % 360 if lo else t
def walk(e, depth):
    for k in e:
        tag = k.tag[len(X):] if k.tag.startswith(X) else None
        pad = "  " * depth
        if tag == "grpSp":
            p = GroupShapeProperties.from_tree(k.find(X + "grpSpPr"))
            out.append("%sgrpSp %d" % (pad, turn(p.xfrm)))
            walk(k, depth + 1)
        elif tag in ("sp", "cxnSp", "pic"):
            o = {"sp": Shape, "cxnSp": ConnectorShape, "pic": PictureFrame}[tag].from_tree(k)
            ln = o.spPr.ln
            dash = (ln.prstDash or "solid") if ln is not None else "solid"
            ext = o.spPr.xfrm.ext
            size = " %dx%d" % (round(ext.cx / 36000), round(ext.cy / 36000)) if box and depth == 0 else ""
            name = "pic" if tag == "pic" else "sp"
            out.append("%s%s %d %s%s" % (pad, name, turn(o.spPr.xfrm), dash if tag != "pic" else "-", size))
        elif tag in ("twoCellAnchor", "oneCellAnchor", "absoluteAnchor"):
            walk(k, depth)
z = zipfile.ZipFile(sys.argv[1])
for n in sorted(z.namelist()):
    if n.startswith("xl/drawings/") and n.endswith(".xml"):
        walk(ET.fromstring(z.read(n)), 0)
sys.stdout.buffer.write("\n".join(out).encode("utf-8"))
)PY";

std::vector<std::string> DashLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

// mode: empty, "lo" or "lo box" (see the script).
std::string DrawnTurnsOf(const fs::path& xlsx, const std::string& mode = {}) {
    std::vector<std::string> args = {xlsx.string()};
    if (!mode.empty()) args.emplace_back(mode.substr(0, 2));
    if (mode.size() > 2) args.emplace_back("box");
    const auto r = qmtest::RunPython(kTurnsScript, args);
    EXPECT_TRUE(r.ok()) << r.describe();
    return r.output;
}

std::vector<std::string> TurnsSavedWithLosses(const fs::path& file, const fs::path& target, int format) {
    auto wb = TXLSWorkbook::Create();
    std::string error;
    EXPECT_EQ(qm::xls::LoadWorkbookFromFile(*wb, file.string(), &error), 1) << error;
    EXPECT_EQ(wb->SaveAsFormat(target.string(), format), xlsOk) << target;
    return wb->GetSaveLosses();
}

} // namespace

TEST(ShapeTurnsDashesOutside, EveryDashAndEveryKindTurnedThroughOurXlsxAndXls) {
    QM_NEED_READERS(Reader::Openpyxl, Reader::LibreOffice);
    const auto values = qmtest::RunPython(kDashValuesScript);
    ASSERT_TRUE(values.ok()) << values.describe();
    const std::vector<std::string> dashes = DashLines(values.output);
    // The schema's list is the class: our model holds each of them.
    ASSERT_EQ(dashes.size(), size_t(kLineDashCount)) << values.output;
    qmtest::TempDir dir;
    const fs::path source = dir.path() / "source.xlsx";
    ASSERT_TRUE(qmtest::turns::WriteTurnsXlsx(source, dashes));
    const fs::path xlsx = dir.path() / "ours.xlsx", xls = dir.path() / "ours_xls.xls";
    EXPECT_EQ(TurnsSavedWithLosses(source, xlsx, xlsFormatXLSX), std::vector<std::string>{});
    EXPECT_EQ(TurnsSavedWithLosses(source, xls, xlsFormatBIFF8), std::vector<std::string>{});
    const fs::path fromXls = dir.path() / "ours_from_xls.xlsx";
    EXPECT_EQ(TurnsSavedWithLosses(xls, fromXls, xlsFormatXLSX), std::vector<std::string>{});

    // openpyxl reads each turn and dash from our .xlsx, also of the .xls we read back.
    std::string want;
    for (size_t i = 0; i < dashes.size(); ++i)
        want += "sp " + std::to_string(qmtest::turns::DashTurn(i)) + " " + dashes[i] + "\n";
    want += "sp 16200000 sysDot\n"
            "pic 2400000 -\n"
            "grpSp 1800000\n"
            "  sp 600000 lgDash\n"
            "  pic 12000000 -\n"
            "  grpSp 16200000\n"
            "    sp 300000 dashDot\n"
            "sp 0 solid";
    EXPECT_EQ(DrawnTurnsOf(xlsx), want);
    EXPECT_EQ(DrawnTurnsOf(fromXls), want);

    // LibreOffice shows in our .xlsx and .xls the turns and dashes it shows in the source (a
    // group's turn given to its children), and the same sizes in both of ours.
    const fs::path lo = dir.path() / "lo";
    const auto conv = qmtest::ConvertWithLibreOffice({source, xlsx, xls}, "xlsx", lo);
    const std::string seen = DrawnTurnsOf(qmtest::Converted(source, lo, "xlsx"), "lo");
    ASSERT_NE(seen, "") << conv.describe();
    for (const char* turned : {"sp 327 sysDot", "sp 270 sysDot", "pic 40 -", "  sp 40 lgDash"})
        EXPECT_NE(seen.find(turned), std::string::npos) << seen;
    EXPECT_EQ(DrawnTurnsOf(qmtest::Converted(xlsx, lo, "xlsx"), "lo"), seen);
    EXPECT_EQ(DrawnTurnsOf(qmtest::Converted(xls, lo, "xlsx"), "lo"), seen);
    EXPECT_EQ(DrawnTurnsOf(qmtest::Converted(xls, lo, "xlsx"), "lo box"),
              DrawnTurnsOf(qmtest::Converted(xlsx, lo, "xlsx"), "lo box"));

    // LibreOffice's own .xls of the source, read by us and saved as .xlsx: each drawn shape alone
    // keeps the turn (to the degree: LibreOffice rounds its .xls angles its own way) and dash
    // LibreOffice wrote. (Its groups hold shapes of kinds we keep only in an .xls; named.)
    const fs::path theirs = dir.path() / "theirs";
    const auto back = qmtest::ConvertWithLibreOffice({source}, "xls", theirs);
    const fs::path theirsXlsx = dir.path() / "ours_from_theirs.xlsx";
    TurnsSavedWithLosses(qmtest::Converted(source, theirs, "xls"), theirsXlsx, xlsFormatXLSX);
    const std::string got = DrawnTurnsOf(theirsXlsx, "lo");
    const auto near = [&](const std::string& dash, long long degrees) {
        for (long long d : {degrees - 1, degrees, degrees + 1})
            if (got.find("sp " + std::to_string((d + 360) % 360) + " " + dash + "\n") != std::string::npos) return true;
        return false;
    };
    for (size_t i = 0; i < dashes.size(); ++i) {
        if (i == 1) continue; // the line: LibreOffice turns its ends instead
        EXPECT_TRUE(near(dashes[i], std::llround(qmtest::turns::DashTurn(i) / 60000.0))) << dashes[i] << "\n"
                                                                                         << got << back.describe();
    }
    EXPECT_TRUE(near("sysDot", 270)) << got;
    EXPECT_NE(got.find("pic 40 -"), std::string::npos) << got;
}
