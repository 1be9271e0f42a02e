// BIFF token arrays to syntax trees.
#include "spreadsheet/formula/XLSFormula.h"

#include <bit>
#include <cstring>
#include <vector>

#include "spreadsheet/formula/XLSExternSheet.h"
#include "spreadsheet/formula/XLSFormulaInternal.h"
#include "spreadsheet/formula/XLSFormulaTokens.h"
#include "spreadsheet/formula/XLSFunctions.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSStrings.h"

namespace qm::xls {

using namespace formula_detail;

namespace {

// A cursor over a byte buffer: P is the buffer, End the exclusive limit and Pos the next byte.
// Has(n) is true only when n bytes remain before End, and false once Pos has passed End. U8, U16
// and F64 read without checking, so every caller calls Has first; Expr checks a token's fixed size
// before its handler runs.
struct Reader {
    const uint8_t* P;
    size_t End;
    size_t Pos;
    bool Has(size_t n) const { return Pos <= End && End - Pos >= n; }
    uint8_t U8() { return P[Pos++]; }
    // Little-endian: the bytes 0x34 0x12 give 0x1234.
    uint16_t U16() {
        const uint16_t v = static_cast<uint16_t>(P[Pos] | (P[Pos + 1] << 8));
        Pos += 2;
        return v;
    }
    // Builds the 64-bit pattern from eight little-endian bytes and reinterprets it as a double
    // with bit_cast, so the result does not depend on the host's byte order.
    double F64() {
        uint64_t u = 0;
        for (int i = 0; i < 8; ++i) u |= static_cast<uint64_t>(P[Pos + i]) << (8 * i);
        Pos += 8;
        return std::bit_cast<double>(u);
    }
};

// What a reference token's base says of its range: an area or a cell, an error form (the range was
// deleted), a relative form (offsets from the cell, in shared formulas and names); the kind is set.
struct RefShape {
    bool Area;
    bool Err;
};

// The Area family, including its error and relative forms, has two corners. The Err family marks a
// deleted range, and RefN/AreaN hold offsets. For example, AreaErr3d gives rkArea3d plus rkInvalid
// and returns {true, true}.
RefShape ShapeRef(TXLSRangeItem& ri, uint8_t base, bool threeD) {
    const bool area = base == ptg::Area || base == ptg::AreaErr || base == ptg::AreaN || base == ptg::Area3d ||
                      base == ptg::AreaErr3d;
    const bool err = base == ptg::RefErr || base == ptg::AreaErr || base == ptg::RefErr3d || base == ptg::AreaErr3d;
    ri.Offsets = base == ptg::RefN || base == ptg::AreaN;
    ri.Kind = threeD ? (area ? rkArea3d : rkCell3d) : (area ? rkArea : rkCell);
    if (err) ri.Kind += rkInvalid;
    return {area, err};
}

// After the corners are read: a cell's last corner is its first; a whole column or row of the file's
// grid (its last row gridLastRow) is the whole column or row of the model; an error form points
// nowhere.
void FinishRef(TXLSRangeItem& ri, RefShape shape, int32_t gridLastRow) {
    // A single cell copies its first corner, with its absolute flags, into the last one, so all
    // later code can treat every reference as a rectangle.
    if (!shape.Area) {
        ri.LastRow = ri.FirstRow;
        ri.LastCol = ri.FirstCol;
        ri.LastRowAbs = ri.FirstRowAbs;
        ri.LastColAbs = ri.FirstColAbs;
    } else if (!ri.Offsets && !shape.Err) {
        // Only an area whose row ends are both absolute and run from 0 to the file grid's last row
        // is widened to MaxRow. The same holds for columns up to Biff8MaxColumn.
        if (ri.FirstRow == 0 && ri.LastRow == gridLastRow && ri.FirstRowAbs && ri.LastRowAbs) ri.LastRow = MaxRow;
        if (ri.FirstCol == 0 && ri.LastCol == Biff8MaxColumn && ri.FirstColAbs && ri.LastColAbs) ri.LastCol = MaxColumn;
    }
    // The corners stored in an error form mean nothing; the rkInvalid in Kind carries the meaning,
    // so the corners are zeroed.
    if (shape.Err) ri.FirstRow = ri.LastRow = ri.FirstCol = ri.LastCol = 0;
}

// Per-formula decoding state. Ext resolves sheet and external-name indexes, and F gives function
// names and fixed argument counts by id. Data is the whole token buffer, which nested MemFunc
// expressions share. ArrayCount numbers array constants in token order, so an nkArray node's Value
// indexes the arrays that ReadArrays appends.
struct Decoder {
    TXLSExternSheet* Ext;
    const THashFunc& F;
    const uint8_t* Data;
    bool Biff5 = false;
    int CodePage = 1252;
    // Trailer consumers in token order: true an array constant, false a MemArea range list.
    std::vector<bool> Trailer;
    int ArrayCount = 0;

