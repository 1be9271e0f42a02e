/*
 * Drives the template editor TFormSet through its grid, its in-place spin and combo editors, the
 * move buttons, the choice of a background picture and its close handling, all inside the
 * fixture's template folder. GridWatch is attached to the grid's model for one test. When
 * destroyed, it fails the test if Qt's model tester warned or if the cells changed without the
 * signals a view relies on. Cell and Select address the grid by 1-based rows; Select also runs the
 * grid's click handler so that the matching editor is placed. A fresh TFormSet rereads what was
 * saved, to check what a restart would load.
 */
#include "TemplateFixture.h"

#include "platform/IniFile.h"
#include "print/BuiltinFieldTables.h"
#include "print/FormSet.h"
#include "print/ShareU.h"
#include "print/TemplateFieldTable.h"
#include "print/TemplateFiles.h"
#include "print/TemplateSettings.h"
#include "tests/common/QtWarnings.h"

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

using namespace qm;

namespace {

// Watches the template grid's model the way a view relies on it: Qt's model tester, and at every
// "about to" signal the model must still show what its last completed change left.
class GridWatch {
public:
    // The tester warns instead of aborting, so Collect can catch its messages and the destructor
    // can turn them into test failures.
    explicit GridWatch(QAbstractItemModel* model)
        : model_(model), tester_(model, QAbstractItemModelTester::FailureReportingMode::Warning) {
        // Warnings and Previous are static, so two watches alive at the same time would share one
        // list and chain the handlers. Clearing the list here keeps findings from an earlier watch
        // out of this one.
        Warnings().clear();
        Previous() = qInstallMessageHandler(&GridWatch::Collect);
        // The first baseline is the grid as it stands before any signal arrives.
        shown_ = Snapshot();
        const auto settled = [this] { shown_ = Snapshot(); };
        // At an "about to" signal the cells must still equal the last settled snapshot; a
        // difference means the model changed its data before announcing the change.
        const auto stillShown = [this](const char* what) {
            if (Snapshot() != shown_) problems_ << QStringLiteral("rows changed before %1").arg(QLatin1String(what));
        };
        // Because ctx_ is the context object, these connections end when the watch is destroyed,
        // even if the model lives on.
        QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, &ctx_,
                         [=] { stillShown("modelAboutToBeReset"); });
        QObject::connect(model, &QAbstractItemModel::rowsAboutToBeInserted, &ctx_,
                         [=] { stillShown("rowsAboutToBeInserted"); });
        QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, &ctx_,
                         [=] { stillShown("rowsAboutToBeRemoved"); });
        QObject::connect(model, &QAbstractItemModel::rowsAboutToBeMoved, &ctx_,
                         [=] { stillShown("rowsAboutToBeMoved"); });
        // Every completed change, dataChanged included, takes a new baseline.
        QObject::connect(model, &QAbstractItemModel::modelReset, &ctx_, settled);
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &ctx_, settled);
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &ctx_, settled);
        QObject::connect(model, &QAbstractItemModel::rowsMoved, &ctx_, settled);
        QObject::connect(model, &QAbstractItemModel::dataChanged, &ctx_, settled);
    }
    ~GridWatch() {
        // The earlier handler is restored first, so messages from here on go back to it.
        qInstallMessageHandler(Previous());
        // Whatever changed last was announced.
        if (Snapshot() != shown_) problems_ << QStringLiteral("rows changed without a signal");
        problems_ << Warnings();
        EXPECT_TRUE(problems_.isEmpty()) << problems_.join(QLatin1Char('\n')).toStdString();
    }
    GridWatch(const GridWatch&) = delete;
    GridWatch& operator=(const GridWatch&) = delete;

private:
    // Reads every cell as text, row by row; comparing two such lists catches any change in content
    // or in row count.
    QStringList Snapshot() const {
        QStringList cells;
        for (int r = 0; r < model_->rowCount(); ++r)
            for (int c = 0; c < model_->columnCount(); ++c) cells << model_->index(r, c).data().toString();
        return cells;
    }
    static QStringList& Warnings() {
        static QStringList all;
        return all;
    }
    static void Collect(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        // Keeps only warnings of the qt.modeltest categories; every other message goes on to the
        // previously installed handler, if there is one.
        if (context.category && QByteArray(context.category).startsWith("qt.modeltest") && type >= QtWarningMsg)
            Warnings() << text;
        else if (Previous()) Previous()(type, context, text);
    }
    static QtMessageHandler& Previous() {
        static QtMessageHandler previous = nullptr;
        return previous;
    }

    QAbstractItemModel* model_;
    QAbstractItemModelTester tester_;
    QObject ctx_;
    QStringList shown_, problems_;
};

