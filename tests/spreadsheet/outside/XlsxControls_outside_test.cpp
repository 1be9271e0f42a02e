// Form controls and grouped shapes of an .xls (LibreOffice made it: make_lo_controls.py) saved as
// .xlsx the way the user saves: openpyxl opens the file, LibreOffice shows the group and every
// control with its cells, and the save names none of them as left out.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/formula/XLSExternSheet.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/FormControlsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xlsx_controls_outside_test {

namespace {

using qmtest::Reader;

// Both the first and the third test load this one .xls, so the control lines they expect from it
// are the same.
std::filesystem::path Fixture() { return qmtest::DataFile("drawing/lo_controls.xls"); }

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
    if e.tag.startswith(F) and e.tag[len(F):] in ("checkbox", "listbox", "button", "radio", "combobox",
                                                  "value-range", "frame", "fixed-text", "text", "textarea",
                                                  "formatted-text"):
        attrs = []
        for a in ("label", "linked-cell", "source-cell-range", "dropdown", "current-state", "value", "min-value",
                  "max-value", "step-size", "page-step-size"):
            if e.get(F + a) is not None:
                attrs.append("%s=%s" % (a, e.get(F + a)))
        if e.tag == F + "value-range":
            attrs.append("is=" + e.get(F + "control-implementation", "").split(".")[-1])
        out.append(("%s %s" % (e.tag[len(F):], " ".join(attrs))).rstrip())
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

// One saved .xlsx is checked twice: openpyxl must read the list source cells, and the .ods that
// LibreOffice writes from it must show every control and the group.
TEST(XlsxControlsOutside, ControlsAndGroupsOfAnXlsReachTheXlsx) {
    QM_NEED_READERS(Reader::Openpyxl, Reader::LibreOffice);
    qmtest::TempDir dir;
    auto book = TXLSWorkbook::Create();
    std::string error;
    // Loading reports its reason through error, which is printed only when the assertion fails.
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*book, Fixture().string(), &error), xlsOk) << error;
    const auto xlsx = dir.path() / "controls.xlsx";
    ASSERT_EQ(book->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk) << book->GetLastSaveError();
    // gtest streams the message only on failure, that is only when the list holds at least one
    // loss, so front() never reads an empty vector.
    EXPECT_TRUE(book->GetSaveLosses().empty()) << book->GetSaveLosses().front();

    // Column 4 is D, so rows 1 to 4 are D1:D4, the source range the list boxes name; join raises
    // on an empty cell (None), which shows up as a failed run rather than as a wrong string.
    const auto py = qmtest::RunPython(R"PY(
import sys, warnings, openpyxl
warnings.simplefilter("ignore")
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(",".join(ws.cell(row=r, column=4).value for r in range(1, 5)))
)PY",
                                      {xlsx.string()});
    ASSERT_TRUE(py.ok()) << py.describe();
    // print adds the trailing newline.
    EXPECT_EQ(py.output, "甲,乙,丙,丁\n");

    const auto out = dir.path() / "lo";
    // conv is read only to describe a failure; whether the conversion worked is judged by the .ods
    // file existing.
    const auto conv = qmtest::ConvertWithLibreOffice({xlsx}, "ods", out);
    const auto ods = qmtest::Converted(xlsx, out, "ods");
    ASSERT_TRUE(std::filesystem::exists(ods)) << conv.describe();
    const auto r = qmtest::RunPython(kOdsScript, {ods.string()});
    ASSERT_TRUE(r.ok()) << r.describe();
    // The script sorts its lines, so the expected list is given in sorted order wherever each
    // control sits on the sheet.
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

