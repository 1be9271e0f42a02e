// The BIFF8 substream of one worksheet: BOF and INDEX, the settings, the row blocks with their
// cells and DBCELLs, the merged areas, the window settings and EOF.
#include "spreadsheet/formats/biff/XLSRecordWriter.h"

#include "spreadsheet/formats/biff/XLSDrawingRecords.h"

#include "spreadsheet/formats/biff/XLSCellRecords.h"
#include "spreadsheet/formats/biff/XLSDBCell.h"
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

void AddRecord(TXLSBlob& out, uint16_t id, const std::vector<uint8_t>& body) {
    out.AddWord(id);
    out.AddWord(static_cast<uint16_t>(body.size()));
    for (uint8_t b : body) out.AddByte(b);
}

// FORMULA (with STRING for a text result, ARRAY after an array formula's master) of one cell.
// A formula that the file cannot express is written as its value and reported by the workbook.
int WriteFormulaCell(TXLSWorkbook& book, IXLSWorksheet& sheet, const TXLSCellRef& c, uint16_t xf, TXLSBlob& out) {
    TXLSCalculator& calc = book.Calculator();
    std::vector<uint8_t> tokens, array;
    bool ok = c.Formula && calc.EncodeCellFormula(*c.Formula, tokens, sheet.GetIndex(), c.Column, c.Row) == 1;
    const bool master = ok && c.Formula->ArrayFormula && c.Formula->ArrayFormula->Master;
    if (master) ok = calc.EncodeArrayFormula(*c.Formula, array, sheet.GetIndex()) == 1;
    // One record holds at most 8224 bytes; formulas do not continue into CONTINUE records.
    if (ok && (20 + tokens.size() > 8224 || array.size() > 8224)) ok = false;
    const TXLSCalcValue cached = c.Formula ? c.Formula->CachedValue : TXLSCalcValue{};
    if (!ok) {
        book.FormulaLosses().push_back({sheet.GetName(), c.Row, c.Column});
        if (const double* d = std::get_if<double>(&cached))
            AddNUMBER(out, static_cast<uint16_t>(c.Row), static_cast<uint16_t>(c.Column), xf, *d);
        else AddBLANK(out, static_cast<uint16_t>(c.Row), static_cast<uint16_t>(c.Column), xf);
        return 1;
    }
    Body b;
    b.U16(static_cast<uint32_t>(c.Row)).U16(static_cast<uint32_t>(c.Column)).U16(xf);
    const std::u16string* text = std::get_if<std::u16string>(&cached);
    if (text) {
        b.U16(0).U32(0).U16(0xFFFF);
    } else if (const bool* v = std::get_if<bool>(&cached)) {
        b.U16(1).U8(*v ? 1 : 0).U8(0).U16(0).U16(0xFFFF);
    } else if (const TXLSCalcError* e = std::get_if<TXLSCalcError>(&cached)) {
        b.U16(2).U8(e->Code).U8(0).U16(0).U16(0xFFFF);
    } else if (const int64_t* i = std::get_if<int64_t>(&cached)) {
        b.F64(static_cast<double>(*i));
    } else if (const double* d = std::get_if<double>(&cached)) {
        b.F64(*d);
    } else {
        b.F64(0);
    }
    // Recalculated when the file is opened: the cached result may be older than the formula.
    b.U16(0x0001).U32(0);
    std::vector<uint8_t> body = b.Data();
    body.insert(body.end(), tokens.begin(), tokens.end());
    AddRecord(out, 0x0006, body);
    if (master) AddRecord(out, 0x0221, array);
    if (text) {
        Body sb;
        sb.Str(qm::Utf16ToUtf8(*text), false);
        if (sb.Size() <= 8224) AddRecord(out, 0x0207, sb.Data());
    }
    return 1;
}

void AddBlobRecords(RecordSink& sink, const std::unique_ptr<TXLSBlob>& b) {
    if (b) sink.AddBlob(*b);
}

void AddRecords(RecordSink& sink, const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& records) {
    for (const auto& [id, body] : records) sink.Add(id, body);
}

