// A rectangular range of cells of one worksheet, with its row and column views.
//
// A range keeps its sheet (and so the workbook) alive and holds only coordinates, never a cell:
// cells may come and go under it. Rows and columns are 1-based at this interface and 0-based
// inside. Format setters change every covered cell through one walker that derives new XF
// indexes from the workbook's XF list, so equal formats stay shared.
#pragma once

#include "spreadsheet/model/XLSCellHeap.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TXLSStyleXFs;
class TXLSFont;
class TXLSBorders;
class TXLSComment;
class ISequentialStream;
class IXLSHyperLinks;
using IXLSFont = TXLSFont;
using IXLSBorders = TXLSBorders;

// A two-dimensional block of values, row by row.
struct XLSArray2 {
    int Rows = 0, Columns = 0;
    std::vector<XLSVariant> Items; // Rows * Columns, row-major
    const XLSVariant& At(int r, int c) const { return Items[static_cast<size_t>(r * Columns + c)]; }
    XLSVariant& At(int r, int c) { return Items[static_cast<size_t>(r * Columns + c)]; }
};

// Which view of a range an object is: the general view, whole rows, whole columns, one row.
enum class XLSRangeView { General, Rows, Columns, SingleRow };

// Object-model constants.
enum : int {
    xlNone = -4142,
    xlAutomatic = -4105,
    xlHAlignGeneral = 1,
    xlHAlignLeft = -4131,
    xlHAlignCenter = -4108,
    xlHAlignRight = -4152,
    xlHAlignFill = 5,
    xlHAlignJustify = -4130,
    xlHAlignCenterAcrossSelection = 7,
    xlHAlignDistributed = -4117,
    xlVAlignTop = -4160,
    xlVAlignCenter = -4108,
    xlVAlignBottom = -4107,
    xlVAlignJustify = -4130,
    xlVAlignDistributed = -4117,
    xlShiftUp = -4162,
    xlShiftToLeft = -4159,
    xlShiftDown = -4121,
    xlShiftToRight = -4161,
};

class TXLSRange : public std::enable_shared_from_this<TXLSRange> {
public:
    // The area is ordered and kept inside the grid.
    TXLSRange(std::shared_ptr<IXLSWorksheet> sheet, XLSArea area, XLSRangeView view = XLSRangeView::General);

    // ---- shape ----
    IXLSWorksheet& GetWorksheet() const { return *FSheet; }
    std::shared_ptr<IXLSWorksheet> GetWorksheetPtr() const { return FSheet; }
    const XLSArea& Area() const { return FArea; }
    XLSRangeView View() const { return FView; }
    int GetRow() const { return FArea.Row1 + 1; }
    int GetColumn() const { return FArea.Column1 + 1; }
    int GetRowCount() const { return FArea.Row2 - FArea.Row1 + 1; }
    int GetColumnCount() const { return FArea.Column2 - FArea.Column1 + 1; }
    int64_t GetCellCount() const { return int64_t(GetRowCount()) * GetColumnCount(); }
    int GetFirstRowIndex() const { return FArea.Row1; }
    int GetLastRowIndex() const { return FArea.Row2; }
    int GetFirstColumnIndex() const { return FArea.Column1; }
    int GetLastColumnIndex() const { return FArea.Column2; }
    // "A1" or "A1:B2".
    std::string GetAddress() const;

    // ---- sub-ranges and views ----
    // The cell at (row, column) counted from this range's top-left cell (1-based); throws
    // std::out_of_range("Invalid row/column index") when it falls outside the grid.
    std::shared_ptr<TXLSRange> GetItem(int row, int column) const;
    std::shared_ptr<TXLSRange> GetEntireRow() const;
    std::shared_ptr<TXLSRange> GetEntireColumn() const;
    std::shared_ptr<TXLSRange> GetRowsView() const;
    std::shared_ptr<TXLSRange> GetColumnsView() const;
    std::shared_ptr<TXLSRange> GetCells() const;
    // The row count of a general or rows view; the column count of a columns view or a single row.
    int GetCount() const;
    // The i-th row (as a single row) or column (as a general view), following the view.
    std::shared_ptr<TXLSRange> GetItemByIndex(int i) const;
    // The name the export uses on a columns view.
    std::shared_ptr<TXLSRange> GetColumnByIndex(int i) const { return GetItemByIndex(i); }
    std::shared_ptr<TXLSRange> GetMergeArea() const;

