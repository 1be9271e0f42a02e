// The spreadsheet library as the program uses it: open a file (with its password), save with what
// the format could not hold, a cell value's shown text, auto-fit. Together with the model headers
// (spreadsheet/model/) this is all a caller outside the library needs; which reader or writer does
// the work stays behind it.
#pragma once

#include "spreadsheet/model/XLSCellHeap.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TXLSWorkbook;
class TXLSRange;
using IXLSRange = TXLSRange;

namespace qm::xls {

// Why a workbook did not open.
enum class OpenFailure {
    None,
    NoPassword,         // protected, and no password was given
    WrongPassword,      // protected, and the password does not open it
    PasswordTooLong,    // longer than a protected .xls password can be
    UnknownEncryption,  // protected in a way the reader does not know
    TooLarge,           // over a reading budget or too large for the memory
    Changed,            // another program changed it while it was read
    FormatNotSupported, // an .xls while this build has no .xls reader
    FormNotRead,        // sound, but in a form the readers don't take (a ZIP64 package)
    Unreadable,         // anything else: not a workbook, or damaged
};

struct OpenedWorkbook {
    std::shared_ptr<TXLSWorkbook> Book; // null when it did not open
    OpenFailure Failure = OpenFailure::None;
    // The reader's reason (a message for the user where the reader gives one).
    std::string Reason;
};

// A protected file: missing, wrong or too long a password, or an encryption the reader does not
// know. None of them is a damaged file.
bool IsProtected(OpenFailure failure);

// Opens a workbook file; the password (UTF-8, may be empty) opens a protected file.
OpenedWorkbook OpenWorkbook(const std::string& fileName, const std::string& password = {});

// Whether this build reads .xls, and the message shown when it does not.
bool ReadsXls();
const char* XlsNotSupportedMessage();

struct SavedWorkbook {
    bool Ok = false;
    std::string Error; // why it failed
    // What the file could not hold (each a line for the user); the file was still written.
    std::vector<std::string> Losses;
};

// Saves the workbook as .xlsx or .xls (BIFF8), atomically.
SavedWorkbook SaveWorkbook(TXLSWorkbook& book, const std::string& fileName, bool xlsx);

// A cell value as a spreadsheet shows it: numbers at 15 significant digits, dates
// "yyyy-mm-dd[ hh:nn:ss]", "TRUE"/"FALSE", errors as their literal, empty as "".
std::string ShownText(const XLSVariant& value);
// A value under its cell's number format, as the cell shows it ("000000" shows 10010 as
// "010010"); date1904: the workbook's date system.
std::string FormattedText(const XLSVariant& value, const std::string& numberFormat, bool date1904);

// Auto-fit measures text through the measurer the program implements on its toolkit's fonts (the
// library draws nothing).
struct FontSpec {
    std::string Name; // as the cell format names it
    int Points = 10;  // rounded to whole points
    bool Bold = false;
};

struct TextExtent {
    int Width = 0, Height = 0; // pixels
};

struct FontLineMetrics {
    int Height = 0; // ascent + descent
    int Descent = 0;
    int InternalLeading = 0; // height minus the em size
};

class ITextMeasurer {
public:
    virtual ~ITextMeasurer() = default;
    // Vertical resolution of the screen the sizes are meant for.
    virtual int LogPixelsY() = 0;
    virtual TextExtent MeasureLine(const FontSpec& font, std::string_view utf8) = 0;
    // Word-wrapped at width pixels.
    virtual TextExtent MeasureWrapped(const FontSpec& font, std::string_view utf8, int width) = 0;
    virtual FontLineMetrics Metrics(const FontSpec& font) = 0;
};

// The measurer the program installs at start-up (nullptr until then).
void SetTextMeasurer(std::shared_ptr<ITextMeasurer> measurer);
std::shared_ptr<ITextMeasurer> GetTextMeasurer();

// Fits the range's columns (or rows) with the installed measurer: 1, or -1 when none is installed.
int AutoFit(IXLSRange& range, bool columns);

} // namespace qm::xls
