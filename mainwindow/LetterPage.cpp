/*
 * Builds and runs the envelope tab: a recipient block, a sender block, an optional message memo,
 * and print and batch controls. Picking a unit or contact row fills that side's zip and address
 * edits from the same row of KhdwFields. Printing and batch runs go through road_, which sees the
 * page only through the EnvelopePrint adapter. The adapter reads and shows the page's values,
 * prepares the chosen template and toggles the busy state. After a form is committed, each newly
 * added counterpart is appended to the unit and contact combos, and the other tabs' lists are
 * reset.
 */
#include "mainwindow/LetterPage.h"

#include "mainwindow/HistoryLists.h"
#include "mainwindow/PageWidgets.h"

#include "data/RecordViews.h"
#include "mainwindow/BatchFiles.h"
#include "mainwindow/MailForms.h"
#include "platform/Messages.h"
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
class LetterPage::EnvelopePrint final : public LetterPrintPage {
public:
    // Holds only a reference to its page. The page owns it through print_, so it never outlives
    // the page.
    explicit EnvelopePrint(LetterPage& page) : p_(page) {}
    LetterValues Current() const override { return p_.ReadLetterValues(); }
    void Show(const LetterValues& v) override { p_.ShowLetterValues(v); }
    QString TemplateName() const override { return p_.CmbLetterList->currentText(); }
    const TemplateModel& PrepareTemplate() override {
        // The template is found by the name selected in CmbLetterList and by this page's category,
        // the same pair LoadLetterLists uses to fill that combo.
        return p_.road_.PreparePageTemplate(p_.CmbLetterList->currentText(), p_.Kind().Category);
    }
    void FormCommitted(const PrintedFormRecord& f, const CommitResult& r) override { p_.CommittedLetter(f, r); }
    void ShowPreview() override { p_.road_.ShowPrintPreview(); }
    // While busy, the print button, the recipient unit combo and the template combo are handed to
    // SetPageBusy together.
    void SetBusy(bool on) override { p_.road_.SetPageBusy(p_.BtnLetterPrn, on, p_.CmbLetterSxrDw, p_.CmbLetterList); }
    void BatchEnded() override { p_.road_.EndBatchUi(p_.Index()); }

private:
    LetterPage& p_;
};

// print_ is built in the initializer list from *this. That is sound because the adapter only
// stores the reference and first calls back into the page after construction.
LetterPage::LetterPage(PrintServices& road, ListServices& lists, InputServices& inputs)
    : MainPage({pgLetter, bcLetter, QStringLiteral("信封类"), "TabSheet5", &LetterRecords}), road_(road), lists_(lists),
      inputs_(inputs), print_(std::make_unique<EnvelopePrint>(*this)) {}

LetterPage::~LetterPage() = default;

FormPrintPage& LetterPage::PrintPage() { return *print_; }

// Merges and parties are walked in parallel up to the shorter list: 2 merges and 3 parties visit i
// = 0 and 1 only. A party's Name goes to both unit combos and its Contact to both contact combos,
// but only when its merge reports Added.
void LetterPage::CommittedLetter(const PrintedFormRecord& f, const CommitResult& r) {
    for (size_t i = 0; i < r.Merges.size() && i < f.Parties.size(); ++i) {
        if (!r.Merges[i].Added) continue;
        const PartyValues& p = f.Parties[i].second;
        for (QComboBox* c : {CmbLetterSxrDw, CmbLetterJxrDw}) AppendKeeping(c, p.Name);
        for (QComboBox* c : {CmbLetterSxrXm, CmbLetterJxrMc}) AppendKeeping(c, p.Contact);
        // This sits inside the loop, so the other tabs' lists are reset once for each added party,
        // not once per commit.
        lists_.ResetTabListsExcept(Index());
    }
}

