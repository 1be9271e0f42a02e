/*
 * Turns the transfer pages' values into printout, records and batch rows for three forms: wire
 * (Dh), entrustment (Wts) and real-time (SST). The Draw functions place values by field name on a
 * TemplateModel through BuilderFields, and draw each party only when its side is switched on. The
 * *PrintedForm functions fill a BillRecord and wrap it into a PrintedFormRecord. Each Tsk pair
 * writes the payee side as a string list and reads it back by fixed positions, so writer and
 * reader must keep the same order. SST marks are numbered 1..10, with 6..10 as the stub twins of
 * 1..5.
 */
#include "mainwindow/TransferForms.h"

#include "mainwindow/BuilderFields.h"
#include "mainwindow/PageBuilders.h"
#include "mainwindow/PrintRecords.h"
#include "print/ShareU.h"
#include "print/TemplateModel.h"

#include <utility>

namespace {

using Fields = qm::BuilderFields;

using qm::S;
const QString kMark = QString(QChar(0x221A)); // √

// Out-of-range positions read as empty, so short rows load blank fields instead of failing; in an
// 8-field SST row, positions 8 and 9 read empty and the stub texts fall back to the payee name and
// usage.
QString TransferFormsAt(const QStringList& f, int i) { return i >= 0 && i < f.size() ? f[i] : QString(); }

// The place fields of one party's bank: province, city/county, district and the bank itself.
struct BankFieldNames {
    QString Province, City, District, Bank;
};

// Split: each part at its own field. Joined: the parts whose own field is printed, without
// separators, at the bank field.
void DrawBank(Fields& f, const BankFieldNames& n, const PlaceParty& p, bool split) {
    if (split) {
        f.InWidth(n.Province, p.Province);
        f.InWidth(n.City, p.City);
        f.InWidth(n.District, p.District);
        f.InWidth(n.Bank, p.Bank);
        return;
    }
    // With the province and bank fields printed but city and district switched off, the bank field
    // gets the province and bank run together.
    QString joined;
    if (f.On(n.Province)) joined += p.Province;
    if (f.On(n.City)) joined += p.City;
    if (f.On(n.District)) joined += p.District;
    if (f.On(n.Bank)) joined += p.Bank;
    f.InWidth(n.Bank, joined);
}

PartyValues PartyOf(const PlaceParty& p) {
    PartyValues v;
    v.Name = p.Name;
    v.Account = p.Account;
    v.Bank = p.Bank;
    v.Province = p.Province;
    v.City = p.City;
    v.District = p.District;
    return v;
}

// The recorded bank: "province|city|district|bank", or the bank alone when no place was typed.
QString RecordedBank(const PlaceParty& p) {
    // When no place was typed, only the bank is recorded, so the record holds no empty place
    // parts.
    if (p.Province.isEmpty() && p.City.isEmpty() && p.District.isEmpty()) return p.Bank;
    return JoinAddress(p.Province, p.City, p.District, p.Bank);
}

BillRecord PlaceRecord(const PlaceParty& left, const PlaceParty& right) {
    BillRecord r;
    r.PayerName = left.Name;
    r.PayerAccount = left.Account;
    r.PayerBank = RecordedBank(left);
    r.PayeeName = right.Name;
    r.PayeeAccount = right.Account;
    r.PayeeBank = RecordedBank(right);
    return r;
}

PrintedFormRecord FormOf(const BillRecord& r, const QString& templateName, const QDateTime& now) {
    PrintedFormRecord f;
    f.TemplateName = templateName;
    f.RecordLine = BillRecordLine(r, now);
    return f;
}

// The payee of a wire or entrustment batch row, in its first six fields: name (its unit found
// again by it), account, province, city, district and bank.
void LoadTskPlacePayee(const QStringList& f, PlaceParty& p) {
    p.Name = TransferFormsAt(f, 0);
    // The unit's list index is found by name in column 0 of KhdwList; a row names its unit only by
    // that text.
    p.Index = qm::FindLineByItem(KhdwList, 0, p.Name);
    p.Account = TransferFormsAt(f, 1);
    p.Province = TransferFormsAt(f, 2);
    p.City = TransferFormsAt(f, 3);
    p.District = TransferFormsAt(f, 4);
    p.Bank = TransferFormsAt(f, 5);
}

} // namespace

