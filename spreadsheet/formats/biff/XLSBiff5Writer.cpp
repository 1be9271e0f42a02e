// The BIFF5 workbook stream: globals (code page, fonts, formats, XFs, styles, palette, sheets)
// and per sheet its sizes, cells and view settings. BIFF5 has no shared strings and no Unicode:
// texts are 8-bit in the file's code page.
#include "spreadsheet/formats/biff/XLSBiffWriter.h"
#include "spreadsheet/formats/biff/XLSCellRecords.h"
#include "spreadsheet/formats/biff/XLSDrawingRecords.h"
#include "spreadsheet/formats/biff/XLSFeatureRecords.h"
#include "spreadsheet/formats/biff/XLSRecordFields.h"
#include "spreadsheet/formats/biff/XLSRecordIds.h"
#include "spreadsheet/formats/biff/XLSRecordWriter.h"
#include "spreadsheet/formats/biff/XLSRowColRecords.h"
#include "spreadsheet/formats/biff/XLSSheetRecords.h"
#include "spreadsheet/formats/vba/XLSVbaParts.h"
#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/formula/XLSFormula.h"
#include "spreadsheet/formula/XLSWorkbookCalc.h"
#include "spreadsheet/model/XLSAutofilter.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSStringTable.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <utility>

using namespace qm::xls;

namespace {

bool FitsCp1252(const std::string& utf8) { return qm::Cp1252ToUtf8(qm::Utf8ToCp1252(utf8)) == utf8; }

// True while every text a formula holds fits code page 1252.
bool FormulaFitsCp1252(const TXLSSyntaxItem& n) {
    if (n.Kind == nkString && !FitsCp1252(qm::Utf16ToUtf8(n.Text))) return false;
    for (const auto& c : n.Children)
        if (c && !FormulaFitsCp1252(*c)) return false;
    return true;
}

// Every text the BIFF5 file holds (sheet names, headers and footers, cell and formula texts,
// notes, names) fits code page 1252.
bool TextsFitCp1252(TXLSWorkbook& book) {
    IXLSWorkSheets& sheets = book.GetWorksheets();
    bool latin = true;
    for (int i = 1; i <= sheets.GetCount() && latin; ++i) {
        IXLSWorksheet* sh = sheets.RawItem(i);
        latin = FitsCp1252(sh->GetName()) && FitsCp1252(sh->PageSetup().HeaderText()) &&
                FitsCp1252(sh->PageSetup().FooterText());
        sh->Cells().ForEach([&](const TXLSCellRef& c) {
            if (!latin) return;
            if (c.Kind == ckString && c.SSTIndex > 0)
                latin = FitsCp1252(std::string(book.Strings().GetString(c.SSTIndex)));
            if (c.Formula) {
                if (const auto* t = std::get_if<std::u16string>(&c.Formula->CachedValue))
                    latin = FitsCp1252(qm::Utf16ToUtf8(*t));
                if (latin && c.Formula->Tree) latin = FormulaFitsCp1252(*c.Formula->Tree);
                if (latin && c.Formula->Arrays)
                    for (const auto& a : *c.Formula->Arrays)
                        for (const auto& item : a.Items) latin = latin && FitsCp1252(qm::Utf16ToUtf8(item.Text));
            }
        });
        if (const TMsoDrawing* d = sh->GetDrawing())
            for (int n = 1; latin && n <= d->Comments().Count(); ++n)
                latin = FitsCp1252(d->Comments().GetItem(n)->GetTextUtf8());
    }
    for (const auto& n : book.Names().Items())
        if (latin)
            latin = FitsCp1252(n.Name) && (!n.Formula || !n.Formula->Tree || FormulaFitsCp1252(*n.Formula->Tree));
    return latin;
}

} // namespace