    // ---- values ----
    // Every cell gets the value. A date also gives cells without a date format the short date
    // format, so that readers show a date. Writes over more than 2^24 cells (a whole sheet) are
    // ignored: they could only exhaust memory.
    void SetValue(const XLSVariant& value);
    // One dimension: per row, column j gets element j; a single element fills the range; cells
    // past the elements get "#N/D".
    void SetValue(const std::vector<XLSVariant>& values);
    // Two dimensions, rows by columns, with the same rule in each direction.
    void SetValue(const XLSArray2& values);
    // The first cell's value; a number with a date format reads as a date.
    XLSVariant GetValue() const;
    // Every cell's value by the same rule.
    XLSArray2 GetValues() const;
    // The formula of the first cell (IXLSWorksheet::SetCellFormula).
    int SetFormula(const std::string& formula, std::string* error = nullptr);
    // The first cell's formula text ("=A1*2"), or its value when it has none (a date as its
    // number).
    XLSVariant GetFormula() const;
    // Every cell's formula text, or its value by the same rule.
    XLSArray2 GetFormulas() const;
    void ClearContents();
    // Values, formats and merged areas: the cells go.
    void Clear();
    // Deletes every note inside the range.
    void ClearComments();

    // ---- formats (getters read the first cell, setters change every cell) ----
    int GetXFIndex() const;
    std::string GetNumberFormat() const;
    void SetNumberFormat(const std::string& format);
    int GetHorizontalAlignment() const;
    void SetHorizontalAlignment(int constant);
    int GetVerticalAlignment() const;
    void SetVerticalAlignment(int constant);
    bool GetWrapText() const;
    void SetWrapText(bool v);
    int GetOrientation() const;
    void SetOrientation(int degrees);
    bool GetLocked() const;
    void SetLocked(bool v);
    bool GetFormulaHidden() const;
    void SetFormulaHidden(bool v);
    bool GetShrinkToFit() const;
    void SetShrinkToFit(bool v);
    // 0 by context, 1 left to right, 2 right to left.
    int GetReadingOrder() const;
    void SetReadingOrder(int order);
    int GetIndentLevel() const;
    void SetIndentLevel(int level);
    // The fill (interior): colour (0x00BBGGRR), colour index (1..56, -4105, -4142), pattern
    // (object-model code: -4142 none, 1 solid, ...).
    uint32_t GetInteriorColor() const;
    void SetInteriorColor(uint32_t rgb);
    int GetInteriorColorIndex() const;
    void SetInteriorColorIndex(int index);
    int GetInteriorPattern() const;
    void SetInteriorPattern(int pattern);

    std::shared_ptr<IXLSFont> GetFont();
    std::shared_ptr<IXLSBorders> GetBorders();

    // The per-cell format walker: fn maps an XF index to the index of the changed XF, moving one
    // reference from the old index to it (the XF list's setters do exactly that).
    void ApplyXF(const std::function<int(TXLSStyleXFs&, int)>& fn);

    // ---- merged areas ----
    // Grows the range until no merged area crosses its border.
    void ExpandToMergeAreas();
    void Merge() { MergeAcross(false); }
    void MergeAcross(bool across);
    void UnMerge();
    // True when the first cell is merged and the range lies inside its area.
    bool GetMergeCells() const;
    void SetMergeCells(bool v) { v ? Merge() : UnMerge(); }

    // ---- rows and columns ----
    // The first column's width in characters / every column's.
    double GetColumnWidth() const;
    std::vector<double> GetColumnWidths() const;
    // Widths above 255 become 255.
    void SetColumnWidth(double characters);
    void SetColumnWidths(const std::vector<double>& widths);
    double GetRowHeight() const;
    std::vector<double> GetRowHeights() const;
    void SetRowHeight(double points);
    void SetRowHeights(const std::vector<double>& heights);
    // Rows of a rows view or a single row, else columns.
    bool GetHidden() const;
    void SetHidden(bool v);

    // ---- outline ----
    // Every row (byRows) or column one outline level deeper / shallower (levels 1..8).
    void Group(bool byRows);
    void Ungroup(bool byRows);
    // The deepest level over the rows / columns (at least 1); setting gives every one the level.
    int GetRowOutlineLevel() const;
    void SetRowOutlineLevel(int level);
    int GetColumnOutlineLevel() const;
    void SetColumnOutlineLevel(int level);
    void ClearOutline();

