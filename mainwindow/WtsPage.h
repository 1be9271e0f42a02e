#pragma once
// The business entrustment page (PcMain page 3).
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
struct TWtsValues;
struct TPrintedForm;
struct TCommitResult;

namespace qm {

class ClickLabel;

class WtsPage {
public:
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

    // The page's controls as values, and values put back into the controls (a batch row loaded).
    TWtsValues ReadWtsValues() const;
    void ShowWtsValues(const TWtsValues& v);
    void BtnWtsPrnClick();
    void BtnWtsTskClick();

    void LoadWtsLists();
    void LoadWtsUnitCombos();

    void ApplyEntrustOptions(const EntrustOptions& o);
    // Business-type and remit-way boxes set by code; each runs its click handler.
    void SetChbWTS(const MarkSteps& steps);
    void SetChbWTSDH(const MarkSteps& steps);

protected:
    explicit WtsPage(TForm1& form) : Form(form) {}
    ~WtsPage() = default;
    WtsPage(const WtsPage&) = delete;
    WtsPage& operator=(const WtsPage&) = delete;

    // The controls built into the page's tab sheet.
    void BuildWtsPage(QWidget* page);
    void ConnectWtsPage();
    void CommittedWts(const TPrintedForm& form, const TCommitResult& result);

private:
    TForm1& Form;
};

} // namespace qm