    // A stack entry: a node and the height of its subtree, where a leaf is 1.
    struct Item {
        Node N;
        int Depth;
    };

    // Pops the top `pop` entries in stack order into Children, so the first operand becomes the
    // first child. It fails when the stack holds too few operands, or when 1 + the deepest child's
    // height exceeds MaxFormulaDepth. For A1+B1, the two leaves of height 1 give the Add node
    // Height 2.
    bool Push(std::vector<Item>& st, Node n, size_t pop) {
        if (st.size() < pop) return false;
        int d = 0;
        for (size_t i = st.size() - pop; i < st.size(); ++i) {
            d = std::max(d, st[i].Depth);
            n->Children.push_back(std::move(st[i].N));
        }
        st.resize(st.size() - pop);
        if (d + 1 > MaxFormulaDepth) return false;
        n->Height = d + 1;
        st.push_back({std::move(n), d + 1});
        return true;
    }

    bool Ref(Reader& r, uint8_t base, Node& out) {
        if (Biff5) return Ref5(r, base, out);
        auto n = Make(nkReference);
        auto ri = std::make_unique<TXLSRangeItem>();
        const bool threeD = base >= ptg::NameX;
        if (threeD) {
            // The file stores the sheet index from 0; the +1 gives the entry number Ext uses. An
            // unknown entry rejects the whole formula.
            const int entry = r.U16() + 1;
            if (!Ext || !Ext->HasEntry(entry)) return false;
            ri->ExtSheet = entry;
        }
        const RefShape shape = ShapeRef(*ri, base, threeD);
        // A clear bit 15 or 14 makes the row or column absolute; the column is the low byte. In
        // offset forms a relative row is a signed 16-bit value and a relative column a signed
        // byte. For example, column word 0xC0FF is relative in both and gives column −1.
        auto corner = [&](uint16_t row, uint16_t cw, int32_t& rr, int32_t& cc, bool& ra, bool& ca) {
            ra = !(cw & 0x8000);
            ca = !(cw & 0x4000);
            rr = row;
            cc = cw & 0xFF;
            if (ri->Offsets) {
                if (!ra) rr = static_cast<int16_t>(row);
                if (!ca) cc = static_cast<int8_t>(cw & 0xFF);
            }
        };
        if (shape.Area) {
            // BIFF8 areas store both rows first, then both columns.
            const uint16_t r1 = r.U16(), r2 = r.U16(), c1 = r.U16(), c2 = r.U16();
            corner(r1, c1, ri->FirstRow, ri->FirstCol, ri->FirstRowAbs, ri->FirstColAbs);
            corner(r2, c2, ri->LastRow, ri->LastCol, ri->LastRowAbs, ri->LastColAbs);
        } else {
            const uint16_t r1 = r.U16(), c1 = r.U16();
            corner(r1, c1, ri->FirstRow, ri->FirstCol, ri->FirstRowAbs, ri->FirstColAbs);
        }
        FinishRef(*ri, shape, Biff8MaxRow);
        n->Range = std::move(ri);
        out = std::move(n);
        return true;
    }

