// Print-record views of two years, summaries and joint queries, batch data generated from records,
// and what a re-print copies back.
#include "DataFixture.h"
#include "TestHost.h"
#include "data/FrmData.h"
#include "data/RecordViews.h"
#include "data/TextTable.h"
#include "platform/CommaText.h"
#include "platform/DateText.h"
#include "platform/IniFile.h"
#include "print/TemplateFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

using namespace qmtest;

namespace {

// Record files are kept per template and year, so each test writes its files for this year or a
// number of years back; the dates inside a record line are plain text and are not tied to it.
const int kYear = QDate::currentDate().year();

// A bill record line: 打印日期, 票据日期, 是否作废, 票据号码, 金额, 票据用途, payer, payee, 附加信息, 密码.
QString Bill(const QString& printDate, const QString& voided, const QString& no, const QString& amount,
             const QString& usage, const QString& payee, const QString& info = QString(),
             const QString& pwd = QString(), const QString& tmpl = QStringLiteral("工行支票")) {
    // Twenty fields, and the grid puts "序号" in column 0 ahead of them, so field k shows in column
    // k+1: the void mark (field 6) in column 7, the number in 8, the amount in 9, the payee in 15
    // and the password in 20. The payee's account and bank are built from the payee, as "acc-甲"
    // and "bank-甲".
    return qm::TextTableLine({printDate,
                              Q("10:00:00"),
                              printDate,
                              tmpl,
                              Q("转账支票"),
                              Q("支票类"),
                              voided,
                              no,
                              amount,
                              Q("人民币"),
                              usage,
                              Q("本公司"),
                              Q("111"),
                              Q("工行"),
                              payee,
                              Q("acc-") + payee,
                              Q("bank-") + payee,
                              QString(),
                              info,
                              pwd});
}

// Each test gets a fresh TFrmData wired to a TestHost; SetUp registers four templates in four
// categories before any view is opened.
class RecordViewsTest : public DataFixture {
protected:
    void SetUp() override {
        DataFixture::SetUp();
        qm::IniFile ini(qm::MainSettingsPath());
        // For each category the list section gets a "<category>总数" count and keys numbered from 1,
        // and each template's own settings get its type; list(Q("支票类"), {Q("工行支票")}, 0) writes
        // 支票类总数=1 and 支票类1=工行支票 and sets 工行支票's 模版类型 to 0.
        auto list = [&](const QString& cat, const QStringList& names, int type) {
            ini.WriteInteger(Q("模版列表"), cat + Q("总数"), static_cast<int>(names.size()));
            for (int i = 0; i < names.size(); ++i) {
                ini.WriteString(Q("模版列表"), cat + QString::number(i + 1), names[i]);
                qm::IniFile(qm::TemplateIniPath(names[i])).WriteInteger(Q("选项设置"), Q("模版类型"), type);
            }
        };
        list(Q("支票类"), {Q("工行支票")}, 0);
        list(Q("进账单类"), {Q("进账单A")}, 2);
        list(Q("普通电汇类"), {Q("电汇B")}, 4);
        // The waybill category is registered too, yet the record view's list in the first test
        // holds only the other three names.
        list(Q("快递单类"), {Q("快递C")}, 7);
        // The window reaches the main window through host: the host's template name is treated as
        // the shown template, and its calls list records what the window hands back, such as batch
        // data.
        data.Host = &host;
        host.templateName = Q("工行支票");
    }
    // Writes the lines to the path the window itself computes for that template and year.
    void WriteRecords(const QString& tmpl, int year, const QStringList& lines) {
        ASSERT_TRUE(qm::WriteTextTableLines(qm::RecordFilePath(tmpl, year), lines));
    }
    // Opens the window as the main window's record button does.
    void OpenRecords(const QString& tmpl, int year, const std::function<void()>& inside) {
        const QString path = qm::RecordFilePath(tmpl, year);
        data.SetTag(dkPrintRecords);
        // The title carries the file path the way the record button passes it; after a switch the
        // view replaces it with the table's name.
        data.setWindowTitle(path);
        // 21 columns: "序号" plus the twenty fields Bill writes.
        data.LoadGrid(path, qm::RecordHeaderBill, 21);
        data.ChangeJeCol();
        // The checks run inside ShowModal, after the window has prepared itself for its tag (the
        // year box and buttons are already set), and 0 is the modal result.
        data.ShowModalHook = [&](TFrmData&) {
            inside();
            return 0;
        };
        data.ShowModal();
    }
    void Click(QListWidget* list, const QString& text) {
        // QList::value(0) gives null when no item matches, which leaves the list with no current
        // item.
        list->setCurrentItem(list->findItems(text, Qt::MatchExactly).value(0));
    }

