/*
 * Stores a sheet's cells sparsely and sets and reads their values, keeping string-table and format
 * reference counts and the row records' column spans in step. A cell is a TXLSCellRef in a chunked
 * Pool, named by a 32-bit index. Each row keeps a sorted array of Blocks, one per 64 columns; a
 * Block's Mask marks its occupied columns, and it holds the indexes either as a run from First
 * (Room 0) or as an arena-allocated list. Rows live in pages taken from a page pool. Every
 * insertion ends in Widen and every removal in Shrink, which keep the cell count, the sheet bounds
 * and the row spans current.
 */
#include "spreadsheet/model/XLSCellHeap.h"
#include "spreadsheet/model/XLSStrings.h"

#include "spreadsheet/model/XLSBigMemory.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSReadBudget.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSStringTable.h"
#include "spreadsheet/model/XLSStyles.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include <sys/mman.h>

// Given through Error by SetFormula and SetCellFormula when no formula compiler is set.
const char* const XLSFormulaUnsupportedMessage = "不支持写入公式：公式计算功能尚未提供";

namespace {
// Throws std::out_of_range for any position InGrid rejects; the creating and moving methods call
// it, while lookups return null or -1 instead.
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

// Reuses the most recently freed index first; otherwise hands out the next slot of the last chunk,
// adding a chunk when it is full. The index holds the chunk number above ChunkBits and the slot
// below it.
uint32_t TXLSCellHeap::Pool::Take() {
    if (!Free.empty()) {
        const uint32_t c = Free.back();
        Free.pop_back();
        return c;
    }
    // Clear leaves LastUsed at ChunkSize, so the first Take after it also makes a chunk.
    if (LastUsed == ChunkSize) {
        Chunks.push_back(NewChunk());
        LastUsed = 0;
    }
    return static_cast<uint32_t>((Chunks.size() - 1) << ChunkBits) | LastUsed++;
}

// Cells are default-constructed in place in raw memory from Memory; Clear destroys them with
// destroy_n before that memory is dropped.
TXLSCellRef* TXLSCellHeap::Pool::NewChunk() {
    void* p = Memory.Take(ChunkSize * sizeof(TXLSCellRef));
    auto* cells = static_cast<TXLSCellRef*>(p);
    std::uninitialized_default_construct_n(cells, ChunkSize);
    return cells;
}

// The slot is reset to a default cell before reuse, dropping whatever it still held; callers move
// out or release its content first.
void TXLSCellHeap::Pool::Give(uint32_t Cell) {
    At(Cell) = TXLSCellRef();
    Free.push_back(Cell);
}

// Destroys the cells of every chunk before Memory frees their storage; indexes handed out earlier
// are invalid afterwards.
void TXLSCellHeap::Pool::Clear() {
    for (TXLSCellRef* c : Chunks) std::destroy_n(c, ChunkSize);
    Chunks.clear();
    Memory.Clear();
    Free.clear();
    LastUsed = ChunkSize;
}

// Rounds the request up to its size class c, whose blocks are 16 << c bytes, and serves it from
// that class's free list or else from the current slab. A freed block's first pointer-sized bytes
// hold the next free block of its class.
void* TXLSCellHeap::Arena::Take(size_t Bytes) {
    const int c = ClassOf(Bytes);
    if (void* p = Free[c]) {
        Free[c] = *static_cast<void**>(p);
        return p;
    }
    const size_t size = size_t(16) << c;
    // What is left of a slab too small for this request stays unused once a new slab replaces it.
    if (Left < size) {
        // Slabs double with what was carved so far: a small sheet keeps a small store.
        size_t slab = size_t(16) << 10;
        while (slab < Carved && slab < MaxSlab) slab *= 2;
        // Past an eighth of a huge page carved, whole huge slabs: a big sheet then faults once
        // per 2 MB instead of once per 4 KB on its way up.
        if (slab > MaxSlab / 8) slab = MaxSlab;
        // Example: with 100 KB carved the loop goes 16, 32, 64, 128 KB and stops, unless 128 KB is
        // past an eighth of MaxSlab. A full-size slab is aligned to its own size for the huge-page
        // advice.
        void* m = slab == MaxSlab ? std::aligned_alloc(MaxSlab, MaxSlab) : std::malloc(slab);
        if (!m) throw std::bad_alloc();
        // Slabs are freed only by Clear; memory given back goes to the free lists, not to the
        // system.
        Memory.push_back(m);
        // Huge pages once the sheet has filled a slab of this size: the one partly used huge slab
        // then costs at most as much as what is in use.
        if (slab == MaxSlab) qm::xls::AdviseHugePages(m, slab);
        Next = static_cast<char*>(m);
        Left = slab;
    }
    void* p = Next;
    Next += size;
    Left -= size;
    Carved += size;
    return p;
}

// Bytes must be the size asked of Take, so ClassOf picks the same class; null is ignored, so an
// absent list or block array can be given back unchecked.
void TXLSCellHeap::Arena::Give(void* P, size_t Bytes) {
    if (!P) return;
    const int c = ClassOf(Bytes);
    *static_cast<void**>(P) = Free[c];
    Free[c] = P;
}

// Frees every slab at once; every pointer handed out before becomes invalid, and the free lists
// are emptied so none is served again.
void TXLSCellHeap::Arena::Clear() {
    for (void* m : Memory) std::free(m);
    Memory.clear();
    for (void*& f : Free) f = nullptr;
    Next = nullptr;
    Left = Carved = 0;
}

// The four objects are borrowed, not owned, and any may be null: each use checks its pointer, and
// with no string table no text is stored.
TXLSCellHeap::TXLSCellHeap(TXLSStringTable* Strings, TXLSStyleXFs* XFs, TXLSRowInfoList* Rows,
                           TXLSColumnInfoList* Columns)
    : FStrings(Strings), FXFs(XFs), FRows(Rows), FColumns(Columns) {}

// Only when FReleaseOnDestroy is set are the string and format references of the remaining cells
// given back.
TXLSCellHeap::~TXLSCellHeap() {
    if (FReleaseOnDestroy) ForEach([this](TXLSCellRef& c) { ReleaseAll(c); });
}

// A row whose slot holds no block counts as absent, so a non-null result always has at least one
// block.
TXLSCellHeap::RowSlot* TXLSCellHeap::RowAt(int32_t Row) const {
    const size_t p = static_cast<size_t>(Row) >> PageBits;
    if (Row < 0 || p >= FPages.size() || !FPages[p]) return nullptr;
    RowSlot* r = &FPages[p]->Rows[Row & (PageRows - 1)];
    return r->Count ? r : nullptr;
}

// Returns the first block whose key is not below Key, or Count if none, which is where a block
// with that key belongs.
uint32_t TXLSCellHeap::BlockIndex(const RowSlot& R, uint16_t Key) {
    // Most rows have one block or a few.
    uint32_t i = 0;
    while (i < R.Count && R.Blocks[i].Key < Key) ++i;
    return i;
}

TXLSCellHeap::Block* TXLSCellHeap::FindBlock(int32_t Row, int32_t Column) const {
    RowSlot* r = RowAt(Row);
    if (!r) return nullptr;
    // Key is the column divided by 64: column 130 lies in block 2, at slot 2.
    const auto key = static_cast<uint16_t>(Column >> 6);
    const uint32_t i = BlockIndex(*r, key);
    return i < r->Count && r->Blocks[i].Key == key ? &r->Blocks[i] : nullptr;
}

TXLSCellRef* TXLSCellHeap::FindCell(int32_t Row, int32_t Column) const {
    if (!qm::xls::InGrid(Row, Column)) return nullptr;
    Block* b = FindBlock(Row, Column);
    int slot = Column & 63;
    // Null when the slot's bit is clear; chunks never move, so the pointer stays usable while the
    // cell is stored.
    if (!b || !(b->Mask & (uint64_t(1) << slot))) return nullptr;
    return &FPool.At(b->At(SlotPos(*b, slot)));
}

// Makes sure B's list has room for Need indexes, doubling from 4 or from its present room: Need 5
// on a run block gives room 8. A run block is spelled out as First, First + 1 and so on; an old
// list is copied and its memory returned to the arena.
void TXLSCellHeap::ListCells(Block& B, size_t Need) {
    const size_t n = B.Size();
    uint16_t room = B.Room ? B.Room : 4;
    while (room < Need) room = uint16_t(room * 2);
    if (room == B.Room) return;
    auto* list = static_cast<uint32_t*>(FArena.Take(room * sizeof(uint32_t)));
    if (B.Room) {
        if (n) std::memcpy(list, B.Cells, n * sizeof(uint32_t));
        FArena.Give(B.Cells, B.Room * sizeof(uint32_t));
    } else {
        for (size_t i = 0; i < n; ++i) list[i] = B.First + static_cast<uint32_t>(i);
    }
    B.Cells = list;
    B.Room = room;
}

// Links pool index Cell at (Row, Column), making page, row and block as needed; the position must
// not already hold a cell, which each caller makes sure of first.
TXLSCellRef* TXLSCellHeap::Insert(int32_t Row, int32_t Column, uint32_t Cell) {
    const size_t p = static_cast<size_t>(Row) >> PageBits;
    if (p >= FPages.size()) FPages.resize(p + 1);
    if (!FPages[p]) FPages[p] = FPagePool.New();
    Page& page = *FPages[p];
    RowSlot& r = page.Rows[Row & (PageRows - 1)];
    const auto key = static_cast<uint16_t>(Column >> 6);
    // A row filled left to right adds to its last block or after it.
    const uint16_t lastKey = r.Count ? r.Blocks[r.Count - 1].Key : 0;
    // Appending past the last block or into it skips the scan; only an insert left of the last
    // block searches.
    const uint32_t bi = r.Count == 0 || lastKey < key ? r.Count : lastKey == key ? r.Count - 1 : BlockIndex(r, key);
    if (bi == r.Count || r.Blocks[bi].Key != key) {
        // The block array doubles from 1, and the old one goes back to the arena.
        if (r.Count == r.Room) {
            const uint16_t room = r.Room ? uint16_t(r.Room * 2) : uint16_t(1);
            auto* grown = static_cast<Block*>(FArena.Take(room * sizeof(Block)));
            if (r.Count) std::memcpy(static_cast<void*>(grown), r.Blocks, r.Count * sizeof(Block));
            FArena.Give(r.Blocks, r.Room * sizeof(Block));
            r.Blocks = grown;
            r.Room = room;
        }
        std::memmove(static_cast<void*>(r.Blocks + bi + 1), r.Blocks + bi, (r.Count - bi) * sizeof(Block));
        r.Blocks[bi] = Block();
        r.Blocks[bi].Key = key;
        // Page Used counts the page's rows that hold blocks; Remove gives the page back when it
        // falls to zero.
        if (r.Count++ == 0) ++page.Used;
    }
    Block* b = &r.Blocks[bi];
    const size_t n = b->Size();
    int slot = Column & 63;
    // With no mask bit at or above the slot the new cell goes last; otherwise SlotPos gives its
    // place among the occupied slots.
    const size_t at = (b->Mask >> slot) == 0 ? n : SlotPos(*b, slot);
    TXLSCellRef& cell = FPool.At(Cell);
    cell.Row = Row;
    cell.Column = Column;
    // A block stays a run only while cells arrive left to right with consecutive pool indexes:
    // indexes 10, 11, 12 for columns 0 to 2 keep First 10, while a fourth cell with index 20 turns
    // the block into the list 10, 11, 12, 20 with room 4.
    if (b->Room == 0 && (n == 0 || (at == n && Cell == b->First + n))) {
        // The numbers still run on: nothing to list.
        if (n == 0) b->First = Cell;
    } else {
        // Doubled from 4: a row filled cell by cell grows its list a few times, not once per cell.
        if (b->Room == 0 || n == b->Room) ListCells(*b, n + 1);
        if (at < n) std::memmove(b->Cells + at + 1, b->Cells + at, (n - at) * sizeof(uint32_t));
        b->Cells[at] = Cell;
    }
    // The mask bit is set only after the list is updated, since n and at above were worked out
    // without this cell.
    b->Mask |= uint64_t(1) << slot;
    Widen(Row, Column);
    return &cell;
}

// Unlinks the cell at (Row, Column) and returns its pool index, or -1 when there is none; the cell
// stays in the pool for the caller to move, release or reuse.
int64_t TXLSCellHeap::Remove(int32_t Row, int32_t Column) {
    if (!qm::xls::InGrid(Row, Column)) return -1;
    RowSlot* r = RowAt(Row);
    if (!r) return -1;
    const auto key = static_cast<uint16_t>(Column >> 6);
    const uint32_t bi = BlockIndex(*r, key);
    if (bi == r->Count || r->Blocks[bi].Key != key) return -1;
    Block* b = &r->Blocks[bi];
    int slot = Column & 63;
    if (!(b->Mask & (uint64_t(1) << slot))) return -1;
    const size_t n = b->Size(), at = SlotPos(*b, slot);
    const uint32_t cell = b->At(at);
    // In a run, dropping the first cell moves First on and dropping the last needs only the mask
    // bit; only a cell from the middle turns the run into a list.
    if (b->Room == 0 && at == 0) {
        ++b->First; // the rest still run on
    } else if (b->Room != 0 || at + 1 < n) {
        if (b->Room == 0) ListCells(*b, n);
        std::memmove(b->Cells + at, b->Cells + at + 1, (n - 1 - at) * sizeof(uint32_t));
    }
    b->Mask &= ~(uint64_t(1) << slot);
    // An emptied block is cut from the row, an emptied row gives its block array back, and an
    // emptied page goes back to the page pool, so no empty row or block is ever left.
    if (b->Mask == 0) {
        if (b->Room) FArena.Give(b->Cells, b->Room * sizeof(uint32_t));
        std::memmove(static_cast<void*>(r->Blocks + bi), r->Blocks + bi + 1, (r->Count - bi - 1) * sizeof(Block));
        if (--r->Count == 0) {
            FArena.Give(r->Blocks, r->Room * sizeof(Block));
            r->Blocks = nullptr;
            r->Room = 0;
            const size_t p = static_cast<size_t>(Row) >> PageBits;
            if (--FPages[p]->Used == 0) {
                FPagePool.Give(FPages[p]);
                FPages[p] = nullptr;
            }
        }
    } else if (b->Room > 4 && n - 1 <= b->Room / 4u) {
        // Room given back once a list is three quarters empty.
        const auto room = uint16_t(b->Room / 2);
        // Example: room 16 with 4 cells left becomes room 8; this never takes a list below room 4,
        // nor back into a run.
        auto* shrunk = static_cast<uint32_t*>(FArena.Take(room * sizeof(uint32_t)));
        std::memcpy(shrunk, b->Cells, (n - 1) * sizeof(uint32_t));
        FArena.Give(b->Cells, b->Room * sizeof(uint32_t));
        b->Cells = shrunk;
        b->Room = room;
    }
    Shrink(Row, Column);
    return cell;
}

// Returns the existing cell or creates one carrying the position's format, taking a reference on
// it. A new cell is counted and widens the bounds even if nothing is ever written to it.
TXLSCellRef* TXLSCellHeap::GetCell(int32_t Row, int32_t Column) {
    CheckGrid(Row, Column);
    if (TXLSCellRef* c = FindCell(Row, Column)) return c;
    const uint32_t cell = FPool.Take();
    TXLSCellRef& c = FPool.At(cell);
    c.XF = GetPositionXF(Row, Column);
    if (c.XF > 0 && FXFs) FXFs->AddRef(c.XF);
    return Insert(Row, Column, cell);
}

// Creates a cell with format XF, or returns null when the position is taken. A cell right of the
// row's last cell goes straight into the last block when that block can take it without
// reordering.
TXLSCellRef* TXLSCellHeap::AddCell(int32_t Row, int32_t Column, int32_t XF) {
    CheckGrid(Row, Column);
    const size_t p = static_cast<size_t>(Row) >> PageBits;
    RowSlot* r = p < FPages.size() && FPages[p] ? &FPages[p]->Rows[Row & (PageRows - 1)] : nullptr;
    const auto key = static_cast<uint16_t>(Column >> 6);
    const int slot = Column & 63;
    Block* last = r && r->Count ? &r->Blocks[r->Count - 1] : nullptr;
    // Right of the row's last cell: nothing is there, and the last block may take it as it is.
    const bool after = !last || last->Key < key || (last->Key == key && (last->Mask >> slot) == 0);
    if (!after && FindCell(Row, Column)) return nullptr;
    const uint32_t cell = FPool.Take();
    TXLSCellRef& c = FPool.At(cell);
    c.XF = XF;
    if (XF > 0 && FXFs) FXFs->AddRef(XF);
    if (!last || last->Key != key || !after) return Insert(Row, Column, cell);
    const size_t n = last->Size();
    // A run block takes the cell only if its index continues the run, a list only if it has spare
    // room; otherwise Insert converts or grows it.
    if (last->Room == 0 ? cell != last->First + n : n == last->Room) return Insert(Row, Column, cell);
    c.Row = Row;
    c.Column = Column;
    // In run form the index is implied by First, so only the mask changes.
    if (last->Room) last->Cells[n] = cell;
    last->Mask |= uint64_t(1) << slot;
    Widen(Row, Column);
    return &c;
}

// Replaces any cell at the position, releasing its content and format, then stores Cell as it is:
// no reference is added for its format or string, so they pass to the heap with it.
TXLSCellRef* TXLSCellHeap::PutCell(int32_t Row, int32_t Column, TXLSCellRef Cell) {
    CheckGrid(Row, Column);
    DeleteCell(Row, Column);
    const uint32_t cell = FPool.Take();
    FPool.At(cell) = std::move(Cell);
    return Insert(Row, Column, cell);
}

// Takes the cell out without releasing its string, formula or format, which pass to the caller;
// the move comes before Give, which resets the slot.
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

// Releases every cell's references row by row, clears each row record's column span and drops
// records that carry nothing else, then frees all storage at once.
void TXLSCellHeap::Clear() {
    for (int32_t r = NextUsedRow(0); r >= 0; r = r < qm::xls::MaxRow ? NextUsedRow(r + 1) : -1) {
        const RowSlot* slot = RowAt(r);
        for (uint32_t b = 0; b < slot->Count; ++b)
            for (size_t i = 0, n = slot->Blocks[b].Size(); i < n; ++i) ReleaseAll(FPool.At(slot->Blocks[b].At(i)));
        if (FRows) {
            if (TXLSRowInfo* info = FRows->GetRow(r)) {
                info->FirstColumn = info->LastColumn = -1;
                if (RowCarriesNothing(*info, FRows->DefaultRow())) FRows->DeleteRow(r);
            }
        }
    }
    FPages.clear();
    FMerges.Clear();
    FPagePool.Clear();
    FArena.Clear();
    FPool.Clear();
    FCellCount = 0;
    FFirstRow = FLastRow = FFirstColumn = FLastColumn = 0;
}

// Gives back a string's table reference and drops a formula, leaving the cell empty; the format
// and Number are kept, so a new value keeps the cell's format.
void TXLSCellHeap::ReleaseContent(TXLSCellRef& Cell) {
    if (Cell.Kind == ckString) {
        if (Cell.SSTIndex > 0 && FStrings) FStrings->Release(Cell.SSTIndex);
        Cell.SSTIndex = -1;
        Cell.Kind = ckEmpty;
    }
    // The pointer is checked as well as the kind, so a formula left on a cell of another kind is
    // dropped too.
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

// Each call charges the read budget one cell, counts it and widens the sheet bounds and the row
// record's span to its position; the first cell sets the bounds outright.
void TXLSCellHeap::Widen(int32_t Row, int32_t Column) {
    qm::xls::XLSReadAccount::Spend(qm::xls::XLSReadAccount::kCellCost, qm::xls::XLSReadKind::Cell);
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
        // A row is filled cell after cell: its record is looked up once.
        if (Row != FSpanRow || FRows->Deletions() != FSpanDeletions) {
            FSpanInfo = FRows->GetRowOrAdd(Row);
            FSpanRow = Row;
            FSpanDeletions = FRows->Deletions();
        }
        if (TXLSRowInfo* info = FSpanInfo) {
            if (info->FirstColumn < 0 || Column < info->FirstColumn) info->FirstColumn = Column;
            if (info->LastColumn < 0 || Column > info->LastColumn) info->LastColumn = Column;
        }
    }
}

// Undoes Widen after a removal: the row span is taken again from the row's first and last cells,
// or cleared once the row is empty. Row bounds move only if the emptied row was at an edge, and
// column bounds are rescanned only when the removed column was one.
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
        // Cells remain, so another used row exists on the side being searched.
        if (Row == FFirstRow) FFirstRow = NextUsedRow(Row);
        if (Row == FLastRow) FLastRow = PrevUsedRow(Row);
    }
    if (Column == FFirstColumn || Column == FLastColumn) {
        // Rescan the rows' first and last blocks; stop early once the old bounds are met again.
        int32_t lo = INT32_MAX, hi = -1;
        const int32_t oldLo = FFirstColumn, oldHi = FLastColumn;
        for (const auto& page : FPages) {
            if (!page) continue;
            for (const RowSlot& r : page->Rows) {
                if (!r.Count) continue;
                const Block& first = r.Blocks[0];
                const Block& last = r.Blocks[r.Count - 1];
                // A row's leftmost column is its first block's lowest mask bit: key 2 with lowest
                // bit 5 gives 2 * 64 + 5 = 133; the rightmost is its last block's highest bit.
                lo = std::min(lo, (int32_t(first.Key) << 6) + __builtin_ctzll(first.Mask));
                hi = std::max(hi, (int32_t(last.Key) << 6) + 63 - __builtin_clzll(last.Mask));
            }
            // If cells still sit at both old bounds, they cannot have changed and the remaining
            // pages are skipped; this is checked once per page.
            if (lo == oldLo && hi == oldHi) break;
        }
        FFirstColumn = lo;
        FLastColumn = hi;
    }
}

