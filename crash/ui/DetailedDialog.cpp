/*
 * Builds the detailed crash dialog: an icon and message row, and a tab widget with one page per
 * kind from DetailedPageKinds. Below come the restart, custom, OK and details buttons, then a row
 * with send, screenshot, copy and the support page. The call stack, module and process pages show
 * a ListRowModel through RowsModel, RowsDelegate and RowsView, where block rows collapse on a
 * click on their glyph or a double-click. SetDetailsShown switches between a compact form and a
 * resizable form whose geometry and column widths are kept in the INI file's Coordinates section.
 * Every way out passes through done, whose Finish folds the checkboxes into CrashDialogState and
 * the options once.
 */
#include "crash/core/Options.h"
#include "crash/core/RichText.h"
#include "crash/ui/CrashDialogs.h"
#include "crash/ui/CrashIcons.h"
#include "crash/ui/IniHelpers.h"
#include "crash/ui/ListRows.h"
#include "crash/ui/ReportDialogData.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeView>
#include <QVBoxLayout>

namespace qm::crash {

namespace {

// UTF-8 conversion of the dialog data for Qt.
QString DetailedDialogQ(const std::string& s) { return QString::fromStdString(s); }

// The list pages: the visible rows of a ListRowModel.
class RowsModel : public QAbstractTableModel {
public:
    // Takes its own copy of the rows, so toggling a block changes only this model.
    RowsModel(ListRowModel rows, QStringList headers, QObject* parent)
        : QAbstractTableModel(parent), rows_(std::move(rows)), headers_(std::move(headers)) {}
    // A flat table: only the invisible root has rows, one per row the ListRowModel currently
    // shows.
    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : int(rows_.VisibleRows().size()); }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : int(headers_.size()); }
    QVariant data(const QModelIndex& i, int role) const override {
        if (!i.isValid()) return {};
        const ListRow& r = Row(i.row());
        if (role == Qt::DisplayRole) {
            // A block row shows its Hint in column 0 only; RowsView spans that cell over the whole
            // row.
            if (r.IsBlock) return i.column() == 0 ? DetailedDialogQ(r.Hint) : QVariant();
            // Columns past a row's texts show empty.
            return size_t(i.column()) < r.Texts.size() ? DetailedDialogQ(r.Texts[size_t(i.column())]) : QString();
        }
        return {};
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override {
        if (o == Qt::Horizontal && role == Qt::DisplayRole && s < headers_.size()) return headers_[s];
        return {};
    }
    // Maps a visible row number to the ListRowModel row through VisibleRows.
    const ListRow& Row(int visibleRow) const { return rows_.Row(rows_.VisibleRows()[size_t(visibleRow)]); }
    // The model is reset around the toggle because opening or closing a block changes which rows
    // are visible. The result is what ToggleBlock reports, and the view uses it to decide whether
    // the click was consumed.
    bool Toggle(int visibleRow, QPoint p, bool glyphOnly) {
        beginResetModel();
        bool done = rows_.ToggleBlock(visibleRow, p.x(), p.y(), glyphOnly);
        endResetModel();
        return done;
    }
    int IndentWidth() const { return rows_.IndentWidth(); }

private:
    ListRowModel rows_;
    QStringList headers_;
};

// Block bands, selection fill and separator lines.
class RowsDelegate : public QStyledItemDelegate {
public:
    RowsDelegate(RowsModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& i) const override {
        const ListRow& r = model_->Row(i.row());
        p->save();
        // Indented rows start their first column IndentWidth pixels in.
        int x0 = (r.Indented && i.column() == 0) ? model_->IndentWidth() : 0;
        QRect rc = opt.rect;
        bool selected = opt.state & QStyle::State_Selected;
        // Background, white or the selection blue, leaving the indent unpainted in the first
        // column.
        p->fillRect(rc.adjusted(i.column() == 0 ? x0 + 2 : 0, 0, 0, 0), selected ? QColor(204, 218, 241) : Qt::white);
        if (r.IsBlock) {
            // A block row is painted as one blue band over its whole rectangle, with the plus or
            // minus glyph and a bold caption in column 0.
            p->fillRect(rc, QColor(123, 164, 224));
            if (i.column() == 0) {
                p->drawPixmap(rc.left() + x0 + 1, rc.top() + 1,
                              CrashIconPixmap(r.Expanded ? CrashIcon::Minus : CrashIcon::Plus));
                QFont f = opt.font;
                f.setBold(true);
                p->setFont(f);
                // Caption colour by Data: 1 navy, 3 dark red, anything else grey.
                p->setPen(r.Data == 1 ? QColor(0, 0, 128) : r.Data == 3 ? QColor(128, 0, 0) : QColor(96, 96, 96));
                // The caption starts 15 pixels past the indent, after the glyph.
                QRect tr = rc.adjusted(15 + x0, 0, -2, 0);
                p->drawText(tr, Qt::AlignVCenter | Qt::TextSingleLine,
                            QFontMetrics(f).elidedText(DetailedDialogQ(r.Hint), Qt::ElideRight, tr.width()));
            }
        } else {
            // Each row except a separator gets a line along its bottom edge.
            if (!r.IsSeparator) {
                p->setPen(QColor(206, 203, 194));
                p->drawLine(rc.left() + (i.column() == 0 ? x0 + 2 : 0), rc.bottom(), rc.right(), rc.bottom());
            }
            int iconRoom = 0;
            if (i.column() == 0) {
                const QPixmap icon = RowIconPixmap(r.Image);
                // Icons are taken as 16 pixels high and centred vertically. An image index outside
                // 0 to 3 gives a null pixmap, and nothing is drawn.
                if (!icon.isNull()) p->drawPixmap(rc.left() + 2 + x0, rc.top() + (rc.height() - 16) / 2, icon);
                iconRoom = 16; // the first column keeps room for its icon
            }
            p->setPen(Qt::black);
            QRect tr = rc.adjusted(4 + iconRoom, 0, -2, 0);
            p->drawText(tr, Qt::AlignVCenter | Qt::TextSingleLine,
                        opt.fontMetrics.elidedText(i.data().toString(), Qt::ElideRight, tr.width()));
        }
        // Focus frame, darker while the window is active.
        if (opt.state & QStyle::State_HasFocus) {
            p->setPen(opt.state & QStyle::State_Active ? QColor(49, 106, 197) : QColor(152, 181, 226));
            p->drawRect(rc.adjusted(0, 0, -1, -1));
        }
        p->restore();
    }

private:
    RowsModel* model_;
};

class RowsView : public QTreeView {
public:
    explicit RowsView(RowsModel* m) : model_(m) {
        // Rows have no tree decoration; uniform heights let Qt size every row from one.
        setRootIsDecorated(false);
        setUniformRowHeights(true);
        setAllColumnsShowFocus(true);
        setModel(m);
        setItemDelegate(new RowsDelegate(m, this));
        // Spans belong to the view by row number, so they are recomputed after each reset, when
        // blocks may sit at other rows.
        connect(m, &QAbstractItemModel::modelReset, this, [this] { SpanBlocks(); });
        SpanBlocks();
    }
    // A block caption runs across the whole row.
    void SpanBlocks() {
        for (int r = 0; r < model_->rowCount(); ++r) setFirstColumnSpanned(r, {}, model_->Row(r).IsBlock);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        QModelIndex i = indexAt(e->pos());
        if (i.isValid() && model_->Row(i.row()).IsBlock) {
            QRect r = visualRect(i.siblingAtColumn(0));
            // The press point is made relative to the top-left of the row's first cell, the frame
            // ToggleBlock works in. With glyphOnly set, only a press over the glyph toggles, and a
            // toggle swallows the press so the selection stays.
            QPoint rel = e->pos() - QPoint(columnViewportPosition(0), r.top());
            if (model_->Toggle(i.row(), rel, true)) return;
        }
        QTreeView::mousePressEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        QModelIndex i = indexAt(e->pos());
        // No development environment to send a source line to: a double-click toggles blocks.
        if (i.isValid() && model_->Row(i.row()).IsBlock) {
            // A double-click anywhere on a block row toggles it.
            model_->Toggle(i.row(), {}, false);
            return;
        }
        QTreeView::mouseDoubleClickEvent(e);
    }

private:
    RowsModel* model_;
};

// The INI key prefix for a list page's column widths and the default width of each column; the
// stack, module and process pages have 6, 7 and 8 columns.
struct ListPage {
    const char* Prefix;
    std::vector<int> Defaults;
};
const ListPage kStackPage{"Col", {89, 92, 126, 126, 200, 61}};
const ListPage kModPage{"ColMod", {80, 96, 175, 50, 54, 712, 80}};
const ListPage kProPage{"ColPro", {48, 134, 232, 56, 57, 47, 52, 330}};

// Reads an integer from the Coordinates section. The whole value must parse, so "745px" (3 of 5
// characters used), a non-number or an out-of-range number gives def.
int IniInt(const std::string& file, const std::string& key, int def) {
    std::string v = ReadIniString(file, "Coordinates", key, std::to_string(def));
    try {
        size_t used = 0;
        int n = std::stoi(v, &used);
        return used == v.size() ? n : def;
    } catch (...) {
        return def;
    }
}

} // namespace