    TestHost host;
    TFrmData data;
};

} // namespace

TEST_F(RecordViewsTest, RecordViewSwitchesTemplateAndYear) {
    // Cheque records this year and two years back, deposit slips only last year, and no file at
    // all for 电汇B.
    WriteRecords(Q("工行支票"), kYear, {Bill(Q("2026-01-02"), {}, Q("1"), Q("10"), Q("货款"), Q("甲"))});
    WriteRecords(Q("工行支票"), kYear - 2,
                 {Bill(Q("2024-05-06"), {}, Q("7"), Q("70"), Q("旧"), Q("乙"), Q("i"), Q("pw"))});
    WriteRecords(Q("进账单A"), kYear - 1,
                 {Bill(Q("2025-01-02"), {}, Q("2"), Q("20"), Q("u"), Q("丙")),
                  Bill(Q("2025-01-03"), {}, Q("3"), Q("30"), Q("u"), Q("丁"))});
    OpenRecords(Q("工行支票"), kYear, [&] {
        EXPECT_TRUE(data.GBNoteList->isVisibleTo(&data));
        QStringList names;
        for (int i = 0; i < data.LBNoteList->count(); ++i) names.append(data.LBNoteList->item(i)->text());
        EXPECT_EQ(names, QStringList({Q("工行支票"), Q("进账单A"), Q("电汇B")}));
        EXPECT_EQ(data.LBNoteList->currentItem()->text(), Q("工行支票"));
        // The year box starts one year before the current one.
        EXPECT_EQ(data.SEYear->value(), kYear - 1);
        EXPECT_FALSE(data.BtnNew->isEnabled());
        EXPECT_TRUE(data.BtnAgainPrint->isEnabled());

        // The shown template again: nothing reloads (an unsaved edit stays).
        data.SgData->SetCell(1, 11, Q("改过"));
        // Selecting an item in code fires no click, so each switch calls the click handler
        // directly.
        data.LBNoteListClick();
        EXPECT_EQ(data.SgData->Cell(1, 11), Q("改过"));

        // Only last year's file exists for the deposit slip.
        Click(data.LBNoteList, Q("进账单A"));
        data.LBNoteListClick();
        // With no current-year file for 进账单A, the view falls back to last year's.
        EXPECT_EQ(data.ShownFile(), qm::RecordFilePath(Q("进账单A"), kYear - 1));
        EXPECT_EQ(data.windowTitle(), Q("进账单A") + QString::number(kYear - 1)); // the table's name, not its path
        // Row 0 holds the header, so two records make three rows.
        EXPECT_EQ(data.SgData->rowCount(), 3);
        EXPECT_EQ(data.SgData->Cell(2, 15), Q("丁"));
        EXPECT_EQ(data.SgData->Row(), 2);                                                     // the last row is current
        // 进账单A was registered with type 2, and that type shows the batch-data tab.
        EXPECT_TRUE(data.PageCData->isTabVisible(data.PageCData->indexOf(data.TabSTskMake))); // type 2

        // No file at all: the message, and the list goes back to the shown template.
        Click(data.LBNoteList, Q("电汇B"));
        data.LBNoteListClick();
        EXPECT_EQ(msgs.Last().text, Q("电汇B 好像没有打印记录"));
        EXPECT_EQ(data.LBNoteList->currentItem()->text(), Q("进账单A"));
        EXPECT_EQ(data.ShownFile(), qm::RecordFilePath(Q("进账单A"), kYear - 1));

        // An older year of the cheque, with every stored column.
        Click(data.LBNoteList, Q("工行支票"));
        data.SEYear->setValue(kYear - 2);
        // The year box and this button load the chosen year's file instead of the latest one.
        data.BtnOldLogClick();
        EXPECT_EQ(data.ShownFile(), qm::RecordFilePath(Q("工行支票"), kYear - 2));
        // An older file is shown under the full cheque header, so the password in column 20 is
        // visible, and the stored amount 70 is shown as 70.00.
        EXPECT_EQ(data.SgData->columnCount(), qm::HeaderColumnCount(qm::RecordHeaderChk));
        EXPECT_EQ(data.SgData->Cell(1, 20), Q("pw"));
        EXPECT_EQ(data.SgData->Cell(1, 9), Q("70.00"));

        data.SEYear->setValue(kYear - 3);
        // CheckBox1 is set beforehand so the check can see that the failed load clears it.
        data.CheckBox1->setChecked(true);
        data.BtnOldLogClick();
        EXPECT_EQ(msgs.Last().text, Q("工行支票 %1年好像没有打印记录").arg(kYear - 3));
        EXPECT_FALSE(data.CheckBox1->isChecked());
    });
}

