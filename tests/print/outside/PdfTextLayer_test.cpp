// Text printed through the built-in PDF printer reads back from the PDF's text layer as the
// characters that were printed: pdftotext with no normalisation must not find radical code points
// nor lose the digits of a bill number.
#include "platform/Printers.h"
#include "print/PrinterSetup.h"
#include "print/QtCanvas.h"
#include "print/TemplateModel.h"
#include "tests/common/ScriptedMessages.h"
#include "tests/common/TempDir.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Prints lines in both faces the templates use through the built-in PDF printer; returns the PDF.
QString PrintLines(const qmtest::TempDir& dir, const QStringList& lines) {
    const QString pdf = QString::fromStdString((dir.path() / "text.pdf").string());
    qm::SetPdfOutputPath(pdf);
    TemplatePrintSettings settings;
    settings.PrinterName = qm::kPdfPrinterName;
    settings.FeedDirection = 1;
    EXPECT_TRUE(qm::SetupTemplatePrinter(settings, 1));
    QString error;
    EXPECT_TRUE(qm::RunPrintJob(
        QStringLiteral("text"),
        [&](qm::PrintJob& job) {
            qm::QtCanvas canvas(*job.Painter());
            int y = 100;
            for (const char* face : {"黑体", "宋体"}) {
                canvas.SetFont(qm::CanvasFont{QString::fromUtf8(face), 14});
                for (const QString& line : lines) {
                    canvas.TextOut(200, y, line);
                    y += 150;
                }
            }
            return true;
        },
        &error))
        << error.toStdString();
    qm::SetPdfOutputPath(QString());
    return pdf;
}

QString Pdftotext(const QString& pdf, const QStringList& options = {}) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            options + QStringList{QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(PdfTextLayer, PdftotextReadsThePrintedCharacters) {
    qmtest::TempDir dir;
    qmtest::ScriptedMessages msgs;
    // Ideographs whose glyph the CJK faces share with a radical.
    const QStringList lines = {QStringLiteral("角示行金支票"), QStringLiteral("壹万贰仟叁佰元整"),
                               QStringLiteral("用途：货款，附加信息（角）")};
    const QString text = Pdftotext(PrintLines(dir, lines));
    for (const QString& line : lines)
        EXPECT_EQ(text.count(line), 2) << line.toStdString() << "\n" << text.toStdString();
    for (QChar c : text) EXPECT_FALSE(c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF) << int(c.unicode());
}

// Bill numbers mix Latin letters, digits and ideographs; shaped, the CJK faces draw digits with
// glyphs no code point maps to, which the text layer then dropped.
TEST(PdfTextLayer, PdftotextReadsLettersAndDigitsOfBillNumbers) {
    qmtest::TempDir dir;
    qmtest::ScriptedMessages msgs;
    const QStringList lines = {QStringLiteral("DH0001"), QStringLiteral("票据No.12AB"), QStringLiteral("0123456789")};
    const QString pdf = PrintLines(dir, lines);
    const QString text = Pdftotext(pdf);
    for (const QString& line : lines)
        EXPECT_EQ(text.count(line), 2) << line.toStdString() << "\n" << text.toStdString();
    // The word boxes name the same words.
    const QString boxes = Pdftotext(pdf, {QStringLiteral("-bbox")});
    for (const QString& line : lines)
        EXPECT_EQ(boxes.count(QLatin1Char('>') + line + QLatin1String("</word>")), 2) << line.toStdString() << "\n"
                                                                                      << boxes.toStdString();
}

} // namespace