// 0 when the bottom row holds nothing; 34 when one of its columns holds two items, send with
// screenshot or copy with the support link; 20 otherwise. Send and copy alone give 20.
int DetailedBottomHeight(bool send, bool shot, bool copy, bool link) {
    if (!send && !shot && !copy && !link) return 0;
    return ((send && shot) || (copy && link)) ? 34 : 20;
}

// General and call stack are always present; the modules and processes pages, and the assembler
// and CPU pages, come in pairs with their log flags. With only the instruction listing flag the
// kinds are {0, 1, 4, 5}, so a tab's index and its kind can differ.
std::vector<int> DetailedPageKinds(uint8_t logSet) {
    std::vector<int> k{0, 1};
    if (logSet & kLogModulesAndProcesses) k.insert(k.end(), {2, 3});
    if (logSet & kLogInstructionListing) k.insert(k.end(), {4, 5});
    return k;
}

DetailedCrashDialog::DetailedCrashDialog(const CrashDialogData& data, TTrivaneModuleOptions& options,
                                         CrashDialogState& state, CrashDialogEvents& events)
    : CrashDialogBase(options, &state, true), data_(data), events_(events) {
    const auto& o = options.data();
    uint16_t dlg = o.ExceptionDialogOptions;
    bool sendPossible = CanSend(options, data);
    // The screenshot needs the attachment flag, a possible send and the dialog's kShotAllowed bit.
    bool shotPossible = (o.AttachmentSet & kAttachScreenshot) && sendPossible && (dlg & kShotAllowed);
    bool copyPossible = dlg & kCopyShown;
    bool linkPresent = !Trimmed(o.SupportPageAddress).empty();
    bottom_ = DetailedBottomHeight(sendPossible, shotPossible, copyPossible, linkPresent);
    // Copy and send start allowed. Finish keeps each only if its checkbox ends checked, and reject
    // clears both.
    state.CopyToClipboard = true;
    state.Send = true;
    // Opened with the details when the classic dialog's link led here or the options ask for it.
    details_ = state.ShownAgain || (dlg & kOpenDetails);
    pages_ = DetailedPageKinds(o.LogSet);

    auto* root = new QVBoxLayout(this);
    root->addLayout(BuildMessageRow());
    root->addWidget(BuildPages(), 1);
    QPushButton* ok = nullptr;
    root->addLayout(BuildButtons(state, ok));
    root->addLayout(BuildSendOptions(state, sendPossible, shotPossible, copyPossible, linkPresent));
    ok->setFocus();
    // Comes last, because SetDetailsShown looks up the tabs, the message and the details button by
    // name.
    SetDetailsShown(details_);
}

