#include "platform/IniFile.h"

#include "platform/CommaText.h" // IsBlankOrControl
#include "platform/Gbk.h"
#include "platform/TextFile.h"

#include <QFileInfo>
#include <vector>

namespace qm {
namespace {

QString TrimBlanks(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlankOrControl(s.at(b))) ++b;
    while (e > b && IsBlankOrControl(s.at(e - 1))) --e;
    return s.mid(b, e - b);
}

bool SameName(const QString& a, const QString& b) {
    return TrimBlanks(a).compare(TrimBlanks(b), Qt::CaseInsensitive) == 0;
}

// A line break inside a written name or value would start a new line in the file (and could
// forge other keys): it becomes a space.
QString OneLine(QString s) {
    for (QChar& c : s)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) c = QLatin1Char(' ');
    return s;
}

enum class LineKind { Other, Section, Key };

// One physical line: its bytes as stored (line end kept apart) and what it means.
struct Line {
    QByteArray raw; // content without the line end
    QByteArray eol; // "\r\n", "\n", "\r" or "" (last line without line end)
    LineKind kind = LineKind::Other;
    bool content = false; // neither blank nor a comment
    QString name;   // section name or key name, trimmed
    QString value;  // key value, trimmed, one pair of surrounding quotes removed
};

void Classify(Line& l) {
    const QString text = TrimBlanks(FromGbk(l.raw));
    if (text.isEmpty() || text.startsWith(QLatin1Char(';'))) return;
    l.content = true;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.lastIndexOf(QLatin1Char(']'));
        if (close > 0) {
            l.kind = LineKind::Section;
            l.name = TrimBlanks(text.mid(1, close - 1));
            return;
        }
    }
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq <= 0) return; // no "=" or no key name: not a key
    l.kind = LineKind::Key;
    l.name = TrimBlanks(text.left(eq));
    QString v = TrimBlanks(text.mid(eq + 1));
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) &&
        v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    l.value = v;
}

struct Document {
    std::vector<Line> lines;
    bool exists = false;

    // From Pending when a batch is open, else from the file.
    bool Load(const QString& path, QString* error, const QByteArray* pending = nullptr) {
        lines.clear();
        QByteArray bytes;
        if (pending) {
            bytes = *pending;
        } else {
            exists = QFileInfo::exists(path);
            if (!exists) return true;
            if (!ReadFileBytes(path, bytes, error)) return false;
        }
        qsizetype start = 0;
        const qsizetype n = bytes.size();
        for (qsizetype i = 0; i < n; ++i) {
            const char c = bytes.at(i);
            if (c != '\r' && c != '\n') continue;
            Line l;
            l.raw = bytes.mid(start, i - start);
            if (c == '\r' && i + 1 < n && bytes.at(i + 1) == '\n') {
                l.eol = "\r\n";
                ++i;
            } else {
                l.eol = QByteArray(1, c);
            }
            Classify(l);
            lines.push_back(std::move(l));
            start = i + 1;
        }
        if (start < n) {
            Line l;
            l.raw = bytes.mid(start);
            Classify(l);
            lines.push_back(std::move(l));
        }
        return true;
    }

    QByteArray Bytes() const {
        QByteArray out;
        for (const Line& l : lines) out += l.raw + l.eol;
        return out;
    }

    // Index of the header line of the first section named so; -1 when none.
    int FindSection(const QString& section) const {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].kind == LineKind::Section && SameName(lines[i].name, section)) return int(i);
        return -1;
    }
    // One past the last line of the section whose header is at index h.
    int SectionEnd(int h) const {
        size_t i = size_t(h) + 1;
        while (i < lines.size() && lines[i].kind != LineKind::Section) ++i;
        return int(i);
    }
    int FindKey(const QString& section, const QString& key) const {
        const int h = FindSection(section);
        if (h < 0) return -1;
        const int e = SectionEnd(h);
        for (int i = h + 1; i < e; ++i)
            if (lines[size_t(i)].kind == LineKind::Key && SameName(lines[size_t(i)].name, key)) return i;
        return -1;
    }

    static Line MakeLine(const QString& text) {
        Line l;
        l.raw = ToGbk(text);
        l.eol = "\r\n";
        Classify(l);
        return l;
    }
    // Before appending after the last line, that line needs its line end.
    void EndLastLine() {
        if (!lines.empty() && lines.back().eol.isEmpty()) lines.back().eol = "\r\n";
    }
};

} // namespace

IniFile::IniFile(QString path) : path_(std::move(path)) {}

bool IniFile::Store(const QByteArray& bytes) {
    if (!batching_) return WriteFileAtomic(path_, bytes, &error_);
    pending_ = bytes;
    pendingChanged_ = true;
    return true;
}

bool IniFile::BeginUpdate() {
    error_.clear();
    pending_.clear();
    pendingChanged_ = false;
    batching_ = false;
    if (QFileInfo::exists(path_) && !ReadFileBytes(path_, pending_, &error_)) return false;
    batching_ = true;
    return true;
}

