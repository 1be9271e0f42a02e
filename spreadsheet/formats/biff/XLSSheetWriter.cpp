// The BIFF8 substream of one worksheet: BOF and INDEX, the settings, the row blocks with their
// cells and DBCELLs, the merged areas, the window settings and EOF.
#include "spreadsheet/formats/biff/XLSBiffWriter.h"
#include "spreadsheet/formats/biff/XLSFeatureRecords.h"
#include "spreadsheet/formats/biff/XLSRecordWriter.h"
#include "spreadsheet/formats/biff/XLSRowColRecords.h"

#include "spreadsheet/formats/biff/XLSDrawingRecords.h"

#include "spreadsheet/formats/biff/XLSCellRecords.h"
#include "spreadsheet/formats/biff/XLSDBCell.h"
#include "spreadsheet/formats/biff/XLSRecordFields.h"
#include "spreadsheet/formats/biff/XLSRecordIds.h"
#include "spreadsheet/formats/biff/XLSSheetRecords.h"
#include "spreadsheet/formats/biff/XLSStreamSpill.h"
#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSStringTable.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <cmath>

using namespace qm::xls;

namespace {

void AddBlobRecords(RecordSink& sink, const std::unique_ptr<TXLSBlob>& b) {
    if (b) sink.AddBlob(*b);
}

void AddRecords(RecordSink& sink, const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& records) {
    for (const auto& [id, body] : records) sink.Add(id, body);
}

} // namespace

