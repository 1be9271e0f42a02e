/*
 * Runs the deposit-slip page: it builds the controls on its tab sheet, reads them into a JzdValues
 * and shows a JzdValues back, and lets the print road work the page through the nested SlipPrint
 * adapter it owns. Shared work goes through the six service references given to the constructor.
 * The checked slip type (paying or receiving) decides which party is the own unit, which pinyin
 * edit and party combo get focus, and whether cheque linking is on. Connect, the reads and the
 * shows all use the controls that BuildControls creates, so BuildControls has to run first.
 */
#include "mainwindow/DepositSlipPage.h"
#include "mainwindow/PrintPages.h"

#include "mainwindow/HistoryLists.h"
#include "mainwindow/PageInputs.h"
#include "mainwindow/PageWidgets.h"

#include "data/RecordViews.h"
#include "mainwindow/BatchFiles.h"
#include "platform/Messages.h"
#include "platform/SecretFields.h"
#include "print/ShareU.h"
#include "print/TemplateOptions.h"
#include "print/Words.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qm {

namespace {} // namespace

// The page as the print road sees it.
class DepositSlipPage::SlipPrint final : public JzdPrintPage {
public:
    // Holds only a reference to the page. The page owns the adapter through print_, so the adapter
    // never outlives it.
    explicit SlipPrint(DepositSlipPage& page) : p_(page) {}
    JzdValues Current() const override { return p_.ReadJzdValues(); }
    void Show(const JzdValues& v) override { p_.ShowJzdValues(v); }
    QString TemplateName() const override { return p_.CmbJzdList->currentText(); }
    // Prepares the template named in the page's template combo, under the page's own category.
    const TemplateModel& PrepareTemplate() override {
        return p_.road_.PreparePageTemplate(p_.CmbJzdList->currentText(), p_.Kind().Category);
    }
    void SetBillNumber(const QString& n) override { p_.edtJZDNo->setText(n); }
    // Returns whatever the print road reports for stepping this page's bill number.
    bool SaveBillNumber() override { return p_.road_.NumberStepped(p_.Index()); }
    void FormCommitted(const PrintedFormRecord& f, const CommitResult& r) override { p_.CommittedJzd(f, r); }
    void ShowPreview() override { p_.road_.ShowPrintPreview(); }
    // The pinyin edit that is locked while busy follows the slip type: the left one for a receipt
    // slip and the right one otherwise. FocusMainInput and the batch button use the same choice.
    void SetBusy(bool on) override {
        p_.road_.SetPageBusy(p_.BtnJzdPrn, on,
                             p_.JzdType() == TemplateType::ReceiptSlip ? p_.EdtJzdLeftPysx : p_.EdtJzdRightPysx,
                             p_.CmbJzdList);
    }
    void BatchEnded() override { p_.road_.EndBatchUi(p_.Index()); }

private:
    DepositSlipPage& p_;
};

// MainPage gets the page's kind: page id, category, caption, sheet name and record set.
// Kind().Category and Index() later read from it.
DepositSlipPage::DepositSlipPage(PrintServices& road, ListServices& lists, PartyServices& parties,
                                 OptionServices& options, InputServices& inputs, LinkServices& links)
    : MainPage({pgJzd, bcJzd, QStringLiteral("进账单类"), "TabSheet2", &DepositSlipRecords}), road_(road),
      lists_(lists), parties_(parties), options_(options), inputs_(inputs), links_(links),
      print_(std::make_unique<SlipPrint>(*this)) {}

// Defined here, after SlipPrint is complete, so the unique_ptr in print_ can destroy it.
DepositSlipPage::~DepositSlipPage() = default;

FormPrintPage& DepositSlipPage::PrintPage() { return *print_; }

// The sheet is the context object of every connection, so Qt drops the connections when the sheet
// is destroyed. Each Bind call ties a control to a named option under this page's index.
void DepositSlipPage::Connect() {
    QWidget* w = Sheet();
    // The print road's view of the page.

    QObject::connect(BtnJzdPrn, &QPushButton::clicked, w, [this] { BtnJzdPrnClick(); });
    QObject::connect(BtnJzdTsk, &QPushButton::clicked, w, [this] { BtnJzdTskClick(); });
    QObject::connect(BtnJzdToChk, &QPushButton::clicked, w, [this] { BtnJzdToChkClick(); });

    // Options.
    options_.BindOptionCheck(ChbJzdPrnCg, Index(), QStringLiteral("打印进账单存根"));
    options_.BindOptionCheck(ChbJzdZLDateDx, Index(), QStringLiteral("日期大写"));
    options_.BindOptionCheck(ChbJzdCgDateDx, Index(), QStringLiteral("存根联日期大写打印"));
    options_.BindOptionSpin(SeJzdCopies, Index(), QStringLiteral("打印份数"));
    // idClicked passes the button id that RgJzdTypeClick turns into a template type.
    QObject::connect(RgJzdTypeButtons, &QButtonGroup::idClicked, w, [this](int id) { RgJzdTypeClick(id); });
    options_.BindOptionIndex(CmbJzdToChk, Index(), QStringLiteral("联动转账支票索引"));
}

