// The main window's controls: the common buttons, the seven pages and their layouts.
#include "mainwindow/PageInputs.h"
#include "mainwindow/Unit1.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

template <class T>
T* Named(T* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QComboBox* Combo(const char* name, bool editable = true, const QStringList& items = {}) {
    auto* c = Named(new QComboBox, name);
    c->setEditable(editable);
    c->setInsertPolicy(QComboBox::NoInsert);
    // The window's own find list does the searching; the combo's completer would fight it.
    if (editable) c->setCompleter(nullptr);
    c->addItems(items);
    c->setMinimumContentsLength(8);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

QLineEdit* Edit(const char* name) { return Named(new QLineEdit, name); }

QCheckBox* Check(const char* name, const QString& caption) { return Named(new QCheckBox(caption), name); }

QSpinBox* Spin(const char* name, int min, int max, int value) {
    auto* s = Named(new QSpinBox, name);
    s->setRange(min, max);
    s->setValue(value);
    return s;
}

QPushButton* Button(const char* name, const QString& caption) { return Named(new QPushButton(caption), name); }

TClickLabel* ClickLabel(const char* name, const QString& caption) {
    auto* l = Named(new TClickLabel(caption), name);
    l->setCursor(Qt::PointingHandCursor);
    return l;
}

// A radio group: the box with its buttons, items 0..n-1 as button ids.
QGroupBox* RadioGroup(const char* name, const QString& title, const QStringList& items, QButtonGroup*& buttons) {
    auto* box = Named(new QGroupBox(title), name);
    auto* lay = new QHBoxLayout(box);
    buttons = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], box);
        buttons->addButton(b, i);
        lay->addWidget(b);
    }
    if (auto* first = buttons->button(0)) first->setChecked(true);
    return box;
}

// Label/control pairs on a grid: column c of the form uses grid columns 2c and 2c+1.
struct FormGrid {
    QGridLayout* g;
    explicit FormGrid(QWidget* parent) : g(new QGridLayout(parent)) {
        g->setHorizontalSpacing(8);
        g->setVerticalSpacing(6);
        for (int c : {1, 3, 5}) g->setColumnStretch(c, 1);
    }
    explicit FormGrid(QGridLayout* layout) : g(layout) {}
    void put(int row, int col, QLabel* label, QWidget* w, int span = 1) {
        if (label) g->addWidget(label, row, col * 2, Qt::AlignRight | Qt::AlignVCenter);
        g->addWidget(w, row, col * 2 + 1, 1, span * 2 - 1);
    }
    void put(int row, int col, const QString& label, QWidget* w, int span = 1) {
        put(row, col, label.isEmpty() ? nullptr : new QLabel(label), w, span);
    }
    void whole(int row, QWidget* w, int col = 0, int span = 3) { g->addWidget(w, row, col * 2, 1, span * 2); }
};

QWidget* Row(std::initializer_list<QWidget*> widgets, bool stretch = true) {
    auto* w = new QWidget;
    auto* lay = new QHBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    for (QWidget* x : widgets) lay->addWidget(x);
    if (stretch) lay->addStretch(1);
    return w;
}

QGroupBox* Box(const QString& title, std::initializer_list<QWidget*> widgets, bool vertical = false) {
    auto* box = new QGroupBox(title);
    QBoxLayout* lay = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(box)) : new QHBoxLayout(box);
    for (QWidget* x : widgets) lay->addWidget(x);
    lay->addStretch(1);
    return box;
}

const QString kSelectedTabStyle = QStringLiteral("QTabBar::tab:selected { background: #A6CAF0; color: black; }");
const QString kPrintCaption = QStringLiteral("立即打印(&P)");
const QString kBatchCaption = QStringLiteral("批打保存(&S)");

QSpinBox* BatchSpin(const char* name) {
    auto* s = Spin(name, 1, 1, 1);
    s->setVisible(false);  // shown while a batch file is loaded
    return s;
}

} // namespace

void TForm1::BuildControls() {
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->addWidget(BuildCommonButtons());

    PcMain = Named(new QTabWidget(central), "PcMain");
    const QStringList captions = {QStringLiteral("支票类"),     QStringLiteral("进账单类"),
                                  QStringLiteral("普通电汇类"), QStringLiteral("业务委托书类"),
                                  QStringLiteral("信封类"),     QStringLiteral("快递单类"),
                                  QStringLiteral("实时通类")};
    static const char* const sheetNames[kPageCount] = {"TabSheet1", "TabSheet2", "TabSheet3", "TabSheet4",
                                                       "TabSheet5", "TabSheet6", "TabSheet7"};
    for (int i = 0; i < kPageCount; ++i) {
        TabSheets[static_cast<size_t>(i)] = Named(new QWidget, sheetNames[i]);
        qm::SetTag(TabSheets[static_cast<size_t>(i)], 0);
        PcMain->addTab(TabSheets[static_cast<size_t>(i)], captions[i]);
    }
    PcMain->setStyleSheet(kSelectedTabStyle);
    BuildChkPage(TabSheets[pgChk]);
    BuildJzdPage(TabSheets[pgJzd]);
    BuildDhPage(TabSheets[pgDh]);
    BuildWtsPage(TabSheets[pgWts]);
    BuildLetterPage(TabSheets[pgLetter]);
    BuildEmsPage(TabSheets[pgEms]);
    BuildSSTPage(TabSheets[pgSST]);
    outer->addWidget(PcMain, 1);
    setCentralWidget(central);

    // The one result list of the unit and purpose searches, floating over the pages.
    LbFindData = Named(new QListWidget(this), "LbFindData");
    LbFindData->setVisible(false);
    LbFindData->setFixedHeight(160);
    LbFindData->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    LbFindData->setFocusPolicy(Qt::NoFocus);

    // Status bar: eight panels of fixed widths.
    static const int widths[kStatusPanels] = {65, 215, 65, 85, 70, 75, 90, 50};
    const QStringList fixed = {QStringLiteral("状态提示"), QString(), QStringLiteral("程序版本"), QString(),
                               QStringLiteral("联系电话"), QStringLiteral("QQ、微信"), QString(), QString()};
    for (int i = 0; i < kStatusPanels; ++i) {
        auto* l = new QLabel(fixed[i]);
        l->setObjectName(QStringLiteral("StatusB%1").arg(i));
        l->setMinimumWidth(widths[i]);
        if (i == 1) l->setStyleSheet(QStringLiteral("color: #008000;"));
        if (i == 4 || i == 5 || i == 7) l->setStyleSheet(QStringLiteral("color: blue;"));
        StatusB[static_cast<size_t>(i)] = l;
        statusBar()->addWidget(l, i == 1 ? 1 : 0);
    }
}

