// The print road end to end through the built-in PDF printer, with pages that hold their values in
// plain structs the way the main window's pages hand them over.
#include "mainwindow/AmountChecks.h"
#include "mainwindow/PrintDispatch.h"

#include "mainwindow/BatchFiles.h"
#include "mainwindow/PageBuilders.h"
#include "mainwindow/PrintPages.h"
#include "platform/CommaText.h"
#include "platform/Folders.h"
#include "platform/Gbk.h"
#include "platform/Printers.h"
#include "print/RecordingCanvas.h"
#include "print/ShareU.h"
#include "print/TemplateFieldTable.h"
#include "print/TemplateModel.h"
#include "tests/common/HeldPrintPage.h"
#include "tests/common/PdfInfo.h"
#include "tests/common/QText.h"
#include "tests/common/ScriptedMessages.h"
#include "tests/common/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using qmtest::Q;

// Every template built here prints to the PDF printer on A4 landscape, so each job is a file in
// the fixture's pdf folder. Categories used below: 0 cheque, 2 endorsement, 3 deposit slip.
TemplateModel PdfTemplate(int category, const QString& name) {
    TemplateModel m;
    m.Name = name;
    m.Category = category;
    m.Rows = qm::BuiltinFieldRows(category);
    m.Print.PrinterName = qm::kPdfPrinterName;
    m.Print.PaperSize = 0;     // A4
    m.Print.FeedDirection = 1; // landscape
    return m;
}

// The cheque page as the main window plugs it in: its print side over the page's values.
class PluggedCheque : public qm::ChkPrintPage {
public:
    // 0012 is the number each cheque test expects on paper, in record field 7 and in the PDF name;
    // the payee is absent from the cleared party table, so one print merges one new unit.
    PluggedCheque() : model(PdfTemplate(0, QStringLiteral("工行支票"))) {
        v.Date = QStringLiteral("2024-03-09");
        v.Payee = QStringLiteral("新收款人");
        v.Amount = QStringLiteral("100.00");
        v.Usage = QStringLiteral("货款");
        v.BillNo = QStringLiteral("0012");
    }
    // Dispatch reads Current once at the press; tests that change v from ProcessEvents rely on
    // that single read.
    ChkValues Current() const override { return v; }
    // A batch loads a row onto the page through Show; loaded keeps each payee shown, and an empty
    // one marks the page cleared when a run ends.
    void Show(const ChkValues& n) override {
        v = n;
        loaded.append(v.Payee);
    }
    QString TemplateName() const override { return model.Name; }
    const TemplateModel& PrepareTemplate() override { return model; }
    void SetBillNumber(const QString& n) override { v.BillNo = n; }
    // Each saved number is kept, and returning true reports the save as done.
    bool SaveBillNumber() override {
        saved.append(v.BillNo);
        return true;
    }
    void FormCommitted(const PrintedFormRecord&, const CommitResult&) override { ++committed; }
    void ShowPreview() override { ++previews; }
    void SetBusy(bool on) override { busyCalls.append(on); }
    void BatchEnded() override { ++ended; }
    // Forms drawn on a RecordingCanvas are a check pass, not printer output, so only the others
    // count in drawn and drawnAmounts. throwOnDraw throws after counting, which makes the job fail
    // while drawing.
    void DrawValues(qm::Canvas& c, bool toPrinter, const TemplateModel& m, const ChkValues& form) override {
        if (!dynamic_cast<qm::RecordingCanvas*>(&c)) {
            ++drawn; // forms for the printer, not the paper check
            drawnAmounts.append(form.Amount);
        }
        if (throwOnDraw) throw std::runtime_error("drawing failed");
        qm::ChkPrintPage::DrawValues(c, toPrinter, m, form);
    }

    TemplateModel model;
    ChkValues v;
    QStringList saved, loaded, drawnAmounts;
    QList<bool> busyCalls;
    int drawn = 0, previews = 0, ended = 0, committed = 0;
    bool throwOnDraw = false;
};

