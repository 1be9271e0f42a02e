/*
 * Converts row heights and column widths between points or characters and their stored units.
 * Keeps sparse records of the rows and columns that differ from a sheet default. Rows sit in 16
 * pages of 256 blocks of 256 rows, each block with a presence bitset; columns sit in pages of 256.
 * Each record holds a counted reference to its cell format in the shared TXLSStyleXFs, so a change
 * of a record's XF goes through AddRef, ReleaseRef or ChangeRef. FFirst, FLast and FCount follow
 * each add and delete, and lookups that find no record answer from FDefault.
 */
#include "spreadsheet/model/XLSRowCol.h"

#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSStyles.h"

#include <algorithm>
#include <cmath>

using namespace qm::xls;

// With a digit 7 pixels wide, 8.43 characters gives round(59.01) + 5 = 64 pixels. Below one
// character the padding scales in, so 0.5 gives round(6.0) = 6.
int qm::xls::ColumnCharsToPixels(double w, int digitWidth) {
    // Round half to even, as the conversions are defined.
    return w >= 1 ? static_cast<int>(std::nearbyint(w * digitWidth)) + 5
                  : static_cast<int>(std::nearbyint(w * (digitWidth + 5)));
}

// ---- units -------------------------------------------------------------------------------------

uint16_t PointsToRowHeight(double points) {
    // Zero, negative and NaN heights give 0. Points are capped at 4000, rounded to a quarter
    // point, then turned into twips: 12.8 gives quarter 3 of 12, so 12.75 * 20 = 255.
    if (!(points > 0)) return 0;
    points = std::min(points, 4000.0);
    const double w = std::trunc(points);
    const double q = std::nearbyint((points - w) * 4);
    return ClampU16(static_cast<int64_t>(std::nearbyint((w + q / 4) * 20)));
}

// Inverse of PointsToRowHeight: 255 twips is 51 quarter points, 12.75.
double RowHeightToPoints(int twips) { return std::nearbyint(twips / 5.0) / 4; }

// From one character up, units are 256ths of a character plus 182 of padding: 8.43 gives 8 * 256 +
// round(110.08) + 182 = 2340. Below one character the padding scales in by 1.8, so 0.5 gives
// round(128 * 1.8) = 230.
uint16_t ColumnWidthToUnits(double characters) {
    if (!(characters > 0)) return 0;
    characters = std::min(characters, 300.0);
    const double w = std::trunc(characters);
    const double f = (characters - w) * 256;
    if (w > 0) return ClampU16(static_cast<int64_t>(w) * 256 + static_cast<int64_t>(std::nearbyint(f)) + 182);
    return ClampU16(static_cast<int64_t>(std::nearbyint(f * 1.8)));
}

double UnitsToColumnWidth(int units) {
    // 438 units is exactly one character (256 + 182), where the two formulas of ColumnWidthToUnits
    // meet. 2340 gives 2158 / 256 = 8.4297, rounded to 8.43.
    const double c = units >= 438 ? (units - 182) / 256.0 : units / 460.8;
    return std::nearbyint(c * 100) / 100;
}

void TXLSRowInfo::SetHeight(double points) {
    Hidden = 0;
    Height = PointsToRowHeight(points);
    CustomHeight = 1;
    Unsynced = 1;
}

// ---- rows --------------------------------------------------------------------------------------

TXLSRowInfoList::TXLSRowInfoList(TXLSStyleXFs& xfs) : FXFs(xfs) {
    // The default is set through SetHeight too, so it carries CustomHeight and Unsynced, and
    // IsDefault compares records against those.
    FDefault.SetHeight(12.75);
    FDefault.XF = 0;
}

TXLSRowInfoList::~TXLSRowInfoList() = default;

TXLSRowInfo* TXLSRowInfoList::GetRow(int row) const {
    if (row < 0 || row > MaxRow) return nullptr;
    // Row 70000 is page 1 (70000 >> 16), block 17 (273 & 255) and slot 112 (70000 & 255).
    const auto& page = FPages[(row >> 16) & 15];
    if (!page) return nullptr;
    const auto& block = page->Blocks[(row >> 8) & 255];
    if (!block || !block->Present[row & 255]) return nullptr;
    return &block->Rows[row & 255];
}

