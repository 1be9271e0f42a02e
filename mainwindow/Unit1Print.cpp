// The main window's print road: the cheque, deposit-slip and endorsement pages handed to the print
// dispatch as values, the print and batch buttons, batch runs started from the data window, the
// preview window, the cheque/deposit-slip linkage and the batch-file view.
#include "mainwindow/Unit1.h"

#include "data/FrmData.h"
#include "data/ReprintApply.h"
#include "mainwindow/BatchFiles.h"
#include "mainwindow/HistoryLists.h"
#include "mainwindow/PageInputs.h"
#include "mainwindow/PreviewForm.h"
#include "platform/IniFile.h"
#include "platform/Messages.h"
#include "print/FormSet.h"
#include "print/ShareU.h"
#include "print/TemplateFiles.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

namespace {

const QString kBatchCaption = QStringLiteral("批打保存(&S)");
const QString kEndBatchCaption = QStringLiteral("结束批打(&E)");

// The entry a combo stands for: its selected item while the text is that item, else the first
// item equal to the text; -1 when none.
int ChosenItem(const QComboBox* combo) {
    const int i = combo->currentIndex();
    if (i >= 0 && combo->itemText(i) == combo->currentText()) return i;
    return combo->findText(combo->currentText(), Qt::MatchExactly);
}

// A text of its own in an editable combo (no item selected).
void SetTyped(QComboBox* combo, const QString& text) {
    if (combo->currentIndex() >= 0 && combo->currentText() == text) return;
    combo->setCurrentIndex(-1);
    if (combo->isEditable()) combo->setEditText(text);
}

// The item equal to the text selected, else the text typed.
void SetComboText(QComboBox* combo, const QString& text) {
    const int i = combo->findText(text, Qt::MatchExactly);
    if (i >= 0) combo->setCurrentIndex(i);
    else SetTyped(combo, text);
}

// Appends an item and keeps what the combo shows.
void AppendKeeping(QComboBox* combo, const QString& item) {
    const QSignalBlocker block(combo);
    const int index = combo->currentIndex();
    const QString text = combo->currentText();
    combo->addItem(item);
    if (index < 0) {
        combo->setCurrentIndex(-1);
        if (combo->isEditable()) combo->setEditText(text);
    }
}

// Replaces item Index and keeps what the combo shows.
void ReplaceItemKeeping(QComboBox* combo, int index, const QString& item) {
    if (index < 0 || index >= combo->count()) return;
    const QSignalBlocker block(combo);
    const QString text = combo->currentText();
    const bool selected = combo->currentIndex() == index;
    combo->setItemText(index, item);
    if (!selected && combo->isEditable()) combo->setEditText(text);
}

bool ShownRed(const QLabel* label) { return label->palette().color(QPalette::WindowText) == QColor(Qt::red); }

} // namespace

// ---- hooks ----------------------------------------------------------------------------------------

