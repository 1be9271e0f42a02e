// The BIFF5 workbook stream: globals (code page, fonts, formats, XFs, styles, palette, sheets)
// and per sheet its sizes, cells and view settings. BIFF5 has no shared strings and no Unicode:
// texts are 8-bit in the file's code page.
#include "spreadsheet/formats/biff/XLSCellRecords.h"
#include "spreadsheet/formats/biff/XLSDrawingRecords.h"
#include "spreadsheet/formats/biff/XLSRecordWriter.h"
#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSStringTable.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <cmath>
#include <iconv.h>
#include <utility>

using namespace qm::xls;

namespace {

// UTF-8 -> GBK; characters GBK lacks become '?'.
std::string Utf8ToGbk(std::string_view utf8) {
    iconv_t cd = ::iconv_open("GBK//TRANSLIT", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return qm::Utf8ToCp1252(utf8);
    std::string in(utf8), out(in.size() * 2 + 4, '\0');
    char* ip = in.data();
    size_t il = in.size();
    char* op = out.data();
    size_t ol = out.size();
    while (il > 0) {
        if (::iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1)) break;
        if (errno != EILSEQ || ol == 0) break;
        // Skip the character that has no GBK form.
        unsigned char c = static_cast<unsigned char>(*ip);
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        n = std::min(n, il);
        ip += n;
        il -= n;
        *op++ = '?';
        --ol;
    }
    ::iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
}

bool FitsCp1252(const std::string& utf8) { return qm::Cp1252ToUtf8(qm::Utf8ToCp1252(utf8)) == utf8; }

void AddRecord(TXLSBlob& out, uint16_t id, const std::vector<uint8_t>& body) {
    out.AddWord(id);
    out.AddWord(static_cast<uint16_t>(body.size()));
    for (uint8_t b : body) out.AddByte(b);
}

// A formula as the value it last had.
int WriteFormulaValue(TXLSWorkbook& book, IXLSWorksheet& sheet, const TXLSCellRef& c, uint16_t xf, TXLSBlob& out,
                      const std::function<std::string(std::string_view)>& encode) {
    book.FormulaLosses().push_back({sheet.GetName(), c.Row, c.Column});
    const auto r = static_cast<uint16_t>(c.Row), col = static_cast<uint16_t>(c.Column);
    const TXLSCalcValue v = c.Formula ? c.Formula->CachedValue : TXLSCalcValue{};
    if (const double* d = std::get_if<double>(&v)) {
        if (std::isfinite(*d)) AddNUMBER(out, r, col, xf, *d);
        else AddBOOLERR(out, r, col, xf, 0x24, true);
    } else if (const int64_t* i = std::get_if<int64_t>(&v)) {
        AddNUMBER(out, r, col, xf, static_cast<double>(*i));
    } else if (const bool* b = std::get_if<bool>(&v)) {
        AddBOOLERR(out, r, col, xf, *b ? 1 : 0, false);
    } else if (const TXLSCalcError* e = std::get_if<TXLSCalcError>(&v)) {
        AddBOOLERR(out, r, col, xf, e->Code, true);
    } else if (const std::u16string* s = std::get_if<std::u16string>(&v)) {
        std::string t = encode(qm::Utf16ToUtf8(*s));
        t.resize(std::min<size_t>(t.size(), 255));
        Body b;
        b.U16(r).U16(col).U16(xf).U16(static_cast<uint32_t>(t.size()));
        std::vector<uint8_t> body = b.Data();
        body.insert(body.end(), t.begin(), t.end());
        AddRecord(out, 0x0204, body);
    } else {
        AddBLANK(out, r, col, xf);
    }
    return 1;
}

} // namespace

