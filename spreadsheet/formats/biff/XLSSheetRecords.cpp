#include "spreadsheet/formats/biff/XLSSheetRecords.h"
#include "spreadsheet/formats/biff/XLSStyleRecords.h"

#include "spreadsheet/formats/biff/XLSCellRecords.h"
#include "spreadsheet/formats/biff/XLSRecordFields.h"
#include "spreadsheet/formats/biff/XLSRecordIds.h"
#include "spreadsheet/formats/biff/XLSRecordWriter.h"
#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSCellHeap.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSColors.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSSettings.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <cmath>

namespace qm::xls {

namespace {

void AddRecord(TXLSBlob& out, uint16_t id, const std::vector<uint8_t>& body) {
    out.AddWord(id);
    out.AddWord(static_cast<uint16_t>(body.size()));
    for (uint8_t b : body) out.AddByte(b);
}

// A BIFF5 byte string: its length (one byte, or two), then at most 255 bytes.
std::vector<uint8_t> Bytes8(const std::string& bytes, bool wordLength) {
    const size_t n = std::min<size_t>(bytes.size(), 255);
    std::vector<uint8_t> b{static_cast<uint8_t>(n)};
    if (wordLength) b.push_back(0);
    b.insert(b.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    return b;
}

// HORIZONTALPAGEBREAKS / VERTICALPAGEBREAKS; BIFF8 adds the span of each break.
void WritePageBreaks(RecordSink& sink, uint16_t id, const TXLSPageBreaks& breaks, bool biff5) {
    const bool rows = id == rtHORIZONTALPAGEBREAKS;
    std::vector<int32_t> items;
    for (int32_t i : breaks.Items())
        if (i > 0 && i <= (rows ? Biff8MaxRow : Biff8MaxColumn)) items.push_back(i);
    if (items.empty()) return;
    Body b;
    b.U16(static_cast<uint32_t>(items.size()));
    for (int32_t i : items) {
        b.U16(static_cast<uint32_t>(i));
        if (!biff5) b.U16(0).U16(rows ? Biff8MaxColumn : Biff8MaxRow);
    }
    sink.Add(id, b.Data());
}

} // namespace

void WriteBookWindow(RecordSink& sink, int activeSheet, int firstVisibleTab, int selectedSheets, bool date1904,
                     int refMode, const TXLSWorkbook& /*book*/) {
    sink.Add(rtWINDOW1, Body()
                            .U16(0)
                            .U16(0)
                            .U16(9660)
                            .U16(5490)
                            .U16(window1HScroll | window1VScroll | window1Tabs)
                            .U16(activeSheet > 0 ? static_cast<uint32_t>(activeSheet - 1) : 0)
                            .U16(static_cast<uint32_t>(firstVisibleTab))
                            .U16(static_cast<uint32_t>(selectedSheets))
                            .U16(600)
                            .Data());
    sink.Add(rtBACKUP, Body().U16(0).Data());
    sink.Add(rtDATEMODE, Body().U16(date1904 ? 1 : 0).Data());
    sink.Add(rtPRECISION, Body().U16(1).Data());
    sink.Add(rtREFMODE, Body().U16(static_cast<uint32_t>(refMode)).Data());
}

void WriteStyleTables(RecordSink& sink, TXLSStyleXFs& xfs, TXLSColorManager& colors, int format) {
    for (int i = 0; i < xfs.FontReferredCount(); ++i)
        if (auto b = BuildFontRecord(xfs, i, format)) sink.AddBlob(*b);
    std::vector<int> ids = xfs.NumFormats().OwnIds();
    for (int id : {5, 6, 7, 8, 41, 42, 43, 44})
        if (!std::binary_search(ids.begin(), ids.end(), id)) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    for (int id : ids)
        if (auto b = BuildFormatRecord(xfs.NumFormats(), id, format)) sink.AddBlob(*b);
    // BIFF8: colours past the palette go into XFEXT records, behind the checksum of the XF records
    // they refine (a reader takes them only while it matches).
    uint32_t crc = 0;
    int written = 0;
    std::vector<std::unique_ptr<TXLSBlob>> exts;
    for (int i = 0; i < xfs.ReferredCount(); ++i)
        if (auto b = BuildXFRecord(xfs, i, format)) {
            sink.AddBlob(*b);
            crc = MsoCrc32(crc, b->GetBuff() + 4, b->GetDataLength() - 4);
            if (format != 1)
                if (auto e = BuildXFExtRecord(xfs, i, written)) exts.push_back(std::move(e));
            ++written;
        }
    if (!exts.empty() && written <= 4050) {
        sink.AddBlob(*BuildXFCrcRecord(written, crc));
        for (const auto& e : exts) sink.AddBlob(*e);
    }
    for (int i = 0; i < xfs.Styles().Count(); ++i)
        if (auto b = BuildStyleRecord(xfs, i, format)) sink.AddBlob(*b);
    if (auto b = BuildPaletteRecord(colors)) sink.AddBlob(*b);
}

void WriteCodeName(RecordSink& sink, const std::string& name, const Encode8* encode) {
    if (name.empty()) return;
    std::u16string u = Utf8ToUtf16(name);
    if (u.size() > 255) u.resize(qm::IsHighSurrogate(u[254]) ? 254 : 255);
    const std::string text = Utf16ToUtf8(u);
    if (!encode) {
        sink.Add(rtCODENAME, Body().Str(text, false).Data());
        return;
    }
    const std::string bytes = (*encode)(text);
    Body b;
    b.U16(static_cast<uint32_t>(bytes.size()));
    for (char c : bytes) b.U8(static_cast<uint8_t>(c));
    sink.Add(rtCODENAME, b.Data());
}

void WriteCalcSettings(RecordSink& sink) {
    sink.Add(rtCALCMODE, Body().U16(1).Data());
    sink.Add(rtCALCCOUNT, Body().U16(100).Data());
    sink.Add(rtREFMODE, Body().U16(1).Data());
    sink.Add(rtITERATION, Body().U16(0).Data());
    sink.Add(rtDELTA, Body().F64(0.001).Data());
    sink.Add(rtSAVERECALC, Body().U16(1).Data());
}

void WriteSheetLayout(RecordSink& sink, IXLSWorksheet& sheet, bool biff5) {
    const TXLSPageSetup& p = sheet.PageSetup();
    sink.Add(rtPRINTHEADERS, Body().U16(p.PrintHeadings ? 1 : 0).Data());
    sink.Add(rtPRINTGRIDLINES, Body().U16(p.PrintGridLines ? 1 : 0).Data());
    sink.Add(rtGRIDSET, Body().U16(1).Data());
    const int rd = sheet.Rows().MaxOutlineLevel(), cd = sheet.Columns().MaxOutlineLevel();
    sink.Add(rtGUTS, Body()
                         .U16(static_cast<uint32_t>(29 * rd))
                         .U16(static_cast<uint32_t>(29 * cd))
                         .U16(rd ? static_cast<uint32_t>(rd + 1) : 0)
                         .U16(cd ? static_cast<uint32_t>(cd + 1) : 0)
                         .Data());
    // WSBOOL: automatic page breaks and outline symbols always; summary placement from the
    // outline; fit-to-pages from the page setup.
    uint16_t ws = wsAutoBreaks | wsOutlineSymbols;
    if (sheet.Outline().GetSummaryRowBelow()) ws |= wsSummaryRowBelow;
    if (sheet.Outline().GetSummaryColumnRight()) ws |= wsSummaryColumnRight;
    if (p.IsFitToPages()) ws |= wsFitToPage;
    sink.Add(rtWSBOOL, Body().U16(ws).Data());
    WritePageBreaks(sink, rtHORIZONTALPAGEBREAKS, sheet.RowBreaks(), biff5);
    WritePageBreaks(sink, rtVERTICALPAGEBREAKS, sheet.ColumnBreaks(), biff5);
}

namespace {

// A header or footer record holds 255 characters: the rest is cut, never half a character (the
// save names the cut).
std::string HeaderFooterCut(const std::string& text) {
    if (text.size() <= TXLSPageSetup::MaxHeaderLength) return text;
    std::u16string t = qm::Utf8ToUtf16(text);
    if (t.size() <= TXLSPageSetup::MaxHeaderLength) return text;
    const size_t keep = TXLSPageSetup::MaxHeaderLength;
    t.resize(qm::IsHighSurrogate(t[keep - 1]) ? keep - 1 : keep);
    return qm::Utf16ToUtf8(t);
}

} // namespace

void WritePageSetup(RecordSink& sink, const TXLSPageSetup& p, const Encode8* encode) {
    for (const auto& [id, text] : {std::pair<uint16_t, std::string>{rtHEADER, HeaderFooterCut(p.HeaderText())},
                                   std::pair<uint16_t, std::string>{rtFOOTER, HeaderFooterCut(p.FooterText())}}) {
        if (text.empty()) sink.Add(id, nullptr, 0);
        else if (encode) sink.Add(id, Bytes8((*encode)(text), false));
        else sink.Add(id, Body().Str(text, false).Data());
    }
    sink.Add(rtHCENTER, Body().U16(p.CenterHorizontally ? 1 : 0).Data());
    sink.Add(rtVCENTER, Body().U16(p.CenterVertically ? 1 : 0).Data());
    sink.Add(rtLEFTMARGIN, Body().F64(p.LeftMargin).Data());
    sink.Add(rtRIGHTMARGIN, Body().F64(p.RightMargin).Data());
    sink.Add(rtTOPMARGIN, Body().F64(p.TopMargin).Data());
    sink.Add(rtBOTTOMMARGIN, Body().F64(p.BottomMargin).Data());
    // fPortrait, and fNoPls while no paper, orientation or scale was chosen (readers then take the
    // printer-dependent fields as undefined, a landscape page among them).
    uint16_t options = 0;
    if (p.GetOrder() == xlsOverThenDown) options |= setupOverThenDown;
    if (p.GetOrientation() == xlsPortrait) options |= setupPortrait;
    if (p.GetPaperCode() == 0 && p.GetOrientation() != xlsLandscape && p.GetZoomOn() && p.GetZoom() == 100)
        options |= setupNoPrinter;
    if (p.BlackAndWhite) options |= setupBlackAndWhite;
    if (p.Draft) options |= setupDraft;
    if (p.PrintNotes) options |= setupNotes;
    if (p.FirstPageNumber != 1) options |= setupFirstPageNumber;
    sink.Add(rtSETUP, Body()
                          .U16(p.GetPaperCode() == 0 ? 9 : static_cast<uint32_t>(p.GetPaperCode()))
                          .U16(static_cast<uint32_t>(p.GetZoomOn() ? p.GetZoom() : 100))
                          .U16(ClampU16(p.FirstPageNumber))
                          .U16(static_cast<uint32_t>(std::min(p.GetFitToPagesWide(), kXlsMaxFitPages)))
                          .U16(static_cast<uint32_t>(std::min(p.GetFitToPagesTall(), kXlsMaxFitPages)))
                          .U16(options)
                          .U16(600)
                          .U16(600)
                          .F64(p.HeaderMargin)
                          .F64(p.FooterMargin)
                          .U16(ClampU16(p.Copies))
                          .Data());
}

void WriteSheetProtect(RecordSink& sink, const TXLSProtect& p) {
    if (!p.GetProtected()) return;
    sink.Add(rtPROTECT, Body().U16(1).Data());
    if (p.Scenarios) sink.Add(rtSCENPROTECT, Body().U16(1).Data());
    if (p.Objects) sink.Add(rtOBJPROTECT, Body().U16(1).Data());
    if (p.GetHasPassword()) sink.Add(rtPASSWORD, Body().U16(p.GetPasswordHash()).Data());
}

void WriteBookProtect(RecordSink& sink, const TXLSProtect& p, bool windowRecord) {
    if (!p.GetProtected()) return;
    if (windowRecord) sink.Add(rtWINDOWPROTECT, Body().U16(p.Windows ? 1 : 0).Data());
    sink.Add(rtPROTECT, Body().U16(p.Structure ? 1 : 0).Data());
    sink.Add(rtPASSWORD, Body().U16(p.GetPasswordHash()).Data());
}

void WriteProtectionOptions(RecordSink& sink, const TXLSProtect& p) {
    if (p.GetOptions() == TXLSProtect().GetOptions()) return;
    // Future-record header naming itself, the protection feature (2), a reserved 1, "size given by
    // the feature" and the 32-bit option bits.
    sink.Add(rtFEATHEADR,
             Body().U16(rtFEATHEADR).U16(0).U32(0).U32(0).U16(2).U8(1).U32(0xFFFFFFFF).U32(p.GetOptions()).Data());
}

void WriteDimensions(RecordSink& sink, const TXLSCellHeap& cells, bool biff5) {
    int32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    bool has = false;
    if (!cells.IsEmpty()) {
        r1 = cells.FirstRow();
        c1 = cells.FirstColumn();
        r2 = cells.LastRow();
        c2 = cells.LastColumn();
        has = NormalizeArea(r1, c1, r2, c2);
    }
    Body d;
    if (!has) r1 = r2 = c1 = c2 = 0;
    const uint32_t lastRow = has ? static_cast<uint32_t>(r2 + 1) : 0, lastColumn = has ? c2 + 1 : 256;
    if (biff5) d.U16(static_cast<uint32_t>(r1)).U16(std::min<uint32_t>(lastRow, 65535));
    else d.U32(static_cast<uint32_t>(r1)).U32(lastRow);
    d.U16(static_cast<uint32_t>(c1)).U16(lastColumn).U16(0);
    sink.Add(rtDIMENSIONS, d.Data());
}

// MERGEDCELLS records (at most 1026 areas each), areas clipped to the BIFF8 grid.
void WriteMerged(RecordSink& sink, const std::vector<XLSArea>& areas) {
    std::vector<XLSArea> kept;
    for (XLSArea a : areas)
        if (NormalizeArea(a.Row1, a.Column1, a.Row2, a.Column2) && !(a.Row1 == a.Row2 && a.Column1 == a.Column2))
            kept.push_back(a);
    for (size_t i = 0; i < kept.size(); i += 1026) {
        const size_t n = std::min<size_t>(1026, kept.size() - i);
        Body b;
        b.U16(static_cast<uint32_t>(n));
        for (size_t k = i; k < i + n; ++k)
            b.U16(kept[k].Row1).U16(kept[k].Row2).U16(kept[k].Column1).U16(kept[k].Column2);
        sink.Add(rtMERGEDCELLS, b.Data());
    }
}

namespace {
// A reference of the formula reaches past the BIFF8 grid (whole rows and columns aside, which the
// file keeps as whole rows and columns): the file then holds it cut to the grid or as #REF!.
bool PastBiff8Grid(const TXLSSyntaxItem& n, int32_t row, int32_t column) {
    if (n.Kind == nkReference && n.Range && !n.Range->Invalid()) {
        const TXLSRangeItem& r = *n.Range;
        int64_t r1 = r.FirstRow, r2 = r.IsArea() ? r.LastRow : r.FirstRow;
        int64_t c1 = r.FirstCol, c2 = r.IsArea() ? r.LastCol : r.FirstCol;
        if (r.Offsets) {
            if (!r.FirstRowAbs) r1 += row;
            if (!(r.IsArea() ? r.LastRowAbs : r.FirstRowAbs)) r2 += row;
            if (!r.FirstColAbs) c1 += column;
            if (!(r.IsArea() ? r.LastColAbs : r.FirstColAbs)) c2 += column;
        }
        const bool wholeColumns = r.IsArea() && r1 == 0 && r2 == MaxRow;
        const bool wholeRows = r.IsArea() && c1 == 0 && c2 == MaxColumn;
        if (!wholeColumns && std::max(r1, r2) > Biff8MaxRow) return true;
        if (!wholeRows && std::max(c1, c2) > Biff8MaxColumn) return true;
    }
    for (const auto& child : n.Children)
        if (child && PastBiff8Grid(*child, row, column)) return true;
    return false;
}
} // namespace

int WriteFormulaCell(TXLSWorkbook& book, IXLSWorksheet& sheet, const TXLSCellRef& c, uint16_t xf, TXLSBlob& out,
                     const Encode8* encode) {
    const bool biff5 = encode != nullptr;
    TXLSCalculator& calc = book.Calculator();
    std::vector<uint8_t> tokens, array;
    bool ok = c.Formula && calc.EncodeCellFormula(*c.Formula, tokens, sheet.GetIndex(), c.Column, c.Row) == 1;
    const bool master = ok && c.Formula->ArrayFormula && c.Formula->ArrayFormula->Master;
    if (master) ok = calc.EncodeArrayFormula(*c.Formula, array, sheet.GetIndex()) == 1;
    // One record holds at most the record limit; formulas do not continue into CONTINUE records.
    const size_t limit = book.GetRecordSizeLimit();
    if (ok && (20 + tokens.size() > limit || array.size() > limit)) ok = false;
    if (ok && !biff5 && c.Formula->Tree && PastBiff8Grid(*c.Formula->Tree, c.Row, c.Column))
        book.FormulaLosses().push_back({sheet.GetName(), c.Row, c.Column});
    const uint16_t row = static_cast<uint16_t>(c.Row), col = static_cast<uint16_t>(c.Column);
    const XLSCalcValue cached = c.Formula ? c.Formula->CachedValue : XLSCalcValue{};
    const std::u16string* text = std::get_if<std::u16string>(&cached);
    std::string text8;
    if (text && biff5) text8 = (*encode)(qm::Utf16ToUtf8(*text)).substr(0, 255);
    if (!ok) {
        book.FormulaLosses().push_back({sheet.GetName(), c.Row, c.Column});
        if (const double* d = std::get_if<double>(&cached)) {
            if (std::isfinite(*d)) AddNUMBER(out, row, col, xf, *d);
            else AddBOOLERR(out, row, col, xf, 0x24, true);
        } else if (const int64_t* i = std::get_if<int64_t>(&cached)) {
            AddNUMBER(out, row, col, xf, static_cast<double>(*i));
        } else if (const bool* v = std::get_if<bool>(&cached)) {
            AddBOOLERR(out, row, col, xf, *v ? 1 : 0, false);
        } else if (const XLSCalcError* e = std::get_if<XLSCalcError>(&cached)) {
            AddBOOLERR(out, row, col, xf, e->Code, true);
        } else if (text && biff5) {
            std::vector<uint8_t> body = Body().U16(row).U16(col).U16(xf).Data();
            const std::vector<uint8_t> s = Bytes8(text8, true);
            body.insert(body.end(), s.begin(), s.end());
            AddRecord(out, rtLABEL, body);
        } else {
            AddBLANK(out, row, col, xf);
        }
        return 1;
    }
    Body b;
    b.U16(row).U16(col).U16(xf);
    const bool textResult = text != nullptr;
    if (textResult) {
        b.U16(0).U32(0).U16(formulaResultNotNumber);
    } else if (const bool* v = std::get_if<bool>(&cached)) {
        b.U16(1).U8(*v ? 1 : 0).U8(0).U16(0).U16(formulaResultNotNumber);
    } else if (const XLSCalcError* e = std::get_if<XLSCalcError>(&cached)) {
        b.U16(2).U8(e->Code).U8(0).U16(0).U16(formulaResultNotNumber);
    } else if (const int64_t* i = std::get_if<int64_t>(&cached)) {
        b.F64(static_cast<double>(*i));
    } else if (const double* d = std::get_if<double>(&cached)) {
        b.F64(*d);
    } else {
        // No result known (a formula that was never computed): the empty result, not a made-up 0,
        // marked as such so that it does not read back as an empty text.
        b.U16(3).U32(0).U16(formulaResultNotNumber);
    }
    // Recalculated when the file is opened: the cached result may be older than the formula.
    const bool noResult = std::holds_alternative<std::monostate>(cached);
    b.U16(kFormulaAlwaysCalc | (noResult ? kFormulaNoResult : 0)).U32(0);
    std::vector<uint8_t> body = b.Data();
    body.insert(body.end(), tokens.begin(), tokens.end());
    AddRecord(out, rtFORMULA, body);
    if (master) AddRecord(out, rtARRAY, array);
    if (textResult) {
        if (biff5) {
            AddRecord(out, rtSTRING, Bytes8(text8, true));
        } else {
            Body sb;
            sb.Str(qm::Utf16ToUtf8(*text), false);
            if (sb.Size() <= limit) AddRecord(out, rtSTRING, sb.Data());
        }
    }
    return 1;
}

} // namespace qm::xls
