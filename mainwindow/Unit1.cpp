// The main window: creation, the main settings, shutdown, and the template editor's host.
#include "mainwindow/Unit1.h"

#include "data/FormSaveNewDW.h"
#include "data/TextTable.h"
#include "mainwindow/HistoryLists.h"
#include "mainwindow/PageInputs.h"
#include "mainwindow/PageWidgets.h"
#include "mainwindow/PrintRecords.h"
#include "mainwindow/StartupChecks.h"
#include "mainwindow/VtLine.h"
#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "platform/Messages.h"
#include "platform/TextFile.h"
#include "platform/WindowFrame.h"
#include "print/FormSoftSet.h"
#include "print/ShareU.h"
#include "print/TemplateFiles.h"
#include "print/TemplateSettings.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include <algorithm>

TForm1* Form1 = nullptr;
TFormSet* FormSet = nullptr;

namespace {

const QString kBillNumberKey = QStringLiteral("票据号码");
const QString kOwnUnitKey = QStringLiteral("默认本单位索引");

const QString kKhdwFile = QStringLiteral("往来单位数据");
const QString kUsageFile = QStringLiteral("用途数据");
const QString kMoreInfoFile = QStringLiteral("附加信息数据");

// The table file when it exists, else the built-in lines; an unreadable one is reported and kept.
QStringList LoadTable(const QString& name, const QStringList& defaults) {
    return qm::ReadTextTableOrDefaults(AppDir() + name + QStringLiteral(".txt"), defaults);
}

// The build date of the program, "yyyy-mm-dd", for the version panel.
QString BuildDateStamp() {
    const QDate d = QDate::fromString(QString::fromLatin1(__DATE__).simplified(), QStringLiteral("MMM d yyyy"));
    return d.isValid() ? d.toString(qm::QtShortDateFormat) : QString::fromLatin1(__DATE__);
}

// The new unit's details in the new-counterpart dialog: the name as typed (read-only), short
// name, account, bank and bank number.
bool AskNewUnitDetails(QWidget* parent, NewUnitEntry& entry) {
    TFormSaveNewDW dlg(parent);
    dlg.LeDwName->setText(entry.FullName);
    dlg.LeDwShortName->setText(entry.ShortName);
    if (dlg.exec() != QDialog::Accepted) return false;
    entry.ShortName = dlg.LeDwShortName->text();
    entry.Account = dlg.LeZH->text();
    entry.BankName = dlg.LeBankName->text();
    entry.BankNumber = dlg.LeBankId->text();
    return true;
}

} // namespace

using qm::CheckRadio;
using qm::SelectIndex;
using qm::SetItems;
using qm::SetPrintedColour;

namespace qm {

QStringList DefaultKhdwLines() {
    const QStringList a = {
        QStringLiteral("示例商贸有限公司"), QStringLiteral("示例商贸"),     QStringLiteral("6222000011112222"),
        QStringLiteral("示例银行城东支行"), QStringLiteral("102100000001"), QStringLiteral("100000"),
        QStringLiteral("北京市"),           QStringLiteral("北京市"),       QStringLiteral("东城区"),
        QStringLiteral("示例路1号"),        QStringLiteral("张三"),         QStringLiteral("010-12345678"),
        QStringLiteral("010-12345679"),     QStringLiteral("13800000000")};
    const QStringList b = {
        QStringLiteral("样本科技有限公司"), QStringLiteral("样本科技"),     QStringLiteral("6222000033334444"),
        QStringLiteral("样本银行城西支行"), QStringLiteral("102100000002"), QStringLiteral("200000"),
        QStringLiteral("上海市"),           QStringLiteral("上海市"),       QStringLiteral("徐汇区"),
        QStringLiteral("样本路2号"),        QStringLiteral("李四"),         QStringLiteral("021-12345678"),
        QStringLiteral("021-12345679"),     QStringLiteral("13900000000")};
    QStringList lines;
    for (const QStringList* rec : {&a, &b}) {
        QStringList q;
        for (const QString& f : *rec) q.append(QuoteField(f));
        lines.append(q.join(QLatin1Char(',')));
    }
    return lines;
}

QString NewUnitRecordLine(const NewUnitEntry& e) {
    // Name, short name, account, bank, bank number, then the nine address and contact fields empty;
    // every field quoted so that a blank or comma in a value stays inside its field.
    QStringList fields = {e.FullName, e.ShortName, e.Account.trimmed(), e.BankName.trimmed(), e.BankNumber};
    while (fields.size() < 14) fields.append(QString());
    QStringList quoted;
    for (const QString& f : fields) quoted.append(QuoteField(f));
    return quoted.join(QLatin1Char(','));
}

bool AppendTableLine(const QString& path, const QString& line, QString* error) {
    return AppendGbkLineAtomic(path, line, error);
}

} // namespace qm

