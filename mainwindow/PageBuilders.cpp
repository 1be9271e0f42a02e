/*
 * Draws the values of the cheque, deposit-slip and endorsement pages onto a canvas at the rows the
 * template defines, and copies values between a cheque and a deposit slip. Each Draw function sets
 * the font colour first and then builds a BuilderFields helper over the canvas, the target and the
 * template. It asks that helper for each field by its row name. Where the code calls f.On itself,
 * it draws only when the returned row is nonzero. DrawJzd ends by calling DrawJzdStub when the
 * stub is wanted. The link functions read party details as comma items of KhdwList lines: 0 name,
 * 1 stub name, 2 account, 3 bank and 4 bank id.
 */
#include "mainwindow/PageBuilders.h"

#include "mainwindow/BuilderFields.h"

#include "mainwindow/PageInputs.h"
#include "print/PrintEngine.h"
#include "print/ShareU.h"
#include "print/TemplateModel.h"
#include "print/Words.h"

using Fields = qm::BuilderFields;

using qm::S;

QString NormalizedDateText(const QString& text) {
    const QDate d = qm::ParseDateText(text);
    // An unparseable text gives an empty string, and the callers test for it so that they skip the
    // date row instead of printing a bad date.
    return d.isValid() ? FormatShortDate(d) : QString();
}

void SetCanvasFontColor(qm::Canvas& Canvas, bool ToPrinter) { Canvas.SetFontColor(ToPrinter ? 0x000000u : 0x0000FFu); }

void DrawChk(qm::Canvas& Canvas, bool ToPrinter, const TemplateModel& Template, const ChkValues& v) {
    SetCanvasFontColor(Canvas, ToPrinter);
    Fields f(Canvas, ToPrinter, Template);
    // When the issue-date row has a positive width, the date is written as Chinese words within
    // that width. Otherwise it goes to the date boxes, using the shorter overload when all three
    // part flags are set.
    if (const int r = f.On(S("出票日期"))) {
        if (f.Width(r) > 0) PrintTextFieldInWidth(Canvas, ToPrinter, DateToChineseWords(v.Date, DateDxType, true), r);
        else if (v.PrintYear && v.PrintMonth && v.PrintDay) PrintDateField(Canvas, ToPrinter, v.Date, r, true, false);
        else PrintDateField(Canvas, ToPrinter, v.Date, r, true, true, v.PrintYear, v.PrintMonth, v.PrintDay);
    }
    f.InWidth(S("收款人"), v.Payee);
    // The words amount and the figures amount each have their own switch. The bool argument tells
    // them apart: true is words and false is figures.
    if (v.PrintWords) f.Amount(S("大写金额"), v.Amount, true);
    if (v.PrintFigures) f.Amount(S("小写金额（分位）"), v.Amount, false);
    f.InWidth(S("用途"), v.Usage);
    f.Spaced(S("密码"), v.Password);
    f.InWidth(S("付款行名称"), v.PayerBank);
    f.InWidth(S("出票人账号"), v.PayerAccount);
    f.InWidth(S("行号"), v.BankId);
    // Every stub field is drawn only when the stub is wanted. That includes 出票人全称, which carries
    // no 存根 prefix.
    if (v.PrintStub) {
        if (const int r = f.On(S("存根日期"))) {
            if (f.Width(r) > 0) {
                // The stub date uses Chinese digits, where the main date uses Chinese words.
                PrintTextFieldInWidth(Canvas, ToPrinter, DateToChineseDigits(v.Date), r);
            } else {
                // Without a width the text is normalised first, so an invalid date leaves the stub
                // date empty.
                const QString date = NormalizedDateText(v.Date);
                if (!date.isEmpty()) PrintDateField(Canvas, ToPrinter, date, r, false, false);
            }
        }
        // An empty stub payee falls back to the payee. For example, StubPayee "" with Payee "X"
        // prints X.
        const QString stubPayee = v.StubPayee.isEmpty() ? v.Payee : v.StubPayee;
        if (const int r = f.On(S("存根收款人"))) {
            // When the template also has a wrap row, text that does not fit may continue on it.
            // Otherwise it is fitted into the first row's width.
            if (const int r2 = f.On(S("存根收款人换行")))
                PrintTextFieldWithOverflow(Canvas, ToPrinter, stubPayee, r, r2);
            else PrintTextFieldInWidth(Canvas, ToPrinter, stubPayee, r);
        }
        if (const int r = f.On(S("存根金额"))) PrintAmountFigures(Canvas, ToPrinter, v.Amount, r, true);
        f.InWidth(S("存根用途"), v.StubUsage.isEmpty() ? v.Usage : v.StubUsage);
        f.InWidth(S("存根附加信息"), v.MoreInfo);
        f.InWidth(S("存根支票号码"), v.BillNo);
        f.InWidth(S("存根付款行名称"), v.PayerBank);
        f.InWidth(S("存根出票人账号"), v.PayerAccount);
        f.InWidth(S("出票人全称"), v.PayerName);
    }
    // The cross lines depend only on the template having the row, not on PrintStub.
    if (const int r = f.On(S("双斜线标记"))) PrintCrossLines(Canvas, ToPrinter, r);
}

