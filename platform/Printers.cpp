/*
 * Keeps the printer list, with the system's printers in their order and the built-in PDF printer
 * last. Each entry loads its papers and default paper lazily and holds a page setting (DevMode).
 * Papers get numeric codes: the page size's own code where it is a standard one, else a code
 * derived from the size. PrefetchPrinters can ask for the printer names on a thread, and the first
 * Refresh, run by Instance, takes that answer. PrintJob configures a QPrinter from the current
 * entry and paints through a QPainter. A PDF job writes to a temporary file beside the target and
 * moves it over the target at End.
 */
#include "platform/Printers.h"

#include "platform/Heap.h"
#include "platform/core/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMarginsF>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>

namespace qm {

namespace {

// Millimetres to rounded tenths: 210.0 gives 2100 and 296.96 gives 2970.
int TenthMM(double mm) { return static_cast<int>(std::lround(mm * 10.0)); }

// The papers the built-in PDF printer offers, in its list order; A4 is its default.
const std::vector<QPageSize::PageSizeId>& PdfPaperIds() {
    static const std::vector<QPageSize::PageSizeId> ids = {
        QPageSize::A4,         QPageSize::A3,         QPageSize::A5,         QPageSize::A6,
        QPageSize::B5,         QPageSize::JisB4,      QPageSize::JisB5,      QPageSize::Prc16K,
        QPageSize::Prc32K,     QPageSize::Letter,     QPageSize::Legal,      QPageSize::Tabloid,
        QPageSize::EnvelopeDL, QPageSize::EnvelopeC5, QPageSize::EnvelopeC6, QPageSize::Envelope10,
    };
    return ids;
}

// Empty means the documents folder (see PdfOutputPath).
QString g_pdfOutputPath;

} // namespace

// Each dimension's four bytes are hashed low byte first. h % 32511 lies in 0..32510, so the code
// lies in 257..32767.
int DerivedPaperCode(int width, int length) {
    // FNV-1a over the two dimensions: the same size gives the same code on every run.
    uint32_t h = 2166136261u;
    for (int v : {width, length}) {
        const auto u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) {
            h ^= (u >> (8 * i)) & 0xFFu;
            h *= 16777619u;
        }
    }
    return 257 + static_cast<int>(h % (32767u - 257u + 1u));
}

int PaperCodeForSize(const QPageSize& size) {
    // The page size's own code is kept when it is above 0 and below kUserPaperCode. Any other size
    // gets a code derived from its width and length in tenths of a millimetre.
    const int id = size.windowsId();
    if (id > 0 && id < kUserPaperCode) return id;
    const QSizeF mm = size.size(QPageSize::Millimeter);
    return DerivedPaperCode(TenthMM(mm.width()), TenthMM(mm.height()));
}

// ---- printer entries ---------------------------------------------------------------------------

struct PrinterList::Entry {
    QString name;
    bool pdf = false;
    DevMode mode;
    // False until EnsureMode fills mode from the default paper; it stays true across Load, so a
    // chosen setting survives a refresh.
    bool modeSet = false;

    // Driver information, read on first use.
    mutable bool loaded = false;
    mutable bool openable = false;
    mutable PaperCaps caps;
    mutable std::vector<QPageSize> sizes; // parallel to caps.Codes for the entries with a size
    mutable std::vector<PrinterPaper> papers;
    mutable PrinterPaper defaultPaper;
    mutable QPageSize defaultSize;

    void Load() const;
    // Loads first, so defaultPaper is known; fills mode only while modeSet is false.
    void EnsureMode() {
        Load();
        if (modeSet) return;
        mode = DevMode{};
        mode.PaperSize = defaultPaper.Code;
        mode.FormName = defaultPaper.Name;
        mode.PaperWidth = defaultPaper.Width;
        mode.PaperLength = defaultPaper.Length;
        modeSet = true;
    }
};

