// Top-level windows: the deferred release.

#include "platform/forms.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

class TestForms : public QObject {
    Q_OBJECT

private slots:
    // Released while an event loop runs, a window is gone once a modal
    // dialog's nested loop has processed events.
    void releasedWindowIsDestroyedByTheNextLoop()
    {
        QPointer<QWidget> window;
        bool goneInNestedLoop = false;
        QEventLoop outer;
        QTimer::singleShot(0, &outer, [&] {
            window = new QWidget(nullptr, Qt::Window);
            window->show();
            platform::release(window);
            QEventLoop nested;
            QTimer::singleShot(0, &nested, &QEventLoop::quit);
            nested.exec();
            goneInNestedLoop = window.isNull();
            outer.quit();
        });
        outer.exec();
        QVERIFY(goneInNestedLoop);
    }
};

QTEST_MAIN(TestForms)
#include "test_forms.moc"
