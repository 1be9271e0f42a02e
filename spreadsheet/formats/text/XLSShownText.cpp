#include "spreadsheet/formats/text/XLSShownText.h"
#include "spreadsheet/formula/XLSFormater.h"
#include "spreadsheet/model/XLSStrings.h"

#include "spreadsheet/formats/text/XLSNumberText.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSStyles.h"

#include <cctype>
#include <cmath>
#include <vector>

namespace qm::xls {
namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Sections split at ";" outside quotes, brackets and after a backslash.
std::vector<std::string> Sections(const std::string& f) {
    std::vector<std::string> out(1);
    bool quoted = false, bracket = false;
    for (size_t i = 0; i < f.size(); ++i) {
        const char c = f[i];
        if (c == '\\' && i + 1 < f.size()) {
            out.back() += c;
            out.back() += f[++i];
            continue;
        }
        if (c == '"') quoted = !quoted;
        else if (!quoted && c == '[') bracket = true;
        else if (!quoted && c == ']') bracket = false;
        else if (!quoted && !bracket && c == ';') {
            out.emplace_back();
            continue;
        }
        out.back() += c;
    }
    return out;
}

// The first colour name of the list that stands in brackets in the section.
std::string SectionColor(const std::string& section) {
    static const char* const names[] = {"red", "green", "blue", "black", "maroon", "yellow", "white"};
    const std::string low = Lower(section);
    for (const char* n : names)
        if (low.find(std::string("[") + n + "]") != std::string::npos) return n;
    return {};
}

// True when the section writes a minus sign of its own (outside quotes and brackets).
bool HasLiteralMinus(const std::string& s) {
    bool quoted = false, bracket = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\\') {
            if (i + 1 < s.size() && s[i + 1] == '-') return true;
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == '[') {
            bracket = true;
        } else if (!quoted && c == ']') {
            bracket = false;
        } else if (!quoted && !bracket && c == '-') {
            return true;
        }
    }
    return false;
}

// A number through the number-format renderer; false when the format can't render it.
bool Rendered(double x, const std::string& numFormat, XLSShownText& r) {
    std::u16string text, color;
    if (!TXLSFormater().FormatNumber(x, Utf8ToUtf16(numFormat), text, &color)) return false;
    r.Text = Utf16ToUtf8(text);
    r.Color = Lower(Utf16ToUtf8(color));
    return true;
}

} // namespace

XLSShownText CellShownText(const XLSVariant& value, const std::string& numFormat) {
    XLSShownText r;
    const bool general = numFormat.empty() || numFormat == "@" || Lower(numFormat) == "general";
    if (const double* d = std::get_if<double>(&value)) {
        if (general) {
            r.Text = NumberToText(*d);
            return r;
        }
        if (Rendered(*d, numFormat, r)) return r;
        const std::vector<std::string> sec = Sections(numFormat);
        double x = *d;
        size_t pick = 0;
        if (x < 0 && sec.size() >= 2) {
            pick = 1;
            x = -x; // the negative section shows the sign itself, if at all
        } else if (x == 0 && sec.size() >= 3) {
            pick = 2;
        }
        const std::string& s = sec[pick];
        r.Color = SectionColor(s);
        if (TXLSNumFormatList::IsDateTimeFormat(s)) {
            r.Text = DateToText(SerialToDate(x)); // a number under a date format is a 1900 serial
        } else {
            r.Text = NumberToText(x);
            if (pick == 1 && HasLiteralMinus(s)) r.Text = "-" + r.Text;
        }
        return r;
    }
    if (const XLSDate* dt = std::get_if<XLSDate>(&value)) {
        if (!general && Rendered(dt->Value, numFormat, r)) return r;
        r.Text = DateToText(dt->Value);
        if (!general) r.Color = SectionColor(Sections(numFormat)[0]);
        return r;
    }
    if (const std::string* s = std::get_if<std::string>(&value)) {
        r.Text = *s;
        const std::vector<std::string> sec = Sections(numFormat);
        if (!general && sec.size() >= 4) r.Color = SectionColor(sec[3]);
        return r;
    }
    if (const bool* b = std::get_if<bool>(&value)) {
        r.Text = *b ? "True" : "False";
        return r;
    }
    r.Text = ValueToText(value);
    return r;
}

long ShownColorRGB(const std::string& name) {
    if (name == "red") return 0xFF0000;
    if (name == "green") return 0x008000;
    if (name == "blue") return 0x0000FF;
    if (name == "black") return 0x000000;
    if (name == "maroon") return 0x800000;
    if (name == "yellow") return 0xFFFF00;
    if (name == "white") return 0xFFFFFF;
    return -1;
}

} // namespace qm::xls