TEST_F(RecordViewsTest, OlderWaybillRecordsKeepTheirOwnHeader) {
    // Waybill pages record 28 fields, 29 columns with "序号".
    host.page = qm::pgEms;
    host.templateName = Q("快递C");
    QStringList ems;
    for (int i = 1; i <= 28; ++i) ems.append(Q("f%1").arg(i));
    WriteRecords(Q("快递C"), kYear - 1, {qm::TextTableLine(ems)});
    data.SetTag(dkPrintRecords);
    data.setWindowTitle(qm::RecordFilePath(Q("快递C"), kYear - 1));
    // Loaded with the waybill header and 29 columns, as the record button would for this page.
    data.LoadGrid(data.windowTitle(), qm::RecordHeaderEms, 29);
    data.ShowModalHook = [&](TFrmData&) {
        data.SEYear->setValue(kYear - 1);
        data.BtnOldLogClick();
        // The older file keeps its own 29 columns and waybill header, with 是否作废 in column 6,
        // instead of the cheque header; f28, the last field, lands in column 28.
        EXPECT_EQ(data.SgData->columnCount(), 29);
        EXPECT_EQ(data.SgData->Cell(0, 6), Q("是否作废"));
        EXPECT_EQ(data.SgData->Cell(1, 28), Q("f28"));
        return 0;
    };
    data.ShowModal();
}

TEST_F(RecordViewsTest, ColumnSwitchesAreStoredPerTemplateAndReadBack) {
    WriteRecords(Q("工行支票"), kYear, {Bill(Q("2026-01-02"), {}, Q("1"), Q("10"), Q("货款"), Q("甲"))});
    OpenRecords(Q("工行支票"), kYear, [&] {
        ASSERT_EQ(data.CheckListBoxCols->count(), 21);
        // Unchecking a box hides its column in the table at once and stores the choice.
        data.CheckListBoxCols->item(2)->setCheckState(Qt::Unchecked); // the user's click
        EXPECT_FALSE(data.SgData->Table().ColVisible(2));
        data.CheckListBoxCols->item(0)->setCheckState(Qt::Unchecked); // "序号" cannot be hidden
        EXPECT_EQ(data.CheckListBoxCols->item(0)->checkState(), Qt::Checked);
    });
    // Stored under the template's own section.
    const QString stored = qm::IniFile(qm::MainSettingsPath()).ReadString(Q("工行支票"), Q("显示隐藏列"));
    // One character per column, 21 in all: the "1" at index 2 marks the hidden column and every
    // other column is shown.
    EXPECT_EQ(stored, Q("001000000000000000000"));
    // Reopening reads the string back, so column 2 is hidden in the table and in the view, its box
    // is unchecked, and the cursor starts in column 1.
    OpenRecords(Q("工行支票"), kYear, [&] {
        EXPECT_FALSE(data.SgData->Table().ColVisible(2));
        EXPECT_TRUE(data.SgData->isColumnHidden(2));
        EXPECT_EQ(data.CheckListBoxCols->item(2)->checkState(), Qt::Unchecked);
        EXPECT_EQ(data.SgData->Col(), 1);
    });
}

