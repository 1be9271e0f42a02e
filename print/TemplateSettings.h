#pragma once
// A template's settings file AppDir() + "票据模版/" + Name + ".ini": section "打印设置" (the print
// settings of the editor) and section "选项设置" (type code and form-kind options). Loading and
// saving a whole template (field table + settings) is here too.
#include "print/TemplateModel.h"

#include <QString>

namespace qm {

inline const QString OptionSection = QStringLiteral("选项设置");
inline const QString TemplateTypeKey = QStringLiteral("模版类型");

// Reads "打印设置" of Name's settings file; a missing file or key gives the defaults
// (背景图片文件名 defaults to Name + ".jpg").
TemplatePrintSettings LoadTemplatePrintSettings(const QString& name);

class IniFile;
// The same on a profile already open (or held in memory): read, and written as one batch.
TemplatePrintSettings ReadTemplatePrintSettings(const IniFile& ini, const QString& name);
bool WriteTemplatePrintSettings(IniFile& ini, const TemplatePrintSettings& settings);

// Writes "打印设置" of Name's settings file from Settings (其他纸张索引 only when 纸张尺寸 is 3).
// The caller passes the offsets in effect: while the preview shows the background picture these
// are the held ones, not the zeroed editor values. False (with *error) when a write failed.
bool SaveTemplateIni(const QString& name, const TemplatePrintSettings& settings, QString* error = nullptr);

// The background picture's full path when its name is safe and the file exists in the template
// folder; empty otherwise (the preview then shows no picture, the setting keeps its name).
QString ExistingBackPicturePath(const TemplatePrintSettings& settings);

// Field table (with the cheque rows' addition) and print settings of template Name into model;
// model.Category must be the editor's category. False (with *error) when the ".set" file exists
// but cannot be read.
bool LoadTemplate(TemplateModel& model, const QString& name, QString* error = nullptr);

// Field table to Name's ".set" and, unless skipSettings, the print settings to its ".ini".
bool SaveTemplate(const TemplateModel& model, const QString& name, bool skipSettings, QString* error = nullptr);

} // namespace qm
