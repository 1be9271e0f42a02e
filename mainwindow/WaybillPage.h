#pragma once
// The express waybill page (PcMain page 5).
#include "mainwindow/MainPage.h"

#include <array>
#include <memory>

struct EmsValues;
struct PrintedFormRecord;
struct CommitResult;
class QMenu;

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace qm {

class ClickLabel;
struct FormGrid;

class WaybillPage final : public MainPage,
                          public ListedPage,
                          public OptionsPage,
                          public PrintablePage,
                          public MarkedPage,
                          public MarkGroupsPage {
public:
    WaybillPage(PrintServices& road, ListServices& lists, OptionServices& options, InputServices& inputs);
    ~WaybillPage() override;

    void LoadEmsLists();
    void LoadEmsUnitCombos();

    void ApplyExpressOptions(const ExpressOptions& o);

    EmsValues ReadEmsValues() const;
    void ShowEmsValues(const EmsValues& v);
    void BtnEmsPrintClick();
    void BtnEmsTskSaveClick();
    // A date format chosen: the label's Tag, written as "日期打印格式".
    void N12007751Click(int index);
    // A user's click on mark K (1..9): in an exclusive group the others are cleared.
    void ChbEms1Click(int k);
    // A click on group box G (1..3): flips between exclusive (Tag 0) and combined (Tag 1).
    void GBox1Click(int g);
    // Right-button renames of a group (G 1..3) and of a mark (K 1..9), asked through the input dialog.
    void GBox1MouseUp(int g);
    void ChbEms1MouseUp(int k);
    // Tag 0: plain caption, at most one mark left; otherwise a bold caption.
    void ShowEmsMarkGroupMode(int g);
    void EdtEmsJbrQmExit();
    // The goods and message combos refill from their list files on entry when marked stale.
    void RefillEmsListCombos();

    // MainPage and its roles
    void Connect() override;
    PageInputs Inputs() const override;
    void LoadLists() override { LoadEmsLists(); }
    void LoadUnitCombos() override { LoadEmsUnitCombos(); }
    void RefillList(DataKind kind) override;
    bool ApplyOptions(const TemplateOptions& options) override;
    QComboBox* TemplateCombo() const override { return CmbEmsList; }
    void FocusMainInput() override;
    FormPrintPage& PrintPage() override;
    FormPrintPage* TypePrintPage(BillCategory category) override;
    TskLayout BatchLayout(std::optional<TemplateType> jzdType) override;
    QLineEdit* NumberEdit() const override { return EdtEmsNo; }
    QComboBox* OwnUnitCombo() const override { return CmbEmsJjDwMc; }
    QCheckBox* MarkBox(const QString& prefix, int number) const override;
    void ShowMarkGroupMode(int group) override { ShowEmsMarkGroupMode(group); }
    void ListFileSaved(DataKind kind) override;

private:
    PrintServices& road_;
    ListServices& lists_;
    OptionServices& options_;
    InputServices& inputs_;
    void BuildControls(QWidget* page) override;
    void BuildAddressControls(FormGrid& f);
    void BuildParcelControls(FormGrid& f);
    QWidget* BuildMarkGroups();
    // Added counterparts join the unit and contact lists.
    void CommittedEms(const PrintedFormRecord& form, const CommitResult& result);

    class WaybillPrint;
    std::unique_ptr<WaybillPrint> print_;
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
    ClickLabel* stEmsDateType = nullptr;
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
    std::array<QGroupBox*, 4> GBox{};    // 1..3
    std::array<QCheckBox*, 10> ChbEms{}; // 1..9
    QCheckBox* ChbEmsFgPrnSjDwAddress = nullptr;
    QCheckBox* ChbEmsFgPrnJjDwAddress = nullptr;
    QPushButton* BtnEmsPrint = nullptr;
    QPushButton* BtnEmsTskSave = nullptr;
    QSpinBox* SEEmsTsk = nullptr;
    QLineEdit* EdtEmsPysx = nullptr;
    // The date print formats' pop-up menu of stEmsDateType (items 0..3).
    QMenu* ppmDateType = nullptr;
};

} // namespace qm
