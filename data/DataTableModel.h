#pragma once
// The data window's table without widgets: the grid's cells (row 0 the header, column 0 the row
// number "序号"), its column widths (0 = hidden) and every operation of the window that reads or
// changes them. The window's grid is only a view on it.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <functional>
#include <vector>

namespace qm {

class DataTable {
public:
    static constexpr int kDefaultColWidth = 64;

    DataTable();

    int RowCount() const { return static_cast<int>(rows_.size()); }
    int ColCount() const { return colCount_; }
    int LastRow() const { return RowCount() - 1; }
    // Rows are at least 2 (header + one row to type into); columns at least 1.
    void SetRowCount(int n);
    void SetColCount(int n);

    QString Cell(int row, int col) const;
    // The same text without a copy; valid until the table changes.
    QStringView CellView(int row, int col) const;
    void SetCell(int row, int col, const QString& text);
    // Columns 1.. of a data row.
    QStringList RowFields(int row) const;
    QList<QStringList> DataRows() const;

    // Empty when the first data row's "序号" is empty (nothing to save, search or total).
    bool IsEmpty() const { return CellView(1, 0).isEmpty(); }

    // LoadGrid: every column emptied and set to the default width; row 0 := the header's items,
    // row i := i and the items of line i. No lines still leaves one empty data row.
    void Load(const QStringList& lines, const QString& header, int colCount);
    bool LoadFile(const QString& path, const QString& header, int colCount, QString* error = nullptr);
    // Two rows: the header and one empty row.
    void Reset(const QString& header, int colCount);
    // SaveGrid: one line per data row of its columns 1.., every field quoted.
    QStringList SaveLines() const;
    // An unedited line read with bytes the codec can't give back is written as read; lines another
    // program appended to the file since it was read are kept and given back in appended, a file
    // changed otherwise is not written (TableFile.h).
    bool SaveFile(const QString& path, QString* error = nullptr, QStringList* appended = nullptr) const;

    // Column of a header text in row 0; -1 when absent.
    int ColumnOf(const QString& header) const;
    int AmountColumn() const { return ColumnOf(QStringLiteral("金额")); }
    int VoidColumn() const { return ColumnOf(QStringLiteral("是否作废")); }

    // ---- column widths -------------------------------------------------------------------
    int ColWidth(int col) const;
    void SetColWidth(int col, int width);
    bool ColVisible(int col) const { return ColWidth(col) > 0; }
    // The first visible column from Col on (Col itself when none).
    int FirstVisibleFrom(int col) const;

    // ---- rows --------------------------------------------------------------------------------
    // BtnNew: the first row numbered on an empty table, else a row appended. Returns the new
    // current row.
    int AddRow();
    // BtnInsert: an empty row at Current, rows below move down, renumbered. Returns Current.
    int InsertRow(int current);
    // BtnDel: the current row removed (the only row emptied instead), renumbered. Returns the
    // new current row.
    int DeleteRow(int current);
    // A dragged row moved from From to To; "序号" rewritten for the rows in between.
    void MoveRow(int from, int to);
    void Renumber(int fromRow = 1);
    // The steps of the three above without the renumbering, for a Qt model that must announce
    // the structural change before it rewrites "序号".
    void InsertBlankRow(int at);
    void RemoveRowAt(int row);
    void MoveRowOnly(int from, int to);

    // ---- tools ---------------------------------------------------------------------------------
    // Next row from FromRow whose cell in Col matches Text (substring; numeric equality in the
    // amount column); -1 when none.
    int FindNext(int col, const QString& text, int fromRow) const;
    // Pairs of rows with the same account (column 3), in the order of the nested loop; the
    // visitor returns false to stop. Returns the number of pairs visited.
    int ForEachDuplicateAccount(const std::function<bool(int, int)>& visit) const;
    // Total of the amount column over Start..End; rows with a non-blank void cell are skipped
    // unless CountVoided. Formatted "%n" (thousands separators, two decimals).
    QString SumJe(int start, int end, bool countVoided) const;
    // Every data cell of the amount column in its "%n" form; a text that is no amount stays as it is
    // (the page refuses it, naming why), an empty one empty.
    void ChangeJeCol();
    // The rows (from 1) whose amount cell is no amount (ReadAmountText), each with its reason.
    QList<std::pair<int, QString>> BadAmounts() const;

    // Column switches: one character per column from column 0, "1" hidden.
    void ApplyColSwitches(const QString& value);
    QString ColSwitches() const;

private:
    // Every cell's text lies in one buffer (no string per cell: a 100,000-row table has well over
    // a million cells); a row is a block of colCount_ spans into it. Rows refer to their blocks,
    // so that moving, inserting and removing rows moves no cells. Text a cell no longer uses stays
    // in the buffer until there is as much of it as of text in use.
    struct Span {
        uint32_t Start = 0, Size = 0;
    };
    const Span& SpanAt(int row, int col) const { return cells_[size_t(rows_[size_t(row)]) + size_t(col)]; }
    Span& SpanAt(int row, int col) { return cells_[size_t(rows_[size_t(row)]) + size_t(col)]; }
    uint32_t AddBlankBlock();
    // Text appended to the buffer (compacted first when needed); its span.
    Span Append(QStringView text);
    void Put(int row, int col, QStringView text);
    void Forget(int row);
    void Compact(qsizetype room = 0);
    // A line's items, split where it lies at the end of the buffer, as a new last row.
    void AddLineRow(qsizetype lineStart, int number);

    QString text_;
    std::vector<Span> cells_;
    std::vector<uint32_t> rows_;
    qsizetype unused_ = 0; // characters of text_ no cell refers to
    QVector<int> widths_;
    int colCount_ = 1;
};

// TFrmData.CheckStartEnd: both texts integers, Min <= start <= Max, Min <= end <= Max, start <= end.
bool CheckStartEnd(const QString& startText, const QString& endText, int max, int min);
// RemoveCommas.
QString RemoveCommas(const QString& text);
// The amount text as a number ("," removed, blanks trimmed); false when it is none.
bool AmountValue(QStringView text, double& value);

// Column switches of a section ("显示隐藏列" in Tessarin.ini); "" when missing.
QString ReadColSet(const QString& section);
bool WriteColSet(const QString& section, const QString& value, QString* error = nullptr);

} // namespace qm
