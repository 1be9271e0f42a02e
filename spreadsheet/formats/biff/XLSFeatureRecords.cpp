// The BIFF8 records of a sheet's hyperlinks, autofilter, data validations and conditional
// formats: built from the model's values on a save, read into it on an open.
#include "spreadsheet/formats/biff/XLSFeatureRecords.h"
#include "spreadsheet/formats/biff/XLSFeatureRecordStructs.h"
#include "spreadsheet/formats/biff/XLSRecordFields.h"
#include "spreadsheet/formats/biff/XLSRecordIds.h"
#include "spreadsheet/model/XLSReadBudget.h"

#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/formula/XLSFeatureFormulaKind.h"
#include "spreadsheet/model/XLSAutofilter.h"
#include "spreadsheet/model/XLSBodyReader.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSCondFormat.h"
#include "spreadsheet/model/XLSHyperlinks.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSValidation.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace qm::xls {

namespace {

// Writes the low 16 bits of v, low byte first. Higher bits are dropped, so a caller that passes a
// wider value keeps only its bottom half.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// Little-endian 32 bits as two Put16 calls: 0x12345678 goes out as 78 56 34 12.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v);
    Put16(b, v >> 16);
}
// Writes Row1, Row2, Column1, Column2 in that order, which is the order ReadAreaList reads them
// back. Each value is cut to 16 bits by Put16.
void PutArea(std::vector<uint8_t>& b, const XLSArea& a) {
    Put16(b, static_cast<uint32_t>(a.Row1));
    Put16(b, static_cast<uint32_t>(a.Row2));
    Put16(b, static_cast<uint32_t>(a.Column1));
    Put16(b, static_cast<uint32_t>(a.Column2));
}

