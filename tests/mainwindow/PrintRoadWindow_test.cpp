// The print road through the real main window, template editor and data window, created as the
// program creates them, printing to the built-in PDF printer with direct printing on.
#include "mainwindow/AmountChecks.h"
#include "mainwindow/ChequePage.h"
#include "mainwindow/DepositSlipPage.h"
#include "mainwindow/Unit1.h"
#include "tests/common/Controls.h"
#include "tests/mainwindow/PageOf.h"

#include "data/FrmData.h"
#include "mainwindow/BatchFiles.h"
#include "mainwindow/PageBuilders.h"
#include "mainwindow/PageInputs.h"
#include "mainwindow/PreviewForm.h"
#include "mainwindow/PrintRecords.h"
#include "platform/CommaText.h"
#include "platform/Folders.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "platform/Printers.h"
#include "platform/TextFile.h"
#include "print/FormSet.h"
#include "print/RecordingCanvas.h"
#include "print/ShareU.h"
#include "print/TemplateFieldTable.h"
#include "print/TemplateFiles.h"
#include "print/TemplateModel.h"
#include "print/TemplateSettings.h"
#include "tests/common/PdfInfo.h"
#include "tests/common/ScriptedMessages.h"
#include "tests/common/TempDir.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/mainwindow/UnitLines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

// Its own names, apart from those of the files compiled with it in one batch.
namespace print_road_window_test {

using qmtest::Ctl;

namespace {

using qmtest::Line;
using qmtest::Q;

// Two units for the fixture's table; a page's item number picks them in order, so "1" is the first
// row and "2" the second. The third field is the account that the account combos show, and the
// fourth is the bank that the record keeps beside it.
const QStringList kUnits = {
    Line({Q("北京贸易公司"), Q("北贸"), Q("1001"), Q("工行北京分行"), Q("B01")}),
    Line({Q("上海机械厂"), Q("上机"), Q("2001"), Q("农行上海分行"), Q("S01")}),
};

// This counts the pages in the written PDF. That is how a one-form job is told apart from a batch,
// whose forms all go into one file: three rows give three pages.
int PdfPages(const QString& path) { return qmtest::ReadRawPdf(path).pages; }

// The base fixture builds the main window, the template editor and the data window. This class
// only supplies the units and templates they load, plus helpers the tests share.
class PrintRoadWindowTest : public qmtest::MainWindowFixture {
protected:
    // Each test starts on the cheque page with direct printing on. The one preview test turns
    // direct printing off itself.
    void SetUp() override {
        MainWindowFixture::SetUp();
        // After a fatal failure in the base setup, the form may not exist, so the checks below
        // must not run.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(IsDirectPrint);
        ASSERT_EQ(Ctl<QComboBox>(*form, "CmbChkList")->currentText(), Q("支票类模版"));
    }
    // The fixture loads these rows as the unit table (KhdwList). The deposit-slip test expects a
    // third row to be appended after them.
    QStringList Units() const override { return kUnits; }
    // The two default templates of the cheque and deposit-slip pages.
    std::vector<std::pair<int, QString>> Templates() const override {
        return {{0, Q("支票类模版")}, {3, Q("进账单类模版")}};
    }

