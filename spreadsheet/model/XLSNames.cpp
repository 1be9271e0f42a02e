#include "spreadsheet/model/XLSNames.h"
#include "spreadsheet/model/XLSReadBudget.h"

#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSFormulaSeam.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <utility>

namespace {

bool IsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// "R", "C", "R1C1", "RC2", "R[1]C" ...: R1C1 references a formula could mistake the name for.
bool LooksLikeR1C1(const std::u16string& u) {
    std::u16string s;
    for (char16_t c : u) s += (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    size_t i = 0;
    auto part = [&](char16_t letter) {
        if (i >= s.size() || s[i] != letter) return false;
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i;
        return true;
    };
    const bool r = part(u'R');
    const bool c = part(u'C');
    return (r || c) && i == s.size();
}

bool LooksLikeA1(const std::string& name) {
    int32_t row, column;
    const int r = ParseCellRef(name, row, column);
    // Beyond the grid still reads as a reference to a reader with a bigger grid.
    if (r == 1 || r == -5 || r == -6) {
        size_t i = 0;
        while (i < name.size() && IsAsciiLetter(static_cast<unsigned char>(name[i]))) ++i;
        return i >= 1 && i <= 3 && i < name.size() &&
               std::all_of(name.begin() + static_cast<long>(i), name.end(),
                           [](char c) { return c >= '0' && c <= '9'; });
    }
    return false;
}

} // namespace

int TXLSCustomNames::IsValidName(const std::string& name) {
    const std::u16string u = qm::Utf8ToUtf16(name);
    if (u.empty() || u.size() > 255) return -1;
    auto letterLike = [](char16_t c) { return IsAsciiLetter(c) || c == u'_' || c == u'\\' || c >= 0x80; };
    if (!letterLike(u[0])) return -1;
    // No "." either: the formula compiler reads "a.b" as something other than one name.
    for (char16_t c : u)
        if (!(letterLike(c) || IsDigit(c))) return -1;
    if (LooksLikeA1(name) || LooksLikeR1C1(u)) return -1;
    return 1;
}

int TXLSCustomNames::FindInScope(const std::string& name, int sheetId) const {
    const std::u16string f = qm::FoldCase(name);
    for (const auto& n : FItems)
        if (n.SheetId == sheetId && qm::FoldCase(n.Name) == f) return n.Id;
    return 0;
}

int TXLSCustomNames::NameIdByName(const std::string& name, int sheetId) const {
    if (sheetId > 0)
        if (int id = FindInScope(name, sheetId)) return id;
    return FindInScope(name, 0);
}

int TXLSCustomNames::Add(const std::string& name, const std::string& formula, bool visible, int sheetId,
                         std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return 0;
    };
    if (IsValidName(name) != 1) return fail("名称无效");
    if (sheetId > 0 && FBook.GetWorksheets().GetIndexById(sheetId) < 1) return fail("工作表不存在");
    if (FindInScope(name, sheetId) || KeptInScope(name, sheetId)) return fail("名称已存在");
    if (formula.size() < 2 || formula[0] != '=') return fail("引用必须以“=”开头");
    const int position = sheetId > 0 ? FBook.GetWorksheets().GetIndexById(sheetId) : 1;
    qm::xls::XLSReadAccount::SpendObject(qm::xls::XLSReadKind::Name, name.size() + formula.size());
    auto compiled = qm::xls::engine::Compile(FBook.Calculator(), std::string_view(formula).substr(1), position);
    if (!compiled) return fail("引用无法识别");
    TXLSCustomName n;
    n.Id = ++FLastId;
    n.Name = name;
    n.Formula = std::move(compiled);
    n.SheetId = sheetId;
    n.Hidden = !visible;
    FItems.push_back(std::move(n));
    FBook.Touch();
    return FItems.back().Id;
}

int TXLSCustomNames::AddCompiled(int id, const std::string& name, std::shared_ptr<qm::xls::TXLSCompiledFormula> formula,
                                 bool hidden, int sheetId, bool knownNew) {
    if (id < 1 || name.empty() || (!knownNew && (FindById(id) || FindInScope(name, sheetId)))) return 0;
    qm::xls::XLSReadAccount::SpendObject(qm::xls::XLSReadKind::Name, name.size());
    TXLSCustomName n;
    n.Id = id;
    n.Name = name;
    n.Formula = std::move(formula);
    n.SheetId = sheetId;
    n.Hidden = hidden;
    FItems.push_back(std::move(n));
    FLastId = std::max(FLastId, id);
    return id;
}

