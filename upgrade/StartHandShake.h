#pragma once
// What a start of the program owes an upgrade. The helper records its swap in "<program>.upgrade"
// (the clerk's own file, owner-only) and holds that file locked from its start to the end of the
// new program's start wait; the old program stays as "<program>.old". A new program counts as
// working once its main window has been up with its event loop running for kStartConfirmMs: at the
// start the helper waits for, then once more at a later start; only then is ".old" removed. A start
// that finds the swap done but a start of the new program never confirmed (it ended, or the helper
// was killed while it waited) asks whether the old program goes back.
#include <QString>

class QWidget;

namespace qm {

inline constexpr int kStartConfirmMs = 3000;

QString UpgradeStateFile(const QString& program);

// The marker the helper waits on (UpgradeStartMarker): the program writes "run" into it as it starts
// (each step restarts the helper's wait), "login" while the
// login prompt is up (no time limit then), "nologin" when the login ends the program, "main" once its
// main window is painted, and removes it when the start is confirmed.
inline constexpr char kMarkRun[] = "run";
inline constexpr char kMarkLogin[] = "login";
inline constexpr char kMarkNoLogin[] = "nologin";
inline constexpr char kMarkMain[] = "main";

// The helper's hold on the record: made and locked before it waits for the old program, kept
// locked to the end of its work. Dropped (removed) when it ends unless Keep was called.
class SwapRecord {
public:
    SwapRecord() = default;
    SwapRecord(const SwapRecord&) = delete;
    SwapRecord& operator=(const SwapRecord&) = delete;
    ~SwapRecord();
    // Busy is true when another helper holds it; Why names what went wrong.
    bool Take(const QString& program, QString* why, bool* busy);
    // The record stays for the next start; Confirmed: the new program came up at the helper's start.
    void Keep(bool confirmed);

private:
    QString path_;
    int fd_ = -1;
};

class StartHandShake {
public:
    enum class Verdict {
        Go,         // nothing to do, or this start goes on as the new program's next try
        Upgrading,  // a helper is swapping the program: this start ends and says so
        AskRestore, // the new program never ran to its main window: the clerk is asked (RestoreQuestion)
        Unreadable, // the record can't be used (another account's, a link): said, the start goes on
    };
    // Reads the record beside Program (no file written).
    explicit StartHandShake(QString program);

    Verdict Judge() const { return verdict_; }
    QString Why() const { return why_; }
    static QString UpgradingMessage();
    static QString RestoreQuestion();

    // Puts "<program>.old" back under the program's name and drops the record; Why gets the reason
    // of a failure.
    bool RestoreOld(QString* why);
    // After the single-instance guard: notes this start as the new program's try (a start that ends
    // before its confirmation leaves it unfinished for the next one to find).
    void BeginTry();
    // Tells the helper that the login prompt is up (while it is, the helper waits without limit).
    void NoteLoginPrompt();
    // A login cancelled or refused ends this start cleanly: no failed try of the new program.
    void NoteLoginRefused();
    // Tells the helper that the main window is painted (its confirmation follows).
    void NoteMainWindow();
    // Confirms the start kStartConfirmMs after Window's first paint, from the event loop.
    void ConfirmAfterFirstPaint(QWidget* window);
    // The confirmation itself (the helper's marker goes, ".old" and the record once the new
    // program has come up at a later start too).
    void Confirm();

private:
    QString program_;
    Verdict verdict_ = Verdict::Go;
    QString why_;
    bool swapped_ = false;     // a record, ".old" and a program that differs from it
    bool helperChild_ = false; // started by the helper that holds the record
    int confirmed_ = 0;        // confirmed starts recorded when this one began
    qint64 helperPid_ = 0;     // this process's parent at start
};

} // namespace qm
