// The .xls feature records as the sheet reader and writer take them: one small struct each, its
// fields named, made from a record's bytes by Of and turned back into them by Put.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace qm::xls::featurerec {

// AUTOFILTER: the column (iEntry), then the option word: how the two conditions join (wJoin, two
// bits), whether each is a plain equality (fSimple1, fSimple2), the top-N filter (fTopN), from the
// top (fTop) and by percent (fPercent), and how many it keeps (wTopN, nine bits); then the two
// conditions.
struct AutofilterHead {
    uint16_t Column = 0;
    uint8_t Join = 0;
    bool Simple1 = false, Simple2 = false;
    bool TopN = false, Top = false, Percent = false;
    uint16_t TopNCount = 0;

    static std::optional<AutofilterHead> Of(const uint8_t* p, size_t n) {
        if (n < 4) return std::nullopt;
        const uint16_t w = static_cast<uint16_t>(p[2] | (p[3] << 8));
        AutofilterHead h;
        h.Column = static_cast<uint16_t>(p[0] | (p[1] << 8));
        h.Join = static_cast<uint8_t>(w & 0x0003);
        h.Simple1 = (w & 0x0004) != 0;
        h.Simple2 = (w & 0x0008) != 0;
        h.TopN = (w & 0x0010) != 0;
        h.Top = (w & 0x0020) != 0;
        h.Percent = (w & 0x0040) != 0;
        h.TopNCount = static_cast<uint16_t>(w >> 7);
        return h;
    }
    uint16_t Options() const {
        return static_cast<uint16_t>((Join & 0x0003) | (Simple1 ? 0x0004 : 0) | (Simple2 ? 0x0008 : 0) |
                                     (TopN ? 0x0010 : 0) | (Top ? 0x0020 : 0) | (Percent ? 0x0040 : 0) |
                                     ((TopNCount & 0x01FF) << 7));
    }
    void Put(std::vector<uint8_t>& b) const {
        const uint16_t w = Options();
        b.insert(b.end(), {static_cast<uint8_t>(Column), static_cast<uint8_t>(Column >> 8), static_cast<uint8_t>(w),
                           static_cast<uint8_t>(w >> 8)});
    }
};

} // namespace qm::xls::featurerec
