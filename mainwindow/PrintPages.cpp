#include "mainwindow/PrintPages.h"

#include "mainwindow/AmountChecks.h"
#include "mainwindow/BatchFiles.h"
#include "print/TemplateModel.h"

namespace qm {

bool ChkPrintPage::CheckBeforePrint() { return CheckAmountBeforePrint(Current().Amount); }

void ChkPrintPage::Draw(Canvas& canvas, bool toPrinter) {
    DrawChk(canvas, toPrinter, PrepareTemplate(), Current());
}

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

void JzdPrintPage::Draw(Canvas& canvas, bool toPrinter) {
    DrawJzd(canvas, toPrinter, PrepareTemplate(), Current());
}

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

void XjBsPrintPage::Draw(Canvas& canvas, bool toPrinter) {
    DrawXjBs(canvas, toPrinter, PrepareTemplate(), Current());
}

void ZzBsPrintPage::Draw(Canvas& canvas, bool toPrinter) {
    DrawZzBs(canvas, toPrinter, PrepareTemplate(), Current());
}

} // namespace qm
