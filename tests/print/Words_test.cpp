/*
 * Tests the conversion of amounts and dates into Chinese capital-character text.
 * AmountWordsWithZero and DollarCentWords take the plain words as input and rewrite them, so each
 * table row checks all three styles starting from one conversion. Other tests cover parsing amount
 * text, refusing out-of-range amounts, replace-all without rescanning, and the two date formats.
 */
#include "print/Words.h"

#include <gtest/gtest.h>

namespace {

// One row per amount. The three strings are the plain words, the form with 零 after 元, and the form
// that counts cents as 美分.
struct AmountCase {
    double amount;
    const char* plain;
    const char* withZero;
    const char* dollarCent;
};

// Examples from this table: with zero, 10.50 becomes 壹拾元零伍角整 because the yuan part ends in 0, but
// 1234.56 gets no 零. The 美分 form turns 伍角陆分 into 伍拾陆美分 and drops 整. Zero gives empty text in every
// style.
const AmountCase kAmounts[] = {
    {0, "", "", ""},
    {0.05, "伍分", "伍分", "伍美分"},
    {0.50, "伍角整", "伍角整", "伍拾美分"},
    {1, "壹元整", "壹元整", "壹元整"},
    {10.50, "壹拾元伍角整", "壹拾元零伍角整", "壹拾元伍拾美分"},
    {105.07, "壹佰零伍元零柒分", "壹佰零伍元零柒分", "壹佰零伍元零柒美分"},
    {1010, "壹仟零壹拾元整", "壹仟零壹拾元整", "壹仟零壹拾元整"},
    {1234.56, "壹仟贰佰叁拾肆元伍角陆分", "壹仟贰佰叁拾肆元伍角陆分", "壹仟贰佰叁拾肆元伍拾陆美分"},
    {20000.40, "贰万元肆角整", "贰万元零肆角整", "贰万元肆拾美分"},
    {100001.01, "壹拾万零壹元零壹分", "壹拾万零壹元零壹分", "壹拾万零壹元零壹美分"},
    {100050000, "壹亿零伍万元整", "壹亿零伍万元整", "壹亿零伍万元整"},
    {-12.30, "负壹拾贰元叁角整", "负壹拾贰元叁角整", "负壹拾贰元叁拾美分"},
    // Largest amount the unit table can say, and the widest group of zeros.
    {9999999999999.99, "玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分",
     "玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分",
     "玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖拾玖美分"},
    {1000000000000, "壹万亿元整", "壹万亿元整", "壹万亿元整"},
};

TEST(Words, AmountTableInEveryStyle) {
    for (const auto& c : kAmounts) {
        SCOPED_TRACE(c.amount);
        const AmountWords plain = AmountToChineseWords(c.amount);
        EXPECT_FALSE(plain.Refused());
        EXPECT_EQ(plain.Words, QString::fromUtf8(c.plain));
        EXPECT_EQ(AmountWordsWithZero(plain.Words), QString::fromUtf8(c.withZero));
        EXPECT_EQ(DollarCentWords(plain.Words), QString::fromUtf8(c.dollarCent));
    }
}

// Commas are skipped when parsing, and text that cannot be read counts as 0. It gives empty words
// and is not refused.
TEST(Words, AmountTextReadsSeparatorsAndCountsUnreadableAsZero) {
    EXPECT_EQ(AmountTextToWords(QStringLiteral("1,234.56"), false).Words, QStringLiteral("壹仟贰佰叁拾肆元伍角陆分"));
    EXPECT_EQ(AmountTextToWords(QStringLiteral("20,000.40"), true).Words, QStringLiteral("贰万元零肆角整"));
    for (const char* bad : {"", "abc", "12元", ","}) {
        const AmountWords w = AmountTextToWords(QString::fromUtf8(bad), true);
        EXPECT_TRUE(w.Words.isEmpty()) << bad;
        EXPECT_FALSE(w.Refused()) << bad;
    }
    // Halves of a cent round away from zero; below half a cent is nothing, never "负整".
    EXPECT_EQ(AmountToChineseWords(0.125).Words, QStringLiteral("壹角叁分"));
    EXPECT_EQ(AmountToChineseWords(-0.001).Words, QString());
}

// Amounts from 1e13 up, in either sign, are refused. That includes 9999999999999.998, which rounds
// up to 1e13, as well as infinity and NaN. Refusal leaves Words empty.
TEST(Words, AmountsBeyondTheUnitTableAreRefused) {
    for (double v : {10000000000000.0, -10000000000000.0, 9999999999999.998, 1e300,
                     std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        const AmountWords w = AmountToChineseWords(v);
        EXPECT_TRUE(w.Refused()) << v;
        EXPECT_TRUE(w.Words.isEmpty()) << v;
    }
    const AmountWords t = AmountTextToWords(QStringLiteral("12,345,678,901,234.00"), true);
    EXPECT_TRUE(t.Refused());
    EXPECT_TRUE(t.Words.isEmpty());
}

// Matches are found in the original text only. 零零零零 holds two non-overlapping 零零, each becomes 零,
// and the result 零零 is not scanned again. An empty pattern changes nothing.
TEST(Words, StrReplaceAllDoesNotRescanReplacedText) {
    EXPECT_EQ(StrReplaceAll(QStringLiteral("零零零零"), QStringLiteral("零零"), QStringLiteral("零")),
              QStringLiteral("零零"));
    EXPECT_EQ(StrReplaceAll(QStringLiteral("aXa"), QStringLiteral("a"), QStringLiteral("aa")), QStringLiteral("aaXaa"));
    EXPECT_EQ(StrReplaceAll(QStringLiteral("abc"), QString(), QStringLiteral("x")), QStringLiteral("abc"));
}

// The year is read digit by digit. Even with zero off, 零 precedes months 1 and 10 and days 1–10,
// 20 and 30, while the zero flag also adds it before month 3. With units off, '-' replaces 年月日. A
// month outside 1–12, a day outside 1–31, a non-digit year, a missing part or another separator
// gives empty text.
TEST(Words, DatesInCapitalWords) {
    struct Case {
        const char* date;
        bool zero;
        bool units;
        const char* want;
    };
    const Case cases[] = {
        {"2024-01-05", false, true, "贰零贰肆年零壹月零伍日"},
        {"2024-01-05", true, true, "贰零贰肆年零壹月零伍日"},
        {"2024-03-20", false, true, "贰零贰肆年叁月零贰拾日"},
        {"2024-03-20", true, true, "贰零贰肆年零叁月零贰拾日"},
        {"2024-11-30", false, false, "贰零贰肆-壹拾壹-零叁拾"},
        {"2024-5-1", false, true, "贰零贰肆年伍月零壹日"},
        {"2024-12-31", false, true, "贰零贰肆年壹拾贰月叁拾壹日"},
        {"2024-10-10", false, true, "贰零贰肆年零壹拾月零壹拾日"},
        // No table entry, a year that is not digits, or missing parts: nothing.
        {"", false, true, ""},
        {"2024-13-01", false, true, ""},
        {"2024-00-01", false, true, ""},
        {"2024-01-32", true, true, ""},
        {"2024-01-00", true, false, ""},
        {"2024-01--5", false, true, ""},
        {"20a4-01-05", false, true, ""},
        {"-01-05", false, true, ""},
        {"2024-01", false, true, ""},
        {"2024/01/05", false, true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateToChineseWords(QString::fromUtf8(c.date), c.zero, c.units), QString::fromUtf8(c.want)) << c.date;
}

// Fields are copied as written, keeping or lacking their leading zeros.
TEST(Words, DatesInDigitsKeepTheFields) {
    EXPECT_EQ(DateToChineseDigits(QStringLiteral("2024-01-05")), QStringLiteral("2024年01月05日"));
    EXPECT_EQ(DateToChineseDigits(QStringLiteral("2024-1-5")), QStringLiteral("2024年1月5日"));
    EXPECT_EQ(DateToChineseDigits(QString()), QString());
}

} // namespace
