/*
 * Shows a send icon, a status line and a 0–100 bar, placed in the centre or the bottom-right
 * corner of the screen that holds the active window. Delivery code on any thread updates it
 * through a SendProgressSink. Each sink callback posts a lambda through a shared Guard whose
 * mutex-protected window pointer the destructor clears, so calls made after the window is gone do
 * nothing. ShowSendDialog builds and shows the window only when the options ask for it, something
 * is to be sent and a widget application exists.
 */
#include "crash/ui/SendProgressWindow.h"

#include "crash/core/Options.h"
#include "crash/ui/CrashIcons.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <mutex>

namespace qm::crash {

// Each sink callback holds a shared_ptr copy, so the Guard outlives the window. The lock keeps a
// post from racing with the destructor clearing the pointer.
struct SendProgressWindow::Guard {
    std::mutex m;
    SendProgressWindow* window = nullptr;
    // Posts f to the window's thread while the window lives; Qt drops events of deleted objects.
    template <class F>
    void post(F&& f) {
        std::lock_guard lock(m);
        if (window) QMetaObject::invokeMethod(window, std::forward<F>(f), Qt::QueuedConnection);
    }
};

SendProgressWindow::SendProgressWindow(bool centered, QWidget* parent)
    : QDialog(parent), guard_(std::make_shared<Guard>()), centered_(centered) {
    guard_->window = this;
    setWindowTitle(QString::fromStdString(DefaultTexts()[110]));
    setWindowFlags(centered ? Qt::Dialog | Qt::WindowStaysOnTopHint : Qt::Tool | Qt::WindowStaysOnTopHint);
    auto* icon = new QLabel(this);
    icon->setPixmap(CrashIconPixmap(CrashIcon::Send));
    icon->setObjectName("icon");
    status_ = new QLabel(this);
    status_->setMinimumWidth(260);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    auto* right = new QVBoxLayout;
    right->addWidget(status_);
    right->addWidget(bar_);
    auto* row = new QHBoxLayout(this);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(right, 1);
    adjustSize();
    place();
}

void SendProgressWindow::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    place(); // the frame is known only now
}

// Uses the screen under the centre of the active window's frame, else the primary screen. With no
// screen at all, the window keeps its position.
void SendProgressWindow::place() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (QWidget* active = QApplication::activeWindow())
        if (QScreen* s = QGuiApplication::screenAt(active->frameGeometry().center())) screen = s;
    if (screen) {
        QRect area = screen->availableGeometry();
        QRect r = frameGeometry();
        // Example: a 300x100 frame on a work area of (0,0)–(1919,1039) that is not centred gets
        // its top-left corner at (1620,940).
        if (centered_) r.moveCenter(area.center());
        else r.moveBottomRight(area.bottomRight());
        move(r.topLeft());
    }
}

SendProgressWindow::~SendProgressWindow() {
    std::lock_guard lock(guard_->m);
    guard_->window = nullptr;
}

SendProgressSink SendProgressWindow::Sink() {
    SendProgressSink s;
    auto g = guard_;
    s.Status = [g](const std::string& text) {
        g->post([g, t = QString::fromStdString(text)] {
            // Checked again when the queued call runs on the window's thread.
            if (g->window) g->window->status_->setText(t);
        });
    };
    s.Position = [g](int position) {
        g->post([g, position] {
            if (g->window) g->window->bar_->setValue(position);
        });
    };
    s.Close = [g] {
        g->post([g] {
            if (g->window) g->window->accept();
        });
    };
    return s;
}

QString SendProgressWindow::StatusText() const { return status_->text(); }
int SendProgressWindow::Position() const { return bar_->value(); }

std::unique_ptr<SendProgressWindow> ShowSendDialog(const TTrivaneModuleOptions& options, bool centered) {
    const auto& d = options.data();
    // The qobject_cast fails under a plain QCoreApplication, which cannot show widgets.
    if (!(d.AttachmentSet & kAttachShowSendDialogs) || (d.EmailSendMode == 0 && d.WebSendMode == 0) ||
        !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    auto w = std::make_unique<SendProgressWindow>(centered);
    // Replaces the default title that the constructor set.
    w->setWindowTitle(QString::fromStdString(options.ExpandedText(msg::SendCaption)));
    w->show();
    // No wait for the focus: a window that never gets it must not hold up the delivery.
    return w;
}

} // namespace qm::crash
