// What the bank pages accept before paper: a date on every form (also after a stopped batch run and
// in a re-print, which carries the record's own date), and amounts only to the cent, never rounded
// without a word.
#include "tests/mainwindow/ChequeRuns.h"

#include "mainwindow/CalcSheet.h"
#include "print/ShareU.h"
#include "print/Words.h"

#include <QDate>
#include <QListWidget>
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

// Every character of the BMP (and one beyond it) inside an amount, and every blank, control and
// sign character before and after one: the one reading takes the text exactly when the page's
// amount edit and print button take it, names the character it refuses (a blank as a blank), and
// the batch row and grid formatting keep a refused text as it is, never 0.00.
TEST(AmountReading, EveryCharacterTheAmountEditRefusesIsRefusedByNameOnEveryRoad) {
    auto check = [](const QString& text, const QString& ch) {
        const AmountReading a = ReadAmountText(text);
        const bool page = qm::IsValidAmountText(text) && !AmountHasExtraDecimals(text);
        ASSERT_EQ(a.Ok, page) << text.toStdString();
        if (a.Ok) {
            ASSERT_EQ(a.Text, FormatAmountText(text)) << text.toStdString();
            return;
        }
        ASSERT_TRUE(a.Message.startsWith(Q("金额无效！")) || a.Message.startsWith(Q("金额只能有两位小数")))
            << a.Message.toStdString();
        ASSERT_TRUE(a.Message.endsWith(text.trimmed()) || a.Message.contains(text.trimmed() + Q("，")))
            << a.Message.toStdString();
        const bool digitOrMark =
            ch.size() == 1 && (ch[0].isDigit() || ch[0] == QLatin1Char('.') || ch[0] == QLatin1Char(','));
        if (!digitOrMark) {
            ASSERT_TRUE(a.Message.contains(Q("“") + ch + Q("”")) || a.Message.contains(Q("空格")))
                << text.toStdString() << " " << a.Message.toStdString();
        }
        ASSERT_EQ(FormatAmountKeepingExtraDecimals(text), text);
    };
    QStringList chars;
    for (char32_t u = 1; u <= 0xFFFF; ++u)
        if (u < 0xD800 || u > 0xDFFF) chars << QString(QChar(char16_t(u)));
    chars << QString::fromUcs4(U"\U0001F4B0");
    for (const QString& ch : chars) {
        SCOPED_TRACE(ch.toStdString());
        check(Q("12") + ch + Q("34.56"), ch);
        // Around the amount only blanks are trimmed: the other characters are refused there as inside.
        const QChar c = ch.at(0);
        const QChar::Category k = c.category();
        if (c.isSpace() || k == QChar::Other_Control || k == QChar::Other_Format || k == QChar::Symbol_Currency ||
            k == QChar::Punctuation_Dash || c == QLatin1Char('+') || c == QLatin1Char('.') || c == QLatin1Char(',') ||
            c.isDigit()) {
            check(ch + Q("1234.56"), ch);
            check(Q("1234.56") + ch, ch);
        }
    }
    EXPECT_EQ(qm::CalcSheet::ParseCents(Q("1234，56")), std::nullopt);
    EXPECT_EQ(qm::CalcSheet::ParseCents(Q("-1,234.56")), -123456); // the calculator's own sign
    // The clerk's usual slips, each named for what it is.
    const struct {
        const char* text;
        const char* named;
    } slips[] = {
        {"1234，56", "“，”是全角逗号"},          {"1 234.56", "金额中间不能有空格"},
        {"¥1234.56", "不能带货币符号或单位“¥”"}, {"1234.56元", "不能带货币符号或单位“元”"},
        {"１２３４.５６", "“１”是全角数字"},     {"+5", "金额不能带正负号“+”"},
        {"1e5", "金额不能用科学计数法（“e”）"},  {"12.34.5", "金额只能有一个小数点"},
        {"1234。5", "“。”不是小数点"},           {"1234,56", "逗号只能用作千位分隔符"},
    };
    for (const auto& s : slips) {
        const AmountReading a = ReadAmountText(Q(s.text));
        EXPECT_FALSE(a.Ok) << s.text;
        EXPECT_TRUE(a.Message.contains(Q(s.named))) << a.Message.toStdString();
    }
}

