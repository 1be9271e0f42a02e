#pragma once
// The express waybill page (PcMain page 5).
// A page holds its controls under their own names, builds them, and has its lists, handlers and
// values. TForm1 is made of its pages (one base class each), so every control and handler stays
// reachable on the main window; what the pages share (find list, batch runs, settings, the other
// pages) is the main window's, reached through Form.
#include "print/TemplateOptions.h"
#include <array>

struct TEmsValues;
class QMenu;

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

namespace qm {

class ClickLabel;

class EmsPage {
public:
    QComboBox* CmbEmsList = nullptr;
    QComboBox* CmbEmsJjrXm = nullptr;
    QComboBox* CmbEmsJjDwMc = nullptr;
    QLineEdit* EdtEmsJjDwTel = nullptr;
    QLineEdit* EdtEmsJjrMobile = nullptr;
    QLineEdit* EdtEmsJjDwZip = nullptr;
    QLineEdit* EdtEmsJjDwSs = nullptr;
    QLineEdit* EdtEmsJjDwDs = nullptr;
    QLineEdit* EdtEmsJjDwQx = nullptr;
    QLineEdit* EdtEmsJjDwAddress = nullptr;
    QLineEdit* EdtEmsFrom = nullptr;
    QComboBox* CmbEmsSjrXm = nullptr;
    QComboBox* CmbEmsSjDwMc = nullptr;
    QLineEdit* EdtEmsSjDwTel = nullptr;
    QLineEdit* EdtEmsSjrMobile = nullptr;
    QLineEdit* EdtEmsSjDwZip = nullptr;
    QLineEdit* EdtEmsSjDwSs = nullptr;
    QLineEdit* EdtEmsSjDwDs = nullptr;
    QLineEdit* EdtEmsSjDwQx = nullptr;
    QLineEdit* EdtEmsSjDwAddress = nullptr;
    QLineEdit* EdtEmsTo = nullptr;
    QDateEdit* DTPickerEms = nullptr;
    ClickLabel* stEmsDateType = nullptr;
    QLineEdit* EdtEmsJjrQm = nullptr;
    QLineEdit* EdtEmsJbrQm = nullptr;
    QLineEdit* EdtEmsNo = nullptr;
    QComboBox* CmbEmsWP = nullptr;
    QComboBox* CmbEmsLY = nullptr;
    QLineEdit* EdtEmsLength = nullptr;
    QLineEdit* EdtEmsWidth = nullptr;
    QLineEdit* EdtEmsHeight = nullptr;
    QLineEdit* EdtEmsTjGk = nullptr;
    QLineEdit* EdtEmsCount = nullptr;
    QLineEdit* EdtEmsWeigth = nullptr;
    QLineEdit* EdtEmsZf = nullptr;
    QLineEdit* EdtEmsYf = nullptr;
    QLineEdit* EdtEmsJjf = nullptr;
    QLineEdit* EdtEmsBjf = nullptr;
    QLineEdit* EdtEmsTotalFY = nullptr;
    std::array<QGroupBox*, 4> GBox{};    // 1..3
    std::array<QCheckBox*, 10> ChbEms{}; // 1..9
    QCheckBox* ChbEmsFgPrnSjDwAddress = nullptr;
    QCheckBox* ChbEmsFgPrnJjDwAddress = nullptr;
    QPushButton* BtnEmsPrint = nullptr;
    QPushButton* BtnEmsTskSave = nullptr;
    QSpinBox* SEEmsTsk = nullptr;
    QLineEdit* EdtEmsPysx = nullptr;

    void LoadEmsLists();
    void LoadEmsUnitCombos();

    void ApplyExpressOptions(const ExpressOptions& o);

    // The date print formats' pop-up menu of stEmsDateType (items 0..3).
    QMenu* ppmDateType = nullptr;

    TEmsValues ReadEmsValues() const;
    void ShowEmsValues(const TEmsValues& v);
    void BtnEmsPrintClick();
    void BtnEmsTskSaveClick();
    // A date format chosen: the label's Tag, written as "日期打印格式".
    void N12007751Click(int index);
    // A user's click on mark K (1..9): in an exclusive group the others are cleared.
    void ChbEms1Click(int k);
    // A click on group box G (1..3): flips between exclusive (Tag 0) and combined (Tag 1).
    void GBox1Click(int g);
    // Right-button renames of a group (G 1..3) and of a mark (K 1..9), asked through the input dialog.
    void GBox1MouseUp(int g);
    void ChbEms1MouseUp(int k);
    // Tag 0: plain caption, at most one mark left; otherwise a bold caption.
    void ShowEmsMarkGroupMode(int g);
    void EdtEmsJbrQmExit();
    // The goods and message combos refill from their list files on entry when marked stale.
    void RefillEmsListCombos();

protected:
    explicit EmsPage(TForm1& form) : Form(form) {}
    ~EmsPage() = default;
    EmsPage(const EmsPage&) = delete;
    EmsPage& operator=(const EmsPage&) = delete;

    // The controls built into the page's tab sheet.
    void BuildEmsPage(QWidget* page);
    void ConnectEmsPage();

private:
    TForm1& Form;
};

} // namespace qm
