// A sheet's cell store: cells kept in blocks of up to 64 consecutive cells of one row, each row's
// blocks in column order in a row directory of pages of 1024 rows (a page exists while one of its
// rows holds a cell), so that a row is walked in column order and the sheet in row order. A cell exists once a value or
// a format was given to it; a missing cell reads as empty. The store keeps the sheet's used area and each row's first
// and last used column in the row list.
//
// Cells are owned by the store. A TXLSCellRef* stays valid until that cell is deleted, detached
// or moved onto, or the store is cleared; holders that outlive such changes (ranges, views,
// merged areas) keep coordinates, never the pointer. Merged areas are kept as areas beside the
// cells (Merges()).
//
// Values cross the API as XLSVariant:
//   std::monostate  empty
//   double          number
//   std::string     text (UTF-8)
//   bool            boolean
//   XLSDate        date, as the model's date value (1 = 31 December 1899, see XLSCellRef.h)
//   XLSError       error value, of a cell or a formula result (#NULL! 0x00, #DIV/0! 0x07,
//                   #VALUE! 0x0F, #REF! 0x17, #NAME? 0x1D, #NUM! 0x24, #N/A 0x2A)
// Integers are passed as double.
//
// Formulas: compiling them belongs to the formula engine, reached through the owner's hooks. A
// text that begins with "=" and compiles becomes a formula; any other text is stored as text
// ("=" included; a leading apostrophe is removed, so "'=A1" stays the text "=A1").
#pragma once

#include "spreadsheet/model/XLSBigMemory.h"
#include "spreadsheet/model/XLSMergedAreas.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qm::xls {
class TXLSCompiledFormula; // the formula engine's compiled formula
}
using qm::xls::TXLSCompiledFormula;
class TXLSStringTable;
class TXLSStyleXFs;
class TXLSRowInfo;
class TXLSRowInfoList;
class TXLSColumnInfoList;

struct XLSDate {
    double Value = 0;
    bool operator==(const XLSDate&) const = default;
};
struct XLSError {
    uint8_t Code = 0;
    bool operator==(const XLSError&) const = default;
};
using XLSVariant = std::variant<std::monostate, double, std::string, bool, XLSDate, XLSError>;

// Result codes of the cell operations.
// The text was stored cut to MaxTextLength UTF-16 units (a cell holds no more).
constexpr int XLSTextCut = 2;
constexpr size_t XLSMaxTextLength = 32767;
constexpr int XLSErrFormulaUnsupported = -20;
// A formula text the compiler refuses (syntax, unknown function or sheet, argument count).
constexpr int XLSErrFormulaSyntax = -23;
// The message that goes with XLSErrFormulaUnsupported.
extern const char* const XLSFormulaUnsupportedMessage;

enum XLSCellKind : uint8_t {
    ckEmpty = 0,
    ckString = 1,
    ckNumber = 2,
    ckDate = 3,
    ckBoolean = 4,
    ckFormula = 5,
    ckError = 6, // Number holds the error code
};

// True for the seven error codes a cell can hold (#NULL! .. #N/A).
constexpr bool IsCellErrorCode(int Code) {
    return Code == 0x00 || Code == 0x07 || Code == 0x0F || Code == 0x17 || Code == 0x1D || Code == 0x24 || Code == 0x2A;
}

