// Sheet records that the BIFF8 and the BIFF5 sheet writers share: the calculation and layout
// settings, the page setup, protection, the used area and formula cells. BIFF5 takes its texts
// as 8-bit bytes from the encoder it is given; without one the records are BIFF8.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class IXLSWorksheet;
class TXLSBlob;
class TXLSCellHeap;
class TXLSPageSetup;
class TXLSProtect;
class TXLSWorkbook;
struct TXLSArea;
struct TXLSCellRef;

namespace qm::xls {

class RecordSink;
using Encode8 = std::function<std::string(std::string_view)>;

// CALCMODE, CALCCOUNT, REFMODE, ITERATION, DELTA, SAVERECALC.
void WriteCalcSettings(RecordSink& sink);
// PRINTHEADERS, PRINTGRIDLINES, GRIDSET, GUTS, WSBOOL and the page breaks.
void WriteSheetLayout(RecordSink& sink, IXLSWorksheet& sheet, bool biff5);
// HEADER, FOOTER, HCENTER, VCENTER, the margins and SETUP.
void WritePageSetup(RecordSink& sink, const TXLSPageSetup& p, const Encode8* encode);
// PROTECT, SCENPROTECT, OBJPROTECT and PASSWORD of a protected sheet.
void WriteSheetProtect(RecordSink& sink, const TXLSProtect& p);
// DIMENSIONS: the used area with last row and column + 1 (BIFF8 rows are 32-bit).
void WriteDimensions(RecordSink& sink, const TXLSCellHeap& cells, bool biff5);
// MERGEDCELLS records (at most 1026 areas each), areas clipped to the BIFF8 grid. BIFF5 readers
// that know the record take it too; older ones pass over it.
void WriteMerged(RecordSink& sink, const std::vector<TXLSArea>& areas);
// FORMULA (with STRING for a text result, ARRAY after an array formula's master) of one cell.
// A formula that the file cannot express is written as its value and reported by the workbook.
int WriteFormulaCell(TXLSWorkbook& book, IXLSWorksheet& sheet, const TXLSCellRef& c, uint16_t xf, TXLSBlob& out,
                     const Encode8* encode);

// EXTERNCOUNT and EXTERNSHEET (one a sheet, then the self entry in a sheet's substream).
void WriteBiff5ExternSheets(RecordSink& sink, TXLSWorkbook& book, const Encode8& encode, bool self);
// The NAME records of a BIFF5 workbook: the workbook's and sheets' names, then the built-in ones.
void WriteBiff5Names(TXLSWorkbook& book, RecordSink& sink, const Encode8& encode);

} // namespace qm::xls
