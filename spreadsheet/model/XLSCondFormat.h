// Conditional formats of a sheet (rules with their cell areas), kept so that files keep them,
// with the BIFF8 CONDFMT and CF records. The format blocks stay as read.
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
    std::vector<TXLSArea> Areas;
    std::vector<TCondFormatRule> Rules;
    uint16_t Flags = 0; // bit 0: recalculate always
};

// The length of the format blocks the options announce (the number format from its own size),
// or -1 when the blocks do not fit in the bytes given.
long CFBlockLength(uint32_t options, uint16_t options2, const uint8_t* blocks, size_t avail);

class TCondFormatter : public TXLSAreaItems<TCondFormatter, TCondFormat> {
public:
    explicit TCondFormatter(IXLSWorksheet& sheet) : FSheet(sheet) {}
    ~TCondFormatter();
    // CONDFMT (0x01B0) starts a format, CF (0x01B1) adds a rule to it. 1, or -1.
    int ParseRecord(uint16_t id, const uint8_t* data, size_t size, size_t pieces = 1);
    size_t WriteRecords(TXLSRecordOut& out);

private:
    friend class TXLSAreaItems<TCondFormatter, TCondFormat>;
    void Forget(const TCondFormat* f) {
        if (FCurrent == f) FCurrent = nullptr;
    }
    IXLSWorksheet& FSheet;
    TCondFormat* FCurrent = nullptr;
};