// Lays out a grid of labelled rows from 0 to 10. The party block starts at row 1, and the next row
// used after it is 5.
void DepositSlipPage::BuildControls(QWidget* page) {
    auto* lay = new QVBoxLayout(page);
    auto* top = new QWidget;
    FormGrid f(top);
    CmbJzdList = NewCombo("CmbJzdList", false);
    EdtJzdDate = NewEdit("EdtJzdDate");
    edtJZDNo = NewEdit("edtJZDNo");
    f.put(0, 0, QStringLiteral("进账单模版"), CmbJzdList);
    f.put(0, 1, QStringLiteral("日期"), EdtJzdDate);
    f.put(0, 2, QStringLiteral("票据号码"), edtJZDNo);

    const PartyBlocks party = BuildPartyBlock(f, 1,
                                              {"lbJZDLeft", QStringLiteral("出  票  人"), "CmbJzdChprQC",
                                               "CmbJzdChprZh", "CmbJzdChprYh", QStringLiteral("开户银行")},
                                              {"lbJZDRight", QStringLiteral("收  票  人"), "CmbJzdCprQC", "CmbJzdCprZh",
                                               "CmbJzdCprYh", QStringLiteral("开户银行")});
    lbJZDLeft = party.Left.Title;
    CmbJzdChprQC = party.Left.Name;
    CmbJzdChprZh = party.Left.Account;
    CmbJzdChprYh = party.Left.Bank;
    lbJZDRight = party.Right.Title;
    CmbJzdCprQC = party.Right.Name;
    CmbJzdCprZh = party.Right.Account;
    CmbJzdCprYh = party.Right.Bank;
    // Registers both blocks with the party service, which can then work on them.
    parties_.AddPartyBlocks(party.Left, party.Right);
    EdtJzdLeftPysx = NewEdit("EdtJzdLeftPysx");
    EdtJzdRightPysx = NewEdit("EdtJzdRightPysx");
    f.put(5, 0, QStringLiteral("拼音查询"), EdtJzdLeftPysx);
    f.put(5, 2, QStringLiteral("拼音查询"), EdtJzdRightPysx);

    EdtJzdXxJe = NewEdit("EdtJzdXxJe");
    CmbJzdType = NewCombo("CmbJzdType", true,
                          {QStringLiteral("转账支票"), QStringLiteral("银行汇票"), QStringLiteral("银行本票"),
                           QStringLiteral("承兑汇票")});
    EdtJzdNum = NewEdit("EdtJzdNum");
    f.put(6, 0, QStringLiteral("小写金额"), EdtJzdXxJe);
    f.put(6, 1, QStringLiteral("票据种类"), CmbJzdType);
    f.put(6, 2, QStringLiteral("票据张数"), EdtJzdNum);

    CmbJzdUsage = NewCombo("CmbJzdUsage");
    CmbJzdInfo = NewCombo("CmbJzdInfo");
    EdtJzdPwd = NewEdit("EdtJzdPwd");
    MarkSecretField(EdtJzdPwd); // never in a crash report's screenshot
    LblJzdUsage = NewClickLabel("LblJzdUsage", QStringLiteral("存根内容"));
    f.put(7, 0, QStringLiteral("用途"), CmbJzdUsage);
    f.put(7, 1, QStringLiteral("附加信息"), CmbJzdInfo);
    f.put(7, 2, QStringLiteral("支付密码"), EdtJzdPwd);

    // The button ids fill RgJzdTypeButtons. OwnUnitCombo treats id 0 as the paying slip.
    RgJzdType = NewRadioGroup("RgJzdType", QString(), {QStringLiteral("付款进账单"), QStringLiteral("收款进账单")},
                              RgJzdTypeButtons);
    f.whole(8, RgJzdType, 0, 1);
    f.whole(8, LblJzdUsage, 1, 1);

    ChbJzdPrnCg = NewCheck("ChbJzdPrnCg", QStringLiteral("附加打印进账单/贷记凭证存根（收账通知）联"));
    ChbJzdPrnCg->setToolTip(QStringLiteral("如果进账单或者贷记凭证属于有存根联或者收账通知联的情况，必须选中"));
    ChbJzdZLDateDx = NewCheck("ChbJzdZLDateDx", QStringLiteral("正联日期大写打印"));
    ChbJzdCgDateDx = NewCheck("ChbJzdCgDateDx", QStringLiteral("存根联日期大写打印"));
    SeJzdCopies = NewSpin("SeJzdCopies", 1, 200, 4);
    auto* options = TitledBox(
        QStringLiteral("选项设置"),
        {ChbJzdPrnCg, ChbJzdZLDateDx, ChbJzdCgDateDx, HRow({new QLabel(QStringLiteral("打印份数")), SeJzdCopies})},
        true);
    f.whole(9, options, 0, 2);

    CmbJzdToChk = NewCombo("CmbJzdToChk", false);
    BtnJzdToChk = NewButton("BtnJzdToChk", QStringLiteral("联动"));
    BtnJzdToChk->setToolTip(QStringLiteral("根据付款进账单数据自动生成转账支票数据"));
    f.whole(9, TitledBox(QStringLiteral("联动转账支票"), {CmbJzdToChk, BtnJzdToChk}), 2, 1);

    BtnJzdPrn = NewButton("BtnJzdPrn", kPrintCaption);
    BtnJzdTsk = NewButton("BtnJzdTsk", kBatchCaption);
    SeJzdTsk = NewBatchSpin("SeJzdTsk");
    f.whole(10, HRow({BtnJzdPrn, BtnJzdTsk, SeJzdTsk}), 0, 3);
    lay->addWidget(top);
    lay->addStretch(1);
}

