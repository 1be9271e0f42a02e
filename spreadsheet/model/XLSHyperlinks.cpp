/*
 * Holds a sheet's hyperlinks as owned objects in insertion order, each given an id from a counter
 * that only grows, and provides the views that reach them through a weak workbook pointer and
 * sheet and link ids. Add formats the link's cells and saves each cell's previous XF so that
 * Delete can restore it. AddLink, used for links read from files, leaves cells alone, and
 * ClearFormat later strips only underline and colour from them. DeleteInArea and ShiftInArea edit
 * the list without touching any cell format. Views look up their store on every call, so a
 * workbook, sheet or link that is gone makes them answer empty.
 */
#include "spreadsheet/model/XLSHyperlinks.h"
#include "spreadsheet/model/XLSReadBudget.h"

#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSFontViews.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include <algorithm>

using namespace qm::xls;

namespace {

// Links over more cells than this keep the cells as they are (a whole column would otherwise
// create a million cells).
constexpr int64_t kMaxFormattedCells = 65536;

// ASCII letters only; bytes of UTF-8 sequences pass unchanged, so the prefix tests are
// case-insensitive only for ASCII.
std::string Lower(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// rfind from position 0 can only match at the start, so this tests for a prefix.
bool StartsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

bool Meets(const TXLSCustomHyperlink& l, const XLSArea& a) { return l.Area().Intersects(a); }

// Swaps the corners so Row1 <= Row2 and Column1 <= Column2; every stored link keeps this order.
XLSArea Ordered(XLSArea a) {
    if (a.Row1 > a.Row2) std::swap(a.Row1, a.Row2);
    if (a.Column1 > a.Column2) std::swap(a.Column1, a.Column2);
    return a;
}

} // namespace

uint8_t HyperlinkKindOf(const std::string& address) {
    const std::string a = Lower(address);
    if (StartsWith(a, "http://") || StartsWith(a, "https://") || StartsWith(a, "mailto:") || StartsWith(a, "www.") ||
        StartsWith(a, "ftp."))
        return xlsLinkURL;
    if (StartsWith(a, "\\\\")) return xlsLinkUNC;
    if (a.find('/') != std::string::npos) return xlsLinkURL;
    return a.empty() ? xlsLinkNone : xlsLinkFile;
}

// ---- the store ------------------------------------------------------------------------------

TXLSCustomHyperlinks::~TXLSCustomHyperlinks() = default;

// 1-based; index 0 gives nullptr, which lets Delete(IndexOf(id)) do nothing for a link that is
// gone.
TXLSCustomHyperlink* TXLSCustomHyperlinks::GetItem(int index) const {
    if (index < 1 || index > GetCount()) return nullptr;
    return FItems[static_cast<size_t>(index - 1)].get();
}

TXLSCustomHyperlink* TXLSCustomHyperlinks::FindById(int id) const {
    for (const auto& l : FItems)
        if (l->Id == id) return l.get();
    return nullptr;
}

int TXLSCustomHyperlinks::IndexOf(int id) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->Id == id) return static_cast<int>(i + 1);
    return 0;
}

// Ids start at 1 and are never reused, even after deletes, so id 0 can mean no link in the views.
TXLSCustomHyperlink* TXLSCustomHyperlinks::Append(const XLSArea& area) {
    auto l = std::make_unique<TXLSCustomHyperlink>();
    const XLSArea a = Ordered(area);
    l->Row1 = a.Row1;
    l->Row2 = a.Row2;
    l->Column1 = a.Column1;
    l->Column2 = a.Column2;
    l->Id = ++FLastId;
    FItems.push_back(std::move(l));
    return FItems.back().get();
}

// Charges the read budget with the strings' total size before allocating, and does no grid check,
// unlike Add.
TXLSCustomHyperlink* TXLSCustomHyperlinks::AddLink(const XLSArea& area, const std::string& address,
                                                   const std::string& subAddress, const std::string& screenTip,
                                                   const std::string& textToDisplay) {
    qm::xls::XLSReadAccount::SpendObject(qm::xls::XLSReadKind::Link,
                                         address.size() + subAddress.size() + screenTip.size() + textToDisplay.size());
    auto* l = Append(area);
    l->SetAddress(address);
    l->SetSubAddress(subAddress);
    l->ScreenTip = screenTip;
    l->TextToDisplay = textToDisplay;
    return l;
}

