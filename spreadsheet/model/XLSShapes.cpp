/*
 * Wraps the shapes of a sheet's drawing in object-model lists: TXLSShapes holds one TXLSPicture
 * per picture shape, and TXLSComments holds one TXLSComment per note shape plus FIndex, a map from
 * a cell key to the comment on that cell. The lists own their wrappers through unique_ptr, while
 * the shapes stay with the drawing behind FDrawing, which makes new shapes and removes them. A
 * comment reads and writes its text, runs, cell and visibility directly on its note shape, so
 * whenever a comment's cell changes the list must update FIndex itself.
 */
#include "spreadsheet/model/XLSShapes.h"

#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSFormulaSeam.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSStrings.h"

#include <algorithm>
#include <cstdio>

// ---- pictures ----

TMsoShapeContainer* TXLSPicture::Frame() const { return Shape; }

// BlipIndex is 1-based, and 0 means the frame shows no picture. For example, index 3 fetches
// Pictures().Get(2). A missing frame or drawing also gives nullptr.
const TMSOPicture* TXLSPicture::Picture() const {
    const TMsoShapeContainer* f = Frame();
    if (!f || !f->Drawing) return nullptr;
    const uint32_t index = f->BlipIndex();
    return index ? f->Drawing->Group().Pictures().Get(static_cast<int>(index) - 1) : nullptr;
}

// Index 1 maps to FItems[0]; 0 and Count()+1 both fall outside and give nullptr.
TXLSPicture* TXLSShapes::GetItem(int index) const {
    return index >= 1 && index <= Count() ? FItems[static_cast<size_t>(index - 1)].get() : nullptr;
}

TXLSPicture* TXLSShapes::AddPicture(TMsoShapeContainer* shape) {
    FItems.push_back(std::make_unique<TXLSPicture>(this, shape));
    return FItems.back().get();
}

TXLSPicture* TXLSShapes::InsertPicture(XLSPictureKind kind, std::vector<uint8_t> data, int32_t row1, int32_t column1,
                                       int32_t row2, int32_t column2) {
    TMsoShapeContainer* s = FDrawing.AddPictureShape(kind, std::move(data), row1, column1, row2, column2);
    // When the drawing refuses the shape, no wrapper is added.
    return s ? AddPicture(s) : nullptr;
}

void TXLSShapes::Forget(const TMsoShapeContainer* shape) {
    // Every wrapper on the shape goes; only the wrappers are freed.
    std::erase_if(FItems, [&](const auto& p) { return p->Shape == shape; });
}

bool TXLSShapes::Holds(const TMsoShapeContainer* shape) const {
    return std::any_of(FItems.begin(), FItems.end(), [&](const auto& p) { return p->Shape == shape; });
}

// ---- notes ----

TXLSComment::TXLSComment(TMsoShapeContainer* note) : FNote(note), FShape(std::make_unique<TXLSShape>(nullptr, note)) {}

std::u16string TXLSComment::GetText() const { return FNote->Shape.Text; }
// The runs index positions in the old text, so keeping them would misplace their fonts.
void TXLSComment::SetText(std::u16string text) {
    FNote->Shape.Text = std::move(text);
    FNote->Note()->Runs.clear();
}
std::string TXLSComment::GetTextUtf8() const { return qm::Utf16ToUtf8(FNote->Shape.Text); }
void TXLSComment::SetTextUtf8(const std::string& text) { SetText(qm::Utf8ToUtf16(text)); }
const std::vector<XLSNoteRun>& TXLSComment::GetRuns() const { return FNote->Note()->Runs; }
// Worked case for a text of 10 units and runs at 3 (A), 3 (B), 7 (B), 12: the result is a plain
// run at 0, then 3 (A), then 7 (B). The second run at 3 is not after the one before, and 12 lies
// past the text.
void TXLSComment::SetRuns(std::vector<XLSNoteRun> runs) {
    std::vector<XLSNoteRun>& kept = FNote->Note()->Runs;
    kept.clear();
    const size_t size = FNote->Shape.Text.size();
    for (XLSNoteRun& run : runs) {
        // Runs must come sorted by First. Any run that is out of order or a duplicate is dropped,
        // not moved into place.
        if (run.First >= size || (!kept.empty() && run.First <= kept.back().First)) continue;
        // Never inside a surrogate pair: the halves would be written apart.
        if (run.First > 0 && qm::IsLowSurrogate(FNote->Shape.Text[run.First]) &&
            qm::IsHighSurrogate(FNote->Shape.Text[run.First - 1]))
            continue;
        // Text before the first run shows the plain font.
        if (kept.empty() && run.First != 0) kept.push_back({});
        // A run in the font of the one before it adds nothing.
        if (!kept.empty() && kept.back().Font == run.Font) continue;
        kept.push_back(std::move(run));
    }
    // A lone plain run says nothing the bare text does not.
    if (kept.size() == 1 && !kept[0].Font) kept.clear();
}
int32_t TXLSComment::GetRow() const { return FNote->Note()->Row; }
int32_t TXLSComment::GetColumn() const { return FNote->Note()->Column; }
void TXLSComment::SetRow(int32_t row) { FNote->Note()->Row = row; }
void TXLSComment::SetColumn(int32_t column) { FNote->Note()->Column = column; }
bool TXLSComment::GetVisible() const { return FNote->Visible(); }
void TXLSComment::SetVisible(bool v) { FNote->SetVisible(v); }
std::u16string TXLSComment::GetAuthor() const { return FNote->Note()->Author; }

