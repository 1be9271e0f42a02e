#pragma once
// Window and clipboard helpers of the crash component (Qt). Only this process's windows can be
// seen: a Linux desktop gives no list of other programs' windows.
#include <QRect>
#include <string>

class QWidget;

namespace qm::crash {

// The first visible top-level window of this process that passes the application-window test.
QWidget* FindProcessWindow(int processID);
bool IsApplicationWindow(const QWidget* w);
// Union of the visible top-level windows; (-1, -1, -1, -1) when there is none.
QRect GetProcessWindowsRect(int processID);
bool IsOwnProcessWindow(const QWidget* w);
void SnapshotProcessWindows();
bool IsPreexistingWindow(const QWidget* w);
// Nothing happens for empty text. Text is UTF-8.
void CopyTextToClipboard(const std::string& text);

} // namespace qm::crash
