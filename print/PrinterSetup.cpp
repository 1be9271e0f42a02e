/*
 * Selects a printer and its paper for a template and runs print jobs on it. Paper lists come from
 * the printer list's capabilities as JSON objects with the keys PaperName, PaperSizeX, PaperSizeY
 * and PaperSize; FindPaperInList searches them by code and PaperListToJson writes them out.
 * SetupTemplatePrinter picks the printer, derives a TPaperInfo from the settings' paper choice,
 * then writes orientation, copies and paper into the device mode through SetPrinterPaper.
 * RunPrintJob brackets a drawing callback with Begin and End, can point the PDF printer at one
 * file for the job, and rewrites the PDF text layer after a successful job.
 */
#include "print/PrinterSetup.h"

#include "platform/Messages.h"
#include "platform/Printers.h"
#include "print/PdfTextLayer.h"
#include "print/TemplateModel.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

using qm::PrinterList;

namespace {

// Both what() and Message() use this text, so they always agree.
const QString kPaperErrorText = QStringLiteral("读取打印机纸张信息错误");

TPaperInfo ToInfo(const qm::PrinterPaper& p) { return TPaperInfo{p.Code, p.Name, p.Width, p.Length}; }

// A linear scan of one printer's papers, stopping at the first matching code.
bool InPrinterList(int index, int code) {
    for (const qm::PrinterPaper& p : PrinterList::Instance().Papers(index))
        if (p.Code == code) return true;
    return false;
}

// Serialising a one-element array lets QJsonDocument do the quoting and escaping: ab"c becomes
// ["ab\"c"], and dropping the first and last byte leaves "ab\"c" with its quotes.
QByteArray JsonString(const QString& s) {
    const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2); // strip the array's brackets
}

} // namespace

EPrinterPaperError::EPrinterPaperError() : std::runtime_error(kPaperErrorText.toStdString()) {}

QString EPrinterPaperError::Message() const { return kPaperErrorText; }

// ---- paper lists -------------------------------------------------------------------------------

namespace qm {

// Codes, Sizes and Names are parallel arrays; a length mismatch throws instead of pairing a name
// with the wrong size. Each size's first value becomes PaperSizeX and its second PaperSizeY.
QJsonArray PaperCapsToJson(const PaperCaps& caps) {
    const size_t n = caps.Codes.size();
    if (caps.Sizes.size() != n || static_cast<size_t>(caps.Names.size()) != n) throw EPrinterPaperError();
    QJsonArray papers;
    for (size_t i = 0; i < n; ++i) {
        QJsonObject o;
        o.insert(QStringLiteral("PaperName"), caps.Names[static_cast<qsizetype>(i)]);
        o.insert(QStringLiteral("PaperSizeX"), caps.Sizes[i].first);
        o.insert(QStringLiteral("PaperSizeY"), caps.Sizes[i].second);
        o.insert(QStringLiteral("PaperSize"), caps.Codes[i]);
        papers.append(o);
    }
    return papers;
}

// Written by hand so the keys keep this order; QJsonObject would sort them. A missing or
// non-numeric value is written as 0.
QByteArray PaperListToJson(const QJsonArray& papers) {
    QByteArray out = "[";
    for (qsizetype i = 0; i < papers.size(); ++i) {
        const QJsonObject o = papers.at(i).toObject();
        if (i > 0) out += ',';
        out += "{\"PaperName\":" + JsonString(o.value(QStringLiteral("PaperName")).toString());
        out += ",\"PaperSizeX\":" + QByteArray::number(o.value(QStringLiteral("PaperSizeX")).toInt());
        out += ",\"PaperSizeY\":" + QByteArray::number(o.value(QStringLiteral("PaperSizeY")).toInt());
        out += ",\"PaperSize\":" + QByteArray::number(o.value(QStringLiteral("PaperSize")).toInt());
        out += '}';
    }
    out += ']';
    return out;
}

// Nothing breaks out of the loop, so when a code appears twice the last entry wins. Info is left
// untouched when no entry matches.
bool FindPaperInList(const QJsonArray& papers, int code, TPaperInfo& info) {
    bool found = false;
    for (const QJsonValue& v : papers) {
        const QJsonObject o = v.toObject();
        if (o.value(QStringLiteral("PaperSize")).toInt() != code) continue;
        info.PaperSize = code;
        info.PaperSizeX = o.value(QStringLiteral("PaperSizeX")).toInt();
        info.PaperSizeY = o.value(QStringLiteral("PaperSizeY")).toInt();
        info.PaperName = o.value(QStringLiteral("PaperName")).toString();
        found = true;
    }
    return found;
}

// Reads the number before the first '-': "256-Custom" gives 256. Empty or non-numeric text gives
// 9. PaperEntryText builds entries of this form.
int PaperCodeFromEntry(const QString& entry) {
    bool ok = false;
    const int code = entry.section(QLatin1Char('-'), 0, 0).trimmed().toInt(&ok);
    return ok ? code : 9;
}

QString PaperEntryText(const TPaperInfo& info) {
    return QString::number(info.PaperSize) + QLatin1Char('-') + info.PaperName;
}

} // namespace qm

