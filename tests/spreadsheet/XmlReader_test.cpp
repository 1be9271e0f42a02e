// The XML pull reader: node sequence, entities, errors with their texts, bounds.
#include "spreadsheet/formats/ooxml/XMLReader.h"

#include "spreadsheet/model/XLSReadBudget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

using namespace qm::xls;

namespace {

// "kind:name=value" per node, depth in brackets.
std::vector<std::string> Nodes(std::string_view xml) {
    // Read returns false once the input is used up, so the loop collects every node in document
    // order. The trailing "/" marks an empty element, which tells <a/> apart from <a></a>.
    TXMLReader r(xml);
    std::vector<std::string> out;
    while (r.Read())
        out.push_back(std::to_string(r.NodeType()) + "[" + std::to_string(r.Depth()) + "]:" + r.Name() + "=" +
                      r.Value() + (r.NodeType() == ntElement && r.IsEmptyElement() ? "/" : ""));
    return out;
}

// Only XmlReadError is turned into its message here. "(none)" means the whole text read through
// without one.
std::string ErrorOf(std::string_view xml) {
    try {
        Nodes(xml);
    } catch (const XmlReadError& e) {
        return e.what();
    }
    return "(none)";
}

} // namespace

// The expected strings fix the node-type numbers: 4 element, 5 end element, 7 text, 8 declaration,
// 2 doctype, 1 comment, 3 CDATA.
TEST(XmlReader, NodesDepthAndWhitespace) {
    // The byte-order mark is skipped. An empty element gives a single node with no end node.
    EXPECT_EQ(Nodes("\xEF\xBB\xBF<a/>"), (std::vector<std::string>{"4[0]:a=/"}));
    // Whitespace-only text between elements gives no node, while the declaration keeps its
    // pseudo-attributes as its value. An end tag reports the depth of its start tag.
    EXPECT_EQ(Nodes("<?xml version=\"1.0\"?>\r\n<a>  <b/>  </a>"),
              (std::vector<std::string>{"8[0]:xml=version=\"1.0\"", "4[0]:a=", "4[1]:b=/", "5[0]:a="}));
    // Text that holds anything besides whitespace is kept whole, leading spaces included, one
    // level below its element.
    EXPECT_EQ(Nodes("<a>  x</a>"), (std::vector<std::string>{"4[0]:a=", "7[1]:=  x", "5[0]:a="}));
    // The DOCTYPE's internal subset is consumed and leaves an empty value. A comment keeps its
    // delimiters; CDATA gives its raw content, with nothing unescaped.
    EXPECT_EQ(Nodes("<!DOCTYPE a [<!ENTITY x \"y\">]><a><!--c--><![CDATA[<&>]]></a>"),
              (std::vector<std::string>{"2[0]:=", "4[0]:a=", "1[1]:=<!--c-->", "3[1]:=<&>", "5[0]:a="}));
}

TEST(XmlReader, EntitiesAndCharacterReferences) {
    // "&AMP;" decodes like "&amp;", and the decimal reference 65 and the hex reference x41 both
    // give 'A'.
    EXPECT_EQ(Nodes("<a>&AMP;&#65;&#x41;&lt;&gt;&apos;&quot;</a>")[1], "7[1]:=&AA<>'\"");
    // Code points beyond ASCII become UTF-8, invalid ones U+FFFD.
    EXPECT_EQ(Nodes("<a>&#20320;&#233;&#0;</a>")[1], "7[1]:=\xE4\xBD\xA0\xC3\xA9\xEF\xBF\xBD");
    // rfind with start 0 tests for a prefix. Position 4 is the 1-based column of '&', after the
    // three characters of "<a>".
    EXPECT_EQ(ErrorOf("<a>&foo;</a>").rfind("Invalid entity at line 1 at position 4", 0), 0u);
    // A bare '&' followed by a space is refused as an invalid entity too.
    EXPECT_EQ(ErrorOf("<a>& b</a>").rfind("Invalid entity", 0), 0u);
    // A DTD entity is never expanded.
    EXPECT_EQ(ErrorOf("<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>").rfind("Invalid entity", 0), 0u);
}

