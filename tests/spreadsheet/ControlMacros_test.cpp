// Macros assigned to form controls, pictures and drawn shapes, carried by name: an .xlsx's
// FmlaMacro/fmlaMacro or macro attribute becomes a macro NAME record of the .xls and the object's
// OBJ formula naming it, and comes back from there; the OBJ follows its name when the names are
// numbered again; another workbook's macro stays named among the losses.
#include "platform/core/TextCodec.h"
#include "spreadsheet/formats/XLSSaveLosses.h"
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/biff/XLSKeptTable.h"
#include "spreadsheet/formats/ooxml/XLSXControls.h"
#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSNames.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/TempDir.h"
#include "tests/spreadsheet/ControlValuesFixture.h"
#include "tests/spreadsheet/XlsRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace control_macros_test {

namespace {

std::string FileBytes(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::string Part(const std::string& xlsx, const std::string& name) {
    std::string out;
    EXPECT_TRUE(qm::xls::ZipReader(xlsx).Read(name, out)) << name;
    return out;
}

// The package with one part's text replaced.
std::string WithPart(const std::string& xlsx, const std::string& part, const std::string& text) {
    const qm::xls::ZipReader in(xlsx);
    qm::xls::MemorySink sink;
    qm::xls::ZipWriter out(sink);
    for (size_t i = 0; i < in.Count(); ++i) {
        const std::string name = in.Entry(i).Name;
        if (name.back() == '/') continue;
        out.BeginEntry(name);
        out.Write(name == part ? text : in.Read(i));
        out.EndEntry();
    }
    out.Finish();
    return sink.Bytes;
}

std::string Replaced(std::string s, const std::string& from, const std::string& to) {
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

// Kind, caption and macro of each control, as every writer sees them.
std::vector<std::string> Macros(TXLSWorkbook& book) {
    std::vector<std::string> out;
    for (const qm::xls::XLSFormControl& c : qm::xls::xlsxout::FormControlsOf(*book.GetWorksheets().RawItem(1)))
        out.push_back(qmtest::controls::KindNumber(c.Kind) + " " + qm::Utf16ToUtf8(c.Text) + " " + c.Macro +
                      (c.MacroElsewhere ? " elsewhere" : ""));
    return out;
}

// The .xlsx our writer makes of a sheet holding a button, a check box and a second button that
// runs the first one's macro (its name in other letter case), with a defined name beside them.
std::string MacroXlsx() {
    auto book = TXLSWorkbook::Create();
    IXLSWorksheet& s = *book->GetWorksheets().Add();
    s.SetCellValue(0, 0, 2.0);
    EXPECT_GT(book->Names().Add("Rate", "=Sheet1!$A$1", true), 0);
    qmtest::controls::AddControls(s, {{XLSControlKind::Button, u"运行", "Button1_Click", "", ""},
                                      {XLSControlKind::CheckBox, u"勾选", "Module1.Toggle", "", ""},
                                      {XLSControlKind::Button, u"再运行", "button1_click", "", ""}});
    std::string xlsx, error;
    EXPECT_EQ(qm::xls::SaveXLSXToBytes(*book, xlsx, {}, &error), 1) << error;
    return xlsx;
}

const std::vector<std::string> kWant = {"7 运行 Button1_Click", "11 勾选 Module1.Toggle", "7 再运行 button1_click"};
// In an .xls both buttons run the one macro NAME, spelt as the first gave it.
const std::vector<std::string> kWantXls = {"7 运行 Button1_Click", "11 勾选 Module1.Toggle", "7 再运行 Button1_Click"};

} // namespace

TEST(ControlMacros, XlsxMacrosReachTheXlsAndComeBack) {
    const std::string xlsx = MacroXlsx();
    const std::string vml = Part(xlsx, "xl/drawings/vmlDrawing1.vml");
    EXPECT_NE(vml.find("<x:FmlaMacro>[0]!Button1_Click</x:FmlaMacro>"), std::string::npos) << vml;
    EXPECT_NE(vml.find("<x:FmlaMacro>[0]!Module1.Toggle</x:FmlaMacro>"), std::string::npos) << vml;
    EXPECT_NE(Part(xlsx, "xl/ctrlProps/ctrlProp1026.xml").find("fmlaMacro=\"[0]!Module1.Toggle\""), std::string::npos);

    // The user opens it and saves an .xls: one macro NAME for both buttons (names ignore case),
    // after the defined name, and each control's OBJ names its record.
    auto book = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadXLSXFromBytes(*book, xlsx, &error), 1) << error;
    EXPECT_EQ(book->GetLoadLosses(), std::vector<std::string>{});
    EXPECT_EQ(Macros(*book), kWant);
    EXPECT_TRUE(qm::xls::PlannedSaveLosses(*book, xlsFormatBIFF8).empty());
    const auto names = qmtest::OnlyId(qmtest::Substream(*book, 0), 0x0018);
    ASSERT_EQ(names.size(), 3u);
    // Options (a VBA procedure), no formula, the name in UTF-16.
    EXPECT_EQ(names[1].Hex(), "18 00 29 00 0C 00 00 0D 00 00 00 00 00 00 00 00 00 00 01 42 00 75 00 74 00 74 00 6F "
                              "00 6E 00 31 00 5F 00 43 00 6C 00 69 00 63 00 6B 00");
    EXPECT_EQ(names[2].U16(0), 0x000C);
    // The workbook as a whole is external-sheet entry 1 (entry 0 is the defined name's sheet).
    const auto xti = qmtest::OnlyId(qmtest::Substream(*book, 0), 0x0017);
    ASSERT_EQ(xti.size(), 1u);
    EXPECT_EQ(xti[0].Hex(), "17 00 0E 00 02 00 00 00 00 00 00 00 00 00 FE FF FE FF");
    const auto objs = qmtest::OnlyId(qmtest::Substream(*book, 1), 0x005D);
    ASSERT_EQ(objs.size(), 3u);
    // The macro's sub-record: its formula is the external name of entry 1, record 2, 3 and 2 again.
    const std::string macro2 = "04 00 0E 00 07 00 00 00 00 00 39 01 00 02 00 00 00 00";
    EXPECT_NE(objs[0].Hex().find(macro2), std::string::npos) << objs[0].Hex();
    EXPECT_NE(objs[1].Hex().find("04 00 0E 00 07 00 00 00 00 00 39 01 00 03 00 00 00 00"), std::string::npos)
        << objs[1].Hex();
    EXPECT_NE(objs[2].Hex().find(macro2), std::string::npos) << objs[2].Hex();

    qmtest::TempDir dir;
    const auto xls = dir.path() / "macros.xls";
    ASSERT_EQ(book->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << book->GetLastSaveError();
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*back, xls.string(), &error), xlsOk) << error;
    EXPECT_EQ(Macros(*back), kWantXls);
    // The macro names are no defined names of the workbook.
    EXPECT_EQ(back->Names().Items().size(), 1u);

