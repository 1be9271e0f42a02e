/*
 * Builds two dialogs on CrashDialogBase. ReproduceDialog asks how the crash can be reproduced and
 * stores the trimmed text in the options whichever way it closes. SendProgressDialog is a
 * 360-pixel-wide progress window; its SetStatus, SetProgress and Finish queue their work to the
 * dialog's thread. CrashDialogs::ShowReproduceDialog and ShowSendDialog read the options and the
 * dialog state to decide whether either dialog appears. ShowSendDialog returns a shown, non-modal
 * dialog or null.
 */
#include "crash/core/Options.h"
#include "crash/ui/CrashDialogs.h"
#include "crash/ui/CrashIcons.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace qm::crash {

ReproduceDialog::ReproduceDialog(TTrivaneModuleOptions& options, CrashDialogState* state)
    : CrashDialogBase(options, state, false) {
    setWindowTitle(Msg(msg::ReproduceCaption));
    auto* lay = new QVBoxLayout(this);
    auto* prompt = new QLabel(Msg(msg::ReproduceRequest));
    prompt->setWordWrap(true);
    lay->addWidget(prompt);
    edit_ = new QPlainTextEdit(QString::fromStdString(options.data().ReproduceText));
    edit_->setObjectName("reproduce");
    edit_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    lay->addWidget(edit_, 1);
    auto* ok = new QPushButton(Msg(msg::ReproduceOkButton));
    ok->setObjectName("ok");
    ok->setDefault(true);
    lay->addWidget(ok, 0, Qt::AlignRight);
    // Goes through the done override, so OK also saves the text.
    connect(ok, &QPushButton::clicked, this, [this] { done(0); });
    resize(480, 260);
    CenterWindowInRect(this, ForegroundWorkArea());
}

void ReproduceDialog::done(int r) {
    // OK, Escape and the auto-close all keep what was typed.
    options_.Set(&ModuleOptionsData::ReproduceText, Trimmed(edit_->toPlainText().toStdString()));
    QDialog::done(r);
}

void CrashDialogs::ShowReproduceDialog(const CrashDialogData& data, TTrivaneModuleOptions& options,
                                       const CrashDialogState& state) {
    const auto& o = options.data();
    // Shown only when the log option asks for it, the report was not already sent, something will
    // be sent or the log saved, and nothing failed.
    if (!(o.LogSet & kLogAskReproduce) || data.AlreadySent || !(state.Send || o.SaveLogSwitch) || state.Failed) return;
    // The dialog gets a pointer to a copy, so the caller's const state is never handed on.
    CrashDialogState local = state;
    ReproduceDialog d(options, &local);
    d.exec();
}

SendProgressDialog::SendProgressDialog(TTrivaneModuleOptions& options, bool centered)
    : CrashDialogBase(options, nullptr, false) {
    setWindowTitle(Msg(msg::SendCaption));
    if (!centered) setWindowFlag(Qt::Tool, true);
    auto* lay = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(CrashIconPixmap(CrashIcon::Send));
    icon->setObjectName("icon");
    row->addWidget(icon);
    auto* right = new QVBoxLayout;
    bar_ = new QProgressBar;
    bar_->setRange(0, 100);
    bar_->setValue(0);
    status_ = new QLabel("...");
    status_->setObjectName("status");
    right->addWidget(bar_);
    right->addWidget(status_);
    row->addLayout(right, 1);
    lay->addLayout(row);
    // The width is fixed and the height comes from the layout's hint, so the dialog can't be
    // resized.
    setFixedSize(360, sizeHint().height());
    centered_ = centered;
    Place();
}

void SendProgressDialog::Place() {
    QRect area = ForegroundWorkArea();
    if (centered_) {
        CenterWindowInRect(this, area);
    } else {
        // The frame is known only once the window is shown.
        QRect frame = frameGeometry();
        // Example: on a work area 1920 wide starting at 0, a 360-wide frame gets x = 1560 and its
        // right edge lands on 1919.
        move(area.right() + 1 - frame.width(), area.bottom() + 1 - frame.height());
    }
}

void SendProgressDialog::showEvent(QShowEvent* e) {
    CrashDialogBase::showEvent(e);
    Place();
}

void SendProgressDialog::SetStatus(const std::string& text) {
    // The text is converted and captured by value, so the caller's string may be gone before the
    // label is set on the dialog's thread.
    QMetaObject::invokeMethod(
        this, [this, t = QString::fromStdString(text)] { status_->setText(t); }, Qt::QueuedConnection);
}

void SendProgressDialog::SetProgress(int percent) {
    QMetaObject::invokeMethod(
        this,
        [this, percent] {
            // The bar only moves forward and stops at 100: the values 40, 30 and 120 show 40, 40
            // and 100.
            if (percent > bar_->value()) bar_->setValue(std::min(percent, 100));
        },
        Qt::QueuedConnection);
}

void SendProgressDialog::Finish() {
    // Closes with Accepted on the dialog's thread.
    QMetaObject::invokeMethod(
        this, [this] { accept(); }, Qt::QueuedConnection);
}

QString SendProgressDialog::Status() const { return status_->text(); }
int SendProgressDialog::Progress() const { return bar_->value(); }

SendProgressDialog* ShowSendDialog(TTrivaneModuleOptions& options, const CrashDialogState& state, bool centered) {
    const auto& o = options.data();
    // The window is skipped when the options don't ask for it, when an earlier step failed, or
    // when neither e-mail nor web sending is on.
    if (!(o.AttachmentSet & kAttachShowSendDialogs) || state.Failed) return nullptr;
    if (o.EmailSendMode == 0 && o.WebSendMode == 0) return nullptr;
    auto* d = new SendProgressDialog(options, centered);
    d->show(); // no wait for the focus: a window that never gets it must not stop the delivery
    return d;
}

} // namespace qm::crash
