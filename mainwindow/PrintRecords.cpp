#include "mainwindow/PrintRecords.h"

#include "data/RecordViews.h"
#include "platform/CommaText.h"
#include "platform/Folders.h"
#include "platform/Gbk.h"
#include "platform/TableFile.h"
#include "platform/TextFile.h"
#include "print/CounterpartIndex.h"
#include "print/ShareU.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString Q(const QString& s) { return QuoteField(s); }

QString Join(const QStringList& fields) { return fields.join(QLatin1Char(',')); }

// A list line as the combos show it: surrounding quotes removed, doubled quotes single.
QString Dequote(const QString& line) {
    if (!line.startsWith(QLatin1Char('"'))) return line;
    const QStringList items = qm::CommaTextSplit(line);
    return items.isEmpty() ? QString() : items.first();
}

bool MergeListText(QStringList& list, const QString& file, const QString& text, bool* added, QString* error) {
    if (added) *added = false;
    if (text.trimmed().isEmpty()) return true;
    for (const QString& line : list)
        if (Dequote(line) == text) return true;
    list.append(QuoteField(text));
    QString why;
    QStringList appended; // by another copy of the program meanwhile
    if (!qm::WriteGbkLines(file, list, &why, &appended)) {
        list.removeLast();
        if (error) *error = QStringLiteral("无法保存文件 %1：%2").arg(file, why);
        return false;
    }
    list += appended;
    if (added) *added = true;
    return true;
}

} // namespace

// ---- record lines --------------------------------------------------------------------------

QString RecordDateText(const QDateTime& now) { return now.date().toString(QStringLiteral("yyyy-MM-dd")); }
QString RecordTimeText(const QDateTime& now) { return now.time().toString(QStringLiteral("hh:mm:ss")); }

QString JoinAddress(const QString& a, const QString& b, const QString& c, const QString& d) {
    return QStringList{a, b, c, d}.join(QLatin1Char('|'));
}

QString RecordCurrencyName(const QString& templateCurrency) {
    return templateCurrency.isEmpty() ? QStringLiteral("人民币") : templateCurrency;
}

QString BillRecordLine(const BillRecord& r, const QDateTime& now) {
    QStringList fields{Q(RecordDateText(now)),
                       Q(RecordTimeText(now)),
                       Q(r.BillDate),
                       Q(r.BillName),
                       r.BillTypeTyped ? Q(r.BillType) : r.BillType,
                       r.Category,
                       QString(),
                       Q(r.BillNo),
                       Q(r.Amount),
                       Q(RecordCurrencyName(r.Currency)),
                       Q(r.Usage),
                       Q(r.PayerName),
                       Q(r.PayerAccount),
                       Q(r.PayerBank),
                       Q(r.PayeeName),
                       Q(r.PayeeAccount),
                       Q(r.PayeeBank),
                       QString(),
                       Q(r.MoreInfo),
                       Q(r.Password)};
    for (const QString& extra : r.Extra) fields << Q(extra);
    return Join(fields);
}

QString LetterRecordLine(const LetterRecord& r, const QDateTime& now) {
    return Join({Q(RecordDateText(now)), Q(RecordTimeText(now)), QString(), Q(r.LetterName), Q(r.Recipient),
                 Q(r.RecipientUnit), Q(JoinAddress(r.Province, r.City, r.District, r.Address)), Q(r.Postcode),
                 Q(r.SenderUnit), QString()});
}

QString EmsRecordLine(const EmsRecord& r, const QDateTime& now) {
    // The volume is typed text too: quoted, unlike the bare field of the old files. Only the parts
    // typed are recorded ("30X20", "30=1.2"; a bare "XX=" reads like damage in the record view): the
    // sizes keep their places up to the last one typed, the volume weight follows "=" when typed.
    QStringList sizes = {r.Length, r.Width, r.Height};
    while (!sizes.isEmpty() && sizes.last().isEmpty()) sizes.removeLast();
    QString volume = sizes.join(QLatin1Char('X'));
    if (!r.VolumeWeight.isEmpty()) volume += QLatin1Char('=') + r.VolumeWeight;
    return Join({Q(RecordDateText(now)),
                 Q(RecordTimeText(now)),
                 Q(r.SendDate.isValid() ? r.SendDate.toString(QStringLiteral("yyyy-MM-dd")) : QString()),
                 Q(r.LetterName),
                 Q(r.LetterNo),
                 QString(),
                 Q(r.Recipient),
                 Q(r.RecipientUnit),
                 Q(JoinAddress(r.Province, r.City, r.District, r.Address)),
                 Q(r.Phone),
                 Q(r.Mobile),
                 Q(r.Postcode),
                 Q(r.Handler),
                 Q(r.Goods),
                 Q(r.Message),
                 Q(volume),
                 Q(r.Count),
                 Q(r.Weight),
                 Q(r.Postage),
                 Q(r.Freight),
                 Q(r.UrgentFee),
                 Q(r.InsuranceFee),
                 Q(r.TotalFee),
                 Q(r.Mark1),
                 Q(r.Mark2),
                 Q(r.Mark3),
                 Q(r.SenderUnit),
                 QString()});
}

