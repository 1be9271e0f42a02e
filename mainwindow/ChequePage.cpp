/*
 * Builds and runs the cheque tab: the cheque form above, with cash and transfer endorsement
 * sub-pages below. ReadChkValues and ShowChkValues move a form between the widgets and ChkValues.
 * The print road reaches the page through three adapters that the page owns and that hold a
 * reference back to it: ChequePrint for the numbered, recorded cheque, and one each for the two
 * endorsements. The payee and endorsement combos copy the payer combos' items, so one index picks
 * the matching name, account and bank across them. The batch button appends the current form to
 * the template's batch file or stops a run, and the link button hands the form to a deposit-slip
 * page.
 */
#include "mainwindow/ChequePage.h"

#include "platform/IniFile.h"

#include "mainwindow/HistoryLists.h"
#include "mainwindow/PageWidgets.h"
#include "mainwindow/PrintPages.h"

#include "data/RecordViews.h"
#include "mainwindow/BatchFiles.h"
#include "platform/Messages.h"
#include "platform/SecretFields.h"
#include "print/ShareU.h"
#include "print/TemplateOptions.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qm {

namespace {} // namespace

// The cheque as the print road sees the page.
class ChequePage::ChequePrint final : public ChkPrintPage {
public:
    // Holds the page by reference; the page keeps this adapter in print_, so it never outlives the
    // page.
    explicit ChequePrint(ChequePage& page) : p_(page) {}
    ChkValues Current() const override { return p_.ReadChkValues(); }
    void Show(const ChkValues& v) override { p_.ShowChkValues(v); }
    QString TemplateName() const override { return p_.CmbChkList->currentText(); }
    // The cheque page loads its template into the editor when another one is loaded there.
    const TemplateModel& PrepareTemplate() override {
        return p_.road_.PreparePageTemplate(p_.CmbChkList->currentText(), p_.Kind().Category);
    }
    void SetBillNumber(const QString& n) override { p_.edtChkNo->setText(n); }
    // The printed page's own number: the preview may print it while another page is active.
    bool SaveBillNumber() override { return p_.road_.NumberStepped(p_.Index()); }
    void FormCommitted(const PrintedFormRecord& f, const CommitResult& r) override { p_.CommittedChk(f, r); }
    void ShowPreview() override { p_.road_.ShowPrintPreview(); }
    void SetBusy(bool on) override { p_.road_.SetPageBusy(p_.BtnChkPrn, on, p_.EdtChkPysx, p_.CmbChkList); }
    void BatchEnded() override { p_.road_.EndBatchUi(p_.Index()); }

private:
    ChequePage& p_;
};

// Endorsements: no number, no record.
class ChequePage::CashEndorsementPrint final : public XjBsPrintPage {
public:
    explicit CashEndorsementPrint(ChequePage& page) : p_(page) {}
    XjBsValues Current() const override { return p_.ReadXjBsValues(); }
    QString TemplateName() const override { return p_.CmbXjBsList->currentText(); }
    // The second argument is the endorsement's sub-page index: 0 for cash here and 1 for transfer
    // below, the order in which BuildEndorsementControls adds the tabs.
    const TemplateModel& PrepareTemplate() override { return p_.road_.PrepareEndorsement(p_.CmbXjBsList, 0); }
    void ShowPreview() override { p_.road_.ShowPrintPreview(); }
    void SetBusy(bool on) override { p_.road_.SetPageBusy(p_.BtnXjbsPrn, on, nullptr, p_.CmbXjBsList); }

private:
    ChequePage& p_;
};

class ChequePage::TransferEndorsementPrint final : public ZzBsPrintPage {
public:
    explicit TransferEndorsementPrint(ChequePage& page) : p_(page) {}
    ZzBsValues Current() const override { return p_.ReadZzBsValues(); }
    QString TemplateName() const override { return p_.CmbZzBsList->currentText(); }
    const TemplateModel& PrepareTemplate() override { return p_.road_.PrepareEndorsement(p_.CmbZzBsList, 1); }
    void ShowPreview() override { p_.road_.ShowPrintPreview(); }
    void SetBusy(bool on) override { p_.road_.SetPageBusy(p_.BtnZzbsPrn, on, nullptr, p_.CmbZzBsList); }

private:
    ChequePage& p_;
};

// The adapters are made last from *this and store only the reference, so they are ready before
// Connect or any print press.
ChequePage::ChequePage(PrintServices& road, ListServices& lists, OptionServices& options, InputServices& inputs,
                       LinkServices& links)
    : MainPage({pgChk, bcChk, QStringLiteral("支票类"), "TabSheet1", &ChequeRecords}), road_(road), lists_(lists),
      options_(options), inputs_(inputs), links_(links), print_(std::make_unique<ChequePrint>(*this)),
      xjBsPrint_(std::make_unique<CashEndorsementPrint>(*this)),
      zzBsPrint_(std::make_unique<TransferEndorsementPrint>(*this)) {}

ChequePage::~ChequePage() = default;

FormPrintPage& ChequePage::PrintPage() { return *print_; }

