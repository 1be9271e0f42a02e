// Cell formats (XF), number formats and named styles; TXLSStyleXFs owns the font, border, fill,
// number-format and style lists and numbers what a save writes of them.
//
// Reference counts: an XF's count is the number of its holders (cells, rows, columns, named
// styles); fonts, borders and fills are held by the live XFs (fixed, or with a count above 0).
// Every count change goes through AddRef / ReleaseRef / ChangeRef / ReplaceXF of this class,
// which keeps the font, border and fill counts in step when an XF becomes live or dead.
#pragma once

#include "spreadsheet/model/InternedList.h"

#include "spreadsheet/model/XLSBorders.h"
#include "spreadsheet/model/XLSColors.h"
#include "spreadsheet/model/XLSFills.h"
#include "spreadsheet/model/XLSFonts.h"
#include <algorithm>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TXLSStyleXF {
public:
    enum : uint8_t { apNumFormat = 1, apFont = 2, apAlignment = 4, apBorder = 8, apFill = 16, apProtection = 32 };
    enum : uint8_t { prLocked = 1, prHidden = 2, prStyle = 4 };

    int32_t FontIndex = 0;
    int32_t NumFormatIndex = 0;
    int32_t BorderIndex = 0;
    int32_t FillIndex = 0;
    int32_t ParentIndex = 0; // -1 for a style XF
    uint8_t ReadingOrder = 0, ShrinkToFit = 0, Indent = 0;
    int32_t RelativeIndent = 0;
    uint8_t Rotation = 0; // 0..180, 255 vertical stacked text
    uint8_t WrapText = 0;
    uint8_t VerticalAlignment = 2;   // 0 top, 1 centre, 2 bottom, 3 justify, 4 distributed
    uint8_t HorizontalAlignment = 0; // 0 general, 1 left, 2 centre, 3 right, 4 fill, 5 justify, 6, 7
    uint8_t JustifyLastLine = 0;
    uint8_t Protection = 0;
    uint8_t Apply = 0;

    uint32_t HashCode() const;
    bool operator==(const TXLSStyleXF& o) const;
    bool IsStyle() const { return (Protection & prStyle) != 0; }
    void SetIsStyle(bool v);
    void CopyAlignmentFrom(const TXLSStyleXF& o);
    bool SameAlignment(const TXLSStyleXF& o) const;
};

// An XF with its own copies of its effective font, border, fill and number-format text, for
// pasting cells into another range or workbook.
struct TXLSStyleXFFullState {
    TXLSStyleXF XF;
    TXLSStyleFont Font;
    TXLSStyleBorder Border;
    TXLSStyleFill Fill;
    std::string NumFormat;
};

namespace qm {
// The short date and time formats that stand in for the system's (built-in formats 14 and 22);
// read when a number-format list is created. Defaults: "yyyy/M/d" and "H:mm".
void SetSystemDateTimeFormats(const std::string& shortDate, const std::string& shortTime);
} // namespace qm

// Number formats by id: built-in ids 0..49, own formats (from files, and added ones from 164).
class TXLSNumFormatList {
public:
    TXLSNumFormatList();

    // The own text; an id below 164 without own text gives the built-in text.
    std::string GetItem(int id) const;
    // The id of a format text, adding it (from 164 upwards) when neither list holds it.
    int Add(const std::string& text);
    // Stores a format read from a file (negative ids are ignored).
    void PutItem(int id, const std::string& text);
    bool HasFormat(const std::string& text) const { return FIds.count(text) || FBuiltInIds.count(text); }
    static bool IsDateTimeFormat(const std::string& text);
    bool IsDateTimeId(int id) const;
    // True when the id has an own text (written by a save).
    bool IsUserDefined(int id) const { return FItems.count(id) != 0; }
    // The own text of an id; empty when it has none (the built-in text is not looked up).
    std::string GetOwnItem(int id) const {
        const auto it = FItems.find(id);
        return it != FItems.end() ? it->second : std::string();
    }
    // Own ids in ascending order: the number formats a save writes.
    std::vector<int> OwnIds() const;
    int Count() const { return FCount; }

    static const char* BuiltInText(int id); // nullptr outside 0..49 or without text

private:
    std::map<int, std::string> FItems;
    std::unordered_map<std::string, int> FIds;
    std::unordered_map<std::string, int> FBuiltInIds;
    std::vector<std::string> FBuiltIn; // 0..49
    std::map<int, bool> FDate;         // ids whose flag differs from "not a date"
    int FCount = 164;
};

