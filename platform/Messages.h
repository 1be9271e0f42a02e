#pragma once
// The one seam for message boxes and small input dialogs. By default they show modal Qt dialogs
// with the caption "Kelvanor"; tests install a handler that records messages and gives scripted answers.
#include <QString>
#include <memory>

class QWidget;

namespace qm {

enum class MsgKind { Warning, Information, Error };

class MessageHandler {
public:
    virtual ~MessageHandler() = default;
    virtual void Show(MsgKind kind, const QString& text, const QString& caption) = 0;
    // Yes/No question, No preselected; true for Yes.
    virtual bool AskYesNo(const QString& text, const QString& caption) = 0;
    // Modal input of one line; false when cancelled.
    virtual bool InputText(const QString& caption, const QString& prompt, QString& text, bool masked) = 0;
};

inline const QString kMsgCaption = QStringLiteral("Kelvanor");

void ShowWarning(const QString& text);
void ShowInformation(const QString& text);
void ShowError(const QString& text);
void ShowMessage(MsgKind kind, const QString& text, const QString& caption = kMsgCaption);
bool AskYesNo(const QString& text, const QString& caption = kMsgCaption);
bool InputTextDialog(const QString& caption, const QString& prompt, QString& text, bool masked);

// Installs a handler (nullptr restores the dialogs); returns the previous one.
std::unique_ptr<MessageHandler> SetMessageHandler(std::unique_ptr<MessageHandler> handler);

// A handler that appends every message as "caption<TAB>text" to a file and answers No / Cancel:
// what a test that starts the program itself asks for through an environment variable.
std::unique_ptr<MessageHandler> MakeFileMessageLog(const QString& path);

// Parent for the default dialogs (the main window sets itself).
void SetMessageParent(QWidget* parent);

} // namespace qm
