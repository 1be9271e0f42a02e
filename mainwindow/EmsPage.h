#pragma once
// The express waybill page (PcMain page 5).
// A page holds its controls under their own names, builds them, and has its lists, handlers and
// values. TForm1 is made of its pages (one base class each), so every control and handler stays
// reachable on the main window; what the pages share (find list, batch runs, settings, the other
// pages) is the main window's, reached through Form.
#include <array>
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
    std::array<QGroupBox*, 4> GBox{};      // 1..3
    std::array<QCheckBox*, 10> ChbEms{};   // 1..9
    QCheckBox* ChbEmsFgPrnSjDwAddress = nullptr;
    QCheckBox* ChbEmsFgPrnJjDwAddress = nullptr;
    QPushButton* BtnEmsPrint = nullptr;
    QPushButton* BtnEmsTskSave = nullptr;
    QSpinBox* SEEmsTsk = nullptr;
    QLineEdit* EdtEmsPysx = nullptr;

    void LoadEmsLists();
    void LoadEmsUnitCombos();

    void ApplyExpressOptions(const ExpressOptions& o);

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
