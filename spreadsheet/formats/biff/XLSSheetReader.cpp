// The .xls reader: the records of one worksheet substream (cells, formulas, rows and columns,
// window, page setup, merged areas, page breaks, protection) and the hand-over of drawings and
// sheet features to their readers.
#include "spreadsheet/formats/biff/XLSWorkbookReader.h"

#include "spreadsheet/formats/biff/XLSRecordFields.h"
#include "spreadsheet/formats/biff/XLSRecordIds.h"
#include "spreadsheet/formats/biff/XLSRecordStream.h"
#include "spreadsheet/formats/biff/XLSSheetRecords.h"
#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSStringTable.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qm::xls {

namespace {

XLSBody View(const XLSBodyViews& bodies) { return bodies.empty() ? XLSBody{} : bodies.front(); }

double RKValue(uint32_t rk) {
    double v;
    if (rk & 2) {
        v = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
        const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, 8);
    }
    return (rk & 1) ? v / 100 : v;
}

// A BIFF8 grid cell (BIFF5 files hold no more).
bool InBiffGrid(uint32_t row, uint32_t column) { return row <= 65535 && column <= 255; }

// Merged areas are kept as areas; only their number is bounded.
constexpr int64_t kMaxMergedAreas = int64_t(1) << 20;

} // namespace

TXLSCellRef* TXLSReader::CellAt(int32_t Row, int32_t Column, int FileXF, bool* Fresh) {
    if (Fresh) *Fresh = false;
    if (!FSheet || !InBiffGrid(static_cast<uint32_t>(Row), static_cast<uint32_t>(Column))) return nullptr;
    TXLSCellHeap& heap = FSheet->Cells();
    if (FileXF != FLastFileXF) {
        FLastXF = CellXF(FileXF);
        FLastFileXF = FileXF;
    }
    int xf = FLastXF;
    // A cell that would take its row's or column's format is given the default one instead.
    if (TXLSCellRef* cell = heap.AddCell(Row, Column, xf != 0 ? xf : heap.GetPositionXF(Row, Column) != 0 ? 15 : 0)) {
        if (Fresh) *Fresh = true;
        return cell;
    }
    // A second record for a cell the sheet already has.
    TXLSCellRef* cell = heap.GetCell(Row, Column);
    if (!cell) return nullptr;
    if (xf == 0 && cell->XF != 0) xf = 15;
    if (xf != 0 && cell->XF != xf) heap.SetXF(*cell, xf);
    return cell;
}

void TXLSReader::SetNumber(int32_t Row, int32_t Column, int FileXF, double Value) {
    bool fresh;
    TXLSCellRef* cell = CellAt(Row, Column, FileXF, &fresh);
    if (!cell) return;
    TXLSCellHeap& heap = FSheet->Cells();
    if (!std::isfinite(Value)) {
        // An infinity or NaN is the error it stands for: nothing non-finite is kept or written.
        heap.SetValue(*cell, XLSError{0x24});
    } else if (fresh && !heap.IsCovered(*cell)) {
        // A new cell holds nothing to release.
        cell->Kind = ckNumber;
        cell->Number = Value;
    } else {
        heap.SetValue(*cell, Value);
    }
}

void TXLSReader::SetText(int32_t Row, int32_t Column, int FileXF, const std::string& Utf8) {
    TXLSCellRef* cell = CellAt(Row, Column, FileXF);
    if (!cell) return;
    FBudget.Text(Utf8.size());
    if (FSheet->Cells().SetValue(*cell, "'" + Utf8) == XLSTextCut) FBudget.TextCut(FSheet->GetName());
}

bool TXLSReader::IsValueRecord(uint16_t Id) {
    switch (Id) {
    case rtNUMBER:
    case rtRK:
    case rtMULRK:
    case rtLABELSST:
    case rtBLANK:
    case rtROW: return true;
    default: return false;
    }
}

