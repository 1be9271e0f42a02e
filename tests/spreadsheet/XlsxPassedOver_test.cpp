// The .xlsx reader names what it passes over: every child of <worksheet> and <workbook> the
// schema lists (ECMA-376 Part 1, sml.xsd: CT_Worksheet and CT_Workbook, in their order) is either
// read or named among the load losses, as is an element no schema lists and every package part no
// reader looked at.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/VbaFixture.h"
#include "tests/spreadsheet/XlsxSmallPartsFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xlsx_passed_over_test {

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
// Together with the worksheet list above, each name here becomes one case of the first test,
// inserted as the last child of its part.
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

// Builds a workbook of one sheet with 1 in A1 and writes it with this program's writer and default
// options. A failed save is a non-fatal failure, and the bytes are returned anyway. Each test
// splices its own parts into these bytes.
std::string Base() {
    auto book = TXLSWorkbook::Create();
    book->GetWorksheets().Add()->SetCellValue(0, 0, 1.0);
    std::string bytes, error;
    EXPECT_EQ(qm::xls::SaveXLSXToBytes(*book, bytes, qm::xls::XlsxOptions(), &error), 1) << error;
    return bytes;
}

// Loads through a file on disk, by the path LoadWorkbookFromFile takes, rather than from bytes.
// The temporary folder and its file go when the function returns, after the load is done.
std::vector<std::string> LossesWith(const std::string& bytes) {
    qmtest::TempDir dir;
    const auto path = dir.path() / "in.xlsx";
    // The temporary stream is flushed and closed at the end of this statement, before the load
    // opens the file.
    std::ofstream(path, std::ios::binary) << bytes;
    auto book = TXLSWorkbook::Create();
    std::string error;
    // A failed load counts as a failure of the calling test too, even where that test only looks
    // at the losses.
    EXPECT_EQ(qm::xls::LoadWorkbookFromFile(*book, path.string(), &error), xlsOk) << error;
    return book->GetLoadLosses();
}

// Puts element just before the last occurrence of closing, making it the last child. Inserting
// "<b/>" into "<w><a/></w>" before "</w>" gives "<w><a/><b/></w>".
std::string Inserted(std::string part, const std::string& closing, const std::string& element) {
    part.insert(part.rfind(closing), element);
    return part;
}

// Writes one loss per line, both for failure messages and for substring checks over all losses at
// once.
std::string Lines(const std::vector<std::string>& v) {
    std::string out;
    for (const std::string& s : v) out += s + "\n";
    return out;
}

// The part a relationship of source names by a type ending in typeTail ("" when none).
std::string RelTarget(const std::string& xlsx, const std::string& source, const std::string& typeTail) {
    // The relationships part sits in a _rels folder beside its source. "xl/workbook.xml" gives
    // "xl/_rels/workbook.xml.rels", and an empty source gives the package's own "_rels/.rels".
    const size_t slash = source.rfind('/');
    const std::string rels = (slash == std::string::npos ? std::string() : source.substr(0, slash + 1)) + "_rels/" +
                             source.substr(slash == std::string::npos ? 0 : slash + 1) + ".rels";
    // A source without a relationships part has no targets, so the answer is empty.
    if (qm::xls::ZipReader(xlsx).Find(rels) < 0) return {};
    const std::string text = Part(xlsx, rels);
    // Walks each <Relationship start tag in document order, and the first one whose Type ends in
    // typeTail wins.
    for (size_t at = text.find("<Relationship "); at != std::string::npos; at = text.find("<Relationship ", at + 1)) {
        const std::string one = text.substr(at, text.find('>', at) - at);
        const size_t type = one.find("Type=\""), target = one.find("Target=\"");
        const std::string t = one.substr(type + 6, one.find('"', type + 6) - type - 6);
        // The type must end in typeTail. "/customXml" matches ".../relationships/customXml" but
        // not ".../customXmlProps", and "/worksheet" does not match a dialogsheet type.
        if (t.size() >= typeTail.size() && t.compare(t.size() - typeTail.size(), typeTail.size(), typeTail) == 0)
            return qm::xls::ResolveXlsxTarget(source, one.substr(target + 8, one.find('"', target + 8) - target - 8));
    }
    return {};
}

// Builds one self-closing relationship element, with id, type and target put in as given, without
// escaping.
std::string Relation(const std::string& id, const std::string& type, const std::string& target) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"/>";
}

// Holds the XML declaration and the opening tag of a relationships part; callers append the
// relations and "</Relationships>".
const char* kRelsHead = R"(<?xml version="1.0" encoding="UTF-8"?><Relationships )"
                        R"(xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";

} // namespace passedover

using namespace passedover;

