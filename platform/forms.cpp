#include "platform/forms.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <optional>
#include <vector>

#include <xcb/xcb.h>

namespace platform {

void release(QWidget* window)
{
    // A queued call runs in any event loop; deleteLater() would wait for the
    // loop that was running when it was asked for.
    QMetaObject::invokeMethod(
        qApp, [window = QPointer<QWidget>(window)] { delete window.data(); }, Qt::QueuedConnection);
}

MotifWmHints motifWmHints(Qt::WindowFlags flags, bool fixedSize)
{
    MotifWmHints hints;
    hints.flags = mwm::hasFunctions | mwm::hasDecorations;
    if (flags & Qt::FramelessWindowHint) {
        hints.functions = mwm::move;
        return hints;
    }
    hints.functions = mwm::move;
    hints.decorations = mwm::border;
    if (!fixedSize) {
        hints.functions |= mwm::resize;
        hints.decorations |= mwm::resizeHandles;
    }
    if (flags & Qt::WindowTitleHint)
        hints.decorations |= mwm::title;
    if (flags & Qt::WindowSystemMenuHint)
        hints.decorations |= mwm::menu;
    if (flags & Qt::WindowMinimizeButtonHint) {
        hints.functions |= mwm::minimise;
        hints.decorations |= mwm::minimiseBox;
    }
    if ((flags & Qt::WindowMaximizeButtonHint) && !fixedSize) {
        hints.functions |= mwm::maximise;
        hints.decorations |= mwm::maximiseBox;
    }
    if (flags & Qt::WindowCloseButtonHint)
        hints.functions |= mwm::close;
    return hints;
}

namespace {

// Writes the hints of every top-level window when it is shown, after Qt has
// written its own (Qt leaves out the decorations of a window with a bare
// title bar and lets every window be resized), and maps a window without a
// minimise box again when it has been minimised. It also tells the size of
// the frame the window manager draws around a window.
class FrameKeeper : public QObject {
public:
    explicit FrameKeeper(xcb_connection_t* connection)
        : QObject(qApp)
        , m_connection(connection)
        , m_root(xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root)
        , m_hintsAtom(atom("_MOTIF_WM_HINTS"))
        , m_supportedAtom(atom("_NET_SUPPORTED"))
        , m_extentsAtom(atom("_NET_FRAME_EXTENTS"))
        , m_requestExtentsAtom(atom("_NET_REQUEST_FRAME_EXTENTS"))
    {
    }

    // The frame the window manager draws around a window, from the window's
    // _NET_FRAME_EXTENTS. A window that is not mapped has none yet: the
    // window manager is asked for the frame it would draw, and the answer is
    // awaited for a moment. No frame when no window manager answers. The
    // window's hints are written first: they decide which frame it gets.
    QMargins frameExtents(QWidget* window)
    {
        const auto id = xcb_window_t(window->winId());
        writeHints(window);
        if (isMapped(id))
            return extents(id).value_or(QMargins());
        if (!wmAnswersExtentRequests())
            return {};
        xcb_delete_property(m_connection, id, m_extentsAtom);
        xcb_client_message_event_t request = {};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = id;
        request.type = m_requestExtentsAtom;
        xcb_send_event(m_connection, false, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&request));
        xcb_flush(m_connection);
        const QDeadlineTimer deadline(500);
        for (;;) {
            if (const auto answer = extents(id))
                return *answer;
            if (deadline.hasExpired())
                return {};
            QThread::msleep(1);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show && event->type() != QEvent::WindowStateChange)
            return false;
        auto* window = qobject_cast<QWidget*>(watched);
        if (!window || !window->isWindow() || !window->internalWinId())
            return false;
        if (event->type() == QEvent::Show) {
            writeHints(window);
        } else if (window->isMinimized() && !(window->windowFlags() & Qt::WindowMinimizeButtonHint)) {
            xcb_map_window(m_connection, xcb_window_t(window->internalWinId()));
            xcb_flush(m_connection);
        }
        return false;
    }

private:
    xcb_atom_t atom(const char* name) const
    {
        const auto cookie = xcb_intern_atom(m_connection, false, quint16(qstrlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(m_connection, cookie, nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return atom;
    }

    void writeHints(QWidget* window)
    {
        const MotifWmHints h = motifWmHints(window->windowFlags(), window->minimumSize() == window->maximumSize());
        const quint32 data[5] = {h.flags, h.functions, h.decorations, 0, 0};
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->internalWinId()), m_hintsAtom,
                            m_hintsAtom, 32, 5, data);
        xcb_flush(m_connection);
    }

    bool isMapped(xcb_window_t id) const
    {
        xcb_get_window_attributes_reply_t* reply
            = xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, id), nullptr);
        const bool mapped = reply && reply->map_state != XCB_MAP_STATE_UNMAPPED;
        free(reply);
        return mapped;
    }

    // The 32-bit values of a window's property, empty when it has none.
    std::vector<quint32> property(xcb_window_t id, xcb_atom_t name, xcb_atom_t type) const
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, false, id, name, type, 0, 4096), nullptr);
        std::vector<quint32> values;
        if (reply && reply->type == type && reply->format == 32) {
            const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);
        return values;
    }

    std::optional<QMargins> extents(xcb_window_t id) const
    {
        // Left, right, top, bottom.
        const std::vector<quint32> e = property(id, m_extentsAtom, XCB_ATOM_CARDINAL);
        if (e.size() != 4)
            return std::nullopt;
        return QMargins(int(e[0]), int(e[2]), int(e[1]), int(e[3]));
    }

    bool wmAnswersExtentRequests() const
    {
        const std::vector<quint32> supported = property(m_root, m_supportedAtom, XCB_ATOM_ATOM);
        return std::find(supported.begin(), supported.end(), m_requestExtentsAtom) != supported.end();
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    xcb_atom_t m_hintsAtom;
    xcb_atom_t m_supportedAtom;
    xcb_atom_t m_extentsAtom;
    xcb_atom_t m_requestExtentsAtom;
};

FrameKeeper* keeper = nullptr;

} // namespace

void keepWindowFrames()
{
    if (keeper)
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    keeper = new FrameKeeper(x11->connection());
    qApp->installEventFilter(keeper);
}

void centreOnScreen(QWidget* window)
{
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = keeper ? keeper->frameExtents(window) : QMargins();
    const QSize outer = window->size().grownBy(frame);
    const QPoint frameTopLeft
        = area.topLeft() + QPoint((area.width() - outer.width()) / 2, (area.height() - outer.height()) / 2);
    window->setGeometry(QRect(frameTopLeft + QPoint(frame.left(), frame.top()), window->size()));
}

} // namespace platform