QLayout* DetailedCrashDialog::BuildMessageRow() {
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(CrashIconPixmap(CrashIcon::Error));
    icon->setObjectName("icon");
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* message = new QLabel;
    message->setObjectName("message");
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    // The text is set by SetDetailsShown: the exception message when collapsed, a fixed prompt
    // when expanded.
    top->addWidget(message, 1);

    return top;
}

// One tab per page kind; a page is made when its tab is first shown.
QWidget* DetailedCrashDialog::BuildPages() {
    const auto& o = options_.data();
    auto* tabs = new QTabWidget;
    tabs->setObjectName("tabs");
    const int headers[6] = {msg::DlgGeneralCaption,   msg::DlgCallStackCaption, msg::DlgModulesCaption,
                            msg::DlgProcessesCaption, msg::DlgAssemblerCaption, msg::DlgCpuCaption};
    for (int kind : pages_) {
        auto* holder = new QWidget;
        // The tab records its page kind, since tab positions don't match kinds when pages are left
        // out.
        holder->setProperty("kind", kind);
        new QVBoxLayout(holder);
        tabs->addTab(holder, Msg(headers[kind]));
    }
    auto fill = [this, tabs](int index) {
        QWidget* holder = tabs->widget(index);
        // The "filled" flag builds each page once, however often its tab is selected.
        if (!holder || holder->property("filled").toBool()) return;
        holder->setProperty("filled", true);
        holder->layout()->addWidget(MakePage(holder->property("kind").toInt()));
    };
    connect(tabs, &QTabWidget::currentChanged, this, fill);
    int initial = 0;
    // The tab whose kind matches InitialPage opens first; when the options name an absent page,
    // the first tab opens.
    for (size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i] == o.InitialPage) initial = int(i);
    tabs->setCurrentIndex(initial);
    // When initial is 0, tab 0 is already current from the first addTab, so no currentChanged
    // arrives and the page is filled here. For another tab the signal has already filled it, and
    // this call returns at once.
    fill(initial);

    return tabs;
}

