// The data window offscreen: each data kind opens with its tools, cells are edited through the
// grid, and the buttons run their steps on the table and the files.
#include "DataFixture.h"
#include "TestHost.h"
#include "data/FormSaveNewDW.h"
#include "data/FrmData.h"
#include "data/RecordViews.h"
#include "data/TextTable.h"
#include "platform/CommaText.h"
#include "platform/Gbk.h"
#include "platform/SecretFields.h"
#include "platform/TableFile.h"
#include "platform/TextFile.h"
#include "spreadsheet/model/XLSReadBudget.h"
#include "tests/common/InChild.h"
#include "tests/common/LockWait.h"
#include "tests/common/QtWarnings.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace qmtest;

namespace {

class FrmDataTest : public DataFixture {
protected:
    void SetUp() override {
        DataFixture::SetUp();
        data.Host = &host;
    }
    // Shows the window for a kind and runs the steps inside the modal showing.
    void Open(DataKind kind, const QString& caption, const std::function<void()>& inside) {
        data.SetTag(kind);
        data.setWindowTitle(caption);
        data.ShowModalHook = [&](TFrmData& d) {
            d.show();
            inside();
            d.hide();
            return 0;
        };
        data.ShowModal();
    }
    // Types a text into a cell through the grid's editor and presses Enter in it.
    void TypeInto(int row, int col, const QString& text) {
        const QModelIndex index = data.SgData->GridModel()->index(row - 1, col);
        data.SgData->setCurrentIndex(index);
        data.SgData->edit(index);
        auto* editor = qobject_cast<QLineEdit*>(data.SgData->indexWidget(index));
        ASSERT_NE(editor, nullptr) << "no editor at " << row << "," << col;
        editor->setText(text);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(editor, &enter);
        QApplication::processEvents(); // the delegate's own queued commit
    }
    bool TabShown(QWidget* tab) const { return data.PageCData->isTabVisible(data.PageCData->indexOf(tab)); }

    TestHost host;
    TFrmData data;
};

} // namespace

