#pragma once
// The print road of a print button, independent of widgets: printer check, the template's printer,
// paper, orientation and copies, the job title, drawing through the page builders, the print
// record, the merges and the bill-number step, and batch runs.
//
// A form counts as printed only when its job started and ended without error: the record line,
// the merges, the number step and the batch row's deletion happen after the job ended, for the
// forms it drew, in order. A job that began is always ended, also when drawing fails.
//
// A batch run is an explicit state machine (BatchRun): it loads the row it is going to print into
// the page itself (whatever window is active), continues automatically or one row per press, and a
// stop requested while a job runs ends the loop after the current form, never re-entering it.
#include "mainwindow/PrintRecords.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TemplateModel;
struct ChkValues;
struct JzdValues;
class QDataStream;
class QIODevice;
namespace qm {
class Canvas;
class PrintJob;
} // namespace qm

// The batch run's shared state: the row numbers ("序号" of the batch rows) printed in the running
// run, and the batch file being printed.
extern QStringList PrintedTskRows;
extern QString CurrentTskFileName;

// One drawn form as the record writer needs it; committed only after its job ended well.
struct PrintedFormRecord {
    QString TemplateName;                             // the record file's template
    QString RecordLine;                               // empty: no record (endorsements)
    std::vector<std::pair<int, PartyValues>> Parties; // merge codes in the writer's order
    QString Usage;                                    // merged when MergeUsageText
    bool MergeUsageText = false;
    QString MoreInfo; // merged when MergeInfoText
    bool MergeInfoText = false;
    bool PartiesFirst = false; // the cheque merges its payee before purpose and information
    int TskRow = 0;            // batch row number printed; 0 outside a batch run
};

struct CommitResult {
    std::vector<MergeResult> Merges; // one per party, in order
    bool UsageAdded = false;
    bool InfoAdded = false;
    bool RecordWritten = false; // the record line is in its file (or the form has none)
    // False once a batch run has loaded a later row into the page: the page's texts are that row's
    // and stay as they are.
    bool PageShowsForm = true;
    QString Error; // the first failure (record file, table file)
};

// Merges and appends the record line. A record file that cannot be written gives an error naming
// the file; merges done before it stay (they are saved files of their own).
bool CommitPrintedForm(const PrintedFormRecord& form, CommitResult& result, const QDate& today = QDate::currentDate());

// The record of a cheque / deposit slip as printed. Outside a batch run the cheque payee's account
// and bank are those of the chosen unit (or of the unit whose name the payee text is); in a batch
// run the row's columns.
PrintedFormRecord ChkPrintedForm(const ChkValues& v, const QString& templateName, const QString& currencyName,
                                 bool inBatch, const QDateTime& now = QDateTime::currentDateTime());
PrintedFormRecord JzdPrintedForm(const JzdValues& v, const QString& templateName, const QString& currencyName,
                                 const QDateTime& now = QDateTime::currentDateTime());

// One form as it stood when the print button was pressed: its values, a copy of its template, its
// number and copies. The print road draws, records and steps from it alone, so keys typed into the
// page while a batch prints never reach a printed form; the page is only shown the stepped number
// and the next batch row.
class FormSnapshot {
public:
    virtual ~FormSnapshot() = default;
    virtual const TemplateModel& Template() const = 0;
    virtual void Draw(qm::Canvas& canvas, bool toPrinter) = 0;
    virtual PrintedFormRecord Record(bool inBatch) = 0;
    // The page's check on these values (shows its own warning).
    virtual bool Check() = 0;
    // The number stepped after a printed form.
    virtual void SetNumber(const QString& number) = 0;
    // A batch row put into the values and shown in the page.
    virtual void TakeRow(const QStringList& fields) = 0;

    QString TemplateName;
    QString Number; // "" for pages without one
    int Copies = 1;
};

// How the print road treats a form, declared by the form's print page.
struct PrintKind {
    bool PrinterFirst = false;     // a printer is asked for before the form is read (the bank forms)
    bool Recorded = true;          // a print record line (the endorsements have none)
    bool TitledWithNumber = false; // the job title and the PDF file name carry the bill number
};

// What the dispatch needs of a page. The main window implements it once per page (cheque,
// deposit slip, ... and the two endorsement sub-pages for the preview's print button).
class FormPrintPage {
public:
    virtual ~FormPrintPage() = default;
    virtual PrintKind Kind() const = 0;
    virtual QString TemplateName() const = 0;
    // The template to print with; the cheque page loads its template into the editor first when
    // another one is loaded.
    virtual const TemplateModel& PrepareTemplate() = 0;
    // The bill number ("" for pages without one); SetBillNumber shows a number in the page.
    virtual QString BillNumber() const { return {}; }
    virtual void SetBillNumber(const QString&) {}
    // The stepped number is committed: written at once (TForm1.NumberStepped). False on failure.
    virtual bool SaveBillNumber() { return true; }
    virtual int Copies() const { return 1; }
    // The page's check before printing (a remittance way ticked ...); shows its own warning.
    virtual bool CheckBeforePrint() { return true; }
    virtual void Draw(qm::Canvas& canvas, bool toPrinter) = 0;
    // Draws with a given template (the preview draws the editor's model as it stands).
    virtual void DrawWith(qm::Canvas& canvas, bool toPrinter, const TemplateModel& /*model*/) {
        Draw(canvas, toPrinter);
    }
    // The record of the form on the page now (no RecordLine for the endorsements).
    virtual PrintedFormRecord PrintedForm(bool inBatch) = 0;
    // A form was recorded: extend the unit combos for added units, refill purpose and information
    // lists, clear the stub labels ...
    virtual void FormCommitted(const PrintedFormRecord&, const CommitResult&) {}
    // Puts a batch row's fields into the page.
    virtual void LoadBatchRow(const QStringList&) {}
    // The page's values in its batch row's columns, to tell whether the page still shows the row
    // it was given ({} for pages without batch rows).
    virtual QStringList RowValues() const { return {}; }
    // The page's form taken once, for one press of its print button. The default one asks the page
    // each time (pages without values of their own).
    virtual std::unique_ptr<FormSnapshot> Snapshot();
    // A batch run ended before the row shown was printed: that row's fields leave the page (Columns
    // of them), so that it is not printed by hand while it waits in its batch file.
    virtual void ClearBatchRow(int /*columns*/) {}
    // Opens the preview window (print without direct printing and outside a batch run).
    virtual void ShowPreview() {}
    // The print button disabled and the cursor busy while a job runs; focus afterwards.
    virtual void SetBusy(bool) {}
    // The batch run ended: marker hidden, batch button "批打保存(&S)", data buttons enabled.
    virtual void BatchEnded() {}
};

