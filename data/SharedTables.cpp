/*
 * Maps the data window's kinds to the three shared tables' files beside the program and to their
 * lists in memory. It also refills an emptied table with its first contents and removes a data
 * file. IsSharedTable relies on dkKhdw, dkUsage and dkMoreInfo being the consecutive values 1 to
 * 3.
 */
#include "data/SharedTables.h"

#include "print/ShareU.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QStringList kUsageDefaults = {QStringLiteral("货款"), QStringLiteral("备用金")};
const QStringList kMoreInfoDefaults = {QStringLiteral("财务部"), QStringLiteral("采购部")};

QString TableFile(const QString& name) { return AppDir() + name + QStringLiteral(".txt"); }

} // namespace

namespace qm {

bool IsSharedTable(DataKind kind) { return kind >= dkKhdw && kind <= dkMoreInfo; }

QString SharedTableFile(DataKind kind) {
    switch (kind) {
    case dkKhdw: return TableFile(QStringLiteral("往来单位数据"));
    case dkUsage: return TableFile(QStringLiteral("用途数据"));
    case dkMoreInfo: return TableFile(QStringLiteral("附加信息数据"));
    default: return {};
    }
}

QString DataFileOf(DataKind kind, const QString& shownFile) {
    if (IsSharedTable(kind)) return SharedTableFile(kind);
    return kind == dkSummary ? QString() : shownFile;
}

QStringList& SharedTableLines(DataKind kind) {
    // Any kind other than dkKhdw or dkUsage, shared or not, gets MoreInfoList.
    return kind == dkKhdw ? KhdwList : kind == dkUsage ? UsageList : MoreInfoList;
}

void ResetSharedTable(DataKind kind, const QStringList& defaultKhdw) {
    // Kinds that are not shared tables are left unchanged.
    if (kind == dkKhdw) KhdwList = defaultKhdw;
    else if (kind == dkUsage) UsageList = kUsageDefaults;
    else if (kind == dkMoreInfo) MoreInfoList = kMoreInfoDefaults;
}

bool RemoveDataFile(const QString& file, QString* message) {
    // An empty name, such as the summary's from DataFileOf, or a file that is absent counts as
    // success; false comes only from a failed remove.
    if (file.isEmpty() || !QFileInfo::exists(file) || QFile::remove(file)) return true;
    if (message) *message = QStringLiteral("文件无法删除：") + file;
    return false;
}

} // namespace qm
