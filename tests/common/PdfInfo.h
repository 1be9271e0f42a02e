#pragma once
// A PDF's title, first page size and page count as pdfinfo reads them, and the page count and
// first page size straight from the file's bytes.
#include "tests/common/Outside.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>

namespace qmtest {

struct PdfInfo {
    bool finished = false; // pdfinfo ran to its end
    int exitCode = -1;
    QString errors; // what pdfinfo wrote to standard error
    QString title;
    double width = 0, height = 0; // points, first page
    int pages = 0, rotation = -1;
};

inline PdfInfo ReadPdfInfo(const QString& file) {
    const RunResult r = Run({"pdfinfo", file.toStdString()}, 60);
    PdfInfo info;
    info.finished = !r.timedOut;
    info.exitCode = r.exitCode;
    info.errors = QString::fromStdString(r.error);
    if (!info.finished || info.exitCode != 0) return info;
    const QString out = QString::fromStdString(r.output);
    auto field = [&](const char* re) {
        return QRegularExpression(QString::fromUtf8(re), QRegularExpression::MultilineOption).match(out);
    };
    info.title = field(R"(^Title:\s+(.*)$)").captured(1).trimmed();
    const auto size = field(R"(^Page size:\s+([\d.]+) x ([\d.]+) pts)");
    info.width = size.captured(1).toDouble();
    info.height = size.captured(2).toDouble();
    info.pages = field(R"(^Pages:\s+(\d+))").captured(1).toInt();
    const auto rot = field(R"(^Page rot:\s+(\d+))");
    if (rot.hasMatch()) info.rotation = rot.captured(1).toInt();
    return info;
}

// The built-in printer writes plain page objects, so the bytes alone tell the pages and the first
// MediaBox; pages is -1 when the file cannot be read.
struct RawPdf {
    int pages = -1;
    double width = 0, height = 0; // points
};

inline RawPdf ReadRawPdf(const QString& path) {
    QFile f(path);
    RawPdf pdf;
    if (!f.open(QIODevice::ReadOnly)) return pdf;
    const QString text = QString::fromLatin1(f.readAll());
    pdf.pages = static_cast<int>(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?![s\\w])"))));
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("/MediaBox\\s*\\[\\s*0\\s+0\\s+([\\d.]+)\\s+([\\d.]+)")).match(text);
    if (m.hasMatch()) {
        pdf.width = m.captured(1).toDouble();
        pdf.height = m.captured(2).toDouble();
    }
    return pdf;
}

// 0.1 mm in PDF points.
inline double Points(int tenthMM) { return tenthMM / 254.0 * 72.0; }

} // namespace qmtest
