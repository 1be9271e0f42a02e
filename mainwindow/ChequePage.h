#pragma once
// The cheque page (PcMain page 0) with its two endorsement sub-pages (cash and transfer).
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
struct ChkValues;
struct XjBsValues;
struct ZzBsValues;
struct PrintedFormRecord;
struct CommitResult;

namespace qm {

class ClickLabel;

class ChequePage final : public MainPage,
                         public ListedPage,
                         public OptionsPage,
                         public SettingsPage,
                         public PrintablePage,
                         public EndorsedPage,
                         public KeyedPage,
                         public KindedPage,
                         public LinkedPage {
public:
    ChequePage(PrintServices& road, ListServices& lists, OptionServices& options, InputServices& inputs,
               LinkServices& links);
    ~ChequePage() override;

    // The page's controls as values, and values put back into the controls.
    ChkValues ReadChkValues() const;
    void ShowChkValues(const ChkValues& v);
    XjBsValues ReadXjBsValues() const;
    ZzBsValues ReadZzBsValues() const;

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
    void FollowKindShown() override;
    // Enter on a payee that is no unit yet: the new-counterpart dialog, then the unit saved.
    void SaveNewPayeeUnit();

    // The payer fields printed (window-text colour) or not (red), as the template editor says.
    void ShowFieldsPrinted(bool payerName, bool bankName, bool account) override;
    void ShowEndorsementOf(BillCategory category) override;
    void BtnChkTskMouseMove();
    // A cheque template's options put into the page.
    void ApplyChequeOptions(const ChequeOptions& o);

    // MainPage and its roles
    void Connect() override;
    PageInputs Inputs() const override;
    void LoadLists() override { LoadChkLists(); }
    void LoadUnitCombos() override { LoadChkUnitCombos(); }
    void RefillList(DataKind kind) override;
    bool ApplyOptions(const TemplateOptions& options) override;
    QComboBox* TemplateCombo() const override { return CmbChkList; }
    QComboBox* CategoryCombo(BillCategory category) const override;
    void FocusMainInput() override;
    FormPrintPage& PrintPage() override;
    FormPrintPage* TypePrintPage(BillCategory category) override;
    TskLayout BatchLayout(std::optional<TemplateType> jzdType) override;
    QLineEdit* NumberEdit() const override { return edtChkNo; }
    void ReadMainSettings(const IniFile& ini) override;
    void WriteMainSettings(IniFile& ini, const std::function<void(bool)>& check) override;
    bool FunctionKey(int key, QWidget* focus) override;
    void TakeLinked(const LinkedValues& values) override;
    QStringList LinkedTemplateItems() const override;

private:
    // The endorsement sub-page and the linked deposit-slip list of a cheque type.
    void FollowChkType(TemplateType type);
    PrintServices& road_;
    ListServices& lists_;
    OptionServices& options_;
    InputServices& inputs_;
    LinkServices& links_;
    void BuildControls(QWidget* page) override;
    // The cheque's own inputs, and the two endorsement sub-pages.
    QWidget* BuildChequeControls();
    void BuildEndorsementControls();
    // The own unit chosen in one of its three combos (by the user: saved into the template).
    void ChkOwnUnitSelect(QComboBox* combo, bool usersChoice);
    void CmbChkSkrSelect();
    // The stub payee text when it still belongs to the payee shown: a unit's short name counts only
    // while the payee is that unit's name.
    QString StubPayeeOf(const QString& payee) const;
    void CommittedChk(const PrintedFormRecord& form, const CommitResult& result);

    class ChequePrint;
    class CashEndorsementPrint;
    class TransferEndorsementPrint;
    std::unique_ptr<ChequePrint> print_;
    std::unique_ptr<CashEndorsementPrint> xjBsPrint_;
    std::unique_ptr<TransferEndorsementPrint> zzBsPrint_;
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
    // The short name the last picked payee unit put into the stub, and that unit's name.
    QString pickedShortName_;
    QString pickedUnitName_;
};

} // namespace qm