QWidget* TForm1::BuildCommonButtons() {
    BtnLookKhdw = Button("BtnLookKhdw", QStringLiteral("往来单位"));
    BtnLookUsage = Button("BtnLookUsage", QStringLiteral("票据用途"));
    BtnMoreData = Button("BtnMoreData", QStringLiteral("其他数据"));
    BtnLookLog = Button("BtnLookLog", QStringLiteral("打印记录"));
    BtnLookTsk = Button("BtnLookTsk", QStringLiteral("批打数据"));
    BtnAllQuery = Button("BtnAllQuery", QStringLiteral("汇总联查"));
    BtnPrnSet = Button("BtnPrnSet", QStringLiteral("模版设置"));
    BtnSoftSet = Button("BtnSoftSet", QStringLiteral("系统设置"));
    PpmMoreData = new QMenu(this);
    PpmMoreData->addAction(QStringLiteral("附加信息"), this, [this] { OpenListTable(3); });
    PpmMoreData->addAction(QStringLiteral("信函物品"), this, [this] { OpenListTable(7); });
    PpmMoreData->addAction(QStringLiteral("信函留言"), this, [this] { OpenListTable(8); });
    return Row({BtnLookKhdw, BtnLookUsage, BtnMoreData, BtnLookLog, BtnLookTsk, BtnAllQuery, BtnPrnSet, BtnSoftSet});
}

void TForm1::BuildChkPage(QWidget* page) {
    auto* lay = new QVBoxLayout(page);
    auto* top = new QWidget;
    FormGrid f(top);

    CmbChkList = Combo("CmbChkList", false);
    EdtchkDate = Edit("EdtchkDate");
    edtChkNo = Edit("edtChkNo");
    f.put(0, 0, QStringLiteral("支票模版"), CmbChkList);
    f.put(0, 1, QStringLiteral("出票日期"), EdtchkDate);
    f.put(0, 2, QStringLiteral("支票号码"), edtChkNo);

    CmbChkSkr = Combo("CmbChkSkr");
    qm::SetTag(CmbChkSkr, 1);
    EdtChkPysx = Edit("EdtChkPysx");
    EdtChkPysx->setPlaceholderText(QStringLiteral("拼音缩写"));
    f.put(1, 0, QStringLiteral("收款人"), CmbChkSkr, 2);
    f.put(1, 2, QStringLiteral("拼音查询"), EdtChkPysx);

    EdtChkXxJe = Edit("EdtChkXxJe");
    CmbChkUsage = Combo("CmbChkUsage");
    EdtChkPassWord = Edit("EdtChkPassWord");
    f.put(2, 0, QStringLiteral("小写金额"), EdtChkXxJe);
    f.put(2, 1, QStringLiteral("用途"), CmbChkUsage);
    f.put(2, 2, QStringLiteral("支付密码"), EdtChkPassWord);

    CmbChkInfo = Combo("CmbChkInfo");
    LblChkCgSkr = ClickLabel("LblChkCgSkr", QStringLiteral("存根收款人"));
    LblChkUsage = ClickLabel("LblChkUsage", QStringLiteral("存根用途"));
    f.put(3, 0, QStringLiteral("附加信息"), CmbChkInfo);
    f.whole(3, Row({LblChkCgSkr, LblChkUsage}), 1, 1);

    LblChkCprQc = ClickLabel("LblChkCprQc", QStringLiteral("出票人全称"));
    LblChkZh = ClickLabel("LblChkZh", QStringLiteral("出票人账号"));
    LblChkBank = ClickLabel("LblChkBank", QStringLiteral("付款行名称"));
    LbChkBankId = ClickLabel("LbChkBankId", QStringLiteral("行号"));
    CmbChkCprmc = Combo("CmbChkCprmc");
    CmbChkCprzh = Combo("CmbChkCprzh");
    CmbChkCprFkhmc = Combo("CmbChkCprFkhmc");
    for (QComboBox* c : {CmbChkCprmc, CmbChkCprzh, CmbChkCprFkhmc}) qm::SetTag(c, 1);
    qm::SetTag(CmbChkCprzh, 2);
    EdtChkBankId = Edit("EdtChkBankId");
    EdtChkBankId->setToolTip(QStringLiteral("显示为红色，表示不打印"));
    f.put(4, 0, LblChkCprQc, CmbChkCprmc);
    f.put(4, 1, LblChkZh, CmbChkCprzh);
    f.put(4, 2, LblChkBank, CmbChkCprFkhmc);

    RgChkType = RadioGroup("RgChkType", QString(), {QStringLiteral("转账支票"), QStringLiteral("现金支票")},
                           RgChkTypeButtons);
    ChbChkCgPrn = Check("ChbChkCgPrn", QStringLiteral("打印存根"));
    f.put(5, 0, LbChkBankId, EdtChkBankId);
    f.whole(5, RgChkType, 1, 1);
    f.whole(5, ChbChkCgPrn, 2, 1);

    ChbPrnYear = Check("ChbPrnYear", QStringLiteral("打印年份"));
    ChbPrnMonth = Check("ChbPrnMonth", QStringLiteral("打印月份"));
    ChbPrnDate = Check("ChbPrnDate", QStringLiteral("打印日"));
    ChbJEXX = Check("ChbJEXX", QStringLiteral("打印小写"));
    ChbJEDX = Check("ChbJEDX", QStringLiteral("打印大写"));
    for (QCheckBox* c : {ChbPrnYear, ChbPrnMonth, ChbPrnDate, ChbJEXX, ChbJEDX}) c->setChecked(true);
    GbChkTempOptions = Box(QStringLiteral("临时打印选项"), {ChbPrnYear, ChbPrnMonth, ChbPrnDate, ChbJEXX, ChbJEDX});
    GbChkTempOptions->setObjectName(QStringLiteral("GbChkTempOptions"));
    GbChkTempOptions->setToolTip(QStringLiteral("支票正联项目的临时打印选项"));
    GbChkTempOptions->setStatusTip(QStringLiteral("仅在软件本次运行过程中有效"));
    f.whole(6, GbChkTempOptions, 0, 2);

    CmbChktoJzd = Combo("CmbChktoJzd", false);
    BtnChktoJzd = Button("BtnChktoJzd", QStringLiteral("联动"));
    f.whole(6, Box(QStringLiteral("联动进账单"), {CmbChktoJzd, BtnChktoJzd}), 2, 1);

    BtnChkPrn = Button("BtnChkPrn", kPrintCaption);
    BtnChkTsk = Button("BtnChkTsk", kBatchCaption);
    SeChkTsk = BatchSpin("SeChkTsk");
    f.whole(7, Row({BtnChkPrn, BtnChkTsk, SeChkTsk}), 0, 3);
    lay->addWidget(top);

    // Endorsement sub-pages: index 0 cash, 1 transfer.
    PageCChkBS = Named(new QTabWidget, "PageCChkBS");
    auto* cash = Named(new QWidget, "TabXjBs");
    auto* transfer = Named(new QWidget, "TabZzBs");
    PageCChkBS->addTab(cash, QStringLiteral("现金支票背书"));
    PageCChkBS->addTab(transfer, QStringLiteral("转账支票背书"));
    PageCChkBS->setStyleSheet(kSelectedTabStyle);

    FormGrid c(cash);
    CmbXjBsList = Combo("CmbXjBsList", false);
    CmbXjBsBbsr = Combo("CmbXjBsBbsr");
    CmbXjBsZjmc = Combo("CmbXjBsZjmc");
    EdtXjbsFzjg = Edit("EdtXjbsFzjg");
    CmbxjBsSfz = Combo("CmbxjBsSfz");
    CmbXjbsInfo = Combo("CmbXjbsInfo");
    EdtXjbsDate = Edit("EdtXjbsDate");
    BtnXjbsPrn = Button("BtnXjbsPrn", kPrintCaption);
    c.put(0, 0, QStringLiteral("背书模版"), CmbXjBsList);
    c.put(0, 1, QStringLiteral("背书日期"), EdtXjbsDate);
    c.put(1, 0, QStringLiteral("被背书人"), CmbXjBsBbsr, 2);
    c.put(2, 0, QStringLiteral("证件名称"), CmbXjBsZjmc);
    c.put(2, 1, QStringLiteral("发证机关"), EdtXjbsFzjg);
    c.put(3, 0, QStringLiteral("证件号码"), CmbxjBsSfz);
    c.put(3, 1, QStringLiteral("附加信息"), CmbXjbsInfo);
    c.whole(4, Row({BtnXjbsPrn}), 0, 2);

    FormGrid t(transfer);
    CmbZzBsList = Combo("CmbZzBsList", false);
    CmbZzBsBbsr = Combo("CmbZzBsBbsr");
    CmbZzbsSkzh = Combo("CmbZzbsSkzh");
    CmbZzbsSkyh = Combo("CmbZzbsSkyh");
    CmbZzbsInfo = Combo("CmbZzbsInfo");
    EdtZzbsDate = Edit("EdtZzbsDate");
    BtnZzbsPrn = Button("BtnZzbsPrn", kPrintCaption);
    t.put(0, 0, QStringLiteral("背书模版"), CmbZzBsList);
    t.put(0, 1, QStringLiteral("背书日期"), EdtZzbsDate);
    t.put(1, 0, QStringLiteral("被背书人"), CmbZzBsBbsr, 2);
    t.put(2, 0, QStringLiteral("收款账号"), CmbZzbsSkzh);
    t.put(2, 1, QStringLiteral("收款银行"), CmbZzbsSkyh);
    t.put(3, 0, QStringLiteral("附加信息"), CmbZzbsInfo);
    t.whole(4, Row({BtnZzbsPrn}), 0, 2);

    lay->addWidget(PageCChkBS);
    lay->addStretch(1);
}

