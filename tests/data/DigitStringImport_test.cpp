// Digit strings through "数据导入": a number cell is taken as its format shows it ("000000" keeps the
// zeros), a number that may have lost its leading zeros is refused naming its cell, and a CSV is
// read by the program with every field as text.
#include "DataFixture.h"
#include "TestHost.h"
#include "data/DataTableModel.h"
#include "data/FrmData.h"
#include "data/RecordViews.h"
#include "data/SpreadsheetImport.h"
#include "spreadsheet/Spreadsheet.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <QFile>
#include <QPushButton>

using namespace qmtest;

namespace {

const QString kDigitImportBatchHeader = QStringLiteral("序号,收款人名称,收款人账号,收款人银行,金额,用途,密码,附加信息");

class DigitImport : public DataFixture {
protected:
    void SetUp() override {
        DataFixture::SetUp();
        data.Host = &host;
        qm::SetImportOpenDialog([this](QWidget*, QString& file) {
            file = chosen;
            return !chosen.isEmpty();
        });
        qm::SetImportOfficeProgram(Dir() + Q("no-such-suite"), 20000);
    }
    void TearDown() override {
        qm::SetImportOpenDialog(nullptr);
        qm::SetImportOfficeProgram(QString(), 0);
        DataFixture::TearDown();
    }
    void Table(DataKind kind) {
        data.SetTag(kind);
        if (kind == dkKhdw) data.LoadLines({}, KhdwHeader, qm::HeaderColumnCount(KhdwHeader));
        else data.LoadLines({}, kDigitImportBatchHeader, qm::HeaderColumnCount(kDigitImportBatchHeader));
    }
    const qm::DataTable& T() const { return data.SgData->Table(); }
    // Imports an .xlsx of a header and rows: "#n" a number, "#n|fmt" a number under a format.
    void Import(const std::vector<std::vector<std::string>>& rows) {
        auto book = TXLSWorkbook::Create();
        auto s = book->GetWorksheets().Add();
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < rows[r].size(); ++c) {
                const std::string& v = rows[r][c];
                if (v.empty()) continue;
                const int row = int(r), col = int(c);
                if (v[0] != '#') {
                    s->SetCellValue(row, col, "'" + v);
                    continue;
                }
                const size_t bar = v.find('|');
                s->SetCellValue(row, col, std::stod(v.substr(1, bar == std::string::npos ? bar : bar - 1)));
                if (bar != std::string::npos)
                    s->GetRangeByIndex(row + 1, col + 1, row + 1, col + 1)->SetNumberFormat(v.substr(bar + 1));
            }
        chosen = Dir() + Q("in.xlsx");
        ASSERT_TRUE(qm::xls::SaveWorkbook(*book, chosen.toStdString(), true).Ok);
        msgs.Clear();
        data.BtnInput->click();
    }

    TestHost host;
    TFrmData data;
    QString chosen;
};

} // namespace

// Each number cell of a digit-string column: taken as its format shows it; named for the clerk to
// check when it may have lost its leading zeros; a password that may have is refused, named.
TEST_F(DigitImport, NumberCellsInDigitColumnsKeepTheirZerosOrAreNamed) {
    enum Outcome { Taken, Named, Refused };
    struct Case {
        DataKind kind;
        const char* column; // header of the column the cell is in
        std::string cell;
        Outcome outcome;
        const char* text; // the grid's text (Taken, Named)
    };
    const Case cases[] = {
        {dkKhdw, "邮政编码", "#10010|000000", Taken, "010010"},
        {dkKhdw, "单位电话", "#4716661234|00000000000", Taken, "04716661234"},
        {dkKhdw, "邮政编码", "#310000", Taken, "310000"},
        {dkKhdw, "联系人手机", "#13912345678", Taken, "13912345678"},
        {dkKhdw, "单位电话", "#6661234", Taken, "6661234"}, // a local number without its area code
        {dkKhdw, "单位电话", "#2166612345|@", Named, "2166612345"},
        {dkKhdw, "邮政编码", "#10010", Named, "10010"},
        {dkKhdw, "单位电话", "#4716661234", Named, "4716661234"},
        {dkKhdw, "单位传真", "#2787654321", Named, "2787654321"},
        {dkBatchData, "密码", "#12345|000000", Taken, "012345"},
        {dkBatchData, "密码", "#12345", Refused, nullptr},
        {dkBatchData, "密码", "#123456", Refused, nullptr}, // six digits, but a number can't vouch for them
        {dkBatchData, "金额", "#12.5", Taken, "12.50"},     // no digit string
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.cell);
        Table(c.kind);
        const QString header = c.kind == dkKhdw ? KhdwHeader : kDigitImportBatchHeader;
        const QStringList names = header.split(QLatin1Char(',')).mid(1);
        const int col = int(names.indexOf(Q(c.column)));
        ASSERT_GE(col, 0);
        std::vector<std::string> head, row(size_t(names.size()));
        for (const QString& n : names) head.push_back(n.toStdString());
        row[0] = "甲公司";
        row[size_t(col)] = c.cell;
        Import({head, row});
        ASSERT_FALSE(msgs.Empty());
        const QString named = QStringLiteral("第2行“%1”").arg(Q(c.column));
        switch (c.outcome) {
        case Taken:
            EXPECT_EQ(msgs.Texts(), QStringList{qm::kImportDone}) << msgs.Texts().join(Q("|")).toStdString();
            break;
        case Named:
            ASSERT_EQ(msgs.All().size(), 2u) << msgs.Texts().join(Q("|")).toStdString();
            EXPECT_EQ(msgs.All()[0].kind, Shown::Warning);
            EXPECT_TRUE(msgs.All()[0].text.contains(named)) << msgs.All()[0].text.toStdString();
            EXPECT_EQ(msgs.Last().text, qm::kImportDone);
            break;
        case Refused:
            EXPECT_EQ(msgs.Last().kind, Shown::Error);
            EXPECT_TRUE(msgs.Last().text.contains(named)) << msgs.Last().text.toStdString();
            EXPECT_TRUE(T().IsEmpty());
            continue;
        }
        EXPECT_EQ(T().Cell(1, col + 1), Q(c.text));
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