bool SaveTemplateOption(const QString& templateName, qm::OptionValue valueKind, const QString& key,
                        const QVariant& value) {
    using V = qm::OptionValue;
    if (valueKind != V::Text && valueKind != V::Bool && valueKind != V::Int) return false;
    const QString path = qm::TemplateIniPath(templateName);
    if (templateName.isEmpty() || path.isEmpty()) return false;
    qm::IniFile ini(path);
    bool ok = false;
    switch (valueKind) {
    case V::Text: ok = ini.WriteString(qm::OptionSection, key, value.toString()); break;
    case V::Bool: ok = ini.WriteBool(qm::OptionSection, key, value.toBool()); break;
    case V::Int: ok = ini.WriteInteger(qm::OptionSection, key, value.toInt()); break;
    }
    if (!ok) qm::ShowError(QStringLiteral("模版选项保存失败：") + ini.LastError());
    return ok;
}

// ---- creation -----------------------------------------------------------------------------------

TForm1::TForm1(QWidget* parent, const std::function<bool()>& login) : QMainWindow(parent) {
    // 1000 x 720 where the screen has room; on a smaller one (1366 x 768 less its panel) the window with
    // its title bar keeps within the free area.
    QSize size(1000, 720);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect free = screen->availableGeometry();
        constexpr int kTitleAndBorders = 40; // not known before the window is shown
        size = size.boundedTo(QSize(free.width(), free.height() - kTitleAndBorders));
    }
    resize(size);
    // The manager telling the frame or a new work area places the window again.
    frameWatch_ = new qm::WindowFrameWatch(this);
    connect(frameWatch_, &qm::WindowFrameWatch::Changed, this, &TForm1::PlaceAgain);
    ownedPages_ = qm::MakeMainPages({*this, *this, *this, *this, *this, *this});
    for (const auto& page : ownedPages_) pages_[static_cast<size_t>(page->Index())] = page.get();
    BuildControls();
    InstallUpgradeCheck();
    InstallChrome();
    ConnectSharedInputs();
    for (qm::MainPage* page : pages_) page->Connect();
    RegisterPartyCombos();
    ConnectPrintRoad();
    AskNewUnit = [this](NewUnitEntry& entry) { return AskNewUnitDetails(this, entry); };
    FormCreate(login);
}

TForm1::~TForm1() {
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::FormCreate(const std::function<bool()>& login) {
    setWindowTitle(qm::ApplicationTitle);

    // Main settings.
    const qm::IniFile ini(qm::MainSettingsPath());
    for (qm::SettingsPage* page : PagesAs<qm::SettingsPage>()) page->ReadMainSettings(ini);
    qm::LoadSoftSettings();
    LoginHash = ini.ReadString(MainSettingsSection, LoginPasswordKey);

    // Status bar: the layout's version stamp and the maker panel.
    TVerDateEdit stamp;
    stamp.VerDate = BuildDateStamp();
    SetStatusText(3, stamp.VerDate);
    SetStatusText(6, QStringLiteral("软件主页"));
    SetStatusText(7, QStringLiteral("Qilmora"));

    PcMain->setCurrentIndex(pgChk);
    previousPage_ = pgChk;

    KhdwList = LoadTable(kKhdwFile, qm::DefaultKhdwLines());
    UsageList = LoadTable(kUsageFile, {QStringLiteral("货款"), QStringLiteral("备用金")});
    MoreInfoList = LoadTable(kMoreInfoFile, {QStringLiteral("财务部"), QStringLiteral("采购部")});

    const QString today = FormatShortDate(QDate::currentDate());
    for (qm::MainPage* page : pages_)
        for (QLineEdit* e : page->Inputs().Dates) e->setText(today);

    // The login comes before the first write (folders, default template lists), so that a refused
    // login leaves the program folder as it was.
    if (login && !login()) {
        LoginRefused = true;
        return;
    }

    // A folder that cannot be created is no reason to stop here; saving into it reports the failure.
    // One another user made first is named now: nothing is saved into it.
    QStringList refused;
    if (QString why; !qm::EnsurePrivateDir(qm::TemplateDir(), &why) && !why.isEmpty())
        refused.append(why + QStringLiteral("\n在这之前，程序使用内置的票据模版，模版的修改不能保存。"));
    QStringList records;
    for (const QString& folder : {QStringLiteral("批打数据/"), QStringLiteral("打印记录/")}) {
        QString why;
        if (!qm::EnsurePrivateDir(AppDir() + folder, &why) && !why.isEmpty()) records.append(why);
    }
    if (!records.isEmpty())
        refused.append(records.join(QLatin1Char('\n')) +
                       QStringLiteral("\n在这之前，打印记录和批打数据不能保存，要记录的票据也不会打印。"));
    if (!refused.isEmpty()) qm::ShowWarning(refused.join(QLatin1Char('\n')));

    LoadTabLists(pgChk);
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A window manager frames and places the window after it is mapped and tells its frame
    // (_NET_FRAME_EXTENTS) and the work area when it likes: each time one is told or changes, and
    // on every move or resize until the window was seen whole within the work area, it is placed.
    placed_ = false;
    QueuePlacement();
    if (QScreen* s = screen())
        connect(s, &QScreen::availableGeometryChanged, this, &TForm1::PlaceAgain, Qt::UniqueConnection);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TForm1::PlaceAgain() {
    placed_ = false;
    QueuePlacement();
}

void TForm1::QueuePlacement() {
    if (placeQueued_) return;
    placeQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        placeQueued_ = false;
        KeepWithinScreen();
    });
}

