#pragma once
// The cheque page (PcMain page 0) with its two endorsement sub-pages (cash and transfer).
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
struct TChkValues;
struct TXjBsValues;
struct TZzBsValues;
struct TPrintedForm;
struct TCommitResult;

namespace qm {

class ClickLabel;

class ChkPage {
public:
    QComboBox* CmbChkList = nullptr;
    QLineEdit* EdtchkDate = nullptr;
    QComboBox* CmbChkSkr = nullptr;
    QLineEdit* EdtChkPysx = nullptr;
    QLineEdit* EdtChkXxJe = nullptr;
    QComboBox* CmbChkUsage = nullptr;
    QComboBox* CmbChkInfo = nullptr;
    QLineEdit* EdtChkPassWord = nullptr;
    ClickLabel* LblChkCprQc = nullptr;
    ClickLabel* LblChkZh = nullptr;
    ClickLabel* LblChkBank = nullptr;
    ClickLabel* LbChkBankId = nullptr;
    QComboBox* CmbChkCprmc = nullptr;
    QComboBox* CmbChkCprzh = nullptr;
    QComboBox* CmbChkCprFkhmc = nullptr;
    QLineEdit* EdtChkBankId = nullptr;
    QLineEdit* edtChkNo = nullptr;
    QGroupBox* RgChkType = nullptr;
    QButtonGroup* RgChkTypeButtons = nullptr;
    QCheckBox* ChbChkCgPrn = nullptr;
    QGroupBox* GbChkTempOptions = nullptr;
    QCheckBox* ChbPrnYear = nullptr;
    QCheckBox* ChbPrnMonth = nullptr;
    QCheckBox* ChbPrnDate = nullptr;
    QCheckBox* ChbJEXX = nullptr;
    QCheckBox* ChbJEDX = nullptr;
    ClickLabel* LblChkCgSkr = nullptr;
    ClickLabel* LblChkUsage = nullptr;
    QComboBox* CmbChktoJzd = nullptr;
    QPushButton* BtnChktoJzd = nullptr;
    QPushButton* BtnChkPrn = nullptr;
    QPushButton* BtnChkTsk = nullptr;
    QSpinBox* SeChkTsk = nullptr;
    QTabWidget* PageCChkBS = nullptr;
    // cash endorsement
    QComboBox* CmbXjBsList = nullptr;
    QComboBox* CmbXjBsBbsr = nullptr;
    QComboBox* CmbXjBsZjmc = nullptr;
    QLineEdit* EdtXjbsFzjg = nullptr;
    QComboBox* CmbxjBsSfz = nullptr;
    QComboBox* CmbXjbsInfo = nullptr;
    QLineEdit* EdtXjbsDate = nullptr;
    QPushButton* BtnXjbsPrn = nullptr;
    // transfer endorsement
    QComboBox* CmbZzBsList = nullptr;
    QComboBox* CmbZzBsBbsr = nullptr;
    QComboBox* CmbZzbsSkzh = nullptr;
    QComboBox* CmbZzbsSkyh = nullptr;
    QComboBox* CmbZzbsInfo = nullptr;
    QLineEdit* EdtZzbsDate = nullptr;
    QPushButton* BtnZzbsPrn = nullptr;

    // The page's controls as values, and values put back into the controls.
    TChkValues ReadChkValues() const;
    void ShowChkValues(const TChkValues& v);
    TXjBsValues ReadXjBsValues() const;
    TZzBsValues ReadZzBsValues() const;

    void LoadChkLists();
    void LoadChkUnitCombos();
    void BtnChkPrnClick();
    void BtnXjbsPrnClick();
    void BtnZzbsPrnClick();
    void BtnChkTskClick();
    void BtnChktoJzdClick();
    void CmbChkSkrExit();
    // The cheque type chosen by the user: saved into the template, the endorsement sub-page and the
    // linked deposit-slip list follow.
    void RgChkTypeClick(int index);
    // Enter on a payee that is no unit yet: the new-counterpart dialog, then the unit saved.
    void SaveNewPayeeUnit();

    // A cheque template's options put into the page.
    void ApplyChequeOptions(const ChequeOptions& o);

protected:
    explicit ChkPage(TForm1& form) : Form(form) {}
    ~ChkPage() = default;
    ChkPage(const ChkPage&) = delete;
    ChkPage& operator=(const ChkPage&) = delete;

    // The controls built into the page's tab sheet.
    void BuildChkPage(QWidget* page);
    void ConnectChkPage();
    // The own unit chosen in one of its three combos (by the user: saved into the template).
    void ChkOwnUnitSelect(QComboBox* combo, bool usersChoice);
    void CmbChkSkrSelect();
    void CommittedChk(const TPrintedForm& form, const TCommitResult& result);

private:
    TForm1& Form;
};

} // namespace qm
