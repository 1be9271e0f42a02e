// The data grid's model under Qt's model tester through add, insert, delete, move, cell edits and
// loads; the view keeps its current row and open editor across row changes.
#include "DataFixture.h"
#include "data/DataGrid.h"
#include "data/FrmData.h"
#include "data/TextTable.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QSignalSpy>

using namespace qmtest;

namespace {

// Failures of the model tester arrive as warnings in its own category.
QStringList g_modelWarnings;
// This holds the handler that was active before SetUp, so messages from other categories still
// reach it and TearDown can put it back.
QtMessageHandler g_previous = nullptr;
void CollectModelWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Messages of the tester's categories at the levels compared here are collected; everything
    // else goes to the previous handler, if there was one.
    if (context.category && QByteArray(context.category).startsWith("qt.modeltest") && type >= QtWarningMsg)
        g_modelWarnings.append(text);
    else if (g_previous) g_previous(type, context, text);
}

// Each test runs its model under QAbstractItemModelTester, and any failure the tester reports
// fails the test in TearDown.
class DataGridModelTest : public DataFixture {
protected:
    void SetUp() override {
        DataFixture::SetUp();
        g_modelWarnings.clear();
        // The handler is installed before the tester is created, so the checks the tester runs
        // when it attaches to the model are caught too.
        g_previous = qInstallMessageHandler(CollectModelWarnings);
        tester =
            std::make_unique<QAbstractItemModelTester>(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    void TearDown() override {
        // The tester is destroyed before the handler is restored and the warnings are checked, so
        // nothing it reports goes past the collector.
        tester.reset();
        qInstallMessageHandler(g_previous);
        EXPECT_TRUE(g_modelWarnings.isEmpty()) << g_modelWarnings.join(QLatin1Char('\n')).toStdString();
        DataFixture::TearDown();
    }
    // Column 0 holds the row number and column 1 the text, so "2b" means row 2 holding b, and an
    // empty row gives only its number.
    QStringList Names() const {
        QStringList out;
        for (int r = 0; r < model.rowCount(); ++r)
            out.append(model.index(r, 0).data().toString() + model.index(r, 1).data().toString());
        return out;
    }
    void LoadUsages(const QStringList& usages) { model.Load(usages, UsageHeader, 2); }

    qm::DataGridModel model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

TEST_F(DataGridModelTest, RowChangesUseTheirOwnSignalsAndRenumber) {
    LoadUsages({Q("a"), Q("b"), Q("c")});
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // Row numbers count from the header row 0, so three loaded rows make the added one row 4.
    // Model row r - 1 shows row r.
    EXPECT_EQ(model.AddRow(), 4);
    EXPECT_EQ(Names(), QStringList({Q("1a"), Q("2b"), Q("3c"), Q("4")}));
    EXPECT_EQ(model.InsertRow(2), 2);
    EXPECT_EQ(Names(), QStringList({Q("1a"), Q("2"), Q("3b"), Q("4c"), Q("5")}));
    EXPECT_EQ(model.DeleteRow(1), 1);
    EXPECT_EQ(Names(), QStringList({Q("1"), Q("2b"), Q("3c"), Q("4")}));
    // Row 3 (c) moves up to row 1, and the number column is recomputed.
    model.MoveRow(3, 1); // up
    EXPECT_EQ(Names(), QStringList({Q("1c"), Q("2"), Q("3b"), Q("4")}));
    model.MoveRow(1, 4); // down to the last row
    EXPECT_EQ(Names(), QStringList({Q("1"), Q("2b"), Q("3"), Q("4c")}));
    // Neither call raises a signal; the move count still ends at two.
    model.MoveRow(2, 2); // no move
    model.MoveRow(0, 2); // the header never moves
    // Deleting the last row returns the row above it, 3. An out-of-range delete returns the same
    // row and removes nothing.
    EXPECT_EQ(model.DeleteRow(4), 3);
    EXPECT_EQ(model.DeleteRow(9), 3); // out of range: nothing
    EXPECT_EQ(Names(), QStringList({Q("1"), Q("2b"), Q("3")}));

    // The two inserts, two removals and two moves each used their own signal and never a reset, so
    // views keep their state.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(moved.count(), 2);
    changed.clear();
    model.SetCell(2, 1, Q("x"));
    ASSERT_EQ(changed.count(), 1);
    // Row 2 of the grid is model row 1.
    EXPECT_EQ(changed[0][0].value<QModelIndex>(), model.index(1, 1));
    EXPECT_TRUE(model.setData(model.index(0, 1), Q("y"), Qt::EditRole));
    // Column 0 is computed from the position, so it refuses edits.
    EXPECT_FALSE(model.setData(model.index(0, 0), Q("9"), Qt::EditRole)); // the row number is computed
    EXPECT_EQ(Names(), QStringList({Q("1y"), Q("2x"), Q("3")}));
}

TEST_F(DataGridModelTest, TheOnlyRowIsEmptiedAndTheFirstRowNumberedInPlace) {
    model.Reset(UsageHeader, 2);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    EXPECT_EQ(model.rowCount(), 1);
    // The empty table's single row is numbered in place: the row count stays 1 and no rowsInserted
    // is sent.
    EXPECT_EQ(model.AddRow(), 1); // the empty table's row gets its number
    EXPECT_EQ(model.rowCount(), 1);
    model.SetCell(1, 1, Q("a"));
    // Deleting the only row empties it, number included, instead of removing it, so Names gives
    // one empty string.
    EXPECT_EQ(model.DeleteRow(1), 1);
    EXPECT_EQ(Names(), QStringList({QString()}));
    EXPECT_EQ(model.InsertRow(1), 1); // inserting into an empty table numbers its row
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(removed.count(), 0);
}

TEST_F(DataGridModelTest, LoadsResetAndTheAmountColumnIsReformattedInPlace) {
    const QString path = Dir() + Q("t.txt");
    ASSERT_TRUE(qm::WriteTextTableLines(path, {qm::TextTableLine({Q("2026-01-01"), Q("甲"), Q("1234.5")})}));
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    EXPECT_TRUE(model.LoadFile(path, Q("序号,日期,收款人,金额"), 4));
    // A failed load still resets the model and leaves its one empty row, so the three loads make
    // three resets.
    EXPECT_FALSE(model.LoadFile(Dir() + Q("missing.txt"), Q("序号,日期,收款人,金额"), 4));
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_TRUE(model.LoadFile(path, Q("序号,日期,收款人,金额"), 4));
    EXPECT_EQ(resets.count(), 3);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // ChangeJeCol reformats 1234.5 as 1,234.50 with a single dataChanged for that cell and no
    // reset.
    model.ChangeJeCol();
    EXPECT_EQ(model.index(0, 3).data().toString(), Q("1,234.50"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>(), model.index(0, 3));
    EXPECT_EQ(resets.count(), 3);
}

TEST(DataGridView, CurrentRowAndOpenEditorSurviveRowChanges) {
    qm::DataGrid grid;
    grid.resize(400, 300);
    grid.show();
    grid.GridModel()->Load({Q("a"), Q("b"), Q("c")}, UsageHeader, 2);
    grid.SetEditing(true);
    // This selects grid row 3 at column 1, the cell holding c.
    grid.SetCurrent(3, 1);
    grid.edit(grid.currentIndex());
    QWidget* editor = grid.indexWidget(grid.currentIndex());
    ASSERT_NE(editor, nullptr);
    // The insert pushes c down to row 4, and the current row and the open editor follow it.
    grid.GridModel()->InsertRow(1);
    EXPECT_EQ(grid.Row(), 4); // still on "c"
    EXPECT_EQ(grid.Cell(grid.Row(), 1), Q("c"));
    EXPECT_EQ(grid.indexWidget(grid.currentIndex()), editor);
    // Row 2 now holds a. Removing it brings c back to row 3, and the view stays on c.
    grid.GridModel()->DeleteRow(2);
    EXPECT_EQ(grid.Cell(grid.Row(), 1), Q("c"));
    EXPECT_EQ(grid.indexWidget(grid.currentIndex()), editor);
}
