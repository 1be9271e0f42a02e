// Syntax trees to BIFF token arrays.
#include "spreadsheet/formula/XLSFormula.h"

#include <bit>
#include <cmath>

#include "spreadsheet/formula/XLSExternSheet.h"
#include "spreadsheet/formula/XLSFormulaInternal.h"
#include "spreadsheet/formula/XLSFormulaTokens.h"
#include "spreadsheet/formula/XLSFunctions.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSStrings.h"

namespace qm::xls {

using namespace formula_detail;

namespace {

// Every multi-byte value is written low byte first through this helper.
void Put8(std::vector<uint8_t>& b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
void FormulaCodegenPut16(std::vector<uint8_t>& b, uint32_t v) {
    Put8(b, v);
    Put8(b, v >> 8);
}
// Writes the IEEE-754 bit pattern of the double as 8 little-endian bytes.
void PutF64(std::vector<uint8_t>& b, double v) {
    const uint64_t u = std::bit_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i) Put8(b, static_cast<uint32_t>(u >> (8 * i)));
}

// Returns 0 for node kinds that are not binary operators, which Gen's default branch treats as a
// tree it cannot write.
int BinaryToken(int kind) {
    switch (kind) {
    case nkMul: return ptg::Mul;
    case nkDiv: return ptg::Div;
    case nkAdd: return ptg::Add;
    case nkSub: return ptg::Sub;
    case nkConcat: return ptg::Concat;
    case nkEQ: return ptg::EQ;
    case nkNE: return ptg::NE;
    case nkGT: return ptg::GT;
    case nkLT: return ptg::LT;
    case nkGE: return ptg::GE;
    case nkLE: return ptg::LE;
    case nkPower: return ptg::Power;
    case nkUnion: return ptg::Union;
    case nkIsect: return ptg::Isect;
    case nkRange: return ptg::Range;
    default: return 0;
    }
}

// Gen appends tokens to Out in postfix order, after the 2-byte size placeholder that Encode wrote.
// ArrayOrder records the array-constant indices in token order, so that Encode can write the
// trailer in that same order. Row and Col are the formula's own cell.
struct Generator {
    TXLSExternSheet* Ext;
    const THashFunc& F;
    const TXLSFormulatArrays* Arrays;
    char Kind;
    int32_t Row, Col;
    // ArrayMode is set for class mode 2. Forced is true while an operand subtree is being
    // generated as array class, and it turns value-class references and function results in that
    // subtree into class 2.
    bool ArrayMode = false;
    bool Forced = false;
    std::vector<uint8_t> Out;
    std::vector<int> ArrayOrder;
    // BIFF5: shorter references, 3-D forms by sheet number, 8-bit strings in the code page.
    bool Biff5 = false;
    int CodePage = 1252;

    // The function entry of a call node: by id, the add-in entry for 255, a stand-in for an id
    // the table lacks (written back by id with a variable count).
    bool CallEntry(const TXLSSyntaxItem& n, THashFuncEntry& e, bool& addIn) {
        // For an add-in call, the first child is the name node. Its external-name text is
        // preferred over the node's own text, and a name that no table knows gets an empty entry
        // with DefaultClass 1.
        addIn = n.Value == 255;
        if (addIn) {
            if (n.Children.empty() || n.Children[0]->Kind != nkName || !n.Children[0]->Range) return false;
            std::u16string name =
                Ext ? Ext->ExternalNameText(n.Children[0]->Range->ExtSheet, n.Children[0]->Value) : std::u16string();
            if (name.empty()) name = n.Children[0]->Text;
            const std::u16string upper = UpperAscii(name);
            if (const THashFuncEntry* a = F.AddInEntry(upper)) {
                e = *a;
            } else if (const THashFuncEntry* nf = NewerFunctionEntry(upper)) {
                e = *nf;
            } else {
                e = THashFuncEntry{};
                e.DefaultClass = 1;
            }
            return true;
        }
        if (const THashFuncEntry* b = F.EntryById(n.Value)) {
            e = *b;
            return true;
        }
        // An id the table lacks but that fits in 15 bits keeps its id, so the call is written back
        // unchanged.
        if (n.Value < 0 || n.Value > 0x7FFF) return false;
        e = THashFuncEntry{};
        e.Id = n.Value;
        e.DefaultClass = 1;
        return true;
    }