void LetterPage::Connect() {
    // Every connection uses the sheet as its context object, so the handlers stop firing once the
    // sheet is destroyed.
    QWidget* w = Sheet();
    QObject::connect(BtnLetterPrn, &QPushButton::clicked, w, [this] { BtnLetterPrnClick(); });
    QObject::connect(BtnLetterTskSave, &QPushButton::clicked, w, [this] { BtnLetterTskSaveClick(); });

    // Envelope: the recipient's and the sender's address data follow the chosen unit.
    auto recipient = [this](QComboBox* c) {
        // A negative index means nothing is selected, and the fields stay untouched. Otherwise
        // fields 5 to 9 of that unit row fill zip, province, city, district and address. Both
        // recipient combos then move to that row: picking row 3 in the name combo also puts the
        // unit combo on row 3.
        const int index = c->currentIndex();
        if (index < 0) return;
        const QStringList f = KhdwFields(index);
        EdtLetterSxrZip->setText(f.value(5));
        EdtLetterSxrSs->setText(f.value(6));
        EdtLetterSxrDs->setText(f.value(7));
        EdtLetterSxrQx->setText(f.value(8));
        EdtLetterSxrAdd->setText(f.value(9));
        SelectOrClear(CmbLetterSxrDw, index);
        SelectOrClear(CmbLetterSxrXm, index);
    };
    for (QComboBox* c : {CmbLetterSxrDw, CmbLetterSxrXm}) {
        // One lambda serves both the list's select handler and the user's activated signal. A
        // selection made through RunSelectHandler therefore fills the address exactly as a click
        // does.
        lists_.SetSelectHandler(c, [recipient, c] { recipient(c); });
        QObject::connect(c, &QComboBox::activated, w, [recipient, c] { recipient(c); });
    }
    auto sender = [this] {
        const int index = CmbLetterJxrDw->currentIndex();
        if (index < 0) return;
        const QStringList f = KhdwFields(index);
        // The sender's contact combo follows the unit row only when it has that many items;
        // otherwise it is cleared to -1. Unlike the recipient side, the sender side fills its
        // edits from the unit combo alone.
        CmbLetterJxrMc->setCurrentIndex(index < CmbLetterJxrMc->count() ? index : -1);
        EdtLetterJxrSs->setText(f.value(6));
        EdtLetterJxrDs->setText(f.value(7));
        EdtLetterJxrQx->setText(f.value(8));
        EdtLetterJxrAdd->setText(f.value(9));
        EdtLetterJxrZip->setText(f.value(5));
    };
    lists_.SetSelectHandler(CmbLetterJxrDw, sender);
    QObject::connect(CmbLetterJxrDw, &QComboBox::activated, w, sender);
    // The choice is saved as a template option under the current template's name.
    // ApplyEnvelopeOptions later restores it with the same show/hide of the memo.
    QObject::connect(ChbLetterUseLy, &QCheckBox::clicked, w, [this](bool checked) {
        SaveTemplateOption(CmbLetterList->currentText(), qm::OptionValue::Bool, QStringLiteral("使用留言"), checked);
        MmLetterLy->setVisible(checked);
    });
}

