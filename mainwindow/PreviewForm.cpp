/*
 * Shows the print preview dialog: a white paint box inside a scroll area draws centimetre rulers,
 * the template's background picture when it has one, and the form through DrawForm, with the print
 * button pinned to the top-right corner. Each showing reloads the picture. While a picture is
 * shown, the template's print offsets are held at zero and put back on close, on print or on
 * destruction. With the template editor visible and a picture shown, a left click records a
 * position in 0.1 mm, and a right-button release writes left, top and width into the editor's
 * current grid row.
 */
#include "mainwindow/PreviewForm.h"

#include "platform/TextFile.h"
#include "print/FormSet.h"
#include "print/QtCanvas.h"
#include "print/TemplateModel.h"
#include "print/TemplateSettings.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableView>
#include <cmath>

namespace {

// Forwards painting and mouse buttons to the owning FormPreview; it has no parent until setWidget
// hands it to the scroll area.
class PreviewPaintBox : public QWidget {
public:
    explicit PreviewPaintBox(FormPreview* owner) : QWidget(nullptr), owner_(owner) {
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        owner_->DrawPreview(painter, size());
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) owner_->ShowCursorPosition(e->position().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::RightButton) owner_->PickFieldGeometry(e->position().toPoint());
    }

private:
    FormPreview* owner_;
};

QRect WorkArea() {
    if (QScreen* s = QGuiApplication::primaryScreen()) return s->availableGeometry();
    // Fallback work area when there is no primary screen.
    return QRect(0, 0, 1024, 768);
}

} // namespace

FormPreview::FormPreview(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("打印预览"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);

    // Built once: the paint box in a scroll area and the print button over it.
    scroll_ = new QScrollArea(this);
    // Resizable, so the paint box fills the viewport but never shrinks below its minimum size;
    // PrepareShow sets that minimum to the picture size, which brings up the scroll bars.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    PaintBox = new PreviewPaintBox(this);
    scroll_->setWidget(PaintBox);
    BtnPrint = new QPushButton(QStringLiteral("打印(&P)"), this);
    BtnPrint->setDefault(true);
    BtnPrint->setAutoDefault(true);
    connect(BtnPrint, &QPushButton::clicked, this, [this] { PrintFromPreview(); });
    // The scroll area was created first, so without raise it would cover the button.
    BtnPrint->raise();
}

// Restoring here means held zero offsets never outlast the window.
FormPreview::~FormPreview() { RestoreOffsets(); }

TemplateModel* FormPreview::CurrentModel() const { return FormSet ? &FormSet->Model() : Model; }

bool FormPreview::EditorShowing() const { return FormSet && FormSet->isVisible(); }

// Example at 96 dpi: 96 × 0.3937… = 37.795…, which rounds to 37.80 at two places and then to 38 px
// per centimetre.
int FormPreview::RulerStep(int dpi) {
    const double cm = std::round(dpi * 0.3937007874015748 * 100.0) / 100.0;
    return static_cast<int>(std::lround(cm));
}

int FormPreview::PixelsToTenthMM(int pixels) const {
    // 96 is used when the paint box reports no positive resolution. Example at 96 dpi: 100 px
    // gives 100 × 100 / 96 × 254 = 26458.3, rounded to 26458, then 264.58, rounded to 265 tenths
    // of a millimetre.
    const int dpi = PaintBox->logicalDpiX() > 0 ? PaintBox->logicalDpiX() : 96;
    const double v = std::nearbyint(static_cast<double>(pixels) * 100.0 / dpi * 254.0);
    return static_cast<int>(std::nearbyint(v / 100.0));
}

QString FormPreview::PrinterHint() const {
    QString printer;
    if (FormSet && FormSet->CmbSelectPrn) printer = FormSet->CmbSelectPrn->currentText();
    else if (const TemplateModel* m = CurrentModel()) printer = m->Print.PrinterName;
    return QStringLiteral("当前打印机：") + printer;
}

// Modal when the editor is hidden, and modeless beside the editor so both windows stay usable.
void FormPreview::ShowPrintPreview() { Present(!EditorShowing()); }

void FormPreview::Present(bool modal) {
    PrepareShow();
    if (modal) exec();
    else show();
}