// ---- real-time marks ---------------------------------------------------------------------------------

QString SSTMarkCaption(int number) {
    static const char* const captions[] = {"",         "现金支票", "转账支票", "汇兑功能", "汇票申请", "本票申请",
                                           "现金支票", "转账支票", "汇兑功能", "银行汇票", "银行本票"};
    // Index 0 and out-of-range numbers give empty text.
    return number >= 1 && number <= 10 ? S(captions[number]) : QString();
}

int SSTMarkRow(const TemplateModel& model, int number) {
    if (number < 1 || number > 10) return 0;
    // A stub number tries the 存根 prefix with its own caption, then with its main twin's. For 9 the
    // names tried are 存根银行汇票, 存根银行汇票功能, 存根银行银行汇票功能, then the same three forms built from 汇票申请.
    const bool stub = number > 5;
    const QString front = stub ? S("存根") : QString();
    QStringList captions{SSTMarkCaption(number)};
    if (stub) captions.append(SSTMarkCaption(number - 5));
    for (const QString& c : captions)
        for (const QString& name : {front + c, front + c + S("功能"), front + S("银行") + c + S("功能")})
            if (const int r = model.FindFieldRow(name); r > 0) return r;
    return 0;
}

QString SSTBusinessType(const SSTValues& v) {
    // Only the main boxes decide the type, and the lowest checked box wins; with none checked the
    // type is empty.
    for (int n = 1; n <= 5; ++n)
        if (v.Marks[static_cast<size_t>(n)]) return SSTMarkCaption(n);
    return {};
}

QString WtsBillType(const WtsValues& v) {
    // Only the business 其他 carries its typed text: 其他 with the text X gives 其他-X.
    return v.Business == S("其他") ? v.Business + QLatin1Char('-') + v.Other : v.Business;
}

void SplitWtsBillType(const QString& billType, QString& caption, QString& other) {
    // Splits at the first dash, so 其他-A-B gives 其他 and A-B; with no dash the other text is empty.
    const int dash = billType.indexOf(QLatin1Char('-'));
    caption = dash < 0 ? billType : billType.left(dash);
    other = dash < 0 ? QString() : billType.mid(dash + 1);
}

// ---- builders --------------------------------------------------------------------------------------

void DrawDh(qm::Canvas& Canvas, bool ToPrinter, const TemplateModel& Template, const DhValues& v) {
    SetCanvasFontColor(Canvas, ToPrinter);
    Fields f(Canvas, ToPrinter, Template);
    const QString date = NormalizedDateText(v.Date);
    // A date that doesn't normalise is left off the form.
    if (!date.isEmpty()) f.Date(S("电汇日期"), date, v.DateInWords);
    if (v.PrintLeft) {
        f.InWidth(S("汇款人全称"), v.Left.Name);
        f.Spaced(S("汇款人账号"), v.Left.Account);
        DrawBank(f, {S("汇出行-省"), S("汇出行-市/县"), S("汇出行-区"), S("汇出银行")}, v.Left, v.SplitBank);
    }
    if (v.PrintRight) {
        f.InWidth(S("收款人全称"), v.Right.Name);
        f.Spaced(S("收款人账号"), v.Right.Account);
        DrawBank(f, {S("汇入行-省"), S("汇入行-市/县"), S("汇入行-区"), S("汇入银行")}, v.Right, v.SplitBank);
    }
    // The amount is drawn twice, in words and in figures at the cent-place field.
    f.Amount(S("大写金额"), v.Amount, true);
    f.Amount(S("小写金额（分位）"), v.Amount, false);
    f.InWidth(S("票据号码"), v.BillNo);
    f.Spaced(S("支付密码"), v.Password);
    f.InWidth(S("票据用途"), v.Usage);
    f.InWidth(S("附加信息"), v.MoreInfo);
    // The remit way's mark field is found by name, as the way followed by 标记.
    if (!v.RemitWay.isEmpty()) f.InWidth(v.RemitWay + S("标记"), kMark);
}

