#include "spreadsheet/model/XLSCellHeap.h"
#include "spreadsheet/model/XLSStrings.h"

#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSStringTable.h"
#include "spreadsheet/model/XLSStyles.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include <sys/mman.h>

const char* const XLSFormulaUnsupportedMessage = "不支持写入公式：公式计算功能尚未提供";

namespace {
void CheckGrid(int32_t Row, int32_t Column) {
    if (!qm::xls::InGrid(Row, Column)) throw std::out_of_range("Cell index out of range");
}

// True when a row record holds nothing but the span of its cells, so it can go with its last
// cell: it looks as the row list makes a new record. (The row list's own default check compares
// against its default row, whose XF, custom-height and unsynced fields differ from those of a new
// record, and ignores the outline level.)
bool RowCarriesNothing(const TXLSRowInfo& R, const TXLSRowInfo& Def) {
    return R.Height == Def.Height && !R.CustomHeight && !R.HasXF && !R.Hidden && R.OutlineLevel == 0 && !R.Unsynced;
}
} // namespace

uint32_t TXLSCellHeap::Pool::Take() {
    if (!Free.empty()) {
        const uint32_t c = Free.back();
        Free.pop_back();
        return c;
    }
    if (LastUsed == ChunkSize) {
        Chunks.push_back(NewChunk());
        LastUsed = 0;
    }
    return static_cast<uint32_t>((Chunks.size() - 1) << ChunkBits) | LastUsed++;
}

TXLSCellRef* TXLSCellHeap::Pool::NewChunk() {
    constexpr size_t bytes = ChunkSize * sizeof(TXLSCellRef);
    void* p = nullptr;
    if (Chunks.size() < ChunksBeforeSlabs) {
        p = std::malloc(bytes);
        if (!p) throw std::bad_alloc();
        Memory.push_back(p);
    } else {
        if (SlabLeft < bytes) {
            void* slab = std::aligned_alloc(SlabSize, SlabSize);
            if (!slab) throw std::bad_alloc();
            Memory.push_back(slab);
#ifdef MADV_HUGEPAGE
            (void)::madvise(slab, SlabSize, MADV_HUGEPAGE);
#endif
            SlabNext = static_cast<char*>(slab);
            SlabLeft = SlabSize;
        }
        p = SlabNext;
        SlabNext += bytes;
        SlabLeft -= bytes;
    }
    auto* cells = static_cast<TXLSCellRef*>(p);
    std::uninitialized_default_construct_n(cells, ChunkSize);
    return cells;
}

void TXLSCellHeap::Pool::Give(uint32_t Cell) {
    At(Cell) = TXLSCellRef();
    Free.push_back(Cell);
}

void TXLSCellHeap::Pool::Clear() {
    for (TXLSCellRef* c : Chunks) std::destroy_n(c, ChunkSize);
    for (void* m : Memory) std::free(m);
    Chunks.clear();
    Memory.clear();
    SlabNext = nullptr;
    SlabLeft = 0;
    Free.clear();
    LastUsed = ChunkSize;
}

TXLSCellHeap::TXLSCellHeap(TXLSStringTable* Strings, TXLSStyleXFs* XFs, TXLSRowInfoList* Rows,
                           TXLSColumnInfoList* Columns)
    : FStrings(Strings), FXFs(XFs), FRows(Rows), FColumns(Columns) {}

TXLSCellHeap::~TXLSCellHeap() {
    if (FReleaseOnDestroy)
        for (auto& [key, block] : FBlocks)
            for (uint32_t c : block) ReleaseAll(FPool.At(c));
}

TXLSCellHeap::Block* TXLSCellHeap::FindBlock(int32_t Key) const {
    if (FCacheBlock && FCacheKey == Key) return FCacheBlock;
    auto it = FBlocks.find(Key);
    if (it == FBlocks.end()) return nullptr;
    FCacheKey = Key;
    FCacheBlock = const_cast<Block*>(&it->second);
    return FCacheBlock;
}

TXLSCellRef* TXLSCellHeap::FindCell(int32_t Row, int32_t Column) const {
    if (!qm::xls::InGrid(Row, Column)) return nullptr;
    Block* b = FindBlock(BlockKey(Row, Column));
    int slot = Column & 63;
    if (!b || !(b->Mask & (uint64_t(1) << slot))) return nullptr;
    return &FPool.At(b->Cells[SlotPos(*b, slot)]);
}

