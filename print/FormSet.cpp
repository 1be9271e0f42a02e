/*
 * Builds the print-settings dialog: a template list on the left, a grid of the current template's
 * field rows in the middle with a spin box and a combo box floated over cells as editors, and
 * printer, paper, offset, currency and background-picture controls on the right. TFormSet owns a
 * TemplateModel (model_) that TemplateGridModel reads and writes by reference, and a list_ object
 * that keeps the category, the template names and the selection. Choosing a template runs
 * LoadTemplate and then LoadTemplateOptions, which refill the grid inside a model reset and copy
 * model_.Print into the right-hand controls with their signals blocked. User edits flow back
 * through signal handlers, straight into model_.Print or through SetCell into model_.Rows, and
 * saving writes ModelAsSaved() and reports it to guard_. The dialog's methods number grid rows
 * from 1 while the Qt model numbers them from 0, so every call across that boundary shifts by one.
 */
#include "print/FormSet.h"

#include "platform/Folders.h"
#include "platform/Messages.h"
#include "platform/Printers.h"
#include "platform/TextFile.h"
#include "print/PrintEngine.h"
#include "print/PrinterSetup.h"
#include "print/ShareU.h"
#include "print/TemplateEditorHost.h"
#include "print/TemplateFieldTable.h"
#include "print/TemplateFiles.h"
#include "print/TemplateOptions.h"
#include "print/TemplateSettings.h"

#include <QAbstractTableModel>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <climits>

namespace qm {

// The grid's view of the current template: one row per field row, the stored heading as column
// headings. Cells are read-only to the view; the in-place editors write through SetCell.
class TemplateGridModel : public QAbstractTableModel {
public:
    // Keeps a reference, so the grid always shows model_'s live rows and SetCell writes straight
    // into them.
    explicit TemplateGridModel(TemplateModel& m, QObject* parent) : QAbstractTableModel(parent), m_(m) {}
    // A flat table: only the invisible root has children, so any valid parent index reports zero
    // rows and columns.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_.RowCount(); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kFieldColumnCount; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= m_.RowCount()) return {};
        // Display text is the row's field at the column index; rows here are 0-based, unlike the
        // 1-based rows that SetCell and HighlightRow take.
        if (role == Qt::DisplayRole) return m_.Rows[static_cast<size_t>(index.row())][index.column()];
        // HighlightRow is 1-based and 0 means none; for example, HighlightRow 3 colours view row
        // 2.
        if (HighlightRow > 0 && index.row() + 1 == HighlightRow) {
            if (role == Qt::BackgroundRole) return QColor(0xA6, 0xCA, 0xF0); // $F0CAA6, light blue
            if (role == Qt::ForegroundRole) return QColor(Qt::black);
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (role != Qt::DisplayRole) return {};
        // The vertical header shows empty text, so only the index column numbers the rows.
        if (o == Qt::Horizontal) return TemplateModel::HeadingRow()[section];
        return QString();
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        // There is no ItemIsEditable flag, so the view never opens its own editor; edits go
        // through SeSet, CmbSelect and SetCell.
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }
    // Runs a change that may replace every row (a template load) inside a model reset, so views
    // see the old rows until the reset begins and the new ones after it ends.
    template <class Change>
    decltype(auto) Reload(Change&& change) {
        // Ending the reset in a destructor keeps begin and end paired even if change throws.
        struct EndReset {
            TemplateGridModel* m;
            ~EndReset() { m->endResetModel(); }
        };
        beginResetModel();
        const EndReset end{this};
        // decltype(auto) hands back whatever change returns: a bool from the template load, the
        // options from LoadTemplateOptions. The reset ends after that value is made.
        return change();
    }
    void SetCell(int row, int col, const QString& text) {
        // row is 1-based and rows outside 1..RowCount are ignored; col is not checked.
        if (row < 1 || row > m_.RowCount()) return;
        m_.Rows[static_cast<size_t>(row - 1)][col] = text;
        emit dataChanged(index(row - 1, col), index(row - 1, col));
    }
    // first and last are 1-based and inclusive, and the full width of each row is reported.
    void RowsChanged(int first, int last) {
        emit dataChanged(index(first - 1, 0), index(last - 1, kFieldColumnCount - 1));
    }
    void SetHighlightRow(int row) {
        // The previous highlighted row is not remembered, so every row is reported changed to
        // clear its colour.
        HighlightRow = row;
        if (m_.RowCount() > 0) RowsChanged(1, m_.RowCount());
    }
    int HighlightRow = 0;

private:
    TemplateModel& m_;
};

} // namespace qm

using namespace qm;

namespace {

// Enter navigation returns to this column when it wraps to a new row.
constexpr int kFirstEditableCol = fcPrint;

int TextWidth(const QFontMetrics& fm, const QString& s) { return fm.horizontalAdvance(s); }

} // namespace

// Width is the wider of the heading and the widest non-empty cell, plus 4 px: a 40 px heading and
// a 62 px widest cell give 66. A column with no text at all gets the header's default section
// size.
void SetOptimalGridColWidth(QTableView* grid, int column) {
    if (!grid || !grid->model()) return;
    const QFontMetrics fm(grid->font());
    int widest = 0;
    bool any = false;
    const QString head = grid->model()->headerData(column, Qt::Horizontal).toString();
    if (!head.isEmpty()) {
        any = true;
        widest = TextWidth(fm, head);
    }
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        const QString s = grid->model()->index(r, column).data().toString();
        if (s.isEmpty()) continue;
        any = true;
        widest = std::max(widest, TextWidth(fm, s));
    }
    grid->setColumnWidth(column, any ? widest + 4 : grid->horizontalHeader()->defaultSectionSize());
}

void SetOptimalGridCellWidth(QTableView* grid, const QSet<int>& excluded) {
    if (!grid || !grid->model()) return;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (!excluded.contains(c) && grid->columnWidth(c) > 0) SetOptimalGridColWidth(grid, c);
}