TEST(XlsxPassedOver, EveryChildTheSchemaListsIsReadOrNamed) {
    const std::string base = Base();
    // The base must load without losses, so every loss below is owed to the one element inserted.
    // The message reloads the base only when this check fails.
    ASSERT_TRUE(LossesWith(base).empty()) << Lines(LossesWith(base));
    const std::string sheet = Part(base, "xl/worksheets/sheet1.xml"), book = Part(base, "xl/workbook.xml");
    // Text points at sheet or book, which outlive the loop, so no part is copied per case.
    struct Case {
        const char* Name;
        const char* Part;
        const std::string* Text;
        const char* Closing;
    };
    std::vector<Case> cases;
    // Every schema name of both parts, then one name that no schema lists in each part.
    for (const char* n : kWorksheetChildren) cases.push_back({n, "xl/worksheets/sheet1.xml", &sheet, "</worksheet>"});
    for (const char* n : kWorkbookChildren) cases.push_back({n, "xl/workbook.xml", &book, "</workbook>"});
    cases.push_back({"notInAnySchema", "xl/worksheets/sheet1.xml", &sheet, "</worksheet>"});
    cases.push_back({"notInAnySchema", "xl/workbook.xml", &book, "</workbook>"});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Part) + " " + c.Name);
        // An element with content the reader can't use: an unknown child or an extension.
        const std::string element = std::string("<") + c.Name + "><ext uri=\"{X}\"><foo/></ext></" + c.Name + ">";
        // The load runs for every case before the kTaken test, so an element the reader takes must
        // still load with xlsOk even though its losses are not checked here.
        const std::vector<std::string> losses =
            LossesWith(WithParts(base, {{c.Part, Inserted(*c.Text, c.Closing, element)}}));
        if (kTaken.count(c.Name)) continue; // read: checked by the suites of each element
        // Any loss line at all is enough here; which words name it is left to the other tests.
        EXPECT_FALSE(losses.empty()) << "passed over without a word";
    }
}

TEST(XlsxPassedOver, ExtensionsAndPartsAreNamedByWhatTheyHold) {
    const std::string base = Base();
    const std::string sheet = Part(base, "xl/worksheets/sheet1.xml");
    // Two extensions, each known by its uri and its namespaced child, one a slicer list and one
    // timeline references; both must be named as losses.
    const std::string ext =
        "<extLst><ext uri=\"{A8765BA9-456A-4dab-B4F3-ACF838C121DE}\" "
        "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\">"
        "<x14:slicerList><x14:slicer r:id=\"rIdMissing\"/></x14:slicerList>"
        "</ext><ext uri=\"{7E03D99C-DC04-49d9-9315-930204A7B6E9}\" "
        "xmlns:x15=\"http://schemas.microsoft.com/office/spreadsheetml/2010/11/main\"><x15:timelineRefs/></ext>"
        "</extLst>";
    // Besides the extension, the package gains five parts for which this test writes no
    // relationship: a macro project, a custom XML item, printer settings, a table and a part of no
    // known kind.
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
    // One fragment per kind, in order: slicer, timeline, macro (VBA project), custom XML part,
    // printer settings, table (list), and the unknown part named by its path.
    for (const char* named : {"切片器", "日程表", "宏（VBA 工程）", "自定义 XML 部件", "打印机设置", "表格（列表）",
                              "部件 xl/unheardOf.xml"})
        EXPECT_NE(text.find(named), std::string::npos) << named << "\n" << text;
}

TEST(XlsxPassedOver, ADialogSheetIsNamed) {
    const std::string base = Base();
    std::string rels = Part(base, "xl/_rels/workbook.xml.rels");
    // Finds the workbook's relationship to the sheet by the tail of its type and the closing quote
    // after it.
    const size_t at = rels.find("/worksheet\"");
    ASSERT_NE(at, std::string::npos) << rels;
    // The ten characters "/worksheet" become "/dialogsheet", and the quote after them stays. The
    // type now ends in dialogsheet, while the sheet part itself is left unchanged.
    rels.replace(at, 10, "/dialogsheet");
    const std::string text = Lines(LossesWith(WithParts(base, {{"xl/_rels/workbook.xml.rels", rels}})));
    // The loss must name the sheet as a dialog sheet of which only the cells were read.
    EXPECT_NE(text.find("是对话框工作表，只读入了其中的单元格"), std::string::npos) << text;
}

