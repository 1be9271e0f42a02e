/*
 * Evaluates a compiled formula's syntax tree for one cell and returns a status code: 1 with the
 * value in the out parameter, a spreadsheet error number (the codes CalcErrorText names, such as 7
 * for #DIV/0! and 15 for #VALUE!), or a Calc code for a formula that can't be computed here.
 * XLSEvaluator's entry points build one EvalContext per formula. Its Eval walks the tree and
 * converts each node's value to the kind the parent asks for. It resolves references into ranges,
 * reads cells through XLSEvaluator::ReadCell and dispatches functions by id to families. Numbers
 * are rounded on the decimal they stand for (DecimalOf), so binary traces don't show in ROUND,
 * INT, FLOOR or MOD. The outermost evaluation retries chains that run too deep from their far end,
 * and COUNTIF counts and lookup strip indexes are cached per range until the cell source's
 * generation changes.
 */
#include "spreadsheet/formula/XLSEvaluator.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "spreadsheet/formula/XLSExternSheet.h"
#include "spreadsheet/formula/XLSFormater.h"
#include "spreadsheet/formula/XLSMask.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSReadBudget.h"

namespace qm::xls {

namespace {

using Value = XLSCalcValue;
// Conversion targets passed down through Eval: a parent asks its child for a number, a text or a
// boolean, and tNone (0) keeps the child's own kind while still turning an error value into its
// return code.
enum Target { tNone = 0, tNumber = 1, tString = 2, tBool = 3 };

// The kind tests behind every conversion: a number may be held as double or as int64_t, text is
// UTF-16, and an error is an XLSCalcError.
bool IsEmpty(const Value& v) { return std::holds_alternative<std::monostate>(v); }
bool IsNumber(const Value& v) { return std::holds_alternative<double>(v) || std::holds_alternative<int64_t>(v); }
bool IsText(const Value& v) { return std::holds_alternative<std::u16string>(v); }
bool IsBool(const Value& v) { return std::holds_alternative<bool>(v); }
// Only numbers have a value here; every other kind reads as 0, so callers test IsNumber first
// where that matters.
double Num(const Value& v) {
    if (const double* d = std::get_if<double>(&v)) return *d;
    if (const int64_t* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
    return 0;
}
// 0 means "no error". An error whose code is 0 is reported as 15 (#VALUE!) so that 0 keeps that
// meaning: XLSCalcError{0} gives 15, XLSCalcError{42} gives 42.
int ErrorOf(const Value& v) {
    const XLSCalcError* e = std::get_if<XLSCalcError>(&v);
    return e ? (e->Code ? e->Code : 15) : 0;
}
// Order of kinds in comparisons and lookups: numbers (and empty) 1, text 2, booleans 3, so any
// number sorts before any text and any text before TRUE or FALSE; errors get 0.
int Rank(const Value& v) {
    if (IsEmpty(v) || IsNumber(v)) return 1;
    if (IsText(v)) return 2;
    if (IsBool(v)) return 3;
    return 0;
}

// A whole number from a double of any size (the casts of out-of-range values are undefined).
int64_t Whole(double x) {
    // NaN is the only value unequal to itself and gives 0; the clamp keeps the truncated value
    // well inside int64_t, so Whole(1e300) is 4000000000000000.
    if (!(x == x)) return 0;
    return static_cast<int64_t>(std::trunc(std::clamp(x, -4e15, 4e15)));
}

// Returns 36 (#NUM!) for an infinity or NaN and leaves out untouched, else 1 with the value; used
// on arithmetic results so an overflow never leaves as a value.
int Finite(double x, double& out) {
    if (!std::isfinite(x)) return 36;
    out = x;
    return 1;
}

// A number as the decimal it stands for: sign, significant digits (no leading zero) and the power of
// ten of the first one.
struct Decimal {
    // For 0.07: Negative false, Digits "7", Exponent -2; for -1234.5: Negative true, Digits
    // "12345", Exponent 3.
    bool Negative = false;
    std::string Digits;
    int Exponent = 0;
};

// With precision above 0 the digits are rounded to that many significant places by std::to_chars;
// with 0 they are the shortest that read back as x. The scientific text is split at 'e' into
// mantissa digits (point dropped) and exponent.
Decimal DecimalDigits(double x, int precision) {
    Decimal d;
    char buf[64];
    const double a = std::fabs(x);
    const auto r = precision > 0 ? std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, precision - 1)
                                 : std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
    const std::string_view t(buf, static_cast<size_t>(r.ptr - buf));
    const size_t e = t.find('e');
    // Worked: 0.30000000000000004 at 15 digits prints as 3.00000000000000e-01; dropping the point
    // and then the trailing zeros leaves Digits "3", Exponent -1.
    for (char c : t.substr(0, e))
        if (c != '.') d.Digits.push_back(c);
    // to_chars writes a signed exponent such as "e-02", which atoi reads as -2.
    d.Exponent = std::atoi(std::string(t.substr(e + 1)).c_str());
    while (d.Digits.size() > 1 && d.Digits.back() == '0') d.Digits.pop_back();
    // The sign comes from x itself because the digits were taken from |x|; -0.0 counts as not
    // negative.
    d.Negative = x < 0;
    return d;
}

// The decimal a number stands for. Below 1E+15 that is the shortest text that reads back as it
// (123456789012345.6 and 99999999999999.99 are exact), or its 15 significant digits when it lies
// within two units in the last place of them: the trace binary arithmetic leaves (0.7+0.1 is
// 0.7999999999999999, 2.675 is 2.67499999999999982). Numbers from 2^41 on keep fewer than 12
// bits after the point, so there a neighbour is a digit typed, not a trace. Beyond 1E+15 a number
// counts with its 15 significant digits, as spreadsheets keep them: INT(1E+15+0.5) is 1E+15.
Decimal DecimalOf(double x) {
    const double a = std::fabs(x);
    // Past 1E+15 the 15 significant digits are used without any read-back test.
    if (a > 1e15) return DecimalDigits(x, 15);
    // Below that, the 15-digit candidate is tried first.
    const Decimal d15 = DecimalDigits(x, 15);
    // From 2^41 (2199023255552) on the 15-digit form is never taken and the shortest form is used.
    if (a < 2199023255552.0) {
        // The 15-digit decimal written back as text ("d.ddd…e±n") and read as a double, to measure
        // how far x lies from it.
        const double y = std::strtod(((d15.Negative ? "-" : "") + d15.Digits.substr(0, 1) + "." + d15.Digits.substr(1) +
                                      "e" + std::to_string(d15.Exponent))
                                         .c_str(),
                                     nullptr);
        // One unit in the last place of |x|: the gap to the next double above it.
        const double ulp = std::nextafter(a, HUGE_VAL) - a;
        // Worked: 0.7+0.1 is 0.7999999999999999; its 15 digits are "8" with Exponent -1, which
        // reads back as 0.8, one unit away, so the decimal is 0.8. A number further from its 15
        // digits keeps all its own digits through the shortest form.
        if (std::fabs(x - y) <= 2 * ulp) return d15;
    }
    return DecimalDigits(x, 0);
}

enum RoundMode { rmHalfAway, rmAway, rmTowardZero, rmDown, rmUp };

// x rounded at d decimals (negative: tens, hundreds) on the decimal it stands for.
double RoundDecimal(double x, int d, RoundMode mode) {
    // Zero, infinities and NaN come back as they are; adding 0.0 turns -0.0 into +0.0.
    if (x == 0 || !std::isfinite(x)) return x + 0.0;
    // Rounding works on the decimal digits, not on the binary value: 2.675 has the 15-digit
    // decimal 2.675, so at 2 decimals, half away from zero, it gives 2.68 where rounding the
    // binary value 2.67499999999999982 would give 2.67.
    const Decimal v = DecimalOf(x);
    // Digits kept: those whose place is at least 10^-d.
    const long keep = static_cast<long>(v.Exponent) + d + 1;
    if (keep >= static_cast<long>(v.Digits.size())) {
        // Nothing to cut: the decimal itself (0.1+0.2 at 16 decimals is 0.3).
        const double r = std::strtod(("0." + v.Digits + "e" + std::to_string(v.Exponent + 1)).c_str(), nullptr);
        // The text 0.<digits>e<Exponent+1> is the decimal itself (Digits "3", Exponent -1 gives
        // "0.3e0"), read back as the nearest double and then signed.
        return v.Negative ? -r : r;
    }
    uint64_t whole = 0;
    // keep is below the digit count of at most 17 here, so the kept digits fit in uint64_t.
    for (long i = 0; i < keep; ++i) whole = whole * 10 + static_cast<uint64_t>(v.Digits[static_cast<size_t>(i)] - '0');
    // Something non-zero is cut: the digits carry no trailing zeros.
    bool up = false;
    switch (mode) {
    // Half away from zero looks only at the first cut digit; with keep negative every kept place
    // lies above the number, nothing rounds up and the result is 0 (0.04 at 0 decimals).
    case rmHalfAway: up = keep >= 0 && v.Digits[static_cast<size_t>(keep)] >= '5'; break;
    // Worked: ROUNDUP(3.141,2) keeps 314, always steps away from zero and gives 315, read as 3.15.
    case rmAway: up = true; break;
    case rmTowardZero: up = false; break;
    // Down and Up are floor and ceiling: on a negative number floor grows the magnitude, so -2.5
    // at 0 decimals keeps 2, steps to 3 and gives -3.
    case rmDown: up = v.Negative; break;
    case rmUp: up = !v.Negative; break;
    }
    if (up) ++whole;
    // A zero result is returned as +0.0 whatever the sign of x.
    if (whole == 0) return 0.0;
    // whole times 10^-d through the decimal text, such as "268e-2" for 2.68, so the result is the
    // double nearest that decimal.
    const double r =
        std::strtod((std::to_string(whole) + "e" + std::to_string(-static_cast<long>(d))).c_str(), nullptr);
    return v.Negative ? -r : r;
}

// Floor on the decimal x stands for: 6.999999999999999 (0.7/0.1) stands for 7, so FloorTol gives 7
// where std::floor gives 6.
double FloorTol(double x) { return RoundDecimal(x, 0, rmDown); }
// Ceiling on the decimal likewise; CeilTol(-2.5) is -2.
double CeilTol(double x) { return RoundDecimal(x, 0, rmUp); }
// mode 0 half away from zero, 1 away from zero, 2 toward zero.
double RoundDigits(double x, int d, int mode) {
    // Maps the ROUND-family mode numbers onto RoundMode; any mode other than 0 or 1 truncates.
    return RoundDecimal(x, d, mode == 0 ? rmHalfAway : mode == 1 ? rmAway : rmTowardZero);
}

// Days from 1970-01-01 of a civil date.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Years are counted from March so that the leap day ends a year: January and February belong
    // to the year before.
    y -= m <= 2;
    // Floor division into 400-year eras, also for negative years (y - 399 rounds the quotient
    // down).
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day of the year counted from 1 March: (153·monthIndex + 2)/5 gives the days before that
    // month in a March-based year.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 days per era; subtracting 719468 makes 1970-01-01 day 0 (year 1969 after the shift,
    // era 4, yoe 369 and doy 306 add up to 719468).
    return era * 146097 + doe - 719468;
}
// The inverse of DaysFromCivil: a day count from 1970-01-01 back to year, month and day.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    // The era again by floor division, so negative day counts still fall into the right one.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February move back into the following civil year, undoing the March-based count.
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}
// Day count of 30 Dec 1899, from which 1900-system serials are measured.
const int64_t Epoch = DaysFromCivil(1899, 12, 30);

// Gregorian leap years: 2000 is one, 1900 is not.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// m must be 1..12; February gets 29 days in leap years.
int DaysInMonth(int y, int m) {
    static const int n[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : n[m - 1];
}

// Text order without regard to case: punctuation, then digits, then letters, then other
// scripts, as the collation other spreadsheet programs sort by.
uint32_t CollationKey(char16_t c) {
    // Each code unit maps to a number compared directly: other ASCII (punctuation) gets 0x100+u,
    // digits 0x200+u, letters 0x300 plus their UpperChar form, and everything from 0x80 on
    // 0x10000+u; so "9" sorts before "A" and any ASCII before other scripts.
    const char16_t u = UpperChar(c);
    if (u >= u'A' && u <= u'Z') return 0x300u + u;
    if (u >= u'0' && u <= u'9') return 0x200u + u;
    if (u < 0x80) return 0x100u + u;
    return 0x10000u + u;
}
// Unit by unit on collation keys; a text that is a prefix of the other sorts first ("ab" before
// "abc"), and equal keys of equal length give 0.
int CompareText(std::u16string_view a, std::u16string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const uint32_t x = CollationKey(a[i]), y = CollationKey(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Widens each byte to one UTF-16 unit, which spells ASCII text such as the bond names in
// AddInFunction.
std::u16string FromUtf8(const char* s) {
    std::u16string r;
    for (; *s; ++s) r.push_back(static_cast<unsigned char>(*s));
    return r;
}

} // namespace

double SerialFromDate(int year, int month, int day) {
    // Worked: 1 Jan 1900 is 2 days after the Epoch and gives serial 1; 28 Feb 1900 is 60 days and
    // gives 59; 1 Mar 1900 is 61 and stays 61, which leaves serial 60 for the calendar's 29 Feb
    // 1900.
    const double s = static_cast<double>(DaysFromCivil(year, month, day) - Epoch);
    // Before March 1900 the spreadsheet calendar is one day behind (it counts 29 Feb 1900).
    return s < 61 ? s - 1 : s;
}

// Serial of 1 Jan of year 1, a large negative number and the lower bound every date conversion
// checks; computed once.
double FirstDateSerial() {
    static const double first = SerialFromDate(1, 1, 1);
    return first;
}

// A 1904-system serial as the 1900 serial of the same day: 1462 days apart, with the same one-day
// shift before March 1900 that SerialFromDate makes.
double CalendarSerial(double serial, bool date1904) {
    if (!date1904) return serial;
    const double s = serial + 1462;
    return s < 61 ? s - 1 : s;
}

// The inverse of CalendarSerial: a 1900-system serial into the workbook's system.
double SystemSerial(double serial1900, bool date1904) {
    if (!date1904) return serial1900;
    return (serial1900 < 61 ? serial1900 + 1 : serial1900) - 1462;
}

bool DateFromSerial(double serial, int& year, int& month, int& day) {
    // The negated form also rejects NaN; outside the bounds nothing is written and false is
    // returned.
    if (!(serial >= FirstDateSerial()) || serial > 2958465.9999) return false;
    // Fractions of a day (times) are dropped before the calendar lookup.
    const int64_t s = static_cast<int64_t>(std::floor(serial));
    if (s == 60) {
        year = 1900, month = 2, day = 29;
        return true;
    }
    // Before day 1 the calendar runs on backwards: serial 0 is 31 Dec 1899 (in a 1904 workbook -1
    // is 31 Dec 1903).
    CivilFromDays(Epoch + (s < 60 ? s + 1 : s), year, month, day);
    return true;
}

bool NormSInv(double p, double& x) {
    // Only 0 < p < 1 has a quantile; 0, 1, NaN and values outside fail.
    if (!(p > 0 && p < 1)) return false;
    static const double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,  -2.759285104469687e+02,
                               1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    static const double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                               6.680131188771972e+01, -1.328068155288572e+01};
    static const double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                               -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    static const double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                               3.754408661907416e+00};
    // Three regions: the lower tail below lo, the central part up to hi and the upper tail above,
    // each with its own rational approximation from the tables above.
    const double lo = 0.02425, hi = 1 - lo;
    if (p < lo) {
        const double q = std::sqrt(-2 * std::log(p));
        x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    } else if (p <= hi) {
        // Central region: an odd rational function of q = p - 0.5, so p = 0.5 gives exactly 0.
        const double q = p - 0.5, r = q * q;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
    } else {
        // The upper tail mirrors the lower one through 1 - p, with the sign turned.
        const double q = std::sqrt(-2 * std::log(1 - p));
        x = -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    }
    // One Halley step brings the approximation (about 1e-9) to full double precision.
    // Above 0.5 through the upper tail (1 - p is exact there), so that nothing cancels near 1.
    const double e = p > 0.5 ? (1 - p) - 0.5 * std::erfc(x / std::sqrt(2.0)) : 0.5 * std::erfc(-x / std::sqrt(2.0)) - p;
    // e is the approximation's error in probability, Φ(x) - p written with erfc (above 0.5 as
    // (1-p) - (1-Φ(x)), the same value), and u is that error divided by the normal density at x:
    // the Newton step.
    const double u = e * std::sqrt(2 * M_PI) * std::exp(x * x / 2);
    // The Halley correction divides the Newton step by 1 + x·u/2.
    x = x - u / (1 + x * u / 2);
    return true;
}

