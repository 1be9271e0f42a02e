// What the bank pages accept before paper: a date on every form (also after a stopped batch run and
// in a re-print, which carries the record's own date), and amounts only to the cent, never rounded
// without a word.
#include "tests/mainwindow/ChequeRuns.h"

#include "print/ShareU.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

using namespace qmtest;

const QString kBadDecimals = Q("金额只能有两位小数（到分）");

class ChequeChecks : public ChequeRunFixture<> {
protected:
    std::vector<std::pair<int, QString>> Templates() const override {
        auto t = ChequeRunFixture::Templates();
        t.insert(t.end(), {{4, Q("普通电汇类模版")}, {5, Q("业务委托书类模版")}, {8, Q("实时通类模版")}});
        return t;
    }
    void TypeCheque(const QString& date, const QString& amount) {
        Overtype(C<QLineEdit>("EdtchkDate"), date);
        PickByPinyin(Q("xmsmjyb"));
        Overtype(C<QLineEdit>("EdtChkXxJe"), amount);
        Leave();
    }
    static QString Today() { return FormatShortDate(QDate::currentDate()); }
};

TEST_F(ChequeChecks, ReprintCarriesTheRecordsOwnDate) {
    const QStringList dates = {Q("2026-12-31"), Q("2028-02-29")};
    for (const QString& d : dates) {
        TypeCheque(d, Q("1.00"));
        Press();
    }
    ASSERT_EQ(Records(kChequeTemplate).size(), 2) << msgs.Texts().join(Q("|")).toStdString();
    for (int row = 1; row <= 2; ++row) {
        SCOPED_TRACE(row);
        C<QLineEdit>("EdtchkDate")->setText(Q("2026-12-01")); // what a batch run's last row left
        data->ShowModalHook = [row](TFrmData& d) {
            d.SgData->SetCurrent(row, 1);
            d.BtnAgainPrintClick();
            return 0;
        };
        form->BtnLookLogClick();
        EXPECT_EQ(C<QLineEdit>("EdtchkDate")->text(), dates[row - 1]);
        Press();
        ASSERT_EQ(Records(kChequeTemplate).size(), 2 + row);
        EXPECT_EQ(RecordFields(1 + row)[2], dates[row - 1]);
        EXPECT_EQ(RecordFields(1 + row)[14], Q("寻梦商贸经营部"));
    }
}

// A run ended with its row still on the page clears the row's fields; the page keeps a date, so a
// cheque typed next prints dated.
TEST_F(ChequeChecks, AStoppedRunLeavesTodaysDate) {
    for (const bool printedFirst : {true, false}) {
        SCOPED_TRACE(printedFirst);
        StartRun({ChequeRow(Q("2026-12-01"), Q("衢州商贸有限公司"), Q("6222002"), Q("农行衢州分行"), Q("0.01")),
                  ChequeRow(Q("2026-12-02"), Q("寻梦商贸经营部"), Q("6222001"), Q("工行杭州分行"), Q("2.00"))},
                 ChequeRun::PerPress);
        if (printedFirst) {
            Press();
            msgs.AnswerNo(); // keep the printed row in the file
        }
        C<QPushButton>("BtnChkTsk")->click(); // "结束批打(&E)"
        ASSERT_FALSE(form->PrintRoad.Batch().Active());
        EXPECT_EQ(C<QComboBox>("CmbChkSkr")->currentText(), QString());
        EXPECT_EQ(C<QLineEdit>("EdtchkDate")->text(), Today());

        const qsizetype before = Records(kChequeTemplate).size();
        PickByPinyin(Q("xmsmjyb"));
        Overtype(C<QLineEdit>("EdtChkXxJe"), Q("3.00"));
        Press();
        ASSERT_EQ(Records(kChequeTemplate).size(), before + 1) << msgs.Texts().join(Q("|")).toStdString();
        EXPECT_EQ(RecordFields(int(before))[2], Today());
    }
}

