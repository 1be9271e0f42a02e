#pragma once
// Where a template's files live, and the one guard that keeps template and picture names inside
// the template folder. Every path to a template file is built here.
#include <QString>

namespace qm {

// AppDir() + "票据模版/".
QString TemplateDir();

// The characters a template name may not hold: \ / : * ? < > |
inline const QString InvalidNameChars = QStringLiteral("\\/:*?<>|");

// True when Name can stand for a file inside the template folder: no path separator, no "..",
// none of InvalidNameChars, no control character (U+0000..U+001F). Empty is allowed here (a list
// with a larger count than keys yields empty names); the name rules of new/rename are stricter.
bool IsSafeFileStem(const QString& name);

// A background picture's name: a safe file name with an image extension (.jpg, .jpeg, .bmp, .png),
// never a template's ".set"/".ini" or any other file of the folder.
bool IsPictureFileName(const QString& name);

// The longest tail a template name gets in a file name: a record file's year and ".txt" (8), plus
// the temporary name of an atomic save (7).
inline constexpr int kLongestTemplateNameTail = 15;
// True when every file named after the template fits the file system's name length limit.
bool TemplateNameLengthFits(const QString& name);

// TemplateDir() + Name + Ext (Ext with its dot, e.g. ".set"); empty when Name is not safe.
QString TemplateFilePath(const QString& name, const QString& ext);
inline QString TemplateSetPath(const QString& name) { return TemplateFilePath(name, QStringLiteral(".set")); }
inline QString TemplateIniPath(const QString& name) { return TemplateFilePath(name, QStringLiteral(".ini")); }

// The main settings file AppDir() + "Tessarin.ini".
QString MainSettingsPath();

// The type code a category writes for its templates (支票类 0, 现金支票背书 -1, 转账支票背书 -2,
// 进账单类 2, 普通电汇类 4, 业务委托书类 5, 信封类 6, 快递单类 7, 实时通类 8); -3 for an unknown index.
int CategoryTypeCode(int category);
// The category a type code belongs to (0 and 1 -> 支票类, 2 and 3 -> 进账单类 ...); -1 for none.
int CategoryOfTypeCode(int typeCode);

// The path with its extension (from the last "." of its file name on) replaced by Ext; Ext is
// appended when the file name has no extension.
QString ChangeFileExt(const QString& path, const QString& ext);

} // namespace qm