TEST_F(FrmDataTest, EveryKindOpensWithItsToolsAndTakesATypedCell) {
    const QString rec = Dir() + Q("打印记录/工行支票2026.txt");
    const QString tsk = Dir() + Q("批打数据/工行支票.tsk");
    ASSERT_TRUE(qm::WriteTextTableLines(rec, {qm::TextTableLine({Q("2026-01-01"), Q("10:00:00")})}));
    ASSERT_TRUE(
        qm::WriteTextTableLines(tsk, {qm::TextTableLine({Q("2026-01-01"), Q("甲"), QString(), QString(), Q("5")})}));
    KhdwList = QStringList{qm::TextTableLine({Q("单位"), Q("简称"), Q("1")})};
    UsageList = QStringList{Q("货款")};
    MoreInfoList = QStringList{Q("财务部")};
    struct Case {
        DataKind kind;
        bool editable, sum, check, make, prn, summary, newRow;
        QWidget* activeTab;
    } cases[] = {
        {dkKhdw, true, false, true, false, false, false, true, data.TabSData},
        {dkUsage, true, false, false, false, false, false, true, data.TabSData},
        {dkMoreInfo, true, false, false, false, false, false, true, data.TabSData},
        {dkPrintRecords, true, true, false, false, false, false, false, data.TabSData},
        {dkBatchData, true, true, false, false, true, false, true, data.TabSTskPrn},
        {dkSummary, false, true, false, false, false, true, false, data.TabSheet1},
        {dkLetterItems, true, false, false, false, false, false, true, data.TabSData},
        {dkLetterMessages, true, false, false, false, false, false, true, data.TabSData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        QString caption = Q("表");
        data.SetTag(c.kind);
        switch (c.kind) {
        case dkKhdw: data.LoadKhdwGrid(); break;
        case dkUsage: data.LoadUsageGrid(); break;
        case dkMoreInfo: data.LoadMoreInfoGrid(); break;
        case dkPrintRecords:
            caption = rec;
            data.LoadGrid(rec, qm::RecordHeaderBill, 21);
            break;
        case dkBatchData:
            caption = tsk;
            data.LoadGrid(tsk, Q("序号,出票日期,收款人名称,收款人账号,收款人银行,金额,用途,密码,附加信息"), 9);
            break;
        case dkSummary: break;
        default: data.LoadLines({Q("书籍")}, Q("序号,信函物品"), 2); break;
        }
        Open(c.kind, caption, [&] {
            EXPECT_EQ(data.SgData->GridModel()->Editable(), c.editable);
            EXPECT_EQ(data.BtnSum->isEnabled(), c.sum);
            EXPECT_EQ(data.BtnCheckCF->isEnabled(), c.check);
            EXPECT_EQ(data.BtnNew->isEnabled(), c.newRow);
            EXPECT_FALSE(data.BtnDeleteAll->isEnabled());
            EXPECT_EQ(data.BtnAgainPrint->isEnabled(), c.kind == dkPrintRecords);
            EXPECT_EQ(TabShown(data.TabSTskMake), c.make); // the record view's template has no type here
            EXPECT_EQ(TabShown(data.TabSTskPrn), c.prn);
            EXPECT_EQ(TabShown(data.TabSheet1), c.summary);
            EXPECT_EQ(data.PageCData->currentWidget(), c.activeTab);
            EXPECT_EQ(data.SgData->Row(), data.SgData->rowCount() - 1);
            if (c.editable) {
                TypeInto(1, 1, Q("新 值,\"引\""));
                EXPECT_EQ(data.SgData->Cell(1, 1), Q("新 值,\"引\""));
            }
        });
    }
}

TEST_F(FrmDataTest, SavingATableWritesItAndTheMainWindowFollows) {
    data.LoadUsageGrid();
    Open(dkUsage, Q("用途数据"), [&] {
        data.BtnNewClick();
        data.SgData->SetCell(1, 1, Q("货款 一"));
        data.BtnNewClick();
        data.SgData->SetCell(2, 1, Q("a,\"b\""));
        data.BtnSaveGridClick();
    });
    EXPECT_EQ(Bytes(Q("用途数据.txt")), Gbk(Q("\"货款 一\"\r\n\"a,\"\"b\"\"\"\r\n")));
    EXPECT_EQ(UsageList, QStringList({Q("\"货款 一\""), Q("\"a,\"\"b\"\"\"")}));
    EXPECT_EQ(host.calls, QStringList({Q("shared2"), Q("focus")}));
    EXPECT_EQ(msgs.Last().text, Q("保存完成！"));

    // A save that cannot be written is reported and never followed by the success message.
    msgs.Clear();
    QDir(Dir()).mkpath(Q("信函物品.txt")); // a folder where the file should go
    data.LoadLines({Q("书籍")}, Q("序号,信函物品"), 2);
    Open(dkLetterItems, Dir() + Q("信函物品.txt"), [&] { data.BtnSaveGridClick(); });
    ASSERT_EQ(msgs.All().size(), 1u);
    EXPECT_EQ(msgs.Last().kind, Shown::Error);
}

TEST_F(FrmDataTest, RowsLeftEmptyAreNotSaved) {
    data.LoadLines({qm::TextTableLine({Q("北京甲"), QString(), Q("622")})}, KhdwHeader, 15);
    Open(dkKhdw, Q("往来单位数据"), [&] {
        data.BtnNewClick(); // never filled
        data.BtnNewClick();
        data.SgData->SetCell(3, 1, Q("上海乙"));
        data.BtnNewClick();
        data.SgData->SetCell(4, 2, Q(" \t")); // blanks only
        data.BtnSaveGridClick();
        EXPECT_EQ(data.SgData->rowCount(), 3);
        EXPECT_EQ(data.SgData->Cell(2, 0), Q("2"));
        EXPECT_EQ(data.SgData->Cell(2, 1), Q("上海乙"));
    });
    ASSERT_EQ(KhdwList.size(), 2);
    EXPECT_EQ(qm::CommaTextSplit(KhdwList[1]).value(0), Q("上海乙"));
    QStringList lines;
    ASSERT_TRUE(qm::ReadGbkLines(Dir() + Q("往来单位数据.txt"), lines));
    EXPECT_EQ(lines.size(), 2);

    // Nothing but empty rows: nothing to save, as for an empty table.
    data.LoadUsageGrid();
    msgs.Clear();
    Open(dkUsage, Q("用途数据"), [&] {
        while (!data.SgData->Table().IsEmpty()) data.SgData->GridModel()->DeleteRow(1);
        data.BtnNewClick();
        data.BtnNewClick();
        msgs.AnswerNo();
        data.BtnSaveGridClick();
    });
    EXPECT_EQ(msgs.Texts(), QStringList{Q("没有数据可保存，是否删除相应文件？")});
}

TEST_F(FrmDataTest, SavingTakesTheCellStillBeingTyped) {
    // "保存(&S)" by its shortcut leaves the focus, and so the open cell editor, where they are.
    UsageList = QStringList{Q("货款")};
    data.LoadUsageGrid();
    Open(dkUsage, Q("用途数据"), [&] {
        const QModelIndex index = data.SgData->GridModel()->index(0, 1);
        data.SgData->setCurrentIndex(index);
        data.SgData->edit(index);
        auto* editor = qobject_cast<QLineEdit*>(data.SgData->indexWidget(index));
        ASSERT_NE(editor, nullptr);
        editor->setText(Q("备用金"));
        data.BtnSaveGrid->click();
    });
    EXPECT_EQ(Bytes(Q("用途数据.txt")), Gbk(Q("\"备用金\"\r\n")));
    EXPECT_EQ(UsageList, QStringList{Q("\"备用金\"")});
}

// New, insert and delete by their buttons while a cell is still being typed: the typed text stays in
// its cell (or goes with its deleted row), it is never dropped.
TEST_F(FrmDataTest, RowButtonsKeepTheCellBeingTyped) {
    struct Case {
        const char* name;
        QPushButton* TFrmData::*button;
        int typedRow;         // 1-based row typed into
        QStringList expected; // column 1 afterwards
    };
    const Case cases[] = {
        {"new", &TFrmData::BtnNew, 1, {Q("备用金"), Q("房租"), Q("")}},
        {"insert", &TFrmData::BtnInsert, 2, {Q("货款"), Q(""), Q("备用金")}},
        {"delete", &TFrmData::BtnDel, 1, {Q("房租")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UsageList = QStringList{Q("货款"), Q("房租")};
        data.LoadUsageGrid();
        Open(dkUsage, Q("用途数据"), [&] {
            const QModelIndex index = data.SgData->GridModel()->index(c.typedRow - 1, 1);
            data.SgData->setCurrentIndex(index);
            data.SgData->edit(index);
            auto* editor = qobject_cast<QLineEdit*>(data.SgData->indexWidget(index));
            ASSERT_NE(editor, nullptr);
            editor->setText(Q("备用金"));
            (data.*c.button)->click();
            QApplication::processEvents();
        });
        QStringList column;
        for (int r = 1; r <= data.SgData->Table().LastRow(); ++r) column.append(data.SgData->Cell(r, 1));
        EXPECT_EQ(column, c.expected);
    }
}

TEST_F(FrmDataTest, AnEmptyCounterpartTableAsksTwiceBeforeDeletingTheFile) {
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second);
        KhdwList = QStringList{Q("\"甲\"")};
        ASSERT_TRUE(qm::WriteTextTableLines(Dir() + Q("往来单位数据.txt"), KhdwList));
        data.LoadKhdwGrid();
        msgs.AnswerYes();
        if (second) msgs.AnswerYes();
        else msgs.AnswerNo();
        Open(dkKhdw, Q("往来单位数据"), [&] {
            data.BtnDelClick(); // the only row emptied
            EXPECT_EQ(data.SgData->rowCount(), 2);
            data.BtnSaveGridClick();
        });
        EXPECT_EQ(msgs.Texts().mid(msgs.Texts().size() - 2),
                  QStringList({Q("没有数据可保存，是否删除相应文件？"), Q("你真的要删除全部往来单位吗？")}));
        EXPECT_EQ(QFile::exists(Dir() + Q("往来单位数据.txt")), !second);
        EXPECT_EQ(KhdwList, second ? QStringList{Q("\"默认单位\"")} : QStringList{Q("\"甲\"")});
    }
}

TEST_F(FrmDataTest, EnterWalksTheCellsAndAppendsOnlyWhereRowsMayBeAdded) {
    for (const DataKind kind : {dkKhdw, dkPrintRecords}) {
        data.LoadLines({Q("\"a\",\"b\"")}, Q("序号,甲,乙"), 3);
        Open(kind, Dir() + Q("x.txt"), [&] {
            data.SgData->SetCurrent(1, 1);
            data.SgDataKeyDown();
            EXPECT_EQ(data.SgData->Col(), 2);
            data.SgDataKeyDown();
            EXPECT_EQ(data.SgData->rowCount(), kind == dkKhdw ? 3 : 2);
        });
    }
}

TEST_F(FrmDataTest, DraggingARowMovesItsDataAndRenumbers) {
    data.LoadLines({Q("a"), Q("b"), Q("c")}, UsageHeader, 2);
    Open(dkUsage, Q("用途数据"), [&] {
        data.SgData->verticalHeader()->moveSection(2, 0);             // the user drags the third row to the top
        EXPECT_EQ(data.SgData->verticalHeader()->logicalIndex(0), 0); // the grip stays in place
    });
    EXPECT_EQ(data.SgData->Table().SaveLines(), QStringList({Q("\"c\""), Q("\"a\""), Q("\"b\"")}));
    EXPECT_EQ(data.SgData->Cell(1, 0), Q("1"));
    EXPECT_EQ(data.SgData->Cell(3, 0), Q("3"));
}

TEST_F(FrmDataTest, FindDuplicateCheckAndTotalTalkThroughMessages) {
    data.LoadLines({qm::TextTableLine({Q("北京甲"), QString(), Q("622")}),
                    qm::TextTableLine({Q("上海"), QString(), Q("7")}),
                    qm::TextTableLine({Q("北京乙"), QString(), Q("622")})},
                   KhdwHeader, 15);
    Open(dkKhdw, Q("往来单位数据"), [&] {
        data.SgData->SetCurrent(1, 1);
        msgs.AnswerInput(Q("北京"));
        msgs.AnswerYes();
        msgs.AnswerYes();
        data.BtnFindClick();
        EXPECT_EQ(msgs.Texts(),
                  QStringList({Q("当前数据列[单位名称]，请输入要查找的内容"), Q("已经找到,是否继续查找？"),
                               Q("已经找到,是否继续查找？"), Q("查找结束！")}));
        msgs.Clear();
        data.SgData->SetCurrent(1, 1);
        msgs.AnswerInput(Q("广州"));
        data.BtnFindClick();
        EXPECT_EQ(msgs.Last().text, Q("没有找到！"));

        msgs.Clear();
        data.BtnCheckCFClick();
        EXPECT_EQ(msgs.Texts(), QStringList({Q("序号为：1和3的单位存在重复账号！\r\n\r\n是否继续检查？")}));
        EXPECT_EQ(data.SgData->Row(), 1);
        EXPECT_EQ(data.SgData->Col(), 2);
        // Gone through to the end, the check says that it is over.
        msgs.Clear();
        msgs.AnswerYes();
        data.BtnCheckCFClick();
        EXPECT_EQ(msgs.Texts(), QStringList({Q("序号为：1和3的单位存在重复账号！\r\n\r\n是否继续检查？"),
                                             Q("账号检查结束，共发现1处重复账号。")}));
    });

    data.LoadLines({qm::TextTableLine({Q("作废"), Q("10")}), qm::TextTableLine({QString(), Q("2.5")})},
                   Q("序号,是否作废,金额"), 3);
    for (const DataKind kind : {dkPrintRecords, dkBatchData}) {
        msgs.Clear();
        Open(kind, Dir() + Q("x.txt"), [&] {
            data.SgData->SetCurrent(1, 1);
            msgs.AnswerInput(Q("1"));
            msgs.AnswerInput(Q("2"));
            data.BtnSumClick();
            msgs.AnswerInput(Q("2"));
            msgs.AnswerInput(Q("3"));
            data.BtnSumClick();
        });
        EXPECT_EQ(msgs.Texts()[2],
                  kind == dkBatchData ? Q("序号：1至2\r\n金额合计：12.50") : Q("序号：1至2\r\n金额合计：2.50"));
        EXPECT_EQ(msgs.Last().text, Q("输入的序号有误！"));
    }
}

TEST_F(FrmDataTest, VoidFlagIsChosenInTheCellsCombo) {
    const QString rec = Dir() + Q("打印记录/工行支票2026.txt");
    ASSERT_TRUE(qm::WriteTextTableLines(
        rec, {qm::TextTableLine({Q("2026-01-01"), Q("10:00:00"), {}, {}, {}, {}, {}, Q("1"), Q("5")}),
              qm::TextTableLine({Q("2026-01-01"), Q("10:01:00"), {}, {}, {}, {}, {}, Q("10000003"), Q("7")})}));
    data.LoadGrid(rec, qm::RecordHeaderBill, 21);
    Open(dkPrintRecords, rec, [&] {
        data.SgData->SetCurrent(1, 7);
        EXPECT_TRUE(data.CmbZFSelect->isVisible());
        EXPECT_EQ(data.CmbZFSelect->currentIndex(), -1); // an empty cell chooses nothing
        // Alt+Down on the grid opens the chooser of that record; the grid stays on it.
        QTest::keyClick(data.SgData, Qt::Key_Down, Qt::AltModifier);
        EXPECT_EQ(data.SgData->Row(), 1);
        EXPECT_TRUE(data.CmbZFSelect->view()->isVisible());
        data.CmbZFSelect->hidePopup();
        // The grid moved on meanwhile: the chooser still voids its own record, and names it.
        data.SgData->selectionModel()->setCurrentIndex(data.SgData->GridModel()->index(1, 9),
                                                       QItemSelectionModel::NoUpdate);
        msgs.AnswerNo();
        data.CmbZFSelect->setCurrentIndex(0);
        data.CmbZFSelectChange();
        EXPECT_EQ(msgs.Last().text, Q("确定要作废第1行的记录吗？\r\n票据号码：1，金额：5"));
        EXPECT_EQ(data.SgData->Cell(1, 7), QString());
        data.SgData->SetCurrent(1, 7);
        msgs.AnswerYes();
        data.CmbZFSelect->setCurrentIndex(0);
        data.CmbZFSelectChange();
        EXPECT_EQ(data.SgData->Cell(1, 7), Q("作废"));
        EXPECT_EQ(data.SgData->Cell(2, 7), QString());
        EXPECT_FALSE(data.CmbZFSelect->isVisible());
        data.SgData->SetCurrent(1, 8);
        EXPECT_FALSE(data.CmbZFSelect->isVisible());
        data.BtnSaveGridClick();
        EXPECT_EQ(data.SgData->Cell(1, 9), Q("5.00")); // the amount column reformatted after saving
    });
    QStringList lines;
    ASSERT_TRUE(qm::ReadGbkLines(rec, lines));
    EXPECT_EQ(qm::CommaTextSplit(lines[0]).value(6), Q("作废"));
    EXPECT_EQ(host.calls.filter(Q("list")), QStringList({Q("list4")}));
}

// The void chooser answers its keys on every record, every time: after it was closed, after the
// clerk went back to the grid, whichever of the two has the keys.
TEST_F(FrmDataTest, VoidChooserKeysWorkOnEveryRowEveryTime) {
    const QString rec = Dir() + Q("打印记录/工行支票2026.txt");
    QStringList lines;
    for (int i = 1; i <= 3; ++i)
        lines << qm::TextTableLine({Q("2026-01-01"), Q("10:00:00"), {}, {}, {}, {}, {}, QString::number(i), Q("5")});
    ASSERT_TRUE(qm::WriteTextTableLines(rec, lines));
    data.LoadGrid(rec, qm::RecordHeaderBill, 21);
    Open(dkPrintRecords, rec, [&] {
        data.activateWindow();
        data.SgData->setFocus();
        data.SgData->SetCurrent(1, 7);
        for (int row = 1; row <= 3; ++row) {
            for (const bool backToGrid : {false, true, false}) {
                SCOPED_TRACE(std::to_string(row) + (backToGrid ? " from the grid" : " from the chooser"));
                if (backToGrid) {
                    data.CmbZFSelectExit();
                    data.SgData->setFocus();
                }
                // The keys reach the chooser while it is shown and has them, else the grid.
                QWidget* keys = !backToGrid && data.CmbZFSelect->isVisible() ? static_cast<QWidget*>(data.CmbZFSelect)
                                                                             : data.SgData;
                QTest::keyClick(keys, Qt::Key_Down, Qt::AltModifier);
                EXPECT_EQ(data.SgData->Row(), row);
                ASSERT_TRUE(data.CmbZFSelect->isVisible());
                EXPECT_TRUE(data.CmbZFSelect->view()->isVisible());
                data.CmbZFSelect->hidePopup();
            }
            // A click on the cell of a closed chooser shows it again.
            data.CmbZFSelectExit();
            data.SgDataClick();
            EXPECT_TRUE(data.CmbZFSelect->isVisible());
            // On to the next record by the grid's own key.
            data.CmbZFSelectExit();
            data.SgData->setFocus();
            QTest::keyClick(data.SgData, Qt::Key_Down);
        }
        EXPECT_EQ(data.SgData->Cell(1, 7), QString()); // nothing voided by the keys alone
    });
}

// The void chooser as a clerk reaches it: each key goes where the keyboard sends it (the widget
// with the focus), every way into the cell opens the chooser's list instead of a typed editor, the
// keys stay with the grid or the chooser throughout, and Qt has nothing to say about it.
TEST_F(FrmDataTest, EveryWayIntoTheVoidCellOpensItsChooser) {
    const QString rec = Dir() + Q("打印记录/工行支票2026.txt");
    QStringList lines;
    for (int i = 1; i <= 3; ++i)
        lines << qm::TextTableLine({Q("2026-01-01"), Q("10:00:00"), {}, {}, {}, {}, {}, QString::number(i), Q("5")});
    ASSERT_TRUE(qm::WriteTextTableLines(rec, lines));
    data.LoadGrid(rec, qm::RecordHeaderBill, 21);
    constexpr int kVoid = 7;
    const QtWarnings warnings;
    auto press = [](Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* keys = QApplication::focusWidget();
        ASSERT_NE(keys, nullptr) << "no widget has the keys";
        QTest::keyClick(keys, key, mods);
    };
    auto cellRect = [&](int row) { return data.SgData->visualRect(data.SgData->GridModel()->index(row - 1, kVoid)); };
    auto focusIs = [](const QWidget* w) { return QApplication::focusWidget() == w; };
    // The grid on the column before the void cell, the chooser closed.
    auto before = [&](int row) {
        data.SgData->SetCurrent(row, kVoid - 1);
        data.SgData->setFocus();
    };
    // The void cell current, its chooser closed and the grid having the keys.
    auto onCellClosed = [&](int row) {
        data.SgData->SetCurrent(row, kVoid);
        data.CmbZFSelectExit();
        ASSERT_TRUE(focusIs(data.SgData));
    };
    struct Way {
        const char* name;
        std::function<void(int row)> open;
    };
    const Way ways[] = {
        {"arrow, then Alt+Down",
         [&](int row) {
             before(row);
             press(Qt::Key_Right);
             EXPECT_TRUE(data.CmbZFSelect->isVisible() && focusIs(data.CmbZFSelect)); // shown, not yet open
             EXPECT_FALSE(data.CmbZFSelect->view()->isVisible());
             press(Qt::Key_Down, Qt::AltModifier);
         }},
        {"arrow, then Alt+Up",
         [&](int row) {
             before(row);
             press(Qt::Key_Right);
             press(Qt::Key_Up, Qt::AltModifier);
         }},
        {"arrow, then F4",
         [&](int row) {
             before(row);
             press(Qt::Key_Right);
             press(Qt::Key_F4);
         }},
        {"arrow, then F2",
         [&](int row) {
             before(row);
             press(Qt::Key_Right);
             press(Qt::Key_F2);
         }},
        {"Alt+Down on the grid", [&](int row) { onCellClosed(row), press(Qt::Key_Down, Qt::AltModifier); }},
        {"F2 on the grid", [&](int row) { onCellClosed(row), press(Qt::Key_F2); }},
        {"double-click",
         [&](int row) {
             onCellClosed(row);
             // As the window system delivers one: a click, then a second press that is the double-click.
             const QPoint at = cellRect(row).topLeft() + QPoint(1, 1);
             QTest::mouseClick(data.SgData->viewport(), Qt::LeftButton, {}, at);
             QTest::mouseDClick(data.SgData->viewport(), Qt::LeftButton, {}, at);
         }},
        {"Tab out of the cell before, typed into",
         [&](int row) {
             before(row);
             press(Qt::Key_F2);
             ASSERT_TRUE(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
             press(Qt::Key_Tab);
             EXPECT_TRUE(data.CmbZFSelect->isVisible() && focusIs(data.CmbZFSelect));
             press(Qt::Key_Down, Qt::AltModifier);
         }},
    };
    Open(dkPrintRecords, rec, [&] {
        data.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&data));
        int row = 0;
        for (const Way& way : ways) {
            row = row % 3 + 1;
            SCOPED_TRACE(std::string(way.name) + ", row " + std::to_string(row));
            way.open(row);
            ASSERT_TRUE(data.CmbZFSelect->isVisible());
            EXPECT_TRUE(data.CmbZFSelect->view()->isVisible()) << "the list did not open";
            EXPECT_EQ(data.CmbZFSelect->geometry().topLeft(), cellRect(row).topLeft() + QPoint(2, 2));
            EXPECT_EQ(data.SgData->Row(), row);
            EXPECT_EQ(data.SgData->Col(), kVoid);
            EXPECT_EQ(data.SgData->indexWidget(data.SgData->GridModel()->index(row - 1, kVoid)), nullptr)
                << "a typed editor on the void cell";
            // Escape closes the list only: the chooser keeps the keys; an arrow leaves it for the grid.
            press(Qt::Key_Escape);
            EXPECT_FALSE(data.CmbZFSelect->view()->isVisible());
            EXPECT_TRUE(data.CmbZFSelect->isVisible() && focusIs(data.CmbZFSelect));
            press(Qt::Key_Left);
            EXPECT_FALSE(data.CmbZFSelect->isVisible());
            EXPECT_TRUE(focusIs(data.SgData));
            EXPECT_EQ(data.SgData->Col(), kVoid - 1);
        }
        // Typing on the void cell writes nothing into it.
        onCellClosed(2);
        press(Qt::Key_X);
        EXPECT_EQ(data.SgData->Cell(2, kVoid), QString());
        // Chosen from the list by keys: voided after the question, then the void taken back; the
        // grid has the keys after each and stays on the cell.
        before(2);
        press(Qt::Key_Right);
        press(Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(data.CmbZFSelect->view()->isVisible());
        EXPECT_EQ(data.CmbZFSelect->view()->currentIndex().row(), 0); // "作废" lit first
        msgs.AnswerYes();
        press(Qt::Key_Return);
        ASSERT_FALSE(msgs.Texts().isEmpty());
        EXPECT_EQ(msgs.Last().text, Q("确定要作废第2行的记录吗？\r\n票据号码：2，金额：5"));
        EXPECT_EQ(data.SgData->Cell(2, kVoid), Q("作废"));
        EXPECT_TRUE(focusIs(data.SgData));
        EXPECT_EQ(data.SgData->Col(), kVoid);
        press(Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(data.CmbZFSelect->view()->isVisible());
        press(Qt::Key_Down);
        press(Qt::Key_Return);
        EXPECT_EQ(data.SgData->Cell(2, kVoid), QString());
        EXPECT_TRUE(focusIs(data.SgData));
        EXPECT_EQ(data.SgData->Row(), 2);
        EXPECT_EQ(data.SgData->Col(), kVoid);
    });
    QApplication::processEvents();
    // The offscreen platform's own notes aside (it has no window manager to raise or grab with).
    QStringList said;
    for (const QString& w : std::as_const(QtWarnings::All()))
        if (!w.startsWith(Q("This plugin does not support"))) said.append(w);
    EXPECT_TRUE(said.isEmpty()) << said.join(Q("\n")).toStdString();
}

// Enter in a range edit moves on to the next input and starts nothing.
TEST_F(FrmDataTest, EnterInTheRangeEditsMovesOn) {
    Open(dkBatchData, Q("批打数据"), [&] {
        data.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&data));
        for (QLineEdit* e : {data.EdtTskStartNo, data.EdtChkSno, data.EdtJzdSno}) {
            if (!e->isVisible()) continue;
            e->setFocus();
            ASSERT_EQ(QApplication::focusWidget(), e);
            QTest::keyClick(e, Qt::Key_Return);
            EXPECT_NE(QApplication::focusWidget(), e) << e->objectName().toStdString();
        }
        data.EdtTskStartNo->setFocus();
        QTest::keyClick(data.EdtTskStartNo, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), data.EdtTskEndNo);
    });
    EXPECT_TRUE(host.started.isEmpty());
}