namespace qm {

// A batch run over the rows of a batch file.
class BatchRun {
public:
    enum class State { Idle, Ready, Printing, Stopping };

    State GetState() const { return state_; }
    bool Active() const { return state_ != State::Idle; }
    FormPrintPage* Page() const { return page_; }
    // Spin edit: Value 1..Count; the printed row number is StartNo + Value - 1.
    int Value() const { return value_; }
    int Count() const { return count_; }
    int RowNumber() const { return startNo_ + value_ - 1; }
    bool AutoContinue() const { return autoContinue_; }
    void SetAutoContinue(bool on) { autoContinue_ = on; }
    const QList<QStringList>& Rows() const { return rows_; }
    // The page still shows the row it was given: nothing typed over it since.
    bool PageShowsRow() const { return page_ && page_->RowValues() == shownRow_; }

    // Starts a run of rows StartNo..EndNo (1-based) of the file's rows for the page: clears
    // PrintedTskRows, sets CurrentTskFileName and loads the first row into the page. False (with a
    // message) when the range is not within the rows.
    bool Start(FormPrintPage& page, const QString& fileName, const QList<QStringList>& rows, int startNo, int endNo,
               bool autoContinue);
    bool StartFromFile(FormPrintPage& page, const QString& fileName, int startNo, int endNo, bool autoContinue);
    // The user moved the batch spin edit: that row is loaded into the page. False (nothing loaded)
    // while a job prints, outside a run, or for a value outside 1..Count.
    bool SelectRow(int value);

    // Progress after each drawn form: spin value, count, row number.
    std::function<void(int value, int count, int rowNumber)> OnProgress;

private:
    friend class PrintDispatch;
    void Advance(); // next row into the page
    void GoTo(int value);
    // What the page shows of the row now counts as that row.
    void NoteShownRow() { shownRow_ = page_ ? page_->RowValues() : QStringList(); }
    // The next row's fields (the page is not touched); null past the last one.
    const QStringList* Step();
    void Reset();

    State state_ = State::Idle;
    FormPrintPage* page_ = nullptr;
    QList<QStringList> rows_;
    int startNo_ = 1;
    int count_ = 0;
    int value_ = 1;
    bool autoContinue_ = true;
    QStringList shownRow_;
};

class PrintDispatch {
public:
    enum class Outcome { Previewed, Refused, Printed, Failed, Busy };

    // One press of a page's print button.
    Outcome Press(FormPrintPage& page);
    // The preview's print button: one form of the page, never the batch loop, always the printer check.
    Outcome PrintFromPreview(FormPrintPage& page);

    BatchRun& Batch() { return batch_; }
    bool Busy() const { return busy_; }
    // The batch button during a run ("结束批打(&E)"): while a job runs the loop stops after the
    // current form and the run ends afterwards; otherwise the run ends at once.
    void Stop();
    // Ends the run: data buttons back, and the question about deleting the printed rows.
    void DeletePrintedTskRows();

    // Pages printed by the last press, and the error text of a failed one.
    int LastPageCount() const { return lastPages_; }
    const QString& LastError() const { return lastError_; }
    // Called between the forms of a running batch so that a stop can arrive; defaults to
    // processing pending events.
    std::function<void()> ProcessEvents;

private:
    Outcome Run(FormPrintPage& page, bool fromPreview);
    Outcome RunJob(FormPrintPage& page, FormSnapshot& snap, bool fromPreview, bool batch, bool records, bool& endRun);
    // A press during a batch run after the page was changed: whether the page prints in place of the
    // row it was showing (the row then counts as printed).
    bool ReplacesRow() const;
    // A press during a batch run after the page was changed printed the page alone: the row it
    // was showing is shown again and waits for its own press.
    void BackToRow();
    // The steps of a job.
    struct JobState {
        bool batch = false;
        bool records = false;
        QString firstNumber;
    };
    std::optional<Outcome> PreparePrinter(FormSnapshot& form);
    bool DrawForms(FormPrintPage& page, FormSnapshot& snap, qm::PrintJob& job, const JobState& st, QDataStream& out,
                   int& formCount, bool& allDone);
    bool CommitSpool(FormPrintPage& page, QIODevice& spool, int formCount, bool batch, QString& number);
    bool CommitForm(FormPrintPage& page, const PrintedFormRecord& form, bool batch);

    BatchRun batch_;
    bool busy_ = false;
    bool stopRequested_ = false;
    int lastPages_ = 0;
    QString lastError_;
};

// True when a printer exists; otherwise the warning "没有发现打印机驱动程序..." and false.
bool HasPrinterDriver();

} // namespace qm