TXLSRowInfo* TXLSRowInfoList::GetRowOrAdd(int row) {
    if (row < 0 || row > MaxRow) return nullptr;
    if (TXLSRowInfo* r = GetRow(row)) return r;
    auto& page = FPages[(row >> 16) & 15];
    if (!page) page = std::make_unique<Page>();
    auto& block = page->Blocks[(row >> 8) & 255];
    // A new block comes from the FBlocks pool. Pages stay allocated after their blocks empty.
    if (!block) block = FBlocks.New();
    TXLSRowInfo& r = block->Rows[row & 255];
    // A new record starts default-constructed with only the default's height. Its XF is not taken
    // from the default, and no reference is added.
    r = TXLSRowInfo();
    r.Height = FDefault.Height;
    block->Present.set(row & 255);
    if (FCount == 0) {
        FFirst = FLast = row;
    } else {
        FFirst = std::min(FFirst, row);
        FLast = std::max(FLast, row);
    }
    ++FCount;
    return &r;
}

void TXLSRowInfoList::DeleteRow(int row) {
    TXLSRowInfo* r = GetRow(row);
    if (!r) return;
    ++FDeletions;
    FXFs.ReleaseRef(r->XF);
    auto& block = FPages[(row >> 16) & 15]->Blocks[(row >> 8) & 255];
    block->Present.reset(row & 255);
    // An emptied block goes back to the pool, so pointers returned into it earlier no longer name
    // a record.
    if (block->Present.none()) {
        FBlocks.Give(block);
        block = nullptr;
    }
    if (--FCount == 0) {
        FFirst = FLast = 0;
        return;
    }
    TXLSRowInfo* info;
    if (row == FFirst) FFirst = FindNextRow(row + 1, info);
    if (row == FLast) FLast = findPrevRow(row - 1);
}

void TXLSRowInfoList::Clear() {
    TXLSRowInfo* info;
    // References are released while the records can still be walked; dropping the pages first
    // would lose them.
    for (int r = FindNextRow(0, info); r >= 0; r = FindNextRow(r + 1, info)) FXFs.ReleaseRef(info->XF);
    for (auto& p : FPages) p.reset();
    FBlocks.Clear();
    ++FDeletions;
    FFirst = FLast = FCount = 0;
    FMaxLevel = 0;
}

int TXLSRowInfoList::FindNextRow(int row, TXLSRowInfo*& info) const {
    info = nullptr;
    if (row < 0 || row > MaxRow) return -1;
    while (row <= MaxRow) {
        const auto& page = FPages[(row >> 16) & 15];
        if (!page) {
            // A missing page skips its 65,536 rows and a missing block its 256 rows. So from row
            // 300, with block 1 absent, the search resumes at 512.
            row = ((row >> 16) + 1) << 16;
            continue;
        }
        const auto& block = page->Blocks[(row >> 8) & 255];
        if (!block) {
            row = ((row >> 8) + 1) << 8;
            continue;
        }
        for (int i = row & 255; i < 256; ++i)
            if (block->Present[i]) {
                const int found = (row & ~255) | i;
                info = &block->Rows[i];
                return found;
            }
        row = ((row >> 8) + 1) << 8;
    }
    return -1;
}

int TXLSRowInfoList::findPrevRow(int row) const {
    while (row >= 0) {
        const auto& page = FPages[(row >> 16) & 15];
        if (!page) {
            // A missing page or block steps to the last row before it; from 70000 with page 1
            // absent, the search goes to 65535.
            row = ((row >> 16) << 16) - 1;
            continue;
        }
        const auto& block = page->Blocks[(row >> 8) & 255];
        if (block)
            for (int i = row & 255; i >= 0; --i)
                if (block->Present[i]) return (row & ~255) | i;
        row = ((row >> 8) << 8) - 1;
    }
    return -1;
}

double TXLSRowInfoList::GetRowHeight(int row) const {
    if (row < 0) return 0;
    const TXLSRowInfo* r = GetRow(row);
    return (r ? *r : FDefault).GetHeight();
}