void DrawJzd(qm::Canvas& Canvas, bool ToPrinter, const TemplateModel& Template, const JzdValues& v) {
    SetCanvasFontColor(Canvas, ToPrinter);
    {
        Fields f(Canvas, ToPrinter, Template);
        const QString date = NormalizedDateText(v.Date);
        if (!date.isEmpty()) f.Date(S("凭证日期"), date, v.DateInWords);
        if (v.PrintLeft) {
            f.InWidth(S("出票人全称"), v.LeftName);
            f.InWidth(S("出票人账号"), v.LeftAccount);
            f.InWidth(S("出票人银行"), v.LeftBank);
        }
        if (v.PrintRight) {
            f.InWidth(S("收票人全称"), v.RightName);
            f.InWidth(S("收票人账号"), v.RightAccount);
            f.InWidth(S("收票人银行"), v.RightBank);
        }
        // The party groups follow their switches, but both amounts and the bill details are always
        // drawn.
        f.Amount(S("大写金额"), v.Amount, true);
        f.Amount(S("小写金额（分位）"), v.Amount, false);
        f.InWidth(S("票据种类"), v.BillKind);
        f.InWidth(S("票据张数"), v.BillCount);
        f.Spaced(S("票据号码"), v.BillNo);
        f.InWidth(S("票据用途"), v.Usage);
        f.InWidth(S("附加信息"), v.MoreInfo);
        f.Spaced(S("支付密码"), v.Password);
    }
    if (v.PrintStub) DrawJzdStub(Canvas, ToPrinter, Template, v);
}

void DrawJzdStub(qm::Canvas& Canvas, bool ToPrinter, const TemplateModel& Template, const JzdValues& v) {
    SetCanvasFontColor(Canvas, ToPrinter);
    Fields f(Canvas, ToPrinter, Template);
    const QString date = NormalizedDateText(v.Date);
    // The stub has its own words flag, so the main date and the stub date can differ in style.
    if (!date.isEmpty()) f.Date(S("存根日期"), date, v.StubDateInWords);
    if (v.PrintLeft) {
        f.InWidth(S("存根出票人全称"), v.LeftName);
        f.InWidth(S("存根出票人账号"), v.LeftAccount);
        f.InWidth(S("存根出票人银行"), v.LeftBank);
    }
    // The figures amount goes to up to three stub rows, including the two rows suffixed "2"
    // further down.
    f.Amount(S("存根小写金额（分位）"), v.Amount, false);
    if (v.PrintRight) {
        f.InWidth(S("存根收票人全称"), v.RightName);
        f.InWidth(S("存根收票人账号"), v.RightAccount);
        f.InWidth(S("存根收票人银行"), v.RightBank);
    }
    f.InWidth(S("存根票据种类"), v.BillKind);
    f.InWidth(S("存根票据张数"), v.BillCount);
    f.Spaced(S("存根票据号码"), v.BillNo);
    f.InWidth(S("存根票据用途"), v.StubUsage.isEmpty() ? v.Usage : v.StubUsage);
    f.InWidth(S("存根附加信息"), v.MoreInfo);
    f.Amount(S("小写金额（分位）2"), v.Amount, false);
    f.Amount(S("存根小写金额（分位）2"), v.Amount, false);
}

void DrawXjBs(qm::Canvas& Canvas, bool ToPrinter, const TemplateModel& Template, const XjBsValues& v) {
    SetCanvasFontColor(Canvas, ToPrinter);
    Fields f(Canvas, ToPrinter, Template);
    f.InWidth(S("被背书人"), v.Endorsee);
    f.InWidth(S("证件名称"), v.CertName);
    f.InWidth(S("发证机关"), v.CertIssuer);
    f.Spaced(S("身份证号"), v.CertNo);
    f.InWidth(S("附加信息"), v.MoreInfo);
    // The endorsement date is passed as typed, without normalisation, and never in words.
    f.Date(S("背书日期"), v.Date, false);
}

