#pragma once
// The print pages of the cheque page, the deposit-slip page and the two endorsement sub-pages over
// their value structs: they draw through the page builders, build the print records and load batch
// rows. The main window gives each one the hooks that read its controls into the values and put
// values back, so the dispatch never touches a widget.
#include "mainwindow/PageBuilders.h"
#include "mainwindow/PrintDispatch.h"
#include "mainwindow/TransferForms.h"

#include <functional>

namespace qm {

template <class Values>
struct PageHooks {
    std::function<Values()> Read;            // the page's controls -> values
    std::function<void(const Values&)> Show; // values -> controls (a batch row loaded)
    std::function<QString()> TemplateName;   // the page's template combo
    // Loads the page's template into the template editor when another one is loaded there, and
    // gives the editor's model.
    std::function<const TemplateModel&()> PrepareTemplate;
    std::function<void(const QString&)> ShowBillNumber; // the number edit
    std::function<bool()> SaveBillNumber;               // TForm1::NumberStepped
    std::function<void(const PrintedFormRecord&, const CommitResult&)> Committed;
    std::function<void()> ShowPreview; // TForm1::ShowPrintPreview
    std::function<void(bool)> SetBusy; // print button, cursor, focus afterwards
    std::function<void()> BatchEnded;  // marker hidden, caption back, buttons enabled
    std::function<bool()> CheckMarks;  // TForm1::RequireMarkChecked of the page's group
};

template <class Values>
class HookedPrintPage : public FormPrintPage {
public:
    PageHooks<Values> Hooks;

    QString TemplateName() const override { return Hooks.TemplateName ? Hooks.TemplateName() : QString(); }
    const TemplateModel& PrepareTemplate() override { return Hooks.PrepareTemplate(); }
    bool SaveBillNumber() override { return Hooks.SaveBillNumber ? Hooks.SaveBillNumber() : true; }
    void SetBillNumber(const QString& n) override {
        if (Hooks.ShowBillNumber) Hooks.ShowBillNumber(n);
    }
    void FormCommitted(const PrintedFormRecord& f, const CommitResult& r) override {
        if (Hooks.Committed) Hooks.Committed(f, r);
    }
    void ShowPreview() override {
        if (Hooks.ShowPreview) Hooks.ShowPreview();
    }
    void Draw(Canvas& canvas, bool toPrinter) override { DrawWith(canvas, toPrinter, PrepareTemplate()); }
    void SetBusy(bool on) override {
        if (Hooks.SetBusy) Hooks.SetBusy(on);
    }
    void BatchEnded() override {
        if (Hooks.BatchEnded) Hooks.BatchEnded();
    }

protected:
    Values Current() const { return Hooks.Read ? Hooks.Read() : Values{}; }
    bool MarksChosen() const { return !Hooks.CheckMarks || Hooks.CheckMarks(); }
};

// Page 0. Batch rows load the cheque layout; the stub texts of the previous form are cleared first
// (the record writer clears them after each printed cheque).
class ChkPrintPage : public HookedPrintPage<ChkValues> {
public:
    int PageIndex() const override { return 0; }
    QString BillNumber() const override { return Current().BillNo; }
    bool CheckBeforePrint() override;
    void DrawWith(Canvas& canvas, bool toPrinter, const TemplateModel& m) override;
    PrintedFormRecord PrintedForm(bool inBatch) override;
    void LoadBatchRow(const QStringList& fields) override;
};

// Page 1. Copies = SeJzdCopies; batch rows load the party layout of the slip type.
class JzdPrintPage : public HookedPrintPage<JzdValues> {
public:
    int PageIndex() const override { return 1; }
    QString BillNumber() const override { return Current().BillNo; }
    int Copies() const override { return Current().Copies; }
    bool CheckBeforePrint() override;
    void DrawWith(Canvas& canvas, bool toPrinter, const TemplateModel& m) override;
    PrintedFormRecord PrintedForm(bool inBatch) override;
    void LoadBatchRow(const QStringList& fields) override;
    // The slip type whose party layout the batch rows were shown in; -1: the page's own.
    int RowJzdType = -1;
};

// The endorsement sub-pages: printed from the preview only; no record, no number.
class XjBsPrintPage : public HookedPrintPage<XjBsValues> {
public:
    int PageIndex() const override { return -1; }
    void DrawWith(Canvas& canvas, bool toPrinter, const TemplateModel& m) override;
    PrintedFormRecord PrintedForm(bool) override { return {}; }
};

class ZzBsPrintPage : public HookedPrintPage<ZzBsValues> {
public:
    int PageIndex() const override { return -1; }
    void DrawWith(Canvas& canvas, bool toPrinter, const TemplateModel& m) override;
    PrintedFormRecord PrintedForm(bool) override { return {}; }
};

// Pages 2, 3 and 6: the wire transfer, the entrustment and the real-time transfer. Their check
// before printing wants a mark of the page's group (and a valid amount); batch rows load the
// payee's layout of the page.
class DhPrintPage : public HookedPrintPage<DhValues> {
public:
    int PageIndex() const override { return 2; }
    QString BillNumber() const override { return Current().BillNo; }
    int Copies() const override { return Current().Copies; }
    bool CheckBeforePrint() override;
    void DrawWith(Canvas& canvas, bool toPrinter, const TemplateModel& m) override;
    PrintedFormRecord PrintedForm(bool inBatch) override;
    void LoadBatchRow(const QStringList& fields) override;
};

class WtsPrintPage : public HookedPrintPage<WtsValues> {
public:
    int PageIndex() const override { return 3; }
    QString BillNumber() const override { return Current().BillNo; }
    bool CheckBeforePrint() override;
    void DrawWith(Canvas& canvas, bool toPrinter, const TemplateModel& m) override;
    PrintedFormRecord PrintedForm(bool inBatch) override;
    void LoadBatchRow(const QStringList& fields) override;
};

class SSTPrintPage : public HookedPrintPage<SSTValues> {
public:
    int PageIndex() const override { return 6; }
    QString BillNumber() const override { return Current().BillNo; }
    bool CheckBeforePrint() override;
    void DrawWith(Canvas& canvas, bool toPrinter, const TemplateModel& m) override;
    PrintedFormRecord PrintedForm(bool inBatch) override;
    void LoadBatchRow(const QStringList& fields) override;
};

} // namespace qm