// list_ gets the model, the host and a callback before any control exists; LoadSelected lets list_
// ask the dialog to load the template it now has selected.
TFormSet::TFormSet(qm::TemplateEditorHost* host, QWidget* parent) : QDialog(parent), host_(host) {
    list_.Model = &model_;
    list_.Host = host_;
    list_.LoadSelected = [this] { LbmodelClick(); };
    BuildControls();
    // Registers model_ as the current print template; the destructor undoes this.
    SetPrintTemplate(&model_);
    // FormCreate
    FillPrinterList();
    // Opens the first bill category (index 0) and selects a template whose name equals that
    // category's name, if there is one.
    ShowPageTemplates(BillCategories[0], 0);
}

TFormSet::~TFormSet() {
    // Clears the shared print template only if it still points at this dialog's model, so a
    // template registered elsewhere stays.
    if (PrintTemplate() == &model_) SetPrintTemplate(nullptr);
}

namespace {
// A row of radio buttons in Box, numbered from 0 in their group (owned by Owner).
QButtonGroup* RadioButtons(QObject* owner, QGroupBox* box, const QStringList& items) {
    // The group is parented to owner so it lives as long as the dialog. Button ids equal positions
    // in items, and PaperSize and FeedDirection are stored as these ids.
    auto* group = new QButtonGroup(owner);
    auto* l = new QHBoxLayout(box);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], box);
        group->addButton(b, i);
        l->addWidget(b);
    }
    return group;
}
} // namespace

void TFormSet::BuildControls() {
    setWindowTitle(QStringLiteral("打印设置"));
    auto* root = new QHBoxLayout(this);
    root->addLayout(BuildTemplateList());
    root->addLayout(BuildFieldGrid(), 1);
    root->addLayout(BuildPrintSettings());
    // Enter belongs to the grid and the fields (see eventFilter), never to a default button.
    for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
    ConnectControls();
}

// Left: category and templates.
QLayout* TFormSet::BuildTemplateList() {
    auto* left = new QVBoxLayout;
    CmbModelType = new QComboBox(this);
    CmbModelType->addItems(BillCategories);
    Lbmodel = new QListWidget(this);
    // Internal moves let the user reorder templates; the rowsMoved handler in ConnectControls
    // saves the new order.
    Lbmodel->setDragDropMode(QAbstractItemView::InternalMove);
    Lbmodel->setDefaultDropAction(Qt::MoveAction);
    BtnAddModel = new QPushButton(QStringLiteral("增加模版"), this);
    BtnMReName = new QPushButton(QStringLiteral("更改名称"), this);
    BtnOutOrIn = new QPushButton(QStringLiteral("更多功能"), this);
    PopupMOutOrIn = new QMenu(this);
    // N6, N1, N2 and N3 are wired in ConnectControls to the copy, import, export and delete
    // handlers.
    N6 = PopupMOutOrIn->addAction(QStringLiteral("复制当前模版"));
    PopupMOutOrIn->addSeparator();
    N1 = PopupMOutOrIn->addAction(QStringLiteral("导入票据模版"));
    N2 = PopupMOutOrIn->addAction(QStringLiteral("导出当前模版"));
    PopupMOutOrIn->addSeparator();
    N3 = PopupMOutOrIn->addAction(QStringLiteral("删除当前模版"));
    left->addWidget(CmbModelType);
    left->addWidget(Lbmodel, 1);
    left->addWidget(BtnAddModel);
    left->addWidget(BtnMReName);
    left->addWidget(BtnOutOrIn);
    return left;
}

// Middle: the field grid with its in-place editors.
QLayout* TFormSet::BuildFieldGrid() {
    auto* mid = new QVBoxLayout;
    SGset = new QTableView(this);
    grid_ = new TemplateGridModel(model_, this);
    SGset->setModel(grid_);
    // With no edit triggers, SeSet and CmbSelect, children of the viewport, act as editors;
    // visualRect is in viewport coordinates, so PlaceEditor can use it unchanged.
    SGset->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SGset->setSelectionMode(QAbstractItemView::SingleSelection);
    SGset->setSelectionBehavior(QAbstractItemView::SelectItems);
    SGset->verticalHeader()->setDefaultSectionSize(20);
    // Row drags are turned into model row moves by the sectionMoved handler, which puts the header
    // back afterwards.
    SGset->verticalHeader()->setSectionsMovable(true);
    SGset->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    SeSet = new QSpinBox(SGset->viewport());
    // The full int range keeps typed values from being clamped; SGsetSelectCell sets the step per
    // column.
    SeSet->setRange(INT_MIN, INT_MAX);
    SeSet->setSingleStep(10);
    SeSet->hide();
    CmbSelect = new QComboBox(SGset->viewport());
    CmbSelect->hide();
    Label4 = new QLabel(QStringLiteral("各种长度单位：0.1毫米。100=1厘米;10=1毫米"), this);
    mid->addWidget(SGset, 1);
    mid->addWidget(Label4);
    return mid;
}

// Right: print settings, one area after another down a grid.
QLayout* TFormSet::BuildPrintSettings() {
    auto* right = new QGridLayout;
    int row = 0;
    AddOffsetRows(right, row);
    AddPaperRows(right, row);
    AddCurrencyAndPictureRows(right, row);
    right->setRowStretch(row, 1);
    return right;
}

