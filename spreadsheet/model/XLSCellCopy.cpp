// Cell copy, paste, cut and clear: per-cell clearing on the sheet, and the range's paste with
// tiling, merged areas, formulas moved by the distance and formats carried across workbooks.
#include "spreadsheet/model/XLSCellHeap.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSFormulaSeam.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSNames.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <map>
#include <optional>
#include <set>

using qm::xls::InGrid;

int IXLSWorksheet::ClearCellContent(int32_t row, int32_t column, int what, int mode) {
    if (!InGrid(row, column)) return -1;
    // A note may sit on a position without a cell.
    if ((what & xlsCopyNote) && FDrawing && FDrawing->Comments().Find(row, column)) {
        FDrawing->Comments().DeleteInArea(row, column, row, column);
        FBook.Touch();
    }
    TXLSCellRef* c = FCells->FindCell(row, column);
    if (!c) {
        if (!(what & xlsCopyFormat)) return 1;
        // XF 15 is the default format: a column carrying it gives the position nothing to hide.
        const int rowXF = FRows->GetRowXF(row);
        const int columnXF = FColumns->GetColumnXF(column) == 15 ? 0 : FColumns->GetColumnXF(column);
        const bool create = mode == 2   ? rowXF != 0 && columnXF != rowXF
                            : mode == 1 ? rowXF == 0 && columnXF != 0
                                        : (rowXF > 0 && rowXF != 15) || (rowXF == 0 && columnXF > 0);
        if (create) {
            FCells->SetXF(*FCells->GetCell(row, column), 0);
            FBook.Touch();
        }
        return 1;
    }
    if ((what & xlsCopyFormat) && FCells->Merges().InArea(row, column)) {
        // Dissolved first, so that no area is left without its master's format.
        XLSArea a;
        if (FindMerged(row, column, a)) UnMerge(a);
        c = FCells->FindCell(row, column);
    }
    if (what == xlsCopyAll) {
        FCells->DeleteCell(row, column);
    } else if (c) {
        if (what & xlsCopyValue) FCells->SetValue(*c, std::monostate{});
        if (what & xlsCopyFormat) {
            FCells->SetXF(*c, 0);
        } else if ((what & xlsCopyNumberFormat) && c->XF > 0 && FBook.XFs().GetNumFormatIndex(c->XF) != 0) {
            qm::xls::XFWalkState st;
            qm::xls::WalkCell(
                *this, row, column, st, [](TXLSStyleXFs& x, int xf) { return x.SetNumFormatIndex(xf, 0); }, false,
                false);
        }
    }
    FBook.Touch();
    return 1;
}

namespace {

// One source cell as it was before the paste.
struct CellCopy {
    int32_t Row = 0, Column = 0; // offsets inside the source
    bool Present = false;
    uint8_t Kind = ckEmpty;
    XLSVariant Value;
    std::shared_ptr<TXLSCompiledFormula> Formula;
    int32_t XF = 0;
};

// Whether pasting the cell onto a position without a cell changes anything there.
template <class MapXF>
bool BringsSomething(const CellCopy& cc, int what, int32_t positionXF, MapXF& mapXF) {
    if ((what & xlsCopyValue) &&
        (cc.Kind == ckFormula ? cc.Formula != nullptr : !std::holds_alternative<std::monostate>(cc.Value)))
        return true;
    if (what & xlsCopyFormat) return mapXF(cc.XF) != positionXF;
    return (what & xlsCopyNumberFormat) && cc.XF > 0;
}

// A value stored as given: texts that would read as a formula or lose an apostrophe are quoted.
XLSVariant Literal(const XLSVariant& v) {
    if (const std::string* s = std::get_if<std::string>(&v))
        if (!s->empty() && ((*s)[0] == '=' || (*s)[0] == '\'')) return std::string("'") + *s;
    return v;
}

} // namespace

namespace {

// A note's text with its formatted runs.
struct NoteCopy {
    std::u16string Text;
    std::vector<XLSNoteRun> Runs;
};

// The target's notes become the source's: a position without a source note loses its own.
void CopyNotes(IXLSWorksheet& dst, const XLSArea& target,
               const std::map<std::pair<int32_t, int32_t>, NoteCopy>& notes) {
    if (dst.GetDrawing()) {
        TXLSComments& list = dst.Comments();
        std::vector<std::pair<int32_t, int32_t>> stale;
        for (int i = 1; i <= list.Count(); ++i) {
            const TXLSComment* n = list.GetItem(i);
            if (target.Contains(n->GetRow(), n->GetColumn()) &&
                !notes.count({n->GetRow() - target.Row1, n->GetColumn() - target.Column1}))
                stale.emplace_back(n->GetRow(), n->GetColumn());
        }
        for (auto [r, c] : stale) list.DeleteInArea(r, c, r, c);
    }
    for (const auto& [at, note] : notes)
        if (TXLSComment* n = dst.Comments().GetOrAdd(target.Row1 + at.first, target.Column1 + at.second)) {
            n->SetText(note.Text);
            n->SetRuns(note.Runs);
        }
}

} // namespace

