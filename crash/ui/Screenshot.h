#pragma once
// Screenshot of the program for the crash report: its own windows (or the active one), a red
// frame round the focused control and an arrow at the pointer. Whole monitors only on request:
// they may show other programs' windows (bank data, passwords).
#include <QImage>
#include <QPoint>
#include <string>

class QWidget;

namespace qm::crash {

class TTrivaneModuleOptions;

struct ScreenshotRequest {
    bool ActiveWindowOnly = false; // attachment set bit 5
    bool WholeMonitors = false;    // the screens under the windows, other programs included
    QWidget* Focus = nullptr;      // the control that had the focus at the exception
    QPoint Cursor{-1, -1};         // global pointer position; (-1, -1) for none
};
ScreenshotRequest ScreenshotRequestFromOptions(const TTrivaneModuleOptions& options);

// Null image when there is nothing to capture. Secret fields (qm::MarkSecretField) are white.
QImage TakeScreenshot(const ScreenshotRequest& request);
// From another process (the report helper): the visible top-level windows of process pid (the
// active one only when asked and it is one of them) as the X server shows them, with the focus
// frame and the pointer; every part of them that another program's window (stacked above) covers
// stays black, the secret fields the program published stay white. Null when the process shows no window, and without
// an X display (a Wayland session offers no such capture).
QImage TakeProcessScreenshot(int pid, bool activeWindowOnly);
// The program's side of the blank secret fields (qm::MarkSecretField) in the helper's picture: keeps
// a property of each of its X windows listing them. Nothing on other platforms.
void PublishSecretFields();
// The helper's service: "Screenshot.png" in the capture folder when the options attach one.
void TakeProcessScreenshotService(const std::string& folder, int pid, const TTrivaneModuleOptions& options);
// True when another X client holds the pointer or the keyboard (an open menu of the crashed
// program): a window of ours would get no input. False without an X display.
bool DisplayInputHeld();
// The helper's service before its dialogs: when the input is held, the crashed program is asked to
// end its display connection (the mark in folder), and this waits (a few seconds at most) until
// the grab has gone.
void FreeDisplayService(const std::string& folder);
// The program's service at a caught exception (GUI thread): its popups close and its grabs end.
void ReleaseInputService();
// The program's display connection, for the handler that ends it after a fatal crash.
void RegisterDisplayConnection();
// A 2-pixel red frame inside rect.
void DrawFocusFrame(QImage& image, const QRect& rect);
// Writes the 8-bit PNG; false (and no file) on failure or for an empty name.
bool SaveScreenshotToFile(const std::string& fileName, const QImage& image);

} // namespace qm::crash
