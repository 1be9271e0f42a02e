/*
 * Presents a DataTable to Qt views with the header row taken out: view row r reads table row r +
 * 1, and table row 0 supplies the horizontal header labels. Whole-table loads wrap the table call
 * in a model reset. Edits, inserts, removals and moves surround the table call with the matching
 * begin/end notifications, then rewrite the shifted rows' numbers through renumber, which reports
 * column 0 only. The amount column index is cached in amountCol_ and refreshed after each load,
 * reset or header edit, since data and setData use it to align, mark and normalise amounts.
 */
#include "data/DataGridModel.h"

#include "print/ShareU.h"

#include <QApplication>
#include <QColor>
#include <QPalette>

#include <algorithm>

namespace qm {

DataGridModel::DataGridModel(QObject* parent) : QAbstractTableModel(parent) {}

// The header row is not a view row, so a table of two rows (header plus one data row) shows one
// view row.
int DataGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : t_.RowCount() - 1; }

int DataGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : t_.ColCount(); }

QVariant DataGridModel::data(const QModelIndex& index, int role) const {
    // An index outside the current shape gets an empty QVariant for every role.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        // CellView reads the stored text without copying it; the + 1 skips the header row.
        const QStringView s = t_.CellView(index.row() + 1, index.column());
        return s == u" " ? QString() : s.toString(); // a lone blank shows as empty
    }
    // Only the amount column is right-aligned; with no amount column amountCol_ is -1 and matches
    // no column.
    if (role == Qt::TextAlignmentRole)
        return index.column() == amountCol_ ? int(Qt::AlignRight | Qt::AlignVCenter)
                                            : int(Qt::AlignLeft | Qt::AlignVCenter);
    // The row-number column is painted with the palette's button brush, so it looks like a row
    // header.
    if (role == Qt::BackgroundRole && index.column() == 0) return QApplication::palette().button();
    // An amount that is no amount is marked, with its reason, until it is mended.
    if ((role == Qt::BackgroundRole || role == Qt::ToolTipRole) && index.column() == amountCol_)
        if (const QString cell = t_.Cell(index.row() + 1, index.column()); !cell.trimmed().isEmpty())
            if (const AmountReading a = ReadAmountText(cell); !a.Ok)
                return role == Qt::ToolTipRole ? QVariant(a.Message) : QVariant(QColor(255, 200, 200));
    return {};
}

QVariant DataGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only display text is supplied, and only for the horizontal header; column 0 already carries
    // the row number.
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return t_.Cell(0, section);
    return {};
}

Qt::ItemFlags DataGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Column 0 is never editable, and the others are editable only while SetEditable(true) holds;
    // selection is always allowed, so the current cell still moves in read-only mode.
    if (editable_ && index.column() > 0) f |= Qt::ItemIsEditable;
    return f;
}

bool DataGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // The row-number column is refused even if an editor reaches it.
    if (role != Qt::EditRole || !index.isValid() || index.column() == 0) return false;
    QString text = value.toString();
    // A typed amount is read as the page's amount edit reads it; one it refuses stays as typed,
    // marked, and the save names it.
    if (index.column() == amountCol_) {
        // An amount of blanks only is stored as empty, so it is not marked; a readable one is
        // replaced by ReadAmountText's normalised Text.
        if (text.trimmed().isEmpty()) text.clear();
        else if (const AmountReading a = ReadAmountText(text); a.Ok) text = a.Text;
    }
    // Goes through SetCell so that the change is announced to the view.
    SetCell(index.row() + 1, index.column(), text);
    return true;
}

void DataGridModel::Load(const QStringList& lines, const QString& header, int colCount) {
    // The reset begins before the table changes, so views drop every index into the old table.
    beginResetModel();
    t_.Load(lines, header, colCount);
    // The amount column is looked up from the table, so it is read again after every whole-table
    // change.
    amountCol_ = t_.AmountColumn();
    endResetModel();
}

bool DataGridModel::LoadFile(const QString& path, const QString& header, int colCount, QString* error) {
    beginResetModel();
    // The reset is ended even when reading fails, because by then the table has been reset to an
    // empty grid; the reason comes back through error.
    const bool ok = t_.LoadFile(path, header, colCount, error);
    amountCol_ = t_.AmountColumn();
    endResetModel();
    return ok;
}

void DataGridModel::Reset(const QString& header, int colCount) {
    beginResetModel();
    t_.Reset(header, colCount);
    amountCol_ = t_.AmountColumn();
    endResetModel();
}

void DataGridModel::SetCell(int row, int col, const QString& text) {
    // Out-of-range coordinates are ignored; row 0 is allowed and edits a header.
    if (row < 0 || row > t_.LastRow() || col < 0 || col >= t_.ColCount()) return;
    t_.SetCell(row, col, text);
    // A header edit can change which column AmountColumn reports, so every data cell's alignment,
    // colour and tooltip may change: the header section and all data rows are reported.
    if (row == 0) {
        amountCol_ = t_.AmountColumn();
        emit headerDataChanged(Qt::Horizontal, col, col);
        if (t_.LastRow() >= 1) emit dataChanged(index(0, 0), index(t_.LastRow() - 1, t_.ColCount() - 1));
        return;
    }
    const QModelIndex i = index(row - 1, col);
    emit dataChanged(i, i);
}

