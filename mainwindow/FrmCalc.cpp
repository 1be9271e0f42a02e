/*
 * A modal "金额合计" dialog that keeps its amounts in a CalcSheet and mirrors them into a two-column
 * table, where sheet row r shows as table row r-1. Each user action (typing, Enter, click, insert,
 * delete) first changes sheet_, then ShowSheet redraws the table and Sumdata writes the total into
 * panel 3. ShowSheet sets showing_ so that its own item edits are not fed back into the sheet.
 * Enter reaches EnterKey in one of two ways: through the table's event filter, or, while a cell
 * editor is open, through the delegate. BtnSumClick accepts only when every amount can be read,
 * and ShowCalc then returns panel 3's text.
 */
#include "mainwindow/FrmCalc.h"

#include "platform/Messages.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

bool IsEnter(const QKeyEvent* k) { return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter; }
// Break is the Cancel key or Ctrl+Pause; pressing either anywhere closes the dialog as cancelled.
bool IsBreak(const QKeyEvent* k) {
    return k->key() == Qt::Key_Cancel || (k->key() == Qt::Key_Pause && (k->modifiers() & Qt::ControlModifier));
}

// The cell editor hands Enter to the window (the editor would swallow it).
class CalcDelegate : public QStyledItemDelegate {
public:
    CalcDelegate(TFrmCalc* owner) : QStyledItemDelegate(owner), owner_(owner) {}
    bool eventFilter(QObject* editor, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && IsEnter(static_cast<QKeyEvent*>(event))) {
            auto* w = qobject_cast<QWidget*>(editor);
            emit commitData(w);
            emit closeEditor(w, QAbstractItemDelegate::NoHint);
            // Deferred with a zero-delay timer so that the editor has closed and its text has
            // reached the sheet through cellChanged before EnterKey reads the current row. Because
            // owner_ is the context object, the call is dropped if the dialog has already been
            // destroyed.
            QTimer::singleShot(0, owner_, [o = owner_] { o->EnterKey(); });
            // Returning true keeps the editor from handling Enter itself.
            return true;
        }
        return QStyledItemDelegate::eventFilter(editor, event);
    }

private:
    TFrmCalc* owner_;
};

// Shown after Enter when the sheet reports the input may be finished; answering Yes runs the same
// path as "返回".
const QString kAskDone =
    QStringLiteral("数据是否已经输入完成？\r\n\r\n选择 是 自动返回金额合计\r\n\r\n选择 否 继续输入");

} // namespace

TFrmCalc::TFrmCalc(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("金额合计"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    QFont f = font();
    f.setFamily(QStringLiteral("宋体"));
    setFont(f);

    // Sheet row 0 is never shown: the table has RowCount()-1 rows, one for each data row from 1
    // upwards.
    sgCalc = new QTableWidget(this);
    sgCalc->setObjectName(QStringLiteral("sgCalc"));
    sgCalc->setColumnCount(2);
    sgCalc->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("金额")});
    sgCalc->verticalHeader()->hide();
    sgCalc->setColumnWidth(0, 40);
    sgCalc->setColumnWidth(1, 284);
    sgCalc->setSelectionMode(QAbstractItemView::SingleSelection);
    sgCalc->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                            QAbstractItemView::EditKeyPressed);
    sgCalc->setItemDelegate(new CalcDelegate(this));
    // The filter catches Enter and Break that reach the table while no editor is open; while one
    // is open, the delegate catches Enter.
    sgCalc->installEventFilter(this);

    BtnDel = new QPushButton(QStringLiteral("删除(&S)"), this);
    BtnInsert = new QPushButton(QStringLiteral("插入(&C)"), this);
    Button1 = new QPushButton(QStringLiteral("取消(&Q)"), this);
    BtnSum = new QPushButton(QStringLiteral("返回(&F)"), this);
    // With auto-default off, Enter in the dialog does not press one of these buttons behind the
    // table's back.
    for (QPushButton* b : {BtnDel, BtnInsert, Button1, BtnSum}) b->setAutoDefault(false);
    BtnDel->setObjectName(QStringLiteral("BtnDel"));
    BtnInsert->setObjectName(QStringLiteral("BtnInsert"));
    Button1->setObjectName(QStringLiteral("Button1"));
    BtnSum->setObjectName(QStringLiteral("BtnSum"));

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    // Panels 0 and 2 are captions; panels 1 and 3 hold the current value and the total in blue,
    // and only panel 3 stretches.
    const int widths[4] = {36, 120, 36, 50};
    const QString texts[4] = {QStringLiteral("当前"), QString(), QStringLiteral("合计"), QString()};
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(texts[i]);
        label->setMinimumWidth(widths[i]);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        if (i % 2 == 1) label->setStyleSheet(QStringLiteral("color: blue"));
        StatusBar1->addWidget(label, i == 3 ? 1 : 0);
        Panels[static_cast<size_t>(i)] = label;
    }

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {BtnDel, BtnInsert, Button1, BtnSum}) buttons->addWidget(b);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(sgCalc, 1);
    lay->addLayout(buttons);
    lay->addWidget(StatusBar1);
    resize(360, 420);

    connect(BtnDel, &QPushButton::clicked, this, [this] { BtnDelClick(); });
    connect(BtnInsert, &QPushButton::clicked, this, [this] { BtnInsertClick(); });
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnSum, &QPushButton::clicked, this, [this] { BtnSumClick(); });
    connect(sgCalc, &QTableWidget::cellChanged, this, [this](int r, int c) { CellEdited(r, c); });
    // The row just left is settled in the sheet before the status text shows the new current row.
    connect(sgCalc, &QTableWidget::currentCellChanged, this, [this](int, int, int previousRow, int) {
        if (previousRow >= 0) CellLeft(previousRow);
        SetCurStaTxt();
    });
    // The table row is turned into a 1-based sheet row before ClickCell sees it.
    connect(sgCalc, &QTableWidget::cellClicked, this, [this](int r, int c) { ClickCell(r + 1, c); });
    // Run at construction, so the dialog opens with no amounts, row 1 current and the total shown.
    FormShow();
}