    // Reads the bill number saved under the template's own section of the main settings. It is
    // empty while nothing has been written, which the failed-job test relies on.
    QString StoredNumber(const QString& tpl) const {
        return qm::IniFile(qm::MainSettingsPath()).ReadString(tpl, Q("票据号码"));
    }
    // A cheque on the page: payee chosen by its item number, amount and date typed.
    void FillCheque(const QString& payeeNumber, const QString& amount) {
        Ctl<QLineEdit>(*form, "EdtchkDate")->setText(Q("2024-03-09"));
        Ctl<QComboBox>(*form, "CmbChkSkr")->setEditText(payeeNumber);
        qmtest::PageOf<qm::ChequePage>(*form).CmbChkSkrExit();
        Ctl<QLineEdit>(*form, "EdtChkXxJe")->setText(amount);
    }
};

// Item number "2" resolves to the second unit. A printed form gives one PDF named after the
// template and bill number, and one record line. The number then steps with its width kept:
// 00000012 becomes 00000013.
TEST_F(PrintRoadWindowTest, PrintButtonPrintsOneChequeRecordsItAndStepsTheNumber) {
    Ctl<QLineEdit>(*form, "edtChkNo")->setText(Q("00000012"));
    FillCheque(Q("2"), Q("1,234.50"));
    EXPECT_EQ(Ctl<QComboBox>(*form, "CmbChkSkr")->currentText(), Q("上海机械厂"));
    EXPECT_EQ(Ctl<QComboBox>(*form, "CmbZzbsSkzh")->currentText(), Q("2001")); // the endorsement follows the payee
    Ctl<QPushButton>(*form, "BtnChkPrn")->click();

    // On failure, the scripted message texts are printed, since a missing PDF is usually explained
    // by a message box the job showed.
    ASSERT_EQ(Pdfs(), QStringList{Q("支票类模版_00000012.pdf")}) << msgs.Texts().join(Q("|")).toStdString();
    EXPECT_EQ(PdfPages(Dir() + Q("pdf/支票类模版_00000012.pdf")), 1);
    const QStringList records = Records(Q("支票类模版"));
    ASSERT_EQ(records.size(), 1);
    // A record is one comma-text line; split, it gives the fields checked by index below.
    const QStringList f = qm::CommaTextSplit(records[0]);
    ASSERT_EQ(f.size(), 23); // with the stub payee, stub purpose and 行号
    EXPECT_EQ(f[2], Q("2024-03-09"));
    EXPECT_EQ(f[3], Q("支票类模版"));
    EXPECT_EQ(f[4], Q("转账支票"));
    EXPECT_EQ(f[7], Q("00000012"));
    EXPECT_EQ(f[8], Q("1,234.50"));
    EXPECT_EQ(f[14], Q("上海机械厂"));
    EXPECT_EQ(f[15], Q("2001"));
    EXPECT_EQ(f[16], Q("农行上海分行"));
    // The page shows the next number, and the same value is saved for the template, so it survives
    // a restart.
    EXPECT_EQ(Ctl<QLineEdit>(*form, "edtChkNo")->text(), Q("00000013"));
    EXPECT_EQ(StoredNumber(Q("支票类模版")), Q("00000013"));
    EXPECT_TRUE(Ctl<QPushButton>(*form, "BtnChkPrn")->isEnabled());
    // A successful direct print shows no message at all.
    EXPECT_TRUE(msgs.Empty()) << msgs.Texts().join(Q("|")).toStdString();
}

// Two copies still make one PDF and one record: the copy count goes to the printer's settings, not
// into repeated forms. A payee typed here that is not in the table is added as a third unit.
TEST_F(PrintRoadWindowTest, DepositSlipPrintsItsCopiesAsOneRecordAndANewPayeeBecomesAUnit) {
    form->PcMain->setCurrentIndex(TForm1::pgJzd);
    ASSERT_EQ(form->ActivePage(), TForm1::pgJzd);
    ASSERT_EQ(Ctl<QComboBox>(*form, "CmbJzdList")->currentText(), Q("进账单类模版"));
    Ctl<QLineEdit>(*form, "edtJZDNo")->setText(Q("J07"));
    Ctl<QLineEdit>(*form, "EdtJzdDate")->setText(Q("2024-03-09"));
    Ctl<QComboBox>(*form, "CmbJzdChprQC")->setCurrentIndex(0);
    // Setting the index is followed by running the combo's select handler explicitly, so the
    // payer's account and bank are filled as a user's choice would fill them.
    form->RunSelectHandler(Ctl<QComboBox>(*form, "CmbJzdChprQC"));
    // The payee's name, account and bank are typed rather than chosen, so none of them comes from
    // the unit table.
    Ctl<QComboBox>(*form, "CmbJzdCprQC")->setEditText(Q("新客户"));
    Ctl<QComboBox>(*form, "CmbJzdCprZh")->setEditText(Q("7777"));
    Ctl<QComboBox>(*form, "CmbJzdCprYh")->setEditText(Q("建行"));
    Ctl<QLineEdit>(*form, "EdtJzdXxJe")->setText(Q("5.00"));
    Ctl<QSpinBox>(*form, "SeJzdCopies")->setValue(2);
    Ctl<QPushButton>(*form, "BtnJzdPrn")->click();

    ASSERT_EQ(Pdfs(), QStringList{Q("进账单类模版_J07.pdf")}) << msgs.Texts().join(Q("|")).toStdString();
    // The copy count is read back from the PDF printer's device mode, where the print road stored
    // it.
    qm::DevMode mode;
    qm::PrinterList& list = qm::PrinterList::Instance();
    ASSERT_TRUE(list.GetDevMode(list.IndexOf(qm::kPdfPrinterName), mode));
    EXPECT_EQ(mode.Copies, 2);
    const QStringList records = Records(Q("进账单类模版"));
    ASSERT_EQ(records.size(), 1);
    const QStringList f = qm::CommaTextSplit(records[0]);
    EXPECT_EQ(f[11], Q("北京贸易公司"));
    EXPECT_EQ(f[14], Q("新客户"));
    // Only the trailing digits step and the letter prefix stays: J07 becomes J08.
    EXPECT_EQ(Ctl<QLineEdit>(*form, "edtJZDNo")->text(), Q("J08"));
    EXPECT_EQ(StoredNumber(Q("进账单类模版")), Q("J08"));
    // The new unit is in the table and in both parties' lists, at the table's index.
    ASSERT_EQ(KhdwList.size(), 3);
    // Index 2 follows the two fixture units, so the new unit sits at the same index in both
    // parties' combos as in the table.
    for (QComboBox* c : {Ctl<QComboBox>(*form, "CmbJzdChprQC"), Ctl<QComboBox>(*form, "CmbJzdCprQC")})
        EXPECT_EQ(c->itemText(2), Q("新客户"));
    EXPECT_EQ(Ctl<QComboBox>(*form, "CmbJzdCprZh")->itemText(2), Q("7777"));
    EXPECT_EQ(Ctl<QComboBox>(*form, "CmbJzdChprQC")->currentText(), Q("北京贸易公司")); // what the page shows stays
    EXPECT_EQ(qm::Tag(form->TabSheets[TForm1::pgChk]), 0);                              // the cheque page reloads later
}

// Three cheques are saved as batch rows with payees 1, 2, 1, because i % 2 + 1 alternates. The run
// is then started from the data window and printed with one press. Answering yes afterwards
// deletes the batch file and ends the run.
TEST_F(PrintRoadWindowTest, ChequeBatchSavedRunFromTheDataWindowAndDeleted) {
    Ctl<QLineEdit>(*form, "edtChkNo")->setText(Q("0100"));
    const QStringList amounts = {Q("10.00"), Q("20.00"), Q("30.00")};
    for (int i = 0; i < 3; ++i) {
        FillCheque(QString::number(i % 2 + 1), amounts[i]);
        Ctl<QPushButton>(*form, "BtnChkTsk")->click();
        // The status bar names the row just saved, counting from 1.
        EXPECT_EQ(form->StatusText(1), QStringLiteral("已保存到批打数据：第%1行").arg(i + 1)); // the saved row
    }
    const QString tsk = qm::TskFileName(Q("支票类模版"));
    QList<QStringList> rows;
    ASSERT_TRUE(qm::LoadTskRows(tsk, rows));
    ASSERT_EQ(rows.size(), 3);
    // A batch row holds the date, payee, account, bank and amount, then three empty fields; the
    // second row carries the second unit.
    EXPECT_EQ(rows[1], (QStringList{Q("2024-03-09"), Q("上海机械厂"), Q("2001"), Q("农行上海分行"), Q("20.00"), Q(""),
                                    Q(""), Q("")}));

    // The view button shows the file in the data window, whose start button starts the run.
    data->ShowModalHook = [&](TFrmData& d) {
        EXPECT_EQ(d.ShownFile(), tsk);
        EXPECT_EQ(d.windowTitle(), Q("支票类模版")); // captioned with the table's name
        // The end row offered is the row count of the file.
        EXPECT_EQ(d.EdtTskEndNo->text(), Q("3"));
        d.ChbAutoContinue->setChecked(true);
        d.BtnTskStartClick();
        return 0;
    };
    form->BtnLookTsk->click();
    // While a run is active, the row spin appears with the row count as its maximum. The save
    // button turns into the end-run button, and the view button is disabled so a second run cannot
    // start.
    ASSERT_TRUE(form->PrintRoad.Batch().Active());
    EXPECT_TRUE(Ctl<QSpinBox>(*form, "SeChkTsk")->isVisibleTo(form.get()));
    EXPECT_EQ(Ctl<QSpinBox>(*form, "SeChkTsk")->maximum(), 3);
    EXPECT_EQ(Ctl<QPushButton>(*form, "BtnChkTsk")->text(), Q("结束批打(&E)"));
    EXPECT_FALSE(form->BtnLookTsk->isEnabled());
    EXPECT_EQ(Ctl<QComboBox>(*form, "CmbChkSkr")->currentText(), Q("北京贸易公司")); // row 1 loaded

    // A user's spin change loads that row; back to row 1 before printing.
    Ctl<QSpinBox>(*form, "SeChkTsk")->setValue(2);
    EXPECT_EQ(Ctl<QLineEdit>(*form, "EdtChkXxJe")->text(), Q("20.00"));
    EXPECT_EQ(form->StatusText(1), Q("批量打印：第2张，共3张"));
    Ctl<QSpinBox>(*form, "SeChkTsk")->setValue(1);

    // This scripts the yes answer to the question asked after the last row, the one whose text is
    // checked below.
    msgs.AnswerYes();
    // With auto-continue set, one press prints every row into the same PDF, one form per row.
    Ctl<QPushButton>(*form, "BtnChkPrn")->click();
    EXPECT_EQ(PdfPages(Dir() + Q("pdf/支票类模版_0100.pdf")), 3);
    const QStringList records = Records(Q("支票类模版"));
    ASSERT_EQ(records.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QStringList f = qm::CommaTextSplit(records[i]);
        // Each row takes the next number from 0100: i = 0 gives "0100" and i = 2 gives "0102". The
        // page is then left at 0103.
        EXPECT_EQ(f[7], QStringLiteral("01%1").arg(i, 2, 10, QLatin1Char('0')));
        EXPECT_EQ(f[8], amounts[i]);
    }
    EXPECT_EQ(Ctl<QLineEdit>(*form, "edtChkNo")->text(), Q("0103"));
    EXPECT_EQ(msgs.Last().text, Q("\r\n\r\n是否将已经打印过的批打数据删除？"));
    // Answering yes removed the batch file, and the window returned to its state before the run.
    EXPECT_FALSE(QFile::exists(tsk));
    EXPECT_FALSE(form->PrintRoad.Batch().Active());
    EXPECT_FALSE(Ctl<QSpinBox>(*form, "SeChkTsk")->isVisibleTo(form.get()));
    EXPECT_EQ(Ctl<QPushButton>(*form, "BtnChkTsk")->text(), Q("批打保存(&S)"));
    EXPECT_TRUE(form->BtnLookTsk->isEnabled());
    EXPECT_TRUE(data->BtnTskStart->isEnabled());
}

// With auto-continue off, each print press prints one row and moves to the next. Ending the run
// from the batch button keeps in the file only the rows not yet printed.
TEST_F(PrintRoadWindowTest, BatchButtonEndsARunAndKeepsTheUnprintedRows) {
    for (int i = 0; i < 2; ++i) {
        FillCheque(QString::number(i + 1), Q("1.00"));
        Ctl<QPushButton>(*form, "BtnChkTsk")->click();
    }
    const QString tsk = qm::TskFileName(Q("支票类模版"));
    data->ShowModalHook = [&](TFrmData& d) {
        d.ChbAutoContinue->setChecked(false); // one row per press
        d.BtnTskStartClick();
        return 0;
    };
    // The view handler is called directly; the hook still stands in for the modal data window.
    form->BtnLookTskClick();
    ASSERT_TRUE(form->PrintRoad.Batch().Active());
    EXPECT_EQ(form->StatusText(1), Q("批量打印：第1张，共2张"));
    Ctl<QPushButton>(*form, "BtnChkPrn")->click();
    // After row 1 prints, the spin, the status text and the page's fields all move together to row
    // 2.
    EXPECT_EQ(Ctl<QSpinBox>(*form, "SeChkTsk")->value(), 2);
    EXPECT_EQ(form->StatusText(1), Q("批量打印：第2张，共2张")); // status and spin agree
    EXPECT_EQ(Ctl<QComboBox>(*form, "CmbChkSkr")->currentText(), Q("上海机械厂"));
    // The yes answer is for the question asked when the run is ended by hand. Afterwards the file
    // holds only the unprinted second row.
    msgs.AnswerYes();
    Ctl<QPushButton>(*form, "BtnChkTsk")->click(); // "结束批打(&E)"
    EXPECT_FALSE(form->PrintRoad.Batch().Active());
    QList<QStringList> left;
    ASSERT_TRUE(qm::LoadTskRows(tsk, left));
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0][1], Q("上海机械厂"));
}