// The spreadsheet error text of each error code the evaluator returns; any other code gives an
// empty text.
std::u16string CalcErrorText(int code) {
    switch (code) {
    case 0: return u"#NULL!";
    case 7: return u"#DIV/0!";
    case 15: return u"#VALUE!";
    case 23: return u"#REF!";
    case 29: return u"#NAME?";
    case 36: return u"#NUM!";
    case 42: return u"#N/A";
    default: return {};
    }
}

// What a family of functions answers for an id that is not its own.
constexpr int NotHandled = std::numeric_limits<int>::min();

// One evaluation of one formula: the evaluator, the formula's place and its array constants.
struct EvalContext {
    // The evaluator whose cell source, calculator, clock and caches every step of this evaluation
    // uses.
    XLSEvaluator& E;
    // The compiled formula: its tree and its array constants (F.Arrays).
    const TXLSCompiledFormula& F;
    int Sheet;
    // The formula's own sheet and cell: relative references and the single-value reading of a
    // range are taken relative to them.
    int32_t Row, Col;
    // True only until Eval first runs: Eval clears it on entry, so only the top node (and
    // parentheses directly around it) sees root as true.
    bool Root = true;

    // Days from the 1900 serial 0 to the workbook's: 1462 in the 1904 date system.
    double Shift1904() const { return E.FCells.Date1904() ? 1462 : 0; }

    // ---- conversions -------------------------------------------------------------------------

    int ToNumber(const Value& v, double& out) const {
        // Errors come out as their code before any conversion.
        if (int e = ErrorOf(v)) return e;
        // An empty cell or missing argument counts as 0.
        if (IsEmpty(v)) out = 0;
        else if (IsNumber(v)) {
            out = Num(v);
            // A double that is infinite or NaN is #NUM!, not a number.
            if (!std::isfinite(out)) return 36;
        } else if (const bool* b = std::get_if<bool>(&v)) out = *b ? 1 : 0;
        else if (const std::u16string* s = std::get_if<std::u16string>(&v)) {
            // An empty text is no number (as other spreadsheet programs: ""+1 is #VALUE!).
            std::u16string t(*s);
            while (!t.empty() && t.back() == u' ') t.pop_back();
            // Leading and trailing spaces are ignored: " 12 " is 12.
            size_t b0 = 0;
            while (b0 < t.size() && t[b0] == u' ') ++b0;
            // Parsed with '.' as the decimal point whatever the calculator's separator; an empty
            // or all-space text, text that isn't a number, or one that overflows to infinity is
            // #VALUE!.
            if (b0 == t.size() || !StrToFloatSep(std::u16string_view(t).substr(b0), u'.', out) || !std::isfinite(out))
                return 15;
        } else return 15;
        return 1;
    }
    // Text of a value: empty gives "", numbers use the calculator's decimal separator, booleans
    // give "TRUE"/"FALSE", errors return their code.
    int ToText(const Value& v, std::u16string& out) const {
        if (int e = ErrorOf(v)) return e;
        if (IsEmpty(v)) out.clear();
        else if (IsNumber(v)) out = FloatToStrSep(E.FCalc.DecimalSeparator(), Num(v));
        else if (const bool* b = std::get_if<bool>(&v)) out = *b ? u"TRUE" : u"FALSE";
        else if (const std::u16string* s = std::get_if<std::u16string>(&v)) out = *s;
        else return 15;
        return 1;
    }
    // Truth of a value: empty is FALSE, a number is TRUE unless 0, and text only "TRUE" or "FALSE"
    // in any case; other text is #VALUE!.
    int ToBool(const Value& v, bool& out) const {
        if (int e = ErrorOf(v)) return e;
        if (IsEmpty(v)) out = false;
        else if (IsNumber(v)) out = Num(v) != 0;
        else if (const bool* b = std::get_if<bool>(&v)) out = *b;
        else if (const std::u16string* s = std::get_if<std::u16string>(&v)) {
            const std::u16string u = UpperText(*s);
            if (u == u"TRUE") out = true;
            else if (u == u"FALSE") out = false;
            else return 15;
        } else return 15;
        return 1;
    }
    // Turns v into the target kind in place and returns 1, or returns the failure code and leaves
    // v as it was; for tNone only an error changes, into its code, so a value leaving Eval with
    // code 1 is never an error.
    int Convert(Value& v, int target) const {
        switch (target) {
        case tNumber: {
            double d = 0;
            if (int r = ToNumber(v, d); r != 1) return r;
            v = d;
            return 1;
        }
        case tString: {
            if (IsText(v)) return 1; // already one: a long text is not copied again
            std::u16string s;
            if (int r = ToText(v, s); r != 1) return r;
            v = std::move(s);
            return 1;
        }
        case tBool: {
            bool b = false;
            if (int r = ToBool(v, b); r != 1) return r;
            v = b;
            return 1;
        }
        default:
            if (int e = ErrorOf(v)) return e;
            return 1;
        }
    }

    // Three-way comparison (-1, 0, 1) for =, <>, <, > and lookups. The operands are copies because
    // an empty side is replaced: against text it is "", against a boolean FALSE, else 0, so an
    // empty cell equals 0, "" and FALSE.
    static int Compare(Value a, Value b) {
        if (IsEmpty(a) && IsEmpty(b)) return 0;
        auto emptyLike = [](const Value& other) -> Value {
            if (IsText(other)) return std::u16string();
            if (IsBool(other)) return false;
            return 0.0;
        };
        if (IsEmpty(a)) a = emptyLike(b);
        if (IsEmpty(b)) b = emptyLike(a);
        const int ra = Rank(a), rb = Rank(b);
        // Different kinds order by Rank: 5 < "a" < FALSE; an error (rank 0) sorts below all.
        if (ra != rb) return ra < rb ? -1 : 1;
        if (ra == 1) {
            const double x = Num(a), y = Num(b);
            return x < y ? -1 : x > y ? 1 : 0;
        }
        // Texts compare through CompareText's collation keys.
        if (ra == 2) return CompareText(std::get<std::u16string>(a), std::get<std::u16string>(b));
        // FALSE sorts before TRUE.
        if (ra == 3) return std::get<bool>(a) == std::get<bool>(b) ? 0 : std::get<bool>(a) ? 1 : -1;
        return 0;
    }

    // ---- references --------------------------------------------------------------------------

    static const TXLSSyntaxItem* Unparen(const TXLSSyntaxItem* n) {
        while (n && n->Kind == nkParen && !n->Children.empty()) n = n->Children[0].get();
        // Strips any number of parentheses around a node; one without a child is returned as it
        // is.
        return n;
    }
    // Reference-like nodes: those Resolve turns into ranges rather than values (names included,
    // even those that hold a value).
    static bool IsReference(const TXLSSyntaxItem* n) {
        n = Unparen(n);
        return n && (n->Kind == nkReference || n->Kind == nkName || n->Kind == nkUnion || n->Kind == nkRange ||
                     n->Kind == nkIsect);
    }

    // Appends the ranges a reference node stands for to out, which is not cleared, and returns 1
    // or a failure code; union children come out in order.
    int Resolve(const TXLSSyntaxItem* node, TXLSCalcRangeList& out) {
        const TXLSSyntaxItem* n = Unparen(node);
        if (!n) return CalcMalformed;
        if (n->Kind == nkUnion || n->Kind == nkRange) {
            for (const auto& c : n->Children)
                if (int r = Resolve(c.get(), out); r != 1) return r;
            // The range operator merges the last two ranges appended: A1:B2 and C3 become A1:C3.
            // When a child yields several ranges, only the last two are merged.
            if (n->Kind == nkRange && out.size() >= 2) {
                // The bounding box of both operands.
                TXLSCalcRange a = out[out.size() - 2], b = out.back();
                // Both operands must cover the same sheets, else #VALUE!.
                if (a.FirstSheet != b.FirstSheet || a.LastSheet != b.LastSheet) return 15;
                a.FirstRow = std::min(a.FirstRow, b.FirstRow), a.FirstCol = std::min(a.FirstCol, b.FirstCol);
                a.LastRow = std::max(a.LastRow, b.LastRow), a.LastCol = std::max(a.LastCol, b.LastCol);
                out.pop_back();
                out.back() = a;
            }
            return 1;
        }
        if (n->Kind == nkIsect) {
            // The cells both operands hold; none in common has no value here (#NULL!).
            if (n->Children.size() != 2) return CalcMalformed;
            TXLSCalcRangeList a, b;
            if (int r = Resolve(n->Children[0].get(), a); r != 1) return r;
            if (int r = Resolve(n->Children[1].get(), b); r != 1) return r;
            // Each side of an intersection must be one range, else #VALUE!.
            if (a.size() != 1 || b.size() != 1) return 15;
            TXLSCalcRange x = a[0];
            const TXLSCalcRange& y = b[0];
            // The overlap on every axis: A1:C3 and B2:D4 give B2:C3.
            x.FirstSheet = std::max(x.FirstSheet, y.FirstSheet), x.LastSheet = std::min(x.LastSheet, y.LastSheet);
            x.FirstRow = std::max(x.FirstRow, y.FirstRow), x.LastRow = std::min(x.LastRow, y.LastRow);
            x.FirstCol = std::max(x.FirstCol, y.FirstCol), x.LastCol = std::min(x.LastCol, y.LastCol);
            // No overlap on some axis ends with CalcUnsupported.
            if (x.FirstSheet > x.LastSheet || x.FirstRow > x.LastRow || x.FirstCol > x.LastCol) return CalcUnsupported;
            out.push_back(x);
            return 1;
        }
        if (n->Kind == nkName) {
            // A name without a range item, or one through an external sheet that carries text,
            // gives #VALUE!.
            if (!n->Range || (n->Range->ExtSheet != 0 && !n->Text.empty())) return 15;
            TXLSCalcRangeList names;
            // The name's ranges, relative to the formula's sheet; Eval looks for CalcNotReference
            // coming from here to read a name that holds a value.
            if (int r = E.FCells.NameRanges(n->Value, Sheet, names); r != 1) return r;
            out.insert(out.end(), names.begin(), names.end());
            return 1;
        }
        if (n->Kind != nkReference || !n->Range) return 15;
        const TXLSRangeItem& ri = *n->Range;
        // A reference the file marks invalid is #REF! (23).
        if (ri.Invalid()) return 23;
        TXLSCalcRange r;
        // Without a 3-D part the range lies on the formula's own sheet.
        r.FirstSheet = r.LastSheet = Sheet;
        if (ri.Is3d()) {
            TXLSExternSheet* ext = E.FCalc.ExternSheet();
            int sb = 0, first = 0, last = 0;
            // Only sheets of this workbook with both sheet numbers 1 or more can be read; any
            // other 3-D reference is #REF!.
            if (!ext || !ext->IsOwnWorkbook(ri.ExtSheet) || ext->GetRefInfo(ri.ExtSheet, sb, first, last) != 1 ||
                first < 1 || last < 1)
                return 23;
            // Sheets given last-first are put in order.
            r.FirstSheet = std::min(first, last), r.LastSheet = std::max(first, last);
        }
        // With Offsets set, each non-absolute row or column is relative to the formula's cell: a
        // row offset of -1 in a formula on row 10 is row 9. Absolute parts, and references without
        // Offsets, are taken as stored.
        auto rowOf = [&](int32_t v, bool abs) { return ri.Offsets && !abs ? v + Row : v; };
        auto colOf = [&](int32_t v, bool abs) { return ri.Offsets && !abs ? v + Col : v; };
        int32_t r1 = rowOf(ri.FirstRow, ri.FirstRowAbs), c1 = colOf(ri.FirstCol, ri.FirstColAbs);
        int32_t r2 = r1, c2 = c1;
        if (ri.IsArea()) r2 = rowOf(ri.LastRow, ri.LastRowAbs), c2 = colOf(ri.LastCol, ri.LastColAbs);
        // Corners given in either order become top-left and bottom-right.
        if (r1 > r2) std::swap(r1, r2);
        if (c1 > c2) std::swap(c1, c2);
        // A row or column outside the sheet (an offset past the edge) is #REF!.
        if (r1 < 0 || c1 < 0 || r2 > MaxRow || c2 > MaxColumn) return 23;
        r.FirstRow = r1, r.LastRow = r2, r.FirstCol = c1, r.LastCol = c2;
        out.push_back(r);
        return 1;
    }

    // Visits the stored cells of the ranges (the empty ones give nothing to any walk's caller),
    // each charged to the account as work; f returns false to stop early. The first code other
    // than 1 ends the walk (a failed formula cell).
    template <class Fn>
    int Walk(const TXLSCalcRangeList& ranges, Fn&& f, bool stopOnError = true) {
        // Ranges are walked in list order and the sheets of a 3-D range one after another.
        for (const TXLSCalcRange& r : ranges)
            for (int s = r.FirstSheet; s <= r.LastSheet; ++s) {
                int code = 1;
                bool stop = false;
                E.FCells.StoredCells(s, r, [&](int32_t row, int32_t col) {
                    Value v;
                    code = E.ReadCell(s, row, col, v);
                    if (code != 1) {
                        // With stopOnError false a cell's error code becomes an error value handed
                        // to f; a negative code still ends the walk.
                        if (stopOnError || code < 0) return false;
                        v = XLSCalcError{static_cast<uint8_t>(code)};
                        code = 1;
                    }
                    if (!f(v)) stop = true;
                    return !stop;
                });
                // The code that ended the walk on this sheet is the walk's result; later sheets
                // are not read.
                if (code != 1) return code;
                // f asked to stop: the whole walk ends with 1, not only this sheet.
                if (stop) return 1;
            }
        return 1;
    }

    // One cell read: a step is charged here, then cells beyond the sheet's used area (or on a
    // sheet without one) are empty without asking the source; inside it ReadCell charges another
    // step.
    int Cell(int sheet, int32_t row, int32_t col, Value& v) {
        XLSReadAccount::Step(1, XLSWorkKind::Walk);
        int32_t lastRow = -1, lastCol = -1;
        if (!E.FCells.UsedArea(sheet, lastRow, lastCol) || row > lastRow || col > lastCol) {
            v = std::monostate{};
            return 1;
        }
        return E.ReadCell(sheet, row, col, v);
    }

    // The value of a reference where one value is wanted: a single cell, or the cell of a
    // one-column (one-row) range on the formula's row (column).
    int ReferenceValue(const TXLSSyntaxItem* n, Value& v) {
        TXLSCalcRangeList rs;
        if (int r = Resolve(n, rs); r != 1) return r;
        if (rs.size() != 1 || rs[0].FirstSheet != rs[0].LastSheet) return 15;
        const TXLSCalcRange& r = rs[0];
        if (r.FirstRow == r.LastRow && r.FirstCol == r.LastCol) return Cell(r.FirstSheet, r.FirstRow, r.FirstCol, v);
        // Worked: a formula on row 5 that reads A1:A10 gets A5; on another sheet, or outside the
        // range's rows, the reference is #VALUE!, as are 2-D ranges and lists of several ranges.
        if (r.FirstCol == r.LastCol && Row >= r.FirstRow && Row <= r.LastRow && r.FirstSheet == Sheet)
            return Cell(r.FirstSheet, Row, r.FirstCol, v);
        if (r.FirstRow == r.LastRow && Col >= r.FirstCol && Col <= r.LastCol && r.FirstSheet == Sheet)
            return Cell(r.FirstSheet, r.FirstRow, Col, v);
        return 15;
    }