// Each name combo's chosen index is read next to its text, so ShowJzdValues can select the item
// again later.
JzdValues DepositSlipPage::ReadJzdValues() const {
    JzdValues v;
    v.Date = EdtJzdDate->text();
    v.LeftName = CmbJzdChprQC->currentText();
    v.LeftAccount = CmbJzdChprZh->currentText();
    v.LeftBank = CmbJzdChprYh->currentText();
    v.LeftIndex = ChosenIndex(CmbJzdChprQC);
    v.RightName = CmbJzdCprQC->currentText();
    v.RightAccount = CmbJzdCprZh->currentText();
    v.RightBank = CmbJzdCprYh->currentText();
    v.RightIndex = ChosenIndex(CmbJzdCprQC);
    // The payee account index counts only when the typed text still equals the item at the current
    // index. For example, if item 2 reads A but the text was edited to B, the index is -1.
    v.RightAccountIndex = CmbJzdCprZh->currentIndex() >= 0 &&
                                  CmbJzdCprZh->itemText(CmbJzdCprZh->currentIndex()) == CmbJzdCprZh->currentText()
                              ? CmbJzdCprZh->currentIndex()
                              : -1;
    v.Amount = EdtJzdXxJe->text();
    v.BillKind = CmbJzdType->currentText();
    v.BillCount = EdtJzdNum->text();
    v.BillNo = edtJZDNo->text();
    v.Usage = CmbJzdUsage->currentText();
    v.MoreInfo = CmbJzdInfo->currentText();
    v.Password = EdtJzdPwd->text();
    // The stub content lives in the label's tooltip, not in its text.
    v.StubUsage = LblJzdUsage->toolTip();
    v.JzdType = JzdType();
    v.PrintStub = ChbJzdPrnCg->isChecked();
    v.DateInWords = ChbJzdZLDateDx->isChecked();
    v.StubDateInWords = ChbJzdCgDateDx->isChecked();
    // PrintLeft and PrintRight are false when ShownRed reports true for that side's title label.
    v.PrintLeft = !ShownRed(lbJZDLeft);
    v.PrintRight = !ShownRed(lbJZDRight);
    v.Copies = SeJzdCopies->value();
    return v;
}

