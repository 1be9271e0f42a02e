// The text a cell shows, as the HTML and RTF exports write it. Until the number-format renderer
// is in place this is a plain rendering: the section of the format is chosen by the value's sign
// and its colour name taken, numbers are written by NumberToText, dates by DateToText.
// Everything that renders a cell for export goes through CellShownText, so the renderer can be
// switched in here alone.
#pragma once

#include "spreadsheet/model/XLSCellHeap.h"

#include <string>

namespace qm::xls {

struct TXLSShownText {
    std::string Text;  // UTF-8
    std::string Color; // the format section's colour name in lower case ("red" ...), empty when none
};

// The shown text of a value under a number-format text ("General", "@", "0.00;[Red]-0.00" ...).
TXLSShownText CellShownText(const TXLSVariant& value, const std::string& numFormat);

// RGB of a colour name CellShownText gives (red, green, blue, black, maroon, yellow, white) as
// 0xRRGGBB; -1 for another name.
long ShownColorRGB(const std::string& name);

} // namespace qm::xls
