#include "platform/forms.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <poll.h>

#include <X11/Xlib.h>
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

// How long a window manager is given to answer _NET_REQUEST_FRAME_EXTENTS.
constexpr int answerTimeMs = 100;

// What decides the frame a window manager draws around a window: the
// window's type and its hints.
struct FrameStyle {
    Qt::WindowType type;
    MotifWmHints hints;
    friend bool operator==(const FrameStyle&, const FrameStyle&) = default;
};

MotifWmHints hintsOf(const QWidget* window)
{
    return motifWmHints(window->windowFlags(), window->minimumSize() == window->maximumSize());
}

FrameStyle frameStyleOf(const QWidget* window)
{
    return {window->windowType(), hintsOf(window)};
}

// Writes the hints of every top-level window when it is shown, after Qt has
// written its own (Qt leaves out the decorations of a window with a bare
// title bar and lets every window be resized), and maps a window without a
// minimise box again when it has been minimised. It also tells the size of
// the frame the window manager draws around a window, and keeps the frames
// it learns, one for each frame style, for as long as the same window
// manager runs and its frames stay as they are.
class FrameKeeper : public QObject, public QAbstractNativeEventFilter {
public:
    // `displayName` names the display of `connection`, on which the keeper
    // opens a connection of its own to ask the window manager; empty when it
    // is not known, and then the window manager is not asked.
    FrameKeeper(xcb_connection_t* connection, QByteArray displayName)
        : QObject(qApp)
        , m_connection(connection)
        , m_displayName(std::move(displayName))
        , m_root(xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root)
        , m_hintsAtom(atom("_MOTIF_WM_HINTS"))
        , m_supportedAtom(atom("_NET_SUPPORTED"))
        , m_checkAtom(atom("_NET_SUPPORTING_WM_CHECK"))
        , m_extentsAtom(atom("_NET_FRAME_EXTENTS"))
        , m_requestExtentsAtom(atom("_NET_REQUEST_FRAME_EXTENTS"))
    {
    }

    ~FrameKeeper() override
    {
        if (m_asker)
            xcb_disconnect(m_asker);
    }

    // The frame the window manager draws around a window. A mapped window
    // has its own _NET_FRAME_EXTENTS. For a window not yet mapped it is the
    // frame of its style, once known: the frame that the window manager gave
    // a window of that style when it was shown, or its answer to
    // _NET_REQUEST_FRAME_EXTENTS for one. The request is sent for a style
    // whose frame is not known yet, and its answer awaited for a moment. A
    // window manager that leaves it unanswered meanwhile is asked the same
    // about a window of the keeper's own that is never shown, and no window
    // waits on it again until it has answered that. No frame where no window
    // manager runs. The window's hints are written first: they decide which
    // frame it gets.
    QMargins frameExtents(QWidget* window)
    {
        const auto id = xcb_window_t(window->winId());
        writeHints(window);
        if (isMapped(id))
            return extents(id).value_or(QMargins());
        const xcb_window_t wm = windowManager();
        takeEvents(XCB_NONE, QDeadlineTimer(0));
        if (wm != m_wm || m_wmEnded)
            followWindowManager(wm);
        if (!wm)
            return {};
        const FrameStyle style = frameStyleOf(window);
        if (const auto known = knownFrame(style))
            return *known;
        if (!m_asker || !wmListsExtentRequests() || (m_wmOwesAnswer && !m_probeAnswered))
            return {};
        m_wmOwesAnswer = false;
        if (const std::optional<QMargins> answer = askFrame(id)) {
            keepFrame(style, *answer);
            return *answer;
        }
        // Its answer about the window, when it comes late, is kept all the
        // same, as every frame it tells (nativeEventFilter).
        askAboutProbe();
        return {};
    }

