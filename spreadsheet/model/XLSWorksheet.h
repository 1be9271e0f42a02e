// One worksheet: its cells, row and column settings, view settings (selection, panes, zoom),
// features and drawing.
//
// Sheets belong to their workbook's sheet list; a sheet handed out as std::shared_ptr keeps the
// workbook alive (see XLSWorkbook.h), so the back reference to the workbook never dangles.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "spreadsheet/model/XLSCellHeap.h"
#include "spreadsheet/model/XLSColors.h"
#include "spreadsheet/model/XLSNames.h"
#include "spreadsheet/model/XLSSettings.h"
#include <vector>

class TXLSRange;
using IXLSRange = TXLSRange;
class IXLSWorkSheets;
class ISequentialStream;
class TXLSBlobList;
class TXLSColumnInfoList;
class TXLSRowInfoList;
class TXLSWorkbook;
class XLSSheetFeatures;
class TMsoDrawing;
class TXLSComments;
class TXLSShapes;
class TXLSCustomChart;

// Frozen or split panes of a sheet.
class TXLSPanes {
public:
    uint8_t Frozen = 0;
    float HorizontalSplit = 0; // frozen: columns left of the split; split: bar position
    float VerticalSplit = 0;   // frozen: rows above the split; split: bar position
    int32_t TopRow = -1;       // first row of the lower panes, -1 = not set
    int32_t LeftColumn = -1;   // first column of the right panes, -1 = not set

    void SetTopRow(int32_t row);
    void SetLeftColumn(int32_t column);
    void SetHorizontalSplit(float v) {
        if (v >= 0) HorizontalSplit = v;
    }
    void SetVerticalSplit(float v) {
        if (v >= 0) VerticalSplit = v;
    }
};

// A box over the grid as drawing anchors keep it: for each corner a column with an offset in
// 1/1024 of its width and a row with an offset in 1/256 of its height (0-based).
struct XLSAnchor {
    int32_t Col1 = 0, Dx1 = 0, Row1 = 0, Dy1 = 0, Col2 = 0, Dx2 = 0, Row2 = 0, Dy2 = 0;
    bool operator==(const XLSAnchor& o) const = default;
};

// What a cell copy or clear takes (flags): the format with the merged area, the value (or
// formula), column widths (ranges only), the number format alone; all of them.
enum : int {
    xlsCopyFormat = 1,
    xlsCopyValue = 2,
    xlsCopyColumnWidths = 4,
    xlsCopyNumberFormat = 8,
    xlsCopyNote = 16,
    xlsCopyAll = 23,
};

class IXLSWorksheet {
public:
    IXLSWorksheet(IXLSWorkSheets& list, TXLSWorkbook& book, int id);
    ~IXLSWorksheet();
    IXLSWorksheet(const IXLSWorksheet&) = delete;
    IXLSWorksheet& operator=(const IXLSWorksheet&) = delete;

    // ---- identity ----
    const std::string& GetName() const { return FName; }
    // Ignored when the sheet list refuses the name for this sheet.
    void SetName(const std::string& name);
    int GetIndex() const { return FIndex; }
    void SetIndex(int index) { FIndex = static_cast<uint16_t>(index); }
    int GetId() const { return FId; }
    TXLSWorkbook& GetWorkbook() const { return FBook; }
    // A shared pointer to this sheet that keeps its workbook alive.
    std::shared_ptr<IXLSWorksheet> Share();

    // ---- selection and activation ----
    int MakeActiveTab();
    void Activate();
    void Select(bool replace);
    bool GetSelected() const { return FSelected != 0; }
    void SetSelectedFlag(bool v) { FSelected = v ? 1 : 0; }
    // 0 normal view, 1 page break preview, 2 page layout (kept for .xlsx; .xls has no layout view).
    int GetViewMode() const { return FPageBreakPreview; }
    // The name macros know the sheet by (empty when none).
    const std::string& GetCodeName() const { return FCodeName; }
    void SetCodeName(std::string name) { FCodeName = std::move(name); }
    // The colour of the sheet's tab; none when the tab has the usual colour.
    const std::optional<TXLSStyleColor>& GetTabColor() const { return FTabColor; }
    void SetTabColor(std::optional<TXLSStyleColor> color) { FTabColor = color; }
    void SetViewMode(int mode) { FPageBreakPreview = static_cast<uint8_t>(mode == 1 || mode == 2 ? mode : 0); }
    // Visibility: 0 visible, 1 hidden, 2 very hidden. A boolean true stores 0, false 1. The last
    // visible sheet of a workbook is not hidden (false); hiding the active sheet activates the
    // next visible one.
    int GetVisible() const { return FVisible; }
    bool SetVisible(int v);
    bool SetVisible(bool v) { return SetVisible(v ? 0 : 1); }

