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
sigset_t endingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGPWR})
        sigaddset(&set, s);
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
    const sigset_t set = endingSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void endOnHeldSignals()
{
    const sigset_t set = endingSignals();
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
    const sigset_t set = endingSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, &m_saved);
}

EndingSignalsLetThrough::~EndingSignalsLetThrough()
{
    pthread_sigmask(SIG_SETMASK, &m_saved, nullptr);
}

} // namespace platform