void TForm1::BuildJzdPage(QWidget* page) {
    auto* lay = new QVBoxLayout(page);
    auto* top = new QWidget;
    FormGrid f(top);
    CmbJzdList = Combo("CmbJzdList", false);
    EdtJzdDate = Edit("EdtJzdDate");
    edtJZDNo = Edit("edtJZDNo");
    f.put(0, 0, QStringLiteral("进账单模版"), CmbJzdList);
    f.put(0, 1, QStringLiteral("日期"), EdtJzdDate);
    f.put(0, 2, QStringLiteral("票据号码"), edtJZDNo);

    lbJZDLeft = ClickLabel("lbJZDLeft", QStringLiteral("出  票  人"));
    lbJZDRight = ClickLabel("lbJZDRight", QStringLiteral("收  票  人"));
    CmbJzdChprQC = Combo("CmbJzdChprQC");
    CmbJzdChprZh = Combo("CmbJzdChprZh");
    CmbJzdChprYh = Combo("CmbJzdChprYh");
    EdtJzdLeftPysx = Edit("EdtJzdLeftPysx");
    CmbJzdCprQC = Combo("CmbJzdCprQC");
    CmbJzdCprZh = Combo("CmbJzdCprZh");
    CmbJzdCprYh = Combo("CmbJzdCprYh");
    EdtJzdRightPysx = Edit("EdtJzdRightPysx");
    for (QComboBox* c : {CmbJzdChprQC, CmbJzdCprQC}) qm::SetTag(c, 1);
    for (QComboBox* c : {CmbJzdChprZh, CmbJzdCprZh}) qm::SetTag(c, 2);
    f.whole(1, lbJZDLeft, 0, 1);
    f.whole(1, lbJZDRight, 2, 1);
    f.put(2, 0, QStringLiteral("全称"), CmbJzdChprQC);
    f.put(2, 2, QStringLiteral("全称"), CmbJzdCprQC);
    f.put(3, 0, QStringLiteral("账号"), CmbJzdChprZh);
    f.put(3, 2, QStringLiteral("账号"), CmbJzdCprZh);
    f.put(4, 0, QStringLiteral("开户银行"), CmbJzdChprYh);
    f.put(4, 2, QStringLiteral("开户银行"), CmbJzdCprYh);
    f.put(5, 0, QStringLiteral("拼音查询"), EdtJzdLeftPysx);
    f.put(5, 2, QStringLiteral("拼音查询"), EdtJzdRightPysx);

    EdtJzdXxJe = Edit("EdtJzdXxJe");
    CmbJzdType = Combo("CmbJzdType", true,
                       {QStringLiteral("转账支票"), QStringLiteral("银行汇票"), QStringLiteral("银行本票"),
                        QStringLiteral("承兑汇票")});
    EdtJzdNum = Edit("EdtJzdNum");
    f.put(6, 0, QStringLiteral("小写金额"), EdtJzdXxJe);
    f.put(6, 1, QStringLiteral("票据种类"), CmbJzdType);
    f.put(6, 2, QStringLiteral("票据张数"), EdtJzdNum);

    CmbJzdUsage = Combo("CmbJzdUsage");
    CmbJzdInfo = Combo("CmbJzdInfo");
    EdtJzdPwd = Edit("EdtJzdPwd");
    LblJzdUsage = ClickLabel("LblJzdUsage", QStringLiteral("存根内容"));
    f.put(7, 0, QStringLiteral("用途"), CmbJzdUsage);
    f.put(7, 1, QStringLiteral("附加信息"), CmbJzdInfo);
    f.put(7, 2, QStringLiteral("支付密码"), EdtJzdPwd);

    RgJzdType = RadioGroup("RgJzdType", QString(), {QStringLiteral("付款进账单"), QStringLiteral("收款进账单")},
                           RgJzdTypeButtons);
    f.whole(8, RgJzdType, 0, 1);
    f.whole(8, LblJzdUsage, 1, 1);

    ChbJzdPrnCg = Check("ChbJzdPrnCg", QStringLiteral("附加打印进账单/贷记凭证存根（收账通知）联"));
    ChbJzdPrnCg->setToolTip(QStringLiteral("如果进账单或者贷记凭证属于有存根联或者收账通知联的情况，必须选中"));
    ChbJzdZLDateDx = Check("ChbJzdZLDateDx", QStringLiteral("正联日期大写打印"));
    ChbJzdCgDateDx = Check("ChbJzdCgDateDx", QStringLiteral("存根联日期大写打印"));
    SeJzdCopies = Spin("SeJzdCopies", 1, 200, 4);
    auto* options = Box(QStringLiteral("选项设置"),
                        {ChbJzdPrnCg, ChbJzdZLDateDx, ChbJzdCgDateDx,
                         Row({new QLabel(QStringLiteral("打印份数")), SeJzdCopies})},
                        true);
    f.whole(9, options, 0, 2);

    CmbJzdToChk = Combo("CmbJzdToChk", false);
    BtnJzdToChk = Button("BtnJzdToChk", QStringLiteral("联动"));
    BtnJzdToChk->setToolTip(QStringLiteral("根据付款进账单数据自动生成转账支票数据"));
    f.whole(9, Box(QStringLiteral("联动转账支票"), {CmbJzdToChk, BtnJzdToChk}), 2, 1);

    BtnJzdPrn = Button("BtnJzdPrn", kPrintCaption);
    BtnJzdTsk = Button("BtnJzdTsk", kBatchCaption);
    SeJzdTsk = BatchSpin("SeJzdTsk");
    f.whole(10, Row({BtnJzdPrn, BtnJzdTsk, SeJzdTsk}), 0, 3);
    lay->addWidget(top);
    lay->addStretch(1);
}