void PrinterList::Entry::Load() const {
    // loaded is set before the work, so each call after the first returns at once until Refresh
    // clears it.
    if (loaded) return;
    loaded = true;
    caps = PaperCaps{};
    sizes.clear();
    papers.clear();

    QList<QPageSize> list;
    QPageSize def;
    if (pdf) {
        for (auto id : PdfPaperIds()) list.append(QPageSize(id));
        def = QPageSize(QPageSize::A4);
        openable = true;
    } else {
        const QPrinterInfo info = QPrinterInfo::printerInfo(name);
        // An unknown name gives null info: not openable, an empty paper list, and A4 as the
        // default below.
        openable = !info.isNull();
        if (openable) {
            list = info.supportedPageSizes();
            def = info.defaultPageSize();
        }
    }

    // Codes are unique per size within a list: a derived code taken by another size moves on.
    std::vector<std::pair<int, std::pair<int, int>>> taken;
    for (const QPageSize& ps : list) {
        // Names gets every page, even one skipped below, so Names can be longer than Codes, Sizes
        // and papers.
        caps.Names.append(ps.name().left(kPaperNameMax));
        if (!ps.isValid()) continue; // no size and no code: the lists no longer match
        const QSizeF mm = ps.size(QPageSize::Millimeter);
        const std::pair<int, int> wl{TenthMM(mm.width()), TenthMM(mm.height())};
        if (wl.first <= 0 || wl.second <= 0) continue;
        int code = PaperCodeForSize(ps);
        // Only codes above kUserPaperCode move on a clash. Lower codes stay as the size gives
        // them, even when shared.
        if (code > kUserPaperCode) {
            for (;;) {
                auto clash = std::find_if(taken.begin(), taken.end(),
                                          [&](const auto& t) { return t.first == code && t.second != wl; });
                if (clash == taken.end()) break;
                // Past 32767 the search wraps to 257 and stays in the derived range.
                code = code >= 32767 ? 257 : code + 1;
            }
        }
        taken.push_back({code, wl});
        caps.Codes.push_back(code);
        caps.Sizes.push_back(wl);
        sizes.push_back(ps);
        papers.push_back(PrinterPaper{code, ps.name().left(kPaperNameMax), wl.first, wl.second});
    }

    // The default paper: the driver's, else its first, else A4.
    defaultSize = QPageSize(QPageSize::A4);
    if (def.isValid()) {
        defaultSize = def;
    } else if (!sizes.empty()) {
        defaultSize = sizes.front();
    }
    const QSizeF mm = defaultSize.size(QPageSize::Millimeter);
    // Computed from the size alone, so the code may differ from the list's moved one; the loop
    // below replaces it with the list's entry.
    defaultPaper = PrinterPaper{PaperCodeForSize(defaultSize), defaultSize.name().left(kPaperNameMax),
                                TenthMM(mm.width()), TenthMM(mm.height())};
    // Prefer the list's own entry (its code may have moved on a clash).
    for (const PrinterPaper& p : papers)
        if (p.Width == defaultPaper.Width && p.Length == defaultPaper.Length && p.Name == defaultPaper.Name) {
            defaultPaper = p;
            break;
        }
}

// ---- the printer list --------------------------------------------------------------------------

namespace {

// The printers' names and the default printer's, asked for once ahead of the first list.
struct PrinterPrefetch {
    // Guards worker and started. names and defaultName are written by the worker and read only
    // after join.
    std::mutex lock;
    std::thread worker;
    bool started = false;
    QStringList names;
    QString defaultName;
};

// Never destroyed: a thread still running at exit must not end the program.
PrinterPrefetch& Prefetch() {
    static auto* p = new PrinterPrefetch;
    return *p;
}

// Waits for a started prefetch; true with its answer when one was pending.
bool TakePrefetch(QStringList& names, QString& defaultName) {
    PrinterPrefetch& p = Prefetch();
    const std::lock_guard<std::mutex> guard(p.lock);
    // No thread started, or its answer already taken (a joined thread is not joinable): false, and
    // the caller asks the print system itself.
    if (!p.worker.joinable()) return false;
    p.worker.join();
    names = std::move(p.names);
    defaultName = std::move(p.defaultName);
    return true;
}

} // namespace

