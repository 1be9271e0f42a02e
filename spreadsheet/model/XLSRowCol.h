// Row and column information of a sheet: the settings of the rows and columns that differ from
// the sheet's defaults, kept in fixed page tables so that a lookup takes no search, with the
// unit conversions.
//
// Each row and column record holds one reference to the XF index it stores (the fixed XFs are not
// counted). Clear() gives them back; the destructor does not touch the XF list, which may be gone.
#pragma once

#include "spreadsheet/model/XLSBigMemory.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

class TXLSStyleXFs;

// Points <-> twips (quarter points), characters <-> 1/256 character units. Ties round to even;
// results the 16-bit fields cannot hold are clamped.
uint16_t PointsToRowHeight(double points);
double RowHeightToPoints(int twips);
uint16_t ColumnWidthToUnits(double characters);
double UnitsToColumnWidth(int units);

namespace qm::xls {
// The widest digit of the default font at 96 pixels an inch, as .xlsx column widths assume it.
inline constexpr int kDefaultDigitWidth = 7;
// Screen pixels of a column of that many characters (with its padding) for the given digit width.
int ColumnCharsToPixels(double characters, int digitWidth = kDefaultDigitWidth);
} // namespace qm::xls

class TXLSRowInfo {
public:
    // Wide fields first: a sheet keeps a record for every row with cells, 20 bytes each.
    int32_t XF = 15;
    int32_t FirstColumn = -1, LastColumn = -1; // -1: no cells
    uint16_t Height = 255;                     // twips
    uint8_t CustomHeight = 0;
    uint8_t HasXF = 0;
    uint8_t Hidden = 0;
    uint8_t OutlineLevel = 0; // 0..7 for levels 1..8
    uint8_t Unsynced = 0;

    double GetHeight() const { return Hidden ? 0 : RowHeightToPoints(Height); }
    void SetHeight(double points);
    int GetOutlineLevel() const { return OutlineLevel + 1; }
    void SetOutlineLevel(int level) {
        if (level >= 1 && level <= 8) OutlineLevel = static_cast<uint8_t>(level - 1);
    }
};

class TXLSRowInfoList {
public:
    explicit TXLSRowInfoList(TXLSStyleXFs& xfs);
    ~TXLSRowInfoList();
    TXLSRowInfoList(const TXLSRowInfoList&) = delete;
    TXLSRowInfoList& operator=(const TXLSRowInfoList&) = delete;

    TXLSRowInfo* GetRow(int row) const;
    TXLSRowInfo* GetRowOrAdd(int row);
    void DeleteRow(int row);
    // Deletes every record and gives back their XF references.
    void Clear();

    // Rows deleted so far (Clear included): a row's record stays where it is while this holds.
    uint64_t Deletions() const { return FDeletions; }

    int FirstRow() const { return FFirst; }
    int LastRow() const { return FLast; }
    int RowCount() const { return FCount; }
    int MaxOutlineLevel() const { return FMaxLevel; } // 0-based; as of UpdateMaxOutlineLevel
    const TXLSRowInfo& DefaultRow() const { return FDefault; }
    // The format list the rows' XF numbers refer to.
    const TXLSStyleXFs& XFs() const { return FXFs; }

    double GetRowHeight(int row) const;
    void SetRowHeight(int row, double points);
    bool IsHidden(int row) const;
    void SetHidden(int row, bool v);
    bool IsCustomHeight(int row) const;
    int GetOutlineLevel(int row) const;
    void SetOutlineLevel(int row, int level);
    int GetRowXF(int row) const;
    void SetRowXF(int row, int xf);
    // Copies a row's settings from source (nullptr: the default row, and a row without cells is
    // deleted instead).
    void AssignRow(int row, const TXLSRowInfo* source);
    // A row as an .xls file stores it: height in twips, outline level 0..7, XF as the file numbers
    // it (4095 or no XF: none).
    void SetRowData(int row, int height, bool unsynced, int outlineLevel, bool hidden, bool hasXF, int xf,
                    bool customHeight);
    void SetDefaultHeight(double points);
    double GetDefaultHeight() const { return FDefault.GetHeight(); }
    void UpdateMaxOutlineLevel();
    // The first existing row at or after row, -1 when none.
    int FindNextRow(int row, TXLSRowInfo*& info) const;
    int FirstVisibleRow() const;
    bool IsDefault(const TXLSRowInfo& info) const;

private:
    struct Block {
        std::array<TXLSRowInfo, 256> Rows;
        std::bitset<256> Present;
    };
    struct Page {
        std::array<Block*, 256> Blocks{}; // owned by FBlocks
    };
    int findPrevRow(int row) const;