struct TXLSStyleEntry {
    int32_t XFIndex = 0;
    std::string Name;
    int BuiltInId = -1;        // 0..255; -1 for a user style
    int32_t OutlineLevel = -1; // -1 = none
    bool UserDefined = false;
    bool Hidden = false;
};

class TXLSStyleXFs;

class TXLSStyles {
public:
    explicit TXLSStyles(TXLSStyleXFs& owner) : FOwner(owner) {}
    // Each entry holds one reference to its XF.
    void Add(const TXLSStyleEntry& e);
    void AddBuiltIn(int builtInId, int xfIndex, int level);
    void AddUserStyle(const std::string& name, int xfIndex);
    int Count() const { return static_cast<int>(FItems.size()); }
    const TXLSStyleEntry& GetItem(int index) const { return FItems.at(static_cast<size_t>(index)); }
    void Clear();

private:
    TXLSStyleXFs& FOwner;
    std::vector<TXLSStyleEntry> FItems;
};

using XLSXFList = TXLSObjectKeyList<TXLSStyleXF, qm::StyleHash>;

class TXLSStyleXFs {
public:
    explicit TXLSStyleXFs(const TXLSColorManager& cm);
    TXLSStyleXFs(const TXLSStyleXFs&) = delete;
    TXLSStyleXFs& operator=(const TXLSStyleXFs&) = delete;

    // The contents of a new workbook (fonts, fills, border, formats, 21 XFs, 6 styles).
    void InitDefaults();
    // The same with the default font Calibri 11.
    void InitDefaultsXlsx();
    // Empties every list before a file is read (16 fixed XFs).
    void Clear();
    void InitFixedFills() { FFills.InitFixed(); }

    TXLSStyleFonts& Fonts() { return FFonts; }
    TXLSStyleBorders& Borders() { return FBorders; }
    TXLSStyleFills& Fills() { return FFills; }
    TXLSNumFormatList& NumFormats() { return *FNumFormats; }
    TXLSStyles& Styles() { return FStyles; }
    const TXLSStyleFonts& Fonts() const { return FFonts; }
    const TXLSStyleBorders& Borders() const { return FBorders; }
    const TXLSStyleFills& Fills() const { return FFills; }
    const TXLSNumFormatList& NumFormats() const { return *FNumFormats; }
    const TXLSStyles& Styles() const { return FStyles; }
    const XLSXFList& List() const { return FList; }
    const TXLSColorManager& Colors() const { return FColors; }

    // ---- the XF list ----
    int Count() const { return FList.Count(); }
    // 0 stands for 15, the default cell format.
    static int Resolve(int index) { return index == 0 ? 15 : index; }
    const TXLSStyleXF& GetXF(int index) const { return FList.GetObject(index); }
    int RefCount(int index) const { return FList.RefCount(index); }
    bool IsReferenced(int index) const { return FList.IsReferenced(index); }
    void AddRef(int index);
    void ReleaseRef(int index);
    void ChangeRef(int oldIndex, int newIndex);
    // The index of an XF equal to xf, moving one reference from oldIndex to it (-1 just adds).
    int ReplaceXF(int oldIndex, const TXLSStyleXF& xf);
    // Places an XF read from a file at index. It gets no reference: its holders (cells, rows,
    // columns, styles) add them, so an XF nothing uses is not written back.
    void PutXF(int index, const TXLSStyleXF& xf);
    void SetFixedCount(int n) { FList.SetFixedCount(n); }
    // Recounts the font, border and fill references from the live XFs (after a file was read).
    void RecountStyleRefs();
    // Test audit: the font, border and fill counts against a recount; empty when they agree,
    // else a description of the first difference.
    std::string CheckStyleRefs() const;

