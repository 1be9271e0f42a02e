/*
 * Builds and runs the real-time transfer page: a template, a payer and a payee, an amount,
 * purpose, password and extra text, a stub, and ten function boxes. The nested RealTimePrint
 * adapter gives the shared print road what it needs. It reads and shows the page's values,
 * prepares the template and takes back bill numbers, busy state and commit results. Connect copies
 * the payee, amount and purpose into the stub fields as they change, so the stub follows the main
 * part unless edited after. BuildControls must run before Connect, ReadSSTValues and the other
 * members, since all of them use the widgets it creates.
 */
#include "mainwindow/RealTimePage.h"
#include "mainwindow/PrintPages.h"

#include "mainwindow/HistoryLists.h"
#include "mainwindow/PageWidgets.h"

#include "data/RecordViews.h"
#include "mainwindow/BatchFiles.h"
#include "mainwindow/TransferPageParts.h"
#include "platform/Messages.h"
#include "print/ShareU.h"
#include "print/Words.h"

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
class RealTimePage::RealTimePrint final : public SSTPrintPage {
public:
    // Keeps a reference to the page, so the page, which owns this adapter through print_, must
    // outlive every call the print road makes on it.
    explicit RealTimePrint(RealTimePage& page) : p_(page) {}
    SSTValues Current() const override { return p_.ReadSSTValues(); }
    void Show(const SSTValues& v) override { p_.ShowSSTValues(v); }
    QString TemplateName() const override { return p_.CmbSSTFKList->currentText(); }
    const TemplateModel& PrepareTemplate() override {
        // Loads the template named in the combo, within the page's category, so later drawing and
        // preview use that template.
        return p_.road_.PreparePageTemplate(p_.CmbSSTFKList->currentText(), p_.Kind().Category);
    }
    void SetBillNumber(const QString& n) override { p_.edtSSTNo->setText(n); }
    bool SaveBillNumber() override { return p_.road_.NumberStepped(p_.Index()); }
    void FormCommitted(const PrintedFormRecord& f, const CommitResult& r) override { p_.CommittedSST(f, r); }
    void ShowPreview() override { p_.road_.ShowPrintPreview(); }
    // Besides the print button, the payee name and the template combo are locked while busy, so
    // neither can change during a job.
    void SetBusy(bool on) override { p_.road_.SetPageBusy(p_.BtnSSTPrint, on, p_.CmbSSTRightQC, p_.CmbSSTFKList); }
    void BatchEnded() override { p_.road_.EndBatchUi(p_.Index()); }

protected:
    // A job is refused with that message unless RequireMarkChecked finds a checked box in ChbSST.
    bool MarksChosen() override { return RequireMarkChecked(p_.ChbSST, QStringLiteral("没有选择业务功能！"), 5); }

private:
    RealTimePage& p_;
};

// The MainPage data ties the page to its tab, batch kind, category caption, sheet name and record
// view.
RealTimePage::RealTimePage(PrintServices& road, ListServices& lists, PartyServices& parties, InputServices& inputs)
    : MainPage({pgSST, bcSST, QStringLiteral("实时通类"), "TabSheet7", &RealTimeRecords}), road_(road), lists_(lists),
      parties_(parties), inputs_(inputs), print_(std::make_unique<RealTimePrint>(*this)) {}

RealTimePage::~RealTimePage() = default;

FormPrintPage& RealTimePage::PrintPage() { return *print_; }