void TXLSReader::ValueRecord(uint16_t Id, const XLSBody& b) {
    switch (Id) {
    case rtNUMBER:
        if (b.Has(0, 14)) SetNumber(b.U16(0), b.U16(2), b.U16(4), b.F64(6));
        break;
    case rtRK:
        if (b.Has(0, 10)) SetNumber(b.U16(0), b.U16(2), b.U16(4), RKValue(b.U32(6)));
        break;
    case rtMULRK: {
        if (!b.Has(0, 6)) break;
        const int32_t row = b.U16(0), first = b.U16(2);
        const size_t count = (b.N - 6) / 6;
        for (size_t i = 0; i < count; ++i)
            SetNumber(row, first + static_cast<int32_t>(i), b.U16(4 + 6 * i), RKValue(b.U32(6 + 6 * i)));
        break;
    }
    case rtBLANK:
        if (b.Has(0, 6)) {
            TXLSCellHeap& heap = FSheet->Cells();
            if (TXLSCellRef* cell = CellAt(b.U16(0), b.U16(2), b.U16(4)); cell && cell->Kind != ckEmpty)
                heap.SetValue(*cell, XLSVariant{});
        }
        break;
    case rtLABELSST: {
        if (!b.Has(0, 10)) break;
        TXLSCellHeap& heap = FSheet->Cells();
        TXLSCellRef* cell = CellAt(b.U16(0), b.U16(2), b.U16(4));
        if (!cell) break;
        const uint32_t index = b.U32(6);
        if (index >= FStrings.size()) FStringsDamaged = true;
        const int32_t id = FStrings.At(index);
        if (cell->Kind != ckEmpty) heap.SetValue(*cell, XLSVariant{});
        if (id > 0 && !heap.IsCovered(*cell)) {
            FBook.Strings().ReplaceRef(0, id);
            cell->Kind = ckString;
            cell->SSTIndex = id;
            cell->Number = 0;
        }
        break;
    }
    case rtROW: ReadRowColRecord(Id, b); break;
    default: break;
    }
}

void TXLSReader::ValueRecords(TXLSReadStream& Stream) {
    if (FState != 2 || !FSheet) return;
    uint32_t left = 0;
    const uint8_t* const start = Stream.PlainRecords(left);
    if (!start) return;
    const uint32_t base = Stream.GetPosition();
    const uint8_t* q = start;
    // Passed pages are handed back on the way (when the stream allows it), as the record loop does.
    constexpr uint32_t kDiscardStep = uint32_t(1) << 20;
    uint32_t discardAt = kDiscardStep;
    // Records that stand alone (a CONTINUE after one of them is passed over either way) are
    // taken straight from the stream while they come one after another.
    while (left >= 4) {
        const auto id = static_cast<uint16_t>(q[0] | (q[1] << 8));
        const auto length = static_cast<uint16_t>(q[2] | (q[3] << 8));
        if (!IsValueRecord(id) || length == 0 || left - 4 < length) break;
        FRecordPos = base + static_cast<uint32_t>(q - start);
        ValueRecord(id, XLSBody{q + 4, length});
        q += 4 + length;
        left -= 4 + length;
        if (static_cast<uint32_t>(q - start) >= discardAt) {
            Stream.DiscardBefore(base + static_cast<uint32_t>(q - start));
            discardAt += kDiscardStep;
        }
    }
    Stream.Advance(static_cast<uint32_t>(q - start));
}

