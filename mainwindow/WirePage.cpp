/*
 * Builds and runs the ordinary wire-transfer page. BuildControls creates every widget and stores
 * its pointer, so Connect, ReadDhValues, ShowDhValues and the other methods can run only after it.
 * ReadDhValues and ShowDhValues move a whole DhValues between the controls and the print code. The
 * nested WirePrint adapter is what the print road calls: it reads and shows values through the
 * page, hands commits back to CommittedDh and forwards busy and batch state to the shared
 * PrintServices. Option widgets are bound to named settings under the page's index, and
 * ApplyWireOptions loads them back.
 */
#include "mainwindow/WirePage.h"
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
class WirePage::WirePrint final : public DhPrintPage {
public:
    // Keeps a reference, not a copy, of the page; the page owns this adapter through print_, so
    // the adapter never outlives it.
    explicit WirePrint(WirePage& page) : p_(page) {}
    DhValues Current() const override { return p_.ReadDhValues(); }
    void Show(const DhValues& v) override { p_.ShowDhValues(v); }
    QString TemplateName() const override { return p_.CmbDhList->currentText(); }
    // The template is chosen by the template combo's current text together with the page's bill
    // category, and the road returns the prepared model by reference.
    const TemplateModel& PrepareTemplate() override {
        return p_.road_.PreparePageTemplate(p_.CmbDhList->currentText(), p_.Kind().Category);
    }
    void SetBillNumber(const QString& n) override { p_.edtDHNo->setText(n); }
    // Whether the number was saved is whatever the road reports for this page's index.
    bool SaveBillNumber() override { return p_.road_.NumberStepped(p_.Index()); }
    void FormCommitted(const PrintedFormRecord& f, const CommitResult& r) override { p_.CommittedDh(f, r); }
    void ShowPreview() override { p_.road_.ShowPrintPreview(); }
    // The print button, the pinyin search edit and the template combo are the controls switched
    // between busy and idle together.
    void SetBusy(bool on) override { p_.road_.SetPageBusy(p_.BtnPtdhPrn, on, p_.EdtDhPysx, p_.CmbDhList); }
    void BatchEnded() override { p_.road_.EndBatchUi(p_.Index()); }

protected:
    // Printing stops here unless one of the two remit-way boxes (1..2) is checked.
    bool MarksChosen() override { return RequireMarkChecked(p_.ChbDH, QStringLiteral("没有选择汇款方式！"), 2); }

private:
    WirePage& p_;
};

// print_ is created from *this during construction; the adapter only stores the reference, so the
// page's unfinished state at that point is not touched.
WirePage::WirePage(PrintServices& road, ListServices& lists, PartyServices& parties, OptionServices& options)
    : MainPage({pgDh, bcDh, QStringLiteral("普通电汇类"), "TabSheet3", &WireRecords}), road_(road), lists_(lists),
      parties_(parties), options_(options), print_(std::make_unique<WirePrint>(*this)) {}

WirePage::~WirePage() = default;

FormPrintPage& WirePage::PrintPage() { return *print_; }

void WirePage::Connect() {
    QWidget* w = Sheet();
    QObject::connect(BtnPtdhPrn, &QPushButton::clicked, w, [this] { BtnPtdhPrnClick(); });
    QObject::connect(BtnPtdhTsk, &QPushButton::clicked, w, [this] { BtnPtdhTskClick(); });
    // The payee's bank number goes into the extra information when the option says so.
    parties_.OnPartyPicked(CmbDhSkrQc, [this](int index) {
        // A negative index means no party was picked, and the extra information is cleared.
        // Otherwise field 4 of that party's record is copied only while the option box is checked.
        if (index < 0) CmbDhInfo->setEditText(QString());
        else if (ChbPtdhHhtoFjxx->isChecked()) CmbDhInfo->setEditText(KhdwFields(index).value(4));
    });

    // The remit-way boxes exclude each other.
    for (size_t n = 1; n <= 2; ++n)
        QObject::connect(ChbDH[n], &QCheckBox::clicked, w, [this, n] { CheckMarkGroup(ChbDH, ChbDH[n], 1, 2); });
    // Each option control is tied to a named setting under this page's index, so the same names
    // must match what ApplyWireOptions receives.
    options_.BindOptionCheck(ChbPtdhDxdate, Index(), QStringLiteral("日期大写"));
    options_.BindOptionCheck(ChbPtDhFgPrnYH, Index(), QStringLiteral("分割打印银行"));
    options_.BindOptionCheck(ChbPtdhHhtoFjxx, Index(), QStringLiteral("行号填写到附加信息"));
    options_.BindOptionSpin(SePtdhCopies, Index(), QStringLiteral("打印份数"));
    options_.BindOptionIndex(CmbPtdhDefHkfs, Index(), QStringLiteral("电汇默认汇款方式"));
    // activated fires only on a user choice, so loading options with SelectIndex does not re-run
    // this. A chosen way is turned into mark steps and applied through SetChbDH.
    QObject::connect(CmbPtdhDefHkfs, &QComboBox::activated, w,
                     [this](int index) { SetChbDH(WireRemitWayMarks(index)); });
}