// Needs the widgets that BuildControls creates, so it runs after it. Each handler is tied to the
// sheet and goes with it.
void ChequePage::Connect() {
    QWidget* w = Sheet();
    QObject::connect(BtnChkPrn, &QPushButton::clicked, w, [this] { BtnChkPrnClick(); });
    QObject::connect(BtnXjbsPrn, &QPushButton::clicked, w, [this] { BtnXjbsPrnClick(); });
    QObject::connect(BtnZzbsPrn, &QPushButton::clicked, w, [this] { BtnZzbsPrnClick(); });
    QObject::connect(BtnChkTsk, &QPushButton::clicked, w, [this] { BtnChkTskClick(); });
    QObject::connect(BtnChktoJzd, &QPushButton::clicked, w, [this] { BtnChktoJzdClick(); });

    // Own unit and payee picks.
    for (QComboBox* c : {CmbChkCprmc, CmbChkCprzh, CmbChkCprFkhmc}) {
        // When the lists run the select handler (a pick made in code), usersChoice is false. A
        // pick by the clerk (activated) passes true, which also stores the unit as the template's
        // default.
        lists_.SetSelectHandler(c, [this, c] { ChkOwnUnitSelect(c, false); });
        QObject::connect(c, &QComboBox::activated, w, [this, c] { ChkOwnUnitSelect(c, true); });
    }
    lists_.SetSelectHandler(CmbChkSkr, [this] { CmbChkSkrSelect(); });
    QObject::connect(CmbChkSkr, &QComboBox::activated, w, [this] { CmbChkSkrSelect(); });

    // Options.
    options_.BindOptionCheck(ChbChkCgPrn, Index(), QStringLiteral("是否打印支票存根"));
    // A type pick stores the template's type option before the endorsement sub-page and the link
    // list follow it.
    QObject::connect(RgChkTypeButtons, &QButtonGroup::idClicked, w, [this](int id) { RgChkTypeClick(id); });
    options_.BindOptionIndex(CmbChktoJzd, Index(), QStringLiteral("联动进账单索引"));
}

void ChequePage::BuildControls(QWidget* page) {
    auto* lay = new QVBoxLayout(page);
    lay->addWidget(BuildChequeControls());
    BuildEndorsementControls();
    lay->addWidget(PageCChkBS);
    lay->addStretch(1);
}

QWidget* ChequePage::BuildChequeControls() {
    auto* top = new QWidget;
    FormGrid f(top);

    CmbChkList = NewCombo("CmbChkList", false);
    EdtchkDate = NewEdit("EdtchkDate");
    edtChkNo = NewEdit("edtChkNo");
    f.put(0, 0, QStringLiteral("支票模版"), CmbChkList);
    f.put(0, 1, QStringLiteral("出票日期"), EdtchkDate);
    f.put(0, 2, QStringLiteral("支票号码"), edtChkNo);

    CmbChkSkr = NewCombo("CmbChkSkr");
    SetTag(CmbChkSkr, 1);
    EdtChkPysx = NewEdit("EdtChkPysx");
    EdtChkPysx->setPlaceholderText(QStringLiteral("拼音缩写"));
    f.put(1, 0, QStringLiteral("收款人"), CmbChkSkr, 2);
    f.put(1, 2, QStringLiteral("拼音查询"), EdtChkPysx);

    EdtChkXxJe = NewEdit("EdtChkXxJe");
    CmbChkUsage = NewCombo("CmbChkUsage");
    EdtChkPassWord = NewEdit("EdtChkPassWord");
    MarkSecretField(EdtChkPassWord); // never in a crash report's screenshot
    f.put(2, 0, QStringLiteral("小写金额"), EdtChkXxJe);
    f.put(2, 1, QStringLiteral("用途"), CmbChkUsage);
    f.put(2, 2, QStringLiteral("支付密码"), EdtChkPassWord);

    CmbChkInfo = NewCombo("CmbChkInfo");
    LblChkCgSkr = NewClickLabel("LblChkCgSkr", QStringLiteral("存根收款人"));
    LblChkUsage = NewClickLabel("LblChkUsage", QStringLiteral("存根用途"));
    f.put(3, 0, QStringLiteral("附加信息"), CmbChkInfo);
    f.whole(3, HRow({LblChkCgSkr, LblChkUsage}), 1, 1);

    LblChkCprQc = NewClickLabel("LblChkCprQc", QStringLiteral("出票人全称"));
    LblChkZh = NewClickLabel("LblChkZh", QStringLiteral("出票人账号"));
    LblChkBank = NewClickLabel("LblChkBank", QStringLiteral("付款行名称"));
    LbChkBankId = NewClickLabel("LbChkBankId", QStringLiteral("行号"));
    CmbChkCprmc = NewCombo("CmbChkCprmc");
    CmbChkCprzh = NewCombo("CmbChkCprzh");
    CmbChkCprFkhmc = NewCombo("CmbChkCprFkhmc");
    // All three payer combos get tag 1, and then the account combo's tag is changed to 2, so these
    // two lines must stay in this order.
    for (QComboBox* c : {CmbChkCprmc, CmbChkCprzh, CmbChkCprFkhmc}) SetTag(c, 1);
    SetTag(CmbChkCprzh, 2);
    EdtChkBankId = NewEdit("EdtChkBankId");
    EdtChkBankId->setToolTip(QStringLiteral("显示为红色，表示不打印"));
    f.put(4, 0, LblChkCprQc, CmbChkCprmc);
    f.put(4, 1, LblChkZh, CmbChkCprzh);
    f.put(4, 2, LblChkBank, CmbChkCprFkhmc);

    RgChkType = NewRadioGroup("RgChkType", QString(), {QStringLiteral("转账支票"), QStringLiteral("现金支票")},
                              RgChkTypeButtons);
    ChbChkCgPrn = NewCheck("ChbChkCgPrn", QStringLiteral("打印存根"));
    f.put(5, 0, LbChkBankId, EdtChkBankId);
    f.whole(5, RgChkType, 1, 1);
    f.whole(5, ChbChkCgPrn, 2, 1);

    ChbPrnYear = NewCheck("ChbPrnYear", QStringLiteral("打印年份"));
    ChbPrnMonth = NewCheck("ChbPrnMonth", QStringLiteral("打印月份"));
    ChbPrnDate = NewCheck("ChbPrnDate", QStringLiteral("打印日"));
    ChbJEXX = NewCheck("ChbJEXX", QStringLiteral("打印小写"));
    ChbJEDX = NewCheck("ChbJEDX", QStringLiteral("打印大写"));
    // The temporary options start checked on every build. Unlike ChbChkCgPrn they are bound to no
    // option, which is why their status tip limits them to this run.
    for (QCheckBox* c : {ChbPrnYear, ChbPrnMonth, ChbPrnDate, ChbJEXX, ChbJEDX}) c->setChecked(true);
    GbChkTempOptions =
        TitledBox(QStringLiteral("临时打印选项"), {ChbPrnYear, ChbPrnMonth, ChbPrnDate, ChbJEXX, ChbJEDX});
    GbChkTempOptions->setObjectName(QStringLiteral("GbChkTempOptions"));
    GbChkTempOptions->setToolTip(QStringLiteral("支票正联项目的临时打印选项"));
    GbChkTempOptions->setStatusTip(QStringLiteral("仅在软件本次运行过程中有效"));
    f.whole(6, GbChkTempOptions, 0, 2);

    CmbChktoJzd = NewCombo("CmbChktoJzd", false);
    BtnChktoJzd = NewButton("BtnChktoJzd", QStringLiteral("联动"));
    f.whole(6, TitledBox(QStringLiteral("联动进账单"), {CmbChktoJzd, BtnChktoJzd}), 2, 1);

    BtnChkPrn = NewButton("BtnChkPrn", kPrintCaption);
    BtnChkTsk = NewButton("BtnChkTsk", kBatchCaption);
    SeChkTsk = NewBatchSpin("SeChkTsk");
    f.whole(7, HRow({BtnChkPrn, BtnChkTsk, SeChkTsk}), 0, 3);
    return top;
}

