/*
 * Puts a ReprintRequest's fields into the widgets below Root, finding each by object name, and
 * returns the names it could not find. CheckCaption fields gather the numbered boxes
 * Control+From..Control+To and either clear them through ClearBoxes or check the one whose caption
 * matches through CheckControlByCaption. Every other field is set according to the found widget's
 * class: combo, line edit, plain text, label or date picker. The caller's handler then runs for
 * ChooseRadio, SelectItem and TextExit fields. Fields are applied in list order, so a handler runs
 * before any later field is set.
 */
#include "data/ReprintApply.h"

#include "print/ShareU.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QWidget>

namespace qm {

namespace {
// A record of no checked box clears the group; the click handlers run as for a click.
void ClearBoxes(const QList<QAbstractButton*>& boxes) {
    for (QAbstractButton* b : boxes) {
        // Only boxes that are checked are touched, so unchecked boxes emit nothing.
        if (!b->isChecked()) continue;
        b->setChecked(false);
        // setChecked emits toggled but not clicked, so clicked is emitted by hand to run the click
        // handlers.
        Q_EMIT b->clicked(false);
    }
}
} // namespace

QStringList ApplyReprintForm(QWidget* root, const ReprintRequest& form,
                             const std::function<void(QWidget*, ReprintField::Kind)>& runHandler) {
    QStringList missing;
    if (!root) return missing;
    for (const ReprintField& f : form.Fields) {
        if (f.How == ReprintField::CheckCaption) {
            QList<QAbstractButton*> boxes;
            // With Control "CB", From 1 and To 3, the names "CB1", "CB2" and "CB3" are looked up,
            // and any that does not exist is skipped; From above To finds no box.
            for (int i = f.From; i <= f.To; ++i)
                if (auto* b = root->findChild<QAbstractButton*>(f.Control + QString::number(i))) boxes.append(b);
            // The field counts as missing only when no box of the range exists.
            if (boxes.isEmpty()) missing.append(f.Control);
            else if (f.Value.isEmpty() || f.Value == QStringLiteral("不选")) ClearBoxes(boxes);
            else CheckControlByCaption(boxes, f.Value);
            continue;
        }
        QWidget* w = root->findChild<QWidget*>(f.Control);
        if (!w) {
            missing.append(f.Control);
            continue;
        }
        if (f.How == ReprintField::ChooseRadio) {
            QRadioButton* chosen = nullptr;
            for (QRadioButton* b : w->findChildren<QRadioButton*>())
                if (b->text() == f.Value) chosen = b;
            // Neither reported as missing nor handled.
            if (!chosen) continue; // a kind the page doesn't have: the caller tells it
            chosen->setChecked(true);
            if (runHandler) runHandler(w, f.How);
            continue;
        }
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            const int index = combo->findText(f.Value, Qt::MatchExactly);
            // findText gives -1 when no item matches, and setCurrentIndex(-1) leaves the combo
            // with no selection; an editable combo in a Text or TextExit field takes the value as
            // its text instead.
            if (f.How == ReprintField::SelectItem || !combo->isEditable()) combo->setCurrentIndex(index);
            else combo->setCurrentText(f.Value);
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            edit->setText(f.Value);
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
            memo->setPlainText(f.Value);
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            // A stub text kept as the label's hint, shown bold while set.
            label->setToolTip(f.Value);
            QFont font = label->font();
            font.setBold(!f.Value.isEmpty());
            label->setFont(font);
        } else if (auto* picker = qobject_cast<QDateEdit*>(w)) {
            // A recorded date ("yyyy-mm-dd"); anything else leaves the picker as it is.
            const QDate d = QDate::fromString(f.Value, QStringLiteral("yyyy-MM-dd"));
            if (d.isValid()) picker->setDate(d);
        }
        // The handler runs after the value is set. It still runs for a widget of none of the
        // classes above, whose value is then left unchanged.
        if (runHandler && (f.How == ReprintField::SelectItem || f.How == ReprintField::TextExit)) runHandler(w, f.How);
    }
    return missing;
}

} // namespace qm