class FormSetTest : public TemplateTest {
protected:
    // Rows here are 1-based while model rows are 0-based, so Cell(w, 1, c) reads model row 0.
    QString Cell(TFormSet& w, int row, int col) { return w.SGset->model()->index(row - 1, col).data().toString(); }
    void Select(TFormSet& w, int row, int col) {
        w.SGset->setCurrentIndex(w.SGset->model()->index(row - 1, col));
        // After the current index is moved, SGsetClick is called directly, as a click would call
        // it, so the editor for that column is placed.
        w.SGsetClick();
    }
    RecordingHost host;
};

} // namespace

TEST_F(FormSetTest, LoadsTheBuiltinTableOfEveryCategory) {
    TFormSet w(&host);
    w.show();
    GridWatch watch(w.SGset->model());
    // Each category in turn loads its own template, named after the category, whose rows equal
    // that category's built-in field table.
    for (int c = 0; c < qm::kBuiltinFieldTableCount; ++c) {
        w.CmbModelType->setCurrentIndex(c);
        w.CmbModelTypeChange();
        EXPECT_EQ(w.TemplateList().SelectedName(), BillCategories[c] + QStringLiteral("模版"));
        EXPECT_EQ(w.Model().Rows, BuiltinFieldRows(c)) << c;
        // The view must report as many rows as the model holds after each switch.
        ASSERT_EQ(w.SGset->model()->rowCount(), w.Model().RowCount());
        EXPECT_EQ(Cell(w, 1, fcName), BuiltinFieldRows(c)[0].Name());
        EXPECT_EQ(w.SGset->model()->headerData(fcFontName, Qt::Horizontal).toString(), QStringLiteral("字体"));
        EXPECT_EQ(ReadTemplateType(w.TemplateList().SelectedName()), CategoryTypeCode(c)) << c;
    }
    EXPECT_TRUE(msgs.Empty());
}

