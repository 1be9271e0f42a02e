#include "platform/IniFile.h"

#include "platform/CommaText.h" // IsBlankOrControl
#include "platform/FileStamp.h"
#include "platform/Folders.h"
#include "platform/Gbk.h"
#include "platform/Messages.h"
#include "platform/TextFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <system_error>
#include <vector>

namespace qm {
namespace {

QString TrimBlanks(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlankOrControl(s.at(b))) ++b;
    while (e > b && IsBlankOrControl(s.at(e - 1))) --e;
    return s.mid(b, e - b);
}

// A line break inside a written name or value would start a new line in the file (and could
// forge other keys): it becomes a space.
QString OneLine(QString s) {
    for (QChar& c : s)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) c = QLatin1Char(' ');
    return s;
}

enum class LineKind : uint8_t { Other, Section, Key };
enum class Eol : uint8_t { None, CrLf, Lf, Cr };

// One physical line: its bytes as stored (line end kept apart) and what kind it is. A profile may
// hold a million lines: what they say (names, values) is decoded from the bytes when asked for,
// never kept per line.
struct Line {
    QByteArray raw; // content without the line end (in the file's bytes, or its own when written)
    Eol eol = Eol::CrLf;
    LineKind kind = LineKind::Other;
    bool content = false;    // neither blank nor a comment
    bool classified = false; // kind and content are known
};

QByteArray EolBytes(Eol e) {
    switch (e) {
    case Eol::CrLf: return QByteArray::fromRawData("\r\n", 2);
    case Eol::Lf: return QByteArray::fromRawData("\n", 1);
    case Eol::Cr: return QByteArray::fromRawData("\r", 1);
    case Eol::None: break;
    }
    return {};
}

QStringView TrimmedView(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlankOrControl(s.at(b))) ++b;
    while (e > b && IsBlankOrControl(s.at(e - 1))) --e;
    return s.mid(b, e - b);
}

// What a line says.
struct LineText {
    LineKind kind = LineKind::Other;
    bool content = false;
    QString name;  // section name or key name, trimmed
    QString value; // key value, trimmed, one pair of surrounding quotes removed
};

// Trimmed through views and decoded through the table where it can: a large profile has hundreds of
// thousands of lines, and a copy per step was most of reading it.
LineText ParseLine(const QByteArray& raw, bool wantValue = true) {
    LineText t;
    QString decoded;
    if (!FromGbkFast(raw.constData(), raw.size(), decoded)) decoded = FromGbk(raw);
    const QStringView text = TrimmedView(decoded);
    if (text.isEmpty() || text.startsWith(QLatin1Char(';'))) return t;
    t.content = true;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.lastIndexOf(QLatin1Char(']'));
        if (close > 0) {
            t.kind = LineKind::Section;
            t.name = TrimmedView(text.mid(1, close - 1)).toString();
            return t;
        }
    }
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq <= 0) return t; // no "=" or no key name: not a key
    t.kind = LineKind::Key;
    t.name = TrimmedView(text.left(eq)).toString();
    if (!wantValue) return t;
    QStringView v = TrimmedView(text.mid(eq + 1));
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    t.value = v.toString();
    return t;
}

void Classify(Line& l) {
    const LineText t = ParseLine(l.raw, false);
    l.kind = t.kind;
    l.content = t.content;
    l.classified = true;
}
QString LineName(const Line& l) { return ParseLine(l.raw, false).name; }
QString LineValue(const Line& l) { return ParseLine(l.raw).value; }