    // ---- nodes -------------------------------------------------------------------------------

    // The items of an array constant node (in parentheses or not); nothing for another node.
    const TXLSFormulatArray* ArrayOf(const TXLSSyntaxItem* n) const {
        // n->Value indexes the formula's array constants; an index outside them, or a formula
        // without arrays, gives null.
        n = Unparen(n);
        if (!n || n->Kind != nkArray || !F.Arrays || n->Value < 0 || static_cast<size_t>(n->Value) >= F.Arrays->size())
            return nullptr;
        return &(*F.Arrays)[static_cast<size_t>(n->Value)];
    }
    // Item types: 1 number, 2 text, 4 boolean (a non-zero Number is TRUE), 16 error with its code
    // in Number; any other type is empty.
    static Value ItemValue(const TXLSFormulatArrayItem& it) {
        if (it.Type == 1) return it.Number;
        if (it.Type == 2) return it.Text;
        if (it.Type == 4) return it.Number != 0;
        if (it.Type == 16) return XLSCalcError{static_cast<uint8_t>(it.Number)};
        return std::monostate{};
    }

    // An array constant where one value is wanted. One of several items would need array
    // arithmetic (SUM({1,2,3}*2)), which this evaluator does not do: the file's result stays.
    int ArrayConstant(const TXLSSyntaxItem& n, int target, Value& out) {
        // An empty array constant is malformed; a one-item array acts as that item, an error item
        // included.
        const TXLSFormulatArray* a = ArrayOf(&n);
        if (!a || a->Items.empty()) return CalcMalformed;
        if (a->Items.size() != 1) return CalcUnsupported;
        out = ItemValue(a->Items[0]);
        if (int e = ErrorOf(out)) return e;
        return Convert(out, target);
    }

    // +, -, *, / and ^ on two numbers.
    int Arithmetic(const TXLSSyntaxItem& n, bool root, int target, Value& out) {
        // Both operands go through Number, so text that spells a number, booleans and empty cells
        // take part: "3"+1 is 4, TRUE+1 is 2.
        if (n.Children.size() != 2) return CalcMalformed;
        double a, b;
        if (int r = Number(n.Children[0].get(), a); r != 1) return r;
        if (int r = Number(n.Children[1].get(), b); r != 1) return r;
        double x;
        switch (n.Kind) {
        case nkAdd:
        case nkSub: {
            x = n.Kind == nkAdd ? a + b : a - b;
            // At the root, a result that is only the rounding noise of its operands is 0
            // (0.1+0.2-0.3).
            if (root && x != 0 && x > -1 && x < 1) {
                // Worked: 0.1+0.2-0.3 has a = 0.30000000000000004 (binary exponent -1) and x =
                // 5.55e-17 = 2^-54 (exponent -53); they differ by 52 > 49 places, so x is taken as
                // 0. A true small difference such as 0.3-0.29 differs by 5 places and stays.
                int ea = 0, ex = 0;
                std::frexp(a, &ea);
                std::frexp(x, &ex);
                // a must be non-zero: 0 plus a tiny number keeps the tiny number.
                if (a != 0 && ea - ex > 49) x = 0;
            }
            break;
        }
        case nkMul: x = a * b; break;
        case nkDiv:
            // Division by zero is #DIV/0! (7).
            if (b == 0) return 7;
            x = a / b;
            break;
        default:
            // 0 raised to a negative power is #NUM!; a negative base with a fractional exponent
            // gives NaN from std::pow, which Finite turns into #NUM! too.
            if (a == 0 && b < 0) return 36;
            x = std::pow(a, b);
        }
        double f;
        // Overflow to infinity is #NUM! rather than a value.
        if (int r = Finite(x, f); r != 1) return r;
        out = f;
        return Convert(out, target);
    }

    // =, <>, >, <, >= and <= on two values.
    int Comparison(const TXLSSyntaxItem& n, int target, Value& out) {
        // Both sides are evaluated with tNone, so each keeps its kind for Compare and an error on
        // either side becomes the result code.
        if (n.Children.size() != 2) return CalcMalformed;
        Value a, b;
        if (int r = Eval(n.Children[0].get(), tNone, a); r != 1) return r;
        if (int r = Eval(n.Children[1].get(), tNone, b); r != 1) return r;
        // Kinds count before values: 1<"1" is TRUE and "a"<TRUE is TRUE; an empty cell compares as
        // 0, "" or FALSE.
        const int c = Compare(a, b);
        bool res = false;
        switch (n.Kind) {
        case nkEQ: res = c == 0; break;
        case nkNE: res = c != 0; break;
        case nkGT: res = c > 0; break;
        case nkLT: res = c < 0; break;
        case nkGE: res = c >= 0; break;
        default: res = c <= 0;
        }
        out = res;
        return Convert(out, target);
    }

    int Eval(const TXLSSyntaxItem* n, int target, Value& out) {
        // The node's value, as the target kind, goes into out with code 1; any other code is a
        // failure for the caller to pass on.
        if (!n) return CalcMalformed;
        // Only the first Eval of the context sees Root true; children evaluated later see it
        // false.
        const bool root = Root;
        Root = false;
        switch (n->Kind) {
        case nkReference:
        case nkName:
        case nkUnion:
        case nkIsect:
        case nkRange: {
            // A reference where one value is wanted: a single cell, or the implicit intersection
            // with the formula's row or column.
            int r = ReferenceValue(n, out);
            // A name that stands for a value rather than cells.
            if (r == CalcNotReference && n->Kind == nkName) r = E.FCells.NameValue(n->Value, Sheet, Row, Col, out);
            if (r != 1) return r;
            Built(out); // a cell's text is made again for each reading
            return Convert(out, target);
        }
        // Literals still pass through Convert: "a" asked for as a number is #VALUE!.
        case nkNumber: out = n->Number; return Convert(out, target);
        case nkString: out = n->Text; return Convert(out, target);
        case nkBool: out = n->Value != 0; return Convert(out, target);
        // An error literal is its code; code 0 becomes 15, as in ErrorOf.
        case nkError: return n->Value ? n->Value : 15;
        // A missing argument is an empty value: 0 as a number, "" as text, FALSE as a boolean.
        case nkMissingArg: out = std::monostate{}; return Convert(out, target);
        case nkArray: return ArrayConstant(*n, target, out);
        case nkParen:
            if (n->Children.size() != 1) return CalcMalformed;
            // Parentheses pass the root status on, so (0.1+0.2-0.3) is cleaned as the bare
            // expression is.
            Root = root;
            return Eval(n->Children[0].get(), target, out);
        case nkAdd:
        case nkSub:
        case nkMul:
        case nkDiv:
        case nkPower: return Arithmetic(*n, root, target, out);
        case nkConcat: {
            if (n->Children.size() != 2) return CalcMalformed;
            Value a, b;
            if (int r = Eval(n->Children[0].get(), tString, a); r != 1) return r;
            if (int r = Eval(n->Children[1].get(), tString, b); r != 1) return r;
            // Both sides were converted to text, so both variants hold text; numbers appear with
            // the calculator's decimal separator.
            out = std::get<std::u16string>(a) + std::get<std::u16string>(b);
            Built(out);
            return Convert(out, target);
        }
        case nkEQ:
        case nkNE:
        case nkGT:
        case nkLT:
        case nkGE:
        case nkLE: return Comparison(*n, target, out);
        case nkUMinus:
        case nkPercent: {
            if (n->Children.size() != 1) return CalcMalformed;
            double a;
            if (int r = Number(n->Children[0].get(), a); r != 1) return r;
            // -0 is written as +0.0 so no negative zero reaches a result; a% is a/100.
            out = n->Kind == nkUMinus ? (a == 0 ? 0.0 : -a) : a / 100;
            return Convert(out, target);
        }
        case nkUPlus: {
            if (n->Children.size() != 1) return CalcMalformed;
            if (int r = Eval(n->Children[0].get(), tNone, out); r != 1) return r;
            // Unary plus keeps the operand's kind (+"a" stays "a"), but an empty value becomes 0
            // when no kind is asked.
            if (target == tNone && IsEmpty(out)) out = 0.0;
            return Convert(out, target);
        }
        case nkFunction: {
            // A function's text result is charged like any other built text before conversion.
            if (int r = Function(*n, out); r != 1) return r;
            Built(out);
            return Convert(out, target);
        }
        // Member function calls are CalcUnsupported; any other unknown kind is CalcMalformed.
        default: return n->Kind == nkMemFunc ? CalcUnsupported : CalcMalformed;
        }
    }

    // A text made: its characters charged to the account as work.
    static void Built(const Value& v) {
        // Charges one unit of Build work per UTF-16 unit of a non-empty text; other kinds cost
        // nothing.
        if (const auto* t = std::get_if<std::u16string>(&v); t && !t->empty())
            XLSReadAccount::Step(t->size(), XLSWorkKind::Build);
    }

    // Eval with tNumber leaves a double in v (Convert stores it as d), so the get can't fail on
    // success.
    int Number(const TXLSSyntaxItem* n, double& d) {
        Value v;
        if (int r = Eval(n, tNumber, v); r != 1) return r;
        d = std::get<double>(v);
        return 1;
    }
    // The text is moved out of the temporary value rather than copied.
    int Text(const TXLSSyntaxItem* n, std::u16string& s) {
        Value v;
        if (int r = Eval(n, tString, v); r != 1) return r;
        s = std::move(std::get<std::u16string>(v));
        return 1;
    }
    // Refuses now a text of that size the account can't pay for, before it is built.
    static void AffordText(size_t size) {
        // The remaining allowance is limit minus work, floored at 0 so the unsigned subtraction
        // can't wrap when work already exceeds the limit; a larger size calls RefuseWork before
        // any memory is taken. Without a current account nothing is checked.
        if (XLSReadAccount* a = XLSReadAccount::Current();
            a && size > a->WorkLimit() - std::min(a->WorkLimit(), a->Work()))
            a->RefuseWork(XLSWorkKind::Build);
    }
    // LEN of a CONCATENATE: the parts' characters counted as in their whole (a pair split between
    // two parts is one character) and charged as building the whole is, without building it.
    int ConcatenatedLength(const TXLSSyntaxItem& concat, Value& out) {
        // Each part is evaluated as text and counted in characters; size sums their UTF-16 units.
        size_t size = 0, count = 0;
        char16_t last = 0;
        for (const auto& c : concat.Children) {
            std::u16string s;
            if (int r = Text(c.get(), s); r != 1) return r;
            // An empty part neither counts nor replaces last, so a pair split around an empty part
            // is still joined.
            if (s.empty()) continue;
            count += CharacterCount(s);
            // A part ending in a high surrogate followed by one starting with a low surrogate: the
            // pair was counted once in each part, so one is taken off.
            if (last >= 0xD800 && last <= 0xDBFF && s.front() >= 0xDC00 && s.front() <= 0xDFFF) --count;
            last = s.back();
            size += s.size();
        }
        AffordText(size);
        // The work is charged only after AffordText has accepted the size; the joined text is
        // never built.
        if (size > 0) XLSReadAccount::Step(size, XLSWorkKind::Build);
        out = static_cast<double>(count);
        return 1;
    }
    int Bool(const TXLSSyntaxItem* n, bool& b) {
        Value v;
        if (int r = Eval(n, tBool, v); r != 1) return r;
        b = std::get<bool>(v);
        return 1;
    }
    // The value must be under 9e15 in magnitude, else #NUM!; it is truncated toward zero, so 2.9
    // gives 2 and -2.9 gives -2.
    int Int(const TXLSSyntaxItem* n, int64_t& i) {
        double d = 0;
        if (int r = Number(n, d); r != 1) return r;
        if (!(std::fabs(d) < 9e15)) return 36;
        i = static_cast<int64_t>(std::trunc(d));
        return 1;
    }

    // ---- functions ---------------------------------------------------------------------------

    using Args = std::vector<const TXLSSyntaxItem*>;

    // COUNT, SUM, AVERAGE, MIN, MAX and COUNTA share one walk; the kind picks what each value
    // does.
    enum Acc { aCount, aSum, aAverage, aMin, aMax, aCountA };

    int Aggregate(const Args& args, Acc kind, Value& out) {
        double sum = 0, mean = 0, best = 0;
        int64_t n = 0;
        bool any = false;
        // Average is kept as a running mean, mean·n/(n+1) + x/(n+1): for 2 then 4 it goes 2, then
        // 2·1/2 + 4/2 = 3, and it stays finite where a plain sum of large values would reach
        // infinity.
        auto take = [&](double x) {
            switch (kind) {
            case aAverage:
                mean = mean * static_cast<double>(n) / static_cast<double>(n + 1) + x / static_cast<double>(n + 1);
                break;
            case aMin: best = any ? std::min(best, x) : x; break;
            case aMax: best = any ? std::max(best, x) : x; break;
            default: sum += x;
            }
            any = true;
            ++n;
        };
        // A value of a range or an array constant: numbers count, text and booleans do not.
        int err = 0;
        // In ranges and array constants an error ends SUM, AVERAGE, MIN and MAX with its code, is
        // skipped by COUNT and counted by COUNTA; text, booleans and empty cells are skipped by
        // all but COUNTA, which counts every non-empty value.
        auto cell = [&](const Value& v) {
            if (int e = ErrorOf(v)) {
                if (kind != aCount && kind != aCountA) {
                    err = e;
                    return false;
                }
                if (kind == aCountA) ++n;
                return true;
            }
            if (kind == aCountA) {
                if (!IsEmpty(v)) ++n;
            } else if (IsNumber(v)) {
                take(Num(v));
            }
            return true;
        };
        for (const TXLSSyntaxItem* a : args) {
            // An omitted argument counts as nothing, not as 0.
            if (a->Kind == nkMissingArg) continue;
            if (IsReference(a)) {
                TXLSCalcRangeList rs;
                if (int r = Resolve(a, rs); r != 1) return r;
                // With stopOnError false a cell that failed to compute arrives as an error value
                // for cell to judge; a negative code still ends the call.
                if (int r = Walk(rs, cell, false); r != 1) return r;
                if (err) return err;
                continue;
            }
            if (const TXLSFormulatArray* arr = ArrayOf(a)) {
                for (const TXLSFormulatArrayItem& it : arr->Items)
                    if (!cell(ItemValue(it))) break;
                if (err) return err;
                continue;
            }
            Value v;
            int r = Eval(a, tNone, v);
            if (kind == aCount || kind == aCountA) {
                // Values given directly: COUNT counts numbers, booleans and number texts.
                if (r != 1) {
                    // Negative codes end COUNT and COUNTA too; an error result is not counted by
                    // COUNT but is by COUNTA.
                    if (r < 0) return r;
                    if (kind == aCountA) ++n;
                    continue;
                }
                double d = 0;
                // COUNTA counts any value given directly; COUNT takes booleans and number texts
                // such as "7" given directly, which it skips in ranges.
                if (kind == aCountA) ++n;
                else if (IsNumber(v) || IsBool(v) || (IsText(v) && ToNumber(v, d) == 1)) ++n;
                continue;
            }
            if (r != 1) return r;
            // Text given directly is no number here (SUM(1;"2") is #VALUE!, as LibreOffice).
            if (IsText(v)) return 15;
            if (IsBool(v) || IsNumber(v)) {
                // Booleans given directly count as 1 and 0: SUM(TRUE,2) is 3.
                take(IsBool(v) ? (std::get<bool>(v) ? 1.0 : 0.0) : Num(v));
            }
        }
        switch (kind) {
        case aCount:
        case aCountA: out = static_cast<double>(n); break;
        case aAverage:
            // AVERAGE of no numbers is #DIV/0!.
            if (n == 0) return 7;
            out = mean;
            break;
        case aMin:
        // MIN and MAX of no numbers are 0.
        case aMax: out = any ? best : 0.0; break;
        default: out = sum;
        }
        return 1;
    }