TEST_F(FrmDataTest, BatchStartHandsTheRangeToTheMainWindow) {
    const QString tsk = Dir() + Q("批打数据/工行支票.tsk");
    data.LoadLines({Q("\"d\",\"甲\""), Q("\"d\",\"乙\""), Q("\"d\",\"丙\"")}, Q("序号,出票日期,收款人名称"), 3);
    host.page = qm::pgChk;
    Open(dkBatchData, tsk, [&] {
        data.EdtTskStartNo->setText(Q("2"));
        data.EdtTskEndNo->setText(Q("4"));
        data.BtnTskStartClick();
        EXPECT_EQ(msgs.Last().text, Q("输入的序号有误！"));
        EXPECT_TRUE(host.started.isEmpty());
        data.EdtTskEndNo->setText(Q("3"));
        data.ChbAutoContinue->setChecked(true);
        data.BtnTskStartClick();
    });
    ASSERT_EQ(host.started.size(), 1);
    const BatchStartRequest& r = host.started.first();
    EXPECT_EQ(r.FileName, tsk);
    EXPECT_EQ(r.StartNo, 2);
    EXPECT_EQ(r.EndNo, 3);
    EXPECT_TRUE(r.AutoContinue);
    EXPECT_EQ(r.Rows.value(2), QStringList({Q("d"), Q("丙")}));
    EXPECT_FALSE(data.BtnTskStart->isEnabled());
}

