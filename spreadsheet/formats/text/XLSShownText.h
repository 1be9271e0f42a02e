// The text a cell shows, as the HTML and RTF exports write it: through the number-format renderer,
// with a plain rendering where a format can't be rendered (the section chosen by the value's sign,
// its colour name taken, numbers by NumberToText, dates by DateToText).
#pragma once

#include "spreadsheet/model/XLSCellHeap.h"

#include <string>

namespace qm::xls {

struct XLSShownText {
    std::string Text;  // UTF-8
    std::string Color; // the format section's colour name in lower case ("red" ...), empty when none
};

// The shown text of a value under a number-format text ("General", "@", "0.00;[Red]-0.00" ...).
XLSShownText CellShownText(const XLSVariant& value, const std::string& numFormat);

// RGB of a colour name CellShownText gives (red, green, blue, black, maroon, yellow, white) as
// 0xRRGGBB; -1 for another name.
long ShownColorRGB(const std::string& name);

} // namespace qm::xls