void TForm1::BuildDhPage(QWidget* page) {
    auto* lay = new QVBoxLayout(page);
    auto* top = new QWidget;
    FormGrid f(top);
    CmbDhList = Combo("CmbDhList", false);
    EdtDhDate = Edit("EdtDhDate");
    edtDHNo = Edit("edtDHNo");
    f.put(0, 0, QStringLiteral("电汇模版"), CmbDhList);
    f.put(0, 1, QStringLiteral("日期"), EdtDhDate);
    f.put(0, 2, QStringLiteral("票据号码"), edtDHNo);

    lbDHLeft = ClickLabel("lbDHLeft", QStringLiteral("汇   款   人"));
    lbDHRight = ClickLabel("lbDHRight", QStringLiteral("收   款   人"));
    CmbDhHkrQc = Combo("CmbDhHkrQc");
    CmbDhHkrZh = Combo("CmbDhHkrZh");
    CmbDhHkrYh = Combo("CmbDhHkrYh");
    CmbDhSkrQc = Combo("CmbDhSkrQc");
    CmbDhSkrZh = Combo("CmbDhSkrZh");
    CmbDhSkrYh = Combo("CmbDhSkrYh");
    for (QComboBox* c : {CmbDhHkrQc, CmbDhSkrQc}) qm::SetTag(c, 1);
    for (QComboBox* c : {CmbDhHkrZh, CmbDhSkrZh}) qm::SetTag(c, 2);
    EdtPtDhHkrSs = Edit("EdtPtDhHkrSs");
    EdtPtDhHkrDs = Edit("EdtPtDhHkrDs");
    EdtPtDhHkrQx = Edit("EdtPtDhHkrQx");
    EdtPtDhSkrSs = Edit("EdtPtDhSkrSs");
    EdtPtDhSkrDs = Edit("EdtPtDhSkrDs");
    EdtPtDhSkrQx = Edit("EdtPtDhSkrQx");
    f.whole(1, lbDHLeft, 0, 1);
    f.whole(1, lbDHRight, 2, 1);
    f.put(2, 0, QStringLiteral("全称"), CmbDhHkrQc);
    f.put(2, 2, QStringLiteral("全称"), CmbDhSkrQc);
    f.put(3, 0, QStringLiteral("账号"), CmbDhHkrZh);
    f.put(3, 2, QStringLiteral("账号"), CmbDhSkrZh);
    f.put(4, 0, QStringLiteral("汇出行"), CmbDhHkrYh);
    f.put(4, 2, QStringLiteral("汇入行"), CmbDhSkrYh);
    f.put(5, 0, QStringLiteral("省/市县/区"), Row({EdtPtDhHkrSs, EdtPtDhHkrDs, EdtPtDhHkrQx}, false));
    f.put(5, 2, QStringLiteral("省/市县/区"), Row({EdtPtDhSkrSs, EdtPtDhSkrDs, EdtPtDhSkrQx}, false));

    EdtDhXxJe = Edit("EdtDhXxJe");
    EdtDhPassWord = Edit("EdtDhPassWord");
    EdtDhPysx = Edit("EdtDhPysx");
    f.put(6, 0, QStringLiteral("小写金额"), EdtDhXxJe);
    f.put(6, 1, QStringLiteral("支付密码"), EdtDhPassWord);
    f.put(6, 2, QStringLiteral("拼音查询"), EdtDhPysx);
    CmbDhUsage = Combo("CmbDhUsage");
    CmbDhInfo = Combo("CmbDhInfo");
    f.put(7, 0, QStringLiteral("用途"), CmbDhUsage);
    f.put(7, 1, QStringLiteral("附加信息"), CmbDhInfo);

    ChbDH[1] = Check("ChbDH1", QStringLiteral("普通"));
    ChbDH[2] = Check("ChbDH2", QStringLiteral("加急"));
    qm::SetTag(ChbDH[1], 1);
    qm::SetTag(ChbDH[2], 2);
    f.whole(7, Box(QStringLiteral("汇款方式"), {ChbDH[1], ChbDH[2]}), 2, 1);

    ChbPtdhDxdate = Check("ChbPtdhDxdate", QStringLiteral("日期大写打印"));
    ChbPtDhFgPrnYH = Check("ChbPtDhFgPrnYH", QStringLiteral("银行信息按照XX省XX市XX银行格式，分隔打印"));
    CmbPtdhDefHkfs = Combo("CmbPtdhDefHkfs", false, {QStringLiteral("普通"), QStringLiteral("加急")});
    ChbPtdhHhtoFjxx = Check("ChbPtdhHhtoFjxx", QStringLiteral("行号项目填写到附加信息中"));
    SePtdhCopies = Spin("SePtdhCopies", 1, 200, 1);
    f.whole(8,
            Box(QStringLiteral("选项设置"),
                {ChbPtdhDxdate, ChbPtDhFgPrnYH, ChbPtdhHhtoFjxx,
                 Row({new QLabel(QStringLiteral("默认汇款方式")), CmbPtdhDefHkfs, new QLabel(QStringLiteral("打印份数")),
                      SePtdhCopies})},
                true),
            0, 3);

    BtnPtdhPrn = Button("BtnPtdhPrn", kPrintCaption);
    BtnPtdhTsk = Button("BtnPtdhTsk", kBatchCaption);
    SePtdhTsk = BatchSpin("SePtdhTsk");
    f.whole(9, Row({BtnPtdhPrn, BtnPtdhTsk, SePtdhTsk}), 0, 3);
    lay->addWidget(top);
    lay->addStretch(1);
}

