// References in a formula kept as text (a rule's formula the engine can't read, a threshold, a
// sparkline's data) moved as the cells they name when rows or columns are inserted or deleted.
#pragma once

#include "spreadsheet/model/XLSCellHeap.h"

#include <cstdint>
#include <string>
#include <string_view>

struct XLSRefTextShift {
    std::string_view Sheet;   // the name of the sheet whose cells moved
    bool HomeIsSheet = false; // references without a sheet name are on that sheet
    XLSFormulaShift Shift;    // as for compiled formulas: a negative shift deletes
};

// The text with each reference into the moved block moved as a compiled formula's would be; a
// reference whose cells were all deleted becomes "#REF!". Strings, functions, names and
// references to other sheets or workbooks stay as written.
std::string ShiftRefText(std::string_view text, const XLSRefTextShift& s);

// The first and the last line (row or column) of a span after the lines from `from` shifted by
// shift (a negative shift deletes [from, from - shift - 1]); the first comes out past the last
// when every line of the span was deleted.
int64_t MovedFirstLine(int64_t line, int64_t from, int64_t shift);
int64_t MovedLastLine(int64_t line, int64_t from, int64_t shift);
