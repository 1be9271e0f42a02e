/*
 * Builds the widgets of the main window's pages and keeps combos, radio groups, labels and mark
 * check boxes in step. The factory functions pass each widget through Named and set it up.
 * NewCombo uses a combo that computes its own size and attaches a line edit without a completer.
 * FormGrid places label and field pairs on paired grid columns, and BuildPartyBlock uses it to put
 * two party sides next to each other. The combo helpers select, clear or append items while
 * keeping typed text where they say so, and the mark helpers treat a span of check boxes as groups
 * sharing a Tag.
 */
#include "mainwindow/PageWidgets.h"

#include "platform/Messages.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>
#include <QtMath>

namespace {

// One for all combos (making a completer costs more than making the combo); the application owns it.
QCompleter* CompleterPlaceholder() {
    // QPointer becomes null if the completer is destroyed, so the next call then makes a new one.
    static QPointer<QCompleter> placeholder;
    if (!placeholder) placeholder = new QCompleter(QCoreApplication::instance());
    return placeholder;
}

// The pages' combos are as wide as eight characters and an icon, whatever their items
// (AdjustToMinimumContentsLengthWithIcon). This combo gives that size itself: setting that policy
// builds the drop-down list at once (a list view with its model hookups, most of a combo's cost),
// while a combo otherwise builds it on first use, and most of the pages' combos stay empty until
// their page is visited. The size is Qt's own formula for that policy.
class FixedLengthCombo final : public QComboBox {
public:
    QSize sizeHint() const override { return LengthHint(); }
    QSize minimumSizeHint() const override { return LengthHint(); }

private:
    QSize LengthHint() const {
        const QFontMetrics fm = fontMetrics();
        const QSize icon = iconSize();
        // Width is minimumContentsLength times the advance of 'X', plus the icon width, plus 4.
        // For example, 8 characters with an advance of 7 and a 16-pixel icon give 56+16+4=76.
        // Height is the font height rounded up, at least 14, plus 2.
        QSize sh(minimumContentsLength() * fm.horizontalAdvance(QLatin1Char('X')) + icon.width() + 4,
                 qMax(qCeil(QFontMetricsF(fm).height()), 14) + 2);
        sh.setHeight(qMax(sh.height(), icon.height() + 2));
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        // The style adds its frame and arrow to the content size.
        return style()->sizeFromContents(QStyle::CT_ComboBox, &opt, sh, this);
    }
};

} // namespace

namespace qm {

QComboBox* NewCombo(const char* name, bool editable, const QStringList& items) {
    QComboBox* c = Named(new FixedLengthCombo, name);
    if (editable) {
        // What setEditable(true) does, without its costly detours (the start-up builds 55 of these
        // combos): no drop-down list built for the non-editable look first, and no completer. The
        // window's own find list does the searching and a completer would fight it; the one
        // setLineEdit would make (a proxy model kept in step with the list) is kept out by a
        // shared placeholder that is taken off again.
        auto* edit = new QLineEdit(c);
        // The edit takes the combo's palette so that it matches the combo's look.
        edit->setPalette(c->palette());
        edit->setCompleter(CompleterPlaceholder());
        c->setLineEdit(edit);
        edit->setCompleter(nullptr);
        // The combo is sized to its hint unless something has already resized it explicitly.
        if (!c->testAttribute(Qt::WA_Resized)) c->adjustSize();
    }
    // With NoInsert, pressing Enter in the edit never adds the typed text as a new item.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    // This length feeds LengthHint, so every combo is sized for 8 characters.
    c->setMinimumContentsLength(8);
    return c;
}

QLineEdit* NewEdit(const char* name) { return Named(new QLineEdit, name); }

QCheckBox* NewCheck(const char* name, const QString& caption) { return Named(new QCheckBox(caption), name); }

QSpinBox* NewSpin(const char* name, int min, int max, int value) {
    auto* s = Named(new QSpinBox, name);
    s->setRange(min, max);
    s->setValue(value);
    return s;
}

QPushButton* NewButton(const char* name, const QString& caption) { return Named(new QPushButton(caption), name); }

ClickLabel* NewClickLabel(const char* name, const QString& caption) {
    auto* l = Named(new ClickLabel(caption), name);
    l->setCursor(Qt::PointingHandCursor);
    return l;
}

QGroupBox* NewRadioGroup(const char* name, const QString& title, const QStringList& items, QButtonGroup*& buttons) {
    auto* box = Named(new QGroupBox(title), name);
    auto* lay = new QHBoxLayout(box);
    buttons = new QButtonGroup(box);
    // The group's name is the box's name plus "Buttons", for example "RgJzdType" gives
    // "RgJzdTypeButtons".
    buttons->setObjectName(QString::fromLatin1(name) + QStringLiteral("Buttons"));
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], box);
        // Each button's id is its position in items, which is what CheckRadio relies on.
        buttons->addButton(b, i);
        lay->addWidget(b);
    }
    // The first button starts checked. An empty items list leaves nothing checked.
    if (auto* first = buttons->button(0)) first->setChecked(true);
    return box;
}

