// A grid of cells for the evaluator: values and formulas on the sheets of a FakeBook, read
// through the cell-source interface the way the workbook serves them.
#pragma once

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "spreadsheet/formula/XLSEvaluator.h"
#include "tests/spreadsheet/FormulaFixture.h"

namespace qm::xls::test {

// Serves the evaluator its cells from Grid and evaluates formula cells when they are read; Calc,
// Compile and Names come from FakeBook, and the constructor body points Calc back at Eval.
struct EvalBook : FakeBook, IXLSCellSource {
    struct Cell {
        XLSCalcValue Value;
        std::shared_ptr<TXLSCompiledFormula> Formula;
    };
    // Keyed by (sheet, row, column), with rows and columns counted from 0; an entry holds either a
    // value or a formula, because Set and PutFormula each overwrite the whole cell.
    std::map<std::tuple<int, int32_t, int32_t>, Cell> Grid;
    std::map<int, std::shared_ptr<TXLSCompiledFormula>> NameFormulas; // by name id
    XLSEvaluator Eval{Calc, *this};
    // Calculate raises this before each evaluation and CellValue passes it on unchanged, so every
    // cell read during one Calculate shares one pass.
    int Pass = 1;
    int Reads = 0;

    explicit EvalBook(std::vector<std::u16string> names = {u"Sheet1", u"Sheet2", u"My Sheet"})
        : FakeBook(std::move(names)) {
        Calc.SetEvaluator(&Eval);
        // A fixed clock, so NOW() gives 45292.75 and TODAY() gives 45292.
        Eval.SetClock([] { return 45292.75; });
    }

    void Set(int sheet, int32_t row, int32_t col, XLSCalcValue v) { Grid[{sheet, row, col}] = {std::move(v), nullptr}; }
    // A1-style shortcut on sheet 1: Put("A1", 1.0).
    void Put(const std::string& a1, XLSCalcValue v, int sheet = 1) {
        int32_t row, col;
        Parse(a1, row, col);
        Set(sheet, row, col, std::move(v));
    }
    bool PutFormula(const std::string& a1, const std::u16string& text, int sheet = 1) {
        int32_t row, col;
        Parse(a1, row, col);
        auto f = Compile(text, sheet);
        if (!f) return false;
        Grid[{sheet, row, col}] = {{}, f};
        return true;
    }
    // Letters build the column in base 26 with A as 1, then both parts drop to 0-based: "AB12"
    // gives column 1*26+2-1 = 27 and row 11. Letters are taken as upper case, and std::stoi throws
    // if no digits follow.
    static void Parse(const std::string& a1, int32_t& row, int32_t& col) {
        col = 0;
        size_t i = 0;
        while (i < a1.size() && std::isalpha(static_cast<unsigned char>(a1[i]))) col = col * 26 + (a1[i++] - 'A' + 1);
        --col;
        row = std::stoi(a1.substr(i)) - 1;
    }

    // Evaluates a formula text as if it stood at (row, col) of the sheet. The code, and the
    // value for code 1.
    int Calculate(const std::u16string& text, XLSCalcValue& out, int32_t row = 40, int32_t col = 9, int sheet = 1) {
        auto f = Compile(text, sheet);
        // -999 marks text that did not compile, kept apart from the evaluator's own codes.
        if (!f) return -999;
        ++Pass;
        return Calc.CalcCellFormula(sheet, *f, Pass, out, col, row);
    }

    int CellValue(int sheet, int32_t row, int32_t column, XLSCalcValue& value) override {
        ++Reads;
        auto it = Grid.find({sheet, row, column});
        if (it == Grid.end()) {
            value = std::monostate{};
            return 1;
        }
        if (it->second.Formula) return Calc.CalcCellFormula(sheet, *it->second.Formula, Pass, value, column, row);
        value = it->second.Value;
        return 1;
    }
    // Any entry counts, values and formulas alike; a sheet with no entries gives -1, -1 and false.
    bool UsedArea(int sheet, int32_t& lastRow, int32_t& lastColumn) override {
        lastRow = lastColumn = -1;
        for (const auto& [k, c] : Grid)
            if (std::get<0>(k) == sheet) {
                lastRow = std::max(lastRow, std::get<1>(k));
                lastColumn = std::max(lastColumn, std::get<2>(k));
            }
        return lastRow >= 0;
    }
    int NameRanges(int nameId, int sheet, TXLSCalcRangeList& out) override {
        auto it = NameFormulas.find(nameId);
        // An unknown name id gives code 23; a known one is evaluated as ranges on the asking sheet
        // at row 0, column 0.
        if (it == NameFormulas.end()) return 23;
        return Eval.EvaluateRanges(*it->second, sheet, 0, 0, out);
    }
};

} // namespace qm::xls::test