// Puts the values back into the controls. It ends by syncing the batch spin through the print
// road.
void DepositSlipPage::ShowJzdValues(const JzdValues& v) {
    EdtJzdDate->setText(v.Date);
    auto party = [this](QComboBox* name, QComboBox* account, QComboBox* bank, int index, const QString& n,
                        const QString& a, const QString& b) {
        // A stored index that is still inside the name list selects that item and runs its select
        // handler through the list service. An index of -1 or past the count sets the three texts
        // as typed.
        if (index >= 0 && index < name->count()) {
            name->setCurrentIndex(index);
            lists_.RunSelectHandler(name);
            return;
        }
        SetTyped(name, n);
        SetTyped(account, a);
        SetTyped(bank, b);
    };
    party(CmbJzdChprQC, CmbJzdChprZh, CmbJzdChprYh, v.LeftIndex, v.LeftName, v.LeftAccount, v.LeftBank);
    party(CmbJzdCprQC, CmbJzdCprZh, CmbJzdCprYh, v.RightIndex, v.RightName, v.RightAccount, v.RightBank);
    EdtJzdXxJe->setText(v.Amount);
    SetComboText(CmbJzdType, v.BillKind);
    EdtJzdNum->setText(v.BillCount);
    edtJZDNo->setText(v.BillNo);
    SetComboText(CmbJzdUsage, v.Usage);
    SetComboText(CmbJzdInfo, v.MoreInfo);
    EdtJzdPwd->setText(v.Password);
    LblJzdUsage->setToolTip(v.StubUsage);
    inputs_.UpdateLabelBold(LblJzdUsage);
    road_.SyncBatchSpin();
}

// Takes the merges in order with the form's parties by position, stopping at the shorter of the
// two lists.
void DepositSlipPage::CommittedJzd(const PrintedFormRecord& form, const CommitResult& result) {
    for (size_t i = 0; i < result.Merges.size() && i < form.Parties.size(); ++i) {
        const MergeResult& m = result.Merges[i];
        if (!m.Changed()) continue;
        const PartyValues& p = form.Parties[i].second;
        if (m.Added) {
            // A new unit is appended to the combos of both sides, so the payer and payee lists
            // stay parallel item for item.
            for (QComboBox* c : {CmbJzdChprQC, CmbJzdCprQC}) AppendKeeping(c, p.Name);
            for (QComboBox* c : {CmbJzdChprZh, CmbJzdCprZh}) AppendKeeping(c, p.Account);
            for (QComboBox* c : {CmbJzdChprYh, CmbJzdCprYh}) AppendKeeping(c, p.Bank);
        } else { // a unit known by name completed with its account and bank
            // A unit already known by name has its account and bank item replaced at m.Index, on
            // both sides.
            for (QComboBox* c : {CmbJzdChprZh, CmbJzdCprZh}) ReplaceItemKeeping(c, m.Index, p.Account);
            for (QComboBox* c : {CmbJzdChprYh, CmbJzdCprYh}) ReplaceItemKeeping(c, m.Index, p.Bank);
        }
        // The other tabs' unit lists are reset once for each changed party.
        lists_.ResetTabListsExcept(Index());
    }
    // The usage and extra-info lists are refilled only when the commit added to them, and the text
    // being typed is kept.
    if (result.UsageAdded) RefillKeepingText(CmbJzdUsage, FillUsageCombo);
    if (result.InfoAdded) RefillKeepingText(CmbJzdInfo, FillMoreInfoCombo);
    if (result.PageShowsForm) inputs_.ClearLabelText(LblJzdUsage);
}

// A print press goes through the dispatcher together with this page's adapter.
void DepositSlipPage::BtnJzdPrnClick() { road_.Dispatch().Press(*print_); }

// The button has two roles. During a batch it stops the batch. When it shows a caption other than
// the batch caption, it ends the batch UI. Otherwise it appends the current values as one batch
// line to the current template's file.
void DepositSlipPage::BtnJzdTskClick() {
    if (road_.Dispatch().Batch().Active() || BtnJzdTsk->text() != kBatchCaption) {
        if (road_.Dispatch().Batch().Active()) road_.Dispatch().Stop();
        else road_.EndBatchUi(Index());
        return;
    }
    QString error;
    int row = 0;
    // On success the row the line went to is shown in status field 1. On failure the error text is
    // shown.
    if (!qm::AppendTskLine(CmbJzdList->currentText(), qm::TskLine(qm::JzdTskFields(ReadJzdValues())), &error, &row))
        qm::ShowError(error);
    else road_.SetStatusText(1, qm::TskSavedText(row));
    (JzdType() == TemplateType::ReceiptSlip ? EdtJzdLeftPysx : EdtJzdRightPysx)->setFocus();
}

