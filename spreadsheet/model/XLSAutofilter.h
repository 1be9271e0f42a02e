// The sheet's autofilter: the filtered area and one filter item per column with up to two
// conditions. The drop-down arrows are drawing objects; an item keeps the id of its arrow shape.
#pragma once

#include "spreadsheet/model/XLSValidation.h"

#include <optional>
#include <variant>

// Condition data types.
enum : uint8_t {
    afNone = 0,
    afRK = 2,
    afNumber = 4,
    afString = 6,
    afBoolErr = 8,
    afBlanks = 12,
    afNonBlanks = 14,
};

struct TXLSAutofilterDOPER {
    uint8_t DataType = afNone;
    uint8_t Comparison = 0; // 1 <, 2 =, 3 <=, 4 >, 5 <>, 6 >=
    // RK: the 32-bit value as stored; number; string (UTF-8); bool/error: 0 or 1, or the error's code.
    std::variant<std::monostate, uint32_t, double, std::string, uint8_t> Value;
    bool Error = false; // a bool/error value that is an error
};

struct TXLSAutofilterItem {
    int DropDownShape = 0; // 0: none
    uint8_t Join = 0;
    uint8_t TopNFlags = 0;
    uint16_t TopNCount = 10;
    bool TopNPercent = false; // a top-N filter counts percent of the rows
    std::optional<TXLSAutofilterDOPER> Condition1, Condition2;
    bool IsActive() const { return TopNFlags != 0 || (Condition1 && Condition1->DataType != afNone); }
};

class TXLSAutofilter {
public:
    // 1-based; -1 while no filter is set. Last row 0 means up to the end of the used range.
    int32_t FirstRow = -1, FirstColumn = -1, LastRow = 0, LastColumn = 0;

    // A new filter area (1-based corners): one empty item per column.
    void SetArea(int32_t firstRow, int32_t firstColumn, int32_t lastRow, int32_t lastColumn);
    void SetItemCount(int n);
    void ClearItems();
    // 0-based origin from a file (the area itself comes with the filter's name).
    void SetOrigin(int32_t row, int32_t column);
    // A drop-down object read at the 0-based row and column of its anchor.
    void AttachDropDown(int32_t row, int32_t column, int shape);
    int GetCount() const { return static_cast<int>(FItems.size()); }
    TXLSAutofilterItem* GetItem(int index); // 0-based
    const TXLSAutofilterItem* GetItem(int index) const;
    bool IsActive() const { return GetCount() >= 1 && FirstRow >= 1 && FirstColumn >= 1; }
    bool IsFiltered() const;
    // The 0-based filter area, clipped to its columns; false when no filter is set.
    bool GetArea(XLSArea& area) const;
    // Cells were deleted (gone, when given) and the block moved shifted by the offsets (0-based):
    // the area follows whole-row and whole-column inserts and deletes across it, growing or
    // shrinking with them (an inserted column gets an empty item); a filter whose rows or
    // columns are all deleted goes.
    void CellsMoved(const XLSArea* gone, const XLSArea& moved, int32_t rowOffset, int32_t columnOffset);

private:
    std::vector<TXLSAutofilterItem> FItems;
};
