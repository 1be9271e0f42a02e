/*
 * Implements cell formats (XFs), the number-format list, named styles and the XF collection that
 * cells point into. An XF holds indexes of a font, border, fill and number format; TXLSStyleXFs
 * counts references per XF and, only when an XF's count leaves or reaches zero, takes or drops one
 * reference on its font, border and fill. Every setter copies the resolved XF, changes a field and
 * hands it to ReplaceXF, which finds or adds an equal XF and moves the caller's reference there,
 * so callers must store the returned index.
 */
#include "spreadsheet/model/XLSStyles.h"

#include "spreadsheet/model/XLSLimits.h"

#include <algorithm>
#include <cctype>

// ---- TXLSStyleXF -----------------------------------------------------------------------------

uint32_t TXLSStyleXF::HashCode() const {
    // Starts from 33 plus the font index and folds in every other field as h * 33 + v, wrapping
    // modulo 2^32; the final h + (h >> 5) mixes high bits into the low ones. It covers the same
    // sixteen fields as operator==, so equal XFs hash equal; a new field needs adding to both.
    uint32_t h = 33u + static_cast<uint32_t>(FontIndex);
    for (uint32_t v :
         {static_cast<uint32_t>(NumFormatIndex), static_cast<uint32_t>(FillIndex), static_cast<uint32_t>(BorderIndex),
          static_cast<uint32_t>(ParentIndex), uint32_t(ReadingOrder), uint32_t(ShrinkToFit), uint32_t(Indent),
          static_cast<uint32_t>(RelativeIndent), uint32_t(Rotation), uint32_t(WrapText), uint32_t(VerticalAlignment),
          uint32_t(HorizontalAlignment), uint32_t(JustifyLastLine), uint32_t(Protection), uint32_t(Apply)})
        h = h * 33u + v;
    return h + (h >> 5);
}

bool TXLSStyleXF::operator==(const TXLSStyleXF& o) const {
    return FontIndex == o.FontIndex && NumFormatIndex == o.NumFormatIndex && BorderIndex == o.BorderIndex &&
           FillIndex == o.FillIndex && ParentIndex == o.ParentIndex && ReadingOrder == o.ReadingOrder &&
           ShrinkToFit == o.ShrinkToFit && Indent == o.Indent && RelativeIndent == o.RelativeIndent &&
           Rotation == o.Rotation && WrapText == o.WrapText && VerticalAlignment == o.VerticalAlignment &&
           HorizontalAlignment == o.HorizontalAlignment && JustifyLastLine == o.JustifyLastLine &&
           Protection == o.Protection && Apply == o.Apply;
}

// A style has no parent (-1); turning a style into a cell format gives it parent 0 only when it
// had none, so an existing parent is kept.
void TXLSStyleXF::SetIsStyle(bool v) {
    if (v) {
        Protection |= prStyle;
        ParentIndex = -1;
    } else {
        Protection &= static_cast<uint8_t>(~prStyle);
        if (ParentIndex == -1) ParentIndex = 0;
    }
}

// Copies exactly the nine fields SameAlignment compares; Apply is left alone.
void TXLSStyleXF::CopyAlignmentFrom(const TXLSStyleXF& o) {
    ReadingOrder = o.ReadingOrder;
    ShrinkToFit = o.ShrinkToFit;
    Indent = o.Indent;
    RelativeIndent = o.RelativeIndent;
    Rotation = o.Rotation;
    WrapText = o.WrapText;
    VerticalAlignment = o.VerticalAlignment;
    HorizontalAlignment = o.HorizontalAlignment;
    JustifyLastLine = o.JustifyLastLine;
}

bool TXLSStyleXF::SameAlignment(const TXLSStyleXF& o) const {
    return ReadingOrder == o.ReadingOrder && ShrinkToFit == o.ShrinkToFit && Indent == o.Indent &&
           RelativeIndent == o.RelativeIndent && Rotation == o.Rotation && WrapText == o.WrapText &&
           VerticalAlignment == o.VerticalAlignment && HorizontalAlignment == o.HorizontalAlignment &&
           JustifyLastLine == o.JustifyLastLine;
}

// ---- number formats --------------------------------------------------------------------------

