#pragma once
// What the main window's pages are built from: named controls, a label/control grid, rows and
// titled boxes, the payer/payee block, and the small combo and label rules the pages share.
#include "mainwindow/PageInputs.h"

#include <QGridLayout>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <span>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;

namespace qm {

inline const QString kSelectedTabStyle = QStringLiteral("QTabBar::tab:selected { background: #A6CAF0; color: black; }");
inline const QString kPrintCaption = QStringLiteral("立即打印(&P)");
inline const QString kBatchCaption = QStringLiteral("批打保存(&S)");
inline const QString kEndBatchCaption = QStringLiteral("结束批打(&E)");

// ---- controls --------------------------------------------------------------------------------------

template <class T>
T* Named(T* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}
// An editable combo leaves searching to the window's find list (no completer, no inserts).
QComboBox* NewCombo(const char* name, bool editable = true, const QStringList& items = {});
QLineEdit* NewEdit(const char* name);
QCheckBox* NewCheck(const char* name, const QString& caption);
QSpinBox* NewSpin(const char* name, int min, int max, int value);
QPushButton* NewButton(const char* name, const QString& caption);
ClickLabel* NewClickLabel(const char* name, const QString& caption);
// A radio group: the box with its buttons, items 0..n-1 as button ids, the first checked.
QGroupBox* NewRadioGroup(const char* name, const QString& title, const QStringList& items, QButtonGroup*& buttons);
// A page's batch spin edit, hidden until a batch file is loaded.
QSpinBox* NewBatchSpin(const char* name);

// ---- layout ----------------------------------------------------------------------------------------

// Label/control pairs on a grid: form column c uses grid columns 2c and 2c+1.
struct FormGrid {
    QGridLayout* g;
    explicit FormGrid(QWidget* parent);
    void put(int row, int col, QLabel* label, QWidget* w, int span = 1);
    void put(int row, int col, const QString& label, QWidget* w, int span = 1);
    void whole(int row, QWidget* w, int col = 0, int span = 3);
};
// Widgets side by side (a stretch after them unless Stretch is false).
QWidget* HRow(std::initializer_list<QWidget*> widgets, bool stretch = true);
QGroupBox* TitledBox(const QString& title, std::initializer_list<QWidget*> widgets, bool vertical = false);

// ---- the payer/payee block ------------------------------------------------------------------------

// One side of a payer/payee block: the party switch label over the name, account and bank combos,
// and on the pages that have them the province, city and district edits.
struct PartyBlock {
    ClickLabel* Title = nullptr;
    QComboBox* Name = nullptr;
    QComboBox* Account = nullptr;
    QComboBox* Bank = nullptr;
    QLineEdit* Province = nullptr;
    QLineEdit* City = nullptr;
    QLineEdit* District = nullptr;
};
// Object names and captions of one side; no place names: no place edits.
struct PartyLayout {
    const char* title;
    QString caption;
    const char* name;
    const char* account;
    const char* bank;
    QString bankCaption;
    const char* province = nullptr;
    const char* city = nullptr;
    const char* district = nullptr;
};
struct PartyBlocks {
    PartyBlock Left;
    PartyBlock Right;
};
// Builds the block: the titles on Row, then name, account and bank on the next three rows and the
// place edits on the row after them, the left side in form column 0 and the right in column 2,
// row by row (the Enter key walks that order). The name combos get Tag 1 and the account combos
// Tag 2 (the kind of a party combo for the find list).
PartyBlocks BuildPartyBlock(FormGrid& f, int row, const PartyLayout& left, const PartyLayout& right);

// ---- combo and label rules --------------------------------------------------------------------------

// The entry a combo stands for: its selected item while the text is that item, else the first
// item equal to the text; -1 when none.
int ChosenIndex(const QComboBox* combo);
// Item Index selected, or nothing selected and the text emptied.
void SelectOrClear(QComboBox* combo, int index);
// Item Index selected; an index outside the list leaves no selection.
void SelectIndex(QComboBox* combo, int index);
void SetItems(QComboBox* combo, const QStringList& items);
// A text of its own in an editable combo (no item selected).
void SetTyped(QComboBox* combo, const QString& text);
// The item equal to the text selected, else the text typed.
void SetComboText(QComboBox* combo, const QString& text);
// Appends an item / replaces item Index, keeping what the combo shows.
void AppendKeeping(QComboBox* combo, const QString& item);
void ReplaceItemKeeping(QComboBox* combo, int index, const QString& item);
// Button Index of the group checked; no such button: none checked.
void CheckRadio(QButtonGroup* group, int index);
// Party and field labels: window-text colour when printed, red when not.
bool ShownRed(const QLabel* label);
void SetPrintedColour(QLabel* label, bool printed);

} // namespace qm

namespace qm {

// ---- mark groups ------------------------------------------------------------------------------------

// A page's numbered mark boxes (item n is box n; item 0 unused). Sender's group From .. To: when
// Sender is checked, exactly the boxes with its Tag are checked; when it is unchecked, the boxes
// with its Tag are unchecked and the others keep their state.
void CheckMarkGroup(std::span<QCheckBox* const> boxes, QCheckBox* sender, int from, int to);
// The caption of the first checked box of From .. To; empty when none.
QString CheckedMarkCaption(std::span<QCheckBox* const> boxes, int to, int from = 1);
// True when one of From .. To is checked; otherwise Message as a warning.
bool RequireMarkChecked(std::span<QCheckBox* const> boxes, const QString& message, int to, int from = 1);
inline QCheckBox* MarkAt(std::span<QCheckBox* const> boxes, int number) {
    return number >= 1 && number < static_cast<int>(boxes.size()) ? boxes[static_cast<size_t>(number)] : nullptr;
}

} // namespace qm