    // ---- view ----
    bool GetShowGridLines() const { return FShowGridLines != 0; }
    void SetShowGridLines(bool v) { FShowGridLines = v ? 1 : 0; }
    bool GetShowZeros() const { return FShowZeros != 0; }
    void SetShowZeros(bool v) { FShowZeros = v ? 1 : 0; }
    // The row and column headings on screen.
    bool GetShowHeaders() const { return FShowHeaders != 0; }
    void SetShowHeaders(bool v) { FShowHeaders = v ? 1 : 0; }
    bool GetRightToLeft() const { return FRightToLeft != 0; }
    void SetRightToLeft(bool v) { FRightToLeft = v ? 1 : 0; }
    // 1-based; set only inside the grid.
    int GetTopRow() const { return FTopRow + 1; }
    void SetTopRow(int row);
    int GetLeftColumn() const { return FLeftColumn + 1; }
    void SetLeftColumn(int column);
    int GetZoom() const { return FZoom; }
    // 10..400; other values are ignored. SetZoom(true) sets 100, SetZoom(false) changes nothing.
    void SetZoom(int zoom);
    void SetZoom(bool v) {
        if (v) FZoom = 100;
    }
    // The selection (0-based area); set by a range's Select.
    const XLSArea& GetSelectionArea() const { return FSelection; }
    void SetSelectionArea(const XLSArea& a) { FSelection = a; }
    // The selection's first cell (0-based).
    void GetActiveCell(int32_t& row, int32_t& column) const {
        row = FSelection.Row1;
        column = FSelection.Column1;
    }

    // ---- positions of notes and pictures (points; hidden columns and rows count 0) ----
    // A column's width / a row's height in points, to two decimals.
    double GetColumnWidthPoints(int32_t column) const;
    double GetRowHeightPoints(int32_t row) const;
    // A column's width / a row's height in English metric units as drawings measure them: a
    // column by its whole screen pixels, a row by its points; a hidden line by its size when shown.
    int64_t DrawingColumnEmu(int32_t column) const;
    int64_t DrawingRowEmu(int32_t row) const;
    // The column found distance points right of column (left of it for a negative distance),
    // walking from its neighbour, with the offset into it in 1/1024 of its width (from its left
    // edge). False when the walk leaves the grid or the column found lies beyond column 255.
    bool FindColumnOffset(int32_t column, double distance, int32_t& found, int32_t& offset) const;
    // The same over rows: offsets in 1/256 of the row's height, rows up to 65535.
    bool FindRowOffset(int32_t row, double distance, int32_t& found, int32_t& offset) const;
    // The box a new note of the cell takes: width x height points beside the cell, moved left or
    // down where the grid ends.
    XLSAnchor GetDefaultCommentAnchor(int32_t row, int32_t column, double width, double height) const;
    // A box's position from the sheet's top-left corner and its size; false for a box whose
    // second corner lies before its first or with an offset beyond its cell.
    bool AnchorToPoints(const XLSAnchor& anchor, double& left, double& top, double& width, double& height) const;
    // The box at that position and size; false for a negative position or size, or one beyond the
    // .xls grid.
    bool PointsToAnchor(double left, double top, double width, double height, XLSAnchor& anchor) const;

    // Panes. SetPanes freezes rows above and columns left of the split: (frozen rows, frozen
    // columns, first row of the lower pane, first column of the right pane; -1 = not set).
    int SetPanes(int frozenRows, int frozenColumns, int topRow, int leftColumn);
    // Split bars: (first row of the lower panes, first column of the right panes, horizontal bar
    // position, vertical bar position).
    int SetSplitPanes(int topRow, int leftColumn, float horizontal, float vertical);
    const TXLSPanes* GetPanes() const { return FPanes.get(); }
    bool GetFrozenPanes() const { return FFrozen != 0; }
    // The pane that holds the cursor: 3 without panes; frozen: 2 below, 1 right, 0 bottom-right.
    int GetActivePane() const;

    // ---- rows, columns, default sizes ----
    TXLSRowInfoList& Rows() { return *FRows; }
    TXLSColumnInfoList& Columns() { return *FColumns; }
    const TXLSRowInfoList& Rows() const { return *FRows; }
    const TXLSColumnInfoList& Columns() const { return *FColumns; }
    double GetStandardHeight() const;
    void SetStandardHeight(double points);
    double GetStandardWidth() const;
    void SetStandardWidth(double characters);

