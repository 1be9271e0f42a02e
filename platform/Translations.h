#pragma once
// Qt's own texts (the buttons and labels of the standard file, colour and font dialogs) in Chinese,
// as the program's own texts are.

namespace qm {

// Installs Qt's Chinese translations on the running application, whatever the system's language.
// False when they are not installed (the dialogs then stay in English).
bool InstallQtChineseTranslations();

} // namespace qm