    // Saved unchanged, the .xls keeps its names and objects byte for byte.
    const auto namesAgain = qmtest::OnlyId(qmtest::Substream(*back, 0), 0x0018);
    const auto objsAgain = qmtest::OnlyId(qmtest::Substream(*back, 1), 0x005D);
    ASSERT_EQ(namesAgain.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(namesAgain[i].Hex(), names[i].Hex());
    ASSERT_EQ(objsAgain.size(), objs.size());
    for (size_t i = 0; i < objs.size(); ++i) EXPECT_EQ(objsAgain[i].Hex(), objs[i].Hex());

    // The .xlsx made of the .xls names the same macros.
    const auto out = dir.path() / "again.xlsx";
    ASSERT_EQ(back->SaveAsFormat(out.string(), xlsFormatXLSX), xlsOk) << back->GetLastSaveError();
    EXPECT_TRUE(back->GetSaveLosses().empty());
    const std::string again = FileBytes(out);
    EXPECT_EQ(Part(again, "xl/drawings/vmlDrawing1.vml"),
              Replaced(vml, "[0]!button1_click</x:FmlaMacro>", "[0]!Button1_Click</x:FmlaMacro>"));
    EXPECT_EQ(Part(again, "xl/ctrlProps/ctrlProp1026.xml"), Part(xlsx, "xl/ctrlProps/ctrlProp1026.xml"));
}

// With the defined name deleted the macro's NAME moves up to record 1: the OBJ records follow it.
TEST(ControlMacros, ObjectsFollowTheirNameWhenNamesAreNumberedAgain) {
    auto book = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadXLSXFromBytes(*book, MacroXlsx(), &error), 1) << error;
    qmtest::TempDir dir;
    const auto xls = dir.path() / "macros.xls";
    ASSERT_EQ(book->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << book->GetLastSaveError();
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*back, xls.string(), &error), xlsOk) << error;
    ASSERT_TRUE(back->Names().Delete(back->Names().Items().at(0).Id));
    const auto objs = qmtest::OnlyId(qmtest::Substream(*back, 1), 0x005D);
    ASSERT_EQ(objs.size(), 3u);
    EXPECT_NE(objs[0].Hex().find("04 00 0E 00 07 00 00 00 00 00 39 01 00 01 00 00 00 00"), std::string::npos)
        << objs[0].Hex();
    const auto again = dir.path() / "again.xls";
    ASSERT_EQ(back->SaveAsFormat(again.string(), xlsFormatBIFF8), xlsOk) << back->GetLastSaveError();
    auto third = TXLSWorkbook::Create();
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*third, again.string(), &error), xlsOk) << error;
    EXPECT_EQ(Macros(*third), kWantXls);
    EXPECT_TRUE(third->Names().Items().empty());
}