    // ---- cells (0-based) ----
    TXLSCellHeap& Cells() { return *FCells; }
    const TXLSCellHeap& Cells() const { return *FCells; }
    // The cell's value; empty for a missing cell and for a covered cell of a merged area.
    XLSVariant GetCellValue(int32_t row, int32_t column) const;
    // 1; -1 for a cell outside the grid; 0 when ignored (a covered cell of a merged area). A text
    // beginning with "=" that compiles becomes a formula, else it stays text; a text beginning
    // with "'" is stored as text without the apostrophe. XLSTextCut (2): a text longer than
    // 32,767 UTF-16 units was stored cut to that length.
    int SetCellValue(int32_t row, int32_t column, const XLSVariant& value);
    // An error value: #NULL! 0x00, #DIV/0! 0x07, #VALUE! 0x0F, #REF! 0x17, #NAME? 0x1D, #NUM! 0x24,
    // #N/A 0x2A. 1; -1 outside the grid or for any other code; 0 for a covered cell of a merged
    // area.
    int SetCellError(int32_t row, int32_t column, uint8_t code);
    // The error code of a cell holding an error value; -1 for any other cell.
    int GetCellError(int32_t row, int32_t column) const;
    // A formula ("=SUM(A1:A3)", "=Sheet2!B3"; ";" between arguments). 1; XLSErrFormulaSyntax
    // with the message in error when the text is no formula (the cell unchanged); -1 outside the
    // grid; 0 for a covered cell of a merged area.
    // With invariantSeparators the text uses "," between arguments, as .xlsx and delimited text
    // carry it.
    int SetCellFormula(int32_t row, int32_t column, const std::string& formula, std::string* error = nullptr,
                       bool invariantSeparators = false);
    // An array formula over the area: the top-left cell holds it, every cell of the area links to
    // it. The text may be given as "=...", "..." or "{=...}". Codes as SetCellFormula.
    int SetCellArrayFormula(const XLSArea& area, const std::string& formula, std::string* error = nullptr);
    // The formula of a cell as .xlsx and delimited text carry it: no "=", no braces, "," between
    // arguments and "." in numbers (";" with invariantSeparators false); empty for a cell without
    // a formula or whose formula has no text form.
    std::string GetCellFormulaText(int32_t row, int32_t column, bool invariantSeparators = true);
    // The compiled formula of a formula cell (nullptr otherwise); setting stores it in the cell
    // (creating the cell), nullptr empties a formula cell.
    std::shared_ptr<TXLSCompiledFormula> GetCellCompiledFormula(int32_t row, int32_t column) const;
    void SetCellCompiledFormula(int32_t row, int32_t column, std::shared_ptr<TXLSCompiledFormula> formula);
    // Moves the references of this sheet's formulas that point into a block of cells shifted by
    // an insertion or deletion (references whose cells were all deleted become #REF!).
    void AdjustFormulas(const XLSFormulaShift& shift);
    // The area of the array formula the cell belongs to; false when none.
    bool GetCellArrayArea(int32_t row, int32_t column, XLSArea& area) const;
    // The cell's own XF, else its row's, else its column's; own is set for the cell's own.
    int GetCellXF(int32_t row, int32_t column, bool* own = nullptr) const;
    // Creates the cell when missing and moves its XF reference to xf.
    void SetCellXF(int32_t row, int32_t column, int xf);
    // The used area; false when the sheet has no cell.
    bool GetUsedArea(XLSArea& area) const;

    // Clears what of the cell (xlsCopy* flags). A merged area is dissolved before its master's
    // format goes or the cell is deleted (exactly xlsCopyAll deletes the cell). Clearing the
    // format of a missing cell whose position inherits a row or column format creates a cell with
    // the default format, as mode says (the paste passes it): 0 when the row's format is not the
    // default, or the row has none and the column's is not the default; 1 when the row has none
    // and the column has one; 2 when the row has one and the column's differs. 1; -1 outside the
    // grid.
    int ClearCellContent(int32_t row, int32_t column, int what, int mode = 0);

    // ---- merged areas (kept as areas in the cell store's index) ----
    // Merges the area (the caller has grown it to whole merged areas): every cell is created, the
    // master keeps its value, the other cells become empty. With across, each row is its own area.
    // 1, or -1 when the area leaves the grid.
    int Merge(const XLSArea& area, bool across = false);
    // A merged area read from a file: areas it meets are dissolved and the cells it covers
    // emptied, but no missing cell is created, so a whole-sheet area costs no more than a small
    // one. visitBudget (when given) bounds the existing cells looked at, and is lowered by them:
    // once it is spent, covered cells keep their values, which read as empty all the same.
    // 1; 0 for a single cell; -1 when the area leaves the grid.
    int AddMergedArea(const XLSArea& area, int64_t* visitBudget = nullptr);
    // Dissolves every merged area whose master lies in the area or that crosses it.
    void UnMerge(const XLSArea& area);
    // The merged area holding the cell; false when none.
    bool FindMerged(int32_t row, int32_t column, XLSArea& area) const;
    // Every merged area, in master order (rows, then columns).
    std::vector<XLSArea> MergedAreas() const;

