#pragma once
// Digit strings through "数据导入": the data window over an empty counterpart or batch table, a
// workbook of a header and rows written by our library, and the table of number cells in
// digit-string columns with what the import must make of each.
#include "tests/data/ImportFixture.h"

#include "data/RecordViews.h"
#include "spreadsheet/Spreadsheet.h"
#include "spreadsheet/model/XLSStyles.h"

#include <QFile>
#include <QPushButton>

#include <string>
#include <vector>

namespace qmtest {

inline const QString kDigitImportBatchHeader =
    QStringLiteral("序号,收款人名称,收款人账号,收款人银行,金额,用途,密码,附加信息");

// One number cell of a digit-string column and what the import makes of it.
struct DigitCase {
    enum Outcome { Taken, Named, Refused };
    DataKind kind;
    const char* column; // header of the column the cell is in
    std::string cell;   // "#n" a number, "#n|fmt" a number under a format
    Outcome outcome;
    const char* text; // the grid's text (Taken, Named)
};

inline std::vector<DigitCase> DigitCases() {
    using O = DigitCase;
    return {
        {dkKhdw, "邮政编码", "#10010|000000", O::Taken, "010010"},
        {dkKhdw, "单位电话", "#4716661234|00000000000", O::Taken, "04716661234"},
        {dkKhdw, "邮政编码", "#310000", O::Taken, "310000"},
        {dkKhdw, "联系人手机", "#13912345678", O::Taken, "13912345678"},
        {dkKhdw, "单位电话", "#6661234", O::Taken, "6661234"}, // a local number without its area code
        {dkKhdw, "单位电话", "#2166612345|@", O::Named, "2166612345"},
        {dkKhdw, "邮政编码", "#10010", O::Named, "10010"},
        {dkKhdw, "单位电话", "#4716661234", O::Named, "4716661234"},
        {dkKhdw, "单位传真", "#2787654321", O::Named, "2787654321"},
        {dkBatchData, "密码", "#12345|000000", O::Taken, "012345"},
        {dkBatchData, "密码", "#12345", O::Refused, nullptr},
        {dkBatchData, "密码", "#123456", O::Refused, nullptr}, // six digits, but a number can't vouch for them
        {dkBatchData, "金额", "#12.5", O::Taken, "12.50"},     // no digit string
    };
}

class DigitImport : public ImportFixture {
protected:
    void Table(DataKind kind) {
        data.SetTag(kind);
        if (kind == dkKhdw) data.LoadLines({}, KhdwHeader, qm::HeaderColumnCount(KhdwHeader));
        else data.LoadLines({}, kDigitImportBatchHeader, qm::HeaderColumnCount(kDigitImportBatchHeader));
    }
    // Writes an .xlsx of a header and rows: "#n" a number, "#n|fmt" a number under a format.
    void Write(const std::vector<std::vector<std::string>>& rows, const QString& file) {
        ASSERT_TRUE(qm::xls::SaveWorkbook(*RowsWorkbook(rows), file.toStdString(), true).Ok);
    }
    // Imports a file through the data window's button.
    void ImportFile(const QString& file) {
        chosen = file;
        msgs.Clear();
        data.BtnInput->click();
    }
    void Import(const std::vector<std::vector<std::string>>& rows) {
        Write(rows, Dir() + Q("in.xlsx"));
        ImportFile(Dir() + Q("in.xlsx"));
    }
    // The header and the one row of a case: the unit's name and the cell under its column.
    static std::vector<std::vector<std::string>> CaseRows(const DigitCase& c) {
        const QString header = c.kind == dkKhdw ? KhdwHeader : kDigitImportBatchHeader;
        const QStringList names = header.split(QLatin1Char(',')).mid(1);
        const int col = int(names.indexOf(Q(c.column)));
        std::vector<std::string> head, row(size_t(names.size()));
        for (const QString& n : names) head.push_back(n.toStdString());
        row[0] = "甲公司";
        if (col >= 0) row[size_t(col)] = c.cell;
        return {head, row};
    }
    // What the import of a case's file said and took.
    void CheckOutcome(const DigitCase& c) {
        const QString header = c.kind == dkKhdw ? KhdwHeader : kDigitImportBatchHeader;
        const int col = int(header.split(QLatin1Char(',')).mid(1).indexOf(Q(c.column)));
        ASSERT_GE(col, 0);
        ASSERT_FALSE(msgs.Empty());
        const QString named = QStringLiteral("第2行“%1”").arg(Q(c.column));
        switch (c.outcome) {
        case DigitCase::Taken:
            EXPECT_EQ(msgs.Texts(), QStringList{qm::kImportDone}) << msgs.Texts().join(Q("|")).toStdString();
            break;
        case DigitCase::Named:
            ASSERT_EQ(msgs.All().size(), 2u) << msgs.Texts().join(Q("|")).toStdString();
            EXPECT_EQ(msgs.All()[0].kind, Shown::Warning);
            EXPECT_TRUE(msgs.All()[0].text.contains(named)) << msgs.All()[0].text.toStdString();
            EXPECT_EQ(msgs.Last().text, qm::kImportDone);
            break;
        case DigitCase::Refused:
            EXPECT_EQ(msgs.Last().kind, Shown::Error);
            EXPECT_TRUE(msgs.Last().text.contains(named)) << msgs.Last().text.toStdString();
            EXPECT_TRUE(T().IsEmpty());
            return;
        }
        EXPECT_EQ(T().Cell(1, col + 1), Q(c.text));
    }
};

} // namespace qmtest
