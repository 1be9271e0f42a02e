// What a sheet keeps beside its cells for links and data tools: hyperlinks, the autofilter, data
// validations, conditional formats and tables. Created with the sheet on first use.
#pragma once

#include "spreadsheet/model/XLSSparklines.h"
#include "spreadsheet/model/XLSTables.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class IXLSWorksheet;
struct XLSArea;
struct XLSFormulaShift;
class TXLSCustomHyperlinks;
class TXLSAutofilter;
class TDataValidator;
class TCondFormatter;

class XLSSheetFeatures {
public:
    explicit XLSSheetFeatures(IXLSWorksheet& sheet);
    ~XLSSheetFeatures();
    XLSSheetFeatures(const XLSSheetFeatures&) = delete;
    XLSSheetFeatures& operator=(const XLSSheetFeatures&) = delete;

    TXLSCustomHyperlinks& Hyperlinks() { return *FHyperlinks; }
    TXLSAutofilter& Autofilter() { return *FAutofilter; }
    TDataValidator& Validations() { return *FValidations; }
    TCondFormatter& CondFormats() { return *FCondFormats; }
    std::vector<XLSTable>& Tables() { return FTables; }
    std::vector<XLSSparklineGroup>& Sparklines() { return FSparklines; }

    // Cells were deleted (gone, when given) and the block moved shifted by the offsets: links,
    // validations and conditional formats with their formulas, tables, and the sparklines of every
    // sheet that draw these cells follow; those on deleted cells go.
    void CellsMoved(const XLSArea* gone, const XLSArea& moved, int32_t rowOffset, int32_t columnOffset);

private:
    void FormulasMoved(const XLSFormulaShift& s);
    void TablesMoved(const XLSFormulaShift& s);
    // The cells of the named sheet moved (home: this is that sheet).
    void SparklinesMoved(const std::string& sheet, bool home, const XLSArea* gone, const XLSFormulaShift& s);
    // References of rules and validations that name the moved sheet.
    void NamedSheetMoved(const std::string& sheet, const XLSFormulaShift& s);

    std::unique_ptr<TXLSCustomHyperlinks> FHyperlinks;
    std::unique_ptr<TXLSAutofilter> FAutofilter;
    std::unique_ptr<TDataValidator> FValidations;
    std::unique_ptr<TCondFormatter> FCondFormats;
    std::vector<XLSTable> FTables;
    std::vector<XLSSparklineGroup> FSparklines;
};
