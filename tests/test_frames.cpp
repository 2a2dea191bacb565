// Window frames under X window managers that do not answer: the program on a
// private Xvfb of the test's own, against a stand-in window manager
// (standin_wm) that lists _NET_REQUEST_FRAME_EXTENTS and never answers it.

#include "appfixture.h"
#include "platform/forms.h"
#include "testmain.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>

#include <algorithm>
#include <csignal>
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
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    QByteArray display; // empty when no Xvfb could be started

private:
    pid_t m_pid = -1;
};

QByteArray xDisplay;

} // namespace

class TestFrames : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> f;
    QProcess wm;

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

    void startWindowManager()
    {
        standinWm(wm);
        QVERIFY(wm.waitForReadyRead());
        QCOMPARE(wm.readLine(), QByteArray("ready\n"));
    }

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
            if (wm.state() == QProcess::Running) {
                if (!QTest::qWaitFor([dialog] { return dialog->frameGeometry() != dialog->geometry(); }))
                    qWarning("the window manager told no frame of the record dialog");
                QCoreApplication::processEvents();
            }
            QMetaObject::invokeMethod(dialog, "reject");
        });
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
        QVERIFY2(with <= without + 250, qPrintable(QStringLiteral("F5 to the record dialog: %1 ms, %2 ms without "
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
        const QRect area = f->form->screen()->availableGeometry();
        const QRect frame = client.adjusted(-3, -21, 5, 7);
        QVERIFY2(qAbs(frame.center().x() - area.center().x()) <= 1
                     && qAbs(frame.center().y() - area.center().y()) <= 1,
                 qPrintable(QStringLiteral("frame %1x%2+%3+%4 on the area %5x%6+%7+%8")
                                .arg(frame.width())
                                .arg(frame.height())
                                .arg(frame.x())
                                .arg(frame.y())
                                .arg(area.width())
                                .arg(area.height())
                                .arg(area.x())
                                .arg(area.y())));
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
