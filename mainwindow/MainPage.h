#pragma once
// One page of the main window, the roles a page takes on, and the services of the window it uses.
//
// A page is an object the window owns (TForm1 keeps one per tab of PcMain). It builds its controls
// into the tab sheet it is given, keeps them as private members under their own names (each with
// that name as its Qt object name), and has its lists, handlers, values and print page. It never
// holds the window: what the pages share (the find list, unit lists, the print dispatch, the
// template editor, settings, the status bar) it reaches through the services it is given, only
// those it uses. The window knows a page only as a MainPage and through the roles it implements
// (ListedPage, OptionsPage, PrintablePage, ...): it never names a page's class.
//
// Adding a page:
//   1. a class <Name>Page : public qm::MainPage and its roles in mainwindow/<Name>Page.h/.cpp,
//      constructed with the services it uses; its PageKind (tab, template category, tab caption,
//      sheet name, record header) is given to MainPage by its constructor; it includes no other
//      page's header;
//   2. its value struct and page builder (PageBuilders.* or a file of its own) and its print page
//      (PrintPages.h: a ValuesPrintPage over the values, declaring its PrintKind); the page owns a
//      small final class in its .cpp that derives from it and answers the print road's calls
//      (values, template, number, commit, busy) from the page's controls;
//   3. one registration: the page object in MakeMainPages (PageRegistry.cpp). The window builds
//      its tab from the PageKind. Pages reach each other only through LinkServices (ShowLinkedPage).
//
// Tests reach a page's controls the way the reprint and the user do: by object name in the
// window's widget tree (QObject::findChild; tests/common/Controls.h). The page's handlers are
// public members of the page, reached through tests/mainwindow/PageOf.h.
#include "data/MainPages.h"
#include "data/RecordViews.h"
#include "data/SharedTables.h"
#include "print/ShareU.h"
#include "print/TemplateOptions.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QObject;
class QPushButton;
class QSpinBox;
class QWidget;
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

namespace qm {
// How a template option's value is written.
enum class OptionValue { Text, Bool, Int };
} // namespace qm

// Writes one key into section "选项设置" of the template's settings file, its value written as
// ValueKind says. False when nothing could be written (a failed write is reported).
bool SaveTemplateOption(const QString& templateName, qm::OptionValue valueKind, const QString& key,
                        const QVariant& value);