    // A parsed COUNTIF/SUMIF criterion: an operator and one value of number, boolean or text kind,
    // or a blank test.
    struct Criterion {
        // Operator codes: 1 <, 2 <=, 3 =, 4 >=, 5 >, 6 <>; a criterion without an operator is an
        // equality.
        int Op = 3;
        bool IsNumber = false, IsBool = false, Blank = false;
        // A number written as text ("7") also matches the text cells that spell it.
        bool NumberText = false;
        // Number holds the value when IsNumber is set (0 for an empty criterion cell); Text holds
        // the text compared, or the spelling of a number typed as text.
        double Number = 0;
        bool Boolean = false;
        std::u16string Text;
        // The wildcard pattern built for = and <> on text; null for every other criterion.
        std::unique_ptr<TMask> Mask;
    };

    // A reference criterion is read as one cell through ReferenceValue, other arguments are
    // evaluated; an error either way is the function's result.
    int MakeCriterion(const TXLSSyntaxItem* n, Criterion& c) {
        Value v;
        if (IsReference(n)) {
            if (int r = ReferenceValue(n, v); r != 1) return r;
        } else if (int r = Eval(n, tNone, v); r != 1) return r;
        if (int e = ErrorOf(v)) return e;
        if (IsEmpty(v)) {
            // An empty criterion cell matches the number 0... as other programs: nothing but 0.
            c.IsNumber = true;
            return 1;
        }
        if (IsNumber(v)) {
            c.IsNumber = true, c.Number = Num(v);
            return 1;
        }
        if (IsBool(v)) {
            c.IsBool = true, c.Boolean = std::get<bool>(v);
            return 1;
        }
        // Anything else here is text, which may begin with an operator.
        std::u16string s = std::get<std::u16string>(v);
        size_t skip = 0;
        // Two-character operators are tested before their one-character prefixes, so "<=5" is not
        // read as "<" followed by "=5".
        if (s.starts_with(u"<=")) c.Op = 2, skip = 2;
        else if (s.starts_with(u">=")) c.Op = 4, skip = 2;
        else if (s.starts_with(u"<>")) c.Op = 6, skip = 2;
        else if (s.starts_with(u"<")) c.Op = 1, skip = 1;
        else if (s.starts_with(u">")) c.Op = 5, skip = 1;
        else if (s.starts_with(u"=")) c.Op = 3, skip = 1;
        // Worked: ">=10" gives Op 4 and the number 10; "<>apple" gives Op 6 and a mask for
        // "apple"; "=" alone gives a blank test.
        s = s.substr(skip);
        double d = 0;
        // Only an operator with nothing after it (or an empty text) tests for blank cells.
        if (s.empty()) {
            c.Blank = true;
        } else if (StrToFloatSep(s, u'.', d)) {
            c.IsNumber = true, c.Number = d;
            // A number text keeps its spelling too, so "=7" also matches a text cell "7".
            c.NumberText = true, c.Text = s;
        } else if (UpperText(s) == u"TRUE" || UpperText(s) == u"FALSE") {
            c.IsBool = true, c.Boolean = UpperText(s) == u"TRUE";
        } else {
            c.Text = s;
            // Text with <, <=, >= or > compares by collation order without a mask; = and <> match
            // the pattern, and an unreadable pattern gives #VALUE!.
            if (c.Op == 3 || c.Op == 6) {
                try {
                    c.Mask = std::make_unique<TMask>(s, TMask::Syntax::Criteria);
                } catch (const MaskError&) {
                    return 15;
                }
            }
        }
        return 1;
    }

    // Whether cmp, the comparison (-1, 0, 1) of the cell against the criterion, satisfies the
    // operator; any code outside 1 to 5 means <>.
    static bool OpHolds(int op, int cmp) {
        switch (op) {
        case 1: return cmp < 0;
        case 2: return cmp <= 0;
        case 3: return cmp == 0;
        case 4: return cmp >= 0;
        case 5: return cmp > 0;
        default: return cmp != 0;
        }
    }

    static bool Matches(const Criterion& c, const Value& v) {
        // An error is unequal to every criterion's value: "<>" takes it in (and a sum then meets
        // it), the comparisons pass it by.
        if (ErrorOf(v)) return c.Op == 6;
        // A blank test: = matches empty cells and empty texts, <> every other cell, and the
        // ordering operators none.
        if (c.Blank) {
            const bool blank = IsEmpty(v) || (IsText(v) && std::get<std::u16string>(v).empty());
            if (c.Op == 3) return blank;
            if (c.Op == 6) return !blank;
            return false;
        }
        if (c.Op == 6) {
            // "Not equal" holds for every cell of another kind, blanks included.
            if (c.IsNumber && c.NumberText && IsText(v)) return CompareText(std::get<std::u16string>(v), c.Text) != 0;
            // A number criterion with <>: a cell of any other kind, blank included, is unequal.
            if (c.IsNumber) return !IsNumber(v) || Num(v) != c.Number;
            if (c.IsBool) return !IsBool(v) || std::get<bool>(v) != c.Boolean;
            // The mask exists here: a text criterion with <> always builds one.
            return !IsText(v) || !c.Mask->Matches(std::get<std::u16string>(v));
        }
        if (c.IsNumber) {
            // Only = lets a number typed as text match text cells, by collation ("7" matches the
            // text "7"); the ordering operators see only number cells.
            if (c.NumberText && c.Op == 3 && IsText(v)) return CompareText(std::get<std::u16string>(v), c.Text) == 0;
            if (!IsNumber(v)) return false;
            const double x = Num(v);
            // Worked: ">=10" against the number 10 gives cmp 0, which OpHolds(4, 0) accepts;
            // against the text "10" it is false.
            return OpHolds(c.Op, x < c.Number ? -1 : x > c.Number ? 1 : 0);
        }
        if (c.IsBool) {
            if (!IsBool(v)) return false;
            const bool x = std::get<bool>(v);
            // Booleans order FALSE before TRUE, so ">FALSE" matches TRUE cells.
            return OpHolds(c.Op, x == c.Boolean ? 0 : x ? 1 : -1);
        }
        if (!IsText(v)) return false;
        // Texts match = through the mask and the ordering operators through CompareText; other
        // kinds never match.
        if (c.Op == 3) return c.Mask->Matches(std::get<std::u16string>(v));
        return OpHolds(c.Op, CompareText(std::get<std::u16string>(v), c.Text));
    }

    // A reference argument that must come to one range on one sheet; anything else, a plain value
    // or a union included, is #VALUE!.
    int SingleRange(const TXLSSyntaxItem* n, TXLSCalcRange& r) {
        TXLSCalcRangeList rs;
        if (!IsReference(n)) return 15;
        if (int c = Resolve(n, rs); c != 1) return c;
        if (rs.size() != 1 || rs[0].FirstSheet != rs[0].LastSheet) return 15;
        r = rs[0];
        return 1;
    }

    int CountSumIf(const Args& args, bool sum, Value& out) {
        // COUNTIF takes exactly 2 arguments and SUMIF 2 or 3; another count is #N/A here.
        if (sum ? (args.size() < 2 || args.size() > 3) : args.size() != 2) return 42;
        TXLSCalcRange cr, sr;
        if (int r = SingleRange(args[0], cr); r != 1) return r;
        // Without a third argument SUMIF sums the criteria cells themselves. With one, only its
        // top-left cell is used: each sum cell sits at the criteria cell's offset from it, so the
        // criteria range sets the shape.
        sr = cr;
        if (sum && args.size() == 3 && (args[2]->Kind != nkMissingArg))
            if (int r = SingleRange(args[2], sr); r != 1) return r;
        Criterion c;
        if (int r = MakeCriterion(args[1], c); r != 1) return r;
        if (!sum)
            if (const XLSEvaluator::RangeCounts* counts = CountsOf(cr, c)) {
                out = KeyedCount(*counts, c);
                return 1;
            }
        int32_t lastRow = -1, lastCol = -1;
        double total = 0;
        // Height and width of the criteria range, each minus one.
        const int32_t h = cr.LastRow - cr.FirstRow, w = cr.LastCol - cr.FirstCol;
        // One cell of the criteria range: 1 to go on, else the code that ends the walk.
        const auto visit = [&](int32_t row, int32_t col) {
            // Judges one criteria cell; returns 1 to go on or the code that ends the count.
            Value v;
            int code = E.ReadCell(cr.FirstSheet, row, col, v);
            // A negative code ends the count; a positive one becomes an error value, which only
            // "<>" matches.
            if (code < 0) return code;
            if (code != 1) v = XLSCalcError{static_cast<uint8_t>(code)};
            if (!Matches(c, v)) return 1;
            if (!sum) {
                total += 1;
                return 1;
            }
            Value s;
            // The sum cell at the same offset; Cell reads it as empty past the used area.
            if (int r2 = Cell(sr.FirstSheet, sr.FirstRow + (row - cr.FirstRow), sr.FirstCol + (col - cr.FirstCol), s);
                r2 != 1)
                return r2;
            // An error value summed (a constant as a formula's result) is the sum's.
            if (int e = ErrorOf(s)) return e;
            // Text and booleans in the sum range add nothing.
            if (IsNumber(s)) total += Num(s);
            return 1;
        };
        // With no used area the sheet holds no cells: nothing matches, except the "<>" cells added
        // below.
        if (E.FCells.UsedArea(cr.FirstSheet, lastRow, lastCol)) {
            // The last row and column worth visiting: the range clipped to the used area.
            const int32_t rEnd = std::min(cr.FirstRow + h, lastRow), cEnd = std::min(cr.FirstCol + w, lastCol);
            // Whether an empty cell meets the criterion, as it does for blank "=" tests and for
            // "<>" on a value.
            const bool blanksMatch = Matches(c, Value{});
            // A stored-cells walk would skip the empty criteria cells, whose sum cells must still
            // be added.
            if (sum && blanksMatch) {
                // Each empty cell adds its sum cell: every cell is visited.
                for (int32_t row = cr.FirstRow; row <= rEnd; ++row)
                    for (int32_t col = cr.FirstCol; col <= cEnd; ++col)
                        if (int r = visit(row, col); r != 1) return r;
            } else {
                // The stored cells; the empty ones among the used area's count alike.
                int code = 1;
                int64_t visited = 0;
                // Only stored cells are visited; visited counts them for the blank arithmetic
                // below.
                E.FCells.StoredCells(cr.FirstSheet, cr, [&](int32_t row, int32_t col) {
                    ++visited;
                    return (code = visit(row, col)) == 1;
                });
                if (code != 1) return code;
                // Worked: COUNTIF(A1:A10,"") on a sheet used to row 5 with 3 stored cells there:
                // rEnd is row 5, so 5 cells minus 3 visited adds 2 blanks; cells past the used
                // area are not added for "=".
                if (blanksMatch && !sum && rEnd >= cr.FirstRow && cEnd >= cr.FirstCol)
                    total += static_cast<double>(
                        static_cast<int64_t>(rEnd - cr.FirstRow + 1) * (cEnd - cr.FirstCol + 1) - visited);
            }
        }
        // "<>x" also holds for the empty cells past the used area.
        if (!sum && c.Op == 6 && !c.Blank) {
            // Worked: COUNTIF(A1:A100,"<>5") with the used area ending on row 10 adds 100 - 10 =
            // 90 empty cells; when the sheet has no used area lastRow stays -1 and all 100 are
            // added.
            const int64_t all = static_cast<int64_t>(h + 1) * (w + 1);
            int64_t inside = 0;
            if (lastRow >= cr.FirstRow && lastCol >= cr.FirstCol)
                inside = static_cast<int64_t>(std::min(cr.LastRow, lastRow) - cr.FirstRow + 1) *
                         (std::min(cr.LastCol, lastCol) - cr.FirstCol + 1);
            total += static_cast<double>(all - inside);
        }
        out = total;
        return 1;
    }

    // A criterion a count can look up by its key: equal to a number (one written as text also to
    // the texts that spell it), or to a text without wildcards.
    static bool Keyed(const Criterion& c) {
        // Only = criteria on numbers or on wildcard-free text can be counted by key; blanks,
        // booleans and ordering operators walk the range.
        if (c.Op != 3 || c.Blank || c.IsBool) return false;
        if (c.IsNumber) return true;
        // A text criterion has a mask exactly when its operator is = or <>; any of * ? ~ would
        // make the text a pattern.
        return c.Mask && c.Text.find_first_of(u"*?~") == std::u16string::npos;
    }
    // A text as a mask without wildcards matches it ("M": each unit's upper case), and as
    // CompareText finds it equal ("C": each unit's collation key).
    static std::u16string TextKey(std::u16string_view s) {
        // 'M' followed by each unit's UpperChar form; the 'M' and 'C' prefixes keep the two key
        // forms apart in one map.
        std::u16string k(s.size() + 1, u'M');
        for (size_t i = 0; i < s.size(); ++i) k[i + 1] = UpperChar(s[i]);
        return k;
    }
    // Each collation key takes two units, its high and low 16 bits, so keys from 0x300 and from
    // 0x10000 never collide; texts CompareText finds equal get the same key.
    static std::u16string CollatedKey(std::u16string_view s) {
        std::u16string k(1, u'C');
        for (char16_t ch : s) {
            const uint32_t x = CollationKey(ch);
            k.push_back(static_cast<char16_t>(x >> 16));
            k.push_back(static_cast<char16_t>(x & 0xFFFF));
        }
        return k;
    }
    // Keeps -0.0 and 0.0 under one key.
    static double NumberKey(double x) { return x == 0 ? 0.0 : x; }
    // A number criterion counts the number cells of that value plus, when it was typed as text,
    // the text cells that spell it by collation, as Matches does for =; a text criterion counts
    // the texts its mask key names.
    static double KeyedCount(const XLSEvaluator::RangeCounts& counts, const Criterion& c) {
        const auto text = [&](const std::u16string& key) {
            const auto it = counts.Texts.find(key);
            return it == counts.Texts.end() ? 0 : it->second;
        };
        if (c.IsNumber) {
            const auto it = counts.Numbers.find(NumberKey(c.Number));
            return (it == counts.Numbers.end() ? 0 : it->second) + (c.NumberText ? text(CollatedKey(c.Text)) : 0);
        }
        return text(TextKey(c.Text));
    }
    // The counts of the range for a keyed criterion, when the evaluator keeps them.
    const XLSEvaluator::RangeCounts* CountsOf(const TXLSCalcRange& r, const Criterion& c) {
        // Only keyed criteria on one sheet use counts; null sends CountSumIf to the walk.
        if (!Keyed(c) || r.FirstSheet != r.LastSheet) return nullptr;
        return E.CountsOf(
            {r.FirstSheet, r.FirstRow, r.LastRow, r.FirstCol, r.LastCol}, [&](XLSEvaluator::RangeCounts& counts) {
                // The build walk: each number once under its value, each text twice (mask key and
                // collated key); booleans, empty and failed cells are not counted.
                int code = 1;
                E.FCells.StoredCells(r.FirstSheet, r, [&](int32_t row, int32_t col) {
                    Value v;
                    const int k = E.ReadCell(r.FirstSheet, row, col, v);
                    // A negative code stops the walk and is returned, so these counts are not
                    // kept.
                    if (k < 0) code = k;
                    else if (k == 1 && IsNumber(v)) counts.Numbers[NumberKey(Num(v))] += 1;
                    else if (k == 1 && IsText(v)) {
                        const std::u16string& t = std::get<std::u16string>(v);
                        counts.Texts[TextKey(t)] += 1;
                        counts.Texts[CollatedKey(t)] += 1;
                    }
                    return code == 1;
                });
                // The counts' memory, about 64 bytes an entry, is charged as result data.
                XLSReadAccount::Spend((counts.Numbers.size() + counts.Texts.size()) * 64, XLSReadKind::Result);
                return code;
            });
    }