namespace {
// Read only by the TXLSNumFormatList constructor, so SetSystemDateTimeFormats affects lists built
// afterwards, not existing ones.
std::string gShortDate = "yyyy/M/d";
std::string gShortTime = "H:mm";

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Null entries have no fixed text: 14 and 22 are filled from the system formats by the
// constructor, and 23..36 stay empty, so no text maps back to them.
const char* const kBuiltIn[50] = {"General",
                                  "0",
                                  "0.00",
                                  "#,##0",
                                  "#,##0.00",
                                  "\"$\"#,##0_);(\"$\"#,##0)",
                                  "\"$\"#,##0_);[Red](\"$\"#,##0)",
                                  "\"$\"#,##0.00_);(\"$\"#,##0.00)",
                                  "\"$\"#,##0.00_);[Red](\"$\"#,##0.00)",
                                  "0%",
                                  "0.00%",
                                  "0.00E+00",
                                  "# ?/?",
                                  "# ?\?/?\?",
                                  nullptr /* 14: system short date */,
                                  "D-MMM-YY",
                                  "D-MMM",
                                  "MMM-YY",
                                  "h:mm AM/PM",
                                  "h:mm:ss AM/PM",
                                  "h:mm",
                                  "h:mm:ss",
                                  nullptr /* 22: short date and time */,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr, // 23..36
                                  "#,##0_);(#,##0)",
                                  "#,##0_);[Red](#,##0)",
                                  "#,##0.00_);(#,##0.00)",
                                  "#,##0.00_);[Red](#,##0.00)",
                                  "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)",
                                  "_(\"$\"* #,##0_);_(\"$\"* (#,##0);_(\"$\"* \"-\"_);_(@_)",
                                  "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)",
                                  "_(\"$\"* #,##0.00_);_(\"$\"* (#,##0.00);_(\"$\"* \"-\"??_);_(@_)",
                                  "mm:ss",
                                  "[h]:mm:ss",
                                  "mm:ss.0",
                                  "##0.0E+0",
                                  "@"};
} // namespace

void qm::SetSystemDateTimeFormats(const std::string& shortDate, const std::string& shortTime) {
    gShortDate = shortDate;
    gShortTime = shortTime;
}

const char* TXLSNumFormatList::BuiltInText(int id) { return id >= 0 && id < 50 ? kBuiltIn[id] : nullptr; }

TXLSNumFormatList::TXLSNumFormatList() : FBuiltIn(50) {
    for (int id = 0; id < 50; ++id)
        if (kBuiltIn[id]) FBuiltIn[id] = kBuiltIn[id];
    // Only the first "AMPM" is replaced, e.g. "h:mm AMPM" becomes "h:mm AM/PM". The date is
    // upper-cased but the time is not: with the defaults id 14 is "YYYY/M/D" and id 22 "YYYY/M/D
    // H:mm".
    std::string time = gShortTime;
    if (auto p = time.find("AMPM"); p != std::string::npos) time.replace(p, 4, "AM/PM");
    FBuiltIn[14] = upper(gShortDate);
    FBuiltIn[22] = upper(gShortDate) + " " + time;
    for (int id = 0; id < 50; ++id)
        if (!FBuiltIn[id].empty()) FBuiltInIds.emplace(FBuiltIn[id], id);
    // These ids are flagged as date or time by id, whatever their text.
    for (int id = 14; id <= 22; ++id) FDate[id] = true;
    for (int id = 45; id <= 47; ++id) FDate[id] = true;
}

// An own non-empty text overrides the built-in one; an empty own text falls back to it, and an id
// outside 0..49 with no own text gives an empty string.
std::string TXLSNumFormatList::GetItem(int id) const {
    auto it = FItems.find(id);
    if (it != FItems.end() && !it->second.empty()) return it->second;
    if (id >= 0 && id < 50) return FBuiltIn[id];
    return {};
}

// Upper-cases the text and looks for a doubled date or time letter anywhere in it: "H:mm" becomes
// "H:MM" and matches, while "0.00%" has none and does not.
bool TXLSNumFormatList::IsDateTimeFormat(const std::string& text) {
    const std::string u = upper(text);
    for (const char* k : {"DD", "MM", "YY", "HH", "SS"})
        if (u.find(k) != std::string::npos) return true;
    return false;
}

bool TXLSNumFormatList::IsDateTimeId(int id) const {
    auto it = FDate.find(id);
    return it != FDate.end() && it->second;
}

// A text already owned returns its id and can only set that id's date flag, never clear it; a
// built-in text returns the built-in id without adding anything; any other text gets FCount, which
// PutItem keeps one above the highest id it stored.
int TXLSNumFormatList::Add(const std::string& text) {
    if (auto it = FIds.find(text); it != FIds.end()) {
        if (IsDateTimeFormat(text)) FDate[it->second] = true;
        return it->second;
    }
    if (auto it = FBuiltInIds.find(text); it != FBuiltInIds.end()) return it->second;
    const int id = FCount;
    PutItem(id, text);
    return id;
}

void TXLSNumFormatList::PutItem(int id, const std::string& text) {
    if (id < 0) return;
    // The old text's reverse entry is removed only while it still points to this id, since another
    // id may hold the same text.
    if (auto old = FItems.find(id); old != FItems.end()) {
        auto it = FIds.find(old->second);
        if (it != FIds.end() && it->second == id) FIds.erase(it);
    }
    FItems[id] = text;
    // emplace leaves an existing entry for this text, so Add keeps returning the id that stored it
    // first.
    FIds.emplace(text, id);
    // Recomputed from the text, so redefining one of the ids 14..22 or 45..47 can clear its date
    // flag.
    FDate[id] = IsDateTimeFormat(text);
    if (id >= FCount) FCount = id + 1;
}

