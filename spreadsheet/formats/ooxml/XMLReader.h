// A forward-only pull reader of UTF-8 XML held in memory, for the parts of .xlsx packages.
//
// Deliberately small: no namespaces are resolved (a prefixed name is a name with a colon), no
// DTD is processed (a DOCTYPE is read over), only the five predefined entities and character
// references are decoded, and end tags are not matched against start tags by name. Errors are
// XmlReadError exceptions; the reader cannot continue after one.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qm::xls {

class XmlReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum TXMLNodeType : int {
    ntAttribute = 0,
    ntComment = 1,
    ntDocumentType = 2,
    ntCDATA = 3,
    ntElement = 4,
    ntEndElement = 5,
    ntNone = 6,
    ntText = 7,
    ntXmlDeclaration = 8,
    ntProcessingInstruction = 10,
};

struct TXMLAttribute {
    std::string Name, Value; // UTF-8
    // "." is the decimal separator; false when the text is no number.
    bool AsFloat(double& v) const;
    // Decimal text; false when it is none (or out of range).
    bool AsInteger(long long& v) const;
    // "1" and "true" are true, "0" and "false" false (xsd:boolean); def for anything else.
    bool AsBoolean(bool def) const;
};

class TXMLReader {
public:
    // data must outlive the reader.
    explicit TXMLReader(std::string_view data);

    // The next node; false at the end of the input when no element is open.
    bool Read();
    // Moves past the current element with everything inside it, then reads the next node.
    bool Skip();

    int NodeType() const { return FType; }
    int Depth() const { return FDepth; }
    const std::string& Name() const { return FName; }
    const std::string& Value() const { return FValue; }
    // The name after its prefix ("x:sheetData" -> "sheetData").
    std::string_view LocalName() const;
    bool IsEmptyElement() const { return FEmpty; }

    int AttributeCount() const { return FAttrCount; }
    const TXMLAttribute& Attribute(int i) const { return FAttrs.at(static_cast<size_t>(i)); }
    int IndexOfAttribute(std::string_view name) const;
    bool HasAttribute(std::string_view name) const { return IndexOfAttribute(name) >= 0; }
    bool HasAttributes() const { return FType == ntElement && FAttrCount > 0; }
    // The attribute's value, nullptr when absent.
    const std::string* Attr(std::string_view name) const;

    // Open elements deeper than this are refused (hostile nesting).
    static constexpr int kMaxDepth = 256;

private:
    [[noreturn]] void unexpectedToken(int line, int col, const char* expected) const;
    [[noreturn]] void unexpectedSymbol() const;
    [[noreturn]] void unexpectedEof(int line, int col, const char* token) const;
    [[noreturn]] void invalidEntity(int line, int col) const;
    bool atEnd() const { return FPos >= FData.size(); }
    char peek(size_t ahead = 0) const { return FPos + ahead < FData.size() ? FData[FPos + ahead] : '\0'; }
    void advance(size_t n = 1);
    bool startsWith(std::string_view s) const { return FData.substr(FPos).substr(0, s.size()) == s; }
    void skipSpace();
    std::string_view readName(const char* what, int line, int col);
    // Text up to stop (not included), entities decoded.
    void readDecoded(char stop, std::string& out, bool eofIsError, int line, int col, const char* token);
    void readTag(int line, int col);

    std::string_view FData;
    size_t FPos = 0;
    int FLine = 1, FCol = 0;
    int FDepth = 0;
    bool FPendingDepth = false;
    int FType = ntNone;
    std::string FName, FValue;
    bool FEmpty = true;
    std::vector<TXMLAttribute> FAttrs;
    int FAttrCount = 0;
};

} // namespace qm::xls