    // Lookup comparison: exact mode compares exactly; approximate mode takes numbers within 1e-7
    // as equal.
    static int LookupCompare(const Value& a, const Value& b, bool exact) {
        // Worked: 1.00000001 and 1 lie within 1e-7 and are equal in approximate mode; in exact
        // mode they differ.
        if (!exact && IsNumber(a) && IsNumber(b) && std::fabs(Num(a) - Num(b)) <= 1e-7) return 0;
        return Compare(a, b);
    }

    // One cell of an approximate match over sorted cells: the last one of the key's kind not above
    // the key is kept in found; an equal cell, or the first one above a kept one, ends the search (true).
    static bool ApproximateStep(const Value& v, const Value& key, int32_t i, int32_t& found) {
        // Empty cells and cells of another kind than the key are passed over without ending the
        // search.
        if (IsEmpty(v) || Rank(v) != Rank(key)) return false;
        const int c = LookupCompare(v, key, false);
        // Worked over cells 1, 3, 5 with key 4: 1 is kept, 3 is kept, 5 is above and ends the
        // search at position 1 (the 3). With key 0, 1 is above but nothing is kept yet, so the
        // walk goes on to the end and finds nothing.
        if (c == 0) {
            found = i;
            return true;
        }
        if (c < 0) found = i;
        else if (found >= 0) return true;
        return false;
    }

    // The index of a lookup's strip, when the evaluator keeps it.
    const XLSEvaluator::RangeIndex* IndexOf(const TXLSCalcRange& r) {
        // Only strips on one sheet are indexed.
        if (r.FirstSheet != r.LastSheet) return nullptr;
        // A one-column strip is indexed by row, any other by column; Lookup's strips are one
        // column or one row.
        const bool vertical = r.LastCol == r.FirstCol;
        return E.IndexOf({r.FirstSheet, r.FirstRow, r.LastRow, r.FirstCol, r.LastCol},
                         [&](XLSEvaluator::RangeIndex& index) {
                             // The build walk over stored cells; i is the position along the
                             // strip.
                             int code = 1;
                             uint64_t bytes = 0;
                             E.FCells.StoredCells(r.FirstSheet, r, [&](int32_t row, int32_t col) {
                                 Value v;
                                 const int k = E.ReadCell(r.FirstSheet, row, col, v);
                                 if (k < 0) code = k;
                                 // Failed cells, empty cells and errors are left out, as the walk
                                 // in Lookup passes them; a negative code ends the build.
                                 if (k != 1 || IsEmpty(v) || Rank(v) == 0) return code == 1;
                                 const int32_t i = vertical ? row - r.FirstRow : col - r.FirstCol;
                                 // try_emplace keeps the first position of each value, so an exact
                                 // lookup finds the first equal cell, as the walk does.
                                 if (IsNumber(v)) index.Numbers.try_emplace(NumberKey(Num(v)), i);
                                 else if (IsText(v))
                                     index.Texts.try_emplace(CollatedKey(std::get<std::u16string>(v)), i);
                                 else if (std::get<bool>(v) ? index.True < 0 : index.False < 0)
                                     (std::get<bool>(v) ? index.True : index.False) = i;
                                 // One run per kind (number, text, boolean) in strip order, with
                                 // positions, for approximate searches.
                                 XLSEvaluator::RangeIndex::Run& run = index.Runs[Rank(v) - 1];
                                 // A run stays sorted while no value falls below the one before
                                 // it; equal neighbours keep it sorted.
                                 if (!run.Values.empty() && Compare(run.Values.back(), v) > 0) run.Sorted = false;
                                 // Memory estimate charged below: 96 bytes a value plus 4 per text
                                 // unit.
                                 bytes += 96 + (IsText(v) ? 4 * std::get<std::u16string>(v).size() : 0);
                                 run.At.push_back(i);
                                 run.Values.push_back(std::move(v));
                                 return true;
                             });
                             XLSReadAccount::Spend(bytes, XLSReadKind::Result);
                             return code;
                         });
    }

    // Where key stands in an indexed strip, as the walk would find it; false when the index can't
    // tell (an approximate search over cells that don't rise is walked).
    static bool FoundInIndex(const XLSEvaluator::RangeIndex& index, const Value& key, bool approximate,
                             int32_t& found) {
        // found stays -1 when the key is absent; true with -1 means "not there", which Lookup
        // answers with #N/A.
        found = -1;
        // An empty key compares as 0.
        const Value k = IsEmpty(key) ? Value(0.0) : key;
        const int rank = Rank(k);
        // An error key can't be looked up here.
        if (rank == 0) return false;
        // Exact: one map lookup by kind; a boolean key takes the first TRUE or FALSE position, -1
        // if there is none.
        if (!approximate) {
            if (IsNumber(k)) {
                const auto it = index.Numbers.find(NumberKey(Num(k)));
                if (it != index.Numbers.end()) found = it->second;
            } else if (IsText(k)) {
                const auto it = index.Texts.find(CollatedKey(std::get<std::u16string>(k)));
                if (it != index.Texts.end()) found = it->second;
            } else {
                found = std::get<bool>(k) ? index.True : index.False;
            }
            return true;
        }
        const XLSEvaluator::RangeIndex::Run& run = index.Runs[rank - 1];
        // An unsorted run of the key's kind is left to the cell walk, whose stop rule depends on
        // the order.
        if (!run.Sorted) return false;
        // Over rising cells the walk stops at the first not below the key: that one when equal,
        // else the one before it.
        const auto first = std::partition_point(run.Values.begin(), run.Values.end(),
                                                [&](const Value& v) { return LookupCompare(v, k, false) < 0; });
        // Worked: run 1, 3, 5 and key 4: the first not below is 5 at p 2, not equal, so the
        // position of 3; key 3 gives the 3 itself; key 0 gives p 0 and nothing.
        const size_t p = size_t(first - run.Values.begin());
        if (first != run.Values.end() && LookupCompare(*first, k, false) == 0) found = run.At[p];
        else if (p > 0) found = run.At[p - 1];
        return true;
    }

    int Lookup(const Args& args, bool vertical, Value& out) {
        // VLOOKUP/HLOOKUP take 3 or 4 arguments; another count is #VALUE!.
        if (args.size() < 3 || args.size() > 4) return 15;
        Value key;
        // The key keeps its kind: 5 and "5" differ.
        if (int r = Eval(args[0], tNone, key); r != 1) return r;
        if (IsReference(args[0]) && false) return 15;
        TXLSCalcRange t;
        if (int r = SingleRange(args[1], t); r != 1) return r;
        int64_t index;
        // The column (row) of the table to return, 1-based, truncated toward zero.
        if (int r = Int(args[2], index); r != 1) return r;
        // Without a fourth argument, or with an omitted one, the search is approximate; FALSE
        // makes it exact.
        bool approximate = true;
        if (args.size() == 4 && args[3]->Kind != nkMissingArg)
            if (int r = Bool(args[3], approximate); r != 1) return r;
        const int64_t span = vertical ? t.LastCol - t.FirstCol + 1 : t.LastRow - t.FirstRow + 1;
        // Worked: a table A1:C10 in VLOOKUP has span 3, so index 4 or 0 is #VALUE!.
        if (index < 1 || index > span) return 15;
        // Cells along the searched direction: the table's rows for VLOOKUP, its columns for
        // HLOOKUP.
        const int32_t count = vertical ? t.LastRow - t.FirstRow + 1 : t.LastCol - t.FirstCol + 1;
        int32_t lastRow = -1, lastCol = -1;
        // With no used area lastRow and lastCol stay -1, used is at most 0 and the answer is #N/A.
        E.FCells.UsedArea(t.FirstSheet, lastRow, lastCol);
        // Cells past the used area are empty and can't match, so the strip ends there.
        const int32_t used =
            vertical ? std::min(count, lastRow - t.FirstRow + 1) : std::min(count, lastCol - t.FirstCol + 1);
        std::unique_ptr<TMask> mask;
        // Only an exact text key with *, ? or ~ is a pattern; other exact keys compare whole, and
        // approximate keys never take wildcards.
        if (!approximate && IsText(key)) {
            const std::u16string& k = std::get<std::u16string>(key);
            if (k.find_first_of(u"*?~") != std::u16string::npos) {
                try {
                    mask = std::make_unique<TMask>(k, TMask::Syntax::Criteria);
                } catch (const MaskError&) {
                    return 15;
                }
            }
        }
        int32_t found = -1;
        if (used <= 0) return 42;
        // The searched strip: the first column (VLOOKUP) or row (HLOOKUP) inside the used area.
        TXLSCalcRange strip = t;
        // Worked: VLOOKUP over B2:D100 on a sheet used to row 50 searches B2:B50.
        if (vertical) strip.LastRow = t.FirstRow + used - 1, strip.LastCol = t.FirstCol;
        else strip.LastCol = t.FirstCol + used - 1, strip.LastRow = t.FirstRow;
        // Pattern keys always walk; otherwise the index is used when the evaluator keeps one (a
        // strip asked for before at this generation).
        const XLSEvaluator::RangeIndex* indexed = mask ? nullptr : IndexOf(strip);
        if (indexed && FoundInIndex(*indexed, key, approximate, found)) {
            // An answer from the index costs one step instead of a walk.
            XLSReadAccount::Step(1, XLSWorkKind::Walk);
        } else {
            // The stored cells in order: the empty ones are passed over in both modes.
            int code = 1;
            E.FCells.StoredCells(strip.FirstSheet, strip, [&](int32_t row, int32_t col) {
                const int32_t i = vertical ? row - strip.FirstRow : col - strip.FirstCol;
                Value v;
                // A failed cell is skipped; a negative code ends the search and is returned.
                if (int r = E.ReadCell(strip.FirstSheet, row, col, v); r != 1) {
                    if (r < 0) code = r;
                    return r >= 0;
                }
                if (!approximate) {
                    if (IsEmpty(v)) return true;
                    // Exact: a pattern matches text cells only; otherwise kind and value must be
                    // equal.
                    const bool eq = mask ? IsText(v) && mask->Matches(std::get<std::u16string>(v))
                                         : Rank(v) == Rank(key) && LookupCompare(key, v, true) == 0;
                    if (eq) found = i;
                    // The first equal cell ends the walk.
                    return !eq;
                }
                return !ApproximateStep(v, key, i, found);
            });
            if (code < 0) return code;
        }
        // No match: #N/A.
        if (found < 0) return 42;
        const int32_t off = static_cast<int32_t>(index - 1);
        // Worked: VLOOKUP(key, B2:D50, 3) found at position 4 reads D6.
        return vertical ? Cell(t.FirstSheet, t.FirstRow + found, t.FirstCol + off, out)
                        : Cell(t.FirstSheet, t.FirstRow + off, t.FirstCol + found, out);
    }

    int LookupVector(const Args& args, Value& out) {
        if (args.size() < 2 || args.size() > 3) return 15;
        Value key;
        if (int r = Eval(args[0], tNone, key); r != 1) return r;
        TXLSCalcRange l, res;
        if (int r = SingleRange(args[1], l); r != 1) return r;
        // The vector runs down its rows unless it has more columns than rows; a single cell counts
        // as vertical.
        const bool down = l.LastRow - l.FirstRow >= l.LastCol - l.FirstCol;
        const int32_t count = down ? l.LastRow - l.FirstRow + 1 : l.LastCol - l.FirstCol + 1;
        int32_t found = -1;
        for (int32_t i = 0; i < count; ++i) {
            Value v;
            // Every cell is read in order (Cell makes those past the used area empty); a cell that
            // fails to compute is skipped. The search is always approximate.
            if (int r = Cell(l.FirstSheet, down ? l.FirstRow + i : l.FirstRow, down ? l.FirstCol : l.FirstCol + i, v);
                r != 1)
                continue;
            if (ApproximateStep(v, key, i, found)) break;
        }
        if (found < 0) return 42;
        // The result vector's own shape decides its direction; found is an offset from its first
        // cell.
        if (args.size() == 3) {
            if (int r = SingleRange(args[2], res); r != 1) return r;
            const bool rdown = res.LastRow - res.FirstRow >= res.LastCol - res.FirstCol;
            return rdown ? Cell(res.FirstSheet, res.FirstRow + found, res.FirstCol, out)
                         : Cell(res.FirstSheet, res.FirstRow, res.FirstCol + found, out);
        }
        // Without a result vector the value comes from the last column (row) of the lookup range
        // at the found position, the same cell for a one-column (one-row) vector.
        return down ? Cell(l.FirstSheet, l.FirstRow + found, l.LastCol, out)
                    : Cell(l.FirstSheet, l.LastRow, l.FirstCol + found, out);
    }

    int SumProduct(const Args& args, Value& out) {
        // No arguments: #N/A.
        if (args.empty()) return 42;
        std::vector<TXLSCalcRange> rs;
        for (const TXLSSyntaxItem* a : args) {
            TXLSCalcRange r;
            // Only references are multiplied; array constants and expressions are CalcUnsupported,
            // and ranges of different sizes are #VALUE!.
            if (!IsReference(a)) return CalcUnsupported;
            if (int c = SingleRange(a, r); c != 1) return c;
            if (!rs.empty() && (r.LastRow - r.FirstRow != rs[0].LastRow - rs[0].FirstRow ||
                                r.LastCol - r.FirstCol != rs[0].LastCol - rs[0].FirstCol))
                return 15;
            rs.push_back(r);
        }
        double total = 0;
        int32_t h = rs[0].LastRow - rs[0].FirstRow, w = rs[0].LastCol - rs[0].FirstCol;
        // Rows past every range's used area are empty: their products are 0.
        int32_t lim = -1;
        // lim is the largest used last row measured from each range's first row; with no used area
        // anywhere it stays -1, no row is read and the sum is 0. Columns are not clipped.
        for (const auto& r : rs) {
            int32_t lr = -1, lc = -1;
            if (E.FCells.UsedArea(r.FirstSheet, lr, lc)) lim = std::max(lim, lr - r.FirstRow);
        }
        h = std::min(h, lim);
        for (int32_t i = 0; i <= h; ++i)
            for (int32_t j = 0; j <= w; ++j) {
                double p = 1;
                for (const auto& r : rs) {
                    Value v;
                    if (int c = Cell(r.FirstSheet, r.FirstRow + i, r.FirstCol + j, v); c != 1) return c;
                    if (int e = ErrorOf(v)) return e;
                    // Text, booleans and empty cells count as 0 in the product; an error in any
                    // cell ends the sum with its code.
                    p *= IsNumber(v) ? Num(v) : 0;
                }
                total += p;
            }
        double f;
        // An overflowing total is #NUM!.
        if (int r = Finite(total, f); r != 1) return r;
        out = f;
        return 1;
    }

