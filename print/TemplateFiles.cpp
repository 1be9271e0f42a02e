/*
 * Builds every path into the template folder and to the main settings file, and checks that
 * template and picture names stay inside that folder and fit the file system's name limit. It also
 * maps stored type codes to categories and to the radio items of the cheque and slip pages.
 * TemplateFilePath applies IsSafeFileStem before joining, so an unsafe name yields an empty path
 * that callers refuse.
 */
#include "print/TemplateFiles.h"

#include <QFile>

#include <climits>
#include <cstring>
#include <iterator>
#include <unistd.h>

#include "platform/Folders.h"
#include "platform/TextFile.h"
#include "print/ShareU.h"

namespace qm {

QString TemplateDir() {
    const QString dir = AppDir() + QStringLiteral("票据模版/");
    // A template's printer, paper and positions decide where the clerk's forms go and what is on
    // them: only the clerk's own folder and files are used, as for the records.
    qm::RequireOwnFolder(dir);
    return dir;
}

QString MainSettingsPath() {
    const QString path = AppDir() + QStringLiteral("Tessarin.ini");
    // It holds the login digest: written owner-only, whoever writes it first.
    qm::MarkOwnerOnlyFile(path);
    return path;
}

bool IsSafeFileStem(const QString& name) {
    // Any ".." is refused, even inside a name such as "a..b"; an empty name passes because the
    // loop never runs.
    if (name.contains(QLatin1String(".."))) return false;
    for (QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
        if (InvalidNameChars.contains(c)) return false;
    }
    return true;
}

bool IsPictureFileName(const QString& name) {
    if (name.isEmpty() || !IsSafeFileStem(name)) return false;
    static const char* const exts[] = {".jpg", ".jpeg", ".bmp", ".png"};
    // The name must be longer than the extension, so ".png" alone is refused while "a.png" passes;
    // letter case is ignored.
    for (const char* e : exts)
        if (name.size() > qsizetype(std::strlen(e)) && name.endsWith(QLatin1String(e), Qt::CaseInsensitive))
            return true;
    return false;
}

bool TemplateNameLengthFits(const QString& name) {
    long max = ::pathconf(QFile::encodeName(TemplateDir()).constData(), _PC_NAME_MAX);
    // pathconf gives -1 on error or when there is no limit, and NAME_MAX is used then.
    if (max <= 0) max = NAME_MAX;
    // Lengths are compared in bytes of the local file-name encoding, so each Han character may
    // count as several bytes.
    return QFile::encodeName(name).size() + kLongestTemplateNameTail <= max;
}

QString TemplateFilePath(const QString& name, const QString& ext) {
    if (!IsSafeFileStem(name)) return QString();
    return TemplateDir() + name + ext;
}

// Any item other than 1, including -1 for no selection, gives the transfer type.
TemplateType ChequeTypeOfItem(int item) { return item == 1 ? TemplateType::CashCheque : TemplateType::TransferCheque; }

TemplateType SlipTypeOfItem(int item) { return item == 1 ? TemplateType::ReceiptSlip : TemplateType::PaymentSlip; }

int ChequeItemOfType(TemplateType type) {
    if (type == TemplateType::TransferCheque) return 0;
    return type == TemplateType::CashCheque ? 1 : -1;
}

int SlipItemOfType(TemplateType type) {
    if (type == TemplateType::PaymentSlip) return 0;
    return type == TemplateType::ReceiptSlip ? 1 : -1;
}

TemplateType CategoryTypeCode(int category) {
    // The array is indexed by BillCategory: category 0 gives TransferCheque and 3 gives
    // PaymentSlip. The cash cheque and the receipt slip are chosen by radio item instead.
    static const TemplateType types[] = {
        TemplateType::TransferCheque,
        TemplateType::CashEndorsement,
        TemplateType::TransferEndorsement,
        TemplateType::PaymentSlip,
        TemplateType::Wire,
        TemplateType::Entrustment,
        TemplateType::Envelope,
        TemplateType::Waybill,
        TemplateType::RealTime,
    };
    if (category < 0 || category >= static_cast<int>(std::size(types))) return TemplateType::Missing;
    return types[category];
}

int CategoryOfTypeCode(TemplateType type) {
    switch (type) {
    case TemplateType::TransferCheque:
    case TemplateType::CashCheque: return bcChk;
    case TemplateType::CashEndorsement: return bcXjBs;
    case TemplateType::TransferEndorsement: return bcZzBs;
    case TemplateType::PaymentSlip:
    case TemplateType::ReceiptSlip: return bcJzd;
    case TemplateType::Wire: return bcDh;
    case TemplateType::Entrustment: return bcWts;
    case TemplateType::Envelope: return bcLetter;
    case TemplateType::Waybill: return bcEms;
    case TemplateType::RealTime: return bcSST;
    case TemplateType::Missing: break;
    }
    // A code read from a file that matches no enumerator falls through the switch to -1.
    return -1;
}

QString ChangeFileExt(const QString& path, const QString& ext) {
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    // The dot must lie after the last slash, so "/a.b/c" gets Ext appended, while "/x/y.lnk" with
    // ".desktop" becomes "/x/y.desktop".
    if (dot > slash) return path.left(dot) + ext;
    return path + ext;
}

} // namespace qm
