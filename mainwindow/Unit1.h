#pragma once
// The main window: one page per form kind (the two endorsement kinds are sub-pages of the cheque
// page), the shared inputs of the pages, the history lists and the counterpart choice, the main
// settings read at start and saved at exit. It is the sink of the template option loaders.
#include "data/FrmDataHost.h"
#include "mainwindow/PrintPages.h"
#include "print/TemplateModel.h"
#include "print/TemplateOptionsSink.h"

#include <QHash>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>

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
class TClickLabel;
class TFormSet;
class TFormPreview;
struct THttpResult;
namespace qm { class UpgradeCheck; }

// What the new-counterpart dialog gives back.
struct TNewUnitEntry {
    QString FullName;
    QString ShortName;
    QString Account;
    QString BankName;
    QString BankNumber;
};

class TForm1 : public QMainWindow, public TTemplateOptionsSink, public TFrmDataHost {
    Q_OBJECT
public:
    // Pages of PcMain.
    enum Page { pgChk = 0, pgJzd, pgDh, pgWts, pgLetter, pgEms, pgSST, kPageCount };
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
    bool NumberStepped(int page);
    bool NumberChanged = false;

    // ---- lists (history lists and counterpart choice) ----
    void LoadChkLists();
    void LoadJzdLists();
    void LoadDhLists();
    void LoadWtsLists();
    void LoadLetterLists();
    void LoadEmsLists();
    void LoadSSTLists();
    void LoadTabLists();
    void ResetTabListsExcept(int pageIndex);
    void LoadChkUnitCombos();
    void LoadJzdUnitCombos();
    void LoadDhUnitCombos();
    void LoadWtsUnitCombos();
    void LoadLetterUnitCombos();
    void LoadEmsUnitCombos();
    void LoadSSTUnitCombos();
    // Unit lists of page 0..6.
    void LoadUnitCombos(int page);
    void CounterpartKeywordFilter(QComboBox* combo, int fieldA, int fieldB, int fieldC);
    void UsageKeywordFilter(QComboBox* combo);
    void PinyinSearchUnits(QLineEdit* pinyinEdit, QComboBox* nameCombo);
    void LbFindDataClick();
    void HideSearchLists();
    void SaveNewPayeeUnit();
    QComboBox* SearchOwner() const { return searchOwner_; }
    // The combo's select handler (party picks and the like), when it has one.
    void RunSelectHandler(QComboBox* combo);

    // ---- page change ----
    void PcMainChanging();
    void PcMainChange();

    // ---- shared page inputs ----
    void EdtChkXxJeChange(QLineEdit* edit);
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
    void EditLabelHint(QLabel* label);
    void ShowLabelHint(QLabel* label);
    void UpdateLabelBold(QLabel* label);
    void ClearLabelText(QLabel* label);
    void SeChkTskMouseMove(QSpinBox* spin);
    void BtnZzbsPrnMouseMove(QPushButton* button);

    // ---- data-window buttons ----
    void BtnLookKhdwClick();
    void BtnLookUsageClick();
    void BtnMoreDataClick();
    void OpenListTable(int kind);  // 3 extra information, 7 items, 8 messages
    void BtnLookLogClick();
    void BtnAllQueryClick();

    // ---- template options ----
    // The active page's template combo and its name.
    QComboBox* PageTemplateCombo(int page) const;
    int ActivePage() const override;

    // ---- TFrmDataHost: what the data window asks of the main window ----
    QString PageTemplateName(int page) const override;
    int JzdType() const override;
    void SharedTableChanged(int kind) override;
    void ClearFindList() override;
    void ListFileSaved(int kind) override;
    QStringList DefaultKhdwLines() const override;
    void SetMainFormFocus() override;
    QStringList LinkedTemplateItems(int page) const override;
    void ShowGeneratedBatch(int page, const QString& templateName, int jzdType) override;
    bool StartBatchRun(const TBatchStartRequest& request) override;
    void ApplyReprint(const qm::TReprintForm& form) override;

    // ---- print road ----
    // The dispatch of every print button and the batch runs, and the pages it prints through.
    TPrintDispatch PrintRoad;
    TChkPrintPage ChkPrint;
    TJzdPrintPage JzdPrint;
    TXjBsPrintPage XjBsPrint;
    TZzBsPrintPage ZzBsPrint;
    // The preview window, created on first use.
    TFormPreview* FrmPreview = nullptr;

