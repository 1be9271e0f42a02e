// What a batch run leaves on its page: a run that prints its last row in one job and ends by itself
// leaves every bank page as a stopped run does (no row values, no payment password, today's date on
// the cheque), whatever the clerk answers about deleting the printed rows, so the next form typed
// by hand is printed and recorded with nothing of the run.
#include "mainwindow/BatchFiles.h"
#include "mainwindow/PrintDispatch.h"
#include "platform/CommaText.h"
#include "tests/common/Controls.h"
#include "tests/mainwindow/MainWindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>

namespace {

using namespace qmtest;

struct BankPage {
    int page;
    const char* tpl;
    const char* payee;
    const char* password;
    const char* usage;
    const char* info;
    const char* mark; // the box the page wants checked, or nullptr
    const char* print;
};

const BankPage kBankPages[] = {
    {TForm1::pgChk, "支票类模版", "CmbChkSkr", "EdtChkPassWord", "CmbChkUsage", "CmbChkInfo", nullptr, "BtnChkPrn"},
    {TForm1::pgJzd, "进账单类模版", "CmbJzdCprQC", "EdtJzdPwd", "CmbJzdUsage", "CmbJzdInfo", nullptr, "BtnJzdPrn"},
    {TForm1::pgDh, "普通电汇类模版", "CmbDhSkrQc", "EdtDhPassWord", "CmbDhUsage", "CmbDhInfo", "ChbDH1", "BtnPtdhPrn"},
    {TForm1::pgWts, "业务委托书类模版", "CmbWtsRightQc", "EdtWtsPassWord", "CmbWtsUsage", "CmbWtsInfo", "ChbWTS1",
     "BtnWtsPrn"},
    {TForm1::pgSST, "实时通类模版", "CmbSSTRightQC", "EdtSSTPassword", "CmbSSTUsage", "CmbSSTMoreInfo", "ChbSST1",
     "BtnSSTPrint"},
};

class BatchEnd : public MainWindowFixture {
protected:
    std::vector<std::pair<int, QString>> Templates() const override {
        return {{0, Q("支票类模版")},
                {3, Q("进账单类模版")},
                {4, Q("普通电汇类模版")},
                {5, Q("业务委托书类模版")},
                {8, Q("实时通类模版")}};
    }
    template <class W>
    W* C(const char* name) {
        return Ctl<W>(*form, name);
    }
    void Mark(const BankPage& p) {
        if (p.mark && !C<QCheckBox>(p.mark)->isChecked()) C<QCheckBox>(p.mark)->click();
    }
    // A form typed on the page: payee, amount, password, purpose and information.
    void Type(const BankPage& p, const QString& payee, const QString& amount, const QString& password,
              const QString& usage, const QString& info) {
        C<QComboBox>(p.payee)->setEditText(payee);
        form->MainPageAt(p.page)->Inputs().Amounts.value(0)->setText(amount);
        C<QLineEdit>(p.password)->setText(password);
        C<QComboBox>(p.usage)->setEditText(usage);
        C<QComboBox>(p.info)->setEditText(info);
        Mark(p);
    }
    QStringList LastRecord(const BankPage& p) const {
        const QStringList records = Records(Q(p.tpl));
        return records.isEmpty() ? QStringList() : qm::CommaTextSplit(records.last());
    }
};

TEST_F(BatchEnd, AFinishedRunLeavesEveryBankPageAsAStoppedRunDoes) {
    const QString today = FormatShortDate(QDate::currentDate());
    for (const BankPage& p : kBankPages) {
        for (const bool deleteRows : {true, false}) {
            SCOPED_TRACE(std::string(p.tpl) + (deleteRows ? " delete" : " keep"));
            GoTo(p.page);
            if (p.page == TForm1::pgChk) C<QLineEdit>("EdtchkDate")->setText(Q("2026-01-31"));
            QFile::remove(qm::TskFileName(Q(p.tpl)));
            for (int i = 1; i <= 2; ++i) {
                Type(p, Q("批打单位%1").arg(i), Q("%1.00").arg(i * 10), Q("30884%1").arg(i), Q("工程款"), Q("第40笔"));
                form->BatchButton(p.page)->click(); // "批打保存(&S)": the form becomes a batch row
            }
            data->ShowModalHook = [](TFrmData& d) {
                d.ChbAutoContinue->setChecked(true);
                d.BtnTskStartClick();
                return 0;
            };
            form->BtnLookTskClick();
            ASSERT_TRUE(form->PrintRoad.Batch().Active()) << msgs.Texts().join(Q("|")).toStdString();
            const qsizetype before = Records(Q(p.tpl)).size();
            msgs.Clear();
            if (deleteRows) msgs.AnswerYes();
            else msgs.AnswerNo();
            C<QPushButton>(p.print)->click();
            ASSERT_EQ(Records(Q(p.tpl)).size(), before + 2) << msgs.Texts().join(Q("|")).toStdString();
            ASSERT_FALSE(form->PrintRoad.Batch().Active());
            EXPECT_TRUE(msgs.Texts().contains(Q("\r\n\r\n是否将已经打印过的批打数据删除？")));

            // Nothing of the last row stays: no payee, amount, password, purpose or information,
            // and the cheque's date is today's.
            EXPECT_EQ(C<QComboBox>(p.payee)->currentText(), QString());
            EXPECT_EQ(form->MainPageAt(p.page)->Inputs().Amounts.value(0)->text(), QString());
            EXPECT_EQ(C<QLineEdit>(p.password)->text(), QString());
            EXPECT_EQ(C<QComboBox>(p.usage)->currentText(), QString());
            EXPECT_EQ(C<QComboBox>(p.info)->currentText(), QString());
            if (p.page == TForm1::pgChk) {
                EXPECT_EQ(C<QLineEdit>("EdtchkDate")->text(), today);
            }

            // The clerk's next form, typed by hand: its own values only.
            C<QComboBox>(p.payee)->setEditText(Q("手输单位"));
            form->MainPageAt(p.page)->Inputs().Amounts.value(0)->setText(Q("10.00"));
            Mark(p);
            msgs.Clear();
            C<QPushButton>(p.print)->click();
            ASSERT_EQ(Records(Q(p.tpl)).size(), before + 3) << msgs.Texts().join(Q("|")).toStdString();
            const QStringList r = LastRecord(p);
            ASSERT_GE(r.size(), 20);
            if (p.page == TForm1::pgChk) {
                EXPECT_EQ(r[2], today);
            }
            EXPECT_EQ(r[8], Q("10.00"));
            EXPECT_EQ(r[10], QString());     // 票据用途
            EXPECT_EQ(r[14], Q("手输单位")); // 收款人名称
            EXPECT_EQ(r[18], QString());     // 附加信息
            EXPECT_EQ(r[19], QString());     // 密码
        }
    }
}

} // namespace
