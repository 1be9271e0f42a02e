#pragma once
// The Qt model of the data window's grid, over the headless table it owns. Every change of the
// table goes through it, so that rows are inserted, removed and moved with the model's own calls
// and a view keeps its selection, scroll position and open editor; only a load of a whole new
// table resets the model. View row r is table row r + 1 (row 0 is the header).
#include "data/DataTableModel.h"

#include <QAbstractTableModel>

namespace qm {

class DataGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataGridModel(QObject* parent = nullptr);

    const DataTable& Table() const { return t_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Cells other than the row number take edits only while editable.
    bool Editable() const { return editable_; }
    void SetEditable(bool on) { editable_ = on; }

    // ---- a whole new table (a model reset) ----
    void Load(const QStringList& lines, const QString& header, int colCount);
    bool LoadFile(const QString& path, const QString& header, int colCount, QString* error = nullptr);
    void Reset(const QString& header, int colCount);

    // ---- changes in place (table coordinates, as DataTable's) ----
    void SetCell(int row, int col, const QString& text);
    int AddRow();
    int InsertRow(int current);
    int DeleteRow(int current);
    // Removes the data rows whose cells after "序号" are all blank (renumbering the rest); the only
    // row left is emptied instead. Returns how many were removed.
    int RemoveBlankRows();
    void MoveRow(int from, int to);
    void ChangeJeCol();
    // Table rows From.. at once (each list gives columns 1..; "序号" numbered), the table grown
    // as needed, with one notification (spreadsheet import).
    void PutRows(int from, const QList<QStringList>& rows);

    // Column widths are the view's business: no model signal.
    void SetColWidth(int col, int width) { t_.SetColWidth(col, width); }
    void ApplyColSwitches(const QString& value) { t_.ApplyColSwitches(value); }

private:
    // "序号" of table rows From..To (-1: the last) rewritten, after the structural change was
    // announced.
    void renumber(int fromRow, int toRow = -1);
    void RowChanged(int row);

    DataTable t_;
    int amountCol_ = -1;
    bool editable_ = false;
};

} // namespace qm
