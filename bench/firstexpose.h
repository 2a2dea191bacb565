#pragma once
// For the start-up benchmarks: reports, on standard output, the time from the
// start of this process to the first exposure of the top-level window named
// `windowName` and the peak resident memory up to that moment, then ends the
// event loop (or, given `until`, once that holds). The start is the
// CLOCK_MONOTONIC reading in nanoseconds that bench_launch puts into
// HM_BENCH_T0 just before it starts the process; without it, the time is
// counted from this call.

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <sys/resource.h>

namespace bench {

inline long long monotonicNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

class FirstExpose : public QObject {
public:
    explicit FirstExpose(const char* windowName, std::function<bool()> until = {})
        : m_name(QString::fromLatin1(windowName))
        , m_until(std::move(until))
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
                        const long long elapsed = monotonicNanoseconds() - m_start;
                        rusage usage{};
                        getrusage(RUSAGE_SELF, &usage);
                        std::printf("expose_ns %lld maxrss_kb %ld\n", elapsed, usage.ru_maxrss);
                        std::fflush(stdout);
                        // Let the window paint once, then end.
                        QMetaObject::invokeMethod(qApp, [this] { exitWhenDone(); }, Qt::QueuedConnection);
                    }
                }
            }
        }
        return QObject::eventFilter(watched, e);
    }

private:
    void exitWhenDone()
    {
        if (!m_until || m_until())
            QCoreApplication::exit(0);
        else
            QTimer::singleShot(5, qApp, [this] { exitWhenDone(); });
    }

    QString m_name;
    std::function<bool()> m_until;
    long long m_start = 0;
    bool m_done = false;
};

} // namespace bench
