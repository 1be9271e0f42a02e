#pragma once
// Shared by the Qt-side fuzz targets: a per-process scratch folder that is also the program folder
// (so AppDir-based readers find their files there), a silent message seam, and a check that aborts
// so that libFuzzer records the input.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/Folders.h"
#include "platform/Messages.h"

#define FUZZ_CHECK(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);                        \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

namespace qmfuzz {

// Message boxes are answered "no" and never shown.
class SilentMessages final : public qm::MessageHandler {
public:
    void Show(qm::MsgKind, const QString&, const QString&) override {}
    bool AskYesNo(const QString&, const QString&) override { return false; }
    bool InputText(const QString&, const QString&, QString&, bool) override { return false; }
};

// The scratch folder with trailing "/"; removed when the process exits normally. Never destroyed
// (the exit handler still needs it).
inline const QString& ScratchDir() {
    static const QString* path = [] {
        // In memory where possible: the atomic saves sync every file they write.
        const QFileInfo shm(QStringLiteral("/dev/shm"));
        const QString base = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
        QTemporaryDir dir(base + QStringLiteral("/qm-fuzz-XXXXXX"));
        if (!dir.isValid()) {
            std::fprintf(stderr, "cannot create a scratch folder\n");
            std::abort();
        }
        dir.setAutoRemove(false);
        auto* p = new QString(dir.path() + QLatin1Char('/'));
        std::atexit([] { QDir(ScratchDir()).removeRecursively(); });
        return p;
    }();
    return *path;
}

// Scratch folder as program folder, silent messages; call from LLVMFuzzerInitialize.
inline void Setup() {
    qm::SetProgramDirForTesting(ScratchDir());
    qm::SetMessageHandler(std::make_unique<SilentMessages>());
}

// The text without the tag characters U+E0000..U+E007F: glibc's GBK converter drops them without an
// error, so a GBK save loses them (reported). Round-trip checks compare texts through this.
inline QString WithoutTags(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t cp = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            if (cp < 0xE0000 || cp > 0xE007F) out += QStringView(text).mid(i, 2);
            ++i;
            continue;
        }
        out += text.at(i);
    }
    return out;
}

inline QStringList WithoutTags(QStringList items) {
    for (QString& s : items) s = WithoutTags(s);
    return items;
}

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

inline QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace qmfuzz