    // ---- ranges ----
    std::shared_ptr<IXLSRange> GetCells();
    std::shared_ptr<IXLSRange> GetSelection();
    // Two A1 texts, or one area text ("A1:B2"); nullptr when a text is no reference.
    std::shared_ptr<IXLSRange> GetRangeByRef(const std::string& first, const std::string& last = {});
    // 1-based; numbers below 1 become 1, above the grid the last row / column; pairs ordered.
    std::shared_ptr<IXLSRange> GetRangeByIndex(int row1, int column1, int row2, int column2);
    // From the first to the last used cell; "A1" for an empty sheet.
    std::shared_ptr<IXLSRange> GetUsedRange();

    // ---- names, protection, outline, printing ----
    // The sheet's local names as a view.
    IXLSNames GetNames();
    TXLSProtect& Protection() { return FProtect; }
    const TXLSProtect& Protection() const { return FProtect; }
    TXLSOutline& Outline() { return FOutline; }
    const TXLSOutline& Outline() const { return FOutline; }
    TXLSPageSetup& PageSetup() { return FPageSetup; }
    const TXLSPageSetup& PageSetup() const { return FPageSetup; }
    // Manual breaks: 0-based first row / column of a new page (1..65535 rows, 1..255 columns).
    TXLSPageBreaks& RowBreaks() { return FRowBreaks; }
    TXLSPageBreaks& ColumnBreaks() { return FColumnBreaks; }
    const TXLSPageBreaks& RowBreaks() const { return FRowBreaks; }
    const TXLSPageBreaks& ColumnBreaks() const { return FColumnBreaks; }

    // ---- hyperlinks, autofilter, validations, conditional formats ----
    XLSSheetFeatures& Features();
    bool HasFeatures() const { return FFeatures != nullptr; }
    // ---- drawing: notes, pictures, other shapes ----
    // The sheet's drawing (created on first use).
    TMsoDrawing& Drawing();
    // nullptr while the sheet has none.
    const TMsoDrawing* GetDrawing() const { return FDrawing.get(); }
    TXLSComments& Comments();
    TXLSShapes& Pictures();

    // ---- chart sheet ----
    // A chart sheet keeps its chart's records as read (BOF to EOF); a previous chart goes. Its
    // grid stays empty: the cell setters refuse it (-1).
    void SetChart(std::unique_ptr<TXLSCustomChart> chart);
    TXLSCustomChart* GetChart() const { return FChart.get(); }
    // A chart sheet written as one in a BIFF8 save: its records were read from a BIFF8 file.
    bool WritesAsBiff8Chart() const;

    // ---- export (format codes of the workbook) ----
    // 4 the sheet as rich text; 3 HTML and 5..8 delimited text of the used range. xlsOk, or a
    // failure code (xlsExportRefused for any other format).
    int SaveAs(const std::string& fileName, int format);
    int SaveAsStream(ISequentialStream& stream, int format);
    int SaveAsCSV(const std::string& fileName) { return SaveAs(fileName, 5); }

private:
    void ClearArrayAt(int32_t row, int32_t column);

    IXLSWorkSheets& FList;
    TXLSWorkbook& FBook;
    std::unique_ptr<TXLSCellHeap> FCells;
    std::unique_ptr<TXLSRowInfoList> FRows;
    std::unique_ptr<TXLSColumnInfoList> FColumns;
    std::unique_ptr<TXLSPanes> FPanes;
    XLSArea FSelection;
    TXLSProtect FProtect;
    TXLSOutline FOutline;
    TXLSPageSetup FPageSetup;
    TXLSPageBreaks FRowBreaks, FColumnBreaks;
    std::string FName;
    int FId;
    int32_t FTopRow = 0, FLeftColumn = 0;
    uint16_t FIndex = 0;
    std::string FCodeName;
    std::optional<TXLSStyleColor> FTabColor;
    uint16_t FZoom = 100;
    uint8_t FShowGridLines = 1, FShowZeros = 1, FShowHeaders = 1, FRightToLeft = 0, FFrozen = 0;
    uint8_t FSelected = 0, FVisible = 0, FPageBreakPreview = 0;
    std::unique_ptr<XLSSheetFeatures> FFeatures; // last: goes first
    std::unique_ptr<TMsoDrawing> FDrawing;
    std::unique_ptr<TXLSCustomChart> FChart;
};