TXLSCellRef* TXLSCellHeap::GetFirstCellInRow(int32_t Row) const {
    const RowSlot* r = RowAt(Row);
    // Blocks are never empty and RowAt returns only rows with blocks, so element 0 of block 0
    // exists.
    return r ? &FPool.At(r->Blocks[0].At(0)) : nullptr;
}

TXLSCellRef* TXLSCellHeap::GetLastCellInRow(int32_t Row) const {
    const RowSlot* r = RowAt(Row);
    if (!r) return nullptr;
    const Block& b = r->Blocks[r->Count - 1];
    return &FPool.At(b.At(b.Size() - 1));
}

// Finds the cell after Cell's column in its row, whether or not Cell is stored: first among later
// slots of the same block, else the first cell of the next block; null at the row's end.
TXLSCellRef* TXLSCellHeap::GetNextCellInRow(const TXLSCellRef& Cell) const {
    const RowSlot* r = RowAt(Cell.Row);
    if (!r || Cell.Column < 0) return nullptr;
    const auto key = static_cast<uint16_t>(Cell.Column >> 6);
    uint32_t bi = BlockIndex(*r, key);
    if (bi < r->Count && r->Blocks[bi].Key == key) {
        const Block& b = r->Blocks[bi];
        const int slot = Cell.Column & 63;
        // Clears the bits up to and including the slot; slot 63 is handled apart because shifting
        // by 64 is undefined. Example: slot 3 and mask 101001 binary leave 100000, so the next
        // cell is at slot 5.
        const uint64_t after = slot == 63 ? 0 : (b.Mask >> (slot + 1)) << (slot + 1);
        if (after) return &FPool.At(b.At(SlotPos(b, __builtin_ctzll(after))));
        ++bi;
    }
    // With no block for the key, bi already points at the first later block.
    return bi < r->Count ? &FPool.At(r->Blocks[bi].At(0)) : nullptr;
}