TEST_F(RecordViewsTest, SummaryAndJointQueryTotals) {
    // Three cheques this year, the second voided; two deposit slips this year, one whose date is
    // no date; and one slip from last year that no summary here reaches.
    WriteRecords(Q("工行支票"), kYear,
                 {Bill(Q("2026-01-05"), {}, Q("1"), Q("100.00"), Q("货款"), Q("北京甲")),
                  Bill(Q("2026-02-10"), Q("作废"), Q("2"), Q("1,000.00"), Q("货款"), Q("北京乙")),
                  Bill(Q("2026-03-15"), {}, Q("3"), Q("20.50"), Q("工资"), Q("上海丙"))});
    WriteRecords(Q("进账单A"), kYear,
                 {Bill(Q("2026-02-01"), {}, Q("9"), Q("3,000"), Q("货款"), Q("北京丁")),
                  Bill(Q("bad-date"), {}, Q("10"), Q("5"), Q("货款"), Q("北京戊"))});
    WriteRecords(Q("进账单A"), kYear - 1, {Bill(Q("2025-02-01"), {}, Q("8"), Q("9"), Q("x"), Q("北京"))});
    data.SetTag(dkSummary);
    data.setWindowTitle(Q("打印记录汇总联查"));
    data.ShowModalHook = [&](TFrmData&) {
        EXPECT_EQ(data.PageCData->currentWidget(), data.TabSheet1);
        // The summary opens with one character per listed template, and only the first, 工行支票, is
        // chosen.
        EXPECT_EQ(data.GetChkString(), Q("100"));
        EXPECT_EQ(data.SummaryLines().size(), 3);
        // Voided records are left out of the total: 100.00 + 20.50 = 120.50, without the voided
        // 1,000.00.
        EXPECT_EQ(data.SumJe(1, 3), Q("120.50"));

        data.N1Click(); // every template
        // N1Click changes the choice but not the summed lines, so a query before summing again is
        // refused.
        data.BtnComboQueryClick();
        EXPECT_EQ(msgs.Last().text, Q("先进行数据汇总"));
        data.BtnComboLogClick();
        // Summing every template adds this year's two slips to the three cheques, the undated one
        // included, but not last year's file.
        EXPECT_EQ(data.SummaryLines().size(), 5);
        EXPECT_EQ(data.SgData->rowCount(), 6);
        // 100.00 + 20.50 + 3,000 + 5 = 3,125.50; the voided 1,000.00 still adds nothing.
        EXPECT_EQ(data.SumJe(1, 5), Q("3,125.50"));
        // With the choice unchanged, a second summary is refused.
        data.BtnComboLogClick();
        EXPECT_EQ(msgs.Last().text, Q("目前好像不需要数据汇总"));

        // February, payee containing 北京, voided left out.
        data.DTPStart->setDate(QDate(2026, 2, 1));
        data.DTPEnd->setDate(QDate(2026, 2, 28));
        data.CmbFkFjSelect->setCurrentIndex(3);
        data.CmbFkFj->setEditText(Q("北京"));
        data.BtnComboQueryClick();
        // Only 北京丁 remains: 北京乙 falls in February but is voided, and the undated slip is in no
        // date range.
        EXPECT_EQ(data.SgData->rowCount(), 2);
        // The query's grid has 20 columns, one fewer than the record grid's 21.
        EXPECT_EQ(data.SgData->columnCount(), 20);
        EXPECT_EQ(data.SgData->Cell(1, 15), Q("北京丁"));
        // The void box keeps the voided record; an amount condition compares numbers.
        data.ChbIncludeZF->setChecked(true);
        data.BtnComboQueryClick();
        // 北京乙 is now listed, yet the total of both rows stays 3,000.00 because the voided amount
        // is still not added.
        EXPECT_EQ(data.SgData->rowCount(), 3);
        EXPECT_EQ(data.SumJe(1, 2), Q("3,000.00"));
        // Index 8 picks the amount: "1,000.00" read as 1000 matches the typed 1000 and 3,000 does
        // not, leaving record number 2.
        data.CmbSelect3->setCurrentIndex(8);
        data.CmbSkdw->setEditText(Q("1000"));
        data.BtnComboQueryClick();
        EXPECT_EQ(data.SgData->rowCount(), 2);
        EXPECT_EQ(data.SgData->Cell(1, 8), Q("2"));
        // Nothing in March for 北京.
        data.DTPStart->setDate(QDate(2026, 3, 1));
        data.DTPEnd->setDate(QDate(2026, 3, 31));
        data.BtnComboQueryClick();
        EXPECT_EQ(msgs.Last().text, Q("没有符合条件的数据"));
        // A query with no match keeps the previous result on screen.
        EXPECT_EQ(data.SgData->rowCount(), 2);
        data.BtnCancelQueryClick();
        // Cancelling the query brings back the full summary of five records.
        EXPECT_EQ(data.SgData->rowCount(), 6);
        // The summary's switches stand under "main".
        data.CheckListBoxCols->item(1)->setCheckState(Qt::Unchecked);
        EXPECT_EQ(qm::IniFile(qm::MainSettingsPath()).ReadString(Q("main"), Q("显示隐藏列")),
                  Q("010000000000000000000"));
        return 0;
    };
    data.ShowModal();
    // Closing the window clears the summary's choice and its lines.
    EXPECT_TRUE(data.SummaryChecks().isEmpty());
    EXPECT_TRUE(data.SummaryLines().isEmpty());
}