TEST(XmlReader, Attributes) {
    TXMLReader r("<c r=\"B2\" s='3' t=\"a&amp;b\" x=\"true\" y=\"0\" z=\"2.5\"/>");
    ASSERT_TRUE(r.Read());
    // Both quote styles count, and attributes keep their document order.
    EXPECT_EQ(r.AttributeCount(), 6);
    // Attr points at the decoded value, with "&amp;" already turned into '&', and gives nullptr
    // for a missing name.
    EXPECT_EQ(*r.Attr("t"), "a&b");
    EXPECT_EQ(r.Attr("missing"), nullptr);
    EXPECT_EQ(r.IndexOfAttribute("s"), 1);
    // AsBoolean's argument is the fallback. "true" and "0" parse, so each result overrides the
    // fallback given.
    EXPECT_TRUE(r.Attribute(3).AsBoolean(false));
    EXPECT_FALSE(r.Attribute(4).AsBoolean(true));
    double d = 0;
    // AsFloat stores the parsed value through its reference and reports success separately.
    EXPECT_TRUE(r.Attribute(5).AsFloat(d));
    EXPECT_EQ(d, 2.5);
    long long i = 0;
    EXPECT_TRUE(r.Attribute(1).AsInteger(i));
    EXPECT_EQ(i, 3);
    // "B2" is not a number, so AsInteger reports failure.
    EXPECT_FALSE(r.Attribute(0).AsInteger(i));
    // Twenty-one attributes check that the count and the lookup by name reach the last one.
    TXMLReader many(
        "<a a0=\"0\" a1=\"1\" a2=\"2\" a3=\"3\" a4=\"4\" a5=\"5\" a6=\"6\" a7=\"7\" a8=\"8\" a9=\"9\" b0=\"0\" "
        "b1=\"1\" b2=\"2\" b3=\"3\" b4=\"4\" b5=\"5\" b6=\"6\" b7=\"7\" b8=\"8\" b9=\"9\" c0=\"x\"/>");
    ASSERT_TRUE(many.Read());
    EXPECT_EQ(many.AttributeCount(), 21);
    EXPECT_EQ(*many.Attr("c0"), "x");
}

TEST(XmlReader, SkipPassesTheWholeElement) {
    TXMLReader r("<r><a><b>text</b><c/></a><d/></r>");
    ASSERT_TRUE(r.Read());
    ASSERT_TRUE(r.Read());
    EXPECT_EQ(r.Name(), "a");
    // Skip from the start tag of a passes its nested text and its empty child c, and stops on the
    // sibling d, one level deep.
    ASSERT_TRUE(r.Skip());
    EXPECT_EQ(r.Name(), "d");
    EXPECT_EQ(r.Depth(), 1);
}

TEST(XmlReader, ErrorsAndTheirTexts) {
    // A string_view built from a char pointer ends at the embedded zero, so the reader sees only
    // FF FE and '<'. Those leading bytes alone bring the refusal.
    EXPECT_EQ(ErrorOf("\xFF\xFE<\0a/>"), "UTF-16 encoding is not supported!");
    // Text outside any element fails at once, at column 1.
    EXPECT_EQ(ErrorOf("hello").rfind("Unexpected token at line 1 position 1.", 0), 0u);
    EXPECT_EQ(ErrorOf("<a><b>").rfind("Unexpected end of file! token position: ", 0), 0u);
    // An unquoted attribute value is reported by the symbol found where a quote was expected.
    EXPECT_EQ(ErrorOf("<a x=1/>").rfind("Unexpected symbol 1", 0), 0u);
    // Column 5 is the '>' that stands where "=" should follow the name x.
    EXPECT_EQ(ErrorOf("<a x></a>"), "Unexpected token at line 1 position 5. Expected \"=\"");
    EXPECT_EQ(ErrorOf("<a></a></a>").rfind("Unexpected token", 0), 0u);
    // An unclosed quote swallows the rest of the input, so this reports end of file.
    EXPECT_EQ(ErrorOf("<a x=\"1></a>").rfind("Unexpected end of file!", 0), 0u);
    EXPECT_EQ(ErrorOf("<!x>").rfind("Unexpected symbol x", 0), 0u);
    // Nesting beyond the bound is refused, not followed: a limit of the reader, so too large, not damaged.
    std::string deep;
    // The 300 open tags go past the depth bound. The refusal message begins with the reader's
    // "file too large" text.
    for (int i = 0; i < 300; ++i) deep += "<a>";
    try {
        Nodes(deep);
        ADD_FAILURE() << "deep nesting was followed";
    } catch (const qm::xls::XLSReadRefused& e) {
        EXPECT_EQ(std::string(e.what()).rfind("文件过大", 0), 0u) << e.what();
    }
}

namespace {

// The node list (or the error) of xml read through a window of window bytes, the input given
// chunk bytes per call.
std::vector<std::string> Streamed(std::string_view xml, size_t window, size_t chunk) {
    // at counts the bytes already handed out. Each call gives the smallest of the requested size,
    // chunk and what is left, and 0 marks the end. For example 10 bytes with chunk 4 go out as 4,
    // 4, 2, 0, as long as size is at least 4.
    size_t at = 0;
    TXMLReader r(
        [&](char* dest, size_t size) {
            const size_t n = std::min({size, chunk, xml.size() - at});
            std::copy_n(xml.data() + at, n, dest);
            at += n;
            return n;
        },
        window);
    std::vector<std::string> out;
    while (r.Read())
        out.push_back(std::to_string(r.NodeType()) + "[" + std::to_string(r.Depth()) + "]:" + r.Name() + "=" +
                      r.Value() + (r.NodeType() == ntElement && r.IsEmptyElement() ? "/" : "") +
                      (r.AttributeCount() > 0 ? " " + r.Attribute(r.AttributeCount() - 1).Value : ""));
    return out;
}

std::string StreamedError(std::string_view xml, size_t window, size_t chunk) {
    try {
        Streamed(xml, window, chunk);
    } catch (const XmlReadError& e) {
        return e.what();
    }
    return "(none)";
}

} // namespace

