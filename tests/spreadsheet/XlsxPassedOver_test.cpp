// The .xlsx reader names what it passes over: every child of <worksheet> and <workbook> the
// schema lists (ECMA-376 Part 1, sml.xsd: CT_Worksheet and CT_Workbook, in their order) is either
// read or named among the load losses, as is an element no schema lists and every package part no
// reader looked at.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/XlsxSmallPartsFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace passedover {

using namespace qmtest::smallparts;

// The schema's own lists, kept apart from the reader's tables on purpose.
const char* const kWorksheetChildren[] = {"sheetPr",
                                          "dimension",
                                          "sheetViews",
                                          "sheetFormatPr",
                                          "cols",
                                          "sheetData",
                                          "sheetCalcPr",
                                          "sheetProtection",
                                          "protectedRanges",
                                          "scenarios",
                                          "autoFilter",
                                          "sortState",
                                          "dataConsolidate",
                                          "customSheetViews",
                                          "mergeCells",
                                          "phoneticPr",
                                          "conditionalFormatting",
                                          "dataValidations",
                                          "hyperlinks",
                                          "printOptions",
                                          "pageMargins",
                                          "pageSetup",
                                          "headerFooter",
                                          "rowBreaks",
                                          "colBreaks",
                                          "customProperties",
                                          "cellWatches",
                                          "ignoredErrors",
                                          "smartTags",
                                          "drawing",
                                          "legacyDrawing",
                                          "legacyDrawingHF",
                                          "drawingHF",
                                          "picture",
                                          "oleObjects",
                                          "controls",
                                          "webPublishItems",
                                          "tableParts",
                                          "extLst"};
const char* const kWorkbookChildren[] = {"fileVersion",    "fileSharing",
                                         "workbookPr",     "workbookProtection",
                                         "bookViews",      "sheets",
                                         "functionGroups", "externalReferences",
                                         "definedNames",   "calcPr",
                                         "oleSize",        "customWorkbookViews",
                                         "pivotCaches",    "smartTagPr",
                                         "smartTagTypes",  "webPublishing",
                                         "fileRecoveryPr", "webPublishObjects",
                                         "extLst"};

// What the reader takes into the model (or makes again on every save) when the element is empty.
const std::set<std::string> kTaken = {"sheetPr",
                                      "dimension",
                                      "sheetViews",
                                      "sheetFormatPr",
                                      "cols",
                                      "sheetData",
                                      "sheetCalcPr",
                                      "sheetProtection",
                                      "protectedRanges",
                                      "autoFilter",
                                      "mergeCells",
                                      "conditionalFormatting",
                                      "dataValidations",
                                      "hyperlinks",
                                      "printOptions",
                                      "pageMargins",
                                      "pageSetup",
                                      "headerFooter",
                                      "rowBreaks",
                                      "colBreaks",
                                      "drawing",
                                      "legacyDrawing",
                                      "controls",
                                      "fileVersion",
                                      "workbookPr",
                                      "workbookProtection",
                                      "bookViews",
                                      "sheets",
                                      "functionGroups",
                                      "definedNames",
                                      "calcPr",
                                      "fileRecoveryPr"};

std::string Base() {
    auto book = TXLSWorkbook::Create();
    book->GetWorksheets().Add()->SetCellValue(0, 0, 1.0);
    std::string bytes, error;
    EXPECT_EQ(qm::xls::SaveXLSXToBytes(*book, bytes, qm::xls::XlsxOptions(), &error), 1) << error;
    return bytes;
}

std::vector<std::string> LossesWith(const std::string& bytes) {
    qmtest::TempDir dir;
    const auto path = dir.path() / "in.xlsx";
    std::ofstream(path, std::ios::binary) << bytes;
    auto book = TXLSWorkbook::Create();
    std::string error;
    EXPECT_EQ(qm::xls::LoadWorkbookFromFile(*book, path.string(), &error), xlsOk) << error;
    return book->GetLoadLosses();
}

std::string Inserted(std::string part, const std::string& closing, const std::string& element) {
    part.insert(part.rfind(closing), element);
    return part;
}

std::string Lines(const std::vector<std::string>& v) {
    std::string out;
    for (const std::string& s : v) out += s + "\n";
    return out;
}

} // namespace passedover

using namespace passedover;

