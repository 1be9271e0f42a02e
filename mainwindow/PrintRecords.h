#pragma once
// Print records and the merging of printed values into the shared tables.
//
// A record file is AppDir + "打印记录/" + template + year + ".txt": GBK, one CR LF line per printed
// form, read back by the data window as comma text. Every field that holds typed text is written
// quoted, so a comma, a blank or a quote in a value never shifts the columns; the fixed captions
// (票据类型 of the tick boxes, 模版类型) and the always-empty fields are bare.
//
// The merges add new counterpart units, purposes and extra-information texts to KhdwList,
// UsageList and MoreInfoList and save the changed file at once (atomically). Lines added here are
// quoted field by field, like the data window writes them, so a name with a blank stays one field.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

// ---- record lines --------------------------------------------------------------------------

// A bill record (cheque, deposit slip, wire, entrustment, real-time transfer): 20 fields.
struct BillRecord {
    QString BillDate;                           // 票据日期
    QString BillName;                           // 票据名称: the template
    QString BillType;                           // 票据类型: "转账支票", the checked box's caption ...
    bool BillTypeTyped = false;                 // the type holds typed text (entrustment "其他-..."): quoted
    QString Category;                           // 模版类型: "支票类", "进账单类" ...
    QString BillNo;                             // 票据号码
    QString Amount;                             // 金额
    QString Currency;                           // 货币名称 (the template's; "人民币" when empty)
    QString Usage;                              // 票据用途
    QString PayerName, PayerAccount, PayerBank; // 付款人名称/账号/银行
    QString PayeeName, PayeeAccount, PayeeBank; // 收款人名称/账号/银行
    QString MoreInfo;                           // 附加信息
    QString Password;                           // 密码
    // What else of the kind reaches the paper, after the common fields (quoted), so that a reprint
    // prints the form the record stands for: the slip's bill kind, count and stub purpose, the
    // entrustment's remittance way and signature, the real-time stub, the cheque's stub and 行号.
    QStringList Extra;
};

struct LetterRecord {
    QString LetterName; // 信函名称: the template
    QString Recipient, RecipientUnit;
    QString Province, City, District, Address;
    QString Postcode;
    QString SenderUnit;
};

struct EmsRecord {
    QDate SendDate;
    QString LetterName, LetterNo;
    QString Recipient, RecipientUnit;
    QString Province, City, District, Address;
    QString Phone, Mobile, Postcode, Handler, Goods, Message;
    QString Length, Width, Height, VolumeWeight;
    QString Count, Weight, Postage, Freight, UrgentFee, InsuranceFee, TotalFee;
    QString Mark1, Mark2, Mark3;
    QString SenderUnit;
};

// The print date and time as the record writes them ("yyyy-MM-dd", "hh:mm:ss").
QString RecordDateText(const QDateTime& now);
QString RecordTimeText(const QDateTime& now);
// Province, city/county, district and bank (or address) joined by "|".
QString JoinAddress(const QString& a, const QString& b, const QString& c, const QString& d);
// The template's currency name, "人民币" when empty.
QString RecordCurrencyName(const QString& templateCurrency);

QString BillRecordLine(const BillRecord& r, const QDateTime& now);
QString LetterRecordLine(const LetterRecord& r, const QDateTime& now);
QString EmsRecordLine(const EmsRecord& r, const QDateTime& now);

// ---- record files --------------------------------------------------------------------------

// AppDir + "打印记录/" + template + year + ".txt"; empty when the name could leave the folder.
QString PrintRecordFileName(const QString& templateName, int year);
// Appends the line and CR LF to the record file of the template and the given day's year
// (created when missing). Nothing for an empty line. A failed write leaves the file as it was and
// gives the reason, naming the file.
bool AppendPrintRecord(const QString& templateName, const QString& line, QString* error = nullptr,
                       const QDate& today = QDate::currentDate());
// Whether the record file can be opened for appending (checked before a job starts).
bool CanAppendPrintRecord(const QString& templateName, QString* error = nullptr,
                          const QDate& today = QDate::currentDate());

// ---- bill number ---------------------------------------------------------------------------

// The next bill number: the trailing digits increased by 1 with their width kept; a text without
// trailing digits (or one too long to count) stays as it is.
QString NextBillNumber(const QString& number);

// ---- merging -------------------------------------------------------------------------------

// What one party of a page holds for the merge.
struct PartyValues {
    QString Name, ShortName, Account, Bank;
    QString BankNumber; // 行号 (wire/entrustment payee with 行号→附加信息)
    QString Postcode, Province, City, District, Address;
    QString Contact, Phone, Mobile;
};

struct MergeResult {
    bool Added = false;    // a new line was appended to KhdwList (Index = its index)
    bool Replaced = false; // line Index was completed (deposit-slip right party)
    int Index = -1;
    QString Line;  // the counterpart line written
    QString Error; // set when the file could not be written (nothing changed then)
    bool Changed() const { return Added || Replaced; }
    bool Failed() const { return !Error.isEmpty(); }
};

// Merge of party code 1..10 (1 cheque payee, 2/3 deposit slip left/right, 4/5 wire remitter/payee,
// 6/7 entrustment left/right, 8 envelope recipient, 9 waybill recipient, 10 real-time payee).
MergeResult MergePrintedParties(int code, const PartyValues& party);
// The counterpart line a code writes for a party (every field quoted).
QString PartyLineForCode(int code, const PartyValues& party);

// Appends the line to KhdwList and the counterpart file, or replaces line Index and saves the
// whole file. Nothing for an empty line. On failure KhdwList is left as it was.
bool SaveKhdwLine(const QString& line, bool append, int index, QString* error = nullptr);

// A new purpose / extra-information text (trimmed text not empty and not yet in the list) is added,
// quoted, to UsageList / MoreInfoList and the list file saved whole. *added tells whether it was new.
bool MergeUsage(const QString& text, bool* added = nullptr, QString* error = nullptr);
bool MergeMoreInfo(const QString& text, bool* added = nullptr, QString* error = nullptr);

namespace qm {
// AppDir + "往来单位数据.txt", "用途数据.txt", "附加信息数据.txt".
QString KhdwFileName();
QString UsageFileName();
QString MoreInfoFileName();
// Appends one CR LF line to a GBK text file (created when missing) and syncs it; a failed write is cut
// back off, so the file holds its old lines or all of them and the new one.
bool AppendGbkLineAtomic(const QString& path, const QString& line, QString* error = nullptr);
// Index of the first line whose comma item equals value exactly; -1 when none.
int FindLineByItem(const QStringList& lines, int item, const QString& value);
} // namespace qm