// A plain file named "plain" is written, then the PDF output path is set to a path under it. The
// path's parent is then a file, so the PDF cannot be written and the job fails.
TEST_F(PrintRoadWindowTest, FailedJobLeavesRecordsAndNumberUnchanged) {
    dir.write("plain", "x");
    qm::SetPdfOutputPath(Dir() + Q("plain/x.pdf"));
    Ctl<QLineEdit>(*form, "edtChkNo")->setText(Q("0012"));
    FillCheque(Q("1"), Q("8.00"));
    Ctl<QPushButton>(*form, "BtnChkPrn")->click();
    // Records are filed per template and year. No file for this year means no record was written.
    EXPECT_FALSE(QFile::exists(PrintRecordFileName(Q("支票类模版"), QDate::currentDate().year())));
    EXPECT_EQ(Ctl<QLineEdit>(*form, "edtChkNo")->text(), Q("0012"));
    // The bill number stays as typed and nothing is saved, so the same number can be printed
    // again.
    EXPECT_TRUE(StoredNumber(Q("支票类模版")).isEmpty());
    ASSERT_FALSE(msgs.Empty());
    // The failure reaches the user as an error box, and the print button is enabled again for a
    // retry.
    EXPECT_EQ(msgs.Last().kind, qmtest::Shown::Error);
    EXPECT_TRUE(Ctl<QPushButton>(*form, "BtnChkPrn")->isEnabled());
}