void PrefetchPrinters() {
    PrinterPrefetch& p = Prefetch();
    const std::lock_guard<std::mutex> guard(p.lock);
    // started stays true even when no thread could be made, so a run tries at most once.
    if (p.started) return;
    p.started = true;
    try {
        p.worker = std::thread([&p] {
            p.names = QPrinterInfo::availablePrinterNames();
            p.defaultName = QPrinterInfo::defaultPrinterName();
        });
    } catch (const std::system_error&) {
        // No thread to be had: the first list asks the print system itself.
    }
}

// Waits for the thread and drops its answer; the next Refresh asks the print system directly.
void FinishPrinterPrefetch() {
    QStringList names;
    QString defaultName;
    (void)TakePrefetch(names, defaultName);
}

PrinterList& PrinterList::Instance() {
    static PrinterList list;
    return list;
}

// The first Instance call runs this, so it takes a pending prefetch.
PrinterList::PrinterList() { Refresh(); }

void PrinterList::Refresh() {
    // The current printer is remembered by name, because indices change when the list is rebuilt.
    const QString currentName = Name(current_);
    std::vector<std::shared_ptr<Entry>> old;
    old.swap(printers_);
    auto take = [&](const QString& name, bool pdf) {
        std::shared_ptr<Entry> e;
        // An old entry of the same name and kind is reused, keeping its page setting; with several
        // matches the last one wins.
        for (auto& o : old)
            if (o && o->name == name && o->pdf == pdf) e = o;
        if (!e) {
            e = std::make_shared<Entry>();
            e->name = name;
            e->pdf = pdf;
        }
        e->loaded = false; // the driver may have changed
        printers_.push_back(e);
    };
    QStringList names;
    QString defaultName;
    if (!TakePrefetch(names, defaultName)) {
        names = QPrinterInfo::availablePrinterNames();
        defaultName = QPrinterInfo::defaultPrinterName();
    }
    for (const QString& name : names)
        if (name != kPdfPrinterName && !name.isEmpty()) take(name, false);
    take(kPdfPrinterName, true);

    // Example: the old current printer "X" is gone, so current_ falls back to the system default.
    // If that is missing too, both become the PDF printer.
    default_ = IndexOf(defaultName);
    if (default_ < 0) default_ = IndexOf(kPdfPrinterName);
    current_ = currentName.isEmpty() ? -1 : IndexOf(currentName);
    if (current_ < 0) current_ = default_;
}

const PrinterList::Entry* PrinterList::At(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return printers_[static_cast<size_t>(index)].get();
}

PrinterList::Entry* PrinterList::At(int index) {
    if (index < 0 || index >= Count()) return nullptr;
    return printers_[static_cast<size_t>(index)].get();
}

QStringList PrinterList::Names() const {
    QStringList names;
    for (const auto& e : printers_) names.append(e->name);
    return names;
}

QString PrinterList::Name(int index) const {
    const Entry* e = At(index);
    return e ? e->name : QString();
}

// The first exact, case-sensitive match, else -1.
int PrinterList::IndexOf(const QString& name) const {
    for (int i = 0; i < Count(); ++i)
        if (printers_[static_cast<size_t>(i)]->name == name) return i;
    return -1;
}

int PrinterList::DefaultIndex() const { return default_; }

bool PrinterList::IsPdfPrinter(int index) const {
    const Entry* e = At(index);
    return e && e->pdf;
}

bool PrinterList::SetPrinterIndex(int index) {
    // -1 selects the default printer.
    if (index == -1) index = default_;
    if (!At(index)) return false;
    current_ = index;
    return true;
}

