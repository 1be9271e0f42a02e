// Renders cell values under spreadsheet number-format texts ("#,##0.00", "yyyy-mm-dd",
// "[h]:mm", "0%;[Red]-0%"), as plain text or as an HTML fragment. Locale-free: "." decimal
// point, "," thousands, English month and day names (Chinese under a Chinese locale code such as
// "[$-804]"). Negative elapsed times ("[h]:mm") show with a minus sign.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "spreadsheet/formula/XLSCalculator.h"

namespace qm::xls {

class TXLSFormater {
public:
    // option 1 (auto-fit): "_x" renders x and "*x" is dropped; option 0: "_x" is one blank and
    // "*" alone is dropped.
    // date1904: numbers under date formats are serials of the 1904 date system (0 = 1 January
    // 1904), as a workbook of that system holds them.
    explicit TXLSFormater(uint8_t option = 0, bool date1904 = false) : FOption(option), FDate1904(date1904) {}
    std::u16string FormatValue(const XLSCalcValue& value, std::u16string_view format) const {
        return FormatVariant(value, format, false);
    }
    // The shown text, with the colour name of the chosen section (lower case, empty when none).
    std::u16string FormatValue(const XLSCalcValue& value, std::u16string_view format, std::u16string& color) const;
    std::u16string FormatVariant(const XLSCalcValue& value, std::u16string_view format, bool html) const;
    // A number under a format; false when the format cannot render it (the text is then the
    // general form).
    bool FormatNumber(double x, std::u16string_view format, std::u16string& out, std::u16string* color = nullptr) const;

private:
    uint8_t FOption;
    bool FDate1904;
};

// The general form of a number: up to 10 significant digits in cells (as spreadsheets show
// numbers in a column of standard width), exponent form beyond.
std::u16string GeneralNumberText(double x);
// Localized date letters (д М г ч м с) mapped to d M y h m s outside quotes.
std::u16string TranslateDateCodes(std::u16string_view format);

} // namespace qm::xls
