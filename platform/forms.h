#pragma once
// Top-level windows: the deferred release of a window, and the frame each
// window asks the window manager for.

#include <QtGlobal>
#include <Qt>

class QWidget;

namespace platform {

// Releases a window: it is destroyed the next time window events are
// processed, by whichever event loop runs next (a modal dialog's own loop
// included), not only once control is back in the loop that ran when it was
// released.
void release(QWidget* window);

// The Motif window manager hints (_MOTIF_WM_HINTS) of a window: which
// functions the window manager may offer (move, resize, minimise, maximise,
// close) and which parts of the frame it draws.
struct MotifWmHints {
    quint32 flags = 0;
    quint32 functions = 0;
    quint32 decorations = 0;
    friend bool operator==(const MotifWmHints&, const MotifWmHints&) = default;
};
namespace mwm {
constexpr quint32 hasFunctions = 1, hasDecorations = 2;
constexpr quint32 resize = 2, move = 4, minimise = 8, maximise = 16, close = 32;
constexpr quint32 border = 2, resizeHandles = 4, title = 8, menu = 16, minimiseBox = 32, maximiseBox = 64;
} // namespace mwm

// The hints that ask for exactly the boxes of `flags`: a title bar with
// Qt::WindowTitleHint, the window menu with Qt::WindowSystemMenuHint, the
// minimise, maximise and close boxes and functions with their hints; a
// window of fixed size can be neither resized nor maximised.
MotifWmHints motifWmHints(Qt::WindowFlags flags, bool fixedSize);

// From now on every top-level window of the program, on X11, asks the window
// manager with these hints each time it is shown, and a window without a
// minimise box that a window manager minimises all the same (openbox offers
// it whatever the hints say) is mapped again at once; centreOnScreen() takes
// the window manager's frame into account. Does nothing on other platforms.
void keepWindowFrames();

// Centres a window on the available area of its screen, the frame that the
// window manager draws around it included: before the window is first shown
// too, once the frame of its style (its type and hints) is known, from a
// window of that style shown before or from the window manager's answer to
// the question asked per style, on the display of the program's windows. A
// window manager counts only while the window that it names in
// _NET_SUPPORTING_WM_CHECK exists and names itself. One that leaves the
// question unanswered for a moment keeps no other window waiting until it
// has answered, late; a late answer is kept all the same. A window manager
// that frames a window anew with another frame (a new theme) has the frames
// kept so far forgotten. Where no frame is known (no window manager, a
// window shown while one does not answer, other platforms), the window's
// client area is centred.
void centreOnScreen(QWidget* window);

} // namespace platform
