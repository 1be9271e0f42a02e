// Form controls in the files the user saves: openpyxl opens the .xlsx, and LibreOffice opens both
// the .xlsx and the .xls with every control, their macros (whose names it reads as it writes them)
// and what the .xls can hold of their captions.
#include "platform/core/TextCodec.h"
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/ControlValuesFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace control_macros_outside_test {

namespace {

using qmtest::Reader;

// Each control of the .ods LibreOffice writes: its kind and label. (It shows no script for a
// macro its document lacks, nor for the one of its own .xls files.)
const char* kOdsScript = R"PY(
import sys, zipfile
import xml.etree.ElementTree as ET
F = "{urn:oasis:names:tc:opendocument:xmlns:form:1.0}"
root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read("content.xml"))
out = []
for e in root.iter():
    if e.tag.startswith(F) and e.tag[len(F):] in ("button", "checkbox"):
        out.append("%s %s" % (e.tag[len(F):], e.get(F + "label")))
sys.stdout.buffer.write("\n".join(sorted(out)).encode("utf-8"))
)PY";

} // namespace

// A button and a check box given macros in an .xlsx, read by the user and saved as .xls, then that
// .xls opened and saved as .xlsx again.
TEST(ControlMacrosOutside, OpenpyxlAndLibreOfficeOpenTheFiles) {
    QM_NEED_READERS(Reader::Openpyxl, Reader::LibreOffice);
    qmtest::TempDir dir;
    std::string error;
    std::string first;
    {
        auto book = TXLSWorkbook::Create();
        IXLSWorksheet& s = *book->GetWorksheets().Add();
        s.SetCellValue(0, 0, 1.0);
        qmtest::controls::AddControls(s, {{XLSControlKind::Button, u"运行", "Button1_Click", "", ""},
                                          {XLSControlKind::CheckBox, u"勾选", "Module1.Toggle", "", ""}});
        ASSERT_EQ(qm::xls::SaveXLSXToBytes(*book, first, {}, &error), 1) << error;
    }
    auto book = TXLSWorkbook::Create();
    ASSERT_EQ(qm::xls::LoadXLSXFromBytes(*book, first, &error), 1) << error;
    const auto xls = dir.path() / "macros.xls";
    ASSERT_EQ(book->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << book->GetLastSaveError();
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*back, xls.string(), &error), xlsOk) << error;
    const auto xlsx = dir.path() / "macros.xlsx";
    ASSERT_EQ(back->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk) << back->GetLastSaveError();
    EXPECT_TRUE(back->GetSaveLosses().empty());

    const auto py = qmtest::RunPython(R"PY(
import sys, warnings, openpyxl
warnings.simplefilter("ignore")
print(openpyxl.load_workbook(sys.argv[1]).worksheets[0]["A1"].value)
)PY",
                                      {xlsx.string()});
    ASSERT_TRUE(py.ok()) << py.describe();
    EXPECT_EQ(py.output, "1\n");

    const auto out = dir.path() / "lo";
    const auto conv = qmtest::ConvertWithLibreOffice({xls, xlsx}, "ods", out);
    for (const auto& file : {xls, xlsx}) {
        const auto ods = qmtest::Converted(file, out, "ods");
        ASSERT_TRUE(std::filesystem::exists(ods)) << conv.describe();
        const auto r = qmtest::RunPython(kOdsScript, {ods.string()});
        ASSERT_TRUE(r.ok()) << r.describe();
        EXPECT_EQ(qmtest::Lines(r.output), (std::vector<std::string>{"button 运行", "checkbox 勾选"})) << file;
    }
}

// A caption past 255 characters and a check box linked beyond the .xls grid: the .xlsx keeps both,
// the .xls the caption's first 255 characters and no check box.
TEST(ControlMacrosOutside, LibreOfficeSeesWhatEachFormatHolds) {
    QM_NEED_READERS(Reader::LibreOffice);
    qmtest::TempDir dir;
    std::string error;
    auto book = TXLSWorkbook::Create();
    ASSERT_EQ(qm::xls::LoadXLSXFromBytes(*book, qmtest::controls::WideControlsXlsx(), &error), 1) << error;
    // Names of their own: LibreOffice converts each to a file named by its stem.
    const auto xlsx = dir.path() / "wide.xlsx", xls = dir.path() / "cut.xls";
    ASSERT_EQ(book->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk) << book->GetLastSaveError();
    ASSERT_EQ(book->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << book->GetLastSaveError();

    const auto out = dir.path() / "lo";
    const auto conv = qmtest::ConvertWithLibreOffice({xls, xlsx}, "ods", out);
    const std::string caption = qm::Utf16ToUtf8(std::u16string(300, u'按'));
    const std::string cut = qm::Utf16ToUtf8(std::u16string(255, u'按'));
    for (const auto& [file, want] : {std::pair{xlsx, std::vector<std::string>{"button " + caption, "checkbox 勾选"}},
                                     std::pair{xls, std::vector<std::string>{"button " + cut}}}) {
        const auto ods = qmtest::Converted(file, out, "ods");
        ASSERT_TRUE(std::filesystem::exists(ods)) << conv.describe();
        const auto r = qmtest::RunPython(kOdsScript, {ods.string()});
        ASSERT_TRUE(r.ok()) << r.describe();
        EXPECT_EQ(qmtest::Lines(r.output), want) << file;
    }
}

} // namespace control_macros_outside_test