namespace qm {

enum class TskLayout;
class PrintDispatch;

class ClickLabel;
class IniFile;
struct PartyBlock;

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

class LinkedPage;

// ---- services: what the window gives its pages, by what they are for ----

// The print road: the dispatch, the preview, the template to print with, the busy state and the
// batch run's controls, the bill number's save.
class PrintServices {
public:
    virtual PrintDispatch& Dispatch() = 0;
    virtual void ShowPrintPreview() = 0;
    virtual const TemplateModel& PrepareEndorsement(QComboBox* combo, int kind) = 0;
    // Loads the page's template Name (of Category) into the editor when another one is loaded
    // there; the editor's model.
    virtual const TemplateModel& PreparePageTemplate(const QString& name, int category) = 0;
    virtual void SetPageBusy(QPushButton* button, bool on, QWidget* focusAfter, QComboBox* templateCombo) = 0;
    virtual void EndBatchUi(int page) = 0;
    virtual void SyncBatchSpin() = 0;
    virtual bool NumberStepped(int page) = 0;
    virtual void SetStatusText(int panel, const QString& text) = 0;

protected:
    ~PrintServices() = default;
};

// The lists of a page: its template combo, the shared tables' lists, the combos' select handlers,
// the counterpart search and the new counterpart's details.
class ListServices {
public:
    virtual void LoadPageTemplateCombo(QComboBox* combo, int category) = 0;
    virtual void ResetTabListsExcept(int page) = 0;
    virtual void SetOwnUnitIndex(QComboBox* combo, int index) = 0;
    virtual void RunSelectHandler(QComboBox* combo) = 0;
    virtual void SetSelectHandler(QComboBox* combo, std::function<void()> handler) = 0;
    virtual void PinyinSearchUnits(QLineEdit* pinyinEdit, QComboBox* nameCombo) = 0;
    virtual bool NewUnitDetails(NewUnitEntry& entry) = 0;

protected:
    ~ListServices() = default;
};

// The payer/payee blocks of a page with a party table.
class PartyServices {
public:
    // Fills a payer/payee block pair from the counterpart list once per page load.
    virtual void LoadThreeComboParty(int page, QComboBox* name, QComboBox* account, QComboBox* bank, QComboBox* name2,
                                     QComboBox* account2, QComboBox* bank2, bool runSecond) = 0;
    // The page's payer/payee blocks pick a counterpart together; Picked runs after a pick in the
    // block of the name combo.
    virtual void AddPartyBlocks(const PartyBlock& left, const PartyBlock& right) = 0;
    virtual void OnPartyPicked(QComboBox* name, std::function<void(int)> picked) = 0;

protected:
    ~PartyServices() = default;
};

// Option controls: a user's change is saved into the page's template at once.
class OptionServices {
public:
    virtual void BindOptionCheck(QCheckBox* box, int page, const QString& key) = 0;
    virtual void BindOptionSpin(QSpinBox* spin, int page, const QString& key) = 0;
    virtual void BindOptionIndex(QComboBox* combo, int page, const QString& key) = 0;

protected:
    ~OptionServices() = default;
};

// The inputs every page shares: the stub labels' hints, the amount's words, the focus.
class InputServices {
public:
    virtual void EdtChkXxJeChange(QLineEdit* edit) = 0;
    virtual void SetMainFormFocus() = 0;
    virtual void UpdateLabelBold(QLabel* label) = 0;
    virtual void EditLabelHint(QLabel* label) = 0;
    virtual void ClearLabelText(QLabel* label) = 0;

protected:
    ~InputServices() = default;
};

// Linked printing (cheque <-> deposit slip).
class LinkServices {
public:
    // Switches to Page with its template Name chosen (when listed); null when the switch was refused.
    virtual LinkedPage* ShowLinkedPage(int page, const QString& templateName) = 0;

protected:
    ~LinkServices() = default;
};

// Every service, as the window gives them to the registration.
struct WindowServices {
    PrintServices& Print;
    ListServices& Lists;
    PartyServices& Parties;
    OptionServices& Options;
    InputServices& Inputs;
    LinkServices& Links;
};

// ---- the page ----

// What a page is, declared once by the page.
struct PageKind {
    MainPageIndex Index;        // its tab of PcMain
    BillCategory Category;      // the template category of its form (the editor's type)
    QString Caption;            // its tab's caption
    const char* SheetName;      // its tab sheet's object name
    const PageRecords* Records; // its print records in the data window: their columns, the
                                // templates its record views list, what a reprint copies
};

class MainPage {
public:
    virtual ~MainPage() = default;
    MainPage(const MainPage&) = delete;
    MainPage& operator=(const MainPage&) = delete;

    const PageKind& Kind() const { return kind_; }
    int Index() const { return kind_.Index; }
    QWidget* Sheet() const { return sheet_; }

    // The controls into the page's tab sheet; Connect then adds the handlers and option bindings.
    void Build(QWidget* sheet) {
        sheet_ = sheet;
        BuildControls(sheet);
    }
    virtual void Connect() = 0;
    virtual PageInputs Inputs() const = 0;

