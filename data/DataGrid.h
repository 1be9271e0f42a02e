#pragma once
// SgData, the data window's string grid: a view on DataGridModel. Rows and columns in table
// coordinates (row 0 the header, column 0 the row number).
#include "data/DataGridModel.h"
#include "data/SharedTables.h"

#include <QTableView>

#include <functional>

namespace qm {

class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);
    const DataTable& Table() const { return model_->Table(); }
    DataGridModel* GridModel() const { return model_; }

    DataKind Tag = dkNone;
    int rowCount() const { return Table().RowCount(); }
    int columnCount() const { return Table().ColCount(); }
    QString Cell(int row, int col) const { return Table().Cell(row, col); }
    void SetCell(int row, int col, const QString& text) { model_->SetCell(row, col, text); }

    // The current cell (row >= 1).
    int Row() const;
    int Col() const;
    void SetCurrent(int row, int col);
    // After a new table or new column switches: the column widths applied, the current cell kept.
    void Refresh();
    void ApplyWidths();
    // Every shown column fitted to its widest text.
    void FitColumns();
    void FitColumn(int col);
    void SetEditing(bool on);
    // A cell being edited is committed and its editor closed.
    void EndEdit();

    using QTableView::edit;

    std::function<void(int, int)> OnSelectCell; // SgDataSelectCell
    std::function<void()> OnEnter;              // SgDataKeyDown with Enter
    std::function<void(int, int)> OnRowMoved;   // SgDataRowMoved (table rows)
    // A cell the window edits with a chooser of its own, never with a typed editor: true when the
    // cell is one; the window then shows the chooser, its list opened when Open.
    std::function<bool(int row, int col, bool open)> OnChooserCell;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    DataGridModel* model_;
    int resetRow_ = 1, resetCol_ = 1;
};

} // namespace qm