void TFrmCalc::FormShow() {
    sheet_.ClearAmounts();
    clickedRow_ = 0;
    ShowSheet();
    SetCurrentRow(1);
    Sumdata();
}

QString TFrmCalc::TotalText() const { return Panels[3]->text(); }
QString TFrmCalc::CurrentValueText() const { return Panels[1]->text(); }
// Gives 0 when the table has no current cell, because currentRow() is then -1.
int TFrmCalc::CurrentRow() const { return sgCalc->currentRow() + 1; }

void TFrmCalc::ShowSheet() {
    // While true, the setText calls below fire cellChanged and currentCellChanged, and CellEdited
    // and CellLeft ignore them.
    showing_ = true;
    sgCalc->setRowCount(sheet_.RowCount() - 1);
    for (int r = 1; r < sheet_.RowCount(); ++r) {
        for (int c = 0; c < 2; ++c) {
            QTableWidgetItem* item = sgCalc->item(r - 1, c);
            if (!item) {
                item = new QTableWidgetItem;
                sgCalc->setItem(r - 1, c, item);
            }
            item->setText(sheet_.Cell(r, c));
            // The sequence column is read-only; only amounts can be edited.
            if (c == 0) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            item->setTextAlignment(Qt::AlignVCenter | (c == 1 ? Qt::AlignRight : Qt::AlignLeft));
            // Every row other than clickedRow_ gets default brushes, so an earlier highlight
            // disappears on redraw.
            item->setBackground(r == clickedRow_ ? QBrush(HighlightColor()) : QBrush());
            item->setForeground(r == clickedRow_ ? QBrush(Qt::black) : QBrush());
            if (c == 1) { // a text that is no amount is marked with its reason until it is mended
                const QString why = qm::CalcSheet::WhyNoAmount(sheet_.Amount(r));
                item->setToolTip(why);
                // Set after the highlight colours, so an unreadable amount stays red even on the
                // highlighted row.
                if (!why.isEmpty()) item->setForeground(QBrush(Qt::red));
            }
        }
    }
    showing_ = false;
}

void TFrmCalc::SetCurrentRow(int row) {
    // Kept inside the data rows: with RowCount 11 (rows 1..10), a request for row 12 lands on row
    // 10.
    row = std::clamp(row, 1, sheet_.RowCount() - 1);
    sgCalc->setCurrentCell(row - 1, 1);
}

void TFrmCalc::Sumdata() { Panels[3]->setText(sheet_.TotalText()); }

void TFrmCalc::SetCurStaTxt() { Panels[1]->setText(sheet_.CurrentValueText(CurrentRow())); }