TEST_F(FormSetTest, InPlaceEditorsRowMovesSaveAndReload) {
    TFormSet w(&host);
    w.show();
    GridWatch watch(w.SGset->model());
    ASSERT_EQ(w.Model().Category, 0);

    Select(w, 1, fcLeft);
    ASSERT_TRUE(w.SeSet->isVisible());
    // Position columns step by 10 and the font size by 1; row 1's left position in the first
    // category's template is 945.
    EXPECT_EQ(w.SeSet->singleStep(), 10);
    EXPECT_EQ(w.SeSet->value(), 945);
    // The spin editor writes through to the cell at once, with no separate commit.
    w.SeSet->setValue(1234);
    EXPECT_EQ(Cell(w, 1, fcLeft), QStringLiteral("1234"));
    Select(w, 2, fcFontSize);
    EXPECT_EQ(w.SeSet->singleStep(), 1);

    Select(w, 3, fcPrint);
    ASSERT_TRUE(w.CmbSelect->isVisible());
    // Only one editor may show over the cell; a spin editor left visible at the combo's place
    // would cover it.
    EXPECT_FALSE(w.SeSet->isVisible() && w.SeSet->geometry() == w.CmbSelect->geometry());
    // The print column offers two choices: index 0 shows 打印 and index 1 switches the cell to 不打印.
    ASSERT_EQ(w.CmbSelect->count(), 2);
    EXPECT_EQ(w.CmbSelect->currentText(), QStringLiteral("打印"));
    w.CmbSelect->setCurrentIndex(1);
    w.CmbSelectChange(1);
    EXPECT_EQ(Cell(w, 3, fcPrint), QStringLiteral("不打印"));
    Select(w, 4, fcAutoShrink);
    w.CmbSelectChange(w.CmbSelect->findText(QStringLiteral("否")));
    EXPECT_EQ(Cell(w, 4, fcAutoShrink), QStringLiteral("否"));

    // Enter in 距上端 of the last row goes to row 1, 是否打印; before 距上端 it moves right.
    const int last = w.Model().RowCount();
    w.SGset->setCurrentIndex(w.SGset->model()->index(last - 1, fcTop));
    // Calling the Enter handler directly tests the wrap from the last row back to row 1; the key
    // event below goes the real route through the editor.
    w.SeSetKeyDown();
    EXPECT_EQ(w.SGset->currentIndex().row(), 0);
    EXPECT_EQ(w.SGset->currentIndex().column(), fcPrint);
    // The same through the Enter key in the spin editor.
    Select(w, 1, fcPrint);
    Select(w, 1, fcLeft);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w.SeSet, &enter);
    EXPECT_EQ(w.SGset->currentIndex().column(), fcTop);

    // Dragging row 5 to row 2 renumbers rows 2..5 only.
    const QString fifth = Cell(w, 5, fcName), second = Cell(w, 2, fcName);
    // Model row 5 is row 6 in the grid; its marker shows that renumbering stops at the end of the
    // moved range.
    w.Model().Rows[5][fcIndex] = QStringLiteral("x"); // row 6 keeps whatever it has
    // The arguments are 1-based rows, moving from 5 to 2: rows 2 to 5 shift, their index column is
    // rewritten to 2..5, and the selection follows to row 2.
    w.SGsetRowMoved(5, 2);
    EXPECT_EQ(Cell(w, 2, fcName), fifth);
    EXPECT_EQ(Cell(w, 3, fcName), second);
    for (int r = 2; r <= 5; ++r) EXPECT_EQ(Cell(w, r, fcIndex), QString::number(r));
    EXPECT_EQ(Cell(w, 6, fcIndex), QStringLiteral("x"));
    EXPECT_EQ(w.SelRow, 2);

    w.BtnSaveModelClick();
    EXPECT_EQ(msgs.Texts(), QStringList{QStringLiteral("票据模版保存完成！")});
    const auto saved = w.Model().Rows;

    // A new editor loads the template from disk. Its rows equal the saved rows after Renumber, so
    // the marker in row 6 does not survive the reload.
    TFormSet again(&host);
    auto expected = saved;
    TemplateModel m;
    m.Rows = expected;
    m.Renumber();
    EXPECT_EQ(again.Model().Rows, m.Rows);
    EXPECT_EQ(again.Model().Row(1)[fcLeft], QStringLiteral("1234"));
}

TEST_F(FormSetTest, MoveButtonsStepTheOffsetsAndSaveWritesHeldOffsets) {
    TFormSet w(&host);
    // Index 2 steps by 1 and index 0 by 100, which shows the offsets are held in 0.1 mm.
    w.CmbMoveStep->setCurrentIndex(2); // 0.1毫米
    // Three clicks give -3, both in the spin box and in the model's print offset.
    for (int i = 0; i < 3; ++i) w.BtnMoveXLeft->click();
    EXPECT_EQ(w.SeX->value(), -3);
    EXPECT_EQ(w.Model().Print.OffsetX, -3);
    w.CmbMoveStep->setCurrentIndex(0); // 1厘米
    w.BtnMoveYDown->click();
    EXPECT_EQ(w.Model().Print.OffsetY, 100);

    // While the preview holds the real offsets, a save writes those.
    w.PreviewHoldsOffsets = true;
    w.HeldOffsetX = 40;
    w.HeldOffsetY = 60;
    w.SeX->setValue(0);
    w.SeY->setValue(0);
    ASSERT_TRUE(w.SaveTemplate(w.TemplateList().SelectedName(), false));
    const TemplatePrintSettings s = LoadTemplatePrintSettings(w.TemplateList().SelectedName());
    EXPECT_EQ(s.OffsetX, 40);
    EXPECT_EQ(s.OffsetY, 60);
}