// EndorsementSubPageOf, ShowEndorsementOf and PrepareEndorsement select these tabs by index, so a
// tab added before them would shift all three.
void ChequePage::BuildEndorsementControls() {
    // Endorsement sub-pages: index 0 cash, 1 transfer.
    PageCChkBS = Named(new QTabWidget, "PageCChkBS");
    auto* cash = Named(new QWidget, "TabXjBs");
    auto* transfer = Named(new QWidget, "TabZzBs");
    PageCChkBS->addTab(cash, QStringLiteral("现金支票背书"));
    PageCChkBS->addTab(transfer, QStringLiteral("转账支票背书"));
    PageCChkBS->tabBar()->setStyleSheet(kSelectedTabStyle);

    FormGrid c(cash);
    CmbXjBsList = NewCombo("CmbXjBsList", false);
    CmbXjBsBbsr = NewCombo("CmbXjBsBbsr");
    CmbXjBsZjmc = NewCombo("CmbXjBsZjmc");
    EdtXjbsFzjg = NewEdit("EdtXjbsFzjg");
    CmbxjBsSfz = NewCombo("CmbxjBsSfz");
    CmbXjbsInfo = NewCombo("CmbXjbsInfo");
    EdtXjbsDate = NewEdit("EdtXjbsDate");
    BtnXjbsPrn = NewButton("BtnXjbsPrn", kPrintCaption);
    c.put(0, 0, QStringLiteral("背书模版"), CmbXjBsList);
    c.put(0, 1, QStringLiteral("背书日期"), EdtXjbsDate);
    c.put(1, 0, QStringLiteral("被背书人"), CmbXjBsBbsr, 2);
    c.put(2, 0, QStringLiteral("证件名称"), CmbXjBsZjmc);
    c.put(2, 1, QStringLiteral("发证机关"), EdtXjbsFzjg);
    c.put(3, 0, QStringLiteral("证件号码"), CmbxjBsSfz);
    c.put(3, 1, QStringLiteral("附加信息"), CmbXjbsInfo);
    c.whole(4, HRow({BtnXjbsPrn}), 0, 2);

    FormGrid t(transfer);
    CmbZzBsList = NewCombo("CmbZzBsList", false);
    CmbZzBsBbsr = NewCombo("CmbZzBsBbsr");
    CmbZzbsSkzh = NewCombo("CmbZzbsSkzh");
    CmbZzbsSkyh = NewCombo("CmbZzbsSkyh");
    CmbZzbsInfo = NewCombo("CmbZzbsInfo");
    EdtZzbsDate = NewEdit("EdtZzbsDate");
    BtnZzbsPrn = NewButton("BtnZzbsPrn", kPrintCaption);
    t.put(0, 0, QStringLiteral("背书模版"), CmbZzBsList);
    t.put(0, 1, QStringLiteral("背书日期"), EdtZzbsDate);
    t.put(1, 0, QStringLiteral("被背书人"), CmbZzBsBbsr, 2);
    t.put(2, 0, QStringLiteral("收款账号"), CmbZzbsSkzh);
    t.put(2, 1, QStringLiteral("收款银行"), CmbZzbsSkyh);
    t.put(3, 0, QStringLiteral("附加信息"), CmbZzbsInfo);
    t.whole(4, HRow({BtnZzbsPrn}), 0, 2);
}

