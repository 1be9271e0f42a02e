#include "spreadsheet/model/XLSMergedAreas.h"

#include "spreadsheet/model/XLSLimits.h"

#include <algorithm>

namespace qm::xls {

template <class F>
void MergedAreaIndex::ForEachNode(const XLSArea& a, F f) {
    // The canonical cover of rows Row1..Row2 in a bottom-up segment tree of 2^20 leaves.
    uint32_t lo = uint32_t(a.Row1), hi = uint32_t(a.Row2) + 1;
    for (int level = kLevels - 1; lo < hi; --level, lo >>= 1, hi >>= 1) {
        if (lo & 1) f(level, lo++);
        if (hi & 1) f(level, --hi);
    }
}

void MergedAreaIndex::File(const XLSArea& a, bool add) {
    ForEachNode(a, [&](int level, uint32_t node) {
        const uint64_t key = NodeKey(level, node, a.Column1);
        if (add) {
            FNodes.emplace(key, a);
            ++FLevelCount[level];
        } else if (FNodes.erase(key)) {
            --FLevelCount[level];
        }
    });
}

bool MergedAreaIndex::Add(const XLSArea& a) {
    if (a.Row1 < 0 || a.Column1 < 0 || a.Row2 > MaxRow || a.Column2 > MaxColumn || a.Row1 > a.Row2 ||
        a.Column1 > a.Column2 || (a.Row1 == a.Row2 && a.Column1 == a.Column2))
        return false;
    if (!FAreas.emplace(MasterKey(a.Row1, a.Column1), a).second) return false;
    File(a, true);
    return true;
}

const XLSArea* MergedAreaIndex::Find(int32_t row, int32_t column) const {
    if (row < 0 || row > MaxRow || column < 0 || column > MaxColumn) return nullptr;
    for (int level = 0; level < kLevels; ++level) {
        if (!FLevelCount[level]) continue;
        const uint32_t node = uint32_t(row) >> (kLevels - 1 - level);
        auto it = FNodes.upper_bound(NodeKey(level, node, column));
        if (it == FNodes.begin()) continue;
        --it;
        if (it->first >> 16 == NodeKey(level, node, 0) >> 16 && it->second.Column2 >= column) return &it->second;
    }
    return nullptr;
}

std::vector<XLSArea> MergedAreaIndex::Intersecting(const XLSArea& a) const {
    std::vector<XLSArea> out;
    if (FAreas.empty()) return out;
    std::map<uint64_t, XLSArea> found;
    const uint32_t r1 = uint32_t(std::max(a.Row1, 0)), r2 = uint32_t(std::clamp(a.Row2, 0, MaxRow));
    for (int level = 0; level < kLevels; ++level) {
        if (!FLevelCount[level]) continue;
        const int shift = kLevels - 1 - level;
        const uint32_t n2 = r2 >> shift;
        // Nodes of this level that meet the rows, skipping the ones without areas.
        for (auto it = FNodes.lower_bound(NodeKey(level, r1 >> shift, 0));
             it != FNodes.end() && it->first < NodeKey(level, n2 + 1, 0);) {
            const uint64_t nodePrefix = it->first >> 16;
            // Columns are disjoint within a node: start at the area before Column1.
            auto c = FNodes.upper_bound(nodePrefix << 16 | uint32_t(std::max(a.Column1, 0)));
            if (c != FNodes.begin() && (std::prev(c)->first >> 16) == nodePrefix) --c;
            for (; c != FNodes.end() && (c->first >> 16) == nodePrefix && c->second.Column1 <= a.Column2; ++c)
                if (c->second.Intersects(a)) found.emplace(MasterKey(c->second.Row1, c->second.Column1), c->second);
            it = FNodes.lower_bound((nodePrefix + 1) << 16);
        }
    }
    out.reserve(found.size());
    for (const auto& [k, v] : found) out.push_back(v);
    return out;
}

std::vector<XLSArea> MergedAreaIndex::RemoveIntersecting(const XLSArea& a) {
    std::vector<XLSArea> gone = Intersecting(a);
    for (const XLSArea& m : gone) {
        File(m, false);
        FAreas.erase(MasterKey(m.Row1, m.Column1));
    }
    return gone;
}

std::vector<XLSArea> MergedAreaIndex::All() const {
    std::vector<XLSArea> out;
    out.reserve(FAreas.size());
    for (const auto& [k, v] : FAreas) out.push_back(v);
    return out;
}

void MergedAreaIndex::Clear() {
    FAreas.clear();
    FNodes.clear();
    std::fill(std::begin(FLevelCount), std::end(FLevelCount), 0);
}

void MergedAreaIndex::CellsMoved(const XLSArea* gone, const XLSArea& moved, int32_t rows, int32_t columns) {
    auto inside = [](const XLSArea& m, const XLSArea& a) {
        return m.Row1 >= a.Row1 && m.Column1 >= a.Column1 && m.Row2 <= a.Row2 && m.Column2 <= a.Column2;
    };
    std::vector<XLSArea> shifted;
    for (const XLSArea& m : Intersecting(moved)) {
        if (gone && m.Intersects(*gone)) {
            if (inside(m, *gone)) RemoveIntersecting(m);
            continue;
        }
        if (!inside(m, moved)) continue;
        RemoveIntersecting(m);
        const int64_t r1 = int64_t(m.Row1) + rows, r2 = int64_t(m.Row2) + rows;
        const int64_t c1 = int64_t(m.Column1) + columns, c2 = int64_t(m.Column2) + columns;
        // An area pushed off the grid loses its cells with it.
        if (r1 < 0 || c1 < 0 || r2 > MaxRow || c2 > MaxColumn) continue;
        shifted.push_back({int32_t(r1), int32_t(c1), int32_t(r2), int32_t(c2)});
    }
    if (gone)
        for (const XLSArea& m : Intersecting(*gone))
            if (inside(m, *gone)) RemoveIntersecting(m);
    for (const XLSArea& m : shifted) Add(m);
}

} // namespace qm::xls