// The cheque's date, parties, account and amount are copied onto the deposit-slip page. Edited
// values there are copied back onto the cheque page; each copy switches the active page.
TEST_F(PrintRoadWindowTest, LinkageCopiesAChequeIntoASlipAndBack) {
    Ctl<QLineEdit>(*form, "edtChkNo")->setText(Q("0012"));
    FillCheque(Q("2"), Q("66.00"));
    // The first unit becomes the cheque's payer; after copying, it is the slip's payer.
    Ctl<QComboBox>(*form, "CmbChkCprmc")->setCurrentIndex(0);
    form->RunSelectHandler(Ctl<QComboBox>(*form, "CmbChkCprmc"));
    // The target list is replaced by the one slip template, so the copy button has one known
    // target.
    Ctl<QComboBox>(*form, "CmbChktoJzd")->clear();
    Ctl<QComboBox>(*form, "CmbChktoJzd")->addItem(Q("进账单类模版"));
    qmtest::PageOf<qm::ChequePage>(*form).BtnChktoJzdClick();
    ASSERT_EQ(form->ActivePage(), TForm1::pgJzd);
    EXPECT_EQ(Ctl<QComboBox>(*form, "CmbJzdList")->currentText(), Q("进账单类模版"));
    EXPECT_EQ(Ctl<QLineEdit>(*form, "EdtJzdDate")->text(), Q("2024-03-09"));
    EXPECT_EQ(Ctl<QComboBox>(*form, "CmbJzdChprQC")->currentText(), Q("北京贸易公司"));
    EXPECT_EQ(Ctl<QComboBox>(*form, "CmbJzdCprQC")->currentText(), Q("上海机械厂"));
    EXPECT_EQ(Ctl<QComboBox>(*form, "CmbJzdCprZh")->currentText(), Q("2001"));
    EXPECT_EQ(Ctl<QLineEdit>(*form, "EdtJzdXxJe")->text(), Q("66.00"));
    EXPECT_EQ(Ctl<QLineEdit>(*form, "edtJZDNo")->text(), Q("0011"));

    Ctl<QComboBox>(*form, "CmbJzdCprQC")->setEditText(Q("外单位"));
    // The account selection is cleared before typing, so the combo holds only the typed 5555. That
    // value reappears as the cheque's endorsement account.
    Ctl<QComboBox>(*form, "CmbJzdCprZh")->setCurrentIndex(-1);
    Ctl<QComboBox>(*form, "CmbJzdCprZh")->setEditText(Q("5555"));
    Ctl<QComboBox>(*form, "CmbJzdToChk")->clear();
    Ctl<QComboBox>(*form, "CmbJzdToChk")->addItem(Q("支票类模版"));
    qmtest::PageOf<qm::DepositSlipPage>(*form).BtnJzdToChkClick();
    ASSERT_EQ(form->ActivePage(), TForm1::pgChk);
    EXPECT_EQ(Ctl<QComboBox>(*form, "CmbChkSkr")->currentText(), Q("外单位"));
    EXPECT_EQ(Ctl<QComboBox>(*form, "CmbZzbsSkzh")->currentText(), Q("5555"));
    EXPECT_EQ(Ctl<QLineEdit>(*form, "edtChkNo")->text(), Q("0010"));
}

