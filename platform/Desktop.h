#pragma once
// Opening a folder, a document or a web address with the desktop's own handler (the file manager,
// the browser). Tests put an opener of their own in place.
#include <QUrl>

#include <functional>

namespace qm {

// False when the desktop could not open it.
bool OpenWithDesktop(const QUrl& url);
// Replaces the opener (an empty function restores the desktop's); returns the previous one.
std::function<bool(const QUrl&)> SetDesktopOpener(std::function<bool(const QUrl&)> opener);

} // namespace qm
