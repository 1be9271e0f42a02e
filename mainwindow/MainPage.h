#pragma once
// One page of the main window, and the few services of the window a page may use.
//
// A page is an object the window owns (TForm1 keeps one per tab of PcMain). It builds its controls
// into the tab sheet it is given, keeps them as private members under their own names (each with
// that name as its Qt object name), and has its lists, handlers, values and print page. It never
// holds the window: what the pages share (the find list, unit lists, the print dispatch, the
// template editor, settings, the status bar) it reaches through PageServices. The window routes
// through MainPage: tab switches, options, history lists, the shared inputs, batch runs, preview.
//
// Adding a page:
//   1. a class <Name>Page : public qm::MainPage in mainwindow/<Name>Page.h/.cpp, constructed with
//      the PageServices and its index in PcMain; it includes no other page's header;
//   2. its value struct and page builder (PageBuilders.* or a file of its own) and its print page
//      (PrintPages.h: a ValuesPrintPage over the values); the page owns a small final class in its
//      .cpp that derives from it and answers the print road's calls (values, template, number,
//      commit, busy) from the page's controls;
//   3. one registration: the page object in TForm1's constructor (Unit1.cpp), its tab caption
//      and sheet name beside the others (Unit1Pages.cpp), and a typed accessor when tests call
//      its handlers. Pages reach each other only through PageServices (ShowLinkedPage).
//
// Tests reach a page's controls the way the reprint and the user do: by object name in the
// window's widget tree (QObject::findChild; tests/common/Controls.h). The page's handlers are
// public members of the page, reached through TForm1's typed page accessors.
#include "print/TemplateOptions.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <variant>

class QCheckBox;
class QComboBox;
class QDate;
class QLineEdit;
class QObject;
class QPushButton;
class QSpinBox;
class QWidget;
class PrintDispatch;
class FormPrintPage;
class TemplateModel;
struct ChkValues;
struct JzdValues;
class QLabel;
class QVariant;

// What the new-counterpart dialog gives back.
struct NewUnitEntry {
    QString FullName;
    QString ShortName;
    QString Account;
    QString BankName;
    QString BankNumber;
};

// Writes one key into section "选项设置" of the template's settings file: kind 0 as text, 1 as a
// boolean, 2 as an integer; any other kind writes nothing. False when nothing could be written
// (a failed write is reported).
bool SaveTemplateOption(const QString& templateName, int valueKind, const QString& key, const QVariant& value);

namespace qm {

enum class TskLayout;

class ClickLabel;
class IniFile;
struct PartyBlock;

// Tabs of PcMain.
enum MainPageIndex : int { pgChk = 0, pgJzd, pgDh, pgWts, pgLetter, pgEms, pgSST, kPageCount };

// The inputs of a page that behave alike on every page; the window connects them once.
struct PageInputs {
    QList<QLineEdit*> Amounts;    // words and checks follow; the first takes the calculator's total
    QList<QLineEdit*> Dates;      // today at start, checked on leaving, double click / right click
    QList<QLineEdit*> DateLike;   // double click and right click only (a number picked like a date)
    QList<QComboBox*> Usages;     // purpose and extra information: typed item numbers, find list
    QList<QComboBox*> PartyNames; // typing lists the matching units
    QList<QComboBox*> Contacts;   // typing lists contact person, unit and phone
    QList<std::pair<QLineEdit*, QComboBox*>> Pinyin;
    QList<QComboBox*> TemplateCombos; // choosing one loads it into the template editor
    QList<QPushButton*> PrintButtons;
    QSpinBox* BatchSpin = nullptr;
    QPushButton* BatchButton = nullptr;
    // Stub labels: click edits the hint text, hovering shows it.
    struct StubLabel {
        ClickLabel* Label = nullptr;
        QString Prompt;
        QString Help;
    };
    QList<StubLabel> StubLabels;
    // Party print switches: their state is stored under Key in the template's section.
    struct PartySwitch {
        ClickLabel* Label = nullptr;
        QString Key;
    };
    QList<PartySwitch> PartySwitches;
    // Page rules run when an input is left or takes the Enter key.
    QList<std::pair<QWidget*, std::function<void()>>> OnLeave;
    QList<std::pair<QWidget*, std::function<void()>>> OnEnter;
    QList<std::pair<QWidget*, std::function<void()>>> OnHover;
    // Inputs whose leave rule (not their select handler) runs when a reprinted record fills them.
    QList<QWidget*> ReprintLeaves;
    // Dates of the endorsement sub-pages (their calendar hint is worded apart).
    QList<QLineEdit*> EndorsementDates;
};

// Values carried from one page to a linked one (cheque <-> deposit slip).
using LinkedValues = std::variant<const ChkValues*, const JzdValues*>;

class MainPage;

// What the window gives its pages.
class PageServices {
public:
    virtual int ActivePage() const = 0;
    virtual void SetStatusText(int panel, const QString& text) = 0;
    virtual PrintDispatch& Dispatch() = 0;
    virtual void ShowPrintPreview() = 0;
    // The template editor's model (an empty one without editor).
    virtual const TemplateModel& EditorModel() = 0;
    virtual const TemplateModel& PrepareEndorsement(QComboBox* combo, int kind) = 0;
    // Loads the page's template Name into the editor when another one is loaded there; the editor's model.
    virtual const TemplateModel& PreparePageTemplate(const QString& name, int page) = 0;
    // A page's template combo was chosen.
    virtual void CmbChkListChange(QComboBox* combo) = 0;
    virtual void SetPageBusy(QPushButton* button, bool on, QWidget* focusAfter, QComboBox* templateCombo) = 0;
    virtual void EndBatchUi(int page) = 0;
    virtual void SyncBatchSpin() = 0;
    virtual bool NumberStepped(int page) = 0;
    virtual void ResetTabListsExcept(int page) = 0;
    virtual void LoadPageTemplateCombo(QComboBox* combo, int category) = 0;
    // Fills a payer/payee block pair from the counterpart list once per page load.
    virtual void LoadThreeComboParty(int page, QComboBox* name, QComboBox* account, QComboBox* bank, QComboBox* name2,
                                     QComboBox* account2, QComboBox* bank2, bool runSecond) = 0;
    virtual void SetOwnUnitIndex(QComboBox* combo, int index) = 0;
    virtual void RunSelectHandler(QComboBox* combo) = 0;
    virtual void SetSelectHandler(QComboBox* combo, std::function<void()> handler) = 0;
    // The page's payer/payee blocks pick a counterpart together; Picked runs after a pick in the
    // block of the name combo.
    virtual void AddPartyBlocks(const PartyBlock& left, const PartyBlock& right) = 0;
    virtual void OnPartyPicked(QComboBox* name, std::function<void(int)> picked) = 0;
    virtual void PinyinSearchUnits(QLineEdit* pinyinEdit, QComboBox* nameCombo) = 0;
    virtual void EdtChkXxJeChange(QLineEdit* edit) = 0;
    virtual void SetMainFormFocus() = 0;
    virtual void UpdateLabelBold(QLabel* label) = 0;
    virtual void EditLabelHint(QLabel* label) = 0;
    virtual void ClearLabelText(QLabel* label) = 0;
    // Option controls: a user's change is saved into the page's template at once.
    virtual void BindOptionCheck(QCheckBox* box, int page, const QString& key) = 0;
    virtual void BindOptionSpin(QSpinBox* spin, int page, const QString& key) = 0;
    virtual void BindOptionIndex(QComboBox* combo, int page, const QString& key) = 0;
    virtual bool NewUnitDetails(NewUnitEntry& entry) = 0;
    // Switches to Page with its template Name chosen (when listed); null when the switch was refused.
    virtual MainPage* ShowLinkedPage(int page, const QString& templateName) = 0;

protected:
    ~PageServices() = default;
};

class MainPage {
public:
    virtual ~MainPage() = default;
    MainPage(const MainPage&) = delete;
    MainPage& operator=(const MainPage&) = delete;

