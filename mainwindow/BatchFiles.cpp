/*
 * Turns forms into batch-file rows and back, and reads, appends, rewrites and prunes the files
 * that hold them. A cheque or deposit-slip form becomes a field list (ChkTskFields, JzdTskFields),
 * which TskLine quotes and joins and AppendTskLine adds to the template's file. A run reads the
 * file with LoadTskRows, which splits each line with TskFields, and the Load functions put a row
 * back into the form values. LoadTskRows passes the raw lines it read to RememberTableRead, and
 * SaveTskRows's RawLineFinder draws on them when the rows are written back. After a run,
 * RemovePrintedTskRows keeps the rows that were not printed and deletes the file once none is
 * left.
 */
#include "mainwindow/BatchFiles.h"

#include "data/RecordViews.h"
#include "data/TextTable.h"
#include "mainwindow/PageBuilders.h"
#include "mainwindow/PrintRecords.h"
#include "platform/CommaText.h"
#include "platform/Folders.h"
#include "platform/Gbk.h"
#include "platform/TableFile.h"
#include "platform/TextFile.h"
#include "print/ShareU.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace qm {

namespace {

// Each header lists "序号" and then the stored columns in file order, so TskColumnCount can count
// its commas. The cheque header has 9 items and 8 commas, and ChkTskFields writes 8 fields.
QString Header(TskLayout layout) {
    switch (layout) {
    case TskLayout::Chk:
        return QStringLiteral("序号,出票日期,收款人名称,收款人账号,收款人银行,金额,用途,密码,附加信息");
    case TskLayout::JzdCpr:
        return QStringLiteral("序号,收款人名称,收款人账号,收款人银行,金额,票据种类,票据张数,用途,附加信息,密码");
    case TskLayout::JzdChpr:
        return QStringLiteral("序号,付款人名称,付款人账号,付款人银行,金额,票据种类,票据张数,用途,附加信息,密码");
    case TskLayout::Dh:
        return QStringLiteral("序号,收款人名称,收款人账号,省,市县,区,收款人银行,金额,密码,用途,附加信息,汇款方式");
    case TskLayout::Wts:
        return QStringLiteral(
            "序号,收款人名称,收款人账号,省,市县,区,收款人银行,金额,密码,加急汇款签字,用途,附加信息,票据类型,汇款方式");
    case TskLayout::Letter: return QStringLiteral("序号,邮编,省,市县,区,地址,单位名称,部门,收信人,称谓,收件语");
    case TskLayout::Ems:
        return QStringLiteral(
            "序号,收件人,目的地,省,市县,区,通信地址,单位名称,电话,收件人手机,邮编,寄件人签名,经办人签名,物品,留言,"
            "体积长,体积宽,体积高,体积重量,数量,重量,资费,运费,加急费,保价费,费用总计,业务标记1,业务标记2,业务标记3");
    case TskLayout::SST:
        return QStringLiteral(
            "序号,收款人全称,收款人账号,收款行名称,金额,用途,密码,附加信息,业务类型,存根收款人,存根用途");
    }
    // Reached only for a value outside the enum; the empty header then gives 0 columns.
    return {};
}

// An out-of-range index, negative included, gives an empty text, so a short row read back without
// padding loads as empty fields.
QString At(const QStringList& f, int i) { return i >= 0 && i < f.size() ? f[i] : QString(); }

// A unit index of -1 (no unit found) or one past KhdwList's end gives an empty item instead of
// reading outside the list.
QString KhdwItem(int line, int item) {
    return line >= 0 && line < KhdwList.size() ? GetCommaItem(KhdwList.at(line), item) : QString();
}

} // namespace

QString TskHeader(TskLayout layout) { return Header(layout); }

// Counting commas rather than items leaves out the leading "序号": a deposit-slip header has 10
// items and gives 9, the number of fields JzdTskFields writes.
int TskColumnCount(TskLayout layout) { return static_cast<int>(Header(layout).count(QLatin1Char(','))); }

TskLayout JzdTskLayout(TemplateType jzdType) {
    // Only the receipt slip takes the payer columns; every other template type takes the payee
    // layout.
    return jzdType == TemplateType::ReceiptSlip ? TskLayout::JzdChpr : TskLayout::JzdCpr;
}

QString TskFileName(const QString& templateName) { return qm::TskFilePath(templateName); }