// The cell records outside the value loop: booleans and errors, blanks, inline text, and the
// text result of a formula.
void TXLSReader::ReadCellRecord(uint16_t Id, const XLSBody& b) {
    TXLSCellHeap& heap = FSheet->Cells();
    switch (Id) {
    case rtBOOLERR: {
        if (!b.Has(0, 8)) break;
        TXLSCellRef* cell = CellAt(b.U16(0), b.U16(2), b.U16(4));
        if (!cell) break;
        if (b.U8(7) == 0) heap.SetValue(*cell, b.U8(6) == 1);
        else if (FSheet->SetCellError(b.U16(0), b.U16(2), b.U8(6)) != 1) heap.SetValue(*cell, XLSVariant{});
        break;
    }
    case rtMULBLANK: {
        if (!b.Has(0, 6)) break;
        const int32_t row = b.U16(0), first = b.U16(2);
        const size_t count = (b.N - 6) / 2;
        for (size_t i = 0; i < count && b.Has(4 + 2 * i, 2); ++i)
            if (TXLSCellRef* cell = CellAt(row, first + static_cast<int32_t>(i), b.U16(4 + 2 * i));
                cell && cell->Kind != ckEmpty)
                heap.SetValue(*cell, XLSVariant{});
        break;
    }
    case rtLABEL:
    case rtRSTRING: {
        if (!b.Has(0, 8)) break;
        size_t pos = 6;
        std::string text;
        if (ReadString(b, pos, false, text)) SetText(b.U16(0), b.U16(2), b.U16(4), text);
        break;
    }
    case rtSTRING: { // the text result of the formula before it
        if (FStringRow < 0) break;
        const int32_t row = FStringRow, column = FStringColumn;
        FStringRow = FStringColumn = -1;
        size_t pos = 0;
        std::string text;
        if (!ReadString(b, pos, false, text)) break;
        if (auto f = FSheet->GetCellCompiledFormula(row, column)) {
            FBudget.Text(text.size());
            f->SetCachedValue(Utf8ToUtf16(text), f->PassId);
        } else if (FStringOfLostFormula && !text.empty())
            if (TXLSCellRef* cell = heap.FindCell(row, column)) {
                FBudget.Text(text.size());
                if (heap.SetValue(*cell, "'" + text) == XLSTextCut) FBudget.TextCut(FSheet->GetName());
            }
        FStringOfLostFormula = false;
        break;
    }
    default: break;
    }
}

void TXLSReader::ReadMergedCells(const XLSBody& b) {
    if (!b.Has(0, 2)) return;
    const size_t count = std::min<size_t>(b.U16(0), (b.N - 2) / 8);
    for (size_t i = 0; i < count; ++i) {
        const size_t o = 2 + 8 * i;
        XLSArea a{b.U16(o), b.U16(o + 4), b.U16(o + 2), b.U16(o + 6)};
        if (a.Row1 > a.Row2 || a.Column1 > a.Column2 || a.Column2 > 255) continue;
        if (a.Row1 == a.Row2 && a.Column1 == a.Column2) continue;
        if (FMergedAreas >= kMaxMergedAreas) {
            if (FMergedAreas++ == kMaxMergedAreas)
                FBook.LoadLosses().push_back("工作表“" + FSheet->GetName() + "”的合并区域过多（超过 " +
                                             std::to_string(kMaxMergedAreas) + " 个），其余未合并");
            continue;
        }
        FMergedAreas += FSheet->AddMergedArea(a, &FMergeVisits) > 0;
    }
}

void TXLSReader::ReadProtectionRecord(uint16_t Id, const XLSBody& b) {
    switch (Id) {
    case rtPROTECT:
        // What else it locks comes in the records after it.
        if (b.Has(0, 2)) {
            FSheet->Protection().SetProtected(b.U16(0) == 1);
            FSheet->Protection().Objects = FSheet->Protection().Scenarios = false;
        }
        break;
    case rtOBJPROTECT:
        if (b.Has(0, 2)) FSheet->Protection().Objects = b.U16(0) == 1;
        break;
    case rtSCENPROTECT:
        if (b.Has(0, 2)) FSheet->Protection().Scenarios = b.U16(0) == 1;
        break;
    case rtPASSWORD:
        if (b.Has(0, 2)) FSheet->Protection().SetPasswordHash(b.U16(0));
        break;
    case rtFEATHEADR: // only the sheet protection header carries option bits
        if (b.Has(0, 23) && b.U16(12) == 2) FSheet->Protection().SetOptions(b.U16(19));
        break;
    default: break;
    }
}