void TXLSRowInfoList::SetRowHeight(int row, double points) {
    if (TXLSRowInfo* r = GetRowOrAdd(row)) r->SetHeight(points);
}

bool TXLSRowInfoList::IsHidden(int row) const {
    if (row < 0) return false;
    const TXLSRowInfo* r = GetRow(row);
    return (r ? *r : FDefault).Hidden != 0;
}

void TXLSRowInfoList::SetHidden(int row, bool v) {
    if (TXLSRowInfo* r = GetRowOrAdd(row)) r->Hidden = v;
}

// Only a stored record counts; the default's own CustomHeight is ignored.
bool TXLSRowInfoList::IsCustomHeight(int row) const {
    const TXLSRowInfo* r = GetRow(row);
    return r && r->CustomHeight;
}

int TXLSRowInfoList::GetOutlineLevel(int row) const {
    if (row < 0) return 1;
    const TXLSRowInfo* r = GetRow(row);
    return (r ? *r : FDefault).GetOutlineLevel();
}

void TXLSRowInfoList::SetOutlineLevel(int row, int level) {
    if (level < 1 || level > 8) return;
    // Level 1 never creates a record, so flattening a row without one leaves the list as it was.
    TXLSRowInfo* r = level == 1 ? GetRow(row) : GetRowOrAdd(row);
    if (r) r->SetOutlineLevel(level);
}

int TXLSRowInfoList::GetRowXF(int row) const {
    const TXLSRowInfo* r = GetRow(row);
    const TXLSRowInfo& info = r ? *r : FDefault;
    // A record without HasXF reads as format 0, whatever its XF field holds.
    return info.HasXF ? info.XF : 0;
}

void TXLSRowInfoList::SetRowXF(int row, int xf) {
    TXLSRowInfo* r = GetRowOrAdd(row);
    if (!r) return;
    FXFs.ChangeRef(r->XF, xf);
    r->XF = xf;
    r->HasXF = 1;
}

void TXLSRowInfoList::AssignRow(int row, const TXLSRowInfo* source) {
    if (row < 0 || row > MaxRow) return;
    // A null source resets the row to the default. A row without a record needs nothing, and a
    // record with no first column is deleted outright. Otherwise the record keeps its place, its
    // Unsynced and its FirstColumn, and takes the default's other values.
    if (!source) {
        const TXLSRowInfo* r = GetRow(row);
        if (!r) return;
        if (r->FirstColumn < 0) {
            DeleteRow(row);
            return;
        }
    }
    const TXLSRowInfo src = source ? *source : FDefault; // a copy: source may be a record of this list
    TXLSRowInfo* r = GetRowOrAdd(row);
    FXFs.ChangeRef(r->XF, src.XF);
    r->XF = src.XF;
    r->HasXF = src.HasXF;
    r->Hidden = src.Hidden;
    r->Height = src.Height;
    r->CustomHeight = src.CustomHeight;
    r->OutlineLevel = src.OutlineLevel;
}

void TXLSRowInfoList::SetRowData(int row, int height, bool unsynced, int outlineLevel, bool hidden, bool hasXF, int xf,
                                 bool customHeight) {
    TXLSRowInfo* r = GetRowOrAdd(row);
    if (!r) return;
    r->Height = ClampU16(height);
    r->CustomHeight = customHeight;
    FXFs.ReleaseRef(r->XF);
    // XF 4095 is treated like a missing XF and stored as no format. The outline level keeps only
    // its low three bits.
    if (!hasXF || xf == 4095) {
        r->HasXF = 0;
        r->XF = 0;
    } else {
        r->HasXF = 1;
        r->XF = xf;
        FXFs.AddRef(xf);
    }
    r->Hidden = hidden;
    r->OutlineLevel = static_cast<uint8_t>(outlineLevel & 7);
    r->Unsynced = unsynced;
}

void TXLSRowInfoList::SetDefaultHeight(double points) {
    // SetHeight shows the row, so the default's hidden flag is put back afterwards.
    const uint8_t hidden = FDefault.Hidden;
    FDefault.SetHeight(points);
    FDefault.Hidden = hidden;
}

