#include "spreadsheet/model/XLSValidation.h"

#include "spreadsheet/model/XLSBodyReader.h"
#include "spreadsheet/model/XLSFormulaSeam.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include <algorithm>

using namespace qm::xls;

// ---- areas ----------------------------------------------------------------------------------

void CutAreas(std::vector<TXLSArea>& areas, const TXLSArea& cut, bool move, int32_t rowOffset, int32_t columnOffset) {
    // Open bounds take every row or column.
    const int32_t a1 = cut.Row1 < 0 ? 0 : cut.Row1, a2 = cut.Row2 < 0 ? MaxRow : cut.Row2;
    const int32_t b1 = cut.Column1 < 0 ? 0 : cut.Column1, b2 = cut.Column2 < 0 ? MaxColumn : cut.Column2;
    const TXLSArea eff{a1, b1, a2, b2};
    std::vector<TXLSArea> out;
    for (TXLSArea r : areas) {
        if (!r.Intersects(eff)) {
            out.push_back(r);
            continue;
        }
        if (r.Row1 < a1) {
            out.push_back({r.Row1, r.Column1, a1 - 1, r.Column2});
            r.Row1 = a1;
        }
        if (r.Column2 > b2) {
            out.push_back({r.Row1, b2 + 1, r.Row2, r.Column2});
            r.Column2 = b2;
        }
        if (r.Row2 > a2) {
            out.push_back({a2 + 1, r.Column1, r.Row2, r.Column2});
            r.Row2 = a2;
        }
        if (r.Column1 < b1) {
            out.push_back({r.Row1, r.Column1, r.Row2, b1 - 1});
            r.Column1 = b1;
        }
        if (!move) continue;
        int64_t r1 = int64_t(r.Row1) + rowOffset, r2 = int64_t(r.Row2) + rowOffset;
        int64_t c1 = int64_t(r.Column1) + columnOffset, c2 = int64_t(r.Column2) + columnOffset;
        if (r2 < 0 || c2 < 0 || r1 > MaxRow || c1 > MaxColumn) continue;
        out.push_back({static_cast<int32_t>(std::max<int64_t>(r1, 0)), static_cast<int32_t>(std::max<int64_t>(c1, 0)),
                       static_cast<int32_t>(std::min<int64_t>(r2, MaxRow)),
                       static_cast<int32_t>(std::min<int64_t>(c2, MaxColumn))});
    }
    areas = std::move(out);
}

bool AreasBox(const std::vector<TXLSArea>& areas, TXLSArea& box) {
    if (areas.empty()) return false;
    box = areas.front();
    for (const TXLSArea& a : areas) {
        box.Row1 = std::min(box.Row1, a.Row1);
        box.Column1 = std::min(box.Column1, a.Column1);
        box.Row2 = std::max(box.Row2, a.Row2);
        box.Column2 = std::max(box.Column2, a.Column2);
    }
    return true;
}

std::vector<TXLSArea> Biff8Areas(const std::vector<TXLSArea>& areas) {
    std::vector<TXLSArea> out;
    for (TXLSArea a : areas) {
        if (!RowInBiff8(a.Row1) || !ColumnInBiff8(a.Column1)) continue;
        a.Row2 = ClipBiff8Row(a.Row2);
        a.Column2 = ClipBiff8Column(a.Column2);
        out.push_back(a);
    }
    return out;
}

TXLSValidationEncoding::TXLSValidationEncoding(TXLSCalculator& calc)
    : FCalc(calc), FOld(qm::xls::engine::FormulaKind(calc)) {
    qm::xls::engine::SetFormulaKind(FCalc, 'B');
}
TXLSValidationEncoding::~TXLSValidationEncoding() { qm::xls::engine::SetFormulaKind(FCalc, FOld); }

// ---- validations ----------------------------------------------------------------------------

namespace {

void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v);
    Put16(b, v >> 16);
}

// 16-bit length, option byte 1, UTF-16; an empty text is one NUL character in 8 bits.
void PutText(std::vector<uint8_t>& b, const std::u16string& s) {
    const std::u16string t = s.substr(0, 255);
    if (t.empty()) {
        Put16(b, 1);
        b.push_back(0);
        b.push_back(0);
        return;
    }
    Put16(b, static_cast<uint32_t>(t.size()));
    b.push_back(1);
    for (char16_t c : t) Put16(b, c);
}

bool ReadText(TBodyReader& r, std::u16string& out) {
    const uint16_t n = r.U16();
    out = r.Biff8Chars(n);
    if (out == std::u16string(1, u'\0')) out.clear();
    return r.Ok();
}

} // namespace

