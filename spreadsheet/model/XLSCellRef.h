// Cell references in A1 text, whole-row and whole-column references, the BIFF8 clip of an area,
// serial dates (1900 and 1904 date systems) and RK numbers. Free functions without state.
//
// Rows and columns are 0-based indexes (row 0..1048575, column 0..16383) unless a name says
// "number" (1-based). Reference text is 8-bit; letters are read in either case and written in
// capitals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// 1, or -1 too short, -2 no column letter, -3 no row, -4 a character that is not a digit in the
// row, -5 row outside the limits, -6 column outside the limits (also when both are). Row and
// Column are set only on 1. "$" may stand before the letters and before the digits.
int ParseCellRef(std::string_view Text, int32_t& Row, int32_t& Column);
// "A1" or "A1:B2" (corners as written, not ordered): 1 or the first failing ParseCellRef code.
int ParseAreaRef(std::string_view Text, int32_t& Row1, int32_t& Column1, int32_t& Row2, int32_t& Column2);
// "A1"; empty when outside the limits.
std::string CellToRef(int32_t Row, int32_t Column);
// "A1" for one cell, else "A1:B2" with the corners ordered; empty when any index is outside.
std::string CellAreaToRef(int32_t Row1, int32_t Column1, int32_t Row2, int32_t Column2);
// Column number (1-based) -> letters; empty outside 1..16384.
std::string ColumnToLetters(int32_t ColumnNumber);
// Letters (one leading "$" allowed) -> column number 1..16384, or -1.
int32_t LettersToColumn(std::string_view Text);
// "$1:$5" (blanks around the parts allowed, "$" optional) -> row numbers, ascending. Each part
// must be a row number 1..1048576.
bool ParseRowsRef(std::string_view Text, int32_t& FirstRow, int32_t& LastRow);
// Row numbers -> "$1:$5"; empty when either is below 1.
std::string RowsToAbsRef(int32_t FirstRow, int32_t LastRow);
// "$A:$C" -> column numbers, ascending.
bool ParseColumnsRef(std::string_view Text, int32_t& FirstColumn, int32_t& LastColumn);
// Column numbers -> "$A:$C"; empty when either is outside 1..16384.
std::string ColumnsToAbsRef(int32_t FirstColumn, int32_t LastColumn);
// Orders the corners, clips the last row / column to the BIFF8 grid (65535 / 255); false when
// the first corner lies beyond it (then the area is not written).
bool NormalizeArea(int32_t& Row1, int32_t& Column1, int32_t& Row2, int32_t& Column2);

// The model's date value counts days with 1 = 31 December 1899 (0 = 30 December 1899).
// 1900 system: serial 1 = 1 January 1900 and serial 60 is the nonexistent 29 February 1900,
// so serials 0..59 are one day off from date values. 1904 system: serial 0 = 1 January 1904.
double SerialToDate(double Serial, bool Date1904 = false);
double DateToSerial(double Date, bool Date1904 = false);

// RK: 1 with the RK value when the number has an exact RK form, else 0.
int EncodeRK(uint32_t& RK, double Value);
bool CanEncodeRK(double Value);
double DecodeRK(uint32_t RK);

// The number with at most one decimal ("#.#"), "." as the decimal sign: 12.34 -> "12.3",
// 0.5 -> ".5", 10 -> "10". Zero gives "0".
std::string FloatToDotStr(double Value);
// True when the path exists and is a folder.
bool IsDirectory(const std::string& Path);

namespace qm::xls {
// Calendar date <-> the model's date value (proleptic Gregorian).
double DateValueOf(int Year, int Month, int Day);
void YearMonthDayOf(double DateValue, int& Year, int& Month, int& Day);
} // namespace qm::xls
