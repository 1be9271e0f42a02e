// What a form control holds beyond its cells: its name, whether it is greyed, whether it comes out
// on paper, a list's several selections and a drop-down that stays open. Kept through .xlsx to
// .xlsx and to .xls, as LibreOffice shows each control of our files.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/ooxml/XLSXControls.h"
#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "platform/core/TextCodec.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using qmtest::Reader;
using K = XLSControlKind;
using Drop = qm::xls::XLSControlValue::DropStyle;

// Each control as LibreOffice's .ods gives it: kind, name, greyed, printed, list kind and chosen items.
const char* kStatesOds = R"PY(
import sys, zipfile
import xml.etree.ElementTree as ET
F = "{urn:oasis:names:tc:opendocument:xmlns:form:1.0}"
root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read("content.xml"))
out = []
for e in root.iter():
    if not e.tag.startswith(F) or e.tag[len(F):] not in ("checkbox", "listbox", "button", "combobox"):
        continue
    line = [e.tag[len(F):], "name=" + e.get(F + "name", "")]
    for a in ("disabled", "printable", "dropdown", "multiple"):
        if e.get(F + a) is not None:
            line.append("%s=%s" % (a, e.get(F + a)))
    chosen = [o.get(F + "label", "?") for o in e.iter(F + "option") if o.get(F + "current-selected") == "true"]
    if chosen:
        line.append("chosen=" + ",".join(chosen))
    out.append(" ".join(line))
sys.stdout.buffer.write("\n".join(sorted(out)).encode("utf-8"))
)PY";

struct StateCase {
    K Kind;
    std::string Name;
    bool Disabled = false, Printed = true;
    int SelType = 0;
    std::vector<int> MultiSel;
    Drop DropStyle = Drop::Folded;
};

// Every state the model gives a control, on the kinds that show it.
const std::vector<StateCase>& StateCases() {
    static const std::vector<StateCase> cases = {
        {K::CheckBox, "勾选 甲", true, true, 0, {}, Drop::Folded},
        {K::Button, "不打印的按钮", false, false, 0, {}, Drop::Folded},
        {K::ListBox, "多选列表", false, true, 1, {1, 3}, Drop::Folded},
        {K::ListBox, "扩展列表", true, false, 2, {2}, Drop::Folded},
        {K::ComboBox, "常开下拉", false, true, 0, {}, Drop::Open},
        {K::ComboBox, "可输入下拉", false, true, 0, {}, Drop::Editable},
    };
    return cases;
}

std::shared_ptr<TXLSWorkbook> StatesBook() {
    auto book = TXLSWorkbook::Create();
    IXLSWorksheet& s = *book->GetWorksheets().Add();
    for (int r = 0; r < 4; ++r) s.SetCellValue(r, 0, std::string(1, char('a' + r)));
    int32_t row = 1;
    for (const StateCase& x : StateCases()) {
        qm::xls::XLSFormControl c;
        c.Kind = x.Kind;
        c.Anchor = XLSShapeAnchor{XLSPlacement::MoveOnly, 1, row, 3, row + 2};
        c.Name = x.Name;
        c.Disabled = x.Disabled;
        c.Printed = x.Printed;
        c.SelType = x.SelType;
        c.MultiSel = x.MultiSel;
        c.Drop = x.DropStyle;
        if (x.Kind == K::CheckBox || x.Kind == K::Button) c.Text = u"文字";
        if (x.Kind == K::ListBox || x.Kind == K::ComboBox) c.Range = "$A$1:$A$4", c.Link = "$F$" + std::to_string(row);
        EXPECT_NE(s.Drawing().AddFormControl(c), nullptr) << x.Name;
        row += 4;
    }
    return book;
}

// What our reader finds again: one line per control.
std::vector<std::string> ControlStates(TXLSWorkbook& book) {
    std::vector<std::string> out;
    for (const qm::xls::XLSFormControl& c : qm::xls::xlsxout::FormControlsOf(*book.GetWorksheets().RawItem(1))) {
        std::string sel;
        for (int i : c.MultiSel) sel += std::to_string(i) + ",";
        out.push_back(c.Name + " " + std::to_string(c.Disabled) + std::to_string(c.Printed) +
                      std::to_string(c.SelType) + " " + sel + " " + std::to_string(int(c.Drop)));
    }
    return out;
}

} // namespace