void RealTimePage::Connect() {
    QWidget* w = Sheet();
    // A function box and its stub twin (boxes of one Tag) move together; functions exclude each other.
    for (size_t n = 1; n <= 10; ++n)
        QObject::connect(ChbSST[n], &QCheckBox::clicked, w, [this, n] { CheckMarkGroup(ChbSST, ChbSST[n], 1, 10); });

    QObject::connect(BtnSSTPrint, &QPushButton::clicked, w, [this] { BtnSSTPrintClick(); });
    QObject::connect(BtnSSTTskSave, &QPushButton::clicked, w, [this] { BtnSSTTskSaveClick(); });

    // The stub follows the main part: payee, amount (words and figures) and purpose. Texts set by
    // code (the calculator, a batch row) count as well.
    parties_.OnPartyPicked(CmbSSTRightQC, [this](int) { LeSSTCgSKR->setText(CmbSSTRightQC->currentText()); });
    // Copies every edit of the payee name, typed or set by code, into the stub payee; a stub payee
    // typed later stays until the name changes again.
    QObject::connect(CmbSSTRightQC, &QComboBox::editTextChanged, w,
                     [this](const QString& text) { LeSSTCgSKR->setText(text); });
    QObject::connect(EdtSSTJEXx, &QLineEdit::textChanged, w, [this] { EdtSSTJEXxChange(); });
    QObject::connect(CmbSSTUsage, &QComboBox::editTextChanged, w,
                     [this](const QString& text) { LeSSTCgUsage->setText(text); });
}

void RealTimePage::EdtSSTJEXxChange() {
    // Runs the shared amount check first and reads the text only afterwards, so the words and the
    // stub see the text that check leaves.
    inputs_.EdtChkXxJeChange(EdtSSTJEXx);
    const QString text = EdtSSTJEXx->text();
    // An empty amount clears both the words and the stub amount instead of showing words for
    // nothing.
    if (text.isEmpty()) {
        EdtSSTJEDx->clear();
        LeSSTCgJE->clear();
        return;
    }
    // Words only for an amount the page takes: "1e5" or "+5" say nothing.
    const AmountReading amount = ReadAmountText(text);
    // JedxType == 1 selects the form of the words that AmountTextToWords builds.
    EdtSSTJEDx->setText(amount.Ok ? AmountTextToWords(amount.Text, JedxType == 1).Words : QString());
    // A text that is no amount (a decimal comma, "¥", extra decimals) is shown as typed, never as
    // 0.00 or as another amount; the print button refuses it.
    LeSSTCgJE->setText(FormatAmountKeepingExtraDecimals(text));
}

SSTValues RealTimePage::ReadSSTValues() const {
    SSTValues v;
    v.Date = EdtSSTDate->text();
    v.BillNo = edtSSTNo->text();
    v.Left = PlacePartyControls{CmbSSTFKRQC, CmbSSTFKRZH, CmbSSTFKHMC}.Read();
    v.Right = PlacePartyControls{CmbSSTRightQC, CmbSSTRightZH, CmbSSTRightYH}.Read();
    v.Amount = EdtSSTJEXx->text();
    v.Usage = CmbSSTUsage->currentText();
    v.Password = EdtSSTPassword->text();
    v.MoreInfo = CmbSSTMoreInfo->currentText();
    v.StubDate = EdtSSTCgDate->text();
    v.StubPayee = LeSSTCgSKR->text();
    v.StubAmount = LeSSTCgJE->text();
    v.StubUsage = LeSSTCgUsage->text();
    for (size_t n = 1; n <= 10; ++n) v.Marks[n] = ChbSST[n]->isChecked();
    // A party title shown red marks that party as not printed, so PrintLeft and PrintRight are the
    // inverse of the red state.
    v.PrintLeft = !ShownRed(lbSstLeft);
    v.PrintRight = !ShownRed(lbSSTRight);
    return v;
}

