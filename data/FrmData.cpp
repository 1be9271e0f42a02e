/*
 * Builds and drives the data window: a four-page tab widget above a qm::DataGrid whose model holds
 * the qm::DataTable. ShowModal runs FormShow first, which picks the buttons, tabs and editing mode
 * from the grid's Tag. It runs FormClose after the dialog ends, setting closing_ so the void-cell
 * handlers stop acting. Row buttons, search, totals and saving end any open cell edit first and
 * then work through the grid model; saving writes the file and tells Host. The void column of
 * print records is edited with the CmbZFSelect chooser laid over the grid, and eventFilter,
 * SgDataSelectCell and CmbZFSelectExit pass the keys and focus between it and the grid.
 */
#include "data/FrmData.h"

#include "data/RecordViews.h"
#include "data/TextTable.h"
#include "platform/CommaText.h"
#include "platform/IniFile.h"
#include "platform/Messages.h"
#include "print/ShareU.h"
#include "print/TemplateFiles.h"
#include "print/TemplateList.h"

#include "platform/DateText.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

// Global pointer to the window; the destructor clears it only when it still points to this
// instance.
TFrmData* FrmData = nullptr;

namespace {

// Row 0 text that marks the void column; IsVoidCell and SgDataSelectCell compare header cells with
// it.
const QString kVoidHeader = QStringLiteral("是否作废");
const QString kRangeError = QStringLiteral("输入的序号有误！");
// The same nine field names fill both condition choosers of the query page.
const QStringList kConditionFields = {
    QStringLiteral("付款人名称"), QStringLiteral("付款人账号"), QStringLiteral("付款人银行"),
    QStringLiteral("收款人名称"), QStringLiteral("收款人账号"), QStringLiteral("收款人银行"),
    QStringLiteral("票据用途"),   QStringLiteral("附加信息"),   QStringLiteral("金额")};

// The override cursor is set on construction and restored on destruction, so each return from a
// scope holding one gives the cursor back.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// ---- the window ----------------------------------------------------------------------------------

TFrmData::TFrmData(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmData"));
    BuildControls();
    resize(900, 560);
    SetTag(dkNone);
}

TFrmData::~TFrmData() {
    if (FrmData == this) FrmData = nullptr;
}

namespace {
template <class T>
T* Named(T* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}
QPushButton* Button(const char* name, const QString& caption, const QString& hint = QString()) {
    auto* b = Named(new QPushButton(caption), name);
    // With auto-default off, a button never becomes the dialog's default on focus, so Enter
    // presses none of them.
    b->setAutoDefault(false);
    if (!hint.isEmpty()) b->setToolTip(hint);
    return b;
}
QLineEdit* Edit(const char* name) {
    auto* e = Named(new QLineEdit, name);
    // The range edits hold short record numbers, so they are kept narrow.
    e->setMaximumWidth(80);
    return e;
}
} // namespace

void TFrmData::BuildControls() {
    auto* lay = new QVBoxLayout(this);
    PageCData = Named(new QTabWidget(this), "PageCData");
    // On the tab bar only: a style sheet on the tab widget would restyle every control of its pages.
    PageCData->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab:selected { background: #A6CAF0; color: black; }"));
    lay->addWidget(PageCData);
    // The grid is created before the tabs are built, because BuildDataTab puts the void chooser on
    // the grid's viewport.
    SgData = Named(new qm::DataGrid(this), "SgData");
    lay->addWidget(SgData, 1);

    BuildDataTab();
    BuildTaskMakeTab();
    BuildBatchPrintTab();
    BuildQueryTab();
    // FormCreate: this month as the query range.
    const QDate today = QDate::currentDate();
    // The date edits exist only after BuildQueryTab. daysInMonth gives 28 to 31, so the end is
    // always the month's last day.
    DTPStart->setDate(QDate(today.year(), today.month(), 1));
    DTPEnd->setDate(QDate(today.year(), today.month(), today.daysInMonth()));

    // Connected last, since the handlers refer to controls from every page.
    ConnectControls();
}

// 数据管理: the grid's buttons, the print-record list and the column switches.
void TFrmData::BuildDataTab() {
    TabSData = Named(new QWidget, "TabSData");
    auto* dataLay = new QHBoxLayout(TabSData);
    auto* buttons = new QGridLayout;
    BtnNew = Button("BtnNew", QStringLiteral("增加(&A)"));
    BtnInsert = Button("BtnInsert", QStringLiteral("插入(&I)"));
    BtnDel = Button("BtnDel", QStringLiteral("删除(&D)"));
    BtnSaveGrid =
        Button("BtnSaveGrid", QStringLiteral("保存(&S)"), QStringLiteral("增加，插入，删除，导入数据后，必须点击保存"));
    BtnFind = Button("BtnFind", QStringLiteral("模糊查找"));
    BtnSum = Button("BtnSum", QStringLiteral("金额统计"));
    BtnToExcel = Button("BtnToExcel", QStringLiteral("数据导出"));
    BtnInput = Button("BtnInput", QStringLiteral("数据导入"));
    BtnCheckCF =
        Button("BtnCheckCF", QStringLiteral("账号检查"), QStringLiteral("检查往来单位数据中是否有账号相同的记录"));
    BtnDeleteAll = Button("BtnDeleteAll", QStringLiteral("全部删除"));
    BtnAgainPrint = Button("BtnAgainPrint", QStringLiteral("重新打印"), QStringLiteral("重新打印当前票据"));
    QPushButton* all[] = {BtnNew,     BtnInsert, BtnDel,     BtnSaveGrid,  BtnFind,      BtnSum,
                          BtnToExcel, BtnInput,  BtnCheckCF, BtnDeleteAll, BtnAgainPrint};
    // Six buttons per grid row: i / 6 picks the row and i % 6 the column, so all[6] (BtnToExcel)
    // starts the second row and all[10] lands at row 1, column 4.
    for (int i = 0; i < 11; ++i) buttons->addWidget(all[i], i / 6, i % 6);
    dataLay->addLayout(buttons);

    GBNoteList = Named(new QGroupBox(QStringLiteral("票据列表")), "GBNoteList");
    auto* noteLay = new QGridLayout(GBNoteList);
    LBNoteList = Named(new QListWidget, "LBNoteList");
    LBNoteList->setMaximumHeight(90);
    CheckBox1 = Named(new QCheckBox(QStringLiteral("查询往年打印记录")), "CheckBox1");
    SEYear = Named(new QSpinBox, "SEYear");
    SEYear->setRange(2000, 2050);
    BtnOldLog = Button("BtnOldLog", QStringLiteral("查询"));
    BtnOldLog->setEnabled(false);
    // The list spans three layout rows on the left; the year controls sit beside it.
    noteLay->addWidget(LBNoteList, 0, 0, 3, 1);
    noteLay->addWidget(CheckBox1, 0, 1, 1, 2);
    noteLay->addWidget(new QLabel(QStringLiteral("以前年度")), 1, 1);
    noteLay->addWidget(SEYear, 1, 2);
    noteLay->addWidget(BtnOldLog, 2, 2);
    dataLay->addWidget(GBNoteList);

    GroupBoxShowHideCol = Named(new QGroupBox(QStringLiteral("显示/隐藏数据列")), "GroupBoxShowHideCol");
    auto* colsLay = new QVBoxLayout(GroupBoxShowHideCol);
    CheckListBoxCols = Named(new QListWidget, "CheckListBoxCols");
    CheckListBoxCols->setMaximumHeight(90);
    colsLay->addWidget(CheckListBoxCols);
    dataLay->addWidget(GroupBoxShowHideCol);
    dataLay->addStretch(1);

    // As a child of the viewport, the chooser takes the viewport coordinates that visualRect
    // returns in SgDataSelectCell.
    CmbZFSelect = Named(new QComboBox(SgData->viewport()), "CmbZFSelect");
    CmbZFSelect->addItems({QStringLiteral("作废"), QStringLiteral("取消作废")});
    // The placeholder shows when no item is current, which is what findText gives for an empty
    // void cell.
    CmbZFSelect->setPlaceholderText(QStringLiteral("未作废")); // an empty cell: no item chosen
    // Hidden until a void cell of a print record is selected.
    CmbZFSelect->hide();
    PageCData->addTab(TabSData, QStringLiteral("数据管理"));
}

// 自动生成: batch data made from the print records of the other form.
void TFrmData::BuildTaskMakeTab() {
    TabSTskMake = Named(new QWidget, "TabSTskMake");
    auto* makeLay = new QHBoxLayout(TabSTskMake);
    GroupBChkToJzd =
        Named(new QGroupBox(QStringLiteral("根据转账支票打印记录，成批生成进账单批打数据")), "GroupBChkToJzd");
    {
        auto* l = new QHBoxLayout(GroupBChkToJzd);
        CmbSelectJzd = Named(new QComboBox, "CmbSelectJzd");
        EdtChkSno = Edit("EdtChkSno");
        EdtchkEno = Edit("EdtchkEno");
        BtnMakeJzdTsk = Button("BtnMakeJzdTsk", QStringLiteral("批打生成"));
        l->addWidget(CmbSelectJzd);
        l->addWidget(new QLabel(QStringLiteral("记录序号")));
        l->addWidget(EdtChkSno);
        l->addWidget(new QLabel(QStringLiteral("到")));
        l->addWidget(EdtchkEno);
        l->addWidget(BtnMakeJzdTsk);
    }
    GroupBJzdToChk =
        Named(new QGroupBox(QStringLiteral("根据付款进账单打印记录，成批生成转账支票批打数据")), "GroupBJzdToChk");
    {
        auto* l = new QHBoxLayout(GroupBJzdToChk);
        CmbSelectChk = Named(new QComboBox, "CmbSelectChk");
        EdtJzdSno = Edit("EdtJzdSno");
        EdtJzdEno = Edit("EdtJzdEno");
        BtnMakeChkTsk = Button("BtnMakeChkTsk", QStringLiteral("批打生成"));
        l->addWidget(CmbSelectChk);
        l->addWidget(new QLabel(QStringLiteral("记录序号")));
        l->addWidget(EdtJzdSno);
        l->addWidget(new QLabel(QStringLiteral("到")));
        l->addWidget(EdtJzdEno);
        l->addWidget(BtnMakeChkTsk);
    }
    makeLay->addWidget(GroupBChkToJzd);
    makeLay->addWidget(GroupBJzdToChk);
    makeLay->addStretch(1);
    PageCData->addTab(TabSTskMake, QStringLiteral("自动生成"));
}

// 批量打印: the range of batch rows to print.
void TFrmData::BuildBatchPrintTab() {
    TabSTskPrn = Named(new QWidget, "TabSTskPrn");
    {
        auto* l = new QHBoxLayout(TabSTskPrn);
        auto* range = new QGroupBox(QStringLiteral("批打范围"));
        auto* rl = new QHBoxLayout(range);
        EdtTskStartNo = Edit("EdtTskStartNo");
        EdtTskEndNo = Edit("EdtTskEndNo");
        rl->addWidget(new QLabel(QStringLiteral("记录序号")));
        rl->addWidget(EdtTskStartNo);
        rl->addWidget(new QLabel(QStringLiteral("到")));
        rl->addWidget(EdtTskEndNo);
        BtnTskStart = Button("BtnTskStart", QStringLiteral("开始批打"));
        ChbAutoContinue = Named(new QCheckBox(QStringLiteral("批量打印数据一次性全部发送到打印机")), "ChbAutoContinue");
        l->addWidget(range);
        l->addWidget(BtnTskStart);
        l->addWidget(ChbAutoContinue);
        l->addStretch(1);
    }
    PageCData->addTab(TabSTskPrn, QStringLiteral("批量打印"));
}

// 汇总联查: the record kinds and the conditions of a combined query.
void TFrmData::BuildQueryTab() {
    TabSheet1 = Named(new QWidget, "TabSheet1");
    {
        auto* l = new QHBoxLayout(TabSheet1);
        CheckListBoxNote = Named(new QListWidget, "CheckListBoxNote");
        CheckListBoxNote->setToolTip(QStringLiteral("右击可以弹出菜单"));
        CheckListBoxNote->setMaximumHeight(110);
        CheckListBoxNote->setContextMenuPolicy(Qt::CustomContextMenu);
        PopupMSelect = new QMenu(this);
        N1 = PopupMSelect->addAction(QStringLiteral("全部选择"));
        N2 = PopupMSelect->addAction(QStringLiteral("全部不选"));
        N4 = PopupMSelect->addAction(QStringLiteral("反向选择"));
        l->addWidget(CheckListBoxNote);
        auto* cond = new QGroupBox(QStringLiteral("联查条件"));
        auto* cl = new QGridLayout(cond);
        CmbDateSelect = Named(new QComboBox, "CmbDateSelect");
        CmbDateSelect->addItems({QStringLiteral("打印日期"), QStringLiteral("票据日期")});
        DTPStart = Named(new qm::TypedDateEdit, "DTPStart");
        DTPEnd = Named(new qm::TypedDateEdit, "DTPEnd");
        ChbIncludeZF = Named(new QCheckBox(QStringLiteral("包含作废票据")), "ChbIncludeZF");
        CmbFkFjSelect = Named(new QComboBox, "CmbFkFjSelect");
        CmbSelect3 = Named(new QComboBox, "CmbSelect3");
        CmbFkFjSelect->addItems(kConditionFields);
        CmbSelect3->addItems(kConditionFields);
        CmbFkFj = Named(new QComboBox, "CmbFkFj");
        CmbSkdw = Named(new QComboBox, "CmbSkdw");
        for (QComboBox* c : {CmbFkFj, CmbSkdw}) {
            c->setEditable(true);
            // Typed text filters or searches but is never added to the combo's list.
            c->setInsertPolicy(QComboBox::NoInsert);
            c->setMinimumContentsLength(16);
        }
        cl->addWidget(CmbDateSelect, 0, 0);
        cl->addWidget(DTPStart, 0, 1);
        cl->addWidget(new QLabel(QStringLiteral("到")), 0, 2);
        cl->addWidget(DTPEnd, 0, 3);
        cl->addWidget(ChbIncludeZF, 0, 4);
        cl->addWidget(CmbFkFjSelect, 1, 0);
        cl->addWidget(CmbFkFj, 1, 1, 1, 4);
        cl->addWidget(CmbSelect3, 2, 0);
        cl->addWidget(CmbSkdw, 2, 1, 1, 4);
        // Each condition's field chooser comes just before its value.
        const QList<QWidget*> order = {CmbDateSelect, DTPStart, DTPEnd,     ChbIncludeZF,
                                       CmbFkFjSelect, CmbFkFj,  CmbSelect3, CmbSkdw};
        // Chains each control to the next, giving a tab order that follows the list.
        for (qsizetype i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
        l->addWidget(cond);
        auto* bl = new QVBoxLayout;
        BtnComboLog = Button("BtnComboLog", QStringLiteral("数据汇总"));
        BtnComboQuery = Button("BtnComboQuery", QStringLiteral("联合查询"));
        BtnCancelQuery = Button("BtnCancelQuery", QStringLiteral("取消查询"));
        bl->addWidget(BtnComboLog);
        bl->addWidget(BtnComboQuery);
        bl->addWidget(BtnCancelQuery);
        l->addLayout(bl);
        l->addStretch(1);
    }
    PageCData->addTab(TabSheet1, QStringLiteral("汇总联查"));
}

void TFrmData::ConnectControls() {
    // Handlers on the user's signals.
    connect(BtnNew, &QPushButton::clicked, this, [this] { BtnNewClick(); });
    connect(BtnInsert, &QPushButton::clicked, this, [this] { BtnInsertClick(); });
    connect(BtnDel, &QPushButton::clicked, this, [this] { BtnDelClick(); });
    connect(BtnSaveGrid, &QPushButton::clicked, this, [this] { BtnSaveGridClick(); });
    connect(BtnFind, &QPushButton::clicked, this, [this] { BtnFindClick(); });
    connect(BtnSum, &QPushButton::clicked, this, [this] { BtnSumClick(); });
    connect(BtnToExcel, &QPushButton::clicked, this, [this] { BtnToExcelClick(); });
    connect(BtnInput, &QPushButton::clicked, this, [this] { BtnInputClick(); });
    connect(BtnCheckCF, &QPushButton::clicked, this, [this] { BtnCheckCFClick(); });
    connect(BtnDeleteAll, &QPushButton::clicked, this, [this] { BtnDeleteAllClick(); });
    connect(BtnAgainPrint, &QPushButton::clicked, this, [this] { BtnAgainPrintClick(); });
    connect(LBNoteList, &QListWidget::itemClicked, this, [this] { LBNoteListClick(); });
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    connect(BtnOldLog, &QPushButton::clicked, this, [this] { BtnOldLogClick(); });
    connect(CheckListBoxCols, &QListWidget::itemChanged, this, [this](QListWidgetItem* it) {
        // Acts only while the window is open and the list is not being filled by code.
        if (!closing_ && CheckListBoxCols->signalsBlocked() == false)
            CheckListBoxColsClickCheck(CheckListBoxCols->row(it));
    });
    connect(CmbZFSelect, &QComboBox::activated, this, [this] { CmbZFSelectChange(); });
    connect(BtnComboLog, &QPushButton::clicked, this, [this] { BtnComboLogClick(); });
    connect(BtnComboQuery, &QPushButton::clicked, this, [this] { BtnComboQueryClick(); });
    connect(BtnCancelQuery, &QPushButton::clicked, this, [this] { BtnCancelQueryClick(); });
    connect(CheckListBoxNote, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMSelect->popup(CheckListBoxNote->viewport()->mapToGlobal(p)); });
    connect(N1, &QAction::triggered, this, [this] { N1Click(); });
    connect(N2, &QAction::triggered, this, [this] { N2Click(); });
    connect(N4, &QAction::triggered, this, [this] { N4Click(); });
    connect(CmbFkFjSelect, &QComboBox::activated, this, [this] { CmbFkFjSelectChange(); });
    connect(CmbSelect3, &QComboBox::activated, this, [this] { CmbSelect3Change(); });
    connect(CmbSelectJzd, &QComboBox::activated, this, [this] { EdtChkSno->setFocus(); });
    connect(CmbSelectChk, &QComboBox::activated, this, [this] { EdtJzdSno->setFocus(); });
    connect(BtnMakeJzdTsk, &QPushButton::clicked, this, [this] { BtnMakeJzdTskClick(); });
    connect(BtnMakeChkTsk, &QPushButton::clicked, this, [this] { BtnMakeChkTskClick(); });
    connect(BtnTskStart, &QPushButton::clicked, this, [this] { BtnTskStartClick(); });
    // Enter in the range edits and the query inputs moves on to the next control (and never
    // reaches a button of the window).
    for (QWidget* w : std::initializer_list<QWidget*>{
             EdtChkSno, EdtchkEno, EdtJzdSno, EdtJzdEno, EdtTskStartNo, EdtTskEndNo, CmbDateSelect, DTPStart, DTPEnd,
             ChbIncludeZF, CmbFkFjSelect, CmbFkFj, CmbFkFj->lineEdit(), CmbSelect3, CmbSkdw, CmbSkdw->lineEdit()}) {
        // The editable combos' line edits are listed too, because their key presses go to the line
        // edit that holds the focus.
        enterMovesOn_.insert(w);
        w->installEventFilter(this);
    }
    // The grid calls these members itself; Enter moves the cursor through SgDataKeyDown rather
    // than the view's own handling.
    SgData->OnEnter = [this] { SgDataKeyDown(); };
    SgData->OnRowMoved = [this](int from, int to) { SgDataRowMoved(from, to); };
    CmbZFSelect->installEventFilter(this);
    SgData->installEventFilter(this);
    SgData->OnSelectCell = [this](int row, int col) { SgDataSelectCell(row, col); };
    connect(SgData, &QTableView::clicked, this, [this] { SgDataClick(); });
    // Any change of the grid's data hides the chooser, including the cell that CmbZFSelectChange
    // writes.
    connect(SgData->GridModel(), &QAbstractItemModel::dataChanged, this, [this] { CmbZFSelectExit(); });
    SgData->OnChooserCell = [this](int row, int col, bool open) {
        // False leaves the cell to the grid; true tells it the chooser has taken the cell.
        if (!IsVoidCell(row, col)) return false;
        ShowVoidChooser(row, col, open);
        return true;
    };
}

DataKind TFrmData::Tag() const { return SgData->Tag; }

void TFrmData::SetTag(DataKind kind) { SgData->Tag = kind; }

void TFrmData::LoadLines(const QStringList& lines, const QString& header, int colCount) {
    SgData->GridModel()->Load(lines, header, colCount);
    // Column widths follow the loaded text; ClearGrid below does not refit.
    SgData->FitColumns();
}

bool TFrmData::LoadGrid(const QString& fileName, const QString& header, int colCount, QString* error) {
    const bool ok = SgData->GridModel()->LoadFile(fileName, header, colCount, error);
    SgData->FitColumns();
    return ok;
}

void TFrmData::ClearGrid(const QString& header, int colCount) { SgData->GridModel()->Reset(header, colCount); }

void TFrmData::LoadKhdwGrid() {
    SetTag(dkKhdw);
    // Counterparts take their column count from the header; usages and extra information always
    // have two columns.
    LoadLines(KhdwList, KhdwHeader, qm::HeaderColumnCount(KhdwHeader));
}

void TFrmData::LoadUsageGrid() {
    SetTag(dkUsage);
    LoadLines(UsageList, UsageHeader, 2);
}

void TFrmData::LoadMoreInfoGrid() {
    SetTag(dkMoreInfo);
    LoadLines(MoreInfoList, MoreInfoHeader, 2);
}

void TFrmData::ChangeJeCol() { SgData->GridModel()->ChangeJeCol(); }

bool TFrmData::SaveGrid(const QString& fileName) {
    QString error;
    QStringList appended; // by another copy of the program since the file was read
    if (SgData->Table().SaveFile(fileName, &error, &appended)) {
        QList<QStringList> rows;
        // Lines another program appended since the file was read are split into fields here.
        for (const QString& line : std::as_const(appended)) rows.append(qm::TextTableFields(line));
        // Placed starting at the row count, one past the current last row, so the grid shows what
        // the file now holds.
        SgData->GridModel()->PutRows(SgData->Table().RowCount(), rows);
        return true;
    }
    // The saver's message when there is one, otherwise the bare file name.
    qm::ShowError(QStringLiteral("保存失败：") + (error.isEmpty() ? fileName : error));
    return false;
}

void TFrmData::ResetSharedTable(DataKind kind) {
    // The host's default counterparts are asked for only when that table is emptied.
    qm::ResetSharedTable(kind, kind == dkKhdw && Host ? Host->DefaultKhdwLines() : QStringList());
}

void TFrmData::DeleteDataFile(const QString& file) {
    // The message is scoped to the if; it is shown only when removal fails.
    if (QString message; !qm::RemoveDataFile(file, &message)) qm::ShowError(message);
}

int TFrmData::ShowModal() {
    // Cleared before FormShow, so IsVoidCell and SgDataSelectCell work while the window is being
    // set up.
    closing_ = false;
    FormShow();
    // The loaded data counts as saved from the start.
    MarkSaved();
    int rc = 0;
    // A set hook runs instead of exec; FormClose follows either way.
    if (ShowModalHook) rc = ShowModalHook(*this);
    else rc = exec();
    FormClose();
    return rc;
}

void TFrmData::closeEvent(QCloseEvent* event) { QDialog::closeEvent(event); }

bool TFrmData::eventFilter(QObject* watched, QEvent* event) {
    // Alt+Down (or F4) over the void cell opens its chooser, on every row and every time (also
    // after the chooser was closed or left); it never moves the grid to the next record.
    if (watched == SgData && event->type() == QEvent::KeyPress && OnVoidCell()) {
        const auto* k = static_cast<QKeyEvent*>(event);
        const bool alt = k->modifiers() & Qt::AltModifier;
        // Alt+Down, Alt+Up or F4 on the void cell; any other key goes on to the grid.
        if ((alt && (k->key() == Qt::Key_Down || k->key() == Qt::Key_Up)) || k->key() == Qt::Key_F4) {
            ShowVoidChooser(SgData->Row(), SgData->Col(), true);
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress && enterMovesOn_.contains(watched)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // A date edit whose typed text Commit refuses keeps the focus, and the Enter is still
            // swallowed.
            if (auto* date = qobject_cast<qm::TypedDateEdit*>(watched); date && !date->Commit()) return true;
            focusNextChild();
            return true;
        }
    }
    if (watched == CmbZFSelect) {
        if (event->type() == QEvent::KeyPress) {
            const auto* k = static_cast<QKeyEvent*>(event);
            const int key = k->key();
            // Alt+Up opens the list as on the grid (the combo itself would step to another item).
            if (key == Qt::Key_Up && (k->modifiers() & Qt::AltModifier)) {
                CmbZFSelect->showPopup();
                return true;
            }
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Enter in the chooser hides it and then moves the grid on, as Enter does in a
                // cell.
                CmbZFSelectExit();
                SgDataKeyDown();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut &&
                   static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason &&
                   !InVoidChooser(QApplication::focusWidget())) {
            // Its own list taking the keys is no leaving (the list's view takes the focus a second
            // time, for no popup reason).
            CmbZFSelectExit();
        }
    }
    return QDialog::eventFilter(watched, event);
}

int TFrmData::AskYesNoCancel(const QString& text) {
    if (AskYesNoCancelHook) return AskYesNoCancelHook(text);
    QMessageBox box(QMessageBox::Question, qm::kMsgCaption, text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    const int r = box.exec();
    // Returns 1 for Yes and 0 for No; Cancel or a box closed any other way gives -1.
    return r == QMessageBox::Yes ? 1 : r == QMessageBox::No ? 0 : -1;
}

void TFrmData::SetTabVisible(QWidget* tab, bool visible) {
    // Only real changes: while the window is hidden, setting a tab to the state it already has
    // drops the tab bar's pending layout, and a tab shown again by an earlier call gets no room.
    const int index = PageCData->indexOf(tab);
    if (PageCData->isTabVisible(index) != visible) PageCData->setTabVisible(index, visible);
}

void TFrmData::UpdateVisibleTabs() {
    // Indices of the visible tabs joined by commas; with tabs 1 and 3 hidden this gives "0,2".
    QStringList v;
    for (int i = 0; i < PageCData->count(); ++i)
        if (PageCData->isTabVisible(i)) v.append(QString::number(i));
    VisibleTabs = v.join(QLatin1Char(','));
}

// ---- showing and closing --------------------------------------------------------------------------

void TFrmData::FormShow() {
    // Everything is first reset to the widest state, then the switch narrows it for the kind, so
    // nothing from an earlier showing carries over.
    const DataKind kind = Tag();
    SelRow = 1;
    CmbZFSelect->hide();
    for (QPushButton* b :
         {BtnNew, BtnInsert, BtnDel, BtnSaveGrid, BtnFind, BtnSum, BtnToExcel, BtnInput, BtnCheckCF, BtnAgainPrint})
        b->setEnabled(true);
    BtnDeleteAll->setEnabled(false);
    GBNoteList->hide();
    GroupBoxShowHideCol->hide();
    SgData->SetEditing(false);
    for (QWidget* t : {TabSTskMake, TabSTskPrn, TabSheet1}) SetTabVisible(t, true);
    // Reprinting exists only for print records.
    BtnAgainPrint->setEnabled(kind == dkPrintRecords);

    switch (kind) {
    case dkKhdw:
    case dkUsage:
    case dkMoreInfo:
    case dkLetterItems:
    case dkLetterMessages:
        for (QWidget* t : {TabSTskMake, TabSTskPrn, TabSheet1}) SetTabVisible(t, false);
        BtnSum->setEnabled(false);
        SgData->SetEditing(true);
        // Only counterparts have accounts to check for duplicates.
        if (kind != dkKhdw) BtnCheckCF->setEnabled(false);
        break;
    case dkPrintRecords:
    case dkBatchData:
        BtnCheckCF->setEnabled(false);
        SgData->SetEditing(true);
        SetTabVisible(TabSheet1, false);
        if (kind == dkBatchData) {
            SetTabVisible(TabSTskMake, false);
        } else {
            SetTabVisible(TabSTskPrn, false);
            BtnNew->setEnabled(false);
            BtnInsert->setEnabled(false);
            // Print records get no new or inserted rows; their view is set up for the record list.
            SetupRecordView();
        }
        break;
    case dkSummary:
        SetTabVisible(TabSTskMake, false);
        SetTabVisible(TabSTskPrn, false);
        for (QPushButton* b : {BtnNew, BtnInsert, BtnDel, BtnSaveGrid, BtnCheckCF, BtnDeleteAll}) b->setEnabled(false);
        SetupSummaryView();
        break;
    default: break;
    }
    // Batch data opens on the print page, summaries on the query page, every other kind on the
    // data page.
    PageCData->setCurrentWidget(kind == dkBatchData ? TabSTskPrn : kind == dkSummary ? TabSheet1 : TabSData);
    UpdateVisibleTabs();
    // The window fills the available area of its screen.
    if (QScreen* s = screen()) setGeometry(s->availableGeometry());
    SgData->FitColumns();
    PlaceAtLastRow();
}

void TFrmData::PlaceAtLastRow() {
    const qm::DataTable& t = SgData->Table();
    int col = 1;
    // In these two kinds column 1 may be hidden by the column switches; FirstVisibleFrom then
    // finds the next shown column, or gives 1 when none is shown.
    if ((Tag() == dkPrintRecords || Tag() == dkSummary) && !t.ColVisible(1)) col = t.FirstVisibleFrom(1);
    SgData->SetCurrent(t.LastRow(), col);
    // Records the new cell as selected and, on a void cell, shows its chooser.
    SgDataClick();
}

void TFrmData::FormClose() {
    // Set before EndEdit, so any change EndEdit makes no longer reaches the void-cell handlers.
    closing_ = true;
    SgData->EndEdit();
    if (Tag() == dkSummary) {
        // Summary lines are dropped only when a summary was shown; the query checks are dropped
        // every time.
        summaryLines_.clear();
        summaryOpen_ = false;
    }
    summaryChecks_.clear();
    SetMainFormFocus();
}

void TFrmData::SetMainFormFocus() {
    if (Host) Host->SetMainFormFocus();
}

// ---- rows -----------------------------------------------------------------------------------------

void TFrmData::BtnNewClick() {
    SgData->EndEdit(); // the cell being typed keeps its text
    // AddRow numbers the first row of an empty table instead of appending, and returns the row to
    // place the cursor on.
    const int row = SgData->GridModel()->AddRow();
    // Hidden columns and the number column 0 are skipped for the new row's first cell.
    SgData->SetCurrent(row, SgData->Table().FirstVisibleFrom(1));
    SgData->setFocus();
}

void TFrmData::BtnInsertClick() {
    SgData->EndEdit(); // the cell being typed keeps its text
    // The blank row takes the cursor's place and the cursor stays in its column.
    const int row = SgData->GridModel()->InsertRow(SgData->Row());
    SgData->SetCurrent(row, SgData->Col());
    SgData->setFocus();
}

void TFrmData::BtnDelClick() {
    SgData->EndEdit(); // the cell being typed keeps its text
    // DeleteRow gives the row to stay on; the only row is emptied, not removed.
    const int row = SgData->GridModel()->DeleteRow(SgData->Row());
    SgData->SetCurrent(row, SgData->Col());
    SgData->setFocus();
}

void TFrmData::SgDataRowMoved(int from, int to) { SgData->GridModel()->MoveRow(from, to); }

void TFrmData::SgDataClick() {
    SelRow = SgData->Row();
    SelCol = SgData->Col();
    // A click on the void cell whose chooser was closed shows it again.
    if (OnVoidCell() && !CmbZFSelect->isVisible()) SgDataSelectCell(SelRow, SelCol);
}

bool TFrmData::OnVoidCell() const { return IsVoidCell(SgData->Row(), SgData->Col()); }

bool TFrmData::IsVoidCell(int row, int col) const {
    // True only while open, for print records, on a data row 1..LastRow, in a column whose header
    // is the void header.
    return !closing_ && Tag() == dkPrintRecords && row >= 1 && row <= SgData->Table().LastRow() &&
           SgData->Table().Cell(0, col) == kVoidHeader;
}

void TFrmData::ShowVoidChooser(int row, int col, bool open) {
    // The chooser is placed again when hidden or left on another record; otherwise it only takes
    // the focus back.
    if (!CmbZFSelect->isVisible() || zfRow_ != row) SgDataSelectCell(row, col);
    else CmbZFSelect->setFocus();
    // Opened only if placing it succeeded; SgDataSelectCell declines for rows and kinds it does
    // not serve.
    if (open && CmbZFSelect->isVisible()) CmbZFSelect->showPopup();
}

bool TFrmData::InVoidChooser(const QWidget* w) const {
    // The list is a window of its own whose parent is the chooser.
    for (; w; w = w->parentWidget())
        if (w == CmbZFSelect) return true;
    return false;
}

void TFrmData::SgDataKeyDown() {
    // The grid takes the focus and ends the edit first, so the typed text is in the table before
    // the cursor moves.
    SgData->setFocus();
    SgData->EndEdit();
    const qm::DataTable& t = SgData->Table();
    const int row = SgData->Row(), col = SgData->Col();
    const int last = t.ColCount() - 1;
    if (col < last) {
        int next = col + 1;
        while (next < last && !t.ColVisible(next)) ++next;
        SgData->SetCurrent(row, next);
    } else if (row < t.LastRow()) {
        // Past the last column, the next row starts at its first visible data column.
        SgData->SetCurrent(row + 1, t.FirstVisibleFrom(1));
    } else if (Tag() != dkPrintRecords && Tag() != dkSummary) {
        // Enter on the last cell of an editable kind adds a row; print records and summaries stay
        // where they are.
        BtnNewClick();
    }
}

// ---- saving -----------------------------------------------------------------------------------------

void TFrmData::BtnSaveGridClick() {
    // Saved by its shortcut, the focus stays in an open cell editor whose text is not yet in the table.
    SgData->EndEdit();
    const DataKind kind = Tag();
    // Rows left empty (added and never filled) would be stored as blank entries.
    if (kind != dkSummary) SgData->GridModel()->RemoveBlankRows();
    const qm::DataTable& t = SgData->Table();
    // After the blank rows are gone, an empty first "序号" means nothing is left to save.
    if (t.IsEmpty()) {
        if (!qm::AskYesNo(QStringLiteral("没有数据可保存，是否删除相应文件？"))) {
            SgData->setFocus();
            return;
        }
        // Emptying the counterparts asks a second time.
        if (kind == dkKhdw && !qm::AskYesNo(QStringLiteral("你真的要删除全部往来单位吗？"))) {
            SgData->setFocus();
            return;
        }
        // The shared copy is reset, the file removed and the host told, then the window counts as
        // saved without the completion message.
        ResetSharedTable(kind);
        DeleteDataFile(qm::DataFileOf(kind, ShownFile()));
        if (Host) {
            Host->ClearFindList();
            if (qm::IsSharedTable(kind)) Host->SharedTableChanged(kind);
        }
        MarkSaved();
        SgData->setFocus();
        return;
    }

    switch (kind) {
    case dkKhdw:
    case dkUsage:
    case dkMoreInfo: {
        WaitCursor wait;
        // SaveGrid has already shown the error; returning skips MarkSaved, so the window still
        // holds unsaved changes.
        if (!SaveGrid(qm::SharedTableFile(kind))) return;
        // t refers to the grid's table, so these lines include any rows SaveGrid brought in from
        // the file.
        qm::SharedTableLines(kind) = t.SaveLines();
        if (Host) Host->SharedTableChanged(kind);
        break;
    }
    case dkPrintRecords:
    case dkBatchData:
    case dkLetterItems:
    case dkLetterMessages: {
        // Amounts are checked before anything is written; one unreadable amount stops the whole
        // save.
        if (!AmountsReadable()) return;
        WaitCursor wait;
        if (!SaveGrid(ShownFile())) return;
        // After writing, the grid's amount cells are shown in their "%n" form.
        ChangeJeCol();
        if (Host) Host->ListFileSaved(kind);
        break;
    }
    // Other kinds, summaries among them, save nothing and show no message.
    default: return;
    }
    MarkSaved();
    SgData->FitColumns();
    SgData->setFocus();
    qm::ShowInformation(QStringLiteral("保存完成！"));
}

bool TFrmData::AmountsReadable() {
    const QList<std::pair<int, QString>> bad = SgData->Table().BadAmounts();
    if (bad.isEmpty()) return true;
    const int col = SgData->Table().AmountColumn();
    QStringList named;
    // At most ten bad cells are named; with twelve, the list ends in "……共12处".
    for (qsizetype i = 0; i < bad.size() && i < 10; ++i)
        named << QStringLiteral("第%1行“金额”：%2").arg(bad[i].first).arg(bad[i].second);
    if (bad.size() > 10) named << QStringLiteral("……共%1处").arg(bad.size());
    qm::ShowError(QStringLiteral("以下金额无法识别，没有保存：\r\n%1\r\n请改正后再保存。")
                      .arg(named.join(QStringLiteral("\r\n"))));
    // The cursor goes to the first bad row's amount cell so the user can correct it.
    SgData->SetCurrent(bad.first().first, col);
    SgData->setFocus();
    return false;
}

void TFrmData::BtnDeleteAllClick() {
    if (!qm::AskYesNo(QStringLiteral("确认全部删除当前数据？\r\n\r\n一旦真的删除后，数据是无法恢复的!"))) {
        SgData->setFocus();
        return;
    }
    const DataKind kind = Tag();
    ResetSharedTable(kind);
    DeleteDataFile(qm::DataFileOf(kind, ShownFile()));
    if (Host && qm::IsSharedTable(kind)) Host->SharedTableChanged(kind);
    // The dialog ends with result 0 once the data is gone.
    done(0);
}

// ---- search, totals, switches --------------------------------------------------------------------------

void TFrmData::BtnFindClick() {
    const qm::DataTable& t = SgData->Table();
    if (t.IsEmpty()) {
        SgData->setFocus();
        return;
    }
    const int col = SgData->Col();
    QString text;
    if (!qm::InputTextDialog(qm::kMsgCaption,
                             QStringLiteral("当前数据列[") + t.Cell(0, col) + QStringLiteral("]，请输入要查找的内容"),
                             text, false)) {
        SgData->setFocus();
        return;
    }
    // Searching starts at row 1 and each next search begins just below the last hit.
    int from = 1;
    for (;;) {
        const int r = t.FindNext(col, text, from);
        if (r < 0) break;
        // Each hit moves the cursor there before asking whether to go on.
        SgData->SetCurrent(r, col);
        if (!qm::AskYesNo(QStringLiteral("已经找到,是否继续查找？"))) {
            SgData->setFocus();
            return;
        }
        from = r + 1;
    }
    // The message depends only on where the cursor ends: on the last row it announces the end,
    // anywhere else that nothing was found.
    qm::ShowInformation(SgData->Row() == t.LastRow() ? QStringLiteral("查找结束！") : QStringLiteral("没有找到！"));
    SgData->setFocus();
}

void TFrmData::BtnCheckCFClick() {
    const qm::DataTable& t = SgData->Table();
    if (t.IsEmpty()) {
        SgData->setFocus();
        return;
    }
    bool stopped = false;
    const int pairs = t.ForEachDuplicateAccount([this, &stopped](int i, int j) {
        SgData->setFocus();
        // Each pair puts the cursor on the first row's column 2 before asking.
        SgData->SetCurrent(i, 2);
        stopped = !qm::AskYesNo(QStringLiteral("序号为：") + QString::number(i) + QStringLiteral("和") +
                                QString::number(j) + QStringLiteral("的单位存在重复账号！") +
                                QStringLiteral("\r\n\r\n") + QStringLiteral("是否继续检查？"));
        // A "no" stops the walk; pairs then counts only the pairs visited so far.
        return !stopped;
    });
    // No pair says so; a full walk gives the count; a stopped walk says nothing more.
    if (pairs == 0) qm::ShowInformation(QStringLiteral("没有发现账号重复的单位。"));
    else if (!stopped) // the clerk who went through every pair learns that the check is over
        qm::ShowInformation(QStringLiteral("账号检查结束，共发现%1处重复账号。").arg(pairs));
    SgData->setFocus();
}

bool TFrmData::AskRowRange(int& start, int& end) {
    QString s = QString::number(start), e = QString::number(end);
    // Both boxes start with the given numbers; cancelling either one leaves start and end
    // unchanged.
    if (!qm::InputTextDialog(qm::kMsgCaption, QStringLiteral("请输入开始序号"), s, false)) return false;
    if (!qm::InputTextDialog(qm::kMsgCaption, QStringLiteral("请输入结束序号"), e, false)) return false;
    // Both must be integers within 1..LastRow, with start no larger than end.
    if (!CheckStartEnd(s, e, SgData->Table().LastRow(), 1)) {
        qm::ShowWarning(kRangeError);
        return false;
    }
    start = s.trimmed().toInt();
    end = e.trimmed().toInt();
    return true;
}

// Voided rows count toward the total only in batch data.
QString TFrmData::SumJe(int start, int end) const { return SgData->Table().SumJe(start, end, Tag() == dkBatchData); }

void TFrmData::BtnSumClick() {
    if (SgData->Table().IsEmpty()) {
        SgData->setFocus();
        return;
    }
    // The range offered runs from the cursor's row to the last row.
    int start = SgData->Row(), end = SgData->Table().LastRow();
    if (AskRowRange(start, end)) {
        QString total = QStringLiteral("序号：") + QString::number(start) + QStringLiteral("至") +
                        QString::number(end) + QStringLiteral("\r\n") + QStringLiteral("金额合计：") +
                        SumJe(start, end);
        // A text that is no amount is told, never added as 0.
        QStringList bad;
        for (const auto& [row, why] : SgData->Table().BadAmounts())
            if (row >= start && row <= end) bad << QStringLiteral("第%1行：%2").arg(row).arg(why);
        if (bad.isEmpty()) qm::ShowInformation(total);
        else
            qm::ShowWarning(total + QStringLiteral("\r\n\r\n以下金额无法识别，没有计入合计：\r\n") +
                            bad.mid(0, 10).join(QStringLiteral("\r\n")) +
                            (bad.size() > 10 ? QStringLiteral("\r\n……共%1处").arg(bad.size()) : QString()));
    }
    SgData->setFocus();
}

void TFrmData::ReadColSet(const QString& section) {
    const QString v = qm::ReadColSet(section);
    // No stored switches leave the current widths as they are.
    if (v.isEmpty()) return;
    SgData->GridModel()->ApplyColSwitches(v);
    SgData->ApplyWidths();
}

void TFrmData::WriteColSet(const QString& section) {
    QString value;
    for (int i = 0; i < CheckListBoxCols->count(); ++i)
        value += CheckListBoxCols->item(i)->checkState() == Qt::Checked ? QLatin1Char('0') : QLatin1Char('1');
    QString error;
    if (!qm::WriteColSet(section, value, &error)) qm::ShowError(error);
}

void TFrmData::SetCheckListBox() {
    // Blocked so refilling the list does not run CheckListBoxColsClickCheck for every item.
    const QSignalBlocker block(CheckListBoxCols);
    const qm::DataTable& t = SgData->Table();
    CheckListBoxCols->clear();
    for (int c = 0; c < t.ColCount(); ++c) {
        auto* it = new QListWidgetItem(t.Cell(0, c), CheckListBoxCols);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        // A column is checked exactly when its width is above 0.
        it->setCheckState(t.ColVisible(c) ? Qt::Checked : Qt::Unchecked);
    }
}

void TFrmData::CheckListBoxColsClickCheck(int item) {
    if (item < 0 || item >= CheckListBoxCols->count()) return;
    qm::DataGridModel* m = SgData->GridModel();
    const bool checked = CheckListBoxCols->item(item)->checkState() == Qt::Checked;
    if (item == 0) {
        // Column 0 cannot be hidden: unchecking it checks it again, blocked so the change does not
        // call this handler again.
        if (!checked) {
            const QSignalBlocker block(CheckListBoxCols);
            CheckListBoxCols->item(0)->setCheckState(Qt::Checked);
        }
    } else if (checked) {
        // A shown column gets the default width and is then fitted to its text.
        m->SetColWidth(item, qm::DataTable::kDefaultColWidth);
        SgData->FitColumn(item);
    } else {
        m->SetColWidth(item, 0);
    }
    SgData->ApplyWidths();
    // Print records keep their switches under the selected record list's name, summaries under
    // "main"; other kinds keep none.
    if (Tag() == dkPrintRecords) {
        if (QListWidgetItem* cur = LBNoteList->currentItem()) WriteColSet(cur->text());
    } else if (Tag() == dkSummary) {
        WriteColSet(QStringLiteral("main"));
    }
    SgData->setFocus();
}

void TFrmData::SgDataSelectCell(int row, int col) {
    // Only print records, and only data rows, have a chooser.
    if (closing_ || Tag() != dkPrintRecords || row < 1) return;
    const qm::DataTable& t = SgData->Table();
    if (t.Cell(0, col) != kVoidHeader) {
        // Any other column hides a chooser left open.
        CmbZFSelectExit();
        return;
    }
    // Row 1 of the table is row 0 of the grid's model, whose rows leave out the header row.
    const QRect r = SgData->visualRect(SgData->GridModel()->index(row - 1, col));
    // Laid over the cell, 2 pixels in, at the combo's own height.
    CmbZFSelect->setGeometry(r.left() + 2, r.top() + 2, r.width(), CmbZFSelect->sizeHint().height());
    zfRow_ = row; // the chooser belongs to this record, wherever the grid's cursor goes
    // findText gives 0 for "作废" and -1 for an empty cell, which leaves no item chosen and shows
    // the placeholder.
    CmbZFSelect->setCurrentIndex(CmbZFSelect->findText(t.Cell(row, col)));
    CmbZFSelect->show();
    CmbZFSelect->setFocus();
}

// The record a row holds, as a clerk tells it apart: its number, amount and party.
QString TFrmData::RecordDescription(int row) const {
    const qm::DataTable& t = SgData->Table();
    QStringList parts;
    for (const char* name : {"票据号码", "信函号码", "金额", "收款人名称", "收件人", "收件单位"}) {
        const int c = t.ColumnOf(QString::fromUtf8(name));
        // c > 0 skips absent headers (-1) and the number column; blank cells are left out.
        if (c > 0 && !t.Cell(row, c).trimmed().isEmpty())
            parts << QString::fromUtf8(name) + QStringLiteral("：") + t.Cell(row, c).trimmed();
    }
    return parts.join(QStringLiteral("，"));
}

void TFrmData::CmbZFSelectChange() {
    // The chooser's own record is used, even when the grid's cursor has since moved.
    const int row = zfRow_ > 0 ? zfRow_ : SgData->Row();
    const int col = SgData->Table().ColumnOf(kVoidHeader);
    if (col <= 0 || row < 1 || row > SgData->Table().LastRow()) return;
    if (CmbZFSelect->currentIndex() == 0) {
        // Only a record that is not yet void is confirmed; one already void is written again
        // without asking.
        if (SgData->Cell(row, col).isEmpty()) {
            const QString what = RecordDescription(row);
            const QString question = QStringLiteral("确定要作废第%1行的记录吗？").arg(row) +
                                     (what.isEmpty() ? QString() : QStringLiteral("\r\n") + what);
            if (!qm::AskYesNo(question)) {
                // A refused void leaves the cell unchanged and the chooser with no item chosen.
                CmbZFSelect->setCurrentIndex(-1);
                CmbZFSelectExit();
                SgData->setFocus();
                return;
            }
        }
        SgData->SetCell(row, col, QStringLiteral("作废"));
    } else if (CmbZFSelect->currentIndex() == 1) {
        // Cancelling the void empties the cell, so the record is no longer void.
        SgData->SetCell(row, col, QString());
        SgData->setFocus();
    }
    // Every outcome hides the chooser.
    CmbZFSelectExit();
}

void TFrmData::CmbZFSelectExit() {
    // Keys the chooser had go back to the grid before it hides: hiding the control that has the
    // keys would pass them on as Tab does, and the grid would move on a column.
    if (InVoidChooser(QApplication::focusWidget())) {
        CmbZFSelect->hidePopup();
        SgData->setFocus();
    }
    CmbZFSelect->hide();
}
