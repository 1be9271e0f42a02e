/*
 * Turns cell values into text that does not depend on the locale. AppendNumberText tries three
 * forms in turn: a whole number, then up to four decimals, then the shortest round-trip digits
 * laid out by their exponent. The other functions build on it: ShownNumberText first cuts a value
 * to 15 significant digits, DateToText splits a date value into days and seconds, and ValueToText
 * picks the conversion from the variant's alternative.
 */
#include "spreadsheet/formats/text/XLSNumberText.h"

#include "spreadsheet/model/XLSCellRef.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qm::xls {

void AppendNumberText(std::string& out, double value) {
    // -0 compares equal to 0, so it also gives "0".
    if (!std::isfinite(value) || value == 0) {
        out += '0';
        return;
    }
    char buf[64];
    // Whole numbers below 1e15 are exact: their digits are the shortest text (most cells).
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        // Below 1e15 the value fits a long long, so the cast loses nothing.
        const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(value));
        out.append(buf, r.ptr);
        return;
    }
    // A number with at most four decimals (an amount, a rate): below 2^52 no other number of as
    // few decimals reads back as the same double, so the scaled integer's digits are the shortest
    // text.
    static constexpr double kScale[] = {10, 100, 1000, 10000};
    for (int k = 1; k <= 4; ++k) {
        const double scaled = value * kScale[k - 1];
        // From 2^52 up, a scaled value is already whole, so nearbyint proves nothing; the negated
        // test also stops on NaN.
        if (!(std::fabs(scaled) < 4503599627370496.0)) break;
        const double m = std::nearbyint(scaled);
        // A scale is skipped unless the integer divides back to exactly the value. For 0.1, k = 1
        // gives m = 1 and 1/10 == 0.1, so the text is "0.1".
        if (m / kScale[k - 1] != value) continue;
        const long long digits = static_cast<long long>(std::fabs(m));
        const auto r = std::to_chars(buf, buf + sizeof buf, digits);
        const size_t n = static_cast<size_t>(r.ptr - buf), decimals = static_cast<size_t>(k);
        if (value < 0) out += '-';
        if (n > decimals) {
            out.append(buf, n - decimals);
            out += '.';
            out.append(buf + n - decimals, decimals);
        } else {
            // Fewer digits than decimals are padded with zeros: 0.05 fails at k = 1 (m = 0) and
            // passes at k = 2 with m = 5, giving "0." then "0" then "5".
            out += "0.";
            out.append(decimals - n, '0');
            out.append(buf, n);
        }
        return;
    }
    // Shortest round-trip digits and exponent from the scientific form "d.ddde±xx".
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const char* p = buf;
    if (*p == '-') {
        out += '-';
        ++p;
    }
    const char* e = std::find(p, static_cast<const char*>(r.ptr), 'e');
    char digits[32];
    int n = 0;
    for (const char* q = p; q < e && n < int(sizeof digits); ++q)
        if (*q != '.') digits[n++] = *q;
    int exponent = 0;
    const char* q = e + 1;
    const bool negativeExponent = q < r.ptr && *q == '-';
    if (q < r.ptr && (*q == '-' || *q == '+')) ++q;
    for (; q < r.ptr; ++q) exponent = exponent * 10 + (*q - '0');
    if (negativeExponent) exponent = -exponent;
    // Outside 1e-7 to 1e21 the scientific form stays: 1.5e21 has digits "15" and exponent 21, so
    // it is written as "1.5e+21".
    if (exponent >= 21 || exponent < -7) {
        out += digits[0];
        if (n > 1) {
            out += '.';
            out.append(digits + 1, size_t(n - 1));
        }
        out += exponent < 0 ? "e-" : "e+";
        const auto x = std::to_chars(buf, buf + sizeof buf, std::abs(exponent));
        out.append(buf, x.ptr);
    } else if (exponent >= 0) {
        // If the exponent reaches past the digits, zeros are added (1e16 is "1" followed by 16
        // zeros). Otherwise the point goes after exponent + 1 digits, so 1234.56789 gives
        // "1234.56789".
        if (n <= exponent + 1) {
            out.append(digits, size_t(n));
            out.append(size_t(exponent + 1 - n), '0');
        } else {
            out.append(digits, size_t(exponent + 1));
            out += '.';
            out.append(digits + exponent + 1, size_t(n - exponent - 1));
        }
    } else {
        // A negative exponent puts -exponent - 1 zeros after "0.": 1.23456e-5 gives
        // "0.0000123456".
        out += "0.";
        out.append(size_t(-exponent - 1), '0');
        out.append(digits, size_t(n));
    }
}

std::string NumberToText(double value) {
    std::string out;
    AppendNumberText(out, value);
    return out;
}

std::string ShownNumberText(double value) {
    // Whole numbers up to 2^53 are exact, digit for digit (a 16-digit card number stays whole).
    if (!std::isfinite(value) || (value == std::trunc(value) && std::fabs(value) <= 9007199254740992.0))
        return NumberToText(value);
    char buf[40];
    // %.15g rounds to 15 significant digits, and strtod reads the result back so the shortest text
    // of that value is written: 0.1 + 0.2 gives "0.3".
    std::snprintf(buf, sizeof buf, "%.15g", value);
    return NumberToText(std::strtod(buf, nullptr));
}

std::string DateToText(double dateValue) {
    if (!std::isfinite(dateValue)) return {};
    double day = std::floor(dateValue);
    // The time of day is rounded to whole seconds. A time that rounds to 86400 moves to midnight
    // of the next day.
    long long seconds = std::llround((dateValue - day) * 86400.0);
    if (seconds >= 86400) {
        day += 1;
        seconds -= 86400;
    }
    int y = 0, m = 0, d = 0;
    YearMonthDayOf(day, y, m, d);
    char buf[48];
    // At midnight only the date is printed.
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
    if (auto p = std::get_if<double>(&v)) return ShownNumberText(*p);
    if (auto p = std::get_if<std::string>(&v)) return *p;
    if (auto p = std::get_if<bool>(&v)) return *p ? (booleanCaps ? "TRUE" : "True") : (booleanCaps ? "FALSE" : "False");
    if (auto p = std::get_if<XLSDate>(&v)) return DateToText(p->Value);
    // Unknown error codes give an empty text, as does the empty variant below.
    if (auto p = std::get_if<XLSError>(&v)) return ErrorLiteral(p->Code);
    return {};
}

} // namespace qm::xls