// Read piece by piece through a small window, every node straddles a refill: the nodes and the
// errors (with their lines and columns) are those of the same text held whole.
TEST(XmlReader, StreamedInputReadsAsTheWholeText) {
    // 3000 characters is far longer than either window, so this name, value, text, comment and
    // CDATA each span many refills.
    const std::string longText(3000, 'x');
    const std::vector<std::string> documents = {
        "\xEF\xBB\xBF<a/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<a>  <b/>  </a>",
        "<!DOCTYPE a [<!ENTITY x \"y\">]><a><!--a comment--><![CDATA[<&> and more]]><?pi some data?></a>",
        "<worksheet><sheetData><row r=\"1\" spans=\"1:3\"><c r=\"A1\" s=\"1\" t=\"s\"><v>0</v></c>"
        "<c r=\"B1\"><v>3.25</v></c></row>\n<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>&#20320;&amp;&lt;</t>"
        "</is></c></row></sheetData></worksheet>",
        "<a v=\"" + longText + "\">" + longText + "<!--" + longText + "--><![CDATA[" + longText + "]]></a>",
        "<" + longText + "/>",
        "<a>\n\n  \n</a>   \n ",
    };
    const std::vector<std::string> errors = {
        "\xEF\xBB\xBFhello",
        "<a>\n<b>\n<c x=\"1\" y=\"2\"></c>\n<d x=1/>",
        "<a>\n\n\n<b>&foo;</b></a>",
        "<a>\n<b x=\"1\"\n y></b></a>",
        "<a>\n<b x=\"1></a>",
        "<a><b>text</b>\n<!-- never closed",
        "<a>\n<![CDATA[ never closed",
        "<a>\n<?pi never closed",
        "<a></a>\n</a>",
        "<a>" + longText + "\n<!x>",
        "<a>\n<b>\n",
    };
    // Chunk 1 forces one callback per byte. With 4096 the requested size is what limits each fill.
    for (const size_t window : {16, 64}) {
        for (const size_t chunk : {1, 5, 4096}) {
            const std::string where = " window " + std::to_string(window) + " chunk " + std::to_string(chunk);
            for (const std::string& d : documents) {
                std::vector<std::string> whole;
                TXMLReader r(d);
                while (r.Read())
                    whole.push_back(std::to_string(r.NodeType()) + "[" + std::to_string(r.Depth()) + "]:" + r.Name() +
                                    "=" + r.Value() + (r.NodeType() == ntElement && r.IsEmptyElement() ? "/" : "") +
                                    (r.AttributeCount() > 0 ? " " + r.Attribute(r.AttributeCount() - 1).Value : ""));
                EXPECT_EQ(Streamed(d, window, chunk), whole) << d.substr(0, 60) << where;
            }
            for (const std::string& d : errors) {
                const std::string expected = ErrorOf(d);
                // Each sample must fail when read whole; otherwise "(none)" on both sides would
                // pass unnoticed.
                EXPECT_NE(expected, "(none)") << d;
                EXPECT_EQ(StreamedError(d, window, chunk), expected) << d.substr(0, 60) << where;
            }
        }
    }
    // An error many refills in keeps its line and column.
    std::string rows;
    for (int i = 0; i < 200; ++i) rows += "<row r=\"" + std::to_string(i + 1) + "\"><c><v>1</v></c></row>\n";
    const std::string late = "<sheetData>\n" + rows + "  <row x></row></sheetData>";
    EXPECT_EQ(StreamedError(late, 16, 3), "Unexpected token at line 202 position 9. Expected \"=\"");
    EXPECT_EQ(StreamedError(late, 16, 3), ErrorOf(late));
}

TEST(XmlReader, StreamedInputPassesOnWhatTheSourceThrows) {
    // The first two calls each fill the whole buffer with "<a>" and then spaces. The third call
    // throws.
    int calls = 0;
    TXMLReader r(
        [&](char* dest, size_t size) -> size_t {
            if (++calls > 2) throw std::runtime_error("source broke");
            std::fill_n(dest, size, ' ');
            dest[0] = '<';
            dest[1] = 'a';
            dest[2] = '>';
            return size;
        },
        16);
    ASSERT_TRUE(r.Read());
    EXPECT_EQ(r.Name(), "a");
    try {
        // The spaces are read until the third call throws. The source's std::runtime_error must
        // come out with its own message.
        while (r.Read()) {}
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "source broke");
    }
}