// The kinds LibreOffice leaves out of its own .xls files, as the model keeps them from another
// program's: a scroll bar linked to a cell of another sheet, a spinner, a group box, a label.
TEST(XlsxControlsOutside, ScrollBarsSpinnersGroupBoxesAndLabelsReachLibreOffice) {
    QM_NEED_READERS(Reader::LibreOffice);
    using namespace qmtest::controls;
    auto book = TXLSWorkbook::Create();
    IXLSWorksheet& s = *book->GetWorksheets().Add();
    // The second sheet's name holds a space, so LibreOffice quotes it in the expected linked cell.
    book->GetWorksheets().Add()->SetName("其它 表");
    // The link below writes entry - 1 as a low and a high byte, so entry must be at least 1; for
    // entry 1 both bytes are 0.
    const int entry = book->ExternSheet().GetSheetRef(2, 2);
    ASSERT_GE(entry, 1);
    const auto link =
        SubBytes(0x000E, {7, 0, 0, 0, 0, 0, 0x3A, uint8_t(entry - 1), uint8_t((entry - 1) >> 8), 4, 0, 2, 0xC0, 0});
    // The expected scroll bar line shows value 3, min 0, max 50, step 2 and page step 5, the
    // numbers that appear in this order in the first sub-record.
    AddControl(s, 17, Obj(17, 1, {Sub(0x000C, {0, 0, 3, 0, 50, 2, 5, 1, 16, 1}), link}));
    // With no link sub-record the spinner's expected line names no linked cell, only value 4, min
    // 1 and max 9.
    AddControl(s, 16, Obj(16, 2, {Sub(0x000C, {0, 0, 4, 1, 9, 1, 1, 0, 16, 1})}));
    // The text given here comes back as the frame's label, and the text of the next control as the
    // fixed-text label.
    AddControl(s, 19, Obj(19, 3, {}), u"分组");
    AddControl(s, 14, Obj(14, 4, {}), u"标签");
    qmtest::TempDir dir;
    const auto xlsx = dir.path() / "kinds.xlsx";
    ASSERT_EQ(book->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk) << book->GetLastSaveError();
    EXPECT_TRUE(book->GetSaveLosses().empty());
    const auto out = dir.path() / "lo";
    const auto conv = qmtest::ConvertWithLibreOffice({xlsx}, "ods", out);
    const auto ods = qmtest::Converted(xlsx, out, "ods");
    ASSERT_TRUE(std::filesystem::exists(ods)) << conv.describe();
    const auto r = qmtest::RunPython(kOdsScript, {ods.string()});
    ASSERT_TRUE(r.ok()) << r.describe();
    EXPECT_EQ(qmtest::Lines(r.output), (std::vector<std::string>{
                                           "fixed-text label=标签",
                                           "frame label=分组",
                                           "value-range linked-cell='其它 表'.C5 value=3 min-value=0 max-value=50 "
                                           "step-size=2 page-step-size=5 is=ScrollBar",
                                           "value-range value=4 min-value=1 max-value=9 is=SpinButton",
                                       }))
        << r.output;
}