    int Npv(const Args& args, Value& out) {
        if (args.size() < 2) return 42;
        double rate;
        if (int r = Number(args[0], rate); r != 1) return r;
        // A rate of -1 would divide by zero: #DIV/0!.
        if (rate == -1) return 7;
        const double f = 1 / (1 + rate);
        double d = 1, sum = 0;
        // Each value is discounted one period more than the one before: at rate 0.1, 110 then 121
        // give 110/1.1 + 121/1.21 = 200.
        auto take = [&](double v) {
            d *= f;
            sum += v * d;
        };
        for (size_t i = 1; i < args.size(); ++i) {
            // From a range only numbers count (text, booleans and empty cells are skipped without
            // taking a period), and an error cell ends with its code; values given directly must
            // convert to numbers.
            if (IsReference(args[i])) {
                TXLSCalcRangeList rs;
                if (int r = Resolve(args[i], rs); r != 1) return r;
                int err = 0;
                if (int r = Walk(rs,
                                 [&](const Value& v) {
                                     if (int e = ErrorOf(v)) return err = e, false;
                                     if (IsNumber(v)) take(Num(v));
                                     return true;
                                 });
                    r != 1)
                    return r;
                if (err) return err;
            } else {
                double v;
                if (int r = Number(args[i], v); r != 1) return r;
                take(v);
            }
        }
        // out is set to 0.0 so the get reaches a double, which Finite fills with the sum or leaves
        // at 0 on #NUM!.
        return Finite(sum, std::get<double>(out = 0.0));
    }

    int Weekday(double serial, int type, Value& out) {
        // Only serials from 1 Jan of year 1 to the upper bound, in the workbook's system; others
        // are #NUM!.
        if (!(serial >= FirstDateSerial() - Shift1904() && serial <= 2958465.9999 - Shift1904())) return 36;
        const int64_t s = static_cast<int64_t>(std::floor(serial));
        // Weekdays count on from serial 0, a Saturday, through the spreadsheet calendar's 29 Feb
        // 1900: serial 1 is a Sunday, as other programs have it.
        const int64_t k = s + static_cast<int64_t>(Shift1904()); // days since the 1900 serial 0
        // A remainder that is never negative, for serials before 0 too.
        const int sat0 = static_cast<int>(((k % 7) + 7) % 7);    // 0 Saturday, 1 Sunday ...
        int w;
        switch (type) {
        // Worked: serial 1 has k 1 and sat0 1 (Sunday): type 1 gives 1, type 2 gives 7, type 3
        // gives 6. Any other type is #NUM!.
        case 1: w = (sat0 + 6) % 7 + 1; break;
        case 2: w = (sat0 + 5) % 7 + 1; break;
        case 3: w = (sat0 + 5) % 7; break;
        default: return 36;
        }
        out = static_cast<double>(w);
        return 1;
    }

    // ---- bonds -------------------------------------------------------------------------------

    struct Ymd {
        // Year, month 1 to 12 and day of a civil date.
        int Y, M, D;
    };
    // A serial DateFromSerial rejects leaves 1 Jan 1900.
    static Ymd ToYmd(double s) {
        Ymd r{1900, 1, 1};
        DateFromSerial(s, r.Y, r.M, r.D);
        return r;
    }
    static double ToSerial(Ymd d) { return SerialFromDate(d.Y, d.M, d.D); }
    // The maturity date moved by whole months, keeping the end of the month.
    static Ymd AddMonths(Ymd base, int months, bool endOfMonth) {
        // Months counted as one index, year·12 + month - 1, then split again.
        int m0 = base.Y * 12 + (base.M - 1) + months;
        Ymd r{m0 / 12, m0 % 12 + 1, base.D};
        const int dim = DaysInMonth(r.Y, r.M);
        // Worked: 31 Mar 2024 minus one month is Feb 2024, whose 29 days cap the day; with
        // endOfMonth set every date is the month's last day.
        if (endOfMonth || r.D > dim) r.D = dim;
        return r;
    }
    struct Coupon {
        // Settle and Mat are whole 1900-system serials.
        double Settle, Mat;
        int Freq, Basis;
        // The coupon dates around settlement: Pcd on or before it, Ncd after it.
        Ymd Pcd, Ncd;
        int Months; // from the previous coupon date to maturity
    };
    // Coupon dates are counted back from maturity in steps of 12/freq months, keeping the month
    // end when maturity falls on one.
    static bool MakeCoupon(double settle, double mat, int freq, int basis, Coupon& c) {
        c.Settle = std::floor(settle), c.Mat = std::floor(mat), c.Freq = freq, c.Basis = basis;
        const Ymd m = ToYmd(c.Mat);
        const bool eom = m.D == DaysInMonth(m.Y, m.M);
        const int step = 12 / freq;
        int k = 0;
        Ymd p = m;
        // Worked: maturity 15 Jun 2030, settlement 1 Mar 2024, freq 2: the steps reach 15 Dec 2023
        // at k 78 months, so Pcd is 15 Dec 2023, Ncd 15 Jun 2024 and Months 78.
        while (ToSerial(p) > c.Settle) {
            k += step;
            p = AddMonths(m, -k, eom);
            // More than 400 years of steps fails, which Bond reports as #NUM!.
            if (k > 12 * 400) return false;
        }
        c.Pcd = p;
        c.Ncd = AddMonths(m, -(k - step), eom);
        c.Months = k;
        return true;
    }
    // Days between two dates on a 360-day year of 30-day months; european turns each 31st into the
    // 30th.
    static double Days360(Ymd a, Ymd b, bool european) {
        int d1 = a.D, d2 = b.D;
        if (european) {
            if (d1 == 31) d1 = 30;
            if (d2 == 31) d2 = 30;
        } else {
            // The other rule treats the last day of February as the 30th, and turns a 31st end
            // into the 30th only when the start is the 30th or 31st.
            const bool lastFebA = a.M == 2 && a.D == DaysInMonth(a.Y, 2);
            const bool lastFebB = b.M == 2 && b.D == DaysInMonth(b.Y, 2);
            if (lastFebA && lastFebB) d2 = 30;
            if (lastFebA) d1 = 30;
            if (d2 == 31 && d1 >= 30) d2 = 30;
            if (d1 == 31) d1 = 30;
        }
        // Worked: 31 Jan to 31 Mar under the second rule: d1 becomes 30 and d2 30, so 2·30 + 0 =
        // 60.
        return (b.Y - a.Y) * 360.0 + (b.M - a.M) * 30.0 + (d2 - d1);
    }
    // Days in the coupon period: actual days for basis 1, 365/freq for basis 3, 360/freq
    // otherwise.
    static double CoupDays(const Coupon& c) {
        if (c.Basis == 1) return ToSerial(c.Ncd) - ToSerial(c.Pcd);
        if (c.Basis == 3) return 365.0 / c.Freq;
        return 360.0 / c.Freq;
    }
    // Days from the previous coupon to settlement: 30/360 for bases 0 and 4 (european for 4),
    // actual days otherwise.
    static double CoupDayBs(const Coupon& c) {
        if (c.Basis == 0 || c.Basis == 4) return Days360(c.Pcd, ToYmd(c.Settle), c.Basis == 4);
        return c.Settle - ToSerial(c.Pcd);
    }
    // Days from settlement to the next coupon; for the 30/360 bases it is the period less the days
    // already counted, so the two add up to CoupDays.
    static double CoupDaysNc(const Coupon& c) {
        if (c.Basis == 0 || c.Basis == 4) return CoupDays(c) - CoupDayBs(c);
        return ToSerial(c.Ncd) - c.Settle;
    }
    // Coupons left: the months stepped back divided by the period's months; 78 / 6 is 13.
    static double CoupNum(const Coupon& c) { return static_cast<double>(c.Months / (12 / c.Freq)); }
    // Price per 100 face: the redemption and each remaining coupon (100·rate/freq) discounted at
    // yld/freq per period, with the first period's fraction dsc/e, less the interest accrued since
    // the previous coupon (a/e of one coupon).
    static double Price(const Coupon& c, double rate, double yld, double redemption) {
        const double e = CoupDays(c), dsc = CoupDaysNc(c), a = CoupDayBs(c), n = CoupNum(c), f = c.Freq;
        double p = redemption / std::pow(1 + yld / f, n - 1 + dsc / e);
        for (int k = 0; k < static_cast<int>(n); ++k) p += (100 * rate / f) / std::pow(1 + yld / f, k + dsc / e);
        return p - 100 * rate / f * a / e;
    }

    int Bond(int addIn, const Args& all, Value& out) {
        // The first argument is the function's name node; the rest are its arguments.
        const Args args(all.begin() + 1, all.end());
        // Ids 13 to 18 take settlement, maturity, frequency and an optional basis; 74 (PRICE) and
        // 90 (YIELD) take settlement, maturity, rate, yield or price, redemption, frequency and an
        // optional basis.
        const bool coupon = addIn >= 13 && addIn <= 18;
        const size_t fixed = coupon ? 3 : 6;
        if (args.size() != fixed && args.size() != fixed + 1) return 42;
        std::vector<double> v(args.size());
        for (size_t i = 0; i < args.size(); ++i) {
            // An omitted argument counts as 0, so an omitted basis is 0.
            if (args[i]->Kind == nkMissingArg) {
                v[i] = 0;
                continue;
            }
            if (int r = Number(args[i], v[i]); r != 1) return r;
        }
        const double freqD = v[fixed - 1];
        const double basisD = args.size() > fixed ? v[fixed] : 0;
        // Frequency and basis are cut to whole numbers and clamped to ±9 before the int cast, so
        // an input of any size can be checked below.
        const int freq = static_cast<int>(std::clamp<int64_t>(Whole(freqD), -9, 9)),
                  basis = static_cast<int>(std::clamp<int64_t>(Whole(basisD), -9, 9));
        if (freq != 1 && freq != 2 && freq != 4) return 36;
        if (basis < 0 || basis > 4) return 36;
        // The coupon calendar counts in 1900 serials.
        const double shift = Shift1904();
        // Dates lose their time of day and move into the 1900 system the coupon calendar counts
        // in.
        const double settle = std::floor(v[0]) + shift, mat = std::floor(v[1]) + shift;
        // A negative workbook date is #NUM!.
        if (settle < shift || mat < shift) return 36;
        Coupon c;
        // YIELD allows settlement on maturity; the others need settlement before it.
        if (addIn == 90 ? settle > mat : settle >= mat) return 36;
        if (!MakeCoupon(settle, mat, freq, basis, c)) return 36;
        double r = 0;
        switch (addIn) {
        case 13: r = CoupDayBs(c); break;
        case 14: r = CoupDays(c); break;
        case 15: r = CoupDaysNc(c); break;
        // Coupon dates come back in the workbook's own system.
        case 16: r = ToSerial(c.Ncd) - shift; break;
        case 17: r = CoupNum(c); break;
        case 18: r = ToSerial(c.Pcd) - shift; break;
        case 74: {
            const double rate = v[2], yld = v[3], red = v[4];
            // A negative rate or yield, or a redemption not above 0, is #NUM!.
            if (rate < 0 || yld < 0 || red <= 0) return 36;
            r = Price(c, rate, yld, red);
            break;
        }
        default: {
            const double rate = v[2], pr = v[3], red = v[4];
            if (rate < 0 || pr <= 0 || red <= 0) return 36;
            // YIELD looks for y with Price(y) equal to pr, starting from the bracket 0 to 1.
            double lo = 0, hi = 1, y = 0.5, res = -1;
            double plo = Price(c, rate, lo, red), phi = Price(c, rate, hi, red), py = 0;
            for (int i = 0; i < 100; ++i) {
                py = Price(c, rate, y, red);
                if (pr == plo) {
                    res = lo;
                    break;
                }
                if (pr == phi) {
                    res = hi;
                    break;
                }
                if (pr == py) {
                    res = y;
                    break;
                }
                // When pr is at or above the price at hi, the bracket end on pr's side of py moves
                // to y, and the next y is the linear interpolation between the two end prices.
                if (pr >= phi) {
                    if (pr >= py) hi = y, phi = py;
                    else lo = y, plo = py;
                    y = hi - (hi - lo) * (pr - phi) / (plo - phi);
                } else {
                    // Otherwise pr lies below the price at hi, so the bracket's top doubles and
                    // its price is taken again.
                    hi *= 2;
                    phi = Price(c, rate, hi, red);
                    y = (hi - lo) / 2;
                }
                if (!std::isfinite(y)) return 36;
            }
            // Without an exact hit in 100 rounds, the last y is accepted when the last price
            // computed is within 1% of pr, else #NUM!.
            if (res < 0 && std::fabs(pr - py) <= pr / 100) res = y;
            if (res < 0) return 36;
            r = res;
        }
        }
        return Finite(r, std::get<double>(out = 0.0));
    }

    // ---- dispatch ----------------------------------------------------------------------------

    // The functions of one number, by id: 1 with the result in Y, or an error code.
    using UnaryMath = int (*)(double x, double& y);
    // The one-argument function for an id from a fixed table, or null when the table lacks the id;
    // captureless lambdas convert to plain function pointers, which lets the table be constexpr.
    static UnaryMath UnaryMathOf(int id) {
        // Inputs outside a function's domain are #NUM! (square root of a negative, logarithms of 0
        // or less); 25 rounds down on the decimal with FloorTol, and 26 gives the sign -1, 0 or 1.
        static constexpr std::pair<int, UnaryMath> kUnary[] = {
            {15, [](double x, double& y) { return y = std::sin(x), 1; }},
            {16, [](double x, double& y) { return y = std::cos(x), 1; }},
            {17, [](double x, double& y) { return y = std::tan(x), 1; }},
            {18, [](double x, double& y) { return y = std::atan(x), 1; }},
            {20, [](double x, double& y) { return x < 0 ? 36 : (y = std::sqrt(x), 1); }},
            {21, [](double x, double& y) { return y = std::exp(x), 1; }},
            {22, [](double x, double& y) { return x <= 0 ? 36 : (y = std::log(x), 1); }},
            {23, [](double x, double& y) { return x <= 0 ? 36 : (y = std::log10(x), 1); }},
            {24, [](double x, double& y) { return y = std::fabs(x), 1; }},
            {25, [](double x, double& y) { return y = FloorTol(x) + 0.0, 1; }},
            {26, [](double x, double& y) { return y = x > 0   ? 1
                                                      : x < 0 ? -1
                                                              : 0,
                                                  1; }},
        };
        for (const auto& [n, fn] : kUnary)
            if (n == id) return fn;
        return nullptr;
    }

    int UnaryMathFunction(UnaryMath fn, const Args& args, Value& out) {
        // Exactly one argument, else #VALUE!; an overflowing result such as exp(1000) is #NUM!.
        if (args.size() != 1) return 15;
        double x;
        if (int r = Number(args[0], x); r != 1) return r;
        double y;
        if (int r = fn(x, y); r != 1) return r;
        return Finite(y, std::get<double>(out = 0.0));
    }

    // The two numbers of a function of exactly two arguments.
    int TwoNumbers(const Args& args, double& a, double& b) {
        // Any other argument count is #VALUE!.
        if (args.size() != 2) return 15;
        if (int r = Number(args[0], a); r != 1) return r;
        return Number(args[1], b);
    }

    // ROUND (27), ROUNDUP (212), ROUNDDOWN (213), TRUNC (197).
    int RoundFunction(int id, const Args& args, Value& out) {
        const size_t argc = args.size();
        // ROUND needs both arguments; ROUNDUP, ROUNDDOWN and TRUNC take 1 or 2, with 0 digits by
        // default.
        if (argc < 1 || argc > 2 || (id == 27 && argc != 2)) return 15;
        double x, d = 0;
        if (int r = Number(args[0], x); r != 1) return r;
        if (argc == 2)
            if (int r = Number(args[1], d); r != 1) return r;
        // Digits are truncated and clamped to ±400 so the int and the exponent text stay small;
        // beyond that range the result of a double no longer changes.
        const int digits = static_cast<int>(std::clamp(std::trunc(d), -400.0, 400.0));
        // ROUNDDOWN and TRUNC both cut toward zero.
        const int mode = id == 27 ? 0 : id == 212 ? 1 : 2;
        return Finite(RoundDigits(x, digits, mode), std::get<double>(out = 0.0));
    }