QLayout* DetailedCrashDialog::BuildButtons(const CrashDialogState& state, QPushButton*& ok) {
    const auto& o = options_.data();
    const uint16_t dlg = o.ExceptionDialogOptions;
    auto* buttons = new QHBoxLayout;
    auto* restart = new QPushButton(o.TerminateType == 1 ? Msg(msg::DlgTerminateButton) : Msg(msg::DlgRestartButton));
    restart->setObjectName("restart");
    // Same rule as the classic dialog: a nonzero terminate type and more handled exceptions than
    // TerminateOfferCount.
    restart->setVisible(o.TerminateType != 0 && data_.ExceptionsHandled > o.TerminateOfferCount);
    auto* custom = new QPushButton(Msg(msg::DlgCustomButton));
    custom->setObjectName("custom");
    custom->setVisible(dlg & kCustomButton);
    ok = new QPushButton(Msg(msg::DlgOkButton));
    ok->setObjectName("ok");
    ok->setDefault(true);
    auto* detailsButton = new QPushButton;
    detailsButton->setObjectName("details");
    // Not offered when the details were opened from the classic dialog.
    detailsButton->setVisible((dlg & kDetailsButton) && !state.ShownAgain);
    // Only OK stays a default button, so Enter means OK.
    for (auto* b : {restart, custom, detailsButton}) b->setAutoDefault(false);
    buttons->addWidget(restart);
    buttons->addWidget(custom);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addStretch(1);
    buttons->addWidget(detailsButton);

    // accept runs through done, so Finish records the checkboxes whichever button ends the dialog.
    connect(ok, &QPushButton::clicked, this, [this] {
        state_->DialogType = 0;
        accept();
    });
    connect(restart, &QPushButton::clicked, this, [this] {
        state_->DialogType = 0;
        // The loop in ShowExceptionDialog then offers the request to the program, which may veto
        // it and show the dialog again.
        state_->RestartRequested = true;
        accept();
    });
    connect(custom, &QPushButton::clicked, this, [this] {
        if (events_.CustomButton()) {
            state_->DialogType = 0;
            accept();
        }
    });
    connect(detailsButton, &QPushButton::clicked, this, [this] { SetDetailsShown(!details_); });
    return buttons;
}

