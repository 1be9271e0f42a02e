/*
 * Declares the deposit-slip page: one class that is a MainPage and also takes the listed, options,
 * printable, slip-type, kinded and linked roles, so the main window can reach it through any of
 * those interfaces. Its handlers and value readers work through six service objects given to the
 * constructor and kept only as references. Printing goes through a nested SlipPrint object that
 * the page owns in print_. The control pointers all start null, so any method that reaches a
 * control assumes the page's controls have been built first.
 */
#pragma once
// The deposit-slip page (PcMain page 1).
#include "mainwindow/MainPage.h"

#include <memory>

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
struct JzdValues;
struct PrintedFormRecord;
struct CommitResult;

namespace qm {

class ClickLabel;

class DepositSlipPage final : public MainPage,
                              public ListedPage,
                              public OptionsPage,
                              public PrintablePage,
                              public SlipTypePage,
                              public KindedPage,
                              public LinkedPage {
public:
    // Each service is stored as a reference and never copied, so every service passed here must
    // outlive the page.
    DepositSlipPage(PrintServices& road, ListServices& lists, PartyServices& parties, OptionServices& options,
                    InputServices& inputs, LinkServices& links);
    // Declared here and defined out of line because print_ is a unique_ptr to SlipPrint, which is
    // incomplete in this header; the destructor must be compiled where SlipPrint is complete.
    ~DepositSlipPage() override;

    // Reads the controls into a JzdValues; ShowJzdValues writes such a value back into the same
    // controls.
    JzdValues ReadJzdValues() const;
    void ShowJzdValues(const JzdValues& v);

    void LoadJzdLists();
    void LoadJzdUnitCombos();
    void BtnJzdPrnClick();
    void BtnJzdTskClick();
    void BtnJzdToChkClick();
    void RgJzdTypeClick(int index);
    void FollowKindShown() override;
    void CmbJzdTypeExit();
    void EdtJzdNumExit();

    void ApplyDepositSlipOptions(const DepositSlipOptions& o);
    // 0 paying slip, 1 receiving slip.
    TemplateType JzdType() const override;

    // MainPage and its roles
    void Connect() override;
    PageInputs Inputs() const override;
    // Both list overrides only forward to the page's own loaders, so the main window and the
    // page's handlers share one loading path.
    void LoadLists() override { LoadJzdLists(); }
    void LoadUnitCombos() override { LoadJzdUnitCombos(); }
    void RefillList(DataKind kind) override;
    bool ApplyOptions(const TemplateOptions& options) override;
    // Returns the raw pointer, which is still null if called before the controls exist.
    QComboBox* TemplateCombo() const override { return CmbJzdList; }
    void FocusMainInput() override;
    FormPrintPage& PrintPage() override;
    FormPrintPage* TypePrintPage(BillCategory category) override;
    TskLayout BatchLayout(std::optional<TemplateType> jzdType) override;
    QLineEdit* NumberEdit() const override { return edtJZDNo; }
    QComboBox* OwnUnitCombo() const override;
    void TakeLinked(const LinkedValues& values) override;
    QStringList LinkedTemplateItems() const override;

private:
    // The linked cheque list of a slip type.
    void FollowJzdType(TemplateType type);
    // References to the services given to the constructor; the page never owns or replaces them.
    PrintServices& road_;
    ListServices& lists_;
    PartyServices& parties_;
    OptionServices& options_;
    InputServices& inputs_;
    LinkServices& links_;
    void BuildControls(QWidget* page) override;
    void CommittedJzd(const PrintedFormRecord& form, const CommitResult& result);

    // Defined outside this header; print_ owns the one instance, and its lifetime matches the
    // page's.
    class SlipPrint;
    std::unique_ptr<SlipPrint> print_;
    QComboBox* CmbJzdList = nullptr;
    QLineEdit* EdtJzdDate = nullptr;
    ClickLabel* lbJZDLeft = nullptr;
    ClickLabel* lbJZDRight = nullptr;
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
    ClickLabel* LblJzdUsage = nullptr;
    // The slip-type radio buttons live in this group box, while RgJzdTypeButtons keeps them
    // exclusive and reports which index was clicked.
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
};

} // namespace qm
