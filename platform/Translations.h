#pragma once
// Qt's own texts (the buttons and labels of the standard file, colour and font dialogs) in Chinese,
// as the program's own texts are.

class QFileDialog;

namespace qm {

// Installs Qt's Chinese translations on the running application, whatever the system's language.
// False when they are not installed (the dialogs then stay in English). The few texts Qt's catalogue
// lacks (the file type "Folder") come from the program, and every file dialog shown gets its detail
// columns as wide as their contents.
bool InstallQtChineseTranslations();
// Size, type and date columns of a file dialog's detail view fitted to what they show.
void FitFileDialogColumns(QFileDialog& dialog);

} // namespace qm