    // BIFF5: the relative flags sit in the row word (bits 15 and 14, row in bits 0-13), the column
    // is one byte; 3-D forms carry a sheet range of the own workbook.
    bool Ref5(Reader& r, uint8_t base, Node& out) {
        // BIFF5 3-D references skip 8 bytes after the signed index and then read first and last
        // sheet numbers. These are mapped through Biff5SheetByNumber when it is set, and otherwise
        // by adding 1. GetSheetRef must then give an entry of at least 1, or the formula is
        // rejected.
        auto n = Make(nkReference);
        auto ri = std::make_unique<TXLSRangeItem>();
        const bool threeD = base >= ptg::NameX;
        if (threeD) {
            const int16_t ixals = static_cast<int16_t>(r.U16());
            r.Pos += 8;
            const uint16_t first = r.U16(), last = r.U16();
            // A positive index points into another workbook; 0xFFFF is a sheet that is gone.
            if (ixals > 0 || first > 65534 || last > 65534 || !Ext) return false;
            auto position = [&](int number) {
                return Ext->Callbacks().Biff5SheetByNumber ? Ext->Callbacks().Biff5SheetByNumber(number) : number + 1;
            };
            const int entry = Ext->GetSheetRef(position(first), position(last));
            if (entry < 1) return false;
            ri->ExtSheet = entry;
        }
        const RefShape shape = ShapeRef(*ri, base, threeD);
        // In offset forms a relative row is a 14-bit signed value with bit 13 as its sign. For
        // example, rw 0xBFFF has a relative row and an absolute column, and its row is 0x3FFF −
        // 0x4000 = −1.
        auto corner = [&](uint16_t rw, uint8_t col, int32_t& rr, int32_t& cc, bool& ra, bool& ca) {
            ra = !(rw & 0x8000);
            ca = !(rw & 0x4000);
            rr = rw & 0x3FFF;
            cc = col;
            if (ri->Offsets) {
                if (!ra) rr = (rw & 0x2000) ? static_cast<int32_t>(rw & 0x3FFF) - 0x4000 : rw & 0x3FFF;
                if (!ca) cc = static_cast<int8_t>(col);
            }
        };
        if (shape.Area) {
            const uint16_t r1 = r.U16(), r2 = r.U16();
            // BIFF5 areas store two row words, then two one-byte columns.
            const uint8_t c1 = r.U8(), c2 = r.U8();
            corner(r1, c1, ri->FirstRow, ri->FirstCol, ri->FirstRowAbs, ri->FirstColAbs);
            corner(r2, c2, ri->LastRow, ri->LastCol, ri->LastRowAbs, ri->LastColAbs);
        } else {
            const uint16_t r1 = r.U16();
            const uint8_t c1 = r.U8();
            corner(r1, c1, ri->FirstRow, ri->FirstCol, ri->FirstRowAbs, ri->FirstColAbs);
        }
        FinishRef(*ri, shape, Biff5MaxRow);
        n->Range = std::move(ri);
        out = std::move(n);
        return true;
    }

    // Decodes [pos, end) into exactly one node.
    bool Str(Reader& r, std::vector<Item>& st) {
        if (Biff5) {
            if (!r.Has(1)) return false;
            // BIFF5 has a one-byte length followed by bytes in the file's code page, decoded
            // through CodePage.
            const size_t n = r.U8();
            if (!r.Has(n)) return false;
            Node s5 = Make(nkString);
            s5->Text = Decode8Bit(std::string_view(reinterpret_cast<const char*>(Data + r.Pos), n), CodePage);
            r.Pos += n;
            return Push(st, std::move(s5), 0);
        }
        if (!r.Has(2)) return false;
        // BIFF8 has a one-byte character count and a flags byte. When bit 0 is set each character
        // takes two bytes, so the byte count is n × 2; otherwise each byte is widened to one
        // char16_t.
        const size_t n = r.U8();
        const bool wide = r.U8() & 1;
        if (!r.Has(n * (wide ? 2 : 1))) return false;
        Node s = Make(nkString);
        for (size_t i = 0; i < n; ++i) s->Text.push_back(wide ? static_cast<char16_t>(r.U16()) : r.U8());
        return Push(st, std::move(s), 0);
    }

    bool Attr(Reader& r, std::vector<Item>& st) {
        // Takes an option byte and a 16-bit data word. With bit 0x04 set, data + 1 16-bit offsets
        // follow and are skipped; for data = 2 that is 6 bytes. Bit 0x10 wraps the top operand in
        // a one-argument SUM call (id 4). Any other option adds no node, since the operands are
        // already on the stack.
        if (!r.Has(3)) return false;
        const uint8_t opt = r.U8();
        const uint16_t data = r.U16();
        if (opt & 0x04) {
            const size_t skip = (static_cast<size_t>(data) + 1) * 2;
            if (!r.Has(skip)) return false;
            r.Pos += skip;
        } else if (opt & 0x10) {
            Node f = Make(nkFunction);
            f->Value = 4;
            f->Text = u"SUM";
            return Push(st, std::move(f), 1);
        }
        return true;
    }