std::vector<int> TXLSNumFormatList::OwnIds() const {
    std::vector<int> ids;
    for (const auto& [id, text] : FItems)
        if (!text.empty()) ids.push_back(id);
    return ids;
}

// ---- named styles ----------------------------------------------------------------------------

void TXLSStyles::Add(const TXLSStyleEntry& e) {
    FItems.push_back(e);
    FOwner.AddRef(e.XFIndex);
}

void TXLSStyles::AddBuiltIn(int builtInId, int xfIndex, int level) {
    TXLSStyleEntry e;
    e.XFIndex = xfIndex;
    e.BuiltInId = builtInId;
    e.OutlineLevel = level;
    Add(e);
}

void TXLSStyles::AddUserStyle(const std::string& name, int xfIndex) {
    TXLSStyleEntry e;
    e.XFIndex = xfIndex;
    e.Name = name;
    e.BuiltInId = -1;
    e.UserDefined = true;
    Add(e);
}

// Each entry's XF reference is given back before the entries are dropped, so the XF counts keep
// matching their holders.
void TXLSStyles::Clear() {
    for (const auto& e : FItems) FOwner.ReleaseRef(e.XFIndex);
    FItems.clear();
}

// ---- TXLSStyleXFs: list and references -------------------------------------------------------

namespace {
TXLSStyleXF defaultStyleXF() {
    TXLSStyleXF x;
    x.Protection = TXLSStyleXF::prLocked;
    x.SetIsStyle(true);
    return x;
}
} // namespace

TXLSStyleXFs::TXLSStyleXFs(const TXLSColorManager& cm)
    : FColors(cm), FFonts(cm), FBorders(cm), FFills(cm), FNumFormats(std::make_unique<TXLSNumFormatList>()),
      FStyles(*this), FList(0, defaultStyleXF()) {
    FList.SetFixedCount(21);
    InitDefaults();
}

// Takes one reference on an XF's font, border and fill; the number format is not counted. AddRef
// calls it at an XF's first reference and release undoes it at the last, so these counts number
// referenced XFs, not cells.
void TXLSStyleXFs::acquire(const TXLSStyleXF& x) {
    FFonts.List().AddRef(x.FontIndex);
    FBorders.List().AddRef(x.BorderIndex);
    FFills.List().AddRef(x.FillIndex);
}

void TXLSStyleXFs::release(const TXLSStyleXF& x) {
    FFonts.List().ReleaseRef(x.FontIndex);
    FBorders.List().ReleaseRef(x.BorderIndex);
    FFills.List().ReleaseRef(x.FillIndex);
}

void TXLSStyleXFs::AddRef(int index) {
    // Nothing happens for an index counted rejects; PutXF gives such fixed XFs their font, border
    // and fill references once.
    if (!counted(index)) return;
    if (FList.RefCount(index) == 0) acquire(FList.GetObject(index));
    FList.AddRef(index);
}

void TXLSStyleXFs::ReleaseRef(int index) {
    // Releasing an index with no references does nothing, so counts never go below zero and
    // release runs once, at the last reference.
    if (!counted(index) || FList.RefCount(index) == 0) return;
    FList.ReleaseRef(index);
    if (FList.RefCount(index) == 0) release(FList.GetObject(index));
}

// Adding before releasing means that when both indexes are equal an XF with one reference never
// reaches zero in between, which would release and re-take its font, border and fill.
void TXLSStyleXFs::ChangeRef(int oldIndex, int newIndex) {
    AddRef(newIndex);
    ReleaseRef(oldIndex);
}

// An XF already equal at oldIndex is returned with no count changed.
int TXLSStyleXFs::ReplaceXF(int oldIndex, const TXLSStyleXF& xf) {
    if (FList.InRange(oldIndex) && FList.GetObject(oldIndex) == xf) return oldIndex;
    int idx = FList.Find(xf);
    // No equal XF: the new entry's font, border and fill are taken here because AddRef's
    // first-reference step is skipped.
    if (idx < 0) {
        idx = FList.ReplaceRef(-1, xf); // new entry with one reference
        if (counted(idx)) acquire(FList.GetObject(idx));
    } else {
        AddRef(idx);
    }
    // The old index is released last, so a font, border or fill shared by the old and new XF never
    // drops to zero in between.
    ReleaseRef(oldIndex);
    return idx;
}