void DrawWts(qm::Canvas& Canvas, bool ToPrinter, const TemplateModel& Template, const WtsValues& v) {
    SetCanvasFontColor(Canvas, ToPrinter);
    Fields f(Canvas, ToPrinter, Template);
    const QString date = NormalizedDateText(v.Date);
    if (!date.isEmpty()) f.Date(S("日期"), date, v.DateInWords);
    if (v.PrintLeft) {
        f.InWidth(S("委托人全称"), v.Left.Name);
        f.Spaced(S("委托人账号"), v.Left.Account);
        DrawBank(f, {S("委托人银行-省"), S("委托人银行-市/县"), S("委托人银行-区"), S("委托人银行")}, v.Left,
                 v.SplitBank);
    }
    if (v.PrintRight) {
        f.InWidth(S("收款人全称"), v.Right.Name);
        f.Spaced(S("收款人账号"), v.Right.Account);
        DrawBank(f, {S("收款人银行-省"), S("收款人银行-市/县"), S("收款人银行-区"), S("收款人银行")}, v.Right,
                 v.SplitBank);
    }
    f.Amount(S("大写金额"), v.Amount, true);
    f.Amount(S("小写金额（分位）"), v.Amount, false);
    f.InWidth(S("票据号码"), v.BillNo);
    f.Spaced(S("支付密码"), v.Password);
    f.InWidth(S("加急汇款签字"), v.Urgent);
    f.InWidth(S("票据用途"), v.Usage);
    f.InWidth(S("附加信息"), v.MoreInfo);
    if (!v.Business.isEmpty()) {
        QString caption = v.Business;
        // 申请书 is removed from the business before its mark field name is built from it.
        caption.remove(S("申请书"));
        f.InWidth(caption + S("业务标记"), kMark);
        if (v.Business == S("其他") && !v.Other.isEmpty()) f.InWidth(S("其他业务内容"), v.Other);
    }
    if (!v.RemitWay.isEmpty()) f.InWidth(v.RemitWay + S("方式标记"), kMark);

    // The receipt part is drawn only when requested; it uses the same side switches, the amount
    // and the normalised date.
    if (!v.Receipt) return;
    if (v.PrintLeft) {
        f.InWidth(S("回执委托人全称"), v.Left.Name);
        f.InWidth(S("回执委托人账号"), v.Left.Account);
    }
    if (v.PrintRight) {
        f.InWidth(S("回执收款人全称"), v.Right.Name);
        f.InWidth(S("回执收款人账号"), v.Right.Account);
    }
    f.Amount(S("回执金额"), v.Amount, false);
    f.Amount(S("回执金额大写"), v.Amount, true);
    if (!date.isEmpty()) f.InWidth(S("回执日期"), date);
    f.InWidth(S("回执用途"), v.Usage);
}

void DrawSST(qm::Canvas& Canvas, bool ToPrinter, const TemplateModel& Template, const SSTValues& v) {
    SetCanvasFontColor(Canvas, ToPrinter);
    Fields f(Canvas, ToPrinter, Template);
    // Dates as typed; one that is no date (month 13, day 40) is left out.
    if (!NormalizedDateText(v.Date).isEmpty()) f.Date(S("签发日期"), v.Date, true);
    for (int n = 1; n <= 10; ++n) {
        if (!v.Marks[static_cast<size_t>(n)]) continue;
        // Each checked mark is drawn at the row SSTMarkRow finds, and only when that row exists
        // and is printed.
        const int r = SSTMarkRow(Template, n);
        if (r > 0 && Template.Row(r).Printed()) PrintTextFieldInWidth(Canvas, ToPrinter, kMark, r);
    }
    if (v.PrintLeft) {
        f.InWidth(S("付款人全称"), v.Left.Name);
        f.InWidth(S("付款人账号"), v.Left.Account);
        f.InWidth(S("付款行名称"), v.Left.Bank);
    }
    if (v.PrintRight) {
        f.InWidth(S("收款人全称"), v.Right.Name);
        f.InWidth(S("收款人账号"), v.Right.Account);
        f.InWidth(S("收款行名称"), v.Right.Bank);
    }
    f.Amount(S("大写金额"), v.Amount, true);
    f.Amount(S("小写金额（分位）"), v.Amount, false);
    f.InWidth(S("用途"), v.Usage);
    f.Spaced(S("密码"), v.Password);
    f.InWidth(S("存根附加信息"), v.MoreInfo);
    // The stub date is drawn without the words form, unlike the issue date.
    if (!NormalizedDateText(v.StubDate).isEmpty()) f.Date(S("存根日期"), v.StubDate, false);
    f.InWidth(S("存根收款人"), v.StubPayee);
    f.InWidth(S("存根金额"), v.StubAmount);
    f.InWidth(S("存根用途"), v.StubUsage);
}