    // cls is the class the parent asks for: 0 reference, 1 value, 2 array. Returning false
    // anywhere makes Encode fail as a whole.
    bool Gen(const TXLSSyntaxItem& n, int cls) {
        switch (n.Kind) {
        case nkNumber:
            Put8(Out, ptg::Num);
            PutF64(Out, n.Number);
            return true;
        case nkBool:
            Put8(Out, ptg::Bool);
            Put8(Out, n.Value ? 1 : 0);
            return true;
        case nkString: {
            // BIFF5 strings are byte-counted after encoding to the code page, so one UTF-16
            // character may take more than one byte toward the 255 limit.
            if (Biff5) {
                const std::string t = Encode8Bit(n.Text, CodePage);
                if (t.size() > 255) return false;
                Put8(Out, ptg::Str);
                Put8(Out, static_cast<uint32_t>(t.size()));
                for (char c : t) Put8(Out, static_cast<uint8_t>(c));
                return true;
            }
            // BIFF8 strings hold a character count, then flag byte 1 (uncompressed 16-bit
            // characters), then the characters.
            if (n.Text.size() > 255) return false;
            Put8(Out, ptg::Str);
            Put8(Out, static_cast<uint32_t>(n.Text.size()));
            Put8(Out, 1);
            for (char16_t c : n.Text) FormulaCodegenPut16(Out, c);
            return true;
        }
        case nkMissingArg: Put8(Out, ptg::MissArg); return true;
        case nkError:
            Put8(Out, ptg::Err);
            Put8(Out, static_cast<uint32_t>(n.Value));
            return true;
        // The token holds only a class byte (0x40 value, 0x60 array) and 7 zero bytes. The
        // constant's data follows the tokens in the trailer.
        case nkArray:
            if (!Arrays || n.Value < 0 || n.Value >= static_cast<int>(Arrays->size())) return false;
            Put8(Out, cls == 1 ? 0x40 : 0x60);
            for (int i = 0; i < 7; ++i) Put8(Out, 0);
            ArrayOrder.push_back(n.Value);
            return true;
        case nkParen:
        case nkUMinus:
        case nkUPlus:
        case nkPercent:
            // The operand is generated as a value, and the operator token follows it in postfix
            // order.
            if (n.Children.size() != 1 || !Gen(*n.Children[0], 1)) return false;
            Put8(Out, n.Kind == nkParen    ? ptg::Paren
                      : n.Kind == nkUMinus ? ptg::UMinus
                      : n.Kind == nkUPlus  ? ptg::UPlus
                                           : ptg::Percent);
            return true;
        // The 2-byte size of the subexpression is unknown until it has been generated, so a zero
        // is written first and patched afterwards. For example, a child that emits 5 bytes leaves
        // Out.size() - at - 2 = 5.
        case nkMemFunc: {
            if (n.Children.size() != 1) return false;
            Put8(Out, ptg::MemFunc);
            const size_t at = Out.size();
            FormulaCodegenPut16(Out, 0);
            if (!Gen(*n.Children[0], cls)) return false;
            const size_t len = Out.size() - at - 2;
            if (len > 0xFFFF) return false;
            Out[at] = static_cast<uint8_t>(len);
            Out[at + 1] = static_cast<uint8_t>(len >> 8);
            return true;
        }
        case nkReference: return n.Range && Reference(*n.Range, cls);
        case nkName: return n.Range ? Name(n, cls) : false;
        case nkFunction: return Function(n, cls);
        default:
            if (const int t = BinaryToken(n.Kind)) {
                // Union, intersection and range operands stay references.
                const int oc = t == ptg::Union || t == ptg::Isect || t == ptg::Range ? 0 : 1;
                if (n.Children.size() != 2 || !Gen(*n.Children[0], oc) || !Gen(*n.Children[1], oc)) return false;
                Put8(Out, static_cast<uint32_t>(t));
                return true;
            }
            return false;
        }
    }

