#include "data/DataGrid.h"

#include "data/GridEditDelegate.h"
#include "platform/SecretFields.h"

#include <QHeaderView>
#include <QKeyEvent>

#include <algorithm>

namespace qm {

DataGrid::DataGrid(QWidget* parent) : QTableView(parent) {
    model_ = new DataGridModel(this);
    setModel(model_);
    // The payment passwords of print records and batch files: never in a crash report's picture.
    MarkSecretColumns(this, {QStringLiteral("密码")});
    setItemDelegate(new GridEditDelegate(this));
    // A narrow row grip: rows are moved by dragging it (the grid's data move, the grip stays).
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setFixedWidth(10);
    verticalHeader()->setSectionsMovable(true);
    connect(verticalHeader(), &QHeaderView::sectionMoved, this, [this](int, int oldVisual, int newVisual) {
        QHeaderView* h = verticalHeader();
        const QSignalBlocker block(h);
        h->moveSection(newVisual, oldVisual);
        if (model_->Editable() && OnRowMoved) OnRowMoved(oldVisual + 1, newVisual + 1);
    });
    // A new table brings new columns, their widths from the table; the current cell stays where
    // it was as far as the new table reaches.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        resetRow_ = Row();
        resetCol_ = Col();
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        ApplyWidths();
        SetCurrent(resetRow_, resetCol_);
    });
    horizontalHeader()->setDefaultSectionSize(DataTable::kDefaultColWidth);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Row highlighting in sky blue with black text.
    setStyleSheet(QStringLiteral("QTableView { selection-background-color: #A6CAF0; selection-color: black; }"));
    SetEditing(false);
}

int DataGrid::Row() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() + 1 : 1;
}

int DataGrid::Col() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : 1;
}

void DataGrid::SetCurrent(int row, int col) {
    row = std::clamp(row, 1, std::max(1, Table().LastRow()));
    col = std::clamp(col, 0, Table().ColCount() - 1);
    setCurrentIndex(model_->index(row - 1, col));
}

void DataGrid::Refresh() {
    const int row = Row(), col = Col();
    ApplyWidths();
    SetCurrent(row, col);
}

void DataGrid::ApplyWidths() {
    for (int c = 0; c < Table().ColCount(); ++c) {
        const int w = Table().ColWidth(c);
        setColumnHidden(c, w == 0);
        if (w > 0) setColumnWidth(c, w);
    }
}

void DataGrid::FitColumn(int col) {
    // The widest text decides; only the longest texts are measured, so large tables fit fast.
    constexpr int kCandidates = 16;
    const DataTable& t = Table();
    QList<QStringView> longest;
    for (int r = 0; r < t.RowCount(); ++r) {
        const QStringView s = t.CellView(r, col);
        if (s.isEmpty()) continue;
        if (longest.size() < kCandidates) {
            longest.append(s);
            continue;
        }
        auto shortest = std::min_element(longest.begin(), longest.end(),
                                         [](QStringView a, QStringView b) { return a.size() < b.size(); });
        if (shortest->size() < s.size()) *shortest = s;
    }
    const QFontMetrics fm(font());
    int widest = 0;
    for (const QStringView s : longest) widest = std::max(widest, fm.horizontalAdvance(s.toString()));
    model_->SetColWidth(col, longest.isEmpty() ? DataTable::kDefaultColWidth : widest + 12);
}

void DataGrid::FitColumns() {
    for (int c = 0; c < Table().ColCount(); ++c)
        if (Table().ColVisible(c)) FitColumn(c);
    ApplyWidths();
}

void DataGrid::SetEditing(bool on) {
    model_->SetEditable(on);
    setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked
                       : QAbstractItemView::NoEditTriggers);
}

void DataGrid::EndEdit() {
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void DataGrid::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && OnEnter) {
        OnEnter();
        return;
    }
    QTableView::keyPressEvent(event);
}

void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (current.isValid() && OnSelectCell) OnSelectCell(current.row() + 1, current.column());
}

bool DataGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Every way into a cell's editor (F2, a double-click, a typed key, Tab from the cell before)
    // reaches a chooser's cell here; F2 and the double-click open its list. Typed keys go nowhere.
    const bool wanted = trigger == AllEditTriggers || (editTriggers() & trigger);
    if (trigger != NoEditTriggers && wanted && OnChooserCell && index.isValid() &&
        (model_->flags(index) & Qt::ItemIsEditable) &&
        OnChooserCell(index.row() + 1, index.column(), trigger == DoubleClicked || trigger == EditKeyPressed))
        return true;
    return QTableView::edit(index, trigger, event);
}

} // namespace qm