namespace {

// What the paste takes from the source, read before the target (which may overlap) changes.
struct SourceSnapshot {
    std::vector<CellCopy> Copies;
    std::vector<XLSArea> Merges; // by offset inside the source
    std::optional<std::vector<double>> Widths;
    std::map<std::pair<int32_t, int32_t>, NoteCopy> Notes; // by offset inside the source
};

// A copy of whole rows or columns copies what exists, never every cell of the grid.
std::vector<CellCopy> SnapshotCells(TXLSCellHeap& sh, const XLSArea& s) {
    std::vector<CellCopy> copies;
    for (int32_t r = s.Row1; !sh.IsEmpty() && r <= s.Row2 && r <= sh.LastRow(); ++r) {
        for (TXLSCellRef* c = sh.GetFirstCellInRow(r); c; c = sh.GetNextCellInRow(*c)) {
            if (c->Column < s.Column1) continue;
            if (c->Column > s.Column2) break;
            CellCopy cc;
            cc.Row = r - s.Row1;
            cc.Column = c->Column - s.Column1;
            cc.Present = true;
            cc.Kind = c->Kind;
            cc.XF = c->XF;
            if (c->Kind == ckFormula) cc.Formula = c->Formula;
            else if (!sh.IsCovered(*c)) cc.Value = sh.GetValue(*c);
            copies.push_back(std::move(cc));
        }
    }
    return copies;
}

SourceSnapshot TakeSnapshot(IXLSWorksheet& src, const XLSArea& s, int what) {
    SourceSnapshot snap;
    TXLSCellHeap& sh = src.Cells();
    snap.Copies = SnapshotCells(sh, s);
    if (what & xlsCopyFormat)
        // A master inside the source carries its whole area, even when the source is that cell alone.
        for (const XLSArea& m : sh.Merges().Intersecting(s))
            if (m.Row1 >= s.Row1 && m.Row1 <= s.Row2 && m.Column1 >= s.Column1 && m.Column1 <= s.Column2)
                snap.Merges.push_back({m.Row1 - s.Row1, m.Column1 - s.Column1, m.Row2 - s.Row1, m.Column2 - s.Column1});
    if (what & xlsCopyColumnWidths) {
        snap.Widths.emplace();
        for (int32_t c = s.Column1; c <= s.Column2; ++c) snap.Widths->push_back(src.Columns().GetColumnWidth(c));
    }
    if ((what & xlsCopyNote) && src.GetDrawing()) {
        const TXLSComments& list = src.GetDrawing()->Comments();
        for (int i = 1; i <= list.Count(); ++i) {
            const TXLSComment* n = list.GetItem(i);
            if (s.Contains(n->GetRow(), n->GetColumn()))
                snap.Notes[{n->GetRow() - s.Row1, n->GetColumn() - s.Column1}] = {n->GetText(), n->GetRuns()};
        }
    }
    return snap;
}

// Formats of another workbook become formats of this one, each added once.
class XFMapper {
public:
    XFMapper(TXLSWorkbook& srcBook, TXLSWorkbook& dstBook)
        : src_(srcBook), dst_(dstBook.XFs()), same_(&srcBook == &dstBook) {}
    int32_t operator()(int32_t xf) {
        if (same_ || xf <= 0) return xf;
        auto it = map_.find(xf);
        if (it != map_.end()) return it->second;
        const int n = dst_.AddFullState(src_.XFs().GetFullState(xf));
        map_[xf] = n;
        return n;
    }
    void ReleaseAll() {
        for (auto& [from, to] : map_)
            if (to > 0) dst_.ReleaseRef(to);
    }

private:
    TXLSWorkbook& src_;
    TXLSStyleXFs& dst_;
    const bool same_;
    std::map<int32_t, int32_t> map_;
};

struct PasteJob {
    IXLSWorksheet& Src;
    IXLSWorksheet& Dst;
    TXLSWorkbook& SrcBook;
    TXLSWorkbook& DstBook;
    bool SameBook;
    int What;
    XFMapper& MapXF;
};

// Cells of the target with no source cell: emptied as the source is.
void EmptyTarget(TXLSCellHeap& h, const XLSArea& target, int what) {
    if ((what & (xlsCopyFormat | xlsCopyValue)) == (xlsCopyFormat | xlsCopyValue)) {
        for (int32_t r = target.Row1; !h.IsEmpty() && r <= target.Row2 && r <= h.LastRow(); ++r) {
            std::vector<int32_t> doomed;
            for (TXLSCellRef* c = h.GetFirstCellInRow(r); c; c = h.GetNextCellInRow(*c))
                if (c->Column >= target.Column1 && c->Column <= target.Column2) doomed.push_back(c->Column);
            for (int32_t c : doomed) h.DeleteCell(r, c);
        }
    } else if (what & xlsCopyValue) {
        for (int32_t r = target.Row1; !h.IsEmpty() && r <= target.Row2 && r <= h.LastRow(); ++r)
            for (TXLSCellRef* c = h.GetFirstCellInRow(r); c; c = h.GetNextCellInRow(*c))
                if (c->Column >= target.Column1 && c->Column <= target.Column2) h.SetValue(*c, std::monostate{});
    }
}

// The value or formula of one source cell at (r, c), moved by (dr, dc).
void PasteValue(const PasteJob& job, const CellCopy& cc, TXLSCellRef& cell, int32_t r, int32_t c, int32_t dr,
                int32_t dc) {
    TXLSCellHeap& h = job.Dst.Cells();
    if (cc.Kind == ckFormula && cc.Formula) {
        if (job.SameBook) {
            h.PutFormula(cell, qm::xls::engine::CloneOffset(*cc.Formula, dr, dc));
        } else {
            // Another workbook compiles the text as it reads at the new place, its constants
            // whole: the copy computes with the numbers the source holds.
            auto moved = qm::xls::engine::CloneOffset(*cc.Formula, dr, dc);
            const std::string text =
                qm::xls::engine::CopyFormulaText(job.SrcBook.Calculator(), *moved, r, job.Src.GetIndex(), c);
            if (text.empty() || h.SetFormula(cell, text) != 1) {
                h.SetValue(cell, std::monostate{});
                job.DstBook.FormulaLosses().push_back({job.Dst.GetName(), r, c});
            }
        }
    } else {
        h.SetValue(cell, Literal(cc.Value));
    }
}

void PasteCell(const PasteJob& job, const CellCopy& cc, int32_t r, int32_t c, int32_t dr, int32_t dc) {
    const int what = job.What;
    TXLSCellHeap& h = job.Dst.Cells();
    TXLSCellRef* cell = h.FindCell(r, c);
    // A source cell that brings nothing makes no cell (the covered cells of a merged
    // area mostly), so that a paste costs by what the source holds.
    if (!cell && !BringsSomething(cc, what, h.GetPositionXF(r, c), job.MapXF)) return;
    if (!cell) cell = h.GetCell(r, c);
    if (!cell) return;
    if (what & xlsCopyFormat) {
        h.SetXF(*cell, job.MapXF(cc.XF));
    } else if (what & xlsCopyNumberFormat) {
        TXLSStyleXFs& sx = job.SrcBook.XFs();
        const int srcFmt = cc.XF > 0 ? sx.GetNumFormatIndex(cc.XF) : 0;
        const int fmt = job.SameBook ? srcFmt : job.DstBook.XFs().NumFormats().Add(sx.NumFormats().GetItem(srcFmt));
        qm::xls::XFWalkState st;
        qm::xls::WalkCell(
            job.Dst, r, c, st, [fmt](TXLSStyleXFs& x, int xf) { return x.SetNumFormatIndex(xf, fmt); }, true, false);
        cell = h.FindCell(r, c);
    }
    if (!(what & xlsCopyValue) || !cell) return;
    PasteValue(job, cc, *cell, r, c, dr, dc);
}

// The source's merged areas laid at the tile's corner.
void PasteMerges(IXLSWorksheet& dst, const std::vector<XLSArea>& merges, const XLSArea& target) {
    const int32_t r0 = target.Row1, c0 = target.Column1;
    for (const XLSArea& m : merges) {
        const XLSArea area{r0 + m.Row1, c0 + m.Column1, std::min(r0 + m.Row2, qm::xls::MaxRow),
                           std::min(c0 + m.Column2, qm::xls::MaxColumn)};
        // What was merged where the area lands, beyond the pasted cells, goes first.
        if (area.Row2 > target.Row2 || area.Column2 > target.Column2) dst.UnMerge(area);
        // Kept as an area: only the cells already there are emptied.
        dst.AddMergedArea(area);
    }
}

// One copy of the source at the target's corner.
void PasteTile(const PasteJob& job, const SourceSnapshot& snap, const XLSArea& target, const XLSArea& s) {
    const int what = job.What;
    IXLSWorksheet& dst = job.Dst;
    const int32_t r0 = target.Row1, c0 = target.Column1;
    const int32_t dr = r0 - s.Row1, dc = c0 - s.Column1;
    if (what & (xlsCopyFormat | xlsCopyValue)) dst.UnMerge(target);
    EmptyTarget(dst.Cells(), target, what);
    for (const CellCopy& cc : snap.Copies) PasteCell(job, cc, r0 + cc.Row, c0 + cc.Column, dr, dc);
    if (what & xlsCopyFormat) PasteMerges(dst, snap.Merges, target);
    if (snap.Widths)
        for (int32_t k = 0; k < target.Column2 - target.Column1 + 1; ++k)
            dst.Columns().SetWidth(c0 + k, (*snap.Widths)[static_cast<size_t>(k)]);
    if (what & xlsCopyNote) CopyNotes(dst, target, snap.Notes);
}

} // namespace