// Another program's macro project, custom XML part with its properties, printer settings (kept
// in a folder of the writer's own, so moved) and document properties go back unchanged, each
// reached through its relationships, with its content type; the macro project only into an
// .xlsm. An .xls save names every one of them.
TEST(XlsxPassedOver, KeptPartsGoBackUnchangedThroughTheirRelationships) {
    const std::string base = Base();
    const std::string off = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // The printer settings are 11 bytes with a zero byte inside, so the length is given explicitly
    // rather than taken from the literal up to its first zero.
    const std::string vba = qmtest::VbaProjectBin(), printer = std::string("\x01\x00\x02\xFFprinter", 11),
                      item = "<?xml version=\"1.0\"?><data>数据</data>",
                      props = "<?xml version=\"1.0\"?><ds:datastoreItem ds:itemID=\"{1}\" "
                              "xmlns:ds=\"http://schemas.openxmlformats.org/officeDocument/2006/customXml\"/>",
                      core = "<?xml version=\"1.0\"?><cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/"
                             "package/2006/metadata/core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                             "<dc:title>季度报表</dc:title><dc:creator>张三</dc:creator></cp:coreProperties>";
    std::string sheet = Part(base, "xl/worksheets/sheet1.xml");
    // Adds a pageSetup right after the self-closing pageMargins, where the schema order above
    // places it. Its r:id resolves through the sheet's own relationships to the printer settings.
    sheet.insert(sheet.find("/>", sheet.find("<pageMargins")) + 2,
                 "<pageSetup orientation=\"landscape\" r:id=\"rIdP\"/>");
    std::string bookRels = Part(base, "xl/_rels/workbook.xml.rels"), rootRels = Part(base, "_rels/.rels"),
                types = Part(base, "[Content_Types].xml");
    // The workbook gains relationships to the macro project and to the custom XML item, the latter
    // by a target relative to xl/.
    bookRels.insert(
        bookRels.rfind("</Relationships>"),
        Relation("rIdV", "http://schemas.microsoft.com/office/2006/relationships/vbaProject", "vbaProject.bin") +
            Relation("rIdC", off + "customXml", "../customXml/item1.xml"));
    // The document properties hang off the package's root relationships.
    rootRels.insert(rootRels.rfind("</Relationships>"),
                    Relation("rIdK",
                             "http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
                             "core-properties",
                             "docProps/core.xml"));
    // Content types are added for the macro project and the core properties; the custom XML parts
    // get none here.
    types.insert(types.rfind("</Types>"),
                 "<Override PartName=\"/xl/vbaProject.bin\" ContentType=\"application/vnd.ms-office.vbaProject\"/>"
                 "<Override PartName=\"/docProps/core.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>");
    // The printer settings sit in the sheet's own folder, and the item's properties are reached
    // only through the item's own relationships. Every added part is thus found only by following
    // relationships.
    const std::string foreign = WithParts(
        base,
        {{"xl/worksheets/sheet1.xml", sheet},
         {"xl/worksheets/_rels/sheet1.xml.rels",
          std::string(kRelsHead) + Relation("rIdP", off + "printerSettings", "printer.bin") + "</Relationships>"},
         {"xl/worksheets/printer.bin", printer},
         {"xl/_rels/workbook.xml.rels", bookRels},
         {"_rels/.rels", rootRels},
         {"[Content_Types].xml", types},
         {"xl/vbaProject.bin", vba},
         {"customXml/item1.xml", item},
         {"customXml/itemProps1.xml", props},
         {"customXml/_rels/item1.xml.rels",
          std::string(kRelsHead) + Relation("rId1", off + "customXmlProps", "itemProps1.xml") + "</Relationships>"},
         {"docProps/core.xml", core}});
    qmtest::TempDir dir;
    std::ofstream(dir.path() / "in.xlsx", std::ios::binary) << foreign;
    auto book = TXLSWorkbook::Create();
    // Every part is reached through a relationship, so the load must name nothing.
    ASSERT_EQ(book->Open((dir.path() / "in.xlsx").string()), xlsOk);
    EXPECT_TRUE(book->GetLoadLosses().empty()) << Lines(book->GetLoadLosses());

    // Reads a saved file whole, as bytes.
    const auto saved = [&](const std::string& name) {
        std::ifstream in(dir.path() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // An .xlsm name keeps the macro project; on failure the last save error is shown.
    ASSERT_EQ(book->SaveAs((dir.path() / "out.xlsm").string()), xlsOk) << book->GetLastSaveError();
    EXPECT_TRUE(book->GetSaveLosses().empty()) << Lines(book->GetSaveLosses());
    const std::string xlsm = saved("out.xlsm");
    // Parts are found through relationships rather than fixed names, so the writer may name them
    // as it likes.
    const std::string sheetPart = RelTarget(xlsm, "xl/workbook.xml", "/worksheet");
    const std::string printerPart = RelTarget(xlsm, sheetPart, "/printerSettings");
    ASSERT_FALSE(printerPart.empty());
    // rfind at position 0 is a starts-with test. The printer settings must have left
    // xl/worksheets/ for another folder, yet keep their bytes.
    EXPECT_EQ(printerPart.rfind("xl/worksheets/", 0), std::string::npos) << printerPart;
    EXPECT_EQ(Part(xlsm, printerPart), printer);
    const std::string ourSheet = Part(xlsm, sheetPart);
    // The pageSetup keeps its orientation and carries a relationship id, whatever its value.
    EXPECT_NE(ourSheet.find("orientation=\"landscape\" r:id=\""), std::string::npos) << ourSheet;
    EXPECT_EQ(Part(xlsm, RelTarget(xlsm, "xl/workbook.xml", "/vbaProject")), vba);
    const std::string itemPart = RelTarget(xlsm, "xl/workbook.xml", "/customXml");
    EXPECT_EQ(Part(xlsm, itemPart), item);
    EXPECT_EQ(Part(xlsm, RelTarget(xlsm, itemPart, "/customXmlProps")), props);
    // An empty source reads the package's root relationships.
    EXPECT_EQ(Part(xlsm, RelTarget(xlsm, "", "/core-properties")), core);
    const std::string ourTypes = Part(xlsm, "[Content_Types].xml");
    // The main part must be declared macro-enabled, and each kept part must have its content type.
    for (const char* type : {"application/vnd.ms-excel.sheet.macroEnabled.main+xml",
                             "\"/xl/vbaProject.bin\" ContentType=\"application/vnd.ms-office.vbaProject\"",
                             "ContentType=\"application/vnd.openxmlformats-officedocument.customXmlProperties+xml\"",
                             "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\""})
        EXPECT_NE(ourTypes.find(type), std::string::npos) << type << "\n" << ourTypes;

    // Read again, the same parts come back.
    auto again = TXLSWorkbook::Create();
    ASSERT_EQ(again->Open((dir.path() / "out.xlsm").string()), xlsOk);
    EXPECT_TRUE(again->GetLoadLosses().empty()) << Lines(again->GetLoadLosses());
    // Reopened, the file must give back the same number of kept parts.
    EXPECT_EQ(again->KeptParts().size(), book->KeptParts().size());

    // An .xlsx holds no macros: left out and named; an .xls holds none of the parts.
    ASSERT_EQ(book->SaveAs((dir.path() / "out.xlsx").string()), xlsOk);
    // The .xlsx save must report exactly one loss, the macro project, which is left out of both
    // the package and the content types.
    EXPECT_EQ(Lines(book->GetSaveLosses()),
              "工作簿中的宏（VBA 工程）未保存（.xlsx 文件不能保存宏，请另存为 .xlsm 文件）\n");
    const std::string xlsx = saved("out.xlsx");
    EXPECT_LT(qm::xls::ZipReader(xlsx).Find("xl/vbaProject.bin"), 0);
    EXPECT_EQ(Part(xlsx, "[Content_Types].xml").find("macroEnabled"), std::string::npos);
    // The custom XML properties still go into the .xlsx, found here at the item path taken from
    // the .xlsm save.
    EXPECT_EQ(Part(xlsx, RelTarget(xlsx, itemPart, "/customXmlProps")), props);
    ASSERT_EQ(book->SaveAs((dir.path() / "out.xls").string()), xlsOk);
    // The .xls save names all four kinds of kept part in a single line.
    EXPECT_EQ(Lines(book->GetSaveLosses()),
              "文件中的宏（VBA 工程）、自定义 XML 部件、打印机设置、文档属性（作者、标题等）未保存到 .xls 文件\n");
}

TEST(XlsxPassedOver, BelowTheTopLevelElementsAndAttributesAreNamed) {
    const std::string base = Base();
    const std::string sheet = Part(base, "xl/worksheets/sheet1.xml");
    // The replacement below needs A1's start tag as the base writes it.
    ASSERT_NE(sheet.find("<c r=\"A1\""), std::string::npos) << sheet;
    struct Case {
        std::string Sheet;
        const char* Named;
    };
    std::string cellAttribute = sheet;
    // The first nine characters of that tag, <c r="A1", gain a vm attribute.
    cellAttribute.replace(cellAttribute.find("<c r=\"A1\""), 9, "<c r=\"A1\" vm=\"1\"");
    // Each case pairs a changed sheet with the fragment its loss must hold. Two are attributes, on
    // sheetFormatPr and on a cell. Two are content the reader cannot use, inside a hyperlink and
    // inside sheetPr.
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
        // Only the sheet part is replaced, and the rest of the base package stays as written.
        const std::string text = Lines(LossesWith(WithParts(base, {{"xl/worksheets/sheet1.xml", c.Sheet}})));
        EXPECT_NE(text.find(c.Named), std::string::npos) << c.Named << "\n" << text;
        // What is inside an element named whole is not named again piece by piece.
        EXPECT_EQ(text.find("<bar>"), std::string::npos) << text;
    }
}

} // namespace xlsx_passed_over_test
