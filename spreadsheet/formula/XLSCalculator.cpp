#include "spreadsheet/formula/XLSCalculator.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "spreadsheet/formula/XLSExternSheet.h"
#include "spreadsheet/formula/XLSFunctions.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSReadBudget.h"
#include "spreadsheet/model/XLSStrings.h"

namespace qm::xls {

// ---- compiled formulas -----------------------------------------------------------------------

namespace {
std::shared_ptr<TXLSCompiledFormula> CopyWith(const TXLSCompiledFormula& f, XLSSyntaxTree tree) {
    auto c = std::make_shared<TXLSCompiledFormula>();
    c->Tree = std::move(tree);
    if (f.Arrays) c->Arrays = std::make_unique<TXLSFormulatArrays>(*f.Arrays);
    if (f.ArrayFormula) c->ArrayFormula = std::make_unique<TXLSArrayFormula>(*f.ArrayFormula);
    return c;
}
} // namespace

std::shared_ptr<TXLSCompiledFormula> TXLSCompiledFormula::Clone() const {
    return CopyWith(*this, Tree ? Tree->Clone() : nullptr);
}

std::shared_ptr<TXLSCompiledFormula> TXLSCompiledFormula::CloneOffset(int32_t rows, int32_t columns) const {
    return CopyWith(*this, Tree ? CopyTreeOffset(*Tree, rows, columns) : nullptr);
}

std::shared_ptr<TXLSCompiledFormula> TXLSCompiledFormula::CloneAdjusted(int32_t firstRow, int32_t firstColumn,
                                                                        int32_t columnShift, int32_t rowShift,
                                                                        int32_t lastColumn, int32_t lastRow) const {
    return CopyWith(*this,
                    Tree ? CopyTreeAdjusted(*Tree, firstRow, firstColumn, columnShift, rowShift, lastColumn, lastRow)
                         : nullptr);
}

// ---- numbers ---------------------------------------------------------------------------------

namespace {

// digits 0: the shortest text that reads back as the same number.
std::u16string NumberText(char16_t decimal, double value, int digits) {
    if (!std::isfinite(value)) return u"#NUM!";
    if (value == 0) return u"0";
    char buf[64];
    auto r = digits > 0 ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits)
                        : std::to_chars(buf, buf + sizeof buf, value);
    std::string s(buf, r.ptr);
    // "1e+20" -> "1E+20", "1e-05" -> "1E-05": the exponent with at least two digits, as
    // spreadsheets show numbers in the General format.
    const size_t e = s.find('e');
    if (e != std::string::npos) {
        std::string mant = s.substr(0, e), exp = s.substr(e + 1);
        const char sign = exp[0];
        exp = exp.substr(1);
        while (exp.size() > 2 && exp[0] == '0') exp.erase(0, 1);
        if (exp.size() < 2) exp.insert(0, 1, '0');
        s = mant + "E" + sign + exp;
    }
    std::u16string out;
    for (char c : s) out.push_back(c == '.' ? decimal : static_cast<char16_t>(c));
    return out;
}

} // namespace

std::u16string FloatToStrSep(char16_t decimal, double value) { return NumberText(decimal, value, 15); }

std::u16string TXLSCalculator::ConstantText(double value) const {
    // A file's formula keeps its constants whole (123456789012345.6, not 123456789012346), so
    // that another program computes with the same numbers.
    return NumberText(FDecimal, value, FFileTextDepth > 0 || FWholeConstantsDepth > 0 ? 0 : 15);
}

bool StrToFloatSep(std::u16string_view text, char16_t decimal, double& value) {
    std::string a;
    for (char16_t c : text) {
        if (c == decimal) a.push_back('.');
        else if (c < 0x80 && c != '.') a.push_back(static_cast<char>(c));
        else return false;
    }
    size_t b = 0;
    while (b < a.size() && a[b] == ' ') ++b;
    if (b < a.size() && a[b] == '+') ++b;
    auto r = std::from_chars(a.data() + b, a.data() + a.size(), value);
    return r.ec == std::errc() && r.ptr == a.data() + a.size() && b < a.size();
}