    virtual QComboBox* TemplateCombo() const = 0;
    // The template combo of a template category; null when not the page's (the cheque page has three).
    virtual QComboBox* CategoryCombo(BillCategory category) const {
        return category == kind_.Category ? TemplateCombo() : nullptr;
    }
    virtual void FocusMainInput() = 0;

protected:
    explicit MainPage(const PageKind& kind) : kind_(kind) {}
    virtual void BuildControls(QWidget* sheet) = 0;

private:
    PageKind kind_;
    QWidget* sheet_ = nullptr;
};

// ---- roles: what the window asks of the pages that take them on ----

// Lists filled from the shared tables.
class ListedPage {
public:
    // Lists filled on the page's first entry; the unit combos again after the counterpart list changed.
    virtual void LoadLists() = 0;
    virtual void LoadUnitCombos() = 0;
    // The purpose (dkUsage) or extra-information (dkMoreInfo) list changed.
    virtual void RefillList(DataKind kind) = 0;
    // A list file (letter items, messages) was saved in the data window.
    virtual void ListFileSaved(DataKind /*kind*/) {}

protected:
    ~ListedPage() = default;
};

// Templates with options: the chosen template's options set the page, and what the user changes
// on it (the bill number, the own unit) is saved under the template's section.
class OptionsPage {
public:
    // False (nothing done) for the options of another kind of template.
    virtual bool ApplyOptions(const TemplateOptions& options) = 0;
    virtual QLineEdit* NumberEdit() const { return nullptr; }
    virtual QComboBox* OwnUnitCombo() const { return nullptr; }

protected:
    ~OptionsPage() = default;
};

// Keys of its own in the main settings.
class SettingsPage {
public:
    virtual void ReadMainSettings(const IniFile& ini) = 0;
    virtual void WriteMainSettings(IniFile& ini, const std::function<void(bool)>& check) = 0;

protected:
    ~SettingsPage() = default;
};

// Printed through the print road, also in batch runs.
class PrintablePage {
public:
    virtual FormPrintPage& PrintPage() = 0;
    // The print page that draws a template category of the editor; null when not the page's.
    virtual FormPrintPage* TypePrintPage(BillCategory category) = 0;
    // The batch marker shown or hidden beside the spin edit and the batch button.
    virtual void ShowBatchMarker(bool /*on*/) {}
    // The batch view shows rows of a layout; the deposit slip loads them into that layout's party.
    // JzdType: the deposit-slip type the rows were written for; none for the type shown.
    virtual TskLayout BatchLayout(std::optional<TemplateType> jzdType) = 0;

protected:
    ~PrintablePage() = default;
};

// Mark boxes the template options and the reprint set by name.
class MarkedPage {
public:
    // Box Number of the mark group Prefix; null when the group is not the page's.
    virtual QCheckBox* MarkBox(const QString& prefix, int number) const = 0;

protected:
    ~MarkedPage() = default;
};

// Mark groups whose marks exclude each other or combine (the waybill).
class MarkGroupsPage {
public:
    virtual void ShowMarkGroupMode(int group) = 0;

protected:
    ~MarkGroupsPage() = default;
};

// Endorsement sub-pages and payer fields the template editor switches (the cheque).
class EndorsedPage {
public:
    // The sub-page of an endorsement category (cash, transfer); other categories leave it.
    virtual void ShowEndorsementOf(BillCategory category) = 0;
    virtual void ShowFieldsPrinted(bool payerName, bool bankName, bool account) = 0;

protected:
    ~EndorsedPage() = default;
};

// A paying and a receiving kind of form (the deposit slip): a payment or a receipt slip.
class SlipTypePage {
public:
    virtual TemplateType JzdType() const = 0;

protected:
    ~SlipTypePage() = default;
};

// A kind of form chosen in a radio group (the cheque's 转账/现金, the slip's 付款/收款) that a
// reprint sets: the page follows the kind shown as after the clerk's click, without keeping it as
// the template's default.
class KindedPage {
public:
    virtual void FollowKindShown() = 0;

protected:
    ~KindedPage() = default;
};

// Function keys of its own.
class KeyedPage {
public:
    virtual bool FunctionKey(int key, QWidget* focus) = 0;

protected:
    ~KeyedPage() = default;
};

// Printed linked with another page: takes that page's values.
class LinkedPage {
public:
    virtual void TakeLinked(const LinkedValues& values) = 0;
    virtual QStringList LinkedTemplateItems() const = 0;

protected:
    ~LinkedPage() = default;
};

// What an ApplyOptions does: options of the kind Apply takes go to it; false for any other kind.
template <class Options, class Page>
bool ApplyOptionsOf(const TemplateOptions& options, Page& page, void (Page::*apply)(const Options&)) {
    const auto* o = std::get_if<Options>(&options);
    if (o) (page.*apply)(*o);
    return o != nullptr;
}

// The pages of the window, in tab order, each given the services it uses.
std::vector<std::unique_ptr<MainPage>> MakeMainPages(const WindowServices& services);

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
