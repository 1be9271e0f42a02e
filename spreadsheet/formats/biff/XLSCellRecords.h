// BIFF8 cell records of a sheet row: numbers as RK / MULRK runs or NUMBER, texts as LABELSST,
// booleans as BOOLERR, formatted empty cells as BLANK / MULBLANK runs, merged cells other than
// their area's master as BLANK. The sheet writer calls WriteRowCells once per row between the
// block's ROW records and its DBCELL (see XLSDBCell.h).
//
// Cells beyond the BIFF8 grid (row 65535, column 255) are left out, following XLSLimits.h.
// XF fields carry the XF list's written number - 1 (PrepareReferredLists must have run); a cell
// without its own format carries XF 15.
#pragma once

#include "spreadsheet/formats/biff/XLSRecordIds.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class TXLSBlob;
class TXLSCellHeap;
struct TXLSCellRef;
class TXLSStringTable;
class TXLSStyleXFs;

namespace qm::xls {
constexpr uint16_t MaxBiff5LabelLength = 255;
} // namespace qm::xls

// Result code of WriteRowCells for a formula cell when no formula writer is set.
constexpr int XLSErrFormulaNotWritable = -21;
// ... for a text cell whose string has no save index (AssignSaveIndexes not run).
constexpr int XLSErrStringNotIndexed = -22;

struct XLSCellWriteOptions {
    // 2 BIFF8; 1 BIFF5, where texts are LABEL records with their 8-bit text (code page 1252),
    // cut to 255 characters, instead of LABELSST.
    int Version = 2;
    // Written XF numbers; nullptr writes the model's XF index unchanged.
    const TXLSStyleXFs* XFs = nullptr;
    // Save indexes (BIFF8) or the texts themselves (BIFF5); required when the row holds text cells.
    const TXLSStringTable* Strings = nullptr;
    // BIFF5: the 8-bit bytes of a text (code page 1252 when not set).
    std::function<std::string(std::string_view Utf8)> Encode8Bit;
    // Appends a formula cell's FORMULA (and STRING / ARRAY) records; 1 on success.
    std::function<int(const TXLSCellRef& Cell, uint16_t XF, TXLSBlob& Out)> WriteFormula;
};

// The XF number a record carries for a model XF index (0 stands for 15).
uint16_t WrittenXF(const TXLSStyleXFs* XFs, int32_t XF);

// Appends the cell records of one row to Out. Returns 1 when something was written, 0 when the
// row has nothing to write (no cells, only unformatted empty cells, or a row beyond the BIFF8
// grid), or a negative code (XLSErrFormulaNotWritable, XLSErrStringNotIndexed, or the formula
// writer's failure) with Out possibly holding part of the row.
// First: the row's first cell when the caller has it already.
int WriteRowCells(const TXLSCellHeap& Heap, int32_t Row, const XLSCellWriteOptions& Options, TXLSBlob& Out,
                  const TXLSCellRef* First = nullptr);

// Single records (header + body), appended to Out.
void AddNUMBER(TXLSBlob& Out, uint16_t Row, uint16_t Column, uint16_t XF, double Value);
void AddRK(TXLSBlob& Out, uint16_t Row, uint16_t Column, uint16_t XF, uint32_t RK);
void AddLABELSST(TXLSBlob& Out, uint16_t Row, uint16_t Column, uint16_t XF, uint32_t SaveIndex);
void AddBOOLERR(TXLSBlob& Out, uint16_t Row, uint16_t Column, uint16_t XF, uint8_t Value, bool IsError);
void AddBLANK(TXLSBlob& Out, uint16_t Row, uint16_t Column, uint16_t XF);