// With Copies at 3 the slip is expected to reach the printer as a copy count in its device mode,
// not as extra pages, and A9 steps to A10.
class DepositPage : public qm::JzdPrintPage {
public:
    DepositPage() : model(PdfTemplate(3, QStringLiteral("进账单"))) {
        v.Date = QStringLiteral("2024-03-09");
        v.LeftName = QStringLiteral("左");
        v.RightName = QStringLiteral("右");
        v.Amount = QStringLiteral("5.00");
        v.BillNo = QStringLiteral("A9");
        v.Copies = 3;
    }
    JzdValues Current() const override { return v; }
    QString TemplateName() const override { return model.Name; }
    const TemplateModel& PrepareTemplate() override { return model; }
    void SetBillNumber(const QString& n) override { v.BillNo = n; }

    TemplateModel model;
    JzdValues v;
};

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without this the fixed form dates could raise an extra question and upset the scripted
        // answers; TearDown turns it back on.
        qm::SetFarDateQuestionForTesting(false); // the forms carry fixed dates
        qm::SetProgramDirForTesting(Q(dir.path()) + QStringLiteral("/"));
        QDir(Q(dir.path())).mkpath(QStringLiteral("pdf"));
        QDir(Q(dir.path())).mkpath(QStringLiteral("批打数据"));
        // Output is a folder path with a trailing slash; a job writes template_number.pdf inside
        // it, or just the template name when the page has no number.
        qm::SetPdfOutputPath(Q(dir.path() / "pdf") + QStringLiteral("/"));
        // The party, usage and more-info lists are process globals; clearing them lets tests count
        // merges from zero.
        KhdwList.clear();
        UsageList.clear();
        MoreInfoList.clear();
        MinFontSize = 6;
        // With direct printing on, Press prints at once; with it off, Press only opens the
        // preview.
        IsDirectPrint = true;
        PrintedTskRows.clear();
        // Dispatch calls ProcessEvents while a job runs; tests swap this no-op for code that acts
        // as a user or changes files mid-job.
        dispatch.ProcessEvents = [] {};
    }
    void TearDown() override {
        qm::SetFarDateQuestionForTesting(true);
        qm::SetPdfOutputPath(QString());
        qm::SetProgramDirForTesting(QString());
        // The printer list is a shared instance; the deposit slip test leaves 3 copies on the PDF
        // printer, and resetting its device mode keeps later jobs at one copy.
        const int pdf = qm::PrinterList::Instance().IndexOf(qm::kPdfPrinterName);
        qm::PrinterList::Instance().ResetDevMode(pdf);
        IsDirectPrint = false;
    }
    // Records go to a file per template and year; tests read this year's file because Press writes
    // with today's date.
    QString RecordPath(const QString& name) const { return PrintRecordFileName(name, QDate::currentDate().year()); }
    QStringList Records(const QString& name) const {
        QFile f(RecordPath(name));
        if (!f.open(QIODevice::ReadOnly)) return {};
        // Record files are GBK text with CRLF line ends; SkipEmptyParts drops the empty piece
        // after the last line end.
        return qm::FromGbk(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    QStringList Pdfs() const { return QDir(Q(dir.path() / "pdf")).entryList(QDir::Files); }
    // Row i has payee i, account Ai, bank i and amount i*10 in fields 1, 2, 3 and 4; row 2, for
    // example, is paid 20, drawn as 20.00. The file goes under the cheque template's batch name.
    QString WriteBatch(int rows) {
        QList<QStringList> r;
        for (int i = 1; i <= rows; ++i)
            r.append({QStringLiteral("2024-03-09"), QStringLiteral("收款人%1").arg(i), QStringLiteral("A%1").arg(i),
                      QStringLiteral("银行%1").arg(i), QString::number(i * 10), QStringLiteral("用途"), QString(),
                      QString()});
        const QString path = qm::TskFileName(QStringLiteral("工行支票"));
        EXPECT_TRUE(qm::SaveTskRows(path, r));
        return path;
    }

    qmtest::TempDir dir;
    qmtest::ScriptedMessages msgs;
    qm::PrintDispatch dispatch;
};

TEST_F(DispatchTest, DirectPrintOfOneChequeGivesOnePageOneRecordAndTheNextNumber) {
    PluggedCheque page;
    // LastError is streamed so a failed press shows its reason in the test output.
    ASSERT_EQ(dispatch.Press(page), qm::PrintDispatch::Outcome::Printed) << dispatch.LastError().toStdString();
    EXPECT_EQ(Pdfs(), QStringList{QStringLiteral("工行支票_0012.pdf")}); // template name _ number
    const qmtest::RawPdf pdf = qmtest::ReadRawPdf(Q(dir.path() / "pdf" / "工行支票_0012.pdf"));
    EXPECT_EQ(pdf.pages, 1);
    // A4 landscape in PDF points: 297 mm and 210 mm at 72/25.4 points per mm give about 841.9 by
    // 595.3.
    EXPECT_NEAR(pdf.width, 841.9, 1.0); // A4 landscape
    EXPECT_NEAR(pdf.height, 595.3, 1.0);

    const QStringList records = Records(QStringLiteral("工行支票"));
    ASSERT_EQ(records.size(), 1);
    const QStringList f = qm::CommaTextSplit(records[0]);
    // Field 7 holds the number printed and field 14 the payee.
    ASSERT_EQ(f.size(), 23); // with the stub payee, stub purpose and 行号
    EXPECT_EQ(f[7], QStringLiteral("0012"));
    EXPECT_EQ(f[14], QStringLiteral("新收款人"));
    // The page already holds the next number, and it has been saved once.
    EXPECT_EQ(page.v.BillNo, QStringLiteral("0013"));
    EXPECT_EQ(page.saved, QStringList{QStringLiteral("0013")});
    EXPECT_EQ(KhdwList.size(), 1); // the new payee merged
    // The page is set busy for the job and released after it.
    EXPECT_EQ(page.busyCalls, (QList<bool>{true, false}));
    EXPECT_TRUE(msgs.Empty());
}

TEST_F(DispatchTest, WithoutDirectPrintingThePressOpensThePreviewOnly) {
    IsDirectPrint = false;
    PluggedCheque page;
    EXPECT_EQ(dispatch.Press(page), qm::PrintDispatch::Outcome::Previewed);
    EXPECT_EQ(page.previews, 1);
    EXPECT_EQ(page.drawn, 0);
    EXPECT_TRUE(Pdfs().isEmpty());
    // The preview's own print button prints all the same.
    EXPECT_EQ(dispatch.PrintFromPreview(page), qm::PrintDispatch::Outcome::Printed);
    EXPECT_EQ(Records(QStringLiteral("工行支票")).size(), 1);
}

TEST_F(DispatchTest, DepositSlipCopiesGoToThePrinterWithOneRecord) {
    DepositPage page;
    ASSERT_EQ(dispatch.Press(page), qm::PrintDispatch::Outcome::Printed);
    qm::DevMode mode;
    qm::PrinterList& list = qm::PrinterList::Instance();
    ASSERT_TRUE(list.GetDevMode(list.IndexOf(qm::kPdfPrinterName), mode));
    // The copy count is read back from the PDF printer's device mode after the job.
    EXPECT_EQ(mode.Copies, 3);
    EXPECT_EQ(Records(QStringLiteral("进账单")).size(), 1);
    EXPECT_EQ(page.v.BillNo, QStringLiteral("A10"));
    EXPECT_EQ(Pdfs(), QStringList{QStringLiteral("进账单_A9.pdf")});
}

TEST_F(DispatchTest, BatchOfThreeRowsPrintsThreePagesAndAsksAboutTheRows) {
    // The same run is checked twice: answering yes to the final question deletes the batch file,
    // answering no leaves it byte for byte as written.
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        // Output from the previous pass is removed so counts and file names start fresh.
        for (const QString& f : Pdfs()) QFile::remove(Q(dir.path() / "pdf") + QLatin1Char('/') + f);
        QFile::remove(RecordPath(QStringLiteral("工行支票")));
        const QString path = WriteBatch(3);
        const std::string before = qmtest::TempDir::read(path.toStdString());
        PluggedCheque page;
        std::vector<int> progress;
        dispatch.Batch().OnProgress = [&](int value, int, int) { progress.push_back(value); };
        // Rows 1 to 3; the last argument makes the run automatic, printing every row on one press
        // (false, below, gives one row per press).
        ASSERT_TRUE(dispatch.Batch().StartFromFile(page, path, 1, 3, true));
        EXPECT_EQ(CurrentTskFileName, path);
        // The answer is scripted before the press because the question comes at the end of the
        // run.
        if (yes) msgs.AnswerYes();
        else msgs.AnswerNo();
        ASSERT_EQ(dispatch.Press(page), qm::PrintDispatch::Outcome::Printed);

        // The whole run is one job, one PDF named after its first number with three pages.
        EXPECT_EQ(qmtest::ReadRawPdf(Q(dir.path() / "pdf" / "工行支票_0012.pdf")).pages, 3);
        const QStringList records = Records(QStringLiteral("工行支票"));
        ASSERT_EQ(records.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const QStringList f = qm::CommaTextSplit(records[i]);
            // Numbers run 0012, 0013, 0014, so the page ends at 0015.
            EXPECT_EQ(f[7], QStringLiteral("00%1").arg(12 + i));     // consecutive numbers
            EXPECT_EQ(f[14], QStringLiteral("收款人%1").arg(i + 1)); // the row it says it prints
            EXPECT_EQ(f[15], QStringLiteral("A%1").arg(i + 1));      // payee account from the row
        }
        EXPECT_EQ(page.v.BillNo, QStringLiteral("0015"));
        // Progress reports each form's row value as it prints.
        EXPECT_EQ(progress, (std::vector<int>{1, 2, 3}));
        ASSERT_FALSE(msgs.Empty());
        EXPECT_EQ(msgs.Last().text, QStringLiteral("\r\n\r\n是否将已经打印过的批打数据删除？"));
        EXPECT_EQ(page.ended, 1);
        EXPECT_FALSE(dispatch.Batch().Active());
        EXPECT_TRUE(PrintedTskRows.isEmpty());
        if (yes) EXPECT_FALSE(QFile::exists(path));
        else EXPECT_EQ(qmtest::TempDir::read(path.toStdString()), before);
        msgs.Clear();
    }
}