// The whole template's offsets and the buttons that move it.
void TFormSet::AddOffsetRows(QGridLayout* right, int& row) {
    SeX = new QSpinBox(this);
    SeY = new QSpinBox(this);
    for (QSpinBox* s : {SeX, SeY}) {
        s->setRange(INT_MIN, INT_MAX);
        s->setSingleStep(10);
    }
    right->addWidget(new QLabel(QStringLiteral("左右整体偏移"), this), row, 0);
    right->addWidget(SeX, row++, 1);
    right->addWidget(new QLabel(QStringLiteral("上下整体偏移"), this), row, 0);
    right->addWidget(SeY, row++, 1);
    CmbMoveStep = new QComboBox(this);
    // The step choices match steps[] in BtnMoveYUpClick in 0.1 mm units: 1 cm = 100, 1 mm = 10,
    // 0.1 mm = 1. Index 1 (1 mm) is the default.
    CmbMoveStep->addItems({QStringLiteral("1厘米"), QStringLiteral("1毫米"), QStringLiteral("0.1毫米")});
    CmbMoveStep->setCurrentIndex(1);
    right->addWidget(CmbMoveStep, row++, 0, 1, 2);
    BtnMoveYUp = new QPushButton(QStringLiteral("↑"), this);
    BtnMoveYDown = new QPushButton(QStringLiteral("↓"), this);
    BtnMoveXLeft = new QPushButton(QStringLiteral("←"), this);
    BtnMoveXRight = new QPushButton(QStringLiteral("→"), this);
    BtnMoveYUp->setObjectName(QStringLiteral("BtnMoveYUp"));
    BtnMoveYDown->setObjectName(QStringLiteral("BtnMoveYDown"));
    BtnMoveXLeft->setObjectName(QStringLiteral("BtnMoveXLeft"));
    BtnMoveXRight->setObjectName(QStringLiteral("BtnMoveXRight"));
    // The tag is the sign of the move. BtnMoveYUpClick picks SeY when the object name contains
    // 'Y', so only the vertical buttons may carry that letter.
    BtnMoveYUp->setProperty("tag", -1);
    BtnMoveYDown->setProperty("tag", 1);
    BtnMoveXLeft->setProperty("tag", -1);
    BtnMoveXRight->setProperty("tag", 1);
    auto* moves = new QHBoxLayout;
    for (QPushButton* b : {BtnMoveYUp, BtnMoveYDown, BtnMoveXLeft, BtnMoveXRight}) {
        moves->addWidget(b);
        // b is captured so the one shared handler knows which button fired.
        connect(b, &QPushButton::clicked, this, [this, b] { BtnMoveYUpClick(b); });
    }
    right->addLayout(moves, row++, 0, 1, 2);
}

// Printer, paper and feed direction.
void TFormSet::AddPaperRows(QGridLayout* right, int& row) {
    // DropDownCombo runs its OnDropDown callback, set in ConnectControls, which refills the list
    // when the popup opens.
    CmbSelectPrn = new DropDownCombo(this);
    right->addWidget(new QLabel(QStringLiteral("打印机"), this), row, 0);
    right->addWidget(CmbSelectPrn, row++, 1);
    RgPaperSize = new QGroupBox(QStringLiteral("纸张尺寸"), this);
    RgPaperSizeButtons =
        RadioButtons(this, RgPaperSize,
                     {QStringLiteral("A4"), QStringLiteral("A3"), QStringLiteral("默认"), QStringLiteral("其他")});
    right->addWidget(RgPaperSize, row++, 0, 1, 2);
    CmbPaperList = new DropDownCombo(this);
    right->addWidget(CmbPaperList, row++, 0, 1, 2);
    RgPagerFX = new QGroupBox(QStringLiteral("进纸方向"), this);
    RgPagerFXButtons = RadioButtons(this, RgPagerFX, {QStringLiteral("横向进纸"), QStringLiteral("纵向进纸")});
    right->addWidget(RgPagerFX, row++, 0, 1, 2);
}

void TFormSet::AddCurrencyAndPictureRows(QGridLayout* right, int& row) {
    CmbHbfh = new QComboBox(this);
    CmbHbfh->setEditable(true);
    // Editable so an unlisted sign can be typed; each change of text is written into
    // model_.Print.CurrencySign.
    CmbHbfh->addItems({QStringLiteral("￥"), QStringLiteral("USD"), QStringLiteral("EUR"), QStringLiteral("HK$"),
                       QStringLiteral("JPY"), QStringLiteral("$"), QStringLiteral("€"), QStringLiteral("￡"),
                       QStringLiteral("＄")});
    CmbHBMC = new QComboBox(this);
    CmbHBMC->setEditable(true);
    // The empty first item allows a template with no currency name.
    CmbHBMC->addItems({QString(), QStringLiteral("人民币"), QStringLiteral("美元"), QStringLiteral("美元美分"),
                       QStringLiteral("欧元"), QStringLiteral("港币"), QStringLiteral("日元")});
    right->addWidget(new QLabel(QStringLiteral("货币符号"), this), row, 0);
    right->addWidget(CmbHbfh, row++, 1);
    right->addWidget(new QLabel(QStringLiteral("货币名称"), this), row, 0);
    right->addWidget(CmbHBMC, row++, 1);
    EdtBackPic = new QLineEdit(this);
    // Read-only: the text is set only by SetBackPicture and ShowPrintSettings.
    EdtBackPic->setReadOnly(true);
    BtnBackPic = new QPushButton(QStringLiteral("..."), this);
    right->addWidget(EdtBackPic, row, 0);
    right->addWidget(BtnBackPic, row++, 1);
    ChbBackPic = new QCheckBox(QStringLiteral("预览时显示背景图片"), this);
    right->addWidget(ChbBackPic, row++, 0, 1, 2);
    BtnSaveModel = new QPushButton(QStringLiteral("保存设置"), this);
    BtnPreview = new QPushButton(QStringLiteral("打印预览"), this);
    right->addWidget(BtnSaveModel, row, 0);
    right->addWidget(BtnPreview, row++, 1);
}