TEST_F(RecordViewsTest, ChequeRecordsBecomeDepositSlipRowsAndBack) {
    // The first payee holds a comma, the second record is voided, and the third amount has a
    // thousands comma and one decimal.
    WriteRecords(Q("工行支票"), kYear,
                 {Bill(Q("2026-01-05"), {}, Q("001"), Q("100"), Q("货款"), Q("甲,公司"), Q("附言"), Q("pw1")),
                  Bill(Q("2026-01-06"), Q("作废"), Q("002"), Q("5"), Q("货款"), Q("乙")),
                  Bill(Q("2026-01-07"), {}, Q("003"), Q("1,234.5"), Q("工资"), Q("丙"), {}, Q("pw3"))});
    const QString tsk = qm::TskFilePath(Q("进账单A"));
    OpenRecords(Q("工行支票"), kYear, [&] {
        // A cheque template's records show the cheque-to-slip group, with the only registered slip
        // template chosen.
        EXPECT_FALSE(data.GroupBChkToJzd->isHidden());
        EXPECT_TRUE(data.GroupBJzdToChk->isHidden());
        EXPECT_EQ(data.CmbSelectJzd->currentText(), Q("进账单A"));
        data.EdtChkSno->setText(Q("1"));
        data.EdtchkEno->setText(Q("4"));
        // Record numbers run from 1 to 3 here, so an end of 4 is refused before anything is
        // written.
        data.BtnMakeJzdTskClick();
        EXPECT_EQ(msgs.Last().text, Q("输入的序号有误！"));
        EXPECT_FALSE(QFile::exists(tsk));
        data.EdtchkEno->setText(Q("3"));
        msgs.AnswerNo(); // not shown now
        data.BtnMakeJzdTskClick();
    });
    QStringList lines;
    // The batch file is read back as GBK lines.
    ASSERT_TRUE(qm::ReadGbkLines(tsk, lines));
    // The voided 002 is skipped; each row holds payee, account, bank, amount, 转账支票, 1, purpose,
    // extra information and password, every field quoted so 甲,公司 stays one field, and 1,234.5
    // becomes 1,234.50.
    EXPECT_EQ(
        lines,
        QStringList(
            {Q("\"甲,公司\",\"acc-甲,公司\",\"bank-甲,公司\",\"100.00\",\"转账支票\",\"1\",\"货款\",\"附言\",\"pw1\""),
             Q("\"丙\",\"acc-丙\",\"bank-丙\",\"1,234.50\",\"转账支票\",\"1\",\"工资\",\"\",\"pw3\"")}));

    // An existing file: Cancel keeps it, No appends, Yes replaces; Yes at the last question
    // hands the batch data to the main window.
    int answer = -1;
    // The hook answers the question about the existing file: -1 for Cancel, 0 for No, 1 for Yes.
    data.AskYesNoCancelHook = [&](const QString& text) {
        EXPECT_TRUE(text.startsWith(Q("进账单A好像已经包含有批量打印数据了！\r\n选择 是")));
        return answer;
    };
    // Each run exports record 1 alone against the two lines left by the first export: Cancel keeps
    // 2, No appends to make 3, Yes replaces them with 1.
    for (int a : {-1, 0, 1}) {
        answer = a;
        OpenRecords(Q("工行支票"), kYear, [&] {
            data.EdtChkSno->setText(Q("1"));
            data.EdtchkEno->setText(Q("1"));
            // Only the Yes run queues a Yes for the last question, so exactly one hand-over is
            // expected.
            if (a == 1) msgs.AnswerYes();
            data.BtnMakeJzdTskClick();
        });
        ASSERT_TRUE(qm::ReadGbkLines(tsk, lines));
        EXPECT_EQ(lines.size(), a == -1 ? 2 : a == 0 ? 3 : 1) << a;
    }
    EXPECT_EQ(host.calls.filter(Q("batch")), QStringList({Q("batch1:进账单A:2")}));

    // Deposit-slip records back into cheque rows: date, payee, account, bank, amount, purpose,
    // password, extra information, and the slip's number as a ninth field that a cheque row keeps.
    WriteRecords(Q("进账单A"), kYear,
                 {Bill(Q("2026-01-05"), {}, Q("9"), Q("50"), Q("货款"), Q("丁"), Q("info"), Q("pw"))});
    host.templateName = Q("进账单A");
    data.AskYesNoCancelHook = nullptr;
    OpenRecords(Q("进账单A"), kYear, [&] {
        // A slip template's records show the reverse group, with the cheque template chosen.
        EXPECT_FALSE(data.GroupBJzdToChk->isHidden());
        EXPECT_EQ(data.CmbSelectChk->currentText(), Q("工行支票"));
        data.EdtJzdSno->setText(Q("1"));
        data.EdtJzdEno->setText(Q("1"));
        data.BtnMakeChkTskClick();
    });
    ASSERT_TRUE(qm::ReadGbkLines(qm::TskFilePath(Q("工行支票")), lines));
    EXPECT_EQ(lines, QStringList(
                         {Q("\"2026-01-05\",\"丁\",\"acc-丁\",\"bank-丁\",\"50.00\",\"货款\",\"pw\",\"info\",\"9\"")}));
}

