/*
 * Covers ListRowModel's collapsible blocks: rows are added in order, and a block row carries a
 * level and a hint. ToggleBlock hides or shows the rows below a block when a click falls on its
 * glyph. Names lists the visible rows top to bottom, using a block's hint and a plain row's first
 * text, so every expected vector reads as the screen would. Indentation both prefixes the row
 * texts and shifts where a block's glyph is hit.
 */
#include "crash/ui/ListRows.h"

#include <gtest/gtest.h>

using namespace qm::crash;

namespace {
std::vector<std::string> Names(const ListRowModel& m) {
    std::vector<std::string> out;
    for (int i : m.VisibleRows()) out.push_back(m.Row(i).IsBlock ? m.Row(i).Hint : m.Row(i).Texts[0]);
    return out;
}
// Gives -1 when the named row is not currently visible.
int VisibleIndexOf(const ListRowModel& m, const std::string& name) {
    auto n = Names(m);
    for (size_t i = 0; i < n.size(); ++i)
        if (n[i] == name) return int(i);
    return -1;
}
using V = std::vector<std::string>;
} // namespace

TEST(ListRows, CollapseAndExpandUpToTheSeparator) {
    ListRowModel m;
    m.AddRow({""}, -1, true, 1, "B1");
    m.AddRow({"r1"});
    m.AddRow({"r2"});
    // A row whose texts are "" and " " becomes a separator, as the check on Row(3) shows.
    m.AddRow({"", " "});
    m.AddRow({""}, -1, true, 1, "B2");
    m.AddRow({"r3"});
    EXPECT_TRUE(m.Row(3).IsSeparator);
    // Collapsing B1 hides only r1 and r2. The separator stops the block, so B2 and its row stay
    // visible.
    EXPECT_TRUE(m.ToggleBlock(0, 5, 5, true));
    EXPECT_EQ(Names(m), (V{"B1", "", "B2", "r3"}));
    EXPECT_TRUE(m.ToggleBlock(0, 5, 5, true));
    EXPECT_EQ(Names(m), (V{"B1", "r1", "r2", "", "B2", "r3"}));
}

TEST(ListRows, ExpandingAnOuterBlockKeepsCollapsedInnerRowsHidden) {
    // The second argument is how far indentation moves the glyph: an indented block is hit at 14 +
    // 5, not at 5.
    ListRowModel m("    ", 14);
    m.AddRow({""}, -1, true, 1, "Outer");
    m.AddRow({""}, -1, true, 3, "Inner1");
    m.AddRow({"a"});
    m.AddRow({""}, -1, true, 3, "Inner2");
    m.AddRow({"b"});
    // Rows after the second block since the separator are indented.
    EXPECT_FALSE(m.Row(0).Indented);
    EXPECT_TRUE(m.Row(2).Indented);
    EXPECT_EQ(m.Row(2).Texts[0], "    a");
    // Collapse Inner1 (indented: its glyph sits after the indent), then the outer block.
    EXPECT_FALSE(m.ToggleBlock(1, 5, 5, true));
    EXPECT_TRUE(m.ToggleBlock(1, 14 + 5, 5, true));
    EXPECT_EQ(Names(m), (V{"Outer", "Inner1"}));
    EXPECT_TRUE(m.ToggleBlock(0, 5, 5, true));
    EXPECT_EQ(Names(m), (V{"Outer"}));
    EXPECT_TRUE(m.ToggleBlock(0, 5, 5, true));
    // Inner1's row stays hidden; the later inner block and its row come back.
    EXPECT_EQ(Names(m), (V{"Outer", "Inner1", "Inner2", "    b"}));
}

TEST(ListRows, GlyphHitBox) {
    struct Case {
        int X, Y;
        bool GlyphOnly, Toggles;
    };
    // The glyph box takes x and y from 2 to 12. Points at x 1, x 20 or y 13 miss. With GlyphOnly
    // false, a click anywhere on the row toggles.
    for (auto c : {Case{5, 5, true, true}, Case{20, 5, true, false}, Case{5, 13, true, false}, Case{2, 2, true, true},
                   Case{12, 12, true, true}, Case{1, 5, true, false}, Case{20, 5, false, true}}) {
        ListRowModel m;
        m.AddRow({""}, -1, true, 1, "B");
        m.AddRow({"r"});
        EXPECT_EQ(m.ToggleBlock(0, c.X, c.Y, c.GlyphOnly), c.Toggles) << c.X << "," << c.Y << " " << c.GlyphOnly;
        EXPECT_EQ(m.VisibleRows().size(), c.Toggles ? 1u : 2u);
    }
    ListRowModel m;
    m.AddRow({"plain"});
    // A row that is not a block and an index past the last row both give false and leave every row
    // visible.
    EXPECT_FALSE(m.ToggleBlock(0, 5, 5, false));
    EXPECT_FALSE(m.ToggleBlock(7, 5, 5, false));
    EXPECT_EQ(VisibleIndexOf(m, "plain"), 0);
}
