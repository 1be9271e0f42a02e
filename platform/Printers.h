#pragma once
// The program's printer object: the system's printers (CUPS through Qt) plus one built-in printer
// that writes PDF files, a current printer, each printer's papers with Windows paper codes, a
// device mode per printer (orientation, copies, paper), device metrics and print jobs.
// Main thread only (PrefetchPrinters aside).
//
// Paper codes: the Windows DMPAPER value of a size (9 = A4, 8 = A3 ...); a size without one gets a
// stable code of 257 or more derived from its dimensions, so that the same paper keeps its code
// across runs and printers. Code 256 stands for a user-defined size (width and length given).
// Lengths are 0.1 mm.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QPainter;
class QPrinter;
class QPageSize;

namespace qm {

// The built-in printer that writes each job to a PDF file.
inline const QString kPdfPrinterName = QStringLiteral("PDF 文件打印机");

inline constexpr int kUserPaperCode = 256; // DMPAPER_USER: width and length say the size
inline constexpr int kPaperNameMax = 63;   // a driver's paper name holds 64 characters with the end

struct PrinterPaper {
    int Code = 0;
    QString Name;
    int Width = 0;  // 0.1 mm
    int Length = 0; // 0.1 mm
};

// What the driver reports of its papers, one list per query (codes, names, sizes). The lists are
// parallel only when the driver is consistent; the caller checks the counts.
struct PaperCaps {
    std::vector<int> Codes;
    QStringList Names;
    std::vector<std::pair<int, int>> Sizes; // width, length in 0.1 mm
};

// The printer's device mode: what the next job uses.
struct DevMode {
    int Orientation = 1; // 1 portrait, 2 landscape
    int Copies = 1;
    int PaperSize = 9; // paper code
    QString FormName;
    int PaperWidth = 0;  // 0.1 mm
    int PaperLength = 0; // 0.1 mm
};

// Pixels per inch and the printable area's offset from the paper's edge, in device pixels.
struct DeviceCaps {
    int DpiX = 0;
    int DpiY = 0;
    int PhysicalOffsetX = 0;
    int PhysicalOffsetY = 0;
};

// The code of a size: its Windows code, or the derived code (>= 257) for sizes without one.
int PaperCodeForSize(const QPageSize& size);
// The derived code of a width x length in 0.1 mm (257 .. 32767).
int DerivedPaperCode(int width, int length);

// Asks the print system for its printers on a thread of its own (loading the print system's plugin
// and its libraries takes longer than building a page), so that the template editor's list does not
// wait for it at start-up: the next enumeration (the list's first) takes the answer. Once per
// process; call it from the main thread after the application object exists. FinishPrinterPrefetch
// waits for the thread (before the application object ends) when nothing took the answer.
void PrefetchPrinters();
void FinishPrinterPrefetch();

class PrinterList {
public:
    static PrinterList& Instance();

    // Enumerates the printers again (newly installed ones appear); the current printer stays
    // selected by name when still present, else the default printer becomes current.
    void Refresh();

    int Count() const { return static_cast<int>(printers_.size()); }
    QStringList Names() const;
    QString Name(int index) const;
    int IndexOf(const QString& name) const; // -1 when absent
    int DefaultIndex() const;               // the system's default printer, else the PDF printer
    bool IsPdfPrinter(int index) const;

    int PrinterIndex() const { return current_; }
    // -1 selects the default printer. False (nothing changed) for an index outside the list.
    bool SetPrinterIndex(int index);

    // The driver's paper lists (DeviceCapabilities); false when the printer cannot be opened.
    bool GetPaperCaps(int index, PaperCaps& caps) const;
    // The papers as one list (entries whose size is unknown are left out).
    std::vector<PrinterPaper> Papers(int index) const;
    // The paper the driver uses by default.
    PrinterPaper DefaultPaper(int index) const;

    // False when the printer has no device mode (index outside the list).
    bool GetDevMode(int index, DevMode& mode) const;
    bool SetDevMode(int index, const DevMode& mode);
    // Back to the driver's defaults: its default paper, portrait, one copy.
    bool ResetDevMode(int index);

    // Sets up printer for the printer at index with its device mode: destination, paper (a code of
    // its list, else a user-defined size from width and length, else its default paper),
    // orientation, copies and resolution. False with *error when the printer rejects the paper.
    bool ConfigureQPrinter(int index, QPrinter& printer, QString* error = nullptr) const;

private:
    PrinterList();
    struct Entry;
    const Entry* At(int index) const;
    Entry* At(int index);
    std::vector<std::shared_ptr<Entry>> printers_;
    int current_ = -1;
    int default_ = -1;
};

// GetDeviceCaps for a set-up printer (LOGPIXELSX/Y, PHYSICALOFFSETX/Y).
DeviceCaps GetDeviceCaps(const QPrinter& printer);

// The built-in printer's output: SetPdfOutputPath (a file, or a folder ending in "/" or existing);
// without it, the user's documents folder. An empty path clears the setting. The program reads no
// switch for it (the tests' stand-in does).
void SetPdfOutputPath(const QString& path);
QString PdfOutputPath();
// A file name (without folder) for a job title: characters that are not allowed in a file name,
// control characters and leading dots become "_", the length is bounded, ".pdf" is appended.
QString PdfFileNameForTitle(const QString& title);
// The file a job with this title writes: a set file path as it is; in a folder the title's file
// name, numbered "name(1).pdf", "name(2).pdf" ... when that file exists, so nothing is overwritten.
QString ResolvePdfOutputFile(const QString& title);

// One print job on the current printer (BeginDoc, NewPage, EndDoc). Each step reports failure by its
// result and LastError. A job that began is always ended, at the latest by the destructor.
// The built-in PDF printer writes to a temporary file beside the target and moves it into place
// when the job ends, so a failed job leaves no half-written file.
class PrintJob {
public:
    PrintJob();
    ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    bool Begin(const QString& title);
    bool NewPage();
    bool End();
    bool Active() const { return active_; }
    int PageCount() const { return pages_; }

    QPainter* Painter(); // valid while Active
    QPrinter* Printer(); // set up by Begin
    DeviceCaps Caps() const;
    QString OutputFile() const { return target_; } // the PDF written (built-in printer only)
    const QString& LastError() const { return error_; }

private:
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<QPainter> painter_;
    QString target_;
    QString temp_;
    unsigned long long tempInode_ = 0; // of the temporary file we created, checked before the rename
    QString error_;
    bool active_ = false;
    int pages_ = 0;
};

} // namespace qm