QString TskLine(const QStringList& fields) {
    QStringList q;
    q.reserve(fields.size());
    for (const QString& f : fields) q.append(QuoteField(f));
    return q.join(QLatin1Char(','));
}

// With the default Columns of 0 nothing is padded, so a row can be shorter than its layout, and
// readers go through At.
QStringList TskFields(const QString& line, int columns) {
    QStringList f = qm::CommaTextSplit(line);
    while (f.size() < columns) f.append(QString());
    return f;
}

// The folder is ensured before the append, and a failure of either step reports the same message
// with the reason from why. *rowNumber is the file's line count after the append, which is the new
// row's number when nothing else was appended in between. It is 0 when the file can't be peeked,
// and TskSavedText then shows no number.
bool AppendTskLine(const QString& templateName, const QString& line, QString* error, int* rowNumber) {
    const QString path = TskFileName(templateName);
    if (path.isEmpty()) {
        if (error) *error = QStringLiteral("模版名称“%1”不能用作批打数据文件名").arg(templateName);
        return false;
    }
    QString why;
    if (!qm::EnsurePrivateDir(AppDir() + QStringLiteral("批打数据"), &why) ||
        !qm::AppendGbkLineAtomic(path, line, &why)) {
        if (error) *error = QStringLiteral("无法保存批打数据文件 %1：%2").arg(path, why);
        return false;
    }
    if (rowNumber) {
        QStringList lines;
        *rowNumber = qm::PeekTextTableLines(path, lines) ? static_cast<int>(lines.size()) : 0;
    }
    return true;
}

QString TskSavedText(int rowNumber) {
    return rowNumber > 0 ? QStringLiteral("已保存到批打数据：第%1行").arg(rowNumber)
                         : QStringLiteral("已保存到批打数据");
}

QString BatchProgressText(int value, int count) {
    return QStringLiteral("批量打印：第%1张，共%2张").arg(value).arg(count);
}

QList<QStringList> TskRowsFromBytes(const QByteArray& bytes) {
    const QStringList lines = qm::SplitGbkLines(bytes);
    QList<QStringList> rows;
    rows.reserve(lines.size());
    for (const QString& line : lines) rows.append(TskFields(line));
    return rows;
}

QByteArray TskRowsBytes(const QList<QStringList>& rows) {
    QStringList lines;
    lines.reserve(rows.size());
    for (const QStringList& r : rows) lines.append(TskLine(r));
    return qm::GbkLinesBytes(lines);
}

// Rows is emptied first, so a failed read leaves no stale rows. The raw lines are remembered under
// the path and bytes for a later SaveTskRows of the same file.
bool LoadTskRows(const QString& path, QList<QStringList>& rows, QString* error) {
    rows.clear();
    QByteArray bytes;
    QString why;
    if (!qm::ReadTextTableBytes(path, bytes, &why)) {
        if (error) *error = QStringLiteral("无法读取批打数据文件 %1：%2").arg(path, why);
        return false;
    }
    qm::RawLines raw;
    const QStringList lines = qm::SplitGbkLines(bytes, &raw);
    rows.reserve(lines.size());
    for (const QString& line : lines) rows.append(TskFields(line));
    qm::RememberTableRead(path, bytes, std::move(raw));
    return true;
}

bool SaveTskRows(const QString& path, const QList<QStringList>& rows, QString* error) {
    QString folderWhy;
    if (!qm::EnsurePrivateDir(QFileInfo(path).absolutePath(), &folderWhy)) { // tightened on the next write
        if (error) *error = QStringLiteral("无法保存批打数据文件 %1：%2").arg(path, folderWhy);
        return false;
    }
    QStringList lines;
    lines.reserve(rows.size());
    for (const QStringList& r : rows) lines.append(TskLine(r));
    // A row read from the file and not changed goes back as it was read.
    qm::RawLineFinder finder(path, [](const QString& line) { return TskLine(TskFields(line)); });
    QString why;
    if (!qm::SaveTableBytes(path, qm::TableLinesBytes(lines, finder), finder.Taken(), nullptr, &why)) {
        if (error) *error = QStringLiteral("无法保存批打数据文件 %1：%2").arg(path, why);
        return false;
    }
    return true;
}