void RealTimePage::ShowSSTValues(const SSTValues& v) {
    EdtSSTDate->setText(v.Date);
    edtSSTNo->setText(v.BillNo);
    PlacePartyControls{CmbSSTFKRQC, CmbSSTFKRZH, CmbSSTFKHMC}.Show(v.Left);
    // Setting the payee name and the purpose fires the stub-copy handlers; the stub fields are set
    // after them, so the saved stub texts win over the copied ones.
    PlacePartyControls{CmbSSTRightQC, CmbSSTRightZH, CmbSSTRightYH}.Show(v.Right);
    // LeSSTCgJE is not restored from v.StubAmount: once Connect has run, it follows this amount
    // through EdtSSTJEXxChange.
    EdtSSTJEXx->setText(v.Amount);
    SetComboText(CmbSSTUsage, v.Usage);
    EdtSSTPassword->setText(v.Password);
    SetComboText(CmbSSTMoreInfo, v.MoreInfo);
    EdtSSTCgDate->setText(v.StubDate);
    LeSSTCgSKR->setText(v.StubPayee);
    LeSSTCgUsage->setText(v.StubUsage);
    // Only the five main-part boxes are searched for the caption SSTBusinessType gives; the stub
    // boxes are not set here.
    CheckControlByCaption(std::array{ChbSST[1], ChbSST[2], ChbSST[3], ChbSST[4], ChbSST[5]}, SSTBusinessType(v));
    road_.SyncBatchSpin();
}

void RealTimePage::CommittedSST(const PrintedFormRecord& form, const CommitResult& result) {
    // The payee controls are passed before the payer's, matching the order in which
    // AppendAddedUnits takes them.
    AppendAddedUnits(form, result,
                     {{CmbSSTRightQC, CmbSSTRightZH, CmbSSTRightYH}, {CmbSSTFKRQC, CmbSSTFKRZH, CmbSSTFKHMC}});
    // The other tabs' lists are reset once for each merge that added a unit, so two new parties
    // reset them twice.
    for (const MergeResult& m : result.Merges)
        if (m.Added) lists_.ResetTabListsExcept(Index());
}

void RealTimePage::BtnSSTPrintClick() {
    // The page's template goes into the editor first: the preview draws the editor's kind.
    print_->PrepareTemplate();
    road_.Dispatch().Press(*print_);
}

void RealTimePage::BtnSSTTskSaveClick() {
    // While a batch runs, or after its caption has changed, the batch button acts as stop: it
    // stops the running batch or else ends the batch UI, and saves no line.
    if (road_.Dispatch().Batch().Active() || BtnSSTTskSave->text() != kBatchCaption) {
        if (road_.Dispatch().Batch().Active()) road_.Dispatch().Stop();
        else road_.EndBatchUi(Index());
        return;
    }
    QString error;
    int row = 0;
    // Appends the current values as one batch line to the file of the selected template; the row
    // number is shown in the status bar.
    if (!AppendTskLine(CmbSSTFKList->currentText(), TskLine(SSTTskFields(ReadSSTValues())), &error, &row))
        ShowError(error);
    else road_.SetStatusText(1, TskSavedText(row));
    EdtSSTDate->setFocus();
}

