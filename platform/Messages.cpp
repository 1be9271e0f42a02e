#include "platform/Messages.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace qm {
namespace {

QPointer<QWidget>& Parent() {
    static QPointer<QWidget> p;
    return p;
}

bool HaveGui() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// The window manager elides a caption that its title bar has no room for ("K...r"): a box is at
// least as wide as the caption with the title bar's icon and buttons beside it.
int CaptionWidth(const QString& caption) {
    const QFontMetrics fm(QApplication::font());
    return std::max(fm.horizontalAdvance(caption) * 3 / 2 + 4 * fm.height() + 64, 24 * fm.averageCharWidth());
}

void KeepCaptionVisible(QMessageBox& box, const QString& caption) {
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(CaptionWidth(caption), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

class DialogHandler final : public MessageHandler {
public:
    void Show(MsgKind kind, const QString& text, const QString& caption) override {
        if (!HaveGui()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
            return;
        }
        QMessageBox::Icon icon = kind == MsgKind::Warning       ? QMessageBox::Warning
                                 : kind == MsgKind::Information ? QMessageBox::Information
                                                                : QMessageBox::Critical;
        QMessageBox box(icon, caption, text, QMessageBox::Ok, Parent());
        box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
        KeepCaptionVisible(box, caption);
        box.exec();
    }

    bool AskYesNo(const QString& text, const QString& caption) override {
        if (!HaveGui()) return false;
        QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, Parent());
        box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
        box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        KeepCaptionVisible(box, caption);
        return box.exec() == QMessageBox::Yes;
    }

    bool InputText(const QString& caption, const QString& prompt, QString& text, bool masked) override {
        if (!HaveGui()) return false;
        QDialog dlg(Parent());
        dlg.setWindowTitle(caption);
        auto* layout = new QVBoxLayout(&dlg);
        auto* label = new QLabel(prompt, &dlg);
        auto* edit = new QLineEdit(text, &dlg);
        if (masked) edit->setEchoMode(QLineEdit::Password);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
        layout->addWidget(label);
        layout->addWidget(edit);
        layout->addWidget(buttons);
        // Sized by its contents and never shrunk below them, so no control is cut off at the edge.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        edit->setMinimumWidth(CaptionWidth(caption));
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
        edit->selectAll();
        edit->setFocus();
        if (dlg.exec() != QDialog::Accepted) return false;
        text = edit->text();
        return true;
    }
};

std::unique_ptr<MessageHandler>& Handler() {
    static std::unique_ptr<MessageHandler> h = std::make_unique<DialogHandler>();
    return h;
}

} // namespace

void ShowWarning(const QString& text) { ShowMessage(MsgKind::Warning, text); }
void ShowInformation(const QString& text) { ShowMessage(MsgKind::Information, text); }
void ShowError(const QString& text) { ShowMessage(MsgKind::Error, text); }

void ShowMessage(MsgKind kind, const QString& text, const QString& caption) { Handler()->Show(kind, text, caption); }

bool AskYesNo(const QString& text, const QString& caption) { return Handler()->AskYesNo(text, caption); }

bool InputTextDialog(const QString& caption, const QString& prompt, QString& text, bool masked) {
    return Handler()->InputText(caption, prompt, text, masked);
}

std::unique_ptr<MessageHandler> SetMessageHandler(std::unique_ptr<MessageHandler> handler) {
    std::unique_ptr<MessageHandler> previous = std::move(Handler());
    Handler() = handler ? std::move(handler) : std::make_unique<DialogHandler>();
    return previous;
}

void SetMessageParent(QWidget* parent) { Parent() = parent; }

} // namespace qm
