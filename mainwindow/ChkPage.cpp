/*
 * Builds the cheque page with its cash and transfer endorsement tabs, hooks it into the print
 * road, and moves values between the controls and the value structs. BuildChkPage must run before
 * ConnectChkPage, whose hooks and connections capture the widget pointers. The print road reads
 * the page through ReadChkValues, ReadXjBsValues and ReadZzBsValues, and writes back through
 * ShowChkValues and, after a commit, CommittedChk. The own-unit, payee and endorsement combos are
 * kept in step by shared item indexes: they are filled together, and the select handlers pick the
 * same index in each. Template options come in through ApplyChequeOptions, and user picks go back
 * out through SaveTemplateOption.
 */
#include "mainwindow/ChkPage.h"

#include "mainwindow/HistoryLists.h"
#include "mainwindow/PageWidgets.h"
#include "mainwindow/Unit1.h"

#include "mainwindow/BatchFiles.h"
#include "platform/Messages.h"
#include "print/FormSet.h"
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

namespace {
// Value-type codes passed as SaveTemplateOption's second argument; only kInt is used by name here.
enum { kText = 0, kBool = 1, kInt = 2 };
} // namespace

void ChkPage::ConnectChkPage() {
    TForm1& w = Form;
    // The print road's view of the page.
    auto& c = w.ChkPrint.Hooks;
    // The hooks capture this page, so the page must outlive the print objects in Form that call
    // them.
    c.Read = [this] { return ReadChkValues(); };
    c.Show = [this](const TChkValues& v) { ShowChkValues(v); };
    c.TemplateName = [this] { return CmbChkList->currentText(); };
    c.PrepareTemplate = [this]() -> const TTemplateModel& {
        // The cheque page loads its template into the editor when another one is loaded there.
        const QString name = CmbChkList->currentText();
        // The editor is reloaded only when its selected template differs from the page's, which
        // avoids a reload on every print.
        if (FormSet && FormSet->TemplateList().SelectedName() != name) FormSet->ShowPageTemplates(name, TForm1::pgChk);
        return Form.EditorModel();
    };
    c.ShowBillNumber = [this](const QString& n) { edtChkNo->setText(n); };
    // The printed page's own number: the preview may print it while another page is active.
    c.SaveBillNumber = [this] { return Form.NumberStepped(TForm1::pgChk); };
    c.Committed = [this](const TPrintedForm& f, const TCommitResult& r) { CommittedChk(f, r); };
    c.ShowPreview = [this] { Form.ShowPrintPreview(); };
    c.SetBusy = [this](bool on) { Form.SetPageBusy(BtnChkPrn, on, EdtChkPysx, CmbChkList); };
    c.BatchEnded = [this] { Form.EndBatchUi(TForm1::pgChk); };

    // Endorsements: no number, no record.
    auto& x = w.XjBsPrint.Hooks;
    x.Read = [this] { return ReadXjBsValues(); };
    x.TemplateName = [this] { return CmbXjBsList->currentText(); };
    // The endorsement hooks set no number, save no number and have no Committed callback, so an
    // endorsement print leaves no record.
    x.PrepareTemplate = [this]() -> const TTemplateModel& { return Form.PrepareEndorsement(CmbXjBsList, 0); };
    x.ShowPreview = [this] { Form.ShowPrintPreview(); };
    x.SetBusy = [this](bool on) { Form.SetPageBusy(BtnXjbsPrn, on, nullptr, CmbXjBsList); };
    auto& z = w.ZzBsPrint.Hooks;
    z.Read = [this] { return ReadZzBsValues(); };
    z.TemplateName = [this] { return CmbZzBsList->currentText(); };
    z.PrepareTemplate = [this]() -> const TTemplateModel& { return Form.PrepareEndorsement(CmbZzBsList, 1); };
    z.ShowPreview = [this] { Form.ShowPrintPreview(); };
    z.SetBusy = [this](bool on) { Form.SetPageBusy(BtnZzbsPrn, on, nullptr, CmbZzBsList); };

    QObject::connect(BtnChkPrn, &QPushButton::clicked, &w, [this] { BtnChkPrnClick(); });
    QObject::connect(BtnXjbsPrn, &QPushButton::clicked, &w, [this] { BtnXjbsPrnClick(); });
    QObject::connect(BtnZzbsPrn, &QPushButton::clicked, &w, [this] { BtnZzbsPrnClick(); });
    QObject::connect(BtnChkTsk, &QPushButton::clicked, &w, [this] { BtnChkTskClick(); });
    QObject::connect(BtnChktoJzd, &QPushButton::clicked, &w, [this] { BtnChktoJzdClick(); });

    // Own unit and payee picks.
    for (QComboBox* c : {CmbChkCprmc, CmbChkCprzh, CmbChkCprFkhmc}) {
        // Two routes per combo: the select handler runs when code selects an item and passes
        // false, so nothing is saved; activated is a user pick and passes true, which stores the
        // unit index in the template.
        w.selectHandlers_.insert(c, [this, c] { ChkOwnUnitSelect(c, false); });
        QObject::connect(c, &QComboBox::activated, &w, [this, c] { ChkOwnUnitSelect(c, true); });
    }
    // The payee has no user/programmatic split because CmbChkSkrSelect saves nothing.
    w.selectHandlers_.insert(CmbChkSkr, [this] { CmbChkSkrSelect(); });
    QObject::connect(CmbChkSkr, &QComboBox::activated, &w, [this] { CmbChkSkrSelect(); });

    // Options.
    w.BindOptionCheck(ChbChkCgPrn, TForm1::pgChk, QStringLiteral("是否打印支票存根"));
    QObject::connect(RgChkTypeButtons, &QButtonGroup::idClicked, &w, [this](int id) { RgChkTypeClick(id); });
    w.BindOptionIndex(CmbChktoJzd, TForm1::pgChk, QStringLiteral("联动进账单索引"));
}

