// Locale-free texts of cell values, shared by the .xlsx writer, the delimited-text savers and the
// auto-fit: one rule for numbers everywhere, so that a file reads back the same on any machine.
#pragma once

#include "spreadsheet/model/XLSCellHeap.h"

#include <string>

namespace qm::xls {

// The shortest decimal text that reads back as the same double, "." as the decimal sign; plain
// digits for magnitudes from 1e-7 up to 1e21, else "1.5e+21" / "1e-8". -0 gives "0"; NaN and
// infinities (which no cell can hold) give "0".
std::string NumberToText(double value);
// The same appended to out (no allocation of its own: the .xlsx writer's cells).
void AppendNumberText(std::string& out, double value);

// The number as a spreadsheet shows and exports it as text: at its 15 significant digits, in the
// shortest text of that ("233.1" for the result of 33.3*7, which NumberToText writes as
// "233.09999999999997"); a whole number up to 2^53 keeps all its digits.
std::string ShownNumberText(double value);

// A date value of the model (1 = 31 December 1899) as "yyyy-mm-dd", plus " hh:nn:ss" when the
// time of day (rounded to the second) is not midnight.
std::string DateToText(double dateValue);

// The text of a cell value as the delimited-text export writes it: numbers by ShownNumberText, dates
// by DateToText, booleans "True"/"False" (booleanCaps: "TRUE"/"FALSE"), errors as their literal
// ("#DIV/0!" ...), empty as "".
std::string ValueToText(const XLSVariant& value, bool booleanCaps = false);

// The literal of a BIFF error code ("#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!",
// "#N/A"); empty for other codes.
const char* ErrorLiteral(int code);

} // namespace qm::xls
