// The .xls feature records as the sheet reader and writer take them: one small struct each, its
// fields named, made from a record's bytes by Of and turned back into them by Put.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "spreadsheet/model/XLSValidation.h"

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

// DOPER, one condition of AUTOFILTER: the value's type (vt), the comparison (grbitSign), then
// eight bytes the type gives a meaning: an RK number and four reserved bytes; an IEEE double; for
// a text, four reserved bytes, its character count (cch), whether it matches case (fCompare) and
// two reserved; for a Boolean or error, the value (bBoolErr), whether it is an error (fError) and
// six reserved. The text itself follows the two conditions.
struct Doper {
    static constexpr size_t kSize = 10;
    static constexpr uint8_t vtRk = 0x02, vtNumber = 0x04, vtText = 0x06, vtBoolErr = 0x08;
    uint8_t Type = 0, Comparison = 0;
    uint32_t Rk = 0;
    double Number = 0;
    uint8_t TextLength = 0;
    bool MatchCase = false;
    uint8_t BoolErr = 0;
    bool Error = false;

    static std::optional<Doper> Of(const uint8_t* p, size_t n) {
        if (n < kSize) return std::nullopt;
        Doper d;
        d.Type = p[0];
        d.Comparison = p[1];
        const uint8_t* v = p + 2;
        switch (d.Type) {
        case vtRk:
            d.Rk = uint32_t(v[0]) | (uint32_t(v[1]) << 8) | (uint32_t(v[2]) << 16) | (uint32_t(v[3]) << 24);
            break;
        case vtNumber: std::memcpy(&d.Number, v, 8); break;
        case vtText:
            d.TextLength = v[4];
            d.MatchCase = v[5] != 0;
            break;
        case vtBoolErr:
            d.BoolErr = v[0];
            d.Error = v[1] != 0;
            break;
        default: break;
        }
        return d;
    }
    void Put(std::vector<uint8_t>& b) const {
        uint8_t v[8] = {};
        switch (Type) {
        case vtRk:
            for (int i = 0; i < 4; ++i) v[i] = static_cast<uint8_t>(Rk >> (8 * i));
            break;
        case vtNumber: std::memcpy(v, &Number, 8); break;
        case vtText:
            v[4] = TextLength;
            v[5] = MatchCase ? 1 : 0;
            break;
        case vtBoolErr:
            v[0] = BoolErr;
            v[1] = Error ? 1 : 0;
            break;
        default: break;
        }
        b.push_back(Type);
        b.push_back(Comparison);
        b.insert(b.end(), v, v + 8);
    }
};