// With direct printing off, the print button opens the preview and waits in its modal loop. The
// zero-delay timer therefore runs inside that loop, while the preview is up.
TEST_F(PrintRoadWindowTest, WithoutDirectPrintingThePreviewDrawsThePageAndPrintsIt) {
    IsDirectPrint = false;
    Ctl<QLineEdit>(*form, "edtChkNo")->setText(Q("0012"));
    FillCheque(Q("1"), Q("9.00"));
    Ctl<QLineEdit>(*form, "EdtChkPassWord")->setText(Q("987654321098"));
    bool shown = false;
    // An ASSERT failing inside the lambda returns from the lambda only. The preview would then
    // stay open, and the checks after the click would report that.
    QTimer::singleShot(0, form.get(), [&] {
        ASSERT_NE(form->FrmPreview, nullptr);
        shown = form->FrmPreview->isVisible();
        EXPECT_TRUE(Pdfs().isEmpty()); // nothing printed before the preview's button
        qm::RecordingCanvas c(96, 96);
        form->FrmPreview->DrawForm(c, false);
        QStringList texts;
        for (const auto& t : c.Texts()) {
            texts.append(t.text);
            // Every text drawn for the screen uses the preview colour; the PageBuilders test below
            // names this value blue.
            EXPECT_EQ(t.font.Color, 0x0000FFu);
        }
        EXPECT_TRUE(texts.join(QString()).contains(Q("北京贸易公司")));
        // The payment password shows as stars on screen, in its boxes, as many whatever its length
        // (12 here); paper keeps it.
        EXPECT_FALSE(texts.join(QString()).contains(Q("7654")));
        // Twelve typed digits still draw six stars, one per box, so the screen shows neither the
        // digits nor their count.
        EXPECT_EQ(texts.join(QString()).count(QLatin1Char('*')), 6);
        qm::RecordingCanvas paper(96, 96);
        // Drawing for paper, the second argument true, keeps the full password.
        form->FrmPreview->DrawForm(paper, true);
        QString printed;
        for (const auto& t : paper.Texts()) printed += t.text;
        EXPECT_TRUE(printed.contains(Q("987654321098"))) << printed.toStdString();
        form->FrmPreview->BtnPrint->click(); // closes the preview, then prints
    });
    // The click returns only after the preview's print button has closed the preview and printed.
    // So the PDF, the record and the stepped number are all checked after it.
    Ctl<QPushButton>(*form, "BtnChkPrn")->click();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(form->FrmPreview->isVisible());
    EXPECT_EQ(Pdfs(), QStringList{Q("支票类模版_0012.pdf")});
    EXPECT_EQ(Records(Q("支票类模版")).size(), 1);
    EXPECT_EQ(Ctl<QLineEdit>(*form, "edtChkNo")->text(), Q("0013"));
}

