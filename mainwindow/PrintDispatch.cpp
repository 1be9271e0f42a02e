#include "mainwindow/PrintDispatch.h"

#include "mainwindow/AmountChecks.h"
#include "mainwindow/BatchFiles.h"
#include "mainwindow/PageBuilders.h"
#include "platform/Folders.h"
#include "platform/Messages.h"
#include "platform/Printers.h"
#include "platform/TextFile.h"
#include "print/PaperFit.h"
#include "print/PrinterSetup.h"
#include "print/QtCanvas.h"
#include "print/ShareU.h"
#include "print/TemplateModel.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QPainter>
#include <QTemporaryFile>
#include <exception>
#include <stdexcept>

QStringList PrintedTskRows;
QString CurrentTskFileName;

namespace {

QString PrintDispatchKhdwItem(int line, int item) {
    return line >= 0 && line < KhdwList.size() ? GetCommaItem(KhdwList.at(line), item) : QString();
}

// The forms a job drew wait in a spool file until the job ended, so that a long batch run holds
// no more than one of them in memory.
QDataStream& operator<<(QDataStream& out, const PartyValues& p) {
    return out << p.Name << p.ShortName << p.Account << p.Bank << p.BankNumber << p.Postcode << p.Province << p.City
               << p.District << p.Address << p.Contact << p.Phone << p.Mobile;
}
QDataStream& operator>>(QDataStream& in, PartyValues& p) {
    return in >> p.Name >> p.ShortName >> p.Account >> p.Bank >> p.BankNumber >> p.Postcode >> p.Province >> p.City >>
           p.District >> p.Address >> p.Contact >> p.Phone >> p.Mobile;
}
QDataStream& operator<<(QDataStream& out, const PrintedFormRecord& f) {
    out << f.TemplateName << f.RecordLine << qint32(f.Parties.size());
    for (const auto& [code, party] : f.Parties) out << qint32(code) << party;
    return out << f.Usage << f.MergeUsageText << f.MoreInfo << f.MergeInfoText << f.PartiesFirst << qint32(f.TskRow);
}
QDataStream& operator>>(QDataStream& in, PrintedFormRecord& f) {
    qint32 n = 0;
    in >> f.TemplateName >> f.RecordLine >> n;
    f.Parties.clear();
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        qint32 code = 0;
        PartyValues party;
        in >> code >> party;
        f.Parties.push_back({code, party});
    }
    qint32 row = 0;
    in >> f.Usage >> f.MergeUsageText >> f.MoreInfo >> f.MergeInfoText >> f.PartiesFirst >> row;
    f.TskRow = row;
    return in;
}

} // namespace

// ---- records of the printed forms ------------------------------------------------------------

bool CommitPrintedForm(const PrintedFormRecord& form, CommitResult& result, const QDate& today) {
    auto note = [&](const QString& e) {
        if (!e.isEmpty() && result.Error.isEmpty()) result.Error = e;
    };
    auto parties = [&] {
        for (const auto& [code, party] : form.Parties) {
            MergeResult m = MergePrintedParties(code, party);
            note(m.Error);
            result.Merges.push_back(std::move(m));
        }
    };
    auto texts = [&] {
        QString e;
        if (form.MergeUsageText && !MergeUsage(form.Usage, &result.UsageAdded, &e)) note(e);
        e.clear();
        if (form.MergeInfoText && !MergeMoreInfo(form.MoreInfo, &result.InfoAdded, &e)) note(e);
    };
    if (form.PartiesFirst) {
        parties();
        texts();
    } else {
        texts();
        parties();
    }
    if (!form.RecordLine.isEmpty()) {
        QString e;
        if (!AppendPrintRecord(form.TemplateName, form.RecordLine, &e, today)) {
            result.Error = e; // the record is what counts: its failure is the one reported
            return false;
        }
    }
    result.RecordWritten = true;
    return result.Error.isEmpty();
}

