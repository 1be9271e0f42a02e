#include "crash/ui/CrashIcons.h"

#include <QString>
#include <mutex>

// The resources of a static library are linked in only when something refers to them.
static void InitCrashIconResources() { Q_INIT_RESOURCE(crash_icons); }

namespace qm::crash {

QPixmap CrashIconPixmap(CrashIcon icon) {
    static std::once_flag once;
    std::call_once(once, InitCrashIconResources);
    static const char* const names[] = {"error", "send", "plus", "minus", "library", "package", "program", "unit"};
    return QPixmap(QStringLiteral(":/qm/crash/%1.png").arg(QLatin1String(names[static_cast<int>(icon)])));
}

QPixmap RowIconPixmap(int image) {
    static const CrashIcon rows[] = {CrashIcon::Library, CrashIcon::Package, CrashIcon::Program, CrashIcon::Unit};
    return image >= 0 && image < 4 ? CrashIconPixmap(rows[image]) : QPixmap();
}

} // namespace qm::crash