// HLINK's head: the cells (rwFirst, rwLast, colFirst, colLast), the standard link's class id,
// the link's stream version (2), then the flags saying which parts follow: a moniker
// (hlstmfHasMoniker), an absolute one (hlstmfIsAbsolute), the shown text given by the site
// (hlstmfSiteGaveDisplayName), a place inside the target (hlstmfHasLocationStr), a shown text
// (hlstmfHasDisplayName), a GUID (hlstmfHasGUID), a creation time (hlstmfHasCreationTime), a target
// frame (hlstmfHasFrameName), the moniker kept as a string (hlstmfMonikerSavedAsStr) and an absolute
// path made from a relative one (hlstmfAbsFromGetdataRel).
struct HLinkHead {
    static constexpr size_t kSize = 32;
    static constexpr uint8_t kStdLink[16] = {0xD0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                             0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
    uint16_t Row1 = 0, Row2 = 0, Column1 = 0, Column2 = 0;
    uint32_t StreamVersion = 2;
    bool HasMoniker = false, IsAbsolute = false, SiteGaveDisplayName = false, HasLocation = false;
    bool HasDisplayName = false, HasGuid = false, HasCreationTime = false, HasFrameName = false;
    bool MonikerSavedAsString = false, AbsoluteFromRelative = false;

    static std::optional<HLinkHead> Of(const uint8_t* p, size_t n) {
        if (n < kSize) return std::nullopt;
        const auto u16 = [p](size_t at) { return static_cast<uint16_t>(p[at] | (p[at + 1] << 8)); };
        const auto u32 = [&](size_t at) { return uint32_t(u16(at)) | (uint32_t(u16(at + 2)) << 16); };
        HLinkHead h;
        h.Row1 = u16(0);
        h.Row2 = u16(2);
        h.Column1 = u16(4);
        h.Column2 = u16(6);
        h.StreamVersion = u32(24);
        const uint32_t f = u32(28);
        h.HasMoniker = (f & 0x0001) != 0;
        h.IsAbsolute = (f & 0x0002) != 0;
        h.SiteGaveDisplayName = (f & 0x0004) != 0;
        h.HasLocation = (f & 0x0008) != 0;
        h.HasDisplayName = (f & 0x0010) != 0;
        h.HasGuid = (f & 0x0020) != 0;
        h.HasCreationTime = (f & 0x0040) != 0;
        h.HasFrameName = (f & 0x0080) != 0;
        h.MonikerSavedAsString = (f & 0x0100) != 0;
        h.AbsoluteFromRelative = (f & 0x0200) != 0;
        return h;
    }
    uint32_t Flags() const {
        return (HasMoniker ? 0x0001u : 0) | (IsAbsolute ? 0x0002u : 0) | (SiteGaveDisplayName ? 0x0004u : 0) |
               (HasLocation ? 0x0008u : 0) | (HasDisplayName ? 0x0010u : 0) | (HasGuid ? 0x0020u : 0) |
               (HasCreationTime ? 0x0040u : 0) | (HasFrameName ? 0x0080u : 0) | (MonikerSavedAsString ? 0x0100u : 0) |
               (AbsoluteFromRelative ? 0x0200u : 0);
    }
    void Put(std::vector<uint8_t>& b) const {
        const auto put16 = [&b](uint32_t v) {
            b.push_back(static_cast<uint8_t>(v));
            b.push_back(static_cast<uint8_t>(v >> 8));
        };
        put16(Row1);
        put16(Row2);
        put16(Column1);
        put16(Column2);
        b.insert(b.end(), kStdLink, kStdLink + 16);
        put16(StreamVersion);
        put16(StreamVersion >> 16);
        const uint32_t f = Flags();
        put16(f);
        put16(f >> 16);
    }
};

// DV's option word: the type (valType, four bits), the error box's style (errStyle, three bits),
// an explicit list (fStrLookup), blanks allowed (fAllowBlank), no drop-down (fSuppressCombo), the
// input method's mode (mdImeMode, eight bits), the prompt and the error box shown (fShowInputMsg,
// fShowErrorMsg) and the comparison (typOperator, four bits).
struct DvOptions {
    static TDataValidationOptions Of(uint32_t w) {
        TDataValidationOptions o;
        o.Type = static_cast<uint8_t>(w & 0x0F);
        o.ErrorStyle = static_cast<uint8_t>((w >> 4) & 0x07);
        o.ExplicitList = (w & 0x80) != 0;
        o.AllowBlank = (w & 0x100) != 0;
        o.NoDropDown = (w & 0x200) != 0;
        o.ImeMode = static_cast<uint8_t>((w >> 10) & 0xFF);
        o.ShowPrompt = (w & 0x40000) != 0;
        o.ShowError = (w & 0x80000) != 0;
        o.Operator = static_cast<uint8_t>((w >> 20) & 0x0F);
        return o;
    }
    static uint32_t Word(const TDataValidationOptions& o) {
        return uint32_t(o.Type & 0x0F) | (uint32_t(o.ErrorStyle & 0x07) << 4) | (o.ExplicitList ? 0x80u : 0) |
               (o.AllowBlank ? 0x100u : 0) | (o.NoDropDown ? 0x200u : 0) | (uint32_t(o.ImeMode) << 10) |
               (o.ShowPrompt ? 0x40000u : 0) | (o.ShowError ? 0x80000u : 0) | (uint32_t(o.Operator & 0x0F) << 20);
    }
};

} // namespace qm::xls::featurerec