// A slip batch is saved straight to its file. The data window is shown only after events are
// processed, and then with the slip page active.
TEST_F(PrintRoadWindowTest, GeneratedBatchIsShownUnderItsLayoutOnceTheDataWindowHasClosed) {
    ASSERT_TRUE(qm::SaveTskRows(qm::TskFileName(Q("进账单类模版")), {{Q("收款单位"), Q("1"), Q("行"), Q("5.00"),
                                                                      Q("转账支票"), Q("1"), Q(""), Q(""), Q("")}}));
    QStringList shown;
    data->ShowModalHook = [&](TFrmData& d) {
        // The grid shows ten columns for the nine saved fields. Row 0 holds the column titles, and
        // row 1 holds the saved row's values.
        shown.append(d.ShownFile() + Q("|") + QString::number(d.SgData->columnCount()) + Q("|") + d.SgData->Cell(0, 1) +
                     Q("|") + d.SgData->Cell(1, 1));
        return 0;
    };
    // Nothing is shown yet, because the showing is queued behind the data window's modal loop.
    form->ShowGeneratedBatch(TForm1::pgJzd, Q("进账单类模版"), qm::TemplateType::PaymentSlip);
    EXPECT_TRUE(shown.isEmpty()); // queued after the data window's modal loop
    QCoreApplication::processEvents();
    EXPECT_EQ(form->ActivePage(), TForm1::pgJzd);
    EXPECT_EQ(shown, QStringList{qm::TskFileName(Q("进账单类模版")) + Q("|10|收款人名称|收款单位")});
}