void RealTimePage::BuildControls(QWidget* page) {
    auto* lay = new QVBoxLayout(page);
    auto* top = new QWidget;
    FormGrid f(top);
    CmbSSTFKList = NewCombo("CmbSSTFKList", false);
    EdtSSTDate = NewEdit("EdtSSTDate");
    edtSSTNo = NewEdit("edtSSTNo");
    f.put(0, 0, QStringLiteral("实时通模版"), CmbSSTFKList);
    f.put(0, 1, QStringLiteral("签发日期"), EdtSSTDate);
    f.put(0, 2, QStringLiteral("票据号码"), edtSSTNo);

    // The party blocks take the grid rows starting at 1; the amount row starts at 5.
    const PartyBlocks party = BuildPartyBlock(f, 1,
                                              {"lbSstLeft", QStringLiteral("付  款  人"), "CmbSSTFKRQC", "CmbSSTFKRZH",
                                               "CmbSSTFKHMC", QStringLiteral("开户行名称")},
                                              {"lbSSTRight", QStringLiteral("收  款  人"), "CmbSSTRightQC",
                                               "CmbSSTRightZH", "CmbSSTRightYH", QStringLiteral("开户行名称")});
    lbSstLeft = party.Left.Title;
    CmbSSTFKRQC = party.Left.Name;
    CmbSSTFKRZH = party.Left.Account;
    CmbSSTFKHMC = party.Left.Bank;
    lbSSTRight = party.Right.Title;
    CmbSSTRightQC = party.Right.Name;
    CmbSSTRightZH = party.Right.Account;
    CmbSSTRightYH = party.Right.Bank;
    // The payee's account on this page is searched as a plain combo.
    SetTag(CmbSSTRightZH, 0);
    parties_.AddPartyBlocks(party.Left, party.Right);

    EdtSSTJEXx = NewEdit("EdtSSTJEXx");
    EdtSSTJEDx = NewEdit("EdtSSTJEDx");
    // The amount in words is only derived from the figure in EdtSSTJEXxChange, never typed.
    EdtSSTJEDx->setReadOnly(true);
    f.put(5, 0, QStringLiteral("小写金额"), EdtSSTJEXx);
    f.put(5, 1, QStringLiteral("大写金额"), EdtSSTJEDx, 2);
    CmbSSTUsage = NewCombo("CmbSSTUsage");
    EdtSSTPassword = NewEdit("EdtSSTPassword");
    MarkSecretField(EdtSSTPassword); // never in a crash report's screenshot
    CmbSSTMoreInfo = NewCombo("CmbSSTMoreInfo");
    f.put(6, 0, QStringLiteral("用途"), CmbSSTUsage);
    f.put(6, 1, QStringLiteral("密码"), EdtSSTPassword);
    f.put(6, 2, QStringLiteral("附加信息"), CmbSSTMoreInfo);

    const QStringList mainMarks = {QStringLiteral("现金支票"), QStringLiteral("转账支票"), QStringLiteral("汇兑功能"),
                                   QStringLiteral("汇票申请"), QStringLiteral("本票申请")};
    const QStringList stubMarks = {QStringLiteral("现金支票"), QStringLiteral("转账支票"), QStringLiteral("汇兑功能"),
                                   QStringLiteral("银行汇票"), QStringLiteral("银行本票")};
    static const char* const sstNames[11] = {nullptr,   "ChbSST1", "ChbSST2", "ChbSST3", "ChbSST4", "ChbSST5",
                                             "ChbSST6", "ChbSST7", "ChbSST8", "ChbSST9", "ChbSST10"};
    // Boxes 1 to 5 are the main functions and 6 to 10 their stub twins, tagged 1 to 5 again. For
    // example, i = 8 gets stubMarks[2] "汇兑功能" and Tag 3, the same Tag as box 3. Index 0 of
    // sstNames and ChbSST is never used.
    for (int i = 1; i <= 10; ++i) {
        ChbSST[static_cast<size_t>(i)] = NewCheck(sstNames[i], i <= 5 ? mainMarks[i - 1] : stubMarks[i - 6]);
        SetTag(ChbSST[static_cast<size_t>(i)], i <= 5 ? i : i - 5);
    }
    f.whole(7, TitledBox(QStringLiteral("正联功能"), {ChbSST[1], ChbSST[2], ChbSST[3], ChbSST[4], ChbSST[5]}), 0, 3);

    EdtSSTCgDate = NewEdit("EdtSSTCgDate");
    LeSSTCgSKR = NewEdit("LeSSTCgSKR");
    LeSSTCgJE = NewEdit("LeSSTCgJE");
    LeSSTCgUsage = NewEdit("LeSSTCgUsage");
    f.put(8, 0, QStringLiteral("存根日期"), EdtSSTCgDate);
    f.put(8, 1, QStringLiteral("收款人"), LeSSTCgSKR);
    f.put(8, 2, QStringLiteral("金额"), LeSSTCgJE);
    f.put(9, 0, QStringLiteral("用途"), LeSSTCgUsage);
    f.whole(10, TitledBox(QStringLiteral("存根功能"), {ChbSST[6], ChbSST[7], ChbSST[8], ChbSST[9], ChbSST[10]}), 0, 3);

    BtnSSTPrint = NewButton("BtnSSTPrint", kPrintCaption);
    BtnSSTTskSave = NewButton("BtnSSTTskSave", kBatchCaption);
    SeSSTTsk = NewBatchSpin("SeSSTTsk");
    f.whole(11, HRow({BtnSSTPrint, BtnSSTTskSave, SeSSTTsk}), 0, 3);
    lay->addWidget(top);
    lay->addStretch(1);
}