TEST_F(FrmDataTest, ReprintSendsTheCurrentRecordToThePage) {
    const QString rec = Dir() + Q("打印记录/工行支票2026.txt");
    QStringList f;
    for (int i = 1; i <= 20; ++i) f.append(Q("v%1").arg(i));
    f[8] = Q("88");
    ASSERT_TRUE(qm::WriteTextTableLines(rec, {qm::TextTableLine(f)}));
    data.LoadGrid(rec, qm::RecordHeaderBill, 21);
    Open(dkPrintRecords, rec, [&] { data.BtnAgainPrintClick(); });
    ASSERT_EQ(host.reprints.size(), 1);
    EXPECT_EQ(host.reprints[0].Page, 0);
    EXPECT_EQ(host.reprints[0].Value(Q("CmbChkSkr")), Q("v15"));
    EXPECT_EQ(host.reprints[0].Value(Q("EdtChkXxJe")), Q("88.00"));
    EXPECT_EQ(host.reprints[0].Value(Q("EdtChkPassWord")), Q("v20"));
}

// The payment passwords of the print records and batch files: a crash report's picture of the
// window leaves their whole column blank (its header included), wherever the grid is scrolled, and
// nothing of the other columns.
TEST_F(FrmDataTest, PasswordColumnsAreSecretWhereverTheGridIsScrolled) {
    const QString rec = Dir() + Q("打印记录/工行支票2026.txt");
    const QString tsk = Dir() + Q("批打数据/工行支票.tsk");
    QStringList record;
    for (int i = 1; i <= 20; ++i) record.append(Q("v%1").arg(i));
    record[19] = Q("8765432109876543");
    ASSERT_TRUE(qm::WriteTextTableLines(rec, {qm::TextTableLine(record)}));
    ASSERT_TRUE(qm::WriteTextTableLines(tsk, {qm::TextTableLine({Q("2026-01-01"), Q("甲"), Q("1"), Q("2"), Q("5"),
                                                                 Q("货款"), Q("8765432109876543")})}));
    const auto covered = [&](const QRect& r, const std::vector<QRect>& rects) {
        for (const QRect& s : rects)
            if (s.contains(r)) return true;
        return false;
    };
    const auto touched = [&](const QRect& r, const std::vector<QRect>& rects) {
        for (const QRect& s : rects)
            if (s.intersects(r)) return true;
        return false;
    };
    for (DataKind kind : {dkPrintRecords, dkBatchData}) {
        SCOPED_TRACE(kind);
        data.SetTag(kind);
        if (kind == dkPrintRecords) data.LoadGrid(rec, qm::RecordHeaderBill, 21);
        else data.LoadGrid(tsk, Q("序号,出票日期,收款人名称,收款人账号,收款人银行,金额,用途,密码,附加信息"), 9);
        Open(kind, Q("表"), [&] {
            data.resize(500, 400);
            qm::DataGrid* grid = data.SgData;
            int secret = -1;
            for (int col = 0; col < grid->GridModel()->columnCount(); ++col)
                if (grid->GridModel()->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString() == Q("密码"))
                    secret = col;
            ASSERT_GT(secret, 1);
            for (int shownColumn : {1, secret}) {
                grid->scrollTo(grid->GridModel()->index(0, shownColumn));
                QApplication::processEvents();
                const std::vector<QRect> rects = qm::SecretFieldRects(&data);
                const QPoint rows = grid->viewport()->mapTo(&data, QPoint(0, 0));
                const QRect viewport(rows, grid->viewport()->size());
                const QRect cell = grid->visualRect(grid->GridModel()->index(0, secret)).translated(rows) & viewport;
                const QRect header(
                    grid->horizontalHeader()->mapTo(&data, QPoint(grid->columnViewportPosition(secret), 0)),
                    QSize(grid->columnWidth(secret), grid->horizontalHeader()->height()));
                if (!cell.isEmpty()) {
                    EXPECT_TRUE(covered(cell, rects));
                    EXPECT_TRUE(covered(
                        header & QRect(QPoint(viewport.left(), header.top()), QSize(viewport.width(), header.height())),
                        rects));
                }
                const QRect plain =
                    grid->visualRect(grid->GridModel()->index(0, shownColumn == 1 ? 1 : secret - 1)).translated(rows);
                EXPECT_FALSE(touched(plain.adjusted(1, 1, -1, -1), rects));
                if (shownColumn == secret) {
                    EXPECT_FALSE(cell.isEmpty());
                }
            }
        });
    }
}

