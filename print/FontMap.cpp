#include "print/FontMap.h"

#include <QFontDatabase>
#include <QHash>

namespace qm {

namespace {

const QString kSans = QStringLiteral("Noto Sans CJK SC");
const QString kSerif = QStringLiteral("Noto Serif CJK SC");

const QHash<QString, QString>& Table() {
    // Gothic (黑体-like) faces map to the sans face; Song, Fangsong and Kai faces to the serif one,
    // the nearest installed match for their stroke style. Keys are compared case-insensitively.
    static const QHash<QString, QString> t = [] {
        QHash<QString, QString> h;
        for (const char* n : {"黑体", "simhei", "微软雅黑", "microsoft yahei", "华文细黑", "stxihei", "华文黑体",
                              "stheiti", "幼圆", "youyuan", "等线", "dengxian", "微软正黑体", "microsoft jhenghei"})
            h.insert(QString::fromUtf8(n), kSans);
        for (const char* n : {"宋体",        "simsun",       "新宋体",          "nsimsun", "仿宋",
                              "fangsong",    "仿宋_gb2312",  "fangsong_gb2312", "楷体",    "kaiti",
                              "楷体_gb2312", "kaiti_gb2312", "华文宋体",        "stsong",  "华文仿宋",
                              "stfangsong",  "华文楷体",     "stkaiti",         "隶书",    "lisu",
                              "pmingliu",    "新细明体",     "mingliu",         "细明体"})
            h.insert(QString::fromUtf8(n), kSerif);
        return h;
    }();
    return t;
}

} // namespace

QString SubstituteFontFamily(const QString& name) {
    const QString key = name.trimmed().toLower();
    const auto it = Table().constFind(key);
    return it == Table().constEnd() ? name : it.value();
}

bool FontFamilyInstalled(const QString& name) {
    const QString family = SubstituteFontFamily(name);
    return !family.isEmpty() && QFontDatabase::hasFamily(family);
}

} // namespace qm