    TXLSStyleXFs& FXFs;
    std::array<std::unique_ptr<Page>, 16> FPages;
    // Blocks come from the shared huge-page slabs; freed ones are used again.
    qm::xls::ChunkPool<Block> FBlocks;
    TXLSRowInfo FDefault;
    int FFirst = 0, FLast = 0, FCount = 0;
    uint64_t FDeletions = 0;
    uint8_t FMaxLevel = 0;
};

class TXLSColumnInfo {
public:
    uint16_t Width = 2340; // 1/256 character
    int32_t XF = 15;
    uint8_t Hidden = 0;
    uint8_t OutlineLevel = 0; // 0-based

    double GetWidth() const { return UnitsToColumnWidth(Width); }
    void SetWidth(double characters) { Width = ColumnWidthToUnits(characters); }
    int GetOutlineLevel() const { return OutlineLevel + 1; }
    void SetOutlineLevel(int level) {
        if (level >= 1 && level <= 8) OutlineLevel = static_cast<uint8_t>(level - 1);
    }
    bool SameAs(const TXLSColumnInfo* o) const {
        return o && Width == o->Width && XF == o->XF && OutlineLevel == o->OutlineLevel && Hidden == o->Hidden;
    }
};

class TXLSColumnInfoList {
public:
    explicit TXLSColumnInfoList(TXLSStyleXFs& xfs);
    ~TXLSColumnInfoList();
    TXLSColumnInfoList(const TXLSColumnInfoList&) = delete;
    TXLSColumnInfoList& operator=(const TXLSColumnInfoList&) = delete;

    TXLSColumnInfo* GetColumn(int col) const;
    TXLSColumnInfo* GetColumnOrAdd(int col);
    void DeleteColumn(int col);
    void Clear();

    int FirstColumn() const { return FFirst; }
    int LastColumn() const { return FLast; }
    int ColumnCount() const { return FCount; }
    int MaxOutlineLevel() const { return FMaxLevel; } // as of UpdateMaxOutlineLevel
    const TXLSColumnInfo& DefaultColumn() const { return FDefault; }
    const TXLSStyleXFs& XFs() const { return FXFs; }

    double GetColumnWidth(int col) const;
    void SetWidth(int col, double characters);
    void SetDefaultWidth(double characters) { FDefault.SetWidth(characters); }
    double GetDefaultWidth() const { return FDefault.GetWidth(); }
    bool IsHidden(int col) const;
    void SetHidden(int col, bool v);
    int GetColumnXF(int col) const;
    void SetColumnXF(int col, int xf);
    int GetOutlineLevel(int col) const;
    void SetOutlineLevel(int col, int level);
    // A column as an .xls file stores it: width in units (< 0 keeps it), outline level 0..7.
    void SetColumnData(int col, int width, int outlineLevel, int xf, bool hidden);
    void AssignColumn(int col, const TXLSColumnInfo* source);
    int FirstVisibleColumn() const;
    void UpdateMaxOutlineLevel();
    // The next run of equal existing columns at or after col; false (-1, -1) when none.
    bool FindNextRange(int col, int& first, int& last) const;

private:
    struct Page {
        std::array<TXLSColumnInfo, 256> Columns;
        std::bitset<256> Present;
    };
    int findPrev(int col) const;
    int findNext(int col) const;

    TXLSStyleXFs& FXFs;
    std::array<std::unique_ptr<Page>, 64> FPages;
    TXLSColumnInfo FDefault;
    int FFirst = 0, FLast = 0, FCount = 0;
    uint8_t FMaxLevel = 0;
};