// The grid runs top to bottom: template in row 0, recipient in rows 1–5, sender in rows 6–8,
// message in rows 9–10, and buttons in row 11.
void LetterPage::BuildControls(QWidget* page) {
    auto* lay = new QVBoxLayout(page);
    auto* top = new QWidget;
    FormGrid f(top);
    CmbLetterList = NewCombo("CmbLetterList", false);
    f.put(0, 0, QStringLiteral("信封模版"), CmbLetterList);

    EdtLetterSxrZip = NewEdit("EdtLetterSxrZip");
    EdtLetterSxrSs = NewEdit("EdtLetterSxrSs");
    EdtLetterSxrDs = NewEdit("EdtLetterSxrDs");
    EdtLetterSxrQx = NewEdit("EdtLetterSxrQx");
    EdtLetterSxrAdd = NewEdit("EdtLetterSxrAdd");
    CmbLetterSxrDw = NewCombo("CmbLetterSxrDw");
    CmbLetterSxrXm = NewCombo("CmbLetterSxrXm");
    SetTag(CmbLetterSxrDw, 1);
    SetTag(CmbLetterSxrXm, 1);
    CmbLetterSxrBm = NewCombo("CmbLetterSxrBm", true,
                              {QStringLiteral("财务部"), QStringLiteral("销售部"), QStringLiteral("计划部"),
                               QStringLiteral("生产部"), QStringLiteral("采购部")});
    CmbLetterSxrCw =
        NewCombo("CmbLetterSxrCw", true,
                 {QStringLiteral("先生"), QStringLiteral("女士"), QStringLiteral("小姐"), QStringLiteral("经理"),
                  QStringLiteral("书记"), QStringLiteral("主任"), QStringLiteral("科长"), QStringLiteral("厂长"),
                  QStringLiteral("总经理"), QStringLiteral("董事长")});
    CmbLetterSxrSy =
        NewCombo("CmbLetterSxrSy", true,
                 {QStringLiteral("收"), QStringLiteral("亲收"), QStringLiteral("启"), QStringLiteral("亲启")});
    // Department and address form start empty. The closing-word combo keeps whatever current item
    // NewCombo gave it.
    CmbLetterSxrBm->setCurrentIndex(-1);
    CmbLetterSxrCw->setCurrentIndex(-1);
    f.whole(1, new QLabel(QStringLiteral("收件人")), 0, 1);
    f.put(2, 0, QStringLiteral("邮编"), EdtLetterSxrZip);
    f.put(2, 1, QStringLiteral("省/市县/区"), HRow({EdtLetterSxrSs, EdtLetterSxrDs, EdtLetterSxrQx}, false), 2);
    f.put(3, 0, QStringLiteral("地址"), EdtLetterSxrAdd, 3);
    f.put(4, 0, QStringLiteral("单位"), CmbLetterSxrDw);
    f.put(4, 1, QStringLiteral("部门"), CmbLetterSxrBm);
    f.put(4, 2, QStringLiteral("姓名"), CmbLetterSxrXm);
    f.put(5, 0, QStringLiteral("称谓"), CmbLetterSxrCw);
    f.put(5, 1, QStringLiteral("收件语"), CmbLetterSxrSy);

    CmbLetterJxrDw = NewCombo("CmbLetterJxrDw");
    CmbLetterJxrMc = NewCombo("CmbLetterJxrMc");
    EdtLetterJxrSs = NewEdit("EdtLetterJxrSs");
    EdtLetterJxrDs = NewEdit("EdtLetterJxrDs");
    EdtLetterJxrQx = NewEdit("EdtLetterJxrQx");
    EdtLetterJxrAdd = NewEdit("EdtLetterJxrAdd");
    EdtLetterJxrZip = NewEdit("EdtLetterJxrZip");
    f.whole(6, new QLabel(QStringLiteral("寄件人")), 0, 1);
    f.put(7, 0, QStringLiteral("单位"), CmbLetterJxrDw);
    f.put(7, 1, QStringLiteral("姓名"), CmbLetterJxrMc);
    f.put(7, 2, QStringLiteral("邮编"), EdtLetterJxrZip);
    f.put(8, 0, QStringLiteral("省/市县/区"), HRow({EdtLetterJxrSs, EdtLetterJxrDs, EdtLetterJxrQx}, false));
    f.put(8, 1, QStringLiteral("地址"), EdtLetterJxrAdd, 2);

    ChbLetterUseLy = NewCheck("ChbLetterUseLy", QStringLiteral("使用留言项目"));
    MmLetterLy = Named(new QPlainTextEdit, "MmLetterLy");
    MmLetterLy->setMaximumHeight(60);
    // The memo stays hidden until the checkbox or the envelope options turn it on.
    MmLetterLy->setVisible(false);
    f.whole(9, ChbLetterUseLy, 0, 1);
    f.whole(10, MmLetterLy, 0, 3);

    BtnLetterPrn = NewButton("BtnLetterPrn", kPrintCaption);
    BtnLetterTskSave = NewButton("BtnLetterTskSave", kBatchCaption);
    SeLetterTsk = NewSpin("SeLetterTsk", 1, 1, 1);
    LblAllTsk = Named(new QLabel, "LblAllTsk");
    GroupBoxLetterTsk = TitledBox(QStringLiteral("批量打印"), {SeLetterTsk, LblAllTsk});
    GroupBoxLetterTsk->setObjectName(QStringLiteral("GroupBoxLetterTsk"));
    // The batch box appears only through ShowBatchMarker.
    GroupBoxLetterTsk->setVisible(false);
    f.whole(11, HRow({BtnLetterPrn, BtnLetterTskSave, GroupBoxLetterTsk}), 0, 3);
    lay->addWidget(top);
    lay->addStretch(1);
}