// The lines of a large profile fill tens of megabytes at once: in whole huge pages, a fault per 2 MB
// instead of one per 4 KB.
template <class T>
struct LinesAllocator {
    using value_type = T;
    LinesAllocator() = default;
    template <class U>
    LinesAllocator(const LinesAllocator<U>&) {}
    T* allocate(size_t n) {
        constexpr size_t kHuge = size_t(2) << 20;
        if (n > (SIZE_MAX - kHuge) / sizeof(T)) throw std::bad_alloc();
        const size_t bytes = n * sizeof(T);
        void* p = nullptr;
        if (bytes < kHuge / 2) {
            p = std::malloc(bytes ? bytes : 1);
        } else {
            const size_t rounded = (bytes + kHuge - 1) & ~(kHuge - 1);
            p = std::aligned_alloc(kHuge, rounded);
            if (p) AdviseLargeBuffer(p, qsizetype(rounded));
        }
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { std::free(p); }
    template <class U>
    bool operator==(const LinesAllocator<U>&) const {
        return true;
    }
};
using Lines = std::vector<Line, LinesAllocator<Line>>;

// A profile of a real office has a few hundred sections; each costs its header's name and index
// entries, so a file of nothing but headers is refused long before it fills the memory.
constexpr qsizetype kMaxProfileSections = 100000;

// Reads a profile's bytes within the budgets of a text read as lines and of its sections.
bool ReadProfileBytes(const QString& path, QByteArray& bytes, QString* error) {
    if (!ReadTextFileBytes(path, bytes, error)) return false;
    // A header is a line whose first character (after blanks) is "[".
    qsizetype sections = 0;
    bool lineStart = true;
    for (const char c : std::as_const(bytes)) {
        if (c == '\r' || c == '\n') {
            lineStart = true;
        } else if (lineStart && c != ' ' && c != '\t') {
            lineStart = false;
            if (c == '[' && ++sections > kMaxProfileSections) {
                if (error)
                    *error = QStringLiteral("文件 %1 的节超过 %2 个，超过了能打开的数目，没有读取。")
                                 .arg(path)
                                 .arg(kMaxProfileSections);
                bytes.clear();
                return false;
            }
        }
    }
    return true;
}

// Lookup form of a section or key name: trimmed and case-folded.
QString NameKey(const QString& name) { return TrimBlanks(name).toCaseFolded(); }

Line MakeLine(const QString& text) {
    Line l;
    l.raw = ToGbk(text);
    l.eol = Eol::CrLf;
    Classify(l);
    return l;
}

// A key of an indexed section: the hash of its lookup name and its line. Eight bytes a key, where a
// table of names cost a hundred and more.
struct KeyEntry {
    uint32_t hash;
    int line;
};
uint32_t KeyHash(const QString& lookupName) { return uint32_t(qHash(lookupName)); }
// What a line keeps stays within what a text read allows a line.
static_assert(sizeof(Line) + sizeof(KeyEntry) <= size_t(kTextLineCost));
using KeyIndex = std::vector<KeyEntry>;

} // namespace

// A large profile holds hundreds of thousands of lines, most of them in sections nobody reads
// during a session: parsing splits the lines (pointing into the file's bytes) and finds the section
// headers; a section's keys are decoded and indexed when the section is first asked for. The
// document is shared between readers, so that late work happens under a lock.
struct IniDocument {
    QByteArray source; // the bytes the parsed lines point into
    // Lines of sections not asked for yet may be unclassified; only sections indexed are read.
    mutable Lines lines;
    std::vector<int> headers; // the section header lines, in file order
    // The first header line of each section name, and the keys of that section by their hashes (a
    // section's entry appears once it was asked for).
    QHash<QString, int> sections;
    mutable QHash<QString, KeyIndex> keys;
    mutable std::mutex lazy;

    IniDocument() = default;
    IniDocument(const IniDocument& o) {
        std::lock_guard<std::mutex> lock(o.lazy);
        source = o.source;
        lines = o.lines;
        headers = o.headers;
        sections = o.sections;
        keys = o.keys;
    }
    IniDocument& operator=(const IniDocument&) = delete;

    void Parse(const QByteArray& bytes) {
        lines.clear();
        source = bytes;
        qsizetype start = 0;
        const qsizetype n = source.size();
        const char* const data = source.constData();
        // Room for every line at once: a large profile has hundreds of thousands of them, and moving
        // them all on each growth of the vector cost more than reading them.
        lines.reserve(size_t(CountTextLines(source, n)));
        // Only a line holding a "[" can be a header ("[" is never part of a GBK pair's first byte,
        // and a line starts with a first byte): the others wait for their section to be asked for.
        auto add = [&](qsizetype from, qsizetype size, Eol eol) {
            Line& l = lines.emplace_back();
            l.raw = QByteArray::fromRawData(data + from, size);
            l.eol = eol;
            if (std::memchr(data + from, '[', size_t(size))) Classify(l);
        };
        for (qsizetype i = 0; i < n; ++i) {
            const char c = data[i];
            if (c != '\r' && c != '\n') continue;
            if (c == '\r' && i + 1 < n && data[i + 1] == '\n') {
                add(start, i - start, Eol::CrLf);
                ++i;
            } else {
                add(start, i - start, c == '\r' ? Eol::Cr : Eol::Lf);
            }
            start = i + 1;
        }
        if (start < n) add(start, n - start, Eol::None);
        Index();
    }

