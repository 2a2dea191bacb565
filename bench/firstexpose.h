#pragma once
// For the start-up benchmarks: reports, on standard output, the time from the
// start of this process to the first exposure of the top-level window named
// `windowName`, then ends the event loop. The start is the CLOCK_MONOTONIC
// reading in nanoseconds that bench_launch puts into HM_BENCH_T0 just before
// it starts the process; without it, the time is counted from this call.

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace bench {

inline long long monotonicNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

class FirstExpose : public QObject {
public:
    explicit FirstExpose(const char* windowName)
        : m_name(QString::fromLatin1(windowName))
    {
        const char* t0 = std::getenv("HM_BENCH_T0");
        m_start = t0 ? std::atoll(t0) : monotonicNanoseconds();
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Expose && !m_done) {
            auto* window = qobject_cast<QWindow*>(watched);
            if (window && window->isExposed()) {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (w->windowHandle() == window && w->objectName() == m_name) {
                        m_done = true;
                        std::printf("expose_ns %lld\n", monotonicNanoseconds() - m_start);
                        std::fflush(stdout);
                        // Let the window paint once, then end.
                        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
                    }
                }
            }
        }
        return QObject::eventFilter(watched, e);
    }

private:
    QString m_name;
    long long m_start = 0;
    bool m_done = false;
};

} // namespace bench
