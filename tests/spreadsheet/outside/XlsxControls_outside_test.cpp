// Form controls and grouped shapes of an .xls (LibreOffice made it: make_lo_controls.py) saved as
// .xlsx the way the user saves: openpyxl opens the file, LibreOffice shows the group and every
// control with its cells, and the save names none of them as left out.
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

std::filesystem::path Fixture() { return qmtest::SourceDir() / "tests/spreadsheet/data/drawing/lo_controls.xls"; }

// Each control (its kind and the attributes that tie it to cells) and each group with what it
// holds, from the .ods LibreOffice writes.
const char* kOdsScript = R"PY(
import sys, zipfile
import xml.etree.ElementTree as ET
F = "{urn:oasis:names:tc:opendocument:xmlns:form:1.0}"
D = "{urn:oasis:names:tc:opendocument:xmlns:drawing:1.0}"
root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read("content.xml"))
out = []
for e in root.iter():
    if e.tag.startswith(F) and e.tag[len(F):] in ("checkbox", "listbox", "button", "radio", "combobox"):
        attrs = []
        for a in ("label", "linked-cell", "source-cell-range", "dropdown", "current-state"):
            if e.get(F + a) is not None:
                attrs.append("%s=%s" % (a, e.get(F + a)))
        out.append("%s %s" % (e.tag[len(F):], " ".join(attrs)))
    elif e.tag == D + "g":
        kids = []
        for k in e:
            if k.find(D + "image") is not None:
                kids.append("image")
            else:
                kids.append("text:" + "".join(k.itertext()))
        out.append("group " + ",".join(sorted(kids)))
sys.stdout.buffer.write("\n".join(sorted(out)).encode("utf-8"))
)PY";

} // namespace

TEST(XlsxControlsOutside, ControlsAndGroupsOfAnXlsReachTheXlsx) {
    QM_NEED_READERS(Reader::Openpyxl, Reader::LibreOffice);
    qmtest::TempDir dir;
    auto book = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*book, Fixture().string(), &error), xlsOk) << error;
    const auto xlsx = dir.path() / "controls.xlsx";
    ASSERT_EQ(book->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk) << book->GetLastSaveError();
    EXPECT_TRUE(book->GetSaveLosses().empty()) << book->GetSaveLosses().front();

    const auto py = qmtest::RunPython(R"PY(
import sys, warnings, openpyxl
warnings.simplefilter("ignore")
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(",".join(ws.cell(row=r, column=4).value for r in range(1, 5)))
)PY",
                                      {xlsx.string()});
    ASSERT_TRUE(py.ok()) << py.describe();
    EXPECT_EQ(py.output, "甲,乙,丙,丁\n");

    const auto out = dir.path() / "lo";
    const auto conv = qmtest::ConvertWithLibreOffice({xlsx}, "ods", out);
    const auto ods = qmtest::Converted(xlsx, out, "ods");
    ASSERT_TRUE(std::filesystem::exists(ods)) << conv.describe();
    const auto r = qmtest::RunPython(kOdsScript, {ods.string()});
    ASSERT_TRUE(r.ok()) << r.describe();
    EXPECT_EQ(qmtest::Lines(r.output), (std::vector<std::string>{
                                           "button label=按钮",
                                           "checkbox label=同意 linked-cell=Sheet1.B2 current-state=unknown",
                                           "group image,text:组内文字",
                                           "listbox linked-cell=Sheet1.B3 source-cell-range=Sheet1.D1:Sheet1.D4",
                                           "listbox linked-cell=Sheet1.B4 source-cell-range=Sheet1.D1:Sheet1.D4 "
                                           "dropdown=true",
                                           "radio label=选项 linked-cell=Sheet1.B5",
                                       }))
        << r.output;
}
