/*
 * Routes every message box, yes/no question and one-line input through one process-wide
 * MessageHandler, created on first use as a DialogHandler. DialogHandler builds modal Qt dialogs
 * parented to the window given to SetMessageParent, widened so the title bar shows the whole
 * caption. Without a widget application it prints messages to stderr and answers No or Cancel.
 * SetMessageHandler swaps in another handler, such as the FileMessageLog from MakeFileMessageLog,
 * and hands back the previous one.
 */
#include "platform/Messages.h"

#include "platform/SecretFields.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace qm {
namespace {

// A function-local static, so it exists on first use. QPointer turns null when its window is
// destroyed, and dialogs then open without a parent.
QPointer<QWidget>& Parent() {
    static QPointer<QWidget> p;
    return p;
}

// True only for a QApplication. A plain QCoreApplication, or no application at all, gives false.
bool HaveGui() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// The window manager elides a caption that its title bar has no room for ("K...r"): a box is at
// least as wide as the caption with the title bar's icon and buttons beside it.
int CaptionWidth(const QString& caption) {
    // Example: a caption 80 px wide, a line height of 16 and an average letter of 7 give max(120 +
    // 64 + 64, 168) = 248 px.
    const QFontMetrics fm(QApplication::font());
    return std::max(fm.horizontalAdvance(caption) * 3 / 2 + 4 * fm.height() + 64, 24 * fm.averageCharWidth());
}

void KeepCaptionVisible(QMessageBox& box, const QString& caption) {
    // The spacer fills a new bottom row across every column, which sets the box's minimum width. A
    // layout that is not a QGridLayout gets nothing added, and the box keeps its own width.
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
        // Any kind other than Warning or Information, that is Error, gets the critical icon.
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
        // No is both the Enter and the Escape answer, so a stray key never confirms.
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        KeepCaptionVisible(box, caption);
        return box.exec() == QMessageBox::Yes;
    }

    bool InputText(const QString& caption, const QString& prompt, QString& text, bool masked) override {
        if (!HaveGui()) return false;
        QDialog dlg(Parent());
        dlg.setWindowTitle(caption);
        QFont font = dlg.font();
        font.setPointSize(11);
        dlg.setFont(font);
        // Laid out in dialog units of the dialog's font: a quarter of the average letter width
        // across, an eighth of the line height down.
        const QFontMetrics fm(font);
        // The width of 52 letters divided by 52, never below 1. Example: 364 px gives avg 7, so
        // dx(164) = 164 * 7 / 4 = 287.
        const int avg = std::max(
            1, fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52);
        const auto dx = [avg](int units) { return units * avg / 4; };
        const auto dy = [&fm](int units) { return units * fm.height() / 8; };
        auto* label = new QLabel(prompt, &dlg);
        label->setWordWrap(true);
        // The height comes from heightForWidth, so a wrapped prompt gets all its lines.
        label->setGeometry(dx(8), dy(8), dx(164), label->heightForWidth(dx(164)));
        auto* edit = new QLineEdit(text, &dlg);
        edit->setMaxLength(255);
        if (masked) {
            edit->setEchoMode(QLineEdit::Password);
            MarkSecretField(edit); // its dots would tell the length
        }
        // bottom() is the last pixel row, so +1 starts the next control just below it, then a gap
        // of dy(5).
        edit->setGeometry(dx(8), label->geometry().bottom() + 1 + dy(5), dx(164), edit->sizeHint().height());
        const int buttonTop = edit->geometry().bottom() + 1 + dy(15);
        auto* ok = new QPushButton(QStringLiteral("确定(&O)"), &dlg);
        ok->setObjectName(QStringLiteral("OkButton"));
        ok->setGeometry(dx(38), buttonTop, dx(50), dy(14));
        ok->setDefault(true);
        auto* cancel = new QPushButton(QStringLiteral("取消(&C)"), &dlg);
        cancel->setObjectName(QStringLiteral("CancelButton"));
        cancel->setGeometry(dx(92), buttonTop, dx(50), dy(14));
        QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
        QObject::connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);
        // Never narrower than its caption, or the title bar cuts it off.
        dlg.setFixedSize(std::max(dx(180), CaptionWidth(caption)), buttonTop + dy(14) + dy(13));
        edit->selectAll();
        edit->setFocus();
        // On cancel, text keeps its value from before the dialog.
        if (dlg.exec() != QDialog::Accepted) return false;
        text = edit->text();
        return true;
    }
};

class FileMessageLog final : public MessageHandler {
public:
    explicit FileMessageLog(QString path) : path_(std::move(path)) {}
    // The file is opened anew for each message and appended in UTF-8; the kind is not written. If
    // it cannot be opened, the message is dropped.
    void Show(MsgKind, const QString& text, const QString& caption) override {
        QFile f(path_);
        if (f.open(QIODevice::Append)) f.write((caption + QLatin1Char('\t') + text + QLatin1Char('\n')).toUtf8());
    }
    bool AskYesNo(const QString& text, const QString& caption) override {
        Show(MsgKind::Information, text, caption);
        return false;
    }
    // No input can be given, so this reports a cancel and leaves text as it was.
    bool InputText(const QString&, const QString&, QString&, bool) override { return false; }

private:
    QString path_;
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
    // The old handler is moved out before the new one is put in. A null handler brings back the
    // default dialogs.
    std::unique_ptr<MessageHandler> previous = std::move(Handler());
    Handler() = handler ? std::move(handler) : std::make_unique<DialogHandler>();
    return previous;
}

std::unique_ptr<MessageHandler> MakeFileMessageLog(const QString& path) {
    return std::make_unique<FileMessageLog>(path);
}

void SetMessageParent(QWidget* parent) { Parent() = parent; }

} // namespace qm
