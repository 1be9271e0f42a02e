#pragma once
// The print pages of the cheque page, the deposit-slip page and the two endorsement sub-pages over
// their value structs: they draw through the page builders, build the print records and load batch
// rows. Each page implements its print pages (a small final class beside the page): the controls read
// into the values and values put back, and the rest of FormPrintPage (template, number, commit, busy),
// so the dispatch never touches a widget.
#include "mainwindow/PageBuilders.h"
#include "mainwindow/PrintDispatch.h"
#include "mainwindow/TransferForms.h"
#include "print/ShareU.h"
#include "print/TemplateModel.h"

#include <QDate>

#include <optional>

namespace qm {

// The bank forms: a printer is asked for before the form is read, and their jobs carry the number.
inline constexpr PrintKind kBankForm{.PrinterFirst = true, .Recorded = true, .TitledWithNumber = true};

template <class Values>
class ValuesPrintPage : public FormPrintPage {
public:
    // The page's controls as values; values put into the controls (a batch row loaded).
    virtual Values Current() const = 0;
    virtual void Show(const Values&) {}

    // The form of given values; none of these reads a control.
    virtual void DrawValues(Canvas& canvas, bool toPrinter, const TemplateModel& m, const Values& v) = 0;
    virtual PrintedFormRecord RecordOf(const Values& v, const QString& templateName, const TemplateModel& m,
                                       bool inBatch) = 0;
    virtual bool CheckValues(const Values&) { return true; }
    // A batch row's fields into values, and values as a batch row's fields.
    virtual void RowInto(const QStringList&, Values&) {}
    virtual QStringList RowFields(const Values&) const { return {}; }
    QStringList RowValues() const override { return RowFields(Current()); }
    static QString NumberOf(const Values& v) {
        if constexpr (requires { v.BillNo; }) return v.BillNo;
        else return {};
    }
    static int CopiesOf(const Values& v) {
        if constexpr (requires { v.Copies; }) return v.Copies;
        else return 1;
    }