void TFormSet::ConnectControls() {
    // Handlers run on the user's actions only; loading values blocks these signals.
    connect(CmbModelType, qOverload<int>(&QComboBox::activated), this, [this] { CmbModelTypeChange(); });
    // currentRowChanged also fires on programmatic changes, which is why ShowList blocks Lbmodel's
    // signals while it refills.
    connect(Lbmodel, &QListWidget::currentRowChanged, this, [this](int r) {
        list_.Selected = r;
        LbmodelClick();
    });
    connect(Lbmodel->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int, const QModelIndex&, int dest) {
                // The widget has already moved the item: save the order now, redraw once the drop is over.
                list_.MoveItem(start, dest > start ? dest - 1 : dest);
                QTimer::singleShot(0, this, [this] { ShowList(); });
            });
    connect(BtnAddModel, &QPushButton::clicked, this, [this] { BtnAddModelClick(); });
    connect(BtnMReName, &QPushButton::clicked, this, [this] { BtnMReNameClick(); });
    connect(BtnOutOrIn, &QPushButton::clicked, this, [this] { BtnOutOrInClick(); });
    connect(N6, &QAction::triggered, this, [this] { N6Click(); });
    connect(N1, &QAction::triggered, this, [this] { N1Click(); });
    connect(N2, &QAction::triggered, this, [this] { N2Click(); });
    connect(N3, &QAction::triggered, this, [this] { N3Click(); });
    connect(BtnSaveModel, &QPushButton::clicked, this, [this] { BtnSaveModelClick(); });
    connect(BtnPreview, &QPushButton::clicked, this, [this] { BtnPreviewClick(); });
    connect(BtnBackPic, &QPushButton::clicked, this, [this] { BtnBackPicClick(); });
    CmbSelectPrn->OnDropDown = [this] { CmbSelectPrnDropDown(); };
    connect(CmbSelectPrn, qOverload<int>(&QComboBox::activated), this, [this] { CmbSelectPrnChange(); });
    CmbPaperList->OnDropDown = [this] { CmbPaperListDropDown(); };
    connect(CmbPaperList, qOverload<int>(&QComboBox::activated), this,
            [this] { model_.Print.OtherPaper = CmbPaperList->currentText(); });
    connect(RgPaperSizeButtons, &QButtonGroup::idClicked, this, [this] { RgPaperSizeClick(); });
    // id is the radio position, 0 for the first feed direction and 1 for the second.
    connect(RgPagerFXButtons, &QButtonGroup::idClicked, this, [this](int id) { model_.Print.FeedDirection = id; });
    connect(SeX, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) { model_.Print.OffsetX = v; });
    connect(SeY, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) { model_.Print.OffsetY = v; });
    connect(CmbHbfh, &QComboBox::currentTextChanged, this, [this](const QString& t) { model_.Print.CurrencySign = t; });
    connect(CmbHBMC, &QComboBox::currentTextChanged, this, [this](const QString& t) { model_.Print.CurrencyName = t; });
    connect(ChbBackPic, &QCheckBox::clicked, this, [this](bool on) { model_.Print.ShowBackPicture = on; });
    connect(SGset->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& cur) {
        // Converts the model row to the dialog's 1-based row.
        if (cur.isValid()) SGsetSelectCell(cur.row() + 1, cur.column());
    });
    connect(SGset, &QTableView::clicked, this, [this] { SGsetClick(); });
    connect(SeSet, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) { SeSetChange(v); });
    connect(CmbSelect, qOverload<int>(&QComboBox::activated), this, [this](int i) { CmbSelectChange(i); });
    connect(SGset->verticalHeader(), &QHeaderView::sectionMoved, this, [this](int, int oldVisual, int newVisual) {
        // This flag stops the moveSection call below from running the handler again.
        if (restoringHeader_) return;
        // The model moves the row; the header goes back to its plain order.
        restoringHeader_ = true;
        // Putting the section back keeps the header's visual order equal to the model order, so
        // view rows and model rows stay aligned.
        SGset->verticalHeader()->moveSection(newVisual, oldVisual);
        restoringHeader_ = false;
        // The visual positions become 1-based rows for the model move.
        SGsetRowMoved(oldVisual + 1, newVisual + 1);
    });
    // Key and focus events of these controls (and of the line edits inside them) pass eventFilter.
    for (QWidget* w : {static_cast<QWidget*>(SGset), static_cast<QWidget*>(SeSet), static_cast<QWidget*>(CmbSelect),
                       static_cast<QWidget*>(CmbSelectPrn), static_cast<QWidget*>(CmbHbfh),
                       static_cast<QWidget*>(CmbHBMC), static_cast<QWidget*>(SeX), static_cast<QWidget*>(SeY)}) {
        // The inner line edits get the filter too; eventFilter's within() walks their parents to
        // tell which control they belong to.
        w->installEventFilter(this);
        for (QLineEdit* e : w->findChildren<QLineEdit*>()) e->installEventFilter(this);
    }
}

// ---- lists and loading ----

void TFormSet::ShowList() {
    // Blocks currentRowChanged so refilling the list does not trigger LbmodelClick and a reload.
    const QSignalBlocker block(Lbmodel);
    Lbmodel->clear();
    Lbmodel->addItems(list_.Items);
    // A Selected of -1 leaves no row current.
    Lbmodel->setCurrentRow(list_.Selected);
    const QSignalBlocker block2(CmbModelType);
    CmbModelType->setCurrentIndex(list_.Category);
}

void TFormSet::ShowPageTemplates(const QString& name, int category) {
    // An out-of-range category keeps list_.Category, and the host's lists are loaded only for a
    // valid category.
    const bool pageCategory = category >= 0 && category < BillCategories.size();
    list_.ListCategory(pageCategory ? category : list_.Category);
    if (host_ && pageCategory) host_->LoadCategoryLists(static_cast<BillCategory>(category));
    list_.SelectName(name);
    ShowList();
    LbmodelClick();
}

void TFormSet::LoadEndorsementTemplate(const QString& name, int kind) {
    // Kind 0 lists category 1 and any other kind lists category 2. Only the template is loaded
    // here, without LoadTemplateOptions.
    list_.ListCategory(kind == 0 ? 1 : 2);
    list_.SelectName(name);
    ShowList();
    LoadTemplate(name);
}