// The stub texts and the payee's account and bank are read from other widgets, not their own
// edits. The stub payee and stub usage live in the stub labels' tool tips. The account and bank
// are those of the transfer endorsement combos, which a payee pick moves to the unit's entries.
ChkValues ChequePage::ReadChkValues() const {
    ChkValues v;
    v.Date = EdtchkDate->text();
    v.Payee = CmbChkSkr->currentText();
    v.PayeeIndex = ChosenIndex(CmbChkSkr);
    v.Amount = EdtChkXxJe->text();
    v.Usage = CmbChkUsage->currentText();
    v.MoreInfo = CmbChkInfo->currentText();
    v.Password = EdtChkPassWord->text();
    v.PayerName = CmbChkCprmc->currentText();
    v.PayerIndex = ChosenIndex(CmbChkCprmc);
    v.PayerAccount = CmbChkCprzh->currentText();
    v.PayerBank = CmbChkCprFkhmc->currentText();
    // The bank number shown red is not printed.
    if (!ShownRed(LbChkBankId)) v.BankId = EdtChkBankId->text();
    v.BillNo = edtChkNo->text();
    v.ChkType = ChequeTypeOfItem(RgChkTypeButtons->checkedId());
    v.PrintStub = ChbChkCgPrn->isChecked();
    v.PrintYear = ChbPrnYear->isChecked();
    v.PrintMonth = ChbPrnMonth->isChecked();
    v.PrintDay = ChbPrnDate->isChecked();
    v.PrintFigures = ChbJEXX->isChecked();
    v.PrintWords = ChbJEDX->isChecked();
    // StubPayeeOf drops the picked unit's short name once the payee has been typed over.
    v.StubPayee = StubPayeeOf(v.Payee);
    v.StubUsage = LblChkUsage->toolTip();
    v.PayeeAccount = CmbZzbsSkzh->currentText();
    v.PayeeBank = CmbZzbsSkyh->currentText();
    return v;
}

// The payee goes in first, and CmbChkSkrExit resolves it, which moves the endorsement combos and
// the stub payee to the picked unit. Only after that are the form's own account, bank and stub
// texts written over them, so a batch row's values win over the unit's.
void ChequePage::ShowChkValues(const ChkValues& v) {
    EdtchkDate->setText(v.Date);
    // An index outside the combo, such as -1 for a payee that is not in the list, falls back to
    // the name as typed.
    if (v.PayeeIndex >= 0 && v.PayeeIndex < CmbChkSkr->count()) CmbChkSkr->setCurrentIndex(v.PayeeIndex);
    else SetTyped(CmbChkSkr, v.Payee);
    CmbChkSkrExit();
    // Account and bank of a batch row or of a payee that is no unit.
    if (CmbZzbsSkzh->currentText() != v.PayeeAccount) SetTyped(CmbZzbsSkzh, v.PayeeAccount);
    if (CmbZzbsSkyh->currentText() != v.PayeeBank) SetTyped(CmbZzbsSkyh, v.PayeeBank);
    LblChkCgSkr->setToolTip(v.StubPayee);
    inputs_.UpdateLabelBold(LblChkCgSkr);
    LblChkUsage->setToolTip(v.StubUsage);
    inputs_.UpdateLabelBold(LblChkUsage);
    EdtChkXxJe->setText(v.Amount);
    SetComboText(CmbChkUsage, v.Usage);
    SetComboText(CmbChkInfo, v.MoreInfo);
    EdtChkPassWord->setText(v.Password);
    // The payer changes only when the form names a different, valid unit index; a -1 keeps the
    // payer now shown.
    if (v.PayerIndex != ChosenIndex(CmbChkCprmc)) {
        if (v.PayerIndex >= 0 && v.PayerIndex < CmbChkCprmc->count()) {
            CmbChkCprmc->setCurrentIndex(v.PayerIndex);
            ChkOwnUnitSelect(CmbChkCprmc, false);
        }
    }
    edtChkNo->setText(v.BillNo);
    road_.SyncBatchSpin();
}

XjBsValues ChequePage::ReadXjBsValues() const {
    XjBsValues v;
    v.Endorsee = CmbXjBsBbsr->currentText();
    v.CertName = CmbXjBsZjmc->currentText();
    v.CertIssuer = EdtXjbsFzjg->text();
    v.CertNo = CmbxjBsSfz->currentText();
    v.MoreInfo = CmbXjbsInfo->currentText();
    v.Date = EdtXjbsDate->text();
    return v;
}

ZzBsValues ChequePage::ReadZzBsValues() const {
    ZzBsValues v;
    v.Endorsee = CmbZzBsBbsr->currentText();
    v.Account = CmbZzbsSkzh->currentText();
    v.Bank = CmbZzbsSkyh->currentText();
    v.MoreInfo = CmbZzbsInfo->currentText();
    v.Date = EdtZzbsDate->text();
    return v;
}

void ChequePage::CmbChkSkrExit() {
    const QString text = CmbChkSkr->currentText();
    // A text that is an item number picks that item, counting from 1, so "3" selects index 2.
    if (qm::IsItemNumberText(text, CmbChkSkr->count())) CmbChkSkr->setCurrentIndex(text.trimmed().toInt() - 1);
    // The text is then matched exactly. A match is selected only when nothing is selected yet, and
    // a text that matches no item is kept as typed. The select handler runs in every case.
    const int found = CmbChkSkr->findText(CmbChkSkr->currentText(), Qt::MatchExactly);
    if (found >= 0) {
        if (CmbChkSkr->currentIndex() < 0) CmbChkSkr->setCurrentIndex(found);
    } else {
        SetTyped(CmbChkSkr, CmbChkSkr->currentText());
    }
    CmbChkSkrSelect();
}

