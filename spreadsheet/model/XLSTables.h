// A sheet's tables (lists): a range with a header row, named columns, an optional totals row, a
// look from the table styles and a filter, as the .xlsx holds them.
#pragma once

#include "spreadsheet/model/XLSMergedAreas.h"

#include <cstdint>
#include <string>
#include <vector>

struct XLSTableColumn {
    std::string Name;
    std::string TotalsFunction; // "sum", "count", "custom" ...; empty: none
    std::string TotalsLabel;    // the totals row's text in this column
    std::string TotalsFormula;  // for "custom", as the file wrote it
    std::string ColumnFormula;  // the column's calculated formula, as the file wrote it
};

struct XLSTable {
    std::string Name, DisplayName, Comment;
    XLSArea Area; // header, data and totals rows
    int HeaderRows = 1;
    int TotalsRows = 0;
    bool TotalsShown = true;
    bool Filter = true;          // the header row's filter buttons
    bool FilterCriteria = false; // criteria the file had and a save does not write back
    std::string StyleName;       // "TableStyleMedium9"; empty: none
    bool FirstColumn = false, LastColumn = false, RowStripes = false, ColumnStripes = false;
    std::vector<XLSTableColumn> Columns;
    // Cells were moved across the table (a block shifted through part of it): it no longer
    // stands where its area says, so a save writes its cells only and names the table.
    bool Torn = false;
};