// ---- calculator ------------------------------------------------------------------------------

TXLSCalculator::TXLSCalculator(TXLSExternSheet* externSheet) : FExtern(externSheet), FFormula(externSheet) {
    FFormula.SetFormulaKind('A');
}

// Brackets may nest (a save that reads names inside it): the outermost pair saves and restores.
void TXLSCalculator::UseInvariantSeparators() {
    if (FInvariantDepth++ > 0) return;
    FSavedDecimal = FDecimal;
    FSavedList = FList;
    FDecimal = u'.';
    FList = u',';
    FFormula.SetDecimalSeparator(FDecimal);
    FFormula.SetListSeparator(FList);
}

void TXLSCalculator::RestoreSeparators() {
    if (FInvariantDepth > 0 && --FInvariantDepth > 0) return;
    FDecimal = FSavedDecimal;
    FList = FSavedList;
    FFormula.SetDecimalSeparator(FDecimal);
    FFormula.SetListSeparator(FList);
}

namespace {
// The work of a tree built: its nodes (an explicit stack: a tree may be deep).
void ChargeBuiltTree(const TXLSSyntaxItem& root) {
    if (!XLSReadAccount::Current()) return;
    uint64_t nodes = 0;
    std::vector<const TXLSSyntaxItem*> pending{&root};
    while (!pending.empty()) {
        const TXLSSyntaxItem* n = pending.back();
        pending.pop_back();
        ++nodes;
        for (const auto& c : n->Children)
            if (c) pending.push_back(c.get());
    }
    XLSReadAccount::Step(nodes * XLSReadAccount::kCompileStepsPerNode, XLSWorkKind::Compile);
}
} // namespace

std::shared_ptr<TXLSCompiledFormula> TXLSCalculator::CompileFormula(std::u16string_view text, int sheet) {
    TXLSFormulatArrays arrays;
    XLSSyntaxTree t = FFormula.Compile(text, sheet, &arrays);
    if (!t) return nullptr;
    ChargeBuiltTree(*t);
    auto f = std::make_shared<TXLSCompiledFormula>();
    f->Tree = std::move(t);
    if (!arrays.empty()) f->Arrays = std::make_unique<TXLSFormulatArrays>(std::move(arrays));
    return f;
}

std::shared_ptr<TXLSCompiledFormula> TXLSCalculator::CompileFormula(std::string_view utf8, int sheet) {
    // Each unit of the text is at least one byte: a longer one is refused before it is converted.
    if (utf8.size() > 4 * MaxFormulaLength) return nullptr;
    XLSReadAccount::Spend(XLSReadAccount::kFormulaWeight * utf8.size(), XLSReadKind::Formula);
    return CompileFormula(std::u16string_view(Utf8ToUtf16(utf8)), sheet);
}

std::shared_ptr<TXLSCompiledFormula> TXLSCalculator::DecodeFormula(const uint8_t* data, size_t size, size_t& pos,
                                                                   int biff) {
    if (!data || pos > size || size - pos < 2) return nullptr;
    const size_t cce = data[pos] | (data[pos + 1] << 8);
    size_t p = pos + 2;
    auto f = DecodeFormulaSized(data, size, p, biff, cce);
    if (f) pos = p;
    return f;
}

std::shared_ptr<TXLSCompiledFormula> TXLSCalculator::DecodeFormulaSized(const uint8_t* data, size_t size, size_t& pos,
                                                                        int biff, size_t tokenSize) {
    if (!data || pos > size || tokenSize > size - pos) return nullptr;
    TXLSFormulatArrays arrays;
    size_t used = 0;
    XLSSyntaxTree t = FFormula.Decode(data + pos, size - pos, tokenSize, biff, arrays, &used);
    if (!t) return nullptr;
    ChargeBuiltTree(*t);
    auto f = std::make_shared<TXLSCompiledFormula>();
    f->Tree = std::move(t);
    if (!arrays.empty()) f->Arrays = std::make_unique<TXLSFormulatArrays>(std::move(arrays));
    pos += used;
    return f;
}