int TXLSReader::Sheet(uint16_t Id, const XLSBodyViews& Bodies) {
    const XLSBody b = View(Bodies);
    if (!b.N || !FSheet) return 1;
    if (IsValueRecord(Id)) {
        ValueRecord(Id, b);
        return 1;
    }
    switch (Id) {
    case rtBOOLERR:
    case rtMULBLANK:
    case rtLABEL:
    case rtRSTRING:
    case rtSTRING: ReadCellRecord(Id, b); break;
    case rtFORMULA:
    case rtFORMULA3:
    case rtFORMULA4: ReadFormula(b); break;
    case rtSHRFMLA: ReadSharedFormula(b, false); break;
    case rtARRAY: ReadSharedFormula(b, true); break;
    case rtCOLINFO:
    case rtDEFCOLWIDTH:
    case rtSTANDARDWIDTH:
    case rtDEFAULTROWHEIGHT: ReadRowColRecord(Id, b); break;
    case rtMERGEDCELLS: ReadMergedCells(b); break;
    case rtWINDOW2:
    case rtPANE:
    case rtSELECTION:
    case rtSCL:
    case rtWSBOOL: ReadWindowRecord(Id, b); break;
    case rtLEFTMARGIN:
    case rtRIGHTMARGIN:
    case rtTOPMARGIN:
    case rtBOTTOMMARGIN:
    case rtHCENTER:
    case rtVCENTER:
    case rtPRINTHEADERS:
    case rtPRINTGRIDLINES:
    case rtHEADER:
    case rtFOOTER:
    case rtSETUP:
    case rtVERTICALPAGEBREAKS:
    case rtHORIZONTALPAGEBREAKS: ReadPageSetupRecord(Id, b); break;
    case rtPROTECT:
    case rtOBJPROTECT:
    case rtSCENPROTECT:
    case rtPASSWORD:
    case rtFEATHEADR: ReadProtectionRecord(Id, b); break;
    case rtEXTERNSHEET: ReadExternSheet(b); break;
    case rtREFMODE: // each sheet says it; the model has one for the workbook
        if (b.Has(0, 2)) FBook.SetRefModeA1(b.U16(0) != 0);
        break;
    case rtSHEETEXT:
        // Future-record header, the size, then the tab's palette index in 7 bits.
        if (b.Has(0, 20)) FSheet->SetTabColor(TXLSStyleColor(TXLSStyleColor::ctIndexed, b.U32(16) & 0x7F));
        break;
    case rtCODENAME: {
        size_t pos = 0;
        std::string name;
        if (ReadString(b, pos, false, name)) FSheet->SetCodeName(std::move(name));
        break;
    }
    case rtNOTE:
        if (FBook.GetSkipDrawings()) break;
        if (FBiff >= biffVersion8) return ReadSheetDrawingRecord(Context(), Id, Blobs(Bodies));
        ReadBiff5Note(b);
        break;
    case rtMSODRAWING:
    case rtOBJ:
    case rtTXO:
        if (FBook.GetSkipDrawings()) break;
        return ReadSheetDrawingRecord(Context(), Id, Blobs(Bodies));
    case rtCONDFMT:
    case rtCF:
    case rtDVAL:
    case rtDV:
    case rtAUTOFILTERINFO:
    case rtAUTOFILTER:
    case rtHLINK:
    case rtHLINKTOOLTIP: return ReadSheetFeatureRecord(Context(), Id, Blobs(Bodies));
    default: PassOver(Id, b); break;
    }
    return 1;
}