    // The page's controls as values, and values put back into the controls.
    TChkValues ReadChkValues() const;
    void ShowChkValues(const TChkValues& v);
    TJzdValues ReadJzdValues() const;
    void ShowJzdValues(const TJzdValues& v);
    TXjBsValues ReadXjBsValues() const;
    TZzBsValues ReadZzBsValues() const;

    void BtnChkPrnClick();
    void BtnJzdPrnClick();
    void BtnXjbsPrnClick();
    void BtnZzbsPrnClick();
    void BtnChkTskClick();
    void BtnJzdTskClick();
    void BtnChktoJzdClick();
    void BtnJzdToChkClick();
    void BtnLookTskClick();
    void CmbChkSkrExit();
    // A party label clicked: printed (window-text colour) <-> not printed (red), stored under Key
    // in the section of the page's template in the main settings.
    void TogglePartyPrint(QLabel* label, int page, const QString& key);
    // TForm1.ShowPrintPreview: modal from the main window, beside the template editor while it shows.
    void ShowPrintPreview() override;
    // The print page of PcMain's page (0 cheque, 1 deposit slip; null for the others).
    TPrintPage* PrintPageOf(int page);
    // The page the preview draws and prints: by the template editor's type combo (0 cheque, 1 cash
    // endorsement, 2 transfer endorsement, 3 deposit slip).
    TPrintPage* PreviewPage();
    // The batch spin edit and batch button of a page (null for the pages without a print road yet).
    QSpinBox* PageBatchSpin(int page) const;
    QPushButton* BatchButton(int page) const;

    // ---- status bar ----
    QString StatusText(int panel) const;
    void SetStatusText(int panel, const QString& text);

    // ---- online upgrade (Unit1Upgrade.cpp) ----
    // A double click on a status panel: the version panel (2) starts the check unless one runs.
    void StatusBDblClick(int panel);
    void StartUpgradeCheck();
    // The information file and its signature have arrived (or failed).
    void UpgradeInfoDone(const THttpResult& info, const THttpResult& signature);
    bool UpgradeCheckRunning() const;

    // ---- option controls (a user's change is saved into the template's settings) ----
    void RgChkTypeClick(int index);
    void RgJzdTypeClick(int index);
    void CmbJzdTypeExit();

    // ---- mark groups ----
    // Sender's group Prefix + From .. Prefix + To ("ChbDH", "ChbWTS", "ChbWTSDH", "ChbSST"): when
    // Sender is checked, exactly the boxes with its Tag are checked; when it is unchecked, the boxes
    // with its Tag are unchecked and the others keep their state.
    void CheckMarkGroup(QCheckBox* sender, int from, const QString& prefix, int to);
    QCheckBox* MarkBox(const QString& prefix, int number) const;

    // ---- template editor ----
    // A page's template combo was chosen (TForm1.CmbChkListChange and the endorsement combos).
    void CmbChkListChange(QComboBox* combo);
    void BtnPrnSetClick();

    // New-counterpart dialog: fills the entry, true on OK. Defaults to TFormSaveNewDW; tests script it.
    std::function<bool(TNewUnitEntry&)> AskNewUnit;