void TForm1::BuildWtsPage(QWidget* page) {
    auto* lay = new QVBoxLayout(page);
    auto* top = new QWidget;
    FormGrid f(top);
    CmbWtsList = Combo("CmbWtsList", false);
    EdtWtsDate = Edit("EdtWtsDate");
    edtWTSNo = Edit("edtWTSNo");
    f.put(0, 0, QStringLiteral("委托书模版"), CmbWtsList);
    f.put(0, 1, QStringLiteral("日期"), EdtWtsDate);
    f.put(0, 2, QStringLiteral("票据号码"), edtWTSNo);

    lbWtsLeft = ClickLabel("lbWtsLeft", QStringLiteral("委   托   人"));
    lbWtsRight = ClickLabel("lbWtsRight", QStringLiteral("收   款   人"));
    CmbWtsLeftQc = Combo("CmbWtsLeftQc");
    CmbWtsLeftZh = Combo("CmbWtsLeftZh");
    CmbWtsLeftYh = Combo("CmbWtsLeftYh");
    CmbWtsRightQc = Combo("CmbWtsRightQc");
    CmbWtsRightZh = Combo("CmbWtsRightZh");
    CmbWtsRightYh = Combo("CmbWtsRightYh");
    for (QComboBox* c : {CmbWtsLeftQc, CmbWtsRightQc}) qm::SetTag(c, 1);
    for (QComboBox* c : {CmbWtsLeftZh, CmbWtsRightZh}) qm::SetTag(c, 2);
    EdtWtsLeftSs = Edit("EdtWtsLeftSs");
    EdtWtsLeftDs = Edit("EdtWtsLeftDs");
    EdtWtsLeftQx = Edit("EdtWtsLeftQx");
    EdtWtsRightSs = Edit("EdtWtsRightSs");
    EdtWtsRightDs = Edit("EdtWtsRightDs");
    EdtWtsRightQx = Edit("EdtWtsRightQx");
    f.whole(1, lbWtsLeft, 0, 1);
    f.whole(1, lbWtsRight, 2, 1);
    f.put(2, 0, QStringLiteral("全称"), CmbWtsLeftQc);
    f.put(2, 2, QStringLiteral("全称"), CmbWtsRightQc);
    f.put(3, 0, QStringLiteral("账号"), CmbWtsLeftZh);
    f.put(3, 2, QStringLiteral("账号"), CmbWtsRightZh);
    f.put(4, 0, QStringLiteral("开户银行"), CmbWtsLeftYh);
    f.put(4, 2, QStringLiteral("开户银行"), CmbWtsRightYh);
    f.put(5, 0, QStringLiteral("省/市县/区"), Row({EdtWtsLeftSs, EdtWtsLeftDs, EdtWtsLeftQx}, false));
    f.put(5, 2, QStringLiteral("省/市县/区"), Row({EdtWtsRightSs, EdtWtsRightDs, EdtWtsRightQx}, false));

    EdtWtsJeXx = Edit("EdtWtsJeXx");
    EdtWtsPassWord = Edit("EdtWtsPassWord");
    EdtWtsPysx = Edit("EdtWtsPysx");
    f.put(6, 0, QStringLiteral("小写金额"), EdtWtsJeXx);
    f.put(6, 1, QStringLiteral("支付密码"), EdtWtsPassWord);
    f.put(6, 2, QStringLiteral("拼音查询"), EdtWtsPysx);
    CmbWtsUsage = Combo("CmbWtsUsage");
    CmbWtsInfo = Combo("CmbWtsInfo");
    EdtWtsJjhkqz = Edit("EdtWtsJjhkqz");
    f.put(7, 0, QStringLiteral("用途"), CmbWtsUsage);
    f.put(7, 1, QStringLiteral("附加信息"), CmbWtsInfo);
    f.put(7, 2, QStringLiteral("加急汇款签字"), EdtWtsJjhkqz);

    const QStringList business = {QStringLiteral("电汇"), QStringLiteral("信汇"), QStringLiteral("汇票申请书"),
                                  QStringLiteral("本票申请书"), QStringLiteral("其他")};
    static const char* const wtsNames[6] = {nullptr, "ChbWTS1", "ChbWTS2", "ChbWTS3", "ChbWTS4", "ChbWTS5"};
    for (int i = 1; i <= 5; ++i) {
        ChbWTS[static_cast<size_t>(i)] = Check(wtsNames[i], business[i - 1]);
        qm::SetTag(ChbWTS[static_cast<size_t>(i)], i);
    }
    EdtQt = Edit("EdtQt");
    f.whole(8, Box(QStringLiteral("业务类型"), {ChbWTS[1], ChbWTS[2], ChbWTS[3], ChbWTS[4], ChbWTS[5], EdtQt}), 0, 2);
    ChbWTSDH[1] = Check("ChbWTSDH1", QStringLiteral("普通"));
    ChbWTSDH[2] = Check("ChbWTSDH2", QStringLiteral("加急"));
    qm::SetTag(ChbWTSDH[1], 1);
    qm::SetTag(ChbWTSDH[2], 2);
    f.whole(8, Box(QStringLiteral("汇款方式"), {ChbWTSDH[1], ChbWTSDH[2]}), 2, 1);

    ChbWtsDxdate = Check("ChbWtsDxdate", QStringLiteral("日期大写打印"));
    ChbWtsFgPrnYh = Check("ChbWtsFgPrnYh", QStringLiteral("银行信息按照XX省XX市XX银行格式，分隔打印"));
    CmbWtsDefHkfs = Combo("CmbWtsDefHkfs", false, {QStringLiteral("普通"), QStringLiteral("加急"), QStringLiteral("不选")});
    CmbWtsDefHkfs->setCurrentIndex(2);
    CmbWTSYwlx = Combo("CmbWTSYwlx", false, business);
    chbWtshhtofjxx = Check("chbWtshhtofjxx", QStringLiteral("行号项目填写到附加信息中"));
    ChbWtsHzl = Check("ChbWtsHzl", QStringLiteral("附加打印回执联"));
    f.whole(9,
            Box(QStringLiteral("选项设置"),
                {ChbWtsDxdate, ChbWtsFgPrnYh, chbWtshhtofjxx, ChbWtsHzl,
                 Row({new QLabel(QStringLiteral("默认业务类型")), CmbWTSYwlx,
                      new QLabel(QStringLiteral("默认汇款方式")), CmbWtsDefHkfs})},
                true),
            0, 3);

    BtnWtsPrn = Button("BtnWtsPrn", kPrintCaption);
    BtnWtsTsk = Button("BtnWtsTsk", kBatchCaption);
    SeWtsTsk = BatchSpin("SeWtsTsk");
    f.whole(10, Row({BtnWtsPrn, BtnWtsTsk, SeWtsTsk}), 0, 3);
    lay->addWidget(top);
    lay->addStretch(1);
}

