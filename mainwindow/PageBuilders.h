#pragma once
// The page builders of the cheque, deposit-slip and endorsement pages: each draws one form's
// values through the field printers at the rows of the current template, on the printer
// (ToPrinter true) or on the preview (false). The values come as plain structs, filled by the main
// window from its controls, so that the builders, the print dispatch and the preview share them.
// Also the cheque/deposit-slip linkage as functions on those structs.
#include "print/TemplateFiles.h"

#include <QString>
#include <QStringList>

class TemplateModel;
namespace qm {
class Canvas;
}

// The cheque page (支票类).
struct ChkValues {
    QString Date;         // EdtchkDate
    QString Payee;        // CmbChkSkr
    int PayeeIndex = -1;  // CmbChkSkr's item index (= KhdwList line), -1 when typed
    QString Amount;       // EdtChkXxJe
    QString Usage;        // CmbChkUsage
    QString MoreInfo;     // CmbChkInfo
    QString Password;     // EdtChkPassWord
    QString PayerName;    // CmbChkCprmc (own unit)
    int PayerIndex = -1;  // its item index
    QString PayerAccount; // CmbChkCprzh
    QString PayerBank;    // CmbChkCprFkhmc
    QString BankId;       // EdtChkBankId
    QString BillNo;       // edtChkNo
    qm::TemplateType ChkType = qm::TemplateType::TransferCheque; // RgChkType
    bool PrintStub = false;                                      // ChbChkCgPrn
    bool PrintYear = true;                                       // ChbPrnYear
    bool PrintMonth = true;                                      // ChbPrnMonth
    bool PrintDay = true;                                        // ChbPrnDate
    bool PrintFigures = true;                                    // ChbJEXX
    bool PrintWords = true;                                      // ChbJEDX
    QString StubPayee;                                           // hint of LblChkCgSkr
    QString StubUsage;                                           // hint of LblChkUsage
    // Payee account and bank: in a batch run the row's columns, else those of the chosen unit
    // (CmbZzbsSkzh / CmbZzbsSkyh follow it).
    QString PayeeAccount;
    QString PayeeBank;
};

// The deposit-slip page (进账单类).
struct JzdValues {
    QString Date;                            // EdtJzdDate
    QString LeftName, LeftAccount, LeftBank; // CmbJzdChprQC / Zh / Yh (出票人)
    int LeftIndex = -1;
    QString RightName, RightAccount, RightBank; // CmbJzdCprQC / Zh / Yh (收票人)
    int RightIndex = -1;
    int RightAccountIndex = -1;                               // CmbJzdCprZh's item index
    QString Amount;                                           // EdtJzdXxJe
    QString BillKind;                                         // CmbJzdType
    QString BillCount;                                        // EdtJzdNum
    QString BillNo;                                           // edtJZDNo
    QString Usage;                                            // CmbJzdUsage
    QString MoreInfo;                                         // CmbJzdInfo
    QString Password;                                         // EdtJzdPwd
    QString StubUsage;                                        // hint of LblJzdUsage
    qm::TemplateType JzdType = qm::TemplateType::PaymentSlip; // RgJzdType
    bool PrintStub = false;                                   // ChbJzdPrnCg
    bool DateInWords = false;                                 // ChbJzdZLDateDx
    bool StubDateInWords = false;                             // ChbJzdCgDateDx
    bool PrintLeft = true;                                    // lbJZDLeft not red
    bool PrintRight = true;                                   // lbJZDRight not red
    int Copies = 4;                                           // SeJzdCopies
};

// The cash-cheque endorsement sub-page.
struct XjBsValues {
    QString Endorsee;   // CmbXjBsBbsr
    QString CertName;   // CmbXjBsZjmc
    QString CertIssuer; // EdtXjbsFzjg
    QString CertNo;     // CmbxjBsSfz
    QString MoreInfo;   // CmbXjbsInfo
    QString Date;       // EdtXjbsDate
};

// The transfer-cheque endorsement sub-page.
struct ZzBsValues {
    QString Endorsee; // CmbZzBsBbsr
    QString Account;  // CmbZzbsSkzh
    QString Bank;     // CmbZzbsSkyh
    QString MoreInfo; // CmbZzbsInfo
    QString Date;     // EdtZzbsDate
};

// A date text of the page as the numeric date format writes it ("yyyy-mm-dd"); empty when it is
// no valid date.
QString NormalizedDateText(const QString& text);

// The canvas font colour of the page builders: black on paper, blue in the preview, so that the
// typed values stand out from the background picture. Every builder sets it first.
void SetCanvasFontColor(qm::Canvas& Canvas, bool ToPrinter);

void DrawChk(qm::Canvas& Canvas, bool ToPrinter, const TemplateModel& Template, const ChkValues& v);
void DrawJzd(qm::Canvas& Canvas, bool ToPrinter, const TemplateModel& Template, const JzdValues& v);
void DrawJzdStub(qm::Canvas& Canvas, bool ToPrinter, const TemplateModel& Template, const JzdValues& v);
void DrawXjBs(qm::Canvas& Canvas, bool ToPrinter, const TemplateModel& Template, const XjBsValues& v);
void DrawZzBs(qm::Canvas& Canvas, bool ToPrinter, const TemplateModel& Template, const ZzBsValues& v);

// ---- linkage ---------------------------------------------------------------------------------

// A transfer cheque (just printed, its number already stepped) into a payment deposit slip: date,
// left party = the own unit (by index), right party = the payee (by index when chosen, else its
// text), amount, kind "转账支票", count "1", number = cheque number − 1, purpose and extra
// information; password emptied. Fields of the slip not named stay as they were.
void LinkChkToJzd(const ChkValues& chk, JzdValues& jzd);
// A payment deposit slip into a transfer cheque: number = slip number − 1, date; payee = the right
// party (by its account's index when chosen, else its texts with account and bank); own unit = the
// left party's index; amount, purpose and extra information; password emptied (it is the slip's own).
void LinkJzdToChk(const JzdValues& jzd, ChkValues& chk);