int TXLSCalculator::EncodeFormula(const TXLSCompiledFormula& f, std::vector<uint8_t>& out, int classMode, int sheet,
                                  int32_t column, int32_t row) {
    out.clear();
    if (!f.Tree) return -1;
    return FFormula.Encode(*f.Tree, f.Arrays.get(), out, classMode, sheet, column, row) ? 1 : -1;
}

int TXLSCalculator::EncodeCellFormula(const TXLSCompiledFormula& f, std::vector<uint8_t>& out, int sheet,
                                      int32_t column, int32_t row) {
    out.clear();
    if (f.ArrayFormula) {
        const TXLSArrayFormula& a = *f.ArrayFormula;
        const int32_t mr = a.Master ? row : a.MasterRow, mc = a.Master ? column : a.MasterCol;
        if (!RowInBiff8(mr) || !ColumnInBiff8(mc)) return -1;
        out = {5,
               0,
               0x01,
               static_cast<uint8_t>(mr),
               static_cast<uint8_t>(mr >> 8),
               static_cast<uint8_t>(mc),
               static_cast<uint8_t>(mc >> 8)};
        return 1;
    }
    return EncodeFormula(f, out, 1, sheet, column, row);
}

int TXLSCalculator::EncodeArrayFormula(const TXLSCompiledFormula& f, std::vector<uint8_t>& out, int sheet) {
    out.clear();
    if (!f.ArrayFormula || !f.ArrayFormula->Master) return -1;
    const TXLSArrayFormula& a = *f.ArrayFormula;
    if (!RowInBiff8(a.FirstRow) || !ColumnInBiff8(a.FirstCol)) return -1;
    std::vector<uint8_t> tokens;
    if (EncodeFormula(f, tokens, 2, sheet, a.MasterCol, a.MasterRow) != 1) return -1;
    const uint16_t lr = ClipBiff8Row(a.LastRow);
    const uint8_t lc = static_cast<uint8_t>(ClipBiff8Column(a.LastCol));
    out = {static_cast<uint8_t>(a.FirstRow),
           static_cast<uint8_t>(a.FirstRow >> 8),
           static_cast<uint8_t>(lr),
           static_cast<uint8_t>(lr >> 8),
           static_cast<uint8_t>(a.FirstCol),
           lc,
           2,
           0,
           0,
           0,
           0,
           0};
    out.insert(out.end(), tokens.begin(), tokens.end());
    return 1;
}

// ---- text ------------------------------------------------------------------------------------

