// A forward-only pull reader of UTF-8 XML, for the parts of .xlsx packages: held in memory, or
// given piece by piece (a large part as it inflates) and read through a window of it.
//
// Deliberately small: no namespaces are resolved (a prefixed name is a name with a colon), no
// DTD is processed (a DOCTYPE is read over), only the five predefined entities and character
// references are decoded, and end tags are not matched against start tags by name. Errors are
// XmlReadError exceptions; the reader cannot continue after one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm::xls {

class XmlReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum XMLNodeType : int {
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

// A prefixed name's local part ("x:row" -> "row"); a name without a prefix as it is.
inline std::string_view LocalPart(std::string_view name) {
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Puts up to size next bytes of the input at dest and says how many; 0 at the end of the input.
// What it throws comes out of the reader's calls.
using XMLFill = std::function<size_t(char* dest, size_t size)>;

// Hears what a reader's dispatchers pass over: an element none of them took (attribute empty;
// what it holds goes with it), or an attribute of a taken element none of them looked at.
using XMLPassedOver = std::function<void(std::string_view element, std::string_view attribute)>;

class TXMLReader {
public:
    // data must outlive the reader.
    explicit TXMLReader(std::string_view data);
    // Reads the input as fill gives it through a window of windowSize bytes, which grows for a
    // node that does not fit.
    explicit TXMLReader(XMLFill fill, size_t windowSize = size_t(64) << 10);

    // The next node; false at the end of the input when no element is open.
    bool Read();
    // Moves past the current element with everything inside it, then reads the next node.
    bool Skip();

    int NodeType() const { return FType; }
    int Depth() const { return FDepth; }
    const std::string& Name() const { return FName; }
    const std::string& Value() const { return FValue; }
    // The name after its prefix ("x:sheetData" -> "sheetData").
    std::string_view LocalName() const { return std::string_view(FName).substr(FLocal); }
    bool IsEmptyElement() const { return FEmpty; }

    int AttributeCount() const { return FAttrCount; }
    // By index, the attribute is not marked as looked at: Use(i) says it is taken.
    const TXMLAttribute& Attribute(int i) const { return FAttrs.at(static_cast<size_t>(i)); }
    void Use(int i) const {
        if (i >= 0 && i < FAttrCount) FUsed[static_cast<size_t>(i)] = 1;
    }
    int IndexOfAttribute(std::string_view name) const;
    // Whether the attribute was looked up (or Use()d).
    bool Used(int i) const { return i >= 0 && i < FAttrCount && FUsed[static_cast<size_t>(i)]; }
    bool HasAttribute(std::string_view name) const { return IndexOfAttribute(name) >= 0; }
    bool HasAttributes() const { return FType == ntElement && FAttrCount > 0; }
    // The attribute's value, nullptr when absent.
    const std::string* Attr(std::string_view name) const;

    // Once set, every element the reader moves past is told to sink unless Take() was called on
    // it, and every attribute of a taken element that no one looked up by name (or Use()d).
    void SetPassedOver(XMLPassedOver sink) { FPassedOver = std::move(sink); }
    // While the sink is told of an attribute passed over: its index (-1 otherwise), so the sink
    // reads its value without a look-up by name.
    int PassedOverIndex() const { return FPassedIndex; }
    // The element the reader stands on is taken by its dispatcher.
    void Take() const { FTaken = true; }
    // Taken whole: its attributes and everything inside are the caller's (a text read as a whole).
    void TakeWhole() const;

    // Open elements deeper than this are refused (hostile nesting).
    static constexpr int kMaxDepth = 256;
    // Text is handed out in nodes of about this size once it outgrows the window.
    static constexpr size_t kTextPiece = size_t(1) << 20;
    // A tag (or a piece of text) larger than this is refused rather than held.
    static constexpr size_t kMaxWindow = size_t(16) << 20;

private:
    [[noreturn]] void unexpectedToken(int line, int col, const char* expected) const;
    [[noreturn]] void unexpectedSymbol() const;
    [[noreturn]] void unexpectedEof(int line, int col, const char* token) const;
    [[noreturn]] void invalidEntity(int line, int col) const;
    // Whatever looks at or past the end of the window notes it: with more input to come, the node
    // is read again once the window holds more.
    bool atEnd() const {
        if (FPos < FData.size()) return false;
        FHitEnd = true;
        return true;
    }
    char peek(size_t ahead = 0) const {
        if (FPos + ahead < FData.size()) return FData[FPos + ahead];
        FHitEnd = true;
        return '\0';
    }
    void advance(size_t n = 1);
    // Past one byte already seen to be no line break.
    void step() {
        ++FPos;
        ++FCol;
    }
    bool startsWith(std::string_view s) const {
        if (FData.size() - FPos < s.size()) FHitEnd = true;
        return FData.substr(FPos).substr(0, s.size()) == s;
    }
    size_t find(std::string_view s) const {
        const size_t at = FData.find(s, FPos);
        if (at == std::string_view::npos) FHitEnd = true;
        return at;
    }
    // With more input to come, a node read up to the window's end is read again after a refill.
    void needMoreIfAtEnd() const;
    void checkBom();
    bool readNode();
    // Moves the unread bytes to the window's start and fills the rest (a full window doubles
    // first when grow).
    void refill(bool grow);
    void skipSpace();
    std::string_view readName(const char* what, int line, int col);
    // Text up to stop (not included), entities decoded.
    void readDecoded(char stop, std::string& out, bool eofIsError, int line, int col, const char* token);
    void readTag(int line, int col);
    void readBangNode(int line, int col);
    void readEndTag(int line, int col);
    void readInstruction(int line, int col);

    std::string_view FData;
    size_t FPos = 0;
    XMLFill FFill;
    std::unique_ptr<char[]> FWindow;
    size_t FWindowSize = 0;
    bool FMore = false; // fill may give more
    mutable bool FHitEnd = false;
    int FLine = 1, FCol = 0;
    int FDepth = 0;
    bool FPendingDepth = false;
    bool FAfterOpen = false; // the node before is a start tag with content
    int FType = ntNone;
    void setName(std::string_view name);
    // Before the reader leaves the node: tells the sink what was passed over.
    void notePassedOver();

    std::string FName, FValue;
    size_t FLocal = 0; // where the local part of FName starts
    bool FEmpty = true;
    std::vector<TXMLAttribute> FAttrs;
    int FAttrCount = 0;
    // A tag of many attributes has them looked up by hash (first of a name wins), so that each
    // lookup costs the same however many there are; built at the first lookup of the tag.
    static constexpr int kHashedAttributes = 16;
    mutable std::unordered_map<std::string_view, int> FAttrIndex;
    mutable bool FAttrIndexed = false;
    XMLPassedOver FPassedOver;
    int FPassedIndex = -1;
    mutable std::vector<char> FUsed; // per attribute: looked up
    mutable bool FTaken = false;
    mutable int FQuietDepth = -1; // inside an element told (or taken whole) at this depth
};

} // namespace qm::xls