// The grid is filled row by row: template, date and number in row 0, the two party blocks from row
// 1, then amount, usage, remit way, options and the buttons down to row 9.
void WirePage::BuildControls(QWidget* page) {
    auto* lay = new QVBoxLayout(page);
    auto* top = new QWidget;
    FormGrid f(top);
    CmbDhList = NewCombo("CmbDhList", false);
    EdtDhDate = NewEdit("EdtDhDate");
    edtDHNo = NewEdit("edtDHNo");
    f.put(0, 0, QStringLiteral("电汇模版"), CmbDhList);
    f.put(0, 1, QStringLiteral("日期"), EdtDhDate);
    f.put(0, 2, QStringLiteral("票据号码"), edtDHNo);

    const PartyBlocks party =
        BuildPartyBlock(f, 1,
                        {"lbDHLeft", QStringLiteral("汇   款   人"), "CmbDhHkrQc", "CmbDhHkrZh", "CmbDhHkrYh",
                         QStringLiteral("汇出行"), "EdtPtDhHkrSs", "EdtPtDhHkrDs", "EdtPtDhHkrQx"},
                        {"lbDHRight", QStringLiteral("收   款   人"), "CmbDhSkrQc", "CmbDhSkrZh", "CmbDhSkrYh",
                         QStringLiteral("汇入行"), "EdtPtDhSkrSs", "EdtPtDhSkrDs", "EdtPtDhSkrQx"});
    // The pointers returned by BuildPartyBlock are copied into the page's own fields, which every
    // other method here uses.
    lbDHLeft = party.Left.Title;
    CmbDhHkrQc = party.Left.Name;
    CmbDhHkrZh = party.Left.Account;
    CmbDhHkrYh = party.Left.Bank;
    EdtPtDhHkrSs = party.Left.Province;
    EdtPtDhHkrDs = party.Left.City;
    EdtPtDhHkrQx = party.Left.District;
    lbDHRight = party.Right.Title;
    CmbDhSkrQc = party.Right.Name;
    CmbDhSkrZh = party.Right.Account;
    CmbDhSkrYh = party.Right.Bank;
    EdtPtDhSkrSs = party.Right.Province;
    EdtPtDhSkrDs = party.Right.City;
    EdtPtDhSkrQx = party.Right.District;
    // Registering both blocks lets the party service drive them, including the payee pick handled
    // in Connect.
    parties_.AddPartyBlocks(party.Left, party.Right);

    EdtDhXxJe = NewEdit("EdtDhXxJe");
    EdtDhPassWord = NewEdit("EdtDhPassWord");
    MarkSecretField(EdtDhPassWord); // never in a crash report's screenshot
    EdtDhPysx = NewEdit("EdtDhPysx");
    f.put(6, 0, QStringLiteral("小写金额"), EdtDhXxJe);
    f.put(6, 1, QStringLiteral("支付密码"), EdtDhPassWord);
    f.put(6, 2, QStringLiteral("拼音查询"), EdtDhPysx);
    CmbDhUsage = NewCombo("CmbDhUsage");
    CmbDhInfo = NewCombo("CmbDhInfo");
    f.put(7, 0, QStringLiteral("用途"), CmbDhUsage);
    f.put(7, 1, QStringLiteral("附加信息"), CmbDhInfo);

    ChbDH[1] = NewCheck("ChbDH1", QStringLiteral("普通"));
    ChbDH[2] = NewCheck("ChbDH2", QStringLiteral("加急"));
    // The tags 1 and 2 number the remit-way boxes as the mark group uses them.
    SetTag(ChbDH[1], 1);
    SetTag(ChbDH[2], 2);
    f.whole(7, TitledBox(QStringLiteral("汇款方式"), {ChbDH[1], ChbDH[2]}), 2, 1);

    ChbPtdhDxdate = NewCheck("ChbPtdhDxdate", QStringLiteral("日期大写打印"));
    ChbPtDhFgPrnYH = NewCheck("ChbPtDhFgPrnYH", QStringLiteral("银行信息按照XX省XX市XX银行格式，分隔打印"));
    CmbPtdhDefHkfs = NewCombo("CmbPtdhDefHkfs", false, {QStringLiteral("普通"), QStringLiteral("加急")});
    ChbPtdhHhtoFjxx = NewCheck("ChbPtdhHhtoFjxx", QStringLiteral("行号项目填写到附加信息中"));
    SePtdhCopies = NewSpin("SePtdhCopies", 1, 200, 1);
    f.whole(8,
            TitledBox(QStringLiteral("选项设置"),
                      {ChbPtdhDxdate, ChbPtDhFgPrnYH, ChbPtdhHhtoFjxx,
                       HRow({new QLabel(QStringLiteral("默认汇款方式")), CmbPtdhDefHkfs,
                             new QLabel(QStringLiteral("打印份数")), SePtdhCopies})},
                      true),
            0, 3);

    BtnPtdhPrn = NewButton("BtnPtdhPrn", kPrintCaption);
    BtnPtdhTsk = NewButton("BtnPtdhTsk", kBatchCaption);
    SePtdhTsk = NewBatchSpin("SePtdhTsk");
    f.whole(9, HRow({BtnPtdhPrn, BtnPtdhTsk, SePtdhTsk}), 0, 3);
    lay->addWidget(top);
    lay->addStretch(1);
}

