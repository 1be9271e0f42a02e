/*
 * Tests the printer and paper setup layer against the PDF printer that the PdfPrinterTest fixture
 * provides. It covers turning driver paper lists into JSON and back, finding papers by code or
 * entry text, and writing paper, orientation and copies into the device mode. It also covers
 * choosing a printer and paper from template settings and running a print job that is ended in
 * every case. ScriptedMessages records the messages the code shows, so tests can check that
 * fallbacks are announced and normal paths stay silent. Mode reads back the device mode of
 * whichever printer is current.
 */
#include "platform/Printers.h"
#include "print/PrinterSetup.h"
#include "print/TemplateModel.h"
#include "tests/common/PdfPrinterTest.h"
#include "tests/common/QText.h"
#include "tests/common/ScriptedMessages.h"
#include "tests/common/TempDir.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPrinter>
#include <gtest/gtest.h>

using qm::PrinterList;

namespace {

using qmtest::Q;

class PrinterSetupTest : public qmtest::PdfPrinterTest {
protected:
    qm::DevMode Mode() const {
        qm::DevMode m;
        PrinterList::Instance().GetDevMode(PrinterList::Instance().PrinterIndex(), m);
        return m;
    }
    qmtest::ScriptedMessages msgs;
};

// Builds driver paper capabilities from three parallel lists; the tests vary the list lengths to
// provoke the error.
qm::PaperCaps Caps(std::vector<int> codes, QStringList names, std::vector<std::pair<int, int>> sizes) {
    qm::PaperCaps c;
    c.Codes = std::move(codes);
    c.Names = std::move(names);
    c.Sizes = std::move(sizes);
    return c;
}

} // namespace

TEST(PaperList, JsonWritesKeysInListOrderAndRoundTrips) {
    const QJsonArray papers = qm::PaperCapsToJson(
        Caps({9, 300}, {QStringLiteral("A4"), QStringLiteral("票据 \"10×20\"")}, {{2100, 2970}, {1000, 2000}}));
    const QByteArray text = qm::PaperListToJson(papers);
    // Keys come out in a fixed order (name, width, height, then code) with no spaces between
    // items.
    EXPECT_EQ(text.left(70), QByteArray(R"([{"PaperName":"A4","PaperSizeX":2100,"PaperSizeY":2970,"PaperSize":9},)"));
    const QJsonArray back = QJsonDocument::fromJson(text).array();
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back, papers);
    // Embedded quotes are escaped, so the name survives the round trip.
    EXPECT_EQ(back[1].toObject().value(QStringLiteral("PaperName")).toString(), QStringLiteral("票据 \"10×20\""));
    EXPECT_EQ(qm::PaperListToJson(QJsonArray()), QByteArray("[]"));
}

TEST(PaperList, UnequalDriverListsRaiseThePaperError) {
    // In each case the code, name and size lists differ in length, which must raise the paper
    // error.
    const qm::PaperCaps bad[] = {
        Caps({9, 8}, {QStringLiteral("A4")}, {{2100, 2970}, {2970, 4200}}),
        Caps({9}, {QStringLiteral("A4")}, {}),
        Caps({}, {QStringLiteral("A4")}, {}),
    };
    for (const auto& c : bad) {
        try {
            qm::PaperCapsToJson(c);
            ADD_FAILURE() << "no error";
        } catch (const EPrinterPaperError& e) {
            // The error carries the same message as a QString and as UTF-8 from what().
            EXPECT_EQ(e.Message(), QStringLiteral("读取打印机纸张信息错误"));
            EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("读取打印机纸张信息错误"));
        }
    }
}

TEST(PaperList, LookupTakesTheLastEntryWithTheCode) {
    const QJsonArray papers =
        qm::PaperCapsToJson(Caps({9, 300, 9}, {QStringLiteral("A4"), QStringLiteral("X"), QStringLiteral("A4 大")},
                                 {{2100, 2970}, {1, 2}, {2110, 2980}}));
    TPaperInfo info;
    // Code 9 appears twice, and the later entry wins.
    ASSERT_TRUE(qm::FindPaperInList(papers, 9, info));
    EXPECT_EQ(info, (TPaperInfo{9, QStringLiteral("A4 大"), 2110, 2980}));
    const TPaperInfo before = info;
    EXPECT_FALSE(qm::FindPaperInList(papers, 8, info));
    // A failed lookup leaves the output as it was.
    EXPECT_EQ(info, before);
}

