// The merged-area index against a plain list of areas: lookups, area queries, removal and moves
// over random areas of every size, from two cells to most of the grid.
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSMergedAreas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using qm::xls::MaxColumn;
using qm::xls::MaxRow;
using qm::xls::MergedAreaIndex;

namespace {

struct Model {
    MergedAreaIndex index;
    std::vector<XLSArea> list;

    static bool Less(const XLSArea& a, const XLSArea& b) {
        return a.Row1 != b.Row1 ? a.Row1 < b.Row1 : a.Column1 < b.Column1;
    }
    std::vector<XLSArea> Meeting(const XLSArea& a) const {
        std::vector<XLSArea> out;
        for (const XLSArea& m : list)
            if (m.Intersects(a)) out.push_back(m);
        std::sort(out.begin(), out.end(), Less);
        return out;
    }
    // As the sheet merges: what the new area meets goes first.
    void Merge(const XLSArea& a) {
        EXPECT_EQ(index.RemoveIntersecting(a), Meeting(a));
        std::erase_if(list, [&](const XLSArea& m) { return m.Intersects(a); });
        ASSERT_TRUE(index.Add(a));
        list.push_back(a);
    }
    void Check(std::mt19937& rng, int probes) {
        std::vector<XLSArea> all = list;
        std::sort(all.begin(), all.end(), Less);
        ASSERT_EQ(index.All(), all);
        std::uniform_int_distribution<int> row(0, MaxRow), col(0, MaxColumn), pick(0, 3);
        for (int i = 0; i < probes; ++i) {
            // Probe near the areas' corners as well as anywhere.
            int32_t r = row(rng), c = col(rng);
            if (!list.empty() && pick(rng)) {
                const XLSArea& m = list[size_t(rng() % list.size())];
                r = std::clamp(m.Row1 + int(rng() % 3) - 1 + (pick(rng) == 1 ? m.Row2 - m.Row1 : 0), 0, MaxRow);
                c = std::clamp(m.Column1 + int(rng() % 3) - 1 + (pick(rng) == 2 ? m.Column2 - m.Column1 : 0), 0,
                               MaxColumn);
            }
            const std::vector<XLSArea> hit = Meeting({r, c, r, c});
            const XLSArea* found = index.Find(r, c);
            ASSERT_EQ(found != nullptr, !hit.empty()) << r << "," << c;
            if (found) {
                EXPECT_EQ(*found, hit[0]);
                EXPECT_EQ(index.IsCovered(r, c), hit[0].Row1 != r || hit[0].Column1 != c);
            }
            const XLSArea box{r, c, std::min(MaxRow, r + int(rng() % 5000)), std::min(MaxColumn, c + int(rng() % 40))};
            EXPECT_EQ(index.Intersecting(box), Meeting(box));
        }
    }
};

XLSArea RandomArea(std::mt19937& rng) {
    // Mostly small areas, some tall or wide, a few over most of the grid.
    const int kind = int(rng() % 10);
    const int32_t h = kind < 7 ? 1 + int(rng() % 4) : kind < 9 ? 1 + int(rng() % 70000) : MaxRow;
    const int32_t w = kind < 7 ? 1 + int(rng() % 4) : kind < 9 ? 1 + int(rng() % 300) : MaxColumn;
    const int32_t r = int32_t(rng() % uint32_t(MaxRow + 2 - h)), c = int32_t(rng() % uint32_t(MaxColumn + 2 - w));
    XLSArea a{r, c, r + h - 1, c + w - 1};
    if (a.Row1 == a.Row2 && a.Column1 == a.Column2) {
        if (a.Column2 < MaxColumn) ++a.Column2;
        else --a.Column1;
    }
    return a;
}

} // namespace

TEST(MergedAreaIndex, AnswersAsAListOfAreasDoes) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        Model m;
        for (int i = 0; i < 400; ++i) {
            // Clustered areas, so that merges meet and dissolve each other.
            XLSArea a = RandomArea(rng);
            if (i % 2) {
                const int32_t dr = a.Row1 % 200, dc = a.Column1 % 50;
                a = {dr, dc, dr + (a.Row2 - a.Row1) % 300, dc + (a.Column2 - a.Column1) % 20};
                if (a.Row1 == a.Row2 && a.Column1 == a.Column2) ++a.Row2;
            }
            m.Merge(a);
        }
        m.Check(rng, 3000);
        m.index.Clear();
        m.list.clear();
        m.Check(rng, 10);
    }
}

TEST(MergedAreaIndex, RefusesSingleCellsAndAreasOffTheGrid) {
    MergedAreaIndex index;
    EXPECT_FALSE(index.Add({3, 3, 3, 3}));
    EXPECT_FALSE(index.Add({0, 0, MaxRow + 1, 1}));
    EXPECT_FALSE(index.Add({2, 2, 1, 3}));
    EXPECT_TRUE(index.Add({0, 0, MaxRow, MaxColumn}));
    EXPECT_TRUE(index.IsCovered(MaxRow, MaxColumn));
    EXPECT_FALSE(index.IsCovered(0, 0));
    EXPECT_EQ(index.Find(MaxRow + 1, 0), nullptr);
    EXPECT_EQ(index.Count(), 1u);
}

// Rows deleted and inserted as the range moves its cells: areas inside the deleted rows go,
// areas beyond them shift, areas pushed off the grid go with their cells.
TEST(MergedAreaIndex, MovesWithTheCells) {
    MergedAreaIndex index;
    index.Add({1, 0, 2, 1});               // inside the deleted rows
    index.Add({10, 0, 12, 3});             // below them: moves up
    index.Add({1, 5, 1, 6});               // beside them, outside the moved columns: stays
    index.Add({MaxRow - 1, 0, MaxRow, 0}); // the grid's last rows
    const XLSArea gone{1, 0, 3, 3};
    index.CellsMoved(&gone, {4, 0, MaxRow, 3}, -3, 0);
    EXPECT_EQ(index.All(), (std::vector<XLSArea>{{1, 5, 1, 6}, {7, 0, 9, 3}, {MaxRow - 4, 0, MaxRow - 3, 0}}));
    index.CellsMoved(nullptr, {0, 0, MaxRow, 3}, 4, 0);
    EXPECT_EQ(index.All(), (std::vector<XLSArea>{{1, 5, 1, 6}, {11, 0, 13, 3}}));
    EXPECT_TRUE(index.IsCovered(13, 3));
    EXPECT_EQ(index.Find(10, 0), nullptr);
}