TXLSCellRef* TXLSCellHeap::Insert(int32_t Row, int32_t Column, uint32_t Cell) {
    int32_t key = BlockKey(Row, Column);
    Block* b = FindBlock(key);
    if (!b) {
        b = &FBlocks[key];
        FCacheKey = key;
        FCacheBlock = b;
    }
    // Grown 4 at a time: most rows hold a handful of cells, and doubling would leave much of
    // each block's room unused.
    const size_t n = b->Size();
    if (n % 4 == 0) {
        auto* grown = static_cast<uint32_t*>(std::realloc(b->Cells, (n + 4) * sizeof(uint32_t)));
        if (!grown) throw std::bad_alloc();
        b->Cells = grown;
    }
    int slot = Column & 63;
    TXLSCellRef& cell = FPool.At(Cell);
    cell.Row = Row;
    cell.Column = Column;
    const size_t at = SlotPos(*b, slot);
    std::memmove(b->Cells + at + 1, b->Cells + at, (n - at) * sizeof(uint32_t));
    b->Cells[at] = Cell;
    b->Mask |= uint64_t(1) << slot;
    Widen(Row, Column);
    return &cell;
}

int64_t TXLSCellHeap::Remove(int32_t Row, int32_t Column) {
    if (!qm::xls::InGrid(Row, Column)) return -1;
    int32_t key = BlockKey(Row, Column);
    Block* b = FindBlock(key);
    int slot = Column & 63;
    if (!b || !(b->Mask & (uint64_t(1) << slot))) return -1;
    const size_t n = b->Size(), at = SlotPos(*b, slot);
    const uint32_t cell = b->Cells[at];
    std::memmove(b->Cells + at, b->Cells + at + 1, (n - 1 - at) * sizeof(uint32_t));
    b->Mask &= ~(uint64_t(1) << slot);
    if (n - 1 > 0 && (n - 1) % 4 == 0) {
        // Room given back; a refused shrink keeps the larger room, which is as good.
        if (auto* shrunk = static_cast<uint32_t*>(std::realloc(b->Cells, (n - 1) * sizeof(uint32_t))))
            b->Cells = shrunk;
    }
    if (b->Mask == 0) {
        FBlocks.erase(key);
        FCacheKey = -1;
        FCacheBlock = nullptr;
    }
    Shrink(Row, Column);
    return cell;
}

TXLSCellRef* TXLSCellHeap::GetCell(int32_t Row, int32_t Column) {
    CheckGrid(Row, Column);
    if (TXLSCellRef* c = FindCell(Row, Column)) return c;
    const uint32_t cell = FPool.Take();
    TXLSCellRef& c = FPool.At(cell);
    c.XF = GetPositionXF(Row, Column);
    if (c.XF > 0 && FXFs) FXFs->AddRef(c.XF);
    return Insert(Row, Column, cell);
}

TXLSCellRef* TXLSCellHeap::PutCell(int32_t Row, int32_t Column, TXLSCellRef Cell) {
    CheckGrid(Row, Column);
    DeleteCell(Row, Column);
    const uint32_t cell = FPool.Take();
    FPool.At(cell) = std::move(Cell);
    return Insert(Row, Column, cell);
}

std::optional<TXLSCellRef> TXLSCellHeap::DetachCell(int32_t Row, int32_t Column) {
    const int64_t cell = Remove(Row, Column);
    if (cell < 0) return std::nullopt;
    std::optional<TXLSCellRef> out(std::move(FPool.At(uint32_t(cell))));
    FPool.Give(uint32_t(cell));
    return out;
}

bool TXLSCellHeap::DeleteCell(int32_t Row, int32_t Column) {
    const int64_t cell = Remove(Row, Column);
    if (cell < 0) return false;
    ReleaseAll(FPool.At(uint32_t(cell)));
    FPool.Give(uint32_t(cell));
    return true;
}

void TXLSCellHeap::Clear() {
    int32_t row = -1;
    for (auto& [key, block] : FBlocks) {
        for (uint32_t c : block) ReleaseAll(FPool.At(c));
        int32_t r = key >> 8;
        if (r != row && FRows) {
            row = r;
            if (TXLSRowInfo* info = FRows->GetRow(r)) {
                info->FirstColumn = info->LastColumn = -1;
                if (RowCarriesNothing(*info, FRows->DefaultRow())) FRows->DeleteRow(r);
            }
        }
    }
    FBlocks.clear();
    FPool.Clear();
    FCacheKey = -1;
    FCacheBlock = nullptr;
    FCellCount = 0;
    FFirstRow = FLastRow = FFirstColumn = FLastColumn = 0;
}

