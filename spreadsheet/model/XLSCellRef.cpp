/*
 * Converts between A1 reference text and 0-based indexes, between the model's date values and 1900
 * or 1904 serials, between doubles and the 32-bit RK form, and between calendar dates and date
 * values. The parsers accumulate letters and digits in int64 capped at Saturate, so over-long
 * input ends in the range checks instead of overflowing. ParseCellRef, ParseAreaRef, ParseRowsRef
 * and ParseColumnsRef write their outputs only on success. The area and row/column parsers build
 * on ParseCellRef and LettersToColumn.
 */
#include "spreadsheet/model/XLSCellRef.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "spreadsheet/model/XLSLimits.h"

using qm::xls::MaxColumn;
using qm::xls::MaxRow;

namespace {
constexpr int64_t Saturate = int64_t(1) << 40; // far beyond every limit; stops overflow

// A/a is 1 through Z/z is 26; 0 for any other byte, which ends the letter run in ParseCellRef.
int LetterValue(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
    if (c >= 'a' && c <= 'z') return c - 'a' + 1;
    return 0;
}

// Strips bytes up to 0x20, control characters as well as spaces; the unsigned cast keeps bytes
// from 0x80 up, which would be negative as char.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// A decimal whole number with an optional sign; -1 when the text is not one.
int64_t DecimalOrMinusOne(std::string_view s) {
    if (s.empty()) return -1;
    bool neg = false;
    if (s[0] == '+' || s[0] == '-') {
        neg = s[0] == '-';
        s.remove_prefix(1);
    }
    // A lone "+" or "-" is no number.
    if (s.empty()) return -1;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return -1;
        // "99999999999999999999" stays at Saturate, which every caller's range check then refuses.
        v = std::min(v * 10 + (c - '0'), Saturate);
    }
    return neg ? -v : v;
}
} // namespace

int ParseCellRef(std::string_view Text, int32_t& Row, int32_t& Column) {
    if (Text.size() < 2) return -1;
    size_t p = 0;
    if (Text[p] == '$') ++p;
    int64_t col = 0;
    // Letters read as bijective base 26: "AB" gives 1*26 + 2 = 28, column index 27.
    while (p < Text.size() && LetterValue(Text[p])) {
        col = std::min(col * 26 + LetterValue(Text[p]), Saturate);
        ++p;
    }
    // Text that opens with digits, such as "12" or "$1", has no column letter.
    if (col == 0) return -2;
    if (p < Text.size() && Text[p] == '$') ++p;
    if (p >= Text.size()) return -3;
    int64_t row = 0;
    // "A0" gives row number 0, index -1, so -5; "A1x" stops here with -4.
    for (; p < Text.size(); ++p) {
        char c = Text[p];
        if (c < '0' || c > '9') return -4;
        row = std::min(row * 10 + (c - '0'), Saturate);
    }
    int64_t r = row - 1, k = col - 1;
    // The column is checked first, so a reference bad in both parts returns -6.
    if (k < 0 || k > MaxColumn) return -6;
    if (r < 0 || r > MaxRow) return -5;
    Row = static_cast<int32_t>(r);
    Column = static_cast<int32_t>(k);
    return 1;
}

// Only the first colon splits: for "A1:B2:C3" the second part "B2:C3" fails with -4 at its ':'.
int ParseAreaRef(std::string_view Text, int32_t& Row1, int32_t& Column1, int32_t& Row2, int32_t& Column2) {
    size_t colon = Text.find(':');
    int32_t r1, c1, r2, c2;
    if (colon == std::string_view::npos) {
        int res = ParseCellRef(Text, r1, c1);
        if (res != 1) return res;
        r2 = r1, c2 = c1;
    } else {
        int res = ParseCellRef(Text.substr(0, colon), r1, c1);
        if (res != 1) return res;
        res = ParseCellRef(Text.substr(colon + 1), r2, c2);
        if (res != 1) return res;
    }
    Row1 = r1, Column1 = c1, Row2 = r2, Column2 = c2;
    return 1;
}

// Builds bijective base 26 from the right: 28 gives k = 27, 'B', then k = 27 / 26 - 1 = 0, 'A', so
// "AB"; 16384 gives "XFD".
std::string ColumnToLetters(int32_t ColumnNumber) {
    if (ColumnNumber < 1 || ColumnNumber > MaxColumn + 1) return {};
    std::string s;
    int32_t k = ColumnNumber - 1;
    s += static_cast<char>('A' + k % 26);
    while (k > 25) {
        k = k / 26 - 1;
        s.insert(s.begin(), static_cast<char>('A' + k % 26));
    }
    return s;
}

int32_t LettersToColumn(std::string_view Text) {
    if (Text.empty()) return -1;
    // A lone "$" leaves nothing, col stays 0 and the result is -1.
    if (Text[0] == '$') Text.remove_prefix(1);
    int64_t col = 0;
    for (char c : Text) {
        int v = LetterValue(c);
        if (!v) return -1;
        col = std::min(col * 26 + v, Saturate);
    }
    if (col < 1 || col > MaxColumn + 1) return -1;
    return static_cast<int32_t>(col);
}