// ---- records ------------------------------------------------------------------------------------

// A wire-style transfer (ordinary or entrusted): the places of both sides, the payee's bank number
// in the further information when chosen, usage and information merged into the form's texts.
template <class Values>
PrintedFormRecord WireForm(const Values& v, const QString& templateName, const QString& currencyName,
                           const QDateTime& now, BillRecord r, std::pair<int, int> sides) {
    // r arrives by value with the place fields the caller set; only the common fields are added
    // here.
    r.BillDate = v.Date;
    r.BillName = templateName;
    r.BillNo = v.BillNo;
    r.Amount = v.Amount;
    r.Currency = currencyName;
    r.Usage = v.Usage;
    r.MoreInfo = v.MoreInfo;
    r.Password = v.Password;
    PrintedFormRecord f = FormOf(r, templateName, now);
    PartyValues payee = PartyOf(v.Right);
    // When chosen, MoreInfo is also recorded as the payee's bank number.
    if (v.BankNoToInfo) payee.BankNumber = v.MoreInfo;
    // sides.first keys the payer and sides.second the payee; Dh passes {4, 5} and Wts passes {6,
    // 7}.
    f.Parties = {{sides.first, PartyOf(v.Left)}, {sides.second, payee}};
    f.Usage = v.Usage;
    f.MergeUsageText = true;
    f.MoreInfo = v.MoreInfo;
    f.MergeInfoText = true;
    return f;
}

PrintedFormRecord DhPrintedForm(const DhValues& v, const QString& templateName, const QString& currencyName,
                                const QDateTime& now) {
    BillRecord r = PlaceRecord(v.Left, v.Right);
    r.BillType = v.RemitWay;
    r.Category = S("普通电汇类");
    return WireForm(v, templateName, currencyName, now, r, {4, 5});
}

PrintedFormRecord WtsPrintedForm(const WtsValues& v, const QString& templateName, const QString& currencyName,
                                 const QDateTime& now) {
    BillRecord r = PlaceRecord(v.Left, v.Right);
    r.BillType = WtsBillType(v);
    r.BillTypeTyped = v.Business == S("其他"); // EdtQt is typed text: quoted like every other
    r.Category = S("业务委托书类");
    // "不选" (the page's own word for neither way) tells a record of no way from an older one.
    r.Extra = {v.RemitWay.isEmpty() ? S("不选") : v.RemitWay, v.Urgent};
    return WireForm(v, templateName, currencyName, now, r, {6, 7});
}

PrintedFormRecord SSTPrintedForm(const SSTValues& v, const QString& templateName, const QString& currencyName,
                                 const QDateTime& now) {
    // SST records plain bank names with no place parts, so PlaceRecord is not used.
    BillRecord r;
    r.BillDate = v.Date;
    r.BillName = templateName;
    r.BillType = SSTBusinessType(v);
    r.Category = S("实时通类");
    r.BillNo = v.BillNo;
    r.Amount = v.Amount;
    r.Currency = currencyName;
    r.Usage = v.Usage;
    r.PayerName = v.Left.Name;
    r.PayerAccount = v.Left.Account;
    r.PayerBank = v.Left.Bank;
    r.PayeeName = v.Right.Name;
    r.PayeeAccount = v.Right.Account;
    r.PayeeBank = v.Right.Bank;
    r.MoreInfo = v.MoreInfo;
    r.Password = v.Password;
    // The four stub texts are carried in Extra, in this order.
    r.Extra = {v.StubDate, v.StubPayee, v.StubAmount, v.StubUsage};
    PrintedFormRecord f = FormOf(r, templateName, now);
    PartyValues payee;
    payee.Name = v.Right.Name;
    payee.ShortName = v.StubPayee;
    payee.Account = v.Right.Account;
    payee.Bank = v.Right.Bank;
    // Only the payee is recorded as a party, under key 10, with the stub payee as its short name.
    f.Parties = {{10, payee}};
    return f;
}

// ---- batch rows -----------------------------------------------------------------------------------

