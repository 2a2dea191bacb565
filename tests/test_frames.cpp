// Window frames under X window managers: the program on a private Xvfb of
// the test's own, against a stand-in window manager (standin_wm) that lists
// _NET_REQUEST_FRAME_EXTENTS and never answers it, answers it, answers it
// late or changes its frames.

#include "appfixture.h"
#include "platform/forms.h"
#include "testmain.h"

#include <QAbstractNativeEventFilter>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScreen>

#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <cstring>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// An Xvfb of the test's own on a display it picks itself, ended with the test.
class XServer {
public:
    XServer()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            const QByteArray fd = QByteArray::number(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1280x1024x24", "-nolisten",
                   "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char number[16] = {};
        std::size_t got = 0;
        ssize_t n = 0;
        while (got < sizeof number - 1 && (n = read(fds[0], number + got, sizeof number - 1 - got)) > 0) {
            got += std::size_t(n);
            if (std::memchr(number, '\n', got))
                break;
        }
        close(fds[0]);
        if (m_pid > 0 && got > 0 && std::memchr(number, '\n', got))
            display = ":" + QByteArray(number).trimmed();
    }
    ~XServer()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGCONT);
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // Stops the server: it takes connections and answers nothing.
    void stop() const { kill(m_pid, SIGSTOP); }

    QByteArray display; // empty when no Xvfb could be started

private:
    pid_t m_pid = -1;
};

QByteArray xDisplay;

// The frame the stand-in window manager draws (left, top, right, bottom),
// and the one after it has been told to reframe.
const QMargins standinFrame(3, 21, 5, 7);
const QMargins reframed(3, 46, 5, 7);

// Empty when the client area with its frame is centred on the area within a
// pixel; otherwise what is off.
QString offCentre(const QRect& client, const QMargins& frame, const QRect& area)
{
    const QRect outer = client.marginsAdded(frame);
    if (qAbs(outer.center().x() - area.center().x()) <= 1 && qAbs(outer.center().y() - area.center().y()) <= 1)
        return {};
    return QStringLiteral("frame %1x%2+%3+%4 on the area %5x%6+%7+%8")
        .arg(outer.width())
        .arg(outer.height())
        .arg(outer.x())
        .arg(outer.y())
        .arg(area.width())
        .arg(area.height())
        .arg(area.x())
        .arg(area.y());
}

// Notes the news that a property of a window has changed, as the program
// takes it.
class PropertyNews : public QAbstractNativeEventFilter {
public:
    PropertyNews(xcb_window_t window, xcb_atom_t property)
        : m_window(window)
        , m_property(property)
    {
        qApp->installNativeEventFilter(this);
    }
    ~PropertyNews() override { qApp->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
        came = came
            || (eventType == "xcb_generic_event_t" && (change->response_type & ~0x80) == XCB_PROPERTY_NOTIFY
                && change->window == m_window && change->atom == m_property);
        return false;
    }

    bool came = false;

private:
    xcb_window_t m_window;
    xcb_atom_t m_property;
};

} // namespace