// cce (16 bits, counted by size), reserved, tokens: the formula or nullptr for none; false when
// the tokens cannot be read.
bool ReadSizedFormula(TXLSCalculator& calc, TBodyReader& r, size_t size, std::shared_ptr<TXLSCompiledFormula>& f) {
    f.reset();
    if (size == 0) return true;
    if (!r.Has(size)) return false;
    size_t pos = 0;
    f = qm::xls::engine::DecodeSized(calc, r.Here(), size, pos, 0x0600, size);
    r.Skip(size);
    return f != nullptr;
}

bool ReadAreaList(TBodyReader& r, std::vector<TXLSArea>& areas) {
    const uint16_t count = r.U16();
    if (!r.Ok() || size_t(count) * 8 > r.Left()) return false;
    for (uint16_t i = 0; i < count; ++i) {
        TXLSArea a;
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
    tokens.clear();
    if (!f) return true;
    std::vector<uint8_t> out;
    if (qm::xls::engine::Encode(calc, *f, out, classMode, sheet, column, row) != 1 || out.size() < 2) return false;
    const size_t cce = static_cast<size_t>(out[0] | (out[1] << 8));
    if (cce + 2 != out.size()) return false;
    tokens.assign(out.begin() + 2, out.end());
    return true;
}

TDataValidator::~TDataValidator() = default;

int TDataValidator::ParseRecord(uint16_t id, const uint8_t* data, size_t size, size_t pieces) {
    TBodyReader r(data, size);
    if (id == 0x01B2) {
        const uint16_t flags = r.U16();
        const uint32_t x = r.U32(), y = r.U32();
        r.U32(); // the drop-down object: arrows are drawn again from the validations
        r.U32();
        if (!r.Ok()) return -1;
        DvalFlags = flags;
        DvalX = x;
        DvalY = y;
        return 1;
    }
    if (id != 0x01BE) return -1;
    if (pieces > 1) return 1;
    auto v = std::make_unique<TDataValidation>();
    v->Flags = r.U32();
    if (!ReadText(r, v->PromptTitle) || !ReadText(r, v->ErrorTitle) || !ReadText(r, v->PromptText) ||
        !ReadText(r, v->ErrorText))
        return -1;
    TXLSCalculator& calc = FSheet.GetWorkbook().Calculator();
    const uint16_t size1 = r.U16();
    r.U16();
    if (!r.Ok() || !ReadSizedFormula(calc, r, size1, v->Formula1)) return -1;
    const uint16_t size2 = r.U16();
    r.U16();
    if (!r.Ok() || !ReadSizedFormula(calc, r, size2, v->Formula2)) return -1;
    if (!ReadAreaList(r, v->Areas)) return -1;
    if (v->Areas.empty()) return 1;
    FItems.push_back(std::move(v));
    return 1;
}

size_t TDataValidator::WriteRecords(TXLSRecordOut& out) {
    if (FItems.empty()) return 0;
    TXLSCalculator& calc = FSheet.GetWorkbook().Calculator();
    std::vector<std::vector<uint8_t>> dvs;
    {
        TXLSValidationEncoding mode(calc);
        for (const auto& v : FItems) {
            // Areas beyond the BIFF8 grid stay out of the file, never wrapped.
            const std::vector<TXLSArea> areas = Biff8Areas(v->Areas);
            if (areas.empty()) continue;
            const int classMode = (v->Flags & 0x0F) == dvList ? 0 : 1;
            std::vector<uint8_t> t1, t2;
            if (!EncodeSizedFormula(calc, v->Formula1.get(), classMode, FSheet.GetIndex(), areas[0].Column1,
                                    areas[0].Row1, t1) ||
                !EncodeSizedFormula(calc, v->Formula2.get(), classMode, FSheet.GetIndex(), areas[0].Column1,
                                    areas[0].Row1, t2))
                continue;
            std::vector<uint8_t> b;
            Put32(b, v->Flags);
            PutText(b, v->PromptTitle);
            PutText(b, v->ErrorTitle);
            PutText(b, v->PromptText);
            PutText(b, v->ErrorText);
            Put16(b, static_cast<uint32_t>(t1.size()));
            Put16(b, 0);
            b.insert(b.end(), t1.begin(), t1.end());
            Put16(b, static_cast<uint32_t>(t2.size()));
            Put16(b, 0);
            b.insert(b.end(), t2.begin(), t2.end());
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
    Put16(dval, DvalFlags);
    Put32(dval, DvalX);
    Put32(dval, DvalY);
    Put32(dval, 0xFFFFFFFF);
    Put32(dval, static_cast<uint32_t>(dvs.size()));
    size_t bytes = 4 + dval.size();
    out.emplace_back(0x01B2, std::move(dval));
    for (auto& b : dvs) {
        bytes += 4 + b.size();
        out.emplace_back(0x01BE, std::move(b));
    }
    return bytes;
}
