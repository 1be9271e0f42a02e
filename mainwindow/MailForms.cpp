/*
 * Draws the envelope and waybill forms onto a canvas, builds the record saved after each print,
 * and turns both value structs into batch rows and back. DrawLetter and DrawEms set the canvas
 * font colour first. Each then holds a scoped Rows object that points the field printers at the
 * given template and draws only the fields whose rows are marked printed. The previous print
 * template is restored when that object goes out of scope. LetterPrintPage and EmsPrintPage only
 * forward their print-page calls to these free functions.
 */
#include "mainwindow/MailForms.h"

#include "mainwindow/BuilderFields.h"
#include "print/PrintEngine.h"
#include "print/ShareU.h"
#include "print/TemplateModel.h"
#include "print/Words.h"

namespace {

using qm::S;

// Draws only the rows marked "打印", with the field printers pointed at the template meanwhile.
class Rows {
public:
    // The template in force is saved before the new one is set so that the destructor can put it
    // back. Copying is deleted so that the restore happens exactly once.
    Rows(qm::Canvas& c, bool toPrinter, const TemplateModel& t) : c_(c), p_(toPrinter), t_(t), old_(PrintTemplate()) {
        SetPrintTemplate(&t);
    }
    ~Rows() { SetPrintTemplate(old_); }
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;

    // Gives the row index, or 0 when the field is absent or not printed. Because 0 also means
    // skip, a FindFieldRow result of 0 or below is treated as absent.
    int On(const QString& name) const {
        const int r = t_.FindFieldRow(name);
        return r > 0 && t_.Row(r).Printed() ? r : 0;
    }
    // Prints the text with PrintTextFieldInWidth, while Spaced uses PrintTextField. The draw
    // functions use Spaced only for the postcode rows.
    void InWidth(const QString& name, const QString& text) {
        if (const int r = On(name)) PrintTextFieldInWidth(c_, p_, text, r);
    }
    void Spaced(const QString& name, const QString& text) {
        if (const int r = On(name)) PrintTextField(c_, p_, text, r);
    }
    qm::Canvas& c_;
    bool p_;

private:
    const TemplateModel& t_;
    const TemplateModel* old_;
};

// An index outside the list gives an empty string, so a short batch row loads its missing columns
// as blanks.
QString MailFormsAt(const QStringList& f, int i) { return i >= 0 && i < f.size() ? f[i] : QString(); }

} // namespace

// Scans the group's boxes in order and returns the caption of the first checked one. For example,
// group 2 scans boxes 3 to 5; if boxes 4 and 5 are checked, it returns box 4's caption. A group
// outside 1..3 gives empty.
QString EmsValues::GroupMark(int group) const {
    if (group < 1 || group > 3) return {};
    for (int k = kEmsGroupFirst[group]; k <= kEmsGroupLast[group]; ++k)
        if (Marks[static_cast<size_t>(k)]) return MarkCaptions[static_cast<size_t>(k)];
    return {};
}

// Always joins with single blanks, even when a part is empty. An empty district therefore leaves
// two blanks between the city and the street.
QString LetterAddressText(const QString& province, const QString& city, const QString& district,
                          const QString& address) {
    return province + QLatin1Char(' ') + city + QLatin1Char(' ') + district + QLatin1Char(' ') + address;
}

// An invalid date gives empty. Format 0 and any unknown format fall back to the short date text.
// Format 3 keeps only the month and day as "MM-dd".
QString EmsDateText(const QDate& date, int format) {
    if (!date.isValid()) return {};
    const QString text = FormatShortDate(date);
    switch (format) {
    case 1: return text;
    case 2: return DateToChineseDigits(text);
    case 3: return date.toString(QStringLiteral("MM-dd"));
    default: return text;
    }
}

void DrawLetter(qm::Canvas& Canvas, bool ToPrinter, const TemplateModel& Template, const LetterValues& v) {
    SetCanvasFontColor(Canvas, ToPrinter);
    // Rows is created after the colour is set, and its lifetime covers every field drawn below.
    Rows f(Canvas, ToPrinter, Template);
    f.Spaced(S("收件单位邮编"), v.RecipientZip);
    f.InWidth(S("收件单位地址"),
              LetterAddressText(v.RecipientProvince, v.RecipientCity, v.RecipientDistrict, v.RecipientAddress));
    f.InWidth(S("收件单位名称"), v.RecipientUnit);
    f.InWidth(S("收件单位部门"), v.Department);
    f.InWidth(S("收件人姓名"), v.Recipient);
    f.InWidth(S("收件人称谓"), v.FormOfAddress);
    f.InWidth(S("收件语"), v.ClosingWord);
    f.InWidth(S("寄件单位名称"), v.SenderUnit);
    f.InWidth(S("寄件人姓名"), v.Sender);
    f.InWidth(S("寄件单位地址"), LetterAddressText(v.SenderProvince, v.SenderCity, v.SenderDistrict, v.SenderAddress));
    f.Spaced(S("寄件单位邮编"), v.SenderZip);
    // Printed whenever the template marks it, whether or not the memo is shown.
    f.InWidth(S("信函留言"), v.Message);
}

