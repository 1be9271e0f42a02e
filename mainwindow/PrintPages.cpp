#include "mainwindow/PrintPages.h"

#include "mainwindow/AmountChecks.h"
#include "mainwindow/BatchFiles.h"
#include "print/TemplateModel.h"

namespace qm {

bool ChkPrintPage::CheckBeforePrint() { return CheckAmountBeforePrint(Current().Amount); }

void ChkPrintPage::Draw(Canvas& canvas, bool toPrinter) { DrawChk(canvas, toPrinter, PrepareTemplate(), Current()); }

TPrintedForm ChkPrintPage::PrintedForm(bool inBatch) {
    const TTemplateModel& t = PrepareTemplate();
    return ChkPrintedForm(Current(), TemplateName(), t.Print.CurrencyName, inBatch);
}

void ChkPrintPage::LoadBatchRow(const QStringList& fields) {
    TChkValues v = Current();
    v.StubPayee.clear();
    v.StubUsage.clear();
    LoadChkTskFields(fields, v);
    if (Hooks.Show) Hooks.Show(v);
}

bool JzdPrintPage::CheckBeforePrint() { return CheckAmountBeforePrint(Current().Amount); }

void JzdPrintPage::Draw(Canvas& canvas, bool toPrinter) { DrawJzd(canvas, toPrinter, PrepareTemplate(), Current()); }

TPrintedForm JzdPrintPage::PrintedForm(bool) {
    const TTemplateModel& t = PrepareTemplate();
    return JzdPrintedForm(Current(), TemplateName(), t.Print.CurrencyName);
}

void JzdPrintPage::LoadBatchRow(const QStringList& fields) {
    TJzdValues v = Current();
    v.StubUsage.clear();
    if (RowJzdType >= 0) v.JzdType = RowJzdType;
    LoadJzdTskFields(fields, v);
    if (Hooks.Show) Hooks.Show(v);
}

void XjBsPrintPage::Draw(Canvas& canvas, bool toPrinter) { DrawXjBs(canvas, toPrinter, PrepareTemplate(), Current()); }

void ZzBsPrintPage::Draw(Canvas& canvas, bool toPrinter) { DrawZzBs(canvas, toPrinter, PrepareTemplate(), Current()); }

// ---- wire transfer, entrustment, real-time transfer ---------------------------------------------

bool DhPrintPage::CheckBeforePrint() { return MarksChosen() && CheckAmountBeforePrint(Current().Amount); }

void DhPrintPage::Draw(Canvas& canvas, bool toPrinter) { DrawDh(canvas, toPrinter, PrepareTemplate(), Current()); }

TPrintedForm DhPrintPage::PrintedForm(bool) {
    return DhPrintedForm(Current(), TemplateName(), PrepareTemplate().Print.CurrencyName);
}

void DhPrintPage::LoadBatchRow(const QStringList& fields) {
    TDhValues v = Current();
    LoadDhTskFields(fields, v);
    if (Hooks.Show) Hooks.Show(v);
}

bool WtsPrintPage::CheckBeforePrint() { return MarksChosen() && CheckAmountBeforePrint(Current().Amount); }

void WtsPrintPage::Draw(Canvas& canvas, bool toPrinter) { DrawWts(canvas, toPrinter, PrepareTemplate(), Current()); }

TPrintedForm WtsPrintPage::PrintedForm(bool) {
    return WtsPrintedForm(Current(), TemplateName(), PrepareTemplate().Print.CurrencyName);
}

void WtsPrintPage::LoadBatchRow(const QStringList& fields) {
    TWtsValues v = Current();
    LoadWtsTskFields(fields, v);
    if (Hooks.Show) Hooks.Show(v);
}

// The print button checks the function as the preview's print does: a voucher without one would be
// printed and recorded with an empty type.
bool SSTPrintPage::CheckBeforePrint() { return MarksChosen() && CheckAmountBeforePrint(Current().Amount); }

void SSTPrintPage::Draw(Canvas& canvas, bool toPrinter) { DrawSST(canvas, toPrinter, PrepareTemplate(), Current()); }

TPrintedForm SSTPrintPage::PrintedForm(bool) {
    return SSTPrintedForm(Current(), TemplateName(), PrepareTemplate().Print.CurrencyName);
}

void SSTPrintPage::LoadBatchRow(const QStringList& fields) {
    TSSTValues v = Current();
    LoadSSTTskFields(fields, v);
    if (Hooks.Show) Hooks.Show(v);
}

} // namespace qm