TEST_F(DispatchTest, ManualContinuationPrintsOneRowPerPress) {
    const QString path = WriteBatch(3);
    PluggedCheque page;
    ASSERT_TRUE(dispatch.Batch().StartFromFile(page, path, 1, 3, false));
    // Row 4 is outside the run's range of 1 to 3 and is refused.
    EXPECT_FALSE(dispatch.Batch().SelectRow(4));
    ASSERT_TRUE(dispatch.Batch().SelectRow(2)); // the user steps the spin edit back and forth
    ASSERT_TRUE(dispatch.Batch().SelectRow(1));
    EXPECT_EQ(page.loaded, (QStringList{"收款人1", "收款人2", "收款人1"}));
    // Only row 1 is now on the page; resetting loaded makes the rows shown by the three presses
    // easy to compare.
    page.loaded = QStringList{QStringLiteral("收款人1")};
    // One yes is enough: the delete question comes once, after the last row.
    msgs.AnswerYes();
    for (int press = 1; press <= 3; ++press) {
        ASSERT_EQ(dispatch.Press(page), qm::PrintDispatch::Outcome::Printed);
        EXPECT_EQ(dispatch.LastPageCount(), 1);
        // The run stays active until the press that prints row 3.
        EXPECT_EQ(dispatch.Batch().Active(), press < 3) << press;
    }
    // The run that printed its last row ends by clearing it from the page, as a stopped run does.
    EXPECT_EQ(page.loaded, (QStringList{"收款人1", "收款人2", "收款人3", ""}));
    EXPECT_EQ(Pdfs().size(), 3); // one job per press
    EXPECT_EQ(Records(QStringLiteral("工行支票")).size(), 3);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(DispatchTest, StopDuringARunEndsItAfterTheCurrentFormAndKeepsUnprintedRows) {
    const QString path = WriteBatch(3);
    PluggedCheque page;
    // The run is automatic, yet Stop inside the job lets only the current form finish.
    ASSERT_TRUE(dispatch.Batch().StartFromFile(page, path, 1, 3, true));
    bool activeInside = false;
    dispatch.ProcessEvents = [&] {
        // Stopping inside the loop only marks the run; ending it and the delete question wait
        // until the job is over.
        dispatch.Stop(); // the batch button pressed while the job runs
        activeInside = dispatch.Batch().Active() && msgs.Empty();
    };
    msgs.AnswerYes();
    ASSERT_EQ(dispatch.Press(page), qm::PrintDispatch::Outcome::Printed);
    EXPECT_TRUE(activeInside); // nothing ended or asked from inside the loop
    EXPECT_EQ(page.drawn, 1);
    EXPECT_EQ(Records(QStringLiteral("工行支票")).size(), 1);
    EXPECT_FALSE(dispatch.Batch().Active());
    QList<QStringList> left;
    ASSERT_TRUE(qm::LoadTskRows(path, left));
    // Row 1, on paper, was removed from the file after the yes answer; rows 2 and 3 remain.
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left[0][1], QStringLiteral("收款人2"));
    // Row 2 waits in the file: it does not stay on the page to be printed by hand under a new number.
    EXPECT_TRUE(page.v.Payee.isEmpty());
    EXPECT_TRUE(page.v.Amount.isEmpty());
    // One form printed, so the number stepped once, from 0012 to 0013.
    EXPECT_EQ(page.v.BillNo, QStringLiteral("0013"));
}