TEST_F(FrmDataTest, NewCounterpartDialog) {
    TFormSaveNewDW dlg;
    EXPECT_EQ(dlg.windowTitle(), Q("保存新的往来单位"));
    EXPECT_TRUE(dlg.LeDwName->isReadOnly());
    EXPECT_EQ(dlg.BtnOk->text(), Q("保存(&S)"));
    EXPECT_EQ(dlg.BtnCancle->size(), QSize(0, 0));
    EXPECT_TRUE(dlg.LeDwNameKeyDown(dlg.LeZH, Qt::Key_Return));
    EXPECT_FALSE(dlg.LeDwNameKeyDown(dlg.LeZH, Qt::Key_A));
    dlg.show();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dlg, &esc);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_FALSE(dlg.isVisible());
    dlg.show();
    dlg.BtnOk->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(FrmDataTest, ClosingWithUnsavedEditsAsksWhetherToSave) {
    struct Case {
        const char* name;
        bool edit;
        int answer;       // 1 Yes, 0 No, -1 Cancel
        bool asked, open; // asked; still open after the close
        const char* file; // the file afterwards
    };
    const Case cases[] = {
        {"no edit", false, 1, false, false, "\"货款\"\r\n"},
        {"save", true, 1, true, false, "\"货款\"\r\n\"新用途\"\r\n"},
        {"discard", true, 0, true, false, "\"货款\"\r\n"},
        {"stay", true, -1, true, true, "\"货款\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(Q("用途数据.txt"), qm::ToGbk(Q("\"货款\"\r\n")));
        UsageList = QStringList{Q("\"货款\"")};
        data.LoadUsageGrid();
        QStringList asked;
        data.AskYesNoCancelHook = [&](const QString& text) {
            asked.append(text);
            return c.answer;
        };
        bool open = false;
        Open(dkUsage, Q("用途数据"), [&] {
            if (c.edit) { // a new row whose cell is still being typed
                data.BtnNewClick();
                const QModelIndex index = data.SgData->GridModel()->index(1, 1);
                data.SgData->setCurrentIndex(index);
                data.SgData->edit(index);
                auto* editor = qobject_cast<QLineEdit*>(data.SgData->indexWidget(index));
                ASSERT_NE(editor, nullptr);
                editor->setText(Q("新用途"));
            }
            data.reject(); // the close box or Esc
            open = data.isVisible();
        });
        EXPECT_EQ(asked, c.asked ? QStringList{Q("数据已经修改，是否保存？")} : QStringList{});
        EXPECT_EQ(open, c.open);
        EXPECT_EQ(Bytes(Q("用途数据.txt")), Gbk(Q(c.file)));
    }
}

