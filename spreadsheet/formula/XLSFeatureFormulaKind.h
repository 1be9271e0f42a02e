// Validation and conditional-format formulas have their own formula kind in the calculator (both
// file formats read and write them so): a scope that switches to it and back on every path out.
#pragma once

#include "spreadsheet/formula/XLSCalculator.h"

namespace qm::xls {

class XLSValidationEncoding {
public:
    explicit XLSValidationEncoding(TXLSCalculator& calc) : FCalc(calc), FOld(calc.Compiler().FormulaKind()) {
        FCalc.SetFormulaKind('B');
    }
    ~XLSValidationEncoding() { FCalc.SetFormulaKind(FOld); }
    XLSValidationEncoding(const XLSValidationEncoding&) = delete;
    XLSValidationEncoding& operator=(const XLSValidationEncoding&) = delete;

private:
    TXLSCalculator& FCalc;
    char FOld;
};

} // namespace qm::xls
