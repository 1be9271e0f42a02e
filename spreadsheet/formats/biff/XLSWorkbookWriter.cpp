// The BIFF8 workbook stream: the globals records, then every sheet's substream.
#include "spreadsheet/formats/biff/XLSBiffWriter.h"
#include "spreadsheet/formats/biff/XLSChartBuild.h"
#include "spreadsheet/formats/biff/XLSDrawingRecords.h"
#include "spreadsheet/formats/biff/XLSGroupBuild.h"
#include "spreadsheet/formats/biff/XLSKeptShapes.h"
#include "spreadsheet/formats/biff/XLSKeptTable.h"
#include "spreadsheet/formats/biff/XLSRecordFields.h"
#include "spreadsheet/formats/biff/XLSRecordIds.h"
#include "spreadsheet/formats/biff/XLSRecordWriter.h"
#include "spreadsheet/formats/biff/XLSSSTRecords.h"
#include "spreadsheet/formats/biff/XLSSheetRecords.h"
#include "spreadsheet/formats/biff/XLSStreamEncrypt.h"
#include "spreadsheet/formats/biff/XLSStreamSpill.h"
#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/formats/vba/XLSVbaParts.h"
#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/formula/XLSExternSheet.h"
#include "spreadsheet/formula/XLSWorkbookCalc.h"
#include "spreadsheet/model/XLSAutofilter.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSKeptParts.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSStringTable.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <cstring>
#include <map>

using qm::xls::biff5Ref3dReserved;
using qm::xls::Body;
using qm::xls::nameBuiltIn;
using qm::xls::nameHidden;
using qm::xls::nameMacro;
using qm::xls::nameProcedure;
using qm::xls::RecordSink;
using qm::xls::rtNAME;