    // ---- TTemplateOptionsSink ----
    void SetTemplateListItems(int category, const QStringList& items, int selected) override;
    void SetLblChkCprQcPrinted(bool printed) override;
    void SetLblChkBankPrinted(bool printed) override;
    void SetLblChkZhPrinted(bool printed) override;
    void SetLbChkBankIdPrinted(bool printed) override;
    void ClearLblChkCgSkrHint() override;
    void ClearLblChkUsageHint() override;
    void SetCmbChkCprmcIndex(int index) override;
    void SetRgChkTypeIndex(int index) override;
    void SetPageCChkBSIndex(int index) override;
    void SetCmbChktoJzdItems(const QStringList& items) override;
    void SetCmbChktoJzdIndex(int index) override;
    void SetBtnChktoJzdEnabled(bool enabled) override;
    void SetChbChkCgPrnChecked(bool checked) override;
    void SetEdtChkNoText(const QString& text) override;
    void ClearLblJzdUsageHint() override;
    void SetChbJzdZLDateDxChecked(bool checked) override;
    void SetChbJzdCgDateDxChecked(bool checked) override;
    void SetSeJzdCopiesValue(int value) override;
    void SetChbJzdPrnCgChecked(bool checked) override;
    void SetCmbJzdTypeText(const QString& text) override;
    void SetRgJzdTypeIndex(int index) override;
    void SetCmbJzdToChkItems(const QStringList& items) override;
    void SetCmbJzdToChkIndex(int index) override;
    void SetBtnJzdToChkEnabled(bool enabled) override;
    void SetEdtJZDNoText(const QString& text) override;
    void SetCmbJzdChprQCIndex(int index) override;
    void SetCmbJzdCprQCIndex(int index) override;
    void SetChbPtdhDxdateChecked(bool checked) override;
    void SetSePtdhCopiesValue(int value) override;
    void SetChbPtDhFgPrnYHChecked(bool checked) override;
    void SetChbPtdhHhtoFjxxChecked(bool checked) override;
    void SetCmbPtdhDefHkfsIndex(int index) override;
    void SetChbDHChecked(int number, bool checked) override;
    void SetEdtDHNoText(const QString& text) override;
    void SetCmbDhHkrQcIndex(int index) override;
    void SetChbWtsDxdateChecked(bool checked) override;
    void SetChbWtsHzlChecked(bool checked) override;
    void SetChbWtsFgPrnYhChecked(bool checked) override;
    void SetChbWtshhtofjxxChecked(bool checked) override;
    void SetCmbWTSYwlxIndex(int index) override;
    void SetCmbWtsDefHkfsIndex(int index) override;
    void SetChbWTSChecked(int number, bool checked) override;
    void SetChbWTSDHChecked(int number, bool checked) override;
    void SetEdtWTSNoText(const QString& text) override;
    void SetCmbWtsLeftQcIndex(int index) override;
    void SetChbLetterUseLyChecked(bool checked) override;
    void SetMmLetterLyVisible(bool visible) override;
    void SetCmbLetterJxrDwIndex(int index) override;
    void SetChbEmsFgPrnSjDwAddressChecked(bool checked) override;
    void SetChbEmsFgPrnJjDwAddressChecked(bool checked) override;
    void SetStEmsDateTypeTag(int tag) override;
    void SetEdtEmsJbrQmText(const QString& text) override;
    void SetGBoxCaption(int group, const QString& caption) override;
    void SetGBoxTag(int group, int tag) override;
    void SetChbEmsCaption(int number, const QString& caption) override;
    void SetChbEmsTag(int number, int tag) override;
    void SetChbEmsChecked(int number, bool checked) override;
    void ShowMarkGroupMode(int group) override;
    void SetEdtEmsNoText(const QString& text) override;
    void SetCmbEmsJjDwMcIndex(int index) override;
    void SetEdtSSTNoText(const QString& text) override;
    void SetChbSSTChecked(int number, bool checked) override;
    void SetCmbSSTFKRQCIndex(int index) override;
    void ClearNumberChanged() override;
    void ShowMainPage(int page, int endorsementSubPage) override;
    void LoadTabLists(int page) override;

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

