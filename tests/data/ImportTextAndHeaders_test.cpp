// "数据导入" takes columns by their place: a file whose first row does not stand over the table's
// headings (a leading 序号, a column moved, one more or one less in between) is told before anything
// is taken, and the clerk may stop. Spreadsheet ways of keeping a digit string a string in a CSV
// (="0012", '6222) come in as the digits. A bank's export, an HTML table or text under an .xls name,
// comes in as text cells, digit for digit.
#include "tests/data/DigitImport.h"

#include <QFile>

namespace {

using namespace qmtest;

class ImportHeaders : public DigitImport {
protected:
    void WriteCsv(const QString& text, const QString& name = Q("in.csv")) {
        chosen = Dir() + name;
        QFile f(chosen);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }
};

TEST_F(ImportHeaders, ADifferentFirstRowIsToldAndTheClerkMayStop) {
    struct Case {
        const char* what;
        QString head;      // the file's first row
        QString row;       // one data row
        QStringList named; // what the question must name
    };
    const std::vector<Case> cases = {
        {"a leading 序号", Q("序号,单位名称,单位简称,银行账号"), Q("1,甲公司,甲,6222"), {Q("“序号”"), Q("错后一列")}},
        {"two columns swapped",
         Q("单位名称,银行账号,单位简称"),
         Q("甲公司,6222,甲"),
         {Q("第2列：文件为“银行账号”，表格为“单位简称”")}},
        {"one missing between", Q("单位名称,银行账号"), Q("甲公司,6222"), {Q("第2列")}},
        {"one more at the end",
         KhdwHeader.mid(3) + Q(",备注"),
         Q("甲公司,甲,6222,,,,,,,,,,,,说明"),
         {Q("“备注”"), Q("不会导入")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool go : {false, true}) {
            Table(dkKhdw);
            WriteCsv(c.head + Q("\r\n") + c.row + Q("\r\n"));
            msgs.Clear();
            if (go) msgs.AnswerYes();
            data.BtnInput->click();
            ASSERT_FALSE(msgs.Empty());
            const QString asked = msgs.Texts().first();
            for (const QString& n : c.named) EXPECT_TRUE(asked.contains(n)) << asked.toStdString();
            EXPECT_TRUE(asked.contains(Q("是否仍然导入"))) << asked.toStdString();
            if (!go) {
                EXPECT_EQ(msgs.Texts().size(), 1) << "nothing more after 否";
                EXPECT_TRUE(T().IsEmpty()) << "nothing taken after 否";
            } else {
                EXPECT_EQ(msgs.Texts().last(), qm::kImportDone);
                EXPECT_EQ(T().LastRow(), 1); // taken as the clerk chose, by place
            }
        }
    }
    // The table's own headings, also stopping before its last columns, ask nothing.
    for (const QString& head : {KhdwHeader.mid(3), Q("单位名称,单位简称,银行账号")}) {
        Table(dkKhdw);
        WriteCsv(head + Q("\r\n甲公司,甲,6222\r\n"));
        msgs.Clear();
        data.BtnInput->click();
        EXPECT_EQ(msgs.Texts(), QStringList{qm::kImportDone}) << head.toStdString();
    }
}

// Every digit-string column, each protected form: the digits alone; other text stays as written.
TEST_F(ImportHeaders, ProtectedDigitStringsOfACsvComeInAsTheirDigits) {
    Table(dkKhdw);
    WriteCsv(Q("单位名称,单位简称,银行账号,开户银行,行号,邮政编码,省,市县,区,详细地址,联系人,单位电话\r\n"
               "甲公司,=\"007\",=\"0012345678901234567\",工行,'102290012345,=\"010010\",,,,=\"1号\",,'0571-8888\r\n"
               "\"乙公司\",乙,\"=\"\"0098765432109876543\"\"\",农行,=102290054321,'000100,,,,,,\r\n"
               "丙公司,丙,'6222021202000333444,建行,=A1+1,\"'010\",,,,,,\r\n"));
    msgs.Clear();
    data.BtnInput->click();
    ASSERT_EQ(msgs.Texts(), QStringList{qm::kImportDone});
    ASSERT_EQ(T().LastRow(), 3);
    auto cols = [&](int row) {
        const QStringList f = T().RowFields(row);
        return QStringList{f[1], f[2], f[4], f[5], f[9], f[11]};
    };
    // 单位简称 and 详细地址 hold no digit strings: as the CSV reads (its quotes taken off).
    EXPECT_EQ(cols(1), (QStringList{Q("=007"), Q("0012345678901234567"), Q("102290012345"), Q("010010"), Q("=1号"),
                                    Q("0571-8888")}));
    EXPECT_EQ(cols(2), (QStringList{Q("乙"), Q("0098765432109876543"), Q("102290054321"), Q("000100"), Q(""), Q("")}));
    EXPECT_EQ(cols(3), (QStringList{Q("丙"), Q("6222021202000333444"), Q("=A1+1"), Q("010"), Q(""), Q("")}));

    // A batch file's account column the same.
    Table(dkBatchData);
    WriteCsv(kDigitImportBatchHeader.mid(3) + Q("\r\n甲公司,=\"0012345678901234567\",工行,12.00,货款,'012345,\r\n"));
    msgs.Clear();
    data.BtnInput->click();
    ASSERT_EQ(msgs.Texts(), QStringList{qm::kImportDone});
    EXPECT_EQ(T().Cell(1, 2), Q("0012345678901234567"));
    EXPECT_EQ(T().Cell(1, 6), Q("012345"));
}

// What the office suite's repair would have made numbers of: every digit kept, the cells' own text.
TEST_F(ImportHeaders, ABanksHtmlOrTextExportUnderAnXlsNameComesInAsText) {
    const QString html =
        Q("<html><head><meta http-equiv=Content-Type content=\"text/html; charset=utf-8\">"
          "<style>td{mso-number-format:'\\@'}</style></head><body><table border=1>\r\n"
          "<tr><th>收款人名称</th><th>收款人账号</th><th>收款人银行</th><th>金额</th><th>用途</th><th>密码</th>"
          "<th>附加信息</th></tr>\r\n"
          "<tr><td x:str>甲&amp;乙 公司</td><td x:str>0012345678900011122</td><td>工行<br>\n 杭州</td>"
          "<td x:num>1234.50</td><td colspan=2>货款</td><td><!-- x -->第&#49;笔</td></tr>\r\n"
          "<tr><td>丙公司</td><td>6222021202000555666</td><td>农行</td><td>5.00</td><td>房租</td><td>001234</td>"
          "<td></td></tr></table></body></html>");
    const QString tabs = Q("收款人名称\t收款人账号\t收款人银行\t金额\t用途\t密码\t附加信息\r\n"
                           "甲&amp;乙 公司\t0012345678900011122\t工行\t1234.50\t货款\t\t第1笔\r\n"
                           "丙公司\t6222021202000555666\t农行\t5.00\t房租\t001234\t\r\n");
    for (const auto& [what, text] : {std::pair{"html", html}, std::pair{"tabs", tabs}}) {
        SCOPED_TRACE(what);
        Table(dkBatchData);
        WriteCsv(text, Q("export.xls"));
        msgs.Clear();
        data.BtnInput->click();
        ASSERT_EQ(msgs.Texts(), QStringList{qm::kImportDone});
        ASSERT_EQ(T().LastRow(), 2);
        const bool isHtml = text == html;
        QStringList first = T().RowFields(1).mid(0, 7), second = T().RowFields(2).mid(0, 6);
        first.removeAt(3); // the amounts are the grid's to show
        second.removeAt(3);
        EXPECT_EQ(first, (QStringList{isHtml ? Q("甲&乙 公司") : Q("甲&amp;乙 公司"), Q("0012345678900011122"),
                                      isHtml ? Q("工行\n杭州") : Q("工行"), Q("货款"), Q(""), Q("第1笔")}));
        EXPECT_EQ(second, (QStringList{Q("丙公司"), Q("6222021202000555666"), Q("农行"), Q("房租"), Q("001234")}));
    }
}

} // namespace
