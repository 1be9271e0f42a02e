// The amount-sum calculator: its sheet (parsing, formatting on leaving a cell, total in cents,
// Enter, insert, delete) and the window over it.
#include "mainwindow/CalcSheet.h"
#include "mainwindow/FrmCalc.h"

#include "tests/common/ScriptedMessages.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

// Its own names, apart from those of the files compiled with it in one batch.
namespace calc_test {

namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }
using qm::CalcSheet;

TEST(CalcSheet, ParsesOnlyWholeNumbersInCents) {
    const struct {
        const char* text;
        std::optional<qint64> cents;
    } cases[] = {
        {"1,234.5", 123450},    {" 100 ", 10000}, {"-50", -5000},
        {"+7.05", 705},         {"0.005", {}},    {"0.004", {}}, // the page takes no third decimal
        {"1 234", {}},          {"¥5", {}},       {"1234，5", {}},
        {"12abc", {}},          {"nan", {}},      {"inf", {}},
        {"0x1p3", {}},          {"1e3", {}},      {"", {}},
        {"1.2.3", {}},          {"--1", {}},      {"9999999999999.99", 999999999999999},
        {"99999999999999", {}}, {"１２", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(CalcSheet::ParseCents(Q(c.text)), c.cents) << c.text;
    EXPECT_EQ(CalcSheet::FormatCents(123450), Q("1,234.50"));
    EXPECT_EQ(CalcSheet::FormatCents(-5), Q("-0.05"));
    EXPECT_EQ(CalcSheet::FormatCents(100000000), Q("1,000,000.00"));
}

TEST(CalcSheet, LeavingACellFormatsItAndATextThatIsNoAmountStaysNamed) {
    CalcSheet s;
    EXPECT_EQ(s.RowCount(), 101);
    EXPECT_EQ(s.Cell(0, 0), Q("序号"));
    EXPECT_EQ(s.Cell(0, 1), Q("金额"));
    EXPECT_EQ(s.Cell(37, 0), Q("37"));
    s.SetAmount(1, Q("1,234.5"));
    s.LeaveCell(1);
    EXPECT_EQ(s.Amount(1), Q("1,234.50"));
    EXPECT_EQ(s.TotalText(), Q("1,234.50"));
    for (const char* bad : {"abc", "12abc", "nan", "inf", "1 234", "1234，5"}) {
        s.SetAmount(2, Q(bad));
        EXPECT_EQ(s.TotalText(), Q("1,234.50")) << bad;
        s.LeaveCell(2);
        EXPECT_EQ(s.Amount(2), Q(bad)); // never emptied, never 0
        EXPECT_EQ(s.CurrentValueText(2), QString()) << bad;
        ASSERT_EQ(s.BadAmounts().size(), 1) << bad;
        EXPECT_EQ(s.BadAmounts()[0].first, 2);
        EXPECT_TRUE(s.BadAmounts()[0].second.startsWith(Q("金额无效！"))) << s.BadAmounts()[0].second.toStdString();
    }
    s.SetAmount(2, Q("0"));
    s.LeaveCell(2);
    EXPECT_EQ(s.Amount(2), QString());
    EXPECT_TRUE(s.BadAmounts().isEmpty());
    // 0.1 + 0.2 added in cents, not in binary fractions.
    s.SetAmount(1, Q("0.1"));
    s.SetAmount(2, Q("0.2"));
    EXPECT_EQ(s.TotalCents(), 30);
}

TEST(CalcSheet, EnterAppendsAtTheEndAndAsksAfterThreeEmptyRows) {
    CalcSheet s;
    bool ask = true;
    EXPECT_EQ(s.Enter(1, &ask), 2);
    EXPECT_FALSE(ask); // the header's "金额" is one of the three
    EXPECT_EQ(s.Enter(2, &ask), 3);
    EXPECT_TRUE(ask);
    s.SetAmount(2, Q("5"));
    s.Enter(2, &ask);
    EXPECT_FALSE(ask);
    EXPECT_EQ(s.Enter(100, &ask), 101);
    EXPECT_EQ(s.RowCount(), 102);
    EXPECT_EQ(s.Cell(101, 0), Q("101"));
}

TEST(CalcSheet, DeleteAndInsertMoveRowsAndRenumber) {
    CalcSheet one(1);
    one.SetAmount(1, Q("9"));
    one.Delete(1);
    EXPECT_EQ(one.RowCount(), 2);
    EXPECT_EQ(one.Amount(1), QString());

    CalcSheet s(4);
    for (int r = 1; r <= 4; ++r) s.SetAmount(r, QString::number(r));
    s.Delete(2);
    EXPECT_EQ(s.RowCount(), 4);
    EXPECT_EQ((QStringList{s.Amount(1), s.Amount(2), s.Amount(3)}), (QStringList{Q("1"), Q("3"), Q("4")}));
    EXPECT_EQ((QStringList{s.Cell(1, 0), s.Cell(2, 0), s.Cell(3, 0)}), (QStringList{Q("1"), Q("2"), Q("3")}));
    s.Insert(2);
    EXPECT_EQ(s.RowCount(), 5);
    EXPECT_EQ((QStringList{s.Amount(1), s.Amount(2), s.Amount(3), s.Amount(4)}),
              (QStringList{Q("1"), QString(), Q("3"), Q("4")}));
    EXPECT_EQ(s.Cell(4, 0), Q("4"));
}

class CalcWindow : public ::testing::Test {
protected:
    qmtest::ScriptedMessages msgs;
    TFrmCalc calc;
};

TEST_F(CalcWindow, TotalFollowsEveryChangeAndLeavingACellFormatsIt) {
    EXPECT_EQ(calc.CurrentRow(), 1);
    EXPECT_EQ(calc.sgCalc->rowCount(), 100);
    calc.TypeText(Q("1,234.5"));
    EXPECT_EQ(calc.TotalText(), Q("1,234.50")); // before leaving the cell
    EXPECT_EQ(calc.CurrentValueText(), Q("1,234.50"));
    calc.EnterKey();
    EXPECT_EQ(calc.sgCalc->item(0, 1)->text(), Q("1,234.50"));
    EXPECT_EQ(calc.CurrentRow(), 2);
    calc.TypeText(Q("12abc"));
    calc.ClickCell(3, 1);
    EXPECT_EQ(calc.sgCalc->item(1, 1)->text(), Q("12abc"));
    EXPECT_FALSE(calc.sgCalc->item(1, 1)->toolTip().isEmpty());
    EXPECT_EQ(calc.TotalText(), Q("1,234.50"));
    EXPECT_TRUE(msgs.Empty());
    // The total is not handed back while a row holds a text that is no amount.
    calc.BtnSumClick();
    EXPECT_NE(calc.result(), QDialog::Accepted);
    ASSERT_EQ(msgs.All().size(), 1u);
    EXPECT_TRUE(msgs.Last().text.contains(Q("第2行：金额无效！“a”"))) << msgs.Last().text.toStdString();
    EXPECT_EQ(calc.CurrentRow(), 2);
    calc.TypeText(Q("12"));
    calc.BtnSumClick();
    EXPECT_EQ(calc.result(), QDialog::Accepted);
    EXPECT_EQ(calc.TotalText(), Q("1,246.50"));
}

TEST_F(CalcWindow, ClickedRowIsHighlightedOnlyAfterAClick) {
    for (int r = 0; r < 5; ++r) EXPECT_EQ(calc.sgCalc->item(r, 1)->background().style(), Qt::NoBrush);
    calc.ClickCell(3, 1);
    EXPECT_EQ(calc.HighlightRow(), 3);
    for (int c = 0; c < 2; ++c) EXPECT_EQ(calc.sgCalc->item(2, c)->background().color(), QColor(166, 202, 240));
    EXPECT_EQ(calc.sgCalc->item(1, 1)->background().style(), Qt::NoBrush);
}

TEST_F(CalcWindow, EnterOnEmptyRowsAsksAndYesReturnsTheTotal) {
    calc.TypeText(Q("100"));
    calc.EnterKey();
    calc.TypeText(Q("200"));
    calc.EnterKey();
    calc.EnterKey(); // rows 4, 3 empty, but 2 holds 200
    EXPECT_TRUE(msgs.Empty());
    msgs.AnswerYes();
    calc.EnterKey(); // rows 5, 4, 3 empty
    ASSERT_EQ(msgs.Texts(),
              QStringList{Q("数据是否已经输入完成？\r\n\r\n选择 是 自动返回金额合计\r\n\r\n选择 否 继续输入")});
    EXPECT_EQ(calc.result(), QDialog::Accepted);
    EXPECT_EQ(calc.TotalText(), Q("300.00"));
}

TEST_F(CalcWindow, DeleteAndInsertButtons) {
    for (const char* a : {"1", "2", "3"}) {
        calc.TypeText(Q(a));
        calc.EnterKey();
    }
    calc.SetCurrentRow(2);
    calc.BtnDelClick();
    EXPECT_EQ(calc.sgCalc->rowCount(), 99);
    EXPECT_EQ(calc.sgCalc->item(1, 1)->text(), Q("3.00"));
    EXPECT_EQ(calc.TotalText(), Q("4.00"));
    calc.BtnInsertClick();
    EXPECT_EQ(calc.sgCalc->rowCount(), 100);
    EXPECT_EQ(calc.sgCalc->item(1, 1)->text(), QString());
    EXPECT_EQ(calc.sgCalc->item(2, 1)->text(), Q("3.00"));
    EXPECT_EQ(calc.sgCalc->item(2, 0)->text(), Q("3"));
}

} // namespace

} // namespace calc_test