void ChkPage::BuildChkPage(QWidget* page) {
    auto* lay = new QVBoxLayout(page);
    auto* top = new QWidget;
    FormGrid f(top);

    CmbChkList = NewCombo("CmbChkList", false);
    EdtchkDate = NewEdit("EdtchkDate");
    edtChkNo = NewEdit("edtChkNo");
    f.put(0, 0, QStringLiteral("支票模版"), CmbChkList);
    f.put(0, 1, QStringLiteral("出票日期"), EdtchkDate);
    f.put(0, 2, QStringLiteral("支票号码"), edtChkNo);

    CmbChkSkr = NewCombo("CmbChkSkr");
    // A tag is set on the payee and own-unit combos, and CmbChkCprzh's tag is then overwritten
    // with 2; the tags are read by code outside this page.
    SetTag(CmbChkSkr, 1);
    EdtChkPysx = NewEdit("EdtChkPysx");
    EdtChkPysx->setPlaceholderText(QStringLiteral("拼音缩写"));
    f.put(1, 0, QStringLiteral("收款人"), CmbChkSkr, 2);
    f.put(1, 2, QStringLiteral("拼音查询"), EdtChkPysx);

    EdtChkXxJe = NewEdit("EdtChkXxJe");
    CmbChkUsage = NewCombo("CmbChkUsage");
    EdtChkPassWord = NewEdit("EdtChkPassWord");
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
    // The temporary print options start checked on every run, so by default the year, month, day
    // and both amount forms are printed.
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
    lay->addWidget(top);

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

    lay->addWidget(PageCChkBS);
    lay->addStretch(1);
}

TChkValues ChkPage::ReadChkValues() const {
    TChkValues v;
    v.Date = EdtchkDate->text();
    v.Payee = CmbChkSkr->currentText();
    // ChosenIndex is used rather than currentIndex so that a typed payee can still resolve to a
    // list item.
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
    // checkedId is -1 when no radio is checked; clamping makes that read as 0, the first button.
    v.ChkType = std::max(0, RgChkTypeButtons->checkedId());
    v.PrintStub = ChbChkCgPrn->isChecked();
    v.PrintYear = ChbPrnYear->isChecked();
    v.PrintMonth = ChbPrnMonth->isChecked();
    v.PrintDay = ChbPrnDate->isChecked();
    v.PrintFigures = ChbJEXX->isChecked();
    v.PrintWords = ChbJEDX->isChecked();
    // The stub payee and usage are kept in the labels' tooltips, not in an edit.
    v.StubPayee = LblChkCgSkr->toolTip();
    v.StubUsage = LblChkUsage->toolTip();
    // The payee account and bank come from the transfer endorsement combos, which CmbChkSkrSelect
    // keeps on the payee's unit row.
    v.PayeeAccount = CmbZzbsSkzh->currentText();
    v.PayeeBank = CmbZzbsSkyh->currentText();
    return v;
}