    // page 0: cheque
    QComboBox* CmbChkList = nullptr;
    QLineEdit* EdtchkDate = nullptr;
    QComboBox* CmbChkSkr = nullptr;
    QLineEdit* EdtChkPysx = nullptr;
    QLineEdit* EdtChkXxJe = nullptr;
    QComboBox* CmbChkUsage = nullptr;
    QComboBox* CmbChkInfo = nullptr;
    QLineEdit* EdtChkPassWord = nullptr;
    TClickLabel* LblChkCprQc = nullptr;
    TClickLabel* LblChkZh = nullptr;
    TClickLabel* LblChkBank = nullptr;
    TClickLabel* LbChkBankId = nullptr;
    QComboBox* CmbChkCprmc = nullptr;
    QComboBox* CmbChkCprzh = nullptr;
    QComboBox* CmbChkCprFkhmc = nullptr;
    QLineEdit* EdtChkBankId = nullptr;
    QLineEdit* edtChkNo = nullptr;
    QGroupBox* RgChkType = nullptr;
    QButtonGroup* RgChkTypeButtons = nullptr;
    QCheckBox* ChbChkCgPrn = nullptr;
    QGroupBox* GbChkTempOptions = nullptr;
    QCheckBox* ChbPrnYear = nullptr;
    QCheckBox* ChbPrnMonth = nullptr;
    QCheckBox* ChbPrnDate = nullptr;
    QCheckBox* ChbJEXX = nullptr;
    QCheckBox* ChbJEDX = nullptr;
    TClickLabel* LblChkCgSkr = nullptr;
    TClickLabel* LblChkUsage = nullptr;
    QComboBox* CmbChktoJzd = nullptr;
    QPushButton* BtnChktoJzd = nullptr;
    QPushButton* BtnChkPrn = nullptr;
    QPushButton* BtnChkTsk = nullptr;
    QSpinBox* SeChkTsk = nullptr;
    QTabWidget* PageCChkBS = nullptr;
    // cash endorsement
    QComboBox* CmbXjBsList = nullptr;
    QComboBox* CmbXjBsBbsr = nullptr;
    QComboBox* CmbXjBsZjmc = nullptr;
    QLineEdit* EdtXjbsFzjg = nullptr;
    QComboBox* CmbxjBsSfz = nullptr;
    QComboBox* CmbXjbsInfo = nullptr;
    QLineEdit* EdtXjbsDate = nullptr;
    QPushButton* BtnXjbsPrn = nullptr;
    // transfer endorsement
    QComboBox* CmbZzBsList = nullptr;
    QComboBox* CmbZzBsBbsr = nullptr;
    QComboBox* CmbZzbsSkzh = nullptr;
    QComboBox* CmbZzbsSkyh = nullptr;
    QComboBox* CmbZzbsInfo = nullptr;
    QLineEdit* EdtZzbsDate = nullptr;
    QPushButton* BtnZzbsPrn = nullptr;

    // page 1: deposit slip
    QComboBox* CmbJzdList = nullptr;
    QLineEdit* EdtJzdDate = nullptr;
    TClickLabel* lbJZDLeft = nullptr;
    TClickLabel* lbJZDRight = nullptr;
    QComboBox* CmbJzdChprQC = nullptr;
    QComboBox* CmbJzdChprZh = nullptr;
    QComboBox* CmbJzdChprYh = nullptr;
    QLineEdit* EdtJzdLeftPysx = nullptr;
    QComboBox* CmbJzdCprQC = nullptr;
    QComboBox* CmbJzdCprZh = nullptr;
    QComboBox* CmbJzdCprYh = nullptr;
    QLineEdit* EdtJzdRightPysx = nullptr;
    QLineEdit* EdtJzdXxJe = nullptr;
    QComboBox* CmbJzdType = nullptr;
    QLineEdit* EdtJzdNum = nullptr;
    QLineEdit* edtJZDNo = nullptr;
    QComboBox* CmbJzdUsage = nullptr;
    QComboBox* CmbJzdInfo = nullptr;
    QLineEdit* EdtJzdPwd = nullptr;
    TClickLabel* LblJzdUsage = nullptr;
    QGroupBox* RgJzdType = nullptr;
    QButtonGroup* RgJzdTypeButtons = nullptr;
    QCheckBox* ChbJzdPrnCg = nullptr;
    QCheckBox* ChbJzdZLDateDx = nullptr;
    QCheckBox* ChbJzdCgDateDx = nullptr;
    QSpinBox* SeJzdCopies = nullptr;
    QComboBox* CmbJzdToChk = nullptr;
    QPushButton* BtnJzdToChk = nullptr;
    QPushButton* BtnJzdPrn = nullptr;
    QPushButton* BtnJzdTsk = nullptr;
    QSpinBox* SeJzdTsk = nullptr;

