/*
 * Declares the envelope tab as a MainPage that also fills the listed, options and printable roles.
 * It keeps its own controls private, creates them in BuildControls, and wires them up in Connect.
 * It reaches printing, shared lists and input focus through three service references. These are
 * held by reference, not owned, so they must outlive the page.
 */
#pragma once
// The envelope page (PcMain page 4).
#include "mainwindow/MainPage.h"

#include <memory>

struct LetterValues;
struct PrintedFormRecord;
struct CommitResult;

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

// All role overrides are answered from this one object; print-related roles hand out the private
// EnvelopePrint adapter.
class LetterPage final : public MainPage, public ListedPage, public OptionsPage, public PrintablePage {
public:
    LetterPage(PrintServices& road, ListServices& lists, InputServices& inputs);
    ~LetterPage() override;

    void LoadLetterLists();
    void LoadLetterUnitCombos();

    void ApplyEnvelopeOptions(const EnvelopeOptions& o);

    // The page as values for the print road, and a batch row's values back.
    LetterValues ReadLetterValues() const;
    // Writes a batch row's or template's values into the controls and resyncs the batch spin
    // afterwards.
    void ShowLetterValues(const LetterValues& v);
    void BtnLetterPrnClick();
    void BtnLetterTskSaveClick();

    // MainPage and its roles
    void Connect() override;
    PageInputs Inputs() const override;
    void LoadLists() override { LoadLetterLists(); }
    void LoadUnitCombos() override { LoadLetterUnitCombos(); }
    void RefillList(DataKind kind) override;
    bool ApplyOptions(const TemplateOptions& options) override;
    QComboBox* TemplateCombo() const override { return CmbLetterList; }
    void FocusMainInput() override;
    FormPrintPage& PrintPage() override;
    FormPrintPage* TypePrintPage(BillCategory category) override;
    TskLayout BatchLayout(std::optional<TemplateType> jzdType) override;
    // The sender's unit combo is the one the own-unit setting selects.
    QComboBox* OwnUnitCombo() const override { return CmbLetterJxrDw; }
    void ShowBatchMarker(bool on) override;

private:
    // Shared services, owned elsewhere; each must outlive the page.
    PrintServices& road_;
    ListServices& lists_;
    InputServices& inputs_;
    void BuildControls(QWidget* page) override;
    // Added counterparts join the unit and contact lists.
    void CommittedLetter(const PrintedFormRecord& form, const CommitResult& result);

    class EnvelopePrint;
    // Owned here and handed to the print road by reference through PrintPage and TypePrintPage.
    std::unique_ptr<EnvelopePrint> print_;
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
};

} // namespace qm