void TXLSRowInfoList::UpdateMaxOutlineLevel() {
    FMaxLevel = 0;
    TXLSRowInfo* info;
    for (int r = FindNextRow(0, info); r >= 0; r = FindNextRow(r + 1, info))
        FMaxLevel = std::max(FMaxLevel, info->OutlineLevel);
}

int TXLSRowInfoList::FirstVisibleRow() const {
    // With a visible default, any row without a record is visible, so the scan stops at the first
    // gap or unhidden record. With a hidden default, only stored rows can be visible. Row 0 comes
    // back when every row is hidden.
    if (!FDefault.Hidden) {
        for (int r = 0; r <= MaxRow; ++r) {
            const TXLSRowInfo* info = GetRow(r);
            if (!info || !info->Hidden) return r;
        }
        return 0;
    }
    TXLSRowInfo* info;
    for (int r = FindNextRow(0, info); r >= 0; r = FindNextRow(r + 1, info))
        if (!info->Hidden) return r;
    return 0;
}

bool TXLSRowInfoList::IsDefault(const TXLSRowInfo& i) const {
    return i.Height == FDefault.Height && i.CustomHeight == FDefault.CustomHeight && i.XF == FDefault.XF &&
           i.HasXF == FDefault.HasXF && i.Hidden == FDefault.Hidden && i.Unsynced == FDefault.Unsynced;
}

// ---- columns -----------------------------------------------------------------------------------

TXLSColumnInfoList::TXLSColumnInfoList(TXLSStyleXFs& xfs) : FXFs(xfs) {}

TXLSColumnInfoList::~TXLSColumnInfoList() = default;

TXLSColumnInfo* TXLSColumnInfoList::GetColumn(int col) const {
    if (col < 0 || col > MaxColumn) return nullptr;
    const auto& page = FPages[col >> 8];
    if (!page || !page->Present[col & 255]) return nullptr;
    return &page->Columns[col & 255];
}

TXLSColumnInfo* TXLSColumnInfoList::GetColumnOrAdd(int col) {
    if (col < 0 || col > MaxColumn) return nullptr;
    if (TXLSColumnInfo* c = GetColumn(col)) return c;
    auto& page = FPages[col >> 8];
    if (!page) page = std::make_unique<Page>();
    TXLSColumnInfo& c = page->Columns[col & 255];
    c = TXLSColumnInfo();
    c.Width = FDefault.Width;
    // Unlike a new row, a new column takes the default's width and XF and adds a reference to that
    // XF.
    c.XF = FDefault.XF;
    FXFs.AddRef(c.XF);
    page->Present.set(col & 255);
    if (FCount == 0) {
        FFirst = FLast = col;
    } else {
        FFirst = std::min(FFirst, col);
        FLast = std::max(FLast, col);
    }
    ++FCount;
    return &c;
}

int TXLSColumnInfoList::findNext(int col) const {
    for (; col >= 0 && col <= MaxColumn; ++col) {
        if (!FPages[col >> 8]) {
            // A missing page jumps to its last column, so the loop's ++col lands on the next
            // page's first column. findPrev likewise lands on the previous page's last column.
            col = ((col >> 8) << 8) + 255;
            continue;
        }
        if (FPages[col >> 8]->Present[col & 255]) return col;
    }
    return -1;
}

int TXLSColumnInfoList::findPrev(int col) const {
    for (; col >= 0; --col) {
        if (!FPages[col >> 8]) {
            col = (col >> 8) << 8;
            continue;
        }
        if (FPages[col >> 8]->Present[col & 255]) return col;
    }
    return -1;
}

void TXLSColumnInfoList::DeleteColumn(int col) {
    TXLSColumnInfo* c = GetColumn(col);
    if (!c) return;
    FXFs.ReleaseRef(c->XF);
    auto& page = FPages[col >> 8];
    page->Present.reset(col & 255);
    // An emptied page is freed at once, so pointers into it no longer name a record.
    if (page->Present.none()) page.reset();
    if (--FCount == 0) {
        FFirst = FLast = 0;
        return;
    }
    if (col == FFirst) FFirst = findNext(col + 1);
    if (col == FLast) FLast = findPrev(col - 1);
}