QSpinBox* NewBatchSpin(const char* name) {
    // A range of 1 to 1 fixes the value at 1, and the box stays hidden.
    auto* s = NewSpin(name, 1, 1, 1);
    s->setVisible(false);
    return s;
}

FormGrid::FormGrid(QWidget* parent) : g(new QGridLayout(parent)) {
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(6);
    // Only the field columns 1, 3 and 5 stretch, while the label columns 0, 2 and 4 keep their
    // natural width.
    for (int c : {1, 3, 5}) g->setColumnStretch(c, 1);
}

void FormGrid::put(int row, int col, QLabel* label, QWidget* w, int span) {
    // Logical column c puts its label at grid column 2c and its field at 2c+1, spanning 2·span−1
    // columns. For example, col 1 with span 2 puts the label at 2 and the field over columns 3 to
    // 5.
    if (label) g->addWidget(label, row, col * 2, Qt::AlignRight | Qt::AlignVCenter);
    g->addWidget(w, row, col * 2 + 1, 1, span * 2 - 1);
}

void FormGrid::put(int row, int col, const QString& label, QWidget* w, int span) {
    // An empty caption adds no label, only the field.
    put(row, col, label.isEmpty() ? nullptr : new QLabel(label), w, span);
}

// The widget covers both the label and the field columns of span logical columns, starting at
// 2·col.
void FormGrid::whole(int row, QWidget* w, int col, int span) { g->addWidget(w, row, col * 2, 1, span * 2); }

QWidget* HRow(std::initializer_list<QWidget*> widgets, bool stretch) {
    auto* w = new QWidget;
    auto* lay = new QHBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    for (QWidget* x : widgets) lay->addWidget(x);
    if (stretch) lay->addStretch(1);
    return w;
}

QGroupBox* TitledBox(const QString& title, std::initializer_list<QWidget*> widgets, bool vertical) {
    auto* box = new QGroupBox(title);
    QBoxLayout* lay = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(box)) : new QHBoxLayout(box);
    for (QWidget* x : widgets) lay->addWidget(x);
    lay->addStretch(1);
    return box;
}

namespace {

PartyBlock NewPartySide(const PartyLayout& layout) {
    PartyBlock b;
    b.Title = NewClickLabel(layout.title, layout.caption);
    b.Name = NewCombo(layout.name);
    b.Account = NewCombo(layout.account);
    b.Bank = NewCombo(layout.bank);
    // The Tag marks the party combo's kind: 1 for name, 2 for account.
    SetTag(b.Name, 1);
    SetTag(b.Account, 2);
    // The address edits exist only when the layout names a province. In that case city and
    // district are read from the layout too.
    if (layout.province) {
        b.Province = NewEdit(layout.province);
        b.City = NewEdit(layout.city);
        b.District = NewEdit(layout.district);
    }
    return b;
}

} // namespace

PartyBlocks BuildPartyBlock(FormGrid& f, int row, const PartyLayout& left, const PartyLayout& right) {
    PartyBlocks p{NewPartySide(left), NewPartySide(right)};
    // This uses rows row to row+3, plus row+4 only for a side that has address edits.
    f.whole(row, p.Left.Title, 0, 1);
    f.whole(row, p.Right.Title, 2, 1);
    f.put(row + 1, 0, QStringLiteral("全称"), p.Left.Name);
    f.put(row + 1, 2, QStringLiteral("全称"), p.Right.Name);
    f.put(row + 2, 0, QStringLiteral("账号"), p.Left.Account);
    f.put(row + 2, 2, QStringLiteral("账号"), p.Right.Account);
    f.put(row + 3, 0, left.bankCaption, p.Left.Bank);
    f.put(row + 3, 2, right.bankCaption, p.Right.Bank);
    const QString place = QStringLiteral("省/市县/区");
    if (p.Left.Province) f.put(row + 4, 0, place, HRow({p.Left.Province, p.Left.City, p.Left.District}, false));
    if (p.Right.Province) f.put(row + 4, 2, place, HRow({p.Right.Province, p.Right.City, p.Right.District}, false));
    return p;
}

