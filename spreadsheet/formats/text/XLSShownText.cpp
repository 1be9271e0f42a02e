/*
 * Turns a cell value into the text a cell shows under a number format, and maps the colour names
 * that format sections carry to RGB. CellShownText converts the variant into the formatter's
 * calculation value (numbers and serial dates as numbers, strings as UTF-16, errors by code) and
 * renders it with TXLSFormater; ShownColorRGB then reads the lower-cased colour name it returns.
 */
#include "spreadsheet/formats/text/XLSShownText.h"
#include "spreadsheet/formula/XLSFormater.h"
#include "spreadsheet/model/XLSStrings.h"

#include "spreadsheet/model/XLSCellRef.h"

#include <cctype>

namespace qm::xls {
namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

XLSShownText CellShownText(const XLSVariant& value, const std::string& numFormat, bool date1904) {
    XLSShownText r;
    // Truth values read as the spreadsheet shows them, whatever the format.
    if (const bool* b = std::get_if<bool>(&value)) {
        r.Text = *b ? "TRUE" : "FALSE";
        return r;
    }
    // A value of none of the handled kinds leaves v as XLSCalcValue constructs it by default.
    XLSCalcValue v;
    // Dates become serials in the workbook's own date system, so a date format renders the same
    // day the workbook holds.
    if (const double* d = std::get_if<double>(&value)) v = *d;
    else if (const XLSDate* dt = std::get_if<XLSDate>(&value)) v = DateToSerial(dt->Value, date1904);
    else if (const std::string* s = std::get_if<std::string>(&value)) v = Utf8ToUtf16(*s);
    else if (const XLSError* e = std::get_if<XLSError>(&value)) v = XLSCalcError{e->Code};
    std::u16string color;
    r.Text = Utf16ToUtf8(TXLSFormater(0, date1904).FormatValue(v, Utf8ToUtf16(numFormat), color));
    // Lower-cased so ShownColorRGB matches "[Red]", "[RED]" and "[red]" alike.
    r.Color = Lower(Utf16ToUtf8(color));
    return r;
}

long ShownColorRGB(const std::string& name) {
    if (name == "red") return 0xFF0000;
    if (name == "green") return 0x008000;
    if (name == "blue") return 0x0000FF;
    if (name == "black") return 0x000000;
    if (name == "maroon") return 0x800000;
    if (name == "yellow") return 0xFFFF00;
    if (name == "white") return 0xFFFFFF;
    if (name == "cyan") return 0x00FFFF;
    if (name == "magenta") return 0xFF00FF;
    // -1 rather than 0 so an unknown name is not mistaken for black (0x000000).
    return -1;
}

} // namespace qm::xls