void TForm1::KeepWithinScreen() {
    const QScreen* s = screen();
    if (!s || !isVisible() || isMaximized() || isFullScreen()) return;
    const std::optional<QRect> area = frameWatch_->WorkArea();
    const QRect free = area ? area->intersected(s->geometry()) : s->availableGeometry();
    // The frame as the manager tells it; Qt's own idea of it until then.
    const std::optional<QMargins> extents = frameWatch_->FrameExtents();
    const QMargins m = extents ? *extents : windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QRect frame = geometry().marginsAdded(m);
    if (free.contains(frame)) {
        // Without an X11 manager nothing more will be told.
        placed_ = extents.has_value() || !area.has_value();
        return;
    }
    const QSize inner = size().boundedTo(
        QSize(free.width() - m.left() - m.right(), free.height() - m.top() - m.bottom()).expandedTo(minimumSize()));
    const QSize whole = inner.grownBy(m);
    const int x = std::clamp(frame.left(), free.left(), std::max(free.left(), free.right() + 1 - whole.width()));
    const int y = std::clamp(frame.top(), free.top(), std::max(free.top(), free.bottom() + 1 - whole.height()));
    // The client's own place (not Qt's idea of the frame): the manager draws its frame around it.
    setGeometry(QRect(QPoint(x + m.left(), y + m.top()), inner));
}