class TestFrames : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> f;
    QProcess wm;
    QByteArray wmSaid; // what it printed that has not been looked at yet

    static void standinWm(QProcess& process, const QStringList& arguments = {})
    {
        process.start(QStringLiteral(HM_STANDIN_WM), arguments);
        QVERIFY(process.waitForStarted());
    }

    // No window manager: what an ended one left on the root window is gone.
    void noWindowManager()
    {
        stopWindowManager();
        QProcess forget;
        standinWm(forget, {QStringLiteral("forget")});
        QVERIFY(forget.waitForFinished());
    }

    // mode: never, answers or late (standin_wm).
    void startWindowManager(const QString& mode = QStringLiteral("never"))
    {
        standinWm(wm, {mode});
        QVERIFY(wm.waitForReadyRead());
        QCOMPARE(wm.readLine(), QByteArray("ready\n"));
    }

    // Reads the window manager's output up to the first line that fits,
    // for timeoutMs at most; false when none came.
    bool wmSays(const std::function<bool(const QByteArray&)>& fits, int timeoutMs = 5000)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            wmSaid += wm.readAll();
            for (qsizetype end; (end = wmSaid.indexOf('\n')) >= 0;) {
                const QByteArray line = wmSaid.left(end);
                wmSaid.remove(0, end + 1);
                if (fits(line))
                    return true;
            }
            const qint64 left = timeoutMs - clock.elapsed();
            if (left <= 0 || (!wm.waitForReadyRead(int(left)) && wm.state() != QProcess::Running))
                return false;
        }
    }

    void forgetWhatWmSaid()
    {
        wm.readAll();
        wmSaid.clear();
    }

    // Once the window manager has framed and mapped the window and the
    // program has taken the news: the program changes a property of the
    // window and waits for the news of that, which comes after.
    void waitForFrame(QWidget* window)
    {
        const QByteArray mapped = "mapped " + QByteArray::number(window->winId());
        if (!wmSays([&](const QByteArray& line) { return line == mapped; })) {
            qWarning("the window manager did not map %s", qPrintable(window->objectName()));
            return;
        }
        xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        const char name[] = "HM_TEST_MARK";
        xcb_intern_atom_reply_t* reply
            = xcb_intern_atom_reply(c, xcb_intern_atom(c, false, sizeof name - 1, name), nullptr);
        const xcb_atom_t mark = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        PropertyNews news(xcb_window_t(window->winId()), mark);
        const quint32 value = 1;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), mark, XCB_ATOM_CARDINAL, 32,
                            1, &value);
        xcb_flush(c);
        if (!QTest::qWaitFor([&] { return news.came; }))
            qWarning("no news of a property of %s", qPrintable(window->objectName()));
    }

    // True once the window manager has mapped a window, within the time
    // given.
    bool waitForMapping(int timeoutMs = 5000)
    {
        return wmSays([](const QByteArray& line) { return line.startsWith("mapped "); }, timeoutMs);
    }

    // The main window shown as at the program's start, centred first.
    void showMainWindowAnew()
    {
        f->form->hide();
        forgetWhatWmSaid();
        platform::centreOnScreen(f->form);
        f->form->show();
        waitForFrame(f->form);
    }

    QRect area() const { return f->form->screen()->availableGeometry(); }

    // Its properties stay on the root window, naming a window that is gone.
    void stopWindowManager()
    {
        if (wm.state() == QProcess::NotRunning)
            return;
        wm.terminate();
        QVERIFY(wm.waitForFinished());
    }

    // F5 up to the record dialog's showing, then its Cancel, once the
    // window manager has told the dialog's frame where it tells one; the
    // record dialog's client geometry at its showing.
    qint64 showRecordDialog(QRect* geometry = nullptr)
    {
        QElapsedTimer clock;
        qint64 shownAfter = -1;
        testsupport::whenModal([&](QWidget* dialog) {
            shownAfter = clock.elapsed();
            if (geometry)
                *geometry = dialog->geometry();
            if (wm.state() == QProcess::Running)
                waitForFrame(dialog);
            QMetaObject::invokeMethod(dialog, "reject");
        });
        forgetWhatWmSaid();
        clock.start();
        f->form->N2Click();
        return shownAfter;
    }

    // The median time of a few showings.
    qint64 medianShowing()
    {
        std::vector<qint64> times;
        for (int i = 0; i < 5; ++i)
            times.push_back(showRecordDialog());
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    }