// MERGEDCELLS records (at most 1026 areas each), areas clipped to the BIFF8 grid.
void WriteMerged(RecordSink& sink, const std::vector<TXLSArea>& areas) {
    std::vector<TXLSArea> kept;
    for (TXLSArea a : areas)
        if (NormalizeArea(a.Row1, a.Column1, a.Row2, a.Column2) && !(a.Row1 == a.Row2 && a.Column1 == a.Column2))
            kept.push_back(a);
    for (size_t i = 0; i < kept.size(); i += 1026) {
        const size_t n = std::min<size_t>(1026, kept.size() - i);
        Body b;
        b.U16(static_cast<uint32_t>(n));
        for (size_t k = i; k < i + n; ++k)
            b.U16(kept[k].Row1).U16(kept[k].Row2).U16(kept[k].Column1).U16(kept[k].Column2);
        sink.Add(0x00E5, b.Data());
    }
}

// HORIZONTALPAGEBREAKS / VERTICALPAGEBREAKS: each break spans the whole other direction.
void WritePageBreaks(RecordSink& sink, uint16_t id, const TXLSPageBreaks& breaks) {
    const auto& items = breaks.Items();
    if (items.empty()) return;
    const bool rows = id == 0x001B;
    Body b;
    b.U16(static_cast<uint32_t>(items.size()));
    for (int32_t i : items) b.U16(static_cast<uint32_t>(i)).U16(0).U16(rows ? Biff8MaxColumn : Biff8MaxRow);
    sink.Add(id, b.Data());
}

void WritePageSetup(RecordSink& sink, const TXLSPageSetup& p) {
    const std::string header = p.HeaderText(), footer = p.FooterText();
    if (!header.empty()) sink.Add(0x0014, Body().Str(header, false).Data());
    else sink.Add(0x0014, nullptr, 0);
    if (!footer.empty()) sink.Add(0x0015, Body().Str(footer, false).Data());
    else sink.Add(0x0015, nullptr, 0);
    sink.Add(0x0083, Body().U16(p.CenterHorizontally ? 1 : 0).Data());
    sink.Add(0x0084, Body().U16(p.CenterVertically ? 1 : 0).Data());
    sink.Add(0x0026, Body().F64(p.LeftMargin).Data());
    sink.Add(0x0027, Body().F64(p.RightMargin).Data());
    sink.Add(0x0028, Body().F64(p.TopMargin).Data());
    sink.Add(0x0029, Body().F64(p.BottomMargin).Data());
    // fPortrait, and fNoPls while no paper was chosen (the printer-dependent fields are undefined).
    uint16_t options = 0;
    if (p.GetOrder() == xlsOverThenDown) options |= 0x0001;
    if (p.GetOrientation() == xlsPortrait) options |= 0x0002;
    if (p.GetPaperCode() == 0) options |= 0x0004;
    if (p.BlackAndWhite) options |= 0x0008;
    if (p.Draft) options |= 0x0010;
    if (p.PrintNotes) options |= 0x0020;
    if (p.FirstPageNumber != 1) options |= 0x0080;
    sink.Add(0x00A1, Body()
                         .U16(p.GetPaperCode() == 0 ? 9 : static_cast<uint32_t>(p.GetPaperCode()))
                         .U16(static_cast<uint32_t>(p.GetZoomOn() ? p.GetZoom() : 100))
                         .U16(ClampU16(p.FirstPageNumber))
                         .U16(static_cast<uint32_t>(p.GetFitToPagesWide()))
                         .U16(static_cast<uint32_t>(p.GetFitToPagesTall()))
                         .U16(options)
                         .U16(600)
                         .U16(600)
                         .F64(p.HeaderMargin)
                         .F64(p.FooterMargin)
                         .U16(ClampU16(p.Copies))
                         .Data());
}

} // namespace

