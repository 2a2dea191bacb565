#include "platform/signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace platform {

namespace {

// The signals whose default action ends the program and that come from
// outside it. The program's own faults (SIGSEGV, SIGABRT...) are not held,
// nor SIGPIPE, which a failed write raises in the thread that wrote.
constexpr int endingSignalNumbers[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGPWR};

// The ending signals that the program was not started ignoring, as read the
// first time it is asked: a program started under nohup, or in the
// background by a shell without job control, keeps ignoring SIGHUP, or
// SIGINT and SIGQUIT, as it was told to. (A signal that is held is kept
// waiting even when it is ignored, and taking it would end the program.)
const sigset_t& endingSignals()
{
    static const sigset_t set = [] {
        sigset_t s;
        sigemptyset(&s);
        for (const int n : endingSignalNumbers) {
            struct sigaction now{};
            if (sigaction(n, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
                sigaddset(&s, n);
        }
        return s;
    }();
    return set;
}

// Ends the program by signal `s` as its default action does.
[[noreturn]] void endBy(int s)
{
    std::signal(s, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, s);
    ::raise(s);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr); // delivered here, before this returns
    ::_exit(128 + s);                            // a signal whose default action does not end the program
}

} // namespace

void holdEndingSignals()
{
    pthread_sigmask(SIG_BLOCK, &endingSignals(), nullptr);
}

void endOnHeldSignals()
{
    const sigset_t& set = endingSignals();
    const int fd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd < 0) {
        // Without a descriptor to read them from, this thread takes them as
        // they come; the other threads keep holding them.
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return;
    }
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd] {
        signalfd_siginfo info{};
        if (::read(fd, &info, sizeof info) == ssize_t(sizeof info))
            endBy(int(info.ssi_signo));
    });
}

EndingSignalsLetThrough::EndingSignalsLetThrough()
{
    pthread_sigmask(SIG_UNBLOCK, &endingSignals(), &m_saved);
}

EndingSignalsLetThrough::~EndingSignalsLetThrough()
{
    pthread_sigmask(SIG_SETMASK, &m_saved, nullptr);
}

} // namespace platform
