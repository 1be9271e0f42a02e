// The BIFF5 workbook stream: globals (code page, fonts, formats, XFs, styles, palette, sheets)
// and per sheet its sizes, cells and view settings. BIFF5 has no shared strings and no Unicode:
// texts are 8-bit in the file's code page.
#include "spreadsheet/formats/biff/XLSCellRecords.h"
#include "spreadsheet/formats/biff/XLSDrawingRecords.h"
#include "spreadsheet/formats/biff/XLSRecordWriter.h"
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

} // namespace

int IXLSWorksheet::WriteBIFF5(std::vector<uint8_t>& out, const Encode8& encode) {
    TXLSStyleXFs& xfs = FBook.XFs();
    RecordSink s(out, 2080);
    s.Add(0x0809, Body().U16(0x0500).U16(0x0010).U16(0x096C).U16(1993).Data());
    FRows->UpdateMaxOutlineLevel();
    FColumns->UpdateMaxOutlineLevel();
    WriteCalcSettings(s);
    for (auto& rec : FColumns->BuildBIFF8ColumnRecords())
        if (rec) s.AddBlob(*rec);
    if (auto rec = FRows->BuildDEFAULTROWHEIGHT()) s.AddBlob(*rec);
    WriteBiff5ExternSheets(s, FBook, encode);
    WriteSheetLayout(s, *this, true);
    WritePageSetup(s, FPageSetup, &encode);
    WriteSheetProtect(s, FProtect);
    if (FFeatures) {
        // The filter's records go with its _FilterDatabase name, as in BIFF8.
        std::vector<std::pair<uint16_t, std::vector<uint8_t>>> records;
        FFeatures->Autofilter().WriteRecords(records, true);
        for (const auto& [id, body] : records) s.Add(id, body);
    }
    WriteDimensions(s, *FCells, true);

    TXLSCellWriteOptions opt;
    opt.Version = 1;
    opt.XFs = &xfs;
    opt.Strings = &FBook.Strings();
    opt.Date1904 = FBook.GetDate1904();
    opt.IsDateXF = [&xfs](int32_t xf) { return xfs.IsDateTimeXF(xf); };
    opt.Encode8Bit = encode;
    opt.WriteFormula = [&](const TXLSCellRef& c, uint16_t xf, TXLSBlob& o) {
        return WriteFormulaCell(FBook, *this, c, xf, o, &encode);
    };
    int32_t firstRow = -1, lastRow = -1;
    if (!FCells->IsEmpty()) firstRow = FCells->FirstRow(), lastRow = FCells->LastRow();
    if (FRows->RowCount() > 0) {
        firstRow = firstRow < 0 ? FRows->FirstRow() : std::min(firstRow, FRows->FirstRow());
        lastRow = std::max(lastRow, FRows->LastRow());
    }
    lastRow = std::min(lastRow, Biff8MaxRow);
    TXLSBlob rowBlob;
    for (int32_t blockFirst = firstRow; firstRow >= 0 && blockFirst <= lastRow; blockFirst += 32) {
        const int32_t blockLast = std::min(blockFirst + 31, lastRow);
        for (int32_t r = blockFirst; r <= blockLast; ++r)
            if (FRows->GetRow(r))
                if (auto rec = FRows->BuildROW(r)) s.AddBlob(*rec);
        for (int32_t r = blockFirst; r <= blockLast; ++r) {
            if (!FCells->GetFirstCellInRow(r)) continue;
            rowBlob.Reset();
            const int res = WriteRowCells(*FCells, r, opt, rowBlob);
            if (res < 0) return res;
            if (res > 0) s.AddRaw(rowBlob.GetBuff(), rowBlob.GetDataLength());
        }
    }

    WriteMerged(s, MergedAreas());
    if (FDrawing)
        WriteNotesBiff5(
            *FDrawing, [&](uint16_t id, const uint8_t* b, size_t n) { s.Add(id, b, n); }, encode);

    WriteWindowRecords(s, true);
    s.Add(0x000A, nullptr, 0);
    return 1;
}

namespace qm::xls {

void WriteBiff5ExternSheets(RecordSink& sink, TXLSWorkbook& book, const Encode8& encode) {
    IXLSWorkSheets& sheets = book.GetWorksheets();
    sink.Add(0x0016, Body().U16(static_cast<uint32_t>(sheets.GetCount() + 1)).Data());
    for (int i = 1; i <= sheets.GetCount(); ++i) {
        std::string name = encode(sheets.RawItem(i)->GetName());
        name.resize(std::min<size_t>(name.size(), 255));
        std::vector<uint8_t> b{static_cast<uint8_t>(name.size()), 3};
        b.insert(b.end(), name.begin(), name.end());
        sink.Add(0x0017, b);
    }
    sink.Add(0x0017, std::vector<uint8_t>{1, 4}); // the sheet that holds the formula
}

} // namespace qm::xls

