#pragma once
// The main window: one page per form kind (the two endorsement kinds are sub-pages of the cheque
// page), the shared inputs of the pages, the history lists and the counterpart choice, the main
// settings read at start and saved at exit. It is the template editor's host.
#include "data/FrmDataHost.h"
#include "mainwindow/MainPage.h"
#include "mainwindow/PrintDispatch.h"
#include "print/TemplateEditorHost.h"
#include "print/TemplateModel.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QButtonGroup;
class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
namespace qm {
class ClickLabel;
class WindowFrameWatch;
struct PageInputs;
} // namespace qm
class TFormSet;
class FormPreview;
class TVtLine;
namespace qm {
class UpgradeCheck;
} // namespace qm

// The window owns one page object per tab of PcMain (mainwindow/MainPage.h: the page interface and
// its roles, the services the window gives its pages, and how to add a page); it knows each page
// only through those roles. It holds what the pages share
// (the find list, the counterpart picks, the print dispatch, the status bar, the main settings) and
// routes tab switches, options, lists, batch runs and the preview through the pages.
class TForm1 : public QMainWindow,
               public qm::TemplateEditorHost,
               public FrmDataHost,
               public qm::PrintServices,
               public qm::ListServices,
               public qm::PartyServices,
               public qm::OptionServices,
               public qm::InputServices,
               public qm::LinkServices {
    Q_OBJECT

public:
    // Pages of PcMain.
    static constexpr qm::MainPageIndex pgChk = qm::pgChk, pgJzd = qm::pgJzd, pgDh = qm::pgDh, pgWts = qm::pgWts,
                                       pgLetter = qm::pgLetter, pgEms = qm::pgEms, pgSST = qm::pgSST,
                                       kPageCount = qm::kPageCount;
    static constexpr int kStatusPanels = 8;

    // Builds the controls and runs FormCreate (settings, tables, folders, the cheque page's lists).
    // Login: the login check, run after the settings and tables are read and before anything is
    // written; when it refuses, LoginRefused is set and the window must not be used further.
    explicit TForm1(QWidget* parent = nullptr, const std::function<bool()>& login = {});
    ~TForm1() override;

    // ---- start-up and shutdown ----
    void FormCreate(const std::function<bool()>& login = {});
    bool LoginRefused = false;
    // First showing: ends the program when the user lacks the rights the system asks for.
    void FormShow();
    // Saves the changed settings; the caller runs it once when the program ends normally.
    void FormDestroy();
    void SaveMainSettings();
    // A printed form stepped the bill number of the active page: it is written at once, so that a
    // crash never reuses a printed number. False (reported) when the settings file could not be
    // written.
    bool NumberStepped();
    // The number of that page was stepped (a page printed while another one is active).
    bool NumberStepped(int page) override;
    bool NumberChanged = false;

    // ---- lists (history lists and counterpart choice) ----
    void LoadTabLists();
    void ResetTabListsExcept(int pageIndex) override;
    // Unit lists of page 0..6.
    void LoadUnitCombos(int page);
    void CounterpartKeywordFilter(QComboBox* combo, int fieldA, int fieldB, int fieldC);
    void UsageKeywordFilter(QComboBox* combo);
    void PinyinSearchUnits(QLineEdit* pinyinEdit, QComboBox* nameCombo) override;
    void LbFindDataClick();
    void HideSearchLists();
    QComboBox* SearchOwner() const { return searchOwner_; }
    // The combo's select handler (party picks and the like), when it has one.
    void RunSelectHandler(QComboBox* combo) override;

    // ---- page change ----
    void PcMainChanging();
    void PcMainChange();

    // ---- shared page inputs ----
    void EdtChkXxJeChange(QLineEdit* edit) override;
    // "+" typed into an amount edit: the calculator, whose total goes to the active page's amount
    // edit (CalcReturned). The "+" itself never reaches the edit.
    void EdtChkXxJeKeyPress(QLineEdit* edit);
    void CalcReturned(const QString& total);
    bool EdtChkXxJeExit(QLineEdit* edit);
    bool EdtchkDateExit(QLineEdit* edit);
    void EdtchkDateDblClick(QLineEdit* edit);
    void EdtchkDateMouseUp(QLineEdit* edit);
    void CalendarDateChosen(const QDate& date);
    void CmbChkUsageChange(QComboBox* combo);
    void CmbChkUsageExit(QComboBox* combo);
    void CmbChkUsageDropDown();
    void CmbChkSkrChange(QComboBox* combo);
    void CmbChkCprmcKeyDown(QWidget* control);
    void EditLabelHint(QLabel* label) override;
    void ShowLabelHint(QLabel* label);
    void UpdateLabelBold(QLabel* label) override;
    void ClearLabelText(QLabel* label) override;
    void SeChkTskMouseMove(QSpinBox* spin);
    void BtnZzbsPrnMouseMove(QPushButton* button);

    // ---- data-window buttons ----
    void BtnLookKhdwClick();
    void BtnLookUsageClick();
    void BtnMoreDataClick();
    void OpenListTable(DataKind kind); // extra information, letter items, letter messages
    void BtnLookLogClick();
    void BtnAllQueryClick();

    // ---- template options ----
    // The active page's template combo and its name.
    QComboBox* PageTemplateCombo(int page) const;
    qm::MainPageIndex ActivePage() const override;
    const qm::PageRecords& ActiveRecords() const override;

    // ---- FrmDataHost: what the data window asks of the main window ----
    QString PageTemplateName(qm::MainPageIndex page) const override;
    qm::TemplateType JzdType() const override;
    void SharedTableChanged(DataKind kind) override;
    void ClearFindList() override;
    void ListFileSaved(DataKind kind) override;
    QStringList DefaultKhdwLines() const override;
    void SetMainFormFocus() override;
    QStringList LinkedTemplateItems(qm::MainPageIndex page) const override;
    void ShowGeneratedBatch(qm::MainPageIndex page, const QString& templateName,
                            std::optional<qm::TemplateType> jzdType) override;
    bool StartBatchRun(const BatchStartRequest& request) override;
    void ApplyReprint(const qm::ReprintRequest& form) override;

    // ---- print road ----
    // The dispatch of every print button and the batch runs, and the pages it prints through.
    qm::PrintDispatch PrintRoad;
    // The preview window, created on first use.
    FormPreview* FrmPreview = nullptr;

    void BtnLookTskClick();
    // A party label clicked: printed (window-text colour) <-> not printed (red), stored under Key
    // in the section of the page's template in the main settings.
    void TogglePartyPrint(QLabel* label, int page, const QString& key);
    // TForm1.ShowPrintPreview: modal from the main window, beside the template editor while it shows.
    void ShowPrintPreview() override;
    // The print page of PcMain's page (0 cheque, 1 deposit slip; null for the others).
    FormPrintPage* PrintPageOf(int page);
    // The page the preview draws and prints: by the template editor's type combo (0 cheque, 1 cash
    // endorsement, 2 transfer endorsement, 3 deposit slip).
    FormPrintPage* PreviewPage();
    // The batch spin edit and batch button of a page (null for the pages without a print road yet).
    QSpinBox* PageBatchSpin(int page) const;
    QPushButton* BatchButton(int page) const;

    // ---- status bar ----
    QString StatusText(int panel) const;
    void SetStatusText(int panel, const QString& text) override;

    // ---- online upgrade (Unit1Upgrade.cpp) ----
    // A double click on a status panel: the version panel (2) starts the check unless one runs.
    void StatusBDblClick(int panel);
    void StartUpgradeCheck();
    bool UpgradeCheckRunning() const;

    // ---- chrome (Unit1Chrome.cpp): system menu, status panels, template keys, party switches ----
    QMenu* PpmSysSet = nullptr;
    QAction* N2 = nullptr; // 登录密码
    QAction* N5 = nullptr; // 软件设置
    QAction* N7 = nullptr; // 软件目录
    QAction* N8 = nullptr; // 快捷方式
    void BtnSoftSetClick();
    void N2Click();
    void N5Click();
    void N7Click();
    void N8Click();
    void StaticText1Click();
    void StaticText2Click();
    void StVuravoClick();
    // Hover and click of the contact panels 4, 5 and 7 (other panels: hint cleared).
    void StatusBMouseMove(int panel);
    void StatusBMouseUp(int panel);
    // F9 (+1) / F8 (-1) on the active page's template list, wrapping round.
    void CycleTemplate(int step);
    // The party switches of the page's template, as stored under its section of the main settings.
    void RestorePartySwitches(int page);

    // ---- mark groups ----
    // Box Number of the mark group Prefix ("ChbDH", "ChbWTS", "ChbWTSDH", "ChbSST", "ChbEms") of its page.
    QCheckBox* MarkBox(const QString& prefix, int number) const;
    // The caption of the first checked box of Prefix + From .. Prefix + To; empty when none.
    QString GetCheckedMarkCaption(const QString& prefix, int to, int from = 1) const;

    // ---- template editor ----
    // A page's template combo was chosen (TForm1.CmbChkListChange and the endorsement combos).
    void CmbChkListChange(QComboBox* combo);
    void BtnPrnSetClick();

    // New-counterpart dialog: fills the entry, true on OK. Defaults to TFormSaveNewDW; tests script it.
    std::function<bool(NewUnitEntry&)> AskNewUnit;

    // ---- TemplateEditorHost ----
    void SetTemplateListItems(BillCategory category, const QStringList& items, int selected) override;
    // The one place where a template's options reach the window: the page of its kind takes them,
    // then NumberChanged := False.
    void ApplyTemplateOptions(const qm::TemplateOptions& options) override;
    void ShowChequeFieldsPrinted(bool payerName, bool bankName, bool account) override;
    void ShowCategoryPage(BillCategory category) override;
    void LoadCategoryLists(BillCategory category) override;
    void LoadTabLists(int page);
    // A waybill mark group's hint: its marks exclude each other (tag 0) or combine.
    void ShowMarkGroupMode(int group);

    // ---- pages ----
    // The page object of tab Index (null outside 0 .. kPageCount - 1).
    qm::MainPage* MainPageAt(int index) const;
    // The page whose templates are of a category (the cheque page has three); null for none.
    qm::MainPage* CategoryPage(BillCategory category) const;

    // ---- controls ----
    QTabWidget* PcMain = nullptr;
    std::array<QWidget*, kPageCount> TabSheets{};
    QListWidget* LbFindData = nullptr;
    std::array<QLabel*, kStatusPanels> StatusB{};
    QCalendarWidget* MonthCalendar = nullptr;

    QPushButton* BtnLookKhdw = nullptr;
    QPushButton* BtnLookUsage = nullptr;
    QPushButton* BtnMoreData = nullptr;
    QMenu* PpmMoreData = nullptr;
    QPushButton* BtnLookLog = nullptr;
    QPushButton* BtnLookTsk = nullptr;
    QPushButton* BtnAllQuery = nullptr;
    QPushButton* BtnPrnSet = nullptr;
    QPushButton* BtnSoftSet = nullptr;
    // Separator lines of the window's layout and the links beside the common buttons.
    TVtLine* VtLine1 = nullptr;
    TVtLine* VtLine2 = nullptr;
    TVtLine* VtLine3 = nullptr;
    TVtLine* VtLine4 = nullptr;
    TVtLine* VtLine5 = nullptr;
    qm::ClickLabel* StaticText1 = nullptr; // the help document
    qm::ClickLabel* StaticText2 = nullptr; // the template downloads
    qm::ClickLabel* StVuravo = nullptr;    // the software download page

    // The login hash read from [Main] at start (empty: no login).
    QString LoginHash;

protected:
    void showEvent(QShowEvent* event) override;
    // The window, frame and title bar included, moved (and made smaller when it must) into the
    // screen's free area.
    void KeepWithinScreen();
    // A placement check once the events now queued are handled (one at a time).
    void QueuePlacement();
    void PlaceAgain();
    // Closing while a batch prints stops the run after the current form; the window closes then.
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The frame: common buttons, PcMain with one sheet per page (each page builds its own), the
    // find list and the status bar.
    void BuildControls();
    QWidget* BuildCommonButtons();
    void ConnectSharedInputs();
    qm::PageInputs GatherSharedInputs();
    void ConnectTypedInputs(const qm::PageInputs& all);
    void ConnectLabelsAndButtons(const qm::PageInputs& all);
    void InstallInputFilters();
    void ConnectPrintRoad();
    // While a job prints (a batch lets the user work the window), its template stays in the editor:
    // the page's template combo and the editor button are disabled.
    void SetPageBusy(QPushButton* button, bool on, QWidget* focusAfter, QComboBox* templateCombo = nullptr) override;
    void EndBatchUi(int page) override;
    void SyncBatchSpin() override;
    const TemplateModel& EditorModel();
    const TemplateModel& PrepareEndorsement(QComboBox* combo, int kind) override;
    const TemplateModel& PreparePageTemplate(const QString& name, int category) override;
    // Page services
    qm::PrintDispatch& Dispatch() override { return PrintRoad; }
    void SetSelectHandler(QComboBox* combo, std::function<void()> handler) override;
    void AddPartyBlocks(const qm::PartyBlock& left, const qm::PartyBlock& right) override;
    void OnPartyPicked(QComboBox* name, std::function<void(int)> picked) override;
    bool NewUnitDetails(NewUnitEntry& entry) override;
    qm::LinkedPage* ShowLinkedPage(int page, const QString& templateName) override;
    // Every page object, in tab order; pages_ indexes them by tab.
    std::vector<std::unique_ptr<qm::MainPage>> ownedPages_;
    std::array<qm::MainPage*, kPageCount> pages_{};
    // The page of tab Index in a role; null when it has not that role.
    template <class Role>
    Role* PageAs(int index) const {
        return dynamic_cast<Role*>(MainPageAt(index));
    }
    // Every page that has a role, in tab order.
    template <class Role>
    std::vector<Role*> PagesAs() const {
        std::vector<Role*> found;
        for (qm::MainPage* page : pages_)
            if (auto* role = dynamic_cast<Role*>(page)) found.push_back(role);
        return found;
    }
    void LookTsk(std::optional<qm::TemplateType> jzdType);
    void RegisterPartyCombos();
    void InstallUpgradeCheck();
    void InstallChrome();
    qm::UpgradeCheck* upgradeCheck_ = nullptr;

    // Page lists
    void LoadPageTemplateCombo(QComboBox* combo, int category) override;
    void LoadThreeComboParty(int page, QComboBox* name, QComboBox* account, QComboBox* bank, QComboBox* name2,
                             QComboBox* account2, QComboBox* bank2, bool runSecond) override;
    void ShowFindListUnder(QComboBox* owner, int minWidth);
    void PickParty(QComboBox* name, QComboBox* account, QComboBox* bank, int index);
    bool SaveBillNumber(int page);
    void SavePageSettings(int page);
    void SetOwnUnitIndex(QComboBox* combo, int index) override;
    void ShowDataWindow();
    QLineEdit* PageNumberEdit(int page) const;
    QComboBox* PageOwnUnitCombo(int page) const;

    // The payer/payee blocks of the pages, in page order: their combos pick a counterpart together.
    std::vector<qm::PartyBlock> partyBlocks_;
    // What a page does after a pick in a block (keyed by the block's name combo), with the unit's
    // index (-1: a text of its own).
    QHash<QComboBox*, std::function<void(int)>> partyPicked_;
    // Option controls: a user's change is saved into the page's template at once.
    void BindOptionCheck(QCheckBox* box, int page, const QString& key) override;
    void BindOptionSpin(QSpinBox* spin, int page, const QString& key) override;
    void BindOptionIndex(QComboBox* combo, int page, const QString& key) override;

    QComboBox* searchOwner_ = nullptr;
    QLineEdit* calendarTarget_ = nullptr;
    QHash<QComboBox*, std::function<void()>> selectHandlers_;
    QList<QLineEdit*> dateEdits_;
    QList<QLineEdit*> amountEdits_;
    QHash<QLineEdit*, QString> refusedAmounts_; // the text each amount edit was last refused with
    QHash<QLineEdit*, QString> farDatesAsked_;  // the far date each date edit was last asked about
    QList<QComboBox*> usageCombos_;
    QList<QLineEdit*> dateLikeEdits_;
    QList<QLineEdit*> pinyinEdits_;
    QList<QSpinBox*> batchSpins_;
    QList<QPushButton*> printButtons_;
    QHash<QWidget*, std::function<void()>> leaveHandlers_;
    QList<QWidget*> reprintLeaves_;
    QHash<QWidget*, std::function<void()>> enterHandlers_;
    QHash<QWidget*, std::function<void()>> hoverHandlers_;
    QHash<const QLabel*, std::pair<QString, QString>> stubLabels_; // prompt, help
    QList<QLineEdit*> endorsementDates_;
    int previousPage_ = 0;
    TemplateModel noTemplate_; // drawn when no template editor exists
    bool shown_ = false;
    qm::WindowFrameWatch* frameWatch_ = nullptr; // the manager's frame and work area
    bool placed_ = false;                        // seen whole within the work area, its frame known, since shown
    bool placeQueued_ = false;                   // a placement check waits in the event queue
    bool changingPage_ = false;
    bool closeAfterJob_ = false;
    // Bill numbers whose save failed, by template section: written with the next save, whatever
    // template is loaded then.
    QHash<QString, QString> pendingNumbers_;
};

// The main window and the template editor, created at start-up (the editor may be absent in tests).
extern TForm1* Form1;
extern TFormSet* FormSet;