bool TXLSRange::PasteFrom(const TXLSRange& source, int what) {
    const XLSArea s = source.FArea;
    IXLSWorksheet& src = *source.FSheet;
    IXLSWorksheet& dst = *FSheet;
    if (dst.GetChart()) return false; // a chart sheet's grid stays empty: its cells would not be saved
    TXLSWorkbook& srcBook = src.GetWorkbook();
    TXLSWorkbook& dstBook = dst.GetWorkbook();
    const int32_t rows = s.Row2 - s.Row1 + 1, cols = s.Column2 - s.Column1 + 1;
    const XLSArea d = FArea;
    const int32_t drows = d.Row2 - d.Row1 + 1, dcols = d.Column2 - d.Column1 + 1;
    const bool tile = drows % rows == 0 && dcols % cols == 0;
    const int32_t tilesDown = tile ? drows / rows : 1, tilesAcross = tile ? dcols / cols : 1;
    if (!InGrid(int64_t(d.Row1) + rows - 1, int64_t(d.Column1) + cols - 1)) return false;

    const SourceSnapshot snap = TakeSnapshot(src, s, what);
    XFMapper mapXF(srcBook, dstBook);
    const PasteJob job{src, dst, srcBook, dstBook, &srcBook == &dstBook, what, mapXF};
    for (int32_t ty = 0; ty < tilesDown; ++ty) {
        for (int32_t tx = 0; tx < tilesAcross; ++tx) {
            const int32_t r0 = d.Row1 + ty * rows, c0 = d.Column1 + tx * cols;
            PasteTile(job, snap, {r0, c0, r0 + rows - 1, c0 + cols - 1}, s);
        }
    }
    mapXF.ReleaseAll();
    afterWrite();
    return true;
}

