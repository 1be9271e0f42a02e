/*
 * Builds the real-time transfer page's controls, wires them to the main window, and moves their
 * contents to and from TSSTValues. BuildSSTPage creates and lays out the controls. ConnectSSTPage
 * uses those pointers, so it must run afterwards. It hooks clicks and text changes and fills
 * Form.SSTPrint.Hooks, through which the shared print road reads, shows, prepares and commits this
 * page's form. The ten function boxes are five main boxes and five stub twins that share Tags
 * 1..5. Handlers keep the stub's payee, amount and usage edits following the main fields, and
 * anything shared between pages is reached through Form.
 */
#include "mainwindow/SSTPage.h"

#include "mainwindow/HistoryLists.h"
#include "mainwindow/PageWidgets.h"
#include "mainwindow/Unit1.h"

#include "mainwindow/BatchFiles.h"
#include "mainwindow/TransferPageParts.h"
#include "platform/Messages.h"
#include "print/FormSet.h"
#include "print/ShareU.h"
#include "print/Words.h"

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

void SSTPage::ConnectSSTPage() {
    TForm1& w = Form;
    // A function box and its stub twin (boxes of one Tag) move together; functions exclude each other.
    for (size_t n = 1; n <= 10; ++n)
        QObject::connect(ChbSST[n], &QCheckBox::clicked, &w,
                         [this, n] { Form.CheckMarkGroup(ChbSST[n], 1, QStringLiteral("ChbSST"), 10); });

    auto& d = w.SSTPrint.Hooks;
    d.Read = [this] { return ReadSSTValues(); };
    d.Show = [this](const TSSTValues& v) { ShowSSTValues(v); };
    d.TemplateName = [this] { return CmbSSTFKList->currentText(); };
    // The template list is reshown only when its selection differs from this page's combo, so
    // repeated prints don't reload it; with no FormSet, the editor model is returned as it stands.
    d.PrepareTemplate = [this]() -> const TTemplateModel& {
        const QString name = CmbSSTFKList->currentText();
        if (FormSet && FormSet->TemplateList().SelectedName() != name) FormSet->ShowPageTemplates(name, TForm1::pgSST);
        return Form.EditorModel();
    };
    d.ShowBillNumber = [this](const QString& n) { edtSSTNo->setText(n); };
    d.SaveBillNumber = [this] { return Form.NumberStepped(TForm1::pgSST); };
    d.Committed = [this](const TPrintedForm& f, const TCommitResult& r) { CommittedSST(f, r); };
    d.ShowPreview = [this] { Form.ShowPrintPreview(); };
    d.SetBusy = [this](bool on) { Form.SetPageBusy(BtnSSTPrint, on, CmbSSTRightQC, CmbSSTFKList); };
    d.BatchEnded = [this] { Form.EndBatchUi(TForm1::pgSST); };
    // Answers through RequireMarkChecked whether some ChbSST box is checked; its message says that
    // no business function was selected.
    d.CheckMarks = [this] {
        return Form.RequireMarkChecked(QStringLiteral("ChbSST"), QStringLiteral("没有选择业务功能！"), 5);
    };
    QObject::connect(BtnSSTPrint, &QPushButton::clicked, &w, [this] { BtnSSTPrintClick(); });
    QObject::connect(BtnSSTTskSave, &QPushButton::clicked, &w, [this] { BtnSSTTskSaveClick(); });

    // The stub follows the main part: payee, amount (words and figures) and purpose. Texts set by
    // code (the calculator, a batch row) count as well.
    w.partyPicked_.insert(CmbSSTRightQC, [this](int) { LeSSTCgSKR->setText(CmbSSTRightQC->currentText()); });
    QObject::connect(CmbSSTRightQC, &QComboBox::editTextChanged, &w,
                     [this](const QString& text) { LeSSTCgSKR->setText(text); });
    // Routed through EdtSSTJEXxChange rather than a plain copy: the stub gets the formatted amount
    // and the words edit is filled as well.
    QObject::connect(EdtSSTJEXx, &QLineEdit::textChanged, &w, [this] { EdtSSTJEXxChange(); });
    QObject::connect(CmbSSTUsage, &QComboBox::editTextChanged, &w,
                     [this](const QString& text) { LeSSTCgUsage->setText(text); });
}