void TForm1::ConnectPrintRoad() {
    // Cheque page.
    auto& c = ChkPrint.Hooks;
    c.Read = [this] { return ReadChkValues(); };
    c.Show = [this](const TChkValues& v) { ShowChkValues(v); };
    c.TemplateName = [this] { return CmbChkList->currentText(); };
    c.PrepareTemplate = [this]() -> const TTemplateModel& {
        // The cheque page loads its template into the editor when another one is loaded there.
        const QString name = CmbChkList->currentText();
        if (FormSet && FormSet->TemplateList().SelectedName() != name) FormSet->ShowPageTemplates(name, pgChk);
        return EditorModel();
    };
    c.ShowBillNumber = [this](const QString& n) { edtChkNo->setText(n); };
    // The printed page's own number: the preview may print it while another page is active.
    c.SaveBillNumber = [this] { return NumberStepped(pgChk); };
    c.Committed = [this](const TPrintedForm& f, const TCommitResult& r) { CommittedChk(f, r); };
    c.ShowPreview = [this] { ShowPrintPreview(); };
    c.SetBusy = [this](bool on) { SetPageBusy(BtnChkPrn, on, EdtChkPysx, CmbChkList); };
    c.BatchEnded = [this] { EndBatchUi(pgChk); };

    // Deposit slip.
    auto& j = JzdPrint.Hooks;
    j.Read = [this] { return ReadJzdValues(); };
    j.Show = [this](const TJzdValues& v) { ShowJzdValues(v); };
    j.TemplateName = [this] { return CmbJzdList->currentText(); };
    j.PrepareTemplate = [this]() -> const TTemplateModel& {
        const QString name = CmbJzdList->currentText();
        if (FormSet && FormSet->TemplateList().SelectedName() != name) FormSet->ShowPageTemplates(name, pgJzd);
        return EditorModel();
    };
    j.ShowBillNumber = [this](const QString& n) { edtJZDNo->setText(n); };
    j.SaveBillNumber = [this] { return NumberStepped(pgJzd); };
    j.Committed = [this](const TPrintedForm& f, const TCommitResult& r) { CommittedJzd(f, r); };
    j.ShowPreview = [this] { ShowPrintPreview(); };
    j.SetBusy = [this](bool on) {
        SetPageBusy(BtnJzdPrn, on, JzdType() != 0 ? EdtJzdLeftPysx : EdtJzdRightPysx, CmbJzdList);
    };
    j.BatchEnded = [this] { EndBatchUi(pgJzd); };

    // Endorsements: no number, no record.
    auto& x = XjBsPrint.Hooks;
    x.Read = [this] { return ReadXjBsValues(); };
    x.TemplateName = [this] { return CmbXjBsList->currentText(); };
    x.PrepareTemplate = [this]() -> const TTemplateModel& { return PrepareEndorsement(CmbXjBsList, 0); };
    x.ShowPreview = [this] { ShowPrintPreview(); };
    x.SetBusy = [this](bool on) { SetPageBusy(BtnXjbsPrn, on, nullptr, CmbXjBsList); };
    auto& z = ZzBsPrint.Hooks;
    z.Read = [this] { return ReadZzBsValues(); };
    z.TemplateName = [this] { return CmbZzBsList->currentText(); };
    z.PrepareTemplate = [this]() -> const TTemplateModel& { return PrepareEndorsement(CmbZzBsList, 1); };
    z.ShowPreview = [this] { ShowPrintPreview(); };
    z.SetBusy = [this](bool on) { SetPageBusy(BtnZzbsPrn, on, nullptr, CmbZzBsList); };

    PrintRoad.Batch().OnProgress = [this](int value, int count, int /*row*/) {
        if (QSpinBox* spin = PageBatchSpin(ActivePage())) {
            const QSignalBlocker block(spin);
            spin->setValue(value);
        }
        SetStatusText(1, BatchProgressText(value, count));
    };

    connect(BtnChkPrn, &QPushButton::clicked, this, [this] { BtnChkPrnClick(); });
    connect(BtnJzdPrn, &QPushButton::clicked, this, [this] { BtnJzdPrnClick(); });
    connect(BtnXjbsPrn, &QPushButton::clicked, this, [this] { BtnXjbsPrnClick(); });
    connect(BtnZzbsPrn, &QPushButton::clicked, this, [this] { BtnZzbsPrnClick(); });
    connect(BtnChkTsk, &QPushButton::clicked, this, [this] { BtnChkTskClick(); });
    connect(BtnJzdTsk, &QPushButton::clicked, this, [this] { BtnJzdTskClick(); });
    connect(BtnChktoJzd, &QPushButton::clicked, this, [this] { BtnChktoJzdClick(); });
    connect(BtnJzdToChk, &QPushButton::clicked, this, [this] { BtnJzdToChkClick(); });
    connect(BtnLookTsk, &QPushButton::clicked, this, [this] { BtnLookTskClick(); });

    // Party print switches: a click flips the label between printed and red (not printed) and
    // stores the state in the template's section of the main settings.
    const struct {
        TClickLabel* label;
        int page;
        const char* key;
    } switches[] = {
        {lbJZDLeft, pgJzd, "是否打印进账出票人"},  {lbJZDRight, pgJzd, "是否打印进账单收票人"},
        {lbDHLeft, pgDh, "是否打印电汇汇款人"},    {lbDHRight, pgDh, "是否打印电汇收款人"},
        {lbWtsLeft, pgWts, "是否打印委托书委托人"}, {lbWtsRight, pgWts, "是否打印委托书收款人"},
        {lbSstLeft, pgSST, "是否打印实时通出票人"}, {lbSSTRight, pgSST, "是否打印实时通收票人"},
    };
    for (const auto& s : switches) {
        TClickLabel* label = s.label;
        const int page = s.page;
        const QString key = QString::fromUtf8(s.key);
        connect(label, &TClickLabel::clicked, this, [this, label, page, key] { TogglePartyPrint(label, page, key); });
    }
    // The spin edits are set by code with their signals blocked: a change here is the user's.
    for (QSpinBox* spin : {SeChkTsk, SeJzdTsk})
        connect(spin, &QSpinBox::valueChanged, this, [this](int value) {
            if (PrintRoad.Batch().Active()) PrintRoad.Batch().SelectRow(value);
        });
}