namespace qm::xls {

std::vector<uint8_t> PageSetupRecordBytes(const IXLSWorksheet& sheet) {
    std::vector<uint8_t> bytes;
    RecordSink sink(bytes);
    WritePageSetup(sink, sheet.PageSetup(), nullptr);
    return bytes;
}

void WriteWindowRecords(RecordSink& t, IXLSWorksheet& sheet, bool biff5) {
    {
        uint16_t opts = window2DefaultGridColor | window2ShowOutline;
        if (sheet.GetShowHeaders()) opts |= window2ShowHeaders;
        if (sheet.GetShowGridLines()) opts |= window2ShowGrid;
        if (sheet.GetFrozenPanes()) opts |= window2Frozen | window2FrozenNoSplit;
        if (sheet.GetShowZeros()) opts |= window2ShowZeros;
        if (sheet.GetRightToLeft()) opts |= window2RightToLeft;
        if (sheet.GetSelected()) opts |= window2Selected;
        if (sheet.GetVisible() == 0) opts |= window2Paged;
        if (sheet.GetViewMode() == 1 && !biff5) opts |= window2PageBreakPreview;
        Body w;
        w.U16(opts).U16(ClipBiff8Row(sheet.GetTopRow() - 1)).U16(ClipBiff8Column(sheet.GetLeftColumn() - 1));
        // BIFF5 ends with the gridline colour as RGB; BIFF8 with its palette index and the zooms.
        if (biff5) w.U32(0);
        else w.U16(64).U16(0).U16(0).U16(0).U32(0);
        t.Add(rtWINDOW2, w.Data());
    }
    if (sheet.GetZoom() != 100) t.Add(rtSCL, Body().U16(static_cast<uint32_t>(sheet.GetZoom())).U16(100).Data());
    const int activePane = sheet.GetActivePane();
    if (const TXLSPanes* panes = sheet.GetPanes()) {
        uint16_t x, y;
        const TXLSPanes& p = *panes;
        if (p.Frozen) {
            x = ClampU16(std::lround(p.HorizontalSplit));
            y = ClampU16(std::lround(p.VerticalSplit));
        } else if (p.HorizontalSplit <= 0 && p.VerticalSplit <= 0) {
            x = y = 0;
        } else {
            x = ClampU16(std::lround(113.879 * p.HorizontalSplit + 390));
            y = ClampU16(std::lround(20.0 * p.VerticalSplit + 255));
        }
        const uint16_t top = p.TopRow >= 0 ? ClipBiff8Row(p.TopRow) : p.Frozen ? ClipBiff8Row(y) : 0;
        const uint16_t left = p.LeftColumn >= 0 ? ClipBiff8Column(p.LeftColumn) : p.Frozen ? ClipBiff8Column(x) : 0;
        t.Add(rtPANE, Body().U16(x).U16(y).U16(top).U16(left).U16(static_cast<uint32_t>(activePane)).Data());
    }
    {
        XLSArea s = sheet.GetSelectionArea();
        if (!NormalizeArea(s.Row1, s.Column1, s.Row2, s.Column2)) s = {};
        t.Add(rtSELECTION, Body()
                               .U8(static_cast<uint32_t>(activePane))
                               .U16(s.Row1)
                               .U16(s.Column1)
                               .U16(0)
                               .U16(1)
                               .U16(s.Row1)
                               .U16(s.Row2)
                               .U8(s.Column1)
                               .U8(s.Column2)
                               .Data());
    }
    AddBlobRecords(t, BuildStandardWidthRecord(sheet.Columns()));
}

namespace {

// The records between INDEX and the cells: calculation, column and row defaults, layout, page
// setup, protection, feature settings and DIMENSIONS.
std::vector<uint8_t> SheetSettingsRecords(IXLSWorksheet& sheet, uint16_t limit) {
    TXLSRowInfoList& rows = sheet.Rows();
    TXLSColumnInfoList& columns = sheet.Columns();
    rows.UpdateMaxOutlineLevel();
    columns.UpdateMaxOutlineLevel();
    std::vector<uint8_t> settings;
    RecordSink set(settings, limit);
    WriteCalcSettings(set);
    for (auto& rec : BuildColumnRecords(columns)) AddBlobRecords(set, rec);
    AddBlobRecords(set, BuildDefaultRowHeightRecord(rows));
    WriteSheetLayout(set, sheet, false);
    WritePageSetup(set, sheet.PageSetup(), nullptr);
    WriteSheetProtect(set, sheet.Protection());
    if (sheet.HasFeatures()) {
        std::vector<std::pair<uint16_t, std::vector<uint8_t>>> records;
        WriteFeatureSettingsRecords(sheet.Features(), records);
        AddRecords(set, records);
    }
    WriteDimensions(set, sheet.Cells(), false);
    return settings;
}

// The records after the drawing: window settings, feature records, the code name and EOF.
std::vector<uint8_t> SheetTailRecords(IXLSWorksheet& sheet, uint16_t limit) {
    std::vector<uint8_t> tail;
    RecordSink t(tail, limit);
    WriteWindowRecords(t, sheet, false);
    if (sheet.HasFeatures()) {
        std::vector<std::pair<uint16_t, std::vector<uint8_t>>> records;
        WriteFeatureTailRecords(sheet.Features(), records);
        AddRecords(t, records);
    }
    WriteCodeName(t, sheet.GetCodeName(), nullptr);
    if (const std::optional<TXLSStyleColor>& tab = sheet.GetTabColor()) {
        // The nearest colour of the palette: the record holds no other.
        const uint32_t index = sheet.GetWorkbook().Colors().GetBIFFColorIndex(*tab) & 0x7F;
        t.Add(rtSHEETEXT, Body().U16(rtSHEETEXT).U16(0).U32(0).U32(0).U32(0x14).U32(index).Data());
    }
    WriteProtectionOptions(t, sheet.Protection());
    t.Add(rtEOF, nullptr, 0);
    return tail;
}

// The first rows of the blocks of 32 rows that hold a row record or a cell (each gets a DBCELL);
// lastRow becomes the last row written (-1 when none).
std::vector<int32_t> RowBlocks(const TXLSRowInfoList& rows, const TXLSCellHeap& cells, int32_t& lastRow) {
    int32_t firstRow = -1;
    lastRow = -1;
    if (!cells.IsEmpty()) {
        firstRow = cells.FirstRow();
        lastRow = cells.LastRow();
    }
    if (rows.RowCount() > 0) {
        firstRow = firstRow < 0 ? rows.FirstRow() : std::min(firstRow, rows.FirstRow());
        lastRow = std::max(lastRow, rows.LastRow());
    }
    lastRow = std::min(lastRow, Biff8MaxRow);
    std::vector<int32_t> blocks;
    for (int32_t blockFirst = firstRow; firstRow >= 0 && blockFirst <= lastRow;
         blockFirst += TXLSDBCell::RowsPerBlock) {
        const int32_t blockLast = std::min(blockFirst + TXLSDBCell::RowsPerBlock - 1, lastRow);
        for (int32_t r = blockFirst; r <= blockLast; ++r)
            if (rows.GetRow(r) || cells.GetFirstCellInRow(r)) {
                blocks.push_back(blockFirst);
                break;
            }
    }
    return blocks;
}

// The cell pass: each block's row records and cells, then its DBCELL, whose position goes to
// written. pos gives the stream position of the next byte.
int WriteRowBlocks(IXLSWorksheet& sheet, const std::vector<int32_t>& blocks, int32_t lastRow, RecordSink& sink,
                   std::vector<uint8_t>& out, XLSStreamSpill* spill, const auto& pos, TXLSDBCellIndex& written) {
    TXLSWorkbook& book = sheet.GetWorkbook();
    TXLSStyleXFs& xfs = book.XFs();
    TXLSRowInfoList& rows = sheet.Rows();
    TXLSCellHeap& cells = sheet.Cells();
    XLSCellWriteOptions opt;
    opt.XFs = &xfs;
    opt.Strings = &book.Strings();
    opt.WriteFormula = [&book, &sheet](const TXLSCellRef& c, uint16_t xf, TXLSBlob& out) {
        return WriteFormulaCell(book, sheet, c, xf, out, nullptr);
    };
    TXLSBlob rowBlob;
    for (int32_t blockFirst : blocks) {
        const int32_t blockLast = std::min(blockFirst + TXLSDBCell::RowsPerBlock - 1, lastRow);
        TXLSDBCell db(blockFirst, pos());
        uint8_t rowRecord[20];
        for (int32_t r = blockFirst; r <= blockLast; ++r)
            if (rows.GetRow(r) && PutRowRecord(rows, r, rowRecord)) sink.AddRaw(rowRecord, sizeof rowRecord);
        for (int32_t r = blockFirst; r <= blockLast; ++r) {
            const TXLSCellRef* first = cells.GetFirstCellInRow(r);
            if (!first) continue;
            rowBlob.Reset();
            const int res = WriteRowCells(cells, r, opt, rowBlob, first);
            if (res < 0) return res;
            if (res == 0) continue;
            db.SetRowOffset(r, pos());
            sink.AddRaw(rowBlob.GetBuff(), rowBlob.GetDataLength());
        }
        db.SetRecordPosition(pos());
        written.AddDBCell(blockFirst, blockLast, pos());
        AddBlobRecords(sink, db.BuildRecord());
        if (spill && !spill->Flush(out)) return xlsStreamFailed;
    }
    return 1;
}

} // namespace

int WriteSheetBiff8(IXLSWorksheet& sheet, std::vector<uint8_t>& out, uint32_t streamOffset, XLSStreamSpill* spill) {
    const uint16_t limit = sheet.GetWorkbook().GetRecordSizeLimit();
    std::vector<uint8_t> settings = SheetSettingsRecords(sheet, limit);
    const std::vector<uint8_t> tail = SheetTailRecords(sheet, limit);

    // ---- head: BOF and INDEX (whose size is known from the row blocks before they are written,
    // so that the cells can go out to the file as they come; its positions are filled in after).
    int32_t lastRow = -1;
    const std::vector<int32_t> blocks = RowBlocks(sheet.Rows(), sheet.Cells(), lastRow);
    TXLSDBCellIndex index;
    for (int32_t blockFirst : blocks)
        index.AddDBCell(blockFirst, std::min(blockFirst + TXLSDBCell::RowsPerBlock - 1, lastRow), 0);

    const size_t start = out.size();
    // Stream position of the next byte.
    auto pos = [&]() -> uint32_t {
        return static_cast<uint32_t>(spill ? spill->Position(out) : streamOffset + (out.size() - start));
    };
    RecordSink sink(out, limit);
    sink.Add(rtBOF, Body()
                        .U16(biffVersion8)
                        .U16(bofWorksheet)
                        .U16(bofBuild8)
                        .U16(bofYear8)
                        .U32(bofHistory8)
                        .U32(bofLowestVersion8)
                        .Data());
    const uint32_t indexPos = pos();
    AddBlobRecords(sink, index.BuildRecord(2, 0));
    sink.AddRaw(settings.data(), settings.size());
    std::vector<uint8_t>().swap(settings);

    TXLSDBCellIndex written;
    if (const int res = WriteRowBlocks(sheet, blocks, lastRow, sink, out, spill, pos, written); res < 0) return res;
    WriteMerged(sink, sheet.MergedAreas());
    // Notes, pictures and other shapes follow the cell table.
    if (sheet.GetDrawing())
        WriteSheetDrawing(
            sheet.Drawing(), [&](uint16_t id, const uint8_t* b, size_t n) { sink.Add(id, b, n); }, limit);
    sink.AddRaw(tail.data(), tail.size());

    // ---- the INDEX record's positions ----
    if (auto rec = written.BuildRecord(2, 0)) {
        if (spill) {
            if (!spill->Patch(indexPos, rec->GetBuff(), rec->GetDataLength(), out)) return xlsStreamFailed;
        } else {
            std::copy(rec->GetBuff(), rec->GetBuff() + rec->GetDataLength(),
                      out.begin() + static_cast<std::ptrdiff_t>(start + (indexPos - streamOffset)));
        }
    }
    return 1;
}

} // namespace qm::xls