// PrintLeft and PrintRight come from the side titles: a title shown red means that side is
// switched off for printing.
DhValues WirePage::ReadDhValues() const {
    DhValues v;
    v.Date = EdtDhDate->text();
    v.Left = PlacePartyControls{CmbDhHkrQc, CmbDhHkrZh, CmbDhHkrYh, EdtPtDhHkrSs, EdtPtDhHkrDs, EdtPtDhHkrQx}.Read();
    v.Right = PlacePartyControls{CmbDhSkrQc, CmbDhSkrZh, CmbDhSkrYh, EdtPtDhSkrSs, EdtPtDhSkrDs, EdtPtDhSkrQx}.Read();
    v.Amount = EdtDhXxJe->text();
    v.BillNo = edtDHNo->text();
    v.Password = EdtDhPassWord->text();
    v.Usage = CmbDhUsage->currentText();
    v.MoreInfo = CmbDhInfo->currentText();
    // The remit way is stored as the caption of the checked box among the two.
    v.RemitWay = CheckedMarkCaption(ChbDH, 2);
    v.DateInWords = ChbPtdhDxdate->isChecked();
    v.SplitBank = ChbPtDhFgPrnYH->isChecked();
    v.BankNoToInfo = ChbPtdhHhtoFjxx->isChecked();
    v.PrintLeft = !ShownRed(lbDHLeft);
    v.PrintRight = !ShownRed(lbDHRight);
    v.Copies = SePtdhCopies->value();
    return v;
}

void WirePage::ShowDhValues(const DhValues& v) {
    EdtDhDate->setText(v.Date);
    PlacePartyControls{CmbDhHkrQc, CmbDhHkrZh, CmbDhHkrYh, EdtPtDhHkrSs, EdtPtDhHkrDs, EdtPtDhHkrQx}.Show(v.Left);
    PlacePartyControls{CmbDhSkrQc, CmbDhSkrZh, CmbDhSkrYh, EdtPtDhSkrSs, EdtPtDhSkrDs, EdtPtDhSkrQx}.Show(v.Right);
    EdtDhXxJe->setText(v.Amount);
    edtDHNo->setText(v.BillNo);
    EdtDhPassWord->setText(v.Password);
    SetComboText(CmbDhUsage, v.Usage);
    SetComboText(CmbDhInfo, v.MoreInfo);
    // The remit way is restored by matching a box's caption, the inverse of ReadDhValues.
    CheckControlByCaption(std::array{ChbDH[1], ChbDH[2]}, v.RemitWay);
    // Called last, so the batch spin box is brought in line after every field has been shown.
    road_.SyncBatchSpin();
}

// Counterparts added by the commit go into the unit combos. Each merge that added an entry resets
// the other tabs' lists. The usage and extra-information combos are refilled only if the commit
// added to them, keeping the typed text.
void WirePage::CommittedDh(const PrintedFormRecord& form, const CommitResult& result) {
    AppendAddedUnits(form, result, {{CmbDhHkrQc, CmbDhHkrZh, CmbDhHkrYh}, {CmbDhSkrQc, CmbDhSkrZh, CmbDhSkrYh}});
    for (const MergeResult& m : result.Merges)
        if (m.Added) lists_.ResetTabListsExcept(Index());
    if (result.UsageAdded) RefillKeepingText(CmbDhUsage, FillUsageCombo);
    if (result.InfoAdded) RefillKeepingText(CmbDhInfo, FillMoreInfoCombo);
}

void WirePage::BtnPtdhPrnClick() {
    // The page's template goes into the editor first: the preview draws the editor's kind.
    print_->PrepareTemplate();
    road_.Dispatch().Press(*print_);
}