bool TXLSCustomNames::Delete(int id) {
    auto it = std::find_if(FItems.begin(), FItems.end(), [id](const TXLSCustomName& n) { return n.Id == id; });
    if (it == FItems.end()) return false;
    FItems.erase(it);
    FBook.Touch();
    return true;
}

namespace {
std::u16string KeptKey(const std::string& name, int sheetId) {
    std::u16string key = qm::FoldCase(name);
    key += u'\x01';
    for (char c : std::to_string(sheetId)) key += char16_t(c);
    return key;
}
} // namespace

void TXLSCustomNames::DeleteSheetNames(int sheetId) {
    std::erase_if(FItems, [sheetId](const TXLSCustomName& n) { return n.SheetId == sheetId; });
    std::erase_if(FKept, [&](const TXLSKeptName& n) {
        return n.SheetId == sheetId && FKeptKeys.erase(KeptKey(n.Name, n.SheetId)) > 0;
    });
}

bool TXLSCustomNames::KeptInScope(const std::string& name, int sheetId) const {
    return !FKept.empty() && FKeptKeys.count(KeptKey(name, sheetId)) > 0;
}

bool TXLSCustomNames::Keep(TXLSKeptName name) {
    if (name.Name.empty() || !FKeptKeys.insert(KeptKey(name.Name, name.SheetId)).second) return false;
    FKept.push_back(std::move(name));
    FBook.Touch();
    return true;
}

const TXLSCustomName* TXLSCustomNames::FindById(int id) const {
    // Ids read from a file mostly run 1, 2, 3 ...: the name at its id's place is found at once.
    if (id >= 1 && static_cast<size_t>(id) <= FItems.size() && FItems[static_cast<size_t>(id - 1)].Id == id)
        return &FItems[static_cast<size_t>(id - 1)];
    for (const auto& n : FItems)
        if (n.Id == id) return &n;
    return nullptr;
}

TXLSCustomName* TXLSCustomNames::FindById(int id) {
    return const_cast<TXLSCustomName*>(std::as_const(*this).FindById(id));
}

std::vector<int> TXLSCustomNames::Ids(int sheetId) const {
    std::vector<int> ids;
    for (const auto& n : FItems)
        if (n.SheetId == sheetId) ids.push_back(n.Id);
    return ids;
}

std::string TXLSCustomNames::FormulaText(int id) {
    const TXLSCustomName* n = FindById(id);
    if (!n || !n->Formula) return {};
    const int position = n->SheetId > 0 ? FBook.GetWorksheets().GetIndexById(n->SheetId) : 1;
    return qm::xls::engine::FormulaText(FBook.Calculator(), *n->Formula, 0, std::max(position, 1), 0);
}

bool TXLSCustomNames::SetName(int id, const std::string& name) {
    TXLSCustomName* n = FindById(id);
    if (!n || name == n->Name || IsValidName(name) != 1) return false;
    if (const int other = FindInScope(name, n->SheetId); other && other != id) return false;
    n->Name = name;
    FBook.Touch();
    return true;
}

bool TXLSCustomNames::SetFormula(int id, const std::string& formula) {
    TXLSCustomName* n = FindById(id);
    if (!n || formula.size() < 2 || formula[0] != '=') return false;
    const int position = n->SheetId > 0 ? FBook.GetWorksheets().GetIndexById(n->SheetId) : 1;
    auto compiled =
        qm::xls::engine::Compile(FBook.Calculator(), std::string_view(formula).substr(1), std::max(position, 1));
    if (!compiled) return false;
    n->Formula = std::move(compiled);
    FBook.Touch();
    return true;
}

int TXLSCustomNames::GetIndex(int id) const {
    const TXLSCustomName* n = FindById(id);
    if (!n) return 0;
    const std::vector<int> ids = Ids(n->SheetId);
    const auto it = std::find(ids.begin(), ids.end(), id);
    return it == ids.end() ? 0 : static_cast<int>(it - ids.begin()) + 1;
}