    // Resolves one coordinate; false when it makes the reference invalid.
    bool Coord(int64_t& v, bool rel, bool offsets, int64_t own, int64_t max, bool first, bool isRow) {
        if (Kind == 'B' && offsets && rel) {
            const int64_t lo = isRow ? -32768 : -128, hi = isRow ? 32767 : 127;
            if (v < lo || v > hi) {
                v = std::clamp(v, lo, hi);
                return false;
            }
            return true;
        }
        if (offsets && rel) v += own;
        if (v < 0) {
            v = 0;
            return false;
        }
        if (v > max) {
            v = max;
            return !first;
        }
        return true;
    }

    // Turns the relative parts of a resolved reference into offsets from the formula's cell; a
    // whole column's rows (a whole row's columns) are the same from every cell and stay as they
    // are, made absolute. False when an offset does not fit the token.
    bool ToOffsets(bool area, int64_t& r1, int64_t& r2, int64_t& c1, int64_t& c2, bool& r1rel, bool& r2rel, bool& c1rel,
                   bool& c2rel) const {
        // Row 0 through Biff8MaxRow is a whole column.
        if (area && r1 == 0 && r2 == Biff8MaxRow) r1rel = r2rel = false;
        if (area && c1 == 0 && c2 == Biff8MaxColumn) c1rel = c2rel = false;
        bool ok = true;
        auto shift = [&](int64_t& v, bool rel, int64_t own, int64_t lo, int64_t hi) {
            if (!rel) return;
            v -= own;
            ok &= v >= lo && v <= hi;
        };
        // For example, with the formula's cell on row 5, a relative row 2 becomes offset -3.
        shift(r1, r1rel, Row, -32768, 32767);
        shift(c1, c1rel, Col, -128, 127);
        if (area) {
            shift(r2, r2rel, Row, -32768, 32767);
            shift(c2, c2rel, Col, -128, 127);
        }
        return ok;
    }