void FormPreview::HoldOffsets() {
    TemplateModel* m = CurrentModel();
    // The holding_ guard keeps a second call from overwriting the saved offsets with the zeros
    // written below.
    if (!m || holding_) return;
    holding_ = true;
    heldX_ = m->Print.OffsetX;
    heldY_ = m->Print.OffsetY;
    if (FormSet) {
        FormSet->HeldOffsetX = heldX_;
        FormSet->HeldOffsetY = heldY_;
        FormSet->PreviewHoldsOffsets = true;
        FormSet->SeX->setValue(0);
        FormSet->SeY->setValue(0);
    }
    m->Print.OffsetX = 0;
    m->Print.OffsetY = 0;
}

void FormPreview::RestoreOffsets() {
    // Does nothing when nothing is held, so the destructor, closeEvent and PrintFromPreview can
    // all call it.
    if (!holding_) return;
    holding_ = false;
    TemplateModel* m = CurrentModel();
    if (FormSet) {
        FormSet->SeX->setValue(heldX_);
        FormSet->SeY->setValue(heldY_);
        FormSet->PreviewHoldsOffsets = false;
    }
    if (m) {
        m->Print.OffsetX = heldX_;
        m->Print.OffsetY = heldY_;
    }
}

void FormPreview::LoadBackground() {
    background_ = QImage(); // never the previous template's picture
    const TemplateModel* m = CurrentModel();
    if (!m || !m->Print.ShowBackPicture) return;
    const QString file = qm::ExistingBackPicturePath(m->Print);
    if (file.isEmpty()) return;
    // Read as the template's other files are: another account's picture is not shown.
    QByteArray bytes;
    // An unreadable file, or bytes that are not an image, leave no picture, and the rulers get
    // their dotted grid back.
    if (!qm::ReadFileBytes(file, bytes)) return;
    const QImage image = QImage::fromData(bytes);
    if (!image.isNull()) background_ = image;
}

// The contents of one showing: decided before the window shows, so that changing its flags never
// hides it again.
void FormPreview::PrepareShow() {
    LoadBackground();
    const QRect work = WorkArea();
    const bool onTop = BackgroundShown() && EditorShowing();
    // The flag is compared first, so it is only set when it actually changes.
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) != onTop) setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (BackgroundShown()) {
        HoldOffsets();
        const QSize pic = background_.size();
        PaintBox->setMinimumSize(pic);
        // Beside the editor, the window keeps its position and the editor's selection is switched
        // off until closeEvent or PrintFromPreview turns it back on.
        if (onTop) {
            resize(std::min(work.width(), pic.width()), std::min(work.height(), pic.height()));
            FormSet->SetSelectionEnabled(false);
        } else if (pic.width() >= work.width() && pic.height() >= work.height()) {
            setGeometry(work);
        } else {
            // Example: a 1920×1040 work area and a 1000×600 picture give a 1000×600 window placed
            // 460 px from the left and 220 px from the top.
            resize(std::min(work.width(), pic.width()), std::min(work.height(), pic.height()));
            move(work.left() + std::max(0, (work.width() - width()) / 2),
                 work.top() + std::max(0, (work.height() - height()) / 2));
        }
    } else {
        // Without a picture the minimum is cleared, so the paint box follows the viewport across
        // the whole work area.
        PaintBox->setMinimumSize(0, 0);
        setGeometry(work);
    }
    BtnPrint->setToolTip(PrinterHint());
    PlacePrintButton();
}

void FormPreview::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    PaintBox->update(); // OnActivate: repaint
}

void FormPreview::closeEvent(QCloseEvent* event) {
    // Read before RestoreOffsets clears holding_.
    const bool hadPicture = holding_;
    RestoreOffsets();
    if (EditorShowing()) {
        if (hadPicture) FormSet->SetSelectionEnabled(true);
        const QModelIndex cur = FormSet->SGset->currentIndex();
        if (cur.isValid()) {
            const int col = cur.column();
            // A geometry cell is selected and clicked again, using the same 1-based row numbering
            // as PickFieldGeometry, so the editor shows values a right click may have changed.
            if (col == fcLeft || col == fcTop || col == fcWidth || col == fcSpacing || col == fcFontSize) {
                FormSet->SGsetSelectCell(cur.row() + 1, col);
                FormSet->SGsetClick();
            }
        }
    }
    QDialog::closeEvent(event);
}

void FormPreview::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The dialog has no layout, so the scroll area is sized by hand to cover it.
    scroll_->setGeometry(rect());
    PlacePrintButton();
}