// Overwrites an XF in place. A referenced slot first gives back its old font, border and fill. For
// a counted index the count is lowered through FList directly, without release, so nothing is
// taken until a holder calls AddRef; a fixed XF takes its font, border and fill now and keeps
// them.
void TXLSStyleXFs::PutXF(int index, const TXLSStyleXF& xf) {
    if (FList.IsReferenced(index)) release(FList.GetObject(index));
    if (!FList.PutObject(index, xf)) return;
    if (counted(index)) FList.ReleaseRef(index); // the holders add their references
    else acquire(xf);                            // a fixed XF holds its values for good
}

// Rebuilds the font, border and fill counts from scratch: after the reset each referenced XF adds
// one through acquire, the same rule AddRef keeps.
void TXLSStyleXFs::RecountStyleRefs() {
    FFonts.List().ResetRefCounts();
    FBorders.List().ResetRefCounts();
    FFills.List().ResetRefCounts();
    for (int i = 0; i < FList.Count(); ++i)
        if (FList.IsReferenced(i)) acquire(FList.GetObject(i));
}

// Recomputes the font, border and fill counts expected from the referenced XFs, skipping indexes
// below a list's fixed count or past its end, and compares them with the lists' counts. Returns
// the first mismatch, fonts first, then borders, then fills, as e.g. "font 3: count 2, holders 1",
// or an empty string when all agree.
std::string TXLSStyleXFs::CheckStyleRefs() const {
    std::vector<int> fonts(static_cast<size_t>(FFonts.Count())), borders(static_cast<size_t>(FBorders.Count())),
        fills(static_cast<size_t>(FFills.Count()));
    auto bump = [](std::vector<int>& v, int index, int fixed) {
        if (index >= fixed && index < static_cast<int>(v.size())) ++v[static_cast<size_t>(index)];
    };
    for (int i = 0; i < FList.Count(); ++i) {
        if (!FList.IsReferenced(i)) continue;
        const TXLSStyleXF& x = FList.GetObject(i);
        bump(fonts, x.FontIndex, FFonts.List().GetFixedCount());
        bump(borders, x.BorderIndex, FBorders.List().GetFixedCount());
        bump(fills, x.FillIndex, FFills.List().GetFixedCount());
    }
    auto cmp = [](const char* what, const std::vector<int>& want, auto& list) -> std::string {
        for (size_t i = 0; i < want.size(); ++i)
            if (list.RefCount(static_cast<int>(i)) != want[i])
                return std::string(what) + " " + std::to_string(i) + ": count " +
                       std::to_string(list.RefCount(static_cast<int>(i))) + ", holders " + std::to_string(want[i]);
        return {};
    };
    std::string r = cmp("font", fonts, FFonts.List());
    if (r.empty()) r = cmp("border", borders, FBorders.List());
    if (r.empty()) r = cmp("fill", fills, FFills.List());
    return r;
}

// ---- defaults ------------------------------------------------------------------------------

void TXLSStyleXFs::initDefaults(const TXLSStyleFont& defaultFont) {
    // Styles are cleared first so their XF references are returned while the XFs still exist; then
    // come 21 fixed XFs, four fixed fonts, border 0 as an empty border, the fixed fills and a new
    // number-format list.
    FStyles.Clear();
    FList.Clear();
    FList.SetFixedCount(21);
    FFonts.Clear();
    FFonts.List().SetDefaultObject(defaultFont);
    FFonts.SetFixedCount(4);
    FFonts.InitFixed();
    FBorders.Clear();
    FBorders.List().PutObject(0, TXLSStyleBorder());
    FBorders.List().ResetRefCounts();
    FFills.Clear();
    FFills.InitFixed();
    // The new list reads the current system date and time formats; ids 5..8 are then stored as own
    // items with their built-in texts.
    FNumFormats = std::make_unique<TXLSNumFormatList>();
    for (int id = 5; id <= 8; ++id) FNumFormats->PutItem(id, TXLSNumFormatList::BuiltInText(id));

    TXLSStyleXF cell;
    cell.Protection = TXLSStyleXF::prLocked;
    // A style XF copied from the locked cell format, with the given font, number format and Apply
    // mask.
    auto style = [&](int font, int numFormat, uint8_t apply) {
        TXLSStyleXF x = cell;
        x.SetIsStyle(true);
        x.FontIndex = font;
        x.NumFormatIndex = numFormat;
        x.Apply = apply;
        return x;
    };
    PutXF(0, style(0, 0, 0));
    for (int i = 1; i <= 14; ++i) PutXF(i, style(i <= 2 ? 1 : i <= 4 ? 2 : 0, 0, 244));
    PutXF(15, cell);
    const int formats[5] = {44, 42, 9, 43, 41};
    // XFs 16..20 use font 1 with number formats 44, 42, 9, 43 and 41 in that order.
    for (int i = 0; i < 5; ++i) PutXF(16 + i, style(1, formats[i], 62));

    // Built-in styles 3, 4, 6, 7, 5 and 0 on XFs 19, 16, 20, 17, 18 and 0; each takes an XF
    // reference through TXLSStyles::Add.
    FStyles.AddBuiltIn(3, 19, -1);
    FStyles.AddBuiltIn(4, 16, -1);
    FStyles.AddBuiltIn(6, 20, -1);
    FStyles.AddBuiltIn(7, 17, -1);
    FStyles.AddBuiltIn(5, 18, -1);
    FStyles.AddBuiltIn(0, 0, -1);
}