    bool Reference(const TXLSRangeItem& r, int cls) {
        // Inside a forced subtree, a value-class reference is written as array class.
        if (Forced && cls == 1) cls = 2;
        if (Biff5) return Reference5(r, cls);
        const bool area = r.IsArea();
        const bool is3d = r.Is3d();
        bool valid = !r.Invalid();
        int sheetIndex = 0;
        if (is3d) {
            if (!Ext) return false;
            const int save = Ext->GetSaveIndex(r.ExtSheet);
            if (save < 1) return false;
            // The 3-D token carries the 0-based save index, so save index 1 is written as 0.
            sheetIndex = save - 1;
            int sb, a, b;
            if (Ext->GetRefInfo(r.ExtSheet, sb, a, b) != 1) valid = false; // the sheet was deleted
        }
        int64_t r1 = r.FirstRow, r2 = area ? r.LastRow : r.FirstRow, c1 = r.FirstCol,
                c2 = area ? r.LastCol : r.FirstCol;
        bool r1rel = !r.FirstRowAbs, c1rel = !r.FirstColAbs;
        bool r2rel = area ? !r.LastRowAbs : r1rel, c2rel = area ? !r.LastColAbs : c1rel;
        valid &= Coord(r1, r1rel, r.Offsets, Row, Biff8MaxRow, true, true);
        valid &= Coord(c1, c1rel, r.Offsets, Col, Biff8MaxColumn, true, false);
        if (area) {
            valid &= Coord(r2, r2rel, r.Offsets, Row, Biff8MaxRow, false, true);
            valid &= Coord(c2, c2rel, r.Offsets, Col, Biff8MaxColumn, false, false);
        }
        // Rule and validation formulas are read relative to their range's first cell: their
        // relative parts are written as offsets from it (RefN, AreaN), as other readers expect.
        bool offsets = r.Offsets;
        if (Kind == 'B' && !offsets && !is3d && valid && (r1rel || c1rel || r2rel || c2rel))
            valid = ToOffsets(area, r1, r2, c1, c2, r1rel, r2rel, c1rel, c2rel);
        offsets |= Kind == 'B' && !is3d && valid && (r1rel || c1rel || r2rel || c2rel);
        const bool asN = Kind == 'B' && offsets && valid && !is3d;
        uint8_t base;
        // An invalid reference keeps its size but uses the error token and an all-zero body.
        if (!valid) base = is3d ? (area ? ptg::AreaErr3d : ptg::RefErr3d) : (area ? ptg::AreaErr : ptg::RefErr);
        else if (is3d) base = area ? ptg::Area3d : ptg::Ref3d;
        else base = area ? (asN ? ptg::AreaN : ptg::Area) : (asN ? ptg::RefN : ptg::Ref);
        Put8(Out, ptg::WithClass(base, cls));
        if (is3d) FormulaCodegenPut16(Out, static_cast<uint32_t>(sheetIndex));
        // The BIFF8 body is row16 plus col16 for a single cell, and two rows then two column words
        // for an area.
        const int body = area ? 8 : 4;
        if (!valid) {
            for (int i = 0; i < body; ++i) Put8(Out, 0);
            return true;
        }
        // The column is kept in the low byte, bit 15 marks a relative row and bit 14 a relative
        // column. For example, column 2 with both parts relative gives 0xC002.
        auto colWord = [](int64_t c, bool rowRel, bool colRel) {
            return static_cast<uint32_t>((c & 0xFF) | (rowRel ? 0x8000 : 0) | (colRel ? 0x4000 : 0));
        };
        if (area) {
            // Negative offsets are written in 16-bit two's complement, so -1 becomes 0xFFFF.
            FormulaCodegenPut16(Out, static_cast<uint32_t>(r1 & 0xFFFF));
            FormulaCodegenPut16(Out, static_cast<uint32_t>(r2 & 0xFFFF));
            FormulaCodegenPut16(Out, colWord(c1, r1rel, c1rel));
            FormulaCodegenPut16(Out, colWord(c2, r2rel, c2rel));
        } else {
            FormulaCodegenPut16(Out, static_cast<uint32_t>(r1 & 0xFFFF));
            FormulaCodegenPut16(Out, colWord(c1, r1rel, c1rel));
        }
        return true;
    }