bool PrinterList::GetPaperCaps(int index, PaperCaps& caps) const {
    const Entry* e = At(index);
    if (!e) return false;
    e->Load();
    // A printer that cannot be opened gives false and leaves caps unchanged.
    if (!e->openable) return false;
    caps = e->caps;
    return true;
}

std::vector<PrinterPaper> PrinterList::Papers(int index) const {
    const Entry* e = At(index);
    if (!e) return {};
    e->Load();
    return e->papers;
}

PrinterPaper PrinterList::DefaultPaper(int index) const {
    const Entry* e = At(index);
    // Without an entry: A4, code 9, 2100 x 2970 tenths of a millimetre.
    if (!e) return PrinterPaper{9, QStringLiteral("A4"), 2100, 2970};
    e->Load();
    return e->defaultPaper;
}

bool PrinterList::GetDevMode(int index, DevMode& mode) const {
    // Filling mode lazily needs a mutable entry.
    Entry* e = const_cast<PrinterList*>(this)->At(index);
    if (!e) return false;
    e->EnsureMode();
    mode = e->mode;
    return true;
}

bool PrinterList::SetDevMode(int index, const DevMode& mode) {
    Entry* e = At(index);
    if (!e) return false;
    // EnsureMode runs first so modeSet is true, and no later EnsureMode replaces the given mode.
    e->EnsureMode();
    e->mode = mode;
    return true;
}

bool PrinterList::ResetDevMode(int index) {
    Entry* e = At(index);
    if (!e) return false;
    e->Load();
    // Clearing modeSet makes EnsureMode refill mode from the driver's current default paper.
    e->modeSet = false;
    e->EnsureMode();
    return true;
}

bool PrinterList::ConfigureQPrinter(int index, QPrinter& printer, QString* error) const {
    Entry* e = const_cast<PrinterList*>(this)->At(index);
    if (!e) {
        if (error) *error = QStringLiteral("没有可用的打印机");
        return false;
    }
    e->EnsureMode();
    const DevMode& m = e->mode;

    // The paper: the code from the list (the last entry with it, as the lookups do), else the
    // given width x length, else the driver's default.
    QPageSize page;
    // The loop stops at the shorter of the two vectors.
    for (size_t i = 0; i < e->caps.Codes.size() && i < e->sizes.size(); ++i)
        if (e->caps.Codes[i] == m.PaperSize) page = e->sizes[i];
    if (!page.isValid()) {
        if (m.PaperWidth > 0 && m.PaperLength > 0) {
            const QString name = m.FormName.isEmpty() ? QStringLiteral("自定义") : m.FormName;
            // Tenths to millimetres: 2100 x 2970 gives 210 x 297 mm. ExactMatch keeps this exact
            // size instead of snapping it to a standard one.
            page = QPageSize(QSizeF(m.PaperWidth / 10.0, m.PaperLength / 10.0), QPageSize::Millimeter, name,
                             QPageSize::ExactMatch);
        } else {
            page = e->defaultSize;
        }
    }

    if (e->pdf) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setResolution(600);
        printer.setFullPage(true); // a file has no unprintable margin
    } else {
        printer.setPrinterName(e->name);
        printer.setFullPage(false); // the origin is the printable area's corner, as on Windows
    }
    // Only Orientation 2 gives landscape; any other value, 0 included, gives portrait.
    printer.setPageOrientation(m.Orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (!printer.setPageSize(page)) {
        if (error) *error = QStringLiteral("打印机“%1”不支持纸张“%2”").arg(e->name, page.name());
        return false;
    }
    // Zero margins are set after the page size, on the PDF printer only.
    if (e->pdf) printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    // A Copies value of 0 or below prints one copy.
    printer.setCopyCount(std::max(1, m.Copies));
    return true;
}