// Shows the cheque page with the chosen cheque template. A pointer to the local jzd is passed, so
// it is valid only during TakeLinked. Nothing happens when no page comes back.
void DepositSlipPage::BtnJzdToChkClick() {
    const JzdValues jzd = ReadJzdValues();
    const QString target = CmbJzdToChk->currentText();
    if (LinkedPage* cheque = links_.ShowLinkedPage(pgChk, target)) cheque->TakeLinked(&jzd);
}

// Saves the chosen type's stored code as the current template's type option, then updates the link
// controls.
void DepositSlipPage::RgJzdTypeClick(int index) {
    const TemplateType type = SlipTypeOfItem(index);
    SaveTemplateOption(CmbJzdList->currentText(), qm::OptionValue::Int, QStringLiteral("模版类型"), StoredCode(type));
    FollowJzdType(type);
}

void DepositSlipPage::FollowKindShown() { FollowJzdType(JzdType()); }

// A receipt slip has no linked cheque, so the list is cleared and the button is disabled.
// Otherwise the list is filled with the transfer-cheque templates. The first one is selected, or
// none when the list is empty, and the button is enabled even then.
void DepositSlipPage::FollowJzdType(TemplateType type) {
    if (type == TemplateType::ReceiptSlip) {
        CmbJzdToChk->clear();
        BtnJzdToChk->setEnabled(false);
        return;
    }
    const QStringList names = qm::LinkedTemplates(TemplateType::TransferCheque);
    CmbJzdToChk->clear();
    CmbJzdToChk->addItems(names);
    CmbJzdToChk->setCurrentIndex(names.isEmpty() ? -1 : 0);
    BtnJzdToChk->setEnabled(true);
}

// Runs when focus leaves the bill-kind combo, through Inputs' OnLeave. It saves the text as an
// option of the current template.
void DepositSlipPage::CmbJzdTypeExit() {
    SaveTemplateOption(CmbJzdList->currentText(), qm::OptionValue::Text, QStringLiteral("进账单类票据种类"),
                       CmbJzdType->currentText());
}

// A date typed as the count (what some banks want there) is written out in capital words.
void DepositSlipPage::EdtJzdNumExit() {
    // Text that is not a date is left as it is. A valid date is rewritten as yyyy-MM-dd before the
    // conversion.
    const QDate date = qm::ParseDateText(EdtJzdNum->text());
    if (!date.isValid()) return;
    EdtJzdNum->setText(DateToChineseWords(date.toString(QStringLiteral("yyyy-MM-dd")), DateDxType, true));
}

// Fills the template list first, then the unit combos, then the usage and extra-info lists.
void DepositSlipPage::LoadJzdLists() {
    lists_.LoadPageTemplateCombo(CmbJzdList, Kind().Category);
    LoadJzdUnitCombos();
    FillUsageCombo(CmbJzdUsage);
    FillMoreInfoCombo(CmbJzdInfo);
}

void DepositSlipPage::LoadJzdUnitCombos() {
    parties_.LoadThreeComboParty(Index(), CmbJzdChprQC, CmbJzdChprZh, CmbJzdChprYh, CmbJzdCprQC, CmbJzdCprZh,
                                 CmbJzdCprYh, true);
}

// Puts a template's saved options into the page. The own unit is set on the payee combo or on the
// payer combo, as the options say.
void DepositSlipPage::ApplyDepositSlipOptions(const DepositSlipOptions& o) {
    inputs_.ClearLabelText(LblJzdUsage);
    ChbJzdZLDateDx->setChecked(o.DateInWords);
    ChbJzdCgDateDx->setChecked(o.StubDateInWords);
    {
        // Blocks valueChanged while the saved copy count is set, so handlers connected to the spin
        // do not run for it.
        const QSignalBlocker loading(SeJzdCopies);
        SeJzdCopies->setValue(o.Copies);
    }
    ChbJzdPrnCg->setChecked(o.PrintStub);
    CmbJzdType->setCurrentText(o.BillKind);
    CheckRadio(RgJzdTypeButtons, SlipItemOfType(o.SlipType));
    SetItems(CmbJzdToChk, o.LinkedCheques);
    BtnJzdToChk->setEnabled(o.LinkEnabled);
    // The saved link index is selected only when linking is on.
    if (o.LinkEnabled) SelectIndex(CmbJzdToChk, o.LinkedIndex);
    edtJZDNo->setText(o.BillNumber);
    lists_.SetOwnUnitIndex(o.OwnUnitIsPayee ? CmbJzdCprQC : CmbJzdChprQC, o.OwnUnit);
}

