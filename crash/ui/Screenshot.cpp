#include "crash/ui/Screenshot.h"

#include "crash/core/Capture.h"
#include "crash/core/Catcher.h"
#include "crash/core/Options.h"
#include "crash/core/PngWriter.h"
#include "crash/ui/WindowHelpers.h"
#include "platform/SecretFields.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QPolygon>
#include <QRegion>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QtMath>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace qm::crash {

ScreenshotRequest ScreenshotRequestFromOptions(const TTrivaneModuleOptions& options) {
    ScreenshotRequest r;
    r.ActiveWindowOnly = options.data().AttachmentSet & kAttachActiveWindowOnly;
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
    {
        // The payment passwords and their kind stay on the machine.
        QPainter p(&image);
        for (QWidget* w : windows)
            for (const QRect& r : SecretFieldRects(w))
                p.fillRect(r.translated(w->geometry().topLeft() - area.topLeft()), Qt::white);
    }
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

// ---- the crashed program's windows, seen from the report helper (X11) ----

namespace qm::crash {

namespace {

// The X property on which the program lists its secret fields (x, y, width, height each) for the
// report helper, which can read the screen but not the crashed program's widgets.
constexpr const char* kSecretAreasProperty = "_QILMORA_SECRET_AREAS";

struct XConnection {
    xcb_connection_t* c = nullptr;
    xcb_screen_t* screen = nullptr;
    XConnection() {
        int number = 0;
        if (qEnvironmentVariableIsEmpty("DISPLAY")) return;
        c = xcb_connect(nullptr, &number);
        if (xcb_connection_has_error(c)) return;
        auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; it.rem && i < number; ++i) xcb_screen_next(&it);
        if (it.rem) screen = it.data;
    }
    ~XConnection() {
        if (c) xcb_disconnect(c);
    }
    bool ok() const { return c && screen && !xcb_connection_has_error(c); }
    xcb_atom_t atom(const char* name) const {
        auto cookie = xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> r(xcb_intern_atom_reply(c, cookie, nullptr), &free);
        return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    std::vector<uint32_t> cardinals(xcb_window_t w, xcb_atom_t property, xcb_atom_t type) const {
        auto cookie = xcb_get_property(c, 0, w, property, type, 0, 4096);
        std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> r(xcb_get_property_reply(c, cookie, nullptr), &free);
        if (!r || r->format != 32) return {};
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
        return std::vector<uint32_t>(v, v + xcb_get_property_value_length(r.get()) / 4);
    }
    // The window's rectangle in root coordinates; empty when it is not viewable.
    QRect rect(xcb_window_t w) const {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> a(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr), &free);
        if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE) return {};
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> g(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr), &free);
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&free)> t(
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, screen->root, 0, 0), nullptr), &free);
        if (!g || !t) return {};
        return QRect(t->dst_x, t->dst_y, g->width, g->height);
    }
    // The children of w, bottom to top; parent receives w's parent.
    std::vector<xcb_window_t> children(xcb_window_t w, xcb_window_t* parent = nullptr) const {
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr), &free);
        if (parent) *parent = tree ? tree->parent : xcb_window_t{XCB_WINDOW_NONE};
        if (!tree) return {};
        const xcb_window_t* list = xcb_query_tree_children(tree.get());
        return {list, list + xcb_query_tree_children_length(tree.get())};
    }
    // The top-level windows: the window manager's client list, else the root's children.
    std::vector<xcb_window_t> topLevels() const {
        std::vector<uint32_t> clients = cardinals(screen->root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
        if (!clients.empty()) return {clients.begin(), clients.end()};
        return children(screen->root);
    }
    // The child of the root that holds w (its frame under a window manager), or none.
    xcb_window_t rootChildOf(xcb_window_t w) const {
        for (int depth = 0; depth < 16 && w != XCB_WINDOW_NONE; ++depth) {
            xcb_window_t parent = XCB_WINDOW_NONE;
            children(w, &parent);
            if (parent == screen->root) return w;
            w = parent;
        }
        return XCB_WINDOW_NONE;
    }
    // What a window covers on screen, its border included; empty when it shows nothing (unmapped,
    // or input-only).
    QRect coverage(xcb_window_t w) const {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> a(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr), &free);
        if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class == XCB_WINDOW_CLASS_INPUT_ONLY) return {};
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> g(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr), &free);
        if (!g) return {};
        const int b = g->border_width;
        return QRect(g->x, g->y, g->width + 2 * b, g->height + 2 * b);
    }
    // True when w or a window inside it (a frame's client) belongs to process pid.
    bool ownedBy(xcb_window_t w, xcb_atom_t pidAtom, int pid, int depth = 0) const {
        const std::vector<uint32_t> owner = cardinals(w, pidAtom, XCB_ATOM_CARDINAL);
        if (!owner.empty()) return static_cast<int>(owner[0]) == pid;
        if (depth >= 2) return false;
        for (xcb_window_t child : children(w))
            if (ownedBy(child, pidAtom, pid, depth + 1)) return true;
        return false;
    }
    // Whether another client holds the pointer or the keyboard: a grab of ours is refused then.
    bool inputHeld() const {
        const auto held = [](uint8_t status) {
            return status == XCB_GRAB_STATUS_ALREADY_GRABBED || status == XCB_GRAB_STATUS_FROZEN;
        };
        bool pointerHeld = false, keyboardHeld = false;
        std::unique_ptr<xcb_grab_pointer_reply_t, decltype(&free)> p(
            xcb_grab_pointer_reply(c,
                                   xcb_grab_pointer(c, 0, screen->root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                                    XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                                   nullptr),
            &free);
        if (p && p->status == XCB_GRAB_STATUS_SUCCESS) xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
        pointerHeld = p && held(p->status);
        std::unique_ptr<xcb_grab_keyboard_reply_t, decltype(&free)> k(
            xcb_grab_keyboard_reply(
                c, xcb_grab_keyboard(c, 0, screen->root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                nullptr),
            &free);
        if (k && k->status == XCB_GRAB_STATUS_SUCCESS) xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        keyboardHeld = k && held(k->status);
        xcb_flush(c);
        return pointerHeld || keyboardHeld;
    }
    // The screen's pixels in area (24 or 32 bit true colour); null otherwise.
    QImage grab(const QRect& area) const {
        std::unique_ptr<xcb_get_image_reply_t, decltype(&free)> r(
            xcb_get_image_reply(c,
                                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root,
                                              static_cast<int16_t>(area.x()), static_cast<int16_t>(area.y()),
                                              static_cast<uint16_t>(area.width()), static_cast<uint16_t>(area.height()),
                                              ~0u),
                                nullptr),
            &free);
        if (!r || (r->depth != 24 && r->depth != 32)) return {};
        const int length = xcb_get_image_data_length(r.get());
        if (length < area.width() * area.height() * 4) return {};
        const QImage view(xcb_get_image_data(r.get()), area.width(), area.height(), area.width() * 4,
                          QImage::Format_RGB32);
        return view.copy();
    }
};