void TXLSColumnInfoList::Clear() {
    for (int c = findNext(0); c >= 0; c = findNext(c + 1)) FXFs.ReleaseRef(GetColumn(c)->XF);
    for (auto& p : FPages) p.reset();
    FFirst = FLast = FCount = 0;
    FMaxLevel = 0;
}

double TXLSColumnInfoList::GetColumnWidth(int col) const {
    const TXLSColumnInfo* c = GetColumn(col);
    return (c ? *c : FDefault).GetWidth();
}

void TXLSColumnInfoList::SetWidth(int col, double characters) {
    if (TXLSColumnInfo* c = GetColumnOrAdd(col)) c->SetWidth(characters);
}

bool TXLSColumnInfoList::IsHidden(int col) const {
    const TXLSColumnInfo* c = GetColumn(col);
    return (c ? *c : FDefault).Hidden != 0;
}

void TXLSColumnInfoList::SetHidden(int col, bool v) {
    if (TXLSColumnInfo* c = GetColumnOrAdd(col)) c->Hidden = v;
}

int TXLSColumnInfoList::GetColumnXF(int col) const {
    const TXLSColumnInfo* c = GetColumn(col);
    return (c ? *c : FDefault).XF;
}

void TXLSColumnInfoList::SetColumnXF(int col, int xf) {
    TXLSColumnInfo* c = GetColumnOrAdd(col);
    if (!c) return;
    FXFs.ChangeRef(c->XF, xf);
    c->XF = xf;
}

int TXLSColumnInfoList::GetOutlineLevel(int col) const {
    const TXLSColumnInfo* c = GetColumn(col);
    return c ? c->GetOutlineLevel() : 1;
}

void TXLSColumnInfoList::SetOutlineLevel(int col, int level) {
    if (level < 1 || level > 8) return;
    TXLSColumnInfo* c = level == 1 ? GetColumn(col) : GetColumnOrAdd(col);
    if (c) c->SetOutlineLevel(level);
}

void TXLSColumnInfoList::SetColumnData(int col, int width, int outlineLevel, int xf, bool hidden) {
    TXLSColumnInfo* c = GetColumnOrAdd(col);
    if (!c) return;
    c->Hidden = hidden;
    // A negative width keeps the width already stored. The outline level keeps only its low three
    // bits.
    if (width >= 0) c->Width = ClampU16(width);
    c->OutlineLevel = static_cast<uint8_t>(outlineLevel & 7);
    FXFs.ChangeRef(c->XF, xf);
    c->XF = xf;
}

void TXLSColumnInfoList::AssignColumn(int col, const TXLSColumnInfo* source) {
    const TXLSColumnInfo src = source ? *source : FDefault;
    // A null source resets an existing column to the default's values but never creates or deletes
    // one.
    TXLSColumnInfo* c = source ? GetColumnOrAdd(col) : GetColumn(col);
    if (!c) return;
    FXFs.ChangeRef(c->XF, src.XF);
    c->XF = src.XF;
    c->Hidden = src.Hidden;
    c->Width = src.Width;
    c->OutlineLevel = src.OutlineLevel;
}

int TXLSColumnInfoList::FirstVisibleColumn() const {
    // IsHidden answers from the default for columns without a record, so an unrecorded visible
    // column is found too. Column 0 comes back when every column is hidden.
    for (int c = 0; c <= MaxColumn; ++c)
        if (!IsHidden(c)) return c;
    return 0;
}

void TXLSColumnInfoList::UpdateMaxOutlineLevel() {
    FMaxLevel = 0;
    for (int c = findNext(0); c >= 0; c = findNext(c + 1)) FMaxLevel = std::max(FMaxLevel, GetColumn(c)->OutlineLevel);
}

bool TXLSColumnInfoList::FindNextRange(int col, int& first, int& last) const {
    first = last = -1;
    // From the first stored column at or after col, last extends while the next column is SameAs
    // the run's first. Stored columns 2, 3 and 4 alike and 5 different give first 2 and last 4.
    // The result is false, with both -1, when no column is stored from there.
    const int start = findNext(std::max(col, 0));
    if (start < 0) return false;
    const TXLSColumnInfo* s = GetColumn(start);
    first = last = start;
    while (last < MaxColumn && s->SameAs(GetColumn(last + 1))) ++last;
    return true;
}