PrintedFormRecord ChkPrintedForm(const ChkValues& v, const QString& templateName, const QString& currencyName,
                                 bool inBatch, const QDateTime& now) {
    BillRecord r;
    r.BillDate = v.Date;
    r.BillName = templateName;
    r.BillType = v.ChkType == qm::TemplateType::CashCheque ? QStringLiteral("现金支票") : QStringLiteral("转账支票");
    r.Category = QStringLiteral("支票类");
    r.BillNo = v.BillNo;
    r.Amount = v.Amount;
    r.Currency = currencyName;
    r.Usage = v.Usage;
    r.PayerName = v.PayerName;
    r.PayerAccount = v.PayerAccount;
    r.PayerBank = v.PayerBank;
    if (inBatch) {
        r.PayeeName = v.Payee;
        r.PayeeAccount = v.PayeeAccount;
        r.PayeeBank = v.PayeeBank;
    } else {
        int index = v.PayeeIndex;
        if (index < 0) index = qm::FindLineByItem(KhdwList, 0, v.Payee);
        r.PayeeName = v.Payee.isEmpty() ? v.StubPayee : v.Payee;
        r.PayeeAccount = PrintDispatchKhdwItem(index, 2);
        r.PayeeBank = PrintDispatchKhdwItem(index, 3);
    }
    r.MoreInfo = v.MoreInfo;
    r.Password = v.Password;
    r.Extra = {v.StubPayee, v.StubUsage, v.BankId};

    PrintedFormRecord f;
    f.TemplateName = templateName;
    f.RecordLine = BillRecordLine(r, now);
    PartyValues payee;
    payee.Name = v.Payee;
    payee.ShortName = v.StubPayee;
    f.Parties.push_back({1, payee});
    f.Usage = v.Usage;
    f.MergeUsageText = true;
    f.MoreInfo = v.MoreInfo;
    f.MergeInfoText = true;
    f.PartiesFirst = true;
    return f;
}

PrintedFormRecord JzdPrintedForm(const JzdValues& v, const QString& templateName, const QString& currencyName,
                                 const QDateTime& now) {
    BillRecord r;
    r.BillDate = v.Date;
    r.BillName = templateName;
    r.BillType =
        v.JzdType == qm::TemplateType::ReceiptSlip ? QStringLiteral("收款进账单") : QStringLiteral("付款进账单");
    r.Category = QStringLiteral("进账单类");
    r.BillNo = v.BillNo;
    r.Amount = v.Amount;
    r.Currency = currencyName;
    r.Usage = v.Usage;
    r.PayerName = v.LeftName;
    r.PayerAccount = v.LeftAccount;
    r.PayerBank = v.LeftBank;
    r.PayeeName = v.RightName;
    r.PayeeAccount = v.RightAccount;
    r.PayeeBank = v.RightBank;
    r.MoreInfo = v.MoreInfo;
    r.Password = v.Password;
    r.Extra = {v.BillKind, v.BillCount, v.StubUsage};

    PrintedFormRecord f;
    f.TemplateName = templateName;
    f.RecordLine = BillRecordLine(r, now);
    PartyValues left, right;
    left.Name = v.LeftName;
    left.Account = v.LeftAccount;
    left.Bank = v.LeftBank;
    right.Name = v.RightName;
    right.Account = v.RightAccount;
    right.Bank = v.RightBank;
    f.Parties.push_back({2, left});
    f.Parties.push_back({3, right});
    f.Usage = v.Usage;
    f.MergeUsageText = true;
    f.MoreInfo = v.MoreInfo;
    f.MergeInfoText = true;
    return f;
}

// ---- batch run ---------------------------------------------------------------------------------

namespace qm {

bool BatchRun::Start(FormPrintPage& page, const QString& fileName, const QList<QStringList>& rows, int startNo,
                     int endNo, bool autoContinue) {
    if (Active()) return false;
    if (startNo < 1 || endNo < startNo || endNo > rows.size()) {
        qm::ShowWarning(QStringLiteral("批打数据的起始行号或结束行号不正确！"));
        return false;
    }
    page_ = &page;
    rows_ = rows;
    startNo_ = startNo;
    count_ = endNo - startNo + 1;
    value_ = 1;
    autoContinue_ = autoContinue;
    state_ = State::Ready;
    PrintedTskRows.clear();
    CurrentTskFileName = fileName;
    page.LoadBatchRow(rows_[startNo_ - 1]);
    NoteShownRow();
    return true;
}

bool BatchRun::StartFromFile(FormPrintPage& page, const QString& fileName, int startNo, int endNo, bool autoContinue) {
    QList<QStringList> rows;
    QString error;
    if (!qm::LoadTskRows(fileName, rows, &error)) {
        qm::ShowWarning(error);
        return false;
    }
    return Start(page, fileName, rows, startNo, endNo, autoContinue);
}

void BatchRun::GoTo(int value) {
    value_ = value;
    const int row = RowNumber();
    if (page_ && row >= 1 && row <= rows_.size()) page_->LoadBatchRow(rows_[row - 1]);
    NoteShownRow();
}

void BatchRun::Advance() { GoTo(value_ + 1); }

const QStringList* BatchRun::Step() {
    ++value_;
    const int row = RowNumber();
    return row >= 1 && row <= rows_.size() ? &rows_[row - 1] : nullptr;
}

} // namespace qm