int IXLSWorksheet::WriteBIFF(std::vector<uint8_t>& out, uint32_t streamOffset, qm::xls::TXLSStreamSpill* spill) {
    TXLSStyleXFs& xfs = FBook.XFs();
    const uint16_t limit = FBook.GetRecordSizeLimit();

    // ---- settings ----
    FRows->UpdateMaxOutlineLevel();
    FColumns->UpdateMaxOutlineLevel();
    std::vector<uint8_t> settings;
    RecordSink set(settings, limit);
    set.Add(0x000D, Body().U16(1).Data());
    set.Add(0x000C, Body().U16(100).Data());
    set.Add(0x000F, Body().U16(1).Data());
    set.Add(0x0011, Body().U16(0).Data());
    set.Add(0x0010, Body().F64(0.001).Data());
    set.Add(0x005F, Body().U16(1).Data());
    for (auto& rec : FColumns->BuildBIFF8ColumnRecords()) AddBlobRecords(set, rec);
    AddBlobRecords(set, FRows->BuildDEFAULTROWHEIGHT());
    set.Add(0x002A, Body().U16(FPageSetup.PrintHeadings ? 1 : 0).Data());
    set.Add(0x002B, Body().U16(FPageSetup.PrintGridLines ? 1 : 0).Data());
    set.Add(0x0082, Body().U16(1).Data());
    {
        const int rd = FRows->MaxOutlineLevel(), cd = FColumns->MaxOutlineLevel();
        set.Add(0x0080, Body()
                            .U16(static_cast<uint32_t>(29 * rd))
                            .U16(static_cast<uint32_t>(29 * cd))
                            .U16(rd ? static_cast<uint32_t>(rd + 1) : 0)
                            .U16(cd ? static_cast<uint32_t>(cd + 1) : 0)
                            .Data());
    }
    {
        // WSBOOL: automatic page breaks and outline symbols always; summary placement from the
        // outline; fit-to-pages from the page setup.
        uint16_t ws = 0x0001 | 0x0400;
        if (FOutline.GetSummaryRowBelow()) ws |= 0x0040;
        if (FOutline.GetSummaryColumnRight()) ws |= 0x0080;
        if (FPageSetup.IsFitToPages()) ws |= 0x0100;
        set.Add(0x0081, Body().U16(ws).Data());
    }
    WritePageBreaks(set, 0x001B, FRowBreaks);
    WritePageBreaks(set, 0x001A, FColumnBreaks);
    WritePageSetup(set, FPageSetup);
    if (FProtect.GetProtected()) {
        set.Add(0x0012, Body().U16(1).Data());
        set.Add(0x00DD, Body().U16(1).Data());
        set.Add(0x0063, Body().U16(1).Data());
        if (FProtect.GetHasPassword()) set.Add(0x0013, Body().U16(FProtect.GetPasswordHash()).Data());
    }
    if (FFeatures) {
        std::vector<std::pair<uint16_t, std::vector<uint8_t>>> records;
        FFeatures->WriteSettingsRecords(records);
        AddRecords(set, records);
    }
    {
        Body d;
        int32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
        bool has = false;
        if (!FCells->IsEmpty()) {
            r1 = FCells->FirstRow();
            c1 = FCells->FirstColumn();
            r2 = FCells->LastRow();
            c2 = FCells->LastColumn();
            has = NormalizeArea(r1, c1, r2, c2);
        }
        if (has) d.U32(static_cast<uint32_t>(r1)).U32(static_cast<uint32_t>(r2 + 1)).U16(c1).U16(c2 + 1).U16(0);
        else d.U32(0).U32(0).U16(0).U16(256).U16(0);
        set.Add(0x0200, d.Data());
    }

    // ---- tail ----
    std::vector<uint8_t> tail;
    RecordSink t(tail, limit);
    {
        uint16_t opts = 0x0004 | 0x0020 | 0x0080;
        if (FShowGridLines) opts |= 0x0002;
        if (FFrozen) opts |= 0x0008 | 0x0100;
        if (FShowZeros) opts |= 0x0010;
        if (FRightToLeft) opts |= 0x0040;
        if (FSelected) opts |= 0x0200;
        if (FVisible == 0) opts |= 0x0400;
        if (FPageBreakPreview) opts |= 0x0800;
        t.Add(0x023E, Body()
                          .U16(opts)
                          .U16(ClipBiff8Row(FTopRow))
                          .U16(ClipBiff8Column(FLeftColumn))
                          .U16(64)
                          .U16(0)
                          .U16(0)
                          .U16(0)
                          .U32(0)
                          .Data());
    }
    if (FZoom != 100) t.Add(0x00A0, Body().U16(FZoom).U16(100).Data());
    const int activePane = GetActivePane();
    if (FPanes) {
        uint16_t x, y;
        const TXLSPanes& p = *FPanes;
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
        t.Add(0x0041, Body().U16(x).U16(y).U16(top).U16(left).U16(static_cast<uint32_t>(activePane)).Data());
    }
    {
        TXLSArea s = FSelection;
        if (!NormalizeArea(s.Row1, s.Column1, s.Row2, s.Column2)) s = {};
        t.Add(0x001D, Body()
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
    AddBlobRecords(t, FColumns->BuildSTANDARDWIDTH());
    if (FFeatures) {
        std::vector<std::pair<uint16_t, std::vector<uint8_t>>> records;
        FFeatures->WriteTailRecords(records);
        AddRecords(t, records);
    }
    t.Add(0x000A, nullptr, 0);

    // ---- head: BOF and INDEX (whose size is known from the row blocks before they are written,
    // so that the cells can go out to the file as they come; its positions are filled in after).
    int32_t firstRow = -1, lastRow = -1;
    if (!FCells->IsEmpty()) {
        firstRow = FCells->FirstRow();
        lastRow = FCells->LastRow();
    }
    if (FRows->RowCount() > 0) {
        firstRow = firstRow < 0 ? FRows->FirstRow() : std::min(firstRow, FRows->FirstRow());
        lastRow = std::max(lastRow, FRows->LastRow());
    }
    lastRow = std::min(lastRow, Biff8MaxRow);
    // Blocks of 32 rows that hold a row record or a cell: each gets a DBCELL.
    std::vector<int32_t> blocks;
    for (int32_t blockFirst = firstRow; firstRow >= 0 && blockFirst <= lastRow;
         blockFirst += TXLSDBCell::RowsPerBlock) {
        const int32_t blockLast = std::min(blockFirst + TXLSDBCell::RowsPerBlock - 1, lastRow);
        for (int32_t r = blockFirst; r <= blockLast; ++r)
            if (FRows->GetRow(r) || FCells->GetFirstCellInRow(r)) {
                blocks.push_back(blockFirst);
                break;
            }
    }
    TXLSDBCellIndex index;
    for (int32_t blockFirst : blocks)
        index.AddDBCell(blockFirst, std::min(blockFirst + TXLSDBCell::RowsPerBlock - 1, lastRow), 0);

    const size_t start = out.size();
    // Stream position of the next byte.
    auto pos = [&]() -> uint32_t {
        return static_cast<uint32_t>(spill ? spill->Position(out) : streamOffset + (out.size() - start));
    };
    RecordSink sink(out, limit);
    sink.Add(0x0809, Body().U16(0x0600).U16(0x0010).U16(6319).U16(1997).U32(0x000080C9).U32(0x00000106).Data());
    const uint32_t indexPos = pos();
    AddBlobRecords(sink, index.BuildRecord(2, 0));
    sink.AddRaw(settings.data(), settings.size());
    std::vector<uint8_t>().swap(settings);

    // ---- cell pass: row blocks of 32 rows, each followed by its DBCELL ----
    TXLSDBCellIndex written;
    TXLSCellWriteOptions opt;
    opt.XFs = &xfs;
    opt.Strings = &FBook.Strings();
    opt.Date1904 = FBook.GetDate1904();
    opt.IsDateXF = [&xfs](int32_t xf) { return xfs.IsDateTimeXF(xf); };
    opt.WriteFormula = [this](const TXLSCellRef& c, uint16_t xf, TXLSBlob& out) {
        return WriteFormulaCell(FBook, *this, c, xf, out);
    };
    TXLSBlob rowBlob;
    for (int32_t blockFirst : blocks) {
        const int32_t blockLast = std::min(blockFirst + TXLSDBCell::RowsPerBlock - 1, lastRow);
        TXLSDBCell db(blockFirst, pos());
        for (int32_t r = blockFirst; r <= blockLast; ++r)
            if (FRows->GetRow(r))
                if (auto rec = FRows->BuildROW(r)) sink.AddBlob(*rec);
        for (int32_t r = blockFirst; r <= blockLast; ++r) {
            const TXLSCellRef* first = FCells->GetFirstCellInRow(r);
            if (!first) continue;
            rowBlob.Reset();
            const int res = WriteRowCells(*FCells, r, opt, rowBlob, first);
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
    WriteMerged(sink, MergedAreas());
    // Notes, pictures and other shapes follow the cell table.
    if (FDrawing)
        WriteSheetDrawing(
            *FDrawing, [&](uint16_t id, const uint8_t* b, size_t n) { sink.Add(id, b, n); }, limit);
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
