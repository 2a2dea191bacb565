#pragma once
// Top-level windows as the old platform handled them: the deferred release
// of a window.

class QWidget;

namespace platform {

// Releases a window: it is destroyed the next time window events are
// processed, by whichever event loop runs next (a modal dialog's own loop
// included), not only once control is back in the loop that ran when it was
// released.
void release(QWidget* window);

} // namespace platform
