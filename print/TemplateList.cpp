/*
 * Keeps each bill category's template names in the main settings file's list section, stored as a
 * count key plus numbered keys, and carries out the template editor's list operations on those
 * names and on the .set/.ini files they name. LoadTemplateList and ReadStoredNames read a list.
 * TemplateListEditor holds Items and Selected in memory, and SaveTemplateList rewrites the whole
 * category in one update. Add, rename, delete, import and export work on the files before the list
 * is saved. Add and rename put files, list and selection back when the save fails. The type
 * filters open each name's settings file and drop items whose stored type code differs.
 */
#include "print/TemplateList.h"

#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "platform/Messages.h"
#include "platform/TextFile.h"
#include "print/ShareU.h"
#include "print/TemplateEditorHost.h"
#include "print/TemplateFiles.h"
#include "print/TemplateModel.h"
#include "print/TemplateSettings.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QListWidget>

using namespace qm;

namespace {

// No category holds more; a hand-edited count beyond it is not walked.
constexpr int kMaxTemplates = 10000;

// Shared by LoadTemplateList, for stored names it drops, and by the name checks, as the general
// refusal text.
const QString kNameUnfit = QStringLiteral("输入的名称不合适");

// The warning for a name NameFits refused: a name too long for the file system is told as such.
QString UnfitNameMessage(const QString& name) {
    // TemplateNameLengthFits being true means some other rule refused the name, such as a
    // duplicate, so the general text is used.
    return TemplateNameLengthFits(name) ? kNameUnfit : QStringLiteral("模版名称太长，请输入较短的名称。");
}

// Compared byte for byte; a file that cannot be read counts as different, so ImportTemplate then
// asks before replacing.
bool SameFileContent(const QString& a, const QString& b) {
    QByteArray x, y;
    return ReadFileBytes(a, x) && ReadFileBytes(b, y) && x == y;
}

// Blank here means any code unit at or below 0x20, control characters included. For example "\t ab
// \n" gives "ab".
QString TemplateListTrimBlanks(const QString& s) {
    int b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 0x20) ++b;
    while (e > b && s[e - 1].unicode() <= 0x20) --e;
    return s.mid(b, e - b);
}

// Profile values are read trimmed and unquoted; a name with blanks at its ends (or quotes of either
// kind around it) is written in quotes so that it reads back as typed and still names its files.
QString ProfileValue(const QString& name) {
    if (name.isEmpty()) return name;
    // Example: " ab" is written as "\" ab\""; a name that is already 'ab' gets an outer pair of
    // double quotes, so the reader strips only that pair.
    const bool blankEnd = name.front().unicode() <= 0x20 || name.back().unicode() <= 0x20;
    const bool quoted = name.size() >= 2 && name.front() == name.back() &&
                        (name.front() == QLatin1Char('"') || name.front() == QLatin1Char('\''));
    return blankEnd || quoted ? QLatin1Char('"') + name + QLatin1Char('"') : name;
}

QString CountKey(const QString& category) { return category + QStringLiteral("总数"); }

// The raw names of a category as stored (no default entry, no filtering).
QStringList ReadStoredNames(const IniFile& ini, const QString& category) {
    QStringList names;
    // The count is capped at kMaxTemplates, and a missing or negative count gives no names. Keys
    // run category+"1" .. category+n, so a count of 3 for category X reads X1, X2, X3.
    const int n = std::min(ini.ReadInteger(TemplateListSection, CountKey(category), 0), kMaxTemplates);
    if (n <= 0) return names;
    QStringList keys;
    keys.reserve(n);
    for (int i = 1; i <= n; ++i) keys << category + QString::number(i);
    return ini.ReadStrings(TemplateListSection, keys);
}

// Copies a whole file over Target (atomically); false with *error on failure.
bool CopyFileOver(const QString& source, const QString& target, QString* error) {
    QByteArray bytes;
    if (!ReadFileBytes(source, bytes, error)) return false;
    return WriteFileAtomic(target, bytes, error);
}

// Ends with '/' so callers can append a bare file name.
QString FolderOf(const QString& path) {
    QString dir = QFileInfo(path).absolutePath();
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir;
}

} // namespace

