// Conditional formats of a sheet (rules with their cell areas), kept so that files keep them. The
// format blocks stay as read.
#pragma once

#include "spreadsheet/model/XLSValidation.h"

struct TCondFormatRule {
    uint8_t Type = 1; // 1 cell value, 2 formula
    uint8_t Operator = 0;
    uint32_t Options = 0;  // bits 25..30: which format blocks follow
    uint16_t Options2 = 0; // its second word (bit 0: the number format is the user's own)
    std::vector<uint8_t> Blocks;
    std::shared_ptr<qm::xls::TXLSCompiledFormula> Formula1, Formula2;
};

struct TCondFormat {
    std::vector<XLSArea> Areas;
    std::vector<TCondFormatRule> Rules;
    uint16_t Flags = 0; // bit 0: recalculate always
};

class TCondFormatter : public XLSAreaItems<TCondFormatter, TCondFormat> {
public:
    explicit TCondFormatter(IXLSWorksheet& sheet) : FSheet(sheet) {}
    ~TCondFormatter();
    IXLSWorksheet& Sheet() const { return FSheet; }
    // The format a reader adds the rules that follow to; nullptr when none (cleared when that
    // format goes).
    TCondFormat* GetOpenFormat() const { return FCurrent; }
    void SetOpenFormat(TCondFormat* f) { FCurrent = f; }

private:
    friend class XLSAreaItems<TCondFormatter, TCondFormat>;
    void Forget(const TCondFormat* f) {
        if (FCurrent == f) FCurrent = nullptr;
    }
    IXLSWorksheet& FSheet;
    TCondFormat* FCurrent = nullptr;
};