TXLSCustomHyperlink* TXLSCustomHyperlinks::Add(const XLSArea& area, const std::string& address,
                                               const std::string& subAddress, const std::string& screenTip,
                                               const std::string& textToDisplay) {
    const XLSArea a = Ordered(area);
    if (!InGrid(a.Row1, a.Column1) || !InGrid(a.Row2, a.Column2)) return nullptr;
    qm::xls::XLSReadAccount::SpendObject(qm::xls::XLSReadKind::Link, 2 * (address.size() + subAddress.size()) +
                                                                         screenTip.size() + textToDisplay.size());
    auto* l = Append(a);
    Format(*l);
    l->SetAddress(address);
    l->SetSubAddress(subAddress);
    std::string text = textToDisplay;
    if (text.empty()) text = address.empty() ? subAddress : subAddress.empty() ? address : address + "#" + subAddress;
    SetTextToDisplay(*l, text);
    l->ScreenTip = screenTip;
    return l;
}

// Formats are saved before the font changes so that the saved XF is the one the cell had before
// the link. Areas over kMaxFormattedCells, such as a whole column, stay unformatted with
// FFormatted false.
void TXLSCustomHyperlinks::Format(TXLSCustomHyperlink& l) {
    l.FSaved.clear();
    l.FFormatted = false;
    const int64_t cells = int64_t(l.Row2 - l.Row1 + 1) * (l.Column2 - l.Column1 + 1);
    if (cells > kMaxFormattedCells) return;
    for (int32_t r = l.Row1; r <= l.Row2; ++r)
        for (int32_t c = l.Column1; c <= l.Column2; ++c) {
            bool own = false;
            const int xf = FSheet.GetCellXF(r, c, &own);
            l.FSaved.push_back({r, c, xf, own});
        }
    // The cell keeps its own font (name, size, weight); only underline and colour mark the link.
    TXLSFont font(std::make_shared<TXLSRange>(FSheet.Share(), l.Area()));
    font.SetUnderline(2);
    font.SetColor(0xFF0000);
    l.FFormatted = true;
}

// Cells whose saved format was not their own go back to XF 0 rather than to the row's or column's
// XF. An unformatted area too large to format is left untouched.
void TXLSCustomHyperlinks::ClearFormat(TXLSCustomHyperlink& l) {
    if (l.FFormatted) {
        for (const auto& s : l.FSaved) FSheet.SetCellXF(s.Row, s.Column, s.Own ? s.XF : 0);
    } else if (int64_t(l.Row2 - l.Row1 + 1) * (l.Column2 - l.Column1 + 1) <= kMaxFormattedCells) {
        // A link read from a file: the link look goes, the rest of the cell's font stays.
        TXLSFont font(std::make_shared<TXLSRange>(FSheet.Share(), l.Area()));
        font.SetUnderline(xlNone);
        font.SetColorIndex(xlAutomatic);
    }
    l.FSaved.clear();
    l.FFormatted = false;
}

// An area off the grid leaves the link where it was. The old cells are restored before the corners
// change, because ClearFormat works on the link's current area.
void TXLSCustomHyperlinks::SetArea(TXLSCustomHyperlink& l, const XLSArea& area) {
    const XLSArea a = Ordered(area);
    if (!InGrid(a.Row1, a.Column1) || !InGrid(a.Row2, a.Column2)) return;
    ClearFormat(l);
    l.Row1 = a.Row1;
    l.Row2 = a.Row2;
    l.Column1 = a.Column1;
    l.Column2 = a.Column2;
    Format(l);
}

// Overwrites the top-left cell's value on every call; assigning the field directly, as AddLink
// does, leaves the cell as it was.
void TXLSCustomHyperlinks::SetTextToDisplay(TXLSCustomHyperlink& l, const std::string& text) {
    l.TextToDisplay = text;
    FSheet.SetCellValue(l.Row1, l.Column1, XLSVariant(std::string("'") + text));
}