// A positive count lists the stored names and returns without writing. Only an empty or missing
// count creates and stores the default entry.
void LoadTemplateList(const QString& category, QStringList& list) {
    IniFile ini(MainSettingsPath());
    list.clear();
    const int n = ini.ReadInteger(TemplateListSection, CountKey(category), 0);
    if (n > 0) {
        bool refused = false;
        for (const QString& name : ReadStoredNames(ini, category)) {
            // A name failing IsSafeFileStem is left out of the list but stays in the profile. Only
            // one warning is shown, however many names are refused.
            if (IsSafeFileStem(name)) list << name;
            else refused = true;
        }
        if (refused) ShowWarning(kNameUnfit);
        return;
    }
    // For category X the default name is X + "模版".
    const QString def = category + QStringLiteral("模版");
    list << def;
    // A profile that can't be read is told once where it is read; its default stays in memory.
    if (!ini.BeginUpdate()) return;
    // Count and name are written inside one update, so a failure leaves neither behind.
    if (!ini.WriteInteger(TemplateListSection, CountKey(category), 1) ||
        !ini.WriteString(TemplateListSection, category + QStringLiteral("1"), def) || !ini.EndUpdate()) {
        ShowError(QStringLiteral("模版列表保存失败！\n") + ini.LastError());
        return;
    }
    // The type code is written only for a name found in BillCategories, so that
    // FilterTemplateListByType keeps the new default.
    const int cat = BillCategories.indexOf(category);
    if (cat >= 0) {
        qm::EnsurePrivateDir(TemplateDir());
        IniFile settings(TemplateIniPath(def));
        if (!settings.WriteInteger(OptionSection, TemplateTypeKey, StoredCode(CategoryTypeCode(cat))))
            ShowError(QStringLiteral("模版设置保存失败！\n") + settings.LastError());
    }
}

namespace {
TemplateType ReadTypeFrom(const QString& iniPath) {
    // An empty path or an absent file gives Missing without opening anything; a missing key reads
    // as Missing's stored code.
    if (iniPath.isEmpty() || !QFileInfo(iniPath).isFile()) return TemplateType::Missing;
    return qm::TemplateTypeOfCode(
        IniFile(iniPath).ReadInteger(OptionSection, TemplateTypeKey, StoredCode(TemplateType::Missing)));
}
} // namespace

TemplateType ReadTemplateType(const QString& name) { return ReadTypeFrom(TemplateIniPath(name)); }

void FilterTemplateListByType(QStringList& items, TemplateType type) {
    // Walks from the last index so that a removal never shifts an item that is still to be
    // checked.
    for (int i = items.size() - 1; i >= 0; --i)
        if (ReadTemplateType(items[i]) != type) items.removeAt(i);
}

void FilterTemplateListByType(QComboBox* list, TemplateType type) {
    if (!list) return;
    for (int i = list->count() - 1; i >= 0; --i)
        if (ReadTemplateType(list->itemText(i)) != type) list->removeItem(i);
    if (list->count() > 0) list->setCurrentIndex(0);
}

void FilterTemplateListByType(QListWidget* list, TemplateType type) {
    if (!list) return;
    for (int i = list->count() - 1; i >= 0; --i)
        if (ReadTemplateType(list->item(i)->text()) != type) delete list->takeItem(i);
    if (list->count() > 0) list->setCurrentRow(0);
}