void RealTimePage::LoadSSTLists() {
    lists_.LoadPageTemplateCombo(CmbSSTFKList, Kind().Category);
    LoadSSTUnitCombos();
    FillUsageCombo(CmbSSTUsage);
    FillMoreInfoCombo(CmbSSTMoreInfo);
}

void RealTimePage::LoadSSTUnitCombos() {
    parties_.LoadThreeComboParty(Index(), CmbSSTFKRQC, CmbSSTFKRZH, CmbSSTFKHMC, CmbSSTRightQC, CmbSSTRightZH,
                                 CmbSSTRightYH, false);
}

PageInputs RealTimePage::Inputs() const {
    PageInputs in;
    in.Amounts = {EdtSSTJEXx};
    in.Dates = {EdtSSTDate, EdtSSTCgDate};
    // These lists tell the shared input services which controls hold amounts, dates, texts, party
    // names and print switches.
    in.Usages = {CmbSSTUsage, CmbSSTMoreInfo};
    in.PartyNames = {CmbSSTFKRQC, CmbSSTRightQC};
    in.TemplateCombos = {CmbSSTFKList};
    in.PrintButtons = {BtnSSTPrint};
    in.BatchSpin = SeSSTTsk;
    in.BatchButton = BtnSSTTskSave;
    // Each party title is paired with the question its print switch asks.
    in.PartySwitches = {{lbSstLeft, QStringLiteral("是否打印实时通出票人")},
                        {lbSSTRight, QStringLiteral("是否打印实时通收票人")}};
    return in;
}

void RealTimePage::RefillList(DataKind kind) {
    // Only purpose and extra-information refills touch this page; any other kind is ignored.
    if (kind == dkUsage) FillUsageCombo(CmbSSTUsage);
    else if (kind == dkMoreInfo) FillMoreInfoCombo(CmbSSTMoreInfo);
}

bool RealTimePage::ApplyOptions(const TemplateOptions& options) {
    return ApplyOptionsOf(options, *this, &RealTimePage::ApplyRealTimeOptions);
}

void RealTimePage::FocusMainInput() { CmbSSTRightQC->setFocus(); }

// The template type is ignored: every batch of this page uses the SST layout.
TskLayout RealTimePage::BatchLayout(std::optional<TemplateType>) { return TskLayout::SST; }

QCheckBox* RealTimePage::MarkBox(const QString& prefix, int number) const {
    // Any prefix other than "ChbSST" gives nullptr, since this page has no other mark boxes.
    return prefix == QLatin1String("ChbSST") ? MarkAt(ChbSST, number) : nullptr;
}

void RealTimePage::ApplyRealTimeOptions(const RealTimeOptions& o) {
    edtSSTNo->setText(o.BillNumber);
    SetChbSST(o.Marks);
    // Sets the page's own unit as the selected entry in the payer name combo.
    lists_.SetOwnUnitIndex(CmbSSTFKRQC, o.OwnUnit);
}

void RealTimePage::SetChbSST(const MarkSteps& steps) {
    for (const auto& [number, checked] : steps) {
        // Steps outside 1..10 are skipped, since ChbSST has no boxes there.
        if (number < 1 || number > 10) continue;
        ChbSST[static_cast<size_t>(number)]->setChecked(checked);
        // Each step runs the same group check as a click, so twins and excluded functions follow.
        // A later step can therefore undo an earlier one, and the order of the steps matters.
        CheckMarkGroup(ChbSST, ChbSST[static_cast<size_t>(number)], 1, 10);
    }
}

} // namespace qm