void TXLSReader::ReadFormula(const XLSBody& B) {
    FAnchorRow = FAnchorColumn = FStringRow = FStringColumn = -1;
    FStringOfLostFormula = false;
    FAnchorCached = std::monostate{};
    if (!B.Has(0, 22)) return;
    const int32_t row = B.U16(0), column = B.U16(2);
    TXLSCellRef* cell = CellAt(row, column, B.U16(4));
    if (!cell || FSheet->Cells().IsCovered(*cell)) return;
    XLSCalcValue cached;
    bool pendingString = false;
    // The stored result counts even when the formula asks to be computed again on opening: it is
    // the last result known, kept for a formula this program cannot compute.
    {
        if (B.U16(12) != formulaResultNotNumber) {
            cached = B.F64(6); // the file's own serial, as every number
        } else if (B.U8(6) == 0) {
            pendingString = true;
        } else if (B.U8(6) == 1) {
            cached = B.U8(8) != 0;
        } else if (B.U8(6) == 2) {
            cached = XLSCalcError{B.U8(8)};
        } else if (B.U8(6) == 3 && !(B.U16(14) & kFormulaNoResult)) {
            // The empty text (=IFERROR(x;"") of other programs); with the calculate-on-load flag
            // the formula was saved before it was ever computed: no result.
            cached = std::u16string();
        }
    }
    TXLSCalculator& calc = FBook.Calculator();
    TXLSCellHeap& heap = FSheet->Cells();
    std::shared_ptr<TXLSCompiledFormula> formula;
    if (B.Has(22, 5) && B.U8(22) == 0x01) {
        const int32_t anchorRow = B.U16(23), anchorColumn = B.U16(25);
        if (anchorRow == row && anchorColumn == column) {
            // The anchor of a shared or array formula: its tokens come in the next record.
            FAnchorRow = row;
            FAnchorColumn = column;
            FAnchorCached = cached;
            if (auto f = FSheet->GetCellCompiledFormula(row, column)) f->SetCachedValue(cached, 0);
        } else if (auto it = FShared.find((int64_t(anchorRow) << 8) | anchorColumn); it != FShared.end()) {
            formula = it->second->Clone();
        } else if (auto anchor = FSheet->GetCellCompiledFormula(anchorRow, anchorColumn)) {
            if (anchor->ArrayFormula && anchor->ArrayFormula->Master) {
                const TXLSArrayFormula& a = *anchor->ArrayFormula;
                if (a.FirstRow <= row && row <= a.LastRow && a.FirstCol <= column && column <= a.LastCol) {
                    formula = std::make_shared<TXLSCompiledFormula>();
                    auto link = std::make_unique<TXLSArrayFormula>(a);
                    link->Master = false;
                    link->Link = anchor;
                    formula->SetArrayFormula(std::move(link));
                }
            } else if (!anchor->ArrayFormula) {
                formula = anchor->Clone();
            }
        }
    } else {
        size_t pos = 20;
        formula = calc.DecodeFormula(B.P, B.N, pos, FBiff);
        // Another workbook's cells are out of reach: the file's result stays, as in .xlsx.
        if (formula && (RefersToOtherWorkbook(*formula, FBook.ExternSheet(), FOtherBookNames) ||
                        LostReferenceWithResult(*formula, cached)))
            formula.reset();
    }
    if (formula) {
        formula->SetCachedValue(cached, 0);
        heap.PutFormula(*cell, std::move(formula));
    } else if (FAnchorRow < 0) {
        KeepFormulaResult(row, column, cached, pendingString);
    }
    if (pendingString) {
        FStringRow = row;
        FStringColumn = column;
    }
}

void TXLSReader::KeepFormulaResult(int32_t Row, int32_t Column, const XLSCalcValue& Cached, bool PendingString) {
    const bool result = PendingString || !std::holds_alternative<std::monostate>(Cached);
    LostFormulas& lost = result ? FLostFormulas : FLostWithoutResult;
    if (lost.Count++ == 0) lost.First = CellToRef(Row, Column);
    FStringOfLostFormula = PendingString;
    TXLSCellHeap& heap = FSheet->Cells();
    TXLSCellRef* cell = heap.FindCell(Row, Column);
    if (!cell || PendingString) return;
    if (const auto* d = std::get_if<double>(&Cached)) heap.SetValue(*cell, *d);
    else if (const auto* i = std::get_if<int64_t>(&Cached)) heap.SetValue(*cell, static_cast<double>(*i));
    else if (const auto* b = std::get_if<bool>(&Cached)) heap.SetValue(*cell, *b);
    else if (const auto* e = std::get_if<XLSCalcError>(&Cached)) FSheet->SetCellError(Row, Column, e->Code);
    else if (const auto* t = std::get_if<std::u16string>(&Cached); t && !t->empty()) {
        const std::string text = Utf16ToUtf8(*t);
        FBudget.Text(text.size());
        if (heap.SetValue(*cell, "'" + text) == XLSTextCut) FBudget.TextCut(FSheet->GetName());
    }
}