DeviceCaps GetDeviceCaps(const QPrinter& printer) {
    DeviceCaps caps;
    caps.DpiX = printer.resolution();
    caps.DpiY = printer.resolution();
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    // Example: a printable area that starts 100 device pixels right of the paper edge gives 100. A
    // full-page PDF gives 0.
    caps.PhysicalOffsetX = static_cast<int>(std::lround(page.left() - paper.left()));
    caps.PhysicalOffsetY = static_cast<int>(std::lround(page.top() - paper.top()));
    return caps;
}

// ---- PDF output --------------------------------------------------------------------------------

void SetPdfOutputPath(const QString& path) { g_pdfOutputPath = path; }

QString PdfOutputPath() {
    // A set path is used as given, either a file or a folder. Otherwise the documents folder, else
    // home, is used with a trailing slash so it counts as a folder.
    if (!g_pdfOutputPath.isEmpty()) return g_pdfOutputPath;
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty()) docs = QDir::homePath();
    return docs.endsWith(QLatin1Char('/')) ? docs : docs + QLatin1Char('/');
}

QString PdfFileNameForTitle(const QString& title) {
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString name;
    name.reserve(title.size());
    for (QChar c : title) {
        const ushort u = c.unicode();
        // Control characters, DEL, C1 controls and the forbidden characters each become "_":
        // "a/b:c" gives "a_b_c".
        if (u < 0x20 || u == 0x7F || forbidden.contains(c) || (u >= 0x80 && u < 0xA0)) name += QLatin1Char('_');
        else name += c;
    }
    name = name.trimmed();
    while (name.startsWith(QLatin1Char('.'))) name[0] = QLatin1Char('_');
    // A file name holds 255 bytes; leave room for a number and ".pdf".
    while (name.toUtf8().size() > 200) {
        name.chop(1);
        // Chopping a low surrogate leaves its high half at the end, so that is dropped too and no
        // half character remains.
        if (!name.isEmpty() && name.back().isHighSurrogate()) name.chop(1);
    }
    name = name.trimmed();
    if (name.isEmpty()) name = QStringLiteral("打印任务");
    return name + QStringLiteral(".pdf");
}

QString ResolvePdfOutputFile(const QString& title) {
    const QString path = PdfOutputPath();
    // A path without a trailing slash that is no existing folder is used as the file itself.
    if (!path.endsWith(QLatin1Char('/')) && !QFileInfo(path).isDir()) return path;
    const QString dir = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    const QString file = PdfFileNameForTitle(title);
    QString candidate = dir + file;
    const QString stem = file.left(file.size() - 4);
    // Example: if "Report.pdf" exists, "Report(1).pdf", "Report(2).pdf" and so on are tried; the
    // search stops at n = 100000 and returns the last candidate.
    for (int n = 1; QFileInfo::exists(candidate) && n < 100000; ++n)
        candidate = dir + QStringLiteral("%1(%2).pdf").arg(stem).arg(n);
    return candidate;
}

// ---- print jobs --------------------------------------------------------------------------------

PrintJob::PrintJob() = default;

PrintJob::~PrintJob() {
    // Ending here moves or removes the temporary file, so an abandoned job leaves none.
    if (active_) End();
}

QPainter* PrintJob::Painter() { return active_ ? painter_.get() : nullptr; }
QPrinter* PrintJob::Printer() { return printer_.get(); }

DeviceCaps PrintJob::Caps() const { return printer_ ? GetDeviceCaps(*printer_) : DeviceCaps{}; }