    // BIFF5: the relative flags in the row word (bits 15 and 14, row in bits 0-13), a one-byte
    // column; 3-D forms carry the negated EXTERNSHEET number of their first sheet, eight unused
    // bytes and the 0-based first and last sheet. The grid has 16384 rows: a reference below it
    // cannot be written (the cell keeps its value), a whole column ends at the grid's last row.
    bool Reference5(const TXLSRangeItem& r, int cls) {
        const bool area = r.IsArea();
        bool is3d = r.Is3d();
        bool valid = !r.Invalid();
        int first = 0, last = 0;
        if (is3d) {
            int sb;
            if (!Ext || !Ext->IsOwnWorkbook(r.ExtSheet)) return false;
            if (Ext->GetRefInfo(r.ExtSheet, sb, first, last) != 1 || first < 1 || last < 1) {
                // The sheet was deleted: #REF! without a sheet.
                is3d = false;
                valid = false;
            }
        }
        int64_t r1 = r.FirstRow, r2 = area ? r.LastRow : r.FirstRow, c1 = r.FirstCol,
                c2 = area ? r.LastCol : r.FirstCol;
        const bool r1rel = !r.FirstRowAbs, c1rel = !r.FirstColAbs;
        const bool r2rel = area ? !r.LastRowAbs : r1rel, c2rel = area ? !r.LastColAbs : c1rel;
        // BIFF5 writes offset forms only for Kind 'B' trees whose node already holds offsets.
        // Other Kind 'B' references are resolved to absolute cells, unlike the BIFF8 path.
        const bool offsets = Kind == 'B' && r.Offsets && !is3d;
        if (valid && !offsets) {
            valid &= Coord(r1, r1rel, r.Offsets, Row, Biff8MaxRow, true, true);
            valid &= Coord(c1, c1rel, r.Offsets, Col, Biff8MaxColumn, true, false);
            if (area) {
                valid &= Coord(r2, r2rel, r.Offsets, Row, Biff8MaxRow, false, true);
                valid &= Coord(c2, c2rel, r.Offsets, Col, Biff8MaxColumn, false, false);
            }
            // A BIFF8 whole column is shortened to end at the BIFF5 grid's last row.
            if (valid && area && r2 == Biff8MaxRow) r2 = Biff5MaxRow;
            // This fails the whole encode rather than writing a #REF!, so the caller keeps the
            // cell's value.
            if (valid && (r1 > Biff5MaxRow || r2 > Biff5MaxRow)) return false;
        } else if (valid) {
            // Shared-formula offsets: 14-bit signed rows, 8-bit signed columns.
            for (int64_t v : {r1, r2})
                if (v < -8192 || v > 8191) return false;
            for (int64_t v : {c1, c2})
                if (v < -128 || v > 127) return false;
        }
        uint8_t base;
        if (!valid) base = is3d ? (area ? ptg::AreaErr3d : ptg::RefErr3d) : (area ? ptg::AreaErr : ptg::RefErr);
        else if (is3d) base = area ? ptg::Area3d : ptg::Ref3d;
        else base = area ? (offsets ? ptg::AreaN : ptg::Area) : (offsets ? ptg::RefN : ptg::Ref);
        Put8(Out, ptg::WithClass(base, cls));
        if (is3d) {
            // For example, first = 2 is written as 0xFFFE.
            FormulaCodegenPut16(Out, static_cast<uint32_t>(-first) & 0xFFFF);
            for (int i = 0; i < 8; ++i) Put8(Out, 0);
            FormulaCodegenPut16(Out, static_cast<uint32_t>(first - 1));
            FormulaCodegenPut16(Out, static_cast<uint32_t>(last - 1));
        }
        if (!valid) {
            // The body is 3 bytes for a cell (row word plus column byte) and 6 for an area.
            for (int i = 0; i < (area ? 6 : 3); ++i) Put8(Out, 0);
            return true;
        }
        // The row takes the low 14 bits, so negative offsets are masked to 14-bit two's
        // complement.
        auto rowWord = [](int64_t v, bool rowRel, bool colRel) {
            return static_cast<uint32_t>((v & 0x3FFF) | (rowRel ? 0x8000 : 0) | (colRel ? 0x4000 : 0));
        };
        FormulaCodegenPut16(Out, rowWord(r1, r1rel, c1rel));
        if (area) FormulaCodegenPut16(Out, rowWord(r2, r2rel, c2rel));
        Put8(Out, static_cast<uint32_t>(c1 & 0xFF));
        if (area) Put8(Out, static_cast<uint32_t>(c2 & 0xFF));
        return true;
    }