// ---- the form of one press -------------------------------------------------------------------

namespace {

// Pages without values of their own answer every call themselves.
class LivePageForm final : public FormSnapshot {
public:
    explicit LivePageForm(FormPrintPage& page) : page_(page) {
        TemplateName = page.TemplateName();
        Number = page.BillNumber();
        Copies = page.Copies();
    }
    const TemplateModel& Template() const override { return page_.PrepareTemplate(); }
    void Draw(qm::Canvas& canvas, bool toPrinter) override { page_.Draw(canvas, toPrinter); }
    PrintedFormRecord Record(bool inBatch) override { return page_.PrintedForm(inBatch); }
    bool Check() override { return page_.CheckBeforePrint(); }
    void SetNumber(const QString& number) override { Number = number; } // the dispatch shows it
    void TakeRow(const QStringList& fields) override { page_.LoadBatchRow(fields); }

private:
    FormPrintPage& page_;
};

} // namespace

std::unique_ptr<FormSnapshot> FormPrintPage::Snapshot() { return std::make_unique<LivePageForm>(*this); }

namespace qm {

bool BatchRun::SelectRow(int value) {
    if (state_ != State::Ready || value < 1 || value > count_) return false;
    GoTo(value);
    return true;
}

void BatchRun::Reset() {
    state_ = State::Idle;
    page_ = nullptr;
    rows_.clear();
    shownRow_.clear();
    count_ = 0;
    value_ = 1;
    startNo_ = 1;
}

// ---- dispatch --------------------------------------------------------------------------------

bool HasPrinterDriver() {
    if (qm::PrinterList::Instance().Count() > 0) return true;
    qm::ShowWarning(QStringLiteral("没有发现打印机驱动程序\r\n如果你刚刚安装了打印机驱动程序，请重新运行一下软件。"));
    return false;
}

PrintDispatch::Outcome PrintDispatch::Press(FormPrintPage& page) { return Run(page, false); }

PrintDispatch::Outcome PrintDispatch::PrintFromPreview(FormPrintPage& page) { return Run(page, true); }

void PrintDispatch::Stop() {
    if (!batch_.Active()) return;
    if (busy_) {
        stopRequested_ = true;
        batch_.state_ = BatchRun::State::Stopping;
        return;
    }
    DeletePrintedTskRows();
}

void PrintDispatch::DeletePrintedTskRows() {
    if (busy_) { // never from inside a running job: the loop ends the run when it is done
        stopRequested_ = true;
        return;
    }
    if (FormPrintPage* page = batch_.Page()) {
        page->BatchEnded();
        // The run's values leave the page however it ended, printed or not: a run that finished
        // by itself leaves the page as a stopped one does, and the next form typed by hand carries
        // nothing of the last row (its date, its payment password).
        const int row = batch_.RowNumber();
        if (row >= 1 && row <= batch_.Rows().size())
            page->ClearBatchRow(static_cast<int>(batch_.Rows()[row - 1].size()));
    }
    if (!PrintedTskRows.isEmpty() && qm::AskYesNo(QStringLiteral("\r\n\r\n是否将已经打印过的批打数据删除？"))) {
        QString error;
        if (!qm::RemovePrintedTskRows(CurrentTskFileName, batch_.Rows(), PrintedTskRows, &error)) qm::ShowError(error);
    }
    PrintedTskRows.clear();
    batch_.Reset();
}

PrintDispatch::Outcome PrintDispatch::Run(FormPrintPage& page, bool fromPreview) {
    if (busy_) return Outcome::Busy;
    // The record, batch and table folders are looked at once for all the forms of this press.
    const qm::FolderCheckRun folderRun;
    // A Yes to a zero amount is this press's only.
    const struct ForgetZero {
        ~ForgetZero() { qm::ForgetZeroAmountAnswer(); }
    } forgetZero;
    lastPages_ = 0;
    lastError_.clear();
    const bool inRun = !fromPreview && batch_.Active() && batch_.Page() == &page;
    // The page was changed after its row was loaded: what it shows is a form of its own, and the
    // row stays to be printed, unless the clerk says the page replaces the row (a corrected row).
    bool ownForm = inRun && !batch_.PageShowsRow();
    if (!fromPreview && !inRun && !IsDirectPrint) {
        page.ShowPreview();
        return Outcome::Previewed;
    }
    const PrintKind kind = page.Kind();
    if ((fromPreview || kind.PrinterFirst) && !HasPrinterDriver()) return Outcome::Refused;
    // The page is read here once; everything after works on this form.
    const std::unique_ptr<FormSnapshot> snap = page.Snapshot();
    if (!snap->Check()) return Outcome::Refused;
    const bool records = kind.Recorded;
    if (records) {
        QString error;
        if (!CanAppendPrintRecord(snap->TemplateName, &error)) {
            qm::ShowError(error);
            lastError_ = error;
            return Outcome::Refused;
        }
    }
    if (ownForm && ReplacesRow()) ownForm = false;
    const bool batch = inRun && !ownForm;

    busy_ = true;
    stopRequested_ = false;
    page.SetBusy(true);
    bool endRun = false;
    const Outcome outcome = RunJob(page, *snap, fromPreview, batch, records, endRun);
    busy_ = false;
    page.SetBusy(false);
    if (ownForm && outcome == Outcome::Printed) BackToRow();
    else if (batch && batch_.Active()) batch_.NoteShownRow(); // the next row as the job left it
    if (endRun || (ownForm && stopRequested_)) DeletePrintedTskRows();
    return outcome;
}

bool PrintDispatch::ReplacesRow() const {
    return qm::AskYesNo(QStringLiteral("用页面内容代替第%1行并算作已打印？\r\n\r\n"
                                       "选“否”则按页面内容单独打印一张，第%1行留在批打数据中等待打印。")
                            .arg(batch_.RowNumber()));
}

void PrintDispatch::BackToRow() {
    if (!batch_.Active()) return;
    batch_.GoTo(batch_.Value());
    qm::ShowInformation(QStringLiteral("页面内容在载入批打数据第%1行后已经改动：这次按页面内容单独打印了一张，"
                                       "没有算作批打；第%1行还没有打印，已重新显示在页面上。")
                            .arg(batch_.RowNumber()));
}

// The template's printer set up, and the texts the paper cannot hold confirmed; Refused or Failed
// otherwise.
std::optional<PrintDispatch::Outcome> PrintDispatch::PreparePrinter(FormSnapshot& form) {
    if (!qm::SetupTemplatePrinter(form.Template().Print, form.Copies)) {
        HasPrinterDriver();
        return Outcome::Refused;
    }
    // The printer drops what lies beyond the paper without a word: ask before anything is printed.
    const QSize paper = qm::CurrentPaperSizeTenthMM();
    QStringList outside;
    try {
        outside = qm::TextsOutsidePaper([&](qm::Canvas& c) { form.Draw(c, true); }, paper);
    } catch (const std::exception& e) {
        lastError_ = QString::fromLocal8Bit(e.what());
        qm::ShowError(QStringLiteral("打印失败：%1").arg(lastError_));
        return Outcome::Failed;
    }
    if (!qm::ConfirmTextsOutsidePaper(outside, paper)) return Outcome::Refused;
    return std::nullopt;
}

// The job's forms: drawn, their records spooled and the number stepped; in a batch run the next
// rows too while the run goes on. False when the job could not go on.
bool PrintDispatch::DrawForms(FormPrintPage& page, FormSnapshot& snap, qm::PrintJob& job, const JobState& st,
                              QDataStream& out, int& formCount, bool& allDone) {
    qm::QtCanvas canvas(*job.Painter());
    for (;;) {
        snap.Draw(canvas, true);
        PrintedFormRecord form = snap.Record(st.batch);
        form.TskRow = st.batch ? batch_.RowNumber() : 0;
        if (!st.records) form.RecordLine.clear();
        out << form;
        if (out.status() != QDataStream::Ok) throw std::runtime_error("print record spool failed");
        ++formCount;
        if (!st.firstNumber.isEmpty()) {
            const QString next = NextBillNumber(snap.Number);
            snap.SetNumber(next);
            page.SetBillNumber(next);
        }
        if (!st.batch) break;
        if (batch_.OnProgress) batch_.OnProgress(batch_.Value(), batch_.Count(), batch_.RowNumber());
        allDone = batch_.Value() >= batch_.Count();
        if (allDone) break;
        // The next row goes into the form before the window runs again: what is typed meanwhile
        // lands in the page only.
        if (const QStringList* row = batch_.Step()) snap.TakeRow(*row);
        if (!batch_.AutoContinue()) break;
        if (ProcessEvents) ProcessEvents();
        else QCoreApplication::processEvents();
        if (stopRequested_) break;
        qm::ForgetZeroAmountAnswer(); // each row's zero is asked about
        if (!snap.Check()) break;     // a bad row stops the run where it is
        if (!job.NewPage()) return false;
    }
    return true;
}

// The spooled records written form by form after the job ended; Number follows every form on
// paper. False when a record (or the disk) failed: the rest of the job is not recorded.
bool PrintDispatch::CommitSpool(FormPrintPage& page, QIODevice& spool, int formCount, bool batch, QString& number) {
    bool commitFailed = false;
    spool.seek(0);
    QDataStream in(&spool);
    // The job's records and new counterparts are written form by form and reach the disk together
    // at the end: one wait for the disk per file, not one per form.
    qm::AppendSyncGroup syncGroup;
    for (int i = 0; i < formCount; ++i) {
        PrintedFormRecord form;
        in >> form;
        if (in.status() != QDataStream::Ok) {
            lastError_ = QStringLiteral("打印记录暂存文件读取失败，其余打印记录没有写入。");
            qm::ShowError(lastError_);
            commitFailed = true;
            for (; i < formCount; ++i) number = NextBillNumber(number); // those forms are on paper
            break;
        }
        if (!commitFailed) commitFailed = !CommitForm(page, form, batch);
        // The form is on paper whether or not its record could be written: its number and its batch
        // row are used up, so neither is printed a second time.
        if (form.TskRow > 0) PrintedTskRows.append(QString::number(form.TskRow));
        number = NextBillNumber(number);
    }
    QString syncError;
    if (!syncGroup.Finish(&syncError)) {
        commitFailed = true;
        if (lastError_.isEmpty()) {
            lastError_ = QStringLiteral("打印记录没能写入磁盘：%1").arg(syncError);
            qm::ShowError(lastError_);
        }
    }
    return !commitFailed;
}

bool PrintDispatch::CommitForm(FormPrintPage& page, const PrintedFormRecord& form, bool batch) {
    CommitResult result;
    result.PageShowsForm = !batch || form.TskRow == batch_.RowNumber();
    CommitPrintedForm(form, result);
    if (!result.Error.isEmpty() && lastError_.isEmpty()) { // one message per job, not one per row
        lastError_ = result.Error;
        qm::ShowError(result.Error);
    }
    if (!result.RecordWritten) return false;
    page.FormCommitted(form, result);
    return true;
}

PrintDispatch::Outcome PrintDispatch::RunJob(FormPrintPage& page, FormSnapshot& snap, bool fromPreview, bool batch,
                                             bool records, bool& endRun) {
    if (const std::optional<Outcome> refused = PreparePrinter(snap)) return *refused;
    JobState st{batch, records, snap.Number};
    // The bill pages title their jobs with the number (as the preview's print does), so two wire
    // transfers never share one PDF file name.
    const bool titledWithNumber = fromPreview || page.Kind().TitledWithNumber;
    const QString title = snap.TemplateName + (titledWithNumber ? st.firstNumber : QString());
    // The file of the PDF printer keeps name and number apart ("支票=1" + "2000" is no "支票=12000").
    const QString fileTitle = titledWithNumber && !st.firstNumber.isEmpty()
                                  ? snap.TemplateName + QStringLiteral("_") + st.firstNumber
                                  : title;
    const int firstValue = batch_.Value();

    QTemporaryFile spoolFile;
    QBuffer spoolBuffer; // when no temporary file can be made
    QIODevice* spool = &spoolFile;
    if (!spoolFile.open()) {
        spoolBuffer.open(QIODevice::ReadWrite);
        spool = &spoolBuffer;
    }
    QDataStream out(spool);
    int formCount = 0;
    bool allDone = false;
    if (batch) batch_.state_ = BatchRun::State::Printing;

    QString error;
    bool ok = false;
    try {
        ok = qm::RunPrintJob(
            title, fileTitle,
            [&](qm::PrintJob& job) { return DrawForms(page, snap, job, st, out, formCount, allDone); }, &error);
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }

    if (!ok) {
        lastError_ = error;
        qm::ShowError(error.isEmpty() ? QStringLiteral("打印失败！") : QStringLiteral("打印失败：%1").arg(error));
        if (!st.firstNumber.isEmpty()) page.SetBillNumber(st.firstNumber);
        if (batch) {
            batch_.GoTo(firstValue); // the rows of this job print again on the next press
            batch_.state_ = BatchRun::State::Ready;
            endRun = stopRequested_;
        }
        return Outcome::Failed;
    }

    lastPages_ = formCount;
    QString number = st.firstNumber;
    const bool commitFailed = !CommitSpool(page, *spool, formCount, batch, number);
    if (!st.firstNumber.isEmpty()) {
        page.SetBillNumber(number);
        if (formCount > 0) page.SaveBillNumber();
    }
    if (batch) {
        batch_.state_ = BatchRun::State::Ready;
        endRun = allDone || stopRequested_ || commitFailed;
    }
    return commitFailed ? Outcome::Failed : Outcome::Printed;
}

} // namespace qm
