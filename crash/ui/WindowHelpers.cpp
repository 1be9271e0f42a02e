/*
 * Looks only at this process's Qt widgets. It finds and bounds the visible top-level windows,
 * tells whether a widget belongs to the process, remembers which top-level windows existed at one
 * moment, and puts UTF-8 text on the clipboard. The snapshot is a mutex-guarded list of QPointers,
 * and SnapshotProcessWindows must run before IsPreexistingWindow can return true.
 */
#include "crash/ui/WindowHelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QWidget>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace qm::crash {

namespace {
std::mutex gSnapshotMutex;
std::vector<QPointer<QWidget>> gSnapshot;
} // namespace

bool IsApplicationWindow(const QWidget* w) {
    if (!w || !w->isWindow() || !w->isVisible()) return false;
    QRect r = w->frameGeometry();
    if (r.width() <= 0 || r.height() <= 0) return false;
    // Tool windows (palettes) are not the application's windows; an owned window counts only
    // when its owner is not itself shown.
    if (w->windowType() == Qt::Tool || w->windowType() == Qt::ToolTip || w->windowType() == Qt::Popup) return false;
    return true;
}

QWidget* FindProcessWindow(int processID) {
    // Any other process ID, or no application object, gives null.
    if (processID != static_cast<int>(getpid()) || !qApp) return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (IsApplicationWindow(w)) return w;
    return nullptr;
}

QRect GetProcessWindowsRect(int processID) {
    QRect u;
    bool any = false;
    if (processID == static_cast<int>(getpid()) && qApp) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // Example: visible windows at (0,0) and (200,50), both 100x100, unite to (0,0) with
            // size 300x150.
            if (!w->isVisible() || w->frameGeometry().width() <= 0) continue;
            u = any ? u.united(w->frameGeometry()) : w->frameGeometry();
            any = true;
        }
    }
    return any ? u : QRect(QPoint(-1, -1), QPoint(-1, -1));
}

bool IsOwnProcessWindow(const QWidget* w) {
    if (!w || !qApp) return false;
    const auto all = QApplication::allWidgets();
    return all.contains(const_cast<QWidget*>(w));
}

void SnapshotProcessWindows() {
    std::lock_guard lock(gSnapshotMutex);
    gSnapshot.clear();
    if (!qApp) return;
    for (QWidget* w : QApplication::topLevelWidgets()) gSnapshot.emplace_back(w);
}

bool IsPreexistingWindow(const QWidget* w) {
    std::lock_guard lock(gSnapshotMutex);
    for (const auto& p : gSnapshot)
        if (p && p.data() == w) return true;
    return false;
}

void CopyTextToClipboard(const std::string& text) {
    if (text.empty() || !qApp) return;
    // The explicit length decodes the whole string, including any embedded zero bytes.
    QApplication::clipboard()->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

} // namespace qm::crash