void TXLSStyleXFs::InitDefaults() { initDefaults(TXLSStyleFont()); }

void TXLSStyleXFs::InitDefaultsXlsx() {
    TXLSStyleFont f;
    f.Name = "Calibri";
    f.Height = 220;
    initDefaults(f);
}

// Unlike initDefaults, adds no XFs or styles, sets 16 fixed XFs instead of 21 and resets the four
// referred lists.
void TXLSStyleXFs::Clear() {
    FStyles.Clear();
    FList.Clear();
    FList.SetFixedCount(16);
    FNumFormats = std::make_unique<TXLSNumFormatList>();
    FFonts.Clear();
    FBorders.Clear();
    FFills.Clear();
    FFontRef = FBorderRef = FFillRef = FXFRef = XLSReferredList();
}

// ---- effective getters -----------------------------------------------------------------------

int TXLSStyleXFs::effective(int i, uint8_t bit, int32_t TXLSStyleXF::*field, bool positiveIsOwn) const {
    // The XF's own value counts when its Apply bit is set, or, with positiveIsOwn, when it is
    // above 0. Otherwise the parent (0 for a style) decides: a parent with the bit set yields the
    // XF's own value, else the parent's. E.g. FontIndex 3 without apFont under a parent without
    // apFont gives the parent's font; with the parent's apFont set it gives 3.
    const TXLSStyleXF& x = GetXF(Resolve(i));
    if ((x.Apply & bit) || (positiveIsOwn && x.*field > 0)) return x.*field;
    const TXLSStyleXF& p = GetXF(x.ParentIndex == -1 ? 0 : x.ParentIndex);
    return (p.Apply & bit) ? x.*field : p.*field;
}

int TXLSStyleXFs::GetFontIndex(int i) const { return effective(i, TXLSStyleXF::apFont, &TXLSStyleXF::FontIndex); }
// A number format id above 0 counts as the XF's own even without apNumFormat; 0 follows the parent
// rule.
int TXLSStyleXFs::GetNumFormatIndex(int i) const {
    return effective(i, TXLSStyleXF::apNumFormat, &TXLSStyleXF::NumFormatIndex, true);
}
int TXLSStyleXFs::GetBorderIndex(int i) const { return effective(i, TXLSStyleXF::apBorder, &TXLSStyleXF::BorderIndex); }
int TXLSStyleXFs::GetFillIndex(int i) const { return effective(i, TXLSStyleXF::apFill, &TXLSStyleXF::FillIndex); }

// The same rule as effective, without the positive shortcut; the result keeps the style bit of the
// XF chosen.
int TXLSStyleXFs::GetProtection(int i) const {
    const TXLSStyleXF& x = GetXF(Resolve(i));
    if (x.Apply & TXLSStyleXF::apProtection) return x.Protection;
    const TXLSStyleXF& p = GetXF(x.ParentIndex == -1 ? 0 : x.ParentIndex);
    return (p.Apply & TXLSStyleXF::apProtection) ? x.Protection : p.Protection;
}

// Alignment goes as one group: returns the index of the XF whose alignment applies, by the same
// rule, rather than a value.
int TXLSStyleXFs::GetAlignmentXF(int i) const {
    i = Resolve(i);
    const TXLSStyleXF& x = GetXF(i);
    if (x.Apply & TXLSStyleXF::apAlignment) return i;
    const int p = x.ParentIndex == -1 ? 0 : x.ParentIndex;
    return (GetXF(p).Apply & TXLSStyleXF::apAlignment) ? i : p;
}

// The lowest edge bit set among bits 0..5, -1 when none is: mask 6 gives edge 1. The border
// getters read only that edge and return 0 for a mask without one.
int TXLSStyleXFs::firstEdge(int mask) const {
    for (int e = 0; e < 6; ++e)
        if (mask & (1 << e)) return e;
    return -1;
}

