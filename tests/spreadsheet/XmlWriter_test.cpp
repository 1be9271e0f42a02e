// The XML writer: compact output, escaping, and never an ill-formed document.
#include "spreadsheet/formats/ooxml/XLSXPackage.h"
#include "spreadsheet/formats/ooxml/XMLWriter.h"

#include <gtest/gtest.h>

using namespace qm::xls;

namespace {
// attr chooses attribute escaping; xstring also escapes the underscore that starts a literal
// _xHHHH_ sequence.
std::string Esc(std::string_view s, bool attr, bool xstring = false) {
    std::string out;
    XmlEscape(s, attr, xstring, out);
    return out;
}
} // namespace

TEST(XmlWriter, ElementsAttributesAndNamespaces) {
    StringSink s;
    {
        TXMLWriter w(s);
        w.WriteStartDocument();
        // The output shows the default namespace written as xmlns after the element's own
        // attributes, and an empty child as "<b />".
        w.WriteStartElement({}, "a", "urn:x");
        w.WriteAttributeString("q", "say \"hi\" & 'bye'");
        w.WriteStartElement("b");
        w.WriteEndElement();
        w.WriteString(""); // writes nothing
        w.WriteStartElement("c");
        w.WriteString("1 < 2");
        w.WriteEndElement();
        w.WriteEndDocument();
    }
    // The declaration ends in CRLF. In the attribute only the double quotes and '&' are escaped;
    // single quotes stay as they are.
    EXPECT_EQ(s.Text, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                      "<a q=\"say &quot;hi&quot; &amp; 'bye'\" xmlns=\"urn:x\"><b /><c>1 &lt; 2</c></a>");
}

TEST(XmlWriter, MisuseIsRefused) {
    StringSink s;
    TXMLWriter w(s);
    // An attribute or an end tag with no element open throws XmlError.
    EXPECT_THROW(w.WriteAttributeString("x", "1"), XmlError);
    EXPECT_THROW(w.WriteEndElement(), XmlError);
    w.WriteStartElement("a");
    w.WriteStartAttribute({}, "x");
    // A second attribute cannot start while one is still open.
    EXPECT_THROW(w.WriteStartAttribute({}, "y"), XmlError);
}

TEST(XmlWriter, EscapesEverythingXmlCannotCarry) {
    struct Case {
        std::string in;
        bool attr, xstring;
        std::string out;
    } cases[] = {
        {"a&b<c>d", false, false, "a&amp;b&lt;c&gt;d"},
        {"x]]>y", false, false, "x]]&gt;y"},
        {"\x01\x1F\x0B", false, false, "_x0001__x001F__x000B_"},
        {"\t\n", false, false, "\t\n"},
        {"\t\n", true, false, "&#9;&#10;"},
        {"a\r\nb", false, false, "a&#13;\nb"},
        {"\xEF\xBF\xBE", false, false, "_xFFFE_"},
        {"bad\xC3", false, false, "bad\xEF\xBF\xBD"},
        {"\xED\xA0\x80", false, false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // a surrogate is no UTF-8
        {"票据", false, false, "票据"},
        {"ok\xC0\xAFok", false, false, "ok\xEF\xBF\xBD\xEF\xBF\xBDok"}, // an overlong form is no UTF-8
        {"金额\xF0\x9F\x98\x80 <1>", true, false, "金额\xF0\x9F\x98\x80 &lt;1&gt;"},
        {"单位_x0041_末", false, true, "单位_x005F_x0041_末"},
        {"_x0041_", false, true, "_x005F_x0041_"},
        {"_x0041_", false, false, "_x0041_"},
        {"_x004", false, true, "_x004"},
    };
    // Controls and U+FFFE become _xHHHH_ with four uppercase hex digits. Tab and newline survive
    // in text but become character references in attributes. A lone CR becomes &#13;, and broken
    // UTF-8 gives U+FFFD per bad byte. "_x004" lacks its fourth digit and closing underscore, so
    // it is left alone.
    for (const auto& c : cases) EXPECT_EQ(Esc(c.in, c.attr, c.xstring), c.out) << c.in;
}

TEST(XmlWriter, LargeTextGoesStraightThrough) {
    StringSink s;
    TXMLWriter w(s);
    w.WriteStartElement("a");
    const std::string big(10000, 'y');
    w.WriteString(big);
    w.WriteEndElement();
    // Flush pushes the buffered output to the sink before the exact text is compared.
    w.Flush();
    EXPECT_EQ(s.Text, "<a>" + big + "</a>");
}

TEST(Relations, IdsAreSharedAndRestartAfterClear) {
    TXLSXRelations r;
    EXPECT_EQ(r.AddOrGet("T", "styles.xml"), "rId1");
    EXPECT_EQ(r.AddOrGet("T", "styles.xml"), "rId1");
    // The same type and target with a different target mode counts as a new relation, so it gets
    // rId2.
    EXPECT_EQ(r.AddOrGet("T", "styles.xml", "External"), "rId2");
    EXPECT_EQ(r.Count(), 2);
    r.Clear();
    // Clear restarts the numbering at rId1.
    EXPECT_EQ(r.AddOrGet("U", "x"), "rId1");
    StringSink s;
    {
        TXMLWriter w(s);
        TXLSXRelations h;
        h.AddOrGet("http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink", "http://a/?x=1&y=2",
                   "External");
        h.WriteTo(w);
    }
    // The '&' in the target is escaped as &amp; in the written Target attribute.
    EXPECT_NE(s.Text.find("Target=\"http://a/?x=1&amp;y=2\" TargetMode=\"External\" />"), std::string::npos) << s.Text;
}

TEST(Package, ContentTypesOnlyWhenAdded) {
    MemorySink sink;
    {
        TXLSXFileWriter p;
        p.CreateStream(sink);
        // A package takes one output stream; a second CreateStream throws ZipError.
        EXPECT_THROW(p.CreateStream(sink), ZipError);
        auto part = p.NewXmlWriter("/xl/a.xml");
        part->Writer().WriteStartElement("a");
        part->Writer().WriteEndDocument();
        part->Close();
        p.Finish();
    }
    ZipReader r(sink.Bytes);
    // No content-types part is written when no content type was added.
    EXPECT_EQ(r.Find("[Content_Types].xml"), -1);
    std::string a;
    ASSERT_TRUE(r.Read("xl/a.xml", a));
    // The leading slash is dropped from the entry name. Without WriteStartDocument the part has no
    // declaration.
    EXPECT_EQ(a, "<a />");
}