namespace qm {

QString TemplateListEditor::SelectedName() const {
    // Empty when nothing is selected or when Selected is out of range.
    return Selected >= 0 && Selected < Items.size() ? Items[Selected] : QString();
}

void TemplateListEditor::ListCategory(int category) {
    Category = category;
    Items.clear();
    // A category index out of range leaves Items empty and Selected at -1.
    if (category >= 0 && category < BillCategories.size()) LoadTemplateList(BillCategories[category], Items);
    Selected = Items.isEmpty() ? -1 : 0;
}

bool TemplateListEditor::SelectName(const QString& name) {
    const int i = Items.indexOf(name);
    // The first item is selected when Name is absent, and -1 when the list is empty.
    Selected = i >= 0 ? i : (Items.isEmpty() ? -1 : 0);
    return i >= 0;
}

bool TemplateListEditor::SaveTemplateList() {
    if (Category < 0 || Category >= BillCategories.size()) return false;
    const QString c = BillCategories[Category];
    IniFile ini(MainSettingsPath());
    // One write for the whole list: a failure halfway must not leave a count without its names.
    bool ok = ini.BeginUpdate();
    // The old count is read inside the same update that deletes and rewrites the keys.
    const int old = ini.ReadInteger(TemplateListSection, CountKey(c), 0);
    // Delete the old keys c1 .. c<old>, walking the keys present rather than a count from the file.
    for (const QString& key : ini.ReadSection(TemplateListSection)) {
        // Key names are compared after trimming blanks. A key is deleted only when it is c
        // followed by a plain number from 1 to old. With c = "X" and old = 2, "X1" and "X2" go,
        // while "X3", "X01" and the count key stay.
        const QString k = TemplateListTrimBlanks(key);
        if (!k.startsWith(c)) continue;
        const QString rest = k.mid(c.size());
        bool isNum = false;
        const int n = rest.toInt(&isNum);
        // The delete runs before "&& ok", so every matching key is attempted even after an earlier
        // failure.
        if (isNum && n >= 1 && n <= old && QString::number(n) == rest) ok = ini.DeleteKey(TemplateListSection, k) && ok;
    }
    // Once ok is false, the count and names are not written and the update is not ended.
    ok = ok && ini.WriteInteger(TemplateListSection, CountKey(c), static_cast<int>(Items.size()));
    for (int i = 0; ok && i < Items.size(); ++i)
        ok = ini.WriteString(TemplateListSection, c + QString::number(i + 1), ProfileValue(Items[i]));
    ok = ok && ini.EndUpdate();
    // The main window gets the in-memory list whether or not the write succeeded.
    if (Host) Host->SetTemplateListItems(static_cast<BillCategory>(Category), Items, Selected);
    if (!ok) ShowError(QStringLiteral("模版列表保存失败！\n") + ini.LastError());
    return ok;
}

bool TemplateListEditor::NameFits(const QString& name, int excludeIndex) const {
    // A name that is blank after trimming, is not a safe file stem, or is too long is refused
    // before any list is read.
    if (TemplateListTrimBlanks(name).isEmpty() || !IsSafeFileStem(name) || !TemplateNameLengthFits(name)) return false;
    for (int i = 0; i < Items.size(); ++i)
        if (i != excludeIndex && Items[i].compare(name, Qt::CaseInsensitive) == 0) return false;
    // Other categories are checked against the profile as stored, not against any open list.
    const IniFile ini(MainSettingsPath());
    for (int c = 0; c < BillCategories.size(); ++c) {
        if (c == Category) continue;
        // Another category's default name: listing that category later would claim its files.
        if (name.compare(BillCategories[c] + QStringLiteral("模版"), Qt::CaseInsensitive) == 0) return false;
        for (const QString& other : ReadStoredNames(ini, BillCategories[c]))
            if (other.compare(name, Qt::CaseInsensitive) == 0) return false;
    }
    return true;
}

bool TemplateListEditor::AddTemplate(bool copy) {
    if (Category < 0 || Category >= BillCategories.size()) return false;
    if (copy && (!Model || Selected < 0)) return false;
    // Suggested name: with 2 items in category X, a new template is offered as "X模版3". A copy of
    // "Foo" is offered as "Foo模版3".
    const QString number = QString::number(Items.size() + 1);
    QString name = (copy ? SelectedName() : BillCategories[Category]) + QStringLiteral("模版") + number;
    const QString prompt =
        QStringLiteral("请输入新模版名称") + (copy ? QStringLiteral("--复制模版") : QStringLiteral("--新建模版"));
    // The dialog edits name in place; cancelling adds nothing.
    if (!InputTextDialog(kMsgCaption, prompt, name, false)) return false;
    if (!NameFits(name, -1)) {
        ShowWarning(UnfitNameMessage(name));
        return false;
    }
    if (copy) {
        // The copy's files first: a copy that cannot be written never appears in the list.
        QString err;
        // The open model is saved under the new name. Any partial .set/.ini left by a failed save
        // is removed.
        if (!SaveTemplate(*Model, name, false, &err)) {
            QFile::remove(TemplateSetPath(name));
            QFile::remove(TemplateIniPath(name));
            ShowError(QStringLiteral("复制模版失败！\n") + err);
            return false;
        }
    }
    // Snapshot kept so that a failed list save restores list and selection, and removes the copy's
    // files.
    const QStringList oldItems = Items;
    const int oldSelected = Selected;
    Items << name;
    Selected = static_cast<int>(Items.size()) - 1;
    if (!SaveTemplateList()) {
        Items = oldItems;
        Selected = oldSelected;
        if (copy) {
            QFile::remove(TemplateSetPath(name));
            QFile::remove(TemplateIniPath(name));
        }
        return false;
    }
    // Loads the newly selected item into the editor.
    if (LoadSelected) LoadSelected();
    return true;
}

bool TemplateListEditor::RenameTemplate() {
    if (Selected < 0 || Selected >= Items.size()) return false;
    const QString oldName = Items[Selected];
    QString name = oldName;
    if (!InputTextDialog(kMsgCaption, QStringLiteral("请输入新的模版名称"), name, false)) return false;
    // An unchanged name is refused with the same warning as an unfit one.
    if (name == oldName || !NameFits(name, Selected)) {
        ShowWarning(UnfitNameMessage(name));
        return false;
    }
    // Files first, each undone when a later step fails, so a failed rename changes nothing.
    struct Move {
        QString from, to;
    };
    // Records each completed move; undo renames them back in reverse order.
    std::vector<Move> done;
    auto undo = [&] {
        for (auto it = done.rbegin(); it != done.rend(); ++it) QFile::rename(it->to, it->from);
    };
    for (const QString& ext : {QStringLiteral(".set"), QStringLiteral(".ini")}) {
        const QString from = TemplateFilePath(oldName, ext);
        const QString to = TemplateFilePath(name, ext);
        // A missing source file is skipped. An existing target stops the rename instead of
        // overwriting another template's file.
        if (from.isEmpty() || !QFileInfo::exists(from)) continue;
        if (QFileInfo::exists(to) || !QFile::rename(from, to)) {
            undo();
            ShowError(QStringLiteral("模版文件改名失败，模版名称没有更改！\n") + from);
            return false;
        }
        done.push_back({from, to});
    }
    Items[Selected] = name;
    // On failure the old name and files are restored, and the old list is written again. Its
    // result is not checked, since SaveTemplateList reports its own failure.
    if (!SaveTemplateList()) {
        Items[Selected] = oldName;
        undo();
        SaveTemplateList();
        return false;
    }
    // The open model follows the rename so that its next save uses the new files.
    if (Model && Model->Name == oldName) Model->Name = name;
    return true;
}

bool TemplateListEditor::DeleteTemplate() {
    // The last remaining template is never deleted.
    if (Items.size() <= 1) {
        ShowInformation(QStringLiteral("至少要保留一个默认的模版吧！"));
        return false;
    }
    if (Selected < 0 || Selected >= Items.size()) return false;
    if (!AskYesNo(QStringLiteral("确实删除该模版？"))) return false;
    const QString name = Items[Selected];
    for (const QString& ext : {QStringLiteral(".set"), QStringLiteral(".ini")}) {
        const QString path = TemplateFilePath(name, ext);
        if (path.isEmpty() || !QFileInfo::exists(path)) continue;
        // A failed removal stops before the list changes.
        if (!QFile::remove(path)) {
            ShowError(QStringLiteral("模版文件删除失败！\n") + path);
            return false;
        }
    }
    Items.removeAt(Selected);
    // Deleting the last item moves the selection up; with 3 items, deleting index 2 leaves
    // Selected at 1.
    if (Selected >= Items.size()) Selected = static_cast<int>(Items.size()) - 1;
    const bool ok = SaveTemplateList();
    // Runs even when the list save failed, so the editor shows the new selection.
    if (LoadSelected) LoadSelected();
    return ok;
}

bool TemplateListEditor::ExportTemplate(const QString& targetSetPath) {
    const QString name = SelectedName();
    const QString set = TemplateSetPath(name);
    const QString ini = TemplateIniPath(name);
    // Both the .set and the .ini must exist before anything is copied.
    if (Selected < 0 || set.isEmpty() || !QFileInfo(set).isFile() || !QFileInfo(ini).isFile()) {
        ShowWarning(QStringLiteral("当前模版对应的文件不存在！"));
        return false;
    }
    const TemplatePrintSettings settings =
        Model && Model->Name == name ? Model->Print : LoadTemplatePrintSettings(name);
    const QString picture = ExistingBackPicturePath(settings);
    struct Copy {
        QString from, to;
    };
    // The .ini goes beside the target .set with the same stem, and a background picture goes into
    // the target's folder under its own file name. Copying stops at the first failure.
    std::vector<Copy> copies = {{set, targetSetPath}, {ini, ChangeFileExt(targetSetPath, QStringLiteral(".ini"))}};
    if (!picture.isEmpty()) copies.push_back({picture, FolderOf(targetSetPath) + QFileInfo(picture).fileName()});
    for (const Copy& c : copies) {
        QString err;
        if (!CopyFileOver(c.from, c.to, &err)) {
            ShowError(QStringLiteral("模版导出失败！\n") + c.to + QStringLiteral("\n") + err);
            return false;
        }
    }
    ShowInformation(QStringLiteral("模版导出完成！"));
    return true;
}

bool TemplateListEditor::ImportTemplate(const QString& chosenSetPath) {
    // The name is the chosen file name without its extension: ".../Foo.set" gives "Foo".
    const QString name = ChangeFileExt(QFileInfo(chosenSetPath).fileName(), QString());
    if (TemplateListTrimBlanks(name).isEmpty() || !IsSafeFileStem(name) || !TemplateNameLengthFits(name)) {
        ShowWarning(UnfitNameMessage(name));
        return false;
    }
    // An exact match in this category's list means replacing that template; any other name must
    // pass NameFits, which also catches letter-case clashes.
    const int existing = static_cast<int>(Items.indexOf(name));
    if (existing < 0 && !NameFits(name, -1)) {
        // The name belongs to a template of another category (or differs only in letter case).
        ShowWarning(UnfitNameMessage(name));
        return false;
    }
    if (existing >= 0 && !AskYesNo(QStringLiteral("已经有相同名称的模版存在，是否替换？"))) return false;
    const QString chosenIni = ChangeFileExt(chosenSetPath, QStringLiteral(".ini"));
    const bool iniExists = QFileInfo(chosenIni).isFile();
    // The type comes from the chosen .ini and is checked before the completeness check, so an
    // absent .ini is tested first as a type.
    if (CategoryOfTypeCode(ReadTypeFrom(chosenIni)) != Category) {
        ShowWarning(QStringLiteral("模版类型不对"));
        return false;
    }
    if (!QFileInfo(chosenSetPath).isFile() || !iniExists) {
        ShowWarning(QStringLiteral("模版文件不全"));
        return false;
    }
    // The picture's name comes from the imported file: it must name a picture, never another
    // template's ".set" or ".ini" (which the copy would overwrite).
    const QString picture = IniFile(chosenIni).ReadString(PrintSettingsSection, QStringLiteral("背景图片文件名"));
    if (!picture.isEmpty() && !IsSafeFileStem(picture)) {
        ShowWarning(kNameUnfit);
        return false;
    }
    if (!picture.isEmpty() && !IsPictureFileName(picture)) {
        ShowWarning(QStringLiteral("模版的背景图片文件名“%1”不合适，没有导入。").arg(picture));
        return false;
    }
    const QString folder = FolderOf(chosenSetPath);
    struct Copy {
        QString from, to;
    };
    std::vector<Copy> copies = {{chosenSetPath, TemplateSetPath(name)}, {chosenIni, TemplateIniPath(name)}};
    QString pictureFrom, pictureTo;
    // The picture named in the .ini is preferred when it sits beside the chosen .set. Otherwise
    // name + ".jpg" is used: "D:/in/Foo.set" with "D:/in/Foo.jpg" present copies it to
    // TemplateDir() + "Foo.jpg".
    if (!picture.isEmpty() && QFileInfo(folder + picture).isFile()) {
        pictureFrom = folder + picture;
        pictureTo = TemplateDir() + picture;
    } else if (QFileInfo(folder + name + QStringLiteral(".jpg")).isFile()) {
        pictureFrom = folder + name + QStringLiteral(".jpg");
        pictureTo = TemplateDir() + name + QStringLiteral(".jpg");
    }
    if (!pictureFrom.isEmpty()) {
        // Another picture of that name may belong to other templates.
        const bool same = QFileInfo(pictureFrom).absoluteFilePath() == QFileInfo(pictureTo).absoluteFilePath();
        // The user is asked only when a different file with different bytes already has that name.
        if (!same && QFileInfo::exists(pictureTo) && !SameFileContent(pictureFrom, pictureTo) &&
            !AskYesNo(QStringLiteral("票据模版文件夹里已经有另一个同名的图片文件“%1”，是否替换？")
                          .arg(QFileInfo(pictureTo).fileName())))
            return false;
        if (!same) copies.push_back({pictureFrom, pictureTo});
    }
    // The folder must exist before the first copy.
    qm::EnsurePrivateDir(TemplateDir());
    for (const Copy& c : copies) {
        QString err;
        if (!CopyFileOver(c.from, c.to, &err)) {
            ShowError(QStringLiteral("模版导入失败！\n") + c.from + QStringLiteral("\n") + err);
            return false;
        }
    }
    // Replacing keeps the list as it is: only the selection moves and the list is not saved.
    if (existing >= 0) {
        Selected = existing;
    } else {
        Items << name;
        Selected = static_cast<int>(Items.size()) - 1;
        if (!SaveTemplateList()) return false;
    }
    if (LoadSelected) LoadSelected();
    ShowInformation(QStringLiteral("模版导入完成！"));
    return true;
}

bool TemplateListEditor::MoveItem(int from, int to) {
    // Both indexes must be valid; Items.move places the item at index to, and that row is then
    // selected.
    if (from < 0 || from >= Items.size() || to < 0 || to >= Items.size()) return false;
    Items.move(from, to);
    Selected = to;
    return SaveTemplateList();
}

} // namespace qm