    // Learns the frame of a window's style whenever the window manager
    // tells the frame of a window: of one it has framed, or its answer.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
        if (!m_wm || change->atom != m_extentsAtom || change->state != XCB_PROPERTY_NEW_VALUE)
            return false;
        const QWidget* window = QWidget::find(WId(change->window));
        if (!window || !window->isWindow())
            return false;
        if (const auto frame = extents(change->window)) {
            // A window manager that frames a window of a known style anew,
            // differently, has changed its frames (a new theme): what was
            // kept of the other styles no longer holds.
            const FrameStyle style = frameStyleOf(window);
            if (const auto known = knownFrame(style); known && *known != *frame)
                m_frames.clear();
            keepFrame(style, *frame);
        }
        return false;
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
        const MotifWmHints h = hintsOf(window);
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

    // The 32-bit values of a window's property, empty when it has none or
    // the window does not exist.
    std::vector<quint32> property(xcb_window_t id, xcb_atom_t name, xcb_atom_t type) const
    {
        xcb_generic_error_t* error = nullptr;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, false, id, name, type, 0, 4096), &error);
        free(error);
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

    // The window manager that runs: the window that the root window's
    // _NET_SUPPORTING_WM_CHECK names, when it exists and names itself.
    // None when no window manager runs, also where one that ended left its
    // properties on the root window.
    xcb_window_t windowManager() const
    {
        const std::vector<quint32> named = property(m_root, m_checkAtom, XCB_ATOM_WINDOW);
        if (named.size() != 1 || !named[0])
            return XCB_NONE;
        return property(named[0], m_checkAtom, XCB_ATOM_WINDOW) == named ? named[0] : XCB_NONE;
    }

    bool wmListsExtentRequests() const
    {
        const std::vector<quint32> supported = property(m_root, m_supportedAtom, XCB_ATOM_ATOM);
        return std::find(supported.begin(), supported.end(), m_requestExtentsAtom) != supported.end();
    }

    std::optional<QMargins> knownFrame(const FrameStyle& style) const
    {
        for (const auto& [known, frame] : m_frames)
            if (known == style)
                return frame;
        return std::nullopt;
    }

    void keepFrame(const FrameStyle& style, const QMargins& frame)
    {
        for (auto& [known, kept] : m_frames)
            if (known == style) {
                kept = frame;
                return;
            }
        m_frames.emplace_back(style, frame);
    }

    // The frames kept so far are of another window manager: `wm` runs now.
    // The keeper's connection, opened on the display of the program's
    // windows the first time, watches its window, whose number may come
    // again as the window of the next window manager once it has ended.
    void followWindowManager(xcb_window_t wm)
    {
        m_wm = wm;
        m_wmEnded = false;
        m_wmOwesAnswer = false;
        m_frames.clear();
        if (!m_asker && !m_displayName.isEmpty())
            m_asker = xcb_connect(m_displayName.constData(), nullptr);
        if (m_asker && xcb_connection_has_error(m_asker)) {
            xcb_disconnect(m_asker);
            m_asker = nullptr;
        }
        if (!m_asker || !wm)
            return;
        const quint32 structureChanges = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_asker, wm, XCB_CW_EVENT_MASK, &structureChanges);
        // The window may have gone meanwhile: then no event tells it.
        free(xcb_get_input_focus_reply(m_asker, xcb_get_input_focus(m_asker), nullptr));
        m_wmEnded = property(wm, m_checkAtom, XCB_ATOM_WINDOW).empty();
    }

    // Takes the events of the keeper's connection: those that the server has
    // sent by now, and those that come up to the deadline or until the
    // window `asked` has its _NET_FRAME_EXTENTS set. Notes the end of the
    // window manager and its answer about the probe. True when `asked`
    // has its _NET_FRAME_EXTENTS set.
    bool takeEvents(xcb_window_t asked, const QDeadlineTimer& deadline)
    {
        if (!m_asker)
            return false;
        if (deadline.hasExpired()) // a round trip: every event sent so far is in
            free(xcb_get_input_focus_reply(m_asker, xcb_get_input_focus(m_asker), nullptr));
        bool set = false;
        while (!xcb_connection_has_error(m_asker)) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_asker)) {
                const int type = event->response_type & ~0x80;
                const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                if (type == XCB_PROPERTY_NOTIFY && change->atom == m_extentsAtom
                    && change->state == XCB_PROPERTY_NEW_VALUE) {
                    set = set || (asked && change->window == asked);
                    m_probeAnswered = m_probeAnswered || (m_probe && change->window == m_probe);
                } else if (type == XCB_DESTROY_NOTIFY) {
                    const auto* gone = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
                    m_wmEnded = m_wmEnded || gone->window == m_wm;
                }
                free(event);
            }
            const qint64 left = deadline.remainingTime();
            if (set || left == 0)
                break;
            pollfd connection = {xcb_get_file_descriptor(m_asker), POLLIN, 0};
            poll(&connection, 1, int(left));
        }
        return set;
    }

    // Sends _NET_REQUEST_FRAME_EXTENTS about a window, once its
    // _NET_FRAME_EXTENTS is deleted and its changes are reported to the
    // keeper's connection.
    void requestExtents(xcb_window_t id)
    {
        const quint32 propertyChanges = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_asker, id, XCB_CW_EVENT_MASK, &propertyChanges);
        xcb_delete_property(m_asker, id, m_extentsAtom);
        xcb_client_message_event_t request = {};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = id;
        request.type = m_requestExtentsAtom;
        xcb_send_event(m_asker, false, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&request));
        xcb_flush(m_asker);
    }

    // Asks the window manager for the frame it would draw around the window
    // and waits for the answer (the window's _NET_FRAME_EXTENTS changing) on
    // the keeper's own connection, which sees the change as an event while
    // Qt's connection goes on as it was. Nothing when no answer comes within
    // answerTimeMs.
    std::optional<QMargins> askFrame(xcb_window_t id)
    {
        requestExtents(id);
        const bool answered = takeEvents(id, QDeadlineTimer(answerTimeMs));
        const quint32 noEvents = 0;
        xcb_change_window_attributes(m_asker, id, XCB_CW_EVENT_MASK, &noEvents);
        xcb_flush(m_asker);
        return answered ? extents(id) : std::nullopt;
    }

    // Asks the window manager about the probe, a window of the keeper's own
    // that is never shown, so that nothing but an answer sets its frame; the
    // answer is noted as it comes (takeEvents).
    void askAboutProbe()
    {
        if (!m_probe) {
            m_probe = xcb_generate_id(m_asker);
            xcb_create_window(m_asker, XCB_COPY_FROM_PARENT, m_probe, m_root, -1, -1, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        }
        takeEvents(XCB_NONE, QDeadlineTimer(0)); // answers to earlier questions
        m_probeAnswered = false;
        requestExtents(m_probe);
        m_wmOwesAnswer = true;
    }

    xcb_connection_t* m_connection;
    QByteArray m_displayName;
    xcb_connection_t* m_asker = nullptr;
    xcb_window_t m_probe = XCB_NONE;
    xcb_window_t m_root;
    xcb_atom_t m_hintsAtom;
    xcb_atom_t m_supportedAtom;
    xcb_atom_t m_checkAtom;
    xcb_atom_t m_extentsAtom;
    xcb_atom_t m_requestExtentsAtom;
    xcb_window_t m_wm = XCB_NONE; // the window manager the frames below are of
    bool m_wmEnded = false; // its window is gone
    bool m_wmOwesAnswer = false; // the answer about the probe
    bool m_probeAnswered = false;
    std::vector<std::pair<FrameStyle, QMargins>> m_frames;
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
    // The display of the program's windows: the one named by -display, if
    // given, else by DISPLAY.
    Display* display = x11->display();
    keeper = new FrameKeeper(x11->connection(), display ? QByteArray(XDisplayString(display)) : QByteArray());
    qApp->installEventFilter(keeper);
    qApp->installNativeEventFilter(keeper);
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