// Send (with the screenshot), copy to the clipboard and the support page.
QLayout* DetailedCrashDialog::BuildSendOptions(const CrashDialogState& state, bool sendPossible, bool shotPossible,
                                               bool copyPossible, bool linkPresent) {
    const uint16_t dlg = options_.data().ExceptionDialogOptions;
    auto* bottom = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* sendBox = new QCheckBox(Msg(msg::DlgSendViaInternet));
    sendBox->setObjectName("send");
    // state.Send was set in the constructor, so the remembered kSendChecked bit decides the start;
    // Finish writes that bit back.
    sendBox->setChecked(state.Send && (dlg & kSendChecked));
    auto* shotBox = new QCheckBox(Msg(msg::DlgAttachScreenshot));
    shotBox->setObjectName("screenshot");
    // Starts checked only if the state already asked for a screenshot and the options remember the
    // box as checked.
    shotBox->setChecked(state.AttachScreenshot && (dlg & kShotChecked));
    // Usable only while the send box is checked; the connection below keeps the two in step.
    shotBox->setEnabled(sendBox->isChecked());
    sendBox->setVisible(sendPossible);
    shotBox->setVisible(sendPossible && shotPossible);
    auto* shotRow = new QHBoxLayout;
    // Indents the screenshot box under the send box.
    shotRow->addSpacing(19);
    shotRow->addWidget(shotBox);
    left->addWidget(sendBox);
    left->addLayout(shotRow);
    auto* right = new QVBoxLayout;
    auto* copyBox = new QCheckBox(Msg(msg::DlgCopyToClipboard));
    copyBox->setObjectName("copy");
    copyBox->setChecked(false);
    copyBox->setVisible(copyPossible);
    auto* link = new QLabel("<a href=\"support\"><b>" + Msg(msg::DlgSupportPage).toHtmlEscaped() + "</b></a>");
    link->setObjectName("support");
    link->setVisible(linkPresent);
    right->addWidget(copyBox, 0, Qt::AlignRight);
    right->addWidget(link, 0, Qt::AlignRight);
    bottom->addLayout(left, 1);
    bottom->addLayout(right, 1);

    connect(sendBox, &QCheckBox::toggled, shotBox, &QCheckBox::setEnabled);
    connect(link, &QLabel::linkActivated, this, [this] {
        // Stay-on-top is dropped so the browser can come in front. Changing window flags hides a
        // shown widget in Qt, hence the show() again. OpenSupportPage's result is not checked.
        setWindowFlag(Qt::WindowStaysOnTopHint, false);
        show();
        OpenSupportPage(options_.data().SupportPageAddress);
    });
    return bottom;
}

DetailedCrashDialog::~DetailedCrashDialog() = default;

void DetailedCrashDialog::SetDetailsShown(bool shown) {
    // Collapsing first saves the expanded window's geometry and column widths.
    if (details_ && !shown) SaveCoordinates();
    details_ = shown;
    auto* tabs = findChild<QTabWidget*>("tabs");
    auto* message = findChild<QLabel*>("message");
    auto* button = findChild<QPushButton*>("details");
    button->setText(shown ? "<< " + Msg(msg::DlgDetailsButton) : Msg(msg::DlgDetailsButton) + " >>");
    tabs->setVisible(shown);
    // Expanded: resizable with no size limits, placed from the saved coordinates.
    if (shown) {
        message->setText(Msg(msg::DlgErrorMessage));
        setSizeGripEnabled(true);
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        LoadCoordinates();
    } else {
        message->setText(DetailedDialogQ(data_.ExceptionMessage));
        setSizeGripEnabled(false);
        setWindowState(Qt::WindowNoState);
        // The compact width fits both checkbox captions side by side plus margins, clamped to
        // 340..640. Captions 300 wide give 376, so the message gets at least 316.
        int w = std::clamp(QFontMetrics(font()).horizontalAdvance(Msg(msg::DlgSendViaInternet) + "    " +
                                                                  Msg(msg::DlgCopyToClipboard)) +
                               16 + 60,
                           340, 640);
        message->setMinimumWidth(w - 60);
        adjustSize();
        CenterWindowInRect(this, ForegroundWorkArea());
    }
}

