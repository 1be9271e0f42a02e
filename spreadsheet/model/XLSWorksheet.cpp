#include "spreadsheet/model/XLSWorksheet.h"

#include "spreadsheet/model/XLSStringTable.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include <algorithm>

using namespace qm::xls;

void TXLSPanes::SetTopRow(int32_t row) {
  if (row >= -1 && row <= MaxRow) TopRow = row;
}

void TXLSPanes::SetLeftColumn(int32_t column) {
  if (column >= -1 && column <= MaxColumn) LeftColumn = column;
}

IXLSWorksheet::IXLSWorksheet(IXLSWorkSheets& list, TXLSWorkbook& book, int id)
    : FList(list), FBook(book), FId(id) {
  FRows = std::make_unique<TXLSRowInfoList>(book.XFs());
  FColumns = std::make_unique<TXLSColumnInfoList>(book.XFs());
  FCells = std::make_unique<TXLSCellHeap>(&book.Strings(), &book.XFs(), FRows.get(), FColumns.get());
}

IXLSWorksheet::~IXLSWorksheet() {
  // Cells first: they give their references back while the row list still exists.
  FCells.reset();
  FRows->Clear();
  FColumns->Clear();
}

std::shared_ptr<IXLSWorksheet> IXLSWorksheet::Share() { return FBook.ShareSheet(this); }

void IXLSWorksheet::SetName(const std::string& name) {
  if (FList.IsValidSheetName(FIndex, name)) FName = name;
}

int IXLSWorksheet::MakeActiveTab() {
  FList.SetActive(this);
  return 1;
}

void IXLSWorksheet::Activate() {
  if (!FSelected) {
    FList.ClearSelected();
    FSelected = 1;
  }
  FList.SetActive(this);
}

void IXLSWorksheet::Select(bool replace) {
  if (replace) {
    FList.ClearSelected();
    FList.SetActive(this);
  }
  FSelected = 1;
}

void IXLSWorksheet::SetTopRow(int row) {
  if (row >= 1 && row <= RowCount) FTopRow = row - 1;
}

void IXLSWorksheet::SetLeftColumn(int column) {
  if (column >= 1 && column <= ColumnCount) FLeftColumn = column - 1;
}

void IXLSWorksheet::SetZoom(int zoom) {
  if (zoom >= 10 && zoom <= 400) FZoom = static_cast<uint16_t>(zoom);
}

int IXLSWorksheet::SetPanes(int frozenRows, int frozenColumns, int topRow, int leftColumn) {
  if (!FPanes) FPanes = std::make_unique<TXLSPanes>();
  if (frozenRows >= 0) FPanes->VerticalSplit = static_cast<float>(frozenRows);
  if (frozenColumns >= 0) FPanes->HorizontalSplit = static_cast<float>(frozenColumns);
  FPanes->SetTopRow(topRow);
  FPanes->SetLeftColumn(leftColumn);
  FPanes->Frozen = 1;
  FFrozen = 1;
  return 1;
}

int IXLSWorksheet::SetSplitPanes(int topRow, int leftColumn, float horizontal, float vertical) {
  if (!FPanes) FPanes = std::make_unique<TXLSPanes>();
  FPanes->SetHorizontalSplit(horizontal);
  FPanes->SetVerticalSplit(vertical);
  FPanes->SetTopRow(topRow);
  FPanes->SetLeftColumn(leftColumn);
  FPanes->Frozen = 0;
  FFrozen = 0;
  return 1;
}

int IXLSWorksheet::GetActivePane() const {
  if (!FPanes) return 3;
  const bool rows = FPanes->VerticalSplit > 0, cols = FPanes->HorizontalSplit > 0;
  if (rows && cols) return 0;
  if (rows) return 2;
  if (cols) return 1;
  return 3;
}

double IXLSWorksheet::GetStandardHeight() const { return FRows->GetDefaultHeight(); }
void IXLSWorksheet::SetStandardHeight(double points) { FRows->SetDefaultHeight(static_cast<float>(points)); }
double IXLSWorksheet::GetStandardWidth() const { return FColumns->GetDefaultWidth(); }
void IXLSWorksheet::SetStandardWidth(double characters) { FColumns->SetDefaultWidth(characters); }

TXLSVariant IXLSWorksheet::GetCellValue(int32_t row, int32_t column) const {
  return FCells->GetCellValue(row, column);
}

