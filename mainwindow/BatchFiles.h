#pragma once
// Batch-print files: AppDir + "批打数据/" + template + ".tsk", GBK, one CR LF line per form, every
// field quoted and joined by ",". The data window shows a file under the header of its page's
// layout (the computed "序号" first, not stored). Every write replaces the file atomically.
#include "print/TemplateFiles.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct ChkValues;
struct JzdValues;

namespace qm {

// The row layouts, one per page (the deposit slip has one per party).
enum class TskLayout { Chk, JzdCpr, JzdChpr, Dh, Wts, Letter, Ems, SST };

// The data window's header of a layout ("序号,出票日期,收款人名称,...").
QString TskHeader(TskLayout layout);
// Number of stored columns (the header's items without "序号").
int TskColumnCount(TskLayout layout);
// The deposit-slip layout of RgJzdType's item (1: left party, otherwise right party).
TskLayout JzdTskLayout(TemplateType jzdType);

// AppDir + "批打数据/" + template + ".tsk"; empty when the name could leave the folder.
QString TskFileName(const QString& templateName);
// The fields quoted and joined.
QString TskLine(const QStringList& fields);
// A line read back: comma text; missing columns (up to Columns) come back empty.
QStringList TskFields(const QString& line, int columns = 0);

// Appends the row (fields quoted) to the template's batch file, creating it (and the folder) when
// missing. False with a message text naming the file when it could not be written. *rowNumber gets
// the row's number in the file (1-based).
bool AppendTskLine(const QString& templateName, const QString& line, QString* error = nullptr,
                   int* rowNumber = nullptr);
// The status bar texts of the batch buttons and runs.
QString TskSavedText(int rowNumber);
QString BatchProgressText(int value, int count);
// Rows of a batch file, one per line; false when it cannot be read.
bool LoadTskRows(const QString& path, QList<QStringList>& rows, QString* error = nullptr);
// The same in memory: a batch file's bytes as rows, and rows as the bytes a save writes.
QList<QStringList> TskRowsFromBytes(const QByteArray& bytes);
QByteArray TskRowsBytes(const QList<QStringList>& rows);
// Writes the rows over the file atomically.
bool SaveTskRows(const QString& path, const QList<QStringList>& rows, QString* error = nullptr);
// After a run: the rows whose 1-based row number is in Printed are removed from the file (the
// others kept in their order); when none is left the file is deleted. Row numbers outside the rows
// are ignored; unprinted rows are never removed.
// The rows RemovePrintedTskRows keeps.
QList<QStringList> TskRowsNotPrinted(const QList<QStringList>& rows, const QStringList& printed);
bool RemovePrintedTskRows(const QString& path, const QList<QStringList>& rows, const QStringList& printed,
                          QString* error = nullptr);

// The cheque row: date, payee, payee account, payee bank, amount, purpose, password, extra information.
QStringList ChkTskFields(const ChkValues& v);
// Loads a cheque row into the values (amount through FormatAmountText); PayeeIndex follows the
// payee's name in KhdwList, and the stub payee becomes that unit's short name.
void LoadChkTskFields(const QStringList& fields, ChkValues& v);
// The deposit-slip row of the layout for v.JzdType: name, account, bank of the party, amount, kind,
// count, purpose, extra information, password.
QStringList JzdTskFields(const JzdValues& v);
void LoadJzdTskFields(const QStringList& fields, JzdValues& v);

} // namespace qm