void ChequePage::CommittedChk(const PrintedFormRecord& form, const CommitResult& result) {
    // Parties and merge results are walked by the same index, up to the shorter of the two.
    for (size_t i = 0; i < result.Merges.size() && i < form.Parties.size(); ++i) {
        const MergeResult& m = result.Merges[i];
        if (!m.Added) continue;
        const PartyValues& p = form.Parties[i].second;
        // A party that became a new unit is appended to every combo that lists units: its name to
        // the name combos and an empty entry to the account and bank combos. One index then still
        // picks matching items across them.
        for (QComboBox* c : {CmbChkCprmc, CmbXjBsBbsr, CmbZzBsBbsr, CmbChkSkr}) AppendKeeping(c, p.Name);
        for (QComboBox* c : {CmbChkCprFkhmc, CmbChkCprzh, CmbZzbsSkzh, CmbZzbsSkyh}) AppendKeeping(c, QString());
        if (result.PageShowsForm)
            for (QComboBox* c : {CmbZzbsSkzh, CmbZzbsSkyh}) SetTyped(c, QString());
        // The other pages reload their lists, since this page's combos were just appended to.
        lists_.ResetTabListsExcept(Index());
    }
    // The lists take the new texts; the combos keep what the page shows now, which in a batch run
    // is the next row's.
    if (result.UsageAdded) RefillKeepingText(CmbChkUsage, FillUsageCombo);
    if (result.InfoAdded) RefillKeepingText(CmbChkInfo, FillMoreInfoCombo);
    // The endorsement info combos are refilled whether or not new info was added.
    FillMoreInfoCombo(CmbXjbsInfo);
    FillMoreInfoCombo(CmbZzbsInfo);
    if (!result.PageShowsForm) return; // the stub texts are the loaded row's
    inputs_.ClearLabelText(LblChkCgSkr);
    inputs_.ClearLabelText(LblChkUsage);
}

void ChequePage::BtnChkPrnClick() {
    // The cheque page's template goes into the editor before the preview or the print.
    print_->PrepareTemplate();
    road_.Dispatch().Press(*print_);
}

void ChequePage::BtnXjbsPrnClick() {
    if (road_.Dispatch().Busy()) return; // the running job's template stays in the editor
    xjBsPrint_->PrepareTemplate();
    road_.ShowPrintPreview();
}

void ChequePage::BtnZzbsPrnClick() {
    if (road_.Dispatch().Busy()) return;
    zzBsPrint_->PrepareTemplate();
    road_.ShowPrintPreview();
}

// The batch button also stops. During a run it stops the job; outside a run, when its caption is
// not the batch caption, it only restores the batch controls. Otherwise the form is appended as a
// new row.
void ChequePage::BtnChkTskClick() {
    if (road_.Dispatch().Batch().Active() || BtnChkTsk->text() != kBatchCaption) {
        if (road_.Dispatch().Batch().Active()) road_.Dispatch().Stop();
        else road_.EndBatchUi(Index());
        return;
    }
    // A typed payee that matches an item exactly is selected first, so the form's payee counts as
    // that unit.
    if (CmbChkSkr->currentIndex() < 0) {
        const int i = CmbChkSkr->findText(CmbChkSkr->currentText(), Qt::MatchExactly);
        if (i >= 0) CmbChkSkr->setCurrentIndex(i);
    }
    QString error;
    int row = 0;
    // The status bar shows the new row's number, or no number when it couldn't be counted.
    if (!qm::AppendTskLine(CmbChkList->currentText(), qm::TskLine(qm::ChkTskFields(ReadChkValues())), &error, &row))
        qm::ShowError(error);
    else road_.SetStatusText(1, qm::TskSavedText(row));
    edtChkNo->setFocus();
}

// chk is passed by address and lives only for this call, so TakeLinked has to copy whatever it
// keeps. No page, and so no hand-over, when ShowLinkedPage returns null.
void ChequePage::BtnChktoJzdClick() {
    const ChkValues chk = ReadChkValues();
    const QString target = CmbChktoJzd->currentText();
    // A batch run keeps its page.
    if (LinkedPage* slip = links_.ShowLinkedPage(pgJzd, target)) slip->TakeLinked(&chk);
}

void ChequePage::RgChkTypeClick(int index) {
    const TemplateType type = ChequeTypeOfItem(index);
    // The type is stored under the current template's name before the page follows it.
    SaveTemplateOption(CmbChkList->currentText(), qm::OptionValue::Int, QStringLiteral("模版类型"), StoredCode(type));
    FollowChkType(type);
}

void ChequePage::FollowKindShown() { FollowChkType(ChequeTypeOfItem(RgChkTypeButtons->checkedId())); }

void ChequePage::FollowChkType(TemplateType type) {
    // The endorsement sub-page follows the cheque type: transfer cheque -> transfer endorsement.
    PageCChkBS->setCurrentIndex(EndorsementSubPageOf(type));
    // A cash cheque has no linked deposit slip, so the list is emptied and the button disabled.
    if (type == TemplateType::CashCheque) {
        CmbChktoJzd->clear();
        BtnChktoJzd->setEnabled(false);
        return;
    }
    // Otherwise the payment-slip templates are listed with the first one selected. With none, the
    // index is -1, but the button is still enabled.
    const QStringList names = qm::LinkedTemplates(TemplateType::PaymentSlip);
    CmbChktoJzd->clear();
    CmbChktoJzd->addItems(names);
    CmbChktoJzd->setCurrentIndex(names.isEmpty() ? -1 : 0);
    BtnChktoJzd->setEnabled(true);
}

