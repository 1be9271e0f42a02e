/*
 * Reads, over Qt's own XCB connection, the frame the window manager draws around one widget and
 * the work area published on the root window, and emits Changed when either property changes. The
 * constructor interns both atoms once. Without an X11 connection they stay 0, no filter is
 * installed and both getters return nullopt. Each getter makes a synchronous round trip to the
 * server on every call and caches nothing.
 */
#include "platform/WindowFrame.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace qm {

namespace {

xcb_connection_t* Connection() {
    const auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// only_if_exists is 0, so the server creates the atom if it lacks it. An error gives no reply and
// the result is XCB_ATOM_NONE, which is 0 and so reads as unavailable in the getters.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr), &std::free);
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The length is counted in 32-bit units, so at most 64 values are read (16 work-area rectangles).
// value_length is in bytes here, hence the division by four. A missing property or one of another
// type or format yields an empty vector.
std::vector<uint32_t> Cardinals(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_ATOM_CARDINAL, 0, 64), nullptr), &std::free);
    if (!r || r->format != 32) return {};
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    return std::vector<uint32_t>(v, v + xcb_get_property_value_length(r.get()) / 4);
}

xcb_window_t RootOf(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

} // namespace

WindowFrameWatch::WindowFrameWatch(QWidget* window) : QObject(window), window_(window) {
    xcb_connection_t* c = Connection();
    if (!c) return;
    frameAtom_ = Atom(c, "_NET_FRAME_EXTENTS");
    workAreaAtom_ = Atom(c, "_NET_WORKAREA");
    // Qt listens to the root's and its own windows' properties already: their changes pass here.
    qApp->installNativeEventFilter(this);
}

WindowFrameWatch::~WindowFrameWatch() {
    // A set frameAtom_ marks that the filter was installed; qApp may already be gone at shutdown.
    if (frameAtom_ && qApp) qApp->removeNativeEventFilter(this);
}

std::optional<QMargins> WindowFrameWatch::FrameExtents() const {
    xcb_connection_t* c = Connection();
    if (!c || !frameAtom_ || !window_->testAttribute(Qt::WA_WState_Created)) return std::nullopt;
    const std::vector<uint32_t> v = Cardinals(c, xcb_window_t(window_->winId()), frameAtom_);
    if (v.size() < 4) return std::nullopt;
    // _NET_FRAME_EXTENTS lists left, right, top, bottom while QMargins takes left, top, right,
    // bottom: {4, 4, 28, 4} becomes a 28-pixel top margin.
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
}

std::optional<QRect> WindowFrameWatch::WorkArea() const {
    xcb_connection_t* c = Connection();
    if (!c || !workAreaAtom_) return std::nullopt;
    // One rectangle per desktop; the first is the one a window on every desktop would use.
    const std::vector<uint32_t> v = Cardinals(c, RootOf(c), workAreaAtom_);
    if (v.size() < 4 || v[2] == 0 || v[3] == 0) return std::nullopt;
    return QRect(int(v[0]), int(v[1]), int(v[2]), int(v[3]));
}

bool WindowFrameWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* e = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client; masking it off lets those count too.
    if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* p = static_cast<const xcb_property_notify_event_t*>(message);
    const bool ours = window_->testAttribute(Qt::WA_WState_Created) && p->window == xcb_window_t(window_->winId());
    if ((ours && p->atom == frameAtom_) || (p->atom == workAreaAtom_ && p->window == RootOf(Connection())))
        emit Changed();
    return false; // Qt reads them too
}

} // namespace qm
