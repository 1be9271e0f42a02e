/*
 * Implements the crash dialogs' shared helpers, the classic send/don't-send dialog and the loop
 * that picks which dialog to show. ShowExceptionDialog reads CrashDialogState.DialogType and runs
 * the matching modal dialog. It repeats while a dialog leaves a nonzero type behind, as when the
 * classic dialog's details link asks for the detailed one or a restart is vetoed. The classic and
 * detailed dialogs derive from CrashDialogBase, which attaches an inactivity closer, a foreground
 * keeper and a paint check. The classic dialog writes the user's choice, address, reproduce text
 * and restart wish into the shared state and options only through CloseWith.
 */
#include "crash/ui/CrashDialogs.h"

#include "crash/core/Options.h"
#include "crash/ui/IniHelpers.h"
#include "crash/ui/ListRows.h"
#include "crash/ui/ReportDialogData.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include "crash/core/RichText.h"
#include "crash/ui/CrashIcons.h"

#include <cstdio>

namespace qm::crash {

namespace {

// Converts between std::string and QString as UTF-8, the encoding the dialog data uses.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// The terminate/restart offer appears only when a terminate type is set and more exceptions were
// handled than TerminateOfferCount; with a count of 2, the third handled exception is the first to
// show it.
bool TerminateOffered(const TTrivaneModuleOptions& o, const CrashDialogData& d) {
    return o.data().TerminateType != 0 && d.ExceptionsHandled > o.data().TerminateOfferCount;
}

QFont FixedFont() { return QFontDatabase::systemFont(QFontDatabase::FixedFont); }

QFont BoldFont() {
    QFont f = QApplication::font();
    f.setBold(true);
    return f;
}

} // namespace

// ---- shared services ----

void CrashDialogEvents::Beep() { QApplication::beep(); }

// tm_year counts from 1900 and tm_mon from 0, so both are shifted; the result is the fixed-width,
// zero-padded form year-month-day hour:minute:second.
std::string DateTimeToReportStr(const std::tm& v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", v.tm_year + 1900, v.tm_mon + 1, v.tm_mday,
                  v.tm_hour, v.tm_min, v.tm_sec);
    return buf;
}