namespace {

constexpr int32_t Biff5MaxRow = 16383; // last row of the BIFF5 grid

// One NAME record: options, name length, formula size, the sheet it belongs to (1-based, 0 =
// workbook), the name, then the token array. BIFF8 names are UTF-16; BIFF5 names are 8-bit text
// and refer to their sheet through its EXTERNSHEET record too (one a sheet, in sheet order).
std::vector<uint8_t> NameRecord(const std::u16string& name, bool hidden, bool builtIn, int sheet, size_t cce,
                                const std::vector<uint8_t>& tokens, const qm::xls::Encode8* encode = nullptr,
                                uint16_t options = 0) {
    std::string name8;
    if (encode) name8 = (*encode)(qm::Utf16ToUtf8(name)).substr(0, 255);
    Body b;
    b.U16((hidden ? nameHidden : 0) | (builtIn ? nameBuiltIn : 0) | options)
        .U8(0)
        .U8(static_cast<uint32_t>(encode ? name8.size() : name.size()))
        .U16(static_cast<uint32_t>(cce))
        .U16(encode ? static_cast<uint32_t>(sheet) : 0)
        .U16(static_cast<uint32_t>(sheet))
        .U32(0);
    if (!encode) b.U8(1);
    std::vector<uint8_t> out = b.Data();
    if (encode) out.insert(out.end(), name8.begin(), name8.end());
    else
        for (char16_t c : name) {
            out.push_back(static_cast<uint8_t>(c));
            out.push_back(static_cast<uint8_t>(c >> 8));
        }
    out.insert(out.end(), tokens.begin(), tokens.end());
    return out;
}

void WorkbookWriterPut16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

// tArea3d (reference class) with absolute corners. BIFF8 points at its extern-sheet entry; BIFF5
// (sheet > 0) at the sheet's EXTERNSHEET record, negated, and the sheet itself (0-based), with
// one-byte columns.
void Area3d(std::vector<uint8_t>& v, int ixti, int32_t r1, int32_t r2, int32_t c1, int32_t c2, int sheet = 0) {
    v.push_back(0x3B);
    if (sheet > 0) {
        WorkbookWriterPut16(v, static_cast<uint16_t>(-sheet));
        for (uint16_t w : biff5Ref3dReserved) WorkbookWriterPut16(v, w);
        WorkbookWriterPut16(v, static_cast<uint32_t>(sheet - 1));
        WorkbookWriterPut16(v, static_cast<uint32_t>(sheet - 1));
        WorkbookWriterPut16(v, static_cast<uint32_t>(r1));
        WorkbookWriterPut16(v, static_cast<uint32_t>(r2));
        v.push_back(static_cast<uint8_t>(c1));
        v.push_back(static_cast<uint8_t>(c2));
        return;
    }
    WorkbookWriterPut16(v, static_cast<uint32_t>(ixti));
    WorkbookWriterPut16(v, static_cast<uint32_t>(r1));
    WorkbookWriterPut16(v, static_cast<uint32_t>(r2));
    WorkbookWriterPut16(v, static_cast<uint32_t>(c1));
    WorkbookWriterPut16(v, static_cast<uint32_t>(c2));
}

struct BuiltInName {
    int Sheet; // 1-based position
    uint8_t Code;
    int Entry; // external-sheet entry of the sheet
};

// The autofilter's area as its hidden built-in name holds it (up to the last used row when the
// filter runs to the end of the data), within the BIFF8 grid; false without a filter.
bool FilterDatabaseArea(IXLSWorksheet& sheet, XLSArea& area) {
    const TXLSAutofilter& f = sheet.Features().Autofilter();
    if (!f.IsActive() || !f.GetArea(area)) return false;
    XLSArea used;
    if (f.LastRow == 0 && sheet.GetUsedArea(used)) area.Row2 = std::max(area.Row1, used.Row2);
    return NormalizeArea(area.Row1, area.Column1, area.Row2, area.Column2);
}

int SheetPositionOf(IXLSWorkSheets& sheets, int sheetId) { return sheetId > 0 ? sheets.GetIndexById(sheetId) : 0; }

// Built-in names of the page setups and filters; BIFF8 refers to each sheet through the
// external-sheet table, so its entries are made here, before the table is prepared.
std::vector<BuiltInName> CollectBuiltInNames(TXLSWorkbook& book, bool biff5) {
    IXLSWorkSheets& sheets = book.GetWorksheets();
    const int32_t maxRow = biff5 ? Biff5MaxRow : qm::xls::Biff8MaxRow;
    std::vector<BuiltInName> builtIns;
    for (int i = 1; i <= sheets.GetCount(); ++i) {
        const TXLSPageSetup& ps = sheets.RawItem(i)->PageSetup();
        const bool area =
            ps.HasPrintArea() && ps.AreaRow1 >= 0 && ps.AreaRow1 <= maxRow && qm::xls::ColumnInBiff8(ps.AreaColumn1);
        const bool titles = (ps.TitleRow1 > 0 && ps.TitleRow1 <= maxRow + 1) ||
                            (ps.TitleColumn1 > 0 && ps.TitleColumn1 <= qm::xls::Biff8MaxColumn + 1);
        XLSArea filterArea;
        const bool filter = FilterDatabaseArea(*sheets.RawItem(i), filterArea) && filterArea.Row1 <= maxRow;
        if (!area && !titles && !filter) continue;
        const int entry = biff5 ? 0 : book.ExternSheet().GetSheetRef(i, i);
        if (!biff5 && entry < 1) continue;
        if (area) builtIns.push_back({i, xlsNamePrintArea, entry});
        if (titles) builtIns.push_back({i, xlsNamePrintTitles, entry});
        if (filter) builtIns.push_back({i, xlsNameFilterDatabase, entry});
    }
    return builtIns;
}

// The shapes whose object names a macro, their record numbers cleared.
std::vector<TMsoShapeContainer*> MacroShapes(TXLSWorkbook& book) {
    std::vector<TMsoShapeContainer*> out;
    IXLSWorkSheets& sheets = book.GetWorksheets();
    for (int i = 1; i <= sheets.GetCount(); ++i) {
        IXLSWorksheet* s = sheets.RawItem(i);
        if (!s->GetDrawing()) continue;
        for (const auto& shape : s->Drawing().Shapes().All()) {
            qm::xls::KeptOf(*shape).MacroRecord = 0;
            if (!shape->Macro.empty()) out.push_back(shape.get());
        }
    }
    return out;
}

std::string FoldCase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A NAME record for each macro the shapes name (a VBA procedure's, no formula), after the other
// names: number is the count written so far. Each shape learns the record its macro got.
void WriteMacroNames(TXLSWorkbook& book, RecordSink& g, int number, const qm::xls::XLSNameNumbers& numbers) {
    const std::vector<TMsoShapeContainer*> shapes = MacroShapes(book);
    // Without macros the workbook's own entry is not asked for: made after the table is numbered,
    // it would be written by the next save only.
    if (shapes.empty()) return;
    // Objects reach them through the entry of this workbook as a whole (the file's from 0).
    const int xti = book.ExternSheet().GetSaveIndex(book.ExternSheet().OwnBookRef()) - 1;
    std::map<std::string, uint16_t> records;
    for (TMsoShapeContainer* k : shapes) {
        const std::string key = FoldCase(k->Macro);
        auto it = records.find(key);
        if (it == records.end()) {
            // A workbook name of the same text is that name already: names are unique.
            uint16_t record = 0;
            if (const int id = book.Names().FindInScope(k->Macro, 0); id > 0) {
                const int n = numbers.Of(id);
                if (n > 0 && n <= UINT16_MAX) record = static_cast<uint16_t>(n);
            } else if (number < UINT16_MAX && qm::xls::IsMacroName(k->Macro)) {
                g.Add(rtNAME, NameRecord(qm::Utf8ToUtf16(k->Macro), false, false, 0, 0, {}, nullptr,
                                         nameMacro | nameProcedure));
                record = static_cast<uint16_t>(++number);
            }
            it = records.emplace(key, record).first;
        }
        qm::xls::KeptOf(*k).MacroRecord = xti >= 0 ? it->second : 0;
        qm::xls::KeptOf(*k).MacroXti = static_cast<uint16_t>(std::max(xti, 0));
    }
}

void WriteNames(TXLSWorkbook& book, RecordSink& g, const std::vector<BuiltInName>& builtIns,
                qm::xls::XLSNameNumbers& numbers, const qm::xls::Encode8* encode = nullptr) {
    const bool biff5 = encode != nullptr;
    const int32_t maxRow = biff5 ? Biff5MaxRow : qm::xls::Biff8MaxRow;
    const size_t limit = book.GetRecordSizeLimit();
    qm::xls::TXLSCalculator& calc = book.Calculator();
    qm::xls::TXLSExternSheet& ext = book.ExternSheet();
    IXLSWorkSheets& sheets = book.GetWorksheets();
    const auto& items = book.Names().Items();
    numbers.Install();
    // Record numbers first (formulas may name other names), then the tokens; a name whose formula
    // cannot be written gets no record, and the numbers are given again without it.
    std::vector<std::vector<uint8_t>> tokens(items.size());
    std::vector<size_t> cces(items.size(), 0);
    std::vector<bool> ok(items.size(), true);
    for (int pass = 0; pass < 3; ++pass) {
        int number = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            const int position = SheetPositionOf(sheets, items[i].SheetId);
            if (!items[i].Formula || position < 0) ok[i] = false;
            numbers.Set(items[i].Id, ok[i] ? ++number : -1);
        }
        bool changed = false;
        for (size_t i = 0; i < items.size(); ++i) {
            if (!ok[i]) continue;
            const int position = SheetPositionOf(sheets, items[i].SheetId);
            std::vector<uint8_t> t;
            if (calc.EncodeFormula(*items[i].Formula, t, 0, position > 0 ? position : 1, 0, 0) != 1 || t.size() < 2) {
                ok[i] = false;
                changed = true;
                continue;
            }
            cces[i] = static_cast<size_t>(t[0] | (t[1] << 8));
            tokens[i].assign(t.begin() + 2, t.end());
            if (tokens[i].size() > limit - 15 - 2 * 255) {
                ok[i] = false;
                changed = true;
            }
        }
        if (!changed) break;
    }
    int written = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (numbers.Of(items[i].Id) < 1) continue;
        ++written;
        // The cce field counts the tokens only; an array formula's constants follow them.
        g.Add(rtNAME, NameRecord(qm::Utf8ToUtf16(items[i].Name), items[i].Hidden, false,
                                 SheetPositionOf(sheets, items[i].SheetId), cces[i], tokens[i], encode));
    }
    for (const BuiltInName& b : builtIns) {
        const int ixti = biff5 ? 0 : ext.GetSaveIndex(b.Entry) - 1;
        if (ixti < 0) continue;
        const int sheet5 = biff5 ? b.Sheet : 0;
        const TXLSPageSetup& ps = sheets.RawItem(b.Sheet)->PageSetup();
        std::vector<uint8_t> t;
        XLSArea fa;
        if (b.Code == xlsNameFilterDatabase) {
            if (!FilterDatabaseArea(*sheets.RawItem(b.Sheet), fa) || fa.Row1 > maxRow) continue;
            Area3d(t, ixti, fa.Row1, std::min(fa.Row2, maxRow), fa.Column1, fa.Column2, sheet5);
            g.Add(rtNAME, NameRecord(std::u16string(1, char16_t(b.Code)), true, true, b.Sheet, t.size(), t, encode));
            ++written;
            continue;
        }
        if (b.Code == xlsNamePrintArea) {
            int32_t r1 = ps.AreaRow1, c1 = ps.AreaColumn1, r2 = ps.AreaRow2, c2 = ps.AreaColumn2;
            if (!NormalizeArea(r1, c1, r2, c2) || r1 > maxRow) continue;
            Area3d(t, ixti, r1, std::min(r2, maxRow), c1, c2, sheet5);
        } else {
            int parts = 0;
            if (ps.TitleColumn1 > 0 && ps.TitleColumn1 <= qm::xls::Biff8MaxColumn + 1) {
                Area3d(t, ixti, 0, maxRow, ps.TitleColumn1 - 1,
                       std::min(ps.TitleColumn2, qm::xls::Biff8MaxColumn + 1) - 1, sheet5);
                ++parts;
            }
            if (ps.TitleRow1 > 0 && ps.TitleRow1 <= maxRow + 1) {
                Area3d(t, ixti, ps.TitleRow1 - 1, std::min(ps.TitleRow2, maxRow + 1) - 1, 0, qm::xls::Biff8MaxColumn,
                       sheet5);
                ++parts;
            }
            if (parts == 0) continue;
            if (parts == 2) {
                t.push_back(0x10); // tList: both areas
                if (biff5) {
                    // BIFF5 holds the list as a sub-expression (tMemFunc and its length).
                    const size_t n = t.size();
                    t.insert(t.begin(), {0x29, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)});
                }
            }
        }
        g.Add(rtNAME,
              NameRecord(std::u16string(1, static_cast<char16_t>(b.Code)), false, true, b.Sheet, t.size(), t, encode));
        ++written;
    }
    if (!biff5) WriteMacroNames(book, g, written, numbers);
}