// Each number is masked to 24 bits, so a negative value still gives six digits. For row 5, column
// 10 the key is "00000500000A"; its 12 characters plus the terminator fit buf.
std::string TXLSComments::CellKey(int32_t row, int32_t column) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06X%06X", static_cast<unsigned>(row) & 0xFFFFFFu,
                  static_cast<unsigned>(column) & 0xFFFFFFu);
    return buf;
}

TXLSComment* TXLSComments::AddComment(TMsoShapeContainer* note) {
    // Refuses a null shape or one that has no note data.
    if (!note || !note->Note()) return nullptr;
    FItems.push_back(std::make_unique<TXLSComment>(note));
    TXLSComment* c = FItems.back().get();
    // A second comment on the same cell takes over the key; the earlier wrapper stays in FItems,
    // but Find no longer reaches it.
    FIndex[CellKey(note->Note()->Row, note->Note()->Column)] = c;
    return c;
}

TXLSComment* TXLSComments::GetItem(int index) const {
    return index >= 1 && index <= Count() ? FItems[static_cast<size_t>(index - 1)].get() : nullptr;
}

TXLSComment* TXLSComments::Find(int32_t row, int32_t column) const {
    auto it = FIndex.find(CellKey(row, column));
    return it == FIndex.end() ? nullptr : it->second;
}

TXLSComment* TXLSComments::GetOrAdd(int32_t row, int32_t column) {
    if (TXLSComment* c = Find(row, column)) return c;
    // When the drawing makes no shape, AddComment receives nullptr and returns nullptr.
    return AddComment(FDrawing.AddCommentShape(row, column));
}

// The bounds are inclusive. The walk goes backward so that erasing FItems[i] shifts only entries
// already visited.
void TXLSComments::DeleteInArea(int32_t row1, int32_t column1, int32_t row2, int32_t column2) {
    for (size_t i = FItems.size(); i-- > 0;) {
        TXLSComment* c = FItems[i].get();
        const int32_t r = c->GetRow(), col = c->GetColumn();
        if (r < row1 || r > row2 || col < column1 || col > column2) continue;
        auto it = FIndex.find(CellKey(r, col));
        // The key is erased only if it names this comment, since another comment may have taken it
        // over.
        if (it != FIndex.end() && it->second == c) FIndex.erase(it);
        TMsoShapeContainer* shape = c->NoteShape();
        // Once the wrapper is erased, nothing in FItems points at the shape the drawing then
        // removes.
        FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i)); // the wrapper first
        FDrawing.RemoveShape(shape);
    }
}

void TXLSComments::MoveInArea(int32_t row1, int32_t column1, int32_t row2, int32_t column2, int32_t rowOffset,
                              int32_t columnOffset) {
    // Every old key is erased before any new one is written, so no removal can wipe a key another
    // moved comment has just taken. The offsets are added without a range check.
    std::vector<TXLSComment*> moved;
    for (size_t i = FItems.size(); i-- > 0;) {
        TXLSComment* c = FItems[i].get();
        const int32_t r = c->GetRow(), col = c->GetColumn();
        if (r < row1 || r > row2 || col < column1 || col > column2) continue;
        auto it = FIndex.find(CellKey(r, col));
        if (it != FIndex.end() && it->second == c) FIndex.erase(it);
        moved.push_back(c);
    }
    for (TXLSComment* c : moved) {
        c->SetRow(c->GetRow() + rowOffset);
        c->SetColumn(c->GetColumn() + columnOffset);
        FIndex[CellKey(c->GetRow(), c->GetColumn())] = c;
        // The note's box moves by the same offsets, so it stays with its cell.
        c->NoteShape()->OffsetAnchor(rowOffset, columnOffset);
    }
}

// Only the wrapper and its key go; the drawing is not called.
void TXLSComments::Forget(const TMsoShapeContainer* shape) {
    for (size_t i = FItems.size(); i-- > 0;) {
        TXLSComment* c = FItems[i].get();
        if (c->NoteShape() != shape) continue;
        auto it = FIndex.find(CellKey(c->GetRow(), c->GetColumn()));
        if (it != FIndex.end() && it->second == c) FIndex.erase(it);
        FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

bool TXLSComments::Holds(const TMsoShapeContainer* shape) const {
    return std::any_of(FItems.begin(), FItems.end(), [&](const auto& c) { return c->NoteShape() == shape; });
}

// ---- charts ----

TXLSCustomChart::~TXLSCustomChart() = default;