// The batch button also stops a batch. If a batch is running it is stopped; if not, but the
// caption still differs from the batch caption, only the batch UI is ended. Otherwise the current
// values are appended as one line to the template's task file. The outcome is shown either as an
// error or as a status with the saved row, and focus returns to the date.
void WirePage::BtnPtdhTskClick() {
    if (road_.Dispatch().Batch().Active() || BtnPtdhTsk->text() != kBatchCaption) {
        if (road_.Dispatch().Batch().Active()) road_.Dispatch().Stop();
        else road_.EndBatchUi(Index());
        return;
    }
    QString error;
    int row = 0;
    if (!AppendTskLine(CmbDhList->currentText(), TskLine(DhTskFields(ReadDhValues())), &error, &row)) ShowError(error);
    else road_.SetStatusText(1, TskSavedText(row));
    EdtDhDate->setFocus();
}

// The template combo is loaded first, then the party combos, usage and extra information.
void WirePage::LoadDhLists() {
    lists_.LoadPageTemplateCombo(CmbDhList, Kind().Category);
    LoadDhUnitCombos();
    FillUsageCombo(CmbDhUsage);
    FillMoreInfoCombo(CmbDhInfo);
}

void WirePage::LoadDhUnitCombos() {
    parties_.LoadThreeComboParty(Index(), CmbDhHkrQc, CmbDhHkrZh, CmbDhHkrYh, CmbDhSkrQc, CmbDhSkrZh, CmbDhSkrYh, true);
}

// setChecked does not emit clicked, so the remit-way boxes are set through SetChbDH, which applies
// the group rule itself.
void WirePage::ApplyWireOptions(const WireOptions& o) {
    ChbPtdhDxdate->setChecked(o.DateInWords);
    {
        // Signals of the copies spin box are blocked while the saved value is set, so anything
        // connected to its value changes does not treat the load as a user edit.
        const QSignalBlocker loading(SePtdhCopies);
        SePtdhCopies->setValue(o.Copies);
    }
    ChbPtDhFgPrnYH->setChecked(o.SplitBank);
    ChbPtdhHhtoFjxx->setChecked(o.BankNoToInfo);
    SelectIndex(CmbPtdhDefHkfs, o.RemitWay);
    SetChbDH(o.RemitMarks);
    edtDHNo->setText(o.BillNumber);
    lists_.SetOwnUnitIndex(CmbDhHkrQc, o.OwnUnit);
}

// Steps with numbers outside 1..2 are skipped. For example, a step (2, true) checks box 2 and then
// runs the same group check the click handler uses.
void WirePage::SetChbDH(const MarkSteps& steps) {
    for (const auto& [number, checked] : steps) {
        if (number < 1 || number > 2) continue;
        ChbDH[static_cast<size_t>(number)]->setChecked(checked);
        CheckMarkGroup(ChbDH, ChbDH[static_cast<size_t>(number)], 1, 2);
    }
}

// Hands the page's controls to shared handlers by role. The pinyin edit searches the payee name
// combo, and each side's title is paired with its print setting.
PageInputs WirePage::Inputs() const {
    PageInputs in;
    in.Amounts = {EdtDhXxJe};
    in.Dates = {EdtDhDate};
    in.Usages = {CmbDhUsage, CmbDhInfo};
    in.PartyNames = {CmbDhHkrQc, CmbDhSkrQc};
    in.TemplateCombos = {CmbDhList};
    in.PrintButtons = {BtnPtdhPrn};
    in.Pinyin = {{EdtDhPysx, CmbDhSkrQc}};
    in.BatchSpin = SePtdhTsk;
    in.BatchButton = BtnPtdhTsk;
    in.PartySwitches = {{lbDHLeft, QStringLiteral("是否打印电汇汇款人")},
                        {lbDHRight, QStringLiteral("是否打印电汇收款人")}};
    return in;
}

// Only usage and extra-information kinds have a combo on this page; any other kind is ignored.
void WirePage::RefillList(DataKind kind) {
    if (kind == dkUsage) {
        FillUsageCombo(CmbDhUsage);
    }
    if (kind == dkMoreInfo) {
        FillMoreInfoCombo(CmbDhInfo);
    }
}

bool WirePage::ApplyOptions(const TemplateOptions& options) {
    return ApplyOptionsOf(options, *this, &WirePage::ApplyWireOptions);
}

void WirePage::FocusMainInput() { CmbDhSkrQc->setFocus(); }

// Only this page's own bill category gets the adapter; any other category yields null.
FormPrintPage* WirePage::TypePrintPage(BillCategory category) {
    if (category == Kind().Category) return print_.get();
    return nullptr;
}

// The template type is ignored: this page always uses the Dh task layout.
TskLayout WirePage::BatchLayout(std::optional<TemplateType>) { return TskLayout::Dh; }

// Only the "ChbDH" prefix names marks here; any other prefix gives null.
QCheckBox* WirePage::MarkBox(const QString& prefix, int number) const {
    if (prefix == QLatin1String("ChbDH")) return MarkAt(ChbDH, number);
    return nullptr;
}

} // namespace qm