// ---- record files --------------------------------------------------------------------------

QString PrintRecordFileName(const QString& templateName, int year) { return qm::RecordFilePath(templateName, year); }

namespace {

// The folder of the records: owner-only, as the records hold payment passwords.
bool RecordFolderReady(const QString& templateName, const QDate& today, QString& path, QString* error) {
    path = PrintRecordFileName(templateName, today.year());
    if (path.isEmpty()) {
        if (error) *error = QStringLiteral("模版名称“%1”不能用作打印记录文件名").arg(templateName);
        return false;
    }
    // Another user's folder at the name is never used: the records would be theirs to read.
    QString why;
    if (!qm::EnsurePrivateDir(AppDir() + QStringLiteral("打印记录"), &why)) {
        if (error) *error = QStringLiteral("无法写入打印记录文件 %1：%2").arg(path, why);
        return false;
    }
    return true;
}

} // namespace

bool CanAppendPrintRecord(const QString& templateName, QString* error, const QDate& today) {
    QString path;
    if (!RecordFolderReady(templateName, today, path, error)) return false;
    // Held while a check's empty file exists: another copy's record appended meanwhile would go
    // with the file the check removes.
    const qm::TableWriteLock lock(path);
    QString lockWhy;
    if (!lock.Ok(&lockWhy)) {
        if (error) *error = QStringLiteral("无法写入打印记录文件 %1：%2").arg(path, lockWhy);
        return false;
    }
    const bool existed = QFileInfo::exists(path);
    const QByteArray name = QFile::encodeName(path);
    // Never through a link at the name (a dangling one would make its target).
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const QString why =
            errno == ELOOP ? QStringLiteral("它是指向别处的链接，为安全起见没有写入") : qm::SystemErrorText(errno);
        if (error) *error = QStringLiteral("无法写入打印记录文件 %1：%2").arg(path, why);
        return false;
    }
    // Another user's file at the record's name would give that user the records to read.
    struct stat st {};
    const bool foreign = ::fstat(fd, &st) == 0 && !qm::IsOwnUid(st.st_uid);
    ::close(fd);
    if (!existed) ::unlink(name.constData()); // a check leaves no empty record file behind
    if (foreign) {
        if (error)
            *error = QStringLiteral("无法写入打印记录文件 %1：%2").arg(path, qm::ForeignFileText(path, st.st_uid));
        return false;
    }
    return true;
}

bool AppendPrintRecord(const QString& templateName, const QString& line, QString* error, const QDate& today) {
    if (line.isEmpty()) return true;
    QString path;
    if (!RecordFolderReady(templateName, today, path, error)) return false;
    // Synced: the record of a cheque already on paper must survive a power cut.
    QString why;
    if (!qm::AppendFileSynced(path, qm::ToGbk(line + kCrLf), &why)) {
        if (error) *error = QStringLiteral("无法写入打印记录文件 %1：%2").arg(path, why);
        return false;
    }
    return true;
}

QString NextBillNumber(const QString& number) {
    bool ok = true;
    const QString next = IncTrailingNumber(number, 1, &ok);
    return ok ? next : number;
}

// ---- merging -------------------------------------------------------------------------------

namespace qm {

QString KhdwFileName() { return AppDir() + QStringLiteral("往来单位数据.txt"); }
QString UsageFileName() { return AppDir() + QStringLiteral("用途数据.txt"); }
QString MoreInfoFileName() { return AppDir() + QStringLiteral("附加信息数据.txt"); }

bool AppendGbkLineAtomic(const QString& path, const QString& line, QString* error) {
    // A last line without its line end gets one first, so that the new line never runs on from it.
    // Plain calls: a batch appends a new payee per form.
    return AppendLineSynced(path, ToGbk(line + kCrLf), error);
}

int FindLineByItem(const QStringList& lines, int item, const QString& value) {
    if (&lines == &KhdwList) return FindKhdwLine(item, value); // indexed: a batch must not scan the table per form
    for (int i = 0; i < lines.size(); ++i)
        if (GetCommaItem(lines[i], item) == value) return i;
    return -1;
}

} // namespace qm