void SSTPage::EdtSSTJEXxChange() {
    // The shared amount check runs first, so the words and stub follow the text as it stands
    // afterwards.
    Form.EdtChkXxJeChange(EdtSSTJEXx);
    const QString text = EdtSSTJEXx->text();
    // An emptied amount clears both the words and the stub amount instead of converting empty
    // text.
    if (text.isEmpty()) {
        EdtSSTJEDx->clear();
        LeSSTCgJE->clear();
        return;
    }
    // JedxType chooses between two wordings; only the value 1 passes true.
    EdtSSTJEDx->setText(AmountTextToWords(text, JedxType == 1).Words);
    LeSSTCgJE->setText(FormatAmountText(text));
}

// Every field is read straight from its control; the stub amount is taken as shown, not recomputed
// from the amount.
TSSTValues SSTPage::ReadSSTValues() const {
    TSSTValues v;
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
    // Slot 0 of Marks is not written here; only boxes 1..10 exist.
    for (size_t n = 1; n <= 10; ++n) v.Marks[n] = ChbSST[n]->isChecked();
    // A party title shown red marks that side as not printed, so each Print flag is the negation.
    v.PrintLeft = !ShownRed(lbSstLeft);
    v.PrintRight = !ShownRed(lbSSTRight);
    return v;
}

void SSTPage::ShowSSTValues(const TSSTValues& v) {
    EdtSSTDate->setText(v.Date);
    edtSSTNo->setText(v.BillNo);
    PlacePartyControls{CmbSSTFKRQC, CmbSSTFKRZH, CmbSSTFKHMC}.Show(v.Left);
    PlacePartyControls{CmbSSTRightQC, CmbSSTRightZH, CmbSSTRightYH}.Show(v.Right);
    // When the amount text changes, its change handler fills the words and the stub amount; that
    // is why v.StubAmount is never set here.
    EdtSSTJEXx->setText(v.Amount);
    SetComboText(CmbSSTUsage, v.Usage);
    EdtSSTPassword->setText(v.Password);
    SetComboText(CmbSSTMoreInfo, v.MoreInfo);
    EdtSSTCgDate->setText(v.StubDate);
    // Stub payee and usage are set after the party and usage controls, so the stored stub texts
    // replace whatever those controls' handlers copied in.
    LeSSTCgSKR->setText(v.StubPayee);
    LeSSTCgUsage->setText(v.StubUsage);
    // Only the five main boxes are matched, by the caption SSTBusinessType returns; the stub boxes
    // are not set here.
    CheckControlByCaption(std::array{ChbSST[1], ChbSST[2], ChbSST[3], ChbSST[4], ChbSST[5]}, SSTBusinessType(v));
    Form.SyncBatchSpin();
}

void SSTPage::CommittedSST(const TPrintedForm& form, const TCommitResult& result) {
    // The payee controls come before the payer controls in the list passed here.
    AppendAddedUnits(form, result,
                     {{CmbSSTRightQC, CmbSSTRightZH, CmbSSTRightYH}, {CmbSSTFKRQC, CmbSSTFKRZH, CmbSSTFKHMC}});
    // Each merge that added an entry resets the tab lists of every other page.
    for (const TMergeResult& m : result.Merges)
        if (m.Added) Form.ResetTabListsExcept(TForm1::pgSST);
}

void SSTPage::BtnSSTPrintClick() {
    // The page's template goes into the editor first: the preview draws the editor's kind.
    Form.SSTPrint.PrepareTemplate();
    // Press gets the page's whole print object, whose hooks ConnectSSTPage filled.
    Form.PrintRoad.Press(Form.SSTPrint);
}

void SSTPage::BtnSSTTskSaveClick() {
    // The same button also stops a batch. While a batch runs, it stops the run; when its caption
    // is not the batch caption, it ends the batch UI. In both cases no row is saved.
    if (Form.PrintRoad.Batch().Active() || BtnSSTTskSave->text() != kBatchCaption) {
        if (Form.PrintRoad.Batch().Active()) Form.PrintRoad.Stop();
        else Form.EndBatchUi(TForm1::pgSST);
        return;
    }
    QString error;
    int row = 0;
    // The row goes into the batch file of the template chosen now; on success row receives the row
    // number for the status text, and on failure error holds the reason.
    if (!AppendTskLine(CmbSSTFKList->currentText(), TskLine(SSTTskFields(ReadSSTValues())), &error, &row))
        ShowError(error);
    else Form.SetStatusText(1, TskSavedText(row));
    // Focus returns to the date edit whether or not the row was saved, ready for the next row.
    EdtSSTDate->setFocus();
}