    // ---- effective getters ----
    int GetFontIndex(int i) const;
    int GetNumFormatIndex(int i) const;
    int GetBorderIndex(int i) const;
    int GetFillIndex(int i) const;
    int GetProtection(int i) const;
    int GetAlignmentXF(int i) const;
    int GetHorizontalAlignment(int i) const { return GetXF(GetAlignmentXF(i)).HorizontalAlignment; }
    int GetVerticalAlignment(int i) const { return GetXF(GetAlignmentXF(i)).VerticalAlignment; }
    bool GetWrapText(int i) const { return GetXF(GetAlignmentXF(i)).WrapText != 0; }
    int GetRotation(int i) const { return GetXF(GetAlignmentXF(i)).Rotation; }
    int GetIndent(int i) const { return GetXF(GetAlignmentXF(i)).Indent; }
    bool GetShrinkToFit(int i) const { return GetXF(GetAlignmentXF(i)).ShrinkToFit != 0; }
    int GetReadingOrder(int i) const { return GetXF(GetAlignmentXF(i)).ReadingOrder; }
    bool GetLocked(int i) const { return (GetProtection(i) & 1) != 0; }
    bool GetHidden(int i) const { return (GetProtection(i) & 2) != 0; }
    std::string GetNumFormat(int i) const { return FNumFormats->GetItem(GetNumFormatIndex(i)); }
    bool IsDateTimeXF(int i) const { return FNumFormats->IsDateTimeId(GetNumFormatIndex(i)); }
    bool GetApplyBorder(int i) const { return (GetXF(Resolve(i)).Apply & TXLSStyleXF::apBorder) != 0; }

    std::string GetFontName(int i) const { return FFonts.GetName(GetFontIndex(i)); }
    float GetFontSize(int i) const { return FFonts.GetSize(GetFontIndex(i)); }
    bool GetFontBold(int i) const { return FFonts.GetBold(GetFontIndex(i)); }
    bool GetFontItalic(int i) const { return FFonts.GetItalic(GetFontIndex(i)); }
    XLSUnderline GetFontUnderline(int i) const { return FFonts.GetUnderline(GetFontIndex(i)); }
    bool GetFontStrikethrough(int i) const { return FFonts.GetStrikethrough(GetFontIndex(i)); }
    bool GetFontOutline(int i) const { return FFonts.GetOutline(GetFontIndex(i)); }
    bool GetFontShadow(int i) const { return FFonts.GetShadow(GetFontIndex(i)); }
    bool GetFontSubscript(int i) const { return FFonts.GetSubscript(GetFontIndex(i)); }
    bool GetFontSuperscript(int i) const { return FFonts.GetSuperscript(GetFontIndex(i)); }
    int GetFontFamily(int i) const { return FFonts.GetFamily(GetFontIndex(i)); }
    int GetFontCharset(int i) const { return FFonts.GetCharset(GetFontIndex(i)); }
    uint32_t GetFontColor(int i) const { return FFonts.GetColor(GetFontIndex(i)); }
    int GetFontColorIndex(int i) const { return FFonts.GetColorIndex(GetFontIndex(i)); }
    int GetFontThemeColor(int i) const { return FFonts.GetThemeColor(GetFontIndex(i)); }
    double GetFontTintAndShade(int i) const { return FFonts.GetTintAndShade(GetFontIndex(i)); }

    int GetFillPattern(int i) const { return FFills.GetPattern(GetFillIndex(i)); }
    uint32_t GetFillColor(int i) const { return FFills.GetColor(GetFillIndex(i)); }
    int GetFillColorIndex(int i) const { return FFills.GetColorIndex(GetFillIndex(i)); }
    int GetFillThemeColor(int i) const { return FFills.GetThemeColor(GetFillIndex(i)); }
    double GetFillTintAndShade(int i) const { return FFills.GetTintAndShade(GetFillIndex(i)); }
    uint32_t GetFillPatternColor(int i) const { return FFills.GetPatternColor(GetFillIndex(i)); }
    int GetFillPatternColorIndex(int i) const { return FFills.GetPatternColorIndex(GetFillIndex(i)); }
    int GetFillPatternThemeColor(int i) const { return FFills.GetPatternThemeColor(GetFillIndex(i)); }
    double GetFillPatternTintAndShade(int i) const { return FFills.GetPatternTintAndShade(GetFillIndex(i)); }

    // Edge mask: 1 left, 2 right, 4 top, 8 bottom, 16 diagonal down, 32 diagonal up; the first
    // edge of the mask in that order answers (0 when the mask names none).
    int GetBorderLineStyle(int i, int mask) const;
    int GetBorderLineStyleCode(int i, int mask) const;
    int GetBorderWeight(int i, int mask) const;
    uint32_t GetBorderColor(int i, int mask) const;
    int GetBorderColorIndex(int i, int mask) const;
    int GetBorderThemeColor(int i, int mask) const;
    double GetBorderTintAndShade(int i, int mask) const;

