#pragma once
// A window timer driven by its interval: 0 stops it; a new value above 0
// starts a fresh period whose first event comes one full period later, and
// one event comes every period after that, never early (a precise timer:
// the run clock must not count a second before it has passed). Ticks that
// fell due while the thread was busy are not made up.

#include <QObject>
#include <QTimer>

#include <functional>

class TTimer : public QObject {
    Q_OBJECT
public:
    explicit TTimer(QObject* parent = nullptr);
    void setInterval(int milliseconds);
    int interval() const { return m_interval; }
    Qt::TimerType timerType() const { return m_timer.timerType(); }
    std::function<void()> OnTimer;

private:
    QTimer m_timer;
    int m_interval = 0;
};
