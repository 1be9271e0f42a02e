#include "mainwindow/PrintPages.h"

#include "mainwindow/AmountChecks.h"
#include "mainwindow/BatchFiles.h"
#include "print/TemplateModel.h"

namespace qm {

bool ChkPrintPage::CheckBeforePrint() { return CheckAmountBeforePrint(Current().Amount); }

void ChkPrintPage::DrawWith(Canvas& canvas, bool toPrinter, const TemplateModel& m) {
    DrawChk(canvas, toPrinter, m, Current());
}

PrintedFormRecord ChkPrintPage::PrintedForm(bool inBatch) {
    const TemplateModel& t = PrepareTemplate();
    return ChkPrintedForm(Current(), TemplateName(), t.Print.CurrencyName, inBatch);
}

void ChkPrintPage::LoadBatchRow(const QStringList& fields) {
    ChkValues v = Current();
    v.StubPayee.clear();
    v.StubUsage.clear();
    LoadChkTskFields(fields, v);
    Show(v);
}

bool JzdPrintPage::CheckBeforePrint() { return CheckAmountBeforePrint(Current().Amount); }

void JzdPrintPage::DrawWith(Canvas& canvas, bool toPrinter, const TemplateModel& m) {
    DrawJzd(canvas, toPrinter, m, Current());
}

PrintedFormRecord JzdPrintPage::PrintedForm(bool) {
    const TemplateModel& t = PrepareTemplate();
    return JzdPrintedForm(Current(), TemplateName(), t.Print.CurrencyName);
}

void JzdPrintPage::LoadBatchRow(const QStringList& fields) {
    JzdValues v = Current();
    v.StubUsage.clear();
    if (RowJzdType >= 0) v.JzdType = RowJzdType;
    LoadJzdTskFields(fields, v);
    Show(v);
}

void XjBsPrintPage::DrawWith(Canvas& canvas, bool toPrinter, const TemplateModel& m) {
    DrawXjBs(canvas, toPrinter, m, Current());
}

void ZzBsPrintPage::DrawWith(Canvas& canvas, bool toPrinter, const TemplateModel& m) {
    DrawZzBs(canvas, toPrinter, m, Current());
}

// ---- wire transfer, entrustment, real-time transfer ---------------------------------------------

bool DhPrintPage::CheckBeforePrint() { return MarksChosen() && CheckAmountBeforePrint(Current().Amount); }

void DhPrintPage::DrawWith(Canvas& canvas, bool toPrinter, const TemplateModel& m) {
    DrawDh(canvas, toPrinter, m, Current());
}

PrintedFormRecord DhPrintPage::PrintedForm(bool) {
    return DhPrintedForm(Current(), TemplateName(), PrepareTemplate().Print.CurrencyName);
}

void DhPrintPage::LoadBatchRow(const QStringList& fields) {
    DhValues v = Current();
    LoadDhTskFields(fields, v);
    Show(v);
}

bool WtsPrintPage::CheckBeforePrint() { return MarksChosen() && CheckAmountBeforePrint(Current().Amount); }

void WtsPrintPage::DrawWith(Canvas& canvas, bool toPrinter, const TemplateModel& m) {
    DrawWts(canvas, toPrinter, m, Current());
}

PrintedFormRecord WtsPrintPage::PrintedForm(bool) {
    return WtsPrintedForm(Current(), TemplateName(), PrepareTemplate().Print.CurrencyName);
}

void WtsPrintPage::LoadBatchRow(const QStringList& fields) {
    WtsValues v = Current();
    LoadWtsTskFields(fields, v);
    Show(v);
}

// The print button checks the function as the preview's print does: a voucher without one would be
// printed and recorded with an empty type.
bool SSTPrintPage::CheckBeforePrint() { return MarksChosen() && CheckAmountBeforePrint(Current().Amount); }

void SSTPrintPage::DrawWith(Canvas& canvas, bool toPrinter, const TemplateModel& m) {
    DrawSST(canvas, toPrinter, m, Current());
}

PrintedFormRecord SSTPrintPage::PrintedForm(bool) {
    return SSTPrintedForm(Current(), TemplateName(), PrepareTemplate().Print.CurrencyName);
}

void SSTPrintPage::LoadBatchRow(const QStringList& fields) {
    SSTValues v = Current();
    LoadSSTTskFields(fields, v);
    Show(v);
}

} // namespace qm