bool TXLSRange::Cut(TXLSRange& destination) { return CutWith(destination, 23); }

bool TXLSRange::CutWith(TXLSRange& destination, int what) {
    const XLSArea s = FArea;
    const int32_t rows = s.Row2 - s.Row1 + 1, cols = s.Column2 - s.Column1 + 1;
    const bool sameSheet = destination.FSheet.get() == FSheet.get();
    TXLSWorkbook& book = FSheet->GetWorkbook();
    const bool sameBook = &destination.FSheet->GetWorkbook() == &book;
    TXLSCellHeap& h = FSheet->Cells();
    // The formulas of the cut cells as they were: once moved they keep pointing at the same
    // cells, which the paste (a copy) would have shifted.
    std::map<std::pair<int32_t, int32_t>, qm::xls::engine::FormulaPtr> moved;
    if (sameBook)
        for (int32_t r = s.Row1; !h.IsEmpty() && r <= s.Row2 && r <= h.LastRow(); ++r)
            for (TXLSCellRef* c = h.GetFirstCellInRow(r); c; c = h.GetNextCellInRow(*c))
                if (c->Column >= s.Column1 && c->Column <= s.Column2 && c->HasFormula() && c->Formula &&
                    qm::xls::engine::IsPlain(*c->Formula))
                    moved[{r - s.Row1, c->Column - s.Column1}] = qm::xls::engine::Clone(*c->Formula);
    if (!destination.PasteFrom(*this, what)) return false;
    const XLSArea landed{destination.FArea.Row1, destination.FArea.Column1, destination.FArea.Row1 + rows - 1,
                         destination.FArea.Column1 + cols - 1};
    FSheet->UnMerge(s);
    for (int32_t r = s.Row1; !h.IsEmpty() && r <= s.Row2 && r <= h.LastRow(); ++r) {
        std::vector<int32_t> doomed;
        for (TXLSCellRef* c = h.GetFirstCellInRow(r); c; c = h.GetNextCellInRow(*c))
            if (c->Column >= s.Column1 && c->Column <= s.Column2 && !(sameSheet && landed.Contains(r, c->Column)))
                doomed.push_back(c->Column);
        for (int32_t c : doomed) h.DeleteCell(r, c);
    }
    // The notes moved with the cells: the source keeps none outside where they landed.
    if (FSheet->GetDrawing()) {
        TXLSComments& list = FSheet->Comments();
        std::vector<std::pair<int32_t, int32_t>> left;
        for (int i = 1; i <= list.Count(); ++i) {
            const TXLSComment* n = list.GetItem(i);
            if (s.Contains(n->GetRow(), n->GetColumn()) && !(sameSheet && landed.Contains(n->GetRow(), n->GetColumn())))
                left.emplace_back(n->GetRow(), n->GetColumn());
        }
        for (auto [r, c] : left) list.DeleteInArea(r, c, r, c);
    }
    if (sameBook) {
        // Every formula of the workbook that pointed at the cut cells points at their new place.
        const int sourceId = FSheet->GetId(), destinationId = destination.FSheet->GetId();
        const qm::xls::engine::CutMove t{.SourcePosition = FSheet->GetIndex(),
                                         .DestinationId = destinationId,
                                         .SourceId = sourceId,
                                         .Row1 = s.Row1,
                                         .Column1 = s.Column1,
                                         .Row2 = s.Row2,
                                         .Column2 = s.Column2,
                                         .Dr = landed.Row1 - s.Row1,
                                         .Dc = landed.Column1 - s.Column1};
        IXLSWorkSheets& sheets = book.GetWorksheets();
        std::set<const TXLSCompiledFormula*> done; // a formula object shared by cells moves once
        for (int i = 1; i <= sheets.GetCount(); ++i) {
            const std::shared_ptr<IXLSWorksheet> sheet = sheets.GetItem(i);
            if (!sheet) continue;
            const int id = sheet->GetId();
            const bool isDestination = id == destinationId;
            sheet->Cells().ForEach([&](TXLSCellRef& c) {
                if (!c.HasFormula() || !c.Formula || !qm::xls::engine::IsPlain(*c.Formula) ||
                    !done.insert(c.Formula.get()).second)
                    return;
                int plain = id;
                if (isDestination && landed.Contains(c.Row, c.Column)) {
                    // A moved cell: its own formula, still reading plain references on the source sheet.
                    auto it = moved.find({c.Row - landed.Row1, c.Column - landed.Column1});
                    if (it == moved.end()) return;
                    qm::xls::engine::TakeTree(*c.Formula, *it->second);
                    plain = sourceId;
                }
                qm::xls::engine::RedirectCut(book, *c.Formula, t, plain, id);
            });
        }
        for (TXLSCustomName& n : book.Names().Items())
            if (n.Formula) qm::xls::engine::RedirectCut(book, *n.Formula, t, 0, 0);
    }
    afterWrite();
    return true;
}

void TXLSRange::ClearFormats() {
    TXLSCellHeap& h = FSheet->Cells();
    FSheet->UnMerge(FArea);
    for (int32_t r = FArea.Row1; !h.IsEmpty() && r <= FArea.Row2 && r <= h.LastRow(); ++r)
        for (TXLSCellRef* c = h.GetFirstCellInRow(r); c; c = h.GetNextCellInRow(*c))
            if (c->Column >= FArea.Column1 && c->Column <= FArea.Column2) h.SetXF(*c, 0);
    afterWrite();
}

void TXLSRange::ClearNumberFormats() {
    TXLSCellHeap& h = FSheet->Cells();
    for (int32_t r = FArea.Row1; !h.IsEmpty() && r <= FArea.Row2 && r <= h.LastRow(); ++r) {
        std::vector<int32_t> cols;
        for (TXLSCellRef* c = h.GetFirstCellInRow(r); c; c = h.GetNextCellInRow(*c))
            if (c->Column >= FArea.Column1 && c->Column <= FArea.Column2) cols.push_back(c->Column);
        for (int32_t c : cols) FSheet->ClearCellContent(r, c, xlsCopyNumberFormat);
    }
    afterWrite();
}
