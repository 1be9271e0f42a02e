#pragma once
// The template list of each category (section "模版列表" of the main settings file), the type
// code of a template, and the editor's operations on its list: new, copy, rename, delete, export,
// import, reorder. Names are file names in one shared folder, so they are unique across all nine
// categories and never lead a path out of the template folder.
#include "print/TemplateFiles.h"

#include <QString>
#include <QStringList>
#include <functional>

class QComboBox;
class QListWidget;
class TemplateModel;
namespace qm {
class TemplateEditorHost;
}

inline const QString TemplateListSection = QStringLiteral("模版列表");

// Fills List with the names of Category (a name of BillCategories). A category without templates
// gets its default entry Category + "模版" (written to the list, and its settings file gets the
// category's type code). Names that could lead out of the template folder are left out, with the
// warning "输入的名称不合适".
void LoadTemplateList(const QString& category, QStringList& list);

// "模版类型" of section "选项设置" of the template's settings file; Missing when the file or key is
// missing (or the name is not a safe file name).
qm::TemplateType ReadTemplateType(const QString& name);

// Removes every template whose type differs from Type (walking from the last item).
void FilterTemplateListByType(QStringList& items, qm::TemplateType type);
// The same on a list control; afterwards the first item is selected when any remain.
void FilterTemplateListByType(QComboBox* list, qm::TemplateType type);
void FilterTemplateListByType(QListWidget* list, qm::TemplateType type);

namespace qm {

// The list of the template editor (Lbmodel) with the template operations of its buttons and menu.
// Messages and the name prompt go through platform/Messages.h; file dialogs stay with the window,
// which passes the chosen path.
class TemplateListEditor {
public:
    int Category = 0;                       // index into BillCategories (CmbModelType)
    QStringList Items;                      // Lbmodel's items
    int Selected = -1;                      // Lbmodel's item index
    TemplateModel* Model = nullptr;         // the current template: copy source, export, follows a rename
    qm::TemplateEditorHost* Host = nullptr; // the main window's template lists
    std::function<void()> LoadSelected;     // the list's click handler: loads the selected template

    QString SelectedName() const;
    // Lists the category's templates (LoadTemplateList) and selects the first.
    void ListCategory(int category);
    // Selects Name, or the first item when it is absent; true when found.
    bool SelectName(const QString& name);

    // Writes Items as the category's list and mirrors it into the main window; a failed write is
    // reported (false).
    bool SaveTemplateList();

    // New template (BtnAddModelClick) or copy of the current one (N6Click). True when added.
    bool AddTemplate(bool copy);
    // BtnMReNameClick. A failure leaves list and files as they were.
    bool RenameTemplate();
    // N3Click.
    bool DeleteTemplate();
    // N2Click with the path chosen in the save dialog.
    bool ExportTemplate(const QString& targetSetPath);
    // N1Click with the file chosen in the open dialog.
    bool ImportTemplate(const QString& chosenSetPath);
    // End of a drag in the list: From moves to To, is selected, and the order is saved.
    bool MoveItem(int from, int to);

    // The name rules of new/copy/rename: not blank, a safe file name, and not the name of another
    // template of any category (letter case ignored). ExcludeIndex is the renamed item.
    bool NameFits(const QString& name, int excludeIndex) const;
};

} // namespace qm