void ChkPage::ShowChkValues(const TChkValues& v) {
    EdtchkDate->setText(v.Date);
    // An index in range wins over the text; otherwise the text is typed in, e.g. a batch row
    // naming a payee that is not in the list.
    if (v.PayeeIndex >= 0 && v.PayeeIndex < CmbChkSkr->count()) CmbChkSkr->setCurrentIndex(v.PayeeIndex);
    else SetTyped(CmbChkSkr, v.Payee);
    // Resolves the payee and moves the endorsement combos onto its row, which overwrites the
    // account and bank before the next two lines restore the values' own.
    CmbChkSkrExit();
    // Account and bank of a batch row or of a payee that is no unit.
    if (CmbZzbsSkzh->currentText() != v.PayeeAccount) SetTyped(CmbZzbsSkzh, v.PayeeAccount);
    if (CmbZzbsSkyh->currentText() != v.PayeeBank) SetTyped(CmbZzbsSkyh, v.PayeeBank);
    LblChkCgSkr->setToolTip(v.StubPayee);
    Form.UpdateLabelBold(LblChkCgSkr);
    LblChkUsage->setToolTip(v.StubUsage);
    Form.UpdateLabelBold(LblChkUsage);
    EdtChkXxJe->setText(v.Amount);
    SetComboText(CmbChkUsage, v.Usage);
    SetComboText(CmbChkInfo, v.MoreInfo);
    EdtChkPassWord->setText(v.Password);
    // The payer is only reselected when the index changes and lies inside the list; an
    // out-of-range index leaves the current payer. The reselect is not a user choice, so the
    // template is not rewritten.
    if (v.PayerIndex != ChosenIndex(CmbChkCprmc)) {
        if (v.PayerIndex >= 0 && v.PayerIndex < CmbChkCprmc->count()) {
            CmbChkCprmc->setCurrentIndex(v.PayerIndex);
            ChkOwnUnitSelect(CmbChkCprmc, false);
        }
    }
    edtChkNo->setText(v.BillNo);
    // Runs last, once the number edit holds the new bill number.
    Form.SyncBatchSpin();
}

TXjBsValues ChkPage::ReadXjBsValues() const {
    TXjBsValues v;
    v.Endorsee = CmbXjBsBbsr->currentText();
    v.CertName = CmbXjBsZjmc->currentText();
    v.CertIssuer = EdtXjbsFzjg->text();
    v.CertNo = CmbxjBsSfz->currentText();
    v.MoreInfo = CmbXjbsInfo->currentText();
    v.Date = EdtXjbsDate->text();
    return v;
}

TZzBsValues ChkPage::ReadZzBsValues() const {
    TZzBsValues v;
    v.Endorsee = CmbZzBsBbsr->currentText();
    v.Account = CmbZzbsSkzh->currentText();
    v.Bank = CmbZzbsSkyh->currentText();
    v.MoreInfo = CmbZzbsInfo->currentText();
    v.Date = EdtZzbsDate->text();
    return v;
}

void ChkPage::CmbChkSkrExit() {
    const QString text = CmbChkSkr->currentText();
    // A typed item number turns into that item, e.g. "3" in a list of five selects index 2, when
    // IsItemNumberText accepts the text.
    if (qm::IsItemNumberText(text, CmbChkSkr->count())) CmbChkSkr->setCurrentIndex(text.trimmed().toInt() - 1);
    // An exact match is only applied when nothing is selected; text with no match is kept as
    // typed.
    const int found = CmbChkSkr->findText(CmbChkSkr->currentText(), Qt::MatchExactly);
    if (found >= 0) {
        if (CmbChkSkr->currentIndex() < 0) CmbChkSkr->setCurrentIndex(found);
    } else {
        SetTyped(CmbChkSkr, CmbChkSkr->currentText());
    }
    CmbChkSkrSelect();
}