void TXLSReader::ReadSharedFormula(const XLSBody& B, bool Array) {
    const int32_t row = FAnchorRow, column = FAnchorColumn;
    FAnchorRow = FAnchorColumn = -1;
    if (row < 0 || !B.Has(0, Array ? 14 : 10)) return;
    const XLSArea area{B.U16(0), B.U8(4), B.U16(2), B.U8(5)};
    if (!area.Contains(row, column)) return;
    size_t pos = Array ? 12 : 8;
    auto formula = FBook.Calculator().DecodeFormula(B.P, B.N, pos, FBiff);
    if (formula && (RefersToOtherWorkbook(*formula, FBook.ExternSheet(), FOtherBookNames) ||
                    LostReferenceWithResult(*formula, FAnchorCached)))
        formula.reset();
    TXLSCellRef* cell = FSheet->Cells().FindCell(row, column);
    if (!cell || FSheet->Cells().IsCovered(*cell)) return;
    if (!formula) {
        KeepFormulaResult(row, column, FAnchorCached, FStringRow == row && FStringColumn == column);
        return;
    }
    if (Array) {
        auto a = std::make_unique<TXLSArrayFormula>();
        a->FirstRow = area.Row1;
        a->LastRow = area.Row2;
        a->FirstCol = area.Column1;
        a->LastCol = area.Column2;
        a->MasterRow = row;
        a->MasterCol = column;
        a->Master = true;
        formula->SetArrayFormula(std::move(a));
    } else if (FShared.size() < 65536) {
        FShared[(int64_t(row) << 8) | column] = formula->Clone();
    }
    XLSCalcValue cached = FAnchorCached;
    if (auto f = FSheet->GetCellCompiledFormula(row, column)) cached = f->CachedValue;
    formula->SetCachedValue(cached, 0);
    FSheet->Cells().PutFormula(*cell, std::move(formula));
}

void TXLSReader::ReadRowColRecord(uint16_t Id, const XLSBody& B) {
    IXLSWorksheet& s = *FSheet;
    switch (Id) {
    case rtROW: {
        if (!B.Has(0, 16)) break;
        const uint16_t height = B.U16(6) & rowHeightMask;
        const uint32_t options = B.U32(12);
        const bool unsynced = options & rowUnsynced;
        const bool hasXF = options & rowHasXF;
        const int xf = hasXF ? CellXF(static_cast<int>((options >> 16) & rowXFMask)) : 0;
        s.Rows().SetRowData(B.U16(0), height, unsynced, static_cast<int>(options & rowOutlineMask),
                            (options & rowHidden) != 0, hasXF && xf > 0, xf, unsynced || height != FDefaultRowTwips);
        break;
    }
    case rtCOLINFO: {
        if (!B.Has(0, 10)) break;
        const int first = B.U16(0), last = std::min<int>(B.U16(2), 255);
        const uint16_t options = B.U16(8);
        const int mapped = CellXF(B.U16(6));
        const int xf = mapped > 0 ? mapped : 15;
        for (int c = first; c <= last; ++c)
            s.Columns().SetColumnData(c, B.U16(4), (options & 0x700) >> 8, xf, options & 1);
        break;
    }
    case rtDEFCOLWIDTH:
        if (B.Has(0, 2) && B.U16(0) <= 255)
            s.Columns().SetDefaultWidth(UnitsToColumnWidth(static_cast<uint16_t>(B.U16(0) * 296)));
        break;
    case rtSTANDARDWIDTH:
        if (B.Has(0, 2)) s.Columns().SetDefaultWidth(UnitsToColumnWidth(B.U16(0)));
        break;
    case rtDEFAULTROWHEIGHT:
        if (B.Has(0, 4) && B.U16(2) != 0 && B.U16(2) <= 8192) {
            FDefaultRowTwips = B.U16(2);
            s.Rows().SetDefaultHeight(RowHeightToPoints(B.U16(2)));
        }
        break;
    default: break;
    }
}