namespace qm {

// Eleven fields at positions 0..10, in the order LoadDhTskFields reads them; the payer is not
// stored.
QStringList DhTskFields(const DhValues& v) {
    const PlaceParty& p = v.Right;
    return {p.Name,   p.Account,  p.Province, p.City,     p.District, p.Bank,
            v.Amount, v.Password, v.Usage,    v.MoreInfo, v.RemitWay};
}

void LoadDhTskFields(const QStringList& f, DhValues& v) {
    LoadTskPlacePayee(f, v.Right);
    // The amount is passed through FormatAmountKeepingExtraDecimals on load, whereas the SST
    // reader keeps it as stored.
    v.Amount = FormatAmountKeepingExtraDecimals(TransferFormsAt(f, 6));
    v.Password = TransferFormsAt(f, 7);
    v.Usage = TransferFormsAt(f, 8);
    v.MoreInfo = TransferFormsAt(f, 9);
    v.RemitWay = TransferFormsAt(f, 10).trimmed();
}

// Thirteen fields at positions 0..12; position 11 holds the combined type from WtsBillType.
QStringList WtsTskFields(const WtsValues& v) {
    const PlaceParty& p = v.Right;
    return {p.Name,     p.Account, p.Province, p.City,     p.District,     p.Bank,    v.Amount,
            v.Password, v.Urgent,  v.Usage,    v.MoreInfo, WtsBillType(v), v.RemitWay};
}

void LoadWtsTskFields(const QStringList& f, WtsValues& v) {
    LoadTskPlacePayee(f, v.Right);
    v.Amount = FormatAmountKeepingExtraDecimals(TransferFormsAt(f, 6));
    v.Password = TransferFormsAt(f, 7);
    v.Urgent = TransferFormsAt(f, 8);
    v.Usage = TransferFormsAt(f, 9);
    v.MoreInfo = TransferFormsAt(f, 10);
    QString other;
    SplitWtsBillType(TransferFormsAt(f, 11).trimmed(), v.Business, other);
    // Other is replaced only when the stored type has a dash, so a row without one leaves v.Other
    // as it was.
    if (TransferFormsAt(f, 11).contains(QLatin1Char('-'))) v.Other = other;
    v.RemitWay = TransferFormsAt(f, 12).trimmed();
}

// Ten fields: payee name, account and bank, then amount, usage, password, more info, business type
// and the two stub texts; neither the payer nor the stub amount is stored.
QStringList SSTTskFields(const SSTValues& v) {
    const PlaceParty& p = v.Right;
    return {p.Name,     p.Account,          p.Bank,      v.Amount,   v.Usage, v.Password,
            v.MoreInfo, SSTBusinessType(v), v.StubPayee, v.StubUsage};
}

void LoadSSTTskFields(const QStringList& f, SSTValues& v) {
    PlaceParty& p = v.Right;
    p.Name = TransferFormsAt(f, 0);
    p.Index = FindLineByItem(KhdwList, 0, p.Name);
    p.Account = TransferFormsAt(f, 1);
    p.Bank = TransferFormsAt(f, 2);
    v.Amount = TransferFormsAt(f, 3); // as stored: the amount edit's change handler formats the stub amount
    v.Usage = TransferFormsAt(f, 4);
    v.Password = TransferFormsAt(f, 5);
    v.MoreInfo = TransferFormsAt(f, 6);
    const QString type = TransferFormsAt(f, 7).trimmed();
    // A stored type equal to main caption n checks box n and its twin n + 5 and clears the other
    // eight; for example, 转账支票 checks boxes 2 and 7. An unknown or empty type leaves the marks
    // unchanged.
    for (int n = 1; n <= 5; ++n) {
        if (SSTMarkCaption(n) != type) continue;
        for (int m = 1; m <= 10; ++m) v.Marks[static_cast<size_t>(m)] = m == n || m == n + 5;
        break;
    }
    // A blank stub payee or usage falls back to the payee's name or the usage; a non-blank one is
    // kept untrimmed.
    v.StubPayee = TransferFormsAt(f, 8).trimmed().isEmpty() ? p.Name : TransferFormsAt(f, 8);
    v.StubUsage = TransferFormsAt(f, 9).trimmed().isEmpty() ? v.Usage : TransferFormsAt(f, 9);
}

} // namespace qm
