#include "spreadsheet/formats/biff/XLSCellRecords.h"
#include "spreadsheet/formats/biff/XLSRecordIds.h"

#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSCellHeap.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSStringTable.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSStyles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

using namespace qm::xls;

namespace {
// A record is put together here and goes into the blob in one piece (cells are written a
// million at a time).
struct Rec {
    uint8_t B[4 + 6 + 6 * 256 + 2];
    size_t N = 0;
    Rec& W(uint16_t v) {
        B[N++] = uint8_t(v);
        B[N++] = uint8_t(v >> 8);
        return *this;
    }
    Rec& D(uint32_t v) {
        for (int i = 0; i < 4; ++i) B[N++] = uint8_t(v >> (8 * i));
        return *this;
    }
    Rec& Byte(uint8_t v) {
        B[N++] = v;
        return *this;
    }
    void To(TXLSBlob& Out) const { Out.AddString(std::string_view(reinterpret_cast<const char*>(B), N)); }
};
Rec Cell(uint16_t Id, uint16_t Length, uint16_t Row, uint16_t Column, uint16_t XF) {
    Rec r;
    r.W(Id).W(Length).W(Row).W(Column).W(XF);
    return r;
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
    uint64_t bits;
    std::memcpy(&bits, &Value, 8);
    Cell(rtNUMBER, 14, Row, Column, XF).D(uint32_t(bits)).D(uint32_t(bits >> 32)).To(Out);
}
void AddRK(TXLSBlob& Out, uint16_t Row, uint16_t Column, uint16_t XF, uint32_t RK) {
    Cell(rtRK, 10, Row, Column, XF).D(RK).To(Out);
}
void AddLABELSST(TXLSBlob& Out, uint16_t Row, uint16_t Column, uint16_t XF, uint32_t SaveIndex) {
    Cell(rtLABELSST, 10, Row, Column, XF).D(SaveIndex).To(Out);
}
void AddBOOLERR(TXLSBlob& Out, uint16_t Row, uint16_t Column, uint16_t XF, uint8_t Value, bool IsError) {
    Cell(rtBOOLERR, 8, Row, Column, XF).Byte(Value).Byte(IsError ? 1 : 0).To(Out);
}
void AddBLANK(TXLSBlob& Out, uint16_t Row, uint16_t Column, uint16_t XF) { Cell(rtBLANK, 6, Row, Column, XF).To(Out); }

namespace {
struct RowWriter {
    const TXLSCellHeap& Heap;
    const XLSCellWriteOptions& Opt;
    uint16_t Row;
    int32_t LastXF = -1;
    uint16_t LastWritten = 0;

    // Neighbouring cells mostly share a format: the last one's number is kept, unless looking it
    // up counted a use over the file's limit (every such use is counted).
    uint16_t XF(int32_t xf) {
        if (xf == LastXF) return LastWritten;
        const int over = Opt.XFs ? Opt.XFs->OverLimitUses() : 0;
        const uint16_t written = WrittenXF(Opt.XFs, xf);
        if (!Opt.XFs || Opt.XFs->OverLimitUses() == over) {
            LastXF = xf;
            LastWritten = written;
        }
        return written;
    }

    bool IsNumeric(const TXLSCellRef& c) const {
        return !Heap.IsCovered(c) && (c.Kind == ckNumber || c.Kind == ckDate);
    }
    // Serials are the workbook's own date system's, written as they are.
    double WrittenNumber(const TXLSCellRef& c) const { return c.Number; }
    // An empty cell is written when it belongs to a merged area or its format differs from the
    // one it would inherit from its row or column.
    bool NeedsBlank(const TXLSCellRef& c) const {
        if (Heap.IsCovered(c)) return true;
        if (c.Kind != ckEmpty) return false;
        int32_t inherited = Heap.GetPositionXF(c.Row, c.Column);
        return TXLSCellHeap::EffectiveXF(c) != (inherited > 0 ? inherited : 15);
    }
    // n when it is the cell right after c (n: the cell that follows c in the row).
    static const TXLSCellRef* Adjacent(const TXLSCellRef& c, const TXLSCellRef* n) {
        return n && n->Column == c.Column + 1 && n->Column <= Biff8MaxColumn ? n : nullptr;
    }
};
} // namespace

int WriteRowCells(const TXLSCellHeap& Heap, int32_t Row, const XLSCellWriteOptions& Options, TXLSBlob& Out,
                  const TXLSCellRef* First) {
    if (!RowInBiff8(Row)) return 0;
    RowWriter w{Heap, Options, static_cast<uint16_t>(Row)};
    int wrote = 0;
    const TXLSCellRef* c = First ? First : Heap.GetFirstCellInRow(Row);
    while (c && c->Column <= Biff8MaxColumn) {
        const uint16_t col = static_cast<uint16_t>(c->Column);
        const uint16_t xf = w.XF(c->XF);
        const TXLSCellRef* next = Heap.GetNextCellInRow(*c);
        if (w.NeedsBlank(*c)) {
            // BLANK, or MULBLANK for a run of adjacent formatted empty cells.
            Rec r;
            r.W(rtMULBLANK).W(0).W(w.Row).W(col).W(xf);
            size_t count = 1;
            const TXLSCellRef* last = c;
            for (const TXLSCellRef* n = RowWriter::Adjacent(*c, next); n && w.NeedsBlank(*n);
                 n = RowWriter::Adjacent(*n, next)) {
                r.W(w.XF(n->XF));
                ++count;
                last = n;
                next = Heap.GetNextCellInRow(*n);
            }
            if (count == 1) {
                AddBLANK(Out, w.Row, col, xf);
            } else {
                r.W(static_cast<uint16_t>(last->Column));
                r.B[2] = uint8_t(6 + 2 * count);
                r.B[3] = uint8_t((6 + 2 * count) >> 8);
                r.To(Out);
            }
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
                Rec r;
                r.W(rtMULRK).W(0).W(w.Row).W(col).W(xf).D(rk);
                size_t count = 1;
                const TXLSCellRef* last = c;
                for (const TXLSCellRef* n = RowWriter::Adjacent(*c, next); n && w.IsNumeric(*n);
                     n = RowWriter::Adjacent(*n, next)) {
                    uint32_t nrk;
                    if (!EncodeRK(nrk, w.WrittenNumber(*n))) break;
                    r.W(w.XF(n->XF)).D(nrk);
                    ++count;
                    last = n;
                    next = Heap.GetNextCellInRow(*n);
                }
                if (count == 1) {
                    AddRK(Out, w.Row, col, xf, rk);
                } else {
                    r.W(static_cast<uint16_t>(last->Column));
                    r.B[2] = uint8_t(6 + 6 * count);
                    r.B[3] = uint8_t((6 + 6 * count) >> 8);
                    r.To(Out);
                }
            }
            wrote = 1;
        } else if (c->Kind == ckString && Options.Version == 1) {
            if (!Options.Strings) return XLSErrStringNotIndexed;
            const std::string utf8(Options.Strings->GetString(c->SSTIndex));
            std::string text = Options.Encode8Bit ? Options.Encode8Bit(utf8) : qm::Utf8ToCp1252(utf8);
            text.resize(std::min<size_t>(text.size(), MaxBiff5LabelLength));
            Cell(rtLABEL, static_cast<uint16_t>(8 + text.size()), w.Row, col, xf)
                .W(static_cast<uint16_t>(text.size()))
                .To(Out);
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
