#include "mainwindow/PrintPages.h"

#include "mainwindow/AmountChecks.h"
#include "mainwindow/BatchFiles.h"
#include "print/TemplateModel.h"

bool TChkPrintPage::CheckBeforePrint() { return qm::CheckAmountBeforePrint(Current().Amount); }

void TChkPrintPage::Draw(qm::Canvas& canvas, bool toPrinter) {
    DrawChk(canvas, toPrinter, PrepareTemplate(), Current());
}

TPrintedForm TChkPrintPage::PrintedForm(bool inBatch) {
    const TTemplateModel& t = PrepareTemplate();
    return ChkPrintedForm(Current(), TemplateName(), t.Print.CurrencyName, inBatch);
}

void TChkPrintPage::LoadBatchRow(const QStringList& fields) {
    TChkValues v = Current();
    v.StubPayee.clear();
    v.StubUsage.clear();
    LoadChkTskFields(fields, v);
    if (Hooks.Show) Hooks.Show(v);
}

bool TJzdPrintPage::CheckBeforePrint() { return qm::CheckAmountBeforePrint(Current().Amount); }

void TJzdPrintPage::Draw(qm::Canvas& canvas, bool toPrinter) {
    DrawJzd(canvas, toPrinter, PrepareTemplate(), Current());
}

TPrintedForm TJzdPrintPage::PrintedForm(bool) {
    const TTemplateModel& t = PrepareTemplate();
    return JzdPrintedForm(Current(), TemplateName(), t.Print.CurrencyName);
}

void TJzdPrintPage::LoadBatchRow(const QStringList& fields) {
    TJzdValues v = Current();
    v.StubUsage.clear();
    LoadJzdTskFields(fields, v);
    if (Hooks.Show) Hooks.Show(v);
}

void TXjBsPrintPage::Draw(qm::Canvas& canvas, bool toPrinter) {
    DrawXjBs(canvas, toPrinter, PrepareTemplate(), Current());
}

void TZzBsPrintPage::Draw(qm::Canvas& canvas, bool toPrinter) {
    DrawZzBs(canvas, toPrinter, PrepareTemplate(), Current());
}