void DetailedCrashDialog::LoadCoordinates() {
    const std::string& f = data_.IniFile;
    QRect area = ForegroundWorkArea();
    int w = IniInt(f, "Width", 745), h = IniInt(f, "Height", 468);
    // The lower bound stays within the upper one, as std::clamp needs, on work areas narrower than
    // 200 or lower than 150 pixels.
    w = std::clamp(w, 200, std::max(200, area.width()));
    h = std::clamp(h, 150, std::max(150, area.height()));
    // INT32_MIN marks a missing position; only positions within a million pixels of the origin
    // count as saved.
    int left = IniInt(f, "Left", INT32_MIN), top = IniInt(f, "Top", INT32_MIN);
    bool saved = left > -1000000 && left < 1000000 && top > -1000000 && top < 1000000;
    QRect r(saved ? left : 0, saved ? top : 0, w, h);
    // A rectangle that isn't saved, or doesn't fit wholly in the work area, is centred. An 800x500
    // window saved at x 2000, on a 1920x1040 area at (0,0), moves to (560, 270).
    if (!saved || !area.contains(r))
        r.moveTopLeft(QPoint(area.left() + (area.width() - w) / 2, area.top() + (area.height() - h) / 2));
    resize(w, h);
    move(r.topLeft());
    // 3 maximizes, 6 minimizes, and any other value keeps the normal state.
    int st = IniInt(f, "WindowsState", 1);
    if (st == 3) setWindowState(Qt::WindowMaximized);
    else if (st == 6) setWindowState(Qt::WindowMinimized);
}

void DetailedCrashDialog::SaveCoordinates() {
    const std::string& f = data_.IniFile;
    // The same codes LoadCoordinates reads.
    int st = isMaximized() ? 3 : isMinimized() ? 6 : 1;
    WriteIniString(f, "Coordinates", "WindowsState", std::to_string(st));
    // Geometry is written only in the normal state, so a maximized or minimized window keeps the
    // last normal size and place.
    if (st == 1) {
        WriteIniString(f, "Coordinates", "Width", std::to_string(width()));
        WriteIniString(f, "Coordinates", "Height", std::to_string(height()));
        WriteIniString(f, "Coordinates", "Left", std::to_string(x()));
        WriteIniString(f, "Coordinates", "Top", std::to_string(y()));
    }
    // Each list view writes its column widths under its prefix and column number, such as ColMod0.
    // Pages never opened have no view and keep their stored widths.
    for (auto* view : findChildren<QTreeView*>()) {
        const char* prefix = view->property("prefix").toByteArray().constData();
        for (int c = 0; c < view->model()->columnCount(); ++c)
            WriteIniString(f, "Coordinates", std::string(prefix) + std::to_string(c),
                           std::to_string(view->columnWidth(c)));
    }
}