void DrawZzBs(qm::Canvas& Canvas, bool ToPrinter, const TemplateModel& Template, const ZzBsValues& v) {
    SetCanvasFontColor(Canvas, ToPrinter);
    Fields f(Canvas, ToPrinter, Template);
    f.InWidth(S("被背书人"), v.Endorsee);
    f.InWidth(S("收款账号"), v.Account);
    f.InWidth(S("收款银行"), v.Bank);
    f.InWidth(S("附加信息"), v.MoreInfo);
    f.Date(S("背书日期"), v.Date, false);
}

// ---- linkage ---------------------------------------------------------------------------------

namespace {

// An out-of-range line, including -1, gives an empty string, so an unchosen party empties its
// fields.
QString Item(int line, int item) {
    return line >= 0 && line < KhdwList.size() ? GetCommaItem(KhdwList.at(line), item) : QString();
}

QString PreviousNumber(const QString& number) {
    bool ok = true;
    const QString prev = IncTrailingNumber(number, -1, &ok);
    // If IncTrailingNumber reports failure, the number is kept unchanged.
    return ok ? prev : number;
}

} // namespace

void LinkChkToJzd(const ChkValues& chk, JzdValues& jzd) {
    jzd.Date = chk.Date;
    // An out-of-range payer index is normalised to -1, which leaves the left name, account and
    // bank empty.
    jzd.LeftIndex = chk.PayerIndex >= 0 && chk.PayerIndex < KhdwList.size() ? chk.PayerIndex : -1;
    jzd.LeftName = Item(jzd.LeftIndex, 0);
    jzd.LeftAccount = Item(jzd.LeftIndex, 2);
    jzd.LeftBank = Item(jzd.LeftIndex, 3);
    if (chk.PayeeIndex >= 0 && chk.PayeeIndex < KhdwList.size()) {
        // Both right indexes point at the same KhdwList line, because LinkJzdToChk later reads
        // RightAccountIndex.
        jzd.RightIndex = jzd.RightAccountIndex = chk.PayeeIndex;
        jzd.RightName = Item(chk.PayeeIndex, 0);
        jzd.RightAccount = Item(chk.PayeeIndex, 2);
        jzd.RightBank = Item(chk.PayeeIndex, 3);
    } else {
        // A name that is no unit: the select handler empties account and bank.
        jzd.RightIndex = jzd.RightAccountIndex = -1;
        // A typed payee keeps its text, but it has no account or bank to carry.
        jzd.RightName = chk.Payee;
        jzd.RightAccount.clear();
        jzd.RightBank.clear();
    }
    jzd.Amount = chk.Amount;
    jzd.BillKind = QStringLiteral("转账支票");
    jzd.BillCount = QStringLiteral("1");
    // The slip takes the number before the cheque's, because the cheque's number has already been
    // stepped.
    jzd.BillNo = PreviousNumber(chk.BillNo);
    jzd.Usage = chk.Usage;
    jzd.MoreInfo = chk.MoreInfo;
    jzd.Password.clear();
}

void LinkJzdToChk(const JzdValues& jzd, ChkValues& chk) {
    chk.BillNo = PreviousNumber(jzd.BillNo);
    chk.Date = jzd.Date;
    // The payee is chosen by the account combo's index, not by RightIndex.
    if (jzd.RightAccountIndex < 0 || jzd.RightAccountIndex >= KhdwList.size()) {
        chk.PayeeIndex = -1;
        chk.Payee = jzd.RightName;
        chk.PayeeAccount = jzd.RightAccount;
        chk.PayeeBank = jzd.RightBank;
    } else {
        const int i = jzd.RightAccountIndex;
        chk.PayeeIndex = i;
        chk.Payee = Item(i, 0);
        chk.PayeeAccount = Item(i, 2);
        chk.PayeeBank = Item(i, 3);
        // StubPayee is set only here. In the typed branch it keeps its previous value.
        chk.StubPayee = Item(i, 1).trimmed();
    }
    chk.PayerIndex = jzd.LeftIndex >= 0 && jzd.LeftIndex < KhdwList.size() ? jzd.LeftIndex : -1;
    chk.PayerName = Item(chk.PayerIndex, 0);
    chk.PayerAccount = Item(chk.PayerIndex, 2);
    chk.PayerBank = Item(chk.PayerIndex, 3);
    // The bank id comes from comma item 4 of the payer's line.
    chk.BankId = Item(chk.PayerIndex, 4);
    chk.Amount = jzd.Amount;
    chk.Usage = jzd.Usage;
    chk.Password.clear(); // a payment password is the slip's own: the cheque has one of its own
    chk.MoreInfo = jzd.MoreInfo;
}