void TXLSReader::ReadWindowRecord(uint16_t Id, const XLSBody& B) {
    IXLSWorksheet& s = *FSheet;
    switch (Id) {
    case rtWINDOW2: {
        if (!B.Has(0, 6)) break;
        const uint16_t o = B.U16(0);
        s.SetShowGridLines(o & windowGridLines);
        FFrozen = o & windowFrozen;
        s.SetShowZeros(o & windowZeros);
        s.SetShowHeaders(o & windowHeaders);
        s.SetRightToLeft(o & windowRightToLeft);
        // What the view holds and the model does not, as the .xlsx reader names its twins.
        if (o & windowFormulas) PassOverWhat("显示公式的视图设置");
        if (!(o & windowOutlineSymbols)) PassOverWhat("隐藏分级显示符号的视图设置");
        if (!(o & windowDefaultGridColor) && (FBiff < biffVersion8 || !B.Has(6, 2) || B.U16(6) != 64))
            PassOverWhat("网格线颜色");
        if (o & windowSelected) s.SetSelectedFlag(true);
        if (o & windowPageBreakPreview) s.SetViewMode(1);
        s.SetTopRow(B.U16(2) + 1);
        s.SetLeftColumn(B.U16(4) + 1);
        break;
    }
    case rtPANE: {
        if (!B.Has(0, 8)) break;
        const int x = B.U16(0), y = B.U16(2), top = B.U16(4), left = B.U16(6);
        if (FFrozen) {
            if (x > 0 || y > 0) s.SetPanes(std::min(y, 65535), std::min(x, 255), top, std::min(left, 255));
        } else if (x > 0 || y > 0) {
            s.SetSplitPanes(top, std::min(left, 255), static_cast<float>(x > 0 ? (x - 390) / 113.879 : 0),
                            static_cast<float>(y > 0 ? (y - 255) / 20.0 : 0));
        }
        break;
    }
    case rtSELECTION: { // the active area of the pane's list
        if (!B.Has(0, 9)) break;
        const size_t index = B.U16(5), count = B.U16(7);
        const size_t o = 9 + 6 * index;
        if (index >= count || !B.Has(o, 6)) break;
        XLSArea a{B.U16(o), B.U8(o + 4), B.U16(o + 2), B.U8(o + 5)};
        if (a.Row1 == 0 && a.Row2 == 16383) a.Row2 = 65535; // whole columns of a BIFF5 grid
        if (a.Row1 > a.Row2 || a.Column1 > a.Column2) break;
        s.SetSelectionArea(a);
        break;
    }
    case rtSCL:
        if (B.Has(0, 4) && B.U16(2) != 0) s.SetZoom(static_cast<int>(std::lround(100.0 * B.U16(0) / B.U16(2))));
        break;
    case rtWSBOOL: {
        if (!B.Has(0, 2)) break;
        const uint16_t o = B.U16(0);
        FFitToPage = o & wsFitToPage;
        s.Outline().SetSummaryRow(o & wsSummaryRowBelow);
        s.Outline().SetSummaryColumn(o & wsSummaryColumnRight);
        break;
    }
    default: break;
    }
}