    // A constant of one byte or number: error, boolean, integer, float.
    bool Constant(Reader& r, uint8_t base, std::vector<Item>& st) {
        // An error keeps its raw code byte, and a boolean becomes 0 or 1. Int is unsigned, 0 to
        // 65535. Every other base reaching here, which is Num, reads an 8-byte double.
        Node v;
        switch (base) {
        case ptg::Err:
            v = Make(nkError);
            v->Value = r.U8();
            break;
        case ptg::Bool:
            v = Make(nkBool);
            v->Value = r.U8() ? 1 : 0;
            break;
        case ptg::Int:
            v = Make(nkNumber);
            v->Number = r.U16();
            break;
        default:
            v = Make(nkNumber);
            v->Number = r.F64();
            break;
        }
        return Push(st, std::move(v), 0);
    }

    bool Function(Reader& r, uint8_t base, std::vector<Item>& st) {
        int count;
        int fid;
        // Func has a fixed argument count taken from the function table, and an id the table does
        // not know rejects the formula. FuncVar carries its own count; for example, bytes 0x03
        // 0x04 0x00 give SUM with three arguments.
        if (base == ptg::Func) {
            fid = r.U16();
            count = F.ArgCountById(fid);
            if (count < 0) return false;
        } else {
            count = r.U8() & 0x7F;  // bit 7: prompt for arguments
            fid = r.U16() & 0x7FFF; // bit 15: command equivalent
        }
        Node f = Make(nkFunction);
        f->Value = fid;
        f->Text = F.NameById(fid);
        if (!Push(st, std::move(f), static_cast<size_t>(count))) return false;
        // Id 255 must have a name as its first child, or the formula is rejected. A local name
        // (ExtSheet 0) that Ext maps to a macro name is rewritten as a reference to that add-in
        // name. Names without such a mapping, or without Ext, stay as decoded.
        if (fid == 255) {
            const TXLSSyntaxItem& top = *st.back().N;
            if (top.Children.empty() || top.Children[0]->Kind != nkName) return false;
            // A function called through one of the file's own names (how newer functions
            // are written by other programs) becomes the add-in call it stands for.
            TXLSSyntaxItem& nm = *top.Children[0];
            if (Ext && nm.Range && nm.Range->ExtSheet == 0)
                if (const std::u16string* macro = Ext->MacroName(nm.Value)) {
                    nm.Text = *macro;
                    nm.Range->ExtSheet = Ext->AddInRef();
                    nm.Value = Ext->AddInNameIndex(*macro);
                }
        }
        return true;
    }

    bool Name(Reader& r, std::vector<Item>& st) {
        Node nm = Make(nkName);
        // Takes a 16-bit name index followed by padding: 12 bytes in BIFF5, 2 in BIFF8. The empty
        // Range is attached so that Function can read its ExtSheet.
        nm->Value = r.U16();
        r.Pos += Biff5 ? 12 : 2;
        nm->Range = std::make_unique<TXLSRangeItem>();
        return Push(st, std::move(nm), 0);
    }

    bool NameX(Reader& r, std::vector<Item>& st) {
        // BIFF5 external names point through the file's own EXTERNSHEET list, which this
        // library does not keep: the formula is left out rather than misread.
        if (Biff5) return false;
        // The 0-based sheet index becomes an entry number, as in Ref. An unknown entry rejects the
        // formula, and the node's text is looked up from the entry and name index.
        const int entry = r.U16() + 1;
        if (!Ext || !Ext->HasEntry(entry)) return false;
        Node nm = Make(nkName);
        nm->Value = r.U16();
        r.Pos += 2;
        nm->Range = std::make_unique<TXLSRangeItem>();
        nm->Range->ExtSheet = entry;
        nm->Text = Ext->ExternalNameText(entry, nm->Value);
        return Push(st, std::move(nm), 0);
    }

    bool MemFunc(Reader& r, std::vector<Item>& st, int level) {
        if (!r.Has(2)) return false;
        // The nested expression spans exactly the next len bytes. It is decoded recursively one
        // level deeper and must reduce to one node; a zero length is rejected.
        const size_t len = r.U16();
        if (!r.Has(len) || len == 0) return false;
        int innerDepth = 0;
        Node inner = Expr(r.Pos, r.Pos + len, level + 1, &innerDepth);
        if (!inner) return false;
        r.Pos += len;
        // It is pushed with its real height so that the nkMemFunc parent's Height, and the depth
        // limit, include the nested tree.
        st.push_back({std::move(inner), innerDepth});
        return Push(st, Make(nkMemFunc), 1);
    }