TEST_F(FormSetTest, BackgroundPictureFromElsewhereIsCopiedIn) {
    TFormSet w(&host);
    dir.write("pics/底图.jpg", "jpg");
    // A picture from outside is copied into the template folder; the model keeps only the file
    // name, while the edit box shows the full path.
    ASSERT_TRUE(w.SetBackPicture(Root() + QStringLiteral("pics/底图.jpg")));
    EXPECT_EQ(ReadRaw(QStringLiteral("票据模版/底图.jpg")), "jpg");
    EXPECT_EQ(w.Model().Print.BackPictureFile, QStringLiteral("底图.jpg"));
    EXPECT_EQ(w.EdtBackPic->text(), TplDir() + QStringLiteral("底图.jpg"));
    // Another file of that name is not overwritten.
    dir.write("pics2/底图.jpg", "other");
    // A different file with the same name is refused with a warning, and the earlier copy stays.
    EXPECT_FALSE(w.SetBackPicture(Root() + QStringLiteral("pics2/底图.jpg")));
    EXPECT_EQ(ReadRaw(QStringLiteral("票据模版/底图.jpg")), "jpg");
    EXPECT_EQ(msgs.Last().kind, qmtest::Shown::Warning);
    // A template's own files are no pictures, even chosen in the template folder itself.
    dir.write("票据模版/别的.set", "table");
    // Template table and settings files and a name without an extension are all refused, so the
    // picture stays 底图.jpg.
    for (const char* name : {"票据模版/别的.set", "pics/x.ini", "pics/noext"}) {
        dir.write(name, "x");
        EXPECT_FALSE(w.SetBackPicture(Root() + QString::fromUtf8(name))) << name;
    }
    EXPECT_EQ(w.Model().Print.BackPictureFile, QStringLiteral("底图.jpg"));
}

TEST_F(FormSetTest, ClosingWithChangedPositionsAsksWhetherToSave) {
    struct Case {
        const char* name;
        bool change, yes;
        bool asked;
        int left; // 距左端 of row 1 in the editor and on disk afterwards
    };
    // Unchanged: no question and 945 stays. Save: yes writes 1111 with offset 25. Discard: no goes
    // back to the saved values.
    const Case cases[] = {
        {"unchanged", false, true, false, 945},
        {"save", true, true, true, 1111},
        {"discard", true, false, true, 945},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files of the first template are removed before each case, so every case starts from
        // the built-in table with 945.
        for (const char* ext : {".set", ".ini"})
            QFile::remove(TplDir() + QStringLiteral("支票类模版") + QLatin1String(ext));
        msgs.Clear();
        TFormSet w(&host);
        w.show();
        GridWatch watch(w.SGset->model()); // discarding reloads the saved template
        if (c.change) {
            Select(w, 1, fcLeft);
            w.SeSet->setValue(1111);
            // The offset is changed too, so it is saved or discarded together with the row.
            w.SeX->setValue(25);
        }
        if (c.asked) {
            // The answer is scripted before reject, because reject asks its question while it
            // runs.
            if (c.yes) msgs.AnswerYes();
            else msgs.AnswerNo();
        }
        w.reject(); // Esc or the close box
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(msgs.Texts(), c.asked ? QStringList{QStringLiteral("票据模版“支票类模版”的设置已经修改，是否保存？")}
                                        : QStringList{});
        // What prints now is what a restart would load.
        EXPECT_EQ(w.Model().Row(1)[fcLeft], QString::number(c.left));
        TFormSet again(&host);
        EXPECT_EQ(again.Model().Row(1)[fcLeft], QString::number(c.left));
        // The offset follows the row: it is 25 only in the case that saved.
        EXPECT_EQ(again.Model().Print.OffsetX, c.left == 1111 ? 25 : 0);
        EXPECT_EQ(w.Model().Print.OffsetX, again.Model().Print.OffsetX);
    }
}

TEST_F(FormSetTest, OpensWideEnoughForEveryPositionColumn) {
    TFormSet w(&host);
    w.show();
    QTableView* g = w.SGset;
    // needed is the right edge of the last column in viewport coordinates; it must fit unless the
    // window already fills the available screen width.
    const int last = g->model()->columnCount() - 1;
    const int needed = g->columnViewportPosition(last) + g->columnWidth(last);
    const int screen = w.screen()->availableGeometry().width();
    // Every column in view, or the editor as wide as the screen allows.
    if (w.width() < screen) EXPECT_LE(needed, g->viewport()->width());
    else EXPECT_EQ(w.width(), screen);
    // The position and font size columns must each be wide enough for four digits.
    for (int c = fcLeft; c <= fcFontSize; ++c)
        EXPECT_GE(g->columnWidth(c), g->fontMetrics().horizontalAdvance(QStringLiteral("9999")));
}