// Returns the first row at or after Row holding a cell, or -1; only the first page is entered part
// way through.
int32_t TXLSCellHeap::NextUsedRow(int32_t Row) const {
    if (Row < 0) Row = 0;
    if (Row > qm::xls::MaxRow) return -1;
    for (size_t p = size_t(Row) >> PageBits; p < FPages.size(); ++p) {
        const Page* page = FPages[p];
        if (!page || page->Used == 0) continue;
        const int32_t base = int32_t(p) << PageBits;
        for (int32_t i = std::max(0, Row - base); i < PageRows; ++i)
            if (page->Rows[i].Count) return base + i;
    }
    return -1;
}

int32_t TXLSCellHeap::PrevUsedRow(int32_t Row) const {
    if (Row < 0 || FPages.empty()) return -1;
    // Starts at Row's page, or the last page when Row lies beyond the table, and counts down; p--
    // > 0 lets an unsigned index reach page 0.
    for (size_t p = std::min(size_t(Row) >> PageBits, FPages.size() - 1) + 1; p-- > 0;) {
        const Page* page = FPages[p];
        if (!page || page->Used == 0) continue;
        const int32_t base = int32_t(p) << PageBits;
        for (int32_t i = std::min(PageRows - 1, Row - base); i >= 0; --i)
            if (page->Rows[i].Count) return base + i;
    }
    return -1;
}