QWidget* DetailedCrashDialog::MakePage(int kind) {
    const int header[6] = {msg::DlgGeneralHeader,   msg::DlgCallStackHeader, msg::DlgModulesHeader,
                           msg::DlgProcessesHeader, msg::DlgAssemblerHeader, msg::DlgCpuHeader};
    auto* page = new QWidget;
    page->setObjectName(QString("page%1").arg(kind));
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(3, 3, 3, 3);
    lay->addWidget(new QLabel(Msg(header[kind])));
    // General, assembler and CPU pages are read-only rich text; assembler and CPU text first
    // passes through ShownPageText with the options.
    if (kind == 0 || kind == 4 || kind == 5) {
        auto* text = new QTextEdit;
        text->setReadOnly(true);
        text->setObjectName("text");
        std::string html = kind == 0   ? GeneralTextToHTML(data_.GeneralText)
                           : kind == 4 ? AssemblerTextToHTML(ShownPageText(data_.AssemblerText, options_))
                                       : CPUTextToHTML(ShownPageText(data_.CPUText, options_));
        text->setHtml(DetailedDialogQ(html));
        lay->addWidget(text, 1);
        return page;
    }
    ListRowModel rows;
    QStringList headers;
    const ListPage* lp = nullptr;
    if (kind == 1) {
        for (int m = msg::StackAddress; m <= msg::StackLine; ++m) headers << Msg(m);
        lp = &kStackPage;
        for (const auto& r : data_.CallStack) {
            // A block row keeps one empty text, image -1 and its colour in Data, and its caption
            // goes through ShownThreadCaption.
            if (r.IsBlock) rows.AddRow({""}, -1, true, r.Data, ShownThreadCaption(r.Caption, options_));
            else rows.AddRow({r.Texts.begin(), r.Texts.end()}, r.Image);
        }
    } else if (kind == 2) {
        for (int m = msg::ModuleHandle; m <= msg::ModulePath; ++m) headers << Msg(m);
        lp = &kModPage;
        for (const auto& r : data_.Modules)
            rows.AddRow({r.Handle, r.Name, r.Description, r.Version, r.Size, r.Modified, r.Path}, r.Image);
    } else {
        // Every kind other than 0, 1, 2, 4 and 5 is built as the process list; priorities go
        // through ShownPriority, and rows have no image.
        for (int m = msg::ProcessId; m <= msg::ProcessPath; ++m) headers << Msg(m);
        lp = &kProPage;
        for (const auto& r : data_.Processes)
            rows.AddRow({r.ID, r.Name, r.Description, r.Version, r.Memory, ShownPriority(r.Priority, options_),
                         r.Threads, r.Path});
    }
    // The model is parented to the page and lives as long as it.
    auto* model = new RowsModel(std::move(rows), headers, page);
    auto* view = new RowsView(model);
    view->setObjectName("list");
    // SaveCoordinates reads this property back to name the column keys.
    view->setProperty("prefix", QByteArray(lp->Prefix));
    for (size_t c = 0; c < lp->Defaults.size(); ++c)
        view->setColumnWidth(int(c), IniInt(data_.IniFile, lp->Prefix + std::to_string(c), lp->Defaults[c]));
    lay->addWidget(view, 1);
    return page;
}

// Escape cancels: nothing is sent or copied. QDialog::reject still ends in done, and so in Finish.
void DetailedCrashDialog::reject() {
    state_->Send = false;
    state_->Cancelled = true;
    state_->CopyToClipboard = false;
    state_->DialogType = 0;
    QDialog::reject();
}

void DetailedCrashDialog::closeEvent(QCloseEvent* e) {
    // The auto-close and the window's close button end the dialog without cancelling.
    e->ignore();
    // The event is ignored so Qt's own close handling doesn't also run; done(0) hides the dialog
    // and ends exec, leaving Send to the checkboxes.
    state_->DialogType = 0;
    done(0);
}

void DetailedCrashDialog::done(int r) {
    // Finish runs before QDialog::done hides the dialog, while the send box can still report
    // itself visible.
    Finish();
    QDialog::done(r);
}

void DetailedCrashDialog::Finish() {
    // Runs once, whichever path reaches done first.
    if (finished_) return;
    finished_ = true;
    // A dialog that never painted never sends.
    if (!painted_) state_->Send = false;
    auto* sendBox = findChild<QCheckBox*>("send");
    auto* shotBox = findChild<QCheckBox*>("screenshot");
    auto* copyBox = findChild<QCheckBox*>("copy");
    // A hidden send box, as when sending is not possible, always turns sending off.
    state_->Send = state_->Send && sendBox->isChecked() && sendBox->isVisible();
    state_->AttachScreenshot = shotBox->isChecked() && shotBox->isEnabled() && state_->Send;
    state_->CopyToClipboard = state_->CopyToClipboard && copyBox->isChecked();
    uint16_t v = options_.data().ExceptionDialogOptions;
    // The two remembered bits follow the checkboxes and are stored only when they changed.
    v = sendBox->isChecked() ? uint16_t(v | kSendChecked) : uint16_t(v & ~kSendChecked);
    v = shotBox->isChecked() ? uint16_t(v | kShotChecked) : uint16_t(v & ~kShotChecked);
    if (v != options_.data().ExceptionDialogOptions) options_.Set(&ModuleOptionsData::ExceptionDialogOptions, v);
    // The expanded geometry is saved on every close, as it is on collapsing.
    if (details_) SaveCoordinates();
}

} // namespace qm::crash