// ---- the device mode ---------------------------------------------------------------------------

QJsonArray GetPrinterPapers(int PrinterIndex) {
    PrinterList& list = PrinterList::Instance();
    // -1 selects the current printer again. An empty array means the selection or the capability
    // query failed. PaperCapsToJson may still throw EPrinterPaperError.
    if (!list.SetPrinterIndex(PrinterIndex == -1 ? list.PrinterIndex() : PrinterIndex)) return {};
    qm::PaperCaps caps;
    if (!list.GetPaperCaps(list.PrinterIndex(), caps)) return {};
    return qm::PaperCapsToJson(caps);
}

// On a miss, Info becomes the printer's default paper, a warning is shown and false is returned.
// SetupTemplatePrinter ignores the result and uses Info either way.
bool FindPaperBySize(int PaperCode, TPaperInfo& Info) {
    PrinterList& list = PrinterList::Instance();
    if (qm::FindPaperInList(GetPrinterPapers(-1), PaperCode, Info)) return true;
    const int index = list.PrinterIndex();
    Info = ToInfo(list.DefaultPaper(index));
    qm::ShowWarning(QStringLiteral("打印机“%1”没有代码为 %2 的纸张，已改用打印机的默认纸张“%3”。")
                        .arg(list.Name(index))
                        .arg(PaperCode)
                        .arg(Info.PaperName));
    return false;
}

void SetPrinterPaper(int PrinterIndex, int Orientation, int Copies, const TPaperInfo& Info) {
    PrinterList& list = PrinterList::Instance();
    if (!list.SetPrinterIndex(PrinterIndex)) return;
    const int index = list.PrinterIndex();
    qm::DevMode mode;
    if (!list.GetDevMode(index, mode)) return;

    TPaperInfo paper = Info;
    // A code the printer lists is kept even without sizes. A code it does not list is kept only
    // when both sizes are positive.
    if (!InPrinterList(index, paper.PaperSize) && (paper.PaperSizeX <= 0 || paper.PaperSizeY <= 0)) {
        // No paper at all would make a 0 x 0 page: take the printer's own.
        paper = ToInfo(list.DefaultPaper(index));
        qm::ShowWarning(QStringLiteral("没有选择可用的纸张，已改用打印机“%1”的默认纸张“%2”。")
                            .arg(list.Name(index), paper.PaperName));
    }
    // Only these fields are overwritten; the rest of the device mode stays as it was read.
    mode.Orientation = Orientation;
    mode.Copies = Copies;
    mode.FormName = paper.PaperName;
    mode.PaperSize = paper.PaperSize;
    mode.PaperWidth = paper.PaperSizeX;
    mode.PaperLength = paper.PaperSizeY;
    list.SetDevMode(index, mode);
}

void ResetPrinterDevMode() {
    PrinterList& list = PrinterList::Instance();
    list.ResetDevMode(list.PrinterIndex());
}

// Returns 9 when the device mode cannot be read.
int GetPrinterPaperSize() {
    PrinterList& list = PrinterList::Instance();
    qm::DevMode mode;
    if (!list.GetDevMode(list.PrinterIndex(), mode)) return 9;
    return mode.PaperSize;
}

// ---- set-up for a template and jobs ------------------------------------------------------------