bool IniFile::EndUpdate() {
    if (!batching_) return true;
    batching_ = false;
    if (!pendingChanged_) return true;
    pendingChanged_ = false;
    return WriteFileAtomic(path_, pending_, &error_);
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    Document d;
    if (!d.Load(path_, nullptr, batching_ ? &pending_ : nullptr)) return def;
    const int i = d.FindKey(section, key);
    return i < 0 ? def : d.lines[size_t(i)].value;
}

int IniFile::ReadInteger(const QString& section, const QString& key, int def) const {
    const QString s = ReadString(section, key);
    if (s.isEmpty()) return def;
    bool ok = false;
    int v = 0;
    if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = s.mid(2).toInt(&ok, 16);
    else if (s.startsWith(QLatin1Char('$')))
        v = s.mid(1).toInt(&ok, 16);
    else
        v = s.toInt(&ok, 10);
    return ok ? v : def;
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    error_.clear();
    Document d;
    if (!d.Load(path_, &error_, batching_ ? &pending_ : nullptr)) return false;
    const QString k = OneLine(TrimBlanks(key));
    const QString v = OneLine(value);
    const int i = d.FindKey(section, key);
    if (i >= 0) {
        Line& l = d.lines[size_t(i)];
        const QString stored = TrimBlanks(FromGbk(l.raw));
        const QString keyAsStored = TrimBlanks(stored.left(stored.indexOf(QLatin1Char('='))));
        const QString text = keyAsStored + QLatin1Char('=') + v;
        if (stored == text) return true; // unchanged: nothing to write
        const QByteArray eol = l.eol;
        l = Document::MakeLine(text);
        l.eol = eol;
    } else {
        const int h = d.FindSection(section);
        if (h >= 0) {
            // After the section's last line that is neither blank nor a comment.
            int at = h + 1;
            const int e = d.SectionEnd(h);
            for (int j = h + 1; j < e; ++j)
                if (d.lines[size_t(j)].content) at = j + 1;
            if (at == int(d.lines.size())) d.EndLastLine();
            d.lines.insert(d.lines.begin() + at, Document::MakeLine(k + QLatin1Char('=') + v));
        } else {
            d.EndLastLine();
            d.lines.push_back(Document::MakeLine(QLatin1Char('[') + OneLine(TrimBlanks(section)) +
                                                 QLatin1Char(']')));
            d.lines.push_back(Document::MakeLine(k + QLatin1Char('=') + v));
        }
    }
    return Store(d.Bytes());
}

bool IniFile::WriteInteger(const QString& section, const QString& key, int value) {
    return WriteString(section, key, QString::number(value));
}

bool IniFile::WriteBool(const QString& section, const QString& key, bool value) {
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::DeleteKey(const QString& section, const QString& key) {
    error_.clear();
    Document d;
    if (!d.Load(path_, &error_, batching_ ? &pending_ : nullptr)) return false;
    const int i = d.FindKey(section, key);
    if (i < 0) return true;
    d.lines.erase(d.lines.begin() + i);
    return Store(d.Bytes());
}

bool IniFile::EraseSection(const QString& section) {
    error_.clear();
    Document d;
    if (!d.Load(path_, &error_, batching_ ? &pending_ : nullptr)) return false;
    bool changed = false;
    // Every section of that name goes, so that a later duplicate does not come to light.
    for (int h = d.FindSection(section); h >= 0; h = d.FindSection(section)) {
        d.lines.erase(d.lines.begin() + h, d.lines.begin() + d.SectionEnd(h));
        changed = true;
    }
    if (!changed) return true;
    return Store(d.Bytes());
}

bool IniFile::SectionExists(const QString& section) const {
    Document d;
    return d.Load(path_, nullptr, batching_ ? &pending_ : nullptr) && d.FindSection(section) >= 0;
}

bool IniFile::ValueExists(const QString& section, const QString& key) const {
    Document d;
    return d.Load(path_, nullptr, batching_ ? &pending_ : nullptr) && d.FindKey(section, key) >= 0;
}

QStringList IniFile::ReadSections() const {
    QStringList out;
    Document d;
    if (!d.Load(path_, nullptr, batching_ ? &pending_ : nullptr)) return out;
    for (const Line& l : d.lines)
        if (l.kind == LineKind::Section && !out.contains(l.name, Qt::CaseInsensitive)) out.append(l.name);
    return out;
}

QStringList IniFile::ReadSection(const QString& section) const {
    QStringList out;
    Document d;
    if (!d.Load(path_, nullptr, batching_ ? &pending_ : nullptr)) return out;
    const int h = d.FindSection(section);
    if (h < 0) return out;
    for (int i = h + 1, e = d.SectionEnd(h); i < e; ++i)
        if (d.lines[size_t(i)].kind == LineKind::Key) out.append(d.lines[size_t(i)].name);
    return out;
}

QStringList IniFile::ReadSectionValues(const QString& section) const {
    QStringList out;
    Document d;
    if (!d.Load(path_, nullptr, batching_ ? &pending_ : nullptr)) return out;
    const int h = d.FindSection(section);
    if (h < 0) return out;
    for (int i = h + 1, e = d.SectionEnd(h); i < e; ++i) {
        const Line& l = d.lines[size_t(i)];
        if (l.kind == LineKind::Key) out.append(l.name + QLatin1Char('=') + l.value);
    }
    return out;
}

} // namespace qm
