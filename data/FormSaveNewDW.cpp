/*
 * Builds the new-counterpart dialog: five labelled line edits, a save button that accepts and a
 * zero-size cancel button that rejects, then fixes the dialog's size and centres it on the screen.
 * Each edit has the dialog as its event filter, so a key press in any of them reaches eventFilter,
 * which hands it to LeDwNameKeyDown. That method takes Enter and moves the focus along the fixed
 * edit order, and from the last edit to the save button. Showing the dialog puts the focus on the
 * short name, because the full name is read-only.
 */
#include "data/FormSaveNewDW.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TFormSaveNewDW::TFormSaveNewDW(QWidget* parent) : QDialog(parent) {
    // FormCreate
    setObjectName(QStringLiteral("FormSaveNewDW"));
    setWindowTitle(QStringLiteral("保存新的往来单位"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont f(QStringLiteral("新宋体"));
    f.setPointSize(font().pointSize());
    setFont(f);

    auto* lay = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto edit = [&](const char* name, const QString& label) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMinimumWidth(260);
        // The dialog sees each key before the edit does, so Enter can be taken before it reaches
        // the default button.
        e->installEventFilter(this);
        form->addRow(label, e);
        return e;
    };
    LeDwName = edit("LeDwName", QStringLiteral("单位全称"));
    LeDwShortName = edit("LeDwShortName", QStringLiteral("单位简称"));
    LeZH = edit("LeZH", QStringLiteral("银行账号"));
    LeBankName = edit("LeBankName", QStringLiteral("开户银行"));
    LeBankId = edit("LeBankId", QStringLiteral("银行行号"));
    LeDwName->setReadOnly(true);
    // Click focus only: Tab passes over the read-only full name, though a click can still select
    // its text.
    LeDwName->setFocusPolicy(Qt::ClickFocus);
    lay->addLayout(form);

    auto* buttons = new QHBoxLayout;
    BtnOk = new QPushButton(QStringLiteral("保存(&S)"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setToolTip(QStringLiteral("保存新的往来单位"));
    BtnOk->setDefault(true);
    BtnCancle = new QPushButton(this);
    BtnCancle->setObjectName(QStringLiteral("BtnCancle"));
    BtnCancle->setFixedSize(0, 0); // not seen; Esc cancels the dialog
    buttons->addStretch(1);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancle);
    lay->addLayout(buttons);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancle, &QPushButton::clicked, this, &QDialog::reject);
    // Sized after every control is in the layouts; an earlier sizeHint would leave out rows still
    // to be added.
    setFixedSize(sizeHint());
    // rect() already has the fixed size here, so the dialog's centre lands on the centre of the
    // screen's available area.
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

void TFormSaveNewDW::FormShow() { LeDwShortName->setFocus(); }

void TFormSaveNewDW::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

bool TFormSaveNewDW::LeDwNameKeyDown(QLineEdit* edit, int key) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    const QList<QLineEdit*> order{LeDwName, LeDwShortName, LeZH, LeBankName, LeBankId};
    // indexOf gives -1 for an edit not in the list, and that edit's Enter goes to the save button.
    const int i = static_cast<int>(order.indexOf(edit));
    // Example: Enter in LeZH (i = 2) focuses LeBankName; in LeBankId (i = 4) i + 1 is 5, not below
    // 5, so BtnOk gets the focus.
    if (i >= 0 && i + 1 < order.size()) order[i + 1]->setFocus();
    else BtnOk->setFocus();
    return true;
}

bool TFormSaveNewDW::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        // Returning true swallows the Enter, so BtnOk, the default button, is not pressed and the
        // dialog stays open.
        if (edit && LeDwNameKeyDown(edit, static_cast<QKeyEvent*>(event)->key())) return true;
    }
    return QDialog::eventFilter(watched, event);
}