// Formats are restored before the erase, because erasing destroys the link together with its saved
// formats.
void TXLSCustomHyperlinks::Delete(int index) {
    TXLSCustomHyperlink* l = GetItem(index);
    if (!l) return;
    ClearFormat(*l);
    FItems.erase(FItems.begin() + (index - 1));
}

// Going from back to front keeps the remaining indices valid while erasing; FLastId is not reset.
void TXLSCustomHyperlinks::Clear() {
    for (int i = GetCount(); i >= 1; --i) Delete(i);
}

void TXLSCustomHyperlinks::DeleteInRange(const XLSArea& area) {
    for (int i = GetCount(); i >= 1; --i)
        if (Meets(*GetItem(i), area)) Delete(i);
}

void TXLSCustomHyperlinks::DeleteInside(const XLSArea& area) {
    for (int i = GetCount(); i >= 1; --i) {
        const XLSArea a = GetItem(i)->Area();
        if (a.Row1 >= area.Row1 && a.Row2 <= area.Row2 && a.Column1 >= area.Column1 && a.Column2 <= area.Column2)
            Delete(i);
    }
}

int TXLSCustomHyperlinks::CountInRange(const XLSArea& area) const {
    return static_cast<int>(
        std::count_if(FItems.begin(), FItems.end(), [&](const auto& l) { return Meets(*l, area); }));
}

// Counts n down over links meeting the area in list order; n = 2 returns the second link that
// meets it.
TXLSCustomHyperlink* TXLSCustomHyperlinks::ItemInRange(const XLSArea& area, int n) const {
    if (n < 1) return nullptr;
    for (const auto& l : FItems)
        if (Meets(*l, area) && --n == 0) return l.get();
    return nullptr;
}

// The erased links' saved formats are dropped without restoring any cell.
void TXLSCustomHyperlinks::DeleteInArea(const XLSArea& area) {
    std::erase_if(FItems, [&](const auto& l) { return Meets(*l, area); });
}

// Only the first cell decides whether a link moves. New corners are computed in 64 bits so that
// large offsets cannot overflow, and the saved cell positions move too, so a later restore reaches
// the moved cells.
void TXLSCustomHyperlinks::ShiftInArea(const XLSArea& area, int32_t rowOffset, int32_t columnOffset) {
    std::erase_if(FItems, [&](const auto& l) {
        if (!area.Contains(l->Row1, l->Column1)) return false;
        const int64_t r1 = int64_t(l->Row1) + rowOffset, r2 = int64_t(l->Row2) + rowOffset,
                      c1 = int64_t(l->Column1) + columnOffset, c2 = int64_t(l->Column2) + columnOffset;
        // Only a link that leaves the model's grid goes; one beyond the BIFF8 grid stays.
        if (!InGrid(r1, c1) || !InGrid(r2, c2)) return true;
        l->Row1 = static_cast<int32_t>(r1);
        l->Row2 = static_cast<int32_t>(r2);
        l->Column1 = static_cast<int32_t>(c1);
        l->Column2 = static_cast<int32_t>(c2);
        for (auto& s : l->FSaved) {
            s.Row += rowOffset;
            s.Column += columnOffset;
        }
        return false;
    });
}

// ---- views ----------------------------------------------------------------------------------

namespace {

// Null when the workbook has been released, the sheet id is not found, or RawItem gives no sheet.
TXLSCustomHyperlinks* StoreOf(const std::weak_ptr<TXLSWorkbook>& book, int sheetId) {
    auto b = book.lock();
    if (!b) return nullptr;
    IXLSWorkSheets& sheets = b->GetWorksheets();
    const int index = sheets.GetIndexById(sheetId);
    IXLSWorksheet* s = index > 0 ? sheets.RawItem(index) : nullptr;
    return s ? &s->Features().Hyperlinks() : nullptr;
}

} // namespace

TXLSCustomHyperlinks* IXLSHyperLinks::Store() const { return StoreOf(FBook, FSheetId); }

int IXLSHyperLinks::GetCount() const {
    TXLSCustomHyperlinks* s = Store();
    if (!s) return 0;
    return FHasArea ? s->CountInRange(FArea) : s->GetCount();
}

