/*
 * Builds the deposit slip (进账单) page and ties it into the print road and the main window.
 * ConnectJzdPage fills the JzdPrint hooks, so the print road reads and shows the page only through
 * ReadJzdValues and ShowJzdValues and reports back through CommittedJzd. ReadJzdValues and
 * ShowJzdValues turn the controls into TJzdValues and back again. After a commit, CommittedJzd
 * brings the unit, usage and info lists up to date. The link button carries the slip's values into
 * the cheque page, and ApplyDepositSlipOptions loads a template's saved settings into the
 * controls.
 */
#include "mainwindow/JzdPage.h"

#include "mainwindow/HistoryLists.h"
#include "mainwindow/PageInputs.h"
#include "mainwindow/PageWidgets.h"
#include "mainwindow/Unit1.h"

#include "mainwindow/BatchFiles.h"
#include "platform/Messages.h"
#include "print/FormSet.h"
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

namespace {
// Value kinds handed to SaveTemplateOption with each saved option.
enum { kText = 0, kBool = 1, kInt = 2 };
} // namespace

void JzdPage::ConnectJzdPage() {
    TForm1& w = Form;
    // The print road's view of the page.
    auto& j = w.JzdPrint.Hooks;
    j.Read = [this] { return ReadJzdValues(); };
    j.Show = [this](const TJzdValues& v) { ShowJzdValues(v); };
    j.TemplateName = [this] { return CmbJzdList->currentText(); };
    j.PrepareTemplate = [this]() -> const TTemplateModel& {
        const QString name = CmbJzdList->currentText();
        // The template list is reloaded only when it shows another name, so repeated prints reuse
        // the loaded template.
        if (FormSet && FormSet->TemplateList().SelectedName() != name) FormSet->ShowPageTemplates(name, TForm1::pgJzd);
        return Form.EditorModel();
    };
    j.ShowBillNumber = [this](const QString& n) { edtJZDNo->setText(n); };
    j.SaveBillNumber = [this] { return Form.NumberStepped(TForm1::pgJzd); };
    j.Committed = [this](const TPrintedForm& f, const TCommitResult& r) { CommittedJzd(f, r); };
    j.ShowPreview = [this] { Form.ShowPrintPreview(); };
    j.SetBusy = [this](bool on) {
        // The pinyin edit passed depends on JzdType: the left one when it is non-zero, else the
        // right one.
        Form.SetPageBusy(BtnJzdPrn, on, Form.JzdType() != 0 ? EdtJzdLeftPysx : EdtJzdRightPysx, CmbJzdList);
    };
    j.BatchEnded = [this] { Form.EndBatchUi(TForm1::pgJzd); };

    // The main window is the context object, so these connections end when it is destroyed.
    QObject::connect(BtnJzdPrn, &QPushButton::clicked, &w, [this] { BtnJzdPrnClick(); });
    QObject::connect(BtnJzdTsk, &QPushButton::clicked, &w, [this] { BtnJzdTskClick(); });
    QObject::connect(BtnJzdToChk, &QPushButton::clicked, &w, [this] { BtnJzdToChkClick(); });

    // Options.
    w.BindOptionCheck(ChbJzdPrnCg, TForm1::pgJzd, QStringLiteral("打印进账单存根"));
    w.BindOptionCheck(ChbJzdZLDateDx, TForm1::pgJzd, QStringLiteral("日期大写"));
    w.BindOptionCheck(ChbJzdCgDateDx, TForm1::pgJzd, QStringLiteral("存根联日期大写打印"));
    w.BindOptionSpin(SeJzdCopies, TForm1::pgJzd, QStringLiteral("打印份数"));
    QObject::connect(RgJzdTypeButtons, &QButtonGroup::idClicked, &w, [this](int id) { RgJzdTypeClick(id); });
    w.BindOptionIndex(CmbJzdToChk, TForm1::pgJzd, QStringLiteral("联动转账支票索引"));
}

