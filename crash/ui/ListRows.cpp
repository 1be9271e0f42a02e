#include "crash/ui/ListRows.h"

#include <algorithm>

namespace qm::crash {

namespace {
bool IsBlank(const std::string& s) {
    return std::all_of(s.begin(), s.end(),
                       [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}
} // namespace

int ListRowModel::AddRow(std::vector<std::string> texts, int image, bool isBlock, int data, std::string hint) {
    ListRow row;
    row.Image = image;
    row.IsBlock = isBlock;
    row.Data = data;
    row.Hint = std::move(hint);
    row.IsSeparator = !isBlock && std::all_of(texts.begin(), texts.end(), IsBlank);
    if (isBlock) ++blockDepth_;
    if (row.IsSeparator) blockDepth_ = 0;
    if (!row.IsSeparator && blockDepth_ > 1) {
        if (texts.empty()) texts.emplace_back();
        texts[0] = indentText_ + texts[0];
        row.Indented = true;
    }
    row.Texts = std::move(texts);
    rows_.push_back(std::move(row));
    visible_.push_back(int(rows_.size()) - 1);
    return int(rows_.size()) - 1;
}

bool ListRowModel::ToggleBlock(int visibleRow, int x, int y, bool glyphOnly) {
    if (visibleRow < 0 || visibleRow >= int(visible_.size())) return false;
    int index = visible_[size_t(visibleRow)];
    ListRow& block = rows_[size_t(index)];
    if (!block.IsBlock) return false;
    if (glyphOnly) {
        int g = block.Indented ? indentWidth_ : 0;
        if (x < g + 2 || x > g + 12 || y < 2 || y > 12) return false;
    }
    block.Expanded = !block.Expanded;
    // The block owns every row up to the next separator. Collapsing hides them all; expanding
    // shows the headers of inner blocks and the rows of those inner blocks that are expanded
    // (an inner collapsed block no longer hides the rows of later inner blocks).
    bool shownByInner = true;
    for (size_t i = size_t(index) + 1; i < rows_.size() && !rows_[i].IsSeparator; ++i) {
        ListRow& r = rows_[i];
        if (!block.Expanded) {
            r.Visible = false;
        } else if (r.IsBlock) {
            r.Visible = true;
            shownByInner = r.Expanded;
        } else {
            r.Visible = shownByInner;
        }
    }
    RebuildVisible();
    return true;
}

void ListRowModel::RebuildVisible() {
    visible_.clear();
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].Visible) visible_.push_back(int(i));
}

} // namespace qm::crash