    // ownIndex maps a name id through the save-index callback when one is set, and a negative
    // result becomes 0.
    bool Name(const TXLSSyntaxItem& n, int cls) {
        const int ext = n.Range->ExtSheet;
        auto ownIndex = [&](int id) {
            int v = Ext && Ext->Callbacks().NameSaveIndexById ? Ext->Callbacks().NameSaveIndexById(id) : id;
            return v < 0 ? 0 : v;
        };
        if (Biff5) {
            // External names are not written to BIFF5 files; own names take 12 unused bytes.
            if (ext > 0) return false;
            Put8(Out, ptg::WithClass(ptg::Name, cls));
            FormulaCodegenPut16(Out, static_cast<uint32_t>(ownIndex(n.Value)));
            for (int i = 0; i < 12; ++i) Put8(Out, 0);
            return true;
        }
        if (ext > 0) {
            if (!Ext) return false;
            const int save = Ext->GetSaveIndex(ext);
            if (save < 1) return false;
            // The NameX body is the 0-based extern-sheet index, then the name index, then two zero
            // bytes.
            Put8(Out, ptg::WithClass(ptg::NameX, cls));
            FormulaCodegenPut16(Out, static_cast<uint32_t>(save - 1));
            const bool own = Ext->IsOwnWorkbook(ext);
            FormulaCodegenPut16(Out, static_cast<uint32_t>(own ? ownIndex(n.Value) : n.Value));
            FormulaCodegenPut16(Out, 0);
            return true;
        }
        Put8(Out, ptg::WithClass(ptg::Name, cls));
        FormulaCodegenPut16(Out, static_cast<uint32_t>(ownIndex(n.Value)));
        FormulaCodegenPut16(Out, 0);
        return true;
    }