void TFrmCalc::CellEdited(int tableRow, int column) {
    // Fills made by ShowSheet and edits to the sequence column are ignored.
    if (showing_ || column != 1) return;
    QTableWidgetItem* item = sgCalc->item(tableRow, 1);
    sheet_.SetAmount(tableRow + 1, item ? item->text() : QString());
    SetCurStaTxt();
    // Because the total is rewritten on every change, "返回" never writes a stale total.
    Sumdata(); // on every change: "返回" never writes a stale total
}

void TFrmCalc::CellLeft(int tableRow) {
    if (showing_) return;
    // The sheet may rewrite the text of the row being left, so the table is redrawn from it.
    sheet_.LeaveCell(tableRow + 1);
    ShowSheet();
    Sumdata();
}

void TFrmCalc::TypeText(const QString& text) {
    // The item's text change fires cellChanged, which feeds the text into the sheet through
    // CellEdited; with no current item nothing happens.
    if (QTableWidgetItem* item = sgCalc->item(sgCalc->currentRow(), 1)) item->setText(text);
}

void TFrmCalc::EnterKey() {
    bool askDone = false;
    const int from = CurrentRow();
    // The row is settled before Enter, so the sheet decides the next row and askDone from the text
    // as finally stored.
    sheet_.LeaveCell(from);
    const int next = sheet_.Enter(from, &askDone);
    ShowSheet();
    SetCurrentRow(next);
    Sumdata();
    // Even after Yes, BtnSumClick can still refuse and leave the dialog open when an amount is
    // unreadable.
    if (askDone && qm::AskYesNo(kAskDone)) BtnSumClick();
}

void TFrmCalc::ClickCell(int row, int column) {
    // row is a sheet row; anything outside 1..RowCount()-1 is ignored, and the column is forced
    // into 0..1.
    if (row < 1 || row >= sheet_.RowCount()) return;
    clickedRow_ = row;
    sgCalc->setCurrentCell(row - 1, std::clamp(column, 0, 1));
    ShowSheet();
    SetCurStaTxt();
    Sumdata();
}

void TFrmCalc::BtnInsertClick() {
    const int row = CurrentRow();
    sheet_.Insert(row);
    ShowSheet();
    // The cursor stays on the same row number.
    SetCurrentRow(row);
    Sumdata();
    sgCalc->setFocus();
}

void TFrmCalc::BtnDelClick() {
    const int row = CurrentRow();
    // When there is no current column (-1), the cursor goes back to column 0.
    const int column = std::max(0, sgCalc->currentColumn());
    sheet_.Delete(row);
    ShowSheet();
    // Clamped to the last remaining data row: if row 10 was deleted and RowCount() is now 10, the
    // cursor goes to row 9 (table row 8).
    sgCalc->setCurrentCell(std::min(row, sheet_.RowCount() - 1) - 1, column);
    Sumdata();
    sgCalc->setFocus();
}

void TFrmCalc::BtnSumClick() {
    // A cell still being edited counts: its text is committed first.
    if (auto* editor = qobject_cast<QLineEdit*>(sgCalc->indexWidget(sgCalc->currentIndex()));
        editor && sgCalc->currentColumn() == 1)
        sheet_.SetAmount(CurrentRow(), editor->text());
    Sumdata();
    // A total that leaves out a text it could not read is no total of what was typed.
    if (const QList<std::pair<int, QString>> bad = sheet_.BadAmounts(); !bad.isEmpty()) {
        QStringList named;
        // Each entry names its row and the sheet's reason, such as "第3行：" followed by that reason.
        for (const auto& [row, why] : bad) named << QStringLiteral("第%1行：%2").arg(row).arg(why);
        qm::ShowError(QStringLiteral("以下金额无法识别，请改正或删除后再返回合计：\r\n%1")
                          .arg(named.join(QStringLiteral("\r\n"))));
        // The dialog stays open, with the cursor on the first unreadable row.
        SetCurrentRow(bad.first().first);
        return;
    }
    accept();
}

void TFrmCalc::keyPressEvent(QKeyEvent* event) {
    if (IsBreak(event)) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TFrmCalc::eventFilter(QObject* watched, QEvent* event) {
    if (watched == sgCalc && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (IsEnter(key)) {
            EnterKey();
            return true;
        }
        if (IsBreak(key)) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

std::optional<QString> ShowCalc(QWidget* parent) {
    // The dialog lives on the stack, so the total is read before it is destroyed; a cancel, Break
    // or window close gives nullopt.
    TFrmCalc calc(parent);
    if (calc.exec() != QDialog::Accepted) return std::nullopt;
    return calc.TotalText();
}