// A formula cell's compiled formula, shared so that a cell copy does not double-free it. One
// pointer wide (a sheet may hold millions of cells, few of them formulas): it reads as the
// shared pointer it holds.
class XLSFormulaSlot {
public:
    using Ptr = std::shared_ptr<TXLSCompiledFormula>;
    XLSFormulaSlot() = default;
    XLSFormulaSlot(Ptr P) { Assign(std::move(P)); }
    XLSFormulaSlot(const XLSFormulaSlot& O) : F(O.F && *O.F ? new Ptr(*O.F) : nullptr) {}
    XLSFormulaSlot(XLSFormulaSlot&& O) noexcept : F(O.F) { O.F = nullptr; }
    ~XLSFormulaSlot() { delete F; }
    XLSFormulaSlot& operator=(const XLSFormulaSlot& O) {
        if (this != &O) Assign(O.Shared());
        return *this;
    }
    XLSFormulaSlot& operator=(XLSFormulaSlot&& O) noexcept {
        std::swap(F, O.F);
        return *this;
    }
    XLSFormulaSlot& operator=(Ptr P) {
        Assign(std::move(P));
        return *this;
    }
    void reset() {
        delete F;
        F = nullptr;
    }
    explicit operator bool() const { return F && *F; }
    TXLSCompiledFormula* get() const { return F ? F->get() : nullptr; }
    TXLSCompiledFormula* operator->() const { return get(); }
    TXLSCompiledFormula& operator*() const { return *get(); }
    const Ptr& Shared() const { return F ? *F : EmptyPtr(); }
    operator const Ptr&() const { return Shared(); }

private:
    static const Ptr& EmptyPtr() {
        static const Ptr empty;
        return empty;
    }
    void Assign(Ptr P) {
        if (!P) reset();
        else if (F) *F = std::move(P);
        else F = new Ptr(std::move(P));
    }
    Ptr* F = nullptr;
};

struct TXLSCellRef {
    int32_t Row = 0; // 0-based
    // 0-based. Column and kind share a word: a sheet may hold millions of cells, and a cell of
    // 32 bytes costs a fifth less fresh memory to fill than one of 40.
    int32_t Column : 24 = 0;
    uint32_t Kind : 8 = ckEmpty;
    // The cell's own format in the workbook's XF list; 0 = none (written as XF 15).
    int32_t XF = 0;
    // Shared-string id (1-based) of a text cell, -1 when none.
    int32_t SSTIndex = -1;
    // Number, date serial (1900 system), 1/0 of a boolean, or a formula's cached result.
    double Number = 0;
    // Formula cells only.
    XLSFormulaSlot Formula;

    // Merged areas live in the store's area index (TXLSCellHeap::Merges), not in the cells: a
    // covered cell of an area answers as empty through the store.
    bool HasFormula() const { return Kind == ckFormula; }
};

static_assert(sizeof(TXLSCellRef) <= 32, "the cell store keeps cells small");

// Parameters of a formula's reference shift when a block of cells moves.
struct XLSFormulaShift {
    int32_t FirstRow = 0, FirstColumn = 0, LastRow = 0, LastColumn = 0;
    int32_t RowShift = 0, ColumnShift = 0;
};