// Moves the source cell onto the destination, replacing what was there, with Shift applied to its
// formula; KeepFormat makes the source's row or column format travel with it.
void TXLSCellHeap::MoveCell(int32_t SrcRow, int32_t SrcColumn, const XLSFormulaShift& Shift, int32_t DstRow,
                            int32_t DstColumn, bool KeepFormat) {
    if (SrcRow == DstRow && SrcColumn == DstColumn) return;
    CheckGrid(SrcRow, SrcColumn);
    CheckGrid(DstRow, DstColumn);
    DeleteCell(DstRow, DstColumn);
    TXLSCellRef* cell = FindCell(SrcRow, SrcColumn);
    if (!cell) {
        // No source cell: with KeepFormat the destination gets a cell carrying the source's
        // position format, unless its own position format already matches.
        if (KeepFormat) {
            int32_t xf = GetPositionXF(SrcRow, SrcColumn);
            if (xf != GetPositionXF(DstRow, DstColumn)) SetXF(*GetCell(DstRow, DstColumn), xf);
        }
        return;
    }
    // A cell with format 0 shows its row or column format; it is made explicit so it survives the
    // move.
    if (KeepFormat && cell->XF == 0) SetXF(*cell, GetPositionXF(SrcRow, SrcColumn));
    if (cell->Formula && FormulaAdjuster) cell->Formula = FormulaAdjuster(cell->Formula, Shift);
    // An empty cell outside any merge whose format equals the destination's position format would
    // add nothing there, so it is just deleted.
    if (cell->Kind == ckEmpty && !FMerges.InArea(SrcRow, SrcColumn) && GetPositionXF(DstRow, DstColumn) == cell->XF) {
        DeleteCell(SrcRow, SrcColumn);
        return;
    }
    // The same pool entry is relinked, so its references move unchanged; Remove and Insert update
    // the bounds on both sides.
    const uint32_t moved = uint32_t(Remove(SrcRow, SrcColumn));
    Insert(DstRow, DstColumn, moved);
}