void SSTPage::BuildSSTPage(QWidget* page) {
    auto* lay = new QVBoxLayout(page);
    auto* top = new QWidget;
    FormGrid f(top);
    CmbSSTFKList = NewCombo("CmbSSTFKList", false);
    EdtSSTDate = NewEdit("EdtSSTDate");
    edtSSTNo = NewEdit("edtSSTNo");
    // Row 0 holds the template, issue date and bill number; the party blocks start at row 1 and
    // the amount goes on row 5.
    f.put(0, 0, QStringLiteral("实时通模版"), CmbSSTFKList);
    f.put(0, 1, QStringLiteral("签发日期"), EdtSSTDate);
    f.put(0, 2, QStringLiteral("票据号码"), edtSSTNo);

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
    // The pair is registered on the main window's list of party blocks.
    Form.partyBlocks_.append({party.Left, party.Right});

    EdtSSTJEXx = NewEdit("EdtSSTJEXx");
    EdtSSTJEDx = NewEdit("EdtSSTJEDx");
    // The words are filled by EdtSSTJEXxChange, not typed.
    EdtSSTJEDx->setReadOnly(true);
    f.put(5, 0, QStringLiteral("小写金额"), EdtSSTJEXx);
    f.put(5, 1, QStringLiteral("大写金额"), EdtSSTJEDx, 2);
    CmbSSTUsage = NewCombo("CmbSSTUsage");
    EdtSSTPassword = NewEdit("EdtSSTPassword");
    CmbSSTMoreInfo = NewCombo("CmbSSTMoreInfo");
    f.put(6, 0, QStringLiteral("用途"), CmbSSTUsage);
    f.put(6, 1, QStringLiteral("密码"), EdtSSTPassword);
    f.put(6, 2, QStringLiteral("附加信息"), CmbSSTMoreInfo);

    // Main and stub captions differ only in boxes 4 and 5.
    const QStringList mainMarks = {QStringLiteral("现金支票"), QStringLiteral("转账支票"), QStringLiteral("汇兑功能"),
                                   QStringLiteral("汇票申请"), QStringLiteral("本票申请")};
    const QStringList stubMarks = {QStringLiteral("现金支票"), QStringLiteral("转账支票"), QStringLiteral("汇兑功能"),
                                   QStringLiteral("银行汇票"), QStringLiteral("银行本票")};
    // Indexed like ChbSST, so slot 0 is null and never used.
    static const char* const sstNames[11] = {nullptr,   "ChbSST1", "ChbSST2", "ChbSST3", "ChbSST4", "ChbSST5",
                                             "ChbSST6", "ChbSST7", "ChbSST8", "ChbSST9", "ChbSST10"};
    for (int i = 1; i <= 10; ++i) {
        // Boxes 1..5 take mainMarks[0..4] and boxes 6..10 take stubMarks[0..4]; for example, i = 7
        // gives i - 6 = 1, the second stub caption.
        ChbSST[static_cast<size_t>(i)] = NewCheck(sstNames[i], i <= 5 ? mainMarks[i - 1] : stubMarks[i - 6]);
        // Box i and its stub twin i + 5 share Tag i (boxes 3 and 8 both get Tag 3), which is how
        // the two are paired.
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

void SSTPage::LoadSSTLists() {
    Form.LoadPageTemplateCombo(CmbSSTFKList, 8);
    // The unit combos load through the same function LoadUnitCombos uses; the usage and more-info
    // combos are filled afterwards.
    LoadSSTUnitCombos();
    FillUsageCombo(CmbSSTUsage);
    FillMoreInfoCombo(CmbSSTMoreInfo);
}

void SSTPage::LoadSSTUnitCombos() {
    Form.LoadThreeComboParty(TForm1::pgSST, CmbSSTFKRQC, CmbSSTFKRZH, CmbSSTFKHMC, CmbSSTRightQC, CmbSSTRightZH,
                             CmbSSTRightYH, false);
}

void SSTPage::ApplyRealTimeOptions(const RealTimeOptions& o) {
    // The bill number is applied first, then the marks through SetChbSST so the twins follow, then
    // the payer's own unit.
    edtSSTNo->setText(o.BillNumber);
    SetChbSST(o.Marks);
    Form.SetOwnUnitIndex(CmbSSTFKRQC, o.OwnUnit);
}

void SSTPage::SetChbSST(const MarkSteps& steps) {
    for (const auto& [number, checked] : steps) {
        // Numbers outside 1..10 are skipped, so slot 0 and anything past the array are never
        // touched.
        if (number < 1 || number > 10) continue;
        ChbSST[static_cast<size_t>(number)]->setChecked(checked);
        // setChecked does not emit clicked, so the group rule that the click connection runs is
        // called directly here.
        Form.CheckMarkGroup(ChbSST[static_cast<size_t>(number)], 1, QStringLiteral("ChbSST"), 10);
    }
}

} // namespace qm
