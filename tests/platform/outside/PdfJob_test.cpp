// The built-in PDF printer's files as an outside reader (pdfinfo) sees them: paper size,
// orientation and page count follow the printer's device mode.
#include "platform/Printers.h"
#include "tests/common/TempDir.h"

#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using qm::PrinterList;

namespace {

struct PdfFacts {
    int pages = 0;
    double width = 0, height = 0;  // points, first page
};

PdfFacts ReadPdfInfo(const QString& file) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {file});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    PdfFacts f;
    const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out);
    if (pages.hasMatch()) f.pages = pages.captured(1).toInt();
    const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(out);
    if (size.hasMatch()) {
        f.width = size.captured(1).toDouble();
        f.height = size.captured(2).toDouble();
    }
    return f;
}

double Points(int tenthMM) { return tenthMM / 254.0 * 72.0; }

} // namespace

TEST(PdfPrinterOutside, FileHasThePaperOrientationAndPagesOfTheDeviceMode) {
    qmtest::TempDir dir;
    PrinterList& list = PrinterList::Instance();
    const int pdf = list.IndexOf(qm::kPdfPrinterName);
    ASSERT_GE(pdf, 0);
    ASSERT_TRUE(list.SetPrinterIndex(pdf));

    struct Case {
        const char* title;
        int code, width, length, orientation, pages;
        int expectW, expectH;  // 0.1 mm as the reader should see the page
    };
    const Case cases[] = {
        {"a4-portrait", 9, 2100, 2970, 1, 1, 2100, 2970},
        {"a3-landscape", 8, 2970, 4200, 2, 3, 4200, 2970},
        {"custom", qm::kUserPaperCode, 2300, 1000, 1, 2, 2300, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        qm::DevMode mode;
        mode.PaperSize = c.code;
        mode.PaperWidth = c.width;
        mode.PaperLength = c.length;
        mode.Orientation = c.orientation;
        ASSERT_TRUE(list.SetDevMode(pdf, mode));
        const QString file = QString::fromStdString((dir.path() / c.title).string()) + QStringLiteral(".pdf");
        qm::SetPdfOutputPath(file);

        qm::PrintJob job;
        ASSERT_TRUE(job.Begin(QString::fromLatin1(c.title))) << job.LastError().toStdString();
        for (int page = 1; page <= c.pages; ++page) {
            if (page > 1) {
                ASSERT_TRUE(job.NewPage());
            }
            job.Painter()->drawText(200, 200, QStringLiteral("第%1页").arg(page));
        }
        ASSERT_TRUE(job.End()) << job.LastError().toStdString();

        const PdfFacts f = ReadPdfInfo(file);
        EXPECT_EQ(f.pages, c.pages);
        EXPECT_NEAR(f.width, Points(c.expectW), 1.0);
        EXPECT_NEAR(f.height, Points(c.expectH), 1.0);
    }
    qm::SetPdfOutputPath(QString());
    list.ResetDevMode(pdf);
}
