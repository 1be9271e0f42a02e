/*
 * Escapes text for XML and writes elements through a 4096-byte buffer that is emptied into a
 * TextSink. XmlEscape copies stretches of text that need no escaping unchanged and handles the
 * remaining characters one at a time. The writer uses it for attribute values, element text and
 * namespace URIs. Open element names are kept on a stack so each end tag repeats its start tag's
 * name. A start tag stays open (no ">" yet) until content, a child or its end arrives, so an
 * element given nothing is written self-closing, and a namespace declaration waits to go after the
 * tag's attributes.
 */
#include "spreadsheet/formats/ooxml/XMLWriter.h"

#include <algorithm>
#include <cstring>

#include "platform/core/TextCodec.h"

namespace qm::xls {

namespace {

// Four uppercase hex digits, most significant first: 0x1F gives "001F"; only the low 16 bits are
// written.
void AppendHex4(uint32_t v, std::string& out) {
    static const char* digits = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(digits[(v >> shift) & 0xF]);
}

// The length of the well-formed UTF-8 sequence at i that XML carries as it is; 0 for a broken one,
// a surrogate, U+FFFE or U+FFFF.
size_t CarriedUtf8Length(std::string_view s, size_t i) {
    // Past the end of s a byte reads as 0, which is no continuation byte, so a truncated sequence
    // gives 0.
    const auto at = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
    const auto cont = [](unsigned b) { return (b & 0xC0) == 0x80; };
    const unsigned b0 = at(0), b1 = at(1);
    // C0 and C1 could only start overlong two-byte forms, so the range begins at C2; "é" (C3 A9)
    // gives 2.
    if (b0 >= 0xC2 && b0 <= 0xDF) return cont(b1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        const unsigned b2 = at(2);
        if (!cont(b1) || !cont(b2)) return 0;
        // E0 followed by less than A0 is an overlong form; ED followed by A0 or more encodes a
        // surrogate (U+D800 to U+DFFF).
        if ((b0 == 0xE0 && b1 < 0xA0) || (b0 == 0xED && b1 >= 0xA0)) return 0;
        // EF BF BE and EF BF BF are U+FFFE and U+FFFF.
        if (b0 == 0xEF && b1 == 0xBF && (b2 == 0xBE || b2 == 0xBF)) return 0;
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (!cont(b1) || !cont(at(2)) || !cont(at(3))) return 0;
        // F0 below 90 is overlong, F4 at 90 or more lies past U+10FFFF, and F5 and above fall
        // through to 0.
        if ((b0 == 0xF0 && b1 < 0x90) || (b0 == 0xF4 && b1 >= 0x90)) return 0;
        return 4;
    }
    return 0;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

} // namespace

void XmlEscape(std::string_view text, bool attr, bool xstring, std::string& out) {
    out.reserve(out.size() + text.size());
    size_t i = 0;
    while (i < text.size()) {
        // Runs that need no escape go over whole (most text of a sheet).
        size_t run = i;
        while (run < text.size()) {
            const unsigned char b = static_cast<unsigned char>(text[run]);
            if (b >= 0x80) {
                const size_t n = CarriedUtf8Length(text, run);
                if (n == 0) break;
                run += n;
                continue;
            }
            if (b < 0x20 || b == '&' || b == '<' || b == '>' || b == '"' || b == '_') break;
            ++run;
        }
        if (run > i) {
            out.append(text.data() + i, run - i);
            i = run;
            if (i == text.size()) break;
        }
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
                // After ++i, i is the byte after '_'; the check needs "x", four hex digits and a
                // closing "_" inside the text, so "_x0041_" becomes "_x005F_x0041_".
                if (xstring && i + 5 < text.size() && text[i] == 'x' && IsHex(text[i + 1]) && IsHex(text[i + 2]) &&
                    IsHex(text[i + 3]) && IsHex(text[i + 4]) && text[i + 5] == '_')
                    out += "_x005F_";
                else out.push_back('_');
                break;
            default: out.push_back(static_cast<char>(c));
            }
            continue;
        }
        const size_t start = i;
        // Reached only for a control byte or a byte the run scan refused; DecodeUtf8 moves i past
        // what it decoded.
        const char32_t cp = DecodeUtf8(text, i);
        // A well-formed sequence (more than one byte taken) is its own UTF-8.
        if (i - start > 1 && cp != 0xFFFE && cp != 0xFFFF) {
            out.append(text.data() + start, i - start);
            continue;
        }
        if (cp == '\t' || cp == '\n') {
            if (attr) out += cp == '\t' ? "&#9;" : "&#10;";
            else out.push_back(static_cast<char>(cp));
        } else if (cp == '\r') {
            out += "&#13;";
        } else if (cp < 0x20 || cp == 0xFFFE || cp == 0xFFFF) {
            // Other controls and U+FFFE/U+FFFF go out as "_xHHHH_": byte 0x01 gives "_x0001_",
            // U+FFFF gives "_xFFFF_".
            out += "_x";
            AppendHex4(cp, out);
            out.push_back('_');
        } else {
            // What is left is the decoder's result for a byte the run scan refused, written back
            // as UTF-8.
            AppendUtf8(out, cp);
        }
    }
}