TEST_F(RecordViewsTest, ReprintCopiesEachColumnWhereItsRecordCameFrom) {
    qm::DataTable t;
    // Fields as Bill writes them, then changed: field 4, the note type, gets a dash, and field 13,
    // the payer's bank, becomes a place-and-bank path split by "|".
    QStringList f =
        qm::CommaTextSplit(Bill(Q("2026-01-05"), {}, Q("9"), Q("1234.5"), Q("货款"), Q("收方"), Q("附"), Q("密")));
    f[4] = Q("其他-代发");
    f[13] = Q("省|市|区|工行");
    t.Load({qm::TextTableLine(f)}, qm::RecordHeaderBill, 21);
    // A receipt slip's parties are recorded as they stood on the page: no swap on the way back.
    const qm::ReprintRequest jzd = qm::ReprintForm(qmtest::RecordsOf(qm::pgJzd), qm::pgJzd, t, 1);
    // The payer 本公司 and payee 收方 go back to the slip's own sides, and 1234.5 comes back as
    // 1,234.50.
    EXPECT_EQ(jzd.Value(Q("CmbJzdChprQC")), Q("本公司"));
    EXPECT_EQ(jzd.Value(Q("CmbJzdCprQC")), Q("收方"));
    EXPECT_EQ(jzd.Value(Q("EdtJzdXxJe")), Q("1,234.50"));
    EXPECT_EQ(jzd.Value(Q("EdtJzdPwd")), Q("密"));
    const qm::ReprintRequest wts = qm::ReprintForm(qmtest::RecordsOf(qm::pgWts), qm::pgWts, t, 1);
    // The note type "其他-代发" splits at the dash: "其他" names the check box to tick by its caption
    // and "代发" fills EdtQt.
    ASSERT_EQ(wts.Fields.first().How, qm::ReprintField::CheckCaption);
    EXPECT_EQ(wts.Fields.first().Value, Q("其他"));
    EXPECT_EQ(wts.Value(Q("EdtQt")), Q("代发"));
    // Of 省|市|区|工行, the second piece 市 goes to the place field and the fourth piece 工行 to the bank.
    EXPECT_EQ(wts.Value(Q("EdtWtsLeftDs")), Q("市"));
    EXPECT_EQ(wts.Value(Q("CmbWtsLeftYh")), Q("工行"));

    QStringList ems;
    for (int i = 1; i <= 28; ++i) ems.append(Q("f%1").arg(i));
    // A four-part address, and a size with its volume after "=".
    ems[8] = Q("粤|深圳|南山|科技园");
    ems[15] = Q("30X20X10=1.2");
    // 28 fields under the waybill header, 29 columns with "序号".
    t.Load({qm::TextTableLine(ems)}, qm::RecordHeaderEms, 29);
    const qm::ReprintRequest e = qm::ReprintForm(qmtest::RecordsOf(qm::pgEms), qm::pgEms, t, 1);
    EXPECT_EQ(e.Value(Q("EdtEmsJbrQm")), Q("f13")); // 经办人 goes back to the handler's signature
    // From 粤|深圳|南山|科技园 the third piece goes to EdtEmsTo and the fourth to the address; from
    // 30X20X10=1.2 the third size, 10, is the height and 1.2 the volume.
    EXPECT_EQ(e.Value(Q("EdtEmsTo")), Q("南山"));
    EXPECT_EQ(e.Value(Q("EdtEmsSjDwAddress")), Q("科技园"));
    EXPECT_EQ(e.Value(Q("EdtEmsHeight")), Q("10"));
    EXPECT_EQ(e.Value(Q("EdtEmsTjGk")), Q("1.2"));
    EXPECT_EQ(e.Value(Q("EdtEmsTotalFY")), Q("f23"));
    EXPECT_EQ(e.Value(Q("CmbEmsJjDwMc")), Q("f27"));

    // A bank recorded without a place goes back as the bank alone; older "|||bank" fields too.
    for (const char* bank : {"中国建设银行宁波分行", "|||中国建设银行宁波分行"}) {
        // Field 16 is the payee's bank, the one the wire form reads back.
        f[16] = Q(bank);
        t.Load({qm::TextTableLine(f)}, qm::RecordHeaderBill, 21);
        const qm::ReprintRequest dh = qm::ReprintForm(qmtest::RecordsOf(qm::pgDh), qm::pgDh, t, 1);
        EXPECT_EQ(dh.Value(Q("CmbDhSkrYh")), Q("中国建设银行宁波分行")) << bank;
        EXPECT_EQ(dh.Value(Q("EdtPtDhSkrSs")), QString()) << bank;
        EXPECT_EQ(dh.Value(Q("EdtPtDhSkrQx")), QString()) << bank;
    }
}

