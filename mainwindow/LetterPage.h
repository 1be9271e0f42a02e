#pragma once
// The envelope page (PcMain page 4).
// A page holds its controls under their own names, builds them, and has its lists, handlers and
// values. TForm1 is made of its pages (one base class each), so every control and handler stays
// reachable on the main window; what the pages share (find list, batch runs, settings, the other
// pages) is the main window's, reached through Form.
#include "print/TemplateOptions.h"

struct TLetterValues;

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

class LetterPage {
public:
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

    void LoadLetterLists();
    void LoadLetterUnitCombos();

    void ApplyEnvelopeOptions(const EnvelopeOptions& o);

    // The page as values for the print road, and a batch row's values back.
    TLetterValues ReadLetterValues() const;
    void ShowLetterValues(const TLetterValues& v);
    void BtnLetterPrnClick();
    void BtnLetterTskSaveClick();

protected:
    explicit LetterPage(TForm1& form) : Form(form) {}
    ~LetterPage() = default;
    LetterPage(const LetterPage&) = delete;
    LetterPage& operator=(const LetterPage&) = delete;

    // The controls built into the page's tab sheet.
    void BuildLetterPage(QWidget* page);
    void ConnectLetterPage();

private:
    TForm1& Form;
};

} // namespace qm