int TXLSStyleXFs::GetBorderLineStyle(int i, int mask) const {
    const int e = firstEdge(mask);
    return e < 0 ? 0 : FBorders.GetLineStyle(GetBorderIndex(i), static_cast<XLSBorderEdge>(e));
}
int TXLSStyleXFs::GetBorderLineStyleCode(int i, int mask) const {
    const int e = firstEdge(mask);
    return e < 0 ? 0 : FBorders.GetLineStyleCode(GetBorderIndex(i), static_cast<XLSBorderEdge>(e));
}
int TXLSStyleXFs::GetBorderWeight(int i, int mask) const {
    const int e = firstEdge(mask);
    return e < 0 ? 0 : FBorders.GetWeight(GetBorderIndex(i), static_cast<XLSBorderEdge>(e));
}
uint32_t TXLSStyleXFs::GetBorderColor(int i, int mask) const {
    const int e = firstEdge(mask);
    return e < 0 ? 0 : FBorders.GetColor(GetBorderIndex(i), static_cast<XLSBorderEdge>(e));
}
int TXLSStyleXFs::GetBorderColorIndex(int i, int mask) const {
    const int e = firstEdge(mask);
    return e < 0 ? 0 : FBorders.GetColorIndex(GetBorderIndex(i), static_cast<XLSBorderEdge>(e));
}
int TXLSStyleXFs::GetBorderThemeColor(int i, int mask) const {
    const int e = firstEdge(mask);
    return e < 0 ? 0 : FBorders.GetThemeColor(GetBorderIndex(i), static_cast<XLSBorderEdge>(e));
}
double TXLSStyleXFs::GetBorderTintAndShade(int i, int mask) const {
    const int e = firstEdge(mask);
    return e < 0 ? 0 : FBorders.GetTintAndShade(GetBorderIndex(i), static_cast<XLSBorderEdge>(e));
}

// ---- setters ---------------------------------------------------------------------------------

// Editing a style's format yields a cell format based on that style.
TXLSStyleXF TXLSStyleXFs::prepareCopy(int i, bool alignment) const {
    // Alignment edits need the whole effective group: it is copied from the XF that supplies it
    // and marked as own, so changing one field keeps the others.
    TXLSStyleXF c = GetXF(i);
    if (c.IsStyle()) {
        c.Protection &= static_cast<uint8_t>(~TXLSStyleXF::prStyle);
        c.ParentIndex = FList.InRange(i) ? i : 0;
    }
    if (alignment) {
        c.CopyAlignmentFrom(GetXF(GetAlignmentXF(i)));
        c.Apply |= TXLSStyleXF::apAlignment;
    }
    return c;
}

// The caller's reference on i moves to the returned index, which may be i, an existing equal XF or
// a new one.
template <class Fn>
int TXLSStyleXFs::modify(int i, bool alignment, Fn fn) {
    i = Resolve(i);
    TXLSStyleXF c = prepareCopy(i, alignment);
    fn(c);
    return ReplaceXF(i, c);
}

int TXLSStyleXFs::SetFontIndex(int i, int font) {
    if (GetFontIndex(i) == font) return Resolve(i);
    return modify(i, false, [&](TXLSStyleXF& x) {
        x.FontIndex = font;
        x.Apply |= TXLSStyleXF::apFont;
    });
}
int TXLSStyleXFs::SetNumFormatIndex(int i, int id) {
    if (GetNumFormatIndex(i) == id) return Resolve(i);
    return modify(i, false, [&](TXLSStyleXF& x) {
        x.NumFormatIndex = id;
        x.Apply |= TXLSStyleXF::apNumFormat;
    });
}
int TXLSStyleXFs::SetBorderIndex(int i, int border) {
    if (GetBorderIndex(i) == border) return Resolve(i);
    return modify(i, false, [&](TXLSStyleXF& x) {
        x.BorderIndex = border;
        x.Apply |= TXLSStyleXF::apBorder;
    });
}
int TXLSStyleXFs::SetFillIndex(int i, int fill) {
    if (GetFillIndex(i) == fill) return Resolve(i);
    return modify(i, false, [&](TXLSStyleXF& x) {
        x.FillIndex = fill;
        x.Apply |= TXLSStyleXF::apFill;
    });
}
int TXLSStyleXFs::SetProtection(int i, int protection) {
    // The style bit is no protection attribute: compare the locked and hidden bits only.
    if ((GetProtection(i) & ~TXLSStyleXF::prStyle) == (protection & ~TXLSStyleXF::prStyle)) return Resolve(i);
    return modify(i, false, [&](TXLSStyleXF& x) {
        x.Protection = static_cast<uint8_t>(protection & ~TXLSStyleXF::prStyle);
        x.Apply |= TXLSStyleXF::apProtection;
    });
}
int TXLSStyleXFs::SetLocked(int i, bool v) {
    // Bit 1 is the lock and bit 2 the hidden flag, as the two setters use them; a style bit in p
    // is stripped by SetProtection.
    const int p = GetProtection(i);
    return SetProtection(i, v ? (p | 1) : (p & ~1));
}
int TXLSStyleXFs::SetHidden(int i, bool v) {
    const int p = GetProtection(i);
    return SetProtection(i, v ? (p | 2) : (p & ~2));
}
int TXLSStyleXFs::SetHorizontalAlignment(int i, int code) {
    if (GetHorizontalAlignment(i) == code) return Resolve(i);
    return modify(i, true, [&](TXLSStyleXF& x) {
        x.HorizontalAlignment = static_cast<uint8_t>(code);
        // Indent is kept only with alignment codes 1 and 3; SetIndent keeps the same rule from the
        // other side by switching to code 1 when a positive indent meets another alignment.
        if (code != 1 && code != 3) x.Indent = 0;
    });
}
int TXLSStyleXFs::SetIndent(int i, int v) {
    if (GetIndent(i) == v) return Resolve(i);
    return modify(i, true, [&](TXLSStyleXF& x) {
        x.Indent = static_cast<uint8_t>(v);
        if (v > 0 && x.HorizontalAlignment != 1 && x.HorizontalAlignment != 3) x.HorizontalAlignment = 1;
    });
}
int TXLSStyleXFs::SetVerticalAlignment(int i, int code) {
    if (GetVerticalAlignment(i) == code) return Resolve(i);
    return modify(i, true, [&](TXLSStyleXF& x) { x.VerticalAlignment = static_cast<uint8_t>(code); });
}
int TXLSStyleXFs::SetWrapText(int i, bool v) {
    if (GetWrapText(i) == v) return Resolve(i);
    return modify(i, true, [&](TXLSStyleXF& x) { x.WrapText = v; });
}
int TXLSStyleXFs::SetRotation(int i, int v) {
    if (GetRotation(i) == v) return Resolve(i);
    return modify(i, true, [&](TXLSStyleXF& x) { x.Rotation = static_cast<uint8_t>(v); });
}
int TXLSStyleXFs::SetShrinkToFit(int i, bool v) {
    if (GetShrinkToFit(i) == v) return Resolve(i);
    return modify(i, true, [&](TXLSStyleXF& x) { x.ShrinkToFit = v; });
}
int TXLSStyleXFs::SetReadingOrder(int i, int v) {
    if (GetReadingOrder(i) == v) return Resolve(i);
    return modify(i, true, [&](TXLSStyleXF& x) { x.ReadingOrder = static_cast<uint8_t>(v); });
}