TEST_F(RecordViewsTest, ClosingAnotherTemplatesRecordsUneditedAsksNothing) {
    WriteRecords(Q("工行支票"), kYear, {Bill(Q("2026-01-02"), {}, Q("1"), Q("10"), Q("货款"), Q("甲"))});
    WriteRecords(Q("进账单A"), kYear, {Bill(Q("2026-01-03"), {}, Q("2"), Q("1234.5"), Q("u"), Q("丙"))});
    QStringList asked;
    // Every question is recorded and answered 0, No.
    data.AskYesNoCancelHook = [&](const QString& text) {
        asked.append(text);
        return 0;
    };
    for (const bool edit : {false, true}) {
        asked.clear();
        OpenRecords(Q("工行支票"), kYear, [&] {
            Click(data.LBNoteList, Q("进账单A"));
            data.LBNoteListClick();
            ASSERT_EQ(data.ShownFile(), qm::RecordFilePath(Q("进账单A"), kYear));
            // Column 7 is the void mark, so this edit marks the shown record voided.
            if (edit) data.SgData->SetCell(1, 7, Q("作废"));
            // The question, if any, comes on closing; an untouched table reached from another
            // template asks none.
            data.reject();
        });
        EXPECT_EQ(asked, edit ? QStringList{Q("数据已经修改，是否保存？")} : QStringList{}) << edit;
    }
}

TEST_F(RecordViewsTest, DatesTypedIntoTheQueryAreUsed) {
    WriteRecords(Q("工行支票"), kYear,
                 {Bill(Q("2026-01-05"), {}, Q("1"), Q("100.00"), Q("货款"), Q("甲")),
                  Bill(Q("2026-03-15"), {}, Q("3"), Q("20.50"), Q("工资"), Q("丙"))});
    data.SetTag(dkSummary);
    data.setWindowTitle(Q("打印记录汇总联查"));
    data.ShowModalHook = [&](TFrmData& d) {
        d.show();
        // Ctrl+A selects the whole text, so the unpadded dates typed next replace it.
        for (auto [edit, text] : {std::pair{d.DTPStart, "2026-3-1"}, std::pair{d.DTPEnd, "2026-3-31"}}) {
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, Q(text));
        }
        d.BtnComboQueryClick(); // the button pressed by its shortcut: the date edit keeps the focus
        // Only 丙, on 2026-03-15, falls in March; the query works on the cheque lines the summary
        // holds from opening, with no summary button pressed.
        EXPECT_EQ(d.SgData->rowCount(), 2) << msgs.Texts().join(Q("|")).toStdString();
        EXPECT_EQ(d.SgData->Cell(1, 15), Q("丙"));
        d.hide();
        return 0;
    };
    data.ShowModal();
}

// Enter walks the query's inputs from the first date to the payee condition, through the void box
// and each condition's field chooser, and runs nothing on the way.
TEST_F(RecordViewsTest, EnterWalksTheQueryInputsToBothConditions) {
    data.SetTag(dkSummary);
    QStringList walked;
    data.ShowModalHook = [&](TFrmData& d) {
        d.show();
        d.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        d.DTPStart->setDate(QDate(2026, 12, 1));
        d.DTPStart->setFocus();
        // At most seven presses; six steps are expected, and the walk stops at CmbSkdw.
        for (int i = 0; i < 7; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QWidget* w = QApplication::focusWidget();
            // An editable combo's focus sits in its line edit, so the parent combo's name is
            // recorded.
            if (w && qobject_cast<QComboBox*>(w->parentWidget())) w = w->parentWidget(); // a combo's edit
            walked << (w ? w->objectName() : QString());
            if (w == d.CmbSkdw) break;
        }
        d.hide();
        return 0;
    };
    data.ShowModal();
    EXPECT_EQ(walked, (QStringList{Q("DTPEnd"), Q("ChbIncludeZF"), Q("CmbFkFjSelect"), Q("CmbFkFj"), Q("CmbSelect3"),
                                   Q("CmbSkdw")}));
    EXPECT_TRUE(msgs.Empty()) << msgs.Texts().join(Q("|")).toStdString();
}

