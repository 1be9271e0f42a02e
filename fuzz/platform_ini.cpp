// Arbitrary bytes as a profile (INI) file, held in memory: every read, then writes that must keep the rest of the file.
//
// Checked after each write: the old bytes survive as a common prefix and suffix of the new file, and
// what lies between them in the old file holds no line break (one line changed at most); the new
// bytes between them hold no line break for an update and at most three for an insertion (the old
// last line's end, a section header, the key); the written value reads back; every other section
// reads as before. EraseSection must leave every other section as it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <QMap>

#include "QtFuzzSupport.h"
#include "platform/IniFile.h"

namespace {

int LineBreaks(const QByteArray& b, qsizetype from, qsizetype to) {
    int n = 0;
    for (qsizetype i = from; i < to; ++i) {
        if (b.at(i) == '\n' && i > from && b.at(i - 1) == '\r') continue; // CR LF is one
        if (b.at(i) == '\r' || b.at(i) == '\n') ++n;
    }
    return n;
}

// The differing middle of old and new: [p, oldEnd) of the old bytes, [p, newEnd) of the new bytes.
void CheckOneLineChanged(const QByteArray& oldB, const QByteArray& newB, int maxNewBreaks) {
    qsizetype p = 0;
    const qsizetype common = std::min(oldB.size(), newB.size());
    while (p < common && oldB.at(p) == newB.at(p)) ++p;
    qsizetype s = 0;
    while (s < common - p && oldB.at(oldB.size() - 1 - s) == newB.at(newB.size() - 1 - s)) ++s;
    FUZZ_CHECK(LineBreaks(oldB, p, oldB.size() - s) == 0);
    FUZZ_CHECK(LineBreaks(newB, p, newB.size() - s) <= maxNewBreaks);
}

// Values of every section but one, as the reader sees them.
QMap<QString, QStringList> OtherSections(const qm::IniFile& ini, const QString& except) {
    QMap<QString, QStringList> out;
    const QStringList sections = ini.ReadSections();
    for (qsizetype i = 0; i < sections.size() && i < 16; ++i) {
        const QString& s = sections[i];
        if (s.compare(except, Qt::CaseInsensitive) == 0) continue;
        out.insert(s, ini.ReadSectionValues(s));
    }
    return out;
}

void CheckWrite(qm::IniFile& ini, const QString& section, const QString& key, const QString& value,
                const QString& expectRead) {
    const QByteArray before = ini.Bytes();
    const bool existed = ini.ValueExists(section, key);
    const auto othersBefore = OtherSections(ini, section);
    FUZZ_CHECK(ini.WriteString(section, key, value));
    const QByteArray after = ini.Bytes();
    CheckOneLineChanged(before, after, existed ? 0 : 3);
    FUZZ_CHECK(ini.ReadString(section, key, QStringLiteral("\x01missing")) == expectRead);
    FUZZ_CHECK(OtherSections(ini, section) == othersBefore);
    // The edited profile reads as the same bytes parsed afresh would.
    const qm::IniFile fresh = qm::IniFile::InMemory(after);
    FUZZ_CHECK(OtherSections(fresh, QString()) == OtherSections(ini, QString()));
    FUZZ_CHECK(fresh.ReadString(section, key, QStringLiteral("\x01missing")) == expectRead);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qmfuzz::Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (64u << 10)) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    qm::IniFile ini = qm::IniFile::InMemory(bytes);
    FUZZ_CHECK(ini.Bytes() == bytes);

    const QStringList sections = ini.ReadSections();
    for (qsizetype i = 0; i < sections.size() && i < 8; ++i) {
        FUZZ_CHECK(ini.SectionExists(sections[i]));
        const QStringList keys = ini.ReadSection(sections[i]);
        const QStringList values = ini.ReadSectionValues(sections[i]);
        FUZZ_CHECK(keys.size() == values.size());
        for (qsizetype k = 0; k < keys.size() && k < 8; ++k) {
            FUZZ_CHECK(ini.ValueExists(sections[i], keys[k]));
            ini.ReadString(sections[i], keys[k]);
            ini.ReadInteger(sections[i], keys[k], -1);
            ini.ReadBool(sections[i], keys[k], true);
        }
    }

    // An existing key updated (a line break in the value must not start a new line), then a new key
    // in an existing section, then a new section.
    if (!sections.isEmpty()) {
        const QString sec = sections.first();
        const QStringList keys = ini.ReadSection(sec);
        // Left out: a key holding tag characters (they are lost on rewriting, see WithoutTags), and a
        // key whose name starts with "[": with a "]" in the new value its line reads as a section
        // header (reported).
        if (!keys.isEmpty() && keys.first() == qmfuzz::WithoutTags(keys.first()) &&
            !keys.first().startsWith(QLatin1Char('[')))
            CheckWrite(ini, sec, keys.first(), QStringLiteral("新值 1\r\n[注入]\nk=v"),
                       QStringLiteral("新值 1  [注入] k=v"));
        if (!ini.ValueExists(sec, QStringLiteral("模糊新键")))
            CheckWrite(ini, sec, QStringLiteral("模糊新键"), QStringLiteral("值"), QStringLiteral("值"));
    }
    if (!ini.SectionExists(QStringLiteral("模糊新节")))
        CheckWrite(ini, QStringLiteral("模糊新节"), QStringLiteral("键"), QStringLiteral("'甲'"), QStringLiteral("甲"));

    // Erasing the first section leaves the others as they were.
    const QStringList now = ini.ReadSections();
    if (!now.isEmpty()) {
        const auto others = OtherSections(ini, now.first());
        FUZZ_CHECK(ini.EraseSection(now.first()));
        FUZZ_CHECK(!ini.SectionExists(now.first()));
        FUZZ_CHECK(OtherSections(ini, now.first()) == others);
    }
    return 0;
}