// Counts one lineHeight for each CRLF-separated line, plus more each time the running width of its
// words passes the available width; the spaces between words are not measured.
int MeasureTextHeight(const std::function<int(const std::string&)>& widthOf, int lineHeight, const std::string& text,
                      int width) {
    // Six pixels are kept as margin; the floor of 1 keeps the divisions below from dividing by
    // zero when width is 6 or less.
    int avail = std::max(1, width - 6);
    int height = 0;
    size_t start = 0;
    // The <= lets an empty text, or a text ending in CRLF, still count its last, empty line.
    while (start <= text.size()) {
        size_t end = text.find("\r\n", start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // A blank line is measured as "_", so it still takes one line of height; an empty text
        // therefore measures one lineHeight.
        if (Trimmed(line).empty()) line = "_";
        int run = 0;
        bool first = true;
        size_t p = 0;
        while (p < line.size()) {
            size_t q = line.find(' ', p);
            std::string word = line.substr(p, q == std::string::npos ? std::string::npos : q - p);
            p = q == std::string::npos ? line.size() : q + 1;
            if (word.empty()) continue;
            int w = widthOf(word);
            if (first) {
                height += lineHeight;
                first = false;
            }
            run += w;
            // Worked case: avail 100, words 60 and 50 wide. The first word adds one line and
            // leaves run at 60. The second makes run 110, and 110/100 is 1, so one more line is
            // added and run restarts at 50. A single word 250 wide adds two extra lines at once.
            if (run / avail >= 1) {
                height += (run / avail) * lineHeight;
                run = w;
            }
        }
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return height;
}

// Accepts any text holding an '@' and a '.' anywhere: "a@b" is refused and "a.b@c" accepted.
bool IsValidEmail(const std::string& t) { return t.find('@') != std::string::npos && t.find('.') != std::string::npos; }

// Finds the line that begins with CRLF, two spaces and "3.3 ", then replaces whatever follows its
// first ": " up to the next CRLF with the address; "3.3 Label: old\r\n" becomes "3.3 Label:
// new\r\n". Without such a line, a ": " or a closing CRLF, the report is left as it is.
void UpdateReportEmail(std::string& report, const std::string& email) {
    size_t a = report.find("\r\n  3.3 ");
    if (a == std::string::npos) return;
    size_t b = report.find(": ", a + 2);
    if (b == std::string::npos) return;
    size_t c = report.find("\r\n", b);
    if (c == std::string::npos) return;
    report.replace(b + 2, c - (b + 2), email);
}

// Strips spaces, tabs, CR and LF from both ends; an empty or all-blank string gives an empty
// string.
std::string Trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Sending is offered only when an e-mail or web send mode is set, this error is not yet recorded
// as sent, and the dialog options carry kSendAllowed.
bool CanSend(const TTrivaneModuleOptions& o, const CrashDialogData& d) {
    return (o.data().EmailSendMode != 0 || o.data().WebSendMode != 0) && !d.AlreadySent &&
           (o.data().ExceptionDialogOptions & kSendAllowed);
}

// Prefers the screen under the centre of the active window's frame, then the primary screen; the
// 1024x768 rectangle is used only when Qt reports no screen at all.
QRect ForegroundWorkArea() {
    QScreen* screen = nullptr;
    if (QWidget* w = QApplication::activeWindow()) screen = QGuiApplication::screenAt(w->frameGeometry().center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Centres by the frame size, title bar included: a 400x300 frame in a 1920x1040 rectangle at (0,0)
// goes to (760,370).
void CenterWindowInRect(QWidget* w, const QRect& r) {
    QSize s = w->frameGeometry().size();
    w->move(r.left() + (r.width() - s.width()) / 2, r.top() + (r.height() - s.height()) / 2);
}

// The address is trimmed and parsed strictly. Anything not http or https, or without a host,
// returns false without reaching the desktop; otherwise the result is QDesktopServices' own.
bool OpenSupportPage(const std::string& address) {
    QUrl url(Q(Trimmed(address)), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https") || url.host().isEmpty()) return false;
    return QDesktopServices::openUrl(url);
}

// Parented to the dialog, so it is deleted with it. The filter is installed on the whole
// application, so activity in any of its windows, such as the invalid-address message box,
// restarts the count.
AutoCloser::AutoCloser(QDialog* dialog, int seconds) : QObject(dialog), dialog_(dialog), seconds_(seconds) {
    if (seconds_ <= 0) return;
    qApp->installEventFilter(this);
    timer_ = startTimer(1000, Qt::PreciseTimer);
}

bool AutoCloser::eventFilter(QObject*, QEvent* e) {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::WindowActivate:
        // Inactivity is counted from the last action, not from the last tick.
        counter_ = 0;
        // Restarting the timer drops the part of a second already elapsed, so a full quiet second
        // must pass before the next count.
        if (timer_) {
            killTimer(timer_);
            timer_ = startTimer(1000, Qt::PreciseTimer);
        }
        break;
    default: break;
    }
    // Returning false lets every event reach its receiver: the filter only watches.
    return false;
}

void AutoCloser::timerEvent(QTimerEvent*) {
    // counter_ rises by one each second. With seconds_ at 30, the thirtieth quiet tick closes the
    // dialog, and the close then runs through the dialog's own closeEvent.
    if (++counter_ >= seconds_ && dialog_) {
        killTimer(timer_);
        timer_ = 0;
        dialog_->close();
    }
}

ForegroundKeeper::ForegroundKeeper(QWidget* window, int intervalMs, int maxRaises)
    : QObject(window), window_(window), maxRaises_(maxRaises) {
    // With maxRaises at 0 or less no timer is started and the window is never raised.
    if (maxRaises_ > 0) timer_ = startTimer(intervalMs);
}

void ForegroundKeeper::timerEvent(QTimerEvent* e) {
    if (e->timerId() != timer_) return;
    if (!window_ || !window_->isVisible()) return;
    // activeWindow is null while no window of this application has the focus, and the check below
    // then returns; only windows of this program are pushed back.
    QWidget* active = QApplication::activeWindow();
    // Nothing to do while the dialog (or a window it opened) is in front.
    if (!active || active == window_ || window_->isAncestorOf(active) || active->parentWidget() == window_) return;
    window_->raise();
    window_->activateWindow();
    // After maxRaises raises the timer stops for good, and Running() then reports false.
    if (++raises_ >= maxRaises_) {
        killTimer(timer_);
        timer_ = 0;
    }
}

// Static, so one value governs every dialog created afterwards.
int CrashDialogBase::PaintCheckMs = 5000;

// The dialog has no parent window. The paint check arms two helpers: the foreground keeper, and a
// single-shot timer that calls the overridable PaintCheckFailed if the dialog is visible but has
// not painted by PaintCheckMs. The timer is bound to the dialog, so it never fires after the
// dialog is gone.
CrashDialogBase::CrashDialogBase(TTrivaneModuleOptions& options, CrashDialogState* state, bool paintCheck)
    : QDialog(nullptr), options_(options), state_(state) {
    setWindowTitle(Msg(msg::Caption));
    Qt::WindowFlags f = windowFlags() & ~Qt::WindowContextHelpButtonHint;
    if (options.data().ExceptionDialogOptions & kTopMost) f |= Qt::WindowStaysOnTopHint;
    setWindowFlags(f);
    // Owned by the dialog through its parent; it does nothing when AutoCloseTime is 0 or less.
    new AutoCloser(this, options.data().AutoCloseTime);
    if (paintCheck) new ForegroundKeeper(this);
    if (paintCheck)
        QTimer::singleShot(PaintCheckMs, this, [this] {
            if (!painted_ && isVisible()) PaintCheckFailed();
        });
}

// The report's own headings and columns in the dialogs' language (the report file keeps them).
QString CrashDialogBase::Msg(int index) const { return Q(ShownText(options_, index)); }

void CrashDialogBase::paintEvent(QPaintEvent* e) {
    // Both the dialog's flag and the shared state record the paint; ShowExceptionDialog reads
    // WasPainted after exec to tell a dialog that never appeared.
    painted_ = true;
    if (state_) state_->Painted = true;
    QDialog::paintEvent(e);
}

void CrashDialogBase::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Raised and activated on every show so the dialog comes over the other windows.
    raise();
    activateWindow();
}

void CrashDialogBase::PaintCheckFailed() {
    // Never seen: nothing is sent without the user's consent.
    if (state_) {
        state_->DialogType = 0;
        state_->Send = false;
    }
    QDialog::done(0);
}

// ---- classic dialog ----

SimpleCrashDialog::SimpleCrashDialog(const CrashDialogData& data, TTrivaneModuleOptions& options,
                                     CrashDialogState& state, CrashDialogEvents& events)
    : CrashDialogBase(options, &state, true), data_(data), events_(events) {
    // Computed first because the builders below read canSend_ to hide the send rows and buttons.
    canSend_ = CanSend(options, data);
    auto* root = new QVBoxLayout(this);
    root->addWidget(BuildHeadline());
    AddReportRows(root);
    AddUserInputRows(root);
    BuildButtons(root, state);
    // Sized to its content, at least 419 pixels wide, then centred on the work area of the active
    // window's screen.
    setMinimumWidth(419);
    adjustSize();
    CenterWindowInRect(this, ForegroundWorkArea());
}

QWidget* SimpleCrashDialog::BuildHeadline() {
    auto* band = new QFrame;
    band->setObjectName("headline");
    band->setAutoFillBackground(true);
    QPalette pal = band->palette();
    pal.setColor(QPalette::Window, Qt::white);
    band->setPalette(pal);
    band->setFrameShape(QFrame::Box);
    auto* bandLay = new QHBoxLayout(band);
    auto* headline = new QLabel(Msg(msg::ClassicErrorMessage));
    headline->setObjectName("headline");
    headline->setFont(BoldFont());
    headline->setWordWrap(true);
    auto* icon = new QLabel;
    icon->setPixmap(CrashIconPixmap(CrashIcon::Error));
    icon->setObjectName("icon");
    bandLay->addWidget(headline, 1);
    bandLay->addWidget(icon);

    return band;
}

// The message, the restart offer, the invitation to send and the link to the details.
void SimpleCrashDialog::AddReportRows(QVBoxLayout* root) {
    const auto& o = options_.data();
    auto* message = new QLabel(Q(data_.ExceptionMessage));
    message->setObjectName("message");
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    root->addWidget(message);

    // TerminateType 1 labels the box as terminate, and any other value as restart. The box is
    // created even when not offered, because CloseWith reads it by the name "restart".
    auto* restart = new QCheckBox(o.TerminateType == 1 ? Msg(msg::ClassicTerminate) : Msg(msg::ClassicRestart));
    restart->setObjectName("restart");
    restart->setVisible(TerminateOffered(options_, data_));
    root->addWidget(restart);

    auto* invite = new QLabel(Msg(msg::ClassicPleaseTell));
    invite->setObjectName("invitation");
    invite->setFont(BoldFont());
    auto* explain = new QLabel(Msg(msg::ClassicDetails));
    explain->setObjectName("explanation");
    explain->setWordWrap(true);
    invite->setVisible(canSend_);
    explain->setVisible(canSend_);
    root->addWidget(invite);
    root->addWidget(explain);

    // The href is never read: any activation closes with Close::Details, which sets DialogType 3,
    // so the loop in ShowExceptionDialog opens the detailed dialog next.
    auto* link = new QLabel(Msg(msg::ClassicToSee).trimmed() + " <a href=\"details\">" +
                            Msg(msg::ClassicClickHere).toHtmlEscaped() + "</a>");
    link->setObjectName("detailsLink");
    link->setTextFormat(Qt::RichText);
    link->setVisible(o.ExceptionDialogOptions & kDetailsButton);
    connect(link, &QLabel::linkActivated, this, [this] { CloseWith(Close::Details); });
    root->addWidget(link);
}

// What the user may add: how to reproduce it, and an address for answers.
void SimpleCrashDialog::AddUserInputRows(QVBoxLayout* root) {
    const auto& o = options_.data();
    // The reproduce box is prefilled from the options' ReproduceText, which CloseWith overwrites
    // with the trimmed text on every close; CloseWith finds it by the name "reproduce".
    bool askReproduce = o.LogSet & kLogAskReproduce;
    auto* reproLabel = new QLabel(Msg(msg::ClassicHowToReproduce));
    reproLabel->setObjectName("reproduceLabel");
    auto* repro = new QPlainTextEdit(Q(o.ReproduceText));
    repro->setObjectName("reproduce");
    repro->setFont(FixedFont());
    repro->setTabChangesFocus(true);
    // Four fixed-font lines plus 10 pixels of frame room.
    repro->setFixedHeight(QFontMetrics(FixedFont()).height() * 4 + 10);
    reproLabel->setVisible(askReproduce);
    repro->setVisible(askReproduce);
    root->addWidget(reproLabel);
    root->addWidget(repro);

    // The address row follows canSend_, except when the e-mail mode is 1 and no web mode is set.
    bool emailRow = canSend_ && !(o.EmailSendMode == 1 && o.WebSendMode == 0);
    auto* emailLay = new QHBoxLayout;
    auto* emailLabel = new QLabel(Msg(msg::ClassicEmailAddress));
    emailLabel->setObjectName("emailLabel");
    // Prefilled from the User/Email key of the dialog's INI file, where CloseWith stores each
    // valid address; CloseWith finds this field by the name "email".
    auto* email = new QLineEdit(Q(ReadIniString(data_.IniFile, "User", "Email", "")));
    email->setObjectName("email");
    emailLabel->setVisible(emailRow);
    email->setVisible(emailRow);
    emailLay->addWidget(emailLabel);
    emailLay->addWidget(email, 1);
    root->addLayout(emailLay);
}

void SimpleCrashDialog::BuildButtons(QVBoxLayout* root, const CrashDialogState& state) {
    const auto& o = options_.data();
    auto* buttons = new QHBoxLayout;
    auto* custom = new QPushButton(Msg(msg::DlgCustomButton));
    custom->setObjectName("custom");
    custom->setVisible(o.ExceptionDialogOptions & kCustomButton);
    custom->setAutoDefault(false);
    auto* send = new QPushButton(Msg(msg::ClassicSendButton));
    send->setObjectName("send");
    // The button reads "don't send" only when the state already asks to send and sending can be
    // offered; otherwise it is a plain OK.
    auto* dontSend = new QPushButton(state.Send && canSend_ ? Msg(msg::ClassicDontSendButton) : Msg(msg::DlgOkButton));
    dontSend->setObjectName("dontSend");
    buttons->addWidget(custom);
    buttons->addStretch(1);
    buttons->addWidget(send);
    buttons->addWidget(dontSend);
    root->addLayout(buttons);
    // Without sending, the send button is hidden, disabled and stripped of default status, so
    // Enter lands on the remaining button.
    if (canSend_) {
        send->setDefault(true);
        dontSend->setAutoDefault(false);
    } else {
        send->hide();
        send->setEnabled(false);
        send->setAutoDefault(false);
        dontSend->setDefault(true);
        dontSend->setFocus();
    }
    connect(send, &QPushButton::clicked, this, [this] { CloseWith(Close::Send); });
    connect(dontSend, &QPushButton::clicked, this, [this] { CloseWith(Close::DontSend); });
    // The custom button closes the dialog only when the program's handler returns true; otherwise
    // the dialog stays open.
    connect(custom, &QPushButton::clicked, this, [this] {
        if (events_.CustomButton()) CloseWith(Close::Custom);
    });
}

bool SimpleCrashDialog::CloseWith(Close how) {
    CrashDialogState& st = *state_;
    // Only button choices can be held back by an invalid address; Cancel and Auto always close.
    bool userChoice = how == Close::Send || how == Close::DontSend || how == Close::Details || how == Close::Custom;
    switch (how) {
    case Close::Send:
        st.Send = true;
        st.DialogType = 0;
        break;
    case Close::DontSend:
        // DontSend keeps an earlier Send only when sending can't be offered here; with canSend_
        // true it always clears it.
        st.Send = st.Send && !canSend_;
        st.DialogType = 0;
        break;
    case Close::Cancel:
        st.Send = false;
        st.Cancelled = true;
        st.DialogType = 0;
        break;
    // Details leaves Send as it is and sets type 3, which the dialog loop shows next.
    case Close::Details: st.DialogType = 3; break;
    case Close::Auto:
    case Close::Custom: st.DialogType = 0; break;
    }
    std::string email = Trimmed(S(findChild<QLineEdit*>("email")->text()));
    // A valid address is kept in the options, patched into each non-null report copy and saved to
    // the INI file. An empty field changes nothing.
    if (IsValidEmail(email)) {
        options_.Set(&ModuleOptionsData::UserEmail, email);
        for (std::string* r : data_.ReportTexts)
            if (r) UpdateReportEmail(*r, email);
        WriteIniString(data_.IniFile, "User", "Email", email);
    } else if (!email.empty() && userChoice) {
        // Only a button waits for a better address; Escape and the auto-close always close.
        QMessageBox box(QMessageBox::Critical, Msg(msg::Error), Msg(msg::InvalidEmail), QMessageBox::Ok, this);
        box.setObjectName("invalidEmail");
        box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
        box.exec();
        return false;
    }
    options_.Set(&ModuleOptionsData::ReproduceText, Trimmed(S(findChild<QPlainTextEdit*>("reproduce")->toPlainText())));
    // The restart wish stays set once requested, whether from the checkbox or from earlier, but a
    // cancel always clears it.
    st.RestartRequested = (st.RestartRequested || findChild<QCheckBox*>("restart")->isChecked()) && !st.Cancelled;
    // Set before done so a later close passes straight through closeEvent.
    closing_ = true;
    QDialog::done(0);
    return true;
}

void SimpleCrashDialog::closeEvent(QCloseEvent* e) {
    // Close requests from outside CloseWith, such as the auto-closer or the window's close button,
    // are refused here and routed through CloseWith(Close::Auto), which closes even with an
    // invalid address.
    if (!closing_) {
        e->ignore();
        CloseWith(Close::Auto);
        return;
    }
    QDialog::closeEvent(e);
}

void SimpleCrashDialog::PaintCheckFailed() {
    // Unlike the base version it also sets closing_, so a later close is not routed through
    // CloseWith again.
    state_->Send = false;
    state_->DialogType = 0;
    closing_ = true;
    QDialog::done(0);
}

// ---- dialog selection ----

void CrashDialogs::ShowExceptionDialog(bool beep, const CrashDialogData& data, TTrivaneModuleOptions& options,
                                       CrashDialogState& state, CrashDialogEvents& events) {
    // Failed is cleared on each call. The remembered foreground window is a QPointer, so it turns
    // null if that window is destroyed while the dialogs run.
    state.Failed = false;
    QPointer<QWidget> foreground = QApplication::activeWindow();
    // The beep is skipped when the first dialog is the message box.
    if (beep && state.DialogType != 1) events.Beep();
    for (;;) {
        state.Painted = false;
        bool paintFailed = false;
        // Kept so a vetoed restart shows the same dialog type again.
        const uint8_t shownType = state.DialogType;
        if (state.DialogType == 3) {
            DetailedCrashDialog d(data, options, state, events);
            d.exec();
            paintFailed = !d.WasPainted();
        } else if (state.DialogType == 2) {
            SimpleCrashDialog d(data, options, state, events);
            d.exec();
            paintFailed = !d.WasPainted();
        } else if (state.DialogType == 1) {
            // The message box has no paint check, so it counts as painted; it always ends the loop
            // by setting type 0.
            state.Painted = true;
            QMessageBox box(QMessageBox::Critical, Q(options.ExpandedText(msg::Caption)), Q(data.ExceptionMessage),
                            QMessageBox::Ok);
            box.setObjectName("crashMessageBox");
            box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
            box.exec();
            state.DialogType = 0;
        } else {
            // Type 0 shows nothing and counts as painted.
            state.Painted = true;
        }
        // The restart is asked only when the dialog was really seen. A handler that clears the
        // request sends the loop back to the same dialog, now marked ShownAgain.
        if (state.RestartRequested && !paintFailed) {
            bool request = true;
            events.RestartRequested(request);
            if (!request) {
                state.RestartRequested = false;
                state.ShownAgain = true;
                state.DialogType = shownType;
                continue;
            }
        }
        // A dialog that never painted records the failure and ends the loop without sending.
        if (paintFailed) {
            state.LastError = "Cannot show the DialogBox window.";
            state.DialogType = 0;
            state.Failed = true;
            state.Send = false;
        }
        if (state.DialogType == 0) break;
        // The classic dialog's link asked for the details: they open at once.
        state.ShownAgain = true;
    }
    state.Painted = false;
    // Gives the focus back to the window that was active before the dialogs, when it still exists.
    if (foreground) {
        foreground->raise();
        foreground->activateWindow();
    }
}

CrashDialogs& DefaultCrashDialogs() {
    // Created on first call and shared by every caller.
    static CrashDialogs dialogs;
    return dialogs;
}

} // namespace qm::crash