// The workbook's own theme, the one its theme colours (XFEXT) come from: a theme package in a
// THEME record and its CONTINUEFRT12 records, each behind its FrtHeader.
void WriteTheme(RecordSink& g, const TXLSWorkbook& book, size_t limit) {
    for (const XLSKeptPart& part : book.KeptParts()) {
        if (part.What != XLSKeptPart::Kind::Theme) continue;
        const std::string package = qm::xls::XlsThemePackage(part.Bytes);
        size_t done = 0;
        for (bool first = true; first || done < package.size(); first = false) {
            const uint16_t id = first ? qm::xls::rtTHEME : qm::xls::rtCONTINUEFRT12;
            std::vector<uint8_t> body = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
            body.resize(first ? 16 : 12, 0); // the version: 0, a package follows
            const size_t chunk = std::min(package.size() - done, limit - body.size());
            body.insert(body.end(), package.begin() + static_cast<long>(done),
                        package.begin() + static_cast<long>(done + chunk));
            done += chunk;
            g.Add(id, body);
        }
        return;
    }
}

} // namespace

namespace qm::xls {

XLSNameNumbers::~XLSNameNumbers() {
    if (FInstalled) FBook.ExternSheet().Callbacks().NameSaveIndexById = std::move(FBefore);
}

void XLSNameNumbers::Install() {
    if (FInstalled) return;
    FInstalled = true;
    auto& slot = FBook.ExternSheet().Callbacks().NameSaveIndexById;
    FBefore = std::move(slot);
    slot = [this](int id) { return Of(id); };
}

void WriteBiff5Names(TXLSWorkbook& book, RecordSink& sink, const Encode8& encode, XLSNameNumbers& numbers) {
    const std::vector<BuiltInName> builtIns = CollectBuiltInNames(book, true);
    if (book.Names().Items().empty() && builtIns.empty()) return;
    WriteNames(book, sink, builtIns, numbers, &encode);
}

namespace {

// Before the globals: the count of selected sheets, formula results brought up to date, and
// room for the stream.
void PrepareBiff8Stream(TXLSWorkbook& book, std::vector<uint8_t>& out, XLSStreamSpill* spill) {
    IXLSWorkSheets& sheets = book.GetWorksheets();
    int selectedSheets = 0;
    for (int i = 1; i <= sheets.GetCount(); ++i)
        if (sheets.RawItem(i)->GetSelected()) ++selectedSheets;
    book.SetSelectedSheets(selectedSheets);

    book.FormulaLosses().clear();
    if (book.HasCalculator()) book.Calculator().SetBiffVersion(xlsFormatBIFF8);
    // Formula cells carry their current results as cached values.
    RecalculateWorkbook(book);
    // Room for the whole stream up front: growing it by doubling would hold two copies at once
    // (pages reserved and never written cost no memory).
    {
        int64_t cells = 0;
        for (int i = 1; i <= sheets.GetCount(); ++i) cells += sheets.RawItem(i)->Cells().CellCount();
        // With a spill the buffer holds one row block past its threshold at most.
        const int64_t want =
            spill ? int64_t(XLSStreamSpill::Threshold) + (int64_t(1) << 20) : cells * 24 + (int64_t(1) << 20);
        out.reserve(static_cast<size_t>(std::min<int64_t>(want, int64_t(1) << 31)));
    }
}

// The globals from BOF to the records before the style tables.
void WriteBookHead(RecordSink& g, TXLSWorkbook& book, const qm::xls::XLSStreamEncrypter* encrypter) {
    IXLSWorkSheets& sheets = book.GetWorksheets();
    g.Add(rtBOF, Body()
                     .U16(biffVersion8)
                     .U16(bofGlobals)
                     .U16(bofBuild8)
                     .U16(bofYear8)
                     .U32(bofHistory8)
                     .U32(bofLowestVersion8)
                     .Data());
    if (encrypter) g.Add(rtFILEPASS, encrypter->FilePass());
    g.Add(rtCODEPAGE, Body().U16(1200).Data());
    g.Add(rtDSF, Body().U16(0).Data());
    const int active = sheets.GetActiveIndex();
    WriteBookProtect(g, book.Protection(), true);
    WriteBookWindow(g, active, book.GetFirstVisibleTab(), book.GetSelectedSheets(), book.GetDate1904(),
                    book.GetRefMode(), book);
    // The macros of a BIFF8 file go back with it (written beside the stream by the save).
    if (VbaProjectFits(book, xlsFormatBIFF8)) g.Add(rtOBPROJ, nullptr, 0);
    WriteCodeName(g, book.GetCodeName(), nullptr);
    g.Add(rtFNGROUPCOUNT, Body().U16(14).Data());
    g.Add(rtBOOKBOOL, Body().U16(0).Data());
}

// BOUNDSHEET records stand before the string table, as the format orders the globals; their
// stream offsets are patched once each sheet's position is known. Returns where those offsets
// lie in out.
std::vector<size_t> WriteBoundSheets(RecordSink& g, IXLSWorkSheets& sheets, const std::vector<uint8_t>& out) {
    std::vector<size_t> boundOffsets;
    for (int i = 1; i <= sheets.GetCount(); ++i) {
        IXLSWorksheet* s = sheets.RawItem(i);
        boundOffsets.push_back(out.size() + 4);
        // A chart read from another BIFF version goes out as an empty worksheet of the same name.
        g.Add(rtBOUNDSHEET,
              Body().U32(0).U8(s->GetVisible()).U8(s->WritesAsBiff8Chart() ? 2 : 0).Str(s->GetName(), true).Data());
    }
    return boundOffsets;
}

// COUNTRY and RECALCID, the external-sheet tables and names, and the drawing group.
void WriteBookReferences(RecordSink& g, TXLSWorkbook& book, XLSNameNumbers& numbers) {
    IXLSWorkSheets& sheets = book.GetWorksheets();
    g.Add(rtCOUNTRY, Body().U16(1).U16(1).Data());
    g.Add(rtRECALCID, Body().U32(rtRECALCID).U32(0x00FFFFFF).Data()); // its own id, then the build
    // Built-in names of the page setups refer to their sheet through the external-sheet table.
    const std::vector<BuiltInName> builtIns = CollectBuiltInNames(book, false);
    const bool macros = !MacroShapes(book).empty();
    if (!book.Names().Items().empty() || !builtIns.empty() || macros) book.Calculator();
    // The entry macro names are reached through, made before the table is numbered.
    if (macros) book.ExternSheet().OwnBookRef();
    if (book.HasCalculator()) {
        // Supporting workbooks and the external-sheet table that 3-D references and add-in calls
        // of the formulas point into.
        TXLSExternSheet& ext = book.ExternSheet();
        ext.PrepareSave();
        std::vector<uint8_t> sup;
        ext.WriteSupBookRecords(sup, sheets.GetCount());
        g.AddRaw(sup.data(), sup.size());
        if (ext.SaveCount() > 0) g.Add(rtEXTERNSHEET, ext.ExternSheetBody());
        WriteNames(book, g, builtIns, numbers);
    }
    // The drawing group (shape ids and the picture store) only when a sheet draws something.
    if (PrepareDrawingSave(book)) {
        TXLSBlobList group;
        WriteDrawingGroup(book.DrawingGroup(), group, book.GetRecordSizeLimit());
        g.AddList(group);
    }
}

int WriteSharedStrings(RecordSink& g, TXLSStringTable& strings, std::vector<uint8_t>& out, XLSStreamSpill* spill) {
    TXLSBlobList sst;
    const int r = WriteSSTRecords(strings, sst, static_cast<uint32_t>(out.size()));
    if (r != 1) return r;
    if (spill) {
        // Block by block to the file: a large table is not copied into the buffer whole.
        for (int i = 0; i < sst.Count(); ++i) {
            const TXLSBlob* b = sst.GetBlob(i);
            if (b && b->GetDataLength()) g.AddRaw(b->GetBuff(), b->GetDataLength());
            if (!spill->Flush(out)) return xlsStreamFailed;
        }
    } else {
        g.AddList(sst);
    }
    return 1;
}

// Every sheet's substream, its BOUNDSHEET offset patched first.
int WriteSheetStreams(IXLSWorkSheets& sheets, std::vector<uint8_t>& out, XLSStreamSpill* spill,
                      const std::vector<size_t>& boundOffsets) {
    for (int i = 1; i <= sheets.GetCount(); ++i) {
        const uint32_t offset = static_cast<uint32_t>(spill ? spill->Position(out) : out.size());
        const size_t p = boundOffsets[static_cast<size_t>(i - 1)];
        const uint8_t le[4] = {static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8),
                               static_cast<uint8_t>(offset >> 16), static_cast<uint8_t>(offset >> 24)};
        if (spill) {
            if (!spill->Patch(p, le, 4, out)) return xlsStreamFailed;
        } else {
            std::copy(le, le + 4, out.begin() + static_cast<std::ptrdiff_t>(p));
        }
        IXLSWorksheet* sheet = sheets.RawItem(i);
        const int r = sheet->WritesAsBiff8Chart() ? WriteChartSheetBiff8(*sheet, out, spill)
                                                  : WriteSheetBiff8(*sheet, out, offset, spill);
        if (r != 1) return r;
    }
    return 1;
}

} // namespace