namespace qm {

// Returns false only when there are no printers or the paper list is malformed. A printer name
// that is not found falls back to the default printer, with a warning only when a name was given.
bool SetupTemplatePrinter(const TemplatePrintSettings& settings, int copies, TPaperInfo* used) {
    PrinterList& list = PrinterList::Instance();
    if (list.Count() == 0) return false;
    int index = list.IndexOf(settings.PrinterName);
    if (index < 0) {
        index = list.DefaultIndex();
        if (!settings.PrinterName.trimmed().isEmpty())
            ShowWarning(QStringLiteral("没有找到打印机“%1”，已改用默认打印机“%2”。")
                            .arg(settings.PrinterName, list.Name(index)));
    }
    list.SetPrinterIndex(index);

    TPaperInfo info;
    try {
        switch (settings.PaperSize) {
        case 0: info = TPaperInfo{9, QStringLiteral("A4"), 2100, 2970}; break;
        case 1: info = TPaperInfo{8, QStringLiteral("A3"), 2970, 4200}; break;
        case 2:
            // The code is read only after the reset, so a paper set by an earlier job does not
            // decide it.
            ResetPrinterDevMode();
            FindPaperBySize(GetPrinterPaperSize(), info);
            break;
        case 3:
            // Nothing chosen leaves the description empty; SetPrinterPaper then takes the default.
            if (!settings.OtherPaper.trimmed().isEmpty())
                FindPaperBySize(PaperCodeFromEntry(settings.OtherPaper), info);
            break;
        default: break;
        }
    } catch (const EPrinterPaperError& e) {
        ShowError(e.Message());
        return false;
    }
    // The orientation passed is FeedDirection + 1, so a FeedDirection of 0 gives 1.
    SetPrinterPaper(index, settings.FeedDirection + 1, copies, info);
    // Reports what the device mode holds after the write. This can differ from info when
    // SetPrinterPaper substituted the default paper.
    if (used) {
        DevMode mode;
        list.GetDevMode(index, mode);
        *used = TPaperInfo{mode.PaperSize, mode.FormName, mode.PaperWidth, mode.PaperLength};
    }
    return true;
}

// Passing the title as the file title leaves the PDF output path as it is.
bool RunPrintJob(const QString& title, const std::function<bool(PrintJob&)>& body, QString* error) {
    return RunPrintJob(title, title, body, error);
}

namespace {

// Points the PDF printer at one file for the job's lifetime when it writes into a folder.
class PdfFileForJob {
public:
    // Acts only for the PDF printer and only when its output path is a folder, meaning it ends in
    // '/' or is an existing directory.
    explicit PdfFileForJob(const QString& fileTitle) {
        PrinterList& list = PrinterList::Instance();
        if (fileTitle.isEmpty() || !list.IsPdfPrinter(list.PrinterIndex())) return;
        const QString path = PdfOutputPath();
        if (!path.endsWith(QLatin1Char('/')) && !QFileInfo(path).isDir()) return;
        // What was set explicitly (as opposed to the environment or the documents folder) comes back.
        SetPdfOutputPath(QString());
        explicit_ = PdfOutputPath() != path ? path : QString();
        SetPdfOutputPath(explicit_);
        SetPdfOutputPath(ResolvePdfOutputFile(fileTitle));
        pinned_ = true;
    }
    // Puts back the remembered path, or empty to return to the fallback.
    ~PdfFileForJob() {
        if (pinned_) SetPdfOutputPath(explicit_);
    }
    PdfFileForJob(const PdfFileForJob&) = delete;
    PdfFileForJob& operator=(const PdfFileForJob&) = delete;

private:
    QString explicit_;
    bool pinned_ = false;
};

} // namespace

bool RunPrintJob(const QString& title, const QString& fileTitle, const std::function<bool(PrintJob&)>& body,
                 QString* error) {
    // Lives until the function returns, so the pinned file stays set through End.
    PdfFileForJob pdfFile(fileTitle == title ? QString() : fileTitle);
    PrintJob job;
    if (!job.Begin(title)) {
        if (error) *error = job.LastError();
        return false;
    }
    bool drawn = false;
    try {
        drawn = body(job);
    } catch (...) {
        job.End();
        throw;
    }
    // Taken before End, so a drawing failure reports its own error. A drawing error takes
    // precedence over an End error.
    const QString drawError = drawn ? QString() : job.LastError();
    const bool ended = job.End();
    if (error) *error = !drawn ? drawError : (ended ? QString() : job.LastError());
    // The PDF is complete without it; a text layer that cannot be rewritten stays as Qt wrote it.
    if (drawn && ended && !job.OutputFile().isEmpty()) RepairPdfTextLayer(job.OutputFile());
    return drawn && ended;
}

} // namespace qm
