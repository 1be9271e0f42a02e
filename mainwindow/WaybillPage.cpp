/*
 * Runs the express waybill page. It builds a form of sender and recipient address rows, parcel and
 * fee fields, three groups of mark check boxes, two option checks and the print and batch buttons.
 * BuildControls creates the widgets that Connect wires up, so BuildControls must run first. The
 * nested WaybillPrint adapter lets the print road read the form as EmsValues, show such values
 * back, and drive the page's busy and batch state. Template settings arrive through
 * ApplyExpressOptions. Each user change to the date format, mark groups or marks is saved at once
 * under the current template name. The unit combos fill once per sheet tag; the goods and message
 * lists reload lazily when their tag is -1.
 */
#include "mainwindow/WaybillPage.h"

#include "mainwindow/HistoryLists.h"
#include "mainwindow/PageWidgets.h"

#include "data/RecordViews.h"
#include "mainwindow/BatchFiles.h"
#include "mainwindow/MailForms.h"
#include "platform/IniFile.h"
#include "platform/Messages.h"
#include "print/TemplateFiles.h"
#include "print/TemplateOptions.h"
#include "print/TemplateSettings.h"
#include <QApplication>

#include <QActionGroup>
#include <QMenu>
#include <QMouseEvent>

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

namespace {

// Clicks and right-button releases on the mark groups and marks.
class MouseUpFilter : public QObject {
public:
    // Returning true swallows the release. Without a callback, events pass through untouched.
    std::function<bool(QObject*, Qt::MouseButton)> OnUp;
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease && OnUp)
            return OnUp(watched, static_cast<QMouseEvent*>(event)->button());
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// The page as the print road sees it.
class WaybillPage::WaybillPrint final : public EmsPrintPage {
public:
    // The adapter is owned by the page through print_, so the page reference it holds never
    // outlives the page.
    explicit WaybillPrint(WaybillPage& page) : p_(page) {}
    EmsValues Current() const override { return p_.ReadEmsValues(); }
    void Show(const EmsValues& v) override { p_.ShowEmsValues(v); }
    QString TemplateName() const override { return p_.CmbEmsList->currentText(); }
    // This may reload the editor's template when its selection differs from the page's combo.
    const TemplateModel& PrepareTemplate() override {
        return p_.road_.PreparePageTemplate(p_.CmbEmsList->currentText(), p_.Kind().Category);
    }
    void SetBillNumber(const QString& n) override { p_.EdtEmsNo->setText(n); }
    bool SaveBillNumber() override { return p_.road_.NumberStepped(p_.Index()); }
    void FormCommitted(const PrintedFormRecord& f, const CommitResult& r) override { p_.CommittedEms(f, r); }
    void ShowPreview() override { p_.road_.ShowPrintPreview(); }
    // While busy, the template combo is disabled. When done, focus returns to the recipient name.
    void SetBusy(bool on) override { p_.road_.SetPageBusy(p_.BtnEmsPrint, on, p_.CmbEmsSjrXm, p_.CmbEmsList); }
    void BatchEnded() override { p_.road_.EndBatchUi(p_.Index()); }

private:
    WaybillPage& p_;
};

WaybillPage::WaybillPage(PrintServices& road, ListServices& lists, OptionServices& options, InputServices& inputs)
    : MainPage({pgEms, bcEms, QStringLiteral("快递单类"), "TabSheet6", &WaybillRecords}), road_(road), lists_(lists),
      options_(options), inputs_(inputs), print_(std::make_unique<WaybillPrint>(*this)) {}

// The destructor is defined here, where WaybillPrint is a complete type, which the unique_ptr
// member needs in order to delete it.
WaybillPage::~WaybillPage() = default;

FormPrintPage& WaybillPage::PrintPage() { return *print_; }

void WaybillPage::CommittedEms(const PrintedFormRecord& f, const CommitResult& r) {
    // The loop runs over the shorter of the two lists. Only parties whose merge added a new record
    // are appended, and each addition makes the other pages reset their lists.
    for (size_t i = 0; i < r.Merges.size() && i < f.Parties.size(); ++i) {
        if (!r.Merges[i].Added) continue;
        const PartyValues& p = f.Parties[i].second;
        for (QComboBox* c : {CmbEmsSjDwMc, CmbEmsJjDwMc}) AppendKeeping(c, p.Name);
        for (QComboBox* c : {CmbEmsSjrXm, CmbEmsJjrXm}) AppendKeeping(c, p.Contact);
        lists_.ResetTabListsExcept(Index());
    }
}

void WaybillPage::Connect() {
    QWidget* w = Sheet();
    QObject::connect(BtnEmsPrint, &QPushButton::clicked, w, [this] { BtnEmsPrintClick(); });
    QObject::connect(BtnEmsTskSave, &QPushButton::clicked, w, [this] { BtnEmsTskSaveClick(); });

    // Unit picks: the recipient (unit or name) and the sender's unit fill their address data.
    auto recipient = [this](QComboBox* c) {
        const int n = c->currentIndex();
        // No selection means nothing is filled. A field index past the record's end reads as an
        // empty string, as QStringList::value returns.
        if (n < 0) return;
        const QStringList f = KhdwFields(n);
        SetComboText(CmbEmsSjrXm, f.value(10));
        // Field 7 fills both the recipient's city and the destination.
        EdtEmsTo->setText(f.value(7));
        EdtEmsSjDwDs->setText(f.value(7));
        EdtEmsSjDwSs->setText(f.value(6));
        EdtEmsSjDwQx->setText(f.value(8));
        EdtEmsSjDwAddress->setText(f.value(9));
        SetComboText(CmbEmsSjDwMc, f.value(0));
        EdtEmsSjDwTel->setText(f.value(11));
        EdtEmsSjrMobile->setText(f.value(13));
        EdtEmsSjDwZip->setText(f.value(5));
    };
    // The unit and name combos list the unit records in the same order (see LoadEmsUnitCombos), so
    // either combo's index picks the same record.
    for (QComboBox* c : {CmbEmsSjDwMc, CmbEmsSjrXm}) {
        // The select handler lets code such as LoadEmsUnitCombos run the same fill. The activated
        // signal covers the user's own picks.
        lists_.SetSelectHandler(c, [recipient, c] { recipient(c); });
        QObject::connect(c, &QComboBox::activated, w, [recipient, c] { recipient(c); });
    }
    auto sender = [this] {
        const int n = CmbEmsJjDwMc->currentIndex();
        if (n < 0) return;
        const QStringList f = KhdwFields(n);
        SetComboText(CmbEmsJjrXm, f.value(10));
        // Field 10 fills both the sender's name and the sender's signature.
        EdtEmsJjrQm->setText(f.value(10));
        EdtEmsFrom->setText(f.value(7));
        EdtEmsJjDwDs->setText(f.value(7));
        EdtEmsJjDwSs->setText(f.value(6));
        EdtEmsJjDwQx->setText(f.value(8));
        EdtEmsJjDwAddress->setText(f.value(9));
        EdtEmsJjDwTel->setText(f.value(11));
        EdtEmsJjrMobile->setText(f.value(13));
        EdtEmsJjDwZip->setText(f.value(5));
    };
    lists_.SetSelectHandler(CmbEmsJjDwMc, sender);
    QObject::connect(CmbEmsJjDwMc, &QComboBox::activated, w, sender);
    // The search runs on the user's typing only, since textEdited does not fire for setText.
    QObject::connect(EdtEmsPysx, &QLineEdit::textEdited, w,
                     [this] { lists_.PinyinSearchUnits(EdtEmsPysx, CmbEmsSjDwMc); });
    QObject::connect(EdtEmsJbrQm, &QLineEdit::editingFinished, w, [this] { EdtEmsJbrQmExit(); });

    // Date formats.
    ppmDateType = new QMenu(w);
    ppmDateType->setObjectName(QStringLiteral("ppmDateType"));
    auto* formats = new QActionGroup(ppmDateType);
    formats->setExclusive(true);
    // The chosen index (0 to 3) becomes the tag of stEmsDateType, which ReadEmsValues passes on as
    // the date format.
    const QString captions[4] = {QStringLiteral("1、2007  7  5"), QStringLiteral("2、2007-7-5"),
                                 QStringLiteral("3、2007年7月5日"), QStringLiteral("4、7  5")};
    for (int i = 0; i < 4; ++i) {
        QAction* a = ppmDateType->addAction(captions[i]);
        a->setCheckable(true);
        formats->addAction(a);
        QObject::connect(a, &QAction::triggered, w, [this, i] { N12007751Click(i); });
    }
    QObject::connect(ppmDateType, &QMenu::aboutToShow, w, [this] {
        const QList<QAction*> items = ppmDateType->actions();
        const int tag = qm::Tag(stEmsDateType);
        // An out-of-range tag leaves the checked action as it was.
        if (tag >= 0 && tag < items.size()) items[tag]->setChecked(true);
    });
    QObject::connect(stEmsDateType, &ClickLabel::clicked, w,
                     [this] { ppmDateType->popup(stEmsDateType->mapToGlobal(QPoint(0, stEmsDateType->height()))); });

    // Mark groups.
    for (int k = 1; k <= 9; ++k)
        QObject::connect(ChbEms[static_cast<size_t>(k)], &QCheckBox::clicked, w, [this, k] { ChbEms1Click(k); });
    // The filter is parented to the sheet, so it lives as long as the page's widgets.
    auto* filter = new MouseUpFilter(w);
    filter->OnUp = [this](QObject* watched, Qt::MouseButton button) {
        for (int g = 1; g <= 3; ++g) {
            // On a group box, a right release renames the group and a left release toggles its
            // mode. Both are swallowed.
            if (watched != GBox[static_cast<size_t>(g)]) continue;
            if (button == Qt::RightButton) GBox1MouseUp(g);
            else if (button == Qt::LeftButton) GBox1Click(g);
            return true;
        }
        // On a mark, only a right release is swallowed, to rename it. A left release passes on, so
        // the box toggles and its clicked handler runs.
        for (int k = 1; k <= 9; ++k)
            if (watched == ChbEms[static_cast<size_t>(k)] && button == Qt::RightButton) {
                ChbEms1MouseUp(k);
                return true;
            }
        return false;
    };
    for (int g = 1; g <= 3; ++g) GBox[static_cast<size_t>(g)]->installEventFilter(filter);
    for (int k = 1; k <= 9; ++k) ChbEms[static_cast<size_t>(k)]->installEventFilter(filter);
    // The goods and message lists refill on entry.
    for (QComboBox* c : {CmbEmsWP, CmbEmsLY})
        QObject::connect(qApp, &QApplication::focusChanged, c, [this, c](QWidget*, QWidget* now) {
            // Focus on the combo itself or on its child, such as an editable combo's line edit,
            // counts as entry. Using the combo as the connection's context ends the connection
            // when the combo is destroyed.
            if (now && (now == c || now->parentWidget() == c)) RefillEmsListCombos();
        });

    // The option keys match the check boxes' captions.
    options_.BindOptionCheck(ChbEmsFgPrnSjDwAddress, Index(), QStringLiteral("分隔打印收件单位地址"));
    options_.BindOptionCheck(ChbEmsFgPrnJjDwAddress, Index(), QStringLiteral("分隔打印寄件单位地址"));
}

void WaybillPage::BuildControls(QWidget* page) {
    // The grid rows are: 0 for template, date and number; 1–7 for addresses; 8–11 for signatures,
    // goods and fees; 12 for marks; 13 for options; and 14 for the buttons.
    auto* lay = new QVBoxLayout(page);
    auto* top = new QWidget;
    FormGrid f(top);
    BuildAddressControls(f);
    BuildParcelControls(f);
    f.whole(12, BuildMarkGroups(), 0, 3);

    ChbEmsFgPrnSjDwAddress = NewCheck("ChbEmsFgPrnSjDwAddress", QStringLiteral("分隔打印收件单位地址"));
    ChbEmsFgPrnJjDwAddress = NewCheck("ChbEmsFgPrnJjDwAddress", QStringLiteral("分隔打印寄件单位地址"));
    f.whole(13, TitledBox(QStringLiteral("选项设置"), {ChbEmsFgPrnSjDwAddress, ChbEmsFgPrnJjDwAddress}), 0, 3);

    BtnEmsPrint = NewButton("BtnEmsPrint", kPrintCaption);
    BtnEmsTskSave = NewButton("BtnEmsTskSave", kBatchCaption);
    SEEmsTsk = NewBatchSpin("SEEmsTsk");
    f.whole(14, HRow({BtnEmsPrint, BtnEmsTskSave, SEEmsTsk}), 0, 3);
    lay->addWidget(top);
    lay->addStretch(1);
}

// Template, date and number; sender and receiver side by side.
void WaybillPage::BuildAddressControls(FormGrid& f) {
    CmbEmsList = NewCombo("CmbEmsList", false);
    EdtEmsNo = NewEdit("EdtEmsNo");
    DTPickerEms = Named(new QDateEdit, "DTPickerEms");
    DTPickerEms->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DTPickerEms->setCalendarPopup(true);
    DTPickerEms->setDate(QDate::currentDate());
    stEmsDateType = NewClickLabel("stEmsDateType", QStringLiteral("日期格式"));
    f.put(0, 0, QStringLiteral("快递单模版"), CmbEmsList);
    f.put(0, 1, stEmsDateType, DTPickerEms);
    f.put(0, 2, QStringLiteral("快递单号"), EdtEmsNo);

    CmbEmsJjrXm = NewCombo("CmbEmsJjrXm");
    CmbEmsJjDwMc = NewCombo("CmbEmsJjDwMc");
    CmbEmsSjrXm = NewCombo("CmbEmsSjrXm");
    CmbEmsSjDwMc = NewCombo("CmbEmsSjDwMc");
    for (QComboBox* c : {CmbEmsJjDwMc, CmbEmsSjrXm}) SetTag(c, 1);
    EdtEmsJjDwTel = NewEdit("EdtEmsJjDwTel");
    EdtEmsJjrMobile = NewEdit("EdtEmsJjrMobile");
    EdtEmsJjDwZip = NewEdit("EdtEmsJjDwZip");
    EdtEmsJjDwSs = NewEdit("EdtEmsJjDwSs");
    EdtEmsJjDwDs = NewEdit("EdtEmsJjDwDs");
    EdtEmsJjDwQx = NewEdit("EdtEmsJjDwQx");
    EdtEmsJjDwAddress = NewEdit("EdtEmsJjDwAddress");
    EdtEmsFrom = NewEdit("EdtEmsFrom");
    EdtEmsSjDwTel = NewEdit("EdtEmsSjDwTel");
    EdtEmsSjrMobile = NewEdit("EdtEmsSjrMobile");
    EdtEmsSjDwZip = NewEdit("EdtEmsSjDwZip");
    EdtEmsSjDwSs = NewEdit("EdtEmsSjDwSs");
    EdtEmsSjDwDs = NewEdit("EdtEmsSjDwDs");
    EdtEmsSjDwQx = NewEdit("EdtEmsSjDwQx");
    EdtEmsSjDwAddress = NewEdit("EdtEmsSjDwAddress");
    EdtEmsTo = NewEdit("EdtEmsTo");
    EdtEmsPysx = NewEdit("EdtEmsPysx");

    f.whole(1, new QLabel(QStringLiteral("寄件人")), 0, 1);
    f.whole(1, new QLabel(QStringLiteral("收件人")), 2, 1);
    f.put(2, 0, QStringLiteral("姓名"), CmbEmsJjrXm);
    f.put(2, 2, QStringLiteral("姓名"), CmbEmsSjrXm);
    f.put(3, 0, QStringLiteral("单位"), CmbEmsJjDwMc);
    f.put(3, 2, QStringLiteral("单位"), CmbEmsSjDwMc);
    f.put(4, 0, QStringLiteral("电话/手机"), HRow({EdtEmsJjDwTel, EdtEmsJjrMobile}, false));
    f.put(4, 2, QStringLiteral("电话/手机"), HRow({EdtEmsSjDwTel, EdtEmsSjrMobile}, false));
    f.put(5, 0, QStringLiteral("省/市县/区"), HRow({EdtEmsJjDwSs, EdtEmsJjDwDs, EdtEmsJjDwQx}, false));
    f.put(5, 2, QStringLiteral("省/市县/区"), HRow({EdtEmsSjDwSs, EdtEmsSjDwDs, EdtEmsSjDwQx}, false));
    f.put(6, 0, QStringLiteral("地址"), EdtEmsJjDwAddress);
    f.put(6, 2, QStringLiteral("地址"), EdtEmsSjDwAddress);
    f.put(7, 0, QStringLiteral("邮编/始发地"), HRow({EdtEmsJjDwZip, EdtEmsFrom}, false));
    f.put(7, 2, QStringLiteral("邮编/目的地"), HRow({EdtEmsSjDwZip, EdtEmsTo}, false));
}

// Signatures, goods and message, sizes and fees.
void WaybillPage::BuildParcelControls(FormGrid& f) {
    EdtEmsJjrQm = NewEdit("EdtEmsJjrQm");
    EdtEmsJbrQm = NewEdit("EdtEmsJbrQm");
    CmbEmsWP = NewCombo("CmbEmsWP");
    CmbEmsLY = NewCombo("CmbEmsLY");
    f.put(8, 0, QStringLiteral("寄件人签名"), EdtEmsJjrQm);
    f.put(8, 1, QStringLiteral("经办人签名"), EdtEmsJbrQm);
    f.put(8, 2, QStringLiteral("拼音查询"), EdtEmsPysx);
    f.put(9, 0, QStringLiteral("物品"), CmbEmsWP);
    f.put(9, 1, QStringLiteral("留言"), CmbEmsLY);

    EdtEmsLength = NewEdit("EdtEmsLength");
    EdtEmsWidth = NewEdit("EdtEmsWidth");
    EdtEmsHeight = NewEdit("EdtEmsHeight");
    EdtEmsTjGk = NewEdit("EdtEmsTjGk");
    EdtEmsCount = NewEdit("EdtEmsCount");
    EdtEmsWeigth = NewEdit("EdtEmsWeigth");
    f.put(10, 0, QStringLiteral("长/宽/高"), HRow({EdtEmsLength, EdtEmsWidth, EdtEmsHeight}, false));
    f.put(10, 1, QStringLiteral("体积重量"), EdtEmsTjGk);
    f.put(10, 2, QStringLiteral("数量/重量"), HRow({EdtEmsCount, EdtEmsWeigth}, false));
    EdtEmsZf = NewEdit("EdtEmsZf");
    EdtEmsYf = NewEdit("EdtEmsYf");
    EdtEmsJjf = NewEdit("EdtEmsJjf");
    EdtEmsBjf = NewEdit("EdtEmsBjf");
    EdtEmsTotalFY = NewEdit("EdtEmsTotalFY");
    f.put(11, 0, QStringLiteral("资费/运费"), HRow({EdtEmsZf, EdtEmsYf}, false));
    f.put(11, 1, QStringLiteral("加急/保价"), HRow({EdtEmsJjf, EdtEmsBjf}, false));
    f.put(11, 2, QStringLiteral("费用总计"), EdtEmsTotalFY);
}

// Three mark groups: boxes 1-2, 3-5, 6-9.
QWidget* WaybillPage::BuildMarkGroups() {
    // Entry 0 is unused, so ChbEms is indexed 1–9 and GBox 1–3.
    static const char* const emsNames[10] = {nullptr,   "ChbEms1", "ChbEms2", "ChbEms3", "ChbEms4",
                                             "ChbEms5", "ChbEms6", "ChbEms7", "ChbEms8", "ChbEms9"};
    static const char* const gboxNames[4] = {nullptr, "GBox1", "GBox2", "GBox3"};
    const int first[4] = {0, 1, 3, 6};
    const int last[4] = {0, 2, 5, 9};
    auto* marks = new QWidget;
    auto* marksLay = new QHBoxLayout(marks);
    marksLay->setContentsMargins(0, 0, 0, 0);
    for (int g = 1; g <= 3; ++g) {
        auto* box = Named(new QGroupBox(QStringLiteral("第%1组标记").arg(g)), gboxNames[g]);
        auto* bl = new QHBoxLayout(box);
        for (int k = first[g]; k <= last[g]; ++k) {
            auto* c = NewCheck(emsNames[k], QStringLiteral("标记%1").arg(k - first[g] + 1));
            // The tag is ten times the group plus the position in the group. For example, mark 4
            // is second in group 2 and gets tag 22, which ChbEms1MouseUp decodes into its key.
            // ApplyExpressOptions may later replace these tags.
            SetTag(c, 10 * g + (k - first[g] + 1));
            ChbEms[static_cast<size_t>(k)] = c;
            bl->addWidget(c);
        }
        GBox[static_cast<size_t>(g)] = box;
        marksLay->addWidget(box);
    }
    return marks;
}

void WaybillPage::LoadEmsLists() {
    lists_.LoadPageTemplateCombo(CmbEmsList, Kind().Category);
    LoadEmsUnitCombos();
    RefillEmsListCombos();
}

void WaybillPage::RefillEmsListCombos() {
    // A list reloads when it is empty or its tag is not 0 (set to -1 by LoadEmsUnitCombos and
    // ListFileSaved). The tag then goes back to 0 until the next reset.
    if (CmbEmsWP->count() == 0 || qm::Tag(CmbEmsWP) != 0) {
        LoadListFileToCombo(QStringLiteral("信函物品"), QStringLiteral("书籍\r\n文件"), CmbEmsWP);
        qm::SetTag(CmbEmsWP, 0);
    }
    if (CmbEmsLY->count() == 0 || qm::Tag(CmbEmsLY) != 0) {
        LoadListFileToCombo(QStringLiteral("信函留言"), QStringLiteral("请查收\r\n收件后请回复"), CmbEmsLY);
        qm::SetTag(CmbEmsLY, 0);
    }
}

void WaybillPage::LoadEmsUnitCombos() {
    QWidget* sheet = Sheet();
    // A sheet tag of 1 marks the unit combos as filled. They refill only after the tag returns to
    // 0.
    if (qm::Tag(sheet) != 0) return;
    // The sender's selection is kept across the refill, and its handler reruns to fill the
    // sender's address.
    const int index = CmbEmsJjDwMc->currentIndex();
    FillUnitFieldCombo(CmbEmsJjDwMc, 0);
    FillUnitFieldCombo(CmbEmsSjrXm, 10);
    if (index >= 0 && index < CmbEmsJjDwMc->count()) CmbEmsJjDwMc->setCurrentIndex(index);
    lists_.RunSelectHandler(CmbEmsJjDwMc);
    // The recipient's unit list and the sender's name list are copies, so all four combos share
    // one record order.
    CopyComboItems(CmbEmsJjDwMc, CmbEmsSjDwMc);
    CopyComboItems(CmbEmsSjrXm, CmbEmsJjrXm);
    lists_.RunSelectHandler(CmbEmsSjDwMc);
    // The goods and message lists reload their files on next entry.
    qm::SetTag(CmbEmsWP, -1);
    qm::SetTag(CmbEmsLY, -1);
    qm::SetTag(sheet, 1);
}

void WaybillPage::ApplyExpressOptions(const ExpressOptions& o) {
    ChbEmsFgPrnSjDwAddress->setChecked(o.SplitRecipientAddress);
    ChbEmsFgPrnJjDwAddress->setChecked(o.SplitSenderAddress);
    SetTag(stEmsDateType, o.DateFormat);
    // The handler's name, and the value it remembers as last saved.
    EdtEmsJbrQm->setText(o.Handler);
    EdtEmsJbrQm->setToolTip(o.Handler);
    // The count runs across groups so the marks map onto ChbEms 1–9 in order. For example, groups
    // of 2, 3 and 4 marks take boxes 1–2, 3–5 and 6–9.
    size_t number = 0;
    for (size_t g = 1; g <= 3; ++g) {
        const ExpressOptions::MarkGroup& group = o.Groups[g - 1];
        GBox[g]->setTitle(group.Caption);
        SetTag(GBox[g], group.Tag);
        for (const ExpressOptions::Mark& mark : group.Marks) {
            // Box 0 is unused. Once the count reaches the array's size, every remaining mark of
            // every group is skipped.
            if (++number >= ChbEms.size()) break;
            ChbEms[number]->setText(mark.Caption);
            SetTag(ChbEms[number], mark.Tag);
            ChbEms[number]->setChecked(mark.Checked);
        }
        // The mode is applied after the marks are checked, so an exclusive group drops all but its
        // first checked mark.
        ShowEmsMarkGroupMode(static_cast<int>(g));
    }
    EdtEmsNo->setText(o.BillNumber);
    lists_.SetOwnUnitIndex(CmbEmsJjDwMc, o.OwnUnit);
}

// The party fields go in the order name, unit, phone, mobile, zip, province, city, district,
// address. ShowEmsValues' party lambda expects the same order.
EmsValues WaybillPage::ReadEmsValues() const {
    EmsValues v;
    v.Sender = {CmbEmsJjrXm->currentText(), CmbEmsJjDwMc->currentText(), EdtEmsJjDwTel->text(),
                EdtEmsJjrMobile->text(),    EdtEmsJjDwZip->text(),       EdtEmsJjDwSs->text(),
                EdtEmsJjDwDs->text(),       EdtEmsJjDwQx->text(),        EdtEmsJjDwAddress->text()};
    v.Recipient = {CmbEmsSjrXm->currentText(), CmbEmsSjDwMc->currentText(), EdtEmsSjDwTel->text(),
                   EdtEmsSjrMobile->text(),    EdtEmsSjDwZip->text(),       EdtEmsSjDwSs->text(),
                   EdtEmsSjDwDs->text(),       EdtEmsSjDwQx->text(),        EdtEmsSjDwAddress->text()};
    v.From = EdtEmsFrom->text();
    v.To = EdtEmsTo->text();
    v.Date = DTPickerEms->date();
    v.DateFormat = qm::Tag(stEmsDateType);
    v.SenderSignature = EdtEmsJjrQm->text();
    v.HandlerSignature = EdtEmsJbrQm->text();
    v.BillNo = EdtEmsNo->text();
    v.Goods = CmbEmsWP->currentText();
    v.Message = CmbEmsLY->currentText();
    v.Length = EdtEmsLength->text();
    v.Width = EdtEmsWidth->text();
    v.Height = EdtEmsHeight->text();
    v.VolumeWeight = EdtEmsTjGk->text();
    v.Count = EdtEmsCount->text();
    v.Weight = EdtEmsWeigth->text();
    v.Postage = EdtEmsZf->text();
    v.Freight = EdtEmsYf->text();
    v.UrgentFee = EdtEmsJjf->text();
    v.InsuranceFee = EdtEmsBjf->text();
    v.TotalFee = EdtEmsTotalFY->text();
    v.SplitSenderAddress = ChbEmsFgPrnJjDwAddress->isChecked();
    v.SplitRecipientAddress = ChbEmsFgPrnSjDwAddress->isChecked();
    // Box 0 is unused, so the entries of Marks and MarkCaptions at index 0 are not set here.
    for (size_t k = 1; k < ChbEms.size(); ++k) {
        v.Marks[k] = ChbEms[k]->isChecked();
        v.MarkCaptions[k] = ChbEms[k]->text();
    }
    return v;
}

void WaybillPage::ShowEmsValues(const EmsValues& v) {
    auto party = [](const EmsValues::Party& p, QComboBox* name, QComboBox* unit, QLineEdit* tel, QLineEdit* mobile,
                    QLineEdit* zip, QLineEdit* ss, QLineEdit* ds, QLineEdit* qx, QLineEdit* address) {
        SetComboText(name, p.Name);
        SetComboText(unit, p.Unit);
        tel->setText(p.Phone);
        mobile->setText(p.Mobile);
        zip->setText(p.Zip);
        ss->setText(p.Province);
        ds->setText(p.City);
        qx->setText(p.District);
        address->setText(p.Address);
    };
    party(v.Sender, CmbEmsJjrXm, CmbEmsJjDwMc, EdtEmsJjDwTel, EdtEmsJjrMobile, EdtEmsJjDwZip, EdtEmsJjDwSs,
          EdtEmsJjDwDs, EdtEmsJjDwQx, EdtEmsJjDwAddress);
    party(v.Recipient, CmbEmsSjrXm, CmbEmsSjDwMc, EdtEmsSjDwTel, EdtEmsSjrMobile, EdtEmsSjDwZip, EdtEmsSjDwSs,
          EdtEmsSjDwDs, EdtEmsSjDwQx, EdtEmsSjDwAddress);
    EdtEmsFrom->setText(v.From);
    EdtEmsTo->setText(v.To);
    // An invalid date keeps the picker's current date.
    if (v.Date.isValid()) DTPickerEms->setDate(v.Date);
    EdtEmsJjrQm->setText(v.SenderSignature);
    EdtEmsJbrQm->setText(v.HandlerSignature);
    EdtEmsNo->setText(v.BillNo);
    SetComboText(CmbEmsWP, v.Goods);
    SetComboText(CmbEmsLY, v.Message);
    const std::pair<QLineEdit*, const QString*> edits[] = {
        {EdtEmsLength, &v.Length},     {EdtEmsWidth, &v.Width},     {EdtEmsHeight, &v.Height},
        {EdtEmsTjGk, &v.VolumeWeight}, {EdtEmsCount, &v.Count},     {EdtEmsWeigth, &v.Weight},
        {EdtEmsZf, &v.Postage},        {EdtEmsYf, &v.Freight},      {EdtEmsJjf, &v.UrgentFee},
        {EdtEmsBjf, &v.InsuranceFee},  {EdtEmsTotalFY, &v.TotalFee}};
    for (const auto& [edit, text] : edits) edit->setText(*text);
    for (size_t k = 1; k < ChbEms.size(); ++k) ChbEms[k]->setChecked(v.Marks[k]);
    // After a batch row is shown, the batch spin is brought back in step with the run.
    road_.SyncBatchSpin();
}

void WaybillPage::BtnEmsPrintClick() {
    // The template is prepared first, so the editor's model matches the page's selected template
    // before the dispatch prints.
    print_->PrepareTemplate();
    road_.Dispatch().Press(*print_);
}

void WaybillPage::BtnEmsTskSaveClick() {
    // The button works as a toggle. During an active run it stops the run. Without a run but with
    // the end caption still showing, it only restores the page's batch UI. Otherwise it appends
    // the current form as a line to the template's batch file.
    if (road_.Dispatch().Batch().Active() || BtnEmsTskSave->text() != kBatchCaption) {
        if (road_.Dispatch().Batch().Active()) road_.Dispatch().Stop();
        else road_.EndBatchUi(Index());
        return;
    }
    QString error;
    int row = 0;
    if (!AppendTskLine(CmbEmsList->currentText(), TskLine(EmsTskFields(ReadEmsValues())), &error, &row))
        ShowError(error);
    else road_.SetStatusText(1, TskSavedText(row));
    inputs_.SetMainFormFocus();
}

void WaybillPage::N12007751Click(int index) {
    // Only the four formats offered in the menu, indices 0 to 3, are accepted.
    if (index < 0 || index > 3) return;
    SetTag(stEmsDateType, index);
    SaveTemplateOption(CmbEmsList->currentText(), qm::OptionValue::Int, QStringLiteral("日期打印格式"), index);
}

namespace {
// Marks 1–2 belong to group 1, marks 3–5 to group 2, and marks 6–9 to group 3.
int GroupOf(int k) { return k <= 2 ? 1 : k <= 5 ? 2 : 3; }
} // namespace

void WaybillPage::ChbEms1Click(int k) {
    if (k < 1 || k > 9) return;
    const int g = GroupOf(k);
    QCheckBox* box = ChbEms[static_cast<size_t>(k)];
    // In an exclusive group (tag 0), checking a mark clears its group mates. Unchecking changes
    // nothing else.
    if (box->isChecked() && qm::Tag(GBox[static_cast<size_t>(g)]) == 0)
        for (int j = kEmsGroupFirst[g]; j <= kEmsGroupLast[g]; ++j)
            if (j != k) ChbEms[static_cast<size_t>(j)]->setChecked(false);
    // The group's states are remembered for the template (read back when it loads).
    QString state;
    // The state has one character per mark of the group. For example, group 2 with only mark 4
    // checked is saved as "010".
    for (int j = kEmsGroupFirst[g]; j <= kEmsGroupLast[g]; ++j)
        state += ChbEms[static_cast<size_t>(j)]->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    SaveTemplateOption(CmbEmsList->currentText(), qm::OptionValue::Text, QStringLiteral(" 第%1组标记最后设置").arg(g),
                       state);
}

void WaybillPage::ShowEmsMarkGroupMode(int g) {
    if (g < 1 || g > 3) return;
    QGroupBox* box = GBox[static_cast<size_t>(g)];
    // A non-zero tag means several marks may be checked. Such a group shows a bold title.
    const bool combined = qm::Tag(box) != 0;
    QFont bold = box->font();
    bold.setBold(combined);
    box->setFont(bold);
    for (int k = kEmsGroupFirst[g]; k <= kEmsGroupLast[g]; ++k) {
        QCheckBox* c = ChbEms[static_cast<size_t>(k)];
        QFont plain = c->font();
        plain.setBold(false);
        c->setFont(plain);
    }
    box->setToolTip(combined ? QStringLiteral("本组标记可以多选") : QStringLiteral("本组标记只能选择一项"));
    if (combined) return;
    // Exclusive: the click handler of each checked mark runs again, so only the first one stays.
    for (int k = kEmsGroupFirst[g]; k <= kEmsGroupLast[g]; ++k) {
        QCheckBox* c = ChbEms[static_cast<size_t>(k)];
        if (!c->isChecked()) continue;
        for (int j = kEmsGroupFirst[g]; j <= kEmsGroupLast[g]; ++j)
            if (j != k) ChbEms[static_cast<size_t>(j)]->setChecked(false);
    }
}

void WaybillPage::GBox1Click(int g) {
    if (g < 1 || g > 3) return;
    QGroupBox* box = GBox[static_cast<size_t>(g)];
    // The mode flips between 0 and 1 and is saved as an integer under the group's key.
    SetTag(box, qm::Tag(box) == 0 ? 1 : 0);
    ShowEmsMarkGroupMode(g);
    SaveTemplateOption(CmbEmsList->currentText(), qm::OptionValue::Int, QStringLiteral("第%1组标记勾选项互斥").arg(g),
                       qm::Tag(box));
}

void WaybillPage::GBox1MouseUp(int g) {
    if (g < 1 || g > 3) return;
    QGroupBox* box = GBox[static_cast<size_t>(g)];
    QString text = box->title();
    // Cancelling the dialog leaves the title and settings unchanged.
    if (!InputTextDialog(QStringLiteral("Kelvanor"), QStringLiteral("请输入标记组的名称"), text, false)) return;
    box->setTitle(text);
    SaveTemplateOption(CmbEmsList->currentText(), qm::OptionValue::Text, QStringLiteral("第%1组标记组名").arg(g), text);
}

void WaybillPage::ChbEms1MouseUp(int k) {
    if (k < 1 || k > 9) return;
    QCheckBox* box = ChbEms[static_cast<size_t>(k)];
    QString text = box->text();
    if (!InputTextDialog(QStringLiteral("Kelvanor"), QStringLiteral("请输入标记项目的名称"), text, false)) return;
    box->setText(text);
    const int tag = qm::Tag(box);
    // The key is built from the mark's tag. For example, tag 22 gives group 2, mark 2.
    SaveTemplateOption(CmbEmsList->currentText(), qm::OptionValue::Text,
                       QStringLiteral("第%1组标记%2").arg(tag / 10).arg(tag % 10), text);
}

void WaybillPage::EdtEmsJbrQmExit() {
    const QString text = EdtEmsJbrQm->text().trimmed();
    const QString section = CmbEmsList->currentText();
    // The name is saved only when it is non-empty, differs from the last saved value kept in the
    // tooltip, and a template is selected. It goes straight to the main settings under the
    // template's section.
    if (text.isEmpty() || text == EdtEmsJbrQm->toolTip() || section.isEmpty()) return;
    IniFile ini(MainSettingsPath());
    if (!ini.WriteString(section, QStringLiteral("快递单经办人"), text)) {
        ShowError(QStringLiteral("设置保存失败：") + ini.LastError());
        return;
    }
    // The tooltip is updated only after a successful write, so a failed save is retried on the
    // next exit.
    EdtEmsJbrQm->setToolTip(text);
}

PageInputs WaybillPage::Inputs() const {
    PageInputs in;
    in.Contacts = {CmbEmsSjrXm, CmbEmsJjDwMc};
    in.TemplateCombos = {CmbEmsList};
    in.PrintButtons = {BtnEmsPrint};
    in.BatchSpin = SEEmsTsk;
    in.BatchButton = BtnEmsTskSave;
    return in;
}

// The page keeps no list that this call refills, whatever the kind.
void WaybillPage::RefillList(DataKind kind) { (void)kind; }

bool WaybillPage::ApplyOptions(const TemplateOptions& options) {
    return ApplyOptionsOf(options, *this, &WaybillPage::ApplyExpressOptions);
}

void WaybillPage::FocusMainInput() { CmbEmsSjrXm->setFocus(); }

// Only the page's own category has a print page here.
FormPrintPage* WaybillPage::TypePrintPage(BillCategory category) {
    if (category == Kind().Category) return print_.get();
    return nullptr;
}

// The template type is not used; the layout is always the Ems layout.
TskLayout WaybillPage::BatchLayout(std::optional<TemplateType>) { return TskLayout::Ems; }

// Only the "ChbEms" prefix maps to this page's marks.
QCheckBox* WaybillPage::MarkBox(const QString& prefix, int number) const {
    if (prefix == QLatin1String("ChbEms")) return MarkAt(ChbEms, number);
    return nullptr;
}

// The goods and message combos refill on their next entry, whichever page the list was edited from.
void WaybillPage::ListFileSaved(DataKind) {
    // A tag of -1 makes RefillEmsListCombos reload both files on the next entry.
    SetTag(CmbEmsWP, -1);
    SetTag(CmbEmsLY, -1);
}

} // namespace qm