    // After a change of the lines: the headers again; keys are indexed anew when asked for.
    void Index() {
        std::lock_guard<std::mutex> lock(lazy);
        sections.clear();
        keys.clear();
        headers.clear();
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line& l = lines[i];
            if (l.kind != LineKind::Section) continue;
            headers.push_back(int(i));
            const QString k = NameKey(LineName(l));
            if (!sections.contains(k)) sections.insert(k, int(i));
        }
    }

    // The keys of the first section named k (its header at h), classifying its lines first; with
    // the lock held.
    const KeyIndex& ClassifiedLocked(const QString& k, int h) const {
        auto it = keys.find(k);
        if (it != keys.end()) return *it;
        KeyIndex index;
        for (int i = h + 1, e = SectionEnd(h); i < e; ++i) {
            Line& l = lines[size_t(i)];
            if (l.classified && l.kind != LineKind::Key) continue;
            // One decoding of the line for its kind and its name.
            const LineText t = ParseLine(l.raw, false);
            l.kind = t.kind;
            l.content = t.content;
            l.classified = true;
            if (l.kind == LineKind::Key) index.push_back(KeyEntry{KeyHash(t.name.toCaseFolded()), i});
        }
        // By hash, each hash's lines in file order: the first match is the key's first line.
        std::stable_sort(index.begin(), index.end(),
                         [](const KeyEntry& a, const KeyEntry& b) { return a.hash < b.hash; });
        index.shrink_to_fit();
        return *keys.insert(k, std::move(index));
    }
    // Index of the header line of the first section named so (its lines classified); -1 when none.
    int Section(const QString& section) const {
        const QString k = NameKey(section);
        const int h = sections.value(k, -1);
        if (h >= 0) {
            std::lock_guard<std::mutex> lock(lazy);
            ClassifiedLocked(k, h);
        }
        return h;
    }

    QByteArray Bytes() const {
        QByteArray out;
        qsizetype n = 0;
        for (const Line& l : lines) n += l.raw.size() + 2;
        out.reserve(n);
        for (const Line& l : lines) {
            out += l.raw;
            out += EolBytes(l.eol);
        }
        return out;
    }

    // Index of the header line of the first section named so; -1 when none.
    int FindSection(const QString& section) const { return sections.value(NameKey(section), -1); }
    // One past the last line of the section whose header is at index h.
    int SectionEnd(int h) const {
        const auto next = std::upper_bound(headers.begin(), headers.end(), h);
        return next == headers.end() ? int(lines.size()) : *next;
    }
    int FindKey(const QString& section, const QString& key) const {
        const QString k = NameKey(section);
        const int h = sections.value(k, -1);
        if (h < 0) return -1;
        const QString name = NameKey(key);
        const uint32_t hash = KeyHash(name);
        std::lock_guard<std::mutex> lock(lazy);
        const KeyIndex& index = ClassifiedLocked(k, h);
        auto it = std::lower_bound(index.begin(), index.end(), hash,
                                   [](const KeyEntry& e, uint32_t v) { return e.hash < v; });
        for (; it != index.end() && it->hash == hash; ++it)
            if (NameKey(LineName(lines[size_t(it->line)])) == name) return it->line;
        return -1;
    }
    // Before appending after the last line, that line needs its line end.
    void EndLastLine() {
        if (!lines.empty() && lines.back().eol == Eol::None) lines.back().eol = Eol::CrLf;
    }
};

namespace {

// One parse per file, shared by every IniFile on that path while the file's identity, size and time
// stay the same (start-up reads the main profile hundreds of times).
// A file changed twice within one tick of the file system's clock can keep its stamp: while its time
// is that recent, the entry also keeps the bytes it was parsed from and a read compares them.
struct CacheEntry {
    FileStamp stamp;
    std::shared_ptr<const IniDocument> doc;
    QByteArray recentBytes;
};

const qint64 kRecentNs = 2000000000;

bool IsRecent(const FileStamp& s) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 t = qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    return t - std::max(s.mtimeNs, s.ctimeNs) < kRecentNs;
}

std::mutex cacheMutex;
std::atomic<int> fileParses{0};
QHash<QString, CacheEntry>& Cache() {
    static QHash<QString, CacheEntry> cache;
    return cache;
}
const qsizetype kCacheEntries = 256; // template profiles are small; the main one is kept by its users

