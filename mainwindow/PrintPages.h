#pragma once
// The print pages of the cheque page, the deposit-slip page and the two endorsement sub-pages over
// their value structs: they draw through the page builders, build the print records and load batch
// rows. Each page implements its print pages (a small final class beside the page): the controls read
// into the values and values put back, and the rest of FormPrintPage (template, number, commit, busy),
// so the dispatch never touches a widget.
#include "mainwindow/PageBuilders.h"
#include "mainwindow/PrintDispatch.h"
#include "mainwindow/TransferForms.h"

namespace qm {

template <class Values>
class ValuesPrintPage : public FormPrintPage {
public:
    // The page's controls as values; values put into the controls (a batch row loaded).
    virtual Values Current() const = 0;
    virtual void Show(const Values&) {}
    void Draw(Canvas& canvas, bool toPrinter) override { DrawWith(canvas, toPrinter, PrepareTemplate()); }

protected:
    // The page's mark group has a checked box (else its warning shows).
    virtual bool MarksChosen() { return true; }
};

// Page 0. Batch rows load the cheque layout; the stub texts of the previous form are cleared first
// (the record writer clears them after each printed cheque).
class ChkPrintPage : public ValuesPrintPage<ChkValues> {
public:
    int PageIndex() const override { return 0; }
    QString BillNumber() const override { return Current().BillNo; }
    bool CheckBeforePrint() override;
    void DrawWith(Canvas& canvas, bool toPrinter, const TemplateModel& m) override;
    PrintedFormRecord PrintedForm(bool inBatch) override;
    void LoadBatchRow(const QStringList& fields) override;
};

// Page 1. Copies = SeJzdCopies; batch rows load the party layout of the slip type.
class JzdPrintPage : public ValuesPrintPage<JzdValues> {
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
class XjBsPrintPage : public ValuesPrintPage<XjBsValues> {
public:
    int PageIndex() const override { return -1; }
    void DrawWith(Canvas& canvas, bool toPrinter, const TemplateModel& m) override;
    PrintedFormRecord PrintedForm(bool) override { return {}; }
};

class ZzBsPrintPage : public ValuesPrintPage<ZzBsValues> {
public:
    int PageIndex() const override { return -1; }
    void DrawWith(Canvas& canvas, bool toPrinter, const TemplateModel& m) override;
    PrintedFormRecord PrintedForm(bool) override { return {}; }
};

// Pages 2, 3 and 6: the wire transfer, the entrustment and the real-time transfer. Their check
// before printing wants a mark of the page's group (and a valid amount); batch rows load the
// payee's layout of the page.
class DhPrintPage : public ValuesPrintPage<DhValues> {
public:
    int PageIndex() const override { return 2; }
    QString BillNumber() const override { return Current().BillNo; }
    int Copies() const override { return Current().Copies; }
    bool CheckBeforePrint() override;
    void DrawWith(Canvas& canvas, bool toPrinter, const TemplateModel& m) override;
    PrintedFormRecord PrintedForm(bool inBatch) override;
    void LoadBatchRow(const QStringList& fields) override;
};

class WtsPrintPage : public ValuesPrintPage<WtsValues> {
public:
    int PageIndex() const override { return 3; }
    QString BillNumber() const override { return Current().BillNo; }
    bool CheckBeforePrint() override;
    void DrawWith(Canvas& canvas, bool toPrinter, const TemplateModel& m) override;
    PrintedFormRecord PrintedForm(bool inBatch) override;
    void LoadBatchRow(const QStringList& fields) override;
};

class SSTPrintPage : public ValuesPrintPage<SSTValues> {
public:
    int PageIndex() const override { return 6; }
    QString BillNumber() const override { return Current().BillNo; }
    bool CheckBeforePrint() override;
    void DrawWith(Canvas& canvas, bool toPrinter, const TemplateModel& m) override;
    PrintedFormRecord PrintedForm(bool inBatch) override;
    void LoadBatchRow(const QStringList& fields) override;
};

} // namespace qm
