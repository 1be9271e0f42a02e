#include "spreadsheet/formats/ooxml/XMLReader.h"
#include "spreadsheet/model/XLSReadBudget.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "platform/core/TextCodec.h"

namespace qm::xls {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Bit 1: may start a name; bit 2: may stand inside one. A table: names are read for every node.
constexpr auto kNameClass = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) {
        const bool start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
        const bool inside = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
        t[static_cast<size_t>(c)] = static_cast<unsigned char>((start ? 1 : 0) | (inside ? 2 : 0));
    }
    return t;
}();
bool IsNameStart(char c) { return kNameClass[static_cast<unsigned char>(c)] & 1; }
bool IsNameChar(char c) { return kNameClass[static_cast<unsigned char>(c)] & 2; }

// A character reference that names no character (NUL, a surrogate, past U+10FFFF) reads as U+FFFD.
void PutUtf8(uint32_t cp, std::string& out) {
    if (cp == 0 || cp > 0x10FFFF || IsSurrogate(cp)) cp = kReplacementChar;
    AppendUtf8(out, cp);
}

bool EqualsNoCase(std::string_view a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

// Names are short: a plain loop beats a library call here.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    size_t k = 0;
    while (k < a.size() && a[k] == b[k]) ++k;
    return k == a.size();
}

} // namespace