TEST(PaperList, EntryTextGivesItsCode) {
    const std::pair<const char*, int> cases[] = {
        {"256-自定义", 256}, {"8-A3", 8}, {" 70 -A6", 70}, {"abc-x", 9}, {"-5-x", 9}, {"", 9}, {"12", 12},
    };
    for (const auto& [text, code] : cases) EXPECT_EQ(qm::PaperCodeFromEntry(QString::fromUtf8(text)), code) << text;
    EXPECT_EQ(qm::PaperEntryText(TPaperInfo{9, QStringLiteral("A4"), 2100, 2970}), QStringLiteral("9-A4"));
}

TEST_F(PrinterSetupTest, PapersOfAPrinterMakeItCurrent) {
    PrinterList& list = PrinterList::Instance();
    // Asking for a printer's papers also makes that printer current.
    const QJsonArray papers = GetPrinterPapers(pdf);
    EXPECT_EQ(list.PrinterIndex(), pdf);
    TPaperInfo a4;
    ASSERT_TRUE(qm::FindPaperInList(papers, 9, a4));
    EXPECT_EQ(a4, (TPaperInfo{9, QStringLiteral("A4"), 2100, 2970}));
    // -1 means the current printer, and an index past the end gives an empty list.
    EXPECT_EQ(GetPrinterPapers(-1), papers);
    EXPECT_TRUE(GetPrinterPapers(list.Count()).isEmpty());
}

TEST_F(PrinterSetupTest, UnknownPaperCodeFallsBackToTheDefaultPaperWithAMessage) {
    TPaperInfo info;
    EXPECT_TRUE(FindPaperBySize(8, info));
    EXPECT_EQ(info, (TPaperInfo{8, QStringLiteral("A3"), 2970, 4200}));
    EXPECT_TRUE(msgs.Empty());

    // An unknown code returns false but still fills in A4, and shows exactly one warning that
    // names the code.
    EXPECT_FALSE(FindPaperBySize(31999, info));
    EXPECT_EQ(info, (TPaperInfo{9, QStringLiteral("A4"), 2100, 2970}));
    ASSERT_EQ(msgs.All().size(), 1u);
    EXPECT_EQ(msgs.Last().kind, qmtest::Shown::Warning);
    EXPECT_TRUE(msgs.Last().text.contains(QStringLiteral("31999")));
    EXPECT_EQ(msgs.Last().caption, QStringLiteral("Kelvanor"));
}

TEST_F(PrinterSetupTest, DeviceModeTakesPaperOrientationAndCopies) {
    // The arguments are printer index, orientation, copies and paper. Orientation 2 comes out as
    // landscape in the configured QPrinter.
    SetPrinterPaper(pdf, 2, 3, TPaperInfo{8, QStringLiteral("A3"), 2970, 4200});
    EXPECT_EQ(GetPrinterPaperSize(), 8);
    QPrinter printer;
    ASSERT_TRUE(PrinterList::Instance().ConfigureQPrinter(pdf, printer));
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(printer.copyCount(), 3);
    EXPECT_EQ(printer.pageLayout().pageSize().windowsId(), 8);

    // Resetting gives A4, one copy and orientation 1, with no message.
    ResetPrinterDevMode();
    EXPECT_EQ(GetPrinterPaperSize(), 9);
    EXPECT_EQ(Mode().Copies, 1);
    EXPECT_EQ(Mode().Orientation, 1);
    EXPECT_TRUE(msgs.Empty());

    // No paper at all would be a 0 x 0 page.
    SetPrinterPaper(pdf, 1, 1, TPaperInfo{});
    // The empty paper is replaced by A4, and one message is shown.
    EXPECT_EQ(GetPrinterPaperSize(), 9);
    EXPECT_EQ(Mode().PaperWidth, 2100);
    EXPECT_EQ(msgs.All().size(), 1u);

    // A printer index outside the list changes nothing.
    SetPrinterPaper(PrinterList::Instance().Count(), 2, 5, TPaperInfo{8, QStringLiteral("A3"), 2970, 4200});
    EXPECT_EQ(Mode().Copies, 1);
}

