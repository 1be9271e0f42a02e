#include "spreadsheet/formats/text/XLSNumberText.h"

#include "spreadsheet/model/XLSCellRef.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace qm::xls {

std::string NumberToText(double value) {
    if (!std::isfinite(value) || value == 0) return "0";
    // Shortest round-trip digits and exponent from the scientific form "d.ddde±xx".
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, r.ptr);
    const bool negative = sci[0] == '-';
    if (negative) sci.erase(0, 1);
    const size_t e = sci.find('e');
    std::string digits = sci.substr(0, e);
    const int exponent = std::stoi(sci.substr(e + 1));
    if (digits.size() > 1) digits.erase(1, 1); // drop the "."
    std::string out = negative ? "-" : "";
    const int n = static_cast<int>(digits.size());
    if (exponent >= 21 || exponent < -7) {
        out += digits[0];
        if (n > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += exponent < 0 ? "e-" : "e+";
        out += std::to_string(std::abs(exponent));
    } else if (exponent >= 0) {
        if (n <= exponent + 1) {
            out += digits + std::string(static_cast<size_t>(exponent + 1 - n), '0');
        } else {
            out += digits.substr(0, static_cast<size_t>(exponent + 1)) + "." +
                   digits.substr(static_cast<size_t>(exponent + 1));
        }
    } else {
        out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    }
    return out;
}

std::string DateToText(double dateValue) {
    if (!std::isfinite(dateValue)) return {};
    double day = std::floor(dateValue);
    long long seconds = std::llround((dateValue - day) * 86400.0);
    if (seconds >= 86400) {
        day += 1;
        seconds -= 86400;
    }
    int y = 0, m = 0, d = 0;
    YearMonthDayOf(day, y, m, d);
    char buf[48];
    if (seconds == 0) std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02lld:%02lld:%02lld", y, m, d, seconds / 3600,
                      seconds / 60 % 60, seconds % 60);
    return buf;
}

const char* ErrorLiteral(int code) {
    switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return "";
    }
}

std::string ValueToText(const XLSVariant& v, bool booleanCaps) {
    if (auto p = std::get_if<double>(&v)) return NumberToText(*p);
    if (auto p = std::get_if<std::string>(&v)) return *p;
    if (auto p = std::get_if<bool>(&v)) return *p ? (booleanCaps ? "TRUE" : "True") : (booleanCaps ? "FALSE" : "False");
    if (auto p = std::get_if<XLSDate>(&v)) return DateToText(p->Value);
    if (auto p = std::get_if<XLSError>(&v)) return ErrorLiteral(p->Code);
    return {};
}

} // namespace qm::xls