// Clicking the payer label switches off both the drawing of the payer's details and the setting
// saved for the template. A second click switches both back on.
TEST_F(PrintRoadWindowTest, PartyLabelClickTogglesWhetherTheSlipPrintsThatParty) {
    form->PcMain->setCurrentIndex(TForm1::pgJzd);
    Ctl<QComboBox>(*form, "CmbJzdChprQC")->setCurrentIndex(0);
    form->RunSelectHandler(Ctl<QComboBox>(*form, "CmbJzdChprQC"));
    // Draws the slip page for paper and joins every drawn text, so a party's account can be looked
    // for by substring.
    auto drawn = [&] {
        qm::RecordingCanvas c(96, 96);
        form->PrintPageOf(TForm1::pgJzd)->Draw(c, true);
        QStringList texts;
        for (const auto& t : c.Texts()) texts.append(t.text);
        return texts.join(QString());
    };
    ASSERT_TRUE(drawn().contains(Q("1001")));
    emit Ctl<qm::ClickLabel>(*form, "lbJZDLeft")->clicked();
    EXPECT_FALSE(qmtest::PageOf<qm::DepositSlipPage>(*form).ReadJzdValues().PrintLeft);
    EXPECT_FALSE(drawn().contains(Q("1001")));
    // The default passed to ReadBool is the opposite of the expected value, so the check passes
    // only if the key was written.
    EXPECT_FALSE(qm::IniFile(qm::MainSettingsPath()).ReadBool(Q("进账单类模版"), Q("是否打印进账出票人"), true));
    emit Ctl<qm::ClickLabel>(*form, "lbJZDLeft")->clicked();
    EXPECT_TRUE(drawn().contains(Q("1001")));
    EXPECT_TRUE(qm::IniFile(qm::MainSettingsPath()).ReadBool(Q("进账单类模版"), Q("是否打印进账出票人"), false));
}

// The template editor, opened from the cheque page, holds a deposit-slip template: its preview
// prints a deposit slip while the cheque page is active. The slip's stepped number must be saved
// under the slip's template, and the cheque's stored number stay as it was.
TEST_F(PrintRoadWindowTest, PreviewPrintOfASlipFromTheChequePageSavesTheSlipNumber) {
    // A known stored cheque number lets the test show that printing the slip leaves it alone.
    ASSERT_TRUE(qm::IniFile(qm::MainSettingsPath()).WriteString(Q("支票类模版"), Q("票据号码"), Q("0500")));
    ASSERT_EQ(form->ActivePage(), TForm1::pgChk);
    // Opening the slip template from the editor makes the slip page the preview page while the
    // cheque page stays active.
    editor->ShowPageTemplates(Q("进账单类模版"), 3);
    ASSERT_EQ(form->PreviewPage(), form->PrintPageOf(TForm1::pgJzd));
    // This number is typed but never printed, so it must not be saved for the cheque template
    // either.
    Ctl<QLineEdit>(*form, "edtChkNo")->setText(Q("0777")); // typed, not printed
    Ctl<QLineEdit>(*form, "edtJZDNo")->setText(Q("J07"));
    ASSERT_EQ(form->PrintRoad.PrintFromPreview(*form->PreviewPage()), qm::PrintDispatch::Outcome::Printed)
        << msgs.Texts().join(Q("|")).toStdString();
    EXPECT_EQ(Records(Q("进账单类模版")).size(), 1);
    EXPECT_EQ(Ctl<QLineEdit>(*form, "edtJZDNo")->text(), Q("J08"));
    EXPECT_EQ(StoredNumber(Q("进账单类模版")), Q("J08"));
    EXPECT_EQ(StoredNumber(Q("支票类模版")), Q("0500"));
}