// What an .xlsx's legacy drawing may give as a macro: this workbook's by either spelling; another
// workbook's, or a text no .xls name can hold, is named.
TEST(ControlMacros, MacroTextsOfAnXlsx) {
    const std::string xlsx = MacroXlsx();
    const std::string vml = Part(xlsx, "xl/drawings/vmlDrawing1.vml");
    const struct {
        const char* Text;
        const char* Want;
        bool Lost;
    } cases[] = {
        {"Macro1", "Macro1", false},
        {" [0]!宏一 ", "宏一", false},
        {"Sheet1.Check_Click", "Sheet1.Check_Click", false},
        {"[1]!Elsewhere", "", true},
        {"'Book 2.xls'!Run", "", true},
        {"Two words", "", true},
        {"1st", "", true},
        {"", "", false},
    };
    // The control's properties part, which the sheet's control list names, carries the macro too.
    const std::string prop = "xl/ctrlProps/ctrlProp1025.xml";
    ASSERT_NE(Part(xlsx, prop).find("fmlaMacro=\"[0]!Button1_Click\""), std::string::npos) << Part(xlsx, prop);
    for (const auto& c : cases) {
        const std::string v = Replaced(vml, "[0]!Button1_Click</x:FmlaMacro>", std::string(c.Text) + "</x:FmlaMacro>");
        std::string attr;
        for (const char ch : std::string(c.Text)) attr += ch == '\'' ? std::string("&apos;") : std::string(1, ch);
        const std::string pr =
            Replaced(Part(xlsx, prop), "fmlaMacro=\"[0]!Button1_Click\"", "fmlaMacro=\"" + attr + "\"");
        auto book = TXLSWorkbook::Create();
        std::string error;
        ASSERT_EQ(qm::xls::LoadXLSXFromBytes(
                      *book, WithPart(WithPart(xlsx, "xl/drawings/vmlDrawing1.vml", v), prop, pr), &error),
                  1)
            << error;
        const auto got = Macros(*book);
        ASSERT_EQ(got.size(), 3u) << c.Text;
        EXPECT_EQ(got[0], std::string("7 运行 ") + c.Want) << c.Text;
        EXPECT_EQ(got[1], kWant[1]) << c.Text;
        EXPECT_EQ(book->GetLoadLosses(), c.Lost ? std::vector<std::string>{"工作表“Sheet1”中的控件所指定的宏未读入"}
                                                : std::vector<std::string>{})
            << c.Text;
    }
}

// LibreOffice's .xls (make_lo_macros.py): its macro names reach the .xlsx, the objects as read
// are written back unchanged, and the .xls made of that .xlsx names the button's macro exactly
// as LibreOffice did.
TEST(ControlMacros, LibreOfficeMacrosGoThroughTheXlsx) {
    const auto fixture = qmtest::DataFile("drawing/lo_macros.xls");
    auto book = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*book, fixture.string(), &error), xlsOk) << error;
    const std::vector<std::string> want = {"7 运行 Module1.Macro1", "11 勾选 Module1.Toggle"};
    EXPECT_EQ(Macros(*book), want);
    EXPECT_TRUE(book->Names().Items().empty());
    EXPECT_TRUE(qm::xls::PlannedSaveLosses(*book, xlsFormatXLSX).empty());

    std::vector<std::string> read;
    for (const auto& s : book->GetWorksheets().RawItem(1)->GetDrawing()->Shapes().All())
        for (const auto& seg : qm::xls::KeptOf(*s).Segments)
            for (const XLSKeptRecord& r : seg.Records)
                if (r.Id == 0x005D) read.push_back(qmtest::Rec{r.Id, r.Body}.Hex());
    ASSERT_EQ(read.size(), 2u);
    std::vector<std::string> written;
    for (const auto& r : qmtest::OnlyId(qmtest::Substream(*book, 1), 0x005D)) written.push_back(r.Hex());
    EXPECT_EQ(written, read);

    std::string xlsx;
    ASSERT_EQ(qm::xls::SaveXLSXToBytes(*book, xlsx, {}, &error), 1) << error;
    const std::string vml = Part(xlsx, "xl/drawings/vmlDrawing1.vml");
    EXPECT_NE(vml.find("<x:FmlaMacro>[0]!Module1.Macro1</x:FmlaMacro>"), std::string::npos) << vml;
    EXPECT_NE(vml.find("<x:FmlaMacro>[0]!Module1.Toggle</x:FmlaMacro>"), std::string::npos) << vml;

    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(qm::xls::LoadXLSXFromBytes(*back, xlsx, &error), 1) << error;
    EXPECT_EQ(Macros(*back), want);
    const auto objs = qmtest::OnlyId(qmtest::Substream(*back, 1), 0x005D);
    ASSERT_EQ(objs.size(), 2u);
    EXPECT_EQ(objs[0].Hex(), read[0]);
}