namespace {

const char16_t* ErrorText(int code) {
    switch (code) {
    case 0x00: return u"#NULL!";
    case 0x07: return u"#DIV/0!";
    case 0x0F: return u"#VALUE!";
    case 0x17: return u"#REF!";
    case 0x1D: return u"#NAME?";
    case 0x24: return u"#NUM!";
    case 0x2A: return u"#N/A";
    default: return nullptr;
    }
}

// Binding strength of an operator node (0: none), as formulas are read: comparisons, "&", "+"
// and "-", "*" and "/", "^", "%", then the sign.
int Precedence(int kind) {
    switch (kind) {
    case nkEQ:
    case nkNE:
    case nkGT:
    case nkLT:
    case nkGE:
    case nkLE: return 1;
    case nkConcat: return 2;
    case nkAdd:
    case nkSub: return 3;
    case nkMul:
    case nkDiv: return 4;
    case nkPower: return 5;
    case nkPercent: return 6;
    case nkUMinus:
    case nkUPlus: return 7;
    default: return 0;
    }
}

// Tokens of other programs need not hold their parentheses: a child that binds less strongly
// than its operator is put in parentheses (on the right also one that binds as strongly).
bool NeedsParens(int parent, const TXLSSyntaxItem& child, bool right) {
    const int p = Precedence(parent), c = Precedence(child.Kind);
    if (p == 0 || c == 0 || c == 7) return false;
    if (parent == nkUMinus || parent == nkUPlus || parent == nkPercent) return c < 6;
    return right ? c <= p : c < p;
}

const char16_t* OperatorText(int kind) {
    switch (kind) {
    case nkMul: return u"*";
    case nkDiv: return u"/";
    case nkAdd: return u"+";
    case nkSub: return u"-";
    case nkConcat: return u"&";
    case nkEQ: return u"=";
    case nkNE: return u"<>";
    case nkGT: return u">";
    case nkLT: return u"<";
    case nkGE: return u">=";
    case nkLE: return u"<=";
    case nkPower: return u"^";
    default: return nullptr;
    }
}

std::u16string Number(int64_t v) {
    std::u16string s;
    for (char c : std::to_string(v)) s.push_back(static_cast<char16_t>(c));
    return s;
}

// A file's formula quotes a single plain sheet name (Sheet1) only where it must: some readers take
// no quoted name inside an intersection.
std::u16string FileSheetText(const std::u16string& s) {
    if (s.size() < 3 || s.front() != u'\'' || s.back() != u'\'') return s;
    std::u16string name;
    for (size_t i = 1; i + 1 < s.size(); ++i) {
        if (s[i] == u'\'') {
            if (i + 2 < s.size() && s[i + 1] == u'\'') ++i;
            else return s; // more than one name ('A':'B')
        }
        name.push_back(s[i]);
    }
    // Names beyond ASCII stay quoted, as other writers give them.
    const bool ascii = std::all_of(name.begin(), name.end(), [](char16_t c) { return c < 0x80; });
    return !ascii || SheetNameNeedsQuotes(name) ? s : name;
}

// A reference as A1 text, with its sheet; "#REF!" for one that points nowhere.
void ReferenceText(TXLSExternSheet* ext, const TXLSRangeItem& r, int32_t row, int32_t column, std::u16string& out,
                   bool fileText) {
    if (r.Is3d()) {
        std::u16string s = ext ? ext->SheetRefText(r.ExtSheet) : std::u16string();
        if (fileText) s = FileSheetText(s);
        if (s.empty()) {
            out += u"#REF!";
            return;
        }
        out += s + u"!";
    }
    if (r.Invalid()) {
        out += u"#REF!";
        return;
    }
    int64_t r1 = r.FirstRow, r2 = r.LastRow, c1 = r.FirstCol, c2 = r.LastCol;
    if (r.Offsets) {
        if (!r.FirstRowAbs) r1 += row;
        if (!r.LastRowAbs) r2 += row;
        if (!r.FirstColAbs) c1 += column;
        if (!r.LastColAbs) c2 += column;
    }
    if (!r.IsArea()) {
        r2 = r1;
        c2 = c1;
    }
    if (r1 < 0 || r2 > MaxRow || c1 < 0 || c2 > MaxColumn || r1 > MaxRow || c1 > MaxColumn || r2 < 0 || c2 < 0) {
        out += u"#REF!";
        return;
    }
    // Built by appends: g++ 12 warns falsely on a concatenation here (-Wrestrict).
    auto colText = [](int64_t c, bool abs) {
        std::u16string t = abs ? u"$" : u"";
        t += ColumnLetters(static_cast<int32_t>(c));
        return t;
    };
    auto rowText = [](int64_t rr, bool abs) {
        std::u16string t = abs ? u"$" : u"";
        t += Number(rr + 1);
        return t;
    };
    if (r.IsArea() && r1 == 0 && r2 == MaxRow) {
        out += colText(c1, r.FirstColAbs) + u":" + colText(c2, r.LastColAbs);
    } else if (r.IsArea() && c1 == 0 && c2 == MaxColumn) {
        out += rowText(r1, r.FirstRowAbs) + u":" + rowText(r2, r.LastRowAbs);
    } else {
        out += colText(c1, r.FirstColAbs) + rowText(r1, r.FirstRowAbs);
        if (r.IsArea()) out += u":" + colText(c2, r.LastColAbs) + rowText(r2, r.LastRowAbs);
    }
}

// A defined or external name, with its sheet or workbook.
void NameText(TXLSExternSheet* externs, const TXLSSyntaxItem& n, std::u16string& out) {
    std::u16string text = n.Text;
    const int ext = n.Range ? n.Range->ExtSheet : 0;
    if (ext > 0 && externs) {
        if (externs->IsOwnWorkbook(ext)) {
            const std::u16string s = externs->SheetRefText(ext);
            if (!s.empty()) out += s + u"!";
        } else if (text.empty()) {
            text = externs->ExternalNameText(ext, n.Value);
        }
    }
    if (text.empty() && externs && externs->Callbacks().NameTextById) text = externs->Callbacks().NameTextById(n.Value);
    out += text.empty() ? std::u16string(u"NAME!") : text;
}

// A string constant in quotes, its quotes doubled.
void QuotedText(const std::u16string& text, std::u16string& out) {
    out += u'"';
    for (char16_t c : text) {
        out += c;
        if (c == u'"') out += c;
    }
    out += u'"';
}

// A function's name as written; an add-in's (id 255) comes from its first argument, which From
// then skips. Empty when it has none. fileText: the text an .xlsx file holds.
std::u16string FunctionName(TXLSExternSheet* externs, const TXLSSyntaxItem& n, size_t& from, bool fileText) {
    from = 0;
    if (n.Value != 255) return n.Text;
    if (n.Children.empty() || !n.Children[0]->Range) return {};
    const TXLSSyntaxItem& nm = *n.Children[0];
    std::u16string name = externs ? externs->ExternalNameText(nm.Range->ExtSheet, nm.Value) : std::u16string();
    if (name.empty()) name = nm.Text;
    // The newer functions this library knows are written plainly: that is how users type them
    // and how .xlsx files name most of them (the latest keep the prefix in a file). A function
    // the .xls format knows by id or as an add-in, called by a prefixed name (as some programs
    // write ERROR.TYPE and WEEKNUM), is no newer function at all: its own name.
    std::u16string_view bare = name;
    if (StripNewerPrefix(bare)) {
        std::u16string upper(bare);
        for (char16_t& c : upper)
            if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
        const THashFunc& f = BuiltInFunctions();
        if (const THashFuncEntry* e = NewerFunctionEntry(upper))
            name =
                fileText && NewerFunctionKeepsPrefix(upper) ? std::u16string(kNewerFunctionPrefix) + e->Name : e->Name;
        else if (f.Entry(upper) || f.AddInEntry(upper)) name = upper;
    }
    from = 1;
    return name;
}

} // namespace