TEST_F(FrmDataTest, EditingACellAndClosingGivesNoQtWarnings) {
    qmtest::QtWarnings warnings;
    data.LoadUsageGrid();
    data.AskYesNoCancelHook = [](const QString&) { return 0; };
    Open(dkUsage, Q("用途数据"), [&] {
        data.BtnNewClick();
        TypeInto(data.SgData->rowCount() - 1, 1, Q("一"));
        const QModelIndex index = data.SgData->GridModel()->index(0, 1);
        data.SgData->setCurrentIndex(index);
        data.SgData->edit(index); // an editor left open when the window closes
        data.reject();
    });
    QApplication::processEvents();
    EXPECT_TRUE(qmtest::QtWarnings::All().filter(Q("editor")).isEmpty())
        << qmtest::QtWarnings::All().join(Q("\n")).toStdString();
}

// A table the window saves keeps the bytes of its unedited lines that the GBK codec can't decode
// (a stray byte, a lead byte without its trail, a line saved in UTF-8), whether the window read
// the file itself (a batch file) or was given the lines the program read at its start (the
// purposes); the edited line is written anew.
TEST_F(FrmDataTest, ASaveKeepsTheBytesOfUnEditedLinesItCouldNotDecode) {
    const auto gbk = [](const char* text) { return Gbk(QString::fromUtf8(text)); };
    const QString tskHeader = Q("序号,出票日期,收款人名称,收款人账号,收款人银行,金额,用途,密码,附加信息");
    const auto tskLine = [&](const std::string& name) {
        return gbk("\"2026-01-01\",\"") + name + gbk("\",\"\",\"\",\"5\",\"\",\"\",\"\"");
    };
    struct Case {
        const char* name;
        DataKind kind;
        QString file;
        std::vector<std::string> lines;
        std::string edited; // what the second line becomes
    } cases[] = {
        {"batch file",
         dkBatchData,
         Dir() + Q("批打数据/工行支票.tsk"),
         {tskLine(gbk("甲") + "\xFF"), tskLine(gbk("乙")), tskLine("\xE4\xB8\xAD"), tskLine(gbk("丙") + "\x81\x20")},
         tskLine(gbk("丁"))},
        {"purposes",
         dkUsage,
         Dir() + Q("用途数据.txt"),
         {gbk("\"货") + "\xFF" + gbk("款\""), gbk("\"备用金\""), "\"\xE4\xB8\xAD\xE6\x96\x87\x21\"", "\"\x81\x20\""},
         gbk("\"丁\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes;
        for (const std::string& l : c.lines) bytes += l + "\r\n";
        WriteBytes(c.file.mid(Dir().size()), QByteArray::fromStdString(bytes));
        if (c.kind == dkUsage) {
            UsageList = qm::ReadTableOrDefaults(c.file, {}); // as the program starts
            data.LoadUsageGrid();
        } else {
            ASSERT_TRUE(data.LoadGrid(c.file, tskHeader, 9));
        }
        Open(c.kind, c.file, [&] {
            TypeInto(2, c.kind == dkUsage ? 1 : 2, Q("丁"));
            data.BtnSaveGridClick();
        });
        ASSERT_EQ(msgs.Last().text, Q("保存完成！"));
        std::string expected;
        for (size_t i = 0; i < c.lines.size(); ++i) expected += (i == 1 ? c.edited : c.lines[i]) + "\r\n";
        EXPECT_EQ(TempDir::read(c.file.toStdString()), expected);
    }
}

// Two copies of the program on one folder: lines the other copy added to a table while this
// copy's window had it open are kept by this window's save (and shown); a file the other copy
// rewrote otherwise is not written over, and the window says why.
TEST_F(FrmDataTest, ASaveKeepsLinesAnotherCopyAddedAndRefusesAFileItRewrote) {
    const QString file = Dir() + Q("用途数据.txt");
    WriteBytes(Q("用途数据.txt"), QByteArray::fromStdString(Gbk(Q("\"货款\"\r\n\"备用金\"\r\n"))));
    UsageList = qm::ReadTableOrDefaults(file, {});
    data.LoadUsageGrid();
    const auto otherCopy = [&](const QString& first, const QString& added) {
        return InChild([=] {
            qm::ForgetTablesForTesting();
            QStringList lines = qm::ReadTableOrDefaults(file, {});
            lines[0] = first;
            if (!added.isEmpty()) lines.append(added);
            return std::string(qm::WriteGbkLines(file, lines) ? "saved" : "refused");
        });
    };
    ASSERT_EQ(otherCopy(Q("\"货款\""), Q("\"差旅费\"")).Text, "saved");
    Open(dkUsage, Q("用途数据"), [&] {
        TypeInto(2, 1, Q("押金"));
        data.BtnSaveGridClick();
    });
    ASSERT_EQ(msgs.Last().text, Q("保存完成！"));
    EXPECT_EQ(Bytes(Q("用途数据.txt")), Gbk(Q("\"货款\"\r\n\"押金\"\r\n\"差旅费\"\r\n")));
    EXPECT_EQ(UsageList, QStringList({Q("\"货款\""), Q("\"押金\""), Q("\"差旅费\"")}));
    EXPECT_EQ(data.SgData->Cell(3, 1), Q("差旅费"));

    ASSERT_EQ(otherCopy(Q("\"货款二\""), QString()).Text, "saved");
    const std::string rewritten = Bytes(Q("用途数据.txt"));
    Open(dkUsage, Q("用途数据"), [&] {
        TypeInto(1, 1, Q("预付款"));
        data.BtnSaveGridClick();
    });
    EXPECT_TRUE(msgs.Last().text.startsWith(Q("保存失败："))) << msgs.Last().text.toStdString();
    EXPECT_TRUE(msgs.Last().text.contains(Q("已被另一个程序修改"))) << msgs.Last().text.toStdString();
    EXPECT_EQ(Bytes(Q("用途数据.txt")), rewritten);
    EXPECT_EQ(UsageList, QStringList({Q("\"货款\""), Q("\"押金\""), Q("\"差旅费\"")}));
}

// Another process holding the table's lock (the system's flock program): 保存 waits a bounded time
// with a box saying for what, then refuses naming the file and the process, leaving the file and
// the typed rows as they are; 保存 once the lock is free writes them.
TEST_F(FrmDataTest, ASaveWaitsABoundedTimeForALockHeldElsewhereAndKeepsWhatWasTyped) {
    const QString file = Dir() + Q("用途数据.txt");
    const std::string before = Gbk(Q("\"货款\"\r\n\"备用金\"\r\n"));
    WriteBytes(Q("用途数据.txt"), QByteArray::fromStdString(before));
    UsageList = qm::ReadTableOrDefaults(file, {});
    data.LoadUsageGrid();
    qmtest::OutsideLockHolder holder(Dir() + Q(".用途数据.txt.lock"));
    ASSERT_TRUE(holder.Held());
    const int limit = qm::TableLockWaitLimitMs();
    qm::SetTableLockWaitLimitMs(300);
    QStringList boxes; // what a waiting box said, seen from the event loop the wait keeps running
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QProgressDialog*>(w);
                box && box->isVisible() && !boxes.contains(box->labelText()))
                boxes.append(box->labelText());
    });
    look.start(0);
    bool boxLeft = true;
    Open(dkUsage, Q("用途数据"), [&] {
        TypeInto(2, 1, Q("押金"));
        data.BtnSaveGridClick();
        look.stop();
        boxLeft = false;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QProgressDialog*>(w) && w->isVisible()) boxLeft = true;
    });
    qm::SetTableLockWaitLimitMs(limit);
    const QString pid = QString::number(holder.Pid());
    ASSERT_EQ(msgs.All().size(), 1u);
    EXPECT_EQ(msgs.Last().kind, Shown::Error);
    for (const QString& part : {Q("保存失败："), file, pid, Q("“flock”"), Q("没有写入")})
        EXPECT_TRUE(msgs.Last().text.contains(part)) << msgs.Last().text.toStdString();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.first().contains(file) && boxes.first().contains(pid) && boxes.first().contains(Q("等待")))
        << boxes.first().toStdString();
    EXPECT_FALSE(boxLeft);
    EXPECT_EQ(Bytes(Q("用途数据.txt")), before);
    EXPECT_EQ(data.SgData->Cell(2, 1), Q("押金"));

    holder.LetGo();
    msgs.Clear();
    Open(dkUsage, Q("用途数据"), [&] { data.BtnSaveGridClick(); });
    EXPECT_EQ(msgs.Texts(), QStringList{Q("保存完成！")});
    EXPECT_EQ(Bytes(Q("用途数据.txt")), Gbk(Q("\"货款\"\r\n\"押金\"\r\n")));
}

