#include "spreadsheet/formats/biff/XLSCellRecords.h"

#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSCellHeap.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSStringTable.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSStyles.h"

#include <algorithm>
#include <cmath>

using namespace qm::xls;

namespace {
void Header(TXLSBlob& Out, uint16_t Id, uint16_t Length) {
    Out.AddWord(Id);
    Out.AddWord(Length);
}
void Cell(TXLSBlob& Out, uint16_t Id, uint16_t Length, uint16_t Row, uint16_t Column, uint16_t XF) {
    Header(Out, Id, Length);
    Out.AddWord(Row);
    Out.AddWord(Column);
    Out.AddWord(XF);
}
} // namespace

uint16_t WrittenXF(const TXLSStyleXFs* XFs, int32_t XF) {
    int32_t xf = XF > 0 ? XF : 15;
    if (!XFs || XFs->ReferredCount() == 0) return ClampU16(xf);
    int n = XFs->GetReferredIndex(xf);
    if (n <= 0) n = XFs->GetReferredIndex(15); // a format that is not written: the default cell format
    return ClampU16(n > 0 ? n - 1 : 15);
}

void AddNUMBER(TXLSBlob& Out, uint16_t Row, uint16_t Column, uint16_t XF, double Value) {
    Cell(Out, rtNUMBER, 14, Row, Column, XF);
    Out.AddDouble(Value);
}
void AddRK(TXLSBlob& Out, uint16_t Row, uint16_t Column, uint16_t XF, uint32_t RK) {
    Cell(Out, rtRK, 10, Row, Column, XF);
    Out.AddDWord(RK);
}
void AddLABELSST(TXLSBlob& Out, uint16_t Row, uint16_t Column, uint16_t XF, uint32_t SaveIndex) {
    Cell(Out, rtLABELSST, 10, Row, Column, XF);
    Out.AddDWord(SaveIndex);
}
void AddBOOLERR(TXLSBlob& Out, uint16_t Row, uint16_t Column, uint16_t XF, uint8_t Value, bool IsError) {
    Cell(Out, rtBOOLERR, 8, Row, Column, XF);
    Out.AddByte(Value);
    Out.AddByte(IsError ? 1 : 0);
}
void AddBLANK(TXLSBlob& Out, uint16_t Row, uint16_t Column, uint16_t XF) { Cell(Out, rtBLANK, 6, Row, Column, XF); }

namespace {
struct RowWriter {
    const TXLSCellHeap& Heap;
    const TXLSCellWriteOptions& Opt;
    uint16_t Row;

    bool IsNumeric(const TXLSCellRef& c) const {
        return !c.IsMergedSlave() && (c.Kind == ckNumber || c.Kind == ckDate);
    }
    double WrittenNumber(const TXLSCellRef& c) const {
        double v = c.Number;
        if (Opt.Date1904 && (c.Kind == ckDate || (Opt.IsDateXF && Opt.IsDateXF(TXLSCellHeap::EffectiveXF(c)))))
            v = v < 1462 ? 0 : v - 1462;
        return v;
    }
    // An empty cell is written when it belongs to a merged area or its format differs from the
    // one it would inherit from its row or column.
    bool NeedsBlank(const TXLSCellRef& c) const {
        if (c.IsMergedSlave()) return true;
        if (c.Kind != ckEmpty) return false;
        int32_t inherited = Heap.GetPositionXF(c.Row, c.Column);
        return TXLSCellHeap::EffectiveXF(c) != (inherited > 0 ? inherited : 15);
    }
    static const TXLSCellRef* Adjacent(const TXLSCellHeap& h, const TXLSCellRef& c) {
        const TXLSCellRef* n = h.GetNextCellInRow(c);
        return n && n->Column == c.Column + 1 && n->Column <= Biff8MaxColumn ? n : nullptr;
    }
};
} // namespace