void DrawEms(qm::Canvas& Canvas, bool ToPrinter, const TemplateModel& Template, const EmsValues& v) {
    SetCanvasFontColor(Canvas, ToPrinter);
    Rows f(Canvas, ToPrinter, Template);
    // When split, the province, city and district go to their own rows named prefix plus "-省",
    // "-市/县" or "-区", and the prefix row gets the street alone. Otherwise the four parts are run
    // together with no separator into the prefix row.
    auto address = [&](const QString& prefix, const EmsValues::Party& p, bool split) {
        if (split) {
            f.InWidth(prefix + S("-省"), p.Province);
            f.InWidth(prefix + S("-市/县"), p.City);
            f.InWidth(prefix + S("-区"), p.District);
            f.InWidth(prefix, p.Address);
        } else {
            f.InWidth(prefix, p.Province + p.City + p.District + p.Address);
        }
    };
    f.InWidth(S("寄件人姓名"), v.Sender.Name);
    f.InWidth(S("始发地"), v.From);
    address(S("寄件单位地址"), v.Sender, v.SplitSenderAddress);
    f.InWidth(S("寄件单位名称"), v.Sender.Unit);
    f.InWidth(S("寄件单位电话"), v.Sender.Phone);
    f.InWidth(S("寄件人手机"), v.Sender.Mobile);
    f.Spaced(S("寄件单位邮编"), v.Sender.Zip);
    f.InWidth(S("收件人姓名"), v.Recipient.Name);
    f.InWidth(S("目的地"), v.To);
    address(S("收件单位地址"), v.Recipient, v.SplitRecipientAddress);
    f.InWidth(S("收件单位名称"), v.Recipient.Unit);
    f.InWidth(S("收件单位电话"), v.Recipient.Phone);
    f.InWidth(S("收件人手机"), v.Recipient.Mobile);
    f.Spaced(S("收件单位邮编"), v.Recipient.Zip);
    // The date is drawn only when its row is printed and the date is valid. Formats 1 and 2 go out
    // as one text from EmsDateText. Format 3 and every other value go through PrintDateField in
    // parts, with different flags.
    if (const int r = f.On(S("寄件日期")); r && v.Date.isValid()) {
        const QString date = FormatShortDate(v.Date);
        switch (v.DateFormat) {
        case 1:
        case 2: PrintTextFieldInWidth(Canvas, ToPrinter, EmsDateText(v.Date, v.DateFormat), r); break;
        case 3: PrintDateField(Canvas, ToPrinter, date, r, false, true, false, true, true); break;
        default: PrintDateField(Canvas, ToPrinter, date, r, false, false); break;
        }
    }
    f.InWidth(S("寄件人签名"), v.SenderSignature);
    f.InWidth(S("经办人签名"), v.HandlerSignature);
    f.InWidth(S("快递单号码"), v.BillNo);
    f.InWidth(S("物品"), v.Goods);
    f.InWidth(S("留言"), v.Message);
    f.InWidth(S("体积-长"), v.Length);
    f.InWidth(S("体积-宽"), v.Width);
    f.InWidth(S("体积-高"), v.Height);
    f.InWidth(S("体积重量"), v.VolumeWeight);
    f.InWidth(S("数量"), v.Count);
    f.InWidth(S("重量"), v.Weight);
    f.InWidth(S("资费"), v.Postage);
    f.InWidth(S("运费"), v.Freight);
    f.InWidth(S("加急费"), v.UrgentFee);
    f.InWidth(S("保价费"), v.InsuranceFee);
    f.InWidth(S("费用总计"), v.TotalFee);
    // Each checked box prints a check mark (U+221A) in a row named by its group and its position
    // within the group. For example, box 7 lies in group 3, which starts at box 6, so it prints in
    // "第3组标记2".
    for (int g = 1; g <= 3; ++g)
        for (int k = kEmsGroupFirst[g]; k <= kEmsGroupLast[g]; ++k)
            if (v.Marks[static_cast<size_t>(k)])
                f.InWidth(QStringLiteral("第%1组标记%2").arg(g).arg(k - kEmsGroupFirst[g] + 1), QString(QChar(0x221A)));
}

