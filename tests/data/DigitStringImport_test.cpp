// Digit strings through "数据导入": a number cell is taken as its format shows it ("000000" keeps the
// zeros), a number that may have lost its leading zeros is refused naming its cell, and a CSV is
// read by the program with every field as text.
#include "tests/data/DigitImport.h"

using namespace qmtest;

// Each number cell of a digit-string column: taken as its format shows it; named for the clerk to
// check when it may have lost its leading zeros; a password that may have is refused, named.
TEST_F(DigitImport, NumberCellsInDigitColumnsKeepTheirZerosOrAreNamed) {
    for (const DigitCase& c : DigitCases()) {
        SCOPED_TRACE(std::string(c.column) + " " + c.cell);
        Table(c.kind);
        Import(CaseRows(c));
        CheckOutcome(c);
    }
}

// A number shorter than most of its column lost its zeros and is named; an exact 16-digit account
// is refused without being said to have turned into zeros.
TEST_F(DigitImport, ShortNumbersAndLongAccountsAreNamedForWhatTheyAre) {
    Table(dkKhdw);
    Import({{"单位名称", "单位简称", "银行账号", "开户银行", "行号"},
            {"甲", "", "1001", "", "102290012345"},
            {"乙", "", "1002", "", "102290054321"},
            {"丙", "", "1003", "", "#2290012345"}});
    ASSERT_EQ(msgs.All().size(), 2u) << msgs.Texts().join(Q("|")).toStdString();
    EXPECT_TRUE(msgs.All()[0].text.contains(Q("第4行“行号”：2290012345（比这一列的其他号码短）")))
        << msgs.All()[0].text.toStdString();
    EXPECT_EQ(T().LastRow(), 3);

    Table(dkKhdw);
    Import({{"单位名称", "单位简称", "银行账号"}, {"丁", "", "#6222021234567891"}});
    ASSERT_FALSE(msgs.Empty());
    const QString text = msgs.Last().text;
    EXPECT_TRUE(text.contains(Q("第2行“银行账号”：6222021234567891"))) << text.toStdString();
    EXPECT_FALSE(text.contains(Q("已经变成了0"))) << text.toStdString();
    EXPECT_TRUE(T().IsEmpty());
}

// A CSV comes in as the program reads it: accounts, postcodes and passwords digit for digit, in
// UTF-8 or GBK, quoted fields with commas, quotes and line breaks.
TEST_F(DigitImport, ACsvComesInDigitForDigit) {
    const QString rows = Q("单位名称,单位简称,银行账号,开户银行,行号,邮政编码\r\n"
                           "\"杭州甲公司, 总部\",甲,6222021234567890123,工行,102290012345,010010\r\n"
                           "\"乙\"\"号\"\"\",乙,0012,\"农行\n杭州\",,000100\n");
    for (const bool gbk : {false, true}) {
        SCOPED_TRACE(gbk);
        Table(dkKhdw);
        chosen = Dir() + Q("units.csv");
        QFile f(chosen);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(gbk ? qm::ToGbk(rows) : rows.toUtf8());
        f.close();
        msgs.Clear();
        data.BtnInput->click();
        ASSERT_EQ(msgs.Texts(), QStringList{qm::kImportDone});
        ASSERT_EQ(T().LastRow(), 2);
        EXPECT_EQ(T().RowFields(1).mid(0, 6), (QStringList{Q("杭州甲公司, 总部"), Q("甲"), Q("6222021234567890123"),
                                                           Q("工行"), Q("102290012345"), Q("010010")}));
        EXPECT_EQ(T().RowFields(2).mid(0, 6),
                  (QStringList{Q("乙\"号\""), Q("乙"), Q("0012"), Q("农行\n杭州"), Q(""), Q("000100")}));
    }
}