bool PrintJob::Begin(const QString& title) {
    error_.clear();
    SetUpHeap();
    if (active_) {
        error_ = QStringLiteral("打印任务已经开始");
        return false;
    }
    PrinterList& list = PrinterList::Instance();
    const int index = list.PrinterIndex();
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // ConfigureQPrinter has written the reason into error_.
    if (!list.ConfigureQPrinter(index, *printer_, &error_)) return false;
    printer_->setDocName(title);
    // Cleared so that a printer job has no target; the error message below picks its wording by
    // whether target_ is empty.
    target_.clear();
    temp_.clear();
    if (list.IsPdfPrinter(index)) {
        target_ = ResolvePdfOutputFile(title);
        const QFileInfo fi(target_);
        // A missing folder is created; if that fails, the open below reports it.
        QDir().mkpath(fi.absolutePath());
        // A random name, created exclusively (0600): a link or file placed beside the target in
        // advance is never opened or written through.
        QTemporaryFile tmp(fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".XXXXXX.part"));
        tmp.setAutoRemove(false);
        struct stat st {};
        // Cleared so that a failure which sets no errno adds no system text.
        errno = 0;
        if (!tmp.open() || ::fstat(tmp.handle(), &st) != 0) {
            const int err = errno;
            error_ = QStringLiteral("无法开始打印任务：文件“%1”不能写入").arg(target_);
            if (err) error_ += QStringLiteral("：") + QString::fromStdString(FileErrorText(err));
            if (!tmp.fileName().isEmpty()) tmp.remove();
            return false;
        }
        temp_ = tmp.fileName();
        // The inode is kept so End can tell whether this same file is still at temp_.
        tempInode_ = st.st_ino;
        // Closed again: QPrinter writes the file through its name.
        tmp.close();
        printer_->setOutputFileName(temp_);
    }
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(printer_.get())) {
        error_ = target_.isEmpty() ? QStringLiteral("无法开始打印任务：打印机“%1”没有响应").arg(list.Name(index))
                                   : QStringLiteral("无法开始打印任务：文件“%1”不能写入").arg(target_);
        painter_.reset();
        // A failed start removes the temporary file, leaving nothing behind.
        if (!temp_.isEmpty()) QFile::remove(temp_);
        return false;
    }
    active_ = true;
    // Begin opens the first page; NewPage counts each further one.
    pages_ = 1;
    return true;
}

bool PrintJob::NewPage() {
    if (!active_) {
        error_ = QStringLiteral("打印任务没有开始");
        return false;
    }
    if (!printer_->newPage()) {
        error_ = QStringLiteral("打印机不能开始新的一页");
        return false;
    }
    ++pages_;
    return true;
}

bool PrintJob::End() {
    if (!active_) {
        error_ = QStringLiteral("打印任务没有开始");
        return false;
    }
    // Cleared first, so a second End, or the destructor, finds the job already ended.
    active_ = false;
    bool ok = painter_->end();
    painter_.reset();
    ReleaseFreeHeap(); // what the pages' buffers kept goes back once the job is done
    // An error state on the printer counts as a failure even when end() succeeded.
    if (printer_->printerState() == QPrinter::Error) ok = false;
    if (!ok) error_ = QStringLiteral("打印任务没有正常结束");
    if (!temp_.isEmpty()) {
        struct stat st {};
        // lstat does not follow links, so a symlink, a non-regular file or another inode at temp_
        // fails the job.
        if (ok && (::lstat(QFile::encodeName(temp_).constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
                   st.st_ino != tempInode_)) {
            ok = false; // replaced while the job ran: not ours to move over the target
            error_ = QStringLiteral("文件“%1”不能保存").arg(target_);
        }
        if (ok && QFileInfo(temp_).size() <= 0) {
            ok = false;
            error_ = QStringLiteral("文件“%1”不能写入").arg(target_);
        }
        // Synced with its folder entry: a finished PDF survives a power cut, and a failure keeps the old one.
        int err = 0;
        // err receives the failing call's error number for the message.
        if (ok && !SyncAndRenameFile(QFile::encodeName(temp_).toStdString(), QFile::encodeName(target_).toStdString(),
                                     &err)) {
            ok = false;
            error_ = QStringLiteral("文件“%1”不能保存：%2").arg(target_, QString::fromStdString(FileErrorText(err)));
        }
        // On any failure the temporary file is removed. temp_ is cleared either way, so nothing is
        // moved twice.
        if (!ok) QFile::remove(temp_);
        temp_.clear();
    }
    return ok;
}

} // namespace qm