// A positive row format wins; otherwise the column's, or 0 without a column list.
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

// Returns 1, XLSTextCut when text was shortened, or 0 when nothing was written: a covered cell,
// text with no string table, or an error code IsCellErrorCode rejects. The old string or formula
// is released first; the format stays.
int TXLSCellHeap::SetValue(TXLSCellRef& Cell, const XLSVariant& Value) {
    if (IsCovered(Cell)) return 0;
    if (std::holds_alternative<std::string>(Value) && !FStrings) return 0;
    if (const XLSError* e = std::get_if<XLSError>(&Value); e && !IsCellErrorCode(e->Code)) return 0;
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
        // A formula compiled here gets the cell's own row and column.
        if (text.size() > 1 && text.front() == '=' && FormulaCompiler) {
            // A text that compiles as a formula becomes one; any other stays text, "=" included.
            if (auto f = FormulaCompiler(Cell.Row, Cell.Column, text.substr(1))) {
                Cell.Kind = ckFormula;
                Cell.Formula = std::move(f);
                break;
            }
        }
        // One leading apostrophe is dropped, so "'=1" stores "=1" and "'" alone leaves the cell
        // empty.
        if (!text.empty() && text.front() == '\'') text.remove_prefix(1);
        if (text.empty()) {
            Cell.Kind = ckEmpty;
            break;
        }
        std::string cut;
        // UTF-8 never has fewer bytes than UTF-16 code units, so the byte check lets short texts
        // skip the conversion.
        if (text.size() > XLSMaxTextLength && qm::Utf16Length(text) > XLSMaxTextLength) {
            // The one place the cell text limit applies: cut, never split a character, and say so.
            std::u16string u = qm::Utf8ToUtf16(text);
            size_t n = XLSMaxTextLength;
            // A high surrogate at the last kept place would lose its partner, so one unit fewer is
            // kept.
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
        Cell.Number = DateToSerial(std::get<XLSDate>(Value).Value, IsDate1904 && IsDate1904());
        break;
    case 5:
        Cell.Kind = ckError;
        Cell.Number = std::get<XLSError>(Value).Code;
        break;
    default: break;
    }
    return result;
}