void JzdPage::BuildJzdPage(QWidget* page) {
    auto* lay = new QVBoxLayout(page);
    auto* top = new QWidget;
    FormGrid f(top);
    CmbJzdList = NewCombo("CmbJzdList", false);
    EdtJzdDate = NewEdit("EdtJzdDate");
    edtJZDNo = NewEdit("edtJZDNo");
    f.put(0, 0, QStringLiteral("进账单模版"), CmbJzdList);
    f.put(0, 1, QStringLiteral("日期"), EdtJzdDate);
    f.put(0, 2, QStringLiteral("票据号码"), edtJZDNo);

    // The party blocks start at grid row 1; the pinyin edits below take row 5.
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
    // Both blocks are added to the main window's shared list of party blocks.
    Form.partyBlocks_.append({party.Left, party.Right});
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
    LblJzdUsage = NewClickLabel("LblJzdUsage", QStringLiteral("存根内容"));
    f.put(7, 0, QStringLiteral("用途"), CmbJzdUsage);
    f.put(7, 1, QStringLiteral("附加信息"), CmbJzdInfo);
    f.put(7, 2, QStringLiteral("支付密码"), EdtJzdPwd);

    // Button id 0 is the payment slip and id 1 the receipt slip; RgJzdTypeClick relies on this
    // order.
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

TJzdValues JzdPage::ReadJzdValues() const {
    TJzdValues v;
    v.Date = EdtJzdDate->text();
    v.LeftName = CmbJzdChprQC->currentText();
    v.LeftAccount = CmbJzdChprZh->currentText();
    v.LeftBank = CmbJzdChprYh->currentText();
    v.LeftIndex = ChosenIndex(CmbJzdChprQC);
    v.RightName = CmbJzdCprQC->currentText();
    v.RightAccount = CmbJzdCprZh->currentText();
    v.RightBank = CmbJzdCprYh->currentText();
    v.RightIndex = ChosenIndex(CmbJzdCprQC);
    // The account index is kept only when the shown text is still the selected item's text; an
    // account typed over the selection gives -1.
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
    // The stub content travels in the label's tooltip, not in its text.
    v.StubUsage = LblJzdUsage->toolTip();
    v.JzdType = Form.JzdType();
    v.PrintStub = ChbJzdPrnCg->isChecked();
    v.DateInWords = ChbJzdZLDateDx->isChecked();
    v.StubDateInWords = ChbJzdCgDateDx->isChecked();
    // A side whose title is shown in red is left off the print.
    v.PrintLeft = !ShownRed(lbJZDLeft);
    v.PrintRight = !ShownRed(lbJZDRight);
    v.Copies = SeJzdCopies->value();
    return v;
}

void JzdPage::ShowJzdValues(const TJzdValues& v) {
    EdtJzdDate->setText(v.Date);
    auto party = [this](QComboBox* name, QComboBox* account, QComboBox* bank, int index, const QString& n,
                        const QString& a, const QString& b) {
        // A known unit is selected by index, and its select handler is run. Otherwise the name,
        // account and bank are set as typed text.
        if (index >= 0 && index < name->count()) {
            name->setCurrentIndex(index);
            Form.RunSelectHandler(name);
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
    Form.UpdateLabelBold(LblJzdUsage);
    Form.SyncBatchSpin();
}

void JzdPage::CommittedJzd(const TPrintedForm& form, const TCommitResult& result) {
    // Merges and parties are walked in step, only as far as the shorter of the two.
    for (size_t i = 0; i < result.Merges.size() && i < form.Parties.size(); ++i) {
        const TMergeResult& m = result.Merges[i];
        if (!m.Changed()) continue;
        const TPartyValues& p = form.Parties[i].second;
        if (m.Added) {
            // Both sides list the same units, so a new unit is added to the drawer and payee
            // combos alike.
            for (QComboBox* c : {CmbJzdChprQC, CmbJzdCprQC}) AppendKeeping(c, p.Name);
            for (QComboBox* c : {CmbJzdChprZh, CmbJzdCprZh}) AppendKeeping(c, p.Account);
            for (QComboBox* c : {CmbJzdChprYh, CmbJzdCprYh}) AppendKeeping(c, p.Bank);
        } else { // a unit known by name completed with its account and bank
            // A unit merged into an existing entry updates item m.Index on both sides.
            for (QComboBox* c : {CmbJzdChprZh, CmbJzdCprZh}) ReplaceItemKeeping(c, m.Index, p.Account);
            for (QComboBox* c : {CmbJzdChprYh, CmbJzdCprYh}) ReplaceItemKeeping(c, m.Index, p.Bank);
        }
        // Runs once for each changed merge, so the other pages' lists are reset again after every
        // change.
        Form.ResetTabListsExcept(TForm1::pgJzd);
    }
    if (result.UsageAdded) RefillKeepingText(CmbJzdUsage, FillUsageCombo);
    if (result.InfoAdded) RefillKeepingText(CmbJzdInfo, FillMoreInfoCombo);
    if (result.PageShowsForm) Form.ClearLabelText(LblJzdUsage);
}

void JzdPage::BtnJzdPrnClick() { Form.PrintRoad.Press(Form.JzdPrint); }

void JzdPage::BtnJzdTskClick() {
    // A batch that is running is stopped. A batch caption left changed without a running batch
    // only has its UI ended.
    if (Form.PrintRoad.Batch().Active() || BtnJzdTsk->text() != kBatchCaption) {
        if (Form.PrintRoad.Batch().Active()) Form.PrintRoad.Stop();
        else Form.EndBatchUi(TForm1::pgJzd);
        return;
    }
    QString error;
    int row = 0;
    // row receives the line's position in the batch file for the status text; a failed append
    // shows error instead.
    if (!qm::AppendTskLine(CmbJzdList->currentText(), qm::TskLine(qm::JzdTskFields(ReadJzdValues())), &error, &row))
        qm::ShowError(error);
    else Form.SetStatusText(1, qm::TskSavedText(row));
    (Form.JzdType() != 0 ? EdtJzdLeftPysx : EdtJzdRightPysx)->setFocus();
}

void JzdPage::BtnJzdToChkClick() {
    const TJzdValues jzd = ReadJzdValues();
    const QString target = CmbJzdToChk->currentText();
    // The page switch can be refused; when the cheque page did not become active, nothing is
    // linked.
    Form.PcMain->setCurrentIndex(TForm1::pgChk);
    if (Form.ActivePage() != TForm1::pgChk) return;
    // A link target with no exact match leaves the current cheque template in place.
    const int i = Form.CmbChkList->findText(target, Qt::MatchExactly);
    if (i >= 0) {
        Form.CmbChkList->setCurrentIndex(i);
        Form.CmbChkListChange(Form.CmbChkList);
    }
    // The cheque page's own values are read first, so that LinkJzdToChk only overlays what the
    // slip supplies.
    TChkValues chk = Form.ReadChkValues();
    LinkJzdToChk(jzd, chk);
    Form.ShowChkValues(chk);
    Form.edtChkNo->setFocus();
}

void JzdPage::RgJzdTypeClick(int index) {
    // Stored as the index plus 2: the payment slip is saved as 2, the receipt slip as 3.
    SaveTemplateOption(CmbJzdList->currentText(), kInt, QStringLiteral("模版类型"), index + 2);
    // The receipt slip has no linked cheque, so the list is emptied and the link button disabled.
    if (index == 1) {
        CmbJzdToChk->clear();
        BtnJzdToChk->setEnabled(false);
        return;
    }
    const QStringList names = qm::LinkedTemplates(0, 0);
    CmbJzdToChk->clear();
    CmbJzdToChk->addItems(names);
    // The first linked template is preselected, or none when the list is empty.
    CmbJzdToChk->setCurrentIndex(names.isEmpty() ? -1 : 0);
    BtnJzdToChk->setEnabled(true);
}

void JzdPage::CmbJzdTypeExit() {
    SaveTemplateOption(CmbJzdList->currentText(), kText, QStringLiteral("进账单类票据种类"), CmbJzdType->currentText());
}

// A date typed as the count (what some banks want there) is written out in capital words.
void JzdPage::EdtJzdNumExit() {
    const QDate date = qm::ParseDateText(EdtJzdNum->text());
    // Text that is not a date is left as it is.
    if (!date.isValid()) return;
    EdtJzdNum->setText(DateToChineseWords(date.toString(QStringLiteral("yyyy-MM-dd")), DateDxType, true));
}

void JzdPage::LoadJzdLists() {
    Form.LoadPageTemplateCombo(CmbJzdList, 3);
    LoadJzdUnitCombos();
    FillUsageCombo(CmbJzdUsage);
    FillMoreInfoCombo(CmbJzdInfo);
}

void JzdPage::LoadJzdUnitCombos() {
    Form.LoadThreeComboParty(TForm1::pgJzd, CmbJzdChprQC, CmbJzdChprZh, CmbJzdChprYh, CmbJzdCprQC, CmbJzdCprZh,
                             CmbJzdCprYh, true);
}

void JzdPage::ApplyDepositSlipOptions(const DepositSlipOptions& o) {
    Form.ClearLabelText(LblJzdUsage);
    ChbJzdZLDateDx->setChecked(o.DateInWords);
    ChbJzdCgDateDx->setChecked(o.StubDateInWords);
    {
        // The blocker keeps loading the value from emitting valueChanged to the option binding
        // made in ConnectJzdPage.
        const QSignalBlocker loading(SeJzdCopies);
        SeJzdCopies->setValue(o.Copies);
    }
    ChbJzdPrnCg->setChecked(o.PrintStub);
    CmbJzdType->setCurrentText(o.BillKind);
    CheckRadio(RgJzdTypeButtons, o.SlipType);
    SetItems(CmbJzdToChk, o.LinkedCheques);
    BtnJzdToChk->setEnabled(o.LinkEnabled);
    // A saved link index is applied only when linking is enabled.
    if (o.LinkEnabled) SelectIndex(CmbJzdToChk, o.LinkedIndex);
    edtJZDNo->setText(o.BillNumber);
    // The own unit goes into the payee's name combo when it is the payee, else into the drawer's.
    Form.SetOwnUnitIndex(o.OwnUnitIsPayee ? CmbJzdCprQC : CmbJzdChprQC, o.OwnUnit);
}

} // namespace qm
