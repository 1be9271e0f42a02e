#pragma once
// Profile (INI) files with the Windows profile-file rules: section and key names compared
// case-insensitively after trimming, values trimmed and one surrounding pair of quotes removed on
// reading, first match wins; a written key is updated in place or appended at the end of its
// section, a new section is appended at the end; every other byte of the file is kept. GBK, CR LF.
// Every write is persisted at once and atomically; every read sees the file as it is on disk: a file
// is parsed once and the parse shared by every IniFile on that path until its size, time or inode
// changes. A profile that exists but is refused (too large for what reading it would keep, ...) reads
// as empty and is never written over; the clerk is told once per run which file and why.
// Comment lines (";"), lines before the first section and lines without "=" are no keys: ignored on
// reading, kept on writing. A missing file reads as empty and the first write creates it. Files with
// LF-only line ends are read; lines we write end in CR LF. A line break inside a written name or value
// becomes a space (it could otherwise forge keys). Of several sections with one name the first is
// read and written; EraseSection removes them all. Writing an unchanged value leaves the file alone.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <thread>

namespace qm {

struct IniDocument;

// Reads and parses a profile on a thread of its own into the shared parse, so that its first reader
// finds it parsed: a reader of that file meanwhile waits for this parse rather than making its own.
// The start-up reads the main profile (years of remembered inputs can make it megabytes) this way
// while the windows are built. The object waits for its thread when it ends.
class IniPrefetch {
public:
    explicit IniPrefetch(const QString& path);
    ~IniPrefetch();
    IniPrefetch(const IniPrefetch&) = delete;
    IniPrefetch& operator=(const IniPrefetch&) = delete;

private:
    std::thread thread_;
};

class IniFile {
public:
    explicit IniFile(QString path);
    // A profile held in memory only: reads and writes work on these bytes, Bytes() gives them back.
    static IniFile InMemory(const QByteArray& bytes);
    const QString& FileName() const { return path_; }
    QByteArray Bytes() const;

    QString ReadString(const QString& section, const QString& key, const QString& def = QString()) const;
    // Decimal (or 0x hex) integer; def when missing or not a number.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // True when the value's integer is not 0; def when missing.
    bool ReadBool(const QString& section, const QString& key, bool def) const;

    // False (with LastError) when the file could not be written; the old file is then unchanged.
    bool WriteString(const QString& section, const QString& key, const QString& value);
    bool WriteInteger(const QString& section, const QString& key, int value);
    bool WriteBool(const QString& section, const QString& key, bool value); // "1" / "0"

    bool DeleteKey(const QString& section, const QString& key);
    bool EraseSection(const QString& section);

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    // The values of many keys of one section at once ("" for a missing key), in the keys' order.
    QStringList ReadStrings(const QString& section, const QStringList& keys) const;
    QStringList ReadSections() const;                      // in file order
    QStringList ReadSection(const QString& section) const; // key names in file order
    // "key=value" lines of a section as stored (values trimmed, quotes removed), in file order.
    QStringList ReadSectionValues(const QString& section) const;

    // Why the last read or write failed: a profile that exists but was not read (too large, not a
    // plain file ...) reads as empty, and the reason is here; "" after a successful one.
    const QString& LastError() const { return error_; }

    // Writes after BeginUpdate are kept in memory (reads see them) and reach the file in one atomic
    // write at EndUpdate, so that a group of writes lands whole or not at all. BeginUpdate is false
    // when the file cannot be read; EndUpdate when the write failed. A batch never ended is dropped.
    bool BeginUpdate();
    bool EndUpdate();

    // Forgets every shared parse (tests that change files behind the program's back in one tick).
    static void ClearCache();
    // How many times a file was read and parsed so far (tests check the sharing).
    static int FileParses();

private:
    std::shared_ptr<const IniDocument> Doc(QString* error) const;
    // Doc for a read: the reason of a failure in LastError.
    std::shared_ptr<const IniDocument> ReadDoc() const;
    bool Store(std::shared_ptr<IniDocument> doc);

    QString path_;
    mutable QString error_;
    bool memory_ = false;
    bool batching_ = false;
    bool pendingChanged_ = false;
    std::shared_ptr<const IniDocument> own_; // the content in memory, or the pending batch
};

} // namespace qm