void TXLSReader::ReadPageSetupRecord(uint16_t Id, const XLSBody& B) {
    TXLSPageSetup& p = FSheet->PageSetup();
    switch (Id) {
    case rtLEFTMARGIN:
    case rtRIGHTMARGIN:
    case rtTOPMARGIN:
    case rtBOTTOMMARGIN: {
        if (!B.Has(0, 8)) break;
        double& m = Id == rtLEFTMARGIN    ? p.LeftMargin
                    : Id == rtRIGHTMARGIN ? p.RightMargin
                    : Id == rtTOPMARGIN   ? p.TopMargin
                                          : p.BottomMargin;
        p.SetMargin(m, B.F64(0));
        break;
    }
    case rtHCENTER:
    case rtVCENTER:
    case rtPRINTHEADERS:
    case rtPRINTGRIDLINES: {
        if (!B.Has(0, 2)) break;
        const bool on = B.U16(0) == 1;
        if (Id == rtHCENTER) p.CenterHorizontally = on;
        else if (Id == rtVCENTER) p.CenterVertically = on;
        else if (Id == rtPRINTHEADERS) p.PrintHeadings = on;
        else p.PrintGridLines = on;
        break;
    }
    case rtHEADER:
    case rtFOOTER: { // text without a section marker is the centre part
        size_t pos = 0;
        std::string text, left, centre, right;
        if (!ReadString(B, pos, FBiff < biffVersion8, text)) break;
        SplitHeaderFooter(text, left, centre, right);
        // Codes (page number, fonts, "&&") are kept as the file has them.
        if (Id == rtHEADER) {
            p.SetHeaderCodes(TXLSPageSetup::Left, left);
            p.SetHeaderCodes(TXLSPageSetup::Center, centre);
            p.SetHeaderCodes(TXLSPageSetup::Right, right);
        } else {
            p.SetFooterCodes(TXLSPageSetup::Left, left);
            p.SetFooterCodes(TXLSPageSetup::Center, centre);
            p.SetFooterCodes(TXLSPageSetup::Right, right);
        }
        break;
    }
    case rtSETUP: {
        if (!B.Has(0, 12)) break;
        const uint16_t o = B.U16(10);
        // Without printer settings (fNoPls) the paper size is undefined; without fNoOrient the
        // orientation is taken.
        if (!(o & setupNoPrinter)) p.SetPaperCode(B.U16(0));
        p.SetZoom(static_cast<int>(B.U16(2)));
        if (o & setupFirstPageNumber) p.FirstPageNumber = static_cast<int16_t>(B.U16(4));
        p.SetFitToPagesWide(B.U16(6));
        p.SetFitToPagesTall(B.U16(8));
        p.SetOrder(o & setupOverThenDown ? xlsOverThenDown : xlsDownThenOver);
        if (!(o & setupNoOrientation)) p.SetOrientation(o & setupPortrait ? xlsPortrait : xlsLandscape);
        p.BlackAndWhite = o & setupBlackAndWhite;
        p.Draft = o & setupDraft;
        p.PrintNotes = o & setupNotes;
        if (B.Has(16, 16)) {
            p.SetMargin(p.HeaderMargin, B.F64(16));
            p.SetMargin(p.FooterMargin, B.F64(24));
        }
        if (B.Has(32, 2) && !(o & setupNoPrinter) && B.U16(32) >= 1) p.Copies = B.U16(32);
        p.SetZoom(!FFitToPage);
        break;
    }
    case rtVERTICALPAGEBREAKS:
    case rtHORIZONTALPAGEBREAKS: {
        if (!B.Has(0, 2)) break;
        const size_t size = FBiff >= biffVersion8 ? 6 : 2;
        const size_t count = std::min<size_t>(B.U16(0), (B.N - 2) / size);
        TXLSPageBreaks& breaks = Id == rtHORIZONTALPAGEBREAKS ? FSheet->RowBreaks() : FSheet->ColumnBreaks();
        for (size_t i = 0; i < count; ++i) breaks.Add(B.U16(2 + size * i));
        break;
    }
    default: break;
    }
}

void TXLSReader::FinishSheet() {
    if (!FSheet) return;
    FinishSheetDrawing(Context());
    FShared.clear();
    FAnchorRow = FAnchorColumn = FStringRow = FStringColumn = -1;
    FStringOfLostFormula = false;
    const std::string name = "工作表“" + FSheet->GetName() + "”";
    AddLostFormulaLines(FBook.LoadLosses(), name, FLostFormulas, FLostWithoutResult);
    FLostFormulas = {};
    FLostWithoutResult = {};
}

// A BIFF5 note: the first record names the cell and the whole length; longer texts go on in
// records whose row is noteContinuationRow.
void TXLSReader::ReadBiff5Note(const XLSBody& B) {
    if (!B.Has(0, 6)) return;
    const uint16_t row = B.U16(0), column = B.U16(2);
    const size_t count = std::min<size_t>(B.U16(4), B.N - 6);
    const std::string_view piece(reinterpret_cast<const char*>(B.P) + 6, count);
    if (row == noteContinuationRow) {
        if (!FBiff5Note) return;
        FBiff5NoteBytes.append(piece);
    } else {
        FBiff5Note = FSheet->Comments().GetOrAdd(row, column);
        if (!FBiff5Note) return;
        FBiff5NoteBytes.assign(piece);
    }
    FBiff5Note->SetTextUtf8(Decode8(FBiff5NoteBytes));
}

} // namespace qm::xls