// Covered cells, and strings without a table or index, read as empty; formulas read as the
// evaluator's result.
XLSVariant TXLSCellHeap::GetValue(const TXLSCellRef& Cell) const {
    if (IsCovered(Cell)) return {};
    switch (Cell.Kind) {
    case ckString:
        if (FStrings && Cell.SSTIndex > 0) return std::string(FStrings->GetString(Cell.SSTIndex));
        return {};
    case ckNumber: return Cell.Number;
    case ckDate: return XLSDate{SerialToDate(Cell.Number, IsDate1904 && IsDate1904())};
    case ckBoolean: return Cell.Number != 0;
    case ckError: return XLSError{static_cast<uint8_t>(Cell.Number)};
    case ckFormula: {
        XLSVariant v;
        GetFormulaResult(Cell, v);
        return v;
    }
    default: return {};
    }
}

// Creates the cell if missing, even for an empty Value, and throws outside the grid.
int TXLSCellHeap::SetCellValue(int32_t Row, int32_t Column, const XLSVariant& Value) {
    return SetValue(*GetCell(Row, Column), Value);
}

int TXLSCellHeap::GetFormulaResult(const TXLSCellRef& Cell, XLSVariant& Value) const {
    // Value is emptied first, so it is empty on the -1 path.
    Value = {};
    if (Cell.Kind != ckFormula || !FormulaEvaluator) return -1;
    return FormulaEvaluator(Cell, Value);
}

