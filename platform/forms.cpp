#include "platform/forms.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace platform {

void release(QWidget* window)
{
    // A queued call runs in any event loop; deleteLater() would wait for the
    // loop that was running when it was asked for.
    QMetaObject::invokeMethod(
        qApp, [window = QPointer<QWidget>(window)] { delete window.data(); }, Qt::QueuedConnection);
}

} // namespace platform