    // The argument count leaves out an add-in's name child, and fixed-count entries must match it
    // exactly. The class of argument i is looked up 1-based, while for add-ins child 0 is the
    // name, so the indices already line up.
    bool Function(const TXLSSyntaxItem& n, int cls) {
        THashFuncEntry e;
        bool addIn = false;
        if (!CallEntry(n, e, addIn)) return false;
        const int args = static_cast<int>(n.Children.size()) - (addIn ? 1 : 0);
        if (e.ArgCount >= 0 && args != e.ArgCount) return false;
        if (addIn && n.Children.empty()) return false;
        for (size_t i = 0; i < n.Children.size(); ++i) {
            int ac;
            if (addIn && i == 0) ac = 0;
            else ac = THashFunc::ArgClass(e, static_cast<int>(i) + (addIn ? 0 : 1));
            // In array mode, a reference-class argument, or a value argument of a function whose
            // result is a reference, turns Forced on for its own subtree only. The !Forced test
            // leaves clearing the flag to the outermost setter.
            const bool force = ArrayMode && !Forced && (ac == 0 || (ac == 1 && e.ResultClass == 0));
            if (force) Forced = true;
            const bool ok = Gen(*n.Children[i], ac);
            if (force) Forced = false;
            if (!ok) return false;
        }
        int tc = e.ResultClass;
        // Under Forced, a value result where a reference or value is wanted, or a reference result
        // where a value is wanted, becomes array class. Otherwise a reference result asked for as
        // a value becomes class 1.
        if (Forced && ((e.ResultClass == 1 && (cls == 0 || cls == 1)) || (e.ResultClass == 0 && cls == 1))) tc = 2;
        else if (e.ResultClass == 0 && cls == 1) tc = 1;
        if (e.ArgCount >= 0 && !addIn) {
            Put8(Out, ptg::WithClass(ptg::Func, tc));
            FormulaCodegenPut16(Out, static_cast<uint32_t>(e.Id));
        } else {
            // The variable-count token stores the count in one byte. For add-ins the count
            // includes the name child.
            if (n.Children.size() > 0x7F) return false;
            Put8(Out, ptg::WithClass(ptg::FuncVar, tc));
            Put8(Out, static_cast<uint32_t>(n.Children.size()));
            FormulaCodegenPut16(Out, static_cast<uint32_t>(addIn ? 255 : e.Id));
        }
        return true;
    }
};

// BIFF5 keeps the counts themselves (256 columns as 0) and 8-bit texts.
void PutArray(std::vector<uint8_t>& b, const TXLSFormulatArray& a, bool biff5, int codePage) {
    // BIFF8 stores columns - 1 and rows - 1, and BIFF5 stores the counts themselves. For example,
    // 256 columns is written as 0xFF in BIFF8 and as 0 in BIFF5.
    Put8(b, static_cast<uint32_t>(biff5 ? a.Columns & 0xFF : a.Columns - 1));
    FormulaCodegenPut16(b, static_cast<uint32_t>(biff5 ? a.Rows : a.Rows - 1));
    for (const auto& it : a.Items) {
        Put8(b, it.Type);
        switch (it.Type) {
        case 1: PutF64(b, it.Number); break;
        case 2: {
            if (biff5) {
                std::string t = Encode8Bit(it.Text, codePage);
                // Text longer than the field is cut rather than failing the encode: 255 bytes in
                // BIFF5, 65535 characters in BIFF8.
                t.resize(std::min<size_t>(t.size(), 255));
                Put8(b, static_cast<uint32_t>(t.size()));
                for (char c : t) Put8(b, static_cast<uint8_t>(c));
                break;
            }
            const size_t n = std::min<size_t>(it.Text.size(), 0xFFFF);
            FormulaCodegenPut16(b, static_cast<uint32_t>(n));
            Put8(b, 1);
            for (size_t i = 0; i < n; ++i) FormulaCodegenPut16(b, it.Text[i]);
            break;
        }
        // Types 4 and 16 store their value in the first byte, padded to the same 8-byte item size
        // as numbers.
        case 4:
        case 16:
            Put8(b, static_cast<uint32_t>(it.Number));
            for (int i = 0; i < 7; ++i) Put8(b, 0);
            break;
        default:
            for (int i = 0; i < 8; ++i) Put8(b, 0);
            break;
        }
    }
}

} // namespace

bool TXLSFormula::Encode(const TXLSSyntaxItem& tree, const TXLSFormulatArrays* arrays, std::vector<uint8_t>& out,
                         int classMode, int /*sheet*/, int32_t column, int32_t row) {
    // Out is cleared first, so every failure path leaves it empty; it is filled only at the end.
    out.clear();
    if (FFormat != 1 && FFormat != 2) return false;
    Generator g{FExtern, *FFuncs, arrays, FKind, row, column, false, false, {}, {}, FFormat == 1, FCodePage};
    g.ArrayMode = classMode == 2;
    // In array mode the top node is generated as a value, and array class reaches operands through
    // Forced.
    const int top = classMode == 2 ? 1 : classMode;
    FormulaCodegenPut16(g.Out, 0);
    if (!g.Gen(tree, top)) return false;
    const size_t cce = g.Out.size() - 2;
    // An empty or oversized token array cannot be described by the 2-byte cce.
    if (cce < 1 || cce > 0xFFFF) return false;
    g.Out[0] = static_cast<uint8_t>(cce);
    g.Out[1] = static_cast<uint8_t>(cce >> 8);
    // Arrays is non-null whenever ArrayOrder has entries, because Gen rejects array nodes without
    // it.
    for (int idx : g.ArrayOrder) {
        const TXLSFormulatArray& a = (*arrays)[static_cast<size_t>(idx)];
        // BIFF5 stores the row count itself in 16 bits, so its limit is 65535, while BIFF8 stores
        // rows - 1 and allows 65536. Items must fill the grid exactly.
        if (a.Rows < 1 || a.Columns < 1 || a.Columns > 256 || a.Rows > (g.Biff5 ? 65535 : 65536) ||
            a.Items.size() != static_cast<size_t>(a.Rows) * static_cast<size_t>(a.Columns))
            return false;
        PutArray(g.Out, a, g.Biff5, FCodePage);
    }
    out = std::move(g.Out);
    return true;
}

} // namespace qm::xls
