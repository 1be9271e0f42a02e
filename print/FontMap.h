#pragma once
// One substitution table from the Windows face names that templates use to the CJK faces
// installed here, so a template made on Windows prints with a proper Chinese face.
#include <QString>

namespace qm {

// The installed face for a Windows face name ("黑体" -> "Noto Sans CJK SC"); names that are not
// in the table pass through unchanged.
QString SubstituteFontFamily(const QString& name);
// Whether the face (after substitution) is in the font database. Needs a QGuiApplication.
bool FontFamilyInstalled(const QString& name);

} // namespace qm