void LetterPage::LoadLetterLists() {
    lists_.LoadPageTemplateCombo(CmbLetterList, Kind().Category);
    LoadLetterUnitCombos();
}

void LetterPage::LoadLetterUnitCombos() {
    QWidget* sheet = Sheet();
    // The sheet's tag works as a loaded flag: nonzero skips the reload, and it is set to 1 at the
    // end.
    if (qm::Tag(sheet) != 0) return;
    const int index = CmbLetterSxrDw->currentIndex();
    FillUnitFieldCombo(CmbLetterSxrDw, 0);
    FillUnitFieldCombo(CmbLetterSxrXm, 10);
    // The recipient unit row chosen before the refill is restored only if it still exists in the
    // new list.
    if (index >= 0 && index < CmbLetterSxrDw->count()) CmbLetterSxrDw->setCurrentIndex(index);
    lists_.RunSelectHandler(CmbLetterSxrDw);
    // The sender combos get copies of the recipient lists, so both sides offer the same units and
    // contacts. Each side's select handler is rerun so the address edits match the selections.
    CopyComboItems(CmbLetterSxrDw, CmbLetterJxrDw);
    CopyComboItems(CmbLetterSxrXm, CmbLetterJxrMc);
    lists_.RunSelectHandler(CmbLetterJxrDw);
    qm::SetTag(sheet, 1);
}

void LetterPage::ApplyEnvelopeOptions(const EnvelopeOptions& o) {
    ChbLetterUseLy->setChecked(o.UseMessage);
    MmLetterLy->setVisible(o.UseMessage);
    lists_.SetOwnUnitIndex(CmbLetterJxrDw, o.OwnUnit);
}

LetterValues LetterPage::ReadLetterValues() const {
    LetterValues v;
    v.RecipientZip = EdtLetterSxrZip->text();
    v.RecipientProvince = EdtLetterSxrSs->text();
    v.RecipientCity = EdtLetterSxrDs->text();
    v.RecipientDistrict = EdtLetterSxrQx->text();
    v.RecipientAddress = EdtLetterSxrAdd->text();
    v.RecipientUnit = CmbLetterSxrDw->currentText();
    v.Recipient = CmbLetterSxrXm->currentText();
    v.Department = CmbLetterSxrBm->currentText();
    v.FormOfAddress = CmbLetterSxrCw->currentText();
    v.ClosingWord = CmbLetterSxrSy->currentText();
    v.SenderUnit = CmbLetterJxrDw->currentText();
    v.Sender = CmbLetterJxrMc->currentText();
    v.SenderProvince = EdtLetterJxrSs->text();
    v.SenderCity = EdtLetterJxrDs->text();
    v.SenderDistrict = EdtLetterJxrQx->text();
    v.SenderAddress = EdtLetterJxrAdd->text();
    v.SenderZip = EdtLetterJxrZip->text();
    v.Message = MmLetterLy->toPlainText();
    return v;
}

