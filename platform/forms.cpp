#include "platform/forms.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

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
// minimise box again when it has been minimised.
class FrameKeeper : public QObject {
public:
    explicit FrameKeeper(xcb_connection_t* connection)
        : QObject(qApp)
        , m_connection(connection)
        , m_hintsAtom(atom("_MOTIF_WM_HINTS"))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show && event->type() != QEvent::WindowStateChange)
            return false;
        auto* window = qobject_cast<QWidget*>(watched);
        if (!window || !window->isWindow() || !window->internalWinId())
            return false;
        const auto id = xcb_window_t(window->internalWinId());
        if (event->type() == QEvent::Show) {
            const MotifWmHints h = motifWmHints(window->windowFlags(),
                                                window->minimumSize() == window->maximumSize());
            const quint32 data[5] = {h.flags, h.functions, h.decorations, 0, 0};
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, id, m_hintsAtom, m_hintsAtom, 32, 5, data);
            xcb_flush(m_connection);
        } else if (window->isMinimized() && !(window->windowFlags() & Qt::WindowMinimizeButtonHint)) {
            xcb_map_window(m_connection, id);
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

    xcb_connection_t* m_connection;
    xcb_atom_t m_hintsAtom;
};

} // namespace

void keepWindowFrames()
{
    static FrameKeeper* keeper = nullptr;
    if (keeper)
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    keeper = new FrameKeeper(x11->connection());
    qApp->installEventFilter(keeper);
}

} // namespace platform