int ChosenIndex(const QComboBox* combo) {
    const int i = combo->currentIndex();
    // The current index counts only while its text still equals the edit text. Otherwise the typed
    // text is searched exactly, giving -1 when it matches no item.
    if (i >= 0 && combo->itemText(i) == combo->currentText()) return i;
    return combo->findText(combo->currentText(), Qt::MatchExactly);
}

void SelectOrClear(QComboBox* combo, int index) {
    if (index >= 0 && index < combo->count()) {
        combo->setCurrentIndex(index);
    } else {
        // Unlike SelectIndex, this also empties the edit text of an editable combo.
        combo->setCurrentIndex(-1);
        if (combo->isEditable()) combo->setEditText(QString());
    }
}

void SelectIndex(QComboBox* combo, int index) {
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

void SetItems(QComboBox* combo, const QStringList& items) {
    combo->clear();
    combo->addItems(items);
}

void SetTyped(QComboBox* combo, const QString& text) {
    // Returns early when an item with this text is already selected.
    if (combo->currentIndex() >= 0 && combo->currentText() == text) return;
    combo->setCurrentIndex(-1);
    if (combo->isEditable()) combo->setEditText(text);
}

void SetComboText(QComboBox* combo, const QString& text) {
    const int i = combo->findText(text, Qt::MatchExactly);
    if (i >= 0) combo->setCurrentIndex(i);
    else SetTyped(combo, text);
}

void AppendKeeping(QComboBox* combo, const QString& item) {
    // Signals are blocked so that these steps emit no change signals.
    const QSignalBlocker block(combo);
    const int index = combo->currentIndex();
    const QString text = combo->currentText();
    combo->addItem(item);
    // When nothing was selected, the selection is reset to -1 and the typed text is put back. This
    // matters because adding the first item to an empty QComboBox selects it.
    if (index < 0) {
        combo->setCurrentIndex(-1);
        if (combo->isEditable()) combo->setEditText(text);
    }
}

void ReplaceItemKeeping(QComboBox* combo, int index, const QString& item) {
    if (index < 0 || index >= combo->count()) return;
    const QSignalBlocker block(combo);
    const QString text = combo->currentText();
    const bool selected = combo->currentIndex() == index;
    combo->setItemText(index, item);
    // When the replaced item is not the selected one, the previous edit text is written back.
    if (!selected && combo->isEditable()) combo->setEditText(text);
}

void CheckRadio(QButtonGroup* group, int index) {
    if (QAbstractButton* b = group->button(index)) {
        b->setChecked(true);
        return;
    }
    // An exclusive group will not uncheck its checked button. Exclusivity is therefore turned off
    // while every button is cleared, then turned back on.
    group->setExclusive(false);
    for (QAbstractButton* x : group->buttons()) x->setChecked(false);
    group->setExclusive(true);
}

// Only pure red counts, which is the colour SetPrintedColour uses for not printed.
bool ShownRed(const QLabel* label) { return label->palette().color(QPalette::WindowText) == QColor(Qt::red); }

void SetPrintedColour(QLabel* label, bool printed) {
    QPalette p = label->palette();
    // A printed label goes back to the application's text colour, not to any colour the label had
    // before.
    p.setColor(QPalette::WindowText, printed ? QApplication::palette().color(QPalette::WindowText) : QColor(Qt::red));
    label->setPalette(p);
}

} // namespace qm

namespace qm {

void CheckMarkGroup(std::span<QCheckBox* const> boxes, QCheckBox* sender, int from, int to) {
    if (!sender) return;
    const int tag = Tag(sender);
    const bool on = sender->isChecked();
    for (int n = from; n <= to; ++n) {
        QCheckBox* box = MarkAt(boxes, n);
        if (!box) continue;
        // When the sender is checked, every box with its Tag becomes checked and every other box
        // is cleared. For example, with tags 1, 1 and 2, checking a tag-1 box checks both tag-1
        // boxes and clears the tag-2 box. When the sender is unchecked, only its own tag's boxes
        // are cleared.
        if (on) box->setChecked(Tag(box) == tag);
        else if (Tag(box) == tag) box->setChecked(false);
    }
}

QString CheckedMarkCaption(std::span<QCheckBox* const> boxes, int to, int from) {
    // Returns the caption of the first checked box from from up to to. Note that the parameters
    // come as to before from.
    for (int n = from; n <= to; ++n)
        if (QCheckBox* box = MarkAt(boxes, n); box && box->isChecked()) return box->text();
    return {};
}

bool RequireMarkChecked(std::span<QCheckBox* const> boxes, const QString& message, int to, int from) {
    // A checked box whose caption is empty counts as unchecked here, so the warning shows.
    if (!CheckedMarkCaption(boxes, to, from).isEmpty()) return true;
    ShowWarning(message);
    return false;
}

} // namespace qm
