// The built-in PDF printer's files as an outside reader (pdfinfo) sees them: paper size,
// orientation and page count follow the printer's device mode.
#include "platform/Printers.h"
#include "tests/common/Outside.h"
#include "tests/common/PdfInfo.h"
#include "tests/common/PdfPrinterTest.h"

#include <QPainter>
#include <gtest/gtest.h>

using qm::PrinterList;

using qmtest::Points;
using PdfPrinterOutside = qmtest::PdfPrinterTest;

TEST_F(PdfPrinterOutside, FileHasThePaperOrientationAndPagesOfTheDeviceMode) {
    QM_NEED_READERS(qmtest::Reader::Pdfinfo);
    PrinterList& list = PrinterList::Instance();

    // Each case is one device mode: a paper code, width and length in 0.1 mm, an orientation of 1
    // or 2 and a page count.
    struct Case {
        const char* title;
        int code, width, length, orientation, pages;
        int expectW, expectH; // 0.1 mm as the reader should see the page
    };
    // For the landscape A3 case, width and length are expected swapped, so the reader sees 4200 by
    // 2970.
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
        // Each case sets its own output path named after its title, before the job begins, so the
        // cases never overwrite each other's file.
        qm::SetPdfOutputPath(file);

        qm::PrintJob job;
        ASSERT_TRUE(job.Begin(QString::fromLatin1(c.title))) << job.LastError().toStdString();
        for (int page = 1; page <= c.pages; ++page) {
            // Begin already opens the first page, so only later pages call NewPage.
            if (page > 1) {
                ASSERT_TRUE(job.NewPage());
            }
            job.Painter()->drawText(200, 200, QStringLiteral("第%1页").arg(page));
        }
        ASSERT_TRUE(job.End()) << job.LastError().toStdString();

        const qmtest::PdfInfo f = qmtest::ReadPdfInfo(file);
        EXPECT_TRUE(f.finished);
        EXPECT_EQ(f.exitCode, 0) << f.errors.toStdString();
        EXPECT_EQ(f.pages, c.pages);
        // Points converts 0.1 mm into PDF points; for example 2100 becomes 210 / 25.4 * 72 ≈
        // 595.3. The one-point tolerance absorbs the rounding.
        EXPECT_NEAR(f.width, Points(c.expectW), 1.0);
        EXPECT_NEAR(f.height, Points(c.expectH), 1.0);
    }
}