void ChkPage::CommittedChk(const TPrintedForm& form, const TCommitResult& result) {
    // Merges and parties are paired by position, and the loop stops at the shorter of the two
    // lists.
    for (size_t i = 0; i < result.Merges.size() && i < form.Parties.size(); ++i) {
        const TMergeResult& m = result.Merges[i];
        if (!m.Added) continue;
        const TPartyValues& p = form.Parties[i].second;
        // A newly added party is appended to every name combo, and an empty entry to the account
        // and bank combos, so one index still points at the same unit in all of them.
        for (QComboBox* c : {CmbChkCprmc, CmbXjBsBbsr, CmbZzBsBbsr, CmbChkSkr}) AppendKeeping(c, p.Name);
        for (QComboBox* c : {CmbChkCprFkhmc, CmbChkCprzh, CmbZzbsSkzh, CmbZzbsSkyh}) AppendKeeping(c, QString());
        if (result.PageShowsForm)
            for (QComboBox* c : {CmbZzbsSkzh, CmbZzbsSkyh}) SetTyped(c, QString());
        Form.ResetTabListsExcept(TForm1::pgChk);
    }
    // The lists take the new texts; the combos keep what the page shows now, which in a batch run
    // is the next row's.
    if (result.UsageAdded) RefillKeepingText(CmbChkUsage, FillUsageCombo);
    if (result.InfoAdded) RefillKeepingText(CmbChkInfo, FillMoreInfoCombo);
    // The endorsement info combos are refilled on every commit, whether or not new info was added.
    FillMoreInfoCombo(CmbXjbsInfo);
    FillMoreInfoCombo(CmbZzbsInfo);
    if (!result.PageShowsForm) return; // the stub texts are the loaded row's
    Form.ClearLabelText(LblChkCgSkr);
    Form.ClearLabelText(LblChkUsage);
}

void ChkPage::BtnChkPrnClick() {
    // The cheque page's template goes into the editor before the preview or the print.
    Form.ChkPrint.PrepareTemplate();
    Form.PrintRoad.Press(Form.ChkPrint);
}

void ChkPage::BtnXjbsPrnClick() {
    // While a job runs, loading the endorsement template would replace the template the job is
    // printing, so the click is ignored.
    if (Form.PrintRoad.Busy()) return; // the running job's template stays in the editor
    Form.XjBsPrint.PrepareTemplate();
    Form.ShowPrintPreview();
}

void ChkPage::BtnZzbsPrnClick() {
    if (Form.PrintRoad.Busy()) return;
    Form.ZzBsPrint.PrepareTemplate();
    Form.ShowPrintPreview();
}

void ChkPage::BtnChkTskClick() {
    // The button doubles as a stop: while a batch runs it stops the road; when its caption was
    // changed but no batch runs, it only resets the UI.
    if (Form.PrintRoad.Batch().Active() || BtnChkTsk->text() != kBatchCaption) {
        if (Form.PrintRoad.Batch().Active()) Form.PrintRoad.Stop();
        else Form.EndBatchUi(TForm1::pgChk);
        return;
    }
    // A typed payee that exactly matches an item is selected first, so the saved batch line
    // carries its index.
    if (CmbChkSkr->currentIndex() < 0) {
        const int i = CmbChkSkr->findText(CmbChkSkr->currentText(), Qt::MatchExactly);
        if (i >= 0) CmbChkSkr->setCurrentIndex(i);
    }
    QString error;
    int row = 0;
    if (!qm::AppendTskLine(CmbChkList->currentText(), qm::TskLine(qm::ChkTskFields(ReadChkValues())), &error, &row))
        qm::ShowError(error);
    else Form.SetStatusText(1, qm::TskSavedText(row));
    edtChkNo->setFocus();
}