// Changes edge by edge in order 0..5; each SetBorderIndex may return a new XF index, which the
// next edge starts from, so XFs made in between lose their reference again and only the last is
// returned.
template <class Fn>
int TXLSStyleXFs::eachEdge(int i, int mask, Fn fn) {
    i = Resolve(i);
    for (int e = 0; e < 6; ++e)
        if (mask & (1 << e)) i = SetBorderIndex(i, fn(GetBorderIndex(i), static_cast<XLSBorderEdge>(e)));
    return i;
}

int TXLSStyleXFs::SetBorderLineStyle(int i, int mask, int v) {
    return eachEdge(i, mask, [&](int b, XLSBorderEdge e) { return FBorders.SetLineStyle(b, e, v); });
}
int TXLSStyleXFs::SetBorderWeight(int i, int mask, int v) {
    return eachEdge(i, mask, [&](int b, XLSBorderEdge e) { return FBorders.SetWeight(b, e, v); });
}
int TXLSStyleXFs::SetBorderColor(int i, int mask, uint32_t v) {
    return eachEdge(i, mask, [&](int b, XLSBorderEdge e) { return FBorders.SetColor(b, e, v); });
}
int TXLSStyleXFs::SetBorderColorIndex(int i, int mask, int v) {
    return eachEdge(i, mask, [&](int b, XLSBorderEdge e) { return FBorders.SetColorIndex(b, e, v); });
}
int TXLSStyleXFs::SetBorderThemeColor(int i, int mask, int v) {
    return eachEdge(i, mask, [&](int b, XLSBorderEdge e) { return FBorders.SetThemeColor(b, e, v); });
}
int TXLSStyleXFs::SetBorderTintAndShade(int i, int mask, double v) {
    return eachEdge(i, mask, [&](int b, XLSBorderEdge e) { return FBorders.SetTintAndShade(b, e, v); });
}

// ---- copying -----------------------------------------------------------------------------------

int TXLSStyleXFs::RedirectRef(int srcIndex, int destIndex) {
    // Gives the holder of destIndex an XF equal to srcIndex's and drops one reference on srcIndex.
    // The XF is held by value so that ReplaceXF changing the list cannot affect it.
    srcIndex = Resolve(srcIndex);
    const TXLSStyleXF copy = GetXF(srcIndex);
    const int r = ReplaceXF(destIndex, copy);
    ReleaseRef(srcIndex);
    return r;
}