bool TXMLAttribute::AsFloat(double& v) const {
    std::string_view s = Value;
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool TXMLAttribute::AsInteger(long long& v) const {
    std::string_view s = Value;
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool TXMLAttribute::AsBoolean(bool def) const {
    if (Value == "1" || Value == "true") return true;
    if (Value == "0" || Value == "false") return false;
    return def;
}

TXMLReader::TXMLReader(std::string_view data) : FData(data) {
    checkBom();
    FAttrs.resize(20);
}

TXMLReader::TXMLReader(XMLFill fill, size_t windowSize)
    : FFill(std::move(fill)), FWindowSize(std::max<size_t>(windowSize, 16)), FMore(true) {
    FWindow.reset(new char[FWindowSize]);
    refill(false);
    checkBom();
    FAttrs.resize(20);
}

void TXMLReader::checkBom() {
    if (FData.empty()) return;
    const unsigned char b0 = static_cast<unsigned char>(FData[0]);
    if (b0 == 0xFF || b0 == 0xFE) throw XmlReadError("UTF-16 encoding is not supported!");
    if (b0 == 0xEF) {
        if (FData.size() < 3 || static_cast<unsigned char>(FData[1]) != 0xBB ||
            static_cast<unsigned char>(FData[2]) != 0xBF) {
            advance();
            unexpectedSymbol();
        }
        FPos = 3;
    }
}

void TXMLReader::refill(bool grow) {
    const size_t keep = FData.size() - FPos;
    if (grow && FPos == 0 && keep == FWindowSize) {
        if (FWindowSize >= kMaxWindow)
            throw XLSReadRefused("文件过大：其中的一个 XML 元素超过 " + std::to_string(kMaxWindow >> 20) +
                                 " MB，无法读取。");
        std::unique_ptr<char[]> wider(new char[FWindowSize * 2]);
        std::memcpy(wider.get(), FWindow.get(), keep);
        FWindow = std::move(wider);
        FWindowSize *= 2;
    } else if (FPos > 0 && keep > 0) {
        std::memmove(FWindow.get(), FWindow.get() + FPos, keep);
    }
    FPos = 0;
    size_t size = keep;
    while (FMore && size < FWindowSize) {
        const size_t n = FFill(FWindow.get() + size, FWindowSize - size);
        if (n == 0) FMore = false;
        size += n;
    }
    FData = std::string_view(FWindow.get(), size);
}

void TXMLReader::setName(std::string_view name) {
    FName.assign(name);
    // Names are short: a plain loop beats a library call here.
    FLocal = 0;
    for (size_t i = 0; i < name.size(); ++i)
        if (name[i] == ':') {
            FLocal = i + 1;
            break;
        }
}

int TXMLReader::IndexOfAttribute(std::string_view name) const {
    if (FAttrCount > kHashedAttributes) {
        if (!FAttrIndexed) {
            FAttrIndex.clear();
            FAttrIndex.reserve(static_cast<size_t>(FAttrCount));
            for (int i = 0; i < FAttrCount; ++i) FAttrIndex.emplace(FAttrs[static_cast<size_t>(i)].Name, i);
            FAttrIndexed = true;
        }
        const auto it = FAttrIndex.find(name);
        if (it == FAttrIndex.end()) return -1;
        FUsed[static_cast<size_t>(it->second)] = 1;
        return it->second;
    }
    for (int i = 0; i < FAttrCount; ++i) {
        if (SameText(FAttrs[static_cast<size_t>(i)].Name, name)) {
            FUsed[static_cast<size_t>(i)] = 1;
            return i;
        }
    }
    return -1;
}

const std::string* TXMLReader::Attr(std::string_view name) const {
    const int i = IndexOfAttribute(name);
    return i < 0 ? nullptr : &FAttrs[static_cast<size_t>(i)].Value;
}

void TXMLReader::TakeWhole() const {
    FTaken = true;
    std::fill(FUsed.begin(), FUsed.end(), 1);
    if (FType == ntElement && !FEmpty && FQuietDepth < 0) FQuietDepth = FDepth;
}

namespace {

// Attributes of the XML layer itself, not of any part's content.
bool XmlLevelAttribute(std::string_view name) {
    return name.starts_with("xmlns") || name == "xml:space" || name == "xml:lang" || name.ends_with(":Ignorable") ||
           name.ends_with(":MustUnderstand") || name.ends_with(":ProcessContent");
}

} // namespace

void TXMLReader::notePassedOver() {
    if (FType == ntEndElement) {
        if (FDepth == FQuietDepth) FQuietDepth = -1;
        return;
    }
    if (FType != ntElement || FQuietDepth >= 0) return;
    if (!FTaken) {
        FPassedOver(FName, {});
        if (!FEmpty) FQuietDepth = FDepth;
        return;
    }
    struct Unset {
        int& Index;
        ~Unset() { Index = -1; }
    } unset{FPassedIndex};
    for (int i = 0; i < FAttrCount; ++i) {
        const std::string& name = FAttrs[static_cast<size_t>(i)].Name;
        if (!FUsed[static_cast<size_t>(i)] && !XmlLevelAttribute(name)) {
            FPassedIndex = i;
            FPassedOver(FName, name);
        }
    }
}

void TXMLReader::advance(size_t n) {
    for (; n > 0 && FPos < FData.size(); --n) {
        if (FData[FPos++] == '\n') {
            ++FLine;
            FCol = 0;
        } else {
            ++FCol;
        }
    }
}

void TXMLReader::unexpectedToken(int line, int col, const char* expected) const {
    needMoreIfAtEnd();
    std::string m = "Unexpected token at line " + std::to_string(line) + " position " + std::to_string(col) + ".";
    if (expected) m += std::string(" Expected ") + expected;
    throw XmlReadError(m);
}

void TXMLReader::unexpectedSymbol() const {
    needMoreIfAtEnd();
    const char c = FPos > 0 && FPos <= FData.size() ? FData[FPos - 1] : '?';
    throw XmlReadError(std::string("Unexpected symbol ") + c + " at line " + std::to_string(FLine) + " at position " +
                       std::to_string(FCol) + " context: \"\"");
}

void TXMLReader::unexpectedEof(int line, int col, const char* token) const {
    needMoreIfAtEnd();
    throw XmlReadError("Unexpected end of file! token position: " + std::to_string(line) + ":" + std::to_string(col) +
                       " token type: " + token + " current position: " + std::to_string(FLine) + ":" +
                       std::to_string(FCol));
}

void TXMLReader::invalidEntity(int line, int col) const {
    needMoreIfAtEnd();
    throw XmlReadError("Invalid entity at line " + std::to_string(line) + " at position " + std::to_string(col) +
                       " context: \"\"");
}

namespace {
// Thrown inside the reader when a node runs past the window while more input is to come.
struct NeedMore {};
} // namespace

void TXMLReader::needMoreIfAtEnd() const {
    if (FHitEnd && FMore) throw NeedMore{};
}

void TXMLReader::skipSpace() {
    const size_t n = FData.size();
    // Mostly there is none: one compare tells.
    if (FPos<n&& static_cast<unsigned char>(FData[FPos])> ' ') return;
    for (; FPos < n; ++FPos) {
        const char c = FData[FPos];
        if (c == '\n') {
            ++FLine;
            FCol = 0;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            ++FCol;
        } else {
            return;
        }
    }
    FHitEnd = true;
}

std::string_view TXMLReader::readName(const char* what, int line, int col) {
    skipSpace();
    if (atEnd()) unexpectedEof(line, col, "ttName");
    if (!IsNameStart(peek())) unexpectedToken(FLine, FCol + 1, what);
    // A name holds no line break: the column moves by its length.
    const size_t start = FPos, n = FData.size();
    size_t p = FPos + 1;
    while (p < n && IsNameChar(FData[p])) ++p;
    if (p == n) FHitEnd = true;
    FCol += static_cast<int>(p - start);
    FPos = p;
    return FData.substr(start, p - start);
}

void TXMLReader::readDecoded(char stop, std::string& out, bool eofIsError, int line, int col, const char* token) {
    out.clear();
    for (;;) {
        const size_t start = FPos, n = FData.size();
        for (; FPos < n; ++FPos) {
            const char c = FData[FPos];
            if (c == stop || c == '&') break;
            if (c == '\n') {
                ++FLine;
                FCol = 0;
            } else {
                ++FCol;
            }
        }
        out.append(FData.data() + start, FPos - start);
        if (atEnd()) {
            if (eofIsError) unexpectedEof(line, col, token);
            return;
        }
        if (peek() == stop) return;
        // An entity.
        const int eLine = FLine, eCol = FCol + 1;
        step();
        const size_t nameStart = FPos;
        while (!atEnd() && peek() != ';' && peek() != '&' && peek() != stop && FPos - nameStart < 16) advance();
        if (atEnd() || peek() != ';') invalidEntity(eLine, eCol);
        const std::string_view name = FData.substr(nameStart, FPos - nameStart);
        step(); // ';'
        if (name.empty()) invalidEntity(eLine, eCol);
        if (name[0] == '#') {
            uint32_t cp = 0;
            std::string_view digits = name.substr(1);
            int base = 10;
            if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
                base = 16;
                digits.remove_prefix(1);
            }
            if (digits.empty()) invalidEntity(eLine, eCol);
            const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), cp, base);
            if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) invalidEntity(eLine, eCol);
            PutUtf8(cp, out);
        } else if (EqualsNoCase(name, "amp")) {
            out += '&';
        } else if (EqualsNoCase(name, "lt")) {
            out += '<';
        } else if (EqualsNoCase(name, "gt")) {
            out += '>';
        } else if (EqualsNoCase(name, "apos")) {
            out += '\'';
        } else if (EqualsNoCase(name, "quot")) {
            out += '"';
        } else {
            invalidEntity(eLine, eCol);
        }
    }
}