std::shared_ptr<const IniDocument> EmptyDocument() {
    static const auto empty = std::make_shared<const IniDocument>();
    return empty;
}

void Remember(const QString& path, const FileStamp& stamp, std::shared_ptr<const IniDocument> doc,
              const QByteArray& bytes) {
    std::lock_guard<std::mutex> lock(cacheMutex);
    auto& cache = Cache();
    if (cache.size() >= kCacheEntries && !cache.contains(path)) cache.clear();
    cache.insert(path, CacheEntry{stamp, std::move(doc), IsRecent(stamp) ? bytes : QByteArray()});
}

// The shared parse of path when its stamp still matches; for a recent file the bytes are read and
// compared (bytes then holds them).
std::shared_ptr<const IniDocument> Cached(const QString& path, const FileStamp& stamp, QByteArray& bytes,
                                          bool& bytesRead) {
    bytesRead = false;
    QByteArray recent;
    std::shared_ptr<const IniDocument> doc;
    {
        std::lock_guard<std::mutex> lock(cacheMutex);
        const auto it = Cache().constFind(path);
        if (it == Cache().constEnd() || !(it->stamp == stamp)) return nullptr;
        if (it->recentBytes.isNull()) return it->doc;
        recent = it->recentBytes;
        doc = it->doc;
    }
    if (!ReadProfileBytes(path, bytes, nullptr)) return nullptr;
    bytesRead = true;
    if (bytes != recent) return nullptr;
    if (!IsRecent(stamp)) {
        std::lock_guard<std::mutex> lock(cacheMutex);
        const auto it = Cache().find(path);
        if (it != Cache().end() && it->stamp == stamp) it->recentBytes = QByteArray();
    }
    return doc;
}

// Profiles being parsed by an IniPrefetch; the prefetch's own thread does not wait for itself.
std::mutex prefetchMutex;
std::condition_variable prefetchDone;
QSet<QString>& Prefetching() {
    static QSet<QString> paths;
    return paths;
}
thread_local bool tPrefetching = false;

void WaitForPrefetch(const QString& path) {
    if (tPrefetching) return;
    std::unique_lock<std::mutex> lock(prefetchMutex);
    prefetchDone.wait(lock, [&] { return !Prefetching().contains(path); });
}

// A profile that exists but can't be read: the clerk is told once per run which file and why (from
// the main thread, where a read on another thread leaves it).
std::mutex reportedMutex;
QSet<QString>& ReportedProfiles() {
    static QSet<QString> paths;
    return paths;
}

void ReportUnreadProfile(const QString& path, const QString& why) {
    {
        // The files of a refused folder (another account's) share its reason: it is told once.
        const QString key = RefusedOwnFolder(path) ? why : path;
        std::lock_guard<std::mutex> lock(reportedMutex);
        if (ReportedProfiles().contains(key)) return;
        ReportedProfiles().insert(key);
    }
    const QString text =
        QStringLiteral("配置文件“%1”没有读取：\n%2\n程序暂时使用默认的设置；在这个文件能够读取之前，程序不会写入它。")
            .arg(QDir::toNativeSeparators(path), why);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    if (QThread::currentThread() == app->thread()) ShowError(text);
    else
        QMetaObject::invokeMethod(
            app, [text] { ShowError(text); }, Qt::QueuedConnection);
}

} // namespace

IniPrefetch::IniPrefetch(const QString& path) {
    {
        const std::lock_guard<std::mutex> lock(prefetchMutex);
        if (path.isEmpty() || Prefetching().contains(path)) return;
        Prefetching().insert(path);
    }
    const auto done = [path] {
        {
            const std::lock_guard<std::mutex> lock(prefetchMutex);
            Prefetching().remove(path);
        }
        prefetchDone.notify_all();
    };
    try {
        thread_ = std::thread([path, done] {
            tPrefetching = true;
            (void)IniFile(path).ValueExists(QString(), QString()); // the parse and its index
            done();
        });
    } catch (const std::system_error&) {
        done(); // no thread to be had: the first reader parses, as without a prefetch
    }
}

IniPrefetch::~IniPrefetch() {
    if (thread_.joinable()) thread_.join();
}

IniFile::IniFile(QString path) : path_(std::move(path)) {}

