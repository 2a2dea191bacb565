// Top-level windows: the deferred release and the window manager hints.

#include "platform/forms.h"
#include "testmain.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

using platform::MotifWmHints;
namespace mwm = platform::mwm;

// Registering these types lets the data table below hold flags and hints as columns that QFETCH
// can read back.
Q_DECLARE_METATYPE(Qt::WindowFlags)
Q_DECLARE_METATYPE(MotifWmHints)

namespace QTest {
// When QCOMPARE fails on two hints it prints each as {flags, functions, decorations}; QTest frees
// the string made by qstrdup.
template <>
char* toString(const MotifWmHints& h)
{
    return qstrdup(QByteArray("{" + QByteArray::number(h.flags) + ", " + QByteArray::number(h.functions) + ", "
                              + QByteArray::number(h.decorations) + "}")
                       .constData());
}
} // namespace QTest

// Tests for top-level windows: the deferred release of a window, and how window flags and fixed
// size map to Motif window manager hints.
class TestForms : public QObject {
    Q_OBJECT

private slots:
    // Released while an event loop runs, a window is gone once a modal
    // dialog's nested loop has processed events.
    void releasedWindowIsDestroyedByTheNextLoop()
    {
        // QPointer turns null once the widget is destroyed, so it can still be read after the
        // nested loop.
        QPointer<QWidget> window;
        bool goneInNestedLoop = false;
        QEventLoop outer;
        // The work runs from a timer inside the outer loop, so the release happens while an event
        // loop is running.
        QTimer::singleShot(0, &outer, [&] {
            window = new QWidget(nullptr, Qt::Window);
            window->show();
            platform::release(window);
            QEventLoop nested;
            // The zero timer quits the nested loop after it has processed the events already
            // waiting, standing in for a modal dialog's loop.
            QTimer::singleShot(0, &nested, &QEventLoop::quit);
            nested.exec();
            // Read before the outer loop goes on, so a window destroyed only by the outer loop
            // would fail the test.
            goneInNestedLoop = window.isNull();
            outer.quit();
        });
        outer.exec();
        QVERIFY(goneInNestedLoop);
    }

    void hintsFollowTheWindowFlags_data()
    {
        QTest::addColumn<Qt::WindowFlags>("flags");
        QTest::addColumn<bool>("fixedSize");
        QTest::addColumn<MotifWmHints>("hints");
        // Every row except the frameless one builds on this title-only base.
        const Qt::WindowFlags titled = Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        // Every expected value sets both of these bits, even where the decorations are 0.
        const quint32 both = mwm::hasFunctions | mwm::hasDecorations;
        QTest::newRow("main window: close box and window menu, fixed size")
            << (Qt::Window | titled | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) << true
            << MotifWmHints{both, mwm::move | mwm::close, mwm::border | mwm::title | mwm::menu};
        QTest::newRow("generation window: title bar only")
            << (Qt::Window | titled) << true << MotifWmHints{both, mwm::move, mwm::border | mwm::title};
        QTest::newRow("dialog: close box and window menu")
            << (Qt::Dialog | titled | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) << true
            << MotifWmHints{both, mwm::move | mwm::close, mwm::border | mwm::title | mwm::menu};
        QTest::newRow("resizable window with every box")
            << (Qt::Window | titled | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                | Qt::WindowCloseButtonHint)
            << false
            << MotifWmHints{both, mwm::move | mwm::resize | mwm::minimise | mwm::maximise | mwm::close,
                            mwm::border | mwm::resizeHandles | mwm::title | mwm::menu | mwm::minimiseBox
                                | mwm::maximiseBox};
        // Here the min/max buttons hint with a fixed size keeps minimise but gives neither
        // maximise nor resize.
        QTest::newRow("fixed size: no maximise")
            << (Qt::Window | titled | Qt::WindowMinMaxButtonsHint) << true
            << MotifWmHints{both, mwm::move | mwm::minimise, mwm::border | mwm::title | mwm::minimiseBox};
        // A frameless window still gets move among its functions, but no decorations.
        QTest::newRow("frameless") << (Qt::Window | Qt::FramelessWindowHint) << false
                                   << MotifWmHints{both, mwm::move, 0};
    }

    void hintsFollowTheWindowFlags()
    {
        QFETCH(Qt::WindowFlags, flags);
        QFETCH(bool, fixedSize);
        QFETCH(MotifWmHints, hints);
        // The hints depend only on the flags and the fixed-size choice, so no window is shown.
        QCOMPARE(platform::motifWmHints(flags, fixedSize), hints);
    }

    // Off X11 the keeper stays out of the way.
    void keepingFramesOffX11ChangesNothing()
    {
        // The keeper is set up before the window exists; the test checks only that minimising
        // still works afterwards.
        platform::keepWindowFrames();
        QWidget window(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.showMinimized();
        // Minimising happens asynchronously, so QTRY_VERIFY polls until the timeout.
        QTRY_VERIFY(window.isMinimized());
    }
};

HM_TEST_MAIN(TestForms)
#include "test_forms.moc"