void TFormSet::SetSelectionEnabled(bool enabled) {
    for (QWidget* w : {static_cast<QWidget*>(SeX), static_cast<QWidget*>(SeY), static_cast<QWidget*>(CmbModelType),
                       static_cast<QWidget*>(Lbmodel)})
        w->setEnabled(enabled);
}

void TFormSet::LoadTemplate(const QString& name) {
    // The category is copied from the list before the load.
    model_.Category = list_.Category;
    QString err;
    // The reset wraps the load so the view never reads rows while they are being replaced. The
    // grid and settings are refreshed whether or not the load succeeded, and the error is shown
    // last.
    const bool ok = grid_->Reload([&] { return qm::LoadTemplate(model_, name, &err); });
    // Only the index and name columns are sized to their content; the other columns keep their
    // widths.
    SGset->resizeColumnToContents(fcIndex);
    SetOptimalGridColWidth(SGset, fcIndex);
    SetOptimalGridColWidth(SGset, fcName);
    // Making row 1's first editable cell current fires currentChanged, which places the matching
    // editor.
    if (model_.RowCount() > 0) SetCurrentCell(1, kFirstEditableCol);
    ShowPrintSettings();
    // guard_ gets the saved form of what the dialog now holds, even when the load failed.
    guard_.Loaded(ModelAsSaved());
    if (!ok) ShowError(QStringLiteral("读取票据模版失败！\n") + err);
}

bool TFormSet::SaveTemplate(const QString& name, bool skipSettings) {
    // The copy from ModelAsSaved is written, not model_ itself.
    TemplateModel toSave = ModelAsSaved();
    QString err;
    if (!qm::SaveTemplate(toSave, name, skipSettings, &err)) {
        ShowError(QStringLiteral("票据模版保存失败！\n") + err);
        return false;
    }
    // The name is set on the copy only after a successful write, then handed to guard_.
    toSave.Name = name;
    guard_.Saved(toSave, skipSettings);
    return true;
}

void TFormSet::LoadTemplateOptions() {
    // Loading the options may append the rows a template lacks.
    const auto options = grid_->Reload([&] { return qm::LoadTemplateOptions(model_); });
    if (host_) host_->ApplyTemplateOptions(options);
}

void TFormSet::FillPrinterList() {
    const QSignalBlocker block(CmbSelectPrn);
    // The shown printer is kept if it is still listed; otherwise the first name becomes current,
    // or none if the list is empty.
    const QString shown = CmbSelectPrn->currentText();
    CmbSelectPrn->clear();
    CmbSelectPrn->addItems(PrinterList::Instance().Names());
    const int i = CmbSelectPrn->findText(shown);
    if (i >= 0) CmbSelectPrn->setCurrentIndex(i);
}

void TFormSet::ShowPrintSettings() {
    TemplatePrintSettings& s = model_.Print;
    // Every control is blocked so that setting values does not write back through the handlers;
    // SeX's valueChanged would otherwise set OffsetX again.
    const QSignalBlocker b1(SeX), b2(SeY), b3(CmbSelectPrn), b4(CmbHbfh), b5(CmbHBMC), b6(CmbPaperList), b7(ChbBackPic);
    SeX->setValue(s.OffsetX);
    SeY->setValue(s.OffsetY);
    PrinterList& printers = PrinterList::Instance();
    // Printer choice: the stored name if listed, else the default printer, else the first entry.
    // With an empty list p stays -1, the combo shows nothing and PrinterName becomes empty.
    int p = CmbSelectPrn->findText(s.PrinterName);
    if (p >= 0) {
        printers.SetPrinterIndex(printers.IndexOf(s.PrinterName));
    } else {
        p = CmbSelectPrn->findText(printers.Name(printers.DefaultIndex()));
        if (p < 0 && CmbSelectPrn->count() > 0) p = 0;
        if (p >= 0) printers.SetPrinterIndex(printers.IndexOf(CmbSelectPrn->itemText(p)));
    }
    CmbSelectPrn->setCurrentIndex(p);
    // Writes the resolved printer back, so a later save names the printer actually shown.
    s.PrinterName = CmbSelectPrn->currentText();
    CmbHbfh->setCurrentText(s.CurrencySign);
    CmbHBMC->setCurrentText(s.CurrencyName);
    // A FeedDirection with no matching button unchecks everything; an exclusive group will not
    // uncheck its checked button, so exclusivity is lifted for that step.
    if (QAbstractButton* b = RgPagerFXButtons->button(s.FeedDirection)) b->setChecked(true);
    else if (QAbstractButton* c = RgPagerFXButtons->checkedButton()) {
        RgPagerFXButtons->setExclusive(false);
        c->setChecked(false);
        RgPagerFXButtons->setExclusive(true);
    }
    if (QAbstractButton* b = RgPaperSizeButtons->button(s.PaperSize)) b->setChecked(true);
    CmbPaperList->clear();
    // Only paper size id 3, the last choice, uses the printer's paper list; when the stored paper
    // is missing, the first paper is chosen.
    if (s.PaperSize == 3) {
        CmbPaperList->setEnabled(true);
        FillPaperList();
        int i = CmbPaperList->findText(s.OtherPaper);
        if (i < 0 && CmbPaperList->count() > 0) i = 0;
        CmbPaperList->setCurrentIndex(i);
    } else {
        CmbPaperList->setEnabled(false);
    }
    ChbBackPic->setChecked(s.ShowBackPicture);
    EdtBackPic->setText(ExistingBackPicturePath(s));
}