void TForm1::BuildLetterPage(QWidget* page) {
    auto* lay = new QVBoxLayout(page);
    auto* top = new QWidget;
    FormGrid f(top);
    CmbLetterList = Combo("CmbLetterList", false);
    f.put(0, 0, QStringLiteral("信封模版"), CmbLetterList);

    EdtLetterSxrZip = Edit("EdtLetterSxrZip");
    EdtLetterSxrSs = Edit("EdtLetterSxrSs");
    EdtLetterSxrDs = Edit("EdtLetterSxrDs");
    EdtLetterSxrQx = Edit("EdtLetterSxrQx");
    EdtLetterSxrAdd = Edit("EdtLetterSxrAdd");
    CmbLetterSxrDw = Combo("CmbLetterSxrDw");
    CmbLetterSxrXm = Combo("CmbLetterSxrXm");
    qm::SetTag(CmbLetterSxrDw, 1);
    qm::SetTag(CmbLetterSxrXm, 1);
    CmbLetterSxrBm = Combo("CmbLetterSxrBm", true,
                           {QStringLiteral("财务部"), QStringLiteral("销售部"), QStringLiteral("计划部"),
                            QStringLiteral("生产部"), QStringLiteral("采购部")});
    CmbLetterSxrCw = Combo("CmbLetterSxrCw", true,
                           {QStringLiteral("先生"), QStringLiteral("女士"), QStringLiteral("小姐"), QStringLiteral("经理"),
                            QStringLiteral("书记"), QStringLiteral("主任"), QStringLiteral("科长"), QStringLiteral("厂长"),
                            QStringLiteral("总经理"), QStringLiteral("董事长")});
    CmbLetterSxrSy = Combo("CmbLetterSxrSy", true,
                           {QStringLiteral("收"), QStringLiteral("亲收"), QStringLiteral("启"), QStringLiteral("亲启")});
    CmbLetterSxrBm->setCurrentIndex(-1);
    CmbLetterSxrCw->setCurrentIndex(-1);
    f.whole(1, new QLabel(QStringLiteral("收件人")), 0, 1);
    f.put(2, 0, QStringLiteral("邮编"), EdtLetterSxrZip);
    f.put(2, 1, QStringLiteral("省/市县/区"), Row({EdtLetterSxrSs, EdtLetterSxrDs, EdtLetterSxrQx}, false), 2);
    f.put(3, 0, QStringLiteral("地址"), EdtLetterSxrAdd, 3);
    f.put(4, 0, QStringLiteral("单位"), CmbLetterSxrDw);
    f.put(4, 1, QStringLiteral("部门"), CmbLetterSxrBm);
    f.put(4, 2, QStringLiteral("姓名"), CmbLetterSxrXm);
    f.put(5, 0, QStringLiteral("称谓"), CmbLetterSxrCw);
    f.put(5, 1, QStringLiteral("收件语"), CmbLetterSxrSy);

    CmbLetterJxrDw = Combo("CmbLetterJxrDw");
    CmbLetterJxrMc = Combo("CmbLetterJxrMc");
    EdtLetterJxrSs = Edit("EdtLetterJxrSs");
    EdtLetterJxrDs = Edit("EdtLetterJxrDs");
    EdtLetterJxrQx = Edit("EdtLetterJxrQx");
    EdtLetterJxrAdd = Edit("EdtLetterJxrAdd");
    EdtLetterJxrZip = Edit("EdtLetterJxrZip");
    f.whole(6, new QLabel(QStringLiteral("寄件人")), 0, 1);
    f.put(7, 0, QStringLiteral("单位"), CmbLetterJxrDw);
    f.put(7, 1, QStringLiteral("姓名"), CmbLetterJxrMc);
    f.put(7, 2, QStringLiteral("邮编"), EdtLetterJxrZip);
    f.put(8, 0, QStringLiteral("省/市县/区"), Row({EdtLetterJxrSs, EdtLetterJxrDs, EdtLetterJxrQx}, false));
    f.put(8, 1, QStringLiteral("地址"), EdtLetterJxrAdd, 2);

    ChbLetterUseLy = Check("ChbLetterUseLy", QStringLiteral("使用留言项目"));
    MmLetterLy = Named(new QPlainTextEdit, "MmLetterLy");
    MmLetterLy->setMaximumHeight(60);
    MmLetterLy->setVisible(false);
    f.whole(9, ChbLetterUseLy, 0, 1);
    f.whole(10, MmLetterLy, 0, 3);

    BtnLetterPrn = Button("BtnLetterPrn", kPrintCaption);
    BtnLetterTskSave = Button("BtnLetterTskSave", kBatchCaption);
    SeLetterTsk = Spin("SeLetterTsk", 1, 1, 1);
    LblAllTsk = Named(new QLabel, "LblAllTsk");
    GroupBoxLetterTsk = Box(QStringLiteral("批量打印"), {SeLetterTsk, LblAllTsk});
    GroupBoxLetterTsk->setObjectName(QStringLiteral("GroupBoxLetterTsk"));
    GroupBoxLetterTsk->setVisible(false);
    f.whole(11, Row({BtnLetterPrn, BtnLetterTskSave, GroupBoxLetterTsk}), 0, 3);
    lay->addWidget(top);
    lay->addStretch(1);
}