// The page is read once, at the press: what is typed into it while an automatic run prints (the
// window runs between rows) shows there but never reaches a drawn form, its record or its number.
TEST_F(DispatchTest, KeysTypedDuringAnAutomaticRunNeverReachAPrintedForm) {
    const QString path = WriteBatch(3);
    PluggedCheque page;
    ASSERT_TRUE(dispatch.Batch().StartFromFile(page, path, 1, 3, true));
    // Each call overwrites the page as typed keys would; the drawn amounts, records and numbers
    // below still come from the rows and the number read at the press.
    dispatch.ProcessEvents = [&] {
        page.v.Amount = QStringLiteral("99999.00");
        page.v.Payee = QStringLiteral("敲进来的");
        page.v.Usage = QStringLiteral("改过");
        page.v.BillNo = QStringLiteral("7777");
    };
    msgs.AnswerYes();
    ASSERT_EQ(dispatch.Press(page), qm::PrintDispatch::Outcome::Printed);
    EXPECT_EQ(page.drawnAmounts, (QStringList{"10.00", "20.00", "30.00"}));
    const QStringList records = Records(QStringLiteral("工行支票"));
    ASSERT_EQ(records.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QStringList f = qm::CommaTextSplit(records[i]);
        EXPECT_EQ(f[7], QStringLiteral("00%1").arg(12 + i));
        EXPECT_EQ(f[14], QStringLiteral("收款人%1").arg(i + 1));
        EXPECT_FALSE(records[i].contains(QStringLiteral("改过"))) << records[i].toStdString();
    }
    // The number typed mid-run is replaced by the one after the last form printed.
    EXPECT_EQ(page.v.BillNo, QStringLiteral("0015"));
}