void LetterPage::ShowLetterValues(const LetterValues& v) {
    EdtLetterSxrZip->setText(v.RecipientZip);
    EdtLetterSxrSs->setText(v.RecipientProvince);
    EdtLetterSxrDs->setText(v.RecipientCity);
    EdtLetterSxrQx->setText(v.RecipientDistrict);
    EdtLetterSxrAdd->setText(v.RecipientAddress);
    SetComboText(CmbLetterSxrDw, v.RecipientUnit);
    SetComboText(CmbLetterSxrXm, v.Recipient);
    SetComboText(CmbLetterSxrBm, v.Department);
    SetComboText(CmbLetterSxrCw, v.FormOfAddress);
    SetComboText(CmbLetterSxrSy, v.ClosingWord);
    SetComboText(CmbLetterJxrDw, v.SenderUnit);
    SetComboText(CmbLetterJxrMc, v.Sender);
    EdtLetterJxrSs->setText(v.SenderProvince);
    EdtLetterJxrDs->setText(v.SenderCity);
    EdtLetterJxrQx->setText(v.SenderDistrict);
    EdtLetterJxrAdd->setText(v.SenderAddress);
    EdtLetterJxrZip->setText(v.SenderZip);
    // setPlainText resets the memo's cursor and undo history, so it is called only when the text
    // actually differs.
    if (MmLetterLy->toPlainText() != v.Message) MmLetterLy->setPlainText(v.Message);
    // Any change to the shown values is followed by a resync of the batch spin through road_.
    road_.SyncBatchSpin();
}

void LetterPage::BtnLetterPrnClick() {
    // The template is prepared before Press so the dispatcher works on the template now selected;
    // the returned model is not used here.
    print_->PrepareTemplate();
    road_.Dispatch().Press(*print_);
}

void LetterPage::BtnLetterTskSaveClick() {
    // The button has three uses. During an active batch it stops the batch. When its caption is
    // not kBatchCaption it ends the batch UI. Only otherwise does it save the current values as a
    // new batch line.
    if (road_.Dispatch().Batch().Active() || BtnLetterTskSave->text() != kBatchCaption) {
        if (road_.Dispatch().Batch().Active()) road_.Dispatch().Stop();
        else road_.EndBatchUi(Index());
        return;
    }
    QString error;
    int row = 0;
    // On success, status slot 1 shows the saved row number; on failure the error text is shown.
    // Focus returns to the main form either way.
    if (!AppendTskLine(CmbLetterList->currentText(), TskLine(LetterTskFields(ReadLetterValues())), &error, &row))
        ShowError(error);
    else road_.SetStatusText(1, TskSavedText(row));
    inputs_.SetMainFormFocus();
}

PageInputs LetterPage::Inputs() const {
    PageInputs in;
    in.Contacts = {CmbLetterSxrDw, CmbLetterSxrXm};
    in.TemplateCombos = {CmbLetterList};
    in.PrintButtons = {BtnLetterPrn};
    in.BatchSpin = SeLetterTsk;
    in.BatchButton = BtnLetterTskSave;
    return in;
}

void LetterPage::RefillList(DataKind kind) { (void)kind; }

bool LetterPage::ApplyOptions(const TemplateOptions& options) {
    return ApplyOptionsOf(options, *this, &LetterPage::ApplyEnvelopeOptions);
}

void LetterPage::FocusMainInput() { EdtLetterSxrZip->setFocus(); }

FormPrintPage* LetterPage::TypePrintPage(BillCategory category) {
    // Only this page's own category gets the adapter; any other category gets nullptr.
    if (category == Kind().Category) return print_.get();
    return nullptr;
}

// The template type argument is ignored: envelopes always use the Letter batch layout.
TskLayout LetterPage::BatchLayout(std::optional<TemplateType>) { return TskLayout::Letter; }

// The envelope's batch marker is the whole box.
void LetterPage::ShowBatchMarker(bool on) { GroupBoxLetterTsk->setVisible(on); }

} // namespace qm
