/*
 * Wraps a precise QTimer and hands each timeout to platform::guarded with OnTimer; setInterval
 * stores the value and restarts or stops the timer.
 */
#include "platform/timer.h"

#include "platform/messages.h"

TTimer::TTimer(QObject* parent)
    : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this]() {
        if (OnTimer)
            platform::guarded(OnTimer);
    });
}

void TTimer::setInterval(int milliseconds)
{
    m_interval = milliseconds;
    // Stopping first leaves the timer off for 0 or a negative interval, while a positive interval
    // starts a fresh full period.
    m_timer.stop();
    if (milliseconds > 0)
        m_timer.start(milliseconds);
}