std::string CellToRef(int32_t Row, int32_t Column) {
    if (!qm::xls::InGrid(Row, Column)) return {};
    return ColumnToLetters(Column + 1) + std::to_string(Row + 1);
}

// Corners (5, 2) and (1, 0) are ordered to rows 1..5, columns 0..2, giving "A2:C6".
std::string CellAreaToRef(int32_t Row1, int32_t Column1, int32_t Row2, int32_t Column2) {
    if (!qm::xls::InGrid(Row1, Column1) || !qm::xls::InGrid(Row2, Column2)) return {};
    if (Row1 > Row2) std::swap(Row1, Row2);
    if (Column1 > Column2) std::swap(Column1, Column2);
    if (Row1 == Row2 && Column1 == Column2) return CellToRef(Row1, Column1);
    return CellToRef(Row1, Column1) + ":" + CellToRef(Row2, Column2);
}

// Returns 1-based numbers, not indexes: " $5 : 3" gives FirstRow 3, LastRow 5; "+3" is accepted,
// "-3" and "0" are not.
bool ParseRowsRef(std::string_view Text, int32_t& FirstRow, int32_t& LastRow) {
    size_t colon = Text.find(':');
    if (colon == std::string_view::npos) return false;
    int64_t n[2];
    std::string_view parts[2] = {Text.substr(0, colon), Text.substr(colon + 1)};
    for (int i = 0; i < 2; ++i) {
        std::string_view s = TrimBlanks(parts[i]);
        if (!s.empty() && s[0] == '$') s.remove_prefix(1);
        n[i] = DecimalOrMinusOne(s);
        // Row numbers are 1-based: 0 and negatives name no row.
        if (n[i] < 1 || n[i] > MaxRow + 1) return false;
    }
    FirstRow = static_cast<int32_t>(std::min(n[0], n[1]));
    LastRow = static_cast<int32_t>(std::max(n[0], n[1]));
    return true;
}

// Writes the numbers in the order given: (3, 5) gives "$3:$5".
std::string RowsToAbsRef(int32_t FirstRow, int32_t LastRow) {
    if (FirstRow < 1 || LastRow < 1) return {};
    std::string s = "$";
    s += std::to_string(FirstRow);
    s += ":$";
    s += std::to_string(LastRow);
    return s;
}

// Returns 1-based column numbers: "$C:$A" gives 1 and 3.
bool ParseColumnsRef(std::string_view Text, int32_t& FirstColumn, int32_t& LastColumn) {
    size_t colon = Text.find(':');
    if (colon == std::string_view::npos) return false;
    int32_t a = LettersToColumn(TrimBlanks(Text.substr(0, colon)));
    int32_t b = LettersToColumn(TrimBlanks(Text.substr(colon + 1)));
    if (a == -1 || b == -1) return false;
    FirstColumn = std::min(a, b);
    LastColumn = std::max(a, b);
    return true;
}

std::string ColumnsToAbsRef(int32_t FirstColumn, int32_t LastColumn) {
    std::string a = ColumnToLetters(FirstColumn), b = ColumnToLetters(LastColumn);
    if (a.empty() || b.empty()) return {};
    std::string s = "$";
    s += a;
    s += ":$";
    s += b;
    return s;
}

// Rows 70000..10 become 10..70000 and the last row is clipped to Biff8MaxRow; the result is true
// because row 10 still lies inside.
bool NormalizeArea(int32_t& Row1, int32_t& Column1, int32_t& Row2, int32_t& Column2) {
    if (Row1 > Row2) std::swap(Row1, Row2);
    if (Column1 > Column2) std::swap(Column1, Column2);
    Row2 = std::min(Row2, qm::xls::Biff8MaxRow);
    Column2 = std::min(Column2, qm::xls::Biff8MaxColumn);
    return Row1 <= qm::xls::Biff8MaxRow && Column1 <= qm::xls::Biff8MaxColumn;
}

// Days between the 1900 date value 0 (30 December 1899) and 1 January 1904.
static constexpr double Offset1904 = 1462;

// Serial 59 (28 February 1900) and the nonexistent serial 60 both give date value 60; from serial
// 61 on the numbers agree. 1904: serial 0 gives 1462.
double SerialToDate(double Serial, bool Date1904) {
    if (Date1904) return Serial + Offset1904;
    if (Serial >= 0 && Serial < 60) return Serial + 1;
    return Serial;
}

// Inverse of SerialToDate: date value 60 gives serial 59, 61 gives 61, so serial 60 is never
// produced; date values below 1 pass unchanged.
double DateToSerial(double Date, bool Date1904) {
    if (Date1904) return Date - Offset1904;
    if (Date >= 1 && Date < 61) return Date - 1;
    return Date;
}

