#pragma once
// The crash dialogs (Qt, GUI thread): the message box, the classic send/don't-send dialog, the
// detailed dialog with its pages, the reproduce request and the send progress window. They work
// over plain data handed in by the exception flow and report the user's choice back.
#include <QDialog>
#include <QPointer>
#include <QRect>
#include <array>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLayout;
class QProgressBar;
class QVBoxLayout;
class QPushButton;
class QPlainTextEdit;

namespace qm::crash {

class TTrivaneModuleOptions;

// What the dialogs show. Texts are UTF-8.
struct CrashStackRow {
    bool IsBlock = false;
    int Data = 0;                     // block colour: 1 navy, 3 dark red, else grey
    std::string Caption;              // block caption
    std::array<std::string, 6> Texts; // address, module, unit, class, procedure, line
    int Image = 3;
};
struct CrashModuleRow {
    std::string Handle, Name, Description, Version, Size, Modified, Path;
    int Image = 0;
};
struct CrashProcessRow {
    std::string ID, Name, Description, Version, Memory, Priority, Threads, Path;
};

struct CrashDialogData {
    std::string ExceptionMessage; // the custom message when one was set
    std::string GeneralText, AssemblerText, CPUText;
    std::vector<CrashStackRow> CallStack;
    std::vector<CrashModuleRow> Modules;
    std::vector<CrashProcessRow> Processes;
    int ExceptionsHandled = 0; // for the terminate/restart offer
    bool AlreadySent = false;  // the current error is recorded as sent in the log
    // Copies of the report text whose e-mail line follows the address the user typed.
    std::vector<std::string*> ReportTexts;
    std::string IniFile = "TrivaneLog.ini";
};

// Dialog state shared by the dialogs of one report.
struct CrashDialogState {
    uint8_t DialogType = 0; // 0 none, 1 message box, 2 classic, 3 detailed
    bool Send = false;
    bool Cancelled = false;
    bool AttachScreenshot = false;
    bool CopyToClipboard = false;
    bool RestartRequested = false;
    bool Painted = false;
    bool Failed = false;
    bool ShownAgain = false;
    std::string LastError; // "Cannot show the DialogBox window." when a dialog never showed
};

// Calls back into the exception flow.
class CrashDialogEvents {
public:
    virtual ~CrashDialogEvents() = default;
    virtual void Beep();
    // The custom button; true when the program asked to close the dialog.
    virtual bool CustomButton() { return false; }
    // A restart or terminate was asked for; a handler may clear the request (the dialog then
    // shows again).
    virtual void RestartRequested(bool& /*request*/) {}
};

// What the exception flow calls.
class CrashDialogs {
public:
    virtual ~CrashDialogs() = default;
    // Shows the dialog of state.DialogType until it is 0 (the restart veto loop included).
    virtual void ShowExceptionDialog(bool beep, const CrashDialogData& data, TTrivaneModuleOptions& options,
                                     CrashDialogState& state, CrashDialogEvents& events);
    // The reproduce request when the options and the report call for it; the text goes to the
    // options' ReproduceText.
    virtual void ShowReproduceDialog(const CrashDialogData& data, TTrivaneModuleOptions& options,
                                     const CrashDialogState& state);
};
CrashDialogs& DefaultCrashDialogs();

// Shared services.
std::string DateTimeToReportStr(const std::tm& value);
// Height of Text wrapped to Width: words are measured with widthOf, lines are lineHeight high.
int MeasureTextHeight(const std::function<int(const std::string&)>& widthOf, int lineHeight, const std::string& text,
                      int width);
bool IsValidEmail(const std::string& text);
void UpdateReportEmail(std::string& reportText, const std::string& email);
bool CanSend(const TTrivaneModuleOptions& options, const CrashDialogData& data);
std::string Trimmed(const std::string& s);
// Work area of the screen under the active window (the primary screen when there is none).
QRect ForegroundWorkArea();
void CenterWindowInRect(QWidget* w, const QRect& r);
// Opens the support page: only http and https addresses go to the desktop.
bool OpenSupportPage(const std::string& address);

// Closes a dialog after AutoCloseTime seconds without user activity (mouse presses, wheel, keys,
// window activation reset the count). Nothing when the time is 0 or less.
class AutoCloser : public QObject {
public:
    AutoCloser(QDialog* dialog, int seconds);
    int Counter() const { return counter_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    QPointer<QDialog> dialog_;
    int seconds_;
    int counter_ = 0;
    int timer_ = 0;
};

// Brings a shown dialog back to the front while another window has taken it, every intervalMs,
// at most maxRaises times (a program that keeps grabbing the focus must not win a fight forever,
// nor be fought forever).
class ForegroundKeeper : public QObject {
public:
    ForegroundKeeper(QWidget* window, int intervalMs = 500, int maxRaises = 10);
    int Raises() const { return raises_; }
    bool Running() const { return timer_ != 0; }

protected:
    void timerEvent(QTimerEvent* e) override;

private:
    QPointer<QWidget> window_;
    int maxRaises_;
    int raises_ = 0;
    int timer_ = 0;
};

// Base of the crash dialogs: texts from the message table, top-most, paint check, auto-close.
class CrashDialogBase : public QDialog {
public:
    CrashDialogBase(TTrivaneModuleOptions& options, CrashDialogState* state, bool paintCheck);
    QString Msg(int index) const;
    bool WasPainted() const { return painted_; }
    // A dialog that was never painted this long after exec closes itself without sending.
    static int PaintCheckMs;

protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    virtual void PaintCheckFailed();
    TTrivaneModuleOptions& options_;
    CrashDialogState* state_;
    bool painted_ = false;
};

// Classic send/don't-send dialog (type 2).
class SimpleCrashDialog : public CrashDialogBase {
public:
    SimpleCrashDialog(const CrashDialogData& data, TTrivaneModuleOptions& options, CrashDialogState& state,
                      CrashDialogEvents& events);
    enum class Close { Send, DontSend, Cancel, Details, Auto, Custom };
    // The end of the dialog; false (dialog kept) when a typed address is not valid and the user
    // chose a button.
    bool CloseWith(Close how);
    void reject() override { CloseWith(Close::Cancel); }
    void closeEvent(QCloseEvent* e) override;

private:
    void PaintCheckFailed() override;
    QWidget* BuildHeadline();
    void AddReportRows(QVBoxLayout* root);
    void AddUserInputRows(QVBoxLayout* root);
    void BuildButtons(QVBoxLayout* root, const CrashDialogState& state);
    const CrashDialogData& data_;
    CrashDialogEvents& events_;
    bool canSend_ = false;
    bool closing_ = false;
};

// Detailed dialog (type 3) with its pages.
class DetailedCrashDialog : public CrashDialogBase {
public:
    DetailedCrashDialog(const CrashDialogData& data, TTrivaneModuleOptions& options, CrashDialogState& state,
                        CrashDialogEvents& events);
    ~DetailedCrashDialog() override;
    // Page kinds 0 General .. 5 CPU of the present tabs, in order.
    const std::vector<int>& PageKinds() const { return pages_; }
    int BottomHeight() const { return bottom_; }
    bool DetailsShown() const { return details_; }
    void SetDetailsShown(bool shown);
    void reject() override;
    void done(int r) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Finish();
    void SaveCoordinates();
    void LoadCoordinates();
    QWidget* MakePage(int kind);
    QLayout* BuildMessageRow();
    QWidget* BuildPages();
    QLayout* BuildButtons(const CrashDialogState& state, QPushButton*& ok);
    QLayout* BuildSendOptions(const CrashDialogState& state, bool sendPossible, bool shotPossible, bool copyPossible,
                              bool linkPresent);
    const CrashDialogData& data_;
    CrashDialogEvents& events_;
    std::vector<int> pages_;
    int bottom_ = 0;
    bool details_ = false;
    bool finished_ = false;
};

int DetailedBottomHeight(bool sendPossible, bool screenshotPossible, bool copyPossible, bool supportLink);
std::vector<int> DetailedPageKinds(uint8_t logSet);

// Reproduce request: the trimmed text becomes the options' ReproduceText on OK, Escape or
// auto-close.
class ReproduceDialog : public CrashDialogBase {
public:
    ReproduceDialog(TTrivaneModuleOptions& options, CrashDialogState* state);
    void done(int r) override;

private:
    QPlainTextEdit* edit_;
};

// Send progress window; lives on the GUI thread, the delivery worker updates it through
// queued calls (SetStatus, SetProgress, Finish are safe to call from any thread).
class SendProgressDialog : public CrashDialogBase {
public:
    SendProgressDialog(TTrivaneModuleOptions& options, bool centered);
    void SetStatus(const std::string& text);
    void SetProgress(int percent); // only moves forward
    void Finish();
    QString Status() const;
    int Progress() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Place();
    bool centered_ = true;
    QLabel* status_;
    QProgressBar* bar_;
};
// Opens the progress window when the options ask for it (attachment bit 0, a send mode set, no
// failed dialog); nullptr otherwise. The caller owns it (deleteLater after Finish).
SendProgressDialog* ShowSendDialog(TTrivaneModuleOptions& options, const CrashDialogState& state, bool centered);

} // namespace qm::crash