const TTemplateModel& TForm1::EditorModel() { return FormSet ? FormSet->Model() : noTemplate_; }

const TTemplateModel& TForm1::PrepareEndorsement(QComboBox* combo, int kind) {
    const QString name = combo->currentText();
    if (FormSet && FormSet->TemplateList().SelectedName() != name) FormSet->LoadEndorsementTemplate(name, kind);
    return EditorModel();
}

void TForm1::SetPageBusy(QPushButton* button, bool on, QWidget* focusAfter, QComboBox* templateCombo) {
    if (templateCombo) templateCombo->setEnabled(!on);
    BtnPrnSet->setEnabled(!on);
    if (on) {
        button->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return;
    }
    button->setEnabled(true);
    QApplication::restoreOverrideCursor();
    if (focusAfter) focusAfter->setFocus();
}

QSpinBox* TForm1::PageBatchSpin(int page) const {
    return page == pgChk ? SeChkTsk : page == pgJzd ? SeJzdTsk : nullptr;
}

QPushButton* TForm1::BatchButton(int page) const {
    return page == pgChk ? BtnChkTsk : page == pgJzd ? BtnJzdTsk : nullptr;
}

TPrintPage* TForm1::PrintPageOf(int page) {
    if (page == pgChk) return &ChkPrint;
    if (page == pgJzd) return &JzdPrint;
    return nullptr;
}

TPrintPage* TForm1::PreviewPage() {
    const int type = FormSet ? FormSet->CmbModelType->currentIndex() : (ActivePage() == pgJzd ? 3 : 0);
    switch (type) {
    case 0: return &ChkPrint;
    case 1: return &XjBsPrint;
    case 2: return &ZzBsPrint;
    case 3: return &JzdPrint;
    default: return nullptr;
    }
}

void TForm1::EndBatchUi(int page) {
    if (QSpinBox* spin = PageBatchSpin(page)) spin->hide();
    if (QPushButton* button = BatchButton(page)) button->setText(kBatchCaption);
    for (QPushButton* b : {BtnLookKhdw, BtnLookUsage, BtnMoreData, BtnLookLog, BtnLookTsk, BtnAllQuery})
        b->setEnabled(true);
    if (FrmData) FrmData->BtnTskStart->setEnabled(true);
    SetStatusText(1, QString());
}