TEST_F(PrinterSetupTest, TemplateSettingsSelectPrinterPaperAndOrientation) {
    struct Case {
        int paperSize;
        QString other;
        int feed, copies;
        int expectCode, expectOrientation;
        size_t messages;
    };
    // PaperSize 0 and 2 give A4 on this printer, and 1 gives A3. Size 3 reads the code from the
    // other-paper entry, where "A6" silently gives A4 while a code not in the list or an empty
    // entry gives A4 with a message. Feed direction 1 gives orientation 2, and the unknown size 7
    // falls back with a message.
    const Case cases[] = {
        {0, {}, 0, 1, 9, 1, 0},
        {1, {}, 1, 2, 8, 2, 0},
        {2, {}, 0, 1, 9, 1, 0}, // the printer's own paper
        {3, QStringLiteral("70-A6"), 1, 1, 70, 2, 0},
        {3, QStringLiteral("A6"), 0, 1, 9, 1, 0},         // no number before "-": A4
        {3, QStringLiteral("30000-gone"), 0, 1, 9, 1, 1}, // not in the list: default, said
        {3, QString(), 0, 1, 9, 1, 1},                    // nothing chosen: default, said
        {7, {}, 0, 1, 9, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paperSize);
        SCOPED_TRACE(c.other.toStdString());
        msgs.Clear();
        TemplatePrintSettings s;
        s.PrinterName = qm::kPdfPrinterName;
        s.PaperSize = c.paperSize;
        s.OtherPaper = c.other;
        s.FeedDirection = c.feed;
        TPaperInfo used;
        // The paper actually used is reported back through the optional pointer, and it must have
        // a real width.
        ASSERT_TRUE(qm::SetupTemplatePrinter(s, c.copies, &used));
        EXPECT_EQ(PrinterList::Instance().PrinterIndex(), pdf);
        EXPECT_EQ(used.PaperSize, c.expectCode);
        EXPECT_GT(used.PaperSizeX, 0);
        EXPECT_EQ(Mode().PaperSize, c.expectCode);
        EXPECT_EQ(Mode().Orientation, c.expectOrientation);
        EXPECT_EQ(Mode().Copies, c.copies);
        EXPECT_EQ(msgs.All().size(), c.messages);
    }
}

TEST_F(PrinterSetupTest, MissingPrinterFallsBackToTheDefaultWithAMessage) {
    TemplatePrintSettings s;
    s.PrinterName = QStringLiteral("早已卸载的打印机");
    // A printer that is not installed is replaced by the default printer, and the message names
    // the missing one.
    ASSERT_TRUE(qm::SetupTemplatePrinter(s, 1));
    EXPECT_EQ(PrinterList::Instance().PrinterIndex(), PrinterList::Instance().DefaultIndex());
    ASSERT_EQ(msgs.All().size(), 1u);
    EXPECT_TRUE(msgs.Last().text.contains(QStringLiteral("早已卸载的打印机")));

    // A template without a printer name simply uses the default one.
    msgs.Clear();
    s.PrinterName.clear();
    ASSERT_TRUE(qm::SetupTemplatePrinter(s, 1));
    EXPECT_TRUE(msgs.Empty());
}

TEST_F(PrinterSetupTest, JobIsEndedWhateverTheDrawingDoes) {
    QString error;
    // A callback that draws and succeeds leaves a non-empty PDF and no error.
    EXPECT_TRUE(qm::RunPrintJob(
        QStringLiteral("ok"),
        [](qm::PrintJob& job) {
            job.Painter()->drawText(10, 10, QStringLiteral("一"));
            return job.NewPage();
        },
        &error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_GT(QFileInfo(Q(dir.path() / "ok.pdf")).size(), 0);

    EXPECT_FALSE(qm::RunPrintJob(
        QStringLiteral("failed"), [](qm::PrintJob&) { return false; }, &error));
    EXPECT_TRUE(QFileInfo::exists(Q(dir.path() / "failed.pdf")));

    EXPECT_THROW(
        qm::RunPrintJob(QStringLiteral("thrown"), [](qm::PrintJob&) -> bool { throw std::runtime_error("x"); }),
        std::runtime_error);
    EXPECT_TRUE(QFileInfo::exists(Q(dir.path() / "thrown.pdf")));

    int calls = 0;
    dir.write("plain", "x");
    // A parent that is a plain file makes the output path unusable: the job never starts, the
    // callback is never called, and an error is reported.
    qm::SetPdfOutputPath(Q(dir.path() / "plain" / "x.pdf"));
    EXPECT_FALSE(qm::RunPrintJob(
        QStringLiteral("x"), [&](qm::PrintJob&) { return ++calls > 0; }, &error));
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(error.isEmpty());
}
