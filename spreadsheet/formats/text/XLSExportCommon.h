// Pieces shared by the HTML and RTF exports: unit conversions with their fixed rounding, and
// writing a whole text into a stream.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

class ISequentialStream;
class IXLSWorksheet;
struct XLSArea;

namespace qm::xls {

// Whether the area is too large to write cell by cell (a stray cell far from the others): the
// exports then walk only the rows that have cells, each up to its last cell.
bool SparseExportArea(const XLSArea& area);
// The last column of the row that holds a cell; -1 when the row has none.
int32_t LastUsedColumn(const IXLSWorksheet& sheet, int32_t row);

// Nearest integer, ties to even.
double RoundEven(double v);

struct ExportWidth {
    long long Pixels = 0; // Round(w × 7.1 + 6.12)
    double Points = 0;    // (w × 7.1 + 6.12) / 1.333, to four decimals
};
// An HTML column of w characters; the factors are four-decimal fixed-point values.
ExportWidth HTMLColumnWidth(double characters);
// An HTML row height in pixels from points: Round(h × 1.333).
long long HTMLRowPixels(double points);

// RTF column width in twips from characters (already scaled).
long long RTFColumnTwips(double characters);
// RTF row height in twips from points: Round(h × scale × 19.5).
long long RTFRowTwips(double points, double scale);

// The sentence of a failed export: a failed save's own (with the system's reason), another
// failure's text; an empty text and out of memory each get a sentence of their own.
std::string ExportFailureText(const std::exception& e);

// Writes every byte; false when the stream refuses any.
bool WriteAll(ISequentialStream& stream, const std::string& bytes);

// The part of a file name that goes into a relative URL: "%", "#", "?", quotes, "<", ">", "&",
// spaces and control characters as %XX.
std::string URLPart(const std::string& name);

} // namespace qm::xls