void ChequePage::LoadChkLists() {
    // The endorsement lists use categories 1 and 2, in the same order as the sub-pages.
    lists_.LoadPageTemplateCombo(CmbChkList, Kind().Category);
    lists_.LoadPageTemplateCombo(CmbXjBsList, 1);
    lists_.LoadPageTemplateCombo(CmbZzBsList, 2);
    LoadChkUnitCombos();
    FillUsageCombo(CmbChkUsage);
    FillMoreInfoCombo(CmbChkInfo);
    FillMoreInfoCombo(CmbXjbsInfo);
    FillMoreInfoCombo(CmbZzbsInfo);
}

void ChequePage::LoadChkUnitCombos() {
    QWidget* sheet = Sheet();
    // Runs only while the sheet's tag is 0 and sets it to 1 at the end. Repeated calls therefore
    // refill the unit combos once, until the tag is set back to 0.
    if (qm::Tag(sheet) != 0) return;
    // The payer index is kept across the refill, and its select handler is run again so the
    // account, bank and bank number follow it.
    const int index = CmbChkCprmc->currentIndex();
    FillUnitCombos(CmbChkCprmc, CmbChkCprzh, CmbChkCprFkhmc);
    if (index >= 0 && index < CmbChkCprmc->count()) CmbChkCprmc->setCurrentIndex(index);
    lists_.RunSelectHandler(CmbChkCprmc);
    // The payee and endorsement combos copy the payer combos' items, so a unit has the same index
    // in every one.
    CopyComboItems(CmbChkCprmc, CmbChkSkr);
    CopyComboItems(CmbChkCprmc, CmbXjBsBbsr);
    CopyComboItems(CmbChkCprmc, CmbZzBsBbsr);
    CopyComboItems(CmbChkCprzh, CmbZzbsSkzh);
    CopyComboItems(CmbChkCprFkhmc, CmbZzbsSkyh);
    qm::SetTag(sheet, 1);
}

void ChequePage::ChkOwnUnitSelect(QComboBox* combo, bool usersChoice) {
    const int index = ChosenIndex(combo);
    for (QComboBox* c : {CmbChkCprmc, CmbChkCprzh, CmbChkCprFkhmc})
        if (c != combo || index >= 0) SelectOrClear(c, index);
    // The bank number is item 4 of the unit's fields; value gives an empty text when there is no
    // item 4.
    EdtChkBankId->setText(KhdwFields(index).value(4));
    // Only the clerk's own pick is stored as the template's default unit.
    if (usersChoice && index >= 0)
        SaveTemplateOption(CmbChkList->currentText(), qm::OptionValue::Int, QStringLiteral("默认本单位索引"), index);
}

void ChequePage::CmbChkSkrSelect() {
    const int index = ChosenIndex(CmbChkSkr);
    // A picked payee moves the transfer endorsement's endorsee, account and bank to the same unit.
    // It also remembers the unit's full name and short name (item 1), which StubPayeeOf and
    // FunctionKey compare against.
    if (index >= 0) {
        if (CmbChkSkr->currentIndex() != index) CmbChkSkr->setCurrentIndex(index);
        for (QComboBox* c : {CmbZzbsSkzh, CmbZzbsSkyh, CmbZzBsBbsr}) SelectOrClear(c, index);
        pickedShortName_ = KhdwFields(index).value(1).trimmed();
        pickedUnitName_ = CmbChkSkr->itemText(index);
        LblChkCgSkr->setToolTip(pickedShortName_);
    } else {
        for (QComboBox* c : {CmbZzbsSkzh, CmbZzbsSkyh, CmbZzBsBbsr}) SelectOrClear(c, -1);
        // A payee typed over a picked unit is no longer that unit: its short name leaves the stub
        // (a stub text the clerk set by hand stays).
        if (StubPayeeOf(CmbChkSkr->currentText()) != LblChkCgSkr->toolTip()) LblChkCgSkr->setToolTip(QString());
    }
    inputs_.UpdateLabelBold(LblChkCgSkr);
}

// The stub payee is dropped only when it is still the picked unit's short name and the payee no
// longer equals that unit's name. After picking a unit and typing over its name, the stub comes
// back empty. A stub written by hand differs from the short name and stays.
QString ChequePage::StubPayeeOf(const QString& payee) const {
    const QString stub = LblChkCgSkr->toolTip();
    if (!pickedUnitName_.isEmpty() && stub == pickedShortName_ && payee != pickedUnitName_) return {};
    return stub;
}

void ChequePage::SaveNewPayeeUnit() {
    const QString payee = CmbChkSkr->currentText();
    // Runs only for a non-empty payee that is not yet an item.
    if (payee.isEmpty() || CmbChkSkr->findText(payee, Qt::MatchExactly) >= 0) return;
    NewUnitEntry entry;
    entry.FullName = payee;
    entry.ShortName = StubPayeeOf(payee);
    // Nothing is saved when the details dialog is declined.
    if (!lists_.NewUnitDetails(entry)) return;
    entry.FullName = payee; // the name is the typed payee, whatever the dialog did

    const QString line = qm::NewUnitRecordLine(entry);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    // The unit goes to the file first. KhdwList and the combos change only once it is saved, so a
    // failed write leaves both as they were.
    const bool saved = qm::AppendTableLine(AppDir() + QStringLiteral("往来单位数据.txt"), line, &error);
    if (saved) {
        KhdwList.append(line);
        lists_.ResetTabListsExcept(-1);
        LoadChkUnitCombos();
        // The appended unit is the last line of KhdwList, so the last payee item is selected and
        // its handler run.
        CmbChkSkr->setCurrentIndex(CmbChkSkr->count() - 1);
        lists_.RunSelectHandler(CmbChkSkr);
        road_.SetStatusText(1, QStringLiteral("新单位信息已经保存！"));
    }
    // The wait cursor is restored before any error box is shown.
    QApplication::restoreOverrideCursor();
    if (!saved) qm::ShowError(QStringLiteral("新单位信息保存失败：") + error);
}