bool TForm1::event(QEvent* event) {
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && !placed_ && isVisible()) QueuePlacement();
    // The long part of a control's hint goes to the hint panel, never over the whole status bar.
    if (event->type() == QEvent::StatusTip) {
        SetStatusText(1, static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void TForm1::FormShow() {
    if (!qm::CheckAdminRights()) {
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
}

void TForm1::FormDestroy() { SaveMainSettings(); }

void TForm1::closeEvent(QCloseEvent* event) {
    if (PrintRoad.Busy()) {
        // A job is printing (a batch lets the window work between forms): the run stops after the
        // current form, whose record is written, and the window closes once the job has ended.
        if (PrintRoad.Batch().Active()) PrintRoad.Stop();
        if (!closeAfterJob_) {
            closeAfterJob_ = true;
            auto* wait = new QTimer(this);
            connect(wait, &QTimer::timeout, this, [this, wait] {
                if (PrintRoad.Busy()) return;
                wait->deleteLater();
                closeAfterJob_ = false;
                close();
            });
            wait->start(20);
        }
        event->ignore();
        return;
    }
    // Between the forms of a run printed one press at a time: the run ends as its button ends it.
    if (PrintRoad.Batch().Active()) PrintRoad.Stop();
    QMainWindow::closeEvent(event);
}

qm::MainPage* TForm1::MainPageAt(int index) const {
    return index >= 0 && index < kPageCount ? pages_[static_cast<size_t>(index)] : nullptr;
}

qm::MainPage* TForm1::CategoryPage(BillCategory category) const {
    for (qm::MainPage* page : pages_)
        if (page->CategoryCombo(category)) return page;
    return nullptr;
}

QComboBox* TForm1::PageTemplateCombo(int page) const {
    const qm::MainPage* p = MainPageAt(page);
    return p ? p->TemplateCombo() : nullptr;
}

QLineEdit* TForm1::PageNumberEdit(int page) const {
    const auto* p = PageAs<qm::OptionsPage>(page);
    return p ? p->NumberEdit() : nullptr; // the envelope has no number
}

QComboBox* TForm1::PageOwnUnitCombo(int page) const {
    // The cheque page writes its own unit when it is chosen.
    const auto* p = PageAs<qm::OptionsPage>(page);
    return p ? p->OwnUnitCombo() : nullptr;
}

qm::MainPageIndex TForm1::ActivePage() const { return static_cast<qm::MainPageIndex>(PcMain->currentIndex()); }

const qm::PageRecords& TForm1::ActiveRecords() const {
    const qm::MainPage* p = MainPageAt(ActivePage());
    return p ? *p->Kind().Records : qm::ChequeRecords;
}

void TForm1::SaveMainSettings() { SavePageSettings(ActivePage()); }

void TForm1::SavePageSettings(int page) {
    qm::IniFile ini(qm::MainSettingsPath());
    QStringList failures;
    auto check = [&](bool ok) {
        if (!ok && !failures.contains(ini.LastError())) failures.append(ini.LastError());
    };

    for (qm::SettingsPage* p : PagesAs<qm::SettingsPage>()) p->WriteMainSettings(ini, check);

    if (QComboBox* own = PageOwnUnitCombo(page)) {
        const QString section = PageTemplateCombo(page)->currentText();
        if (!section.isEmpty() && ini.ReadInteger(section, kOwnUnitKey, -1) != own->currentIndex())
            check(ini.WriteInteger(section, kOwnUnitKey, own->currentIndex()));
    }
    if (!failures.isEmpty()) qm::ShowError(QStringLiteral("设置保存失败：") + failures.join(QStringLiteral("\n")));
    SaveBillNumber(page);
}

bool TForm1::SaveBillNumber(int page) {
    qm::IniFile ini(qm::MainSettingsPath());
    QString failure;
    QLineEdit* number = NumberChanged ? PageNumberEdit(page) : nullptr;
    const QString section = number && PageTemplateCombo(page) ? PageTemplateCombo(page)->currentText() : QString();
    // Numbers that failed before, unless this save writes a newer one for the same template.
    for (auto it = pendingNumbers_.begin(); it != pendingNumbers_.end();) {
        if (it.key() != section && !ini.WriteString(it.key(), kBillNumberKey, it.value())) {
            failure = ini.LastError();
            ++it;
        } else {
            it = pendingNumbers_.erase(it);
        }
    }
    if (NumberChanged && number && !section.isEmpty()) {
        if (!ini.WriteString(section, kBillNumberKey, number->text())) {
            pendingNumbers_.insert(section, number->text());
            failure = ini.LastError();
        }
    }
    if (!failure.isEmpty()) {
        qm::ShowError(QStringLiteral("票据号码保存失败：") + failure);
        return false; // stays pending: the next save tries again
    }
    NumberChanged = false;
    return true;
}

bool TForm1::NumberStepped() { return NumberStepped(ActivePage()); }

bool TForm1::NumberStepped(int page) {
    NumberChanged = true;
    return SaveBillNumber(page);
}

// ---- status bar ---------------------------------------------------------------------------------

QString TForm1::StatusText(int panel) const {
    return panel >= 0 && panel < kStatusPanels ? StatusB[static_cast<size_t>(panel)]->text() : QString();
}

void TForm1::SetStatusText(int panel, const QString& text) {
    if (panel >= 0 && panel < kStatusPanels) StatusB[static_cast<size_t>(panel)]->setText(text);
}

// ---- option loaders' sink -----------------------------------------------------------------------

void TForm1::SetTemplateListItems(BillCategory category, const QStringList& items, int selected) {
    static constexpr int none = -1;
    const qm::MainPage* page = CategoryPage(category);
    QComboBox* c = page ? page->CategoryCombo(category) : nullptr;
    if (!c) return;
    const QSignalBlocker block(c);
    SetItems(c, items);
    SelectIndex(c, selected >= 0 ? selected : none);
}

void TForm1::ApplyTemplateOptions(const qm::TemplateOptions& options) {
    // The party switches of the page that took the options are the chosen template's.
    for (qm::MainPage* page : pages_)
        if (auto* p = dynamic_cast<qm::OptionsPage*>(page); p && p->ApplyOptions(options))
            RestorePartySwitches(page->Index());
    NumberChanged = false;
}

void TForm1::ShowChequeFieldsPrinted(bool payerName, bool bankName, bool account) {
    for (qm::EndorsedPage* page : PagesAs<qm::EndorsedPage>()) page->ShowFieldsPrinted(payerName, bankName, account);
}

void TForm1::ShowMarkGroupMode(int group) {
    for (qm::MarkGroupsPage* page : PagesAs<qm::MarkGroupsPage>()) page->ShowMarkGroupMode(group);
}

void TForm1::ShowCategoryPage(BillCategory category) {
    qm::MainPage* p = CategoryPage(category);
    if (!p) return;
    const int page = p->Index();
    // Brought there by the template editor: not a user's page change, so no page-change actions.
    if (page != ActivePage()) {
        changingPage_ = true;
        PcMain->setCurrentIndex(page);
        changingPage_ = false;
        previousPage_ = page;
    }
    if (auto* e = dynamic_cast<qm::EndorsedPage*>(p)) e->ShowEndorsementOf(category);
}

void TForm1::LoadCategoryLists(BillCategory category) {
    if (const qm::MainPage* p = CategoryPage(category)) LoadTabLists(p->Index());
}

void TForm1::LoadTabLists(int page) {
    if (auto* p = PageAs<qm::ListedPage>(page)) p->LoadLists();
}

void TForm1::SetOwnUnitIndex(QComboBox* combo, int index) {
    SelectIndex(combo, index);
    RunSelectHandler(combo);
}

// ---- mark groups ----------------------------------------------------------------------------------

QCheckBox* TForm1::MarkBox(const QString& prefix, int number) const {
    for (qm::MarkedPage* page : PagesAs<qm::MarkedPage>())
        if (QCheckBox* box = page->MarkBox(prefix, number)) return box;
    return nullptr;
}

QString TForm1::GetCheckedMarkCaption(const QString& prefix, int to, int from) const {
    for (int n = from; n <= to; ++n)
        if (QCheckBox* box = MarkBox(prefix, n); box && box->isChecked()) return box->text();
    return {};
}

// ---- what the data window asks of the main window ---------------------------------------------------

QString TForm1::PageTemplateName(qm::MainPageIndex page) const {
    const QComboBox* combo = PageTemplateCombo(page);
    return combo ? combo->currentText() : QString();
}

qm::TemplateType TForm1::JzdType() const {
    const std::vector<qm::SlipTypePage*> slips = PagesAs<qm::SlipTypePage>();
    return slips.empty() ? qm::TemplateType::PaymentSlip : slips.front()->JzdType();
}

void TForm1::SharedTableChanged(DataKind kind) {
    const qm::MainPageIndex page = ActivePage();
    LbFindData->clear();
    LbFindData->hide();
    if (kind == dkKhdw) {
        ResetTabListsExcept(-1);
        LoadUnitCombos(page);
    } else if (auto* p = PageAs<qm::ListedPage>(page); p && (kind == dkUsage || kind == dkMoreInfo)) {
        p->RefillList(kind);
    }
}

void TForm1::ClearFindList() {
    LbFindData->clear();
    LbFindData->hide();
}

void TForm1::ListFileSaved(DataKind kind) {
    for (qm::ListedPage* page : PagesAs<qm::ListedPage>()) page->ListFileSaved(kind);
}

QStringList TForm1::DefaultKhdwLines() const { return qm::DefaultKhdwLines(); }

void TForm1::SetMainFormFocus() {
    if (qm::MainPage* p = MainPageAt(ActivePage())) p->FocusMainInput();
}

QStringList TForm1::LinkedTemplateItems(qm::MainPageIndex page) const {
    const auto* p = PageAs<qm::LinkedPage>(page);
    return p ? p->LinkedTemplateItems() : QStringList();
}

// ---- page services ------------------------------------------------------------------------------------

void TForm1::SetSelectHandler(QComboBox* combo, std::function<void()> handler) {
    selectHandlers_.insert(combo, std::move(handler));
}

void TForm1::AddPartyBlocks(const qm::PartyBlock& left, const qm::PartyBlock& right) {
    partyBlocks_.insert(partyBlocks_.end(), {left, right});
}

void TForm1::OnPartyPicked(QComboBox* name, std::function<void(int)> picked) {
    partyPicked_.insert(name, std::move(picked));
}

bool TForm1::NewUnitDetails(NewUnitEntry& entry) { return AskNewUnit && AskNewUnit(entry); }

qm::LinkedPage* TForm1::ShowLinkedPage(int page, const QString& templateName) {
    PcMain->setCurrentIndex(page);
    if (ActivePage() != page) return nullptr; // a batch run keeps its page
    QComboBox* combo = PageTemplateCombo(page);
    const int i = combo ? combo->findText(templateName, Qt::MatchExactly) : -1;
    if (i >= 0) {
        combo->setCurrentIndex(i);
        CmbChkListChange(combo);
    }
    return PageAs<qm::LinkedPage>(page);
}