    // One token whose id byte was read; false when the bytes are no formula.
    bool Token(Reader& r, uint8_t base, std::vector<Item>& st, int level) {
        switch (base) {
        case ptg::Add:
        case ptg::Sub:
        case ptg::Mul:
        case ptg::Div:
        case ptg::Power:
        case ptg::Concat:
        case ptg::LT:
        case ptg::LE:
        case ptg::EQ:
        case ptg::GE:
        case ptg::GT:
        case ptg::NE:
        case ptg::Isect:
        case ptg::Union:
        case ptg::Range: {
            // The table is indexed by base − ptg::Add, so its order follows the ids from Add to
            // Range. Each binary operator pops two operands.
            static constexpr int kinds[] = {nkAdd, nkSub, nkMul, nkDiv, nkPower, nkConcat, nkLT,   nkLE,
                                            nkEQ,  nkGE,  nkGT,  nkNE,  nkIsect, nkUnion,  nkRange};
            return Push(st, Make(kinds[base - ptg::Add]), 2);
        }
        case ptg::UPlus:
        case ptg::UMinus:
        case ptg::Percent:
        case ptg::Paren: {
            // Each unary operator pops one operand; Paren keeps the parentheses as a node of its
            // own.
            static constexpr int kinds[] = {nkUPlus, nkUMinus, nkPercent, nkParen};
            return Push(st, Make(kinds[base - ptg::UPlus]), 1);
        }
        case ptg::MissArg: return Push(st, Make(nkMissingArg), 0);
        case ptg::Str: return Str(r, st);
        case ptg::Attr: return Attr(r, st);
        case ptg::Err:
        case ptg::Bool:
        case ptg::Int:
        case ptg::Num: return Constant(r, base, st);
        case ptg::Array: {
            // The 7 bytes in the token are skipped, because the values follow the token array.
            // Value is the constant's index among the arrays, and its Trailer entry tells
            // ReadArrays to read it.
            r.Pos += 7;
            Node a = Make(nkArray);
            a->Value = ArrayCount++;
            Trailer.push_back(true);
            return Push(st, std::move(a), 0);
        }
        case ptg::Func:
        case ptg::FuncVar: return Function(r, base, st);
        case ptg::Name: return Name(r, st);
        case ptg::NameX: return NameX(r, st);
        case ptg::MemArea:
        case ptg::MemErr:
        case ptg::MemNoMem:
            // The reference expression that follows computes the same reference: the cached
            // area list is not needed.
            r.Pos += 6;
            if (base == ptg::MemArea) Trailer.push_back(false);
            return true;
        case ptg::MemFunc: return MemFunc(r, st, level);
        case ptg::Ref:
        case ptg::Area:
        case ptg::RefErr:
        case ptg::AreaErr:
        case ptg::RefN:
        case ptg::AreaN:
        case ptg::Ref3d:
        case ptg::Area3d:
        case ptg::RefErr3d:
        case ptg::AreaErr3d: {
            Node n;
            return Ref(r, base, n) && Push(st, std::move(n), 0);
        }
        default: return false;
        }
    }