    int Index() const { return index_; }
    QWidget* Sheet() const { return sheet_; }

    // The controls into the page's tab sheet; Connect then adds the handlers and option bindings.
    void Build(QWidget* sheet) {
        sheet_ = sheet;
        BuildControls(sheet);
    }
    virtual void Connect() = 0;
    virtual PageInputs Inputs() const = 0;

    // Lists filled on the page's first entry; the unit combos again after the counterpart list changed.
    virtual void LoadLists() = 0;
    virtual void LoadUnitCombos() = 0;
    // The purpose (kind 2) or extra-information (kind 3) list changed.
    virtual void RefillList(int kind) = 0;
    // A list file (letter items, messages) was saved in the data window.
    virtual void ListFileSaved(int /*kind*/) {}
    // The options of a template of the page's kind; other kinds are ignored.
    virtual void ApplyOptions(const TemplateOptions& options) = 0;
    // The page's own keys of the main settings.
    virtual void ReadMainSettings(const IniFile& /*ini*/) {}
    virtual void WriteMainSettings(IniFile& /*ini*/, const std::function<void(bool)>& /*check*/) {}
    virtual void ShowToday(const QDate& /*today*/) {}

    virtual QComboBox* TemplateCombo() const = 0;
    // The template combo of a template category (the cheque page has three); null when not the page's.
    virtual QComboBox* CategoryCombo(int category) const = 0;
    virtual QLineEdit* NumberEdit() const { return nullptr; }
    virtual QComboBox* OwnUnitCombo() const { return nullptr; }
    virtual void FocusMainInput() = 0;

    virtual FormPrintPage& PrintPage() = 0;
    // The print page that draws a template type of the editor (0 cheque .. 8 real-time); null when
    // not the page's.
    virtual FormPrintPage* TypePrintPage(int type) = 0;
    // The batch marker shown or hidden beside the spin edit and the batch button.
    virtual void ShowBatchMarker(bool /*on*/) {}
    // The batch view shows rows of a layout; the deposit slip loads them into that layout's party.
    virtual TskLayout BatchLayout(int jzdType) = 0;

    virtual QCheckBox* MarkBox(const QString& /*prefix*/, int /*number*/) const { return nullptr; }
    virtual bool FunctionKey(int /*key*/, QWidget* /*focus*/) { return false; }
    virtual void TakeLinked(const LinkedValues& /*values*/) {}
    virtual QStringList LinkedTemplateItems() const { return {}; }

protected:
    MainPage(PageServices& services, int index) : S(services), index_(index) {}
    virtual void BuildControls(QWidget* sheet) = 0;
    PageServices& S;

private:
    int index_;
    QWidget* sheet_ = nullptr;
};

} // namespace qm

namespace qm {

// Counterpart records (defined beside the window).
// The two built-in sample counterpart records (used when the counterpart file is missing).
QStringList DefaultKhdwLines();
// One counterpart record from the new-counterpart dialog, every field quoted.
QString NewUnitRecordLine(const NewUnitEntry& entry);
// Appends one line to a text table (created when missing), synced. False (with the reason)
// when the file could not be written.
bool AppendTableLine(const QString& path, const QString& line, QString* error = nullptr);
} // namespace qm