void TForm1::SyncBatchSpin() {
    const TBatchRun& run = PrintRoad.Batch();
    if (!run.Active()) return;
    QSpinBox* spin = run.Page() == &ChkPrint ? SeChkTsk : run.Page() == &JzdPrint ? SeJzdTsk : nullptr;
    if (!spin) return;
    const QSignalBlocker block(spin);
    spin->setValue(run.Value());
    SetStatusText(1, BatchProgressText(run.Value(), run.Count()));  // the row the spin shows
}

void TForm1::TogglePartyPrint(QLabel* label, int page, const QString& key) {
    const bool printed = ShownRed(label);  // red now: printed after the click
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, printed ? QApplication::palette().color(QPalette::WindowText) : QColor(Qt::red));
    label->setPalette(p);
    const QString section = PageTemplateName(page);
    if (section.isEmpty()) return;
    qm::IniFile ini(qm::MainSettingsPath());
    if (!ini.WriteBool(section, key, printed)) qm::ShowError(QStringLiteral("设置保存失败：") + ini.LastError());
}

// ---- values of the pages ----------------------------------------------------------------------------

TChkValues TForm1::ReadChkValues() const {
    TChkValues v;
    v.Date = EdtchkDate->text();
    v.Payee = CmbChkSkr->currentText();
    v.PayeeIndex = ChosenItem(CmbChkSkr);
    v.Amount = EdtChkXxJe->text();
    v.Usage = CmbChkUsage->currentText();
    v.MoreInfo = CmbChkInfo->currentText();
    v.Password = EdtChkPassWord->text();
    v.PayerName = CmbChkCprmc->currentText();
    v.PayerIndex = ChosenItem(CmbChkCprmc);
    v.PayerAccount = CmbChkCprzh->currentText();
    v.PayerBank = CmbChkCprFkhmc->currentText();
    // The bank number shown red is not printed.
    if (!ShownRed(LbChkBankId)) v.BankId = EdtChkBankId->text();
    v.BillNo = edtChkNo->text();
    v.ChkType = std::max(0, RgChkTypeButtons->checkedId());
    v.PrintStub = ChbChkCgPrn->isChecked();
    v.PrintYear = ChbPrnYear->isChecked();
    v.PrintMonth = ChbPrnMonth->isChecked();
    v.PrintDay = ChbPrnDate->isChecked();
    v.PrintFigures = ChbJEXX->isChecked();
    v.PrintWords = ChbJEDX->isChecked();
    v.StubPayee = LblChkCgSkr->toolTip();
    v.StubUsage = LblChkUsage->toolTip();
    v.PayeeAccount = CmbZzbsSkzh->currentText();
    v.PayeeBank = CmbZzbsSkyh->currentText();
    return v;
}

void TForm1::ShowChkValues(const TChkValues& v) {
    EdtchkDate->setText(v.Date);
    if (v.PayeeIndex >= 0 && v.PayeeIndex < CmbChkSkr->count()) CmbChkSkr->setCurrentIndex(v.PayeeIndex);
    else SetTyped(CmbChkSkr, v.Payee);
    CmbChkSkrExit();
    // Account and bank of a batch row or of a payee that is no unit.
    if (CmbZzbsSkzh->currentText() != v.PayeeAccount) SetTyped(CmbZzbsSkzh, v.PayeeAccount);
    if (CmbZzbsSkyh->currentText() != v.PayeeBank) SetTyped(CmbZzbsSkyh, v.PayeeBank);
    LblChkCgSkr->setToolTip(v.StubPayee);
    UpdateLabelBold(LblChkCgSkr);
    LblChkUsage->setToolTip(v.StubUsage);
    UpdateLabelBold(LblChkUsage);
    EdtChkXxJe->setText(v.Amount);
    SetComboText(CmbChkUsage, v.Usage);
    SetComboText(CmbChkInfo, v.MoreInfo);
    EdtChkPassWord->setText(v.Password);
    if (v.PayerIndex != ChosenItem(CmbChkCprmc)) {
        if (v.PayerIndex >= 0 && v.PayerIndex < CmbChkCprmc->count()) {
            CmbChkCprmc->setCurrentIndex(v.PayerIndex);
            ChkOwnUnitSelect(CmbChkCprmc, false);
        }
    }
    edtChkNo->setText(v.BillNo);
    SyncBatchSpin();
}