// The record line carries the template name and the recipient's details, stamped with now. One
// party entry is added, taking the recipient unit as its name and the recipient as its contact.
PrintedFormRecord LetterPrintedForm(const LetterValues& v, const QString& templateName, const QDateTime& now) {
    LetterRecord r;
    r.LetterName = templateName;
    r.Recipient = v.Recipient;
    r.RecipientUnit = v.RecipientUnit;
    r.Province = v.RecipientProvince;
    r.City = v.RecipientCity;
    r.District = v.RecipientDistrict;
    r.Address = v.RecipientAddress;
    r.Postcode = v.RecipientZip;
    r.SenderUnit = v.SenderUnit;
    PrintedFormRecord f;
    f.TemplateName = templateName;
    f.RecordLine = LetterRecordLine(r, now);
    PartyValues p;
    p.Name = v.RecipientUnit;
    p.Postcode = v.RecipientZip;
    p.Province = v.RecipientProvince;
    p.City = v.RecipientCity;
    p.District = v.RecipientDistrict;
    p.Address = v.RecipientAddress;
    p.Contact = v.Recipient;
    f.Parties.push_back({8, p});
    return f;
}

// Like the envelope's, but the record also keeps the bill number, the send date, the fees and each
// group's chosen mark caption from GroupMark. The party entry adds the recipient's phone and
// mobile.
PrintedFormRecord EmsPrintedForm(const EmsValues& v, const QString& templateName, const QDateTime& now) {
    EmsRecord r;
    r.SendDate = v.Date;
    r.LetterName = templateName;
    r.LetterNo = v.BillNo;
    r.Recipient = v.Recipient.Name;
    r.RecipientUnit = v.Recipient.Unit;
    r.Province = v.Recipient.Province;
    r.City = v.Recipient.City;
    r.District = v.Recipient.District;
    r.Address = v.Recipient.Address;
    r.Phone = v.Recipient.Phone;
    r.Mobile = v.Recipient.Mobile;
    r.Postcode = v.Recipient.Zip;
    r.Handler = v.HandlerSignature;
    r.Goods = v.Goods;
    r.Message = v.Message;
    r.Length = v.Length;
    r.Width = v.Width;
    r.Height = v.Height;
    r.VolumeWeight = v.VolumeWeight;
    r.Count = v.Count;
    r.Weight = v.Weight;
    r.Postage = v.Postage;
    r.Freight = v.Freight;
    r.UrgentFee = v.UrgentFee;
    r.InsuranceFee = v.InsuranceFee;
    r.TotalFee = v.TotalFee;
    r.Mark1 = v.GroupMark(1);
    r.Mark2 = v.GroupMark(2);
    r.Mark3 = v.GroupMark(3);
    r.SenderUnit = v.Sender.Unit;
    PrintedFormRecord f;
    f.TemplateName = templateName;
    f.RecordLine = EmsRecordLine(r, now);
    PartyValues p;
    p.Name = v.Recipient.Unit;
    p.Postcode = v.Recipient.Zip;
    p.Province = v.Recipient.Province;
    p.City = v.Recipient.City;
    p.District = v.Recipient.District;
    p.Address = v.Recipient.Address;
    p.Contact = v.Recipient.Name;
    p.Phone = v.Recipient.Phone;
    p.Mobile = v.Recipient.Mobile;
    f.Parties.push_back({9, p});
    return f;
}