void TFormSet::FillPaperList() {
    // With no matching printer the paper list is left as it is.
    const int printer = PrinterList::Instance().IndexOf(CmbSelectPrn->currentText());
    if (printer < 0) return;
    QJsonArray papers;
    try {
        // GetPrinterPapers can throw EPrinterPaperError; its message is shown and the list stays
        // as it was.
        papers = GetPrinterPapers(printer);
    } catch (const EPrinterPaperError& e) {
        ShowError(e.Message());
        return;
    }
    // An empty answer also leaves the earlier entries in place.
    if (papers.isEmpty()) return;
    const QSignalBlocker block(CmbPaperList);
    const QString shown = CmbPaperList->currentText();
    CmbPaperList->clear();
    for (const QJsonValue& v : papers) {
        const QJsonObject o = v.toObject();
        // Each entry is the paper number, a dash, then the name: PaperSize 256 with PaperName
        // "Roll" gives "256-Roll".
        CmbPaperList->addItem(QString::number(o.value(QStringLiteral("PaperSize")).toInt()) + QLatin1Char('-') +
                              o.value(QStringLiteral("PaperName")).toString());
    }
    // findText returns -1 when the earlier text is gone, which leaves nothing selected.
    CmbPaperList->setCurrentIndex(CmbPaperList->findText(shown));
}

// ---- handlers ----

void TFormSet::LbmodelClick() {
    // The template is loaded first because loading its options may append rows to the freshly
    // loaded set.
    LoadTemplate(list_.SelectedName());
    LoadTemplateOptions();
}

void TFormSet::CmbModelTypeChange() {
    const int category = CmbModelType->currentIndex();
    list_.ListCategory(category);
    // The host switches page and loads lists only for a valid category index.
    if (host_ && category >= 0 && category < BillCategories.size()) {
        host_->ShowCategoryPage(static_cast<BillCategory>(category));
        host_->LoadCategoryLists(static_cast<BillCategory>(category));
    }
    ShowList();
    LbmodelClick();
}

void TFormSet::BtnSaveModelClick() {
    // Returns only when there is neither a selected name nor a selected row.
    if (list_.SelectedName().isEmpty() && list_.Selected < 0) return;
    // skipSettings false means the print settings are saved along with the fields.
    if (!SaveTemplate(list_.SelectedName(), false)) return;
    ShowInformation(QStringLiteral("票据模版保存完成！"));
    SGset->setFocus();
}

void TFormSet::BtnPreviewClick() {
    if (host_) host_->ShowPrintPreview();
}

void TFormSet::BtnMoveYUpClick(QPushButton* button) {
    static const int steps[] = {100, 10, 1};
    const int i = CmbMoveStep->currentIndex();
    // An index outside 0..2 falls back to 10 (1 mm). With 1 cm chosen, the up arrow gives step 100
    // and tag -1, so SeY drops by 100 and its valueChanged handler stores OffsetY.
    const int step = i >= 0 && i <= 2 ? steps[i] : 10;
    const int tag = button->property("tag").toInt();
    QSpinBox* target = button->objectName().contains(QLatin1Char('Y')) ? SeY : SeX;
    target->setValue(target->value() + step * tag);
}

void TFormSet::CmbSelectPrnDropDown() {
    // Printers are enumerated again before the combo is refilled, so the drop-down shows printers
    // added since the dialog opened.
    PrinterList::Instance().Refresh();
    FillPrinterList();
}

void TFormSet::CmbSelectPrnChange() {
    model_.Print.PrinterName = CmbSelectPrn->currentText();
    // The paper list is refreshed only for paper size id 3, the only size that uses it.
    if (RgPaperSizeButtons->checkedId() == 3) {
        PrinterList::Instance().SetPrinterIndex(PrinterList::Instance().IndexOf(model_.Print.PrinterName));
        FillPaperList();
    }
}

void TFormSet::RgPaperSizeClick() {
    model_.Print.PaperSize = RgPaperSizeButtons->checkedId();
    // With no printers, id 3 is still stored, but the list is cleared and disabled.
    if (model_.Print.PaperSize == 3 && CmbSelectPrn->count() > 0) {
        CmbPaperList->setEnabled(true);
        PrinterList::Instance().SetPrinterIndex(PrinterList::Instance().IndexOf(CmbSelectPrn->currentText()));
        FillPaperList();
    } else {
        CmbPaperList->clear();
        CmbPaperList->setEnabled(false);
    }
}

void TFormSet::CmbPaperListDropDown() { FillPaperList(); }

void TFormSet::BtnBackPicClick() {
    const QString chosen =
        QFileDialog::getOpenFileName(this, QString(), TemplateDir(), QStringLiteral("票据背景图片文件 (*.jpg)"));
    if (!chosen.isEmpty()) SetBackPicture(chosen);
}

bool TFormSet::SetBackPicture(const QString& chosenPath) {
    const QFileInfo fi(chosenPath);
    const QString name = fi.fileName();
    // A picture's name only: never a template's ".set"/".ini" in the template folder.
    if (!IsPictureFileName(name) || !fi.isFile()) {
        ShowWarning(QStringLiteral("输入的名称不合适"));
        return false;
    }
    const QString target = TemplateDir() + name;
    // A picture already in the template folder is used where it is. Any other picture is copied
    // there under the same name, and an existing file of that name is never overwritten.
    if (fi.absoluteFilePath() != QFileInfo(target).absoluteFilePath()) {
        if (QFileInfo::exists(target)) {
            ShowWarning(QStringLiteral("票据模版文件夹里已经有同名的图片文件，请改名后再选择。"));
            return false;
        }
        QByteArray bytes;
        QString err;
        qm::EnsurePrivateDir(TemplateDir());
        // The whole file is read and then written atomically; if either step fails, err is shown
        // and BackPictureFile stays unchanged.
        if (!ReadFileBytes(chosenPath, bytes, &err) || !WriteFileAtomic(target, bytes, &err)) {
            ShowError(QStringLiteral("背景图片复制失败！\n") + err);
            return false;
        }
    }
    // Only the file name is stored, while the edit shows the full path inside the template folder.
    model_.Print.BackPictureFile = name;
    EdtBackPic->setText(target);
    return true;
}

