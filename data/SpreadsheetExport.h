#pragma once
// "数据导出" of the data window: a row range of the shown table into a new .xls or .xlsx workbook
// (sheet "Sheet1", the header in row 1, amounts and counts as numbers and every other value a text,
// the header row frozen).
#include "data/SharedTables.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class TXLSWorkbook;

namespace qm {

class DataTable;

// The save dialog: the proposed name in, the chosen file and filter (1 ".xls", 2 ".xlsx") out;
// false when cancelled. Tests replace it; nullptr restores the file dialog.
using ExportSaveDialog = std::function<bool(QWidget* parent, const QString& proposed, QString& file, int& filter)>;
void SetExportSaveDialog(ExportSaveDialog dialog);

// The columns (1-based, as the sheet numbers them) that get the text format "@" for a data kind.
QList<int> ExportTextColumns(DataKind kind);
// The file name the save dialog proposes (empty for kinds 7 and 8).
QString ProposedExportName(DataKind kind, const QString& caption, const QString& templateName, const QDate& today);
// Rows start..end of the table (grid rows, 1-based) as a workbook: row 1 the header, then the
// rows, column 0 ("序号") left out, size 11, columns fitted, the header frozen. Amounts ("#,##0.00")
// and counts are numbers; digit strings (accounts, bill numbers, phones: IsDigitStringColumn) and
// every other value are texts, the digit-string columns formatted "@".
std::shared_ptr<TXLSWorkbook> BuildExportWorkbook(const DataTable& table, DataKind kind, int start, int end);
// Saves through a temporary file beside the target; false with the reason on failure. losses gets
// what the file could not hold.
bool SaveExportWorkbook(TXLSWorkbook& book, const QString& file, bool xlsx, QString* error,
                        std::vector<std::string>* losses = nullptr);
// The file and format of an export: an extension the user typed that names a format decides it
// ("x.xlsx" with the .xls filter is an .xlsx); otherwise the filter's extension is added.
struct ExportTarget {
    QString File;
    bool Xlsx = false;
};
ExportTarget ExportTargetFor(const QString& typed, int filter);
// The most rows a .xls sheet holds.
inline constexpr int kXlsMaxRows = 65536;

} // namespace qm