void TForm1::BuildEmsPage(QWidget* page) {
    auto* lay = new QVBoxLayout(page);
    auto* top = new QWidget;
    FormGrid f(top);
    CmbEmsList = Combo("CmbEmsList", false);
    EdtEmsNo = Edit("EdtEmsNo");
    DTPickerEms = Named(new QDateEdit, "DTPickerEms");
    DTPickerEms->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DTPickerEms->setCalendarPopup(true);
    stEmsDateType = ClickLabel("stEmsDateType", QStringLiteral("日期格式"));
    f.put(0, 0, QStringLiteral("快递单模版"), CmbEmsList);
    f.put(0, 1, stEmsDateType, DTPickerEms);
    f.put(0, 2, QStringLiteral("快递单号"), EdtEmsNo);

    CmbEmsJjrXm = Combo("CmbEmsJjrXm");
    CmbEmsJjDwMc = Combo("CmbEmsJjDwMc");
    CmbEmsSjrXm = Combo("CmbEmsSjrXm");
    CmbEmsSjDwMc = Combo("CmbEmsSjDwMc");
    for (QComboBox* c : {CmbEmsJjDwMc, CmbEmsSjrXm}) qm::SetTag(c, 1);
    EdtEmsJjDwTel = Edit("EdtEmsJjDwTel");
    EdtEmsJjrMobile = Edit("EdtEmsJjrMobile");
    EdtEmsJjDwZip = Edit("EdtEmsJjDwZip");
    EdtEmsJjDwSs = Edit("EdtEmsJjDwSs");
    EdtEmsJjDwDs = Edit("EdtEmsJjDwDs");
    EdtEmsJjDwQx = Edit("EdtEmsJjDwQx");
    EdtEmsJjDwAddress = Edit("EdtEmsJjDwAddress");
    EdtEmsFrom = Edit("EdtEmsFrom");
    EdtEmsSjDwTel = Edit("EdtEmsSjDwTel");
    EdtEmsSjrMobile = Edit("EdtEmsSjrMobile");
    EdtEmsSjDwZip = Edit("EdtEmsSjDwZip");
    EdtEmsSjDwSs = Edit("EdtEmsSjDwSs");
    EdtEmsSjDwDs = Edit("EdtEmsSjDwDs");
    EdtEmsSjDwQx = Edit("EdtEmsSjDwQx");
    EdtEmsSjDwAddress = Edit("EdtEmsSjDwAddress");
    EdtEmsTo = Edit("EdtEmsTo");
    EdtEmsPysx = Edit("EdtEmsPysx");

    f.whole(1, new QLabel(QStringLiteral("寄件人")), 0, 1);
    f.whole(1, new QLabel(QStringLiteral("收件人")), 2, 1);
    f.put(2, 0, QStringLiteral("姓名"), CmbEmsJjrXm);
    f.put(2, 2, QStringLiteral("姓名"), CmbEmsSjrXm);
    f.put(3, 0, QStringLiteral("单位"), CmbEmsJjDwMc);
    f.put(3, 2, QStringLiteral("单位"), CmbEmsSjDwMc);
    f.put(4, 0, QStringLiteral("电话/手机"), Row({EdtEmsJjDwTel, EdtEmsJjrMobile}, false));
    f.put(4, 2, QStringLiteral("电话/手机"), Row({EdtEmsSjDwTel, EdtEmsSjrMobile}, false));
    f.put(5, 0, QStringLiteral("省/市县/区"), Row({EdtEmsJjDwSs, EdtEmsJjDwDs, EdtEmsJjDwQx}, false));
    f.put(5, 2, QStringLiteral("省/市县/区"), Row({EdtEmsSjDwSs, EdtEmsSjDwDs, EdtEmsSjDwQx}, false));
    f.put(6, 0, QStringLiteral("地址"), EdtEmsJjDwAddress);
    f.put(6, 2, QStringLiteral("地址"), EdtEmsSjDwAddress);
    f.put(7, 0, QStringLiteral("邮编/始发地"), Row({EdtEmsJjDwZip, EdtEmsFrom}, false));
    f.put(7, 2, QStringLiteral("邮编/目的地"), Row({EdtEmsSjDwZip, EdtEmsTo}, false));

    EdtEmsJjrQm = Edit("EdtEmsJjrQm");
    EdtEmsJbrQm = Edit("EdtEmsJbrQm");
    CmbEmsWP = Combo("CmbEmsWP");
    CmbEmsLY = Combo("CmbEmsLY");
    f.put(8, 0, QStringLiteral("寄件人签名"), EdtEmsJjrQm);
    f.put(8, 1, QStringLiteral("经办人签名"), EdtEmsJbrQm);
    f.put(8, 2, QStringLiteral("拼音查询"), EdtEmsPysx);
    f.put(9, 0, QStringLiteral("物品"), CmbEmsWP);
    f.put(9, 1, QStringLiteral("留言"), CmbEmsLY);

    EdtEmsLength = Edit("EdtEmsLength");
    EdtEmsWidth = Edit("EdtEmsWidth");
    EdtEmsHeight = Edit("EdtEmsHeight");
    EdtEmsTjGk = Edit("EdtEmsTjGk");
    EdtEmsCount = Edit("EdtEmsCount");
    EdtEmsWeigth = Edit("EdtEmsWeigth");
    f.put(10, 0, QStringLiteral("长/宽/高"), Row({EdtEmsLength, EdtEmsWidth, EdtEmsHeight}, false));
    f.put(10, 1, QStringLiteral("体积重量"), EdtEmsTjGk);
    f.put(10, 2, QStringLiteral("数量/重量"), Row({EdtEmsCount, EdtEmsWeigth}, false));
    EdtEmsZf = Edit("EdtEmsZf");
    EdtEmsYf = Edit("EdtEmsYf");
    EdtEmsJjf = Edit("EdtEmsJjf");
    EdtEmsBjf = Edit("EdtEmsBjf");
    EdtEmsTotalFY = Edit("EdtEmsTotalFY");
    f.put(11, 0, QStringLiteral("资费/运费"), Row({EdtEmsZf, EdtEmsYf}, false));
    f.put(11, 1, QStringLiteral("加急/保价"), Row({EdtEmsJjf, EdtEmsBjf}, false));
    f.put(11, 2, QStringLiteral("费用总计"), EdtEmsTotalFY);

    // Three mark groups: boxes 1-2, 3-5, 6-9.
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
            auto* c = Check(emsNames[k], QStringLiteral("标记%1").arg(k - first[g] + 1));
            qm::SetTag(c, 10 * g + (k - first[g] + 1));
            ChbEms[static_cast<size_t>(k)] = c;
            bl->addWidget(c);
        }
        GBox[static_cast<size_t>(g)] = box;
        marksLay->addWidget(box);
    }
    f.whole(12, marks, 0, 3);

    ChbEmsFgPrnSjDwAddress = Check("ChbEmsFgPrnSjDwAddress", QStringLiteral("分隔打印收件单位地址"));
    ChbEmsFgPrnJjDwAddress = Check("ChbEmsFgPrnJjDwAddress", QStringLiteral("分隔打印寄件单位地址"));
    f.whole(13, Box(QStringLiteral("选项设置"), {ChbEmsFgPrnSjDwAddress, ChbEmsFgPrnJjDwAddress}), 0, 3);

    BtnEmsPrint = Button("BtnEmsPrint", kPrintCaption);
    BtnEmsTskSave = Button("BtnEmsTskSave", kBatchCaption);
    SEEmsTsk = BatchSpin("SEEmsTsk");
    f.whole(14, Row({BtnEmsPrint, BtnEmsTskSave, SEEmsTsk}), 0, 3);
    lay->addWidget(top);
    lay->addStretch(1);
}

