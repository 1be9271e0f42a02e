#pragma once
// A template's field table: the ".set" file (GBK, CR LF, one comma-text line per row, no heading),
// the built-in tables, the rows added to older tables, and saving.
#include "print/TemplateModel.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace qm {

// One ".set" line split by the comma-text rules into a row; missing items stay empty, items beyond
// the tenth are dropped.
TTemplateFieldRow FieldRowFromLine(const QString& line);
// A row joined by the comma-text rules.
QString FieldRowToLine(const TTemplateFieldRow& row);

// The built-in table of a category (0..8), numbered 1..n; empty for another index.
std::vector<TTemplateFieldRow> BuiltinFieldRows(int category);

// Fills model.Rows with the table of template Name: its ".set" file when it exists, else the
// built-in table of model.Category (the editor's selected category, not the stored type code).
// Then AddMissingChequeRows and the numbering 1..n. model.Name := Name. Returns false (with
// *error) when the file exists but cannot be read; the built-in table is shown then.
bool LoadTemplateFieldTable(TemplateModel& model, const QString& name, QString* error = nullptr);

// The same in memory: rows from a ".set" file's lines (numbered 1..n, no cheque rows added, nothing
// saved), and the lines a save writes.
void LoadTemplateFieldLines(TemplateModel& model, const QStringList& lines);
QStringList TemplateFieldLines(const TemplateModel& model);

// Writes model.Rows to Name's ".set" file, atomically. False (with *error) when it failed.
bool SaveTemplateFieldTable(const TemplateModel& model, const QString& name, QString* error = nullptr);

// Appends every line of Lines whose field name is not yet in column 打印项目, in order, as a new
// last row numbered with its row index. True when anything was appended.
bool AppendMissingFieldRows(TemplateModel& model, const QStringList& lines);

// Rows a cheque table gets on every load when missing (saved at once, field table only).
QStringList ChequeLoadRowLines();
// Row the cheque option loader adds (行号, not printed).
QStringList ChequeOptionRowLines();
// The eight 回执 rows the entrustment option loader adds, in their order.
QStringList EntrustReceiptRowLines();

// Only for category 0 (支票类): appends the missing ChequeLoadRowLines and, when anything was
// appended, saves the field table of model.Name at once (settings untouched); a failed save is
// reported. True when a row was appended.
bool AddMissingChequeRows(TemplateModel& model);

} // namespace qm