// The secret fields the program published on its window (PublishSecretFields), in window
// coordinates.
std::vector<QRect> PublishedSecretRects(const XConnection& x, xcb_window_t window) {
    std::vector<QRect> rects;
    const std::vector<uint32_t> v = x.cardinals(window, x.atom(kSecretAreasProperty), XCB_ATOM_CARDINAL);
    for (size_t i = 0; i + 3 < v.size(); i += 4)
        rects.emplace_back(int(v[i]), int(v[i + 1]), int(v[i + 2]), int(v[i + 3]));
    return rects;
}

// The part of an own window (rect, on screen) that no other program's window covers: every window
// stacked above it (the root's children are in stacking order, bottom to top) that does not belong
// to the process takes its rectangle away.
QRegion VisibleOwnPart(const XConnection& x, xcb_window_t window, const QRect& rect, xcb_atom_t pidAtom, int pid) {
    QRegion visible(rect);
    const xcb_window_t top = x.rootChildOf(window);
    const std::vector<xcb_window_t> stack = x.children(x.screen->root);
    auto it = std::find(stack.begin(), stack.end(), top);
    // Not found in the stack (it went away meanwhile): nothing of it is shown.
    if (it == stack.end()) return {};
    for (++it; it != stack.end() && !visible.isEmpty(); ++it) {
        const QRect covered = x.coverage(*it);
        if (covered.isEmpty() || !covered.intersects(rect) || x.ownedBy(*it, pidAtom, pid)) continue;
        visible -= covered;
    }
    return visible;
}

} // namespace

