#include "spreadsheet/formats/ooxml/XLSXReadParts.h"

#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qm::xls::xlsxin {

namespace {

// ISO 8601 date-time ("2024-01-31", "2024-01-31T12:30:00") as a date value (real days from 30 Dec 1899).
bool ParseIsoDate(std::string_view s, double& serial) {
    int y = 0, m = 0, d = 0, hh = 0, mm = 0;
    double ss = 0;
    auto num = [&](std::string_view t, int& out) {
        const auto r = std::from_chars(t.data(), t.data() + t.size(), out);
        return r.ec == std::errc() && r.ptr == t.data() + t.size();
    };
    if (s.size() < 10 || s[4] != '-' || s[7] != '-') return false;
    if (!num(s.substr(0, 4), y) || !num(s.substr(5, 2), m) || !num(s.substr(8, 2), d)) return false;
    if (y < 1900 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return false;
    if (s.size() >= 16 && s[10] == 'T' && s[13] == ':') {
        if (!num(s.substr(11, 2), hh) || !num(s.substr(14, 2), mm)) return false;
        if (s.size() >= 19 && s[16] == ':') {
            std::string_view sec = s.substr(17);
            size_t e = 0;
            while (e < sec.size() && ((sec[e] >= '0' && sec[e] <= '9') || sec[e] == '.')) ++e;
            if (!ParseXlsxNumber(sec.substr(0, e), ss)) ss = 0;
        }
    }
    serial = DateValueOf(y, m, d) + (hh * 3600 + mm * 60 + ss) / 86400.0;
    return true;
}

// A number text no double holds: an infinity, a NaN, or digits past the largest double
// ("1e309"). Such a value is the error it stands for, as the .xls reader takes it.
bool IsNonFiniteText(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double d = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    if (r.ptr != s.data() + s.size() || s.empty()) return false;
    if (r.ec == std::errc()) return !std::isfinite(d);
    if (r.ec != std::errc::result_out_of_range) return false;
    // Out of range: too large unless the exponent is negative (a value too small is no infinity).
    const size_t e = s.find_first_of("eE");
    return e == std::string_view::npos || e + 1 >= s.size() || s[e + 1] != '-';
}

uint8_t ErrorCodeOf(std::string_view t) {
    if (t == "#NULL!") return 0x00;
    if (t == "#DIV/0!") return 0x07;
    if (t == "#VALUE!") return 0x0F;
    if (t == "#REF!") return 0x17;
    if (t == "#NAME?") return 0x1D;
    if (t == "#NUM!") return 0x24;
    if (t == "#N/A") return 0x2A;
    return 0xFF;
}

// Where a value's text stands, for a line: the cell and the first characters of the text.
void NoteValue(XLSLostCells& lost, int32_t row, int32_t column, const std::string& text) {
    if (lost.Count++ == 0) {
        size_t n = std::min<size_t>(text.size(), 40);
        while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        lost.First = CellToRef(row, column) + "：" + text.substr(0, n);
    }
}

} // namespace

// The result a formula cell caches: the value read, or the text of its shared string.
XLSCalcValue CachedOf(TXLSWorkbook& book, const XLSVariant& value, int32_t stringId) {
    if (auto* d = std::get_if<double>(&value)) return *d;
    if (auto* s = std::get_if<std::string>(&value)) return Utf8ToUtf16(*s);
    if (auto* b = std::get_if<bool>(&value)) return *b;
    if (auto* e = std::get_if<XLSError>(&value)) return XLSCalcError{e->Code};
    if (stringId > 0) return Utf8ToUtf16(book.Strings().GetString(stringId));
    return {};
}

void SheetReader::ReadCell(TXMLReader& r, IXLSWorksheet& sheet, int index, int32_t row, int32_t& lastColumn) {
    CellInput c;
    c.Row = row;
    c.Column = lastColumn + 1;
    // "r", "s" and "t" found in one pass over the attributes (the first of each, as by name).
    int iRef = -1, iStyle = -1, iType = -1, other = -1;
    for (int i = 0; i < r.AttributeCount(); ++i) {
        const std::string& n = r.Attribute(i).Name;
        if (n.size() != 1) continue;
        int& at = n[0] == 'r' ? iRef : n[0] == 's' ? iStyle : n[0] == 't' ? iType : other;
        if (at < 0) at = i;
    }
    r.Use(iRef);
    r.Use(iStyle);
    r.Use(iType);
    if (iRef >= 0) {
        int32_t r1, c1, r2, c2;
        if (!ParseXlsxRange(r.Attribute(iRef).Value, r1, c1, r2, c2) || r1 != r2 || c1 != c2) return SkipToEnd(r);
        c.Row = r1;
        c.Column = c1;
    }
    if (c.Column > MaxColumn) return SkipToEnd(r);
    lastColumn = c.Column;
    c.XF = FStyles.CellXF(IntAt(r, iStyle, 0));
    // The type is told before the children overwrite the attributes.
    if (iType >= 0) {
        const std::string& t = r.Attribute(iType).Value;
        if (t == "s") c.ValueType = CellInput::tShared;
        else if (t == "inlineStr") c.ValueType = CellInput::tInline;
        else if (t == "str") c.ValueType = CellInput::tStr;
        else if (t == "b") c.ValueType = CellInput::tBool;
        else if (t == "e") c.ValueType = CellInput::tError;
        else if (t == "d") c.ValueType = CellInput::tDate;
    }
    // Texts go to the reader's buffers, reused from cell to cell.
    FVText.clear();
    FInlineText.clear();
    FFText.clear();
    bool cut = false;
    Children(r, [&] {
        if (Is(r, "v")) {
            c.HasV = true;
            ReadTextInto(r, FVText, &FPackage.Budget(), &cut);
        } else if (Is(r, "is")) {
            c.HasInline = true;
            bool rich = false, phonetic = false;
            ReadStringItem(r, FInlineText, &FPackage.Budget(), &cut, rich, phonetic);
            if (rich) NoteRichTextJoined(FBook);
            if (phonetic) NotePhoneticDropped(FBook);
        } else if (Is(r, "f")) {
            c.HasF = true;
            const std::string* t = AttrOf(r, "t");
            c.Kind = !t || *t == "normal" ? CellInput::fNormal
                     : *t == "shared"     ? CellInput::fShared
                     : *t == "array"      ? CellInput::fArray
                                          : CellInput::fOther;
            c.SharedIndex = Int(r, "si", -1);
            if (c.Kind == CellInput::fArray)
                if (const std::string* ref = AttrOf(r, "ref")) c.ArrayRef = *ref;
            ReadTextInto(r, FFText);
        } else {
            SkipToEnd(r);
        }
    });
    if (cut) FPackage.Budget().TextCut(sheet.GetName());
    if (++FCells > FPackage.Options().MaxCells)
        throw XLSReadRefused("文件过大：其中的单元格超过 " + std::to_string(FPackage.Options().MaxCells) +
                             " 个，无法读取。");
    XLSVariant value;
    const int32_t stringId = CellValue(c, value);
    StoreCell(sheet, index, c, value, stringId);
}

int32_t SheetReader::CellValue(const CellInput& c, XLSVariant& value) {
    const std::string& vText = FVText;
    const bool hasV = c.HasV;
    int32_t stringId = 0;
    switch (c.ValueType) {
    case CellInput::tShared: {
        long long k = -1;
        if (hasV && std::from_chars(vText.data(), vText.data() + vText.size(), k).ec == std::errc() && k >= 0 &&
            k < static_cast<long long>(FStrings.size()))
            stringId = FStrings.At(static_cast<size_t>(k));
        else if (hasV)
            // The text is gone: opening the sheet without it would lose it silently.
            throw XmlReadError(FStrings.Present()
                                   ? "Cell " + CellToRef(c.Row, c.Column) + " refers to shared string " + vText +
                                         ", which the shared-strings part does not have (the file is "
                                         "damaged)"
                                   : "Cell " + CellToRef(c.Row, c.Column) +
                                         " refers to the shared-strings part, which is missing (the "
                                         "file is damaged)");
        const std::string_view text = FBook.Strings().GetString(stringId);
        // A plain text cell takes the interned id; a formula needs the text for its cached value.
        if (stringId > 0 && (c.HasF || text.find('\n') != std::string_view::npos)) value = std::string(text);
        break;
    }
    case CellInput::tInline:
        if (c.HasInline) value = FInlineText;
        else if (hasV) value = vText;
        break;
    case CellInput::tStr:
        if (hasV) value = vText;
        break;
    case CellInput::tBool:
        if (hasV && !vText.empty()) {
            if (vText == "1" || vText == "true") value = true;
            else if (vText == "0" || vText == "false") value = false;
            else if (!c.HasF) NoteValue(FUnreadValues, c.Row, c.Column, vText);
        }
        break;
    case CellInput::tError:
        if (hasV && !vText.empty()) {
            uint8_t code = ErrorCodeOf(vText);
            if (code == 0xFF) {
                code = 0x0F;
                if (!c.HasF) NoteValue(FUnknownErrors, c.Row, c.Column, vText);
            }
            value = XLSError{code};
        }
        break;
    case CellInput::tDate: {
        double serial = 0;
        // The ISO date counts real days; the 1900 serial has 29 February 1900 before March.
        if (hasV && ParseIsoDate(vText, serial)) value = DateToSerial(serial, FBook.GetDate1904());
        else if (hasV && !vText.empty() && !c.HasF) NoteValue(FUnreadValues, c.Row, c.Column, vText);
        break;
    }
    default: {
        double d = 0;
        if (hasV && ParseXlsxNumber(vText, d)) {
            value = d;
        } else if (hasV && IsNonFiniteText(vText)) {
            value = XLSError{0x24};
            NoteValue(FNonFinite, c.Row, c.Column, vText);
        } else if (hasV && !c.HasF && vText.find_first_not_of(" \t\r\n") != std::string::npos) {
            // A formula computes its value again; a constant that reads as no number is gone.
            NoteValue(FUnreadValues, c.Row, c.Column, vText);
        }
    }
    }
    return stringId;
}

void SheetReader::StoreCell(IXLSWorksheet& sheet, int index, const CellInput& c, XLSVariant& value, int32_t stringId) {
    const int32_t row = c.Row, col = c.Column;
    const int xf = c.XF;
    TXLSCellHeap& heap = sheet.Cells();
    TXLSCellRef* cell = heap.GetCell(row, col);
    if (!cell) return;
    if (xf > 0) heap.SetXF(*cell, xf);
    // A cell inside an array formula's area carries that formula's result for it.
    if (!c.HasF && cell->Kind == ckFormula && cell->Formula && cell->Formula->IsArrayLink()) {
        cell->Formula->SetCachedValue(CachedOf(FBook, value, stringId), 0);
        return;
    }
    if (stringId > 0 && std::holds_alternative<std::monostate>(value) && !c.HasF) {
        if (cell->Kind != ckEmpty) heap.SetValue(*cell, XLSVariant{});
        FBook.Strings().ReplaceRef(0, stringId);
        cell->Kind = ckString;
        cell->SSTIndex = stringId;
        cell->Number = 0;
        return;
    }

    const std::string& fText = FFText;
    std::shared_ptr<TXLSCompiledFormula> formula;
    if (c.HasF && c.Kind == CellInput::fShared && c.SharedIndex >= 0) {
        auto it = FMasters.find(c.SharedIndex);
        if (it != FMasters.end() && it->second.Formula) {
            formula = it->second.Formula->CloneOffset(row - it->second.Row, col - it->second.Column);
        } else if (!fText.empty()) {
            formula = FBook.Calculator().CompileFormula(std::string_view(fText), index);
            if (formula && FMasters.size() < (1u << 20)) FMasters[c.SharedIndex] = SharedMaster{row, col, formula};
        }
    } else if (c.HasF && c.Kind == CellInput::fNormal && !fText.empty()) {
        formula = FBook.Calculator().CompileFormula(std::string_view(fText), index);
    } else if (c.HasF && c.Kind == CellInput::fArray && !fText.empty()) {
        if (StoreArrayFormula(sheet, c, value, stringId)) return;
    }
    if (formula) {
        formula->SetCachedValue(CachedOf(FBook, value, stringId), 0);
        heap.PutFormula(*cell, std::move(formula));
        return;
    }
    // A formula that does not compile (a name or sheet the workbook lacks, syntax this library
    // does not know) keeps its cached value as the cell's value, and the user is told.
    if (c.HasF) {
        // Named apart when the file held no result for it either: the cell then stays empty.
        const bool result = stringId > 0 || !std::holds_alternative<std::monostate>(value);
        LostFormulas& lost = result ? FLostFormulas : FLostWithoutResult;
        if (lost.Count++ == 0) lost.First = CellToRef(row, col) + (fText.empty() ? std::string() : "：=" + fText);
    }
    if (auto* s = std::get_if<std::string>(&value)) {
        if (!s->empty()) heap.SetValue(*cell, "'" + *s);
    } else if (!std::holds_alternative<std::monostate>(value)) {
        heap.SetValue(*cell, value);
    }
}

bool SheetReader::StoreArrayFormula(IXLSWorksheet& sheet, const CellInput& c, const XLSVariant& value,
                                    int32_t stringId) {
    const int32_t row = c.Row, col = c.Column;
    // The area (the cell alone without one) starts at this cell; every other cell of it links to
    // this one.
    int32_t r1 = row, c1 = col, r2 = row, c2 = col;
    if (!c.ArrayRef.empty() && (!ParseXlsxRange(c.ArrayRef, r1, c1, r2, c2) || r1 != row || c1 != col))
        r1 = r2 = row, c1 = c2 = col;
    if ((int64_t{r2} - r1 + 1) * (int64_t{c2} - c1 + 1) > (1 << 16)) r2 = row, c2 = col;
    if (sheet.SetCellArrayFormula(XLSArea{r1, c1, r2, c2}, FFText) != 1) return false;
    if (auto f = sheet.GetCellCompiledFormula(row, col)) f->SetCachedValue(CachedOf(FBook, value, stringId), 0);
    if (c.XF > 0) sheet.Cells().SetXF(*sheet.Cells().GetCell(row, col), c.XF);
    return true;
}

} // namespace qm::xls::xlsxin