    // ---- setters: the index of the resulting XF; the reference has moved to it ----
    int SetFontIndex(int i, int font);
    int SetNumFormatIndex(int i, int id);
    int SetBorderIndex(int i, int border);
    int SetFillIndex(int i, int fill);
    int SetProtection(int i, int protection);
    int SetLocked(int i, bool v);
    int SetHidden(int i, bool v);
    int SetNumFormat(int i, const std::string& text) { return SetNumFormatIndex(i, FNumFormats->Add(text)); }
    int SetHorizontalAlignment(int i, int code);
    int SetIndent(int i, int v);
    int SetVerticalAlignment(int i, int code);
    int SetWrapText(int i, bool v);
    int SetRotation(int i, int v);
    int SetShrinkToFit(int i, bool v);
    int SetReadingOrder(int i, int v);

    int SetFontName(int i, const std::string& v) { return SetFontIndex(i, FFonts.SetName(GetFontIndex(i), v)); }
    int SetFontSize(int i, double v) { return SetFontIndex(i, FFonts.SetSize(GetFontIndex(i), v)); }
    int SetFontBold(int i, bool v) { return SetFontIndex(i, FFonts.SetBold(GetFontIndex(i), v)); }
    int SetFontItalic(int i, bool v) { return SetFontIndex(i, FFonts.SetItalic(GetFontIndex(i), v)); }
    int SetFontUnderline(int i, XLSUnderline v) { return SetFontIndex(i, FFonts.SetUnderline(GetFontIndex(i), v)); }
    int SetFontStrikethrough(int i, bool v) { return SetFontIndex(i, FFonts.SetStrikethrough(GetFontIndex(i), v)); }
    int SetFontOutline(int i, bool v) { return SetFontIndex(i, FFonts.SetOutline(GetFontIndex(i), v)); }
    int SetFontShadow(int i, bool v) { return SetFontIndex(i, FFonts.SetShadow(GetFontIndex(i), v)); }
    int SetFontSubscript(int i, bool v) { return SetFontIndex(i, FFonts.SetSubscript(GetFontIndex(i), v)); }
    int SetFontSuperscript(int i, bool v) { return SetFontIndex(i, FFonts.SetSuperscript(GetFontIndex(i), v)); }
    int SetFontFamily(int i, int v) { return SetFontIndex(i, FFonts.SetFamily(GetFontIndex(i), v)); }
    int SetFontCharset(int i, int v) { return SetFontIndex(i, FFonts.SetCharset(GetFontIndex(i), v)); }
    int SetFontColor(int i, uint32_t v) { return SetFontIndex(i, FFonts.SetColor(GetFontIndex(i), v)); }
    int SetFontColorIndex(int i, int v) { return SetFontIndex(i, FFonts.SetColorIndex(GetFontIndex(i), v)); }
    int SetFontThemeColor(int i, int v) { return SetFontIndex(i, FFonts.SetThemeColor(GetFontIndex(i), v)); }
    int SetFontTintAndShade(int i, double v) { return SetFontIndex(i, FFonts.SetTintAndShade(GetFontIndex(i), v)); }

    int SetFillPattern(int i, int v) { return SetFillIndex(i, FFills.SetPattern(GetFillIndex(i), v)); }
    int SetFillColor(int i, uint32_t v) { return SetFillIndex(i, FFills.SetColor(GetFillIndex(i), v)); }
    // BIFF palette index (the interior view adds 7 to colour indexes 1..56); 0 clears the fill.
    int SetFillColorIndex(int i, int v) { return SetFillIndex(i, FFills.SetColorIndex(GetFillIndex(i), v)); }
    int SetFillThemeColor(int i, int v) { return SetFillIndex(i, FFills.SetThemeColor(GetFillIndex(i), v)); }
    int SetFillTintAndShade(int i, double v) { return SetFillIndex(i, FFills.SetTintAndShade(GetFillIndex(i), v)); }
    int SetFillPatternColor(int i, uint32_t v) { return SetFillIndex(i, FFills.SetPatternColor(GetFillIndex(i), v)); }
    int SetFillPatternColorIndex(int i, int v) {
        return SetFillIndex(i, FFills.SetPatternColorIndex(GetFillIndex(i), v));
    }
    int SetFillPatternThemeColor(int i, int v) {
        return SetFillIndex(i, FFills.SetPatternThemeColor(GetFillIndex(i), v));
    }
    int SetFillPatternTintAndShade(int i, double v) {
        return SetFillIndex(i, FFills.SetPatternTintAndShade(GetFillIndex(i), v));
    }