int IXLSWorksheet::WriteBIFF5(std::vector<uint8_t>& out, const std::function<std::string(std::string_view)>& encode) {
    TXLSStyleXFs& xfs = FBook.XFs();
    RecordSink s(out, 2080);
    s.Add(0x0809, Body().U16(0x0500).U16(0x0010).U16(0x0DBB).U16(0x07CC).Data());
    s.Add(0x000D, Body().U16(1).Data());
    s.Add(0x000C, Body().U16(100).Data());
    s.Add(0x000F, Body().U16(1).Data());
    s.Add(0x0011, Body().U16(0).Data());
    s.Add(0x0010, Body().F64(0.001).Data());
    s.Add(0x005F, Body().U16(1).Data());
    s.Add(0x002A, Body().U16(FPageSetup.PrintHeadings ? 1 : 0).Data());
    s.Add(0x002B, Body().U16(FPageSetup.PrintGridLines ? 1 : 0).Data());
    s.Add(0x0082, Body().U16(1).Data());
    FRows->UpdateMaxOutlineLevel();
    FColumns->UpdateMaxOutlineLevel();
    {
        const int rd = FRows->MaxOutlineLevel(), cd = FColumns->MaxOutlineLevel();
        s.Add(0x0080, Body()
                          .U16(static_cast<uint32_t>(29 * rd))
                          .U16(static_cast<uint32_t>(29 * cd))
                          .U16(rd ? static_cast<uint32_t>(rd + 1) : 0)
                          .U16(cd ? static_cast<uint32_t>(cd + 1) : 0)
                          .Data());
    }
    {
        uint16_t ws = 0x0001 | 0x0400;
        if (FOutline.GetSummaryRowBelow()) ws |= 0x0040;
        if (FOutline.GetSummaryColumnRight()) ws |= 0x0080;
        if (FPageSetup.IsFitToPages()) ws |= 0x0100;
        s.Add(0x0081, Body().U16(ws).Data());
    }
    auto text8 = [&](uint16_t id, const std::string& utf8) {
        if (utf8.empty()) {
            s.Add(id, nullptr, 0);
            return;
        }
        std::string t = encode(utf8);
        t.resize(std::min<size_t>(t.size(), 255));
        std::vector<uint8_t> b{static_cast<uint8_t>(t.size())};
        b.insert(b.end(), t.begin(), t.end());
        s.Add(id, b);
    };
    // HORIZONTALPAGEBREAKS / VERTICALPAGEBREAKS: BIFF5 lists the first row / column of each
    // page only.
    for (const auto& [id, breaks] : {std::pair<uint16_t, const TXLSPageBreaks*>{0x001B, &FRowBreaks},
                                     std::pair<uint16_t, const TXLSPageBreaks*>{0x001A, &FColumnBreaks}}) {
        std::vector<int32_t> items;
        for (int32_t i : breaks->Items())
            if (i > 0 && i <= 0xFFFF) items.push_back(i);
        if (items.empty()) continue;
        Body b;
        b.U16(static_cast<uint32_t>(items.size()));
        for (int32_t i : items) b.U16(static_cast<uint32_t>(i));
        s.Add(id, b.Data());
    }
    text8(0x0014, FPageSetup.HeaderText());
    text8(0x0015, FPageSetup.FooterText());
    s.Add(0x0083, Body().U16(FPageSetup.CenterHorizontally ? 1 : 0).Data());
    s.Add(0x0084, Body().U16(FPageSetup.CenterVertically ? 1 : 0).Data());
    {
        const TXLSPageSetup& p = FPageSetup;
        s.Add(0x0026, Body().F64(p.LeftMargin).Data());
        s.Add(0x0027, Body().F64(p.RightMargin).Data());
        s.Add(0x0028, Body().F64(p.TopMargin).Data());
        s.Add(0x0029, Body().F64(p.BottomMargin).Data());
        // SETUP has the BIFF8 layout already; fNoPls while no paper was chosen.
        uint16_t options = 0;
        if (p.GetOrder() == xlsOverThenDown) options |= 0x0001;
        if (p.GetOrientation() == xlsPortrait) options |= 0x0002;
        if (p.GetPaperCode() == 0) options |= 0x0004;
        if (p.BlackAndWhite) options |= 0x0008;
        if (p.Draft) options |= 0x0010;
        if (p.PrintNotes) options |= 0x0020;
        if (p.FirstPageNumber != 1) options |= 0x0080;
        s.Add(0x00A1, Body()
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
    if (FProtect.GetProtected()) {
        s.Add(0x0012, Body().U16(1).Data());
        if (FProtect.GetHasPassword()) s.Add(0x0013, Body().U16(FProtect.GetPasswordHash()).Data());
    }
    for (auto& rec : FColumns->BuildBIFF8ColumnRecords())
        if (rec) s.AddBlob(*rec);
    if (auto rec = FRows->BuildDEFAULTROWHEIGHT()) s.AddBlob(*rec);
    {
        Body d;
        int32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
        bool has = false;
        if (!FCells->IsEmpty()) {
            r1 = FCells->FirstRow(), c1 = FCells->FirstColumn(), r2 = FCells->LastRow(), c2 = FCells->LastColumn();
            has = NormalizeArea(r1, c1, r2, c2);
        }
        if (has)
            d.U16(static_cast<uint32_t>(r1))
                .U16(static_cast<uint32_t>(std::min(r2 + 1, 65535)))
                .U16(c1)
                .U16(c2 + 1)
                .U16(0);
        else d.U16(0).U16(0).U16(0).U16(0).U16(0);
        s.Add(0x0000, d.Data());
    }

    TXLSCellWriteOptions opt;
    opt.Version = 1;
    opt.XFs = &xfs;
    opt.Strings = &FBook.Strings();
    opt.Date1904 = FBook.GetDate1904();
    opt.IsDateXF = [&xfs](int32_t xf) { return xfs.IsDateTimeXF(xf); };
    opt.Encode8Bit = encode;
    opt.WriteFormula = [&](const TXLSCellRef& c, uint16_t xf, TXLSBlob& o) {
        return WriteFormulaValue(FBook, *this, c, xf, o, encode);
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

    if (FDrawing)
        WriteNotesBiff5(
            *FDrawing, [&](uint16_t id, const uint8_t* b, size_t n) { s.Add(id, b, n); }, encode);

    uint16_t opts = 0x0004 | 0x0020 | 0x0080;
    if (FShowGridLines) opts |= 0x0002;
    if (FFrozen) opts |= 0x0008 | 0x0100;
    if (FShowZeros) opts |= 0x0010;
    if (FSelected) opts |= 0x0200;
    if (FVisible == 0) opts |= 0x0400;
    s.Add(0x023E, Body().U16(opts).U16(ClipBiff8Row(FTopRow)).U16(ClipBiff8Column(FLeftColumn)).U32(0).Data());
    if (FZoom != 100) s.Add(0x00A0, Body().U16(FZoom).U16(100).Data());
    s.Add(0x000A, nullptr, 0);
    return 1;
}

int TXLSWorkbook::BuildBiff5Stream(std::vector<uint8_t>& out) {
    out.clear();
    if (FSheets->GetCount() == 0) FSheets->Add();
    if (FSheets->GetCount() == 0) return xlsNoTarget;
    FFormulaLosses.clear();

    // Code page 1252 when every text fits it, else 936 (GBK) for Chinese texts.
    bool latin = true;
    for (int i = 1; i <= FSheets->GetCount() && latin; ++i) {
        IXLSWorksheet* sh = FSheets->RawItem(i);
        latin = FitsCp1252(sh->GetName()) && FitsCp1252(sh->PageSetup().HeaderText()) &&
                FitsCp1252(sh->PageSetup().FooterText());
        sh->Cells().ForEach([&](const TXLSCellRef& c) {
            if (latin && c.Kind == ckString && c.SSTIndex > 0) latin = FitsCp1252(FStrings->GetString(c.SSTIndex));
        });
        if (const TMsoDrawing* d = sh->GetDrawing())
            for (int n = 1; latin && n <= d->Comments().Count(); ++n)
                latin = FitsCp1252(d->Comments().GetItem(n)->GetTextUtf8());
    }
    const std::function<std::string(std::string_view)> encode =
        latin ? std::function<std::string(std::string_view)>([](std::string_view t) { return qm::Utf8ToCp1252(t); })
              : std::function<std::string(std::string_view)>(Utf8ToGbk);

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

    RecordSink g(out, 2080);
    g.Add(0x0809, Body().U16(0x0500).U16(0x0005).U16(0x0DBB).U16(0x07CC).Data());
    g.Add(0x0042, Body().U16(latin ? 1252 : 936).Data());
    if (FProtect.GetProtected()) {
        g.Add(0x0012, Body().U16(1).Data());
        g.Add(0x0013, Body().U16(FProtect.GetPasswordHash()).Data());
    }
    const int active = FSheets->GetActiveIndex();
    g.Add(0x003D, Body()
                      .U16(0)
                      .U16(0)
                      .U16(9660)
                      .U16(5490)
                      .U16(0x0038)
                      .U16(active > 0 ? active - 1 : 0)
                      .U16(0)
                      .U16(1)
                      .U16(600)
                      .Data());
    g.Add(0x0022, Body().U16(FDate1904).Data());
    g.Add(0x000E, Body().U16(1).Data());
    g.Add(0x000F, Body().U16(static_cast<uint32_t>(FRefMode)).Data());
    for (int i = 0; i < FXFs->FontReferredCount(); ++i)
        if (auto b = FXFs->BuildFONT(i, xlsFormatBIFF5)) g.AddBlob(*b);
    for (int id : FXFs->NumFormats().OwnIds())
        if (auto b = FXFs->NumFormats().BuildFORMAT(id, xlsFormatBIFF5)) g.AddBlob(*b);
    for (int i = 0; i < FXFs->ReferredCount(); ++i)
        if (auto b = FXFs->BuildXF(i, xlsFormatBIFF5)) g.AddBlob(*b);
    for (int i = 0; i < FXFs->Styles().Count(); ++i)
        if (auto b = FXFs->Styles().BuildSTYLE(i, xlsFormatBIFF5)) g.AddBlob(*b);
    if (auto b = FColors.BuildPALETTE()) g.AddBlob(*b);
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
