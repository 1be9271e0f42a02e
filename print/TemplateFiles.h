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

// A template's type code, "模版类型" of section "选项设置" in its settings file; the numbers are
// the stored values. A file may hold another number, which matches none of these.
enum class TemplateType : int {
    Missing = -3, // no settings file, or no key
    TransferEndorsement = -2,
    CashEndorsement = -1,
    TransferCheque = 0,
    CashCheque = 1,
    PaymentSlip = 2,
    ReceiptSlip = 3,
    Wire = 4,
    Entrustment = 5,
    Envelope = 6,
    Waybill = 7,
    RealTime = 8,
};
inline int StoredCode(TemplateType type) { return static_cast<int>(type); }
inline TemplateType TemplateTypeOfCode(int code) { return static_cast<TemplateType>(code); }

// The cheque and deposit-slip pages choose between their two types by a radio group's item:
// item 1 the cash cheque or receipt slip, any other the transfer cheque or payment slip.
TemplateType ChequeTypeOfItem(int item);
TemplateType SlipTypeOfItem(int item);
// The radio item of a type on those pages (0 transfer cheque or payment slip, 1 cash cheque or
// receipt slip); -1 for a type of another page.
int ChequeItemOfType(TemplateType type);
int SlipItemOfType(TemplateType type);

// The type code a category writes for its templates (支票类 transfer cheque, 现金支票背书 and
// 转账支票背书 their endorsements, 进账单类 payment slip, then one each); Missing for an unknown index.
TemplateType CategoryTypeCode(int category);
// The category a type code belongs to (both cheques -> 支票类, both slips -> 进账单类 ...); -1 for none.
int CategoryOfTypeCode(TemplateType type);

// The path with its extension (from the last "." of its file name on) replaced by Ext; Ext is
// appended when the file name has no extension.
QString ChangeFileExt(const QString& path, const QString& ext);

} // namespace qm
