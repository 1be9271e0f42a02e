#include "platform/Messages.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

namespace qm {
namespace {

QPointer<QWidget>& Parent() {
    static QPointer<QWidget> p;
    return p;
}

bool HaveGui() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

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
        box.exec();
    }

    bool AskYesNo(const QString& text, const QString& caption) override {
        if (!HaveGui()) return false;
        QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, Parent());
        box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
        box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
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

void ShowMessage(MsgKind kind, const QString& text, const QString& caption) {
    Handler()->Show(kind, text, caption);
}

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