// The controls and the group of our .xlsx opened again and saved as .xls: LibreOffice finds each
// control with its cells and the group with its picture and text.
TEST(XlsxControlsOutside, ControlsOfAnXlsxReachTheXls) {
    QM_NEED_READERS(Reader::LibreOffice);
    using namespace qmtest::controls;
    qmtest::TempDir dir;
    std::string error;
    auto lo = TXLSWorkbook::Create();
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*lo, Fixture().string(), &error), xlsOk) << error;
    // The kinds LibreOffice leaves out of its own files, one linked to a cell of another sheet.
    auto kinds = TXLSWorkbook::Create();
    // The same four controls as in the previous test, built in a second workbook so that one
    // LibreOffice run converts both books.
    IXLSWorksheet& s = *kinds->GetWorksheets().Add();
    kinds->GetWorksheets().Add()->SetName("其它 表");
    const int entry = kinds->ExternSheet().GetSheetRef(2, 2);
    ASSERT_GE(entry, 1);
    AddControl(s, 17,
               Obj(17, 1,
                   {Sub(0x000C, {0, 0, 3, 0, 50, 2, 5, 1, 16, 1}),
                    SubBytes(0x000E, {7, 0, 0, 0, 0, 0, 0x3A, uint8_t(entry - 1), uint8_t((entry - 1) >> 8), 4, 0, 2,
                                      0xC0, 0})}));
    AddControl(s, 16, Obj(16, 2, {Sub(0x000C, {0, 0, 4, 1, 9, 1, 1, 0, 16, 1})}));
    AddControl(s, 19, Obj(19, 3, {}), u"分组");
    AddControl(s, 14, Obj(14, 4, {}), u"标签");
    // want[0] belongs to the fixture book and want[1] to the built one, in the order the loop
    // below saves them.
    const std::vector<std::string> want[] = {
        {
            "button label=按钮",
            "checkbox label=同意 linked-cell=Sheet1.B2 current-state=unknown",
            "group image,text:组内文字",
            "listbox linked-cell=Sheet1.B3 source-cell-range=Sheet1.D1:Sheet1.D4",
            "listbox linked-cell=Sheet1.B4 source-cell-range=Sheet1.D1:Sheet1.D4 dropdown=true",
            "radio label=选项 linked-cell=Sheet1.B5",
        },
        {
            "fixed-text label=标签",
            "frame label=分组",
            "value-range linked-cell='其它 表'.C5 value=3 min-value=0 max-value=50 step-size=2 page-step-size=5 "
            "is=ScrollBar",
            "value-range value=4 min-value=1 max-value=9 is=SpinButton",
        }};
    std::vector<std::filesystem::path> files;
    for (const auto& book : {lo, kinds}) {
        // files.size() is 0 and then 1, so the two books get the names c0 and c1 and never
        // overwrite each other's files.
        const auto xlsx = dir.path() / ("c" + std::to_string(files.size()) + ".xlsx");
        const auto xls = dir.path() / ("c" + std::to_string(files.size()) + ".xls");
        ASSERT_EQ(book->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk) << book->GetLastSaveError();
        auto back = TXLSWorkbook::Create();
        // Reading the .xlsx into a fresh workbook before the BIFF8 save means the .xls carries
        // only what the .xlsx reader rebuilt.
        ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*back, xlsx.string(), &error), xlsOk) << error;
        ASSERT_EQ(back->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << back->GetLastSaveError();
        files.push_back(xls);
    }
    const auto out = dir.path() / "lo";
    // All files go through one LibreOffice start; Converted then finds each result from its own
    // source path.
    const auto conv = qmtest::ConvertWithLibreOffice(files, "ods", out);
    for (size_t i = 0; i < files.size(); ++i) {
        const auto ods = qmtest::Converted(files[i], out, "ods");
        ASSERT_TRUE(std::filesystem::exists(ods)) << conv.describe();
        const auto r = qmtest::RunPython(kOdsScript, {ods.string()});
        ASSERT_TRUE(r.ok()) << r.describe();
        EXPECT_EQ(qmtest::Lines(r.output), want[i]) << r.output;
    }
}

