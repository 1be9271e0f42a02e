// A small workbook stand-in for the formula engine: sheets with stable ids and positions, and
// defined names, reached through the external-sheet callbacks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/TextCodec.h"
#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/formula/XLSExternSheet.h"

namespace qm::xls::test {

// The constructor's callbacks capture this, so a copied or moved FakeBook would still answer from
// the object it was built in.
struct FakeBook {
    struct Sheet {
        int Id;
        std::u16string Name;
    };
    // A sheet's position is its index plus 1, while its Id stays fixed from construction.
    // Reordering Sheets changes positions but not ids.
    std::vector<Sheet> Sheets;         // in position order
    std::vector<std::u16string> Names; // defined-name id = index + 1
    TXLSExternSheet Ext;
    // Declared after Ext, so Ext is already constructed when Calc receives its address.
    TXLSCalculator Calc{&Ext};

    explicit FakeBook(std::vector<std::u16string> names = {u"Sheet1", u"Sheet2", u"My Sheet"}) {
        int id = 1;
        // Ids are handed out as 1, 2, 3 in the order of the given names.
        for (auto& n : names) Sheets.push_back({id++, n});
        auto& cb = Ext.Callbacks();
        // Compares names exactly and returns -1 when no sheet matches.
        cb.SheetIdByName = [this](const std::u16string& n) {
            for (auto& s : Sheets)
                if (s.Name == n) return s.Id;
            return -1;
        };
        cb.SheetPositionById = [this](int id) {
            for (size_t i = 0; i < Sheets.size(); ++i)
                if (Sheets[i].Id == id) return static_cast<int>(i) + 1;
            return -1;
        };
        // Returns an empty name for any position outside 1 to the sheet count.
        cb.SheetNameByPosition = [this](int p) {
            return p >= 1 && p <= static_cast<int>(Sheets.size()) ? Sheets[static_cast<size_t>(p - 1)].Name
                                                                  : std::u16string();
        };
        cb.NameTextById = [this](int id) {
            return id >= 1 && id <= static_cast<int>(Names.size()) ? Names[static_cast<size_t>(id - 1)]
                                                                   : std::u16string();
        };
        // A defined name's save index is its id unchanged.
        cb.NameSaveIndexById = [](int id) { return id; };
        // The second argument is ignored. The first matching name wins, and -1 means none matched.
        cb.NameIdByText = [this](const std::u16string& t, int) {
            for (size_t i = 0; i < Names.size(); ++i)
                if (Names[i] == t) return static_cast<int>(i) + 1;
            return -1;
        };
    }

    std::shared_ptr<TXLSCompiledFormula> Compile(const std::u16string& text, int sheet = 1) {
        return Calc.CompileFormula(std::u16string_view(text), sheet);
    }
    // The FORMULA token part (cce, tokens, trailer) of a cell formula at (row, column).
    std::vector<uint8_t> Bytes(const std::u16string& text, int32_t row = 0, int32_t column = 0) {
        auto f = Compile(text);
        if (!f) return {};
        // The external-sheet table is prepared as for a save before encoding. A failed compile or
        // a failed encode both give an empty vector.
        Ext.PrepareSave();
        std::vector<uint8_t> out;
        // The column is passed before the row here, the reverse of this method's parameters.
        if (Calc.EncodeCellFormula(*f, out, 1, column, row) != 1) return {};
        return out;
    }
    std::u16string Text(const TXLSCompiledFormula& f, int32_t row = 0, int32_t column = 0) {
        // Here the row comes first and the column last, with sheet 1 between them.
        return Calc.GetFormulaText(f, row, 1, column);
    }
};

// Reads whitespace-separated hex bytes and skips "|" separators, so "0C 00 | 60" gives 0C, 00, 60.
// A token that is not hex makes stoul throw.
inline std::vector<uint8_t> Hex(const std::string& s) {
    std::vector<uint8_t> v;
    std::istringstream in(s);
    std::string b;
    while (in >> b)
        if (b != "|") v.push_back(static_cast<uint8_t>(std::stoul(b, nullptr, 16)));
    return v;
}

// Writes uppercase two-digit bytes joined by single spaces, in the same layout Hex reads. For
// example {0x0C, 0xA9} gives "0C A9", and an empty vector gives "".
inline std::string ToHex(const std::vector<uint8_t>& v) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (uint8_t b : v) {
        if (!s.empty()) s += ' ';
        s += d[b >> 4];
        s += d[b & 15];
    }
    return s;
}

inline std::string U8(const std::u16string& s) { return Utf16ToUtf8(s); }

} // namespace qm::xls::test
