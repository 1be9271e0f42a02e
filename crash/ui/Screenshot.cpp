#include "crash/ui/Screenshot.h"

#include "crash/core/Options.h"
#include "crash/core/PngWriter.h"
#include "crash/ui/WindowHelpers.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QPolygon>
#include <QScreen>
#include <QWidget>

namespace qm::crash {

ScreenshotRequest ScreenshotRequestFromOptions(const TTrivaneModuleOptions& options) {
    ScreenshotRequest r;
    r.ActiveWindowOnly = options.data().AttachmentSet & 0x20;
    r.Focus = QApplication::focusWidget();
    r.Cursor = QCursor::pos();
    return r;
}

void DrawFocusFrame(QImage& image, const QRect& rect) {
    QPainter p(&image);
    p.setPen(QPen(QColor(255, 0, 0), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect.adjusted(0, 0, -1, -1));
    p.drawRect(rect.adjusted(1, 1, -2, -2));
}

namespace {

void DrawArrow(QImage& image, QPoint at) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPolygon arrow;
    arrow << QPoint(0, 0) << QPoint(0, 16) << QPoint(4, 12) << QPoint(7, 19) << QPoint(9, 18) << QPoint(6, 11)
          << QPoint(11, 11);
    arrow.translate(at);
    p.setPen(Qt::white);
    p.setBrush(Qt::black);
    p.drawPolygon(arrow);
}

} // namespace

QImage TakeScreenshot(const ScreenshotRequest& req) {
    QRect area;
    std::vector<QWidget*> windows;
    if (req.ActiveWindowOnly) {
        if (QWidget* w = QApplication::activeWindow()) windows.push_back(w);
    }
    if (windows.empty()) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !(w->windowType() == Qt::Tool) && w->width() > 0) windows.push_back(w);
    }
    for (QWidget* w : windows) area |= w->geometry();
    QImage image;
    if (req.WholeMonitors) {
        QRect span = area;
        for (QScreen* s : QGuiApplication::screens())
            if (area.isEmpty() || s->geometry().intersects(area)) span |= s->geometry();
        area = span;
        if (QScreen* s = QGuiApplication::primaryScreen())
            image =
                s->grabWindow(0, area.x(), area.y(), std::max(1, area.width()), std::max(1, area.height())).toImage();
    }
    if (image.isNull()) {
        if (area.isEmpty()) return {};
        // Each window paints itself: this works without a screen grab (Wayland, offscreen).
        image = QImage(area.size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        for (QWidget* w : windows) p.drawPixmap(w->geometry().topLeft() - area.topLeft(), w->grab());
    }
    image = image.convertToFormat(QImage::Format_RGB32);
    if (req.Focus && req.Focus->isVisible()) {
        QRect r(req.Focus->mapToGlobal(QPoint(0, 0)), req.Focus->size());
        DrawFocusFrame(image, r.translated(-area.topLeft()));
    }
    if (req.Cursor != QPoint(-1, -1) && area.contains(req.Cursor)) DrawArrow(image, req.Cursor - area.topLeft());
    return image;
}

bool SaveScreenshotToFile(const std::string& fileName, const QImage& image) {
    if (fileName.empty() || image.isNull()) return false;
    QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    return SaveScreenshotToFile(fileName, reinterpret_cast<const uint32_t*>(rgb.constBits()), rgb.width(), rgb.height(),
                                size_t(rgb.bytesPerLine() / 4));
}

} // namespace qm::crash