void TXLSCellHeap::ReleaseContent(TXLSCellRef& Cell) {
    if (Cell.Kind == ckString) {
        if (Cell.SSTIndex > 0 && FStrings) FStrings->Release(Cell.SSTIndex);
        Cell.SSTIndex = -1;
        Cell.Kind = ckEmpty;
    }
    if (Cell.Formula || Cell.Kind == ckFormula) {
        Cell.Formula.reset();
        Cell.Kind = ckEmpty;
    }
}

void TXLSCellHeap::ReleaseAll(TXLSCellRef& Cell) {
    ReleaseContent(Cell);
    if (Cell.XF > 0 && FXFs) FXFs->ReleaseRef(Cell.XF);
    Cell.XF = 0;
}

void TXLSCellHeap::Widen(int32_t Row, int32_t Column) {
    if (FCellCount++ == 0) {
        FFirstRow = FLastRow = Row;
        FFirstColumn = FLastColumn = Column;
    } else {
        FFirstRow = std::min(FFirstRow, Row);
        FLastRow = std::max(FLastRow, Row);
        FFirstColumn = std::min(FFirstColumn, Column);
        FLastColumn = std::max(FLastColumn, Column);
    }
    if (FRows) {
        if (TXLSRowInfo* info = FRows->GetRowOrAdd(Row)) {
            if (info->FirstColumn < 0 || Column < info->FirstColumn) info->FirstColumn = Column;
            if (info->LastColumn < 0 || Column > info->LastColumn) info->LastColumn = Column;
        }
    }
}

void TXLSCellHeap::Shrink(int32_t Row, int32_t Column) {
    --FCellCount;
    TXLSCellRef* first = GetFirstCellInRow(Row);
    bool rowEmpty = first == nullptr;
    if (FRows) {
        if (TXLSRowInfo* info = FRows->GetRow(Row)) {
            if (rowEmpty) {
                info->FirstColumn = info->LastColumn = -1;
                if (RowCarriesNothing(*info, FRows->DefaultRow())) FRows->DeleteRow(Row);
            } else {
                info->FirstColumn = first->Column;
                info->LastColumn = GetLastCellInRow(Row)->Column;
            }
        }
    }
    if (FCellCount == 0) {
        FFirstRow = FLastRow = FFirstColumn = FLastColumn = 0;
        return;
    }
    if (rowEmpty) {
        if (Row == FFirstRow) FFirstRow = FBlocks.begin()->first >> 8;
        if (Row == FLastRow) FLastRow = FBlocks.rbegin()->first >> 8;
    }
    if (Column == FFirstColumn || Column == FLastColumn) {
        // Rescan the blocks; stop early once the old bound is met again.
        int32_t lo = INT32_MAX, hi = -1;
        const int32_t oldLo = FFirstColumn, oldHi = FLastColumn;
        for (auto& [key, b] : FBlocks) {
            int32_t base = (key & 255) << 6;
            lo = std::min(lo, base + __builtin_ctzll(b.Mask));
            hi = std::max(hi, base + 63 - __builtin_clzll(b.Mask));
            if (lo == oldLo && hi == oldHi) break;
        }
        FFirstColumn = lo;
        FLastColumn = hi;
    }
}

TXLSCellRef* TXLSCellHeap::GetFirstCellInRow(int32_t Row) const {
    if (Row < 0 || Row > qm::xls::MaxRow) return nullptr;
    auto it = FBlocks.lower_bound(Row << 8);
    if (it == FBlocks.end() || (it->first >> 8) != Row) return nullptr;
    return &FPool.At(it->second.Cells[0]);
}

TXLSCellRef* TXLSCellHeap::GetLastCellInRow(int32_t Row) const {
    if (Row < 0 || Row > qm::xls::MaxRow) return nullptr;
    auto it = FBlocks.lower_bound((Row + 1) << 8);
    if (it == FBlocks.begin()) return nullptr;
    --it;
    if ((it->first >> 8) != Row) return nullptr;
    return &FPool.At(it->second.Cells[it->second.Size() - 1]);
}

TXLSCellRef* TXLSCellHeap::GetNextCellInRow(const TXLSCellRef& Cell) const {
    int32_t key = BlockKey(Cell.Row, Cell.Column);
    Block* b = FindBlock(key);
    int slot = Cell.Column & 63;
    if (b) {
        uint64_t after = slot == 63 ? 0 : (b->Mask >> (slot + 1)) << (slot + 1);
        if (after) return &FPool.At(b->Cells[SlotPos(*b, __builtin_ctzll(after))]);
    }
    auto it = FBlocks.upper_bound(key);
    if (it == FBlocks.end() || (it->first >> 8) != Cell.Row) return nullptr;
    return &FPool.At(it->second.Cells[0]);
}