IniFile IniFile::InMemory(const QByteArray& bytes) {
    IniFile ini{QString()};
    ini.memory_ = true;
    auto d = std::make_shared<IniDocument>();
    d->Parse(bytes);
    ini.own_ = std::move(d);
    return ini;
}

void IniFile::ClearCache() {
    {
        std::lock_guard<std::mutex> lock(cacheMutex);
        Cache().clear();
    }
    std::lock_guard<std::mutex> lock(reportedMutex);
    ReportedProfiles().clear();
}

int IniFile::FileParses() { return fileParses.load(); }

std::shared_ptr<const IniDocument> IniFile::Doc(QString* error) const {
    if (memory_ || batching_) return own_ ? own_ : EmptyDocument();
    WaitForPrefetch(path_);
    const FileStamp stamp = StampOfPath(path_);
    if (!stamp.exists) {
        // A missing file reads as empty; anything else that is no plain file can't be read.
        if (QFileInfo::exists(path_)) {
            const QString why = QStringLiteral("无法读取文件 %1").arg(path_);
            ReportUnreadProfile(path_, why);
            if (error) *error = why;
            return nullptr;
        }
        return EmptyDocument();
    }
    QByteArray bytes;
    bool bytesRead = false;
    if (auto cached = Cached(path_, stamp, bytes, bytesRead)) return cached;
    if (!bytesRead) {
        QString why;
        if (!ReadProfileBytes(path_, bytes, &why)) {
            ReportUnreadProfile(path_, why);
            if (error) *error = why;
            return nullptr;
        }
    }
    auto d = std::make_shared<IniDocument>();
    d->Parse(bytes);
    ++fileParses;
    // The stamp from before the read: a change during the read makes the next read parse again.
    Remember(path_, stamp, d, bytes);
    return d;
}

std::shared_ptr<const IniDocument> IniFile::ReadDoc() const {
    error_.clear();
    return Doc(&error_);
}

QByteArray IniFile::Bytes() const {
    const auto d = ReadDoc();
    return d ? d->Bytes() : QByteArray();
}

bool IniFile::Store(std::shared_ptr<IniDocument> doc) {
    doc->Index();
    if (memory_ || batching_) {
        own_ = std::move(doc);
        if (batching_) pendingChanged_ = true;
        return true;
    }
    const QByteArray bytes = doc->Bytes();
    if (!WriteFileAtomic(path_, bytes, &error_)) return false;
    Remember(path_, StampOfPath(path_), std::move(doc), bytes);
    return true;
}

bool IniFile::BeginUpdate() {
    error_.clear();
    pendingChanged_ = false;
    if (memory_) return true;
    batching_ = false;
    own_.reset();
    const auto d = Doc(&error_);
    if (!d) return false;
    own_ = d;
    batching_ = true;
    return true;
}

bool IniFile::EndUpdate() {
    if (memory_ || !batching_) return true;
    batching_ = false;
    const auto d = std::move(own_);
    if (!pendingChanged_) return true;
    pendingChanged_ = false;
    const QByteArray bytes = d->Bytes();
    if (!WriteFileAtomic(path_, bytes, &error_)) return false;
    Remember(path_, StampOfPath(path_), d, bytes);
    return true;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    const auto d = ReadDoc();
    if (!d) return def;
    const int i = d->FindKey(section, key);
    return i < 0 ? def : LineValue(d->lines[size_t(i)]);
}

int IniFile::ReadInteger(const QString& section, const QString& key, int def) const {
    const QString s = ReadString(section, key);
    if (s.isEmpty()) return def;
    bool ok = false;
    int v = 0;
    if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) v = s.mid(2).toInt(&ok, 16);
    else if (s.startsWith(QLatin1Char('$'))) v = s.mid(1).toInt(&ok, 16);
    else v = s.toInt(&ok, 10);
    return ok ? v : def;
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    error_.clear();
    const auto current = Doc(&error_);
    if (!current) return false;
    const QString k = OneLine(TrimBlanks(key));
    const QString v = OneLine(value);
    const int i = current->FindKey(section, key);
    if (i >= 0) {
        const Line& l = current->lines[size_t(i)];
        const QString stored = TrimBlanks(FromGbk(l.raw));
        const QString keyAsStored = TrimBlanks(stored.left(stored.indexOf(QLatin1Char('='))));
        const QString text = keyAsStored + QLatin1Char('=') + v;
        if (stored == text) return true; // unchanged: nothing to write
        auto d = std::make_shared<IniDocument>(*current);
        Line& m = d->lines[size_t(i)];
        const Eol eol = m.eol;
        m = MakeLine(text);
        m.eol = eol;
        return Store(std::move(d));
    }
    auto d = std::make_shared<IniDocument>(*current);
    const int h = d->Section(section);
    if (h >= 0) {
        // After the section's last line that is neither blank nor a comment.
        int at = h + 1;
        const int e = d->SectionEnd(h);
        for (int j = h + 1; j < e; ++j)
            if (d->lines[size_t(j)].content) at = j + 1;
        if (at == int(d->lines.size())) d->EndLastLine();
        d->lines.insert(d->lines.begin() + at, MakeLine(k + QLatin1Char('=') + v));
    } else {
        d->EndLastLine();
        d->lines.push_back(MakeLine(QLatin1Char('[') + OneLine(TrimBlanks(section)) + QLatin1Char(']')));
        d->lines.push_back(MakeLine(k + QLatin1Char('=') + v));
    }
    return Store(std::move(d));
}

