#pragma once
// The real-time transfer page (PcMain page 6).
// A page holds its controls under their own names, builds them, and has its lists, handlers and
// values. TForm1 is made of its pages (one base class each), so every control and handler stays
// reachable on the main window; what the pages share (find list, batch runs, settings, the other
// pages) is the main window's, reached through Form.
#include "print/TemplateOptions.h"
#include <array>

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
class TForm1;
struct TSSTValues;
struct TPrintedForm;
struct TCommitResult;

namespace qm {

class ClickLabel;

class SSTPage {
public:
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

    // The page's controls as values, and values put back into the controls (a batch row loaded).
    TSSTValues ReadSSTValues() const;
    void ShowSSTValues(const TSSTValues& v);
    void BtnSSTPrintClick();
    void BtnSSTTskSaveClick();
    // The amount changed (typed, by the calculator or a batch row): words and stub amount follow.
    void EdtSSTJEXxChange();

    void LoadSSTLists();
    void LoadSSTUnitCombos();

    void ApplyRealTimeOptions(const RealTimeOptions& o);
    // Function boxes set by code; each runs its click handler (its stub twin follows).
    void SetChbSST(const MarkSteps& steps);

protected:
    explicit SSTPage(TForm1& form) : Form(form) {}
    ~SSTPage() = default;
    SSTPage(const SSTPage&) = delete;
    SSTPage& operator=(const SSTPage&) = delete;

    // The controls built into the page's tab sheet.
    void BuildSSTPage(QWidget* page);
    void ConnectSSTPage();
    void CommittedSST(const TPrintedForm& form, const TCommitResult& result);

private:
    TForm1& Form;
};

} // namespace qm