    // ---- moving the range itself ----
    // A range of the same size moved by (rows, columns). One object is kept per range and moved
    // on each call, so an earlier result moves too. nullptr when it would leave the grid.
    std::shared_ptr<TXLSRange> GetOffset(int rows, int columns);
    // Moves this range to start at (row, column), 0-based, keeping its size inside the grid.
    void MoveTo(int32_t row, int32_t column);
    // Shrinks the range until no merged area crosses its border; unchanged when nothing remains.
    void ShrinkFromMergeAreas();
    // True when a cell of the range holds a formula.
    bool HasFormula() const;

    // ---- selection ----
    // Grows to whole merged areas and becomes the sheet's selection.
    void Select();

    // ---- copying and clearing ----
    // Copies the source's cells onto this range: values, formats (a new format in another
    // workbook), merged areas, formulas moved by the distance, per what (xlsCopy* flags). A range
    // that is a whole multiple of the source's size in both directions is tiled with it; any other
    // takes one copy at its top-left cell. Overlapping areas copy as they were before. False when a
    // copy would leave the grid (nothing changed).
    bool PasteFrom(const TXLSRange& source, int what = 23);
    bool Copy(TXLSRange& destination) const { return destination.PasteFrom(*this); }
    // Copies, then clears the source cells the copy did not land on.
    bool Cut(TXLSRange& destination);
    // The same with the parts chosen by what (xlsCopy* flags).
    bool CutWith(TXLSRange& destination, int what);
    // Sets the sheet's filter over this range when it has none; removes the filter otherwise.
    void AutoFilter();
    // The note of the first cell (made when missing), with its text set when given.
    TXLSComment* AddComment();
    TXLSComment* AddCommentText(const std::string& utf8);
    // The first cell's note; nullptr when it has none.
    TXLSComment* GetComment() const;
    // The sheet's hyperlinks that meet the range, as a view.
    IXLSHyperLinks GetHyperlinks() const;

    // ---- size ----
    // The columns' widths summed in pixels (hidden columns add nothing), with the character
    // width of the installed text measurer; -1 when none is installed.
    int GetWidthPixels();
    // The same in points, to two decimals; -1 when no measurer is installed.
    double GetWidth();

    // ---- export (format codes of the workbook: 3 HTML, 5 CSV, 6 TSV, 7 and 8 their Unicode forms) ----
    // xlsOk, or a failure code (xlsExportRefused for any other format).
    int SaveAs(const std::string& fileName, int format) const;
    int SaveAsStream(ISequentialStream& stream, int format) const;
    int SaveAsCSV(const std::string& fileName) const { return SaveAs(fileName, 5); }
    // Formats back to the default (merged areas dissolved), values kept.
    void ClearFormats();
    void ClearNumberFormats();

    // ---- inserting and deleting cells (formulas of the sheet follow the moved cells) ----
    // shift: 0 chooses by shape (block down / right for columns / down for rows), else
    // xlShiftDown or xlShiftToRight. False, with nothing changed, when cells would be pushed off
    // the sheet.
    bool Insert(int shift = 0);
    // shift: 0 chooses by shape, else xlShiftUp or xlShiftToLeft. True.
    bool Delete(int shift = 0);

private:
    enum class Shape { Block, Columns, Rows };
    Shape GetShape() const;
    std::shared_ptr<TXLSRange> make(XLSArea a, XLSRangeView v = XLSRangeView::General) const;
    XLSVariant readCell(int32_t r, int32_t c) const;
    XLSVariant formulaOf(int32_t r, int32_t c) const;
    void writeCell(int32_t r, int32_t c, const XLSVariant& v);
    void afterWrite();
    void shiftRows(int32_t from, int32_t count, int32_t c1, int32_t c2, bool down);
    void shiftColumns(int32_t from, int32_t count, int32_t r1, int32_t r2, bool right);
    void dissolveCrossing(const XLSArea& moved, const XLSArea* gone);
    void moveRowRecords(int32_t from, int32_t count, bool down);
    void moveColumnRecords(int32_t from, int32_t count, bool right);

    std::shared_ptr<IXLSWorksheet> FSheet;
    XLSArea FArea;
    XLSRangeView FView;
    std::shared_ptr<TXLSRange> FOffset;
};

// The XF reference a cell gets from the walker; shared with the border walker.
namespace qm::xls {
// Changes the cell at (r, c) (created when missing) through fn, reusing the previous result
// when the cell's XF equals the previous one. Returns false for a covered cell of a merged area.
struct XFWalkState {
    int PrevOld = -1, PrevNew = -1;
};
void WalkCell(IXLSWorksheet& sheet, int32_t r, int32_t c, XFWalkState& st,
              const std::function<int(TXLSStyleXFs&, int)>& fn, bool create = true, bool skipMerged = true);
} // namespace qm::xls