class TXLSCellHeap {
    // Bits set in X, inline: without a popcount instruction in the target the builtin is a
    // library call, and the cell lists count bits on every access.
    static size_t BitCount(uint64_t X) {
        X = X - ((X >> 1) & 0x5555555555555555u);
        X = (X & 0x3333333333333333u) + ((X >> 2) & 0x3333333333333333u);
        X = (X + (X >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
        return static_cast<size_t>((X * 0x0101010101010101u) >> 56);
    }

public:
    // Every link may be nullptr: no string table (texts cannot be stored), no XF list (no
    // reference counting of formats), no row / column lists (no inherited formats, no row spans).
    // The links must outlive the store, or be dropped with SetReleaseOnDestroy(false) first.
    explicit TXLSCellHeap(TXLSStringTable* Strings = nullptr, TXLSStyleXFs* XFs = nullptr,
                          TXLSRowInfoList* Rows = nullptr, TXLSColumnInfoList* Columns = nullptr);
    ~TXLSCellHeap();
    TXLSCellHeap(const TXLSCellHeap&) = delete;
    TXLSCellHeap& operator=(const TXLSCellHeap&) = delete;

    TXLSStringTable* Strings() const { return FStrings; }
    TXLSStyleXFs* XFs() const { return FXFs; }
    TXLSRowInfoList* Rows() const { return FRows; }
    TXLSColumnInfoList* Columns() const { return FColumns; }

    // --- cells ---
    // The cell, created when missing with the inherited format of its position (the row's XF,
    // else the column's). Throws std::out_of_range outside rows 0..1048575, columns 0..16383.
    TXLSCellRef* GetCell(int32_t Row, int32_t Column);
    // nullptr when missing (also outside the grid). Never creates.
    TXLSCellRef* FindCell(int32_t Row, int32_t Column) const;
    // A new empty cell with XF as its own format (whatever its position inherits), for a reader
    // filling a sheet; nullptr when a cell is there already. Cheapest when each row is filled
    // left to right. Throws std::out_of_range outside the grid.
    TXLSCellRef* AddCell(int32_t Row, int32_t Column, int32_t XF);
    // Stores Cell at (Row, Column) (it takes those coordinates and keeps the references it holds),
    // deleting a cell there first. Returns the stored cell. Throws std::out_of_range outside the grid.
    TXLSCellRef* PutCell(int32_t Row, int32_t Column, TXLSCellRef Cell);
    // Takes the cell out without releasing anything it holds (the caller now holds its string and
    // format references); nothing when missing.
    std::optional<TXLSCellRef> DetachCell(int32_t Row, int32_t Column);
    // Takes the cell out, releases its string and format references and frees it. False when
    // there was no cell.
    bool DeleteCell(int32_t Row, int32_t Column);
    // Deletes every cell (releasing their references).
    void Clear();
    // Moves the cell at the source onto the target (the cell there is deleted first). With
    // KeepFormat, a cell without its own format takes the source position's inherited one.
    // A formula's references are shifted by the formula adjuster when one is set.
    void MoveCell(int32_t SrcRow, int32_t SrcColumn, const XLSFormulaShift& Shift, int32_t DstRow, int32_t DstColumn,
                  bool KeepFormat);

    // --- merged areas (kept as areas; the sheet merges and dissolves them) ---
    qm::xls::MergedAreaIndex& Merges() { return FMerges; }
    const qm::xls::MergedAreaIndex& Merges() const { return FMerges; }
    // A cell of a merged area other than its master: reads as empty and ignores writes.
    bool IsCovered(const TXLSCellRef& Cell) const { return FMerges.IsCovered(Cell.Row, Cell.Column); }

    // --- walking (ascending columns in a row, ascending rows) ---
    TXLSCellRef* GetFirstCellInRow(int32_t Row) const;
    TXLSCellRef* GetNextCellInRow(const TXLSCellRef& Cell) const;
    TXLSCellRef* GetLastCellInRow(int32_t Row) const;
    // The first row at or after Row that holds a cell, -1 when none.
    int32_t NextUsedRow(int32_t Row) const;
    // Every cell in (row, column) order; F(TXLSCellRef&). Do not add or remove cells inside F.
    template <class F>
    void ForEach(F f) const {
        for (const auto& page : FPages) {
            if (!page || page->Used == 0) continue;
            for (const RowSlot& row : page->Rows)
                for (uint32_t b = 0; b < row.Count; ++b)
                    for (size_t i = 0, n = row.Blocks[b].Size(); i < n; ++i) f(FPool.At(row.Blocks[b].At(i)));
        }
    }
    int64_t CellCount() const { return FCellCount; }

    // --- used area (rows and columns with cells) ---
    bool IsEmpty() const { return FCellCount == 0; }
    int32_t FirstRow() const { return FFirstRow; }
    int32_t LastRow() const { return FLastRow; }
    int32_t FirstColumn() const { return FFirstColumn; }
    int32_t LastColumn() const { return FLastColumn; }
    int32_t RowCount() const { return IsEmpty() ? 0 : FLastRow - FFirstRow + 1; }
    int32_t ColumnCount() const { return IsEmpty() ? 0 : FLastColumn - FFirstColumn + 1; }

    // --- formats ---
    // The inherited format of a position: the row's XF when the row has one, else the column's
    // (15 for a column without settings); 0 without row and column lists.
    int32_t GetPositionXF(int32_t Row, int32_t Column) const;
    // Gives the cell its own format, moving one reference from the old one.
    void SetXF(TXLSCellRef& Cell, int32_t XF);
    // The XF a cell record carries: the cell's own, else 15.
    static int32_t EffectiveXF(const TXLSCellRef& Cell) { return Cell.XF > 0 ? Cell.XF : 15; }

    // --- values ---
    // 1; 0 when ignored (a merged cell that is not its area's master, a text without a string
    // table, an error code that is none of the seven).
    int SetValue(TXLSCellRef& Cell, const XLSVariant& Value);
    XLSVariant GetValue(const TXLSCellRef& Cell) const;
    // GetCell + SetValue.
    int SetCellValue(int32_t Row, int32_t Column, const XLSVariant& Value);
    // Empty for a missing cell.
    XLSVariant GetCellValue(int32_t Row, int32_t Column) const;
    // A formula cell's value with its result code, as FormulaEvaluator gives them (-1 for a cell
    // that is no formula, or without the hook).
    int GetFormulaResult(const TXLSCellRef& Cell, XLSVariant& Value) const;
    // A formula given by the caller (text with or without the leading "="), compiled by the
    // formula compiler hook. Without the hook: XLSErrFormulaUnsupported, the cell unchanged, Error
    // (when given) receives XLSFormulaUnsupportedMessage. A text the compiler refuses:
    // XLSErrFormulaSyntax, the cell unchanged, Error receives a message.
    int SetFormula(TXLSCellRef& Cell, std::string_view Formula, std::string* Error = nullptr);
    // The same at a position: the cell is created only when the formula compiles.
    int SetCellFormula(int32_t Row, int32_t Column, std::string_view Formula, std::string* Error = nullptr);
    // Stores a compiled formula in the cell (replacing its content).
    void PutFormula(TXLSCellRef& Cell, std::shared_ptr<TXLSCompiledFormula> Formula);
    // "=" + the formula text for a formula cell (empty until a formula-text hook is set), else
    // the value as GetValue gives it.
    XLSVariant GetFormula(const TXLSCellRef& Cell) const;

    // --- hooks set by the owner ---
    // Called when a text with a line feed is stored, so that the sheet sets wrap text on the cell.
    std::function<void(int32_t Row, int32_t Column)> OnWrapText;
    // True when the owner's numbers are serials of the 1904 date system: a date value (XLSDate)
    // goes in and comes out through that system's serial.
    std::function<bool()> IsDate1904;
    // Evaluates a formula cell: 1 with the value; a spreadsheet error code (> 0) with the error
    // as the value; below 0 when it cannot be computed, with the result its file carried as the
    // value (empty when there is none).
    std::function<int(const TXLSCellRef& Cell, XLSVariant& Value)> FormulaEvaluator;
    // The text of a formula cell without the leading "=" ("{=...}" whole for an array formula).
    std::function<std::string(const TXLSCellRef& Cell)> FormulaText;
    // Compiles the text (without "=") of a formula for the cell at (Row, Column); nullptr when
    // the text is no formula.
    std::function<std::shared_ptr<TXLSCompiledFormula>(int32_t Row, int32_t Column, std::string_view Text)>
        FormulaCompiler;
    // A copy of a formula with its references shifted (cell moves).
    std::function<std::shared_ptr<TXLSCompiledFormula>(const std::shared_ptr<TXLSCompiledFormula>&,
                                                       const XLSFormulaShift&)>
        FormulaAdjuster;

    // When false, the destructor drops the cells without touching the string table or XF list
    // (the workbook is being destroyed with them).
    void SetReleaseOnDestroy(bool Value) { FReleaseOnDestroy = Value; }

private:
    // The cells of up to 64 consecutive columns of a row: their pool numbers in ascending
    // columns, as many as the mask has bits. While they are consecutive numbers (a row a reader
    // fills left to right takes them so) only the first is kept; otherwise they are listed in
    // room for a power of two from 4 up.
    struct Block {
        uint64_t Mask = 0; // bit = column & 63
        union {
            uint32_t* Cells = nullptr; // Room > 0
            uint32_t First;            // Room == 0: the cells are First, First + 1, ...
        };
        uint16_t Key = 0;  // column >> 6
        uint16_t Room = 0; // cells the array holds; 0 while the numbers run on
        size_t Size() const { return BitCount(Mask); }
        // The pool number of the I-th cell (I < Size()).
        uint32_t At(size_t I) const { return Room ? Cells[I] : First + static_cast<uint32_t>(I); }
    };
    // A row's blocks in ascending Key; Count 0 for a row without cells.
    struct RowSlot {
        Block* Blocks = nullptr;
        uint16_t Count = 0, Room = 0;
    };
    static constexpr int32_t PageBits = 10, PageRows = 1 << PageBits;
    struct Page {
        RowSlot Rows[PageRows];
        uint32_t Used = 0; // rows with cells
    };
    // The blocks' and cell lists' arrays: size classes of 16 .. 8192 bytes carved from slabs that
    // grow to 2 MB (the system may back those with huge pages), freed arrays kept per
    // class for reuse. A sheet filled row by row then costs neither an allocation per row nor a fault per
    // few rows.
    struct Arena {
        static constexpr int Classes = 10;
        static constexpr size_t MaxSlab = size_t(2) << 20;
        Arena() = default;
        Arena(const Arena&) = delete;
        Arena& operator=(const Arena&) = delete;
        ~Arena() { Clear(); }
        static int ClassOf(size_t Bytes) { return Bytes <= 16 ? 0 : 64 - __builtin_clzll(Bytes - 1) - 4; }
        void* Take(size_t Bytes);
        void Give(void* P, size_t Bytes);
        void Clear();
        void* Free[Classes] = {};
        std::vector<void*> Memory;
        char* Next = nullptr;
        size_t Left = 0, Carved = 0;
    };
    // Cells live in chunks that never move, so a cell's address is stable; freed cells are reused.
    // A cell is named by its number in the pool (half a pointer).
    // The chunks come from 2 MB slabs that the system may back with huge pages (shared with the
    // other stores): filling a sheet of millions of cells then costs few page faults.
    struct Pool {
        static constexpr uint32_t ChunkBits = 10, ChunkSize = 1u << ChunkBits;
        Pool() = default;
        Pool(const Pool&) = delete;
        Pool& operator=(const Pool&) = delete;
        ~Pool() { Clear(); }
        std::vector<TXLSCellRef*> Chunks; // ChunkSize cells each
        qm::xls::ChunkMemory Memory;      // what the chunks were carved from
        std::vector<uint32_t> Free;
        uint32_t LastUsed = ChunkSize;
        uint32_t Take();
        void Give(uint32_t Cell);
        void Clear();
        TXLSCellRef& At(uint32_t Cell) const { return Chunks[Cell >> ChunkBits][Cell & (ChunkSize - 1)]; }

    private:
        TXLSCellRef* NewChunk();
    };
    static size_t SlotPos(const Block& B, int Slot) { return BitCount(B.Mask & ((uint64_t(1) << Slot) - 1)); }
    // The row's slot when the row holds cells, else nullptr.
    RowSlot* RowAt(int32_t Row) const;
    // The index of the first block of R whose Key is at least Key.
    static uint32_t BlockIndex(const RowSlot& R, uint16_t Key);
    Block* FindBlock(int32_t Row, int32_t Column) const;
    // The last row at or before Row that holds a cell, -1 when none.
    int32_t PrevUsedRow(int32_t Row) const;
    TXLSCellRef* Insert(int32_t Row, int32_t Column, uint32_t Cell);
    // Lists a block's cells in an array with room for at least Need of them.
    void ListCells(Block& B, size_t Need);
    // The removed cell's pool number (still to be given back), -1 when none.
    int64_t Remove(int32_t Row, int32_t Column);
    void ReleaseContent(TXLSCellRef& Cell);
    void ReleaseAll(TXLSCellRef& Cell);
    void Widen(int32_t Row, int32_t Column);
    void Shrink(int32_t Row, int32_t Column);

    TXLSStringTable* FStrings;
    TXLSStyleXFs* FXFs;
    TXLSRowInfoList* FRows;
    TXLSColumnInfoList* FColumns;
    std::vector<Page*> FPages; // nullptr for a page without cells
    // Pages come from chunk memory (the shared huge-page slabs); emptied ones are reused.
    qm::xls::ChunkPool<Page> FPagePool;
    Arena FArena;
    Pool FPool;
    qm::xls::MergedAreaIndex FMerges;
    // The row record Widen updated last, while the row list deleted nothing since.
    int32_t FSpanRow = -1;
    TXLSRowInfo* FSpanInfo = nullptr;
    uint64_t FSpanDeletions = 0;
    int64_t FCellCount = 0;
    int32_t FFirstRow = 0, FLastRow = 0, FFirstColumn = 0, FLastColumn = 0;
    bool FReleaseOnDestroy = true;
};