bool TXLSCalculator::Text(const TXLSSyntaxItem& n, int32_t row, int32_t column, std::u16string& out) const {
    switch (n.Kind) {
    case nkReference:
        if (!n.Range) return false;
        ReferenceText(FExtern, *n.Range, row, column, out, FFileTextDepth > 0);
        return true;
    case nkNumber: out += ConstantText(n.Number); return true;
    case nkString: QuotedText(n.Text, out); return true;
    case nkBool: out += n.Value ? u"TRUE" : u"FALSE"; return true;
    case nkMissingArg: return true;
    case nkError: {
        const char16_t* e = ErrorText(n.Value);
        if (!e) return false;
        out += e;
        return true;
    }
    case nkArray: return ArrayText(n.Value, out);
    case nkParen: {
        if (n.Children.size() != 1) return false;
        // A union in parentheses (in any number of them, a reader's hint between): its own text
        // has them.
        const TXLSSyntaxItem* inner = n.Children[0].get();
        while ((inner->Kind == nkParen || inner->Kind == nkMemFunc) && inner->Children.size() == 1)
            inner = inner->Children[0].get();
        if (inner->Kind == nkUnion) return Text(*inner, row, column, out);
        out += u"(";
        if (!Text(*n.Children[0], row, column, out)) return false;
        out += u")";
        return true;
    }
    case nkUMinus:
    case nkUPlus:
    case nkPercent: {
        if (n.Children.size() != 1) return false;
        if (n.Kind != nkPercent) out += n.Kind == nkUMinus ? u"-" : u"+";
        const bool paren = NeedsParens(n.Kind, *n.Children[0], false);
        if (paren) out += u"(";
        if (!Text(*n.Children[0], row, column, out)) return false;
        if (paren) out += u")";
        if (n.Kind == nkPercent) out += u"%";
        return true;
    }
    case nkFunction: {
        size_t from = 0;
        const std::u16string name = FunctionName(FExtern, n, from, FFileTextDepth > 0);
        if (name.empty()) return false;
        out += name + u"(";
        for (size_t i = from; i < n.Children.size(); ++i) {
            if (i > from) out += FList;
            if (!Text(*n.Children[i], row, column, out)) return false;
        }
        out += u")";
        return true;
    }
    case nkName: NameText(FExtern, n, out); return true;
    case nkMemFunc:
        // Only a hint for the reader of the tokens: the text is its expression's.
        return n.Children.size() == 1 && Text(*n.Children[0], row, column, out);
    case nkUnion: {
        // The list separator joins the operands, so the union stands in parentheses; a union on
        // its left shares them ("(A1,B1,C1)").
        std::vector<const TXLSSyntaxItem*> items;
        const TXLSSyntaxItem* u = &n;
        for (; u->Kind == nkUnion; u = u->Children[0].get()) {
            if (u->Children.size() != 2) return false;
            items.push_back(u->Children[1].get());
        }
        items.push_back(u);
        out += u"(";
        for (size_t i = items.size(); i-- > 0;) {
            if (!Text(*items[i], row, column, out)) return false;
            if (i > 0) out += FList;
        }
        out += u")";
        return true;
    }
    case nkIsect:
    case nkRange: {
        // Intersection joins with a blank, the range operator with ":".
        if (n.Children.size() != 2) return false;
        if (!Text(*n.Children[0], row, column, out)) return false;
        out += n.Kind == nkIsect ? u' ' : u':';
        return Text(*n.Children[1], row, column, out);
    }
    default:
        if (const char16_t* op = OperatorText(n.Kind)) {
            if (n.Children.size() != 2) return false;
            for (int k = 0; k < 2; ++k) {
                const bool paren = NeedsParens(n.Kind, *n.Children[k], k == 1);
                if (paren) out += u"(";
                if (!Text(*n.Children[k], row, column, out)) return false;
                if (paren) out += u")";
                if (k == 0) out += op;
            }
            return true;
        }
        return false;
    }
}

