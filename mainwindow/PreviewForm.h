#pragma once
// The print preview window: the form drawn on screen through the same page builders as on paper,
// in 0.1 mm converted with the screen's resolution, over the template's background picture when the
// template asks for it, with centimetre rulers. Beside the template editor it is a measuring tool:
// a click shows the position in 0.1 mm, a right click writes left, top and width into the editor's
// current grid row. Its print button prints the form like the page's print button.
//
// The window is built once (its paint box and print button live as long as it does); each showing
// only loads the current template's picture, so a template without one never shows the previous
// template's picture.
#include <QDialog>
#include <QImage>
#include <QPoint>
#include <functional>

class QPushButton;
class QScrollArea;
class TFormSet;
class TemplateModel;
namespace qm {
class Canvas;
}

class FormPreview : public QDialog {
    Q_OBJECT
public:
    explicit FormPreview(QWidget* parent = nullptr);
    ~FormPreview() override;

    // ---- seams to the main window and the template editor ----
    // Draws the form of the current template's type (TForm1: DrawChk ... by CmbModelType).
    std::function<void(qm::Canvas& canvas, bool toPrinter)> DrawForm;
    // The print button: the checks that keep the preview open when they fail (a printer exists,
    // the page's marks), then, after the preview closed, the print (TForm1.PrintFromPreview).
    std::function<bool()> CanPrint;
    std::function<void()> PrintRequested;
    // The template editor holding the current template; null in tests of the window alone, which
    // then set Model.
    TFormSet* FormSet = nullptr;
    TemplateModel* Model = nullptr;

    // TForm1.ShowPrintPreview: modal from the main window, modeless beside the template editor.
    void ShowPrintPreview();
    // Shows the window (Modal: exec, else show).
    void Present(bool modal);

    // One centimetre in pixels at a resolution: Round(Round(dpi × 0.3937… × 100) / 100).
    static int RulerStep(int dpi);
    // Pixels -> 0.1 mm at the screen's horizontal resolution.
    int PixelsToTenthMM(int pixels) const;

    bool BackgroundShown() const { return !background_.isNull(); }
    const QImage& Background() const { return background_; }
    QPoint PickedPoint() const { return picked_; }

    // ---- handlers ----
    void DrawPreview(QPainter& painter, const QSize& area); // paint of the paint box
    void ShowCursorPosition(const QPoint& pixels);          // left click
    void PickFieldGeometry(const QPoint& pixels);           // right button released
    void PrintFromPreview();                                // the print button

    QWidget* PaintBox = nullptr;
    QPushButton* BtnPrint = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TemplateModel* CurrentModel() const;
    bool EditorShowing() const;
    void PrepareShow();
    void LoadBackground();
    void HoldOffsets();
    void RestoreOffsets();
    void PlacePrintButton();
    QString PrinterHint() const;

    QScrollArea* scroll_ = nullptr;
    QImage background_;
    QPoint picked_;
    bool holding_ = false;
    int heldX_ = 0;
    int heldY_ = 0;
};