// The query's date fields take what the main window's date inputs take, typed as a clerk types.
TEST_F(RecordViewsTest, QueryDatesTypeLikeTheMainWindowsDates) {
    data.SetTag(dkSummary);
    data.ShowModalHook = [&](TFrmData& d) {
        d.show();
        qm::TypedDateEdit* e = d.DTPStart;
        // Each try starts from a set date with the whole text selected, so typing replaces it.
        auto restart = [&](const QDate& date) {
            e->setDate(date);
            e->setFocus();
            QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        };
        d.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        // Eight digits, and the dashed form; Enter moves on to the next input.
        for (const char* typed : {"20261215", "2026-12-15", "12-15"}) {
            restart(QDate(2026, 1, 1));
            EXPECT_EQ(QApplication::focusWidget(), e);
            QTest::keyClicks(e, Q(typed));
            QTest::keyClick(e, Qt::Key_Return);
            EXPECT_EQ(e->date(), QDate(2026, 12, 15)) << typed;
            EXPECT_EQ(e->text(), Q("2026-12-15")) << typed;
            // Enter also moves the focus off the field.
            EXPECT_NE(QApplication::focusWidget(), e) << typed;
        }
        // A click into the day section and two digits replace the day.
        restart(QDate(2026, 12, 1));
        // TypedDateEdit is a QLineEdit, so the line's cursor geometry applies to it.
        QLineEdit* line = e;
        // Starting at the left edge, the loop steps right until the cursor position reaches 9,
        // which lies between the two digits of the day in "2026-12-01".
        QPoint day(0, line->height() / 2);
        while (day.x() < line->width() && line->cursorPositionAt(day) < 9) day.rx() += 1;
        // Drops the select-all left by restart, so the click places the cursor instead of acting
        // on a selection.
        line->deselect();
        QTest::mouseClick(line, Qt::LeftButton, Qt::NoModifier, day);
        QTest::keyClicks(e, Q("15"));
        QTest::keyClick(e, Qt::Key_Return);
        EXPECT_EQ(e->date(), QDate(2026, 12, 15));
        // Up, BackSpace, BackSpace and 15 give the 15th, not a day never typed.
        restart(QDate(2026, 12, 1));
        // Position 10 is the end of "2026-12-01", after the day.
        line->setCursorPosition(10);
        QTest::keyClick(e, Qt::Key_Up);
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, Q("15"));
        QTest::keyClick(e, Qt::Key_Return);
        EXPECT_EQ(e->date(), QDate(2026, 12, 15)) << e->text().toStdString();
        // What is no date is said so, and the old date is not used as if it had been typed.
        EXPECT_TRUE(msgs.Empty()) << msgs.Texts().join(Q("|")).toStdString();
        restart(QDate(2026, 12, 1));
        // Month 13 makes these eight digits no date.
        QTest::keyClicks(e, Q("20261345"));
        // Commit is called directly, so the failure shows in its return value as well as in the
        // message.
        EXPECT_FALSE(e->Commit());
        EXPECT_EQ(msgs.Last().text, Q("日期无效或者格式错误"));
        d.hide();
        return 0;
    };
    data.ShowModal();
}

namespace {

class NoteListTest : public qmtest::DataFixture {};

// The record pages' list of names comes from one read of the list section: counts and keys in any
// letter case, first key wins, missing keys give empty names, a count beyond the keys is walked.
TEST_F(NoteListTest, NamesOfTheGroupFromTheListSection) {
    // In the 支票类 group the first 支票类1 is kept and 重复 ignored, and the spaces around 农行 are
    // dropped; 进账单类 counts three but has only key 2; 支票类3 under [其他] lies outside the section.
    WriteBytes(Q("Tessarin.ini"),
               qm::ToGbk(Q("[模版列表]\r\n支票类总数=2\r\n支票类1=工行\r\n支票类1=重复\r\n支票类2= 农行 \r\n"
                           "进账单类总数=3\r\n进账单类2=进账\r\n信封类总数=1\r\n信封类1=信封\r\n"
                           "实时通类总数=x\r\n实时通类1=不算\r\n[其他]\r\n支票类3=别处\r\n")));
    // 支票类 with count 2 gives 工行 and 农行; 进账单类 with count 3 gives an empty name for missing key 1,
    // 进账 for key 2 and an empty name for missing key 3.
    EXPECT_EQ(qm::ReadNoteList(qm::NoteGroup::BankForms),
              (QStringList{Q("工行"), Q("农行"), QString(), Q("进账"), QString()}));
    // The envelope group belongs to the mail forms, which give 信封 alone.
    EXPECT_EQ(qm::ReadNoteList(qm::NoteGroup::MailForms), QStringList{Q("信封")});
}

} // namespace
