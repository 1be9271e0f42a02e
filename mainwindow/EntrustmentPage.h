/*
 * Declares the business entrustment page: one class that is a MainPage and also takes on the
 * listed, options, printable and marked roles. The four service objects come in through the
 * constructor and are held by reference. The print helper is owned through print_, and the
 * controls are raw pointers that BuildControls fills. The inline role overrides forward to the Wts
 * methods or hand back one of those controls, so the main window can reach the page through its
 * roles alone.
 */
#pragma once
// The business entrustment page (PcMain page 3).
#include "mainwindow/MainPage.h"

#include <array>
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
struct WtsValues;
struct PrintedFormRecord;
struct CommitResult;

namespace qm {

class ClickLabel;

class EntrustmentPage final : public MainPage,
                              public ListedPage,
                              public OptionsPage,
                              public PrintablePage,
                              public MarkedPage {
public:
    // The services are kept as references, so every object passed in must outlive the page.
    EntrustmentPage(PrintServices& road, ListServices& lists, PartyServices& parties, OptionServices& options);
    // Declared here and defined elsewhere, because print_ holds EntrustPrint, which is only
    // forward-declared in this header and is incomplete here.
    ~EntrustmentPage() override;

    // The page's controls as values, and values put back into the controls (a batch row loaded).
    WtsValues ReadWtsValues() const;
    void ShowWtsValues(const WtsValues& v);
    void BtnWtsPrnClick();
    void BtnWtsTskClick();

    void LoadWtsLists();
    void LoadWtsUnitCombos();

    void ApplyEntrustOptions(const EntrustOptions& o);
    // Business-type and remit-way boxes set by code; each runs its click handler.
    void SetChbWTS(const MarkSteps& steps);
    void SetChbWTSDH(const MarkSteps& steps);

    // MainPage and its roles
    void Connect() override;
    PageInputs Inputs() const override;
    void LoadLists() override { LoadWtsLists(); }
    void LoadUnitCombos() override { LoadWtsUnitCombos(); }
    void RefillList(DataKind kind) override;
    bool ApplyOptions(const TemplateOptions& options) override;
    // These accessors hand out control pointers that stay null until BuildControls has run.
    QComboBox* TemplateCombo() const override { return CmbWtsList; }
    void FocusMainInput() override;
    FormPrintPage& PrintPage() override;
    FormPrintPage* TypePrintPage(BillCategory category) override;
    TskLayout BatchLayout(std::optional<TemplateType> jzdType) override;
    QLineEdit* NumberEdit() const override { return edtWTSNo; }
    QComboBox* OwnUnitCombo() const override { return CmbWtsLeftQc; }
    QCheckBox* MarkBox(const QString& prefix, int number) const override;

private:
    PrintServices& road_;
    ListServices& lists_;
    PartyServices& parties_;
    OptionServices& options_;
    // Creates every control below; until it runs, each pointer member keeps its nullptr default.
    void BuildControls(QWidget* page) override;
    void CommittedWts(const PrintedFormRecord& form, const CommitResult& result);

    class EntrustPrint;
    std::unique_ptr<EntrustPrint> print_;
    QComboBox* CmbWtsList = nullptr;
    QLineEdit* EdtWtsDate = nullptr;
    ClickLabel* lbWtsLeft = nullptr;
    ClickLabel* lbWtsRight = nullptr;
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
    // Slot 0 is never used, so box n sits at index n; the array is sized one larger than the
    // highest number.
    std::array<QCheckBox*, 6> ChbWTS{};   // 1..5
    std::array<QCheckBox*, 3> ChbWTSDH{}; // 1..2
    QCheckBox* ChbWtsDxdate = nullptr;
    QCheckBox* ChbWtsFgPrnYh = nullptr;
    QComboBox* CmbWtsDefHkfs = nullptr;
    QComboBox* CmbWTSYwlx = nullptr;
    QCheckBox* chbWtshhtofjxx = nullptr;
    QCheckBox* ChbWtsHzl = nullptr;
    QPushButton* BtnWtsPrn = nullptr;
    QPushButton* BtnWtsTsk = nullptr;
    QSpinBox* SeWtsTsk = nullptr;
};

} // namespace qm