    Node Expr(size_t pos, size_t end, int level, int* depth = nullptr) {
        // Level counts MemFunc nesting; anything deeper than 8 is rejected. The token stream is
        // postfix: each token pushes a leaf or pops its operands. An id with bit 7 set, or a table
        // size of 0, is not a token. A positive size is checked before the handler runs, less the
        // id byte already read; other sizes leave the check to handlers that read a length.
        if (level > 8) return nullptr;
        std::vector<Item> st;
        Reader r{Data, end, pos};
        while (r.Pos < end) {
            const uint8_t id = r.U8();
            if (id & 0x80) return nullptr;
            const uint8_t base = ptg::Base(id);
            const int size = Biff5 ? ptg::Size5(id) : ptg::Size(id);
            if (size == 0) return nullptr;
            if (size > 0 && !r.Has(static_cast<size_t>(size - 1))) return nullptr;
            if (!Token(r, base, st, level)) return nullptr;
        }
        // The bytes must be consumed exactly and leave exactly one tree. Two numbers with no
        // operator leave two entries and are rejected.
        if (r.Pos != end || st.size() != 1) return nullptr;
        if (depth) *depth = st[0].Depth;
        return std::move(st[0].N);
    }
};

// Reads the data that follows the token array, in the order Trailer recorded. A MemArea entry has
// a 16-bit count of 8-byte items, which are skipped. An array constant has its size, then Rows ×
// Columns items appended to arrays. Pos advances only on success.
bool ReadArrays(const uint8_t* p, size_t avail, size_t& pos, const std::vector<bool>& trailer,
                TXLSFormulatArrays& arrays, bool biff5, int codePage) {
    Reader r{p, avail, pos};
    for (bool isArray : trailer) {
        if (!isArray) {
            if (!r.Has(2)) return false;
            const size_t n = r.U16();
            if (!r.Has(n * 8)) return false;
            r.Pos += n * 8;
            continue;
        }
        if (!r.Has(3)) return false;
        TXLSFormulatArray a;
        if (biff5) {
            // In BIFF5 a column byte of 0 means 256 columns, and rows are stored as they are and
            // must be nonzero. BIFF8 stores both counts minus one, so 0x01, 0x02 0x00 gives 2
            // columns, 3 rows and 6 items.
            const int c = r.U8();
            a.Columns = c == 0 ? 256 : c;
            a.Rows = r.U16();
            if (a.Rows == 0) return false;
        } else {
            a.Columns = r.U8() + 1;
            a.Rows = r.U16() + 1;
        }
        const size_t count = static_cast<size_t>(a.Rows) * static_cast<size_t>(a.Columns);
        // Every item takes at least 4 bytes: never allocate more than the bytes left can hold.
        if (count > (avail - r.Pos) / 4) return false;
        a.Items.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            if (!r.Has(1)) return false;
            TXLSFormulatArrayItem it;
            it.Type = r.U8();
            // Type 0 skips 8 bytes and type 1 reads a double. Type 2 reads a string laid out as in
            // Str but with a 16-bit BIFF8 length. Type 4 stores 1 only for a byte of 1, while type
            // 16 keeps its byte. Both then skip 7 bytes, and any other type rejects the formula.
            switch (it.Type) {
            case 0:
                if (!r.Has(8)) return false;
                r.Pos += 8;
                break;
            case 1:
                if (!r.Has(8)) return false;
                it.Number = r.F64();
                break;
            case 2: {
                if (biff5) {
                    if (!r.Has(1)) return false;
                    const size_t n = r.U8();
                    if (!r.Has(n)) return false;
                    it.Text = Decode8Bit(std::string_view(reinterpret_cast<const char*>(p + r.Pos), n), codePage);
                    r.Pos += n;
                    break;
                }
                if (!r.Has(3)) return false;
                const size_t n = r.U16();
                const bool wide = r.U8() & 1;
                if (!r.Has(n * (wide ? 2 : 1))) return false;
                for (size_t k = 0; k < n; ++k) it.Text.push_back(wide ? static_cast<char16_t>(r.U16()) : r.U8());
                break;
            }
            case 4:
            case 16:
                if (!r.Has(8)) return false;
                it.Number = it.Type == 4 ? (r.U8() == 1 ? 1 : 0) : r.U8();
                r.Pos += 7;
                break;
            default: return false;
            }
            a.Items.push_back(std::move(it));
        }
        arrays.push_back(std::move(a));
    }
    pos = r.Pos;
    return true;
}

} // namespace

XLSSyntaxTree TXLSFormula::Decode(const uint8_t* data, size_t avail, size_t size, int biff, TXLSFormulatArrays& arrays,
                                  size_t* consumed) {
    arrays.clear();
    // Rejects a null buffer, a zero size, or a size larger than the bytes available. BIFF versions
    // below 0x600 decode with the BIFF5 layouts.
    if (!data || size == 0 || size > avail) return nullptr;
    Decoder d{FExtern, *FFuncs, data, biff < 0x600, FCodePage, {}, 0};
    Node tree = d.Expr(0, size, 0);
    if (!tree) return nullptr;
    // The tree is charged to the read budget before the trailer is read, so a tree is charged even
    // when its trailer then fails.
    ChargeNodes(*tree);
    size_t pos = size;
    // The trailer lies between size and avail. On failure any arrays read so far are dropped and
    // no tree is returned, and consumed is set only on success, to the token bytes plus the
    // trailer.
    if (!ReadArrays(data, avail, pos, d.Trailer, arrays, d.Biff5, FCodePage)) {
        arrays.clear();
        return nullptr;
    }
    if (consumed) *consumed = pos;
    return tree;
}

} // namespace qm::xls