QImage TakeProcessScreenshot(int pid, bool activeWindowOnly) {
    XConnection x;
    if (!x.ok() || pid <= 0) return {};
    const xcb_atom_t pidAtom = x.atom("_NET_WM_PID");
    std::vector<std::pair<xcb_window_t, QRect>> windows;
    std::vector<QRect> secrets; // on screen
    for (xcb_window_t w : x.topLevels()) {
        const std::vector<uint32_t> owner = x.cardinals(w, pidAtom, XCB_ATOM_CARDINAL);
        if (owner.empty() || static_cast<int>(owner[0]) != pid) continue;
        const QRect r = x.rect(w);
        if (r.isEmpty()) continue;
        windows.emplace_back(w, r);
        for (const QRect& s : PublishedSecretRects(x, w)) secrets.push_back(s.translated(r.topLeft()));
    }
    if (activeWindowOnly) {
        const std::vector<uint32_t> active = x.cardinals(x.screen->root, x.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
        auto it = std::find_if(windows.begin(), windows.end(),
                               [&](const auto& w) { return !active.empty() && w.first == active[0]; });
        if (it != windows.end()) windows = {*it};
    }
    // Only the program's own windows: nothing of the rest of the screen (other programs, the
    // desktop) between or around them, and no picture at all when none is on screen.
    const QRect screenRect(0, 0, x.screen->width_in_pixels, x.screen->height_in_pixels);
    QRect area;
    for (auto& w : windows) {
        w.second &= screenRect;
        area |= w.second;
    }
    if (area.isEmpty()) return {};
    QImage image(area.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter p(&image);
        bool any = false;
        for (const auto& w : windows) {
            if (w.second.isEmpty()) continue;
            const QImage part = x.grab(w.second);
            if (part.isNull()) continue;
            // The screen shows another program where its window lies over ours: that part stays
            // black.
            p.setClipRegion(VisibleOwnPart(x, w.first, w.second, pidAtom, pid).translated(-area.topLeft()));
            p.drawImage(w.second.topLeft() - area.topLeft(), part);
            any = true;
        }
        if (!any) return {};
        // Every window's secret fields, not only where the last window's clip would let them.
        p.setClipping(false);
        for (const QRect& s : secrets) p.fillRect(s.translated(-area.topLeft()), Qt::white);
    }
    // The focus frame, when the focus is in one of the program's windows.
    std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&free)> focus(
        xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr), &free);
    if (focus && focus->focus != x.screen->root && focus->focus > 1) {
        const QRect f = x.rect(focus->focus);
        for (const auto& w : windows)
            if (!f.isEmpty() && w.second.contains(f)) {
                DrawFocusFrame(image, f.translated(-area.topLeft()));
                break;
            }
    }
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&free)> pointer(
        xcb_query_pointer_reply(x.c, xcb_query_pointer(x.c, x.screen->root), nullptr), &free);
    if (pointer && pointer->same_screen && area.contains(QPoint(pointer->root_x, pointer->root_y)))
        DrawArrow(image, QPoint(pointer->root_x, pointer->root_y) - area.topLeft());
    return image;
}

