/*
 * Builds the express waybill page's controls into a grid, binds two option checkboxes, loads the
 * template, unit, goods and message combos, and applies saved express options to the controls. The
 * page reaches the main window only through Form, which owns the tab sheets and the shared
 * loaders. Tag values carry state between calls: a sheet Tag of 1 means the unit combos are
 * already filled, and a Tag of -1 on the goods or message combo marks it stale so that
 * LoadEmsLists reloads it. The nine mark boxes are split into three groups, and each box's Tag
 * encodes its group and its position within that group.
 */
#include "mainwindow/EmsPage.h"

#include "mainwindow/HistoryLists.h"
#include "mainwindow/PageWidgets.h"
#include "mainwindow/Unit1.h"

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

// Each box is tied to a named option under the pgEms page, so its checked state follows that
// option.
void EmsPage::ConnectEmsPage() {
    TForm1& w = Form;
    w.BindOptionCheck(ChbEmsFgPrnSjDwAddress, TForm1::pgEms, QStringLiteral("分隔打印收件单位地址"));
    w.BindOptionCheck(ChbEmsFgPrnJjDwAddress, TForm1::pgEms, QStringLiteral("分隔打印寄件单位地址"));
}

void EmsPage::BuildEmsPage(QWidget* page) {
    auto* lay = new QVBoxLayout(page);
    auto* top = new QWidget;
    FormGrid f(top);
    CmbEmsList = NewCombo("CmbEmsList", false);
    EdtEmsNo = NewEdit("EdtEmsNo");
    DTPickerEms = Named(new QDateEdit, "DTPickerEms");
    DTPickerEms->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DTPickerEms->setCalendarPopup(true);
    stEmsDateType = NewClickLabel("stEmsDateType", QStringLiteral("日期格式"));
    f.put(0, 0, QStringLiteral("快递单模版"), CmbEmsList);
    f.put(0, 1, stEmsDateType, DTPickerEms);
    f.put(0, 2, QStringLiteral("快递单号"), EdtEmsNo);

    CmbEmsJjrXm = NewCombo("CmbEmsJjrXm");
    CmbEmsJjDwMc = NewCombo("CmbEmsJjDwMc");
    CmbEmsSjrXm = NewCombo("CmbEmsSjrXm");
    CmbEmsSjDwMc = NewCombo("CmbEmsSjDwMc");
    // Only these two combos get Tag 1; they are the ones LoadEmsUnitCombos fills from unit fields,
    // while the other two are copied from them.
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

    // Sender fields sit in grid column 0 and recipient fields in column 2, row by row, so each
    // sender field lines up with its recipient counterpart.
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

    // Three mark groups: boxes 1-2, 3-5, 6-9.
    static const char* const emsNames[10] = {nullptr,   "ChbEms1", "ChbEms2", "ChbEms3", "ChbEms4",
                                             "ChbEms5", "ChbEms6", "ChbEms7", "ChbEms8", "ChbEms9"};
    // The first and last arrays are indexed by group number 1..3, and slot 0 is unused, like slot
    // 0 of the name arrays.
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
            // The Tag is 10 times the group plus the box's position in its group. For example, k =
            // 4 falls in group 2, whose first box is 3, so its position is 2, its caption ends in
            // 2 and its Tag is 22.
            SetTag(c, 10 * g + (k - first[g] + 1));
            // ChbEms is indexed by the overall mark number 1..9 and not by position in the group;
            // slot 0 stays null.
            ChbEms[static_cast<size_t>(k)] = c;
            bl->addWidget(c);
        }
        GBox[static_cast<size_t>(g)] = box;
        marksLay->addWidget(box);
    }
    // The marks row spans all three grid columns.
    f.whole(12, marks, 0, 3);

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