private slots:
    void initTestCase()
    {
        if (xDisplay.isEmpty())
            QSKIP("Xvfb could not be started");
        platform::keepWindowFrames();
        f = std::make_unique<AppFixture>();
    }

    void cleanupTestCase()
    {
        stopWindowManager();
        f.reset();
    }

    // A window manager busy at the program's start answers the question
    // about the main window's frame late: the question about the next window
    // of another style is answered in time, and that window is centred with
    // its frame on its first showing. A window manager that changes its
    // frames (a new theme) frames the main window anew: the next first
    // showing of a dialog is centred with the new frame.
    void theNextFirstShowingIsCentredWithItsFrame_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("reframe");
        QTest::addColumn<QMargins>("frame");
        QTest::newRow("window manager that answers once 300 ms late") << "late" << false << standinFrame;
        QTest::newRow("window manager that changes its frames") << "answers" << true << reframed;
    }

    void theNextFirstShowingIsCentredWithItsFrame()
    {
        QFETCH(QString, mode);
        QFETCH(bool, reframe);
        QFETCH(QMargins, frame);
        noWindowManager();
        startWindowManager(mode);
        showMainWindowAnew();
        if (QTest::currentTestFailed())
            return;
        if (reframe) {
            showRecordDialog();
            wm.write("reframe\n");
            QVERIFY(wmSays([](const QByteArray& line) { return line == "reframed"; }));
            QVERIFY(QTest::qWaitFor([this] { return f->form->windowHandle()->frameMargins() == reframed; }));
        }
        QRect client;
        showRecordDialog(&client);
        const QString off = offCentre(client, frame, area());
        QVERIFY2(off.isEmpty(), qPrintable(off));
    }

    // A window manager that lists the frame request and never answers it,
    // or the properties of one that ended, hold no showing back: F5 brings
    // up the record dialog about as fast as without a window manager,
    // measured side by side.
    void showingsAreNotHeldBack_data()
    {
        QTest::addColumn<bool>("ended");
        QTest::newRow("window manager that never answers") << false;
        QTest::newRow("properties of a window manager that ended") << true;
    }

    void showingsAreNotHeldBack()
    {
        QFETCH(bool, ended);
        noWindowManager();
        const qint64 without = medianShowing();
        startWindowManager();
        if (ended)
            stopWindowManager();
        const qint64 with = medianShowing();
        QVERIFY2(without >= 0 && with >= 0, "the record dialog did not show");
        QVERIFY2(with <= without + 100, qPrintable(QStringLiteral("F5 to the record dialog: %1 ms, %2 ms without "
                                                                  "a window manager")
                                                       .arg(with)
                                                       .arg(without)));
    }

    // A window manager that does not answer but tells each window it frames
    // its frame: once a dialog has been shown, its next showing is centred
    // with that frame (left 3, right 5, top 21, bottom 7).
    void aShownWindowsFrameCentresItsNextShowing()
    {
        noWindowManager();
        startWindowManager();
        showRecordDialog();
        QRect client;
        showRecordDialog(&client);
        const QString off = offCentre(client, standinFrame, area());
        QVERIFY2(off.isEmpty(), qPrintable(off));
    }

    // The floppy's confirmation box and, once it is refused, the information
    // box stand centred with their frame, as every window does.
    void messageBoxesAreCentred_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QMargins>("frame");
        for (const QString& title : {QStringLiteral("確認"), QStringLiteral("情報")}) {
            QTest::addRow("%s under a window manager", qPrintable(title)) << "answers" << title << standinFrame;
            QTest::addRow("%s without a window manager", qPrintable(title)) << QString() << title << QMargins();
        }
    }

    void messageBoxesAreCentred()
    {
        QFETCH(QString, mode);
        QFETCH(QString, title);
        QFETCH(QMargins, frame);
        noWindowManager();
        if (!mode.isEmpty())
            startWindowManager(mode);
        QRect client;
        const auto measure = [&](QWidget* box) {
            if (box->windowTitle() == title)
                client = box->geometry();
            if (!mode.isEmpty())
                waitForFrame(box);
        };
        testsupport::modalScript({script::choose("kiroku1"),
                                  [&](QWidget* box) {
                                      measure(box);
                                      testsupport::clickButton(box, QStringLiteral("いいえ(&N)"));
                                  },
                                  [&](QWidget* box) {
                                      measure(box);
                                      testsupport::clickButton(box, QStringLiteral("OK"));
                                  }});
        forgetWhatWmSaid();
        f->form->N2Click();
        QVERIFY(testsupport::modalScriptDone());
        QVERIFY2(client.isValid(), "the box did not show");
        const QString off = offCentre(client, frame, area());
        QVERIFY2(off.isEmpty(), qPrintable(off));
    }

    // The program file started with -display naming the test's server and
    // DISPLAY naming `display`: how long after its start its main window is
    // mapped, or -1 when that takes more than `timeoutMs`.
    qint64 programShowsAfter(const QByteArray& display, int timeoutMs)
    {
        const QString program = QDir(testsupport::programFolder()).filePath(QStringLiteral("hyakumasu"));
        if (!QFile::exists(program) && !QFile::copy(QStringLiteral(HM_PROGRAM), program))
            return -1;
        QProcess drill;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        drill.setProcessEnvironment(environment);
        drill.setProcessChannelMode(QProcess::ForwardedChannels);
        forgetWhatWmSaid();
        QElapsedTimer clock;
        clock.start();
        drill.start(program, {QStringLiteral("-display"), QString::fromLatin1(xDisplay)});
        const qint64 shownAfter = drill.waitForStarted() && waitForMapping(timeoutMs) ? clock.elapsed() : -1;
        drill.terminate();
        if (!drill.waitForFinished(5000)) {
            drill.kill();
            drill.waitForFinished();
        }
        return shownAfter;
    }

    // Started with -display naming the test's server while DISPLAY names
    // another that is stopped, the program asks its own display's window
    // manager about its frames: the main window shows within 2 s of the
    // time it takes where DISPLAY names the test's server too, where asking
    // the other server would hold it back for good.
    void framesAreAskedOnTheProgramsOwnDisplay()
    {
        XServer other;
        if (other.display.isEmpty())
            QSKIP("a second Xvfb could not be started");
        other.stop();
        noWindowManager();
        startWindowManager(QStringLiteral("answers"));
        const qint64 usual = programShowsAfter(xDisplay, 20000);
        QVERIFY2(usual >= 0, "the main window did not show");
        const qint64 shownAfter = programShowsAfter(other.display, int(usual) + 2000);
        QVERIFY2(shownAfter >= 0, qPrintable(QStringLiteral("the main window did not show within 2 s of %1 ms, "
                                                            "its time with DISPLAY naming its own server")
                                                 .arg(usual)));
    }
};

int main(int argc, char** argv)
{
    HM_TEST_START(TestFrames)
    XServer server;
    xDisplay = server.display;
    if (!xDisplay.isEmpty()) {
        qputenv("DISPLAY", xDisplay);
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    int status = 0;
    {
        QApplication app(argc, argv);
        TestFrames test;
        status = QTest::qExec(&test, argc, argv);
    }
    return status;
}

#include "test_frames.moc"