// "{1,2;3,4}": columns by ",", rows by ";", whatever the list separator.
bool TXLSCalculator::ArrayText(int index, std::u16string& out) const {
    if (!FTextArrays || index < 0 || static_cast<size_t>(index) >= FTextArrays->size()) return false;
    const TXLSFormulatArray& a = (*FTextArrays)[static_cast<size_t>(index)];
    if (a.Rows < 1 || a.Columns < 1 || a.Items.size() != static_cast<size_t>(a.Rows) * static_cast<size_t>(a.Columns))
        return false;
    out += u"{";
    for (size_t i = 0; i < a.Items.size(); ++i) {
        if (i > 0) out += i % static_cast<size_t>(a.Columns) == 0 ? u';' : u',';
        const TXLSFormulatArrayItem& it = a.Items[i];
        switch (it.Type) {
        case 1: out += ConstantText(it.Number); break;
        case 2: QuotedText(it.Text, out); break;
        case 4: out += it.Number != 0 ? u"TRUE" : u"FALSE"; break;
        case 16: {
            const char16_t* e = ErrorText(static_cast<int>(it.Number));
            if (!e) return false;
            out += e;
            break;
        }
        default: break; // an empty item
        }
    }
    out += u"}";
    return true;
}

std::u16string TXLSCalculator::GetExpressionText(const TXLSCompiledFormula& f, int32_t row, int32_t column) {
    const TXLSCompiledFormula* src = &f;
    if (f.ArrayFormula && !f.ArrayFormula->Master) {
        if (!f.ArrayFormula->Link) return {};
        src = f.ArrayFormula->Link.get();
        row = f.ArrayFormula->MasterRow;
        column = f.ArrayFormula->MasterCol;
    }
    if (!src->Tree) return {};
    std::u16string out;
    FTextArrays = src->Arrays.get();
    const bool ok = Text(*src->Tree, row, column, out);
    FTextArrays = nullptr;
    return ok ? out : std::u16string();
}