void ChequePage::ApplyChequeOptions(const ChequeOptions& o) {
    SetPrintedColour(LblChkCprQc, o.PayerNamePrinted);
    SetPrintedColour(LblChkBank, o.BankNamePrinted);
    SetPrintedColour(LblChkZh, o.AccountPrinted);
    // This is the colour that ReadChkValues tests with ShownRed: a bank number that is not printed
    // leaves BankId empty. The edit's own text turns red as well.
    SetPrintedColour(LbChkBankId, o.BankIdPrinted);
    QPalette p = EdtChkBankId->palette();
    p.setColor(QPalette::Text, o.BankIdPrinted ? QApplication::palette().color(QPalette::Text) : QColor(Qt::red));
    EdtChkBankId->setPalette(p);
    inputs_.ClearLabelText(LblChkCgSkr);
    inputs_.ClearLabelText(LblChkUsage);
    SelectIndex(CmbChkCprmc, o.OwnUnit);
    // Running the select with usersChoice false fills the account, bank and bank number without
    // storing a new default unit.
    ChkOwnUnitSelect(CmbChkCprmc, false);
    CheckRadio(RgChkTypeButtons, ChequeItemOfType(o.ChequeType));
    // An out-of-range sub-page index leaves the current tab.
    if (o.EndorsementSubPage >= 0 && o.EndorsementSubPage < PageCChkBS->count())
        PageCChkBS->setCurrentIndex(o.EndorsementSubPage);
    SetItems(CmbChktoJzd, o.LinkedSlips);
    BtnChktoJzd->setEnabled(o.LinkEnabled);
    // The linked index is applied only when linking is enabled.
    if (o.LinkEnabled) SelectIndex(CmbChktoJzd, o.LinkedIndex);
    ChbChkCgPrn->setChecked(o.PrintStub);
    edtChkNo->setText(o.BillNumber);
}

PageInputs ChequePage::Inputs() const {
    PageInputs in;
    in.Amounts = {EdtChkXxJe};
    in.Dates = {EdtchkDate, EdtXjbsDate, EdtZzbsDate};
    in.Usages = {CmbChkUsage, CmbChkInfo, CmbXjbsInfo, CmbZzbsInfo};
    in.PartyNames = {CmbChkSkr};
    in.TemplateCombos = {CmbChkList, CmbXjBsList, CmbZzBsList};
    in.PrintButtons = {BtnChkPrn, BtnXjbsPrn, BtnZzbsPrn};
    in.Pinyin = {{EdtChkPysx, CmbChkSkr}};
    in.BatchSpin = SeChkTsk;
    in.BatchButton = BtnChkTsk;
    in.StubLabels = {
        {LblChkCgSkr, QStringLiteral("请输入支票的存根收款人简称"), QStringLiteral("设置支票的存根收款人简称")},
        {LblChkUsage, QStringLiteral("请输入支票存根的用途内容"), QStringLiteral("设置支票的存根用途")}};
    // Inputs is const but these handlers change the page, hence the const_cast. They capture this,
    // so they must not run after the page is gone.
    in.OnLeave = {{CmbChkSkr, [this] { const_cast<ChequePage*>(this)->CmbChkSkrExit(); }}};
    in.OnEnter = {{CmbChkSkr, [this] { const_cast<ChequePage*>(this)->SaveNewPayeeUnit(); }}};
    in.OnHover = {{BtnChkTsk, [this] { const_cast<ChequePage*>(this)->BtnChkTskMouseMove(); }}};
    in.ReprintLeaves = {CmbChkSkr};
    in.EndorsementDates = {EdtXjbsDate, EdtZzbsDate};
    return in;
}

// Only the usage and more-info kinds touch this page; other kinds do nothing.
void ChequePage::RefillList(DataKind kind) {
    if (kind == dkUsage) {
        FillUsageCombo(CmbChkUsage);
    }
    if (kind == dkMoreInfo) {
        FillMoreInfoCombo(CmbChkInfo);
        FillMoreInfoCombo(CmbXjbsInfo);
        FillMoreInfoCombo(CmbZzbsInfo);
    }
}

bool ChequePage::ApplyOptions(const TemplateOptions& options) {
    return ApplyOptionsOf(options, *this, &ChequePage::ApplyChequeOptions);
}

// Returns nullptr for a category this page doesn't hold.
QComboBox* ChequePage::CategoryCombo(BillCategory category) const {
    switch (category) {
    case bcChk: return CmbChkList;
    case bcXjBs: return CmbXjBsList;
    case bcZzBs: return CmbZzBsList;
    default: return nullptr;
    }
}

void ChequePage::FocusMainInput() {
    // The endorsement tab is brought back in line with the cheque type before focus goes to the
    // payee.
    PageCChkBS->setCurrentIndex(EndorsementSubPageOf(ChequeTypeOfItem(RgChkTypeButtons->checkedId())));
    CmbChkSkr->setFocus();
}