// An amount typed into the grid is read as the page's amount edit reads it: formatted when it is one;
// otherwise kept as typed (never 0.00), marked with its reason, named by the save, which writes
// nothing, and by the total, which leaves it out.
TEST_F(FrmDataTest, AnAmountTypedIntoTheGridIsReadAsThePageReadsIt) {
    const QString header = Q("序号,出票日期,收款人名称,收款人账号,收款人银行,金额,用途,密码,附加信息");
    WriteBytes(Q("工行支票.tsk"), QByteArray(Gbk(Q("\"2026-01-05\",\"甲\",\"\",\"\",\"1.00\",\"\",\"\",\"\"\r\n"
                                                   "\"2026-01-05\",\"乙\",\"\",\"\",\"2.00\",\"\",\"\",\"\"\r\n"))
                                                 .c_str()));
    const QString tsk = Dir() + Q("工行支票.tsk");
    ASSERT_TRUE(data.LoadGrid(tsk, header, 9));
    const std::string before = Bytes(Q("工行支票.tsk"));
    Open(dkBatchData, tsk, [&] {
        TypeInto(1, 5, Q("1234.5"));
        EXPECT_EQ(data.SgData->Table().Cell(1, 5), Q("1,234.50"));
        TypeInto(2, 5, Q("1234，56"));
        EXPECT_EQ(data.SgData->Table().Cell(2, 5), Q("1234，56"));
        const QModelIndex bad = data.SgData->GridModel()->index(1, 5);
        EXPECT_TRUE(bad.data(Qt::ToolTipRole).toString().contains(Q("“，”是全角逗号")));
        EXPECT_FALSE(data.SgData->GridModel()->index(0, 5).data(Qt::ToolTipRole).isValid());

        msgs.Clear();
        data.BtnSaveGrid->click();
        ASSERT_EQ(msgs.All().size(), 1u) << msgs.Texts().join(Q("|")).toStdString();
        EXPECT_EQ(msgs.Last().kind, Shown::Error);
        EXPECT_TRUE(msgs.Last().text.contains(Q("第2行“金额”：金额无效！“，”是全角逗号")))
            << msgs.Last().text.toStdString();
        EXPECT_TRUE(msgs.Last().text.contains(Q("1234，56")));
        EXPECT_EQ(Bytes(Q("工行支票.tsk")), before);
        EXPECT_EQ(data.SgData->Row(), 2);

        msgs.Clear();
        data.SgData->SetCurrent(1, 1);
        msgs.AnswerInput(Q("1"));
        msgs.AnswerInput(Q("2"));
        data.BtnSumClick();
        ASSERT_FALSE(msgs.Empty());
        EXPECT_EQ(msgs.Last().kind, Shown::Warning);
        EXPECT_TRUE(msgs.Last().text.startsWith(Q("序号：1至2\r\n金额合计：1,234.50")))
            << msgs.Last().text.toStdString();
        EXPECT_TRUE(msgs.Last().text.contains(Q("第2行：金额无效！“，”是全角逗号")));

        TypeInto(2, 5, Q("56"));
        msgs.Clear();
        data.BtnSaveGrid->click();
        EXPECT_EQ(msgs.Texts(), QStringList{Q("保存完成！")});
    });
    EXPECT_EQ(Bytes(Q("工行支票.tsk")), Gbk(Q("\"2026-01-05\",\"甲\",\"\",\"\",\"1,234.50\",\"\",\"\",\"\"\r\n"
                                              "\"2026-01-05\",\"乙\",\"\",\"\",\"56.00\",\"\",\"\",\"\"\r\n")));
}