void DataGridModel::renumber(int fromRow, int toRow) {
    // The header is never renumbered. A toRow of -1 means the last row, and a larger toRow is
    // clamped. Example: after row 3 of 5 is deleted, renumber(3) rewrites rows 3 and 4 and reports
    // view rows 2..3.
    fromRow = std::max(fromRow, 1);
    toRow = toRow < 0 ? t_.LastRow() : std::min(toRow, t_.LastRow());
    if (fromRow > toRow) return;
    // Writes straight to the table, not through SetCell, so that one dataChanged covers the whole
    // range.
    for (int r = fromRow; r <= toRow; ++r) t_.SetCell(r, 0, QString::number(r));
    emit dataChanged(index(fromRow - 1, 0), index(toRow - 1, 0));
}

void DataGridModel::RowChanged(int row) {
    if (row < 1 || row > t_.LastRow()) return;
    emit dataChanged(index(row - 1, 0), index(row - 1, t_.ColCount() - 1));
}

void DataGridModel::PutRows(int from, const QList<QStringList>& rows) {
    // Nothing happens for an empty list or for a start inside the header.
    if (rows.isEmpty() || from < 1) return;
    const int last = from + static_cast<int>(rows.size()) - 1;
    // New view rows run from the current LastRow to last - 1. Example: with LastRow 3, from 2 and
    // four rows, last is 5, so view rows 3..4 are inserted and the table grows to six rows.
    if (last > t_.LastRow()) {
        beginInsertRows({}, t_.LastRow(), last - 1);
        t_.SetRowCount(last + 1);
        endInsertRows();
    }
    for (int i = 0; i < rows.size(); ++i) {
        const int r = from + i;
        const QStringList& fields = rows.at(i);
        t_.SetCell(r, 0, QString::number(r));
        // A missing field clears the cell; fields beyond the last column are ignored.
        for (int c = 1; c < t_.ColCount(); ++c) t_.SetCell(r, c, c - 1 < fields.size() ? fields.at(c - 1) : QString());
    }
    emit dataChanged(index(from - 1, 0), index(last - 1, t_.ColCount() - 1));
}

int DataGridModel::AddRow() {
    // When the table counts as empty, t_.AddRow numbers row 1 in place and inserts nothing, so
    // only that row is reported.
    if (t_.IsEmpty()) {
        const int row = t_.AddRow(); // the first row numbered in place
        RowChanged(row);
        return row;
    }
    // The new row is appended after the last view row, whose index before the add is RowCount - 1.
    const int viewRow = t_.RowCount() - 1;
    beginInsertRows({}, viewRow, viewRow);
    const int row = t_.AddRow();
    endInsertRows();
    return row;
}

int DataGridModel::InsertRow(int current) {
    if (t_.IsEmpty()) return AddRow();
    // An out-of-range position is clamped to the first or last data row; the blank row goes before
    // the current one, which moves down.
    current = std::clamp(current, 1, t_.LastRow());
    beginInsertRows({}, current - 1, current - 1);
    t_.InsertBlankRow(current);
    endInsertRows();
    renumber(current);
    return current;
}

int DataGridModel::DeleteRow(int current) {
    // These cases of DataTable::DeleteRow need no structural signal: an out-of-range row changes
    // nothing, and when only one data row is left it is cleared rather than removed.
    if (current < 1 || current > t_.LastRow() || t_.RowCount() <= 2) {
        const int row = t_.DeleteRow(current); // out of range: nothing; the only row: emptied
        if (current >= 1 && current <= t_.LastRow()) RowChanged(row);
        return row;
    }
    beginRemoveRows({}, current - 1, current - 1);
    t_.RemoveRowAt(current);
    endRemoveRows();
    renumber(current);
    // The row now in the deleted one's place, or the new last row when the last row was deleted.
    return std::min(current, t_.LastRow());
}

int DataGridModel::RemoveBlankRows() {
    // A row is blank when each cell after the row number holds only code units up to the space
    // (blanks and controls).
    auto blank = [this](int r) {
        for (int c = 1; c < t_.ColCount(); ++c)
            for (const QChar ch : t_.CellView(r, c))
                if (ch.unicode() > 0x20) return false;
        return true;
    };
    int removed = 0;
    // Walks from the bottom so that a deletion does not shift rows still to be visited.
    for (int r = t_.LastRow(); r >= 1; --r) {
        // Rows with an empty row number are skipped, which includes the single row that DeleteRow
        // empties instead of removing.
        if (!blank(r) || t_.CellView(r, 0).isEmpty()) continue;
        DeleteRow(r);
        ++removed;
    }
    return removed;
}

void DataGridModel::MoveRow(int from, int to) {
    if (from < 1 || to < 1 || from > t_.LastRow() || to > t_.LastRow() || from == to) return;
    // The destination is the row the moved one goes before, counted before the move.
    const int dest = to > from ? to : to - 1;
    // Example: moving row 2 to row 4 gives view source 1 and destination 4; moving row 4 to row 2
    // gives view source 3 and destination 1. When beginMoveRows refuses the move, the table is
    // left untouched.
    if (!beginMoveRows({}, from - 1, from - 1, {}, dest)) return;
    t_.MoveRowOnly(from, to);
    endMoveRows();
    // Only the rows between the two positions change their numbers.
    renumber(std::min(from, to), std::max(from, to));
}

void DataGridModel::ChangeJeCol() {
    // The table reformats every amount; then the amount column of all data rows is reported, with
    // no signal when there is no amount column or no data row.
    t_.ChangeJeCol();
    const int col = t_.AmountColumn();
    if (col >= 0 && t_.LastRow() >= 1) emit dataChanged(index(0, col), index(t_.LastRow() - 1, col));
}

} // namespace qm
