/*
 * Declares the ordinary wire-transfer page: one class that is a MainPage and also fills the
 * ListedPage, OptionsPage, PrintablePage and MarkedPage roles. It keeps references to the four
 * service objects passed to its constructor and owns its print helper through a unique_ptr. Its
 * controls are raw pointers that start as nullptr and are set by BuildControls, so TemplateCombo,
 * NumberEdit and OwnUnitCombo return nullptr until the page is built. Several role overrides only
 * forward to the page's own Dh-named methods.
 */
#pragma once
// The ordinary wire-transfer page (PcMain page 2).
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
struct DhValues;
struct PrintedFormRecord;
struct CommitResult;

namespace qm {

class ClickLabel;

class WirePage final : public MainPage, public ListedPage, public OptionsPage, public PrintablePage, public MarkedPage {
public:
    // The four services are kept as references, not copies, so each must outlive the page.
    WirePage(PrintServices& road, ListServices& lists, PartyServices& parties, OptionServices& options);
    // Declared here and defined elsewhere because print_ holds a WirePrint that is incomplete in
    // this header, and unique_ptr needs the complete type where it is destroyed.
    ~WirePage() override;

    // The page's controls as values, and values put back into the controls (a batch row loaded).
    DhValues ReadDhValues() const;
    void ShowDhValues(const DhValues& v);
    void BtnPtdhPrnClick();
    void BtnPtdhTskClick();

    void LoadDhLists();
    void LoadDhUnitCombos();

    void ApplyWireOptions(const WireOptions& o);
    // Remit-way boxes set by code; each runs its click handler (the group stays exclusive).
    void SetChbDH(const MarkSteps& steps);

    // MainPage and its roles
    void Connect() override;
    PageInputs Inputs() const override;
    // The role call and the page's own name load the same lists, as LoadUnitCombos does on the
    // next line.
    void LoadLists() override { LoadDhLists(); }
    void LoadUnitCombos() override { LoadDhUnitCombos(); }
    void RefillList(DataKind kind) override;
    bool ApplyOptions(const TemplateOptions& options) override;
    QComboBox* TemplateCombo() const override { return CmbDhList; }
    void FocusMainInput() override;
    FormPrintPage& PrintPage() override;
    FormPrintPage* TypePrintPage(BillCategory category) override;
    TskLayout BatchLayout(std::optional<TemplateType> jzdType) override;
    QLineEdit* NumberEdit() const override { return edtDHNo; }
    QComboBox* OwnUnitCombo() const override { return CmbDhHkrQc; }
    QCheckBox* MarkBox(const QString& prefix, int number) const override;

private:
    PrintServices& road_;
    ListServices& lists_;
    PartyServices& parties_;
    OptionServices& options_;
    void BuildControls(QWidget* page) override;
    void CommittedDh(const PrintedFormRecord& form, const CommitResult& result);

    class WirePrint;
    std::unique_ptr<WirePrint> print_;
    QComboBox* CmbDhList = nullptr;
    QLineEdit* EdtDhDate = nullptr;
    ClickLabel* lbDHLeft = nullptr;
    ClickLabel* lbDHRight = nullptr;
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
    // Indexed by box number, 1 and 2; element 0 is left nullptr.
    std::array<QCheckBox*, 3> ChbDH{}; // 1..2
    QCheckBox* ChbPtdhDxdate = nullptr;
    QCheckBox* ChbPtDhFgPrnYH = nullptr;
    QComboBox* CmbPtdhDefHkfs = nullptr;
    QCheckBox* ChbPtdhHhtoFjxx = nullptr;
    QSpinBox* SePtdhCopies = nullptr;
    QPushButton* BtnPtdhPrn = nullptr;
    QPushButton* BtnPtdhTsk = nullptr;
    QSpinBox* SePtdhTsk = nullptr;
};

} // namespace qm
