#pragma once
// Printer and paper selection: a printer's paper list, the lookup of a paper by its code, the
// printer's device mode (paper, orientation, copies), and the set-up of the current printer from a
// template's print settings before a job. Works on the program's printer object (platform/Printers.h).
#include <QByteArray>
#include <QJsonArray>
#include <QString>
#include <functional>
#include <stdexcept>

struct TemplatePrintSettings;
namespace qm {
struct PaperCaps;
class PrintJob;
} // namespace qm

// One printer paper: Windows paper code, name as the driver reports it, width and length in 0.1 mm.
struct TPaperInfo {
    int PaperSize = 0;
    QString PaperName;
    int PaperSizeX = 0;
    int PaperSizeY = 0;
    bool operator==(const TPaperInfo&) const = default;
};

// Raised when the driver reports unequal numbers of paper codes, sizes and names.
class EPrinterPaperError : public std::runtime_error {
public:
    EPrinterPaperError();
    QString Message() const; // "读取打印机纸张信息错误"
};

// The papers of a printer (-1: the current one; any other index also becomes the current printer)
// as a JSON array of objects {"PaperName", "PaperSizeX", "PaperSizeY", "PaperSize"}. Empty when the
// printer cannot be opened; EPrinterPaperError when the driver's lists do not match.
QJsonArray GetPrinterPapers(int PrinterIndex);
// Fills Info from the current printer's paper list (the last entry with the code wins). A code that
// is not in the list gives the printer's default paper instead, with a message; false then.
bool FindPaperBySize(int PaperCode, TPaperInfo& Info);
// Writes paper, orientation (1 portrait, 2 landscape) and copies into the device mode of the printer
// at PrinterIndex for its next job. A paper that is neither in the printer's list nor has a size
// becomes the printer's default paper, with a message. A printer without a device mode is left alone.
void SetPrinterPaper(int PrinterIndex, int Orientation, int Copies, const TPaperInfo& Info);
// The current printer's device mode goes back to the driver's defaults.
void ResetPrinterDevMode();
// The paper code of the current printer's device mode; 9 when there is none.
int GetPrinterPaperSize();

namespace qm {

// The driver's three lists as the JSON paper list; EPrinterPaperError when their counts differ.
QJsonArray PaperCapsToJson(const PaperCaps& caps);
// The paper list as JSON text with each object's keys in the order "PaperName", "PaperSizeX",
// "PaperSizeY", "PaperSize" (Qt's objects sort their keys, so the text is written here).
QByteArray PaperListToJson(const QJsonArray& papers);
// Looks Code up in a paper list; the last match wins. False (Info unchanged) when absent.
bool FindPaperInList(const QJsonArray& papers, int code, TPaperInfo& info);
// The paper code of a paper-list entry "code-name"; 9 when its part before the first "-" is no number.
int PaperCodeFromEntry(const QString& entry);
// The paper list entry of a paper: code + "-" + name.
QString PaperEntryText(const TPaperInfo& info);

// Prepares the printer for a job from a template's print settings: the printer by name (the default
// printer, with a message, when it is not installed), the paper (0 A4, 1 A3, 2 the printer's own,
// 3 the listed paper of OtherPaper), orientation = feed direction + 1, and copies. Leaves that
// printer current. False only when there is no printer at all. *used gets the paper set.
bool SetupTemplatePrinter(const TemplatePrintSettings& settings, int copies, TPaperInfo* used = nullptr);

// Runs one print job on the current printer: Begin(title), then body (which draws and may call
// NewPage), then End, which always runs once Begin succeeded, also when body fails or throws
// (the exception is passed on after the job ended). True only when all three succeeded; *error
// gets the first failure's text (empty when body failed without one).
bool RunPrintJob(const QString& title, const std::function<bool(PrintJob&)>& body, QString* error = nullptr);
// The same; on the built-in PDF printer writing into a folder, the file is named after fileTitle
// (the job keeps title). A PDF written gets its text layer repaired (print/PdfTextLayer.h).
bool RunPrintJob(const QString& title, const QString& fileTitle, const std::function<bool(PrintJob&)>& body,
                 QString* error = nullptr);

} // namespace qm