TEST_F(DispatchTest, AFailedJobRecordsNothingAndKeepsTheNumber) {
    struct Case {
        const char* name;
        bool badPath;
        bool throwOnDraw;
    };
    // Two ways to fail a job: an output path whose parent is a plain file, so no PDF can be
    // written, and a page that throws while drawing.
    for (const Case& c : {Case{"unwritable PDF path", true, false}, Case{"drawing fails", false, true}}) {
        SCOPED_TRACE(c.name);
        const QString path = WriteBatch(2);
        if (c.badPath) {
            // A file named plain stands where the output path needs a folder.
            dir.write("plain", "x");
            qm::SetPdfOutputPath(Q(dir.path() / "plain" / "x.pdf"));
        }
        PluggedCheque page;
        page.throwOnDraw = c.throwOnDraw;
        ASSERT_TRUE(dispatch.Batch().StartFromFile(page, path, 1, 2, true));
        EXPECT_EQ(dispatch.Press(page), qm::PrintDispatch::Outcome::Failed);
        EXPECT_FALSE(QFile::exists(RecordPath(QStringLiteral("工行支票"))));
        EXPECT_EQ(page.v.BillNo, QStringLiteral("0012"));
        EXPECT_TRUE(page.saved.isEmpty());
        EXPECT_TRUE(KhdwList.isEmpty()); // no merge
        EXPECT_TRUE(PrintedTskRows.isEmpty());
        // The page is released from busy even when the job fails.
        EXPECT_EQ(page.busyCalls.last(), false);
        ASSERT_FALSE(msgs.Empty());
        EXPECT_EQ(msgs.Last().kind, qmtest::Shown::Error);
        // The run stays on its first row, ready to print it again.
        EXPECT_TRUE(dispatch.Batch().Active());
        EXPECT_EQ(dispatch.Batch().Value(), 1);
        EXPECT_EQ(page.v.Payee, QStringLiteral("收款人1"));
        // The file is written again by the next pass's WriteBatch, and the same dispatch then
        // starts a new run.
        dispatch.Stop(); // nothing printed: no question, the file stays
        EXPECT_TRUE(QFile::exists(path));
        // The working output folder is restored for the next case and later tests.
        qm::SetPdfOutputPath(Q(dir.path() / "pdf") + QStringLiteral("/"));
        msgs.Clear();
    }
}