namespace qm {

// The ten columns must stay in the index order LoadLetterTskFields reads. The sender and the
// message are not part of a row.
QStringList LetterTskFields(const LetterValues& v) {
    return {v.RecipientZip,  v.RecipientProvince, v.RecipientCity, v.RecipientDistrict, v.RecipientAddress,
            v.RecipientUnit, v.Department,        v.Recipient,     v.FormOfAddress,     v.ClosingWord};
}

void LoadLetterTskFields(const QStringList& f, LetterValues& v) {
    v.RecipientZip = MailFormsAt(f, 0);
    v.RecipientProvince = MailFormsAt(f, 1);
    v.RecipientCity = MailFormsAt(f, 2);
    v.RecipientDistrict = MailFormsAt(f, 3);
    v.RecipientAddress = MailFormsAt(f, 4);
    v.RecipientUnit = MailFormsAt(f, 5);
    v.Department = MailFormsAt(f, 6);
    v.Recipient = MailFormsAt(f, 7);
    v.FormOfAddress = MailFormsAt(f, 8);
    v.ClosingWord = MailFormsAt(f, 9);
}

// There are 25 text columns followed by the three group mark captions, 28 in all. The order must
// match the target list in LoadEmsTskFields.
QStringList EmsTskFields(const EmsValues& v) {
    const EmsValues::Party& r = v.Recipient;
    return {r.Name,     v.To,           r.Province,     r.City,        r.District,        r.Address,
            r.Unit,     r.Phone,        r.Mobile,       r.Zip,         v.SenderSignature, v.HandlerSignature,
            v.Goods,    v.Message,      v.Length,       v.Width,       v.Height,          v.VolumeWeight,
            v.Count,    v.Weight,       v.Postage,      v.Freight,     v.UrgentFee,       v.InsuranceFee,
            v.TotalFee, v.GroupMark(1), v.GroupMark(2), v.GroupMark(3)};
}

void LoadEmsTskFields(const QStringList& f, EmsValues& v) {
    EmsValues::Party& r = v.Recipient;
    QString* const targets[] = {
        &r.Name,    &v.To,      &r.Province, &r.City,    &r.District,        &r.Address,
        &r.Unit,    &r.Phone,   &r.Mobile,   &r.Zip,     &v.SenderSignature, &v.HandlerSignature,
        &v.Goods,   &v.Message, &v.Length,   &v.Width,   &v.Height,          &v.VolumeWeight,
        &v.Count,   &v.Weight,  &v.Postage,  &v.Freight, &v.UrgentFee,       &v.InsuranceFee,
        &v.TotalFee};
    // After this loop, i is 25, so the next three columns are read as the mark captions of groups
    // 1 to 3.
    int i = 0;
    for (QString* t : targets) *t = MailFormsAt(f, i++);
    for (int g = 1; g <= 3; ++g) {
        const QString caption = MailFormsAt(f, i++).trimmed();
        for (int k = kEmsGroupFirst[g]; k <= kEmsGroupLast[g]; ++k) {
            const auto s = static_cast<size_t>(k);
            // A box is checked only when the trimmed column is non-empty and equals its caption
            // exactly, including letter case. Every other box in the group is cleared.
            v.Marks[s] = !caption.isEmpty() && v.MarkCaptions[s] == caption;
        }
        // Only the first box with that caption.
        bool seen = false;
        // When several boxes in a group share the caption, this pass keeps only the first. For
        // example, if boxes 1 and 2 of group 1 both match, box 2 is cleared.
        for (int k = kEmsGroupFirst[g]; k <= kEmsGroupLast[g]; ++k) {
            const auto s = static_cast<size_t>(k);
            if (v.Marks[s] && seen) v.Marks[s] = false;
            seen = seen || v.Marks[s];
        }
    }
}

void LetterPrintPage::DrawValues(Canvas& canvas, bool toPrinter, const TemplateModel& m, const LetterValues& v) {
    DrawLetter(canvas, toPrinter, m, v);
}

// The template and the batch flag are not used, and the record is stamped with the current time
// through the default argument.
PrintedFormRecord LetterPrintPage::RecordOf(const LetterValues& v, const QString& name, const TemplateModel&, bool) {
    return LetterPrintedForm(v, name);
}

void LetterPrintPage::RowInto(const QStringList& fields, LetterValues& v) { LoadLetterTskFields(fields, v); }

QStringList LetterPrintPage::RowFields(const LetterValues& v) const { return LetterTskFields(v); }

void EmsPrintPage::DrawValues(Canvas& canvas, bool toPrinter, const TemplateModel& m, const EmsValues& v) {
    DrawEms(canvas, toPrinter, m, v);
}

// As for the envelope, the template and the batch flag are ignored, and the record takes the
// current time.
PrintedFormRecord EmsPrintPage::RecordOf(const EmsValues& v, const QString& name, const TemplateModel&, bool) {
    return EmsPrintedForm(v, name);
}

void EmsPrintPage::RowInto(const QStringList& fields, EmsValues& v) { LoadEmsTskFields(fields, v); }

QStringList EmsPrintPage::RowFields(const EmsValues& v) const { return EmsTskFields(v); }

} // namespace qm