// Every bank form with a date refuses to print without a valid one, as its date edit refuses an
// invalid one: nothing on paper, no record, the number kept.
TEST_F(ChequeChecks, EveryBankFormRefusesAnEmptyOrInvalidDate) {
    struct Page {
        int index;
        const char* date;
        const char* button;
        const char* mark; // the box the page wants checked, or nullptr
        const char* tpl;
    };
    const Page pages[] = {
        {TForm1::pgChk, "EdtchkDate", "BtnChkPrn", nullptr, "支票类模版"},
        {TForm1::pgJzd, "EdtJzdDate", "BtnJzdPrn", nullptr, "进账单类模版"},
        {TForm1::pgDh, "EdtDhDate", "BtnPtdhPrn", "ChbDH1", "普通电汇类模版"},
        {TForm1::pgWts, "EdtWtsDate", "BtnWtsPrn", "ChbWTS1", "业务委托书类模版"},
        {TForm1::pgSST, "EdtSSTDate", "BtnSSTPrint", "ChbSST1", "实时通类模版"},
    };
    for (const Page& p : pages) {
        SCOPED_TRACE(p.date);
        GoTo(p.index);
        if (p.mark) C<QCheckBox>(p.mark)->setChecked(true);
        for (const char* bad : {"", "2026-02-30", "明天"}) {
            msgs.Clear();
            Overtype(C<QLineEdit>(p.date), Q(bad));
            C<QPushButton>(p.button)->click();
            EXPECT_EQ(msgs.Texts(), QStringList{Q("日期无效或者格式错误")}) << bad;
            EXPECT_TRUE(Records(Q(p.tpl)).isEmpty()) << bad;
        }
        msgs.Clear();
        Overtype(C<QLineEdit>(p.date), Q("2026-02-28"));
        C<QPushButton>(p.button)->click();
        ASSERT_EQ(Records(Q(p.tpl)).size(), 1) << msgs.Texts().join(Q("|")).toStdString();
        EXPECT_EQ(qm::CommaTextSplit(Records(Q(p.tpl))[0])[2], Q("2026-02-28"));
    }
    EXPECT_EQ(Pdfs().size(), 5);
}

// An amount past the cents is told when its edit is left and when it would print, and stays as
// typed; a zero past the cents changes nothing and is formatted.
TEST_F(ChequeChecks, AmountsPastTheCentsAreToldNotRounded) {
    struct Case {
        const char* typed;
        const char* shown; // after leaving the edit
        bool told;
    };
    const Case cases[] = {
        {"1234.567", "1234.567", true},  {"0.001", "0.001", true},      {"1,234.5051", "1,234.5051", true},
        {"1234.500", "1,234.50", false}, {"1234.5", "1,234.50", false}, {"0.10", "0.10", false},
    };
    PickByPinyin(Q("xmsmjyb"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        msgs.Clear();
        Overtype(C<QLineEdit>("EdtChkXxJe"), Q(c.typed));
        Leave();
        EXPECT_EQ(C<QLineEdit>("EdtChkXxJe")->text(), Q(c.shown));
        EXPECT_EQ(!msgs.Empty() && msgs.Last().text.startsWith(kBadDecimals), c.told)
            << msgs.Texts().join(Q("|")).toStdString();
        if (!c.told) continue;
        const qsizetype before = Records(kChequeTemplate).size();
        msgs.Clear();
        Press();
        EXPECT_EQ(Records(kChequeTemplate).size(), before);
        ASSERT_FALSE(msgs.Empty());
        EXPECT_TRUE(msgs.Last().text.startsWith(kBadDecimals));
        EXPECT_TRUE(msgs.Last().text.contains(Q(c.typed)));
    }

    // A batch row's amount is shown as it is in the file and refused the same way.
    msgs.Clear();
    StartRun({ChequeRow(Q("2026-12-01"), Q("衢州商贸有限公司"), Q("6222002"), Q("农行衢州分行"), Q("1234.567"))},
             ChequeRun::PerPress);
    EXPECT_EQ(C<QLineEdit>("EdtChkXxJe")->text(), Q("1234.567"));
    const qsizetype before = Records(kChequeTemplate).size();
    Press();
    EXPECT_EQ(Records(kChequeTemplate).size(), before);
    ASSERT_FALSE(msgs.Empty());
    EXPECT_TRUE(msgs.Last().text.startsWith(kBadDecimals));
    EXPECT_TRUE(form->PrintRoad.Batch().Active());
    EXPECT_TRUE(PrintedTskRows.isEmpty());
}

} // namespace
