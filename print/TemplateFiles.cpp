#include "print/TemplateFiles.h"

#include <QFile>

#include <climits>
#include <cstring>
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
    for (const char* e : exts)
        if (name.size() > qsizetype(std::strlen(e)) && name.endsWith(QLatin1String(e), Qt::CaseInsensitive))
            return true;
    return false;
}

bool TemplateNameLengthFits(const QString& name) {
    long max = ::pathconf(QFile::encodeName(TemplateDir()).constData(), _PC_NAME_MAX);
    if (max <= 0) max = NAME_MAX;
    return QFile::encodeName(name).size() + kLongestTemplateNameTail <= max;
}

QString TemplateFilePath(const QString& name, const QString& ext) {
    if (!IsSafeFileStem(name)) return QString();
    return TemplateDir() + name + ext;
}

int CategoryTypeCode(int category) {
    static const int codes[] = {0, -1, -2, 2, 4, 5, 6, 7, 8};
    if (category < 0 || category > 8) return -3;
    return codes[category];
}

int CategoryOfTypeCode(int typeCode) {
    switch (typeCode) {
    case 0:
    case 1: return 0;
    case -1: return 1;
    case -2: return 2;
    case 2:
    case 3: return 3;
    case 4: return 4;
    case 5: return 5;
    case 6: return 6;
    case 7: return 7;
    case 8: return 8;
    default: return -1;
    }
}

QString ChangeFileExt(const QString& path, const QString& ext) {
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot > slash) return path.left(dot) + ext;
    return path + ext;
}

} // namespace qm