void TForm1::BuildSSTPage(QWidget* page) {
    auto* lay = new QVBoxLayout(page);
    auto* top = new QWidget;
    FormGrid f(top);
    CmbSSTFKList = Combo("CmbSSTFKList", false);
    EdtSSTDate = Edit("EdtSSTDate");
    edtSSTNo = Edit("edtSSTNo");
    f.put(0, 0, QStringLiteral("实时通模版"), CmbSSTFKList);
    f.put(0, 1, QStringLiteral("签发日期"), EdtSSTDate);
    f.put(0, 2, QStringLiteral("票据号码"), edtSSTNo);

    lbSstLeft = ClickLabel("lbSstLeft", QStringLiteral("付  款  人"));
    lbSSTRight = ClickLabel("lbSSTRight", QStringLiteral("收  款  人"));
    CmbSSTFKRQC = Combo("CmbSSTFKRQC");
    CmbSSTFKRZH = Combo("CmbSSTFKRZH");
    CmbSSTFKHMC = Combo("CmbSSTFKHMC");
    CmbSSTRightQC = Combo("CmbSSTRightQC");
    CmbSSTRightZH = Combo("CmbSSTRightZH");
    CmbSSTRightYH = Combo("CmbSSTRightYH");
    for (QComboBox* c : {CmbSSTFKRQC, CmbSSTRightQC}) qm::SetTag(c, 1);
    qm::SetTag(CmbSSTFKRZH, 2);
    f.whole(1, lbSstLeft, 0, 1);
    f.whole(1, lbSSTRight, 2, 1);
    f.put(2, 0, QStringLiteral("全称"), CmbSSTFKRQC);
    f.put(2, 2, QStringLiteral("全称"), CmbSSTRightQC);
    f.put(3, 0, QStringLiteral("账号"), CmbSSTFKRZH);
    f.put(3, 2, QStringLiteral("账号"), CmbSSTRightZH);
    f.put(4, 0, QStringLiteral("开户行名称"), CmbSSTFKHMC);
    f.put(4, 2, QStringLiteral("开户行名称"), CmbSSTRightYH);

    EdtSSTJEXx = Edit("EdtSSTJEXx");
    EdtSSTJEDx = Edit("EdtSSTJEDx");
    EdtSSTJEDx->setReadOnly(true);
    f.put(5, 0, QStringLiteral("小写金额"), EdtSSTJEXx);
    f.put(5, 1, QStringLiteral("大写金额"), EdtSSTJEDx, 2);
    CmbSSTUsage = Combo("CmbSSTUsage");
    EdtSSTPassword = Edit("EdtSSTPassword");
    CmbSSTMoreInfo = Combo("CmbSSTMoreInfo");
    f.put(6, 0, QStringLiteral("用途"), CmbSSTUsage);
    f.put(6, 1, QStringLiteral("密码"), EdtSSTPassword);
    f.put(6, 2, QStringLiteral("附加信息"), CmbSSTMoreInfo);

    const QStringList mainMarks = {QStringLiteral("现金支票"), QStringLiteral("转账支票"), QStringLiteral("汇兑功能"),
                                   QStringLiteral("汇票申请"), QStringLiteral("本票申请")};
    const QStringList stubMarks = {QStringLiteral("现金支票"), QStringLiteral("转账支票"), QStringLiteral("汇兑功能"),
                                   QStringLiteral("银行汇票"), QStringLiteral("银行本票")};
    static const char* const sstNames[11] = {nullptr,   "ChbSST1", "ChbSST2", "ChbSST3", "ChbSST4", "ChbSST5",
                                             "ChbSST6", "ChbSST7", "ChbSST8", "ChbSST9", "ChbSST10"};
    for (int i = 1; i <= 10; ++i) {
        ChbSST[static_cast<size_t>(i)] = Check(sstNames[i], i <= 5 ? mainMarks[i - 1] : stubMarks[i - 6]);
        qm::SetTag(ChbSST[static_cast<size_t>(i)], i <= 5 ? i : i - 5);
    }
    f.whole(7, Box(QStringLiteral("正联功能"), {ChbSST[1], ChbSST[2], ChbSST[3], ChbSST[4], ChbSST[5]}), 0, 3);

    EdtSSTCgDate = Edit("EdtSSTCgDate");
    LeSSTCgSKR = Edit("LeSSTCgSKR");
    LeSSTCgJE = Edit("LeSSTCgJE");
    LeSSTCgUsage = Edit("LeSSTCgUsage");
    f.put(8, 0, QStringLiteral("存根日期"), EdtSSTCgDate);
    f.put(8, 1, QStringLiteral("收款人"), LeSSTCgSKR);
    f.put(8, 2, QStringLiteral("金额"), LeSSTCgJE);
    f.put(9, 0, QStringLiteral("用途"), LeSSTCgUsage);
    f.whole(10, Box(QStringLiteral("存根功能"), {ChbSST[6], ChbSST[7], ChbSST[8], ChbSST[9], ChbSST[10]}), 0, 3);

    BtnSSTPrint = Button("BtnSSTPrint", kPrintCaption);
    BtnSSTTskSave = Button("BtnSSTTskSave", kBatchCaption);
    SeSSTTsk = BatchSpin("SeSSTTsk");
    f.whole(11, Row({BtnSSTPrint, BtnSSTTskSave, SeSSTTsk}), 0, 3);
    lay->addWidget(top);
    lay->addStretch(1);
}