TXLSStyleXFFullState TXLSStyleXFs::GetFullState(int index) const {
    // The state stands alone: font, border and fill objects, the number format text, and
    // protection and alignment as they take effect through the parent.
    index = Resolve(index);
    TXLSStyleXFFullState s;
    s.XF = GetXF(index);
    s.Font = FFonts.GetFont(GetFontIndex(index));
    s.Border = FBorders.GetBorder(GetBorderIndex(index));
    s.Fill = FFills.GetFill(GetFillIndex(index));
    s.NumFormat = GetNumFormat(index);
    s.XF.Protection = static_cast<uint8_t>(GetProtection(index));
    if (!(s.XF.Apply & TXLSStyleXF::apAlignment)) s.XF.CopyAlignmentFrom(GetXF(GetAlignmentXF(index)));
    return s;
}

// Inverse of GetFullState: a cell XF under XF 0. A part not applied and equal to XF 0's effective
// value gets index 0 and stays unapplied; any other is interned and marked applied. Protection and
// alignment are marked applied when they already were or differ from XF 0's. The result holds a
// new reference from ReplaceXF.
int TXLSStyleXFs::AddFullState(const TXLSStyleXFFullState& s) {
    TXLSStyleXF x = s.XF;
    x.ParentIndex = 0;
    x.Protection &= static_cast<uint8_t>(~TXLSStyleXF::prStyle);
    auto own = [&](uint8_t bit, bool sameAsDefault, int32_t& field, auto add) {
        if (!(x.Apply & bit) && sameAsDefault) {
            field = 0;
        } else {
            field = add();
            x.Apply |= bit;
        }
    };
    own(TXLSStyleXF::apFont, FFonts.GetFont(GetFontIndex(0)) == s.Font, x.FontIndex,
        [&] { return FFonts.Intern(s.Font); });
    own(TXLSStyleXF::apNumFormat, GetNumFormat(0) == s.NumFormat, x.NumFormatIndex,
        [&] { return FNumFormats->Add(s.NumFormat); });
    own(TXLSStyleXF::apBorder, FBorders.GetBorder(GetBorderIndex(0)) == s.Border, x.BorderIndex,
        [&] { return FBorders.Intern(s.Border); });
    own(TXLSStyleXF::apFill, FFills.GetFill(GetFillIndex(0)) == s.Fill, x.FillIndex,
        [&] { return FFills.Intern(s.Fill); });
    if ((x.Apply & TXLSStyleXF::apProtection) || x.Protection != (GetProtection(0) & ~TXLSStyleXF::prStyle))
        x.Apply |= TXLSStyleXF::apProtection;
    if ((x.Apply & TXLSStyleXF::apAlignment) || !x.SameAlignment(GetXF(GetAlignmentXF(0))))
        x.Apply |= TXLSStyleXF::apAlignment;
    return ReplaceXF(-1, x);
}

// ---- writing ---------------------------------------------------------------------------------

TXLSStyleXF TXLSStyleXFs::CopyKey(const TXLSStyleXF& x, int version) const {
    // For versions 0x600 and 0x500, font, border and fill become their written indexes, so XFs
    // that differ only in objects merged on writing compare equal; RelativeIndent is dropped.
    // 0x500 also drops JustifyLastLine and maps rotation to four codes: 255 to 1, 136..254 to 3,
    // 46..135 to 2, lower to 0, e.g. 90 gives 2. Other versions keep the XF unchanged.
    if (version != 0x600 && version != 0x500) return x;
    TXLSStyleXF c = x;
    c.FontIndex = GetFontReferredIndex(x.FontIndex);
    c.BorderIndex = FBorderRef.GetReferredIndex(x.BorderIndex);
    c.FillIndex = FFillRef.GetReferredIndex(x.FillIndex);
    c.RelativeIndent = 0;
    if (version == 0x500) {
        c.JustifyLastLine = 0;
        const int r = x.Rotation;
        c.Rotation = r == 255 ? 1 : r >= 136 ? 3 : r >= 46 ? 2 : 0;
    }
    return c;
}

void TXLSStyleXFs::PrepareReferredLists(int version) {
    // Counts are rebuilt first so the referred lists see the current holders.
    RecountStyleRefs();
    if (version == 0) {
        FFontRef = FFonts.List().CreateReferredList();
        FBorderRef = FBorders.List().CreateReferredList();
        FFillRef = FFills.List().CreateReferredList();
        FXFRef = FList.CreateReferredList();
        return;
    }
    FFontRef = FFonts.List().CreateReferredList([&](const TXLSStyleFont& f) { return FFonts.CopyKey(f, version); });
    FBorderRef =
        FBorders.List().CreateReferredList([&](const TXLSStyleBorder& b) { return FBorders.CopyKey(b, version); });
    FFillRef = FFills.List().CreateReferredList([&](const TXLSStyleFill& f) { return FFills.CopyKey(f, version); });
    // The XF list comes last because its key reads FFontRef, FBorderRef and FFillRef built just
    // above.
    FXFRef = FList.CreateReferredList([&](const TXLSStyleXF& x) { return CopyKey(x, version); });
}