// Macros of a picture and a drawn shape of an .xlsx go to the .xls and come back; one of another
// workbook is left out and named.
TEST(ControlMacros, PictureAndShapeMacrosTravel) {
    auto book = TXLSWorkbook::Create();
    IXLSWorksheet& s = *book->GetWorksheets().Add();
    // Widths of their own: an .xls keeps the default width in whole characters only, and a shape's
    // offsets are measured in the columns.
    for (int32_t c = 0; c <= 6; ++c) s.Columns().SetWidth(c, 10);
    XLSShapeValue rect;
    rect.Preset = "rect";
    rect.Text = u"矩形";
    s.Drawing().AddDrawnShape({}, rect, XLSShapeAnchor{XLSPlacement::MoveOnly, 4, 1, 6, 3});
    const std::string png = FileBytes(qmtest::DataFile("drawing/red.png"));
    ASSERT_NE(s.Pictures().InsertPicture(XLSPictureKind::PNG, std::vector<uint8_t>(png.begin(), png.end()), 5, 1, 8, 3),
              nullptr);
    std::string xlsx, error;
    ASSERT_EQ(qm::xls::SaveXLSXToBytes(*book, xlsx, {}, &error), 1) << error;
    const std::string drawing = Part(xlsx, "xl/drawings/drawing1.xml");
    // Each object's geometry and macro.
    const auto macros = [](TXLSWorkbook& b) {
        std::vector<std::string> out;
        for (const auto& x : b.GetWorksheets().RawItem(1)->GetDrawing()->Shapes().All())
            out.push_back((x->Shape.Preset.empty() ? "picture" : x->Shape.Preset) + " " + x->Macro +
                          (x->MacroElsewhere ? " elsewhere" : ""));
        std::sort(out.begin(), out.end());
        return out;
    };
    const struct {
        const char* Shape;
        const char* Picture;
        std::vector<std::string> Want;
    } cases[] = {
        {"[0]!Shape_Click", "Module1.Pic_Click", {"picture Module1.Pic_Click", "rect Shape_Click"}},
        {"[1]!Other", "", {"picture ", "rect "}},
    };
    for (const auto& c : cases) {
        const std::string edited = Replaced(Replaced(drawing, "macro=\"\"", std::string("macro=\"") + c.Shape + "\""),
                                            "<xdr:pic>", std::string("<xdr:pic macro=\"") + c.Picture + "\">");
        auto in = TXLSWorkbook::Create();
        ASSERT_EQ(qm::xls::LoadXLSXFromBytes(*in, WithPart(xlsx, "xl/drawings/drawing1.xml", edited), &error), 1)
            << error;
        EXPECT_EQ(macros(*in), c.Want);
        const bool lost = std::string_view(c.Shape).rfind("[1]", 0) == 0;
        EXPECT_EQ(in->GetLoadLosses(), lost ? std::vector<std::string>{"工作表“Sheet1”中的图形所指定的宏未读入"}
                                            : std::vector<std::string>{});
        qmtest::TempDir dir;
        const auto xls = dir.path() / "shapes.xls";
        ASSERT_EQ(in->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << in->GetLastSaveError();
        auto back = TXLSWorkbook::Create();
        ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*back, xls.string(), &error), xlsOk) << error;
        EXPECT_EQ(macros(*back), c.Want);
        std::string out;
        ASSERT_EQ(qm::xls::SaveXLSXToBytes(*back, out, {}, &error), 1) << error;
        EXPECT_TRUE(qm::xls::PlannedSaveLosses(*back, xlsFormatXLSX).empty());
        const std::string again = Part(out, "xl/drawings/drawing1.xml");
        if (lost) {
            EXPECT_EQ(again, drawing);
        } else {
            EXPECT_NE(again.find("<xdr:pic macro=\"[0]!Module1.Pic_Click\">"), std::string::npos) << again;
            EXPECT_NE(again.find("<xdr:sp macro=\"[0]!Shape_Click\""), std::string::npos) << again;
        }
    }
}

} // namespace control_macros_test