TXMLWriter::TXMLWriter(TextSink& out) : FOut(out) {}

TXMLWriter::~TXMLWriter() {
    // Anything the sink throws is dropped here, so buffered bytes that fail to go out are lost
    // without notice.
    try {
        Flush();
    } catch (...) {}
}

void TXMLWriter::Flush() {
    if (FFill) {
        const size_t n = FFill;
        // FFill is zeroed before Put, so a throwing sink leaves the buffer empty rather than
        // resending the same bytes on the next Flush.
        FFill = 0;
        FOut.Put(FBuf, n);
    }
}

void TXMLWriter::put(std::string_view s) {
    const char* p = s.data();
    size_t n = s.size();
    // A string at least as large as the buffer bypasses it: buffered bytes go first so order is
    // kept, then the string goes to the sink in one Put.
    if (n >= sizeof FBuf) {
        Flush();
        FOut.Put(p, n);
        return;
    }
    while (n > 0) {
        // Flushes only when full, so small writes are batched. With 4000 bytes buffered, a
        // 200-byte string adds 96, flushes 4096, then buffers 104.
        if (FFill >= sizeof FBuf) Flush();
        const size_t k = std::min(n, sizeof FBuf - FFill);
        std::memcpy(FBuf + FFill, p, k);
        FFill += k;
        p += k;
        n -= k;
    }
}

void TXMLWriter::WriteStartDocument() { put("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"); }

// An open attribute is closed first so its quote precedes ">"; the element's pending xmlns goes
// after all its attributes.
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

// The qualified name is pushed for the end tag; the namespace declaration is only formatted here
// and waits in FPendingNs until the tag closes.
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
    // Attributes go only into a start tag still open, one at a time; both misuses throw XmlError.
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
        // The attribute's namespace declaration is written after its closing quote by
        // WriteEndAttribute.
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
    // Digits need no escaping, so the value goes raw.
    WriteRawAttribute(name, std::to_string(value));
}

void TXMLWriter::WriteRawAttribute(std::string_view name, std::string_view value) {
    WriteStartAttribute({}, name);
    put(value);
    WriteEndAttribute();
}

void TXMLWriter::WriteString(std::string_view text, bool xstring) {
    // Empty text returns before closeStartTag, so the tag stays open and WriteElementString(name,
    // "") writes "<name />".
    if (text.empty()) return;
    FScratch.clear();
    // Inside an open attribute the text is escaped as an attribute value and the tag stays open.
    if (FAttrOpen) {
        XmlEscape(text, true, false, FScratch);
        put(FScratch);
        return;
    }
    closeStartTag();
    XmlEscape(text, false, xstring, FScratch);
    put(FScratch);
    // FTextDepth records the depth where text was first written; WriteEndElement resets it to -1
    // when the element at that depth ends.
    if (FTextDepth < 0) FTextDepth = Depth();
}

void TXMLWriter::WriteRaw(std::string_view text) {
    if (text.empty()) return;
    // Inside an open attribute raw bytes go into its value; otherwise the start tag is closed
    // first.
    if (!FAttrOpen) closeStartTag();
    put(text);
}

void TXMLWriter::WriteEndElement() {
    if (FAttrOpen) WriteEndAttribute();
    if (FStack.empty()) throw XmlError("Can't close tag");
    // Taken before the pop, so it is the closing element's own depth, compared with FTextDepth.
    const int depth = Depth();
    // A start tag still open means the element got no content, so it closes as "<name ... />" with
    // its pending xmlns.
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
