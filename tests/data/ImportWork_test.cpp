// The import's rows are work on its account as the formulas it computes are: a format or a value
// left far below a table in a column the table doesn't take adds no rows, a duplicate check down
// a column costs about twice as much for twice the rows, a formula past the work allowed is
// refused by its cell, and a cancel stops one long formula.
#include "data/SpreadsheetImport.h"
#include "spreadsheet/model/XLSReadBudget.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <string>

namespace importwork {

using qm::xls::XLSReadAccount;

struct Table {
    std::shared_ptr<TXLSWorkbook> Book = TXLSWorkbook::Create();
    IXLSWorksheet& S = *Book->GetWorksheets().Add();
    qm::ImportTableShape Shape;
    Table() {
        Shape.Headers = QStringList{QStringLiteral("序号"), QStringLiteral("单位名称"), QStringLiteral("次数")};
        S.SetCellValue(0, 0, std::string("单位名称"));
        S.SetCellValue(0, 1, std::string("次数"));
    }
    // The rows the import makes, under an account of the test's (the import charges it); the work.
    QList<QStringList> Rows(qm::ImportRowCounts& counts, uint64_t& work, qm::ImportRowRules rules = {}) {
        const XLSReadAccount account(0);
        QList<QStringList> rows = qm::MakeSheetRows(S, Shape, rules, counts);
        work = account.Work();
        return rows;
    }
};

// A two-row table with a blank formatted cell at the sheet's last row, or a 0 in its last column,
// imports its two rows, walking stored cells only.
TEST(ImportWork, FarEmptyRowsAndColumnsAddNoRows) {
    for (const bool styled : {true, false}) {
        SCOPED_TRACE(styled);
        Table t;
        t.S.SetCellValue(1, 0, std::string("甲"));
        t.S.SetCellValue(2, 0, std::string("乙"));
        if (styled) t.S.Cells().AddCell(1048575, 0, 0);
        else t.S.SetCellValue(1048575, 16383, 0.0);
        qm::ImportRowCounts counts;
        uint64_t work = 0;
        const QList<QStringList> rows = t.Rows(counts, work);
        EXPECT_TRUE(counts.TooLarge.isEmpty()) << counts.TooLarge.toStdString();
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[1][0], QStringLiteral("乙"));
        EXPECT_LT(work, 100u);
    }
}

// A duplicate check as clerks write it, computed again as a file asking for it is: right counts,
// and twice the rows cost about twice the work.
TEST(ImportWork, DuplicateChecksGrowLinearly) {
    const auto import = [](int rows, uint64_t& work) {
        Table t;
        t.Book->SetResultsToRecompute(true);
        for (int r = 1; r <= rows; ++r) {
            t.S.SetCellValue(r, 0, "单位" + std::to_string(r % (rows - 1)));
            std::string error;
            EXPECT_EQ(t.S.SetCellFormula(
                          r, 1, "COUNTIF($A$2:$A$" + std::to_string(rows + 1) + ",A" + std::to_string(r + 1) + ")",
                          &error, true),
                      1)
                << error;
        }
        qm::ImportRowCounts counts;
        const QList<QStringList> got = t.Rows(counts, work);
        EXPECT_TRUE(counts.TooLarge.isEmpty()) << counts.TooLarge.toStdString();
        EXPECT_EQ(got.size(), rows);
        // Rows 1 and rows hold the same unit.
        return got.isEmpty() ? QString() : got.first()[1] + QStringLiteral("/") + got[1][1];
    };
    uint64_t once = 0, twice = 0;
    EXPECT_EQ(import(3000, once), QStringLiteral("2/1"));
    EXPECT_EQ(import(6000, twice), QStringLiteral("2/1"));
    EXPECT_LE(twice, once * 22 / 10);
}

struct LowWorkFloor {
    LowWorkFloor() { XLSReadAccount::WorkFloor() = 20000; }
    ~LowWorkFloor() { XLSReadAccount::WorkFloor() = XLSReadAccount::kWorkFloor; }
};

// Past the work allowed the import takes nothing and says which formula.
TEST(ImportWork, AFormulaPastTheWorkAllowedIsNamed) {
    const LowWorkFloor floor;
    Table t;
    t.S.SetCellValue(0, 25, std::string(3000, 'z'));
    t.S.SetCellValue(1, 0, std::string("甲"));
    t.S.SetCellFormula(1, 1, "LEN(CONCATENATE($Z$1,$Z$1,$Z$1,$Z$1,$Z$1,$Z$1,$Z$1,$Z$1))", nullptr, true);
    qm::ImportRowCounts counts;
    uint64_t work = 0;
    EXPECT_TRUE(t.Rows(counts, work).isEmpty());
    EXPECT_EQ(
        counts.TooLarge,
        QStringLiteral("文件过大：公式计算（工作表“Sheet1”的单元格 B2）超出了计算上限（最多 20000 步），无法读取。"));
}

// A cancel asked while one long formula computes stops it there.
TEST(ImportWork, ACancelStopsALongFormula) {
    Table t;
    for (int r = 1; r <= 30000; ++r) t.S.SetCellValue(r, 2, double(r));
    t.S.SetCellValue(1, 0, std::string("甲"));
    t.S.SetCellFormula(1, 1, "SUM(C:C)+SUM(C:C)");
    qm::ImportRowRules rules;
    int asked = 0;
    rules.Progress = [&](int, int) { return ++asked == 1; };
    qm::ImportRowCounts counts;
    uint64_t work = 0;
    EXPECT_TRUE(t.Rows(counts, work, rules).isEmpty());
    EXPECT_TRUE(counts.Cancelled);
    EXPECT_EQ(asked, 2);
}

} // namespace importwork
