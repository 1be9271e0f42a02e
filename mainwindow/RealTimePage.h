/*
 * Declares the real-time transfer page as a MainPage that also takes the listed, options,
 * printable and marked page roles. It keeps references to the print, list, party and input
 * services it is given, and raw pointers to its controls, each starting null. Most role overrides
 * hand back one of those controls or forward to the page's own loaders: LoadLists goes to
 * LoadSSTLists and LoadUnitCombos to LoadSSTUnitCombos. The print side lives in the nested
 * RealTimePrint, owned through print_.
 */
#pragma once
// The real-time transfer page (PcMain page 6).
#include "mainwindow/MainPage.h"

#include <memory>

#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;
struct SSTValues;
struct PrintedFormRecord;
struct CommitResult;

namespace qm {

class ClickLabel;

class RealTimePage final : public MainPage,
                           public ListedPage,
                           public OptionsPage,
                           public PrintablePage,
                           public MarkedPage {
public:
    RealTimePage(PrintServices& road, ListServices& lists, PartyServices& parties, InputServices& inputs);
    // Declared here and defined out of line because print_ is a unique_ptr to RealTimePrint, which
    // is only forward-declared here; its deleter needs the complete type wherever the destructor
    // is defined.
    ~RealTimePage() override;

    // The page's controls as values, and values put back into the controls (a batch row loaded).
    SSTValues ReadSSTValues() const;
    void ShowSSTValues(const SSTValues& v);
    void BtnSSTPrintClick();
    void BtnSSTTskSaveClick();
    // The amount changed (typed, by the calculator or a batch row): words and stub amount follow.
    void EdtSSTJEXxChange();
    void LoadSSTLists();
    void LoadSSTUnitCombos();
    void ApplyRealTimeOptions(const RealTimeOptions& o);
    // Function boxes set by code; each runs its click handler (its stub twin follows).
    void SetChbSST(const MarkSteps& steps);

    // MainPage and its roles
    void Connect() override;
    PageInputs Inputs() const override;
    void LoadLists() override { LoadSSTLists(); }
    void LoadUnitCombos() override { LoadSSTUnitCombos(); }
    void RefillList(DataKind kind) override;
    bool ApplyOptions(const TemplateOptions& options) override;
    QComboBox* TemplateCombo() const override { return CmbSSTFKList; }
    QLineEdit* NumberEdit() const override { return edtSSTNo; }
    QComboBox* OwnUnitCombo() const override { return CmbSSTFKRQC; }
    void FocusMainInput() override;
    FormPrintPage& PrintPage() override;
    // Only the page's own bill category has a print page; for any other category the caller gets
    // nullptr and must check for it.
    FormPrintPage* TypePrintPage(BillCategory category) override {
        return category == Kind().Category ? &PrintPage() : nullptr;
    }
    TskLayout BatchLayout(std::optional<TemplateType> jzdType) override;
    QCheckBox* MarkBox(const QString& prefix, int number) const override;

private:
    // These are references, so every service passed to the constructor must outlive the page;
    // reference members also make the class not copy-assignable.
    PrintServices& road_;
    ListServices& lists_;
    PartyServices& parties_;
    InputServices& inputs_;
    void BuildControls(QWidget* page) override;
    void CommittedSST(const PrintedFormRecord& form, const CommitResult& result);

    class RealTimePrint;
    std::unique_ptr<RealTimePrint> print_;
    QComboBox* CmbSSTFKList = nullptr;
    QLineEdit* EdtSSTDate = nullptr;
    QLineEdit* edtSSTNo = nullptr;
    ClickLabel* lbSstLeft = nullptr;
    ClickLabel* lbSSTRight = nullptr;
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
    std::array<QCheckBox*, 11> ChbSST{}; // 1..10
    QPushButton* BtnSSTPrint = nullptr;
    QPushButton* BtnSSTTskSave = nullptr;
    QSpinBox* SeSSTTsk = nullptr;
};

} // namespace qm