// Always returns a view; outside 1..Count it carries id 0, which Item treats as gone.
std::shared_ptr<IXLSHyperLink> IXLSHyperLinks::GetItem(int index) const {
    TXLSCustomHyperlinks* s = Store();
    TXLSCustomHyperlink* l = !s ? nullptr : FHasArea ? s->ItemInRange(FArea, index) : s->GetItem(index);
    return std::make_shared<IXLSHyperLink>(FBook, FSheetId, l ? l->Id : 0);
}

void IXLSHyperLinks::Delete() {
    TXLSCustomHyperlinks* s = Store();
    if (!s) return;
    // A range's view counts the links meeting it but deletes only those inside it.
    if (FHasArea) s->DeleteInside(FArea);
    else s->Clear();
}

// The anchor must be on this store's own sheet, compared by identity; the view's own area plays no
// part.
std::shared_ptr<IXLSHyperLink> IXLSHyperLinks::Add(const TXLSRange& anchor, const std::string& address,
                                                   const std::string& subAddress, const std::string& screenTip,
                                                   const std::string& textToDisplay) {
    TXLSCustomHyperlinks* s = Store();
    if (!s || &anchor.GetWorksheet() != &s->Sheet()) return nullptr;
    TXLSCustomHyperlink* l = s->Add(anchor.Area(), address, subAddress, screenTip, textToDisplay);
    return l ? std::make_shared<IXLSHyperLink>(FBook, FSheetId, l->Id) : nullptr;
}

TXLSCustomHyperlinks* IXLSHyperLink::Store() const { return StoreOf(FBook, FSheetId); }

// Id 0 short-circuits, so no store lookup is made for an empty view.
TXLSCustomHyperlink* IXLSHyperLink::Item() const {
    TXLSCustomHyperlinks* s = FId ? Store() : nullptr;
    return s ? s->FindById(FId) : nullptr;
}

// A link already gone gives IndexOf 0, and Delete(0) does nothing.
void IXLSHyperLink::Delete() {
    if (TXLSCustomHyperlinks* s = Store()) s->Delete(s->IndexOf(FId));
}

std::string IXLSHyperLink::GetAddress() const {
    const auto* l = Item();
    return l ? l->Address : std::string();
}
void IXLSHyperLink::SetAddress(const std::string& v) {
    if (auto* l = Item()) l->SetAddress(v);
}
std::string IXLSHyperLink::GetSubAddress() const {
    const auto* l = Item();
    return l ? l->SubAddress : std::string();
}
// Kind still comes from Address; the sub-address never changes it.
void IXLSHyperLink::SetSubAddress(const std::string& v) {
    if (auto* l = Item()) l->SetSubAddress(v);
}
std::string IXLSHyperLink::GetScreenTip() const {
    const auto* l = Item();
    return l ? l->ScreenTip : std::string();
}
void IXLSHyperLink::SetScreenTip(const std::string& v) {
    if (auto* l = Item()) l->ScreenTip = v;
}
std::string IXLSHyperLink::GetTextToDisplay() const {
    const auto* l = Item();
    return l ? l->TextToDisplay : std::string();
}
// Goes through the store so that the top-left cell follows; SetScreenTip changes only the field.
void IXLSHyperLink::SetTextToDisplay(const std::string& v) {
    if (auto* l = Item()) Store()->SetTextToDisplay(*l, v);
}

// Builds a new range over the link's current area on each call.
std::shared_ptr<TXLSRange> IXLSHyperLink::GetRange() const {
    const auto* l = Item();
    if (!l) return nullptr;
    return std::make_shared<TXLSRange>(Store()->Sheet().Share(), l->Area());
}

void IXLSHyperLink::SetRange(const TXLSRange& range) {
    auto* l = Item();
    if (!l || &range.GetWorksheet() != &Store()->Sheet()) return;
    Store()->SetArea(*l, range.Area());
}

// The view counts links meeting this range, but its Delete removes only those lying wholly inside
// it.
IXLSHyperLinks TXLSRange::GetHyperlinks() const {
    IXLSWorksheet& sheet = GetWorksheet();
    return IXLSHyperLinks(sheet.GetWorkbook().weak_from_this(), sheet.GetId(), true, Area());
}