// Category 7 selects the template list for this page. The goods and message combos are reloaded
// only when they are empty or their Tag is nonzero; resetting the Tag to 0 afterwards makes later
// calls skip them until something marks them stale again.
void EmsPage::LoadEmsLists() {
    Form.LoadPageTemplateCombo(CmbEmsList, 7);
    LoadEmsUnitCombos();
    if (CmbEmsWP->count() == 0 || qm::Tag(CmbEmsWP) != 0) {
        LoadListFileToCombo(QStringLiteral("信函物品"), QStringLiteral("书籍\r\n文件"), CmbEmsWP);
        qm::SetTag(CmbEmsWP, 0);
    }
    if (CmbEmsLY->count() == 0 || qm::Tag(CmbEmsLY) != 0) {
        LoadListFileToCombo(QStringLiteral("信函留言"), QStringLiteral("请查收\r\n收件后请回复"), CmbEmsLY);
        qm::SetTag(CmbEmsLY, 0);
    }
}

// Runs once per sheet: after the fill, the sheet Tag becomes 1 and later calls return at once
// until that Tag is cleared. The sender-unit selection is saved before the refill and restored
// only if it is still in range. For example, index 5 is not restored when the refilled combo holds
// only 3 items. The select handlers run after the restore so that fields depending on the unit
// combos follow the new selection. The copies come after the fills because they take items from
// the freshly filled combos.
void EmsPage::LoadEmsUnitCombos() {
    QWidget* sheet = Form.TabSheets[TForm1::pgEms];
    if (qm::Tag(sheet) != 0) return;
    const int index = CmbEmsJjDwMc->currentIndex();
    FillUnitFieldCombo(CmbEmsJjDwMc, 0);
    FillUnitFieldCombo(CmbEmsSjrXm, 10);
    if (index >= 0 && index < CmbEmsJjDwMc->count()) CmbEmsJjDwMc->setCurrentIndex(index);
    Form.RunSelectHandler(CmbEmsJjDwMc);
    CopyComboItems(CmbEmsJjDwMc, CmbEmsSjDwMc);
    CopyComboItems(CmbEmsSjrXm, CmbEmsJjrXm);
    Form.RunSelectHandler(CmbEmsSjDwMc);
    // The goods and message lists reload their files on next entry.
    qm::SetTag(CmbEmsWP, -1);
    qm::SetTag(CmbEmsLY, -1);
    qm::SetTag(sheet, 1);
}

// Marks are numbered straight through all three groups, so the number of marks in each group
// decides which box each later mark lands in. The counter stops at box 9, because ChbEms has 10
// slots, and any further marks are dropped. The break leaves only the inner loop, so every group
// still gets its title, its Tag and the mode display call.
void EmsPage::ApplyExpressOptions(const ExpressOptions& o) {
    ChbEmsFgPrnSjDwAddress->setChecked(o.SplitRecipientAddress);
    ChbEmsFgPrnJjDwAddress->setChecked(o.SplitSenderAddress);
    SetTag(stEmsDateType, o.DateFormat);
    // The handler's name, and the value it remembers as last saved.
    EdtEmsJbrQm->setText(o.Handler);
    EdtEmsJbrQm->setToolTip(o.Handler);
    size_t number = 0;
    for (size_t g = 1; g <= 3; ++g) {
        const ExpressOptions::MarkGroup& group = o.Groups[g - 1];
        GBox[g]->setTitle(group.Caption);
        SetTag(GBox[g], group.Tag);
        for (const ExpressOptions::Mark& mark : group.Marks) {
            if (++number >= ChbEms.size()) break;
            ChbEms[number]->setText(mark.Caption);
            SetTag(ChbEms[number], mark.Tag);
            ChbEms[number]->setChecked(mark.Checked);
        }
        // Called after the group's Tag and its boxes are set, so the mode display works from the
        // new values.
        Form.ShowMarkGroupMode(static_cast<int>(g));
    }
    EdtEmsNo->setText(o.BillNumber);
    // The own-unit option selects an entry in the sender-unit combo.
    Form.SetOwnUnitIndex(CmbEmsJjDwMc, o.OwnUnit);
}

} // namespace qm