TJzdValues TForm1::ReadJzdValues() const {
    TJzdValues v;
    v.Date = EdtJzdDate->text();
    v.LeftName = CmbJzdChprQC->currentText();
    v.LeftAccount = CmbJzdChprZh->currentText();
    v.LeftBank = CmbJzdChprYh->currentText();
    v.LeftIndex = ChosenItem(CmbJzdChprQC);
    v.RightName = CmbJzdCprQC->currentText();
    v.RightAccount = CmbJzdCprZh->currentText();
    v.RightBank = CmbJzdCprYh->currentText();
    v.RightIndex = ChosenItem(CmbJzdCprQC);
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
    v.StubUsage = LblJzdUsage->toolTip();
    v.JzdType = JzdType();
    v.PrintStub = ChbJzdPrnCg->isChecked();
    v.DateInWords = ChbJzdZLDateDx->isChecked();
    v.StubDateInWords = ChbJzdCgDateDx->isChecked();
    v.PrintLeft = !ShownRed(lbJZDLeft);
    v.PrintRight = !ShownRed(lbJZDRight);
    v.Copies = SeJzdCopies->value();
    return v;
}

void TForm1::ShowJzdValues(const TJzdValues& v) {
    EdtJzdDate->setText(v.Date);
    auto party = [this](QComboBox* name, QComboBox* account, QComboBox* bank, int index, const QString& n,
                        const QString& a, const QString& b) {
        if (index >= 0 && index < name->count()) {
            name->setCurrentIndex(index);
            RunSelectHandler(name);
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
    UpdateLabelBold(LblJzdUsage);
    SyncBatchSpin();
}

TXjBsValues TForm1::ReadXjBsValues() const {
    TXjBsValues v;
    v.Endorsee = CmbXjBsBbsr->currentText();
    v.CertName = CmbXjBsZjmc->currentText();
    v.CertIssuer = EdtXjbsFzjg->text();
    v.CertNo = CmbxjBsSfz->currentText();
    v.MoreInfo = CmbXjbsInfo->currentText();
    v.Date = EdtXjbsDate->text();
    return v;
}

TZzBsValues TForm1::ReadZzBsValues() const {
    TZzBsValues v;
    v.Endorsee = CmbZzBsBbsr->currentText();
    v.Account = CmbZzbsSkzh->currentText();
    v.Bank = CmbZzbsSkyh->currentText();
    v.MoreInfo = CmbZzbsInfo->currentText();
    v.Date = EdtZzbsDate->text();
    return v;
}

void TForm1::CmbChkSkrExit() {
    const QString text = CmbChkSkr->currentText();
    if (qm::IsItemNumberText(text, CmbChkSkr->count())) CmbChkSkr->setCurrentIndex(text.trimmed().toInt() - 1);
    const int found = CmbChkSkr->findText(CmbChkSkr->currentText(), Qt::MatchExactly);
    if (found >= 0) {
        if (CmbChkSkr->currentIndex() < 0) CmbChkSkr->setCurrentIndex(found);
    } else {
        SetTyped(CmbChkSkr, CmbChkSkr->currentText());
    }
    CmbChkSkrSelect();
}

// ---- merges of a printed form into the page's lists ---------------------------------------------------

void TForm1::CommittedChk(const TPrintedForm& form, const TCommitResult& result) {
    for (size_t i = 0; i < result.Merges.size() && i < form.Parties.size(); ++i) {
        const TMergeResult& m = result.Merges[i];
        if (!m.Added) continue;
        const TPartyValues& p = form.Parties[i].second;
        for (QComboBox* c : {CmbChkCprmc, CmbXjBsBbsr, CmbZzBsBbsr, CmbChkSkr}) AppendKeeping(c, p.Name);
        for (QComboBox* c : {CmbChkCprFkhmc, CmbChkCprzh, CmbZzbsSkzh, CmbZzbsSkyh}) AppendKeeping(c, QString());
        for (QComboBox* c : {CmbZzbsSkzh, CmbZzbsSkyh}) SetTyped(c, QString());
        ResetTabListsExcept(pgChk);
    }
    if (result.UsageAdded) {
        FillUsageCombo(CmbChkUsage);
        SetComboText(CmbChkUsage, form.Usage);
    }
    if (result.InfoAdded) {
        FillMoreInfoCombo(CmbChkInfo);
        SetComboText(CmbChkInfo, form.MoreInfo);
    }
    FillMoreInfoCombo(CmbXjbsInfo);
    FillMoreInfoCombo(CmbZzbsInfo);
    ClearLabelText(LblChkCgSkr);
    ClearLabelText(LblChkUsage);
}

void TForm1::CommittedJzd(const TPrintedForm& form, const TCommitResult& result) {
    for (size_t i = 0; i < result.Merges.size() && i < form.Parties.size(); ++i) {
        const TMergeResult& m = result.Merges[i];
        if (!m.Changed()) continue;
        const TPartyValues& p = form.Parties[i].second;
        if (m.Added) {
            for (QComboBox* c : {CmbJzdChprQC, CmbJzdCprQC}) AppendKeeping(c, p.Name);
            for (QComboBox* c : {CmbJzdChprZh, CmbJzdCprZh}) AppendKeeping(c, p.Account);
            for (QComboBox* c : {CmbJzdChprYh, CmbJzdCprYh}) AppendKeeping(c, p.Bank);
        } else {  // a unit known by name completed with its account and bank
            for (QComboBox* c : {CmbJzdChprZh, CmbJzdCprZh}) ReplaceItemKeeping(c, m.Index, p.Account);
            for (QComboBox* c : {CmbJzdChprYh, CmbJzdCprYh}) ReplaceItemKeeping(c, m.Index, p.Bank);
        }
        ResetTabListsExcept(pgJzd);
    }
    if (result.UsageAdded) {
        FillUsageCombo(CmbJzdUsage);
        SetComboText(CmbJzdUsage, form.Usage);
    }
    if (result.InfoAdded) {
        FillMoreInfoCombo(CmbJzdInfo);
        SetComboText(CmbJzdInfo, form.MoreInfo);
    }
    ClearLabelText(LblJzdUsage);
}

// ---- print buttons --------------------------------------------------------------------------------

void TForm1::BtnChkPrnClick() {
    // The cheque page's template goes into the editor before the preview or the print.
    ChkPrint.PrepareTemplate();
    PrintRoad.Press(ChkPrint);
}

void TForm1::BtnJzdPrnClick() { PrintRoad.Press(JzdPrint); }

// Endorsements are always printed from the preview.
void TForm1::BtnXjbsPrnClick() {
    if (PrintRoad.Busy()) return;  // the running job's template stays in the editor
    XjBsPrint.PrepareTemplate();
    ShowPrintPreview();
}

void TForm1::BtnZzbsPrnClick() {
    if (PrintRoad.Busy()) return;
    ZzBsPrint.PrepareTemplate();
    ShowPrintPreview();
}

void TForm1::ShowPrintPreview() {
    if (!FrmPreview) {
        FrmPreview = new TFormPreview(this);
        FrmPreview->DrawForm = [this](qm::Canvas& canvas, bool toPrinter) {
            const TTemplateModel& m = EditorModel();
            TPrintPage* page = PreviewPage();
            if (page == &ChkPrint) DrawChk(canvas, toPrinter, m, ReadChkValues());
            else if (page == &JzdPrint) DrawJzd(canvas, toPrinter, m, ReadJzdValues());
            else if (page == &XjBsPrint) DrawXjBs(canvas, toPrinter, m, ReadXjBsValues());
            else if (page == &ZzBsPrint) DrawZzBs(canvas, toPrinter, m, ReadZzBsValues());
        };
        FrmPreview->CanPrint = [this] {
            TPrintPage* page = PreviewPage();
            return page && HasPrinterDriver() && page->CheckBeforePrint();
        };
        FrmPreview->PrintRequested = [this] {
            if (TPrintPage* page = PreviewPage()) PrintRoad.PrintFromPreview(*page);
        };
    }
    FrmPreview->FormSet = FormSet;
    if (!FormSet) FrmPreview->Model = &noTemplate_;
    FrmPreview->ShowPrintPreview();
}

// ---- batch buttons and runs -----------------------------------------------------------------------

void TForm1::BtnChkTskClick() {
    if (PrintRoad.Batch().Active() || BtnChkTsk->text() != kBatchCaption) {
        if (PrintRoad.Batch().Active()) PrintRoad.Stop();
        else EndBatchUi(pgChk);
        return;
    }
    if (CmbChkSkr->currentIndex() < 0) {
        const int i = CmbChkSkr->findText(CmbChkSkr->currentText(), Qt::MatchExactly);
        if (i >= 0) CmbChkSkr->setCurrentIndex(i);
    }
    QString error;
    int row = 0;
    if (!AppendTskLine(CmbChkList->currentText(), TskLine(ChkTskFields(ReadChkValues())), &error, &row))
        qm::ShowError(error);
    else SetStatusText(1, TskSavedText(row));
    edtChkNo->setFocus();
}

void TForm1::BtnJzdTskClick() {
    if (PrintRoad.Batch().Active() || BtnJzdTsk->text() != kBatchCaption) {
        if (PrintRoad.Batch().Active()) PrintRoad.Stop();
        else EndBatchUi(pgJzd);
        return;
    }
    QString error;
    int row = 0;
    if (!AppendTskLine(CmbJzdList->currentText(), TskLine(JzdTskFields(ReadJzdValues())), &error, &row))
        qm::ShowError(error);
    else SetStatusText(1, TskSavedText(row));
    (JzdType() != 0 ? EdtJzdLeftPysx : EdtJzdRightPysx)->setFocus();
}

bool TForm1::StartBatchRun(const TBatchStartRequest& request) {
    TPrintPage* page = PrintPageOf(request.Page);
    QSpinBox* spin = PageBatchSpin(request.Page);
    QPushButton* button = BatchButton(request.Page);
    if (!page || !spin || !button) {
        qm::ShowWarning(QStringLiteral("当前票据暂时不能批量打印"));
        return false;
    }
    if (PrintRoad.Batch().Active()) {
        qm::ShowWarning(QStringLiteral("批量打印正在进行，请先结束批打"));
        return false;
    }
    // The spin edit first, so that loading row 1 shows its number.
    const int count = request.EndNo - request.StartNo + 1;
    {
        const QSignalBlocker block(spin);
        spin->setRange(1, std::max(1, count));
        spin->setValue(1);
    }
    if (!PrintRoad.Batch().Start(*page, request.FileName, request.Rows, request.StartNo, request.EndNo,
                                 request.AutoContinue))
        return false;
    spin->setReadOnly(count == 1);
    spin->show();
    button->setText(kEndBatchCaption);
    for (QPushButton* b : {BtnLookKhdw, BtnLookUsage, BtnMoreData, BtnLookLog, BtnLookTsk, BtnAllQuery})
        b->setEnabled(false);
    SetStatusText(1, BatchProgressText(1, count));
    return true;
}

// ---- linkage ----------------------------------------------------------------------------------------

void TForm1::BtnChktoJzdClick() {
    const TChkValues chk = ReadChkValues();
    const QString target = CmbChktoJzd->currentText();
    PcMain->setCurrentIndex(pgJzd);
    if (ActivePage() != pgJzd) return;  // a batch run keeps its page
    const int i = CmbJzdList->findText(target, Qt::MatchExactly);
    if (i >= 0) {
        CmbJzdList->setCurrentIndex(i);
        CmbChkListChange(CmbJzdList);
    }
    TJzdValues jzd = ReadJzdValues();
    LinkChkToJzd(chk, jzd);
    ShowJzdValues(jzd);
    EdtJzdDate->setFocus();
}

void TForm1::BtnJzdToChkClick() {
    const TJzdValues jzd = ReadJzdValues();
    const QString target = CmbJzdToChk->currentText();
    PcMain->setCurrentIndex(pgChk);
    if (ActivePage() != pgChk) return;
    const int i = CmbChkList->findText(target, Qt::MatchExactly);
    if (i >= 0) {
        CmbChkList->setCurrentIndex(i);
        CmbChkListChange(CmbChkList);
    }
    TChkValues chk = ReadChkValues();
    LinkJzdToChk(jzd, chk);
    ShowChkValues(chk);
    edtChkNo->setFocus();
}

// ---- batch-file view and what the data window hands over ------------------------------------------------

void TForm1::BtnLookTskClick() { LookTsk(-1); }

void TForm1::LookTsk(int jzdType) {
    if (!FrmData) return;
    const int page = ActivePage();
    TTskLayout layout = TTskLayout::Chk;
    switch (page) {
    case pgJzd: layout = JzdTskLayout(jzdType >= 0 ? jzdType : JzdType()); break;
    case pgDh: layout = TTskLayout::Dh; break;
    case pgWts: layout = TTskLayout::Wts; break;
    case pgLetter: layout = TTskLayout::Letter; break;
    case pgEms: layout = TTskLayout::Ems; break;
    case pgSST: layout = TTskLayout::SST; break;
    default: break;
    }
    const QString header = TskHeader(layout);
    const int columns = TskColumnCount(layout) + 1;
    const QString path = TskFileName(PageTemplateName(page));
    FrmData->SetTag(dkBatchData);
    FrmData->setWindowTitle(path);
    if (!path.isEmpty() && QFileInfo::exists(path) && FrmData->LoadGrid(path, header, columns)) {
        FrmData->ChangeJeCol();
        FrmData->EdtTskStartNo->setText(QStringLiteral("1"));
        FrmData->EdtTskEndNo->setText(QString::number(std::max(0, FrmData->SgData->rowCount() - 1)));
    } else {
        FrmData->ClearGrid(header, columns);
        FrmData->EdtTskStartNo->clear();
        FrmData->EdtTskEndNo->clear();
    }
    FrmData->ShowModal();
}

void TForm1::ShowGeneratedBatch(int page, const QString& templateName, int jzdType) {
    // The data window's modal loop is still ending: the new showing comes after it.
    QTimer::singleShot(0, this, [this, page, templateName, jzdType] {
        if (page < 0 || page >= kPageCount) return;
        PcMain->setCurrentIndex(page);
        if (ActivePage() != page) return;
        QComboBox* combo = PageTemplateCombo(page);
        const int i = combo->findText(templateName, Qt::MatchExactly);
        if (i >= 0) {
            combo->setCurrentIndex(i);
            CmbChkListChange(combo);
        }
        LookTsk(jzdType);
    });
}

void TForm1::ApplyReprint(const qm::TReprintForm& form) {
    qm::ApplyReprintForm(this, form, [this](QWidget* w, qm::TReprintField::Kind) {
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            if (combo == CmbChkSkr) CmbChkSkrExit();
            else RunSelectHandler(combo);
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            if (amountEdits_.contains(edit)) EdtChkXxJeExit(edit);
            else if (dateEdits_.contains(edit)) EdtchkDateExit(edit);
        }
    });
}