namespace {

// Keeps the X property of every top-level window up to date with its visible secret fields: a
// crash can come at any moment, and the helper reads only what the X server holds.
class SecretFieldsPublisher : public QObject {
public:
    explicit SecretFieldsPublisher(QObject* parent) : QObject(parent) {
        timer_.setSingleShot(true);
        timer_.setInterval(0);
        connect(&timer_, &QTimer::timeout, this, [this] { publish(); });
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        switch (e->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::DynamicPropertyChange:
            if (o->isWidgetType() && !timer_.isActive()) timer_.start();
            break;
        case QEvent::Paint:
            // A grid with secret columns repaints its rows when it scrolls: the columns move.
            if (o->isWidgetType() && !timer_.isActive() &&
                qm::HasSecretColumns(static_cast<QWidget*>(o)->parentWidget()))
                timer_.start();
            break;
        default: break;
        }
        return false;
    }

private:
    void publish() {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* c = x11 ? x11->connection() : nullptr;
        if (!c) return;
        if (atom_ == XCB_ATOM_NONE) {
            const auto cookie =
                xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(kSecretAreasProperty)), kSecretAreasProperty);
            std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> r(xcb_intern_atom_reply(c, cookie, nullptr),
                                                                        &free);
            if (!r) return;
            atom_ = r->atom;
        }
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || !w->testAttribute(Qt::WA_WState_Created)) continue;
            // The X server counts device pixels: whole ones that cover the field.
            const qreal ratio = w->devicePixelRatioF();
            std::vector<uint32_t> values;
            for (const QRect& r : SecretFieldRects(w)) {
                const QRect d(QPoint(qFloor(r.left() * ratio), qFloor(r.top() * ratio)),
                              QPoint(qCeil((r.right() + 1) * ratio) - 1, qCeil((r.bottom() + 1) * ratio) - 1));
                values.insert(values.end(),
                              {uint32_t(d.x()), uint32_t(d.y()), uint32_t(d.width()), uint32_t(d.height())});
            }
            const auto id = static_cast<xcb_window_t>(w->winId());
            if (published_.contains(id) && published_[id] == values) continue;
            published_[id] = values;
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom_, XCB_ATOM_CARDINAL, 32,
                                static_cast<uint32_t>(values.size()), values.data());
        }
        xcb_flush(c);
    }
    QTimer timer_;
    xcb_atom_t atom_ = XCB_ATOM_NONE;
    QHash<xcb_window_t, std::vector<uint32_t>> published_;
};

} // namespace

void PublishSecretFields() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    static QPointer<SecretFieldsPublisher> publisher;
    if (publisher) return;
    publisher = new SecretFieldsPublisher(app);
    app->installEventFilter(publisher);
}

bool DisplayInputHeld() {
    XConnection x;
    return x.ok() && x.inputHeld();
}

void FreeDisplayService(const std::string& folder) {
    if (!DisplayInputHeld()) return;
    const std::string mark = folder + "/" + kReleaseDisplayMark;
    const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    ::close(fd);
    // The program polls for the mark every few milliseconds; its display connection ends at once.
    for (int i = 0; i < 60 && DisplayInputHeld(); ++i) usleep(50000);
}

void ReleaseInputService() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) return;
    for (int i = 0; i < 16; ++i) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup) break;
        popup->close();
        if (QApplication::activePopupWidget() == popup) popup->hide();
    }
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (xcb_connection_t* c = x11 ? x11->connection() : nullptr) {
        xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        xcb_flush(c);
    }
}

void RegisterDisplayConnection() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (xcb_connection_t* c = x11 ? x11->connection() : nullptr) SetDisplayConnection(xcb_get_file_descriptor(c));
}

void TakeProcessScreenshotService(const std::string& folder, int pid, const TTrivaneModuleOptions& options) {
    if (!(options.data().AttachmentSet & kAttachScreenshot)) return;
    const QImage image = TakeProcessScreenshot(pid, options.data().AttachmentSet & kAttachActiveWindowOnly);
    if (!image.isNull()) SaveScreenshotToFile(folder + "/Screenshot.png", image);
}

} // namespace qm::crash