    // FLOOR (285), CEILING (288).
    int FloorCeilingFunction(int id, const Args& args, Value& out) {
        double x, s;
        if (int r = TwoNumbers(args, x, s); r != 1) return r;
        // FLOOR with step 0 is #DIV/0! unless x is 0; CEILING with step 0 is 0.
        if (s == 0 && id == 285 && x != 0) return 7;
        if (x == 0 || s == 0) {
            out = 0.0;
            return 1;
        }
        // A positive number with a negative step is #VALUE!; a negative number takes either sign
        // of step.
        if (x > 0 && s < 0) return 15;
        // Worked: FLOOR(0.7,0.1): q is 6.999999999999999, FloorTol gives 7, and 7·0.1 is
        // 0.7000000000000001, above x.
        const double q = x / s;
        // From 1E+15 on the quotient's own digits count: cut to 15 it would move by whole steps.
        const double k =
            std::fabs(q) >= 1e15 ? (id == 285 ? std::floor(q) : std::ceil(q)) : (id == 285 ? FloorTol(q) : CeilTol(q));
        // Adding 0.0 turns a -0.0 product into +0.0.
        double r = k * s + 0.0;
        // A product past x comes of an x that stands for the multiple itself (0.7 / 0.1 is
        // 6.999999999999999, (1-0.9)*100 is 9.999999999999998): the result is that multiple as
        // the decimal it stands for, as INT gives it, not x with its trace.
        const bool atOrBelow = (id == 285) == (s > 0);
        // Past x otherwise, the product has rounded past it: x itself.
        if (atOrBelow ? r > x : r < x) {
            // Continuing the worked case: 0.7000000000000001 and 0.7 both stand for the decimal
            // 0.7, so the result is 0.7 read from that decimal.
            const Decimal d = DecimalOf(r), dx = DecimalOf(x);
            if (d.Digits == dx.Digits && d.Exponent == dx.Exponent && d.Negative == dx.Negative) {
                const double m = std::strtod(("0." + d.Digits + "e" + std::to_string(d.Exponent + 1)).c_str(), nullptr);
                r = d.Negative ? -m : m;
            } else {
                r = x;
            }
        }
        return Finite(r, std::get<double>(out = 0.0));
    }

    int PowerFunction(const Args& args, Value& out) {
        double a, b;
        if (int r = TwoNumbers(args, a, b); r != 1) return r;
        // 0 to a negative power is #NUM!; overflow and NaN from std::pow are #NUM! through Finite.
        if (a == 0 && b < 0) return 36;
        return Finite(std::pow(a, b), std::get<double>(out = 0.0));
    }

    int ModFunction(const Args& args, Value& out) {
        double a, b;
        if (int r = TwoNumbers(args, a, b); r != 1) return r;
        // A zero divisor is #DIV/0!. Worked: MOD(-7,3): -7/3 is -2.333…, FloorTol gives -3 and m =
        // -7 - 3·(-3) = 2.
        if (b == 0) return 7;
        // The remainder takes the divisor's sign.
        double m = a - b * FloorTol(a / b);
        // A quotient rounded up by the tolerance leaves a remainder of the wrong sign (large
        // dividends): the exact remainder then.
        if (m != 0 && ((m < 0) != (b < 0) || std::fabs(m) >= std::fabs(b))) {
            // std::fmod keeps the dividend's sign, so a non-zero result of the wrong sign is moved
            // by one divisor: fmod(-7,3) is -1, plus 3 gives 2.
            m = std::fmod(a, b);
            if (m != 0 && (m < 0) != (b < 0)) m += b;
        }
        // A remainder a hair below the divisor counts as a whole divisor, so it becomes 0.
        if (std::fabs(m - b) < std::fabs(b) * 1e-15) m = 0;
        return Finite(m + 0.0, std::get<double>(out = 0.0));
    }

    int LogFunction(const Args& args, Value& out) {
        const size_t argc = args.size();
        if (argc < 1 || argc > 2) return 15;
        double x, base = 10;
        if (int r = Number(args[0], x); r != 1) return r;
        if (argc == 2)
            if (int r = Number(args[1], base); r != 1) return r;
        // Base 1 is #DIV/0! (its logarithm is 0); x or base at or below 0 is #NUM!; the base
        // defaults to 10.
        if (x <= 0 || base <= 0 || base == 1) return base == 1 ? 7 : 36;
        return Finite(std::log(x) / std::log(base), std::get<double>(out = 0.0));
    }

    int NormSInvFunction(const Args& args, Value& out) {
        if (args.size() != 1) return 15;
        double p, x;
        if (int r = Number(args[0], p); r != 1) return r;
        // p outside 0 < p < 1 is #NUM!.
        if (!NormSInv(p, x)) return 36;
        out = x;
        return 1;
    }

    // Numbers: trigonometry, logarithms, rounding, remainders, powers, random numbers, the normal inverse. NotHandled
    // for another function.
    int MathFunction(int id, const Args& args, Value& out) {
        // One-argument functions are looked up first, then the ids below.
        if (UnaryMath fn = UnaryMathOf(id)) return UnaryMathFunction(fn, args, out);
        switch (id) {
        // Id 19 is π and takes no argument; out is set even when arguments make the result
        // #VALUE!.
        case 19: out = M_PI; return args.empty() ? 1 : 15;
        case 63: {
            if (!args.empty()) return 15;
            // A uniform number in [0, 1) from the evaluator's generator, drawn anew on each
            // evaluation.
            out = std::uniform_real_distribution<double>(0.0, 1.0)(E.FRandom);
            return 1;
        }
        case 27:
        case 212:
        case 213:
        case 197: return RoundFunction(id, args, out);
        case 285:
        case 288: return FloorCeilingFunction(id, args, out);
        case 337: return PowerFunction(args, out);
        case 39: return ModFunction(args, out);
        case 109: return LogFunction(args, out);
        case 296: return NormSInvFunction(args, out);
        default: return NotHandled;
        }
    }

    // Texts: length, case, parts, joining, formatting, conversion to a number. NotHandled for another function.
    int TextFunction(int id, const Args& args, Value& out) {
        const size_t argc = args.size();
        switch (id) {
        // Id 32 counts characters, 112 gives LowerText, 113 UpperText, 114 ProperText.
        case 32:
        case 112:
        case 113:
        case 114: {
            if (argc != 1) return 15;
            // LEN over a CONCATENATE call (336) counts without building the joined text.
            if (const TXLSSyntaxItem* a = Unparen(args[0]); id == 32 && a && a->Kind == nkFunction && a->Value == 336)
                return ConcatenatedLength(*a, out);
            std::u16string s;
            if (int r = Text(args[0], s); r != 1) return r;
            // The count is in characters, a surrogate pair counting once.
            if (id == 32) out = static_cast<double>(CharacterCount(s));
            else out = id == 112 ? LowerText(s) : id == 113 ? UpperText(s) : ProperText(s);
            return 1;
        }
        // Id 31: a count of characters from a 1-based start.
        case 31: {
            if (argc != 3) return 15;
            std::u16string s;
            double st, cnt;
            if (int r = Text(args[0], s); r != 1) return r;
            if (int r = Number(args[1], st); r != 1) return r;
            if (int r = Number(args[2], cnt); r != 1) return r;
            // Both are truncated toward zero: a start of 2.9 is 2.
            st = std::trunc(st), cnt = std::trunc(cnt);
            if (st < 1 || cnt < 0) return 15;
            // Characters are counted, not UTF-16 units: a pair beyond the basic plane is one.
            const size_t n = CharacterCount(s);
            // A start past the last character gives an empty text.
            if (st > static_cast<double>(n)) {
                out = std::u16string();
                return 1;
            }
            const size_t from = static_cast<size_t>(st) - 1;
            const size_t b = CharacterOffset(s, from);
            // Worked: ("abcdef", 2, 3): from is 1, b 1 and e 1+3 = 4, giving "bcd"; a count past
            // the end stops there.
            const size_t e = b + CharacterOffset(std::u16string_view(s).substr(b),
                                                 static_cast<size_t>(std::min(cnt, static_cast<double>(n))));
            out = s.substr(b, e - b);
            return 1;
        }
        // 115 takes the first count characters, 116 the last; count defaults to 1 and may exceed
        // the length (giving the whole text) but not be negative.
        case 115:
        case 116: {
            if (argc < 1 || argc > 2) return 15;
            std::u16string s;
            double cnt = 1;
            if (int r = Text(args[0], s); r != 1) return r;
            if (argc == 2 && args[1]->Kind != nkMissingArg)
                if (int r = Number(args[1], cnt); r != 1) return r;
            cnt = std::trunc(cnt);
            if (cnt < 0) return 15;
            const size_t n = CharacterCount(s);
            const size_t k = static_cast<size_t>(std::min(cnt, static_cast<double>(n)));
            // n - k is the character where the last k begin: 116 on "abcdef" with 2 gives "ef".
            out = id == 115 ? s.substr(0, CharacterOffset(s, k)) : s.substr(CharacterOffset(s, n - k));
            return 1;
        }
        case 336: {
            // The parts first, then the whole at its size: growing it part by part copied a long
            // result many times over, and one past the account is refused before it is built.
            std::vector<std::u16string> parts(args.size());
            size_t size = 0;
            for (size_t i = 0; i < args.size(); ++i) {
                if (int r = Text(args[i], parts[i]); r != 1) return r;
                size += parts[i].size();
            }
            // Refused here when the summed size exceeds what the account allows, before the
            // reserve.
            AffordText(size);
            std::u16string all;
            all.reserve(size);
            // Parts keep the order of the arguments.
            for (const std::u16string& part : parts) all += part;
            out = std::move(all);
            return 1;
        }
        // Id 48: a value formatted by a format text, its date codes translated first.
        case 48: {
            if (argc != 2) return 15;
            Value v;
            std::u16string fmt;
            if (int r = Eval(args[0], tNone, v); r != 1) return r;
            if (int r = Text(args[1], fmt); r != 1) return r;
            // Text that parses as a number ("3.5") is formatted as 3.5; other text reaches the
            // formatter as text.
            if (IsText(v)) {
                // A number held as text is formatted as the number.
                double d = 0;
                if (ToNumber(v, d) == 1) v = d;
            }
            // The formatter is built for the workbook's date system, so date serials show the
            // right day.
            out = TXLSFormater(0, E.FCells.Date1904()).FormatValue(v, TranslateDateCodes(fmt));
            return 1;
        }
        // Id 33: a value as a number, by the rules of arithmetic ("" and non-numeric text are
        // #VALUE!, TRUE is 1).
        case 33: {
            if (argc != 1) return 15;
            double d = 0;
            if (int r = Number(args[0], d); r != 1) return r;
            out = d;
            return 1;
        }
        default: return NotHandled;
        }
    }

    enum Connect { cAnd, cOr, cXor };
    // AND, OR and XOR over the truth values of the arguments (texts and blanks in ranges skipped).
    int Connective(const Args& args, Connect op, Value& out) {
        // acc starts TRUE for AND and FALSE for OR and XOR; any records whether a truth value was
        // seen.
        bool acc = op == cAnd, any = false;
        for (const auto* a : args) {
            auto take = [&](const Value& v) -> int {
                if (int e = ErrorOf(v)) return e;
                // Empty and text values are passed over, which is what text in a range meets.
                if (IsEmpty(v) || IsText(v)) return 1;
                bool b = false;
                if (int r = ToBool(v, b); r != 1) return r;
                // XOR flips acc for each TRUE, so it ends TRUE for an odd count of TRUEs.
                acc = op == cAnd ? acc && b : op == cOr ? acc || b : acc != b;
                any = true;
                return 1;
            };
            if (IsReference(a)) {
                TXLSCalcRangeList rs;
                if (int r = Resolve(a, rs); r != 1) return r;
                int err = 1;
                // The first error or failure in a range ends the walk; err carries take's code
                // out.
                if (int r = Walk(rs, [&](const Value& v) { return (err = take(v)) == 1; }); r != 1) return r;
                if (err != 1) return err;
                continue;
            }
            Value v;
            if (int r = Eval(a, tNone, v); r != 1) return r;
            // Text given directly must read as TRUE or FALSE, else #VALUE!.
            if (IsText(v)) {
                bool b = false;
                if (int r = ToBool(v, b); r != 1) return r;
                v = b;
            }
            if (int r = take(v); r != 1) return r;
        }
        // No truth value at all (only text and blanks) is #VALUE!.
        if (!any) return 15;
        out = acc;
        return 1;
    }

    // IF, TRUE, FALSE, NOT, AND, OR and the IS functions. NotHandled for another function.
    int LogicFunction(int id, const Args& args, Value& out) {
        const size_t argc = args.size();
        switch (id) {
        // Id 1: the condition must be a truth value, and only the chosen branch is evaluated, so
        // an error in the other one never surfaces. An omitted branch gives 0; no third argument
        // gives FALSE.
        case 1: {
            if (argc < 2 || argc > 3) return 15;
            bool c;
            if (int r = Bool(args[0], c); r != 1) return r;
            if (c) return args[1]->Kind == nkMissingArg ? (out = 0.0, 1) : Eval(args[1], tNone, out);
            if (argc == 3) return args[2]->Kind == nkMissingArg ? (out = 0.0, 1) : Eval(args[2], tNone, out);
            out = false;
            return 1;
        }
        // TRUE and FALSE take no arguments.
        case 34: out = true; return argc ? 15 : 1;
        case 35: out = false; return argc ? 15 : 1;
        case 38: {
            if (argc != 1) return 15;
            bool b = false;
            if (int r = Bool(args[0], b); r != 1) return r;
            out = !b;
            return 1;
        }
        case 36:
        case 37: return Connective(args, id == 36 ? cAnd : cOr, out);
        // 127 tests for text and 129 for empty; an error or failed value makes the test FALSE, and
        // only negative codes pass through.
        case 127:
        case 129: {
            if (argc != 1) return 15;
            Value v;
            // A reference is read as one cell (implicit intersection); a multi-cell reference off
            // the formula's row gives FALSE.
            int r = IsReference(args[0]) ? ReferenceValue(args[0], v) : Eval(args[0], tNone, v);
            if (r < 0) return r;
            out = r == 1 && (id == 127 ? IsText(v) : IsEmpty(v));
            return 1;
        }
        default: return NotHandled;
        }
    }

    // Dates: DATE, DAY, MONTH, YEAR, WEEKDAY, NOW, TODAY. NotHandled for another function.
    int DateFunction(int id, const Args& args, Value& out) {
        const size_t argc = args.size();
        switch (id) {
        // Ids 74 and 221 read the clock: the date with its time, or for 221 the date alone, in the
        // workbook's system.
        case 74:
        case 221: {
            if (argc) return 15;
            // FClock answers 1900 serials; the 1904 shift moves them.
            const double now = E.FClock() - Shift1904();
            out = id == 74 ? now : std::floor(now);
            return 1;
        }
        // DATE from year, month and day, each cut to a whole number.
        case 65: {
            if (argc != 3) return 15;
            double y, m, d;
            if (int r = Number(args[0], y); r != 1) return r;
            if (int r = Number(args[1], m); r != 1) return r;
            if (int r = Number(args[2], d); r != 1) return r;
            int64_t yi = Whole(y), mi = Whole(m), di = Whole(d);
            // Years from 0 to 9999 only; huge months or days are refused before any arithmetic.
            if (yi < 0 || yi > 9999 || std::fabs(m) > 1e6 || std::fabs(d) > 1e8) return 36;
            // Years below 1900 are read as offsets: DATE(99,1,1) is 1 Jan 1999.
            if (yi < 1900) yi += 1900;
            // Months and days past their ends roll over (DATE(2024;13;1) is 1 Jan 2025).
            yi += (mi - 1 >= 0 ? (mi - 1) / 12 : -((12 - mi) / 12));
            // Worked: month 13 adds 1 to the year and becomes 1; month 0 takes 1 off the year and
            // becomes 12; month -1 becomes November of the year before.
            mi = ((mi - 1) % 12 + 12) % 12 + 1;
            // Days are an offset from the 1st: DATE(2024,1,32) is 1 Feb 2024, and day 0 is the
            // last day of the month before.
            const double s =
                SerialFromDate(static_cast<int>(yi), static_cast<int>(mi), 1) + static_cast<double>(di - 1);
            // A date outside the calendar's range is #NUM!.
            if (s < FirstDateSerial() || s > 2958465) return 36;
            // The 1900 serial moves into the workbook's system.
            out = SystemSerial(s, E.FCells.Date1904());
            return 1;
        }
        // 67 gives the day, 68 the month, 69 the year of a serial in the workbook's system;
        // serials outside the calendar are #NUM!.
        case 67:
        case 68:
        case 69: {
            if (argc != 1) return 15;
            double s;
            if (int r = Number(args[0], s); r != 1) return r;
            int y, m, d;
            if (!DateFromSerial(CalendarSerial(s, E.FCells.Date1904()), y, m, d)) return 36;
            out = static_cast<double>(id == 67 ? d : id == 68 ? m : y);
            return 1;
        }
        case 70: {
            if (argc < 1 || argc > 2) return 15;
            double s, t = 1;
            if (int r = Number(args[0], s); r != 1) return r;
            if (argc == 2 && args[1]->Kind != nkMissingArg)
                if (int r = Number(args[1], t); r != 1) return r;
            // The type defaults to 1; the clamp makes a huge type safe to cast, and Weekday then
            // refuses it.
            return Weekday(s, static_cast<int>(std::clamp<int64_t>(Whole(t), -9, 9)), out);
        }
        default: return NotHandled;
        }
    }