// A comma is a thousands separator only: one typed for the decimal point (or anywhere else) is
// refused as the amount stands, on the page and from a batch row, never read with the comma dropped.
TEST_F(ChequeChecks, ACommaIsOnlyAThousandsSeparator) {
    const QString kBadComma = Q("金额无效！逗号只能用作千位分隔符");
    struct Case {
        const char* typed;
        const char* shown; // nullptr: refused and left as typed
        const char* words;
    };
    const Case cases[] = {
        {"1,234.5", "1,234.50", "壹仟贰佰叁拾肆元伍角整"},
        {"12,345,678", "12,345,678.00", "壹仟贰佰叁拾肆万伍仟陆佰柒拾捌元整"},
        {"999,999.99", "999,999.99", "玖拾玖万玖仟玖佰玖拾玖元玖角玖分"},
        {"1234,56", nullptr, nullptr},
        {"0,5", nullptr, nullptr},
        {"1,23", nullptr, nullptr},
        {"1234,567", nullptr, nullptr},
        {"1,234,56", nullptr, nullptr},
        {",5", nullptr, nullptr},
        {"1,,234", nullptr, nullptr},
        {"1,234,", nullptr, nullptr},
        {"1,234.5,6", nullptr, nullptr},
        {"1.234,56", nullptr, nullptr},
        {"12,3456.00", nullptr, nullptr},
    };
    PickByPinyin(Q("xmsmjyb"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        msgs.Clear();
        Overtype(C<QLineEdit>("EdtChkXxJe"), Q(c.typed));
        Leave();
        EXPECT_EQ(C<QLineEdit>("EdtChkXxJe")->text(), Q(c.shown ? c.shown : c.typed));
        EXPECT_EQ(!msgs.Empty() && msgs.Last().text.startsWith(kBadComma), !c.shown)
            << msgs.Texts().join(Q("|")).toStdString();
        EXPECT_EQ(AmountTextToWords(Q(c.typed), false).Refused(), !c.shown);
        const qsizetype before = Records(kChequeTemplate).size();
        msgs.Clear();
        Press();
        if (!c.shown) {
            EXPECT_EQ(Records(kChequeTemplate).size(), before);
            ASSERT_FALSE(msgs.Empty());
            EXPECT_TRUE(msgs.Last().text.startsWith(kBadComma));
            continue;
        }
        ASSERT_EQ(Records(kChequeTemplate).size(), before + 1) << msgs.Texts().join(Q("|")).toStdString();
        EXPECT_EQ(RecordFields(int(before))[8], Q(c.shown));
        EXPECT_EQ(AmountTextToWords(Q(c.shown), false).Words, Q(c.words));
    }

    // A batch row's amount with a decimal comma is shown as the file has it and refused.
    msgs.Clear();
    StartRun({ChequeRow(Q("2026-12-01"), Q("衢州商贸有限公司"), Q("6222002"), Q("农行衢州分行"), Q("1234,56"))},
             ChequeRun::PerPress);
    EXPECT_EQ(C<QLineEdit>("EdtChkXxJe")->text(), Q("1234,56"));
    const qsizetype before = Records(kChequeTemplate).size();
    Press();
    EXPECT_EQ(Records(kChequeTemplate).size(), before);
    ASSERT_FALSE(msgs.Empty());
    EXPECT_TRUE(msgs.Last().text.startsWith(kBadComma));
    EXPECT_TRUE(PrintedTskRows.isEmpty());
}

// A batch row's amount reaches the page as the file has it, never as 0.00: a text the page would
// refuse is refused at the press with its reason, and nothing is printed or recorded; an amount of
// zero is asked about, and No prints nothing.
TEST_F(ChequeChecks, ABatchRowsAmountIsReadAsThePageReadsItOrRefusedWithItsReason) {
    const struct {
        const char* amount;
        const char* named;
    } cases[] = {
        {"1234，56", "“，”是全角逗号"}, {"1 234.56", "空格"}, {"¥1234.56", "“¥”"}, {"1234.56元", "“元”"},
        {"１２３４.５６", "“１”"},      {"+5", "“+”"},        {"1e5", "（“e”）"},  {"abc", "“a”"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        StartRun({ChequeRow(Q("2026-12-01"), Q("衢州商贸有限公司"), Q("6222002"), Q("农行衢州分行"), Q(c.amount))},
                 ChequeRun::PerPress);
        EXPECT_EQ(C<QLineEdit>("EdtChkXxJe")->text(), Q(c.amount));
        msgs.Clear();
        Press();
        ASSERT_EQ(msgs.All().size(), 1u) << msgs.Texts().join(Q("|")).toStdString();
        EXPECT_TRUE(msgs.Last().text.startsWith(Q("金额无效！"))) << msgs.Last().text.toStdString();
        EXPECT_TRUE(msgs.Last().text.contains(Q(c.named))) << msgs.Last().text.toStdString();
        EXPECT_TRUE(Records(kChequeTemplate).isEmpty());
        EXPECT_TRUE(Pdfs().isEmpty());
        EXPECT_TRUE(PrintedTskRows.isEmpty());
        C<QPushButton>("BtnChkTsk")->click(); // "结束批打(&E)"
        ASSERT_FALSE(form->PrintRoad.Batch().Active());
    }

    for (const char* zero : {"0", "0.00", "0,000.00"}) {
        SCOPED_TRACE(zero);
        const qsizetype before = Records(kChequeTemplate).size();
        for (const bool yes : {false, true}) {
            StartRun({ChequeRow(Q("2026-12-01"), Q("衢州商贸有限公司"), Q("6222002"), Q("农行衢州分行"), Q(zero))},
                     ChequeRun::OneJob);
            msgs.Clear();
            if (yes) {
                msgs.AnswerYes(); // print the zero
                msgs.AnswerYes(); // the printed row leaves the file
            } else {
                msgs.AnswerNo();
            }
            Press();
            ASSERT_FALSE(msgs.Empty());
            EXPECT_TRUE(msgs.Texts().first().startsWith(Q("金额为0.00"))) << msgs.Texts().join(Q("|")).toStdString();
            EXPECT_EQ(msgs.Texts().filter(Q("金额为0.00")).size(), 1);
            EXPECT_EQ(Records(kChequeTemplate).size(), before + (yes ? 1 : 0));
            if (form->PrintRoad.Batch().Active()) C<QPushButton>("BtnChkTsk")->click();
        }
        EXPECT_EQ(RecordFields(int(before))[8], Q("0.00"));
    }
}

// A batch row refused for its amount and corrected on the page leaves the batch when the clerk
// says the page replaces it; answered No, the page prints alone and the row waits in the file.
TEST_F(ChequeChecks, ACorrectedBatchRowCanReplaceTheRow) {
    const QStringList first =
        ChequeRow(Q("2026-12-01"), Q("衢州商贸有限公司"), Q("6222002"), Q("农行衢州分行"), Q("0.01"));
    const QStringList bad =
        ChequeRow(Q("2026-12-02"), Q("寻梦商贸经营部"), Q("6222001"), Q("工行杭州分行"), Q("1234.567"));
    for (const bool replace : {true, false}) {
        SCOPED_TRACE(replace);
        const qsizetype before = Records(kChequeTemplate).size();
        StartRun({first, bad}, ChequeRun::PerPress);
        Press();
        ASSERT_EQ(Records(kChequeTemplate).size(), before + 1);
        msgs.Clear();
        Press(); // row 2 is refused for its amount
        ASSERT_EQ(Records(kChequeTemplate).size(), before + 1);
        Overtype(C<QLineEdit>("EdtChkXxJe"), Q("1234.56"));
        Leave();
        msgs.Clear();
        if (replace) msgs.AnswerYes(); // the page replaces row 2
        else msgs.AnswerNo();
        msgs.AnswerYes(); // the printed rows leave the file
        Press();
        ASSERT_FALSE(msgs.Empty());
        EXPECT_TRUE(msgs.Texts().first().startsWith(Q("用页面内容代替第2行并算作已打印？")))
            << msgs.Texts().join(Q("|")).toStdString();
        ASSERT_EQ(Records(kChequeTemplate).size(), before + 2);
        EXPECT_EQ(RecordFields(int(before) + 1)[8], Q("1,234.56"));
        EXPECT_EQ(RecordFields(int(before) + 1)[14], Q("寻梦商贸经营部"));
        if (replace) {
            EXPECT_FALSE(form->PrintRoad.Batch().Active());
            EXPECT_TRUE(TskRows().isEmpty()); // the next run prints no second cheque for it
        } else {
            // The page printed alone; row 2 is shown again and stays in the file when the run ends.
            ASSERT_TRUE(form->PrintRoad.Batch().Active());
            EXPECT_EQ(C<QLineEdit>("EdtChkXxJe")->text(), Q("1234.567"));
            C<QPushButton>("BtnChkTsk")->click(); // "结束批打(&E)"
            EXPECT_EQ(TskRows(), QList<QStringList>{bad});
        }
    }
}

// The pinyin search lists the names its initials start first, then those that hold them further
// in, each in the table's order.
class PinyinOrder : public ChequeRunFixture<> {
protected:
    QStringList Units() const override {
        return {Line({Q("招商银行重庆分行"), Q("招行"), Q("1"), Q("招行")}),
                Line({Q("杭州联合贸易公司"), Q("杭联"), Q("2"), Q("工行")}),
                Line({Q("上海杭州湾公司"), Q("沪杭"), Q("3"), Q("农行")}),
                Line({Q("杭州商贸公司"), Q("杭商"), Q("4"), Q("建行")})};
    }
};

TEST_F(PinyinOrder, NamesThatStartWithTheKeyComeFirst) {
    PickByPinyin(Q("hz"));
    ASSERT_FALSE(form->LbFindData->isHidden());
    QStringList listed;
    for (int i = 0; i < form->LbFindData->count(); ++i)
        listed.append(form->LbFindData->item(i)->text().section(QLatin1Char(','), 1, 1));
    EXPECT_EQ(listed,
              (QStringList{Q("杭州联合贸易公司"), Q("杭州商贸公司"), Q("招商银行重庆分行"), Q("上海杭州湾公司")}));
    // Enter takes the first line: a unit whose name starts with the key.
    QTest::keyClick(C<QLineEdit>("EdtChkPysx"), Qt::Key_Return);
    EXPECT_EQ(C<QComboBox>("CmbChkSkr")->currentText(), Q("杭州联合贸易公司"));
}

// A date more than a year from today (a mistyped year: 0026, 9999) is asked about once; answered
// No it prints nothing, answered Yes it is not asked again (not at the press, not for each row).
TEST_F(ChequeChecks, AFarDateIsAskedAboutOnce) {
    qm::SetFarDateQuestionForTesting(true);
    const QString kFar = Q("离今天超过一年");
    const QDate today = QDate::currentDate();
    auto asked = [&] { return msgs.Texts().filter(kFar).size(); };
    PickByPinyin(Q("xmsmjyb"));
    Overtype(C<QLineEdit>("EdtChkXxJe"), Q("1.00"));
    for (const QDate near : {today.addMonths(11), today.addMonths(-11)}) {
        msgs.Clear();
        C<QLineEdit>("EdtchkDate")->setText(FormatShortDate(near));
        Press();
        EXPECT_EQ(asked(), 0);
    }
    const QString dates[] = {Q("0026-12-31"), Q("1899-12-31"), Q("9999-12-31"),
                             FormatShortDate(today.addYears(1).addDays(1)), FormatShortDate(today.addYears(-2))};
    for (const QString& d : dates) {
        SCOPED_TRACE(d.toStdString());
        const qsizetype before = Records(kChequeTemplate).size();
        msgs.Clear();
        msgs.AnswerNo();
        Overtype(C<QLineEdit>("EdtchkDate"), d);
        Leave();
        EXPECT_EQ(asked(), 1);
        Leave(); // left again as it stands: not asked again
        EXPECT_EQ(asked(), 1);
        msgs.AnswerNo();
        Press(); // the press asks, and No prints nothing
        EXPECT_EQ(asked(), 2);
        EXPECT_EQ(Records(kChequeTemplate).size(), before);
        msgs.AnswerYes();
        Press();
        EXPECT_EQ(asked(), 3);
        ASSERT_EQ(Records(kChequeTemplate).size(), before + 1);
        EXPECT_EQ(RecordFields(int(before))[2], d);
        Press(); // confirmed once: printed again without a question
        EXPECT_EQ(asked(), 3);
        EXPECT_EQ(Records(kChequeTemplate).size(), before + 2);
    }
    // A batch run of rows dated alike asks once for all of them.
    const QString far = FormatShortDate(today.addYears(3));
    msgs.Clear();
    msgs.AnswerYes();
    const qsizetype before = Records(kChequeTemplate).size();
    StartRun({ChequeRow(far, Q("衢州商贸有限公司"), Q("6222002"), Q("农行衢州分行"), Q("1.00")),
              ChequeRow(far, Q("寻梦商贸经营部"), Q("6222001"), Q("工行杭州分行"), Q("2.00"))},
             ChequeRun::OneJob);
    Press();
    EXPECT_EQ(asked(), 1);
    EXPECT_EQ(Records(kChequeTemplate).size(), before + 2);
}

} // namespace
