#include "spreadsheet/formats/ooxml/XMLWriter.h"

#include <algorithm>
#include <cstring>

namespace qm::xls {

namespace {

// Decodes one UTF-8 sequence at s[i]; returns the code point (U+FFFD for a bad sequence) and
// advances i past what was consumed.
char32_t NextCodePoint(std::string_view s, size_t& i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    size_t len;
    char32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += len;
    return cp;
}

void AppendUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void AppendHex4(uint32_t v, std::string& out) {
    static const char* digits = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(digits[(v >> shift) & 0xF]);
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

} // namespace

void XmlEscape(std::string_view text, bool attr, bool xstring, std::string& out) {
    out.reserve(out.size() + text.size());
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x80) {
            ++i;
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"':
                if (attr) out += "&quot;";
                else out.push_back('"');
                break;
            case '_':
                if (xstring && i + 5 < text.size() && text[i] == 'x' && IsHex(text[i + 1]) && IsHex(text[i + 2]) &&
                    IsHex(text[i + 3]) && IsHex(text[i + 4]) && text[i + 5] == '_')
                    out += "_x005F_";
                else out.push_back('_');
                break;
            default: out.push_back(static_cast<char>(c));
            }
            continue;
        }
        const char32_t cp = NextCodePoint(text, i);
        if (cp == '\t' || cp == '\n') {
            if (attr) out += cp == '\t' ? "&#9;" : "&#10;";
            else out.push_back(static_cast<char>(cp));
        } else if (cp == '\r') {
            out += "&#13;";
        } else if (cp < 0x20 || cp == 0xFFFE || cp == 0xFFFF) {
            out += "_x";
            AppendHex4(cp, out);
            out.push_back('_');
        } else {
            AppendUtf8(cp, out);
        }
    }
}

TXMLWriter::TXMLWriter(TextSink& out) : FOut(out) {}

TXMLWriter::~TXMLWriter() {
    try {
        Flush();
    } catch (...) {}
}

void TXMLWriter::Flush() {
    if (FFill) {
        const size_t n = FFill;
        FFill = 0;
        FOut.Put(FBuf, n);
    }
}

void TXMLWriter::put(std::string_view s) {
    const char* p = s.data();
    size_t n = s.size();
    if (n >= sizeof FBuf) {
        Flush();
        FOut.Put(p, n);
        return;
    }
    while (n > 0) {
        if (FFill >= sizeof FBuf) Flush();
        const size_t k = std::min(n, sizeof FBuf - FFill);
        std::memcpy(FBuf + FFill, p, k);
        FFill += k;
        p += k;
        n -= k;
    }
}

void TXMLWriter::WriteStartDocument() { put("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"); }

void TXMLWriter::closeStartTag() {
    if (FAttrOpen) WriteEndAttribute();
    if (FTagOpen) {
        if (!FPendingNs.empty()) {
            put(" ");
            put(FPendingNs);
            FPendingNs.clear();
        }
        put(">");
        FTagOpen = false;
    }
}

void TXMLWriter::WriteStartElement(std::string_view name) { WriteStartElement({}, name, {}); }

void TXMLWriter::WriteStartElement(std::string_view prefix, std::string_view localName, std::string_view ns) {
    closeStartTag();
    std::string name;
    if (!prefix.empty()) {
        name.assign(prefix);
        name.push_back(':');
    }
    name.append(localName);
    put("<");
    put(name);
    FTagOpen = true;
    FStack.push_back(std::move(name));
    if (!ns.empty()) {
        FPendingNs = prefix.empty() ? "xmlns=\"" : "xmlns:" + std::string(prefix) + "=\"";
        XmlEscape(ns, true, false, FPendingNs);
        FPendingNs.push_back('"');
    }
}

void TXMLWriter::WriteStartAttribute(std::string_view prefix, std::string_view localName, std::string_view ns) {
    if (!FTagOpen) throw XmlError("Invalid attribute position");
    if (FAttrOpen) throw XmlError("Previous attribute is not closed");
    put(" ");
    if (!prefix.empty()) {
        put(prefix);
        put(":");
    }
    put(localName);
    put("=\"");
    FAttrOpen = true;
    if (!ns.empty()) {
        FPendingAttrNs = prefix.empty() ? "xmlns=\"" : "xmlns:" + std::string(prefix) + "=\"";
        XmlEscape(ns, true, false, FPendingAttrNs);
        FPendingAttrNs.push_back('"');
    }
}

void TXMLWriter::WriteEndAttribute() {
    if (!FAttrOpen) throw XmlError("Unexpected WriteEndAttribute operation");
    put("\"");
    FAttrOpen = false;
    if (!FPendingAttrNs.empty()) {
        put(" ");
        put(FPendingAttrNs);
        FPendingAttrNs.clear();
    }
}

void TXMLWriter::WriteAttributeString(std::string_view name, std::string_view value) {
    WriteStartAttribute({}, name);
    FScratch.clear();
    XmlEscape(value, true, false, FScratch);
    put(FScratch);
    WriteEndAttribute();
}

void TXMLWriter::WriteAttribute(std::string_view name, long long value) {
    WriteRawAttribute(name, std::to_string(value));
}

void TXMLWriter::WriteRawAttribute(std::string_view name, std::string_view value) {
    WriteStartAttribute({}, name);
    put(value);
    WriteEndAttribute();
}

void TXMLWriter::WriteString(std::string_view text, bool xstring) {
    if (text.empty()) return;
    FScratch.clear();
    if (FAttrOpen) {
        XmlEscape(text, true, false, FScratch);
        put(FScratch);
        return;
    }
    closeStartTag();
    XmlEscape(text, false, xstring, FScratch);
    put(FScratch);
    if (FTextDepth < 0) FTextDepth = Depth();
}

void TXMLWriter::WriteRaw(std::string_view text) {
    if (text.empty()) return;
    if (!FAttrOpen) closeStartTag();
    put(text);
}

void TXMLWriter::WriteEndElement() {
    if (FAttrOpen) WriteEndAttribute();
    if (FStack.empty()) throw XmlError("Can't close tag");
    const int depth = Depth();
    if (FTagOpen) {
        if (!FPendingNs.empty()) {
            put(" ");
            put(FPendingNs);
            FPendingNs.clear();
        }
        put(" />");
        FTagOpen = false;
    } else {
        put("</");
        put(FStack.back());
        put(">");
    }
    FStack.pop_back();
    if (depth == FTextDepth) FTextDepth = -1;
}

void TXMLWriter::WriteEndDocument() {
    while (!FStack.empty()) WriteEndElement();
}

void TXMLWriter::WriteElementString(std::string_view name, std::string_view text) {
    WriteStartElement(name);
    WriteString(text);
    WriteEndElement();
}

} // namespace qm::xls