    // ROW, COLUMN, ROWS, COLUMNS. NotHandled for another function.
    int ReferenceFunction(int id, const Args& args, Value& out) {
        const size_t argc = args.size();
        switch (id) {
        // Ids 8 (row) and 9 (column), both 1-based.
        case 8:
        case 9: {
            // Without an argument, the formula's own cell: row index 4 gives 5.
            if (argc == 0) {
                out = static_cast<double>((id == 8 ? Row : Col) + 1);
                return 1;
            }
            TXLSCalcRangeList rs;
            if (argc != 1 || !IsReference(args[0])) return CalcUnsupported;
            if (int r = Resolve(args[0], rs); r != 1) return r;
            // The top-left cell of the first range: ROW(B3:D9) is 3.
            out = static_cast<double>((id == 8 ? rs[0].FirstRow : rs[0].FirstCol) + 1);
            return 1;
        }
        case 76:
        case 77: {
            if (argc != 1) return 15;
            // For a non-reference the value is still evaluated, so its error returns, and
            // otherwise counts as 1.
            if (!IsReference(args[0])) {
                // A single value is one row and one column (ROWS(1) is 1).
                if (args[0]->Kind == nkArray) return CalcUnsupported;
                Value v;
                if (int r = Eval(args[0], tNone, v); r != 1) return r;
                out = 1.0;
                return 1;
            }
            TXLSCalcRangeList rs;
            // Height or width comes from the first range: ROWS(A2:A11) is 10.
            if (int r = Resolve(args[0], rs); r != 1) return r;
            out =
                static_cast<double>(id == 76 ? rs[0].LastRow - rs[0].FirstRow + 1 : rs[0].LastCol - rs[0].FirstCol + 1);
            return 1;
        }
        default: return NotHandled;
        }
    }

    // A function called by name (add-in and newer functions).
    int AddInFunction(const Args& args, Value& out) {
        const size_t argc = args.size();
        // The first child is the function's name; without one the call is #VALUE!.
        if (args.empty() || args[0]->Kind != nkName) return 15;
        const std::u16string name = UpperText(args[0]->Text);
        if (name == u"_XLFN.IFERROR") {
            // The argument count includes the name, so IFERROR's two values make 3.
            if (argc != 3) return 15;
            // An error gives the second value; a value that can't be computed stays so.
            const int r = Eval(args[1], tNone, out);
            // Success and negative codes pass through; any error number gives the second value, 0
            // when omitted.
            if (r < 0 || r == 1) return r;
            return args[2]->Kind == nkMissingArg ? (out = 0.0, 1) : Eval(args[2], tNone, out);
        }
        if (name == u"_XLFN.IFNA") {
            if (argc != 3) return 15;
            // #N/A alone gives the second value.
            const int r = Eval(args[1], tNone, out);
            // Only #N/A (42) is replaced; every other result, other errors included, stays.
            if (r != 42) return r;
            return args[2]->Kind == nkMissingArg ? (out = 0.0, 1) : Eval(args[2], tNone, out);
        }
        // XOR takes the arguments after the name.
        if (name == u"_XLFN.XOR") return Connective(Args(args.begin() + 1, args.end()), cXor, out);
        static const struct {
            const char* Name;
            int Id;
        } bonds[] = {{"COUPDAYBS", 13}, {"COUPDAYS", 14}, {"COUPDAYSNC", 15}, {"COUPNCD", 16},
                     {"COUPNUM", 17},   {"COUPPCD", 18},  {"PRICE", 74},      {"YIELD", 90}};
        // Bond names are matched in upper case; FromUtf8 widens the ASCII names for the
        // comparison.
        for (const auto& b : bonds)
            if (name == FromUtf8(b.Name)) return Bond(b.Id, args, out);
        // Any other named function is CalcUnsupported.
        return CalcUnsupported;
    }

    int Function(const TXLSSyntaxItem& n, Value& out) {
        Args args;
        for (const auto& c : n.Children) args.push_back(c.get());
        // Functions that walk ranges or take several arguments are dispatched by id first.
        switch (n.Value) {
        case 0: return Aggregate(args, aCount, out);
        case 4: return Aggregate(args, aSum, out);
        case 5: return Aggregate(args, aAverage, out);
        case 6: return Aggregate(args, aMin, out);
        case 7: return Aggregate(args, aMax, out);
        case 169: return Aggregate(args, aCountA, out);
        case 11: return Npv(args, out);
        case 345: return CountSumIf(args, true, out);
        case 346: return CountSumIf(args, false, out);
        case 101: return Lookup(args, false, out);
        case 102: return Lookup(args, true, out);
        case 28: return LookupVector(args, out);
        case 228: return SumProduct(args, out);
        case 255: return AddInFunction(args, out);
        default: break;
        }
        // Each family answers NotHandled for an id it lacks; the first other answer is the result,
        // and an id no family takes is CalcUnsupported.
        for (auto family : {&EvalContext::MathFunction, &EvalContext::TextFunction, &EvalContext::LogicFunction,
                            &EvalContext::DateFunction, &EvalContext::ReferenceFunction})
            if (const int r = (this->*family)(n.Value, args, out); r != NotHandled) return r;
        return CalcUnsupported;
    }
};

XLSEvaluator::XLSEvaluator(TXLSCalculator& calc, IXLSCellSource& cells) : FCalc(calc), FCells(cells) {
    // The default clock: local time as a 1900-system serial with the time of day as a fraction, so
    // 06:00 adds 0.25.
    FClock = [] {
        const std::time_t t = std::time(nullptr);
        std::tm tm{};
        // localtime_r is the POSIX reentrant form, which fills tm without touching shared state.
        localtime_r(&t, &tm);
        return SerialFromDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
               (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) / 86400.0;
    };
}

int XLSEvaluator::ReadCell(int sheet, int32_t row, int32_t column, XLSCalcValue& value) {
    // Every cell a formula reads is work on the account of the read or import in progress.
    XLSReadAccount::Step(1, XLSWorkKind::Walk);
    // The source's code is passed on unchanged. FDeferred keeps only the first refused cell of an
    // attempt, and EvaluateOutermost resets it before each one.
    const int r = FCells.CellValue(sheet, row, column, value);
    // The first refusal comes from the deepest cell; the cells above it only pass it on.
    if (r == CalcTooDeep && !FDeferred) FDeferred = CellKey{sheet, row, column};
    return r;
}

int XLSEvaluator::EvaluateOnce(const TXLSCompiledFormula& formula, int sheet, int32_t row, int32_t column,
                               XLSCalcValue& out) {
    // Past FMaxDepth nested formulas the evaluation is refused with CalcTooDeep, which the
    // outermost call resolves by stepping.
    if (FDepth >= FMaxDepth) return CalcTooDeep;
    ++FDepth;
    // Leave decrements the depth on every return path.
    struct Leave {
        int& D;
        ~Leave() { --D; }
    } leave{FDepth};
    EvalContext c{*this, formula, sheet, row, column};
    XLSCalcValue v;
    // Target tNone: an error value comes back as its code.
    const int r = c.Eval(formula.Tree.get(), 0, v);
    if (r != 1) return r;
    // A non-finite double result is #NUM!.
    if (const double* d = std::get_if<double>(&v)) {
        double f;
        if (Finite(*d, f) != 1) return 36;
    }
    out = std::move(v);
    return 1;
}

int XLSEvaluator::Evaluate(const TXLSCompiledFormula& formula, int sheet, int32_t row, int32_t column,
                           bool referenceMode, XLSCalcValue& out) {
    (void)referenceMode;
    // A formula without a tree is malformed.
    if (!formula.Tree) return CalcMalformed;
    // Nested evaluations (a cell read during a formula) and the steps of the outermost loop make a
    // single try, so only one stepping loop runs at a time.
    if (FDepth > 0 || FStepping) return EvaluateOnce(formula, sheet, row, column, out);
    // The outermost evaluation. A chain deeper than the limit (a running total down a long
    // column) is computed from the far end: the deepest cell refused is evaluated on its own,
    // which caches it (and whatever it reached) for the pass, then the formula is tried again.
    // Every cell is stepped from at most once, so the work stays about one evaluation per cell.
    try {
        return EvaluateOutermost(formula, sheet, row, column, out);
    } catch (const XLSWorkRefused& e) {
        // An exception already placed was named by an inner call and is passed on unchanged.
        if (e.Placed) throw;
        // Refused where it was charged: the message names the formula's sheet and cell.
        XLSReadAccount* a = XLSReadAccount::Current();
        // Without a current account there is nothing to name the cell in.
        if (!a) throw;
        const std::string name = FCells.SheetName(sheet);
        // The place names the sheet (when it has a name) and the cell by its reference; RefuseWork
        // then refuses the same kind of work with that place.
        a->SetWorkPlace((name.empty() ? std::string() : "工作表“" + name + "”的") + "单元格 " + CellToRef(row, column));
        a->RefuseWork(e.Kind);
    }
}

int XLSEvaluator::EvaluateOutermost(const TXLSCompiledFormula& formula, int sheet, int32_t row, int32_t column,
                                    XLSCalcValue& out) {
    // FStepping makes nested Evaluate calls single tries; Done clears it and the deferred cell on
    // every exit.
    FStepping = true;
    struct Done {
        bool& B;
        std::optional<CellKey>& D;
        ~Done() { B = false, D.reset(); }
    } done{FStepping, FDeferred};
    // Cells already stepped from; a cell refused a second time is not stepped again, which bounds
    // the loop.
    std::set<CellKey> stepped;
    // Moves the deferred cell onto the stack only when it has not been stepped from yet.
    auto takeDeferred = [&](std::vector<CellKey>& to) {
        if (!FDeferred || !stepped.insert(*FDeferred).second) return false;
        to.push_back(*FDeferred);
        return true;
    };
    // Each round tries the formula; a CalcTooDeep naming a new cell evaluates that cell, and any
    // cell it defers in turn, before the next try.
    for (;;) {
        FDeferred.reset();
        const int r = EvaluateOnce(formula, sheet, row, column, out);
        std::vector<CellKey> pending;
        // A cell refused again after its step can't be cached on the way: give up.
        if (r != CalcTooDeep || !takeDeferred(pending)) return r;
        // The stack holds cells from the far end of the chain inwards: the top is evaluated alone;
        // if it is refused too, its own deepest cell goes on top, else it is popped and the one
        // below is tried again.
        while (!pending.empty()) {
            const CellKey k = pending.back();
            FDeferred.reset();
            XLSCalcValue v;
            // Read straight from the cell source without a step charged, starting again from depth
            // 0.
            if (FCells.CellValue(k.Sheet, k.Row, k.Column, v) == CalcTooDeep) {
                // A cell already stepped from refusing again: the formula ends with CalcTooDeep.
                if (!takeDeferred(pending)) return CalcTooDeep;
                continue;
            }
            pending.pop_back();
        }
    }
}

const XLSEvaluator::RangeCounts* XLSEvaluator::CountsOf(const RangeKey& key,
                                                        const std::function<int(RangeCounts&)>& build) {
    // The cell source's generation: 0 means nothing is cached, and a changed generation makes
    // every cached entry stale.
    const uint64_t generation = FCells.Generation();
    if (generation == 0) return nullptr;
    if (const auto it = FRangeCounts.find(key); it != FRangeCounts.end()) {
        // Kept counts hold only for the generation they were built at; stale ones are dropped.
        if (it->second.Generation == generation) return &it->second;
        FRangeCounts.erase(it);
    }
    // A range asked once (a running count's growing range) is walked; kept from its second ask.
    if (FRangeAsked.size() >= 65536) FRangeAsked.clear();
    // The first ask at a generation only records the range and returns null; counts are built from
    // the second ask on, and the record set is emptied once it reaches 65536 keys.
    const auto [asked, fresh] = FRangeAsked.try_emplace(key, generation);
    if (fresh || asked->second != generation) {
        asked->second = generation;
        return nullptr;
    }
    // Past kKeptRanges entries all kept counts are dropped at once.
    if (FRangeCounts.size() >= kKeptRanges) FRangeCounts.clear();
    RangeCounts counts;
    counts.Generation = generation;
    // A failed cell (a circular reference through the range) is the walk's to report.
    if ((counts.Code = build(counts)) != 1) return nullptr;
    // A failed build keeps nothing; the stored entry's address is what later asks return.
    return &FRangeCounts.emplace(key, std::move(counts)).first->second;
}

const XLSEvaluator::RangeIndex* XLSEvaluator::IndexOf(const RangeKey& key,
                                                      const std::function<int(RangeIndex&)>& build) {
    // The same caching as CountsOf: nothing at generation 0, stale indexes dropped, built only on
    // a second ask at one generation, and all dropped past kKeptRanges.
    const uint64_t generation = FCells.Generation();
    if (generation == 0) return nullptr;
    if (const auto it = FRangeIndexes.find(key); it != FRangeIndexes.end()) {
        if (it->second.Generation == generation) return &it->second;
        FRangeIndexes.erase(it);
    }
    // A strip asked once is walked; indexed from its second ask.
    if (FIndexAsked.size() >= 65536) FIndexAsked.clear();
    const auto [asked, fresh] = FIndexAsked.try_emplace(key, generation);
    if (fresh || asked->second != generation) {
        asked->second = generation;
        return nullptr;
    }
    if (FRangeIndexes.size() >= kKeptRanges) FRangeIndexes.clear();
    RangeIndex index;
    index.Generation = generation;
    // A failed build keeps nothing and sends the lookup to its walk.
    if ((index.Code = build(index)) != 1) return nullptr;
    return &FRangeIndexes.emplace(key, std::move(index)).first->second;
}

int XLSEvaluator::EvaluateRanges(const TXLSCompiledFormula& formula, int sheet, int32_t row, int32_t column,
                                 TXLSCalcRangeList& out) {
    if (!formula.Tree) return CalcMalformed;
    // The formula read as a reference, under the same depth limit but without the stepping loop or
    // the naming of refused work.
    if (FDepth >= FMaxDepth) return CalcTooDeep;
    ++FDepth;
    struct Leave {
        int& D;
        ~Leave() { --D; }
    } leave{FDepth};
    EvalContext c{*this, formula, sheet, row, column};
    // Resolve appends the ranges to out; a tree that is not a reference gives #VALUE! or
    // CalcMalformed.
    return c.Resolve(formula.Tree.get(), out);
}

} // namespace qm::xls