    // page 2: ordinary wire transfer
    QComboBox* CmbDhList = nullptr;
    QLineEdit* EdtDhDate = nullptr;
    TClickLabel* lbDHLeft = nullptr;
    TClickLabel* lbDHRight = nullptr;
    QComboBox* CmbDhHkrQc = nullptr;
    QComboBox* CmbDhHkrZh = nullptr;
    QComboBox* CmbDhHkrYh = nullptr;
    QLineEdit* EdtPtDhHkrSs = nullptr;
    QLineEdit* EdtPtDhHkrDs = nullptr;
    QLineEdit* EdtPtDhHkrQx = nullptr;
    QComboBox* CmbDhSkrQc = nullptr;
    QComboBox* CmbDhSkrZh = nullptr;
    QComboBox* CmbDhSkrYh = nullptr;
    QLineEdit* EdtPtDhSkrSs = nullptr;
    QLineEdit* EdtPtDhSkrDs = nullptr;
    QLineEdit* EdtPtDhSkrQx = nullptr;
    QLineEdit* EdtDhXxJe = nullptr;
    QLineEdit* edtDHNo = nullptr;
    QLineEdit* EdtDhPassWord = nullptr;
    QComboBox* CmbDhUsage = nullptr;
    QComboBox* CmbDhInfo = nullptr;
    QLineEdit* EdtDhPysx = nullptr;
    std::array<QCheckBox*, 3> ChbDH{};  // 1..2
    QCheckBox* ChbPtdhDxdate = nullptr;
    QCheckBox* ChbPtDhFgPrnYH = nullptr;
    QComboBox* CmbPtdhDefHkfs = nullptr;
    QCheckBox* ChbPtdhHhtoFjxx = nullptr;
    QSpinBox* SePtdhCopies = nullptr;
    QPushButton* BtnPtdhPrn = nullptr;
    QPushButton* BtnPtdhTsk = nullptr;
    QSpinBox* SePtdhTsk = nullptr;

    // page 3: business entrustment
    QComboBox* CmbWtsList = nullptr;
    QLineEdit* EdtWtsDate = nullptr;
    TClickLabel* lbWtsLeft = nullptr;
    TClickLabel* lbWtsRight = nullptr;
    QComboBox* CmbWtsLeftQc = nullptr;
    QComboBox* CmbWtsLeftZh = nullptr;
    QComboBox* CmbWtsLeftYh = nullptr;
    QLineEdit* EdtWtsLeftSs = nullptr;
    QLineEdit* EdtWtsLeftDs = nullptr;
    QLineEdit* EdtWtsLeftQx = nullptr;
    QComboBox* CmbWtsRightQc = nullptr;
    QComboBox* CmbWtsRightZh = nullptr;
    QComboBox* CmbWtsRightYh = nullptr;
    QLineEdit* EdtWtsRightSs = nullptr;
    QLineEdit* EdtWtsRightDs = nullptr;
    QLineEdit* EdtWtsRightQx = nullptr;
    QLineEdit* EdtWtsJeXx = nullptr;
    QLineEdit* edtWTSNo = nullptr;
    QLineEdit* EdtWtsPassWord = nullptr;
    QLineEdit* EdtWtsJjhkqz = nullptr;
    QComboBox* CmbWtsUsage = nullptr;
    QComboBox* CmbWtsInfo = nullptr;
    QLineEdit* EdtQt = nullptr;
    QLineEdit* EdtWtsPysx = nullptr;
    std::array<QCheckBox*, 6> ChbWTS{};    // 1..5
    std::array<QCheckBox*, 3> ChbWTSDH{};  // 1..2
    QCheckBox* ChbWtsDxdate = nullptr;
    QCheckBox* ChbWtsFgPrnYh = nullptr;
    QComboBox* CmbWtsDefHkfs = nullptr;
    QComboBox* CmbWTSYwlx = nullptr;
    QCheckBox* chbWtshhtofjxx = nullptr;
    QCheckBox* ChbWtsHzl = nullptr;
    QPushButton* BtnWtsPrn = nullptr;
    QPushButton* BtnWtsTsk = nullptr;
    QSpinBox* SeWtsTsk = nullptr;

    // page 4: envelope
    QComboBox* CmbLetterList = nullptr;
    QLineEdit* EdtLetterSxrZip = nullptr;
    QLineEdit* EdtLetterSxrSs = nullptr;
    QLineEdit* EdtLetterSxrDs = nullptr;
    QLineEdit* EdtLetterSxrQx = nullptr;
    QLineEdit* EdtLetterSxrAdd = nullptr;
    QComboBox* CmbLetterSxrDw = nullptr;
    QComboBox* CmbLetterSxrXm = nullptr;
    QComboBox* CmbLetterSxrBm = nullptr;
    QComboBox* CmbLetterSxrCw = nullptr;
    QComboBox* CmbLetterSxrSy = nullptr;
    QComboBox* CmbLetterJxrDw = nullptr;
    QComboBox* CmbLetterJxrMc = nullptr;
    QLineEdit* EdtLetterJxrSs = nullptr;
    QLineEdit* EdtLetterJxrDs = nullptr;
    QLineEdit* EdtLetterJxrQx = nullptr;
    QLineEdit* EdtLetterJxrAdd = nullptr;
    QLineEdit* EdtLetterJxrZip = nullptr;
    QCheckBox* ChbLetterUseLy = nullptr;
    QPlainTextEdit* MmLetterLy = nullptr;
    QPushButton* BtnLetterPrn = nullptr;
    QPushButton* BtnLetterTskSave = nullptr;
    QGroupBox* GroupBoxLetterTsk = nullptr;
    QSpinBox* SeLetterTsk = nullptr;
    QLabel* LblAllTsk = nullptr;