// Describes the page's controls to the shared input handling. The number edit is listed as
// date-like, and each pinyin edit is paired with the name combo it searches.
PageInputs DepositSlipPage::Inputs() const {
    PageInputs in;
    in.Amounts = {EdtJzdXxJe};
    in.Dates = {EdtJzdDate};
    in.DateLike = {EdtJzdNum};
    in.Usages = {CmbJzdUsage, CmbJzdInfo};
    in.PartyNames = {CmbJzdChprQC, CmbJzdCprQC};
    in.TemplateCombos = {CmbJzdList};
    in.PrintButtons = {BtnJzdPrn};
    in.Pinyin = {{EdtJzdLeftPysx, CmbJzdChprQC}, {EdtJzdRightPysx, CmbJzdCprQC}};
    in.BatchSpin = SeJzdTsk;
    in.BatchButton = BtnJzdTsk;
    in.PartySwitches = {{lbJZDLeft, QStringLiteral("是否打印进账出票人")},
                        {lbJZDRight, QStringLiteral("是否打印进账单收票人")}};
    in.StubLabels = {{LblJzdUsage, QStringLiteral("请输入存根的用途内容"), QStringLiteral("设置存根内容")}};
    // Inputs is const, but these leave handlers change the page, hence the const_cast.
    in.OnLeave = {{CmbJzdType, [this] { const_cast<DepositSlipPage*>(this)->CmbJzdTypeExit(); }},
                  {EdtJzdNum, [this] { const_cast<DepositSlipPage*>(this)->EdtJzdNumExit(); }}};
    return in;
}

// Only usage and extra-info lists are refilled here. Any other kind is ignored.
void DepositSlipPage::RefillList(DataKind kind) {
    if (kind == dkUsage) {
        FillUsageCombo(CmbJzdUsage);
    }
    if (kind == dkMoreInfo) {
        FillMoreInfoCombo(CmbJzdInfo);
    }
}

// Hands the options to ApplyOptionsOf along with this page's apply method, and returns its result.
bool DepositSlipPage::ApplyOptions(const TemplateOptions& options) {
    return ApplyOptionsOf(options, *this, &DepositSlipPage::ApplyDepositSlipOptions);
}

void DepositSlipPage::FocusMainInput() {
    (JzdType() == TemplateType::ReceiptSlip ? CmbJzdChprQC : CmbJzdCprQC)->setFocus();
}

// The adapter serves only this page's own category. Any other category gets null.
FormPrintPage* DepositSlipPage::TypePrintPage(BillCategory category) {
    if (category == Kind().Category) return print_.get();
    return nullptr;
}

// A given type is stored on the adapter for the rows about to load. Without one, the layout
// follows the checked slip type.
TskLayout DepositSlipPage::BatchLayout(std::optional<TemplateType> jzdType) {
    print_->RowJzdType = jzdType; // the rows load into the party of the layout shown
    return JzdTskLayout(jzdType.value_or(JzdType()));
}

// checkedId is -1 when no button is checked, and SlipTypeOfItem gets that -1 as it is.
TemplateType DepositSlipPage::JzdType() const { return SlipTypeOfItem(RgJzdTypeButtons->checkedId()); }

// The own unit is the payer of a paying slip, the payee of a receiving one.
QComboBox* DepositSlipPage::OwnUnitCombo() const {
    // Compares the button id directly instead of going through JzdType.
    return RgJzdTypeButtons->checkedId() == 0 ? CmbJzdChprQC : CmbJzdCprQC;
}

// The cheque's values carried over to the deposit slip.
void DepositSlipPage::TakeLinked(const LinkedValues& values) {
    // Acts only on a non-null cheque pointer. Any other alternative is ignored. The current slip
    // values are overlaid with the cheque's values, shown, and focus moves to the date.
    const auto* chk = std::get_if<const ChkValues*>(&values);
    if (!chk || !*chk) return;
    JzdValues jzd = ReadJzdValues();
    LinkChkToJzd(**chk, jzd);
    ShowJzdValues(jzd);
    EdtJzdDate->setFocus();
}

// Copies the link combo's item texts in their order.
QStringList DepositSlipPage::LinkedTemplateItems() const {
    QStringList items;
    for (int i = 0; i < CmbJzdToChk->count(); ++i) items.append(CmbJzdToChk->itemText(i));
    return items;
}

} // namespace qm
