#include "spreadsheet/model/XLSCondFormat.h"

#include "spreadsheet/model/XLSBodyReader.h"
#include "spreadsheet/model/XLSFormulaSeam.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include <algorithm>

using namespace qm::xls;

namespace {

void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v);
    Put16(b, v >> 16);
}
void PutArea(std::vector<uint8_t>& b, const TXLSArea& a) {
    Put16(b, static_cast<uint32_t>(a.Row1));
    Put16(b, static_cast<uint32_t>(a.Row2));
    Put16(b, static_cast<uint32_t>(a.Column1));
    Put16(b, static_cast<uint32_t>(a.Column2));
}

} // namespace

long CFBlockLength(uint32_t options, uint16_t options2, const uint8_t* blocks, size_t avail) {
    size_t n = 0;
    if (options & (1u << 25)) {
        // The number format: the user's own text with its size, or a built-in format index.
        if (options2 & 1) {
            if (avail < 2) return -1;
            const size_t cb = static_cast<size_t>(blocks[0] | (blocks[1] << 8));
            if (cb < 2) return -1;
            n += cb;
        } else {
            n += 2;
        }
    }
    if (options & (1u << 26)) n += 118;
    if (options & (1u << 27)) n += 8;
    if (options & (1u << 28)) n += 8;
    if (options & (1u << 29)) n += 4;
    if (options & (1u << 30)) n += 2;
    return n <= avail ? static_cast<long>(n) : -1;
}

TCondFormatter::~TCondFormatter() = default;

int TCondFormatter::ParseRecord(uint16_t id, const uint8_t* data, size_t size, size_t pieces) {
    TBodyReader r(data, size);
    if (id == 0x01B0) {
        FCurrent = nullptr;
        if (pieces > 1) return -1;
        auto f = std::make_unique<TCondFormat>();
        r.U16();
        f->Flags = r.U16() & 1;
        r.Skip(8); // the stored box: made again from the areas
        if (!ReadAreaList(r, f->Areas) || f->Areas.empty()) return -1;
        FItems.push_back(std::move(f));
        FCurrent = FItems.back().get();
        return 1;
    }
    if (id != 0x01B1 || !FCurrent) return -1;
    if (pieces > 1) return 1;
    TCondFormatRule rule;
    rule.Type = r.U8();
    rule.Operator = r.U8();
    const uint16_t size1 = r.U16(), size2 = r.U16();
    rule.Options = r.U32();
    rule.Options2 = r.U16();
    if (!r.Ok()) return -1;
    const long blocks = CFBlockLength(rule.Options, rule.Options2, r.Here(), r.Left());
    if (blocks < 0) return -1;
    rule.Blocks.assign(r.Here(), r.Here() + blocks);
    r.Skip(static_cast<size_t>(blocks));
    if (size_t(size1) + size2 > r.Left()) return -1;
    TXLSCalculator& calc = FSheet.GetWorkbook().Calculator();
    // A formula that cannot be read drops its rule, not the format.
    if (!ReadSizedFormula(calc, r, size1, rule.Formula1) || !ReadSizedFormula(calc, r, size2, rule.Formula2)) return 1;
    FCurrent->Rules.push_back(std::move(rule));
    return 1;
}

size_t TCondFormatter::WriteRecords(TXLSRecordOut& out) {
    if (FItems.empty()) return 0;
    TXLSCalculator& calc = FSheet.GetWorkbook().Calculator();
    TXLSValidationEncoding mode(calc);
    size_t bytes = 0;
    for (const auto& f : FItems) {
        // Areas beyond the BIFF8 grid stay out of the file, never wrapped.
        const std::vector<TXLSArea> areas = Biff8Areas(f->Areas);
        TXLSArea box;
        if (!AreasBox(areas, box) || f->Rules.empty()) continue;
        std::vector<std::vector<uint8_t>> cfs;
        for (const TCondFormatRule& rule : f->Rules) {
            std::vector<uint8_t> t1, t2;
            if (!EncodeSizedFormula(calc, rule.Formula1.get(), 1, FSheet.GetIndex(), box.Column1, box.Row1, t1) ||
                !EncodeSizedFormula(calc, rule.Formula2.get(), 1, FSheet.GetIndex(), box.Column1, box.Row1, t2))
                continue;
            std::vector<uint8_t> b;
            b.push_back(rule.Type);
            b.push_back(rule.Operator);
            Put16(b, static_cast<uint32_t>(t1.size()));
            Put16(b, static_cast<uint32_t>(t2.size()));
            Put32(b, rule.Options);
            Put16(b, rule.Options2);
            b.insert(b.end(), rule.Blocks.begin(), rule.Blocks.end());
            b.insert(b.end(), t1.begin(), t1.end());
            b.insert(b.end(), t2.begin(), t2.end());
            cfs.push_back(std::move(b));
        }
        if (cfs.empty()) continue;
        const size_t n = std::min<size_t>(areas.size(), 1000);
        std::vector<uint8_t> c;
        Put16(c, static_cast<uint32_t>(cfs.size()));
        Put16(c, f->Flags & 1);
        PutArea(c, box);
        Put16(c, static_cast<uint32_t>(n));
        for (size_t i = 0; i < n; ++i) PutArea(c, areas[i]);
        bytes += 4 + c.size();
        out.emplace_back(0x01B0, std::move(c));
        for (auto& b : cfs) {
            bytes += 4 + b.size();
            out.emplace_back(0x01B1, std::move(b));
        }
    }
    return bytes;
}
