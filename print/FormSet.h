#pragma once
// The template editor window. It holds the current template (TemplateModel): the grid SGset and
// the print-setting controls are views on that model, and the print engine reads the model.
#include "print/TemplateEditGuard.h"
#include "print/TemplateList.h"
#include "print/TemplateModel.h"

#include <QComboBox>
#include <QDialog>
#include <QSet>
#include <functional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSpinBox;
class QTableView;
namespace qm {
class TemplateEditorHost;
}

namespace qm {
class TemplateGridModel;
}

// A grid column's width := its widest text (heading included) + 4 pixels, or the default section
// width when all its cells are empty.
void SetOptimalGridColWidth(QTableView* grid, int column);
// The same for every column not in Excluded whose width is above 0.
void SetOptimalGridCellWidth(QTableView* grid, const QSet<int>& excluded);

// A drop-down list that reports the opening of its list (the printer and paper lists refresh then).
class DropDownCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> OnDropDown;
    void showPopup() override {
        if (OnDropDown) OnDropDown();
        QComboBox::showPopup();
    }
};

class TFormSet : public QDialog {
    Q_OBJECT
public:
    // Host: the main window (may be null in tests of the window alone).
    explicit TFormSet(qm::TemplateEditorHost* host, QWidget* parent = nullptr);
    ~TFormSet() override;

    // The current template; the print engine reads it.
    TemplateModel& Model() { return model_; }
    const TemplateModel& Model() const { return model_; }
    qm::TemplateListEditor& TemplateList() { return list_; }

    // ---- called by other windows ----
    // The templates of Category (outside 0..8: the category listed now) with Name chosen.
    void ShowPageTemplates(const QString& name, int category);
    void LoadEndorsementTemplate(const QString& name, int kind);
    void SetSelectionEnabled(bool enabled);
    void LoadTemplate(const QString& name);
    bool SaveTemplate(const QString& name, bool skipSettings);
    void LoadTemplateOptions();

    // While the preview shows the background picture it zeroes the offsets and holds the real ones;
    // a save then writes the held values.
    bool PreviewHoldsOffsets = false;
    int HeldOffsetX = 0;
    int HeldOffsetY = 0;

    // ---- event handlers ----
    void LbmodelClick();
    void CmbModelTypeChange();
    void BtnSaveModelClick();
    void BtnPreviewClick();
    void BtnMoveYUpClick(QPushButton* button);
    void CmbSelectPrnDropDown();
    void CmbSelectPrnChange();
    void RgPaperSizeClick();
    void CmbPaperListDropDown();
    void BtnBackPicClick();
    // The picture chosen in the dialog: one inside the template folder is used by name, one from
    // elsewhere is copied in first (refused when another file of that name is there). True when set.
    bool SetBackPicture(const QString& chosenPath);
    void BtnOutOrInClick();
    void BtnAddModelClick();
    void N6Click();
    void N1Click();
    void N2Click();
    void N3Click();
    void BtnMReNameClick();
    void LbmodelDragDrop(int from, int to);
    void SGsetSelectCell(int row, int col); // grid rows: 1 = first data row
    void SGsetClick();
    void SeSetChange(int value);
    void CmbSelectChange(int index);
    void SeSetKeyDown(); // Enter in the grid or an in-place editor
    void SGsetRowMoved(int from, int to);
    void FillPaperList();

    int SelRow = 0;
    int SelCol = 0;

    // ---- controls ----
    QTableView* SGset = nullptr;
    QSpinBox* SeSet = nullptr;
    QComboBox* CmbSelect = nullptr;
    QSpinBox* SeX = nullptr;
    QSpinBox* SeY = nullptr;
    QComboBox* CmbMoveStep = nullptr;
    QPushButton* BtnMoveYUp = nullptr;
    QPushButton* BtnMoveYDown = nullptr;
    QPushButton* BtnMoveXLeft = nullptr;
    QPushButton* BtnMoveXRight = nullptr;
    DropDownCombo* CmbSelectPrn = nullptr;
    QGroupBox* RgPaperSize = nullptr;
    QButtonGroup* RgPaperSizeButtons = nullptr;
    DropDownCombo* CmbPaperList = nullptr;
    QGroupBox* RgPagerFX = nullptr;
    QButtonGroup* RgPagerFXButtons = nullptr;
    QComboBox* CmbHbfh = nullptr;
    QComboBox* CmbHBMC = nullptr;
    QLineEdit* EdtBackPic = nullptr;
    QPushButton* BtnBackPic = nullptr;
    QCheckBox* ChbBackPic = nullptr;
    QComboBox* CmbModelType = nullptr;
    QListWidget* Lbmodel = nullptr;
    QPushButton* BtnSaveModel = nullptr;
    QPushButton* BtnPreview = nullptr;
    QPushButton* BtnAddModel = nullptr;
    QPushButton* BtnMReName = nullptr;
    QPushButton* BtnOutOrIn = nullptr;
    QMenu* PopupMOutOrIn = nullptr;
    QAction* N6 = nullptr;
    QAction* N1 = nullptr;
    QAction* N2 = nullptr;
    QAction* N3 = nullptr;
    QLabel* Label4 = nullptr;

    // Closing (Esc, the close box, accept/reject) with unsaved changes asks whether to save them;
    // not saving goes back to the saved template (FormSetClose.cpp).
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    QLayout* BuildTemplateList();
    QLayout* BuildFieldGrid();
    QLayout* BuildPrintSettings();
    void AddOffsetRows(QGridLayout* right, int& row);
    void AddPaperRows(QGridLayout* right, int& row);
    void AddCurrencyAndPictureRows(QGridLayout* right, int& row);
    void ConnectControls();
    void ShowList();          // Lbmodel from the list editor
    void ShowPrintSettings(); // controls from model_.Print
    void FillPrinterList();
    void ColourChequeLabels();
    int CurrentGridRow() const; // 1-based, 0 when none
    int CurrentGridCol() const;
    void SetCurrentCell(int row, int col);
    bool IsNumericColumn(int col) const;
    void PlaceEditor(QWidget* editor, int row, int col, bool fullHeight);
    TemplateModel ModelAsSaved() const; // with the offsets the preview holds
    void FitToColumns();                // first showing: wide enough for every grid column

    TemplateModel model_;
    qm::TemplateListEditor list_;
    qm::TemplateEditorHost* host_ = nullptr;
    qm::TemplateGridModel* grid_ = nullptr;
    bool restoringHeader_ = false;
    // The cell an in-place editor took and its text then, for Escape to put back.
    int editRow_ = 0, editCol_ = -1;
    QString editText_;
    void BeginCellEdit(int row, int col);
    void CancelCellEdit();
    qm::TemplateEditGuard guard_;
    bool fitted_ = false;
};
