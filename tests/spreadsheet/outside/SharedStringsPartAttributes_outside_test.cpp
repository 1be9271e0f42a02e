// Every element and attribute another program may write in a cell's text, shared (xl/sharedStrings.xml)
// or inline (<is> in the sheet), is either taken into the model or named among the load losses. The
// list comes from outside: openpyxl's schema-generated text classes (the text, its runs and their
// fonts, phonetic guides and their settings), read at test time. Each is tried with a few values of
// its type inside the smallest text that keeps the rest: taken when our .xlsx of the workbook
// changes with it, named when a load loss names it or an element around it.
#include "tests/spreadsheet/XlsxSmallPartsFixture.h"
#include "tests/spreadsheet/outside/SchemaWalk.h"

#include "spreadsheet/formats/XLSWorkbookOpen.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace shared_strings_part_attributes_outside_test {

namespace sharedstringsattributes {

using namespace qmtest::smallparts;
using namespace qmtest::schemawalk;

// Each element path with an attribute (tab, then candidate values joined by "|"); a nested value
// element is tried through its "val", a text element (empty attribute) with a text.
const char* const kListScript = R"PY(
from openpyxl.descriptors import Bool, Integer, Float, MinMax
from openpyxl.descriptors.nested import Nested, NestedBool, NestedText
from openpyxl.descriptors.serialisable import Serialisable
from openpyxl.cell.text import Text
special = {"rgb": ["FF00FF00"], "tint": ["0.5", "-0.25"]}
def values(cls, name):
    if name in special: return special[name]
    d = getattr(cls, name, None)
    if isinstance(d, (Bool, NestedBool)): return ["1", "0"]
    vs = getattr(d, "values", None)
    if vs: return sorted(str(v) for v in vs if v is not None)
    if isinstance(d, (Integer, Float, MinMax)): return ["3", "150", "0"]
    return ["B2", "x"]
seen = set()
def walk(cls, path):
    for a in sorted(cls.__attrs__):
        print(path + "\t" + a.lstrip("_") + "\t" + "|".join(values(cls, a)))
    for e in cls.__elements__:
        d = getattr(cls, e, None)
        t = getattr(d, "expected_type", None)
        if isinstance(t, type) and issubclass(t, Serialisable):
            if (t, e) not in seen:
                seen.add((t, e))
                walk(t, path + "/" + e)
        elif isinstance(d, NestedText):
            print(path + "/" + e + "\t\t" + "甲乙")
        elif isinstance(d, Nested):
            print(path + "/" + e + "\tval\t" + "|".join(values(cls, e)))
        else:
            print(path + "/" + e + "\t\t" + "x")
walk(Text, "si")
)PY";

// What an element needs for the reader to keep it: its attributes, and children after the one tried.
struct Context {
    const char* Attributes;
    const char* After;
};
const std::map<std::string, Context> kContext = {
    {"r", {"", "<t>甲</t>"}},
    {"rPh", {"sb=\"0\" eb=\"1\"", "<t>jia</t>"}},
};

// What holds nothing a save could lose, each for its reason.
const std::set<std::string> kSaysNothing = {
    // The settings of phonetic guides set nothing without a guide (whose text is named); most texts
    // typed through an input method carry them.
    "phoneticPr@*",
    // The font's name, family, character set and scheme: a writer's fonts for Chinese and Latin
    // letters; the text shows in the cell's font.
    "rFont@val",
    "family@val",
    "charset@val",
    "scheme@val",
};

// The element chain of the path, the last element with the attribute (or the text) tried; with
// no value, the context alone.
std::string Chain(const std::vector<std::string>& names, const std::string& attribute, const std::string& value) {
    return qmtest::schemawalk::Chain(names, attribute, value, [](const std::vector<std::string>& n, size_t i) {
        const auto c = kContext.find(n[i]);
        return c == kContext.end() ? qmtest::schemawalk::ChainContext{}
                                   : qmtest::schemawalk::ChainContext{c->second.Attributes, "", c->second.After};
    });
}

// The text item: a run is followed by the same run as the context alone gives it, so a run's
// property counts only where it makes the runs differ (a text formatted alike all through shows
// in the cell's look).
std::string Item(std::vector<std::string> names, const std::string& attribute, const std::string& value) {
    std::string item = Chain(names, attribute, value);
    if (names.size() > 1 && names[1] == "r") {
        const std::vector<std::string> run(names.begin() + 1, names.end());
        item.insert(item.size() - names[0].size() - 3, Chain(run, attribute, ""));
    }
    return item;
}

// The list under another root element (every path starts with "si").
std::vector<Line> Renamed(std::vector<Line> list, const std::string& root) {
    for (Line& l : list) l.Path = root + l.Path.substr(2);
    return list;
}

} // namespace sharedstringsattributes