int TXLSWorkbook::BuildBiff5Stream(std::vector<uint8_t>& out) {
    out.clear();
    FRecordSizeLimit = 2080;
    if (FSheets->GetCount() == 0) FSheets->Add();
    if (FSheets->GetCount() == 0) return xlsNoTarget;
    FFormulaLosses.clear();
    FSelectedSheets = 0;
    for (int i = 1; i <= FSheets->GetCount(); ++i)
        if (FSheets->RawItem(i)->GetSelected()) ++FSelectedSheets;
    // Formula cells carry their current results as cached values.
    qm::xls::RecalculateWorkbook(*this);

    // Code page 1252 when every text fits it, else 936 (GBK) for Chinese texts.
    bool latin = true;
    for (int i = 1; i <= FSheets->GetCount() && latin; ++i) {
        IXLSWorksheet* sh = FSheets->RawItem(i);
        latin = FitsCp1252(sh->GetName()) && FitsCp1252(sh->PageSetup().HeaderText()) &&
                FitsCp1252(sh->PageSetup().FooterText());
        sh->Cells().ForEach([&](const TXLSCellRef& c) {
            if (!latin) return;
            if (c.Kind == ckString && c.SSTIndex > 0) latin = FitsCp1252(std::string(FStrings->GetString(c.SSTIndex)));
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
    for (const auto& n : FNames->Items())
        if (latin)
            latin = FitsCp1252(n.Name) && (!n.Formula || !n.Formula->Tree || FormulaFitsCp1252(*n.Formula->Tree));
    const int codePage = latin ? 1252 : 936;
    const Encode8 encode = [codePage](std::string_view t) { return Utf8To8Bit(t, codePage); };

    // The formula tokens are BIFF5 ones, their strings in the file's code page, for this save.
    TXLSCalculator& calc = Calculator();
    calc.SetBiffVersion(xlsFormatBIFF5);
    calc.SetCodePage(codePage);
    struct CalcGuard {
        TXLSCalculator& C;
        int CodePage;
        ~CalcGuard() {
            C.SetBiffVersion(xlsFormatBIFF8);
            C.SetCodePage(CodePage);
        }
    } calcGuard{calc, FCodePage};

    FXFs->PrepareReferredLists(0x500);
    struct LimitGuard {
        TXLSStyleXFs& X;
        int& Fallbacks;
        ~LimitGuard() {
            Fallbacks = X.OverLimitUses();
            X.SetWriteLimit(0);
        }
    } limitGuard{*FXFs, FXFLimitFallbacks};
    FXFs->SetWriteLimit(BIFF8XFLimit);

    RecordSink g(out, FRecordSizeLimit);
    g.Add(0x0809, Body().U16(0x0500).U16(0x0005).U16(0x096C).U16(1993).Data());
    g.Add(0x0042, Body().U16(static_cast<uint32_t>(codePage)).Data());
    WriteBiff5ExternSheets(g, *this, encode);
    WriteBiff5Names(*this, g, encode);
    WriteBookWindow(g, FSheets->GetActiveIndex(), FFirstVisibleTab, FSelectedSheets, FDate1904 != 0, FRefMode);
    // The macros of a BIFF5 file go back with it (written beside the stream by the save).
    if (VbaProjectFits(*this, xlsFormatBIFF5)) g.Add(0x00D3, nullptr, 0);
    if (FProtect.GetProtected()) {
        g.Add(0x0012, Body().U16(1).Data());
        g.Add(0x0013, Body().U16(FProtect.GetPasswordHash()).Data());
    }
    g.Add(0x00DA, Body().U16(0).Data());
    WriteStyleTables(g, *FXFs, FColors, xlsFormatBIFF5);
    std::vector<size_t> boundOffsets;
    for (int i = 1; i <= FSheets->GetCount(); ++i) {
        IXLSWorksheet* sh = FSheets->RawItem(i);
        boundOffsets.push_back(out.size() + 4);
        std::string name = encode(sh->GetName());
        name.resize(std::min<size_t>(name.size(), 255));
        std::vector<uint8_t> b = Body().U32(0).U8(sh->GetVisible()).U8(0).U8(static_cast<uint32_t>(name.size())).Data();
        b.insert(b.end(), name.begin(), name.end());
        g.Add(0x0085, b);
    }
    g.Add(0x000A, nullptr, 0);
    for (int i = 1; i <= FSheets->GetCount(); ++i) {
        const uint32_t offset = static_cast<uint32_t>(out.size());
        const size_t p = boundOffsets[static_cast<size_t>(i - 1)];
        for (int k = 0; k < 4; ++k) out[p + k] = static_cast<uint8_t>(offset >> (8 * k));
        const int r = FSheets->RawItem(i)->WriteBIFF5(out, encode);
        if (r != 1) return r;
    }
    return xlsOk;
}
