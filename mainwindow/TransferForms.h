#pragma once
// The wire-transfer, entrustment and real-time transfer forms as values: their builders, their
// print records and their batch rows. The pages fill the values from their controls, so the
// builders, the print dispatch and the preview share them (as for the cheque and deposit slip).
#include "mainwindow/PrintDispatch.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>

class TemplateModel;
namespace qm {
class Canvas;
}

// One party of a form with its bank place (the real-time page has no place edits).
struct PlaceParty {
    QString Name, Account, Bank;
    QString Province, City, District;
    int Index = -1; // the name combo's unit (KhdwList line), -1 when typed
};

// The wire-transfer page (普通电汇类).
struct DhValues {
    QString Date;              // EdtDhDate
    PlaceParty Left;           // remitter: CmbDhHkrQc/Zh/Yh, EdtPtDhHkrSs/Ds/Qx
    PlaceParty Right;          // payee: CmbDhSkrQc/Zh/Yh, EdtPtDhSkrSs/Ds/Qx
    QString Amount;            // EdtDhXxJe
    QString BillNo;            // edtDHNo
    QString Password;          // EdtDhPassWord
    QString Usage;             // CmbDhUsage
    QString MoreInfo;          // CmbDhInfo
    QString RemitWay;          // caption of the first checked ChbDH1..2
    bool DateInWords = false;  // ChbPtdhDxdate
    bool SplitBank = false;    // ChbPtDhFgPrnYH
    bool BankNoToInfo = false; // ChbPtdhHhtoFjxx
    bool PrintLeft = true;     // lbDHLeft not red
    bool PrintRight = true;    // lbDHRight not red
    int Copies = 1;            // SePtdhCopies
};

// The entrustment page (业务委托书类).
struct WtsValues {
    QString Date;              // EdtWtsDate
    PlaceParty Left;           // client: CmbWtsLeftQc/Zh/Yh, EdtWtsLeftSs/Ds/Qx
    PlaceParty Right;          // payee: CmbWtsRightQc/Zh/Yh, EdtWtsRightSs/Ds/Qx
    QString Amount;            // EdtWtsJeXx
    QString BillNo;            // edtWTSNo
    QString Password;          // EdtWtsPassWord
    QString Urgent;            // EdtWtsJjhkqz
    QString Usage;             // CmbWtsUsage
    QString MoreInfo;          // CmbWtsInfo
    QString Business;          // caption of the first checked ChbWTS1..5
    QString Other;             // EdtQt
    QString RemitWay;          // caption of the first checked ChbWTSDH1..2
    bool DateInWords = false;  // ChbWtsDxdate
    bool SplitBank = false;    // ChbWtsFgPrnYh
    bool BankNoToInfo = false; // chbWtshhtofjxx
    bool Receipt = false;      // ChbWtsHzl
    bool PrintLeft = true;     // lbWtsLeft not red
    bool PrintRight = true;    // lbWtsRight not red
};

// The real-time transfer page (实时通类).
struct SSTValues {
    QString Date;                 // EdtSSTDate
    QString BillNo;               // edtSSTNo
    PlaceParty Left;              // payer: CmbSSTFKRQC/ZH, CmbSSTFKHMC
    PlaceParty Right;             // payee: CmbSSTRightQC/ZH/YH
    QString Amount;               // EdtSSTJEXx
    QString Usage;                // CmbSSTUsage
    QString Password;             // EdtSSTPassword
    QString MoreInfo;             // CmbSSTMoreInfo
    QString StubDate;             // EdtSSTCgDate
    QString StubPayee;            // LeSSTCgSKR
    QString StubAmount;           // LeSSTCgJE
    QString StubUsage;            // LeSSTCgUsage
    std::array<bool, 11> Marks{}; // ChbSST1..10 checked
    bool PrintLeft = true;        // lbSstLeft not red
    bool PrintRight = true;       // lbSSTRight not red
};

// The captions of the real-time function boxes 1..10 (1..5 main part, 6..10 their stub twins).
QString SSTMarkCaption(int number);
// The row of a real-time function mark in the template: the caption, caption + "功能", then
// "银行" + caption + "功能" (for the stub the same with "存根" in front, also with the main twin's
// caption), so every mark finds its row of the built-in table. 0 when none.
int SSTMarkRow(const TemplateModel& model, int number);
// The business type of the real-time form: the caption of its first checked box 1..5.
QString SSTBusinessType(const SSTValues& v);
// The entrustment's bill type as recorded: the business caption, "其他" + "-" + EdtQt for "其他".
QString WtsBillType(const WtsValues& v);
// A recorded bill type split at its first "-": the caption and the other-business text.
void SplitWtsBillType(const QString& billType, QString& caption, QString& other);

void DrawDh(qm::Canvas& Canvas, bool ToPrinter, const TemplateModel& Template, const DhValues& v);
void DrawWts(qm::Canvas& Canvas, bool ToPrinter, const TemplateModel& Template, const WtsValues& v);
void DrawSST(qm::Canvas& Canvas, bool ToPrinter, const TemplateModel& Template, const SSTValues& v);

// The records of the three forms as printed (parties 4/5, 6/7, 10).
PrintedFormRecord DhPrintedForm(const DhValues& v, const QString& templateName, const QString& currencyName,
                                const QDateTime& now = QDateTime::currentDateTime());
PrintedFormRecord WtsPrintedForm(const WtsValues& v, const QString& templateName, const QString& currencyName,
                                 const QDateTime& now = QDateTime::currentDateTime());
PrintedFormRecord SSTPrintedForm(const SSTValues& v, const QString& templateName, const QString& currencyName,
                                 const QDateTime& now = QDateTime::currentDateTime());

namespace qm {
// Batch rows: the payee's columns, amount, ... and the mark captions of the layouts.
QStringList DhTskFields(const DhValues& v);
void LoadDhTskFields(const QStringList& fields, DhValues& v);
QStringList WtsTskFields(const WtsValues& v);
void LoadWtsTskFields(const QStringList& fields, WtsValues& v);
QStringList SSTTskFields(const SSTValues& v);
// The business type column sets Marks by caption (the box and its stub twin); a caption of no box
// leaves the marks as they are.
void LoadSSTTskFields(const QStringList& fields, SSTValues& v);
} // namespace qm