QString PartyLineForCode(int code, const PartyValues& p) {
    QStringList f;
    switch (code) {
    case 1:
        f = {p.Name, p.ShortName};
        for (int i = 0; i < 7; ++i) f.append(QString());
        break;
    case 2:
    case 3: f = {p.Name, QString(), p.Account, p.Bank, QString(), QString(), QString()}; break;
    case 4:
    case 6: f = {p.Name, QString(), p.Account, p.Bank, QString(), QString(), p.Province, p.City, p.District}; break;
    case 5:
    case 7: f = {p.Name, QString(), p.Account, p.Bank, p.BankNumber, QString(), p.Province, p.City, p.District}; break;
    case 8:
        f = {p.Name,     QString(), QString(),  QString(), QString(), p.Postcode,
             p.Province, p.City,    p.District, p.Address, p.Contact};
        break;
    case 9:
        f = {p.Name, QString(),  QString(), QString(), QString(), p.Postcode, p.Province,
             p.City, p.District, p.Address, p.Contact, p.Phone,   QString(),  p.Mobile};
        break;
    case 10: f = {p.Name, p.ShortName, p.Account, p.Bank, QString(), QString(), QString()}; break;
    default: return {};
    }
    for (QString& s : f) s = QuoteField(s);
    return Join(f);
}

bool SaveKhdwLine(const QString& line, bool append, int index, QString* error) {
    if (line.isEmpty()) return true;
    const QString path = qm::KhdwFileName();
    if (append) {
        // A missing file is written whole: appending alone would leave only the new line, and the
        // built-in units the program shows would be gone after a restart.
        QString why;
        QStringList appended;
        const bool ok = QFileInfo::exists(path)
                            ? qm::AppendGbkLineAtomic(path, line, &why)
                            : qm::WriteGbkLines(path, KhdwList + QStringList{line}, &why, &appended);
        if (!ok) {
            if (error) *error = QStringLiteral("无法保存往来单位数据文件 %1：%2").arg(path, why);
            return false;
        }
        qm::AppendKhdwLine(line);
        for (const QString& other : std::as_const(appended)) qm::AppendKhdwLine(other);
        return true;
    }
    if (index < 0 || index >= KhdwList.size()) return false;
    QStringList changed = KhdwList;
    changed[index] = line;
    QString why;
    QStringList appended; // by another copy of the program since the table was read
    if (!qm::WriteGbkLines(path, changed, &why, &appended)) {
        if (error) *error = QStringLiteral("无法保存往来单位数据文件 %1：%2").arg(path, why);
        return false;
    }
    KhdwList = changed + appended;
    return true;
}

MergeResult MergePrintedParties(int code, const PartyValues& p) {
    MergeResult result;
    if (code < 1 || code > 10 || p.Name.trimmed().isEmpty()) return result;
    const int nameIndex = qm::FindLineByItem(KhdwList, 0, p.Name);
    bool isNew = nameIndex < 0;
    const bool accountNew = !p.Account.isEmpty() && qm::FindLineByItem(KhdwList, 2, p.Account) < 0;
    if (code != 1 && code != 8 && code != 9) isNew = isNew || accountNew;
    if (!isNew) return result;
    result.Line = PartyLineForCode(code, p);

    // The right party of a deposit slip known by name without an account is completed, not added.
    if (code == 3 && nameIndex >= 0 && accountNew && GetCommaItem(KhdwList.at(nameIndex), 2).isEmpty()) {
        if (SaveKhdwLine(result.Line, false, nameIndex, &result.Error)) {
            result.Replaced = true;
            result.Index = nameIndex;
        }
        return result;
    }
    if (SaveKhdwLine(result.Line, true, -1, &result.Error)) {
        result.Added = true;
        result.Index = KhdwList.size() - 1;
    }
    return result;
}

bool MergeUsage(const QString& text, bool* added, QString* error) {
    return MergeListText(UsageList, qm::UsageFileName(), text, added, error);
}

bool MergeMoreInfo(const QString& text, bool* added, QString* error) {
    return MergeListText(MoreInfoList, qm::MoreInfoFileName(), text, added, error);
}