bool IniFile::WriteInteger(const QString& section, const QString& key, int value) {
    return WriteString(section, key, QString::number(value));
}

bool IniFile::WriteBool(const QString& section, const QString& key, bool value) {
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::DeleteKey(const QString& section, const QString& key) {
    error_.clear();
    const auto current = Doc(&error_);
    if (!current) return false;
    const int i = current->FindKey(section, key);
    if (i < 0) return true;
    auto d = std::make_shared<IniDocument>(*current);
    d->lines.erase(d->lines.begin() + i);
    return Store(std::move(d));
}

bool IniFile::EraseSection(const QString& section) {
    error_.clear();
    const auto current = Doc(&error_);
    if (!current) return false;
    if (current->FindSection(section) < 0) return true;
    auto d = std::make_shared<IniDocument>(*current);
    // Every section of that name goes, so that a later duplicate does not come to light.
    Lines kept;
    kept.reserve(d->lines.size());
    bool dropping = false;
    const QString name = NameKey(section);
    for (Line& l : d->lines) {
        if (l.kind == LineKind::Section) dropping = NameKey(LineName(l)) == name;
        if (!dropping) kept.push_back(std::move(l));
    }
    d->lines = std::move(kept);
    return Store(std::move(d));
}

bool IniFile::SectionExists(const QString& section) const {
    const auto d = ReadDoc();
    return d && d->FindSection(section) >= 0;
}

bool IniFile::ValueExists(const QString& section, const QString& key) const {
    const auto d = ReadDoc();
    return d && d->FindKey(section, key) >= 0;
}

QStringList IniFile::ReadSections() const {
    QStringList out;
    const auto d = ReadDoc();
    if (!d) return out;
    QSet<QString> seen;
    for (const int h : d->headers) {
        const QString name = LineName(d->lines[size_t(h)]);
        const QString k = NameKey(name);
        if (!seen.contains(k)) {
            seen.insert(k);
            out.append(name);
        }
    }
    return out;
}

QStringList IniFile::ReadStrings(const QString& section, const QStringList& keys) const {
    QStringList out;
    out.reserve(keys.size());
    const auto d = ReadDoc();
    for (const QString& key : keys) {
        const int i = d ? d->FindKey(section, key) : -1;
        out.append(i < 0 ? QString() : LineValue(d->lines[size_t(i)]));
    }
    return out;
}

QStringList IniFile::ReadSection(const QString& section) const {
    QStringList out;
    const auto d = ReadDoc();
    if (!d) return out;
    const int h = d->Section(section);
    if (h < 0) return out;
    for (int i = h + 1, e = d->SectionEnd(h); i < e; ++i)
        if (d->lines[size_t(i)].kind == LineKind::Key) out.append(LineName(d->lines[size_t(i)]));
    return out;
}

QStringList IniFile::ReadSectionValues(const QString& section) const {
    QStringList out;
    const auto d = ReadDoc();
    if (!d) return out;
    const int h = d->Section(section);
    if (h < 0) return out;
    for (int i = h + 1, e = d->SectionEnd(h); i < e; ++i) {
        const Line& l = d->lines[size_t(i)];
        if (l.kind != LineKind::Key) continue;
        const LineText t = ParseLine(l.raw);
        out.append(t.name + QLatin1Char('=') + t.value);
    }
    return out;
}

} // namespace qm
