// A batch run started in the data window's batch view, printed through the built-in PDF printer by
// the print road, and the printed rows removed from the batch file afterwards.
#include "data/FrmData.h"
#include "data/TextTable.h"
#include "mainwindow/AmountChecks.h"
#include "mainwindow/BatchFiles.h"
#include "mainwindow/PageBuilders.h"
#include "mainwindow/PrintDispatch.h"
#include "platform/Printers.h"
#include "print/TemplateFieldTable.h"
#include "print/TemplateModel.h"
#include "tests/common/PdfInfo.h"
#include "tests/data/DataFixture.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

using namespace qmtest;

namespace {

// Cheque page printing to the built-in PDF printer with bill number 0001. It records the payee of
// each batch row it loads and counts batch ends, which the test checks after the run.
class ChequePage : public FormPrintPage {
public:
    ChequePage() {
        model.Name = Q("工行支票");
        model.Category = 0;
        model.Rows = qm::BuiltinFieldRows(0);
        model.Print.PrinterName = qm::kPdfPrinterName;
        model.Print.PaperSize = 0;
        model.Print.FeedDirection = 1;
        v.BillNo = Q("0001");
    }
    PrintKind Kind() const override { return {.PrinterFirst = true, .TitledWithNumber = true}; }
    QString TemplateName() const override { return model.Name; }
    const TemplateModel& PrepareTemplate() override { return model; }
    QString BillNumber() const override { return v.BillNo; }
    void SetBillNumber(const QString& n) override { v.BillNo = n; }
    void Draw(qm::Canvas& c, bool toPrinter) override { DrawChk(c, toPrinter, model, v); }
    PrintedFormRecord PrintedForm(bool inBatch) override { return ChkPrintedForm(v, model.Name, QString(), inBatch); }
    void LoadBatchRow(const QStringList& f) override {
        // Loads the row through LoadChkTskFields; appending its payee leaves loaded listing the
        // rows in the order the run took them.
        qm::LoadChkTskFields(f, v);
        loaded.append(v.Payee);
    }
    void BatchEnded() override { ++ended; }

    TemplateModel model;
    ChkValues v;
    QStringList loaded;
    int ended = 0;
};

// The main window's side of the hand-over: the run goes to the print road for the cheque page.
class RoadHost : public FrmDataHost {
public:
    // Hands the run the data window starts to the dispatch's batch with the one cheque page,
    // passing file, rows, range and auto-continue through unchanged.
    bool StartBatchRun(const BatchStartRequest& r) override {
        return dispatch.Batch().Start(page, r.FileName, r.Rows, r.StartNo, r.EndNo, r.AutoContinue);
    }
    ChequePage page;
    qm::PrintDispatch dispatch;
};

int PdfPages(const QString& path) { return ReadRawPdf(path).pages; }

class BatchRunTest : public DataFixture {
protected:
    void SetUp() override {
        qm::SetFarDateQuestionForTesting(false); // the forms carry fixed dates
        DataFixture::SetUp();
        QDir(Dir()).mkpath(Q("pdf"));
        // Printed PDFs go under the test directory, where the test looks for pdf/工行支票_0001.pdf.
        qm::SetPdfOutputPath(Dir() + Q("pdf/"));
        MinFontSize = 6;
        IsDirectPrint = true;
        // An empty ProcessEvents lets the print run go on without pumping the event loop.
        host.dispatch.ProcessEvents = [] {};
    }
    void TearDown() override {
        // Each setting changed in SetUp is put back, and the PDF printer's device mode is reset,
        // so nothing set here reaches other tests.
        qm::SetFarDateQuestionForTesting(true);
        qm::SetPdfOutputPath(QString());
        const int pdf = qm::PrinterList::Instance().IndexOf(qm::kPdfPrinterName);
        qm::PrinterList::Instance().ResetDevMode(pdf);
        IsDirectPrint = false;
        DataFixture::TearDown();
    }
    RoadHost host;
};

} // namespace

TEST_F(BatchRunTest, RowsStartedInTheDataWindowPrintAndLeaveTheFile) {
    const QString tsk = qm::TskFileName(Q("工行支票"));
    QStringList lines;
    for (int i = 1; i <= 4; ++i)
        lines.append(qm::TextTableLine({Q("2026-03-09"), Q("收款人%1").arg(i), Q("A%1").arg(i), Q("银行"),
                                        QString::number(i * 10), Q("用途"), QString(), QString()}));
    ASSERT_TRUE(qm::WriteTextTableLines(tsk, lines));

    TFrmData data;
    data.Host = &host;
    data.SetTag(dkBatchData);
    data.setWindowTitle(tsk);
    ASSERT_TRUE(data.LoadGrid(tsk, qm::TskHeader(qm::TskLayout::Chk), qm::TskColumnCount(qm::TskLayout::Chk) + 1));
    data.ChangeJeCol();
    // Stands in for the modal loop: range 2 to 3 with auto-continue, then the start button as a
    // user would press it.
    data.ShowModalHook = [&](TFrmData& d) {
        d.EdtTskStartNo->setText(Q("2"));
        d.EdtTskEndNo->setText(Q("3"));
        d.ChbAutoContinue->setChecked(true);
        d.BtnTskStartClick();
        return 0;
    };
    data.ShowModal();
    ASSERT_TRUE(host.dispatch.Batch().Active());
    EXPECT_FALSE(data.BtnTskStart->isEnabled());
    EXPECT_EQ(CurrentTskFileName, tsk);
    // Starting the run already loads the first row of the range, row 2.
    EXPECT_EQ(host.page.loaded, QStringList({Q("收款人2")}));

    // Queued before Press because the question about deleting the printed rows comes during it.
    msgs.AnswerYes(); // delete the printed rows
    ASSERT_EQ(host.dispatch.Press(host.page), qm::PrintDispatch::Outcome::Printed)
        << host.dispatch.LastError().toStdString();
    // Rows 2 and 3 print into one PDF of two pages, named after the template and the bill number.
    EXPECT_EQ(PdfPages(Dir() + Q("pdf/工行支票_0001.pdf")), 2);
    EXPECT_EQ(host.page.loaded, QStringList({Q("收款人2"), Q("收款人3")}));
    EXPECT_EQ(host.page.ended, 1);
    EXPECT_FALSE(host.dispatch.Batch().Active());

    QStringList left;
    ASSERT_TRUE(qm::ReadGbkLines(tsk, left));
    // Rows 2 and 3 are gone; rows 1 and 4 remain, in order.
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(qm::TextTableFields(left[0]).value(1), Q("收款人1"));
    EXPECT_EQ(qm::TextTableFields(left[1]).value(1), Q("收款人4"));
}
