// A sheet's merged areas, kept as rectangles: the memory and the time of every operation grow
// with the number of areas, never with the number of cells they cover, so one area over a whole
// sheet costs what a two-cell area costs.
//
// Lookup is a segment tree over the rows: an area is filed under the O(log rows) tree nodes that
// together make up its rows. Areas filed under one node share that node's rows, so (areas never
// overlap) their columns are disjoint and a node answers "which area holds column c" by one
// ordered search. A cell is found by walking its row's path from the root.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

// A 0-based rectangular area.
struct XLSArea {
    int32_t Row1 = 0, Column1 = 0, Row2 = 0, Column2 = 0;
    bool Contains(int32_t r, int32_t c) const { return r >= Row1 && r <= Row2 && c >= Column1 && c <= Column2; }
    bool Intersects(const XLSArea& o) const {
        return !(o.Row2 < Row1 || o.Row1 > Row2 || o.Column2 < Column1 || o.Column1 > Column2);
    }
    bool operator==(const XLSArea& o) const = default;
};

namespace qm::xls {

class MergedAreaIndex {
public:
    // Adds an area inside the grid that overlaps none of the kept ones (the caller removes
    // those first). False, nothing kept, for a single cell or an area outside the grid.
    bool Add(const XLSArea& area);
    // Removes every area that meets the given one and returns them, in master order.
    std::vector<XLSArea> RemoveIntersecting(const XLSArea& area);
    void Clear();

    // The area holding the cell, nullptr when none.
    const XLSArea* Find(int32_t row, int32_t column) const;
    // A cell of an area other than its top-left master.
    bool IsCovered(int32_t row, int32_t column) const {
        if (FAreas.empty()) return false;
        const XLSArea* a = Find(row, column);
        return a && (a->Row1 != row || a->Column1 != column);
    }
    bool InArea(int32_t row, int32_t column) const { return !FAreas.empty() && Find(row, column); }
    // The areas that meet the given one, in master order (rows, then columns).
    std::vector<XLSArea> Intersecting(const XLSArea& area) const;
    // Every area, in master order.
    std::vector<XLSArea> All() const;
    size_t Count() const { return FAreas.size(); }
    bool Empty() const { return FAreas.empty(); }

    // Cells moved: the areas inside `gone` (when given) are dropped and those inside `moved`
    // shift by (rows, columns); areas crossing either border were dissolved by the caller.
    void CellsMoved(const XLSArea* gone, const XLSArea& moved, int32_t rows, int32_t columns);

private:
    static constexpr int kLevels = 21; // 2^20 rows: level 0 is the root, level 20 single rows
    static uint64_t MasterKey(int32_t row, int32_t column) { return uint64_t(uint32_t(row)) << 16 | uint32_t(column); }
    static uint64_t NodeKey(int level, uint32_t node, int32_t column) {
        return uint64_t(level) << 40 | uint64_t(node) << 16 | uint32_t(column);
    }
    template <class F>
    static void ForEachNode(const XLSArea& a, F f);
    void File(const XLSArea& a, bool add);

    std::map<uint64_t, XLSArea> FAreas; // by master
    std::map<uint64_t, XLSArea> FNodes; // by tree node, then first column
    int64_t FLevelCount[kLevels] = {};
};

} // namespace qm::xls