namespace qm::xls {

int WriteSheetBiff5(IXLSWorksheet& sheet, std::vector<uint8_t>& out, const Encode8& encode) {
    TXLSWorkbook& book = sheet.GetWorkbook();
    TXLSStyleXFs& xfs = book.XFs();
    TXLSRowInfoList& rows = sheet.Rows();
    TXLSColumnInfoList& columns = sheet.Columns();
    TXLSCellHeap& cells = sheet.Cells();
    RecordSink s(out, 2080);
    s.Add(rtBOF, Body().U16(biffVersion5).U16(bofWorksheet).U16(bofBuild5).U16(bofYear5).Data());
    rows.UpdateMaxOutlineLevel();
    columns.UpdateMaxOutlineLevel();
    WriteCalcSettings(s);
    for (auto& rec : BuildColumnRecords(columns))
        if (rec) s.AddBlob(*rec);
    if (auto rec = BuildDefaultRowHeightRecord(rows)) s.AddBlob(*rec);
    WriteBiff5ExternSheets(s, book, encode);
    WriteSheetLayout(s, sheet, true);
    WritePageSetup(s, sheet.PageSetup(), &encode);
    WriteSheetProtect(s, sheet.Protection());
    if (sheet.HasFeatures()) {
        // The filter's records go with its _FilterDatabase name, as in BIFF8.
        std::vector<std::pair<uint16_t, std::vector<uint8_t>>> records;
        WriteAutofilterRecords(sheet.Features().Autofilter(), records, true);
        for (const auto& [id, body] : records) s.Add(id, body);
    }
    WriteDimensions(s, cells, true);

    XLSCellWriteOptions opt;
    opt.Version = 1;
    opt.XFs = &xfs;
    opt.Strings = &book.Strings();
    opt.Encode8Bit = encode;
    opt.WriteFormula = [&](const TXLSCellRef& c, uint16_t xf, TXLSBlob& o) {
        return WriteFormulaCell(book, sheet, c, xf, o, &encode);
    };
    int32_t firstRow = -1, lastRow = -1;
    if (!cells.IsEmpty()) firstRow = cells.FirstRow(), lastRow = cells.LastRow();
    if (rows.RowCount() > 0) {
        firstRow = firstRow < 0 ? rows.FirstRow() : std::min(firstRow, rows.FirstRow());
        lastRow = std::max(lastRow, rows.LastRow());
    }
    lastRow = std::min(lastRow, Biff8MaxRow);
    TXLSBlob rowBlob;
    for (int32_t blockFirst = firstRow; firstRow >= 0 && blockFirst <= lastRow; blockFirst += 32) {
        const int32_t blockLast = std::min(blockFirst + 31, lastRow);
        for (int32_t r = blockFirst; r <= blockLast; ++r)
            if (rows.GetRow(r))
                if (auto rec = BuildRowRecord(rows, r)) s.AddBlob(*rec);
        for (int32_t r = blockFirst; r <= blockLast; ++r) {
            if (!cells.GetFirstCellInRow(r)) continue;
            rowBlob.Reset();
            const int res = WriteRowCells(cells, r, opt, rowBlob);
            if (res < 0) return res;
            if (res > 0) s.AddRaw(rowBlob.GetBuff(), rowBlob.GetDataLength());
        }
    }

    WriteMerged(s, sheet.MergedAreas());
    if (sheet.GetDrawing())
        WriteNotesBiff5(
            sheet.Drawing(), [&](uint16_t id, const uint8_t* b, size_t n) { s.Add(id, b, n); }, encode);

    WriteWindowRecords(s, sheet, true);
    WriteCodeName(s, sheet.GetCodeName(), &encode);
    s.Add(rtEOF, nullptr, 0);
    return 1;
}

} // namespace qm::xls

namespace qm::xls {

void WriteBiff5ExternSheets(RecordSink& sink, TXLSWorkbook& book, const Encode8& encode) {
    IXLSWorkSheets& sheets = book.GetWorksheets();
    sink.Add(rtEXTERNCOUNT, Body().U16(static_cast<uint32_t>(sheets.GetCount() + 1)).Data());
    for (int i = 1; i <= sheets.GetCount(); ++i) {
        std::string name = encode(sheets.RawItem(i)->GetName());
        name.resize(std::min<size_t>(name.size(), 255));
        std::vector<uint8_t> b{static_cast<uint8_t>(name.size()), 3};
        b.insert(b.end(), name.begin(), name.end());
        sink.Add(rtEXTERNSHEET, b);
    }
    sink.Add(rtEXTERNSHEET, std::vector<uint8_t>{1, 4}); // the sheet that holds the formula
}

} // namespace qm::xls