void FormPreview::PlacePrintButton() {
    const int w = BtnPrint->sizeHint().width();
    BtnPrint->setGeometry(width() - w - 30, 15, w, BtnPrint->sizeHint().height());
    BtnPrint->raise();
}

void FormPreview::keyPressEvent(QKeyEvent* event) {
    // close() is used here rather than the dialog's own Escape handling, so closeEvent's restore
    // and editor refresh still run.
    if (event->key() == Qt::Key_Escape) {
        close();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FormPreview::DrawPreview(QPainter& painter, const QSize& area) {
    // Drawing order is picture, then rulers, then form. The dotted grid is drawn only without a
    // picture, while the numbers are drawn always.
    if (BackgroundShown()) painter.drawImage(0, 0, background_);
    painter.setBrush(Qt::NoBrush);
    QPen pen(Qt::blue);
    painter.setPen(pen);
    const QFontMetrics fm(painter.font());
    auto label = [&](int x, int y, const QString& text) { painter.drawText(x, y + fm.ascent(), text); };
    label(0, 0, QStringLiteral("0厘米"));
    const int dpi = PaintBox->logicalDpiX() > 0 ? PaintBox->logicalDpiX() : 96;
    // The max with 1 keeps the loops moving even if the step rounds to zero.
    const int step = std::max(1, RulerStep(dpi));
    QPen dotted(Qt::blue, 1, Qt::DotLine);
    int n = 1;
    for (int x = step; x <= area.width(); x += step, ++n) {
        if (!BackgroundShown()) {
            painter.setPen(dotted);
            painter.drawLine(x, 0, x, area.height());
            painter.setPen(pen);
        }
        label(x, 0, QString::number(n));
    }
    n = 1;
    for (int y = step; y <= area.height(); y += step, ++n) {
        if (!BackgroundShown()) {
            painter.setPen(dotted);
            painter.drawLine(0, y, area.width(), y);
            painter.setPen(pen);
        }
        label(0, y, QString::number(n));
    }
    if (DrawForm) {
        // Both axes use the horizontal resolution, matching PixelsToTenthMM; false marks this as
        // screen drawing.
        qm::QtCanvas canvas(painter, dpi, dpi);
        DrawForm(canvas, false);
    }
}

void FormPreview::ShowCursorPosition(const QPoint& pixels) {
    if (!EditorShowing() || !BackgroundShown()) return;
    picked_ = QPoint(PixelsToTenthMM(pixels.x()), PixelsToTenthMM(pixels.y()));
    setWindowTitle(QStringLiteral("(单位:0.1毫米)当前位置 距左端:%1   距上端:%2").arg(picked_.x()).arg(picked_.y()));
}

void FormPreview::PickFieldGeometry(const QPoint& pixels) {
    if (!EditorShowing() || !BackgroundShown()) return;
    // Width is the horizontal distance between the left click and this release, in either
    // direction; top comes from the left click alone.
    const int width = std::abs(PixelsToTenthMM(pixels.x()) - picked_.x());
    setWindowTitle(QStringLiteral("(单位:0.1毫米)当前位置 距左端:%1   距上端:%2  宽度:%3")
                       .arg(picked_.x())
                       .arg(picked_.y())
                       .arg(width));
    TemplateModel& m = FormSet->Model();
    const QModelIndex cur = FormSet->SGset->currentIndex();
    // Grid rows are 1-based against Rows; no current cell gives 0, which returns before anything
    // is written.
    const int row = cur.isValid() ? cur.row() + 1 : 0;
    if (row < 1 || row > m.RowCount()) return;
    TTemplateFieldRow& r = m.Rows[static_cast<size_t>(row - 1)];
    r[fcLeft] = QString::number(picked_.x());
    r[fcTop] = QString::number(picked_.y());
    r[fcWidth] = QString::number(width);
    FormSet->SGsetSelectCell(row, cur.column());
    FormSet->SGsetClick();
    // Activation comes back to the preview after the editor's refresh, and the repaint shows the
    // moved field.
    activateWindow();
    PaintBox->update();
}

void FormPreview::PrintFromPreview() {
    if (CanPrint && !CanPrint()) return;
    // The real offsets are back in the template before the window closes and PrintRequested
    // prints.
    RestoreOffsets();
    if (EditorShowing()) FormSet->SetSelectionEnabled(true);
    close();
    if (PrintRequested) PrintRequested();
}
