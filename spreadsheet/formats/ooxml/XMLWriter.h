// A forward-only XML writer producing compact UTF-8 (no indentation; one CR LF after the
// declaration) through a 4096-byte buffer.
//
// Whatever text it is given, the output stays a well-formed XML 1.0 document: bytes that are not
// UTF-8 become U+FFFD; characters XML 1.0 cannot carry at all (controls other than TAB, LF and CR,
// U+FFFE, U+FFFF) are written in the spreadsheet form "_xHHHH_"; CR, and TAB/LF inside attribute
// values, are written as character references so that readers do not normalise them away.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::xls {

class TextSink {
public:
    virtual ~TextSink() = default;
    virtual void Put(const char* data, size_t size) = 0;
};

class StringSink : public TextSink {
public:
    void Put(const char* data, size_t size) override { Text.append(data, size); }
    std::string Text;
};

class XmlError : public std::exception {
public:
    explicit XmlError(std::string m) : FMessage(std::move(m)) {}
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

// Text escaping for element content (attr = false) or attribute values (attr = true), appended to
// out. With xstring, a literal "_xHHHH_" in the text is protected as "_x005F_xHHHH_" so that a
// spreadsheet reader gives it back unchanged (cell and shared-string text).
void XmlEscape(std::string_view text, bool attr, bool xstring, std::string& out);

class TXMLWriter {
public:
    explicit TXMLWriter(TextSink& out);
    // Flushes the buffer (never throws; call Flush to see write errors).
    ~TXMLWriter();
    TXMLWriter(const TXMLWriter&) = delete;
    TXMLWriter& operator=(const TXMLWriter&) = delete;

    void WriteStartDocument();
    void WriteStartElement(std::string_view name);
    void WriteStartElement(std::string_view prefix, std::string_view localName, std::string_view ns);
    void WriteStartAttribute(std::string_view prefix, std::string_view localName, std::string_view ns = {});
    void WriteEndAttribute();
    // Escaped value.
    void WriteAttributeString(std::string_view name, std::string_view value);
    void WriteAttribute(std::string_view name, long long value);
    // Bytes written as they are (the caller guarantees they need no escaping).
    void WriteRawAttribute(std::string_view name, std::string_view value);
    // Escaped text (nothing for empty text); inside an open attribute it goes into the attribute.
    void WriteString(std::string_view text, bool xstring = false);
    // Bytes as they are.
    void WriteRaw(std::string_view text);
    void WriteEndElement();
    void WriteEndDocument();
    // The element with text content: <name>text</name>.
    void WriteElementString(std::string_view name, std::string_view text);
    void Flush();
    int Depth() const { return static_cast<int>(FStack.size()); }

private:
    void put(std::string_view s);
    void closeStartTag();

    TextSink& FOut;
    std::vector<std::string> FStack;
    std::string FPendingNs, FPendingAttrNs, FScratch;
    bool FTagOpen = false, FAttrOpen = false;
    int FTextDepth = -1;
    char FBuf[4096];
    size_t FFill = 0;
};

} // namespace qm::xls
