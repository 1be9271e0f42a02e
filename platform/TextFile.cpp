#include "platform/TextFile.h"

#include "platform/Gbk.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace qm {

namespace {
void SetError(QString* error, const QString& text) {
    if (error) *error = text;
}
} // namespace

bool ReadFileBytes(const QString& path, QByteArray& bytes, QString* error) {
    bytes.clear();
    QFile f(path);
    if (!QFileInfo(path).isFile()) {
        SetError(error, QStringLiteral("文件不存在：%1").arg(path));
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        SetError(error, QStringLiteral("无法打开文件 %1：%2").arg(path, f.errorString()));
        return false;
    }
    bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        SetError(error, QStringLiteral("读取文件 %1 出错：%2").arg(path, f.errorString()));
        bytes.clear();
        return false;
    }
    return true;
}

bool WriteFileAtomic(const QString& path, const QByteArray& bytes, QString* error) {
    // QSaveFile writes a temporary file in the target's folder and renames it over the target on
    // commit; on any failure the target is left as it was. Unbuffered: an error of the buffer's
    // flush inside commit() goes unnoticed there, and a cut-short file would replace the target.
    QSaveFile f(path);
    f.setDirectWriteFallback(false);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        SetError(error, QStringLiteral("无法写入文件 %1：%2").arg(path, f.errorString()));
        return false;
    }
    if (f.write(bytes) != bytes.size()) {
        SetError(error, QStringLiteral("写入文件 %1 出错：%2").arg(path, f.errorString()));
        f.cancelWriting();
        return false;
    }
    // commit() ignores a failed sync; some file systems report a lack of space only there.
    if (::fsync(f.handle()) != 0 && errno != EINVAL) {
        SetError(error, QStringLiteral("写入文件 %1 出错：%2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        SetError(error, QStringLiteral("保存文件 %1 出错：%2").arg(path, f.errorString()));
        return false;
    }
    return true;
}

QStringList SplitGbkLines(const QByteArray& bytes) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes.at(i);
        if (c == '\r' || c == '\n') {
            lines.append(FromGbk(bytes.mid(start, i - start)));
            if (c == '\r' && i + 1 < n && bytes.at(i + 1) == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < n) lines.append(FromGbk(bytes.mid(start)));
    return lines;
}

QByteArray GbkLinesBytes(const QStringList& lines) {
    QByteArray out;
    for (const QString& line : lines) {
        out += ToGbk(line);
        out += "\r\n";
    }
    return out;
}

bool ReadGbkLines(const QString& path, QStringList& lines, QString* error) {
    lines.clear();
    QByteArray bytes;
    if (!ReadFileBytes(path, bytes, error)) return false;
    lines = SplitGbkLines(bytes);
    return true;
}

bool WriteGbkLines(const QString& path, const QStringList& lines, QString* error) {
    return WriteFileAtomic(path, GbkLinesBytes(lines), error);
}

} // namespace qm
