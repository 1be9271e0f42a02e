// Every element and attribute another program may write in a note of the comments part is either
// taken into the model or named among the load losses. The list comes from outside: openpyxl's
// schema-generated classes of a note (its text, runs, run properties, phonetic guides and
// properties), read at test time. Each is tried with a few values of its type inside the
// smallest note that keeps the rest: taken when our .xlsx of the workbook changes with it, named
// when a load loss names it or an element around it.
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSShapes.h"
#include "tests/spreadsheet/XlsxSmallPartsFixture.h"
#include "tests/spreadsheet/outside/SchemaWalk.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace comments_part_attributes_outside_test {

namespace commentsattributes {

using namespace qmtest::smallparts;
using namespace qmtest::schemawalk;

// Each element path with an attribute (tab, then candidate values joined by "|"); a nested value
// element is tried through its "val", a text element (empty attribute) with a text.
const char* const kListScript = R"PY(
from openpyxl.descriptors import Bool, Integer, Float, MinMax, Set, NoneSet
from openpyxl.descriptors.nested import Nested, NestedBool, NestedText
from openpyxl.descriptors.serialisable import Serialisable
from openpyxl.comments.comment_sheet import CommentRecord
special = {"rgb": ["FF00FF00"], "ref": ["B2"], "tint": ["0.5", "-0.25"]}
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
        name = "comment" if e == "commentList" else e
        if isinstance(t, type) and issubclass(t, Serialisable):
            if (t, e) not in seen:
                seen.add((t, e))
                walk(t, path + "/" + name)
        elif isinstance(d, NestedText):
            print(path + "/" + name + "\t\t" + "甲乙")
        elif isinstance(d, Nested):
            print(path + "/" + name + "\tval\t" + "|".join(values(cls, e)))
        else:
            print(path + "/" + name + "\t\t" + "x")
walk(CommentRecord, "comment")
)PY";

// What an element needs for the reader to keep it: its attributes, and children after the one tried.
struct Context {
    const char* Attributes;
    const char* After;
};
const std::map<std::string, Context> kContext = {
    {"comment", {"ref=\"A1\" authorId=\"0\"", ""}},
    {"r", {"", "<t>甲</t>"}},
    {"rPh", {"sb=\"0\" eb=\"1\"", "<t>jia</t>"}},
    {"color", {"rgb=\"FFFF0000\"", ""}},
};

// Attributes that hold nothing a save could lose, each for its reason.
const std::set<std::string> kSaysNothing = {
    "comment@shapeId", // the format calls it unused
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

} // namespace commentsattributes

TEST(CommentsPartAttributesOutside, EveryAttributeOfANotesSchemaClassesIsTakenOrNamed) {
    using namespace commentsattributes;
    QM_NEED_READERS(qmtest::Reader::Openpyxl);
    auto book = TXLSWorkbook::Create();
    TXLSComment* note = book->GetWorksheets().Add()->Comments().GetOrAdd(0, 0);
    note->SetTextUtf8("甲");
    note->NoteShape()->Note()->Author = u"会计";
    std::string base, error;
    ASSERT_EQ(qm::xls::SaveXLSXToBytes(*book, base, qm::xls::XlsxOptions(), &error), 1) << error;
    const std::string name = "xl/comments1.xml";
    const std::string part = Part(base, name);
    const size_t from = part.find("<comment "), to = part.find("</comment>");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << part;
    const auto variant = [&](const std::string& comment) {
        std::string text = part;
        text.replace(from, to + 10 - from, comment);
        return WithParts(base, {{name, text}});
    };
    const Outcome bare = ReadAndSave(variant(Chain({"comment"}, "", "")));
    ASSERT_TRUE(bare.Opened);
    const std::vector<Line> list = OutsideList(kListScript);
    ASSERT_GT(list.size(), 40u) << "openpyxl's classes not found";
    const std::string silent = Silent(
        list, kSaysNothing,
        [&](const std::vector<std::string>& names, const std::string& attribute, const std::string& value) {
            return variant(Chain(names, attribute, value));
        },
        &bare);
    EXPECT_TRUE(silent.empty()) << "passed over without a word:\n" << silent;
}

} // namespace comments_part_attributes_outside_test
