#pragma once
// The ordinary wire-transfer page (PcMain page 2).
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
struct TDhValues;
struct TPrintedForm;
struct TCommitResult;

namespace qm {

class ClickLabel;

class DhPage {
public:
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
    std::array<QCheckBox*, 3> ChbDH{}; // 1..2
    QCheckBox* ChbPtdhDxdate = nullptr;
    QCheckBox* ChbPtDhFgPrnYH = nullptr;
    QComboBox* CmbPtdhDefHkfs = nullptr;
    QCheckBox* ChbPtdhHhtoFjxx = nullptr;
    QSpinBox* SePtdhCopies = nullptr;
    QPushButton* BtnPtdhPrn = nullptr;
    QPushButton* BtnPtdhTsk = nullptr;
    QSpinBox* SePtdhTsk = nullptr;

    // The page's controls as values, and values put back into the controls (a batch row loaded).
    TDhValues ReadDhValues() const;
    void ShowDhValues(const TDhValues& v);
    void BtnPtdhPrnClick();
    void BtnPtdhTskClick();

    void LoadDhLists();
    void LoadDhUnitCombos();

    void ApplyWireOptions(const WireOptions& o);
    // Remit-way boxes set by code; each runs its click handler (the group stays exclusive).
    void SetChbDH(const MarkSteps& steps);

protected:
    explicit DhPage(TForm1& form) : Form(form) {}
    ~DhPage() = default;
    DhPage(const DhPage&) = delete;
    DhPage& operator=(const DhPage&) = delete;

    // The controls built into the page's tab sheet.
    void BuildDhPage(QWidget* page);
    void ConnectDhPage();
    void CommittedDh(const TPrintedForm& form, const TCommitResult& result);

private:
    TForm1& Form;
};

} // namespace qm
