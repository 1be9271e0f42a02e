#pragma once
// The option loaders: when a template is chosen, the options of its form kind (section "选项设置"
// of its settings file) and its values in the main settings file are read into a typed value of
// that kind, which the main window applies to its page in one place.
#include "print/TemplateFiles.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <array>
#include <variant>

class TemplateModel;

namespace qm {

// Mark boxes of a page a choice sets, in order: box number (1-based) and its state. Setting a box
// runs its click handler (it keeps its group exclusive).
using MarkSteps = QList<QPair<int, bool>>;

// Remit way / business type list index -> the page's mark boxes (also run by the main window
// when the user changes the list).
MarkSteps WireRemitWayMarks(int itemIndex);
MarkSteps EntrustBusinessTypeMarks(int itemIndex);
MarkSteps EntrustRemitWayMarks(int itemIndex);

// Own-unit indexes select the list item (an index outside the list leaves it without selection)
// and then run the list's change handler.

// The endorsement sub-page (PageCChkBS) that follows a cheque type: 0 the cash cheque's, 1 the
// transfer cheque's (for any other type too).
inline int EndorsementSubPageOf(TemplateType chequeType) { return chequeType == TemplateType::CashCheque ? 0 : 1; }

struct ChequeOptions {
    // The labels of the fields by their print switch (printed, or shown red).
    bool PayerNamePrinted = true;
    bool BankNamePrinted = true;
    bool AccountPrinted = true;
    bool BankIdPrinted = true;
    int OwnUnit = 0;
    TemplateType ChequeType = TemplateType::TransferCheque; // RgChkType
    int EndorsementSubPage = 1;                             // PageCChkBS: 0 cash, 1 transfer
    QStringList LinkedSlips;                                // CmbChktoJzd
    int LinkedIndex = -1;
    bool LinkEnabled = true; // BtnChktoJzd
    bool PrintStub = true;
    QString BillNumber;
    bool operator==(const ChequeOptions&) const = default;
};

struct DepositSlipOptions {
    bool DateInWords = false;
    bool StubDateInWords = false;
    int Copies = 1;
    bool PrintStub = false;
    QString BillKind;                                  // CmbJzdType's text
    TemplateType SlipType = TemplateType::PaymentSlip; // RgJzdType
    QStringList LinkedCheques;                         // CmbJzdToChk
    int LinkedIndex = -1;
    bool LinkEnabled = true; // BtnJzdToChk
    QString BillNumber;
    int OwnUnit = 0;
    bool OwnUnitIsPayee = false; // a receipt slip: the own unit goes into the payee's list
    bool operator==(const DepositSlipOptions&) const = default;
};

struct WireOptions {
    bool DateInWords = false;
    int Copies = 1;
    bool SplitBank = true;
    bool BankNoToInfo = false;
    int RemitWay = 0;     // CmbPtdhDefHkfs
    MarkSteps RemitMarks; // ChbDH1..2
    QString BillNumber;
    int OwnUnit = 0;
    bool operator==(const WireOptions&) const = default;
};

struct EntrustOptions {
    bool DateInWords = false;
    bool Receipt = false;
    bool SplitBank = false;
    bool BankNoToInfo = false;
    int BusinessType = 0;    // CmbWTSYwlx
    MarkSteps BusinessMarks; // ChbWTS1..5
    int RemitWay = 2;        // CmbWtsDefHkfs
    MarkSteps RemitMarks;    // ChbWTSDH1..2
    QString BillNumber;
    int OwnUnit = 0;
    bool operator==(const EntrustOptions&) const = default;
};

struct EnvelopeOptions {
    bool UseMessage = false; // ChbLetterUseLy; the message memo shows with it
    int OwnUnit = 0;
    bool operator==(const EnvelopeOptions&) const = default;
};

struct ExpressOptions {
    struct Mark {
        QString Caption;
        int Tag = 0; // 10 * group + place in the group
        bool Checked = false;
        bool operator==(const Mark&) const = default;
    };
    struct MarkGroup {
        QString Caption;
        int Tag = 0;       // 0: the group's marks exclude each other
        QList<Mark> Marks; // 2, 3 and 4 marks: ChbEms1..9 in order
        bool operator==(const MarkGroup&) const = default;
    };
    bool SplitRecipientAddress = false;
    bool SplitSenderAddress = false;
    int DateFormat = 0; // stEmsDateType's tag
    QString Handler;    // EdtEmsJbrQm, also remembered as last saved
    std::array<MarkGroup, 3> Groups;
    QString BillNumber;
    int OwnUnit = 0;
    bool operator==(const ExpressOptions&) const = default;
};

struct RealTimeOptions {
    QString BillNumber;
    MarkSteps Marks; // ChbSST1..10
    int OwnUnit = 0;
    bool operator==(const RealTimeOptions&) const = default;
};

// Nothing to apply: the endorsements (their type code is still checked) and unknown categories.
struct NoOptions {
    bool operator==(const NoOptions&) const = default;
};

using TemplateOptions = std::variant<NoOptions, ChequeOptions, DepositSlipOptions, WireOptions, EntrustOptions,
                                     EnvelopeOptions, ExpressOptions, RealTimeOptions>;

// TFormSet.LoadTemplateOptions: the loader of model.Category for template model.Name. A loader
// that appends missing rows to model saves the template (field table and settings); a failed
// save is reported. Type codes missing or wrong in the template's options are written.
TemplateOptions LoadTemplateOptions(TemplateModel& model);

ChequeOptions LoadChequeOptions(TemplateModel& model);
void LoadCashEndorseOptions(const TemplateModel& model);
void LoadTransferEndorseOptions(const TemplateModel& model);
DepositSlipOptions LoadDepositSlipOptions(const TemplateModel& model);
WireOptions LoadWireOptions(const TemplateModel& model);
EntrustOptions LoadEntrustOptions(TemplateModel& model);
EnvelopeOptions LoadEnvelopeOptions(const TemplateModel& model);
ExpressOptions LoadExpressOptions(const TemplateModel& model);
RealTimeOptions LoadRealTimeOptions(const TemplateModel& model);

// The templates of one type, among its category's: the list a cheque or deposit-slip page offers
// for linked printing (payment slips, transfer cheques).
QStringList LinkedTemplates(TemplateType type);

} // namespace qm