    QString BillNumber() const override { return NumberOf(Current()); }
    int Copies() const override { return CopiesOf(Current()); }
    bool CheckBeforePrint() override { return CheckValues(Current()); }
    void Draw(Canvas& canvas, bool toPrinter) override { DrawWith(canvas, toPrinter, PrepareTemplate()); }
    void DrawWith(Canvas& canvas, bool toPrinter, const TemplateModel& m) override {
        DrawValues(canvas, toPrinter, m, Current());
    }
    PrintedFormRecord PrintedForm(bool inBatch) override {
        return RecordOf(Current(), TemplateName(), PrepareTemplate(), inBatch);
    }
    void LoadBatchRow(const QStringList& fields) override {
        Values v = Current();
        RowInto(fields, v);
        Show(v);
    }
    void ClearBatchRow(int columns) override {
        Values v = Current();
        RowInto(QStringList(columns, QString()), v);
        if constexpr (requires { v.Amount; }) v.Amount.clear(); // not the 0.00 an empty column reads as
        // The page keeps a date: today's when the row took it away.
        if constexpr (requires { v.Date.isEmpty(); }) // a typed date (the waybill's is a picker)
            if (v.Date.isEmpty()) v.Date = FormatShortDate(QDate::currentDate());
        Show(v);
    }
    std::unique_ptr<FormSnapshot> Snapshot() override;

protected:
    // The page's mark group has a checked box (else its warning shows).
    virtual bool MarksChosen() { return true; }
};

// The values and a copy of the template as they stood at the press.
template <class Values>
class ValuesSnapshot final : public FormSnapshot {
public:
    explicit ValuesSnapshot(ValuesPrintPage<Values>& page)
        : page_(page), v_(page.Current()), model_(page.PrepareTemplate()) {
        TemplateName = page.TemplateName();
        Number = ValuesPrintPage<Values>::NumberOf(v_);
        Copies = ValuesPrintPage<Values>::CopiesOf(v_);
    }
    const TemplateModel& Template() const override { return model_; }
    void Draw(Canvas& canvas, bool toPrinter) override { page_.DrawValues(canvas, toPrinter, model_, v_); }
    PrintedFormRecord Record(bool inBatch) override { return page_.RecordOf(v_, TemplateName, model_, inBatch); }
    bool Check() override { return page_.CheckValues(v_); }
    void SetNumber(const QString& number) override {
        Number = number;
        if constexpr (requires { v_.BillNo; }) v_.BillNo = number;
    }
    void TakeRow(const QStringList& fields) override {
        page_.RowInto(fields, v_);
        page_.Show(v_);
    }

private:
    ValuesPrintPage<Values>& page_;
    Values v_;
    TemplateModel model_;
};

template <class Values>
std::unique_ptr<FormSnapshot> ValuesPrintPage<Values>::Snapshot() {
    return std::make_unique<ValuesSnapshot<Values>>(*this);
}

// The cheque. Batch rows load the cheque layout; the stub texts of the previous form are cleared first
// (the record writer clears them after each printed cheque).
class ChkPrintPage : public ValuesPrintPage<ChkValues> {
public:
    PrintKind Kind() const override { return kBankForm; }
    bool CheckValues(const ChkValues& v) override;
    void DrawValues(Canvas& canvas, bool toPrinter, const TemplateModel& m, const ChkValues& v) override;
    PrintedFormRecord RecordOf(const ChkValues& v, const QString& name, const TemplateModel& m, bool inBatch) override;
    void RowInto(const QStringList& fields, ChkValues& v) override;
    QStringList RowFields(const ChkValues& v) const override;
};

// The deposit slip. Copies = SeJzdCopies; batch rows load the party layout of the slip type.
class JzdPrintPage : public ValuesPrintPage<JzdValues> {
public:
    PrintKind Kind() const override { return kBankForm; }
    bool CheckValues(const JzdValues& v) override;
    void DrawValues(Canvas& canvas, bool toPrinter, const TemplateModel& m, const JzdValues& v) override;
    PrintedFormRecord RecordOf(const JzdValues& v, const QString& name, const TemplateModel& m, bool inBatch) override;
    void RowInto(const QStringList& fields, JzdValues& v) override;
    QStringList RowFields(const JzdValues& v) const override;
    // The slip type whose party layout the batch rows were shown in; -1: the page's own.
    std::optional<TemplateType> RowJzdType;
};

// The endorsement sub-pages: printed from the preview only; no record, no number.
// Their date is checked at print as every page's is; an empty one is left to be written by hand
// (no record needs it).
class XjBsPrintPage : public ValuesPrintPage<XjBsValues> {
public:
    PrintKind Kind() const override { return PrintKind{.Recorded = false}; }
    bool CheckValues(const XjBsValues& v) override;
    void DrawValues(Canvas& canvas, bool toPrinter, const TemplateModel& m, const XjBsValues& v) override;
    PrintedFormRecord RecordOf(const XjBsValues&, const QString&, const TemplateModel&, bool) override { return {}; }
};

class ZzBsPrintPage : public ValuesPrintPage<ZzBsValues> {
public:
    PrintKind Kind() const override { return PrintKind{.Recorded = false}; }
    bool CheckValues(const ZzBsValues& v) override;
    void DrawValues(Canvas& canvas, bool toPrinter, const TemplateModel& m, const ZzBsValues& v) override;
    PrintedFormRecord RecordOf(const ZzBsValues&, const QString&, const TemplateModel&, bool) override { return {}; }
};

// The wire transfer, the entrustment and the real-time transfer. Their check
// before printing wants a mark of the page's group (and a valid amount); batch rows load the
// payee's layout of the page.
class DhPrintPage : public ValuesPrintPage<DhValues> {
public:
    PrintKind Kind() const override { return kBankForm; }
    bool CheckValues(const DhValues& v) override;
    void DrawValues(Canvas& canvas, bool toPrinter, const TemplateModel& m, const DhValues& v) override;
    PrintedFormRecord RecordOf(const DhValues& v, const QString& name, const TemplateModel& m, bool inBatch) override;
    void RowInto(const QStringList& fields, DhValues& v) override;
    QStringList RowFields(const DhValues& v) const override;
};

class WtsPrintPage : public ValuesPrintPage<WtsValues> {
public:
    PrintKind Kind() const override { return kBankForm; }
    bool CheckValues(const WtsValues& v) override;
    void DrawValues(Canvas& canvas, bool toPrinter, const TemplateModel& m, const WtsValues& v) override;
    PrintedFormRecord RecordOf(const WtsValues& v, const QString& name, const TemplateModel& m, bool inBatch) override;
    void RowInto(const QStringList& fields, WtsValues& v) override;
    QStringList RowFields(const WtsValues& v) const override;
};

class SSTPrintPage : public ValuesPrintPage<SSTValues> {
public:
    PrintKind Kind() const override { return PrintKind{.TitledWithNumber = true}; }
    bool CheckValues(const SSTValues& v) override;
    void DrawValues(Canvas& canvas, bool toPrinter, const TemplateModel& m, const SSTValues& v) override;
    PrintedFormRecord RecordOf(const SSTValues& v, const QString& name, const TemplateModel& m, bool inBatch) override;
    void RowInto(const QStringList& fields, SSTValues& v) override;
    QStringList RowFields(const SSTValues& v) const override;
};

} // namespace qm