// A long batch lets the user work the window between its forms. Choosing another template then
// (the page's template combo, or the template editor) must not move the running job's forms to
// that template: its records, its drawing, or its stored bill number.
TEST_F(PrintRoadWindowTest, AnotherTemplateCannotBeChosenWhileABatchPrints) {
    // A second cheque template is saved with the built-in rows on the PDF printer, with its own
    // stored number 9000. It is added to the page's combo so the batch could be switched to it.
    TemplateModel other;
    other.Name = Q("支票类模版2");
    other.Category = 0;
    other.Rows = qm::BuiltinFieldRows(0);
    other.Print.PrinterName = qm::kPdfPrinterName;
    QString error;
    ASSERT_TRUE(qm::SaveTemplate(other, other.Name, false, &error)) << error.toStdString();
    ASSERT_TRUE(qm::IniFile(qm::MainSettingsPath()).WriteString(other.Name, Q("票据号码"), Q("9000")));
    Ctl<QComboBox>(*form, "CmbChkList")->addItem(other.Name);

    Ctl<QLineEdit>(*form, "edtChkNo")->setText(Q("0100"));
    for (int i = 0; i < 3; ++i) {
        FillCheque(Q("1"), Q("1.00"));
        Ctl<QPushButton>(*form, "BtnChkTsk")->click();
    }
    data->ShowModalHook = [&](TFrmData& d) {
        d.ChbAutoContinue->setChecked(true);
        d.BtnTskStartClick();
        return 0;
    };
    form->BtnLookTskClick();
    ASSERT_TRUE(form->PrintRoad.Batch().Active());
    int tries = 0;
    // The print road calls this between forms. Three forms give two calls, so the hook does not
    // run after the last form.
    form->PrintRoad.ProcessEvents = [&] {
        ++tries;
        // What a user's click can reach: only enabled widgets take input.
        if (Ctl<QComboBox>(*form, "CmbChkList")->isEnabled() &&
            Ctl<QComboBox>(*form, "CmbChkList")->isVisibleTo(form.get())) {
            Ctl<QComboBox>(*form, "CmbChkList")
                ->setCurrentIndex(Ctl<QComboBox>(*form, "CmbChkList")->findText(other.Name));
            // setCurrentIndex alone does not emit activated, so the signal is raised by hand, as a
            // user's choice would raise it.
            emit Ctl<QComboBox>(*form, "CmbChkList")->activated(Ctl<QComboBox>(*form, "CmbChkList")->currentIndex());
        }
        if (form->BtnPrnSet->isEnabled()) editor->ShowPageTemplates(other.Name, 0);
    };
    msgs.AnswerYes();
    Ctl<QPushButton>(*form, "BtnChkPrn")->click();
    EXPECT_EQ(tries, 2);
    // All three forms were recorded and numbered under the template the run began with; the other
    // template's records and number are untouched.
    EXPECT_EQ(Records(Q("支票类模版")).size(), 3);
    EXPECT_TRUE(Records(other.Name).isEmpty());
    EXPECT_EQ(StoredNumber(Q("支票类模版")), Q("0103"));
    EXPECT_EQ(StoredNumber(other.Name), Q("9000"));
    // Once the run ends, the template combo and the settings button are enabled again.
    EXPECT_TRUE(Ctl<QComboBox>(*form, "CmbChkList")->isEnabled());
    EXPECT_TRUE(form->BtnPrnSet->isEnabled());
}

// The endorsement drawing uses the preview colour on screen and black on paper, for every text it
// draws.
TEST(PageBuildersColour, PreviewDrawsBlueAndPaperBlack) {
    TemplateModel m;
    m.Category = 2;
    m.Rows = qm::BuiltinFieldRows(2);
    ZzBsValues v;
    v.Endorsee = Q("丙公司");
    for (const bool toPrinter : {false, true}) {
        qm::RecordingCanvas c(96, 96);
        // One endorsee value is enough for the drawing to emit at least one text, so the colour
        // loop below is never empty.
        DrawZzBs(c, toPrinter, m, v);
        ASSERT_FALSE(c.Texts().empty());
        for (const auto& t : c.Texts()) EXPECT_EQ(t.font.Color, toPrinter ? 0x000000u : 0x0000FFu);
    }
}

} // namespace

} // namespace print_road_window_test