TEST(XlsxPassedOver, EveryChildTheSchemaListsIsReadOrNamed) {
    const std::string base = Base();
    ASSERT_TRUE(LossesWith(base).empty()) << Lines(LossesWith(base));
    const std::string sheet = Part(base, "xl/worksheets/sheet1.xml"), book = Part(base, "xl/workbook.xml");
    struct Case {
        const char* Name;
        const char* Part;
        const std::string* Text;
        const char* Closing;
    };
    std::vector<Case> cases;
    for (const char* n : kWorksheetChildren) cases.push_back({n, "xl/worksheets/sheet1.xml", &sheet, "</worksheet>"});
    for (const char* n : kWorkbookChildren) cases.push_back({n, "xl/workbook.xml", &book, "</workbook>"});
    cases.push_back({"notInAnySchema", "xl/worksheets/sheet1.xml", &sheet, "</worksheet>"});
    cases.push_back({"notInAnySchema", "xl/workbook.xml", &book, "</workbook>"});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Part) + " " + c.Name);
        // An element with content the reader can't use: an unknown child or an extension.
        const std::string element = std::string("<") + c.Name + "><ext uri=\"{X}\"><foo/></ext></" + c.Name + ">";
        const std::vector<std::string> losses =
            LossesWith(WithParts(base, {{c.Part, Inserted(*c.Text, c.Closing, element)}}));
        if (kTaken.count(c.Name)) continue; // read: checked by the suites of each element
        EXPECT_FALSE(losses.empty()) << "passed over without a word";
    }
}

TEST(XlsxPassedOver, ExtensionsAndPartsAreNamedByWhatTheyHold) {
    const std::string base = Base();
    const std::string sheet = Part(base, "xl/worksheets/sheet1.xml");
    const std::string ext =
        "<extLst><ext uri=\"{78C0D931-6437-407d-A8EE-F0AAD7539E65}\" "
        "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\"><x14:conditionalFormattings/>"
        "</ext><ext uri=\"{05C60535-1F16-4fd2-B633-F4F36F0B64E0}\" "
        "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\"><x14:sparklineGroups/></ext>"
        "</extLst>";
    const std::vector<std::string> losses =
        LossesWith(WithParts(base, {
                                       {"xl/worksheets/sheet1.xml", Inserted(sheet, "</worksheet>", ext)},
                                       {"xl/vbaProject.bin", "VBA"},
                                       {"customXml/item1.xml", "<a/>"},
                                       {"xl/printerSettings/printerSettings1.bin", "P"},
                                       {"xl/tables/table1.xml", "<table/>"},
                                       {"xl/unheardOf.xml", "<u/>"},
                                   }));
    const std::string text = Lines(losses);
    for (const char* named : {"2010 形式的条件格式规则", "迷你图", "宏（VBA 工程）", "自定义 XML 部件", "打印机设置",
                              "表格（列表）", "部件 xl/unheardOf.xml"})
        EXPECT_NE(text.find(named), std::string::npos) << named << "\n" << text;
}

TEST(XlsxPassedOver, ADialogSheetIsNamed) {
    const std::string base = Base();
    std::string rels = Part(base, "xl/_rels/workbook.xml.rels");
    const size_t at = rels.find("/worksheet\"");
    ASSERT_NE(at, std::string::npos) << rels;
    rels.replace(at, 10, "/dialogsheet");
    const std::string text = Lines(LossesWith(WithParts(base, {{"xl/_rels/workbook.xml.rels", rels}})));
    EXPECT_NE(text.find("是对话框工作表，只读入了其中的单元格"), std::string::npos) << text;
}

TEST(XlsxPassedOver, BelowTheTopLevelElementsAndAttributesAreNamed) {
    const std::string base = Base();
    const std::string sheet = Part(base, "xl/worksheets/sheet1.xml");
    ASSERT_NE(sheet.find("<c r=\"A1\""), std::string::npos) << sheet;
    struct Case {
        std::string Sheet;
        const char* Named;
    };
    std::string cellAttribute = sheet;
    cellAttribute.replace(cellAttribute.find("<c r=\"A1\""), 9, "<c r=\"A1\" vm=\"1\"");
    const Case cases[] = {
        {Inserted(sheet, "</worksheet>", "<sheetFormatPr defaultRowHeight=\"15\" thickTop=\"1\"/>"),
         "<sheetFormatPr> 的属性 thickTop"},
        {Inserted(sheet, "</worksheet>",
                  "<hyperlinks><hyperlink ref=\"A1\" location=\"A2\"><foo><bar/></foo></hyperlink></hyperlinks>"),
         "内容 <foo>"},
        {Inserted(sheet, "</worksheet>", "<sheetPr><unheard a=\"1\"/></sheetPr>"), "内容 <unheard>"},
        {cellAttribute, "<c> 的属性 vm"},
    };
    for (const Case& c : cases) {
        const std::string text = Lines(LossesWith(WithParts(base, {{"xl/worksheets/sheet1.xml", c.Sheet}})));
        EXPECT_NE(text.find(c.Named), std::string::npos) << c.Named << "\n" << text;
        // What is inside an element named whole is not named again piece by piece.
        EXPECT_EQ(text.find("<bar>"), std::string::npos) << text;
    }
}