TEST_F(DispatchTest, EndorsementsPrintFromThePreviewWithoutRecordOrNumber) {
    TemplateModel model = PdfTemplate(2, QStringLiteral("转账背书"));
    ZzBsValues v;
    v.Endorsee = QStringLiteral("丙公司");
    v.Date = QStringLiteral("2024-03-09");
    // HeldPrintPage supplies the values and template of an endorsement page, which has no bill
    // number, so the PDF is named after the template alone.
    qmtest::HeldPrintPage<qm::ZzBsPrintPage, ZzBsValues> page(v, model);
    ASSERT_EQ(dispatch.PrintFromPreview(page), qm::PrintDispatch::Outcome::Printed);
    EXPECT_EQ(Pdfs(), QStringList{QStringLiteral("转账背书.pdf")});
    // No record file is written for endorsements.
    EXPECT_TRUE(QDir(Q(dir.path() / "打印记录")).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(KhdwList.isEmpty());
}

TEST_F(DispatchTest, AnUnwritableRecordFileStopsBeforePrinting) {
    // A file inside a folder named like this year's record file makes the record path a folder, so
    // the check before printing fails.
    dir.write(("打印记录/工行支票" + std::to_string(QDate::currentDate().year()) + ".txt/x").c_str(), "");
    PluggedCheque page;
    // Refused comes before any drawing, so no PDF exists and the number stays.
    EXPECT_EQ(dispatch.Press(page), qm::PrintDispatch::Outcome::Refused);
    EXPECT_EQ(page.drawn, 0);
    EXPECT_TRUE(Pdfs().isEmpty());
    ASSERT_FALSE(msgs.Empty());
    EXPECT_TRUE(msgs.Last().text.contains(QStringLiteral("工行支票"))) << msgs.Last().text.toStdString();
    EXPECT_EQ(page.v.BillNo, QStringLiteral("0012"));
}

TEST_F(DispatchTest, ARecordThatFailsAfterAGoodJobStillUsesUpTheNumbersAndRowsOnPaper) {
    const QString path = WriteBatch(3);
    PluggedCheque page;
    ASSERT_TRUE(dispatch.Batch().StartFromFile(page, path, 1, 3, true));
    // Between the forms of the job the record file turns into a folder: every record write fails.
    const QString records = RecordPath(QStringLiteral("工行支票"));
    // Between forms the record file is replaced by a folder, so each record write in the job fails
    // after the first form is on paper.
    dispatch.ProcessEvents = [&] {
        QFile::remove(records);
        QDir().mkpath(records);
    };
    msgs.AnswerYes();
    // The press reports failure and commits no form, yet the numbers and rows used on paper are
    // spent.
    EXPECT_EQ(dispatch.Press(page), qm::PrintDispatch::Outcome::Failed);
    EXPECT_EQ(qmtest::ReadRawPdf(Q(dir.path() / "pdf" / "工行支票_0012.pdf")).pages, 3);
    EXPECT_EQ(page.committed, 0);
    // Three cheques are on paper: their numbers must not be printed again, nor their rows.
    EXPECT_EQ(page.v.BillNo, QStringLiteral("0015"));
    ASSERT_FALSE(page.saved.isEmpty());
    EXPECT_EQ(page.saved.last(), QStringLiteral("0015"));
    // The batch file is gone after the yes answer, since its rows are on paper.
    EXPECT_FALSE(QFile::exists(path));
}

// A batch looks at its record, batch and table folders once per press, however many forms it has:
// 2N forms look as often as N. The files in them are still checked form by form (a link put at the
// record's name during the job is not written through), and the next press looks again.
TEST_F(DispatchTest, ABatchLooksAtItsFoldersOncePerPressWhateverItsLength) {
    const QString records = RecordPath(QStringLiteral("工行支票"));
    // Each call clears the record file, the party table file and the list, so every payee is new;
    // it returns the folder checks made during one press.
    const auto checksOfBatch = [&](int rows) {
        QFile::remove(records);
        QFile::remove(qm::KhdwFileName());
        KhdwList.clear();
        const QString path = WriteBatch(rows);
        PluggedCheque page;
        EXPECT_TRUE(dispatch.Batch().StartFromFile(page, path, 1, rows, true));
        msgs.AnswerNo();
        const long before = qm::FolderChecksMade();
        EXPECT_EQ(dispatch.Press(page), qm::PrintDispatch::Outcome::Printed) << dispatch.LastError().toStdString();
        const long checks = qm::FolderChecksMade() - before;
        EXPECT_EQ(Records(QStringLiteral("工行支票")).size(), rows);
        EXPECT_EQ(KhdwList.size(), rows); // every payee new: a table append per form
        msgs.Clear();
        return checks;
    };
    // The first call makes the folders and is left out of the comparison.
    checksOfBatch(2); // the folders made
    const long n = checksOfBatch(8);
    EXPECT_GT(n, 0);
    // 8 and 16 rows make the same number of folder checks.
    EXPECT_EQ(checksOfBatch(16), n);

    // A link put at the record's name while the job runs is refused, not followed.
    const auto elsewhere = dir.write("elsewhere.txt", "");
    QFile::remove(records);
    const QString path = WriteBatch(3);
    PluggedCheque page;
    ASSERT_TRUE(dispatch.Batch().StartFromFile(page, path, 1, 3, true));
    // During the job a link to another file is put at the record file's name.
    dispatch.ProcessEvents = [&] { QFile::link(Q(elsewhere), records); };
    msgs.AnswerNo();
    EXPECT_EQ(dispatch.Press(page), qm::PrintDispatch::Outcome::Failed);
    // The link's target stays empty: no record was written through it.
    EXPECT_EQ(qmtest::TempDir::read(elsewhere.string()), "");
    ASSERT_FALSE(msgs.Empty());
    msgs.Clear();

    // The next press looks at the folder again: a link in its place now refuses the press.
    dispatch.ProcessEvents = [] {};
    QFile::remove(records);
    // The folder that holds the record file is swapped for a link to another folder.
    const QString folder = QFileInfo(records).absolutePath();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QDir(Q(dir.path())).mkpath(QStringLiteral("other"));
    ASSERT_TRUE(QFile::link(Q(dir.path() / "other"), folder));
    PluggedCheque next;
    EXPECT_EQ(dispatch.Press(next), qm::PrintDispatch::Outcome::Refused);
    EXPECT_EQ(next.drawn, 0);
    ASSERT_FALSE(msgs.Empty());
    EXPECT_TRUE(msgs.Last().text.contains(QStringLiteral("链接"))) << msgs.Last().text.toStdString();
}

} // namespace