void TXMLReader::readTag(int line, int col) {
    setName(readName("Name", line, col));
    FType = ntElement;
    for (;;) {
        skipSpace();
        if (atEnd()) unexpectedEof(line, col, "ttOpenTag");
        const char c = peek();
        if (c == '>') {
            step();
            FEmpty = false;
            // A limit of the reader, not damage: the file is too large for it.
            if (FDepth + 1 > kMaxDepth)
                throw XLSReadRefused("文件过大：其中的 XML 元素嵌套超过 " + std::to_string(kMaxDepth) + " 层（第 " +
                                     std::to_string(FLine) + " 行），无法读取。");
            FPendingDepth = true;
            return;
        }
        if (c == '/') {
            step();
            if (atEnd()) unexpectedEof(line, col, "ttOpenTag");
            if (peek() != '>') {
                advance();
                unexpectedSymbol();
            }
            step();
            FEmpty = true;
            return;
        }
        if (!IsNameStart(c)) unexpectedToken(FLine, FCol + 1, "attribute, \">\" or \"/>\"");
        if (static_cast<size_t>(FAttrCount) >= FAttrs.size()) FAttrs.resize(FAttrs.size() + 20);
        if (FUsed.size() < FAttrs.size()) FUsed.resize(FAttrs.size());
        FUsed[static_cast<size_t>(FAttrCount)] = 0;
        TXMLAttribute& a = FAttrs[static_cast<size_t>(FAttrCount)];
        // Tags of a kind repeat their attributes in the same order: most names are already there.
        const std::string_view name = readName("Name", line, col);
        if (!SameText(a.Name, name)) a.Name.assign(name);
        skipSpace();
        if (atEnd()) unexpectedEof(line, col, "ttName");
        if (peek() != '=') unexpectedToken(FLine, FCol + 1, "\"=\"");
        step();
        skipSpace();
        if (atEnd()) unexpectedEof(line, col, "ttEqual");
        const char q = peek();
        if (q != '"' && q != '\'') {
            advance();
            unexpectedSymbol();
        }
        const int vLine = FLine, vCol = FCol + 1;
        step();
        readDecoded(q, a.Value, true, vLine, vCol, "ttValue");
        step(); // closing quote
        ++FAttrCount;
    }
}

bool TXMLReader::Read() {
    // Only an element outside a told one, or the end of a told one, has anything to tell.
    if (FPassedOver && ((FType == ntElement && FQuietDepth < 0) || (FType == ntEndElement && FDepth == FQuietDepth)))
        notePassedOver();
    FAfterOpen = FPendingDepth;
    if (FPendingDepth) {
        ++FDepth;
        FPendingDepth = false;
    }
    if (!FMore) return readNode();
    if (FData.size() - FPos < FWindowSize / 4) refill(false);
    for (;;) {
        const size_t pos = FPos;
        const int line = FLine, col = FCol, depth = FDepth;
        try {
            FHitEnd = false;
            const bool more = readNode();
            needMoreIfAtEnd();
            return more;
        } catch (const NeedMore&) {
            FPos = pos;
            FLine = line;
            FCol = col;
            FDepth = depth;
            FPendingDepth = false;
            refill(true);
        }
    }
}

