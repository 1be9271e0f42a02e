// Data validations of a sheet (rules with their cell areas), kept so that files keep them, with
// the BIFF8 DVAL and DV records. Also the area cutting shared with conditional formats.
#pragma once

#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qm::xls {
class TXLSCompiledFormula;
class TXLSCalculator;
class TBodyReader;
} // namespace qm::xls

using TXLSRecordOut = std::vector<std::pair<uint16_t, std::vector<uint8_t>>>;

// Cuts area cut out of every area of the list that it meets (bounds of -1 in cut are open: all
// rows or all columns). Pieces are made top, right, bottom, left, each shrinking what is left.
// With move, the part inside cut is added as a further piece, moved by the offsets (its first
// row and column raised to 0, dropped when it leaves the grid). Order is kept.
void CutAreas(std::vector<TXLSArea>& areas, const TXLSArea& cut, bool move = false, int32_t rowOffset = 0,
              int32_t columnOffset = 0);
// The bounding box; false for an empty list.
bool AreasBox(const std::vector<TXLSArea>& areas, TXLSArea& box);
// The areas a BIFF8 record can hold: clipped to the grid, those starting beyond it left out.
std::vector<TXLSArea> Biff8Areas(const std::vector<TXLSArea>& areas);

// A record's area list (a count, then first row, last row, first column, last column, 16 bits
// each; corners put in order); false when the count runs past the body.
bool ReadAreaList(qm::xls::TBodyReader& r, std::vector<TXLSArea>& areas);

// The items of a sheet that each cover a list of cell areas (validations, conditional formats):
// they follow deleted and moved cells, and an item whose areas are all cut away goes. Owner may
// define Forget(const Item*) to hear of an item going.
template <class Owner, class Item>
class TXLSAreaItems {
public:
    int GetCount() const { return static_cast<int>(FItems.size()); }
    Item* GetItem(int index) const { // 0-based
        return index >= 0 && index < GetCount() ? FItems[static_cast<size_t>(index)].get() : nullptr;
    }
    // Takes an item with at least one area.
    Item* Add(std::unique_ptr<Item> item) {
        if (!item || item->Areas.empty()) return nullptr;
        FItems.push_back(std::move(item));
        return FItems.back().get();
    }
    void DeleteArea(const TXLSArea& area) {
        for (auto& i : FItems) CutAreas(i->Areas, area);
        Prune();
    }
    void MoveArea(const TXLSArea& area, int32_t rowOffset, int32_t columnOffset) {
        for (auto& i : FItems) CutAreas(i->Areas, area, true, rowOffset, columnOffset);
        Prune();
    }

protected:
    void Forget(const Item*) {}
    std::vector<std::unique_ptr<Item>> FItems;

private:
    void Prune() {
        std::erase_if(FItems, [this](const auto& i) {
            if (!i->Areas.empty()) return false;
            static_cast<Owner*>(this)->Forget(i.get());
            return true;
        });
    }
};

// A formula of size token bytes at the reader (nullptr for size 0); false when it cannot be read.
bool ReadSizedFormula(qm::xls::TXLSCalculator& calc, qm::xls::TBodyReader& r, size_t size,
                      std::shared_ptr<qm::xls::TXLSCompiledFormula>& f);
// The token bytes of a formula (none for nullptr); false when it cannot be written.
bool EncodeSizedFormula(qm::xls::TXLSCalculator& calc, const qm::xls::TXLSCompiledFormula* f, int classMode, int sheet,
                        int32_t column, int32_t row, std::vector<uint8_t>& tokens);

// Switches the calculator to the encoding of validation and conditional-format formulas and back
// on every path out.
class TXLSValidationEncoding {
public:
    explicit TXLSValidationEncoding(qm::xls::TXLSCalculator& calc);
    ~TXLSValidationEncoding();
    TXLSValidationEncoding(const TXLSValidationEncoding&) = delete;
    TXLSValidationEncoding& operator=(const TXLSValidationEncoding&) = delete;

private:
    qm::xls::TXLSCalculator& FCalc;
    char FOld;
};

// Validation types (bits 0..3 of the flags).
enum : uint32_t {
    dvAny = 0,
    dvWhole = 1,
    dvDecimal = 2,
    dvList = 3,
    dvDate = 4,
    dvTime = 5,
    dvLength = 6,
    dvCustom = 7
};

struct TDataValidation {
    std::vector<TXLSArea> Areas;
    uint32_t Flags = 0;
    std::u16string PromptTitle, ErrorTitle, PromptText, ErrorText;
    std::shared_ptr<qm::xls::TXLSCompiledFormula> Formula1, Formula2;
};

class TDataValidator : public TXLSAreaItems<TDataValidator, TDataValidation> {
public:
    explicit TDataValidator(IXLSWorksheet& sheet) : FSheet(sheet) {}
    ~TDataValidator();
    // DVAL (0x01B2) or DV (0x01BE). pieces is the number of bodies the record came in (a DV that
    // continued is passed over). 1, or -1 when the body cannot be read.
    int ParseRecord(uint16_t id, const uint8_t* data, size_t size, size_t pieces = 1);
    // DVAL and the DVs; the bytes written (with headers).
    size_t WriteRecords(TXLSRecordOut& out);

    uint16_t DvalFlags = 0;
    uint32_t DvalX = 0, DvalY = 0;

private:
    IXLSWorksheet& FSheet;
};
