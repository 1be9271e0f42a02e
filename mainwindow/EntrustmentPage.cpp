/*
 * Builds and runs the entrustment-form page: its controls, the option and mark wiring, reading and
 * showing the form as WtsValues, printing, saving batch lines, and refreshing lists after a print
 * is committed. The nested EntrustPrint is the only view the print dispatcher gets of the page; it
 * reads and writes the controls through the page, and it routes busy state, bill numbers and
 * commits back to the page. The five business-type boxes and the two remit-way boxes are each kept
 * as a group with CheckMarkGroup, whether the change comes from a user's click, from code through
 * SetChbWTS and SetChbWTSDH, or from text typed into EdtQt. The four services are held by
 * reference and must outlive the page.
 */
#include "mainwindow/EntrustmentPage.h"
#include "mainwindow/PrintPages.h"

#include "mainwindow/HistoryLists.h"
#include "mainwindow/PageWidgets.h"

#include "data/RecordViews.h"
#include "mainwindow/BatchFiles.h"
#include "mainwindow/TransferPageParts.h"
#include "platform/Messages.h"
#include "print/ShareU.h"

#include "platform/SecretFields.h"
#include "print/TemplateOptions.h"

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
#include <QTabWidget>
#include <QVBoxLayout>

namespace qm {

// The page as the print road sees it.
class EntrustmentPage::EntrustPrint final : public WtsPrintPage {
public:
    // Keeps only a reference to the page; the page owns this object through print_, so the two
    // live and die together.
    explicit EntrustPrint(EntrustmentPage& page) : p_(page) {}
    WtsValues Current() const override { return p_.ReadWtsValues(); }
    void Show(const WtsValues& v) override { p_.ShowWtsValues(v); }
    QString TemplateName() const override { return p_.CmbWtsList->currentText(); }
    // Prepares the template by the name currently chosen in the page's template combo and by the
    // page's category.
    const TemplateModel& PrepareTemplate() override {
        return p_.road_.PreparePageTemplate(p_.CmbWtsList->currentText(), p_.Kind().Category);
    }
    void SetBillNumber(const QString& n) override { p_.edtWTSNo->setText(n); }
    // Whether the bill number stepped is decided by the print services for this page's index, not
    // by the adapter.
    bool SaveBillNumber() override { return p_.road_.NumberStepped(p_.Index()); }
    void FormCommitted(const PrintedFormRecord& f, const CommitResult& r) override { p_.CommittedWts(f, r); }
    void ShowPreview() override { p_.road_.ShowPrintPreview(); }
    // The print button, the pinyin edit and the template combo are the controls switched by the
    // busy state.
    void SetBusy(bool on) override { p_.road_.SetPageBusy(p_.BtnWtsPrn, on, p_.EdtWtsPysx, p_.CmbWtsList); }
    void BatchEnded() override { p_.road_.EndBatchUi(p_.Index()); }

protected:
    // Only the business-type group, boxes 1..5, is checked before printing; the remit-way boxes
    // are not required.
    bool MarksChosen() override { return RequireMarkChecked(p_.ChbWTS, QStringLiteral("没有选择业务类型"), 5); }

private:
    EntrustmentPage& p_;
};

// The MainPage descriptor gives the page its index, category, caption, sheet name and record set.
// EntrustPrint receives *this while the page is still under construction, but its constructor only
// stores the reference and reads nothing from the page yet.
EntrustmentPage::EntrustmentPage(PrintServices& road, ListServices& lists, PartyServices& parties,
                                 OptionServices& options)
    : MainPage({pgWts, bcWts, QStringLiteral("业务委托书类"), "TabSheet4", &EntrustmentRecords}), road_(road),
      lists_(lists), parties_(parties), options_(options), print_(std::make_unique<EntrustPrint>(*this)) {}

// Defined here, where EntrustPrint is complete, as unique_ptr requires.
EntrustmentPage::~EntrustmentPage() = default;

FormPrintPage& EntrustmentPage::PrintPage() { return *print_; }

// Every connection uses the page's sheet as its context object, so Qt drops the connections when
// the sheet is destroyed.
void EntrustmentPage::Connect() {
    QWidget* w = Sheet();
    QObject::connect(BtnWtsPrn, &QPushButton::clicked, w, [this] { BtnWtsPrnClick(); });
    QObject::connect(BtnWtsTsk, &QPushButton::clicked, w, [this] { BtnWtsTskClick(); });
    // A negative index clears the extra-info text. Otherwise, and only when the bank-number option
    // is on, field 4 of the picked party goes into that text; QStringList::value gives an empty
    // string if the party has fewer fields.
    parties_.OnPartyPicked(CmbWtsRightQc, [this](int index) {
        if (index < 0) CmbWtsInfo->setEditText(QString());
        else if (chbWtshhtofjxx->isChecked()) CmbWtsInfo->setEditText(KhdwFields(index).value(4));
    });
    // Also for a text put in by a batch row: with "其他" checked the other business marks clear.
    QObject::connect(EdtQt, &QLineEdit::textChanged, w, [this](const QString& text) {
        // Empty text leaves the business marks as they are.
        if (!text.isEmpty()) CheckMarkGroup(ChbWTS, ChbWTS[5], 1, 5);
    });

    // The business-type and remit-way boxes exclude each other within their groups.
    for (size_t n = 1; n <= 2; ++n)
        QObject::connect(ChbWTSDH[n], &QCheckBox::clicked, w,
                         [this, n] { CheckMarkGroup(ChbWTSDH, ChbWTSDH[n], 1, 2); });
    // n is captured by value, so each lambda keeps its own box number.
    for (size_t n = 1; n <= 5; ++n)
        QObject::connect(ChbWTS[n], &QCheckBox::clicked, w, [this, n] { CheckMarkGroup(ChbWTS, ChbWTS[n], 1, 5); });
    options_.BindOptionCheck(ChbWtsDxdate, Index(), QStringLiteral("日期大写"));
    options_.BindOptionCheck(ChbWtsFgPrnYh, Index(), QStringLiteral("分割打印银行"));
    options_.BindOptionCheck(chbWtshhtofjxx, Index(), QStringLiteral("行号填写到附加信息"));
    options_.BindOptionCheck(ChbWtsHzl, Index(), QStringLiteral("附加打印回执联"));
    options_.BindOptionIndex(CmbWtsDefHkfs, Index(), QStringLiteral("电汇默认汇款方式"));
    // activated fires only on a user's choice. Picking a default remit way therefore applies the
    // matching marks at once, while ApplyEntrustOptions sets the marks itself from the saved
    // options.
    QObject::connect(CmbWtsDefHkfs, &QComboBox::activated, w,
                     [this](int index) { SetChbWTSDH(EntrustRemitWayMarks(index)); });
    options_.BindOptionIndex(CmbWTSYwlx, Index(), QStringLiteral("默认业务类型"));
    QObject::connect(CmbWTSYwlx, &QComboBox::activated, w,
                     [this](int index) { SetChbWTS(EntrustBusinessTypeMarks(index)); });
}

void EntrustmentPage::BuildControls(QWidget* page) {
    auto* lay = new QVBoxLayout(page);
    auto* top = new QWidget;
    FormGrid f(top);
    CmbWtsList = NewCombo("CmbWtsList", false);
    EdtWtsDate = NewEdit("EdtWtsDate");
    edtWTSNo = NewEdit("edtWTSNo");
    f.put(0, 0, QStringLiteral("委托书模版"), CmbWtsList);
    f.put(0, 1, QStringLiteral("日期"), EdtWtsDate);
    f.put(0, 2, QStringLiteral("票据号码"), edtWTSNo);

    // The two party blocks fill the grid from row 1, and the fields that follow start at row 6.
    const PartyBlocks party = BuildPartyBlock(
        f, 1,
        {"lbWtsLeft", QStringLiteral("委   托   人"), "CmbWtsLeftQc", "CmbWtsLeftZh", "CmbWtsLeftYh",
         QStringLiteral("开户银行"), "EdtWtsLeftSs", "EdtWtsLeftDs", "EdtWtsLeftQx"},
        {"lbWtsRight", QStringLiteral("收   款   人"), "CmbWtsRightQc", "CmbWtsRightZh", "CmbWtsRightYh",
         QStringLiteral("开户银行"), "EdtWtsRightSs", "EdtWtsRightDs", "EdtWtsRightQx"});
    lbWtsLeft = party.Left.Title;
    CmbWtsLeftQc = party.Left.Name;
    CmbWtsLeftZh = party.Left.Account;
    CmbWtsLeftYh = party.Left.Bank;
    EdtWtsLeftSs = party.Left.Province;
    EdtWtsLeftDs = party.Left.City;
    EdtWtsLeftQx = party.Left.District;
    lbWtsRight = party.Right.Title;
    CmbWtsRightQc = party.Right.Name;
    CmbWtsRightZh = party.Right.Account;
    CmbWtsRightYh = party.Right.Bank;
    EdtWtsRightSs = party.Right.Province;
    EdtWtsRightDs = party.Right.City;
    EdtWtsRightQx = party.Right.District;
    // Registers both blocks with the party services, which then drive party picks such as the
    // handler bound in Connect.
    parties_.AddPartyBlocks(party.Left, party.Right);

    EdtWtsJeXx = NewEdit("EdtWtsJeXx");
    EdtWtsPassWord = NewEdit("EdtWtsPassWord");
    MarkSecretField(EdtWtsPassWord); // never in a crash report's screenshot
    EdtWtsPysx = NewEdit("EdtWtsPysx");
    f.put(6, 0, QStringLiteral("小写金额"), EdtWtsJeXx);
    f.put(6, 1, QStringLiteral("支付密码"), EdtWtsPassWord);
    f.put(6, 2, QStringLiteral("拼音查询"), EdtWtsPysx);
    CmbWtsUsage = NewCombo("CmbWtsUsage");
    CmbWtsInfo = NewCombo("CmbWtsInfo");
    EdtWtsJjhkqz = NewEdit("EdtWtsJjhkqz");
    f.put(7, 0, QStringLiteral("用途"), CmbWtsUsage);
    f.put(7, 1, QStringLiteral("附加信息"), CmbWtsInfo);
    f.put(7, 2, QStringLiteral("加急汇款签字"), EdtWtsJjhkqz);

    const QStringList business = {QStringLiteral("电汇"), QStringLiteral("信汇"), QStringLiteral("汇票申请书"),
                                  QStringLiteral("本票申请书"), QStringLiteral("其他")};
    static const char* const wtsNames[6] = {nullptr, "ChbWTS1", "ChbWTS2", "ChbWTS3", "ChbWTS4", "ChbWTS5"};
    // Slot 0 of ChbWTS stays null, and each box's Tag equals its index 1..5.
    for (int i = 1; i <= 5; ++i) {
        ChbWTS[static_cast<size_t>(i)] = NewCheck(wtsNames[i], business[i - 1]);
        SetTag(ChbWTS[static_cast<size_t>(i)], i);
    }
    EdtQt = NewEdit("EdtQt");
    // On row 8 the business group spans columns 0 and 1, and the remit-way group takes column 2 of
    // the same row.
    f.whole(8, TitledBox(QStringLiteral("业务类型"), {ChbWTS[1], ChbWTS[2], ChbWTS[3], ChbWTS[4], ChbWTS[5], EdtQt}), 0,
            2);
    ChbWTSDH[1] = NewCheck("ChbWTSDH1", QStringLiteral("普通"));
    ChbWTSDH[2] = NewCheck("ChbWTSDH2", QStringLiteral("加急"));
    SetTag(ChbWTSDH[1], 1);
    SetTag(ChbWTSDH[2], 2);
    f.whole(8, TitledBox(QStringLiteral("汇款方式"), {ChbWTSDH[1], ChbWTSDH[2]}), 2, 1);

    ChbWtsDxdate = NewCheck("ChbWtsDxdate", QStringLiteral("日期大写打印"));
    ChbWtsFgPrnYh = NewCheck("ChbWtsFgPrnYh", QStringLiteral("银行信息按照XX省XX市XX银行格式，分隔打印"));
    CmbWtsDefHkfs =
        NewCombo("CmbWtsDefHkfs", false, {QStringLiteral("普通"), QStringLiteral("加急"), QStringLiteral("不选")});
    // Starts on the third entry, the "no choice" item.
    CmbWtsDefHkfs->setCurrentIndex(2);
    // Uses the same captions as the business-type boxes.
    CmbWTSYwlx = NewCombo("CmbWTSYwlx", false, business);
    chbWtshhtofjxx = NewCheck("chbWtshhtofjxx", QStringLiteral("行号项目填写到附加信息中"));
    ChbWtsHzl = NewCheck("ChbWtsHzl", QStringLiteral("附加打印回执联"));
    f.whole(9,
            TitledBox(QStringLiteral("选项设置"),
                      {ChbWtsDxdate, ChbWtsFgPrnYh, chbWtshhtofjxx, ChbWtsHzl,
                       HRow({new QLabel(QStringLiteral("默认业务类型")), CmbWTSYwlx,
                             new QLabel(QStringLiteral("默认汇款方式")), CmbWtsDefHkfs})},
                      true),
            0, 3);

    BtnWtsPrn = NewButton("BtnWtsPrn", kPrintCaption);
    BtnWtsTsk = NewButton("BtnWtsTsk", kBatchCaption);
    SeWtsTsk = NewBatchSpin("SeWtsTsk");
    f.whole(10, HRow({BtnWtsPrn, BtnWtsTsk, SeWtsTsk}), 0, 3);
    lay->addWidget(top);
    lay->addStretch(1);
}

// Business and RemitWay are stored as the caption of the checked box in each group, not as an
// index. A party is marked as not to be printed when its title label is shown red.
WtsValues EntrustmentPage::ReadWtsValues() const {
    WtsValues v;
    v.Date = EdtWtsDate->text();
    v.Left =
        PlacePartyControls{CmbWtsLeftQc, CmbWtsLeftZh, CmbWtsLeftYh, EdtWtsLeftSs, EdtWtsLeftDs, EdtWtsLeftQx}.Read();
    v.Right =
        PlacePartyControls{CmbWtsRightQc, CmbWtsRightZh, CmbWtsRightYh, EdtWtsRightSs, EdtWtsRightDs, EdtWtsRightQx}
            .Read();
    v.Amount = EdtWtsJeXx->text();
    v.BillNo = edtWTSNo->text();
    v.Password = EdtWtsPassWord->text();
    v.Urgent = EdtWtsJjhkqz->text();
    v.Usage = CmbWtsUsage->currentText();
    v.MoreInfo = CmbWtsInfo->currentText();
    v.Business = CheckedMarkCaption(ChbWTS, 5);
    v.Other = EdtQt->text();
    v.RemitWay = CheckedMarkCaption(ChbWTSDH, 2);
    v.DateInWords = ChbWtsDxdate->isChecked();
    v.SplitBank = ChbWtsFgPrnYh->isChecked();
    v.BankNoToInfo = chbWtshhtofjxx->isChecked();
    v.Receipt = ChbWtsHzl->isChecked();
    v.PrintLeft = !ShownRed(lbWtsLeft);
    v.PrintRight = !ShownRed(lbWtsRight);
    return v;
}

// Restores only the form fields and the marks. The option checkboxes and the print switches are
// left as they are, so a loaded batch row does not change those settings. The batch spin is synced
// last, after every field has been set.
void EntrustmentPage::ShowWtsValues(const WtsValues& v) {
    EdtWtsDate->setText(v.Date);
    PlacePartyControls{CmbWtsLeftQc, CmbWtsLeftZh, CmbWtsLeftYh, EdtWtsLeftSs, EdtWtsLeftDs, EdtWtsLeftQx}.Show(v.Left);
    PlacePartyControls{CmbWtsRightQc, CmbWtsRightZh, CmbWtsRightYh, EdtWtsRightSs, EdtWtsRightDs, EdtWtsRightQx}.Show(
        v.Right);
    EdtWtsJeXx->setText(v.Amount);
    edtWTSNo->setText(v.BillNo);
    EdtWtsPassWord->setText(v.Password);
    EdtWtsJjhkqz->setText(v.Urgent);
    SetComboText(CmbWtsUsage, v.Usage);
    SetComboText(CmbWtsInfo, v.MoreInfo);
    CheckControlByCaption(std::array{ChbWTS[1], ChbWTS[2], ChbWTS[3], ChbWTS[4], ChbWTS[5]}, v.Business);
    EdtQt->setText(v.Other);
    CheckControlByCaption(std::array{ChbWTSDH[1], ChbWTSDH[2]}, v.RemitWay);
    road_.SyncBatchSpin();
}

// Newly added units are appended to their combos. Any merge that added something resets every
// other tab's lists, and the usage and info combos are refilled only when the commit added to
// them, keeping the text already typed.
void EntrustmentPage::CommittedWts(const PrintedFormRecord& form, const CommitResult& result) {
    AppendAddedUnits(form, result,
                     {{CmbWtsLeftQc, CmbWtsLeftZh, CmbWtsLeftYh}, {CmbWtsRightQc, CmbWtsRightZh, CmbWtsRightYh}});
    for (const MergeResult& m : result.Merges)
        if (m.Added) lists_.ResetTabListsExcept(Index());
    if (result.UsageAdded) RefillKeepingText(CmbWtsUsage, FillUsageCombo);
    if (result.InfoAdded) RefillKeepingText(CmbWtsInfo, FillMoreInfoCombo);
}

void EntrustmentPage::BtnWtsPrnClick() {
    // The page's template goes into the editor first: the preview draws the editor's kind.
    print_->PrepareTemplate();
    road_.Dispatch().Press(*print_);
}

// The batch button also acts as a stop button. While a batch runs the dispatcher is stopped; when
// the caption is not the batch caption, the batch UI is ended instead, and neither case saves a
// line. Otherwise the current values are appended as a line to the template's batch file, the
// saved row is reported in the status bar or the error is shown, and focus returns to the date
// field either way.
void EntrustmentPage::BtnWtsTskClick() {
    if (road_.Dispatch().Batch().Active() || BtnWtsTsk->text() != kBatchCaption) {
        if (road_.Dispatch().Batch().Active()) road_.Dispatch().Stop();
        else road_.EndBatchUi(Index());
        return;
    }
    QString error;
    int row = 0;
    if (!AppendTskLine(CmbWtsList->currentText(), TskLine(WtsTskFields(ReadWtsValues())), &error, &row))
        ShowError(error);
    else road_.SetStatusText(1, TskSavedText(row));
    EdtWtsDate->setFocus();
}

// Fills the template combo first, then the party, usage and info combos.
void EntrustmentPage::LoadWtsLists() {
    lists_.LoadPageTemplateCombo(CmbWtsList, Kind().Category);
    LoadWtsUnitCombos();
    FillUsageCombo(CmbWtsUsage);
    FillMoreInfoCombo(CmbWtsInfo);
}

void EntrustmentPage::LoadWtsUnitCombos() {
    parties_.LoadThreeComboParty(Index(), CmbWtsLeftQc, CmbWtsLeftZh, CmbWtsLeftYh, CmbWtsRightQc, CmbWtsRightZh,
                                 CmbWtsRightYh, true);
}

// The marks come from o.BusinessMarks and o.RemitMarks and are not derived here from the combo
// indexes that are selected just before.
void EntrustmentPage::ApplyEntrustOptions(const EntrustOptions& o) {
    ChbWtsDxdate->setChecked(o.DateInWords);
    ChbWtsHzl->setChecked(o.Receipt);
    ChbWtsFgPrnYh->setChecked(o.SplitBank);
    chbWtshhtofjxx->setChecked(o.BankNoToInfo);
    SelectIndex(CmbWTSYwlx, o.BusinessType);
    SetChbWTS(o.BusinessMarks);
    SelectIndex(CmbWtsDefHkfs, o.RemitWay);
    SetChbWTSDH(o.RemitMarks);
    edtWTSNo->setText(o.BillNumber);
    lists_.SetOwnUnitIndex(CmbWtsLeftQc, o.OwnUnit);
}

// Steps run in order, and each one is followed by the same group pass that a click triggers, so a
// later step can override an earlier one. Numbers outside 1..5, such as 0 or 6, are skipped.
void EntrustmentPage::SetChbWTS(const MarkSteps& steps) {
    for (const auto& [number, checked] : steps) {
        if (number < 1 || number > 5) continue;
        ChbWTS[static_cast<size_t>(number)]->setChecked(checked);
        CheckMarkGroup(ChbWTS, ChbWTS[static_cast<size_t>(number)], 1, 5);
    }
}

// Same as SetChbWTS, for the remit-way boxes 1..2.
void EntrustmentPage::SetChbWTSDH(const MarkSteps& steps) {
    for (const auto& [number, checked] : steps) {
        if (number < 1 || number > 2) continue;
        ChbWTSDH[static_cast<size_t>(number)]->setChecked(checked);
        CheckMarkGroup(ChbWTSDH, ChbWTSDH[static_cast<size_t>(number)], 1, 2);
    }
}

// Tells the main window which controls play each shared role. The pinyin edit searches into the
// recipient name combo, and the title labels act as switches for printing each party.
PageInputs EntrustmentPage::Inputs() const {
    PageInputs in;
    in.Amounts = {EdtWtsJeXx};
    in.Dates = {EdtWtsDate};
    in.Usages = {CmbWtsUsage, CmbWtsInfo};
    in.PartyNames = {CmbWtsLeftQc, CmbWtsRightQc};
    in.TemplateCombos = {CmbWtsList};
    in.PrintButtons = {BtnWtsPrn};
    in.Pinyin = {{EdtWtsPysx, CmbWtsRightQc}};
    in.BatchSpin = SeWtsTsk;
    in.BatchButton = BtnWtsTsk;
    in.PartySwitches = {{lbWtsLeft, QStringLiteral("是否打印委托书委托人")},
                        {lbWtsRight, QStringLiteral("是否打印委托书收款人")}};
    return in;
}

// Only usage and extra-info refills concern this page; every other kind is ignored.
void EntrustmentPage::RefillList(DataKind kind) {
    if (kind == dkUsage) {
        FillUsageCombo(CmbWtsUsage);
    }
    if (kind == dkMoreInfo) {
        FillMoreInfoCombo(CmbWtsInfo);
    }
}

bool EntrustmentPage::ApplyOptions(const TemplateOptions& options) {
    return ApplyOptionsOf(options, *this, &EntrustmentPage::ApplyEntrustOptions);
}

void EntrustmentPage::FocusMainInput() { CmbWtsRightQc->setFocus(); }

// Only the page's own category has a print page here; any other category gives null.
FormPrintPage* EntrustmentPage::TypePrintPage(BillCategory category) {
    if (category == Kind().Category) return print_.get();
    return nullptr;
}

// The slip type is ignored: this page always uses the Wts layout.
TskLayout EntrustmentPage::BatchLayout(std::optional<TemplateType>) { return TskLayout::Wts; }

// Looks up a mark box by its name prefix and number; any other prefix gives null.
QCheckBox* EntrustmentPage::MarkBox(const QString& prefix, int number) const {
    if (prefix == QLatin1String("ChbWTS")) return MarkAt(ChbWTS, number);
    if (prefix == QLatin1String("ChbWTSDH")) return MarkAt(ChbWTSDH, number);
    return nullptr;
}

} // namespace qm