int TXLSCustomNames::EvaluateName(int id, int sheetPosition, std::vector<qm::xls::TXLSCalcRange>& out) {
    out.clear();
    const TXLSCustomName* n = FindById(id);
    if (!n || !n->Formula || !qm::xls::engine::HasTree(*n->Formula)) return -1;
    const int position = n->SheetId > 0 ? FBook.GetWorksheets().GetIndexById(n->SheetId) : sheetPosition;
    const int r = qm::xls::engine::EvaluateRanges(FBook.Calculator(), *n->Formula, position, out);
    if (r == 15 || (r == 1 && out.empty())) return -1; // refers to no cells
    return r;
}

// ---- views ----

int IXLSNames::GetCount() const {
    auto b = FBook.lock();
    return b ? static_cast<int>(b->Names().Ids(FSheetId).size()) : 0;
}

std::shared_ptr<IXLSName> IXLSNames::GetItem(int index) const {
    auto b = FBook.lock();
    if (!b) return nullptr;
    const auto ids = b->Names().Ids(FSheetId);
    if (index < 1 || index > static_cast<int>(ids.size())) return nullptr;
    return std::make_shared<IXLSName>(FBook, ids[static_cast<size_t>(index - 1)]);
}

std::shared_ptr<IXLSName> IXLSNames::GetItemByName(const std::string& name) const {
    auto b = FBook.lock();
    if (!b) return nullptr;
    const int id = b->Names().FindInScope(name, FSheetId);
    return id ? std::make_shared<IXLSName>(FBook, id) : nullptr;
}

std::shared_ptr<IXLSName> IXLSNames::Add(const std::string& name, const std::string& refersTo, bool visible) {
    auto b = FBook.lock();
    if (!b) return nullptr;
    const int id = b->Names().Add(name, refersTo, visible, FSheetId);
    return id ? std::make_shared<IXLSName>(FBook, id) : nullptr;
}

int IXLSNames::Delete(int index) {
    auto item = GetItem(index);
    return item ? item->Delete() : 0;
}

TXLSCustomName* IXLSName::Item() const {
    auto b = FBook.lock();
    return b ? b->Names().FindById(FId) : nullptr;
}

bool IXLSName::IsValid() const { return Item() != nullptr; }

std::string IXLSName::GetName() const {
    const TXLSCustomName* n = Item();
    return n ? n->Name : std::string();
}

std::string IXLSName::GetRefersTo() const {
    auto b = FBook.lock();
    return b ? b->Names().FormulaText(FId) : std::string();
}

bool IXLSName::GetVisible() const {
    const TXLSCustomName* n = Item();
    return n && !n->Hidden;
}

void IXLSName::SetVisible(bool v) {
    if (TXLSCustomName* n = Item()) n->Hidden = !v;
}

int IXLSName::GetSheetIndex() const {
    auto b = FBook.lock();
    const TXLSCustomName* n = b ? b->Names().FindById(FId) : nullptr;
    if (!n || n->SheetId == 0) return 0;
    return std::max(0, b->GetWorksheets().GetIndexById(n->SheetId));
}

int IXLSName::Delete() {
    auto b = FBook.lock();
    return b && b->Names().Delete(FId) ? 1 : 0;
}

std::shared_ptr<IXLSRange> IXLSName::GetRefersToRange() const {
    auto b = FBook.lock();
    if (!b || !b->Names().FindById(FId)) return nullptr;
    std::vector<qm::xls::TXLSCalcRange> areas;
    if (b->Names().EvaluateName(FId, std::max(b->GetWorksheets().GetActiveIndex(), 1), areas) != 1 ||
        areas.size() != 1 || areas[0].FirstSheet != areas[0].LastSheet)
        return nullptr;
    const qm::xls::TXLSCalcRange& a = areas[0];
    auto sheet = b->GetWorksheets().GetItem(a.FirstSheet);
    return sheet ? sheet->GetRangeByIndex(a.FirstRow + 1, a.FirstCol + 1, a.LastRow + 1, a.LastCol + 1) : nullptr;
}

bool IXLSName::SetName(const std::string& name) {
    auto b = FBook.lock();
    return b && b->Names().SetName(FId, name);
}

bool IXLSName::SetRefersTo(const std::string& formula) {
    auto b = FBook.lock();
    return b && b->Names().SetFormula(FId, formula);
}

int IXLSName::GetIndex() const {
    auto b = FBook.lock();
    return b ? b->Names().GetIndex(FId) : 0;
}