// A table the window loads is paid as the import's text is: each byte scanned, line and item made a
// step of the read's account. A table past what any text table may make (a wide file of one-letter
// fields) is refused before a cell is made, naming the file as too large, and the empty grid is
// not saved over it; an account already spent refuses a small one the same way; twice the lines
// cost twice the steps.
TEST_F(FrmDataTest, TableLoadsArePaidOnTheReadAccount) {
    using qm::xls::XLSReadAccount;
    const int cols = qm::HeaderColumnCount(qm::RecordHeaderBill);
    const QString path = Dir() + Q("打印记录/工行支票2026.txt");
    const auto write = [&](int lines, const std::string& line) {
        std::string bytes;
        bytes.reserve(size_t(lines) * line.size());
        for (int i = 0; i < lines; ++i) bytes += line;
        WriteBytes(Q("打印记录/工行支票2026.txt"), QByteArray::fromStdString(bytes));
        return bytes.size();
    };
    // The loaded table's steps under the test's account (the load charges it).
    const auto load = [&](QString& error, uint64_t& work) {
        const XLSReadAccount account(0);
        const bool ok = data.LoadGrid(path, qm::RecordHeaderBill, cols, &error);
        work = account.Work();
        return ok;
    };
    std::string wide;
    for (int i = 0; i < 30; ++i) wide += i > 0 ? ",a" : "a";
    wide += "\r\n";
    const int wideLines = int(qm::kMaxTextItems / 30) + 1000;
    const size_t wideBytes = write(wideLines, wide);
    QString error;
    uint64_t work = 0;
    EXPECT_FALSE(load(error, work));
    EXPECT_TRUE(error.contains(path) && error.contains(Q("过大"))) << error.toStdString();
    EXPECT_EQ(data.SgData->Table().RowCount(), 2);
    EXPECT_LE(work, uint64_t(wideBytes)); // refused by its counts: nothing decoded or split
    EXPECT_FALSE(data.SgData->Table().SaveFile(path, &error));
    EXPECT_EQ(Bytes(Q("打印记录/工行支票2026.txt")).size(), wideBytes);

    const std::string record =
        qm::ToGbk(qm::TextTableLine({Q("2026-01-01"), Q("10:00:00"), Q("转账支票"), Q("甲公司"), Q("1234.50")}))
            .toStdString() +
        "\r\n";
    {
        write(100, record);
        const uint64_t floor = XLSReadAccount::WorkFloor();
        XLSReadAccount::WorkFloor() = 1000;
        const XLSReadAccount spent(0);
        XLSReadAccount::WorkFloor() = floor;
        EXPECT_FALSE(data.LoadGrid(path, qm::RecordHeaderBill, cols, &error));
        EXPECT_TRUE(error.contains(path) && error.contains(Q("过大"))) << error.toStdString();
    }

    uint64_t at[2] = {};
    for (int k = 0; k < 2; ++k) {
        write(5000 << k, record);
        ASSERT_TRUE(load(error, at[k])) << error.toStdString();
        EXPECT_EQ(data.SgData->Table().LastRow(), 5000 << k);
    }
    EXPECT_GT(at[0], 5000u * record.size());
    EXPECT_NEAR(double(at[1]) / double(at[0]), 2.0, 0.1);
}