void TFormSet::BtnOutOrInClick() {
    // The menu opens just below the button; its actions are handled by N6Click, N1Click, N2Click
    // and N3Click.
    PopupMOutOrIn->popup(BtnOutOrIn->mapToGlobal(BtnOutOrIn->rect().bottomLeft()));
    SGset->setFocus();
}

void TFormSet::BtnAddModelClick() {
    list_.AddTemplate(false);
    // Every list change is followed by ShowList, which redraws Lbmodel and the category from
    // list_.
    ShowList();
}

void TFormSet::N6Click() {
    list_.AddTemplate(true);
    ShowList();
}

void TFormSet::N1Click() {
    const QString chosen = QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("模版文件 (*.set)"));
    if (chosen.isEmpty()) return;
    list_.ImportTemplate(chosen);
    ShowList();
}

void TFormSet::N2Click() {
    QFileDialog dlg(this, QString(), QString(), QStringLiteral("模版文件 (*.set)"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDefaultSuffix(QStringLiteral("set"));
    // The save dialog suggests the selected template's name, and setDefaultSuffix adds ".set" when
    // none is typed.
    dlg.selectFile(list_.SelectedName());
    // A cancel or an empty selection exports nothing.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
    list_.ExportTemplate(dlg.selectedFiles().first());
}

void TFormSet::N3Click() {
    list_.DeleteTemplate();
    ShowList();
    Lbmodel->setFocus();
}

void TFormSet::BtnMReNameClick() {
    list_.RenameTemplate();
    ShowList();
}

// from and to are list indices; unlike the drop handler, this redraws at once.
void TFormSet::LbmodelDragDrop(int from, int to) {
    list_.MoveItem(from, to);
    ShowList();
}

// ---- the grid and its in-place editors ----

int TFormSet::CurrentGridRow() const {
    const QModelIndex i = SGset->currentIndex();
    // The row is 1-based, and 0 means there is no current cell.
    return i.isValid() ? i.row() + 1 : 0;
}

int TFormSet::CurrentGridCol() const {
    const QModelIndex i = SGset->currentIndex();
    // The column is 0 when there is no current cell, so callers check the row before using it.
    return i.isValid() ? i.column() : 0;
}

void TFormSet::SetCurrentCell(int row, int col) { SGset->setCurrentIndex(grid_->index(row - 1, col)); }

bool TFormSet::IsNumericColumn(int col) const {
    // These columns use the SeSet spin box; CmbSelect handles some of the other columns, and the
    // rest get no editor.
    return col == fcLeft || col == fcTop || col == fcWidth || col == fcSpacing || col == fcFontSize;
}

void TFormSet::PlaceEditor(QWidget* editor, int row, int col, bool fullHeight) {
    const QRect r = SGset->visualRect(grid_->index(row - 1, col));
    // The spin box fills the cell, while the combo keeps its own height.
    editor->setGeometry(r.x(), r.y(), r.width(), fullHeight ? r.height() : editor->sizeHint().height());
}

void TFormSet::BeginCellEdit(int row, int col) {
    editRow_ = row;
    editCol_ = col;
    // The cell's text at this moment is what CancelCellEdit restores.
    editText_ = grid_->index(row - 1, col).data().toString();
}

// Escape in an in-place editor: the cell gets back what it held when the editor took it, and only
// the editor closes (the window stays open).
void TFormSet::CancelCellEdit() {
    // Restores only a cell that still exists and has changed: if the spin box turned "120" into
    // "140", Escape writes "120" back.
    if (editRow_ > 0 && editRow_ <= model_.RowCount() && editCol_ >= 0 &&
        grid_->index(editRow_ - 1, editCol_).data().toString() != editText_)
        grid_->SetCell(editRow_, editCol_, editText_);
    SeSet->hide();
    CmbSelect->hide();
    SGset->setFocus();
}

void TFormSet::SGsetSelectCell(int row, int col) {
    // For a number column the spin box is loaded and placed but not shown; SGsetClick shows it
    // when the cell is clicked.
    if (IsNumericColumn(col)) {
        CmbSelect->hide();
        {
            // The editor shows this cell's value even before it is clicked (Enter moves it here).
            const QSignalBlocker block(SeSet);
            SeSet->setValue(grid_->index(row - 1, col).data().toString().trimmed().toInt());
        }
        BeginCellEdit(row, col);
        PlaceEditor(SeSet, row, col, true);
        // Spacing and font size step by 1; the positions and width step by 10, that is 1 mm.
        SeSet->setSingleStep(col == fcSpacing || col == fcFontSize ? 1 : 10);
        return;
    }
    SeSet->hide();
    QStringList items;
    bool sorted = false;
    if (col == fcFontName) {
        // Lists the installed font families, sorted below.
        items = QFontDatabase::families();
        sorted = true;
    } else if (col == fcAutoShrink) {
        items = {QStringLiteral("是"), QStringLiteral("否")};
    } else if (col == fcPrint) {
        items = {QStringLiteral("打印"), QStringLiteral("不打印")};
    } else {
        CmbSelect->hide();
        return;
    }
    if (sorted) items.sort();
    const QSignalBlocker block(CmbSelect);
    QStringList current;
    for (int i = 0; i < CmbSelect->count(); ++i) current << CmbSelect->itemText(i);
    // The combo is refilled only when the items differ, so moving between cells of one column does
    // not rebuild the font list each time.
    if (current != items) {
        CmbSelect->clear();
        CmbSelect->addItems(items);
    }
    // Text that is not in the list gives index -1, so the combo shows nothing.
    CmbSelect->setCurrentIndex(CmbSelect->findText(grid_->index(row - 1, col).data().toString()));
    BeginCellEdit(row, col);
    PlaceEditor(CmbSelect, row, col, false);
    CmbSelect->show();
    // Focus is taken only while the window is visible, because this also runs during a load before
    // the dialog is shown.
    if (isVisible()) CmbSelect->setFocus();
}

void TFormSet::SGsetClick() {
    SelRow = CurrentGridRow();
    SelCol = CurrentGridCol();
    grid_->SetHighlightRow(SelRow);
    // Only number columns get the spin box here; combo columns were already shown by
    // SGsetSelectCell when the cell became current.
    if (SelRow > 0 && IsNumericColumn(SelCol)) {
        const QSignalBlocker block(SeSet);
        // A hand-edited cell that is no number shows 0 and stays unchanged until the value is changed.
        SeSet->setValue(grid_->index(SelRow - 1, SelCol).data().toString().trimmed().toInt());
        BeginCellEdit(SelRow, SelCol);
        PlaceEditor(SeSet, SelRow, SelCol, true);
        SeSet->show();
        SeSet->setFocus();
    }
}

void TFormSet::SeSetChange(int value) {
    // Writes to the current cell, which is the cell the spin box was placed over.
    const int col = CurrentGridCol();
    if (CurrentGridRow() > 0 && IsNumericColumn(col)) grid_->SetCell(CurrentGridRow(), col, QString::number(value));
}

void TFormSet::CmbSelectChange(int index) {
    // Index -1 (no item) is ignored.
    if (CurrentGridRow() > 0 && index >= 0)
        grid_->SetCell(CurrentGridRow(), CurrentGridCol(), CmbSelect->itemText(index));
}

void TFormSet::SeSetKeyDown() {
    const int row = CurrentGridRow(), col = CurrentGridCol();
    if (model_.RowCount() == 0) return;
    // Enter moves right through a row up to fcTop; from there it jumps to the next row's first
    // editable column and wraps after the last row. With 3 rows, Enter on row 3 at fcTop goes to
    // row 1, kFirstEditableCol.
    if (row > 0 && col < fcTop) {
        SetCurrentCell(row, col + 1);
    } else {
        const int next = row >= model_.RowCount() ? 1 : row + 1;
        SetCurrentCell(next, kFirstEditableCol);
    }
}

void TFormSet::SGsetRowMoved(int from, int to) {
    // Rows are 1-based; out-of-range or equal positions do nothing.
    if (from < 1 || to < 1 || from > model_.RowCount() || to > model_.RowCount() || from == to) return;
    auto& rows = model_.Rows;
    // The row is copied before the erase so the insert has a value to put back.
    const TTemplateFieldRow moved = rows[static_cast<size_t>(from - 1)];
    rows.erase(rows.begin() + (from - 1));
    rows.insert(rows.begin() + (to - 1), moved);
    // Only rows between from and to change position, so only those are renumbered: moving 2 to 5
    // rewrites rows 2..5 as "2".."5".
    for (int r = std::min(from, to); r <= std::max(from, to); ++r)
        rows[static_cast<size_t>(r - 1)][fcIndex] = QString::number(r);
    grid_->RowsChanged(std::min(from, to), std::max(from, to));
    // Keeps the current column unless it lies before the first editable one.
    SetCurrentCell(to, std::max(CurrentGridCol(), kFirstEditableCol));
    // Highlights the moved row and places the spin box if the column is numeric.
    SGsetClick();
}

// ---- window events ----

void TFormSet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FitToColumns();
    // Centres the dialog on its screen's available area after FitToColumns has set its size.
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    setWindowTitle(QStringLiteral("打印设置"));
    SelRow = 1;
    Lbmodel->setFocus();
    SGsetClick();
    // SGsetClick may have shown the spin box for a numeric cell; hiding it opens the dialog with
    // no editor showing.
    SeSet->hide();
}

void TFormSet::ColourChequeLabels() {
    if (!host_) return;
    // Each flag reports whether the field row with that name prints.
    auto printed = [this](const char* f) { return model_.Row(model_.FindFieldRow(QString::fromUtf8(f))).Printed(); };
    host_->ShowChequeFieldsPrinted(printed("出票人全称"), printed("付款行名称"), printed("出票人账号"));
}

void TFormSet::hideEvent(QHideEvent* event) {
    // FormClose: every way of closing (Esc, the close box, accept/reject) hides the window.
    ColourChequeLabels();
    // The preview closes together with the dialog.
    if (host_) host_->ClosePrintPreview();
    QDialog::hideEvent(event);
}

bool TFormSet::eventFilter(QObject* watched, QEvent* event) {
    // True when watched is w or sits inside it, so a combo's inner line edit counts as the combo.
    auto within = [watched](QWidget* w) {
        for (QObject* o = watched; o; o = o->parent())
            if (o == w) return true;
        return false;
    };
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Escape is consumed here, so only the cell edit is cancelled and the dialog is not
        // rejected.
        if (key == Qt::Key_Escape && (within(SeSet) || within(CmbSelect))) {
            CancelCellEdit();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // In the grid or its editors, Enter moves to the next cell instead of pressing a
            // button.
            if (within(SeSet) || within(CmbSelect) || watched == SGset) {
                SeSetKeyDown();
                return true;
            }
            if (within(CmbSelectPrn) || within(CmbHbfh) || within(CmbHBMC) || within(SeX) || within(SeY)) {
                // In these settings fields, Enter moves focus to the next control.
                focusNextChild();
                return true;
            }
        }
    } else if (event->type() == QEvent::FocusOut) {
        // SeSetExit, CmbSelectExit: leaving an in-place editor hides it (not while its list is open).
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // A focus loss for popup reasons happens when the combo's own list opens; hiding the
        // editor then would close it mid-choice.
        if (reason != Qt::PopupFocusReason) {
            if (watched == SeSet) SeSet->hide();
            else if (watched == CmbSelect) CmbSelect->hide();
        }
    }
    // Every event is passed on, including the focus-out that hid an editor.
    return QDialog::eventFilter(watched, event);
}
