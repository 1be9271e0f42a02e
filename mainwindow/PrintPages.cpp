#include "mainwindow/PrintPages.h"

#include "mainwindow/AmountChecks.h"
#include "mainwindow/BatchFiles.h"
#include "mainwindow/PageInputs.h"
#include "platform/DateText.h"
#include "print/ShareU.h"
#include "print/TemplateModel.h"

namespace qm {

namespace {
// A date or an amount as the page's edits put it when they are left, so that leaving an edit
// untouched is no change to the row.
QString EditedDate(const QString& text) {
    const QDate d = ParseDateText(text);
    return d.isValid() ? FormatShortDate(d) : text;
}
QString EditedAmount(const QString& text) {
    return !text.isEmpty() && IsValidAmountText(text) ? FormatAmountText(text) : text;
}
// The payment password on screen: always the same number of stars, in the same boxes as on
// paper, so that no picture of the preview (a crash report's screenshot) shows it or its length.
// Paper keeps it.
constexpr int kShownPasswordStars = 6;
template <class Values>
Values ShownValues(const Values& v, bool toPrinter) {
    Values shown = v;
    if (!toPrinter && !shown.Password.isEmpty()) shown.Password = QString(kShownPasswordStars, QLatin1Char('*'));
    return shown;
}
} // namespace

bool ChkPrintPage::CheckValues(const ChkValues& v) {
    return CheckDateBeforePrint(v.Date) && CheckAmountAtPrint(v.Amount);
}

void ChkPrintPage::DrawValues(Canvas& canvas, bool toPrinter, const TemplateModel& m, const ChkValues& v) {
    DrawChk(canvas, toPrinter, m, ShownValues(v, toPrinter));
}

PrintedFormRecord ChkPrintPage::RecordOf(const ChkValues& v, const QString& name, const TemplateModel& m,
                                         bool inBatch) {
    return ChkPrintedForm(v, name, m.Print.CurrencyName, inBatch);
}

void ChkPrintPage::RowInto(const QStringList& fields, ChkValues& v) {
    v.StubPayee.clear();
    v.StubUsage.clear();
    LoadChkTskFields(fields, v);
}

// The payee's account and bank as the page holds them, beside the row's other columns.
QStringList ChkPrintPage::RowFields(const ChkValues& v) const {
    return {EditedDate(v.Date),     v.Payee, v.PayeeAccount, v.PayeeBank,
            EditedAmount(v.Amount), v.Usage, v.Password,     v.MoreInfo};
}

bool JzdPrintPage::CheckValues(const JzdValues& v) {
    return CheckDateBeforePrint(v.Date) && CheckAmountAtPrint(v.Amount);
}

void JzdPrintPage::DrawValues(Canvas& canvas, bool toPrinter, const TemplateModel& m, const JzdValues& v) {
    DrawJzd(canvas, toPrinter, m, ShownValues(v, toPrinter));
}

PrintedFormRecord JzdPrintPage::RecordOf(const JzdValues& v, const QString& name, const TemplateModel& m, bool) {
    return JzdPrintedForm(v, name, m.Print.CurrencyName);
}

void JzdPrintPage::RowInto(const QStringList& fields, JzdValues& v) {
    v.StubUsage.clear();
    if (RowJzdType) v.JzdType = *RowJzdType;
    LoadJzdTskFields(fields, v);
}

QStringList JzdPrintPage::RowFields(const JzdValues& v) const { return JzdTskFields(v); }

namespace {
bool CheckEndorsementDate(const QString& text) { return text.trimmed().isEmpty() || CheckDateBeforePrint(text); }
} // namespace

bool XjBsPrintPage::CheckValues(const XjBsValues& v) { return CheckEndorsementDate(v.Date); }

bool ZzBsPrintPage::CheckValues(const ZzBsValues& v) { return CheckEndorsementDate(v.Date); }

void XjBsPrintPage::DrawValues(Canvas& canvas, bool toPrinter, const TemplateModel& m, const XjBsValues& v) {
    DrawXjBs(canvas, toPrinter, m, v);
}

void ZzBsPrintPage::DrawValues(Canvas& canvas, bool toPrinter, const TemplateModel& m, const ZzBsValues& v) {
    DrawZzBs(canvas, toPrinter, m, v);
}

// ---- wire transfer, entrustment, real-time transfer ---------------------------------------------

bool DhPrintPage::CheckValues(const DhValues& v) {
    return MarksChosen() && CheckDateBeforePrint(v.Date) && CheckAmountAtPrint(v.Amount);
}

void DhPrintPage::DrawValues(Canvas& canvas, bool toPrinter, const TemplateModel& m, const DhValues& v) {
    DrawDh(canvas, toPrinter, m, ShownValues(v, toPrinter));
}

PrintedFormRecord DhPrintPage::RecordOf(const DhValues& v, const QString& name, const TemplateModel& m, bool) {
    return DhPrintedForm(v, name, m.Print.CurrencyName);
}

void DhPrintPage::RowInto(const QStringList& fields, DhValues& v) { LoadDhTskFields(fields, v); }

QStringList DhPrintPage::RowFields(const DhValues& v) const { return DhTskFields(v); }

bool WtsPrintPage::CheckValues(const WtsValues& v) {
    return MarksChosen() && CheckDateBeforePrint(v.Date) && CheckAmountAtPrint(v.Amount);
}

void WtsPrintPage::DrawValues(Canvas& canvas, bool toPrinter, const TemplateModel& m, const WtsValues& v) {
    DrawWts(canvas, toPrinter, m, ShownValues(v, toPrinter));
}

PrintedFormRecord WtsPrintPage::RecordOf(const WtsValues& v, const QString& name, const TemplateModel& m, bool) {
    return WtsPrintedForm(v, name, m.Print.CurrencyName);
}

void WtsPrintPage::RowInto(const QStringList& fields, WtsValues& v) { LoadWtsTskFields(fields, v); }

QStringList WtsPrintPage::RowFields(const WtsValues& v) const { return WtsTskFields(v); }

// The print button checks the function as the preview's print does: a voucher without one would be
// printed and recorded with an empty type.
bool SSTPrintPage::CheckValues(const SSTValues& v) {
    return MarksChosen() && CheckDateBeforePrint(v.Date) && CheckAmountAtPrint(v.Amount);
}

void SSTPrintPage::DrawValues(Canvas& canvas, bool toPrinter, const TemplateModel& m, const SSTValues& v) {
    DrawSST(canvas, toPrinter, m, ShownValues(v, toPrinter));
}

PrintedFormRecord SSTPrintPage::RecordOf(const SSTValues& v, const QString& name, const TemplateModel& m, bool) {
    return SSTPrintedForm(v, name, m.Print.CurrencyName);
}

void SSTPrintPage::RowInto(const QStringList& fields, SSTValues& v) { LoadSSTTskFields(fields, v); }

QStringList SSTPrintPage::RowFields(const SSTValues& v) const {
    QStringList f = SSTTskFields(v);
    f[3] = EditedAmount(f[3]);
    return f;
}

} // namespace qm