namespace {
// The double's upper 32 bits: sign, exponent and the top 20 mantissa bits.
uint32_t HighWord(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return static_cast<uint32_t>(bits >> 32);
}
double FromHighWord(uint32_t hi) {
    uint64_t bits = uint64_t(hi) << 32;
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}
constexpr double Two29 = 536870912.0; // 2^29
} // namespace

int EncodeRK(uint32_t& RK, double Value) {
    if (!(std::fabs(Value) < 2147483648.0)) return 0; // also NaN
    if (Value == 0 && std::signbit(Value)) return 0;  // -0.0 keeps its sign in a NUMBER record
    // After the shift by 2, 30 signed bits remain, so whole numbers must lie in -2^29..2^29 - 1.
    if (Value == std::floor(Value) && Value >= -Two29 && Value < Two29) {
        RK = (static_cast<uint32_t>(static_cast<int32_t>(Value)) << 2) | 2u;
        return 1;
    }
    double m = std::round(Value * 100);
    if (m / 100 == Value && m >= -Two29 && m < Two29) {
        RK = (static_cast<uint32_t>(static_cast<int32_t>(m)) << 2) | 3u;
        return 1;
    }
    // The two low bits hold the flags, so a double fits only when its lower 32 bits and those two
    // bits are zero.
    uint32_t hi = HighWord(Value) & ~3u;
    if (FromHighWord(hi) == Value) {
        RK = hi;
        return 1;
    }
    hi = HighWord(Value * 100) & ~3u;
    if (FromHighWord(hi) / 100 == Value) {
        RK = hi | 1u;
        return 1;
    }
    return 0;
}

bool CanEncodeRK(double Value) {
    uint32_t rk;
    return EncodeRK(rk, Value) == 1;
}

// 503 has bit 1, so 503 >> 2 = 125, and bit 0 divides it back to 1.25; shifting the signed value
// keeps negatives.
double DecodeRK(uint32_t RK) {
    double v;
    if (RK & 2u) v = static_cast<double>(static_cast<int32_t>(RK) >> 2);
    else v = FromHighWord(RK & ~3u);
    return (RK & 1u) ? v / 100 : v;
}

std::string FloatToDotStr(double Value) {
    if (!std::isfinite(Value)) return Value != Value ? "NAN" : (Value > 0 ? "INF" : "-INF");
    // Rounds to tenths once, so 9.96 gives tenths 100, digit 0, whole 10 and the text "10"; -0.04
    // gives "0" without a sign.
    double tenths = std::round(std::fabs(Value) * 10);
    if (tenths == 0) return "0";
    if (!std::isfinite(tenths)) { // beyond DBL_MAX / 10: no tenths digit to speak of
        char buf[400];
        std::snprintf(buf, sizeof buf, "%s%.0f", Value < 0 ? "-" : "", std::fabs(Value));
        return buf;
    }
    // fmod is exact, so the digit stays in 0..9 even where tenths - whole * 10 would not.
    const int digit = static_cast<int>(std::fmod(tenths, 10.0));
    const double whole = (tenths - digit) / 10;
    std::string s = Value < 0 ? "-" : "";
    if (whole > 0) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", whole);
        s += buf;
    }
    if (digit) {
        s += '.';
        s += static_cast<char>('0' + digit);
    }
    return s;
}

bool IsDirectory(const std::string& Path) {
    std::error_code ec;
    // The error_code overload returns false for a missing or unreadable path instead of throwing.
    return std::filesystem::is_directory(Path, ec);
}

namespace qm::xls {
// Days from 1970-01-01 of a civil date (Howard Hinnant's algorithm).
static int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Counts years from March, so the leap day ends the year. 1900-01-01 gives -25567, hence
    // DateValueOf(1900, 1, 1) = 2.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
// Date value 0 = 1899-12-30 = day -25569 from 1970-01-01.
static constexpr int64_t UnixDayOfZero = -25569;

double DateValueOf(int Year, int Month, int Day) {
    return static_cast<double>(DaysFromCivil(Year, static_cast<unsigned>(Month), static_cast<unsigned>(Day)) -
                               UnixDayOfZero);
}

void YearMonthDayOf(double DateValue, int& Year, int& Month, int& Day) {
    if (!(std::fabs(DateValue) < 1e9)) { // no calendar date (also NaN)
        Year = Month = Day = 0;
        return;
    }
    // Fractions are floored away: 2.75 gives 1 January 1900 and -0.5 gives 29 December 1899. z
    // counts days from 1 March of year 0.
    int64_t z = static_cast<int64_t>(std::floor(DateValue)) + UnixDayOfZero + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March; 10 and 11 are January and February, which belong to the next
    // year.
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    Year = static_cast<int>(y + (m <= 2));
    Month = static_cast<int>(m);
    Day = static_cast<int>(d);
}
} // namespace qm::xls
