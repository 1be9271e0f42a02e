// Data validations of a sheet (rules with their cell areas), kept so that files keep them. Also
// the area cutting shared with conditional formats.
#pragma once

#include "spreadsheet/model/XLSReadBudget.h"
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
} // namespace qm::xls

// Cuts area cut out of every area of the list that it meets (bounds of -1 in cut are open: all
// rows or all columns). Pieces are made top, right, bottom, left, each shrinking what is left.
// With move, the part inside cut is added as a further piece, moved by the offsets (its first
// row and column raised to 0, dropped when it leaves the grid). Order is kept.
void CutAreas(std::vector<XLSArea>& areas, const XLSArea& cut, bool move = false, int32_t rowOffset = 0,
              int32_t columnOffset = 0);
// The bounding box; false for an empty list.
bool AreasBox(const std::vector<XLSArea>& areas, XLSArea& box);

// The items of a sheet that each cover a list of cell areas (validations, conditional formats):
// they follow deleted and moved cells, and an item whose areas are all cut away goes. Owner may
// define Forget(const Item*) to hear of an item going.
template <class Owner, class Item>
class XLSAreaItems {
public:
    int GetCount() const { return static_cast<int>(FItems.size()); }
    Item* GetItem(int index) const { // 0-based
        return index >= 0 && index < GetCount() ? FItems[static_cast<size_t>(index)].get() : nullptr;
    }
    // Takes an item with at least one area.
    Item* Add(std::unique_ptr<Item> item) {
        if (!item || item->Areas.empty()) return nullptr;
        qm::xls::XLSReadAccount::SpendObject(Owner::kReadKind,
                                             item->Areas.size() * sizeof(XLSArea) + Owner::KeptBytes(*item));
        FItems.push_back(std::move(item));
        return FItems.back().get();
    }
    void DeleteArea(const XLSArea& area) {
        for (auto& i : FItems) CutAreas(i->Areas, area);
        Prune();
    }
    void MoveArea(const XLSArea& area, int32_t rowOffset, int32_t columnOffset) {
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

// Validation types.
enum : uint8_t {
    dvAny = 0,
    dvWhole = 1,
    dvDecimal = 2,
    dvList = 3,
    dvDate = 4,
    dvTime = 5,
    dvLength = 6,
    dvCustom = 7
};

// A validation's comparisons.
enum : uint8_t {
    dvBetween = 0,
    dvNotBetween = 1,
    dvEqual = 2,
    dvNotEqual = 3,
    dvGreaterThan = 4,
    dvLessThan = 5,
    dvGreaterOrEqual = 6,
    dvLessOrEqual = 7
};

// What a validation's error box does: stops the entry, warns, or only informs.
enum : uint8_t { dvStop = 0, dvWarning = 1, dvInformation = 2 };

struct TDataValidationOptions {
    uint8_t Type = dvAny;
    uint8_t ErrorStyle = dvStop;
    bool ExplicitList = false; // a list's items are written in the rule, not taken from cells
    bool AllowBlank = false;
    bool NoDropDown = false; // a list shows no drop-down in its cells
    uint8_t ImeMode = 0;     // the input method's mode in the cells, as the file gave it
    bool ShowPrompt = false, ShowError = false;
    uint8_t Operator = dvBetween;
};

struct TDataValidation {
    std::vector<XLSArea> Areas;
    TDataValidationOptions Options;
    std::u16string PromptTitle, ErrorTitle, PromptText, ErrorText;
    std::shared_ptr<qm::xls::TXLSCompiledFormula> Formula1, Formula2;
};

class TDataValidator : public XLSAreaItems<TDataValidator, TDataValidation> {
public:
    static constexpr qm::xls::XLSReadKind kReadKind = qm::xls::XLSReadKind::Validation;
    // What a validation keeps besides its areas (its texts), charged as it is added.
    static size_t KeptBytes(const TDataValidation& v) {
        return (v.PromptTitle.size() + v.ErrorTitle.size() + v.PromptText.size() + v.ErrorText.size()) *
               sizeof(char16_t);
    }
    explicit TDataValidator(IXLSWorksheet& sheet) : FSheet(sheet) {}
    ~TDataValidator();
    IXLSWorksheet& Sheet() const { return FSheet; }

    uint16_t DvalFlags = 0;
    uint32_t DvalX = 0, DvalY = 0;

private:
    IXLSWorksheet& FSheet;
};
