/*
 * Converts a template's field table between comma-text lines and rows, reads it from the
 * template's ".set" file or the category's built-in text, and saves it back. Loading sets
 * model.Name first, reads the lines, turns them into rows, lets AddMissingChequeRows append and
 * save the cheque rows, and only then calls Renumber. Saving writes the lines TemplateFieldLines
 * builds, which LoadTemplateFieldLines reads back in memory.
 */
#include "print/TemplateFieldTable.h"

#include "platform/CommaText.h"
#include "platform/Folders.h"
#include "platform/Messages.h"
#include "platform/TextFile.h"
#include "print/BuiltinFieldTables.h"
#include "print/TemplateFiles.h"

#include <QFileInfo>

namespace qm {

TTemplateFieldRow FieldRowFromLine(const QString& line) {
    TTemplateFieldRow row;
    const QStringList items = CommaTextSplit(line);
    // Columns past kFieldColumnCount are dropped, and a short line leaves its remaining columns
    // empty.
    for (int i = 0; i < kFieldColumnCount && i < items.size(); ++i) row[i] = items[i];
    return row;
}

QString FieldRowToLine(const TTemplateFieldRow& row) {
    // A line break (pasted into a cell) would end the row's line in the file and split the row:
    // it becomes a blank, as in the text tables.
    QStringList items;
    for (QString s : row.Items) {
        // CR LF is replaced first so that it becomes one blank rather than two.
        s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        s.replace(QLatin1Char('\r'), QLatin1Char(' '));
        s.replace(QLatin1Char('\n'), QLatin1Char(' '));
        items << s;
    }
    return CommaTextJoin(items);
}

namespace {

std::vector<TTemplateFieldRow> RowsFromLines(const QStringList& lines) {
    std::vector<TTemplateFieldRow> rows;
    rows.reserve(static_cast<size_t>(lines.size()));
    for (const QString& l : lines) rows.push_back(FieldRowFromLine(l));
    return rows;
}

QStringList BuiltinLines(int category) {
    const QString text = qm::BuiltinFieldTableText(category);
    // An empty text gives no rows, because split would otherwise yield one empty line and so one
    // blank row.
    if (text.isEmpty()) return {};
    return text.split(QStringLiteral("\r\n"));
}

QString EntrustRowLine(const char* name, int top, bool printed) {
    // The first arg call fills %1 and %2 and the second fills %3, so EntrustRowLine("回执金额", 550,
    // true) gives ",回执金额,打印,1700,550,400,0,10,黑体,是" with an empty first item.
    return QStringLiteral(",%1,%2,1700,%3,400,0,10,黑体,是")
        .arg(QString::fromUtf8(name), printed ? QStringLiteral("打印") : QStringLiteral("不打印"))
        .arg(top);
}

} // namespace

std::vector<TTemplateFieldRow> BuiltinFieldRows(int category) {
    // A temporary model is used only to run Renumber on the built-in rows.
    TemplateModel m;
    m.Rows = RowsFromLines(BuiltinLines(category));
    m.Renumber();
    return m.Rows;
}

bool LoadTemplateFieldTable(TemplateModel& model, const QString& name, QString* error) {
    model.Name = name;
    bool ok = true;
    QStringList lines;
    const QString path = TemplateSetPath(name);
    bool fromFile = false;
    // An unsafe name gives an empty path and, like a missing file, falls back to the built-in
    // table with ok still true.
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        QString err;
        if (ReadGbkLines(path, lines, &err)) {
            fromFile = true;
        } else {
            ok = false;
            if (error) *error = err;
        }
    }
    // This is also reached after a failed read, so the caller still gets rows to show alongside
    // the error.
    if (!fromFile) lines = BuiltinLines(model.Category);
    model.Rows = RowsFromLines(lines);
    // A table that could not be read is not rewritten from the built-in one behind the user's back.
    if (ok) AddMissingChequeRows(model);
    model.Renumber();
    return ok;
}

void LoadTemplateFieldLines(TemplateModel& model, const QStringList& lines) {
    model.Rows = RowsFromLines(lines);
    model.Renumber();
}

QStringList TemplateFieldLines(const TemplateModel& model) {
    QStringList lines;
    for (const TTemplateFieldRow& r : model.Rows) lines << FieldRowToLine(r);
    return lines;
}

bool SaveTemplateFieldTable(const TemplateModel& model, const QString& name, QString* error) {
    const QString path = TemplateSetPath(name);
    if (path.isEmpty()) {
        if (error) *error = QStringLiteral("模版名称不合适：") + name;
        return false;
    }
    qm::EnsurePrivateDir(TemplateDir());
    return WriteGbkLines(path, TemplateFieldLines(model), error);
}

bool AppendMissingFieldRows(TemplateModel& model, const QStringList& lines) {
    bool added = false;
    for (const QString& line : lines) {
        TTemplateFieldRow row = FieldRowFromLine(line);
        // A nonzero FindFieldRow result means the name is already present, so existing rows are
        // neither duplicated nor reordered.
        if (model.FindFieldRow(row.Name()) != 0) continue;
        // The new row is numbered one past the current count: with 12 rows it gets "13".
        row[fcIndex] = QString::number(model.RowCount() + 1);
        model.Rows.push_back(row);
        added = true;
    }
    return added;
}

QStringList ChequeLoadRowLines() { return {QStringLiteral(",存根收款人换行,打印,120,555,420,0,10,黑体,是")}; }

QStringList ChequeOptionRowLines() { return {QStringLiteral(",行号,不打印,1540,480,500,0,10,黑体,是")}; }

QStringList EntrustReceiptRowLines() {
    return {EntrustRowLine("回执委托人全称", 180, true), EntrustRowLine("回执委托人账号", 280, true),
            EntrustRowLine("回执收款人全称", 380, true), EntrustRowLine("回执收款人账号", 480, true),
            EntrustRowLine("回执金额", 550, true),       EntrustRowLine("回执金额大写", 600, false),
            EntrustRowLine("回执日期", 660, true),       EntrustRowLine("回执用途", 690, false)};
}

bool AddMissingChequeRows(TemplateModel& model) {
    if (model.Category != 0) return false;
    if (!AppendMissingFieldRows(model, ChequeLoadRowLines())) return false;
    QString err;
    // A failed save is reported, but the function still returns true because the rows were
    // appended in memory.
    if (!SaveTemplateFieldTable(model, model.Name, &err)) ShowError(QStringLiteral("票据模版保存失败！\n") + err);
    return true;
}

} // namespace qm
