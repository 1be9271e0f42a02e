/*
 * Reads and writes the "打印设置" section of a template's settings file, and loads or saves a whole
 * template by pairing its field table with those settings. ReadTemplatePrintSettings and
 * WriteTemplatePrintSettings work on an IniFile that is already open. LoadTemplatePrintSettings
 * and SaveTemplateIni get the file's path from the name through TemplateIniPath, which returns
 * empty for a name it cannot use. LoadTemplate reads the field table first and the settings
 * second, then may replace the feed direction. SaveTemplate writes the field table before the
 * settings and stops at the first failure.
 */
#include "print/TemplateSettings.h"

#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "print/PaperFit.h"
#include "print/ShareU.h"
#include "print/TemplateFieldTable.h"
#include "print/TemplateFiles.h"

#include <QFileInfo>

namespace qm {

namespace {
const QString kOffsetX = QStringLiteral("左右整体偏移");
const QString kOffsetY = QStringLiteral("上下整体偏移");
const QString kPrinter = QStringLiteral("打印机名称");
const QString kCurrencySign = QStringLiteral("货币符号");
const QString kCurrencyName = QStringLiteral("货币名称");
const QString kFeed = QStringLiteral("进纸方向");
const QString kPaperSize = QStringLiteral("纸张尺寸");
const QString kShowPicture = QStringLiteral("预览是否显示背景图片");
const QString kPicture = QStringLiteral("背景图片文件名");
} // namespace

// The picture name gets its default first so that the last read falls back to Name + ".jpg" when
// the key is missing; every other key carries its default in the read call.
TemplatePrintSettings ReadTemplatePrintSettings(const IniFile& ini, const QString& name) {
    TemplatePrintSettings s;
    s.BackPictureFile = name + QStringLiteral(".jpg");
    const QString& sec = PrintSettingsSection;
    s.OffsetX = ini.ReadInteger(sec, kOffsetX, 0);
    s.OffsetY = ini.ReadInteger(sec, kOffsetY, 0);
    s.PrinterName = ini.ReadString(sec, kPrinter);
    s.CurrencySign = ini.ReadString(sec, kCurrencySign, QStringLiteral("￥"));
    s.CurrencyName = ini.ReadString(sec, kCurrencyName);
    s.FeedDirection = ini.ReadInteger(sec, kFeed, 0);
    s.PaperSize = ini.ReadInteger(sec, kPaperSize, 0);
    s.OtherPaper = ini.ReadString(sec, OtherPaperIndexKey);
    s.ShowBackPicture = ini.ReadBool(sec, kShowPicture, true);
    s.BackPictureFile = ini.ReadString(sec, kPicture, s.BackPictureFile);
    return s;
}

// When TemplateIniPath gives an empty path, nothing is read from disk and the defaults come back,
// with the picture name set as the read would set it.
TemplatePrintSettings LoadTemplatePrintSettings(const QString& name) {
    const QString path = TemplateIniPath(name);
    if (path.isEmpty()) {
        TemplatePrintSettings s;
        s.BackPictureFile = name + QStringLiteral(".jpg");
        return s;
    }
    return ReadTemplatePrintSettings(IniFile(path), name);
}

// The writes are chained with &&, so the first one that fails stops the chain and the result is
// false.
bool WriteTemplatePrintSettings(IniFile& ini, const TemplatePrintSettings& s) {
    const QString& sec = PrintSettingsSection;
    bool ok = ini.BeginUpdate() && ini.WriteInteger(sec, kOffsetX, s.OffsetX) &&
              ini.WriteInteger(sec, kOffsetY, s.OffsetY) && ini.WriteString(sec, kPrinter, s.PrinterName) &&
              ini.WriteString(sec, kCurrencySign, s.CurrencySign) &&
              ini.WriteString(sec, kCurrencyName, s.CurrencyName) && ini.WriteInteger(sec, kFeed, s.FeedDirection) &&
              ini.WriteInteger(sec, kPaperSize, s.PaperSize);
    // The other-paper index is written only for paper size 3; for any other size this code does
    // not write that key.
    if (ok && s.PaperSize == 3) ok = ini.WriteString(sec, OtherPaperIndexKey, s.OtherPaper);
    return ok && ini.WriteBool(sec, kShowPicture, s.ShowBackPicture) &&
           ini.WriteString(sec, kPicture, s.BackPictureFile) && ini.EndUpdate();
}

// The template folder is made sure to exist before the file is opened; a failed write copies the
// IniFile's LastError into *error.
bool SaveTemplateIni(const QString& name, const TemplatePrintSettings& s, QString* error) {
    const QString path = TemplateIniPath(name);
    if (path.isEmpty()) {
        if (error) *error = QStringLiteral("模版名称不合适：") + name;
        return false;
    }
    qm::EnsurePrivateDir(TemplateDir());
    IniFile ini(path);
    const bool ok = WriteTemplatePrintSettings(ini, s);
    if (!ok && error) *error = ini.LastError();
    return ok;
}

// Returns empty when there is no picture name, when TemplateFilePath gives no path for the name,
// or when that path is not a regular file.
QString ExistingBackPicturePath(const TemplatePrintSettings& s) {
    if (s.BackPictureFile.isEmpty()) return QString();
    const QString path = TemplateFilePath(s.BackPictureFile, QString());
    if (path.isEmpty() || !QFileInfo(path).isFile()) return QString();
    return path;
}

bool LoadTemplate(TemplateModel& model, const QString& name, QString* error) {
    const bool ok = LoadTemplateFieldTable(model, name, error);
    // The print settings are loaded even when the field table failed; the return value reflects
    // only the field table.
    model.Print = LoadTemplatePrintSettings(name);
    // A built-in table on settings that never chose a paper: A4 in the direction that holds all of
    // it (the cheque's fen box lies on the portrait page's edge).
    const QString ini = TemplateIniPath(name);
    const QString set = TemplateSetPath(name);
    // The override applies only when the table loaded, both paths exist, no ".set" file is
    // present, and neither 进纸方向 nor 纸张尺寸 is stored. The direction is then taken from the extent of
    // the field rows.
    if (ok && !ini.isEmpty() && !set.isEmpty() && !QFileInfo(set).isFile()) {
        const IniFile settings(ini);
        if (!settings.ValueExists(PrintSettingsSection, kFeed) &&
            !settings.ValueExists(PrintSettingsSection, kPaperSize))
            model.Print.FeedDirection = FeedDirectionForA4(FieldRowsExtent(model));
    }
    return ok;
}

bool SaveTemplate(const TemplateModel& model, const QString& name, bool skipSettings, QString* error) {
    if (!SaveTemplateFieldTable(model, name, error)) return false;
    // With skipSettings the result is true once the table is saved; *error is set only by the save
    // that failed.
    return skipSettings || SaveTemplateIni(name, model.Print, error);
}

} // namespace qm