int BuildWorkbookStream(TXLSWorkbook& book, std::vector<uint8_t>& out, XLSStreamSpill* spill) {
    IXLSWorkSheets& sheets = book.GetWorksheets();
    TXLSStyleXFs& xfs = book.XFs();
    TXLSStringTable& strings = book.Strings();
    out.clear();
    book.SetRecordSizeLimit(8224);
    strings.SetMaxRecordSize(book.GetRecordSizeLimit());
    if (sheets.GetCount() == 0) sheets.Add();
    if (sheets.GetCount() == 0) return xlsNoTarget;
    // Groups and controls held as values get their records before the names and tables they use.
    BuildShapeValueRecords(book);

    PrepareBiff8Stream(book, out, spill);
    // What this save works out for its own records lasts as long as the save: the fonts notes and
    // charts made from values are written under, the palette entries and number formats of those
    // charts, the records they are made into, and the external-sheet entries its built-in names
    // and macros refer through. The next save, in any format, finds the workbook as it was.
    // (Entries the groups and controls built above refer to stay: their records are kept.)
    struct MadeForTheSave {
        TXLSWorkbook& B;
        const XLSFontList Fonts;
        const TXLSColorManager Colors;
        const TXLSNumFormatList NumFormats;
        const TXLSExternSheet ExternSheets;
        std::vector<TXLSCustomChart*> Charts;
        ~MadeForTheSave() {
            B.XFs().Fonts().List() = Fonts;
            B.Colors() = Colors;
            B.XFs().NumFormats() = NumFormats;
            B.ExternSheet() = ExternSheets;
            ForgetMadeRecords(Charts);
        }
    } made{book, book.XFs().Fonts().List(), book.Colors(), book.XFs().NumFormats(), book.ExternSheet(), {}};
    // Before the style tables: a chart's records made now add its fonts and colours.
    made.Charts = PrepareXlsCharts(book);
    PrepareNoteFonts(book);
    xfs.PrepareReferredLists(0x600);
    // Readers drop formats past the limit: those cells are written with the default format.
    struct LimitGuard {
        TXLSWorkbook& B;
        ~LimitGuard() {
            B.SetXFLimitFallbacks(B.XFs().OverLimitUses());
            B.XFs().SetWriteLimit(0);
        }
    } limitGuard{book};
    xfs.SetWriteLimit(TXLSWorkbook::BIFF8XFLimit);
    strings.AssignSaveIndexes();

    // A file opened with its password is saved encrypted with it again.
    XLSStreamEncrypter encrypter;
    const TXLSWorkbook::OpenEncryption& opened = book.GetOpenEncryption();
    const bool encrypt = !opened.FilePass.empty() && encrypter.Start(opened.FilePass, opened.Password);
    // The save's loss list says when a file goes out plain; one that could be encrypted never does.
    if (!encrypt && !opened.FilePass.empty() && CanEncryptAgain(opened.FilePass, opened.Password))
        return xlsCannotCreate;

    RecordSink g(out, book.GetRecordSizeLimit());
    WriteBookHead(g, book, encrypt ? &encrypter : nullptr);

    WriteStyleTables(g, xfs, book.Colors(), xlsFormatBIFF8);

    const std::vector<size_t> boundOffsets = WriteBoundSheets(g, sheets, out);
    // Lasts until the sheets' formulas are written: they name names by these records.
    XLSNameNumbers names(book);
    WriteBookReferences(g, book, names);
    if (const int r = WriteSharedStrings(g, strings, out, spill); r != 1) return r;
    WriteTheme(g, book, book.GetRecordSizeLimit());
    g.Add(rtEOF, nullptr, 0);

    if (const int r = WriteSheetStreams(sheets, out, spill, boundOffsets); r != 1) return r;
    if (encrypt) {
        // The save pads the stream to whole sectors; readers that decrypt walk the stream record by
        // record to its end, so the padding is one record of its own (of no kind) here.
        const uint64_t size = spill ? spill->Position(out) : out.size();
        if (uint64_t fill = (512 - size % 512) % 512; fill > 0) {
            if (fill < 4) fill += 512;
            const std::vector<uint8_t> zeros(size_t(fill - 4), 0);
            RecordSink(out, book.GetRecordSizeLimit()).Add(0, zeros);
        }
    }
    if (spill && !spill->Flush(out, true)) return xlsStreamFailed;
    if (encrypt) {
        // Once every position is patched: the whole stream in order.
        if (!spill) encrypter.Feed(out.data(), out.size());
        else if (!spill->Rewrite([&](uint8_t* p, size_t n) { encrypter.Feed(p, n); })) return xlsStreamFailed;
    }
    return xlsOk;
}

} // namespace qm::xls
