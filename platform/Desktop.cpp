/*
 * Sends each URL to a replaceable opener held in one function-local static, falling back to
 * QDesktopServices while none is set; SetDesktopOpener swaps it.
 */
#include "platform/Desktop.h"

#include <QDesktopServices>

namespace qm {

namespace {
std::function<bool(const QUrl&)>& Opener() {
    static std::function<bool(const QUrl&)> opener;
    return opener;
}
} // namespace

bool OpenWithDesktop(const QUrl& url) {
    if (Opener()) return Opener()(url);
    return QDesktopServices::openUrl(url);
}

std::function<bool(const QUrl&)> SetDesktopOpener(std::function<bool(const QUrl&)> opener) {
    std::function<bool(const QUrl&)> previous = std::move(Opener());
    Opener() = std::move(opener);
    return previous;
}

} // namespace qm
