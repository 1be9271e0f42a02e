/*
 * Holds the widget-free record logic: it maps template kinds to record headers and builds record
 * and batch file paths. It also reads a form group's template names from the main settings,
 * gathers and filters record lines for the joint query, turns record rows into batch rows, and
 * turns one record row into a reprint request. Record files are a template name plus a four-digit
 * year under "打印记录", and batch files are a template name plus ".tsk" under "批打数据". Each
 * PageRecords ties a page's record header, summary header, note group and reprint function
 * together. ReprintForm runs that function through a ReprintBuilder, which appends one
 * ReprintField per control in call order.
 */
#include "data/RecordViews.h"

#include "data/DataTableModel.h"
#include "data/TextTable.h"
#include "platform/CommaText.h"
#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "platform/TableFile.h"
#include "print/ShareU.h"
#include "print/TemplateFiles.h"
#include "print/TemplateList.h"

#include <QFileInfo>
#include <QHash>

namespace qm {

// Both cheque kinds share one header and both slip kinds another. The kinds with no header case
// here fall through to the bill header.
QString RecordHeaderForType(TemplateType type) {
    switch (type) {
    case TemplateType::TransferCheque:
    case TemplateType::CashCheque: return RecordHeaderChk;
    case TemplateType::PaymentSlip:
    case TemplateType::ReceiptSlip: return RecordHeaderJzd;
    case TemplateType::Entrustment: return RecordHeaderWts;
    case TemplateType::RealTime: return RecordHeaderSST;
    case TemplateType::Envelope: return RecordHeaderLetter;
    case TemplateType::Waybill: return RecordHeaderEms;
    case TemplateType::Missing:
    case TemplateType::TransferEndorsement:
    case TemplateType::CashEndorsement:
    case TemplateType::Wire: break;
    }
    return RecordHeaderBill;
}

// The number of comma-text fields in the header, e.g. "A,B,C" gives 3.
int HeaderColumnCount(const QString& header) { return static_cast<int>(CommaTextSplit(header).size()); }

QString RecordFilePath(const QString& templateName, int year) {
    // An empty or rejected template name gives an empty path, which every caller here treats as
    // "no such file".
    if (templateName.isEmpty() || !IsSafeFileStem(templateName)) return {};
    // Four-digit year, as the record writer has always named the files.
    return AppDir() + QStringLiteral("打印记录/") + templateName +
           QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0')) + QStringLiteral(".txt");
}

QString TskFilePath(const QString& templateName) {
    if (templateName.isEmpty() || !IsSafeFileStem(templateName)) return {};
    return AppDir() + QStringLiteral("批打数据/") + templateName + QStringLiteral(".tsk");
}

// Drops the last four characters of the base name, the year. A base name shorter than four
// characters gives an empty name.
QString TemplateOfRecordFile(const QString& path) {
    const QString base = QFileInfo(path).completeBaseName();
    return base.left(std::max<qsizetype>(0, base.size() - 4));
}

QStringList ReadNoteList(NoteGroup group) {
    const QStringList categories =
        group == NoteGroup::MailForms
            ? QStringList{QStringLiteral("信封类"), QStringLiteral("快递单类")}
            : QStringList{QStringLiteral("支票类"), QStringLiteral("进账单类"), QStringLiteral("普通电汇类"),
                          QStringLiteral("业务委托书类"), QStringLiteral("实时通类")};
    // Mail forms list the envelope and waybill categories; bank forms list the cheque, slip, wire,
    // entrustment and real-time categories, in that order.
    const IniFile ini(MainSettingsPath());
    // The section once, as a table (first key of a name wins), not one profile read per name.
    QHash<QString, QString> values;
    for (const QString& line : ini.ReadSectionValues(TemplateListSection)) {
        // A line with no "=" has eq of -1 and is skipped below, as is a line whose key is empty
        // (eq of 0). Keys are case-folded so lookups ignore case.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = line.left(eq).toCaseFolded();
        if (eq > 0 && !values.contains(key)) values.insert(key, line.mid(eq + 1));
    }
    QStringList names;
    for (const QString& cat : categories) {
        bool ok = false;
        // The count key is the category plus "总数", clamped to 0..10000. An unparsable count leaves
        // ok false, so the category adds no names.
        const int n =
            std::clamp(values.value((cat + QStringLiteral("总数")).toCaseFolded()).trimmed().toInt(&ok), 0, 10000);
        // Names are read for keys category+1 through category+n. A missing key adds an empty name
        // to the list.
        for (int i = 1; ok && i <= n; ++i) names.append(values.value((cat + QString::number(i)).toCaseFolded()));
    }
    return names;
}

// Lines are appended in template order. Missing or unreadable files are skipped, and no templates
// give an empty list.
QStringList GatherRecordLines(const QStringList& templates, int year) {
    QStringList all;
    for (const QString& t : templates) {
        const QString path = RecordFilePath(t, year);
        if (path.isEmpty() || !QFileInfo::exists(path)) continue;
        QStringList lines;
        if (ReadTextTableLines(path, lines)) all += lines;
    }
    return all;
}

QString ChecksText(const QList<bool>& checks) {
    QString s;
    // One character per entry, e.g. {true, false, true} gives "101".
    for (bool b : checks) s += b ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

QDate RecordDate(const QString& text) {
    // Only "year-month-day" with three integer parts is accepted, e.g. "2024-03-05". A date that
    // does not exist, such as "2024-02-30", gives an invalid QDate.
    const QStringList parts = text.trimmed().split(QLatin1Char('-'));
    if (parts.size() != 3) return {};
    bool ok1 = false, ok2 = false, ok3 = false;
    const int y = parts[0].toInt(&ok1), m = parts[1].toInt(&ok2), d = parts[2].toInt(&ok3);
    if (!ok1 || !ok2 || !ok3) return {};
    return QDate(y, m, d);
}

namespace {
bool ConditionPasses(const QStringList& fields, const QStringList& head, const QString& field, const QString& text) {
    // Empty condition text always passes.
    if (text.isEmpty()) return true;
    const int col = static_cast<int>(head.indexOf(field));
    // Header column i holds record field i-1, so a field that is missing from the header (-1) or
    // that is its first column cannot be tested and fails.
    if (col < 1) return false;
    const QString value = fields.value(col - 1);
    if (field == QStringLiteral("金额")) {
        double a = 0, b = 0;
        // The amount column is compared as parsed numbers, and both sides must parse. Every other
        // field passes when its value contains the text.
        return AmountValue(value, a) && AmountValue(text, b) && a == b;
    }
    return value.contains(text);
}
} // namespace

QStringList JointQueryLines(const QStringList& lines, const QString& header, const JointQuery& q) {
    const QStringList head = CommaTextSplit(header);
    const int dateCol = static_cast<int>(head.indexOf(q.DateField));
    const int voidCol = static_cast<int>(head.indexOf(QStringLiteral("是否作废")));
    QStringList out;
    for (const QString& line : lines) {
        const QStringList f = CommaTextSplit(line);
        // When the date field is missing from the header or is its first column, no line can be
        // dated and the result is empty.
        if (dateCol < 1) break;
        const QDate d = RecordDate(f.value(dateCol - 1));
        // Undated lines are dropped, and the range is inclusive at both ends.
        if (!d.isValid() || d < q.Start || d > q.End) continue;
        if (!ConditionPasses(f, head, q.Field1, q.Text1)) continue;
        if (!ConditionPasses(f, head, q.Field2, q.Text2)) continue;
        // A line counts as voided when its "是否作废" field is not blank. Such lines are kept only
        // when IncludeVoided is set or the header has no such column.
        if (!q.IncludeVoided && voidCol >= 1 && !f.value(voidCol - 1).trimmed().isEmpty()) continue;
        out.append(line);
    }
    return out;
}

namespace {
bool Voided(const DataTable& t, int row) {
    const int c = t.VoidColumn();
    // A negative VoidColumn means the table has no void column, so no row counts as voided.
    return c >= 0 && !t.Cell(row, c).trimmed().isEmpty();
}
} // namespace

QList<QStringList> JzdTskRowsFromChkRecords(const DataTable& t, int start, int end) {
    QList<QStringList> rows;
    // Rows are numbered from 1. The range is clamped to 1..LastRow, so start greater than end
    // gives no rows.
    for (int r = std::max(start, 1); r <= end && r <= t.LastRow(); ++r) {
        if (Voided(t, r)) continue;
        // Each batch row has nine fields: the record's cells 15..17, the amount in cell 9, the
        // fixed texts "转账支票" and "1", then cells 11, 19 and 20.
        rows.append({t.Cell(r, 15), t.Cell(r, 16), t.Cell(r, 17), t.Cell(r, 9), QStringLiteral("转账支票"),
                     QStringLiteral("1"), t.Cell(r, 11), t.Cell(r, 19), t.Cell(r, 20)});
    }
    return rows;
}

QList<QStringList> ChkTskRowsFromJzdRecords(const DataTable& t, int start, int end) {
    QList<QStringList> rows;
    for (int r = std::max(start, 1); r <= end && r <= t.LastRow(); ++r) {
        if (Voided(t, r)) continue;
        // Nine fields: cell 3, cells 15..17, the amount in cell 9, then cells 11, 20, 19 and 8, in
        // that order.
        rows.append({t.Cell(r, 3), t.Cell(r, 15), t.Cell(r, 16), t.Cell(r, 17), t.Cell(r, 9), t.Cell(r, 11),
                     t.Cell(r, 20), t.Cell(r, 19), t.Cell(r, 8)});
    }
    return rows;
}

bool WriteGeneratedTsk(const QString& path, const QList<QStringList>& rows, bool append, QString* error) {
    // Batch files hold payment passwords: never in another user's folder.
    if (!qm::EnsurePrivateDir(QFileInfo(path).absolutePath(), error)) return false;
    QStringList lines;
    // When appending, the existing lines come first. A missing file starts empty, but a read
    // failure stops before anything is written.
    if (append && QFileInfo::exists(path) && !ReadTextTableLines(path, lines, error)) return false;
    // New rows are written after any existing ones, in the order given.
    for (const QStringList& r : rows) lines.append(TextTableLine(r));
    if (!append) ForgetTable(path); // the user chose to replace what the file holds
    return WriteTextTableLines(path, lines, error);
}

QString ReprintRequest::Value(const QString& control) const {
    // The first field for the control wins, e.g. the cheque's first "CmbChkCprzh" entry, the
    // SelectItem one.
    for (const ReprintField& f : Fields)
        if (f.Control == control) return f.Value;
    return {};
}

namespace {
// Item I of a recorded place ("province|city|district|bank"); a field without "|" was recorded
// without a place and is the last item alone.
QString AddressPart(const QString& v, int i, int last) {
    // "A|B|C|D" with i of 2 gives "C". A value without "|" fills only the last control, e.g. with
    // last of 3 it goes to i=3 and the others get empty text.
    if (!v.contains(QLatin1Char('|'))) return i == last ? v : QString();
    return GetDelimitedField(v, i, QLatin1Char('|'));
}
} // namespace

// One record row turned into the values of a page's controls.
struct ReprintBuilder {
    const DataTable& t;
    int row;
    ReprintRequest& form;

    // Trimmed. The reprint functions read t.Cell directly wherever the untrimmed text must be
    // kept.
    QString cell(int c) const { return t.Cell(row, c).trimmed(); }
    void add(const QString& control, const QString& value, ReprintField::Kind how = ReprintField::Text) {
        ReprintField f;
        f.How = how;
        f.Control = control;
        f.Value = value;
        form.Fields.append(f);
    }
    // Checks the one of the boxes Prefix From..To whose caption is Caption.
    void check(const QString& prefix, const QString& caption, int from, int to) {
        ReprintField f;
        f.How = ReprintField::CheckCaption;
        f.Control = prefix;
        f.Value = caption;
        f.From = from;
        f.To = to;
        form.Fields.append(f);
    }
    // A recorded place over its controls, the last one taking a field recorded without a place.
    void split(int c, const QStringList& controls) {
        const QString v = cell(c);
        // Each control gets its part of the place, in order; the last control is index size-1.
        for (int i = 0; i < controls.size(); ++i) add(controls[i], AddressPart(v, i, int(controls.size()) - 1));
    }
    // Every page's amount comes from cell 9, passed through FormatAmountText.
    void amount(const QString& control) { add(control, FormatAmountText(cell(9))); }
    // The kind of form the record printed (票据类型) chosen in the page's radio group.
    void kind(const QString& group) { add(group, cell(5), ReprintField::ChooseRadio); }
    // The form carries the date it was recorded with (票据日期), checked as a typed date is.
    void date(const QString& control) { add(control, cell(3), ReprintField::TextExit); }
    // Whether the record holds its kind's fields From..To (written since they are kept).
    bool extras(int from, int to) const {
        // Any non-empty cell in from..to counts, untrimmed, so a cell holding only spaces also
        // counts.
        for (int c = from; c <= to; ++c)
            if (!t.Cell(row, c).isEmpty()) return true;
        return false;
    }
};

namespace {

void ReprintCheque(ReprintBuilder& b) {
    b.kind(QStringLiteral("RgChkType"));
    b.date(QStringLiteral("EdtchkDate"));
    // The payer's account is first offered as an item to select. The plain texts that follow fill
    // the same combos in case it is not an item.
    b.add(QStringLiteral("CmbChkCprzh"), b.cell(13), ReprintField::SelectItem);
    // A payer typed, not picked: its texts as recorded (a pick gives the same texts).
    b.add(QStringLiteral("CmbChkCprmc"), b.cell(12));
    b.add(QStringLiteral("CmbChkCprzh"), b.cell(13));
    b.add(QStringLiteral("CmbChkCprFkhmc"), b.cell(14));
    b.add(QStringLiteral("CmbChkSkr"), b.cell(15), ReprintField::TextExit);
    b.amount(QStringLiteral("EdtChkXxJe"));
    b.add(QStringLiteral("CmbChkUsage"), b.cell(11));
    b.add(QStringLiteral("EdtChkPassWord"), b.cell(20));
    b.add(QStringLiteral("CmbChkInfo"), b.cell(19));
    // After the payee and payer, whose picks set the stub payee and 行号 from their units.
    if (b.extras(21, 23)) {
        b.add(QStringLiteral("LblChkCgSkr"), b.cell(21));
        b.add(QStringLiteral("LblChkUsage"), b.cell(22));
        b.add(QStringLiteral("EdtChkBankId"), b.cell(23));
    }
}

void ReprintDepositSlip(ReprintBuilder& b) {
    // The record holds the left party (出票人) in 12..14 and the right party in 15..17 for both
    // slip types, so both go back where they came from.
    auto raw = [&](int c) { return b.t.Cell(b.row, c); };
    // The page's radio group is set from the recorded kind in cell 5 before the other fields.
    b.kind(QStringLiteral("RgJzdType"));
    // The bill kind and count (records from before they were kept hold neither: the page's stay).
    if (b.extras(21, 23)) {
        b.add(QStringLiteral("CmbJzdType"), raw(21));
        b.add(QStringLiteral("EdtJzdNum"), raw(22));
        b.add(QStringLiteral("LblJzdUsage"), raw(23));
    }
    // The date follows the optional bill kind and count fields.
    b.date(QStringLiteral("EdtJzdDate"));
    b.add(QStringLiteral("CmbJzdChprQC"), raw(12));
    b.add(QStringLiteral("CmbJzdChprZh"), raw(13));
    b.add(QStringLiteral("CmbJzdChprYh"), raw(14));
    b.add(QStringLiteral("CmbJzdCprQC"), raw(15));
    b.add(QStringLiteral("CmbJzdCprZh"), raw(16));
    b.add(QStringLiteral("CmbJzdCprYh"), raw(17));
    b.add(QStringLiteral("EdtJzdXxJe"), FormatAmountText(raw(9)));
    b.add(QStringLiteral("CmbJzdUsage"), raw(11));
    b.add(QStringLiteral("CmbJzdInfo"), raw(19));
    b.add(QStringLiteral("EdtJzdPwd"), raw(20));
}

void ReprintWire(ReprintBuilder& b) {
    b.check(QStringLiteral("ChbDH"), b.cell(5), 1, 2); // 普通 or 加急
    b.date(QStringLiteral("EdtDhDate"));
    b.add(QStringLiteral("CmbDhHkrQc"), b.cell(12));
    b.add(QStringLiteral("CmbDhHkrZh"), b.cell(13));
    b.split(14, {QStringLiteral("EdtPtDhHkrSs"), QStringLiteral("EdtPtDhHkrDs"), QStringLiteral("EdtPtDhHkrQx"),
                 QStringLiteral("CmbDhHkrYh")});
    b.add(QStringLiteral("CmbDhSkrQc"), b.cell(15));
    b.add(QStringLiteral("CmbDhSkrZh"), b.cell(16));
    b.split(17, {QStringLiteral("EdtPtDhSkrSs"), QStringLiteral("EdtPtDhSkrDs"), QStringLiteral("EdtPtDhSkrQx"),
                 QStringLiteral("CmbDhSkrYh")});
    b.amount(QStringLiteral("EdtDhXxJe"));
    b.add(QStringLiteral("CmbDhUsage"), b.cell(11));
    b.add(QStringLiteral("CmbDhInfo"), b.cell(19));
    b.add(QStringLiteral("EdtDhPassWord"), b.cell(20));
}

void ReprintEntrustment(ReprintBuilder& b) {
    // The bill type is recorded as the box's caption, or "caption-text" for the last box.
    const QString type = b.cell(5);
    const qsizetype dash = type.indexOf(QLatin1Char('-'));
    b.check(QStringLiteral("ChbWTS"), dash < 0 ? type : type.left(dash), 1, 5);
    if (dash >= 0) b.add(QStringLiteral("EdtQt"), type.mid(dash + 1));
    b.date(QStringLiteral("EdtWtsDate"));
    b.add(QStringLiteral("CmbWtsLeftQc"), b.cell(12));
    b.add(QStringLiteral("CmbWtsLeftZh"), b.cell(13));
    b.split(14, {QStringLiteral("EdtWtsLeftSs"), QStringLiteral("EdtWtsLeftDs"), QStringLiteral("EdtWtsLeftQx"),
                 QStringLiteral("CmbWtsLeftYh")});
    b.add(QStringLiteral("CmbWtsRightQc"), b.cell(15));
    b.add(QStringLiteral("CmbWtsRightZh"), b.cell(16));
    b.split(17, {QStringLiteral("EdtWtsRightSs"), QStringLiteral("EdtWtsRightDs"), QStringLiteral("EdtWtsRightQx"),
                 QStringLiteral("CmbWtsRightYh")});
    b.amount(QStringLiteral("EdtWtsJeXx"));
    b.add(QStringLiteral("CmbWtsUsage"), b.cell(11));
    b.add(QStringLiteral("EdtWtsPassWord"), b.cell(20));
    b.add(QStringLiteral("CmbWtsInfo"), b.cell(19));
    if (b.extras(21, 22)) {
        // "不选": neither way was checked.
        b.check(QStringLiteral("ChbWTSDH"), b.cell(21), 1, 2);
        b.add(QStringLiteral("EdtWtsJjhkqz"), b.t.Cell(b.row, 22));
    }
}

void ReprintLetter(ReprintBuilder& b) {
    b.add(QStringLiteral("CmbLetterSxrXm"), b.cell(5));
    b.add(QStringLiteral("CmbLetterSxrDw"), b.cell(6));
    b.split(7, {QStringLiteral("EdtLetterSxrSs"), QStringLiteral("EdtLetterSxrDs"), QStringLiteral("EdtLetterSxrQx"),
                QStringLiteral("EdtLetterSxrAdd")});
    b.add(QStringLiteral("EdtLetterSxrZip"), b.cell(8));
    b.add(QStringLiteral("CmbLetterJxrDw"), b.cell(9), ReprintField::SelectItem);
    b.add(QStringLiteral("MmLetterLy"), b.cell(10));
}

void ReprintWaybill(ReprintBuilder& b) {
    b.add(QStringLiteral("DTPickerEms"), b.cell(3)); // 寄件日期
    b.add(QStringLiteral("CmbEmsSjrXm"), b.cell(7));
    const QString address = b.cell(9);
    // The place in cell 9 fills province, city, district and address. The district (part 2) also
    // fills EdtEmsTo.
    auto part = [&](int i) { return AddressPart(address, i, 3); };
    b.add(QStringLiteral("EdtEmsSjDwSs"), part(0));
    b.add(QStringLiteral("EdtEmsSjDwDs"), part(1));
    b.add(QStringLiteral("EdtEmsSjDwQx"), part(2));
    b.add(QStringLiteral("EdtEmsTo"), part(2));
    b.add(QStringLiteral("EdtEmsSjDwAddress"), part(3));
    b.add(QStringLiteral("CmbEmsSjDwMc"), b.cell(8));
    b.add(QStringLiteral("EdtEmsSjDwTel"), b.cell(10));
    b.add(QStringLiteral("EdtEmsSjrMobile"), b.cell(11));
    b.add(QStringLiteral("EdtEmsSjDwZip"), b.cell(12));
    // Field 13 is recorded from the handler's signature (经办人).
    b.add(QStringLiteral("EdtEmsJbrQm"), b.cell(13));
    b.add(QStringLiteral("CmbEmsWP"), b.cell(14));
    b.add(QStringLiteral("CmbEmsLY"), b.cell(15));
    // "L X W X H = volume weight", only the parts typed: the sizes up to the last one typed, "="
    // and the weight when there is one.
    const QString volume = b.cell(16);
    const qsizetype eq = volume.indexOf(QLatin1Char('='));
    // E.g. "30X20X10=1.2" gives 30, 20, 10 and weight "1.2"; "30X20" gives 30, 20, an empty height
    // and no weight.
    const QString sizes = eq < 0 ? volume : volume.left(eq);
    b.add(QStringLiteral("EdtEmsLength"), GetDelimitedField(sizes, 0, QLatin1Char('X')));
    b.add(QStringLiteral("EdtEmsWidth"), GetDelimitedField(sizes, 1, QLatin1Char('X')));
    b.add(QStringLiteral("EdtEmsHeight"), GetDelimitedField(sizes, 2, QLatin1Char('X')));
    b.add(QStringLiteral("EdtEmsTjGk"), eq < 0 ? QString() : volume.mid(eq + 1));
    const char* const fees[] = {"EdtEmsCount", "EdtEmsWeigth", "EdtEmsZf",     "EdtEmsYf",
                                "EdtEmsJjf",   "EdtEmsBjf",    "EdtEmsTotalFY"};
    // The seven fee controls take cells 17..23 in array order.
    for (int i = 0; i < 7; ++i) b.add(QString::fromLatin1(fees[i]), b.cell(17 + i));
    // Three separate box groups of ChbEms, boxes 1..2, 3..5 and 6..9, are checked from cells 24,
    // 25 and 26.
    b.check(QStringLiteral("ChbEms"), b.cell(24), 1, 2);
    b.check(QStringLiteral("ChbEms"), b.cell(25), 3, 5);
    b.check(QStringLiteral("ChbEms"), b.cell(26), 6, 9);
    b.add(QStringLiteral("CmbEmsJjDwMc"), b.cell(27), ReprintField::SelectItem);
}

void ReprintRealTime(ReprintBuilder& b) {
    b.check(QStringLiteral("ChbSST"), b.cell(5), 1, 5);
    b.add(QStringLiteral("CmbSSTFKRQC"), b.cell(12));
    b.add(QStringLiteral("CmbSSTFKRZH"), b.cell(13));
    b.add(QStringLiteral("CmbSSTFKHMC"), b.cell(14));
    b.add(QStringLiteral("CmbSSTRightQC"), b.cell(15));
    b.add(QStringLiteral("CmbSSTRightZH"), b.cell(16));
    b.add(QStringLiteral("CmbSSTRightYH"), b.cell(17));
    b.amount(QStringLiteral("EdtSSTJEXx"));
    b.add(QStringLiteral("CmbSSTUsage"), b.cell(11));
    b.add(QStringLiteral("EdtSSTPassword"), b.cell(20));
    b.add(QStringLiteral("CmbSSTMoreInfo"), b.cell(19));
    b.date(QStringLiteral("EdtSSTDate"));
    // The stub as it was printed, after the main part it follows; an older record (no stub kept)
    // gives the stub the main part's values.
    if (b.extras(21, 24)) {
        b.add(QStringLiteral("LeSSTCgSKR"), b.cell(22));
        // The amount is copied untrimmed.
        b.add(QStringLiteral("LeSSTCgJE"), b.t.Cell(b.row, 23));
        b.add(QStringLiteral("LeSSTCgUsage"), b.cell(24));
        b.add(QStringLiteral("EdtSSTCgDate"), b.cell(21), ReprintField::TextExit);
    } else {
        b.add(QStringLiteral("LeSSTCgSKR"), b.cell(15));
        b.add(QStringLiteral("LeSSTCgUsage"), b.cell(11));
        b.date(QStringLiteral("EdtSSTCgDate"));
    }
}

} // namespace

// One entry per page: the record header, the summary header, the note group and the reprint
// function. The bank pages all summarize with the bill header, and the two mail pages summarize
// with their own.
const PageRecords ChequeRecords{&RecordHeaderChk, &RecordHeaderBill, NoteGroup::BankForms, ReprintCheque};
const PageRecords DepositSlipRecords{&RecordHeaderJzd, &RecordHeaderBill, NoteGroup::BankForms, ReprintDepositSlip};
const PageRecords WireRecords{&RecordHeaderBill, &RecordHeaderBill, NoteGroup::BankForms, ReprintWire};
const PageRecords EntrustmentRecords{&RecordHeaderWts, &RecordHeaderBill, NoteGroup::BankForms, ReprintEntrustment};
const PageRecords LetterRecords{&RecordHeaderLetter, &RecordHeaderLetter, NoteGroup::MailForms, ReprintLetter};
const PageRecords WaybillRecords{&RecordHeaderEms, &RecordHeaderEms, NoteGroup::MailForms, ReprintWaybill};
const PageRecords RealTimeRecords{&RecordHeaderSST, &RecordHeaderBill, NoteGroup::BankForms, ReprintRealTime};

ReprintRequest ReprintForm(const PageRecords& records, MainPageIndex page, const DataTable& t, int row) {
    ReprintRequest form;
    form.Page = page;
    ReprintBuilder b{t, row, form};
    // A PageRecords without a reprint function gives a request with only its page set.
    if (records.Reprint) records.Reprint(b);
    return form;
}

} // namespace qm
