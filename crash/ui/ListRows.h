#pragma once
// Rows of the crash dialog's list pages: blocks (a thread, a leak) that collapse and expand the
// rows up to the next separator. Pure data; the Qt model and delegate paint it.
#include <string>
#include <vector>

namespace qm::crash {

struct ListRow {
    std::vector<std::string> Texts;
    int Image = -1;
    bool Indented = false;
    int Data = 0; // 1 and 3 colour a block caption navy and dark red, others grey
    bool IsBlock = false;
    bool Expanded = true;
    bool IsSeparator = false;
    bool Visible = true;
    std::string Hint; // block caption
};

class ListRowModel {
public:
    // indentText is put before the first text of rows nested below a second block.
    explicit ListRowModel(std::string indentText = "    ", int indentWidth = 14)
        : indentText_(std::move(indentText)), indentWidth_(indentWidth) {}

    int AddRow(std::vector<std::string> texts, int image = -1, bool isBlock = false, int data = 0,
               std::string hint = {});
    // Point relative to the row's rectangle. With glyphOnly, only a click on the plus/minus glyph
    // toggles. True when the block was toggled.
    bool ToggleBlock(int visibleRow, int x, int y, bool glyphOnly);

    int RowCount() const { return int(rows_.size()); }
    const ListRow& Row(int index) const { return rows_[size_t(index)]; }
    // Indices of the shown rows, in order.
    const std::vector<int>& VisibleRows() const { return visible_; }
    int IndentWidth() const { return indentWidth_; }

private:
    void RebuildVisible();

    std::vector<ListRow> rows_;
    std::vector<int> visible_;
    std::string indentText_;
    int indentWidth_;
    int blockDepth_ = 0;
};

} // namespace qm::crash