std::u16string TXLSCalculator::GetFormulaText(const TXLSCompiledFormula& f, int32_t row, int /*sheet*/,
                                              int32_t column) {
    const std::u16string e = GetExpressionText(f, row, column);
    if (e.empty()) return {};
    if (f.ArrayFormula) return u"{=" + e + u"}";
    return u"=" + e;
}

// ---- evaluation ------------------------------------------------------------------------------

int TXLSCalculator::Calc(int sheet, TXLSCompiledFormula& f, int passId, XLSCalcValue& out, int32_t column, int32_t row,
                         bool name) {
    if (f.Busy) return -101;
    f.Busy = true;
    // Every way out clears the flag, or the formula would read as circular for good.
    struct Clear {
        bool& B;
        ~Clear() { B = false; }
    } guard{f.Busy};
    if (passId != 0 && passId == f.PassId) {
        out = f.CachedValue;
        if (const XLSCalcError* e = std::get_if<XLSCalcError>(&out)) return e->Code;
        return 1;
    }
    int r;
    XLSCalcValue v;
    // Array formulas need array arithmetic, which the evaluator does not have: they keep the
    // results their file carried.
    if (f.ArrayFormula || !f.Tree || !FEvaluator) r = -100;
    else r = FEvaluator->Evaluate(f, sheet, row, column, name, v);
    if (r > 1 && !name) {
        // A spreadsheet error is the formula's result like any value.
        f.CachedValue = XLSCalcError{static_cast<uint8_t>(r)};
        f.PassId = passId;
        f.FromFile = false;
        out = f.CachedValue;
        return r;
    }
    if (r != 1) {
        // What cannot be computed here keeps the result its file carried; nothing is made up.
        if (r != -101) {
            if (!f.FromFile) f.CachedValue = {};
            f.PassId = 0;
        }
        out = f.FromFile ? f.CachedValue : XLSCalcValue{};
        return r;
    }
    if (!name) {
        if (std::holds_alternative<std::monostate>(v)) v = int64_t{0};
        else if (const double* d = std::get_if<double>(&v); d && *d == 0) v = int64_t{0};
    }
    // A text result is kept with its formula: paid from the account of whatever keeps the
    // workbook's data on (an import), so many formulas repeating one long text are refused, not
    // kept over and over.
    if (const auto* t = std::get_if<std::u16string>(&v))
        XLSReadAccount::Spend(XLSReadAccount::kObjectCost + t->size() * sizeof(char16_t), XLSReadKind::Result);
    f.CachedValue = v;
    f.PassId = passId;
    f.FromFile = false;
    out = v;
    return 1;
}

int TXLSCalculator::CalcCellFormula(int sheet, TXLSCompiledFormula& f, int passId, XLSCalcValue& out, int32_t column,
                                    int32_t row) {
    return Calc(sheet, f, passId, out, column, row, false);
}

int TXLSCalculator::CalcNameFormula(int sheet, TXLSCompiledFormula& f, int passId, XLSCalcValue& out, int32_t column,
                                    int32_t row) {
    return Calc(sheet, f, passId, out, column, row, true);
}

} // namespace qm::xls