// Every control kind the model holds, made as the .xlsx reader makes them: saved as .xlsx, opened
// and saved as .xlsx again and as .xls, LibreOffice finds each with its cells in both files.
TEST(XlsxControlsOutside, EveryControlKindReachesTheXlsxAndTheXls) {
    QM_NEED_READERS(Reader::LibreOffice);
    using K = XLSControlKind;
    // Cases without a cell link or a source range leave Link and Range empty, and their expected
    // lines name none.
    struct Case {
        K Kind;
        std::u16string Text;
        std::string Link, Range;
        std::string Want; // as LibreOffice shows it
    };
    const std::vector<Case> cases = {
        {K::Button, u"按钮", "", "", "button label=按钮"},
        {K::CheckBox, u"勾选", "$F$2", "", "checkbox label=勾选 linked-cell=Sheet1.F2 current-state=unknown"},
        {K::OptionButton, u"选项", "$F$3", "", "radio label=选项 linked-cell=Sheet1.F3"},
        {K::EditBox, u"", "", "", "text"},
        {K::Label, u"标签", "", "", "fixed-text label=标签"},
        {K::GroupBox, u"分组", "", "", "frame label=分组"},
        {K::Spinner, u"", "$F$4", "",
         "value-range linked-cell=Sheet1.F4 value=3 min-value=1 max-value=9 is=SpinButton"},
        {K::ScrollBar, u"", "$F$5", "",
         "value-range linked-cell=Sheet1.F5 value=3 min-value=1 max-value=9 is=ScrollBar"},
        {K::ListBox, u"", "$F$6", "$A$1:$A$4", "listbox linked-cell=Sheet1.F6 source-cell-range=Sheet1.A1:Sheet1.A4"},
        {K::ComboBox, u"", "$F$7", "$A$1:$A$4",
         "listbox linked-cell=Sheet1.F7 source-cell-range=Sheet1.A1:Sheet1.A4 dropdown=true"},
    };
    // The table holds the class: each kind but None once.
    for (int k = 1; k <= int(K::ComboBox); ++k)
        EXPECT_EQ(std::count_if(cases.begin(), cases.end(), [&](const Case& c) { return int(c.Kind) == k; }), 1) << k;
    // first holds the .xlsx bytes; the block below ends the first workbook, so only these bytes
    // carry the controls on.
    std::string first, error;
    {
        auto book = TXLSWorkbook::Create();
        IXLSWorksheet& s = *book->GetWorksheets().Add();
        // Cells A1 to A4 get "a" to "d", the range that the list box and the combo box name.
        for (int r = 0; r < 4; ++r) s.SetCellValue(r, 0, std::string(1, char('a' + r)));
        int32_t row = 1;
        for (const Case& x : cases) {
            // With row starting at 1 and rising by 3, the ten anchors start at rows 1, 4, ..., 28
            // and each spans one row, so no two of them overlap.
            XLSShapeAnchor a{XLSPlacement::MoveOnly, 1, row, 3, row + 1};
            qm::xls::XLSFormControl c;
            c.Kind = x.Kind;
            c.Anchor = a;
            c.Text = x.Text;
            c.Link = x.Link;
            c.Range = x.Range;
            // Every kind gets Val 3, Min 1 and Max 9, but only the spinner and scroll bar lines
            // expect them back.
            c.Val = 3, c.Min = 1, c.Max = 9;
            // The Want text names the case that failed.
            ASSERT_NE(s.Drawing().AddFormControl(c), nullptr) << x.Want;
            row += 3;
        }
        // Success is 1 here, unlike SaveAsFormat, which is compared to xlsOk.
        ASSERT_EQ(qm::xls::SaveXLSXToBytes(*book, first, {}, &error), 1) << error;
    }
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(qm::xls::LoadXLSXFromBytes(*back, first, &error), 1) << error;
    // Empty load losses mean the reader took every control back without naming anything it
    // dropped.
    EXPECT_TRUE(back->GetLoadLosses().empty());
    qmtest::TempDir dir;
    const std::vector<std::filesystem::path> files = {dir.path() / "again.xlsx", dir.path() / "saved.xls"};
    // Both saves come from the same reloaded book, and each must report no losses.
    ASSERT_EQ(back->SaveAsFormat(files[0].string(), xlsFormatXLSX), xlsOk) << back->GetLastSaveError();
    EXPECT_TRUE(back->GetSaveLosses().empty());
    ASSERT_EQ(back->SaveAsFormat(files[1].string(), xlsFormatBIFF8), xlsOk) << back->GetLastSaveError();
    EXPECT_TRUE(back->GetSaveLosses().empty());
    std::vector<std::string> want;
    for (const Case& x : cases) want.push_back(x.Want);
    // Sorted to match the script's sorted output.
    std::sort(want.begin(), want.end());
    const auto out = dir.path() / "lo";
    const auto conv = qmtest::ConvertWithLibreOffice(files, "ods", out);
    // The .xlsx and the .xls are held to the same expected list.
    for (const auto& f : files) {
        const auto ods = qmtest::Converted(f, out, "ods");
        ASSERT_TRUE(std::filesystem::exists(ods)) << conv.describe();
        const auto r = qmtest::RunPython(kOdsScript, {ods.string()});
        ASSERT_TRUE(r.ok()) << r.describe();
        // The file name tells which of the two saves differs.
        EXPECT_EQ(qmtest::Lines(r.output), want) << f.filename() << "\n" << r.output;
    }
}

} // namespace xlsx_controls_outside_test
