#pragma once
// Print-record views, summaries and joint queries, batch data generated from records, and the
// record columns a re-print copies into the main window's page. No widgets here.
#include "data/MainPages.h"
#include "print/TemplateFiles.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace qm {

class DataTable;

// Record headers of the data window ("序号" first, never stored).
inline const QString RecordHeaderBill = QStringLiteral(
    "序号,打印日期,打印时间,票据日期,票据名称,票据类型,模版类型,是否作废,票据号码,金额,货币名称,票据用途,"
    "付款人名称,付款人账号,付款人银行,收款人名称,收款人账号,收款人银行,收款人行号,附加信息,密码");
// Each bank form kind adds, after 密码, what else of it reaches the paper (older records end at 密码,
// older slips at 票据张数).
inline const QString RecordHeaderChk = RecordHeaderBill + QStringLiteral(",存根收款人,存根用途,行号");
inline const QString RecordHeaderJzd = RecordHeaderBill + QStringLiteral(",票据种类,票据张数,存根用途");
inline const QString RecordHeaderWts = RecordHeaderBill + QStringLiteral(",汇款方式,加急汇款签字");
inline const QString RecordHeaderSST = RecordHeaderBill + QStringLiteral(",存根日期,存根收款人,存根金额,存根用途");
inline const QString RecordHeaderLetter =
    QStringLiteral("序号,打印日期,打印时间,是否作废,信函名称,收件人,收件单位,收件地址,邮编,寄件单位,备注");
inline const QString RecordHeaderEms = QStringLiteral(
    "序号,打印日期,打印时间,寄件日期,信函名称,信函号码,是否作废,收件人,收件单位,收件地址,联系电话,收件人手机,邮编,"
    "经办人,物品,留言,体积,数量,重量,资费,运费,加急费,保价费,费用总计,业务标记1,业务标记2,业务标记3,寄件单位,备注");

// The record header of a template type (cheques, deposit slips, entrustment, real-time form, envelope
// and waybill have their own; every other type, and a number that is none, a bank form's).
QString RecordHeaderForType(TemplateType type);
int HeaderColumnCount(const QString& header);

// AppDir + "打印记录/" + template + year + ".txt"; empty when the name could leave the folder.
QString RecordFilePath(const QString& templateName, int year);
// AppDir + "批打数据/" + template + ".tsk"; empty when the name could leave the folder.
QString TskFilePath(const QString& templateName);
// The template a record file belongs to: its file name without extension and the four year digits.
QString TemplateOfRecordFile(const QString& path);

// Template groups the record views list: the bank forms, or envelopes and waybills.
enum class NoteGroup { BankForms, MailForms };
// The template names of the group's categories, from section "模版列表" of Tessarin.ini.
QStringList ReadNoteList(NoteGroup group);

// ComboLog: every line of this year's record file of each template, in order; missing files skipped.
QStringList GatherRecordLines(const QStringList& templates, int year);
// "1"/"0" per mark.
QString ChecksText(const QList<bool>& checks);

// The joint query over gathered record lines (without "序号").
struct JointQuery {
    QString DateField = QStringLiteral("打印日期"); // "打印日期" or "票据日期"
    QDate Start, End;
    QString Field1, Text1; // condition 1: header name and text (empty text: every line)
    QString Field2, Text2;
    bool IncludeVoided = false;
};
QStringList JointQueryLines(const QStringList& lines, const QString& header, const JointQuery& q);
// A date text of the records ("yyyy-mm-dd", leading zeros optional); invalid when it is none.
QDate RecordDate(const QString& text);

// Batch rows from bank-form records (grid rows Start..End; voided records skipped):
// transfer-cheque records -> deposit-slip rows (the cheque's payee as the slip's party, "转账支票",
// "1", purpose, extra information, password), and deposit-slip records -> cheque rows (bill date,
// payee, account, bank, amount, purpose, password, extra information, and the slip's bill number
// after the cheque columns).
QList<QStringList> JzdTskRowsFromChkRecords(const DataTable& records, int start, int end);
QList<QStringList> ChkTskRowsFromJzdRecords(const DataTable& records, int start, int end);
// Writes generated rows to a batch file, after its old lines when Append. False with the reason.
bool WriteGeneratedTsk(const QString& path, const QList<QStringList>& rows, bool append, QString* error = nullptr);

// What a re-print copies into one page of the main window, in order.
struct ReprintField {
    enum Kind {
        Text,         // the control's text
        SelectItem,   // the combo's item equal to the value selected, its change handler run
        TextExit,     // the text, then the control's exit handler run
        CheckCaption, // the box of Control + From..To whose caption equals the value checked
        ChooseRadio   // the radio button of the group box Control whose caption equals the value
                      // checked, then the page follows the kind it sets
    };
    Kind How = Text;
    QString Control;
    QString Value;
    int From = 0, To = 0;
};
struct ReprintRequest {
    MainPageIndex Page = kPageCount; // the page it goes to
    QList<ReprintField> Fields;
    QString Value(const QString& control) const; // the value given to a control ("" when none)
};
struct ReprintBuilder;

// What a page's print records are to the data window: their columns, the columns of the joint
// view over its group (the bank forms' summary joins the deposit slip's records by the common
// columns), the templates its record views list, and what a reprint copies into the page.
struct PageRecords {
    const QString* Header;
    const QString* SummaryHeader;
    NoteGroup Notes;
    void (*Reprint)(ReprintBuilder&);
};
extern const PageRecords ChequeRecords, DepositSlipRecords, WireRecords, EntrustmentRecords, LetterRecords,
    WaybillRecords, RealTimeRecords;

// The fields of grid row Row of a record view, for Page whose records they are.
ReprintRequest ReprintForm(const PageRecords& records, MainPageIndex page, const DataTable& table, int row);

} // namespace qm