int32_t TXLSCellHeap::NextUsedRow(int32_t Row) const {
    if (Row < 0) Row = 0;
    if (Row > qm::xls::MaxRow) return -1;
    auto it = FBlocks.lower_bound(Row << 8);
    return it == FBlocks.end() ? -1 : it->first >> 8;
}

void TXLSCellHeap::MoveCell(int32_t SrcRow, int32_t SrcColumn, const TXLSFormulaShift& Shift, int32_t DstRow,
                            int32_t DstColumn, bool KeepFormat) {
    if (SrcRow == DstRow && SrcColumn == DstColumn) return;
    CheckGrid(SrcRow, SrcColumn);
    CheckGrid(DstRow, DstColumn);
    DeleteCell(DstRow, DstColumn);
    TXLSCellRef* cell = FindCell(SrcRow, SrcColumn);
    if (!cell) {
        if (KeepFormat) {
            int32_t xf = GetPositionXF(SrcRow, SrcColumn);
            if (xf != GetPositionXF(DstRow, DstColumn)) SetXF(*GetCell(DstRow, DstColumn), xf);
        }
        return;
    }
    if (KeepFormat && cell->XF == 0) SetXF(*cell, GetPositionXF(SrcRow, SrcColumn));
    if (cell->Formula && FormulaAdjuster) cell->Formula = FormulaAdjuster(cell->Formula, Shift);
    if (cell->Kind == ckEmpty && !cell->Merged && GetPositionXF(DstRow, DstColumn) == cell->XF) {
        DeleteCell(SrcRow, SrcColumn);
        return;
    }
    const uint32_t moved = uint32_t(Remove(SrcRow, SrcColumn));
    TXLSCellRef& m = FPool.At(moved);
    if (m.Merged) {
        // The whole area moves together: the master moves by the same distance.
        m.MasterRow += DstRow - SrcRow;
        m.MasterColumn = static_cast<int16_t>(m.MasterColumn + DstColumn - SrcColumn);
    }
    Insert(DstRow, DstColumn, moved);
}

int32_t TXLSCellHeap::GetPositionXF(int32_t Row, int32_t Column) const {
    if (FRows) {
        int32_t xf = FRows->GetRowXF(Row);
        if (xf > 0) return xf;
    }
    return FColumns ? FColumns->GetColumnXF(Column) : 0;
}

void TXLSCellHeap::SetXF(TXLSCellRef& Cell, int32_t XF) {
    if (Cell.XF == XF) return;
    if (FXFs) {
        if (XF > 0) FXFs->AddRef(XF);
        if (Cell.XF > 0) FXFs->ReleaseRef(Cell.XF);
    }
    Cell.XF = XF;
}

int TXLSCellHeap::SetValue(TXLSCellRef& Cell, const TXLSVariant& Value) {
    if (Cell.IsMergedSlave()) return 0;
    if (std::holds_alternative<std::string>(Value) && !FStrings) return 0;
    if (const TXLSError* e = std::get_if<TXLSError>(&Value); e && !IsCellErrorCode(e->Code)) return 0;
    ReleaseContent(Cell);
    int result = 1;
    switch (Value.index()) {
    case 0: // empty
        Cell.Kind = ckEmpty;
        Cell.Number = 0;
        break;
    case 1:
        Cell.Kind = ckNumber;
        Cell.Number = std::get<double>(Value);
        break;
    case 2: {
        std::string_view text = std::get<std::string>(Value);
        Cell.Number = 0;
        if (text.size() > 1 && text.front() == '=' && FormulaCompiler) {
            // A text that compiles as a formula becomes one; any other stays text, "=" included.
            if (auto f = FormulaCompiler(Cell.Row, Cell.Column, text.substr(1))) {
                Cell.Kind = ckFormula;
                Cell.Formula = std::move(f);
                break;
            }
        }
        if (!text.empty() && text.front() == '\'') text.remove_prefix(1);
        if (text.empty()) {
            Cell.Kind = ckEmpty;
            break;
        }
        std::string cut;
        if (text.size() > XLSMaxTextLength && qm::Utf16Length(text) > XLSMaxTextLength) {
            // The one place the cell text limit applies: cut, never split a character, and say so.
            std::u16string u = qm::Utf8ToUtf16(text);
            size_t n = XLSMaxTextLength;
            if (u[n - 1] >= 0xD800 && u[n - 1] <= 0xDBFF) --n;
            u.resize(n);
            cut = qm::Utf16ToUtf8(u);
            text = cut;
            result = XLSTextCut;
        }
        Cell.SSTIndex = FStrings->AddString(text);
        Cell.Kind = ckString;
        if (text.find('\n') != std::string_view::npos && OnWrapText) OnWrapText(Cell.Row, Cell.Column);
        break;
    }
    case 3:
        Cell.Kind = ckBoolean;
        Cell.Number = std::get<bool>(Value) ? 1 : 0;
        break;
    case 4:
        Cell.Kind = ckDate;
        Cell.Number = DateToSerial(std::get<TXLSDate>(Value).Value);
        break;
    case 5:
        Cell.Kind = ckError;
        Cell.Number = std::get<TXLSError>(Value).Code;
        break;
    default: break;
    }
    return result;
}