    // page 5: express waybill
    QComboBox* CmbEmsList = nullptr;
    QComboBox* CmbEmsJjrXm = nullptr;
    QComboBox* CmbEmsJjDwMc = nullptr;
    QLineEdit* EdtEmsJjDwTel = nullptr;
    QLineEdit* EdtEmsJjrMobile = nullptr;
    QLineEdit* EdtEmsJjDwZip = nullptr;
    QLineEdit* EdtEmsJjDwSs = nullptr;
    QLineEdit* EdtEmsJjDwDs = nullptr;
    QLineEdit* EdtEmsJjDwQx = nullptr;
    QLineEdit* EdtEmsJjDwAddress = nullptr;
    QLineEdit* EdtEmsFrom = nullptr;
    QComboBox* CmbEmsSjrXm = nullptr;
    QComboBox* CmbEmsSjDwMc = nullptr;
    QLineEdit* EdtEmsSjDwTel = nullptr;
    QLineEdit* EdtEmsSjrMobile = nullptr;
    QLineEdit* EdtEmsSjDwZip = nullptr;
    QLineEdit* EdtEmsSjDwSs = nullptr;
    QLineEdit* EdtEmsSjDwDs = nullptr;
    QLineEdit* EdtEmsSjDwQx = nullptr;
    QLineEdit* EdtEmsSjDwAddress = nullptr;
    QLineEdit* EdtEmsTo = nullptr;
    QDateEdit* DTPickerEms = nullptr;
    TClickLabel* stEmsDateType = nullptr;
    QLineEdit* EdtEmsJjrQm = nullptr;
    QLineEdit* EdtEmsJbrQm = nullptr;
    QLineEdit* EdtEmsNo = nullptr;
    QComboBox* CmbEmsWP = nullptr;
    QComboBox* CmbEmsLY = nullptr;
    QLineEdit* EdtEmsLength = nullptr;
    QLineEdit* EdtEmsWidth = nullptr;
    QLineEdit* EdtEmsHeight = nullptr;
    QLineEdit* EdtEmsTjGk = nullptr;
    QLineEdit* EdtEmsCount = nullptr;
    QLineEdit* EdtEmsWeigth = nullptr;
    QLineEdit* EdtEmsZf = nullptr;
    QLineEdit* EdtEmsYf = nullptr;
    QLineEdit* EdtEmsJjf = nullptr;
    QLineEdit* EdtEmsBjf = nullptr;
    QLineEdit* EdtEmsTotalFY = nullptr;
    std::array<QGroupBox*, 4> GBox{};      // 1..3
    std::array<QCheckBox*, 10> ChbEms{};   // 1..9
    QCheckBox* ChbEmsFgPrnSjDwAddress = nullptr;
    QCheckBox* ChbEmsFgPrnJjDwAddress = nullptr;
    QPushButton* BtnEmsPrint = nullptr;
    QPushButton* BtnEmsTskSave = nullptr;
    QSpinBox* SEEmsTsk = nullptr;
    QLineEdit* EdtEmsPysx = nullptr;

    // page 6: real-time transfer
    QComboBox* CmbSSTFKList = nullptr;
    QLineEdit* EdtSSTDate = nullptr;
    QLineEdit* edtSSTNo = nullptr;
    TClickLabel* lbSstLeft = nullptr;
    TClickLabel* lbSSTRight = nullptr;
    QComboBox* CmbSSTFKRQC = nullptr;
    QComboBox* CmbSSTFKRZH = nullptr;
    QComboBox* CmbSSTFKHMC = nullptr;
    QComboBox* CmbSSTRightQC = nullptr;
    QComboBox* CmbSSTRightZH = nullptr;
    QComboBox* CmbSSTRightYH = nullptr;
    QLineEdit* EdtSSTJEXx = nullptr;
    QLineEdit* EdtSSTJEDx = nullptr;
    QComboBox* CmbSSTUsage = nullptr;
    QLineEdit* EdtSSTPassword = nullptr;
    QComboBox* CmbSSTMoreInfo = nullptr;
    QLineEdit* EdtSSTCgDate = nullptr;
    QLineEdit* LeSSTCgSKR = nullptr;
    QLineEdit* LeSSTCgJE = nullptr;
    QLineEdit* LeSSTCgUsage = nullptr;
    std::array<QCheckBox*, 11> ChbSST{};  // 1..10
    QPushButton* BtnSSTPrint = nullptr;
    QPushButton* BtnSSTTskSave = nullptr;
    QSpinBox* SeSSTTsk = nullptr;