namespace {

TEST_F(DispatchTest, AmountsTheFormCannotHoldAreRefusedBeforeAnythingIsPrinted) {
    struct Case {
        const char* amount;
        const char* message; // nullptr: printed
    };
    // The cheque's lower-case amount has 11 boxes, so an amount of more than 11 digits, fen
    // included, is refused.
    const QString boxes = QStringLiteral("金额位数太多：票据的小写金额栏只有11格（到亿位、含角分），请修改金额！");
    // A null message means the press prints; the word boxes stands for the box message above.
    // Digit counts: 999,999,999.99 has 11, and 1,000,000,000.00 has 12.
    const Case cases[] = {
        {"-5", "金额无效！金额不能带正负号“-”：-5"},
        {"+5", "金额无效！金额不能带正负号“+”：+5"},
        {"1e5", "金额无效！金额不能用科学计数法（“e”）：1e5"},
        {"１２", "金额无效！“１”是全角数字，请用半角数字0-9：１２"}, // full-width digits are no amount either
        {"1,000,000,000,000", "boxes"},                              // 15 digits over the cheque's boxes
        {"1,000,000,000.00", "boxes"},                               // 12 digits: one past 亿
        {"999,999,999.99", nullptr},                                 // 11 digits fill every box
        {"", nullptr},                                               // filled in by hand
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        // Each case clears the record file, the PDFs and the messages so it counts only its own
        // output.
        QFile::remove(RecordPath(QStringLiteral("工行支票")));
        for (const QString& f : Pdfs()) QFile::remove(Q(dir.path() / "pdf") + QLatin1Char('/') + f);
        msgs.Clear();
        PluggedCheque page;
        page.v.Amount = QString::fromUtf8(c.amount);
        const qm::PrintDispatch::Outcome outcome = dispatch.Press(page);
        if (!c.message) {
            EXPECT_EQ(outcome, qm::PrintDispatch::Outcome::Printed);
            EXPECT_EQ(Records(QStringLiteral("工行支票")).size(), 1);
            continue;
        }
        EXPECT_EQ(outcome, qm::PrintDispatch::Outcome::Refused);
        EXPECT_EQ(page.drawn, 0);
        EXPECT_TRUE(Pdfs().isEmpty());
        EXPECT_TRUE(Records(QStringLiteral("工行支票")).isEmpty());
        EXPECT_EQ(page.v.BillNo, QStringLiteral("0012")); // the number does not step
        // A refusal shows one error message and nothing else.
        ASSERT_EQ(msgs.All().size(), 1u);
        EXPECT_EQ(msgs.Last().kind, qmtest::Shown::Error);
        // qstrcmp picks out the boxes case, which compares against the long message.
        EXPECT_EQ(msgs.Last().text, qstrcmp(c.message, "boxes") == 0 ? boxes : QString::fromUtf8(c.message));
    }
    // The deposit slip has the same boxes.
    DepositPage slip;
    // The deposit slip refuses a signed amount the same way.
    slip.v.Amount = QStringLiteral("-5");
    EXPECT_EQ(dispatch.Press(slip), qm::PrintDispatch::Outcome::Refused);
}

TEST_F(DispatchTest, ABatchRowWithABadAmountStopsTheRunBeforeIt) {
    QList<QStringList> rows;
    // Three rows paid 10, -5 and 30: the second amount carries a sign.
    for (const char* amount : {"10", "-5", "30"})
        rows.append({QStringLiteral("2024-03-09"), QStringLiteral("收款人"), QString(), QString(),
                     QString::fromUtf8(amount), QString(), QString(), QString()});
    const QString path = qm::TskFileName(QStringLiteral("工行支票"));
    ASSERT_TRUE(qm::SaveTskRows(path, rows));
    PluggedCheque page;
    ASSERT_TRUE(dispatch.Batch().StartFromFile(page, path, 1, 3, true));
    // The automatic run prints row 1 and stops before row 2, so the press still reports Printed,
    // with one page.
    EXPECT_EQ(dispatch.Press(page), qm::PrintDispatch::Outcome::Printed);
    EXPECT_EQ(dispatch.LastPageCount(), 1);
    EXPECT_EQ(Records(QStringLiteral("工行支票")).size(), 1);
    EXPECT_EQ(msgs.Last().text, QStringLiteral("金额无效！金额不能带正负号“-”：-5"));
    EXPECT_TRUE(dispatch.Batch().Active());
    // The run stays active on row 2 so the amount can be changed and the row printed.
    EXPECT_EQ(dispatch.Batch().Value(), 2); // the run waits on the bad row
}

TEST_F(DispatchTest, FieldsBeyondThePaperAreAskedAboutBeforePrinting) {
    // The built-in cheque on A4 portrait: the fen box stands on the paper's right edge.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        msgs.Clear();
        PluggedCheque page;
        // Feed direction 0 prints the cheque in portrait, 210 mm wide, where a field stands past
        // the paper's edge.
        page.model.Print.FeedDirection = 0;
        page.v.Amount = QStringLiteral("12345.67");
        if (yes) msgs.AnswerYes();
        else msgs.AnswerNo();
        const qm::PrintDispatch::Outcome outcome = dispatch.Press(page);
        // The only message is the question about the paper.
        ASSERT_EQ(msgs.All().size(), 1u);
        EXPECT_EQ(msgs.Last().kind, qmtest::Shown::Question);
        EXPECT_TRUE(msgs.Last().text.contains(QStringLiteral("宽210.0毫米"))) << msgs.Last().text.toStdString();
        EXPECT_TRUE(msgs.Last().text.contains(QStringLiteral("7"))) << msgs.Last().text.toStdString();
        // A no answer refuses the press with no record and the number unchanged; a yes prints and
        // steps it.
        EXPECT_EQ(outcome, yes ? qm::PrintDispatch::Outcome::Printed : qm::PrintDispatch::Outcome::Refused);
        EXPECT_EQ(Records(QStringLiteral("工行支票")).size(), yes ? 1 : 0);
        EXPECT_EQ(page.v.BillNo, yes ? QStringLiteral("0013") : QStringLiteral("0012"));
    }
}

} // namespace