int IXLSWorksheet::SetCellValue(int32_t row, int32_t column, const TXLSVariant& value) {
  if (!InGrid(row, column)) return -1;
  const int r = FCells->SetCellValue(row, column, value);
  // A date shows as a date only with a date format: cells without one get the short date.
  if (r == 1 && std::holds_alternative<TXLSDate>(value) && !FBook.XFs().IsDateTimeXF(GetCellXF(row, column))) {
    qm::xls::XFWalkState st;
    qm::xls::WalkCell(*this, row, column, st, [](TXLSStyleXFs& x, int xf) { return x.SetNumFormatIndex(xf, 14); });
  }
  FBook.Touch();
  return r;
}

int IXLSWorksheet::SetCellFormula(int32_t row, int32_t column, const std::string& formula, std::string* error) {
  if (!InGrid(row, column)) return -1;
  TXLSCellRef* c = FCells->FindCell(row, column);
  if (c) return FCells->SetFormula(*c, formula, error);
  // Refused without leaving an empty cell behind.
  TXLSCellRef probe;
  return FCells->SetFormula(probe, formula, error);
}

int IXLSWorksheet::GetCellXF(int32_t row, int32_t column, bool* own) const {
  const TXLSCellRef* c = FCells->FindCell(row, column);
  if (own) *own = c && c->XF > 0;
  if (c && c->XF > 0) return c->XF;
  return FCells->GetPositionXF(row, column);
}

void IXLSWorksheet::SetCellXF(int32_t row, int32_t column, int xf) {
  if (!InGrid(row, column)) return;
  FCells->SetXF(*FCells->GetCell(row, column), xf);
}

bool IXLSWorksheet::GetUsedArea(TXLSArea& area) const {
  if (FCells->IsEmpty()) return false;
  area = {FCells->FirstRow(), FCells->FirstColumn(), FCells->LastRow(), FCells->LastColumn()};
  return true;
}

// ---- merged areas ----

int IXLSWorksheet::Merge(const TXLSArea& a, bool across) {
  if (!InGrid(a.Row1, a.Column1) || !InGrid(a.Row2, a.Column2) || a.Row1 > a.Row2 || a.Column1 > a.Column2)
    return -1;
  if (a.Row1 == a.Row2 && a.Column1 == a.Column2) return 1;
  if (across && a.Column1 == a.Column2) return 1;
  UnMerge(a);
  for (int32_t r = a.Row1; r <= a.Row2; ++r) {
    const int32_t mr = across ? r : a.Row1;
    for (int32_t c = a.Column1; c <= a.Column2; ++c) {
      TXLSCellRef* cell = FCells->GetCell(r, c);
      const bool master = r == mr && c == a.Column1;
      if (!master) FCells->SetValue(*cell, std::monostate{});
      cell->Merged = 1;
      cell->MasterRow = mr;
      cell->MasterColumn = a.Column1;
      cell->MergedRows = master ? (across ? 1 : a.Row2 - a.Row1 + 1) : 0;
      cell->MergedColumns = master ? a.Column2 - a.Column1 + 1 : 0;
    }
  }
  FBook.Touch();
  return 1;
}

bool IXLSWorksheet::FindMerged(int32_t row, int32_t column, TXLSArea& area) const {
  const TXLSCellRef* c = FCells->FindCell(row, column);
  if (!c || !c->Merged) return false;
  const TXLSCellRef* m = FCells->FindCell(c->MasterRow, c->MasterColumn);
  if (!m || !m->IsMergeMaster()) return false;
  area = {m->Row, m->Column, m->Row + m->MergedRows - 1, m->Column + m->MergedColumns - 1};
  return true;
}

std::vector<TXLSArea> IXLSWorksheet::MergedAreas() const {
  std::vector<TXLSArea> out;
  FCells->ForEach([&](const TXLSCellRef& c) {
    if (c.IsMergeMaster())
      out.push_back({c.Row, c.Column, c.Row + c.MergedRows - 1, c.Column + c.MergedColumns - 1});
  });
  return out;
}

void IXLSWorksheet::UnMerge(const TXLSArea& a) {
  for (const TXLSArea& m : MergedAreas()) {
    if (!m.Intersects(a)) continue;
    for (int32_t r = m.Row1; r <= m.Row2; ++r)
      for (int32_t c = m.Column1; c <= m.Column2; ++c)
        if (TXLSCellRef* cell = FCells->FindCell(r, c)) {
          cell->Merged = 0;
          cell->MasterRow = cell->MasterColumn = -1;
          cell->MergedRows = cell->MergedColumns = 0;
        }
  }
}