    // The login hash read from [Main] at start (empty: no login).
    QString LoginHash;

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Control building, one routine per page.
    void BuildControls();
    QWidget* BuildCommonButtons();
    void BuildChkPage(QWidget* page);
    void BuildJzdPage(QWidget* page);
    void BuildDhPage(QWidget* page);
    void BuildWtsPage(QWidget* page);
    void BuildLetterPage(QWidget* page);
    void BuildEmsPage(QWidget* page);
    void BuildSSTPage(QWidget* page);
    void ConnectSharedInputs();
    void ConnectOptionHandlers();
    void ConnectPrintRoad();
    // While a job prints (a batch lets the user work the window), its template stays in the editor:
    // the page's template combo and the editor button are disabled.
    void SetPageBusy(QPushButton* button, bool on, QWidget* focusAfter, QComboBox* templateCombo = nullptr);
    void EndBatchUi(int page);
    void SyncBatchSpin();
    void CommittedChk(const TPrintedForm& form, const TCommitResult& result);
    void CommittedJzd(const TPrintedForm& form, const TCommitResult& result);
    const TTemplateModel& EditorModel();
    const TTemplateModel& PrepareEndorsement(QComboBox* combo, int kind);
    void LookTsk(int jzdType);
    void RegisterPartyCombos();
    void InstallUpgradeCheck();
    qm::UpgradeCheck* upgradeCheck_ = nullptr;

    // Page lists
    void LoadPageTemplateCombo(QComboBox* combo, int category);
    void LoadThreeComboParty(int page, QComboBox* name, QComboBox* account, QComboBox* bank,
                             QComboBox* name2, QComboBox* account2, QComboBox* bank2, bool runSecond);
    void ShowFindListUnder(QComboBox* owner, int minWidth);
    void PickParty(QComboBox* name, QComboBox* account, QComboBox* bank, int index);
    void ChkOwnUnitSelect(QComboBox* combo, bool usersChoice);
    void CmbChkSkrSelect();
    bool SaveBillNumber(int page);
    void SavePageSettings(int page);
    void SetOwnUnitIndex(QComboBox* combo, int index);
    void ShowDataWindow();
    QLineEdit* PageNumberEdit(int page) const;
    QComboBox* PageOwnUnitCombo(int page) const;

    QComboBox* searchOwner_ = nullptr;
    QLineEdit* calendarTarget_ = nullptr;
    QHash<QComboBox*, std::function<void()>> selectHandlers_;
    QList<QLineEdit*> dateEdits_;
    QList<QLineEdit*> amountEdits_;
    QList<QComboBox*> usageCombos_;
    int previousPage_ = 0;
    TTemplateModel noTemplate_;  // drawn when no template editor exists
    bool shown_ = false;
    bool changingPage_ = false;
};

// The main window and the template editor, created at start-up (the editor may be absent in tests).
extern TForm1* Form1;
extern TFormSet* FormSet;

// Writes one key into section "选项设置" of the template's settings file: kind 0 as text, 1 as a
// boolean, 2 as an integer; any other kind writes nothing. False when nothing could be written
// (a failed write is reported).
bool SaveTemplateOption(const QString& templateName, int valueKind, const QString& key, const QVariant& value);

namespace qm {
// The two built-in sample counterpart records (used when the counterpart file is missing).
QStringList DefaultKhdwLines();
// One counterpart record from the new-counterpart dialog, every field quoted.
QString NewUnitRecordLine(const TNewUnitEntry& entry);
// Appends one line to a text table (created when missing), atomically. False (with the reason)
// when the file could not be written.
bool AppendTableLine(const QString& path, const QString& line, QString* error = nullptr);
} // namespace qm