// LoadHLinkRecord compares a moniker's class id with these 16 bytes to choose the URL branch, and
// BuildHLinkBody writes them before a URL address.
const uint8_t kURLMoniker[16] = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                 0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
// LoadHLinkRecord compares a moniker's class id with these 16 bytes to choose the file branch, and
// BuildHLinkBody writes them before a file path.
const uint8_t kFileMoniker[16] = {0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                  0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// Folds only ASCII A–Z. Every other byte, including the bytes of multi-byte UTF-8 characters,
// passes unchanged, which is enough for the ASCII prefix and scheme tests in IsAbsolute.
std::string Lower(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// rfind that starts at position 0 can only match at 0, so this is a prefix test that never scans
// the rest of the string.
bool StartsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// "http:", "mailto:", "C:", a leading slash or backslash; "www." and "ftp." are URLs as well.
bool IsAbsolute(const std::string& address) {
    const std::string a = Lower(address);
    if (a.empty()) return false;
    if (a[0] == '\\' || a[0] == '/') return true;
    if (StartsWith(a, "www.") || StartsWith(a, "ftp.")) return true;
    // A scheme needs at least one character before the colon, a letter first, and then letters,
    // digits, "+", "." or "-". "c:\x" passes with scheme "c", "1a:b" fails on its digit, and
    // "src/f.xlsx" has no colon and counts as relative.
    const size_t colon = a.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    for (size_t i = 0; i < colon; ++i)
        if (!((a[i] >= 'a' && a[i] <= 'z') ||
              (i > 0 && ((a[i] >= '0' && a[i] <= '9') || a[i] == '+' || a[i] == '.' || a[i] == '-'))))
            return false;
    return true;
}

// Writes each UTF-16 unit as two little-endian bytes, with no count and no terminator.
void PutChars(std::vector<uint8_t>& b, const std::u16string& s) {
    for (char16_t c : s) Put16(b, c);
}
// Character count with the terminator, the characters, the terminator.
void PutCounted(std::vector<uint8_t>& b, const std::u16string& s) {
    // For "ab" this writes count 3, then 'a' and 'b', then the zero unit: 10 bytes in all.
    Put32(b, static_cast<uint32_t>(s.size() + 1));
    PutChars(b, s);
    Put16(b, 0);
}

// A counted string of the HLINK body; the terminator is dropped.
bool ReadCounted(BodyReader& r, std::string& out) {
    // The count is checked against half the bytes left before anything is read, so a huge count
    // fails instead of reading past the body. The text ends at its first NUL rather than at n - 1,
    // so a string stored without its terminator also reads whole.
    const uint32_t n = r.U32();
    if (!r.Ok() || n > r.Left() / 2) return false;
    std::u16string s = r.Utf16(n);
    if (!r.Ok()) return false;
    const size_t nul = s.find(u'\0');
    if (nul != std::u16string::npos) s.resize(nul);
    out = qm::Utf16ToUtf8(s);
    return true;
}

// Puts each pair of corners in ascending order, so an area stored with reversed corners compares
// equal to the same area stored in order.
XLSArea Ordered(XLSArea a) {
    if (a.Row1 > a.Row2) std::swap(a.Row1, a.Row2);
    if (a.Column1 > a.Column2) std::swap(a.Column1, a.Column2);
    return a;
}

} // namespace

// ---- areas and formulas ---------------------------------------------------------------------

std::vector<XLSArea> Biff8Areas(const std::vector<XLSArea>& areas) {
    // Drops an area whose top-left corner lies outside the BIFF8 grid and otherwise clips only its
    // far corner. An area that starts inside the grid and runs past its last row keeps its start
    // and ends at the grid's edge.
    std::vector<XLSArea> out;
    for (XLSArea a : areas) {
        if (!RowInBiff8(a.Row1) || !ColumnInBiff8(a.Column1)) continue;
        a.Row2 = ClipBiff8Row(a.Row2);
        a.Column2 = ClipBiff8Column(a.Column2);
        out.push_back(a);
    }
    return out;
}

// ---- validations ----------------------------------------------------------------------------

namespace {

// 16-bit length, option byte 1, UTF-16; an empty text is one NUL character in 8 bits.
// At most 255 UTF-16 units, never half a character (the save names the cut).
std::u16string Cut255(const std::u16string& s) {
    // For 300 units with a high surrogate at index 254, this keeps 254 units so the pair is not
    // split. Otherwise it keeps the first 255.
    if (s.size() <= 255) return s;
    return s.substr(0, qm::IsHighSurrogate(s[254]) ? 254 : 255);
}

void PutText(std::vector<uint8_t>& b, const std::u16string& s) {
    const std::u16string t = Cut255(s);
    // An empty text is written as count 1, option byte 0 and one zero byte. That is a single 8-bit
    // NUL, which ReadText turns back into an empty text.
    if (t.empty()) {
        Put16(b, 1);
        b.push_back(0);
        b.push_back(0);
        return;
    }
    // A non-empty text always takes option byte 1 (UTF-16), so every unit costs two bytes whatever
    // its value.
    Put16(b, static_cast<uint32_t>(t.size()));
    b.push_back(1);
    for (char16_t c : t) Put16(b, c);
}

bool ReadText(BodyReader& r, std::u16string& out) {
    // A text that is exactly one NUL reads as empty, mirroring PutText. The reader's Ok flag is
    // the only failure signal, so each text is checked as it is read.
    const uint16_t n = r.U16();
    out = r.Biff8Chars(n);
    if (out == std::u16string(1, u'\0')) out.clear();
    return r.Ok();
}

} // namespace

// cce (16 bits, counted by size), reserved, tokens: the formula or nullptr for none; false when
// the tokens cannot be read.
bool ReadSizedFormula(TXLSCalculator& calc, BodyReader& r, size_t size, std::shared_ptr<TXLSCompiledFormula>& f) {
    // Clears the output first, so a zero size or a failed decode never leaves a formula from
    // before.
    f.reset();
    if (size == 0) return true;
    // The size is checked before the decoder sees the bytes. The reader then skips exactly size
    // bytes, whatever the decoder used, so the next field is found from the stored size.
    if (!r.Has(size)) return false;
    size_t pos = 0;
    f = calc.DecodeFormulaSized(r.Here(), size, pos, biffVersion8, size);
    r.Skip(size);
    return f != nullptr;
}

bool ReadAreaList(BodyReader& r, std::vector<XLSArea>& areas) {
    const uint16_t count = r.U16();
    // count * 8 is checked against the bytes left, which rejects a count the body cannot hold
    // before any area is read. Each area's corners are put in ascending order as it is read.
    if (!r.Ok() || size_t(count) * 8 > r.Left()) return false;
    for (uint16_t i = 0; i < count; ++i) {
        XLSArea a;
        a.Row1 = r.U16();
        a.Row2 = r.U16();
        a.Column1 = r.U16();
        a.Column2 = r.U16();
        if (a.Row1 > a.Row2) std::swap(a.Row1, a.Row2);
        if (a.Column1 > a.Column2) std::swap(a.Column1, a.Column2);
        areas.push_back(a);
    }
    return true;
}

// The tokens of a formula as validations and conditional formats hold them (no array constants
// after them); false when it cannot be written.
bool EncodeSizedFormula(TXLSCalculator& calc, const TXLSCompiledFormula* f, int classMode, int sheet, int32_t column,
                        int32_t row, std::vector<uint8_t>& tokens) {
    // A null formula gives empty tokens and true, and callers then write a size of 0.
    tokens.clear();
    if (!f) return true;
    std::vector<uint8_t> out;
    if (calc.EncodeFormula(*f, out, classMode, sheet, column, row) != 1 || out.size() < 2) return false;
    // The encoder puts the 16-bit token size first. If that size plus 2 is not the whole output,
    // bytes follow the tokens (for example 2 + 10 token bytes + 5 more), and the formula is
    // refused.
    const size_t cce = static_cast<size_t>(out[0] | (out[1] << 8));
    if (cce + 2 != out.size()) return false;
    tokens.assign(out.begin() + 2, out.end());
    return true;
}

int ParseValidationRecord(TDataValidator& dv, uint16_t id, const uint8_t* data, size_t size, size_t pieces) {
    BodyReader r(data, size);
    // DVAL holds a flag word, two 32-bit values kept as DvalX and DvalY, and two more 32-bit
    // fields that are read only to check the length. Every field is read before Ok is tested, so a
    // short DVAL leaves dv unchanged.
    if (id == rtDVAL) {
        const uint16_t flags = r.U16();
        const uint32_t x = r.U32(), y = r.U32();
        r.U32(); // the drop-down object: arrows are drawn again from the validations
        r.U32();
        if (!r.Ok()) return -1;
        dv.DvalFlags = flags;
        dv.DvalX = x;
        dv.DvalY = y;
        return 1;
    }
    // This parser takes only DVAL and DV; any other id is -1.
    if (id != rtDV) return -1;
    // When a DV comes in more than one piece it is passed over as a success, and nothing is added.
    if (pieces > 1) return 1;
    auto v = std::make_unique<TDataValidation>();
    // The option word is not checked on its own here, because a body too short for it also fails
    // the ReadText calls that follow.
    v->Options = featurerec::DvOptions::Of(r.U32());
    if (!ReadText(r, v->PromptTitle) || !ReadText(r, v->ErrorTitle) || !ReadText(r, v->PromptText) ||
        !ReadText(r, v->ErrorText))
        return -1;
    TXLSCalculator& calc = dv.Sheet().GetWorkbook().Calculator();
    // A formula whose tokens can't be decoded in a record that is whole costs that validation
    // only (some writers give a few such); a record cut short is damage.
    bool undecoded = false;
    // Each formula has its byte size and then a reserved 16-bit word. The size is checked against
    // the bytes left first, so a cut-short record gives -1, while tokens that only fail to decode
    // just mark the validation.
    const uint16_t size1 = r.U16();
    r.U16();
    if (!r.Ok() || !r.Has(size1)) return -1;
    undecoded |= !ReadSizedFormula(calc, r, size1, v->Formula1);
    const uint16_t size2 = r.U16();
    r.U16();
    if (!r.Ok() || !r.Has(size2)) return -1;
    undecoded |= !ReadSizedFormula(calc, r, size2, v->Formula2);
    if (!ReadAreaList(r, v->Areas)) return -1;
    // A DV with no areas is dropped with 1 before the undecoded test, so a validation that covers
    // nothing is never reported as left out.
    if (v->Areas.empty()) return 1;
    // The separate result lets the caller tell a dropped validation from a damaged record. Either
    // way the validation is not added.
    if (undecoded) return kValidationLeftOut;
    dv.Add(std::move(v));
    return 1;
}

size_t WriteValidationRecords(TDataValidator& dv, XLSRecordOut& out) {
    // Returns the bytes written, each record's 4-byte header included. It returns 0 and writes
    // nothing when no validation survives.
    if (dv.GetCount() == 0) return 0;
    TXLSCalculator& calc = dv.Sheet().GetWorkbook().Calculator();
    std::vector<std::vector<uint8_t>> dvs;
    {
        // The encoding object lives for the whole loop and is released when the inner block
        // closes, before the DVAL body is built.
        XLSValidationEncoding mode(calc);
        for (int k = 0; k < dv.GetCount(); ++k) {
            const TDataValidation* v = dv.GetItem(k);
            // Areas beyond the BIFF8 grid stay out of the file, never wrapped.
            const std::vector<XLSArea> areas = Biff8Areas(v->Areas);
            if (areas.empty()) continue;
            // List validations are encoded with class mode 0 and every other type with 1. Both
            // formulas are relative to the first clipped area's top-left cell, and a validation
            // whose formula cannot be encoded is left out whole.
            const int classMode = v->Options.Type == dvList ? 0 : 1;
            std::vector<uint8_t> t1, t2;
            if (!EncodeSizedFormula(calc, v->Formula1.get(), classMode, dv.Sheet().GetIndex(), areas[0].Column1,
                                    areas[0].Row1, t1) ||
                !EncodeSizedFormula(calc, v->Formula2.get(), classMode, dv.Sheet().GetIndex(), areas[0].Column1,
                                    areas[0].Row1, t2))
                continue;
            std::vector<uint8_t> b;
            Put32(b, featurerec::DvOptions::Word(v->Options));
            PutText(b, v->PromptTitle);
            PutText(b, v->ErrorTitle);
            PutText(b, v->PromptText);
            PutText(b, v->ErrorText);
            // Each formula is written as its byte size, a zero reserved word, then its tokens: the
            // layout ParseValidationRecord reads.
            Put16(b, static_cast<uint32_t>(t1.size()));
            Put16(b, 0);
            b.insert(b.end(), t1.begin(), t1.end());
            Put16(b, static_cast<uint32_t>(t2.size()));
            Put16(b, 0);
            b.insert(b.end(), t2.begin(), t2.end());
            // At most 1000 areas are written and later ones are dropped. The formulas' origin was
            // already taken from the first area.
            const size_t n = std::min<size_t>(areas.size(), 1000);
            Put16(b, static_cast<uint32_t>(n));
            for (size_t i = 0; i < n; ++i) {
                Put16(b, static_cast<uint32_t>(areas[i].Row1));
                Put16(b, static_cast<uint32_t>(areas[i].Row2));
                Put16(b, static_cast<uint32_t>(areas[i].Column1));
                Put16(b, static_cast<uint32_t>(areas[i].Column2));
            }
            dvs.push_back(std::move(b));
        }
    }
    if (dvs.empty()) return 0;
    std::vector<uint8_t> dval;
    // DVAL's last field is the number of DV records that follow, taken from the bodies actually
    // built. With three validations, one of them wholly outside the grid, it is 2.
    Put16(dval, dv.DvalFlags);
    Put32(dval, dv.DvalX);
    Put32(dval, dv.DvalY);
    Put32(dval, 0xFFFFFFFF);
    Put32(dval, static_cast<uint32_t>(dvs.size()));
    // The DVAL body is 18 bytes, so the total starts at 22. Each DV then adds its body size plus
    // 4.
    size_t bytes = 4 + dval.size();
    out.emplace_back(rtDVAL, std::move(dval));
    for (auto& b : dvs) {
        bytes += 4 + b.size();
        out.emplace_back(rtDV, std::move(b));
    }
    return bytes;
}

// ---- conditional formats --------------------------------------------------------------------

namespace {

// CF's rule types and a cell value rule's comparisons.
constexpr uint8_t xlsCondCellIs = 1, xlsCondFormula = 2;
// A position in this table is the CF operator byte: 1 is between, 3 equal, 5 greater-than and 8
// less-or-equal. Position 0 holds coNone.
constexpr TCondOperator kXlsCondOperators[] = {coNone,        coBetween,  coNotBetween,     coEqual,      coNotEqual,
                                               coGreaterThan, coLessThan, coGreaterOrEqual, coLessOrEqual};

// The search starts at 1, so coNone and any operator not in the table fall through to 1.
// coGreaterThan is found at position 5.
uint8_t XlsCondOperator(TCondOperator op) {
    for (uint8_t k = 1; k < std::size(kXlsCondOperators); ++k)
        if (kXlsCondOperators[k] == op) return k;
    return 1; // between, as a reader takes a rule without one
}

} // namespace

int ParseCondFormatRecord(TCondFormatter& cf, uint16_t id, const uint8_t* data, size_t size, size_t pieces) {
    BodyReader r(data, size);
    if (id == rtCONDFMT) {
        // The open format is cleared first. After a damaged or multi-piece CONDFMT, the CF records
        // that follow find none and give -1 instead of joining the previous format.
        cf.SetOpenFormat(nullptr);
        if (pieces > 1) return -1;
        auto f = std::make_unique<TCondFormat>();
        // The first word, the rule count, is not used, because the rules come from the CF records
        // that follow. Of the second word, only bit 0 is kept.
        r.U16();
        f->Flags = r.U16() & 1;
        r.Skip(8); // the stored box: made again from the areas
        // A CONDFMT whose area list cannot be read, or is empty, is damage.
        if (!ReadAreaList(r, f->Areas) || f->Areas.empty()) return -1;
        cf.SetOpenFormat(cf.Add(std::move(f)));
        return 1;
    }
    // A CF with no CONDFMT open before it gives -1.
    if (id != rtCF || !cf.GetOpenFormat()) return -1;
    if (pieces > 1) return 1;
    TCondFormatRule rule;
    const uint8_t type = r.U8(), op = r.U8();
    // Every type other than cell-is becomes an expression rule with no operator. A cell-is
    // operator byte past the table (9 or more) reads as between.
    rule.Type = type == xlsCondCellIs ? cfCellIs : cfExpression;
    rule.Operator = type != xlsCondCellIs               ? coNone
                    : op < std::size(kXlsCondOperators) ? kXlsCondOperators[op]
                                                        : coBetween;
    const uint16_t size1 = r.U16(), size2 = r.U16();
    const uint32_t options = r.U32();
    const uint16_t options2 = r.U16();
    if (!r.Ok()) return -1;
    // CFBlockLength measures the formatting blocks the two option words announce against the bytes
    // left, and a negative length means they don't fit. The blocks are read and skipped before the
    // type is tested, so a rule of an unknown type still consumes its formatting.
    const long blocks = CFBlockLength(options, options2, r.Here(), r.Left());
    if (blocks < 0) return -1;
    rule.Format = ReadCondDxf(options, options2, r.Here(), static_cast<size_t>(blocks));
    r.Skip(static_cast<size_t>(blocks));
    // Both formula sizes together must fit in what remains, or the record is damaged.
    if (size_t(size1) + size2 > r.Left()) return -1;
    // A rule of a type CF has not says nothing.
    if (type != xlsCondCellIs && type != xlsCondFormula) return 1;
    TXLSCalculator& calc = cf.Sheet().GetWorkbook().Calculator();
    // A formula that cannot be read drops its rule, not the format.
    if (!ReadSizedFormula(calc, r, size1, rule.Formula1) || !ReadSizedFormula(calc, r, size2, rule.Formula2)) return 1;
    cf.GetOpenFormat()->Rules.push_back(std::move(rule));
    return 1;
}

namespace {

// No more than this many rules of one format are written to its CONDFMT.
constexpr size_t kXlsRulesPerFormat = 3;

bool XlsHolds(const TCondFormatRule& rule) {
    // A formula kept only as text has no tokens to write.
    if (rule.HasTextOnlyFormula()) return false;
    // A cell-is rule is always writable.
    if (rule.Type == cfCellIs) return true;
    // Any other kind is writable only when its type value is not above cfNotContainsErrors, it is
    // none of the four kinds named, and it has a first formula, which is written as an expression
    // rule.
    return rule.Type <= cfNotContainsErrors && rule.Type != cfAboveAverage && rule.Type != cfDuplicateValues &&
           rule.Type != cfUniqueValues && rule.Type != cfTop10 && rule.Formula1;
}

// Gives the name listed for a kind of rule the save leaves out. Every type not named here shares
// the last name.
const char* UnwrittenKindName(TCondType type) {
    switch (type) {
    case cfAboveAverage: return "高于或低于平均值";
    case cfDuplicateValues: return "重复值";
    case cfUniqueValues: return "唯一值";
    case cfTop10: return "前几项或后几项";
    case cfColorScale: return "色阶";
    case cfDataBar: return "数据条";
    case cfIconSet: return "图标集";
    default: return "无公式的规则";
    }
}

} // namespace

TCondDxf XlsCondDxf(const TCondDxf& format) {
    // Only the font, border and fill are copied. Anything else the rule's format holds stays at
    // TCondDxf's defaults in the written record.
    TCondDxf held;
    held.Font = format.Font;
    held.Border = format.Border;
    held.Fill = format.Fill;
    return held;
}

std::vector<const TCondFormatRule*> XlsCondRules(const TCondFormat& f) {
    std::vector<const TCondFormatRule*> out;
    // Keeps the first three rules XlsHolds accepts, in order. A later writable rule is left out
    // even when earlier rules were not writable.
    for (const TCondFormatRule& rule : f.Rules)
        if (out.size() < kXlsRulesPerFormat && XlsHolds(rule)) out.push_back(&rule);
    return out;
}

std::string XlsUnwrittenCondRules(const TCondFormatter& cf) {
    std::vector<std::string> names;
    // Keeps only the first occurrence of each name, so every reason appears once, in the order it
    // is met.
    auto add = [&](const std::string& name) {
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    };
    for (int k = 0; k < cf.GetCount(); ++k) {
        const TCondFormat& f = *cf.GetItem(k);
        size_t held = 0;
        for (const TCondFormatRule& rule : f.Rules) {
            // A text-only formula gets its own name, ahead of the general kind test. The writable
            // rules are counted per format, as XlsCondRules counts them, so only those past the
            // third are named.
            if (rule.HasTextOnlyFormula()) {
                add("公式中有本程序不认识的函数的规则");
            } else if (!XlsHolds(rule)) {
                add(UnwrittenKindName(rule.Type));
            } else if (++held > kXlsRulesPerFormat) {
                add("同一区域第 3 条以后的规则");
            }
        }
    }
    std::string out;
    // Names are joined with "、", with nothing before the first. The result is an empty string when
    // every rule is written.
    for (const std::string& n : names) out += (out.empty() ? "" : "、") + n;
    return out;
}

size_t WriteCondFormatRecords(TCondFormatter& cf, XLSRecordOut& out) {
    if (cf.GetCount() == 0) return 0;
    TXLSCalculator& calc = cf.Sheet().GetWorkbook().Calculator();
    // The encoding object is held for the whole write. The result counts each record's body plus
    // its 4-byte header.
    XLSValidationEncoding mode(calc);
    size_t bytes = 0;
    for (int k = 0; k < cf.GetCount(); ++k) {
        const TCondFormat* f = cf.GetItem(k);
        // Areas beyond the BIFF8 grid stay out of the file, never wrapped.
        const std::vector<XLSArea> areas = Biff8Areas(f->Areas);
        XLSArea box;
        // A format whose areas all fall outside the grid (AreasBox fails), or that has no rules,
        // is skipped. The box spans every clipped area, and its top-left cell is the origin for
        // all the format's formulas.
        if (!AreasBox(areas, box) || f->Rules.empty()) continue;
        std::vector<std::vector<uint8_t>> cfs;
        for (const TCondFormatRule* held : XlsCondRules(*f)) {
            const TCondFormatRule& rule = *held;
            // A kind that carries its formula is that formula here; its second one is not its own.
            const bool cellIs = rule.Type == cfCellIs;
            std::vector<uint8_t> t1, t2;
            // An expression rule encodes only its first formula, so t2 stays empty and its size is
            // written as 0. A rule whose formula cannot be encoded is dropped alone, and the
            // format's other rules still go out.
            if (!EncodeSizedFormula(calc, rule.Formula1.get(), 1, cf.Sheet().GetIndex(), box.Column1, box.Row1, t1) ||
                (cellIs &&
                 !EncodeSizedFormula(calc, rule.Formula2.get(), 1, cf.Sheet().GetIndex(), box.Column1, box.Row1, t2)))
                continue;
            std::vector<uint8_t> b;
            // The body holds the type, the operator (0 for an expression), the two token sizes,
            // the formatting from WriteCondDxf, then the tokens: the order ParseCondFormatRecord
            // reads.
            b.push_back(cellIs ? xlsCondCellIs : xlsCondFormula);
            b.push_back(cellIs ? XlsCondOperator(rule.Operator) : 0);
            Put16(b, static_cast<uint32_t>(t1.size()));
            Put16(b, static_cast<uint32_t>(t2.size()));
            WriteCondDxf(XlsCondDxf(rule.Format), cf.Sheet().GetWorkbook().Colors(), b);
            b.insert(b.end(), t1.begin(), t1.end());
            b.insert(b.end(), t2.begin(), t2.end());
            cfs.push_back(std::move(b));
        }
        // No CONDFMT is written when none of its rules could be written.
        if (cfs.empty()) continue;
        const size_t n = std::min<size_t>(areas.size(), 1000);
        std::vector<uint8_t> c;
        // CONDFMT holds the number of CF records that follow, bit 0 of the flags, the bounding
        // box, then up to 1000 areas.
        Put16(c, static_cast<uint32_t>(cfs.size()));
        Put16(c, f->Flags & 1);
        PutArea(c, box);
        Put16(c, static_cast<uint32_t>(n));
        for (size_t i = 0; i < n; ++i) PutArea(c, areas[i]);
        bytes += 4 + c.size();
        out.emplace_back(rtCONDFMT, std::move(c));
        for (auto& b : cfs) {
            bytes += 4 + b.size();
            out.emplace_back(rtCF, std::move(b));
        }
    }
    return bytes;
}

// ---- autofilter -----------------------------------------------------------------------------

namespace {

// Values are copied between the DOPER type codes and the model's af constants without any mapping,
// so the two sets must be equal.
static_assert(featurerec::Doper::vtRk == afRK && featurerec::Doper::vtNumber == afNumber &&
              featurerec::Doper::vtText == afString && featurerec::Doper::vtBoolErr == afBoolErr);

// A condition's DOPER; the text of a string condition is returned for after the two conditions.
void PutDOPER(std::vector<uint8_t>& b, const std::optional<TXLSAutofilterDOPER>& d, std::u16string& text) {
    // An absent condition leaves x at its defaults and writes ten zero bytes. A Value holding the
    // wrong alternative writes 0.
    text.clear();
    featurerec::Doper x;
    if (d) {
        x.Type = d->DataType;
        x.Comparison = d->Comparison;
        switch (d->DataType) {
        case afRK: x.Rk = std::holds_alternative<uint32_t>(d->Value) ? std::get<uint32_t>(d->Value) : 0; break;
        case afNumber: x.Number = std::holds_alternative<double>(d->Value) ? std::get<double>(d->Value) : 0; break;
        case afString: {
            const std::string* v = std::get_if<std::string>(&d->Value);
            // The text is cut to 255 units, like DV texts, so its length fits the one-byte count.
            // It is handed back to be written after both conditions.
            text = Cut255(qm::Utf8ToUtf16(v ? *v : std::string()));
            x.TextLength = static_cast<uint8_t>(text.size());
            break;
        }
        case afBoolErr: {
            const uint8_t* v = std::get_if<uint8_t>(&d->Value);
            x.BoolErr = v ? *v : 0;
            x.Error = d->Error;
            break;
        }
        default: break;
        }
    }
    x.Put(b);
}

// Sets fSimple for a typed condition whose comparison code is 2. An absent or untyped condition is
// never simple.
bool Equal(const std::optional<TXLSAutofilterDOPER>& d) { return d && d->DataType != afNone && d->Comparison == 2; }

} // namespace

size_t WriteAutofilterRecords(const TXLSAutofilter& af, XLSRecordOut& out, bool biff5) {
    // Writes nothing when the filter is inactive or its first cell, taken as FirstRow - 1 and
    // FirstColumn - 1, lies outside the BIFF8 grid.
    if (!af.IsActive() || !RowInBiff8(af.FirstRow - 1) || !ColumnInBiff8(af.FirstColumn - 1)) return 0;
    // Columns past the BIFF8 grid stay out.
    const int count = std::min(af.GetCount(), Biff8MaxColumn + 2 - af.FirstColumn);
    size_t bytes = 0;
    if (af.IsFiltered()) {
        // FILTERMODE has an empty body and costs only its 4-byte header.
        out.emplace_back(rtFILTERMODE, std::vector<uint8_t>());
        bytes += 4;
    }
    std::vector<uint8_t> info;
    // AUTOFILTERINFO holds the column count, which includes columns that get no AUTOFILTER record
    // of their own.
    Put16(info, static_cast<uint32_t>(count));
    bytes += 4 + info.size();
    out.emplace_back(rtAUTOFILTERINFO, std::move(info));
    for (int i = 0; i < count; ++i) {
        const TXLSAutofilterItem& it = *af.GetItem(i);
        if (!it.IsActive()) continue;
        featurerec::AutofilterHead head;
        // The column is the position within the filter, not the sheet column. Inactive columns
        // write no record.
        head.Column = static_cast<uint16_t>(i);
        head.Join = static_cast<uint8_t>(it.Join & 3);
        head.Simple1 = Equal(it.Condition1);
        head.Simple2 = Equal(it.Condition2);
        // The model's top-N flags are fTopN and fTop; BIFF5 has no top-N filter.
        if (!biff5) {
            head.TopN = (it.TopNFlags & 1) != 0;
            head.Top = (it.TopNFlags & 2) != 0;
            // Percent is set only with top-N, and the 9-bit count is kept only when some top-N
            // flag is set. In BIFF5 all of these stay zero.
            head.Percent = head.TopN && it.TopNPercent;
            if (it.TopNFlags) head.TopNCount = static_cast<uint16_t>(it.TopNCount & 0x1FF);
        }
        std::vector<uint8_t> b;
        head.Put(b);
        std::u16string t1, t2;
        PutDOPER(b, it.Condition1, t1);
        PutDOPER(b, it.Condition2, t2);
        // The texts follow both DOPERs in condition order, and an empty text, including that of
        // every non-string condition, writes nothing. BIFF8 writes option byte 1 and UTF-16; BIFF5
        // writes the low byte of each unit, so a unit above 0xFF loses its high byte.
        for (const std::u16string* t : {&t1, &t2}) {
            if (t->empty()) continue;
            if (biff5) {
                for (char16_t c : *t) b.push_back(static_cast<uint8_t>(c));
            } else {
                b.push_back(1);
                for (char16_t c : *t) Put16(b, c);
            }
        }
        bytes += 4 + b.size();
        out.emplace_back(rtAUTOFILTER, std::move(b));
    }
    return bytes;
}

int ParseAutofilterRecord(TXLSAutofilter& af, const uint8_t* data, size_t size, uint16_t biffVersion) {
    // The head needs four bytes, and the reader starts after them.
    const std::optional<featurerec::AutofilterHead> head = featurerec::AutofilterHead::Of(data, size);
    if (!head) return -1;
    BodyReader r(data, size);
    r.Skip(4);
    TXLSAutofilterDOPER d[2];
    size_t lengths[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        // Each DOPER needs ten bytes. For a string, only the length is taken here, because the
        // text comes after both conditions.
        const std::optional<featurerec::Doper> x = featurerec::Doper::Of(r.Here(), r.Left());
        if (!x) return -1;
        r.Skip(featurerec::Doper::kSize);
        d[k].DataType = x->Type;
        d[k].Comparison = x->Comparison;
        switch (x->Type) {
        case afRK: d[k].Value = x->Rk; break;
        case afNumber: d[k].Value = x->Number; break;
        case afString: lengths[k] = x->TextLength; break;
        case afBoolErr:
            d[k].Value = x->BoolErr;
            d[k].Error = x->Error;
            break;
        default: break;
        }
    }
    // The texts follow in condition order.
    for (int k = 0; k < 2; ++k) {
        if (d[k].DataType != afString) continue;
        // A BIFF5 text is lengths[k] Latin-1 bytes, and BIFF8 reads it with Biff8Chars. A zero
        // length gives an empty text.
        const std::u16string text = biffVersion == biffVersion5 ? r.Latin1(lengths[k]) : r.Biff8Chars(lengths[k]);
        if (!r.Ok()) return -1;
        d[k].Value = qm::Utf16ToUtf8(text);
    }
    if (!r.Ok()) return -1;
    // A column the filter has no item for is passed over with success, but only after the whole
    // body has been checked.
    TXLSAutofilterItem* it = af.GetItem(head->Column);
    if (!it) return 1;
    it->Join = head->Join;
    // Bit 1 is top-N and bit 2 is from the top: the same bits WriteAutofilterRecords writes back.
    it->TopNFlags = static_cast<uint8_t>((head->TopN ? 1 : 0) | (head->Top ? 2 : 0));
    it->TopNCount = head->TopNCount;
    it->TopNPercent = head->TopN && head->Percent;
    it->Condition1 = d[0];
    it->Condition2 = d[1];
    // Type 0 with comparison 0 is what PutDOPER writes for no condition, so it reads back as
    // absent.
    if (d[0].DataType == afNone && d[0].Comparison == 0) it->Condition1.reset();
    if (d[1].DataType == afNone && d[1].Comparison == 0) it->Condition2.reset();
    return 1;
}

// ---- hyperlinks -----------------------------------------------------------------------------

std::vector<uint8_t> BuildHLinkBody(const TXLSCustomHyperlink& l) {
    int32_t r1 = l.Row1, c1 = l.Column1, r2 = l.Row2, c2 = l.Column2;
    // When the area cannot be normalized the body is empty, and WriteHyperlinkRecords then writes
    // neither the link nor its tip.
    if (!NormalizeArea(r1, c1, r2, c2)) return {};
    const std::u16string text = qm::Utf8ToUtf16(l.TextToDisplay), frame = qm::Utf8ToUtf16(l.Frame),
                         sub = qm::Utf8ToUtf16(l.SubAddress);
    std::u16string address = qm::Utf8ToUtf16(l.Address);
    // A file URL takes "/" between its folders ("file:///\home\a" is file:///home/a): readers
    // would escape a "\" in it as "%5C".
    if (address.size() > 5 && (address[0] | 0x20) == u'f' && (address[1] | 0x20) == u'i' &&
        (address[2] | 0x20) == u'l' && (address[3] | 0x20) == u'e' && address[4] == u':') {
        std::replace(address.begin(), address.end(), u'\\', u'/');
        while (address.compare(5, 4, u"////") == 0) address.erase(5, 1);
    }
    // A path without a scheme ("src/f.xlsx", "../a.xls") is a file next to the workbook: a file
    // moniker, its leading parent steps counted.
    const bool file = l.Kind == xlsLinkFile || (l.Kind == xlsLinkURL && !IsAbsolute(l.Address));
    uint16_t up = 0;
    std::u16string path = address;
    // A relative path takes "/" between its folders, which readers on every system follow.
    if (file && !IsAbsolute(l.Address)) std::replace(path.begin(), path.end(), u'\\', u'/');
    // Leading "../" or "..\" steps are removed and counted, up to 1024, the same bound
    // LoadHLinkRecord accepts. "../../src/f.xls" leaves "src/f.xls" with up at 2.
    if (file)
        while (up < 1024 && path.size() >= 3 && path.compare(0, 2, u"..") == 0 &&
               (path[2] == u'/' || path[2] == u'\\')) {
            path.erase(0, 3);
            ++up;
        }
    featurerec::HLinkHead head;
    head.Row1 = static_cast<uint16_t>(r1);
    head.Row2 = static_cast<uint16_t>(r2);
    head.Column1 = static_cast<uint16_t>(c1);
    head.Column2 = static_cast<uint16_t>(c2);
    // Both display flags follow whether a text is given. The frame and location flags follow their
    // own strings.
    head.HasDisplayName = head.SiteGaveDisplayName = !text.empty();
    head.HasFrameName = !frame.empty();
    if (l.Kind == xlsLinkURL || l.Kind == xlsLinkFile) {
        head.HasMoniker = true;
        // A relative path stays relative, so the link still works next to the file.
        head.IsAbsolute = IsAbsolute(l.Address);
    } else if (l.Kind == xlsLinkUNC) {
        head.HasMoniker = head.IsAbsolute = head.MonikerSavedAsString = true;
    }
    head.HasLocation = !sub.empty();

    std::vector<uint8_t> b;
    head.Put(b);
    // The parts go out as display text, frame, moniker, then location: the order LoadHLinkRecord
    // reads them.
    if (!text.empty()) PutCounted(b, text);
    if (!frame.empty()) PutCounted(b, frame);
    // A relative URL takes the file branch. A kind matching no case writes no moniker data.
    switch (file ? uint8_t(xlsLinkFile) : l.Kind) {
    case xlsLinkURL:
        b.insert(b.end(), kURLMoniker, kURLMoniker + 16);
        Put32(b, static_cast<uint32_t>((address.size() + 1) * 2));
        PutChars(b, address);
        Put16(b, 0);
        break;
    case xlsLinkUNC: PutCounted(b, address); break;
    case xlsLinkFile: {
        b.insert(b.end(), kFileMoniker, kFileMoniker + 16);
        Put16(b, up);
        // The 8-bit path with its terminator (readers require it), letters outside ASCII as "?":
        // the UTF-16 path after it is the one that counts.
        Put32(b, static_cast<uint32_t>(path.size() + 1));
        for (char16_t ch : path) b.push_back(ch < 0x80 ? static_cast<uint8_t>(ch) : uint8_t('?'));
        b.push_back(0);
        const uint8_t fixed[4] = {0xFF, 0xFF, 0xAD, 0xDE};
        b.insert(b.end(), fixed, fixed + 4);
        b.insert(b.end(), 20, 0);
        // The extended size is the UTF-16 byte count plus 6, which LoadHLinkRecord checks as the
        // same relation. A 5-unit path writes 16, then 10.
        Put32(b, static_cast<uint32_t>(path.size() * 2 + 6));
        Put32(b, static_cast<uint32_t>(path.size() * 2));
        b.push_back(3);
        b.push_back(0);
        PutChars(b, path);
        break;
    }
    default: break;
    }
    if (!sub.empty()) PutCounted(b, sub);
    return b;
}

std::vector<uint8_t> BuildTooltipBody(const TXLSCustomHyperlink& l) {
    int32_t r1 = l.Row1, c1 = l.Column1, r2 = l.Row2, c2 = l.Column2;
    // No tip without its link: readers tie a tip to the link record before it.
    if (l.ScreenTip.empty() || !NormalizeArea(r1, c1, r2, c2)) return {};
    // The body repeats the record id, then the area as rows then columns, then the tip in UTF-16
    // with a terminator. LoadTooltipRecord skips that first word.
    std::vector<uint8_t> b;
    Put16(b, rtHLINKTOOLTIP);
    Put16(b, static_cast<uint32_t>(r1));
    Put16(b, static_cast<uint32_t>(r2));
    Put16(b, static_cast<uint32_t>(c1));
    Put16(b, static_cast<uint32_t>(c2));
    PutChars(b, qm::Utf8ToUtf16(l.ScreenTip));
    Put16(b, 0);
    return b;
}

void WriteHyperlinkRecords(const TXLSCustomHyperlinks& links, XLSRecordOut& out) {
    // Links are numbered from 1. Each tip goes straight after its own HLINK so a reader can pair
    // them.
    for (int i = 1; i <= links.GetCount(); ++i) {
        const TXLSCustomHyperlink& l = *links.GetItem(i);
        std::vector<uint8_t> body = BuildHLinkBody(l);
        if (body.empty()) continue;
        out.emplace_back(rtHLINK, std::move(body));
        std::vector<uint8_t> tip = BuildTooltipBody(l);
        if (!tip.empty()) out.emplace_back(rtHLINKTOOLTIP, std::move(tip));
    }
}

int LoadHLinkRecord(TXLSCustomHyperlinks& links, const uint8_t* data, size_t size) {
    // A body shorter than the 32-byte head is -1. The parts then follow as the flags announce
    // them.
    const std::optional<featurerec::HLinkHead> head = featurerec::HLinkHead::Of(data, size);
    if (!head) return -1;
    BodyReader r(data, size);
    r.Skip(featurerec::HLinkHead::kSize);
    XLSArea a;
    a.Row1 = head->Row1;
    a.Row2 = head->Row2;
    a.Column1 = head->Column1;
    a.Column2 = head->Column2;
    std::string text, frame, address, sub;
    uint8_t kind = xlsLinkNone;
    // Any part that cannot be read makes the whole record -1, and no link is added.
    if (head->HasDisplayName && !ReadCounted(r, text)) return -1;
    if (head->HasFrameName && !ReadCounted(r, frame)) return -1;
    bool monikerKnown = true;
    // A moniker kept as a string takes precedence over HasMoniker: the address is a counted
    // string, and the kind is UNC.
    if (head->MonikerSavedAsString) {
        if (!ReadCounted(r, address)) return -1;
        kind = xlsLinkUNC;
    } else if (head->HasMoniker) {
        if (!r.Has(16)) return -1;
        const uint8_t* clsid = r.Here();
        r.Skip(16);
        if (std::equal(clsid, clsid + 16, kURLMoniker)) {
            // The byte count may include a terminator. The text is read as units up to its first
            // NUL, and an odd last byte is skipped.
            const uint32_t bytes = r.U32();
            if (!r.Ok() || bytes > r.Left()) return -1;
            std::u16string s = r.Utf16(bytes / 2);
            if (bytes % 2) r.Skip(1);
            const size_t nul = s.find(u'\0');
            if (nul != std::u16string::npos) s.resize(nul);
            address = qm::Utf16ToUtf8(s);
            kind = xlsLinkURL;
        } else if (std::equal(clsid, clsid + 16, kFileMoniker)) {
            // The 8-bit path is read as Latin-1 up to its NUL, and the next 24 bytes are skipped.
            // An extended size of 0 keeps the 8-bit path; otherwise the UTF-16 path replaces it,
            // and its byte count plus 6 may not exceed the extended size.
            const uint16_t up = r.U16();
            const uint32_t ansi = r.U32();
            if (!r.Ok() || ansi > r.Left()) return -1;
            std::u16string path = r.Latin1(ansi);
            const size_t nul = path.find(u'\0');
            if (nul != std::u16string::npos) path.resize(nul);
            r.Skip(24);
            const uint32_t extended = r.U32();
            if (!r.Ok() || extended > r.Left()) return -1;
            if (extended > 0) {
                const uint32_t bytes = r.U32();
                r.Skip(2);
                if (!r.Ok() || bytes > r.Left() || bytes + 6 > extended) return -1;
                path = r.Utf16(bytes / 2);
                if (bytes % 2) r.Skip(1);
            }
            if (!r.Ok() || up > 1024) return -1;
            // Parent steps in the path's own separator ("../src/f.xlsx", "..\\src\\f.xls").
            const std::u16string step = path.find(u'\\') == std::u16string::npos ? u"../" : u"..\\";
            std::u16string prefix;
            for (uint16_t i = 0; i < up; ++i) prefix += step;
            address = qm::Utf16ToUtf8(prefix + path);
            kind = xlsLinkFile;
        } else {
            // A moniker kind not kept; what follows it cannot be found.
            monikerKnown = false;
        }
    }
    // After an unknown moniker the location is not read, so the link is kept with kind none and no
    // address. The same kind results when there is no moniker at all.
    if (monikerKnown && head->HasLocation && !ReadCounted(r, sub)) return -1;
    // Some programs repeat the place in the path ("src/f.xlsx#'Sheet'!B2"): the place is the
    // sub-address.
    if (kind == xlsLinkFile && !sub.empty() && address.size() > sub.size() + 1 &&
        address.compare(address.size() - sub.size() - 1, std::string::npos, "#" + sub) == 0)
        address.resize(address.size() - sub.size() - 1);
    TXLSCustomHyperlink* l = links.AddLink(a, address, sub, {}, text);
    l->Kind = kind;
    l->Frame = frame;
    // The result is the new link's 1-based number.
    return links.GetCount();
}

int LoadTooltipRecord(TXLSCustomHyperlinks& links, const uint8_t* data, size_t size) {
    BodyReader r(data, size);
    // The first word, the repeated id, is skipped. Only the area is checked for length.
    r.U16();
    XLSArea a;
    a.Row1 = r.U16();
    a.Row2 = r.U16();
    a.Column1 = r.U16();
    a.Column2 = r.U16();
    if (!r.Ok()) return -1;
    // A tip with no link before it is ignored with success.
    if (links.GetCount() == 0) return 1;
    TXLSCustomHyperlink& l = *links.GetItem(links.GetCount());
    // The tip goes only to the last link, only if that link has no tip yet, and only if its area
    // matches the record's area with corners put in order. Otherwise the record is ignored with 1.
    if (!l.ScreenTip.empty() || !(l.Area() == Ordered(a))) return 1;
    // The rest of the body is read as UTF-16 up to the first NUL. An odd last byte is not read.
    std::u16string tip = r.Utf16(r.Left() / 2);
    const size_t nul = tip.find(u'\0');
    if (nul != std::u16string::npos) tip.resize(nul);
    // The text passes through XLSReadAccount::Kept under the Link kind before it is stored.
    l.ScreenTip = XLSReadAccount::Kept(XLSReadKind::Link, qm::Utf16ToUtf8(tip));
    return 1;
}

// ---- the sheet's records --------------------------------------------------------------------

void WriteFeatureSettingsRecords(XLSSheetFeatures& f, XLSRecordOut& out) {
    // The settings part holds only the autofilter, written with the default format flag.
    WriteAutofilterRecords(f.Autofilter(), out);
}

void WriteFeatureTailRecords(XLSSheetFeatures& f, XLSRecordOut& out) {
    // The tail goes out as conditional formats (CONDFMT and CF), then hyperlinks with their tips,
    // then DVAL and DV.
    WriteCondFormatRecords(f.CondFormats(), out);
    WriteHyperlinkRecords(f.Hyperlinks(), out);
    WriteValidationRecords(f.Validations(), out);
}

} // namespace qm::xls
