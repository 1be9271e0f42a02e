// The text a cell shows, as the HTML and RTF exports write it: the number-format renderer's text
// (TXLSFormater, the one TEXT and the auto-fit use), truth values as "TRUE" and "FALSE" whatever
// the format.
#pragma once

#include "spreadsheet/model/XLSCellHeap.h"

#include <string>

namespace qm::xls {

struct XLSShownText {
    std::string Text;  // UTF-8
    std::string Color; // the format section's colour name in lower case ("red" ...), empty when none
};

// The shown text of a value under a number-format text ("General", "@", "0.00;[Red]-0.00" ...);
// date1904: numbers are serials of the 1904 date system, as the workbook holds them.
XLSShownText CellShownText(const XLSVariant& value, const std::string& numFormat, bool date1904 = false);

// RGB of a colour name CellShownText gives (red, green, blue, black, maroon, yellow, white, cyan,
// magenta) as 0xRRGGBB; -1 for another name.
long ShownColorRGB(const std::string& name);

} // namespace qm::xls