TEST(ControlStatesOutside, NameGreyedPrintedSelectionsAndDropStyleReachBothFormats) {
    QM_NEED_READERS(Reader::LibreOffice);
    auto book = StatesBook();
    const std::vector<std::string> want = ControlStates(*book);
    ASSERT_EQ(want.size(), StateCases().size());
    qmtest::TempDir dir;
    std::string error;
    // .xlsx to .xlsx: every state.
    const auto first = dir.path() / "first.xlsx";
    ASSERT_EQ(book->SaveAsFormat(first.string(), xlsFormatXLSX), xlsOk) << book->GetLastSaveError();
    EXPECT_TRUE(book->GetSaveLosses().empty());
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*back, first.string(), &error), xlsOk) << error;
    EXPECT_TRUE(back->GetLoadLosses().empty()) << back->GetLoadLosses().front();
    EXPECT_EQ(ControlStates(*back), want);
    // .xls: everything, as our reader and LibreOffice find it.
    const auto xls = dir.path() / "saved.xls";
    ASSERT_EQ(book->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << book->GetLastSaveError();
    EXPECT_TRUE(book->GetSaveLosses().empty()) << book->GetSaveLosses().front();
    auto fromXls = TXLSWorkbook::Create();
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*fromXls, xls.string(), &error), xlsOk) << error;
    EXPECT_EQ(ControlStates(*fromXls), want);
    const auto out = dir.path() / "lo";
    const auto conv = qmtest::ConvertWithLibreOffice({xls, first}, "ods", out);
    const auto ods = qmtest::Converted(xls, out, "ods");
    ASSERT_TRUE(std::filesystem::exists(ods)) << conv.describe();
    const auto r = qmtest::RunPython(kStatesOds, {ods.string()});
    ASSERT_TRUE(r.ok()) << r.describe();
    // LibreOffice shows no greyed state or chosen items of a sheet's controls, and leaves an .xls
    // drop-down that stays open out.
    EXPECT_EQ(qmtest::Lines(r.output), (std::vector<std::string>{
                                           "button name=不打印的按钮 printable=false",
                                           "checkbox name=勾选 甲",
                                           "combobox name=可输入下拉 dropdown=true",
                                           "listbox name=多选列表 multiple=true",
                                           "listbox name=扩展列表 printable=false multiple=true",
                                       }))
        << r.output;
    // Its .xlsx filter makes every drop-down a list that drops down.
    const auto odsOfXlsx = qmtest::Converted(first, out, "ods");
    ASSERT_TRUE(std::filesystem::exists(odsOfXlsx)) << conv.describe();
    const auto x = qmtest::RunPython(kStatesOds, {odsOfXlsx.string()});
    ASSERT_TRUE(x.ok()) << x.describe();
    EXPECT_EQ(qmtest::Lines(x.output), (std::vector<std::string>{
                                           "button name=不打印的按钮 printable=false",
                                           "checkbox name=勾选 甲",
                                           "listbox name=可输入下拉 dropdown=true",
                                           "listbox name=多选列表 multiple=true",
                                           "listbox name=常开下拉 dropdown=true",
                                           "listbox name=扩展列表 printable=false multiple=true",
                                       }))
        << x.output;
}

// A name longer than an .xls holds (255 characters): whole in the .xlsx, cut and named in the .xls,
// as LibreOffice shows its control.
TEST(ControlStatesOutside, ANameTooLongForTheXlsIsCutThereAndNamed) {
    QM_NEED_READERS(Reader::LibreOffice);
    auto book = TXLSWorkbook::Create();
    qm::xls::XLSFormControl c;
    c.Kind = K::CheckBox;
    c.Anchor = XLSShapeAnchor{XLSPlacement::MoveOnly, 1, 1, 3, 3};
    for (int i = 0; i < 300; ++i) c.Name += i % 10 == 0 ? "名" : "x";
    c.Text = u"文字";
    ASSERT_NE(book->GetWorksheets().Add()->Drawing().AddFormControl(c), nullptr);
    qmtest::TempDir dir;
    const auto xlsx = dir.path() / "long.xlsx", xls = dir.path() / "long.xls";
    ASSERT_EQ(book->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk) << book->GetLastSaveError();
    EXPECT_TRUE(book->GetSaveLosses().empty()) << book->GetSaveLosses().front();
    ASSERT_EQ(book->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << book->GetLastSaveError();
    EXPECT_EQ(book->GetSaveLosses(),
              std::vector<std::string>{"工作表“Sheet1”中控件名称超过 255 个字符，超出部分未保存到 .xls 文件"});
    // The .xlsx names it whole in the sheet's list of controls (LibreOffice shows 255 characters
    // of any name).
    const auto x = qmtest::RunPython(R"PY(
import sys, zipfile, re
sheet = zipfile.ZipFile(sys.argv[1]).read("xl/worksheets/sheet1.xml").decode("utf-8")
sys.stdout.write(",".join(re.findall(r'<control [^>]*name="([^"]*)"', sheet)))
)PY",
                                     {xlsx.string()});
    ASSERT_TRUE(x.ok()) << x.describe();
    EXPECT_EQ(x.output, c.Name);
    const auto out = dir.path() / "lo";
    const auto conv = qmtest::ConvertWithLibreOffice({xls}, "ods", out);
    const auto ods = qmtest::Converted(xls, out, "ods");
    ASSERT_TRUE(std::filesystem::exists(ods)) << conv.describe();
    const auto r = qmtest::RunPython(kStatesOds, {ods.string()});
    ASSERT_TRUE(r.ok()) << r.describe();
    EXPECT_EQ(r.output, "checkbox name=" + qm::Utf16ToUtf8(qm::Utf8ToUtf16(c.Name).substr(0, 255)));
}