bool TXMLReader::readNode() {
    FAttrCount = 0;
    FAttrIndexed = false;
    FTaken = false;
    FEmpty = true;
    FName.clear();
    FLocal = 0;
    FValue.clear();
    for (;;) {
        // Blanks before "<" or the end are no node; blanks before other text belong to the text.
        const size_t wsStart = FPos;
        const int wsLine = FLine, wsCol = FCol;
        skipSpace();
        if (atEnd()) {
            if (FDepth > 0) unexpectedEof(FLine, FCol, "ttNone");
            FType = ntNone;
            return false;
        }
        const int line = FLine, col = FCol + 1;
        // Blanks that are all an element holds ("<t> </t>") are its text, not layout.
        if (FAfterOpen && FPos > wsStart && peek() == '<' && peek(1) == '/') {
            FType = ntText;
            FValue.assign(FData.data() + wsStart, FPos - wsStart);
            return true;
        }
        if (peek() != '<') {
            if (FDepth == 0) unexpectedToken(line, col, nullptr);
            FPos = wsStart;
            FLine = wsLine;
            FCol = wsCol;
            FType = ntText;
            readDecoded('<', FValue, false, line, col, "ttText");
            // A long text comes as several text nodes, so the window never has to hold it whole
            // (readers join a text's nodes).
            if (FHitEnd && FMore && FValue.size() >= kTextPiece) FHitEnd = false;
            return true;
        }
        step();
        if (atEnd()) unexpectedEof(line, col, "ttOpenTag");
        if (peek() == '!') {
            readBangNode(line, col);
            return true;
        }
        if (peek() == '/') {
            readEndTag(line, col);
            return true;
        }
        if (peek() == '?') {
            readInstruction(line, col);
            return true;
        }
        readTag(line, col);
        return true;
    }
}

// After "<!": a comment, the document type or a CDATA section.
void TXMLReader::readBangNode(int line, int col) {
    if (startsWith("!--")) {
        advance(3);
        const size_t end = find("-->");
        if (end == std::string_view::npos) {
            advance(FData.size() - FPos);
            unexpectedEof(line, col, "ttComment");
        }
        FValue = "<!--";
        FValue.append(FData.substr(FPos, end + 3 - FPos));
        advance(end + 3 - FPos);
        FType = ntComment;
        return;
    }
    if (startsWith("!DOCTYPE")) {
        if (FDepth > 0) unexpectedToken(line, col, nullptr);
        int level = 1;
        while (!atEnd() && level > 0) {
            if (peek() == '<') ++level;
            if (peek() == '>') --level;
            advance();
        }
        if (level > 0) unexpectedEof(line, col, "ttOpenDoctype");
        FType = ntDocumentType;
        return;
    }
    if (startsWith("![CDATA[")) {
        if (FDepth == 0) unexpectedToken(line, col, nullptr);
        advance(8);
        const size_t end = find("]]>");
        if (end == std::string_view::npos) {
            advance(FData.size() - FPos);
            unexpectedEof(line, col, "ttOpenCDATA");
        }
        FValue.assign(FData.substr(FPos, end - FPos));
        advance(end + 3 - FPos);
        FType = ntCDATA;
        return;
    }
    advance(2);
    unexpectedSymbol();
}

// After "</".
void TXMLReader::readEndTag(int line, int col) {
    step();
    setName(readName("Name", line, col));
    skipSpace();
    if (atEnd()) unexpectedEof(line, col, "ttOpenEndTag");
    if (peek() != '>') unexpectedToken(FLine, FCol + 1, "\">\"");
    step();
    if (FDepth == 0) unexpectedToken(line, col, nullptr);
    --FDepth;
    FType = ntEndElement;
}

// After "<?": the XML declaration or a processing instruction.
void TXMLReader::readInstruction(int line, int col) {
    step();
    setName(readName("Name", line, col));
    FType = FName == "xml" ? ntXmlDeclaration : ntProcessingInstruction;
    if (startsWith("?>")) {
        advance(2);
        return;
    }
    if (atEnd()) unexpectedEof(line, col, "ttOpenPI");
    if (!IsSpace(peek())) unexpectedToken(FLine, FCol + 1, "whitespace or ?>");
    skipSpace();
    const size_t end = find("?>");
    if (end == std::string_view::npos) {
        advance(FData.size() - FPos);
        unexpectedEof(line, col, "ttOpenPI");
    }
    FValue.assign(FData.substr(FPos, end - FPos));
    advance(end + 2 - FPos);
}

bool TXMLReader::Skip() {
    if (FType != ntElement || FEmpty) return Read();
    const int depth = FDepth;
    bool ok = Read();
    while (ok && !(FType == ntEndElement && FDepth == depth)) ok = Read();
    return ok ? Read() : false;
}

} // namespace qm::xls
