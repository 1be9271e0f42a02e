#pragma once
// The deposit-slip page (PcMain page 1).
// A page holds its controls under their own names, builds them, and has its lists, handlers and
// values. TForm1 is made of its pages (one base class each), so every control and handler stays
// reachable on the main window; what the pages share (find list, batch runs, settings, the other
// pages) is the main window's, reached through Form.
#include "print/TemplateOptions.h"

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
struct TJzdValues;
struct TPrintedForm;
struct TCommitResult;

namespace qm {

class ClickLabel;

class JzdPage {
public:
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

    TJzdValues ReadJzdValues() const;
    void ShowJzdValues(const TJzdValues& v);

    void LoadJzdLists();
    void LoadJzdUnitCombos();
    void BtnJzdPrnClick();
    void BtnJzdTskClick();
    void BtnJzdToChkClick();
    void RgJzdTypeClick(int index);
    void CmbJzdTypeExit();
    void EdtJzdNumExit();

    void ApplyDepositSlipOptions(const DepositSlipOptions& o);

protected:
    explicit JzdPage(TForm1& form) : Form(form) {}
    ~JzdPage() = default;
    JzdPage(const JzdPage&) = delete;
    JzdPage& operator=(const JzdPage&) = delete;

    // The controls built into the page's tab sheet.
    void BuildJzdPage(QWidget* page);
    void ConnectJzdPage();
    void CommittedJzd(const TPrintedForm& form, const TCommitResult& result);

private:
    TForm1& Form;
};

} // namespace qm
