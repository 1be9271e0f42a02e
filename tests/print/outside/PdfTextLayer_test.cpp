// Text printed through the built-in PDF printer reads back from the PDF's text layer as the
// characters that were printed: pdftotext with no normalisation must not find radical code points.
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

TEST(PdfTextLayer, PdftotextReadsThePrintedCharacters) {
    qmtest::TempDir dir;
    qmtest::ScriptedMessages msgs;
    const QString pdf = QString::fromStdString((dir.path() / "text.pdf").string());
    qm::SetPdfOutputPath(pdf);
    TTemplatePrintSettings settings;
    settings.PrinterName = qm::kPdfPrinterName;
    settings.FeedDirection = 1;
    ASSERT_TRUE(qm::SetupTemplatePrinter(settings, 1));
    // Ideographs whose glyph the CJK faces share with a radical, in both faces the templates use.
    const QStringList lines = {QStringLiteral("角示行金支票"), QStringLiteral("壹万贰仟叁佰元整"),
                               QStringLiteral("用途：货款，附加信息（角）")};
    QString error;
    ASSERT_TRUE(qm::RunPrintJob(QStringLiteral("text"), [&](qm::PrintJob& job) {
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
    }, &error)) << error.toStdString();
    qm::SetPdfOutputPath(QString());

    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const QString& line : lines) EXPECT_EQ(text.count(line), 2) << line.toStdString() << "\n" << text.toStdString();
    for (QChar c : text) EXPECT_FALSE(c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF) << int(c.unicode());
}

} // namespace
