#pragma once
// The crash dialogs' own pictures (drawn by icons/make_icons.py), kept in the library's resources.
#include <QPixmap>

namespace qm::crash {

enum class CrashIcon { Error, Send, Plus, Minus, Library, Package, Program, Unit };

QPixmap CrashIconPixmap(CrashIcon icon);
// A list row's icon by its image index: 0 library, 1 package, 2 program, 3 source unit; null for
// any other index.
QPixmap RowIconPixmap(int image);

} // namespace qm::crash
