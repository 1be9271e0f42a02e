/*
 * Turns the plain report texts into HTML for read-only text views. Each converter splits its text
 * with lines(), sorts every line by its shape and colours runs with span(), which escapes the run
 * and picks its colour by index into kColours. wrap() then joins the lines inside one pre block
 * set in the dialog font. Only the line splitting, escaping and wrapping are shared; each
 * converter keeps its own column rules.
 */
#include "crash/core/RichText.h"

#include <cctype>
#include <vector>

namespace qm::crash {

namespace {

// Indexed by the colour numbers the converters pass to span(); they pass only 1 to 7, so entry 0
// is never used.
const char* const kColours[8] = {"", "#006464", "#000000", "#282828", "#0000a0", "#a00000", "#505050", "#006400"};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> v;
    std::string cur;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A CR is dropped only when an LF follows it, so "a\r\nb" gives "a" and "b", while a lone
        // CR stays in the line.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (c == '\n') {
            v.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last piece is always pushed, so empty text gives one empty line and a trailing newline
    // gives a trailing empty line.
    v.push_back(cur);
    return v;
}

std::string span(const std::string& s, int colour, bool bold = false) {
    // An empty run gives no tag at all, so callers can pass substrings that may be empty.
    if (s.empty()) return {};
    std::string r = std::string("<span style=\"color:") + kColours[colour] + (bold ? ";font-weight:bold" : "") + "\">";
    return r + HTMLTextEscape(s) + "</span>";
}

std::string wrap(const std::vector<std::string>& body, const DialogFont& f) {
    std::string r = "<html><body><pre style=\"font-family:'" + HTMLTextEscape(f.Name) +
                    "';font-size:" + std::to_string(f.PointSize) + "pt\">";
    // A newline goes between lines, not after the last one, so the pre block gains no extra blank
    // line at its end.
    for (size_t i = 0; i < body.size(); ++i) r += (i ? "\n" : "") + body[i];
    return r + "</pre></body></html>";
}

// "Modules:" is a title; "  Path:" is not, because of its leading blank.
bool richTextIsTitle(const std::string& l) { return !l.empty() && l[0] != ' ' && l.back() == ':'; }
bool isDashes(const std::string& l) { return !l.empty() && l.find_first_not_of('-') == std::string::npos; }

} // namespace

// Double quotes are escaped as well, because wrap() places the font name inside a double-quoted
// style attribute.
std::string HTMLTextEscape(const std::string& s) {
    std::string r;
    for (char c : s) {
        if (c == '&') r += "&amp;";
        else if (c == '<') r += "&lt;";
        else if (c == '>') r += "&gt;";
        else if (c == '"') r += "&quot;";
        else r += c;
    }
    return r;
}

std::string GeneralTextToHTML(const std::string& text, const DialogFont& font) {
    std::vector<std::string> out;
    auto ls = lines(text);
    for (size_t i = 0; i < ls.size(); ++i) {
        const std::string& l = ls[i];
        size_t sep = l.find(": ");
        // The checks run in order, so the first line is always the heading and a title wins over a
        // caption. For "Version: 1.2", the caption "Version:" gets colour 4 and " 1.2", blank
        // included, gets colour 2.
        if (i == 0) out.push_back(span(l, 1, true));
        else if (richTextIsTitle(l)) out.push_back(span(l, 3, true));
        else if (isDashes(l)) out.push_back(span(l, 3));
        else if (sep != std::string::npos) out.push_back(span(l.substr(0, sep + 1), 4) + span(l.substr(sep + 1), 2));
        else out.push_back(HTMLTextEscape(l));
    }
    return wrap(out, font);
}

std::string AssemblerTextToHTML(const std::string& text, const DialogFont& font) {
    std::vector<std::string> out;
    for (const std::string& l : lines(text)) {
        if (l.empty() || l[0] == ';') {
            out.push_back(HTMLTextEscape(l));
            continue;
        }
        // With no ";" the find gives npos, and substr keeps the whole line as code.
        size_t comment = l.find(';');
        std::string code = l.substr(0, comment);
        std::string r = span(code.substr(0, std::min<size_t>(15, code.size())), 5);
        if (code.size() > 15) {
            // The search for a blank starts only when the code runs past column 23. A 20-character
            // code part therefore gets only the address run and the bold run.
            size_t blank = code.size() > 23 ? code.find(' ', 23) : std::string::npos;
            r += span(code.substr(15, blank == std::string::npos ? std::string::npos : blank - 15), 4, true);
            if (blank != std::string::npos) r += span(code.substr(blank), 7);
        }
        if (comment != std::string::npos) r += span(l.substr(comment), 6);
        out.push_back(r);
    }
    return wrap(out, font);
}

std::string CPUTextToHTML(const std::string& text, const DialogFont& font) {
    std::vector<std::string> out;
    for (const std::string& l : lines(text)) {
        if (richTextIsTitle(l)) {
            out.push_back(span(l, 3, true));
            continue;
        }
        // Lines of only dashes and blanks, such as "---- ----", count as dash lines too.
        if (isDashes(l) || (l.find_first_not_of("- ") == std::string::npos && !l.empty())) {
            out.push_back(span(l, 3));
            continue;
        }
        // "EAX: 00000000   EDI: 00000000": names and values alternate.
        bool registers = l.size() > 4 && isupper(static_cast<unsigned char>(l[0])) &&
                         l.find(": ") != std::string::npos && l.find(": ") <= 4;
        // For "EAX: 00000000   EDI: 00000000", the first pass colours "EAX:" and " 00000000" and
        // stops at index 13. The second pass writes the three blanks plain, then colours "EDI:"
        // and its value.
        if (registers) {
            std::string r;
            size_t pos = 0;
            while (pos < l.size()) {
                size_t colon = l.find(": ", pos);
                if (colon == std::string::npos) {
                    r += span(l.substr(pos), 2);
                    break;
                }
                size_t nameStart = l.find_last_of(' ', colon);
                nameStart = nameStart == std::string::npos || nameStart < pos ? pos : nameStart + 1;
                r += HTMLTextEscape(l.substr(pos, nameStart - pos)) +
                     span(l.substr(nameStart, colon + 1 - nameStart), 4);
                // A value runs to the next triple blank, so a single blank inside a value stays in
                // its run.
                size_t next = l.find("   ", colon + 2);
                r += span(l.substr(colon + 1, next == std::string::npos ? std::string::npos : next - colon - 1), 2);
                pos = next == std::string::npos ? l.size() : next;
            }
            out.push_back(r);
            continue;
        }
        // Memory dump: "<stack>: <dword>   <address>: <16 bytes> <16 characters>".
        size_t second = l.find(": ", l.find("   ") == std::string::npos ? l.size() : l.find("   "));
        if (second != std::string::npos && l.size() >= second + 2 + 48) {
            size_t bytesStart = second + 2;
            out.push_back(HTMLTextEscape(l.substr(0, bytesStart)) + span(l.substr(bytesStart, 48), 4) +
                          span(l.substr(bytesStart + 48), 5));
            continue;
        }
        out.push_back(HTMLTextEscape(l));
    }
    return wrap(out, font);
}

} // namespace qm::crash