int WriteRowCells(const TXLSCellHeap& Heap, int32_t Row, const TXLSCellWriteOptions& Options, TXLSBlob& Out) {
    if (!RowInBiff8(Row)) return 0;
    RowWriter w{Heap, Options, static_cast<uint16_t>(Row)};
    int wrote = 0;
    const TXLSCellRef* c = Heap.GetFirstCellInRow(Row);
    while (c && c->Column <= Biff8MaxColumn) {
        const uint16_t col = static_cast<uint16_t>(c->Column);
        const uint16_t xf = WrittenXF(Options.XFs, c->XF);
        const TXLSCellRef* next = Heap.GetNextCellInRow(*c);
        if (w.NeedsBlank(*c)) {
            // BLANK, or MULBLANK for a run of adjacent formatted empty cells.
            std::vector<uint16_t> xfs{xf};
            const TXLSCellRef* last = c;
            for (const TXLSCellRef* n = RowWriter::Adjacent(Heap, *c); n && w.NeedsBlank(*n);
                 n = RowWriter::Adjacent(Heap, *n)) {
                xfs.push_back(WrittenXF(Options.XFs, n->XF));
                last = n;
            }
            if (xfs.size() == 1) {
                AddBLANK(Out, w.Row, col, xf);
            } else {
                Header(Out, rtMULBLANK, static_cast<uint16_t>(6 + 2 * xfs.size()));
                Out.AddWord(w.Row);
                Out.AddWord(col);
                for (uint16_t x : xfs) Out.AddWord(x);
                Out.AddWord(static_cast<uint16_t>(last->Column));
            }
            next = Heap.GetNextCellInRow(*last);
            wrote = 1;
        } else if (w.IsNumeric(*c)) {
            uint32_t rk;
            double v = w.WrittenNumber(*c);
            if (!std::isfinite(v)) {
                // NaN and infinities are no spreadsheet numbers: the error value #NUM!.
                AddBOOLERR(Out, w.Row, col, xf, 0x24, true);
            } else if (!EncodeRK(rk, v)) {
                AddNUMBER(Out, w.Row, col, xf, v);
            } else {
                // A run of adjacent numbers with RK forms becomes one MULRK.
                std::vector<std::pair<uint16_t, uint32_t>> run{{xf, rk}};
                const TXLSCellRef* last = c;
                for (const TXLSCellRef* n = RowWriter::Adjacent(Heap, *c); n && w.IsNumeric(*n);
                     n = RowWriter::Adjacent(Heap, *n)) {
                    uint32_t nrk;
                    if (!EncodeRK(nrk, w.WrittenNumber(*n))) break;
                    run.emplace_back(WrittenXF(Options.XFs, n->XF), nrk);
                    last = n;
                }
                if (run.size() == 1) {
                    AddRK(Out, w.Row, col, xf, rk);
                } else {
                    Header(Out, rtMULRK, static_cast<uint16_t>(6 + 6 * run.size()));
                    Out.AddWord(w.Row);
                    Out.AddWord(col);
                    for (auto& [x, r] : run) {
                        Out.AddWord(x);
                        Out.AddDWord(r);
                    }
                    Out.AddWord(static_cast<uint16_t>(last->Column));
                }
                next = Heap.GetNextCellInRow(*last);
            }
            wrote = 1;
        } else if (c->Kind == ckString && Options.Version == 1) {
            if (!Options.Strings) return XLSErrStringNotIndexed;
            const std::string utf8 = Options.Strings->GetString(c->SSTIndex);
            std::string text = Options.Encode8Bit ? Options.Encode8Bit(utf8) : qm::Utf8ToCp1252(utf8);
            text.resize(std::min<size_t>(text.size(), MaxBiff5LabelLength));
            Cell(Out, rtLABEL, static_cast<uint16_t>(8 + text.size()), w.Row, col, xf);
            Out.AddWord(static_cast<uint16_t>(text.size()));
            Out.AddString(text);
            wrote = 1;
        } else if (c->Kind == ckString) {
            int32_t index = Options.Strings ? Options.Strings->GetSaveIndex(c->SSTIndex) : -1;
            if (index < 0) return XLSErrStringNotIndexed;
            AddLABELSST(Out, w.Row, col, xf, static_cast<uint32_t>(index));
            wrote = 1;
        } else if (c->Kind == ckBoolean) {
            AddBOOLERR(Out, w.Row, col, xf, c->Number != 0 ? 1 : 0, false);
            wrote = 1;
        } else if (c->Kind == ckError) {
            AddBOOLERR(Out, w.Row, col, xf, static_cast<uint8_t>(c->Number), true);
            wrote = 1;
        } else if (c->Kind == ckFormula) {
            if (!Options.WriteFormula) return XLSErrFormulaNotWritable;
            int r = Options.WriteFormula(*c, xf, Out);
            if (r != 1) return r < 0 ? r : XLSErrFormulaNotWritable;
            wrote = 1;
        }
        c = next;
    }
    return wrote;
}