// Printed holds row numbers as text and is compared with QString::number(i + 1). For three rows
// and printed {"2", "9"}, rows 1 and 3 are left; "9" matches nothing, and a duplicate number
// changes nothing. A number written differently, such as "02", matches no row.
QList<QStringList> TskRowsNotPrinted(const QList<QStringList>& rows, const QStringList& printed) {
    const QSet<QString> done(printed.begin(), printed.end());
    QList<QStringList> left;
    for (int i = 0; i < rows.size(); ++i)
        if (!done.contains(QString::number(i + 1))) left.append(rows[i]);
    return left;
}

bool RemovePrintedTskRows(const QString& path, const QList<QStringList>& rows, const QStringList& printed,
                          QString* error) {
    const QList<QStringList> left = TskRowsNotPrinted(rows, printed);
    // Nothing to remove: returns without touching the file.
    if (left.size() == rows.size()) return true;
    if (left.isEmpty()) {
        // Rows another copy of the program added meanwhile stay in the file.
        if (!SaveTskRows(path, left, error)) return false;
        // Looked at and removed under the file's lock: a row another copy appends after the save
        // is not removed with the file.
        const qm::TableWriteLock lock(path);
        if (!lock.Ok(error)) return false;
        // A file that is not empty under the lock holds rows appended after the save, so it stays.
        if (QFileInfo(path).size() > 0) return true;
        // A file that is already gone counts as removed.
        if (QFile::exists(path) && !QFile::remove(path)) {
            if (error) *error = QStringLiteral("无法删除批打数据文件 %1").arg(path);
            return false;
        }
        return true;
    }
    return SaveTskRows(path, left, error);
}

// A payee known only by name (index -1) is looked up by full name in column 0 of KhdwList. The
// account and bank come from items 2 and 3 of that unit's line, so a payee that is not in the list
// gives both empty.
QStringList ChkTskFields(const ChkValues& v) {
    int index = v.PayeeIndex;
    if (index < 0) index = qm::FindLineByItem(KhdwList, 0, v.Payee);
    return {v.Date, v.Payee, KhdwItem(index, 2), KhdwItem(index, 3), v.Amount, v.Usage, v.Password, v.MoreInfo};
}

void LoadChkTskFields(const QStringList& f, ChkValues& v) {
    v.Date = At(f, 0);
    v.Payee = At(f, 1);
    v.PayeeIndex = qm::FindLineByItem(KhdwList, 0, v.Payee);
    // StubPayee is set only for a known unit; otherwise it keeps whatever v already held.
    if (v.PayeeIndex >= 0) v.StubPayee = KhdwItem(v.PayeeIndex, 1).trimmed();
    v.PayeeAccount = At(f, 2);
    v.PayeeBank = At(f, 3);
    v.Amount = FormatAmountKeepingExtraDecimals(At(f, 4));
    v.Usage = At(f, 5);
    v.Password = At(f, 6);
    v.MoreInfo = At(f, 7);
}

QStringList JzdTskFields(const JzdValues& v) {
    const bool left = JzdTskLayout(v.JzdType) == TskLayout::JzdChpr;
    return {left ? v.LeftName : v.RightName,
            left ? v.LeftAccount : v.RightAccount,
            left ? v.LeftBank : v.RightBank,
            v.Amount,
            v.BillKind,
            v.BillCount,
            v.Usage,
            v.MoreInfo,
            v.Password};
}

void LoadJzdTskFields(const QStringList& f, JzdValues& v) {
    if (JzdTskLayout(v.JzdType) == TskLayout::JzdChpr) {
        v.LeftName = At(f, 0);
        v.LeftAccount = At(f, 1);
        v.LeftBank = At(f, 2);
        // The party's unit indexes are reset to -1, so the row's party is not tied to a unit-list
        // entry left over from before.
        v.LeftIndex = -1;
    } else {
        v.RightName = At(f, 0);
        v.RightAccount = At(f, 1);
        v.RightBank = At(f, 2);
        v.RightIndex = v.RightAccountIndex = -1;
    }
    // Amount is column 3 in both layouts, after the three party columns.
    v.Amount = FormatAmountKeepingExtraDecimals(At(f, 3));
    v.BillKind = At(f, 4);
    v.BillCount = At(f, 5);
    v.Usage = At(f, 6);
    v.MoreInfo = At(f, 7);
    v.Password = At(f, 8);
}

} // namespace qm