TEST(SharedStringsPartAttributesOutside, EveryAttributeOfTheTextClassesIsTakenOrNamedSharedAndInline) {
    using namespace sharedstringsattributes;
    QM_NEED_READERS(qmtest::Reader::Openpyxl);
    auto book = TXLSWorkbook::Create();
    book->GetWorksheets().Add()->SetCellValue(0, 0, "甲");
    std::string base, error;
    ASSERT_EQ(qm::xls::SaveXLSXToBytes(*book, base, qm::xls::XlsxOptions(), &error), 1) << error;
    const std::string stringsName = "xl/sharedStrings.xml", sheetName = "xl/worksheets/sheet1.xml";
    const std::string strings = Part(base, stringsName), sheet = Part(base, sheetName);
    const size_t si = strings.find("<si>"), siEnd = strings.find("</si>");
    const size_t cell = sheet.find("<c r=\"A1\""), cellEnd = sheet.find("</c>", cell);
    ASSERT_TRUE(si != std::string::npos && siEnd != std::string::npos) << strings;
    ASSERT_TRUE(cell != std::string::npos && cellEnd != std::string::npos) << sheet;
    const MakeFile shared = [&](const std::vector<std::string>& names, const std::string& attribute,
                                const std::string& value) {
        std::string text = strings;
        text.replace(si, siEnd + 5 - si, Item(names, attribute, value));
        return WithParts(base, {{stringsName, text}});
    };
    const MakeFile inlined = [&](const std::vector<std::string>& names, const std::string& attribute,
                                 const std::string& value) {
        std::string text = sheet;
        text.replace(cell, cellEnd + 4 - cell, "<c r=\"A1\" t=\"inlineStr\">" + Item(names, attribute, value) + "</c>");
        return WithParts(base, {{sheetName, text}});
    };
    const std::vector<Line> list = OutsideList(kListScript);
    ASSERT_GT(list.size(), 25u) << "openpyxl's classes not found";
    for (const auto& [root, variant] : {std::pair{"si", shared}, std::pair{"is", inlined}}) {
        SCOPED_TRACE(root);
        const Outcome bare = ReadAndSave(variant({root}, "", ""));
        ASSERT_TRUE(bare.Opened);
        ASSERT_TRUE(bare.Losses.empty()) << bare.Losses.front();
        const std::string silent = Silent(Renamed(list, root), kSaysNothing, variant, &bare);
        EXPECT_TRUE(silent.empty()) << "passed over without a word:\n" << silent;
    }
}

// What the text classes leave out is named too: an element the schema's text has not and an
// attribute it has not, in the string table and in an inline string; an element of the table
// beside its strings.
TEST(SharedStringsPartAttributesOutside, WhatNoClassHoldsIsNamed) {
    using namespace sharedstringsattributes;
    auto book = TXLSWorkbook::Create();
    book->GetWorksheets().Add()->SetCellValue(0, 0, "甲");
    std::string base, error;
    ASSERT_EQ(qm::xls::SaveXLSXToBytes(*book, base, qm::xls::XlsxOptions(), &error), 1) << error;
    const std::string stringsName = "xl/sharedStrings.xml";
    const std::string strings = Part(base, stringsName);
    const size_t si = strings.find("<si>"), siEnd = strings.find("</si>");
    ASSERT_TRUE(si != std::string::npos && siEnd != std::string::npos) << strings;
    struct Case {
        const char* Item;
        const char* Named;
    };
    const Case cases[] = {
        {"<si><t>甲</t><x:ruby><t>乙</t></x:ruby></si>", "<ruby>"},
        {"<si><r><t>甲</t><font/></r></si>", "<font>"},
        {"<si mark=\"1\"><t>甲</t></si>", "<si> 的属性 mark"},
        {"<si><t>甲</t></si><extLst><ext uri=\"{0}\"/></extLst>", "<extLst>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Item);
        std::string text = strings;
        text.replace(si, siEnd + 5 - si, c.Item);
        const Outcome o = ReadAndSave(WithParts(base, {{stringsName, text}}));
        ASSERT_TRUE(o.Opened);
        ASSERT_EQ(o.Losses.size(), 1u);
        EXPECT_NE(o.Losses[0].find(c.Named), std::string::npos) << o.Losses[0];
        EXPECT_NE(o.Saved.find("甲"), std::string::npos);
    }
}

// The string tables and inline strings of other writers name nothing they don't hold (LibreOffice's
// file has a text of two looks, named as it should be).
TEST(SharedStringsPartAttributesOutside, OtherWritersTextsNameNothing) {
    const std::filesystem::path data = qmtest::DataFile("xlsxread");
    for (const char* name : {"libxlsxwriter.xlsx", "lo.xlsx", "openpyxl.xlsx", "streamed.xlsx"}) {
        SCOPED_TRACE(name);
        auto book = TXLSWorkbook::Create();
        std::string error;
        ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*book, (data / name).string(), &error), xlsOk) << error;
        for (const std::string& l : book->GetLoadLosses())
            EXPECT_TRUE(l.find("共享字符串") == std::string::npos && l.find("内容 <") == std::string::npos) << l;
    }
}

} // namespace shared_strings_part_attributes_outside_test