    int SetBorderLineStyle(int i, int mask, int v);
    int SetBorderWeight(int i, int mask, int v);
    int SetBorderColor(int i, int mask, uint32_t v);
    int SetBorderColorIndex(int i, int mask, int v);
    int SetBorderThemeColor(int i, int mask, int v);
    int SetBorderTintAndShade(int i, int mask, double v);

    // ---- copying formats between ranges and workbooks ----
    // A reference to destIndex becomes one to a copy of XF srcIndex; one reference of srcIndex is released.
    int RedirectRef(int srcIndex, int destIndex);
    TXLSStyleXFFullState GetFullState(int index) const;
    // The index of an XF of this list equal to the state (one reference added for the caller).
    int AddFullState(const TXLSStyleXFFullState& state);

    // ---- writing ----
    // Recounts fonts, borders and fills and compacts fonts, borders, fills and XFs for the
    // version (0x600 BIFF8, 0x500 BIFF5, 0 none).
    void PrepareReferredLists(int version);
    // 1-based written number of an XF (0 = not written).
    // With a write limit, an XF past it is written as the default cell format (XF 15), counted in
    // OverLimitUses.
    int GetReferredIndex(int index) const {
        const int n = FXFRef.GetReferredIndex(index);
        if (FWriteLimit > 0 && n > FWriteLimit) {
            ++FOverLimitUses;
            return FXFRef.GetReferredIndex(15);
        }
        return n;
    }
    int ReferredCount() const { return FWriteLimit > 0 ? std::min(FXFRef.Count(), FWriteLimit) : FXFRef.Count(); }
    // The number of XFs a file may hold (0 = no limit); set for one save.
    void SetWriteLimit(int limit) {
        FWriteLimit = limit;
        FOverLimitUses = 0;
    }
    int OverLimitUses() const { return FOverLimitUses; }
    const TXLSStyleXF& GetReferredItem(int pos) const { return GetXF(FXFRef.IndexAt(pos)); }
    // BIFF font index of a font (written numbers 1..4 -> 0..3).
    int GetFontReferredIndex(int font) const { return TXLSStyleFonts::BIFFFontIndex(FFontRef.GetReferredIndex(font)); }
    int FontReferredCount() const { return FFontRef.Count(); }
    // The compacted lists of the last PrepareReferredLists: written order and index -> number.
    const XLSReferredList& FontRefs() const { return FFontRef; }
    const XLSReferredList& BorderRefs() const { return FBorderRef; }
    const XLSReferredList& FillRefs() const { return FFillRef; }
    const XLSReferredList& XFRefs() const { return FXFRef; }
    // The XF as the target version compares it (0x600, 0x500, else unchanged).
    TXLSStyleXF CopyKey(const TXLSStyleXF& x, int version) const;

private:
    void initDefaults(const TXLSStyleFont& defaultFont);
    bool counted(int index) const { return FList.InRange(index) && index >= FList.GetFixedCount(); }
    void acquire(const TXLSStyleXF& x);
    void release(const TXLSStyleXF& x);
    int effective(int i, uint8_t bit, int32_t TXLSStyleXF::*field, bool positiveIsOwn = false) const;
    TXLSStyleXF prepareCopy(int i, bool alignment) const;
    template <class Fn>
    int modify(int i, bool alignment, Fn fn);
    template <class Fn>
    int eachEdge(int i, int mask, Fn fn);
    int firstEdge(int mask) const;

    const TXLSColorManager& FColors;
    TXLSStyleFonts FFonts;
    TXLSStyleBorders FBorders;
    TXLSStyleFills FFills;
    std::unique_ptr<TXLSNumFormatList> FNumFormats;
    TXLSStyles FStyles;
    XLSXFList FList;
    XLSReferredList FFontRef, FBorderRef, FFillRef, FXFRef;
    int FWriteLimit = 0;
    mutable int FOverLimitUses = 0;
};