FormPrintPage* ChequePage::TypePrintPage(BillCategory category) {
    switch (category) {
    case bcChk: return print_.get();
    case bcXjBs: return xjBsPrint_.get();
    case bcZzBs: return zzBsPrint_.get();
    default: return nullptr;
    }
}

// One row layout serves every cheque type.
TskLayout ChequePage::BatchLayout(std::optional<TemplateType>) { return TskLayout::Chk; }

namespace {
// These keys are read from the main settings section, with the defaults below used when a key is
// absent.
const QString kZjmcKey = QStringLiteral("证件名称");
const QString kFzjgKey = QStringLiteral("发证机关");
const QString kSfzKey = QStringLiteral("身份证号");
const QString kDefaultZjmc = QStringLiteral("居民身份证");
const QString kDefaultFzjg = QStringLiteral("公安局");
const QString kDefaultSfz = QStringLiteral("110101199001010000");
} // namespace

// The cash endorsement's identity document, kept in the main settings.
void ChequePage::ReadMainSettings(const IniFile& ini) {
    CmbXjBsZjmc->addItem(ini.ReadString(MainSettingsSection, kZjmcKey, kDefaultZjmc));
    // Each stored value becomes item 0 of its combo, and WriteMainSettings compares against item 0
    // so that it writes only a changed value.
    CmbXjBsZjmc->setCurrentIndex(0);
    EdtXjbsFzjg->setText(ini.ReadString(MainSettingsSection, kFzjgKey, kDefaultFzjg));
    CmbxjBsSfz->addItem(ini.ReadString(MainSettingsSection, kSfzKey, kDefaultSfz));
    CmbxjBsSfz->setCurrentIndex(0);
}

// check receives the result of each write made. A combo text that is empty after trimming is never
// written. The issuer edit is compared with the file's current value instead, so it can be written
// empty.
void ChequePage::WriteMainSettings(IniFile& ini, const std::function<void(bool)>& check) {
    const QString& sec = MainSettingsSection;
    const QString zjmc = CmbXjBsZjmc->currentText().trimmed();
    if (!zjmc.isEmpty() && zjmc != CmbXjBsZjmc->itemText(0)) check(ini.WriteString(sec, kZjmcKey, zjmc));
    if (EdtXjbsFzjg->text() != ini.ReadString(sec, kFzjgKey, kDefaultFzjg))
        check(ini.WriteString(sec, kFzjgKey, EdtXjbsFzjg->text()));
    const QString sfz = CmbxjBsSfz->currentText().trimmed();
    if (!sfz.isEmpty() && sfz != CmbxjBsSfz->itemText(0)) check(ini.WriteString(sec, kSfzKey, sfz));
}

bool ChequePage::FunctionKey(int key, QWidget* focus) {
    if (key != Qt::Key_F2) return false;
    // within covers the widget and its children, such as an editable combo's line edit.
    auto within = [focus](QWidget* w) { return focus && (focus == w || w->isAncestorOf(focus)); };
    if (within(CmbChkSkr)) {
        // Leaving the payee runs its exit action; a stub text the clerk set stays as it was, a
        // picked unit's short name follows the payee.
        const QString stub = LblChkCgSkr->toolTip();
        // own means the stub was set by hand: no unit is picked, or the stub differs from the
        // picked short name. Moving focus and running the exit action can replace the stub with a
        // unit's short name, so a hand-set stub is put back afterwards.
        const bool own = pickedUnitName_.isEmpty() || stub != pickedShortName_;
        EdtChkXxJe->setFocus();
        CmbChkSkrExit();
        if (own) LblChkCgSkr->setToolTip(stub);
        inputs_.UpdateLabelBold(LblChkCgSkr);
        inputs_.EditLabelHint(LblChkCgSkr);
        return true;
    }
    if (within(CmbChkUsage)) {
        // F2 in the usage combo edits the stub usage text.
        inputs_.EditLabelHint(LblChkUsage);
        return true;
    }
    return false;
}

// The deposit slip's values carried over to the cheque.
void ChequePage::TakeLinked(const LinkedValues& values) {
    const auto* jzd = std::get_if<const JzdValues*>(&values);
    // Only a deposit-slip pointer that is not null is taken. The slip's values are laid over the
    // form now shown, and the result is shown again.
    if (!jzd || !*jzd) return;
    ChkValues chk = ReadChkValues();
    LinkJzdToChk(**jzd, chk);
    ShowChkValues(chk);
    edtChkNo->setFocus();
}

QStringList ChequePage::LinkedTemplateItems() const {
    QStringList items;
    for (int i = 0; i < CmbChktoJzd->count(); ++i) items.append(CmbChktoJzd->itemText(i));
    return items;
}

void ChequePage::ShowFieldsPrinted(bool payerName, bool bankName, bool account) {
    SetPrintedColour(LblChkCprQc, payerName);
    SetPrintedColour(LblChkBank, bankName);
    SetPrintedColour(LblChkZh, account);
}

void ChequePage::ShowEndorsementOf(BillCategory category) {
    // The sub-pages are in category order: cash, transfer.
    if (category == bcXjBs || category == bcZzBs) PageCChkBS->setCurrentIndex(category - bcXjBs);
}

void ChequePage::BtnChkTskMouseMove() {
    // The tool tip follows the caption, which differs from the batch caption while the button
    // stands for ending a run.
    BtnChkTsk->setToolTip(BtnChkTsk->text() == kBatchCaption ? QStringLiteral("保存当前票据内容,以后进行批量打印")
                                                             : QStringLiteral("取消或结束批量打印操作"));
}

} // namespace qm