TXLSVariant TXLSCellHeap::GetValue(const TXLSCellRef& Cell) const {
    if (Cell.IsMergedSlave()) return {};
    switch (Cell.Kind) {
    case ckString:
        if (FStrings && Cell.SSTIndex > 0) return FStrings->GetString(Cell.SSTIndex);
        return {};
    case ckNumber: return Cell.Number;
    case ckDate: return TXLSDate{SerialToDate(Cell.Number)};
    case ckBoolean: return Cell.Number != 0;
    case ckError: return TXLSError{static_cast<uint8_t>(Cell.Number)};
    case ckFormula: {
        TXLSVariant v;
        if (FormulaEvaluator && FormulaEvaluator(Cell, v) == 1) return v;
        return {};
    }
    default: return {};
    }
}

int TXLSCellHeap::SetCellValue(int32_t Row, int32_t Column, const TXLSVariant& Value) {
    return SetValue(*GetCell(Row, Column), Value);
}

TXLSVariant TXLSCellHeap::GetCellValue(int32_t Row, int32_t Column) const {
    const TXLSCellRef* c = FindCell(Row, Column);
    return c ? GetValue(*c) : TXLSVariant{};
}

namespace {
std::string_view FormulaBody(std::string_view f) {
    while (!f.empty() && (f.front() == ' ' || f.front() == '\t')) f.remove_prefix(1);
    if (!f.empty() && f.front() == '=') f.remove_prefix(1);
    return f;
}
} // namespace

int TXLSCellHeap::SetFormula(TXLSCellRef& Cell, std::string_view Formula, std::string* Error) {
    if (!FormulaCompiler) {
        if (Error) *Error = XLSFormulaUnsupportedMessage;
        return XLSErrFormulaUnsupported;
    }
    if (Cell.IsMergedSlave()) return 0;
    auto f = FormulaCompiler(Cell.Row, Cell.Column, FormulaBody(Formula));
    if (!f) {
        if (Error) *Error = "公式有误：" + std::string(Formula);
        return XLSErrFormulaSyntax;
    }
    PutFormula(Cell, std::move(f));
    return 1;
}

int TXLSCellHeap::SetCellFormula(int32_t Row, int32_t Column, std::string_view Formula, std::string* Error) {
    if (!FormulaCompiler) {
        if (Error) *Error = XLSFormulaUnsupportedMessage;
        return XLSErrFormulaUnsupported;
    }
    auto f = FormulaCompiler(Row, Column, FormulaBody(Formula));
    if (!f) {
        if (Error) *Error = "公式有误：" + std::string(Formula);
        return XLSErrFormulaSyntax;
    }
    TXLSCellRef* c = GetCell(Row, Column);
    if (c->IsMergedSlave()) return 0;
    PutFormula(*c, std::move(f));
    return 1;
}

void TXLSCellHeap::PutFormula(TXLSCellRef& Cell, std::shared_ptr<TXLSCompiledFormula> Formula) {
    ReleaseContent(Cell);
    Cell.Kind = ckFormula;
    Cell.Number = 0;
    Cell.Formula = std::move(Formula);
}

TXLSVariant TXLSCellHeap::GetFormula(const TXLSCellRef& Cell) const {
    if (Cell.HasFormula()) {
        std::string text = FormulaText ? FormulaText(Cell) : std::string();
        if (text.empty()) return std::string();
        if (text.front() == '{') return text; // an array formula: "{=...}"
        return "=" + text;
    }
    return GetValue(Cell);
}