namespace qm::xls {

namespace {

// The globals from BOF to the style tables.
void WriteBiff5Globals(RecordSink& g, TXLSWorkbook& book, int codePage, const Encode8& encode, XLSNameNumbers& names) {
    IXLSWorkSheets& sheets = book.GetWorksheets();
    g.Add(rtBOF, Body().U16(biffVersion5).U16(bofGlobals).U16(bofBuild5).U16(bofYear5).Data());
    g.Add(rtCODEPAGE, Body().U16(static_cast<uint32_t>(codePage)).Data());
    WriteBiff5ExternSheets(g, book, encode);
    WriteBiff5Names(book, g, encode, names);
    WriteBookWindow(g, sheets.GetActiveIndex(), book.GetFirstVisibleTab(), book.GetSelectedSheets(), book.GetDate1904(),
                    book.GetRefMode(), book);
    // The macros of a BIFF5 file go back with it (written beside the stream by the save).
    if (VbaProjectFits(book, xlsFormatBIFF5)) g.Add(rtOBPROJ, nullptr, 0);
    WriteCodeName(g, book.GetCodeName(), &encode);
    WriteBookProtect(g, book.Protection(), false);
    g.Add(rtBOOKBOOL, Body().U16(0).Data());
    WriteStyleTables(g, book.XFs(), book.Colors(), xlsFormatBIFF5);
}

// BOUNDSHEET records, their stream offsets patched once each sheet's position is known. Returns
// where those offsets lie in out.
std::vector<size_t> WriteBiff5BoundSheets(RecordSink& g, IXLSWorkSheets& sheets, const std::vector<uint8_t>& out,
                                          const Encode8& encode) {
    std::vector<size_t> boundOffsets;
    for (int i = 1; i <= sheets.GetCount(); ++i) {
        IXLSWorksheet* sh = sheets.RawItem(i);
        boundOffsets.push_back(out.size() + 4);
        std::string name = encode(sh->GetName());
        name.resize(std::min<size_t>(name.size(), 255));
        std::vector<uint8_t> b = Body().U32(0).U8(sh->GetVisible()).U8(0).U8(static_cast<uint32_t>(name.size())).Data();
        b.insert(b.end(), name.begin(), name.end());
        g.Add(rtBOUNDSHEET, b);
    }
    return boundOffsets;
}

} // namespace

int BuildBiff5Stream(TXLSWorkbook& book, std::vector<uint8_t>& out) {
    IXLSWorkSheets& sheets = book.GetWorksheets();
    out.clear();
    book.SetRecordSizeLimit(2080);
    if (sheets.GetCount() == 0) sheets.Add();
    if (sheets.GetCount() == 0) return xlsNoTarget;
    book.FormulaLosses().clear();
    int selectedSheets = 0;
    for (int i = 1; i <= sheets.GetCount(); ++i)
        if (sheets.RawItem(i)->GetSelected()) ++selectedSheets;
    book.SetSelectedSheets(selectedSheets);
    // Formula cells carry their current results as cached values.
    RecalculateWorkbook(book);

    // Code page 1252 when every text fits it, else 936 (GBK) for Chinese texts.
    const bool latin = TextsFitCp1252(book);
    const int codePage = latin ? 1252 : 936;
    const Encode8 encode = [codePage](std::string_view t) { return Utf8To8Bit(t, codePage); };

    // The formula tokens are BIFF5 ones, their strings in the file's code page, for this save.
    TXLSCalculator& calc = book.Calculator();
    calc.SetBiffVersion(xlsFormatBIFF5);
    calc.SetCodePage(codePage);
    struct CalcGuard {
        TXLSCalculator& C;
        int CodePage;
        ~CalcGuard() {
            C.SetBiffVersion(xlsFormatBIFF8);
            C.SetCodePage(CodePage);
        }
    } calcGuard{calc, book.GetCodePage()};

    TXLSStyleXFs& xfs = book.XFs();
    xfs.PrepareReferredLists(0x500);
    struct LimitGuard {
        TXLSWorkbook& B;
        ~LimitGuard() {
            B.SetXFLimitFallbacks(B.XFs().OverLimitUses());
            B.XFs().SetWriteLimit(0);
        }
    } limitGuard{book};
    xfs.SetWriteLimit(TXLSWorkbook::BIFF8XFLimit);

    RecordSink g(out, book.GetRecordSizeLimit());
    // Lasts until the sheets' formulas are written: they name names by these records.
    XLSNameNumbers names(book);
    WriteBiff5Globals(g, book, codePage, encode, names);
    const std::vector<size_t> boundOffsets = WriteBiff5BoundSheets(g, sheets, out, encode);
    g.Add(rtEOF, nullptr, 0);
    for (int i = 1; i <= sheets.GetCount(); ++i) {
        const uint32_t offset = static_cast<uint32_t>(out.size());
        const size_t p = boundOffsets[static_cast<size_t>(i - 1)];
        for (int k = 0; k < 4; ++k) out[p + k] = static_cast<uint8_t>(offset >> (8 * k));
        const int r = WriteSheetBiff5(*sheets.RawItem(i), out, encode);
        if (r != 1) return r;
    }
    return xlsOk;
}

} // namespace qm::xls