// Escape in an in-place editor takes back that cell's edit and leaves the window open; Escape in
// the grid itself still closes it.
TEST_F(FormSetTest, EscapeInACellEditorCancelsOnlyThatEdit) {
    TFormSet w(&host);
    w.show();
    const QString left = Cell(w, 2, fcLeft), print = Cell(w, 3, fcPrint);

    Select(w, 2, fcLeft);
    ASSERT_TRUE(w.SeSet->isVisible());
    // Up steps the value by 10 and writes it through at once, so Escape must restore the earlier
    // value, not just hide the editor.
    QTest::keyClick(w.SeSet, Qt::Key_Up); // one step of 10
    EXPECT_EQ(Cell(w, 2, fcLeft), QString::number(left.toInt() + 10));
    QTest::keyClick(w.SeSet, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.SeSet->isVisible());
    EXPECT_EQ(Cell(w, 2, fcLeft), left);

    Select(w, 3, fcPrint);
    ASSERT_TRUE(w.CmbSelect->isVisible());
    w.CmbSelect->setCurrentIndex(1);
    w.CmbSelectChange(1);
    EXPECT_NE(Cell(w, 3, fcPrint), print);
    // The combo editor gets the same Escape handling, restoring the print cell.
    QTest::keyClick(w.CmbSelect, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.CmbSelect->isVisible());
    EXPECT_EQ(Cell(w, 3, fcPrint), print);
    EXPECT_TRUE(msgs.Empty());

    // Nothing changed: Escape in the grid closes the window without a question.
    QTest::keyClick(w.SGset, Qt::Key_Escape);
    // With no editor open, Escape in the grid reaches reject, which closes without asking because
    // nothing changed.
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(msgs.Empty());
}

// Enter moves the spin editor on to the next cell showing that cell's value, so a step taken
// there changes it from its own value.
TEST_F(FormSetTest, EnterMovesTheEditorWithTheNextCellsValue) {
    TFormSet w(&host);
    w.show();
    for (int row : {1, 2, 3}) {
        SCOPED_TRACE(row);
        Select(w, row, fcLeft);
        const QString top = Cell(w, row, fcTop);
        // The two cells must differ, or a stale value left from the left cell could not be told
        // from the right one.
        ASSERT_NE(Cell(w, row, fcLeft), top);
        // After Enter the editor sits on the top cell and must load that cell's own value; a stale
        // value would be written there on the next step.
        QTest::keyClick(w.SeSet, Qt::Key_Return);
        ASSERT_EQ(w.SGset->currentIndex().column(), fcTop);
        EXPECT_TRUE(w.SeSet->isVisible());
        EXPECT_EQ(w.SeSet->value(), top.toInt());
        EXPECT_EQ(Cell(w, row, fcTop), top);
        QTest::keyClick(w.SeSet, Qt::Key_Up);
        EXPECT_EQ(Cell(w, row, fcTop), QString::number(top.toInt() + 10));
    }
}

TEST_F(FormSetTest, EditingCellsAndClosingGivesNoQtWarnings) {
    // The window is destroyed inside the inner block, and events are processed after it as well,
    // so warnings from deferred deletion of editors are also caught.
    qmtest::QtWarnings warnings;
    {
        TFormSet w(&host);
        w.show();
        Select(w, 2, fcTop);
        w.SeSet->setValue(222);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(w.SeSet, &enter);
        Select(w, 3, fcPrint);
        w.CmbSelect->setCurrentIndex(1);
        w.CmbSelectChange(1);
        // Answering no discards the changes when reject asks.
        msgs.AnswerNo();
        w.reject();
        QApplication::processEvents();
    }
    // Only messages mentioning an editor count, since the offscreen platform emits unrelated
    // notes.
    QApplication::processEvents();
    // (The offscreen platform's own notes about size hints are no matter here.)
    EXPECT_TRUE(qmtest::QtWarnings::All().filter(QStringLiteral("editor")).isEmpty())
        << qmtest::QtWarnings::All().join(QStringLiteral("\n")).toStdString();
}