void ChkPage::BtnChktoJzdClick() {
    // The cheque values are read before switching pages, while the cheque controls still hold what
    // the user entered.
    const TChkValues chk = ReadChkValues();
    const QString target = CmbChktoJzd->currentText();
    Form.PcMain->setCurrentIndex(TForm1::pgJzd);
    // Switching can be refused, e.g. during a batch run; then nothing is copied.
    if (Form.ActivePage() != TForm1::pgJzd) return; // a batch run keeps its page
    const int i = Form.CmbJzdList->findText(target, Qt::MatchExactly);
    if (i >= 0) {
        Form.CmbJzdList->setCurrentIndex(i);
        // Loading the target template first means the slip's own defaults are in place before the
        // cheque values are merged over them.
        Form.CmbChkListChange(Form.CmbJzdList);
    }
    TJzdValues jzd = Form.ReadJzdValues();
    LinkChkToJzd(chk, jzd);
    Form.ShowJzdValues(jzd);
    Form.EdtJzdDate->setFocus();
}

void ChkPage::RgChkTypeClick(int index) {
    SaveTemplateOption(CmbChkList->currentText(), kInt, QStringLiteral("模版类型"), index);
    // The endorsement sub-page follows the cheque type: transfer cheque -> transfer endorsement.
    PageCChkBS->setCurrentIndex(index == 0 ? 1 : 0);
    // A cash cheque has no linked deposit slip, so the list is emptied and the link button
    // disabled.
    if (index == 1) {
        CmbChktoJzd->clear();
        BtnChktoJzd->setEnabled(false);
        return;
    }
    const QStringList names = qm::LinkedTemplates(3, 2);
    CmbChktoJzd->clear();
    CmbChktoJzd->addItems(names);
    // An empty list leaves no selection rather than index 0.
    CmbChktoJzd->setCurrentIndex(names.isEmpty() ? -1 : 0);
    BtnChktoJzd->setEnabled(true);
}

void ChkPage::LoadChkLists() {
    Form.LoadPageTemplateCombo(CmbChkList, 0);
    Form.LoadPageTemplateCombo(CmbXjBsList, 1);
    Form.LoadPageTemplateCombo(CmbZzBsList, 2);
    LoadChkUnitCombos();
    FillUsageCombo(CmbChkUsage);
    FillMoreInfoCombo(CmbChkInfo);
    FillMoreInfoCombo(CmbXjbsInfo);
    FillMoreInfoCombo(CmbZzbsInfo);
}

void ChkPage::LoadChkUnitCombos() {
    QWidget* sheet = Form.TabSheets[TForm1::pgChk];
    // The sheet's tag guards the fill: a non-zero tag skips it, and the tag is set to 1 at the
    // end. The fill therefore runs once until something clears the tag.
    if (qm::Tag(sheet) != 0) return;
    const int index = CmbChkCprmc->currentIndex();
    FillUnitCombos(CmbChkCprmc, CmbChkCprzh, CmbChkCprFkhmc);
    // The own-unit pick survives the refill when its index still fits the new list.
    if (index >= 0 && index < CmbChkCprmc->count()) CmbChkCprmc->setCurrentIndex(index);
    Form.RunSelectHandler(CmbChkCprmc);
    // The payee and endorsee combos copy the own-unit lists, so the same index means the same unit
    // everywhere.
    CopyComboItems(CmbChkCprmc, CmbChkSkr);
    CopyComboItems(CmbChkCprmc, CmbXjBsBbsr);
    CopyComboItems(CmbChkCprmc, CmbZzBsBbsr);
    CopyComboItems(CmbChkCprzh, CmbZzbsSkzh);
    CopyComboItems(CmbChkCprFkhmc, CmbZzbsSkyh);
    qm::SetTag(sheet, 1);
}

void ChkPage::ChkOwnUnitSelect(QComboBox* combo, bool usersChoice) {
    const int index = ChosenIndex(combo);
    for (QComboBox* c : {CmbChkCprmc, CmbChkCprzh, CmbChkCprFkhmc})
        if (c != combo || index >= 0) SelectOrClear(c, index);
    // The bank number comes from field 4 of the chosen unit's record.
    EdtChkBankId->setText(KhdwFields(index).value(4));
    // Only a user's pick of a real unit is stored as the template's default own unit.
    if (usersChoice && index >= 0)
        SaveTemplateOption(CmbChkList->currentText(), 2, QStringLiteral("默认本单位索引"), index);
}