XLSVariant TXLSCellHeap::GetCellValue(int32_t Row, int32_t Column) const {
    const TXLSCellRef* c = FindCell(Row, Column);
    return c ? GetValue(*c) : XLSVariant{};
}

namespace {
// Skips leading spaces and tabs and one '=': "  =A1+1" becomes "A1+1".
std::string_view FormulaBody(std::string_view f) {
    while (!f.empty() && (f.front() == ' ' || f.front() == '\t')) f.remove_prefix(1);
    if (!f.empty() && f.front() == '=') f.remove_prefix(1);
    return f;
}
} // namespace

// Returns 1, 0 for a covered cell, or an error code with a message in Error when given; the
// message quotes the formula as passed.
int TXLSCellHeap::SetFormula(TXLSCellRef& Cell, std::string_view Formula, std::string* Error) {
    if (!FormulaCompiler) {
        if (Error) *Error = XLSFormulaUnsupportedMessage;
        return XLSErrFormulaUnsupported;
    }
    if (IsCovered(Cell)) return 0;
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
    // Compiled before GetCell so a failed formula leaves no new cell behind.
    auto f = FormulaCompiler(Row, Column, FormulaBody(Formula));
    if (!f) {
        if (Error) *Error = "公式有误：" + std::string(Formula);
        return XLSErrFormulaSyntax;
    }
    TXLSCellRef* c = GetCell(Row, Column);
    // A covered position still gets its cell created, but no formula.
    if (IsCovered(*c)) return 0;
    PutFormula(*c, std::move(f));
    return 1;
}

void TXLSCellHeap::PutFormula(TXLSCellRef& Cell, std::shared_ptr<TXLSCompiledFormula> Formula) {
    ReleaseContent(Cell);
    Cell.Kind = ckFormula;
    Cell.Number = 0;
    Cell.Formula = std::move(Formula);
}

// Text starting with '{' comes back as is; empty text, or no FormulaText callback, gives an empty
// string. Cells without a formula give their value.
XLSVariant TXLSCellHeap::GetFormula(const TXLSCellRef& Cell) const {
    if (Cell.HasFormula() && !IsCovered(Cell)) {
        std::string text = FormulaText ? FormulaText(Cell) : std::string();
        if (text.empty()) return std::string();
        if (text.front() == '{') return text; // an array formula: "{=...}"
        return "=" + text;
    }
    return GetValue(Cell);
}
