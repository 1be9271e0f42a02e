#pragma once
// What the X11 window manager tells about a top-level window's place: the frame it draws around
// the window (_NET_FRAME_EXTENTS) and the screen's work area (_NET_WORKAREA). The watch reads both
// when asked and says when either becomes known or changes; without X11 it knows nothing.
#include <QAbstractNativeEventFilter>
#include <QMargins>
#include <QObject>
#include <QRect>

#include <optional>

class QWidget;

namespace qm {

class WindowFrameWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit WindowFrameWatch(QWidget* window);
    ~WindowFrameWatch() override;

    // The frame around the window (left, top, right, bottom), once the manager has set it.
    std::optional<QMargins> FrameExtents() const;
    // The work area of the window's screen, once the manager has published one.
    std::optional<QRect> WorkArea() const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void Changed();

private:
    QWidget* window_;
    unsigned frameAtom_ = 0, workAreaAtom_ = 0;
};

} // namespace qm
