// The import's rows are work on its account as the formulas it computes are: a format or a value
// left far below a table in a column the table doesn't take adds no rows, a duplicate check down
// a column costs about twice as much for twice the rows, a formula past the work allowed is
// refused by its cell, and a cancel stops one long formula.
#include "data/SpreadsheetImport.h"
#include "spreadsheet/Spreadsheet.h"
#include "spreadsheet/model/XLSReadBudget.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/HostileWorkbooks.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace importwork {

using qm::xls::XLSReadAccount;

struct Table {
    std::shared_ptr<TXLSWorkbook> Book = TXLSWorkbook::Create();
    IXLSWorksheet& S = *Book->GetWorksheets().Add();
    qm::ImportTableShape Shape;
    // second: the second column's heading ("账号" makes it a digit-string column).
    explicit Table(const char* second = "次数") {
        Shape.Headers = QStringList{QStringLiteral("序号"), QStringLiteral("单位名称"), QString::fromUtf8(second)};
        S.SetCellValue(0, 0, std::string("单位名称"));
        S.SetCellValue(0, 1, std::string(second));
    }
    // The rows the import makes, under an account of the test's (the import charges it); the work.
    QList<QStringList> Rows(qm::ImportRowCounts& counts, uint64_t& work, qm::ImportRowRules rules = {},
                            uint64_t* formatting = nullptr) {
        const XLSReadAccount account(0);
        QList<QStringList> rows = qm::MakeSheetRows(S, Shape, rules, counts);
        work = account.Work();
        if (formatting) *formatting = account.Work(qm::xls::XLSWorkKind::Format);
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

// A lookup into one table down a column, as clerks fill in a bank from a list (exact) or a rate
// from a rising scale (approximate), computed again as a file asking for it is: right values, and
// twice the rows cost about twice the work.
TEST(ImportWork, LookupsDownAColumnGrowLinearly) {
    const auto import = [](int rows, bool approximate, uint64_t& work) {
        Table t;
        t.Book->SetResultsToRecompute(true);
        for (int r = 1; r <= rows; ++r) {
            t.S.SetCellValue(r, 0, double(approximate ? r * 10 + 5 : (r * 7919) % rows + 1));
            t.S.SetCellValue(r, 3, double(approximate ? r * 10 : r));
            t.S.SetCellValue(r, 4, double(r * 2));
            std::string error;
            const std::string last = std::to_string(rows + 1);
            EXPECT_EQ(t.S.SetCellFormula(r, 1,
                                         "VLOOKUP(A" + std::to_string(r + 1) + ",$D$2:$E$" + last + ",2" +
                                             (approximate ? ")" : ",FALSE)"),
                                         &error, true),
                      1)
                << error;
        }
        qm::ImportRowCounts counts;
        const QList<QStringList> got = t.Rows(counts, work);
        EXPECT_TRUE(counts.TooLarge.isEmpty()) << counts.TooLarge.toStdString();
        EXPECT_EQ(got.size(), rows);
        // Exact: A holds k, found in D's row k; approximate: r*10+5 falls on r*10. Both give 2k.
        for (int r = 1; r <= rows && r <= got.size(); r += rows / 7) {
            const int k = approximate ? r : (r * 7919) % rows + 1;
            EXPECT_EQ(got[r - 1][1], QString::number(2 * k)) << r;
        }
    };
    for (const bool approximate : {false, true}) {
        SCOPED_TRACE(approximate);
        uint64_t once = 0, twice = 0;
        import(3000, approximate, once);
        import(6000, approximate, twice);
        EXPECT_LE(twice, once * 22 / 10);
    }
}

// A digit-string column shows each whole number as its format does when the format writes the
// zeros the number can't hold, else as the number: for formats of every kind (padding, literal
// zeros, grouping, decimals, sections, conditions, scaling, exponents, text) over numbers of one
// digit count, of another, and zero, each kind met more than once, as a column is.
TEST(ImportWork, DigitColumnsShowEachNumberAsItsFormatDoes) {
    const std::vector<std::string> formats = {
        "000000", "\"0\"0",   "#,##0",   "0.00",       "0;-0;\"零\"",      "0000;;\"00\"",  "00E+0",          "@",
        "0,",     "000-0000", "General", "[Red]00000", "[>=1000]000000;0", "[<50]\"0\"0;0", "#########000000"};
    const std::vector<double> values = {7, 3, 12, 75, 999, 1000, 10010, 99999, 0, 0, 1234567, 7654321, 123456789012};
    for (const std::string& format : formats) {
        SCOPED_TRACE(format);
        Table t("账号");
        const int xf = t.Book->XFs().SetNumFormat(0, format);
        for (size_t i = 0; i < values.size(); ++i) {
            const int row = int(i) + 1;
            t.S.SetCellValue(row, 0, "单位" + std::to_string(row));
            t.S.SetCellValue(row, 1, values[i]);
            t.S.SetCellXF(row, 1, xf);
        }
        qm::ImportRowCounts counts;
        uint64_t work = 0;
        const QList<QStringList> rows = t.Rows(counts, work);
        ASSERT_EQ(rows.size(), qsizetype(values.size()));
        for (size_t i = 0; i < values.size(); ++i) {
            const QString general = QString::number(values[i], 'f', 0);
            const QString shown = QString::fromStdString(qm::xls::FormattedText(values[i], format, false));
            const qsizetype zeros = shown.size() - general.size();
            const bool padded =
                zeros > 0 && shown.endsWith(general) && shown.left(zeros).count(QLatin1Char('0')) == zeros;
            EXPECT_EQ(rows[qsizetype(i)][1], padded ? shown : general) << values[i];
        }
    }
}

// A column of numbers under one long format costs a few formattings and a step a cell: twice the
// cells about twice the work, far from a formatting a cell.
TEST(ImportWork, DigitCellsUnderALongFormatGrowLinearly) {
    const std::string format = std::string(7990, '#') + "000000";
    const auto import = [&](int rows, uint64_t& formatting) {
        Table t("账号");
        const int xf = t.Book->XFs().SetNumFormat(0, format);
        for (int r = 1; r <= rows; ++r) {
            t.S.SetCellValue(r, 0, std::string("甲"));
            t.S.SetCellValue(r, 1, double(r * 7919 % 10000000));
            t.S.SetCellXF(r, 1, xf);
        }
        qm::ImportRowCounts counts;
        uint64_t work = 0;
        const QList<QStringList> got = t.Rows(counts, work, {}, &formatting);
        EXPECT_TRUE(counts.TooLarge.isEmpty()) << counts.TooLarge.toStdString();
        EXPECT_EQ(got.size(), rows);
        return work;
    };
    uint64_t formatOnce = 0, formatTwice = 0;
    const uint64_t once = import(20000, formatOnce);
    const uint64_t twice = import(40000, formatTwice);
    EXPECT_LE(twice, once * 22 / 10);
    EXPECT_LE(formatTwice, formatOnce * 22 / 10);
    EXPECT_LT(formatTwice, uint64_t(40000) * 10 + 20 * format.size());
}

struct LowWorkFloor {
    LowWorkFloor() { XLSReadAccount::WorkFloor() = 20000; }
    ~LowWorkFloor() { XLSReadAccount::WorkFloor() = XLSReadAccount::kWorkFloor; }
};

// Rows whose least cost (a row's list and an empty field a column) is past the account are refused
// before one is made: a million rows for a table of fifteen columns were refused only once all of
// them were made, seconds and hundreds of MB after the read. Short of it, the rows come in.
TEST(ImportWork, RowsPastTheAccountAreRefusedBeforeOneIsMade) {
    struct Low {
        Low() { XLSReadAccount::Floor() = uint64_t(2) << 20; }
        ~Low() { XLSReadAccount::Floor() = XLSReadAccount::kFloor; }
    } low;
    uint64_t walked[2] = {};
    for (const int rows : {2000, 4000, 8000}) {
        SCOPED_TRACE(rows);
        Table t;
        for (int c = 3; c < 15; ++c) t.Shape.Headers << QStringLiteral("列%1").arg(c);
        for (int r = 1; r <= rows; ++r) t.S.SetCellValue(r, 0, "单位" + std::to_string(r));
        int asked = 0;
        qm::ImportRowRules rules;
        rules.Progress = [&](int, int) { return ++asked, true; };
        const XLSReadAccount account(0);
        qm::ImportRowCounts counts;
        const QList<QStringList> made = qm::MakeSheetRows(t.S, t.Shape, rules, counts);
        if (rows == 2000) {
            EXPECT_EQ(made.size(), rows);
            EXPECT_TRUE(counts.TooLarge.isEmpty()) << counts.TooLarge.toStdString();
            continue;
        }
        EXPECT_TRUE(made.isEmpty());
        EXPECT_TRUE(counts.TooLarge.contains(QStringLiteral("导入的表格数据"))) << counts.TooLarge.toStdString();
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(account.Used(qm::xls::XLSReadKind::Grid), 0u);
        walked[rows == 8000] = account.Work(qm::xls::XLSWorkKind::Row);
    }
    EXPECT_GT(walked[0], 0u);
    EXPECT_LE(walked[1], 2 * walked[0] + 16); // only the stored cells are walked
}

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

// A text the account can't pay for is refused before it is built: the parts read (4 x 3,000
// characters) fit the account, their whole would not, and the work charged stays below the limit.
// Within the account the length is the whole's, a character beyond the basic plane one.
TEST(ImportWork, ATextPastTheAccountIsRefusedBeforeItIsBuilt) {
    const LowWorkFloor floor;
    for (const bool past : {true, false}) {
        SCOPED_TRACE(past);
        Table t;
        t.S.SetCellValue(0, 25, std::string(past ? 3000 : 300, 'z') + "\xF0\xA0\x80\x80");
        t.S.SetCellValue(1, 0, std::string("甲"));
        t.S.SetCellFormula(1, 1, "LEN(CONCATENATE($Z$1,$Z$1,\"中\",$Z$1,$Z$1))", nullptr, true);
        qm::ImportRowCounts counts;
        uint64_t work = 0;
        const QList<QStringList> rows = t.Rows(counts, work);
        if (!past) {
            EXPECT_TRUE(counts.TooLarge.isEmpty()) << counts.TooLarge.toStdString();
            ASSERT_EQ(rows.size(), 1);
            EXPECT_EQ(rows[0][1], QStringLiteral("1205"));
            continue;
        }
        EXPECT_TRUE(rows.isEmpty());
        EXPECT_EQ(counts.TooLarge, QStringLiteral("文件过大：公式计算（工作表“Sheet1”的单元格 B2）"
                                                  "超出了计算上限（最多 20000 步），无法读取。"));
        EXPECT_GT(work, 4u * 3000);
        EXPECT_LT(work, 20000u);
    }
}

// A flood of long defined names is refused as its texts are read, before any name compiles (all
// of them were kept first, 160 MB for 20,000 of 8,001 characters); a few long names come in.
TEST(ImportWork, LongNamesPastTheAccountAreRefusedAsTheyAreRead) {
    struct Low {
        Low() { XLSReadAccount::Floor() = uint64_t(2) << 20; }
        ~Low() { XLSReadAccount::Floor() = XLSReadAccount::kFloor; }
    } low;
    for (const size_t names : {size_t(5), size_t(300)}) {
        SCOPED_TRACE(names);
        qmtest::TempDir dir;
        const std::string file = dir.write("names.xlsx", qmtest::hostile::NamesXlsx(names, 8001)).string();
        const XLSReadAccount account(0);
        const qm::ImportOpenResult opened = qm::OpenWorkbookForImport(QString::fromStdString(file));
        if (names == 5) {
            EXPECT_TRUE(opened.Book) << opened.Message.toStdString();
            continue;
        }
        EXPECT_FALSE(opened.Book);
        EXPECT_TRUE(opened.Message.contains(QStringLiteral("文件过大：其中的公式超出了读取上限")))
            << opened.Message.toStdString();
        EXPECT_EQ(account.Work(qm::xls::XLSWorkKind::Compile), 0u);
        EXPECT_LT(account.Used(qm::xls::XLSReadKind::Formula), names * 8001);
    }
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

// What a file costs the import's road: its read (the reader's own account) and the rows made of
// its first sheet (the import's account), each in bytes and steps, measured under one account
// wide enough for any of them.
struct RoadCost {
    uint64_t readBytes = 0, readSteps = 0, importBytes = 0, importSteps = 0;
};
RoadCost CostOnTheImportsRoad(const std::string& name, const std::string& bytes) {
    struct Wide {
        Wide() { XLSReadAccount::Floor() = XLSReadAccount::WorkFloor() = uint64_t(1) << 40; }
        ~Wide() {
            XLSReadAccount::Floor() = XLSReadAccount::kFloor;
            XLSReadAccount::WorkFloor() = XLSReadAccount::kWorkFloor;
        }
    } wide;
    qmtest::TempDir dir;
    const std::string file = dir.write(name, bytes).string();
    RoadCost cost;
    const XLSReadAccount account(0);
    const qm::ImportOpenResult opened = qm::OpenWorkbookForImport(QString::fromStdString(file));
    EXPECT_TRUE(opened.Book) << opened.Message.toStdString();
    if (!opened.Book) return cost;
    cost.readBytes = account.Used(), cost.readSteps = account.Work();
    qm::ImportTableShape shape;
    shape.Headers = QStringList{QStringLiteral("序号"), QStringLiteral("单位名称"), QStringLiteral("备注"),
                                QStringLiteral("次数"), QStringLiteral("日期")};
    qm::ImportRowRules rules;
    rules.FileBytes = qint64(bytes.size());
    qm::ImportRowCounts counts;
    qm::MakeSheetRows(*opened.Book->GetWorksheets().GetItem(1), shape, rules, counts);
    EXPECT_TRUE(counts.TooLarge.isEmpty()) << counts.TooLarge.toStdString();
    cost.importBytes = account.Used() - cost.readBytes, cost.importSteps = account.Work() - cost.readSteps;
    return cost;
}

// A large file buys no more memory or work than a real table needs: the caps let a table of
// 1,048,575 rows by four columns through the read and the import (a chart over all its rows adds
// nothing that grows), and refuse a running total of a million formulas. Counted at N and 2N rows
// (the costs grow linearly) and taken to a million, never timed; the refusal itself through the
// import with the ceiling set below what its file needs, whatever the file's size allows.
TEST(ImportWork, TheCapsLetAMillionRowTableThroughAndRefuseAMillionFormulas) {
    constexpr uint64_t kTableRows = 1048575, kFormulas = 1000000, n = 5000;
    const auto perRow = [&](const char* name, const std::function<std::string(size_t)>& make) {
        const RoadCost once = CostOnTheImportsRoad(name, make(n)), twice = CostOnTheImportsRoad(name, make(2 * n));
        for (const auto& [a, b] : {std::pair{once.readBytes, twice.readBytes},
                                   {once.readSteps, twice.readSteps},
                                   {once.importBytes, twice.importBytes},
                                   {once.importSteps, twice.importSteps}})
            EXPECT_LE(b, 2 * a + a / 10 + 4096) << name; // linear: what 2N rows cost is about twice N's
        return RoadCost{(twice.readBytes - once.readBytes) / n, (twice.readSteps - once.readSteps) / n,
                        (twice.importBytes - once.importBytes) / n, (twice.importSteps - once.importSteps) / n};
    };
    for (const auto& [name, make] :
         {std::pair<const char*, std::function<std::string(size_t)>>{"table.xlsx", qmtest::hostile::OfficeTableXlsx},
          {"chart.xlsx", qmtest::hostile::RowsChartXlsx}}) {
        SCOPED_TRACE(name);
        const RoadCost row = perRow(name, make);
        EXPECT_LT(row.readBytes * kTableRows, XLSReadAccount::Ceiling());
        EXPECT_LT(row.importBytes * kTableRows, XLSReadAccount::Ceiling());
        EXPECT_LT((row.readSteps + row.importSteps) * kTableRows, XLSReadAccount::WorkCeiling() / 4);
    }
    const RoadCost formula = perRow("chain.xlsx", qmtest::hostile::FormulaChain);
    EXPECT_GT(formula.readSteps * kFormulas, XLSReadAccount::WorkCeiling());

    // Refused by the import, naming the formulas, at the ceiling (not at what the file's size allows).
    struct Low {
        const uint64_t was = XLSReadAccount::WorkCeiling();
        Low() { XLSReadAccount::WorkFloor() = 380000, XLSReadAccount::WorkCeiling() = 400000; }
        ~Low() { XLSReadAccount::WorkFloor() = XLSReadAccount::kWorkFloor, XLSReadAccount::WorkCeiling() = was; }
    } low;
    qmtest::TempDir dir;
    const std::string bytes = qmtest::hostile::FormulaChain(4000);
    // The file's size alone would allow more.
    ASSERT_GT(XLSReadAccount::WorkFloor() + XLSReadAccount::kWorkPerByte * bytes.size(), 400000u);
    const qm::ImportOpenResult opened =
        qm::OpenWorkbookForImport(QString::fromStdString(dir.write("chain.xlsx", bytes).string()));
    EXPECT_FALSE(opened.Book);
    EXPECT_NE(opened.Message.toStdString().find("文件过大：公式超出了计算上限（最多 400000 步）"), std::string::npos)
        << opened.Message.toStdString();
}

} // namespace importwork