void ChkPage::CmbChkSkrSelect() {
    const int index = ChosenIndex(CmbChkSkr);
    if (index >= 0) {
        if (CmbChkSkr->currentIndex() != index) CmbChkSkr->setCurrentIndex(index);
        for (QComboBox* c : {CmbZzbsSkzh, CmbZzbsSkyh, CmbZzBsBbsr}) SelectOrClear(c, index);
        // The stub payee defaults to field 1 of the payee's unit record, trimmed.
        LblChkCgSkr->setToolTip(KhdwFields(index).value(1).trimmed());
    } else {
        // A payee that is no unit clears the endorsee and the transfer account and bank.
        for (QComboBox* c : {CmbZzbsSkzh, CmbZzbsSkyh, CmbZzBsBbsr}) SelectOrClear(c, -1);
    }
    Form.UpdateLabelBold(LblChkCgSkr);
}

void ChkPage::SaveNewPayeeUnit() {
    const QString payee = CmbChkSkr->currentText();
    // Only a non-empty payee that is not yet in the list is offered as a new unit.
    if (payee.isEmpty() || CmbChkSkr->findText(payee, Qt::MatchExactly) >= 0) return;
    TNewUnitEntry entry;
    entry.FullName = payee;
    entry.ShortName = LblChkCgSkr->toolTip();
    // AskNewUnit is a hook that may be unset; an unset hook or a cancelled dialog saves nothing.
    if (!Form.AskNewUnit || !Form.AskNewUnit(entry)) return;
    entry.FullName = payee; // the name is the typed payee, whatever the dialog did

    const QString line = qm::NewUnitRecordLine(entry);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const bool saved = qm::AppendTableLine(AppDir() + QStringLiteral("往来单位数据.txt"), line, &error);
    if (saved) {
        // The new line is appended to the in-memory list and the file alike, so the reloaded
        // combos end with the new unit, which the next lines select.
        KhdwList.append(line);
        Form.ResetTabListsExcept(-1);
        LoadChkUnitCombos();
        CmbChkSkr->setCurrentIndex(CmbChkSkr->count() - 1);
        Form.RunSelectHandler(CmbChkSkr);
        Form.SetStatusText(1, QStringLiteral("新单位信息已经保存！"));
    }
    // The wait cursor is restored before any error box appears.
    QApplication::restoreOverrideCursor();
    if (!saved) qm::ShowError(QStringLiteral("新单位信息保存失败：") + error);
}

void ChkPage::ApplyChequeOptions(const ChequeOptions& o) {
    SetPrintedColour(LblChkCprQc, o.PayerNamePrinted);
    SetPrintedColour(LblChkBank, o.BankNamePrinted);
    SetPrintedColour(LblChkZh, o.AccountPrinted);
    SetPrintedColour(LbChkBankId, o.BankIdPrinted);
    QPalette p = EdtChkBankId->palette();
    // The edit's text turns red, matching its label, when the bank number is not printed.
    p.setColor(QPalette::Text, o.BankIdPrinted ? QApplication::palette().color(QPalette::Text) : QColor(Qt::red));
    EdtChkBankId->setPalette(p);
    Form.ClearLabelText(LblChkCgSkr);
    Form.ClearLabelText(LblChkUsage);
    SelectIndex(CmbChkCprmc, o.OwnUnit);
    ChkOwnUnitSelect(CmbChkCprmc, false);
    CheckRadio(RgChkTypeButtons, o.ChequeType);
    // An endorsement tab index outside the tab widget is ignored.
    if (o.EndorsementSubPage >= 0 && o.EndorsementSubPage < PageCChkBS->count())
        PageCChkBS->setCurrentIndex(o.EndorsementSubPage);
    SetItems(CmbChktoJzd, o.LinkedSlips);
    BtnChktoJzd->setEnabled(o.LinkEnabled);
    // The linked slip index is applied only when linking is enabled.
    if (o.LinkEnabled) SelectIndex(CmbChktoJzd, o.LinkedIndex);
    ChbChkCgPrn->setChecked(o.PrintStub);
    edtChkNo->setText(o.BillNumber);
}

} // namespace qm
