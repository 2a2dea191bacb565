#pragma once
// The signals by which a user, a session or the system ends the program
// (SIGTERM at a logout or a shutdown, SIGHUP, SIGINT...). The program holds
// them in every thread and takes them on its event loop, so that none of them
// ends it in the middle of writing a record file: a file is written inside
// one event handler, and a signal that comes meanwhile waits until that
// handler has returned, then ends the program as it would have on arrival.
// A signal that the program was started ignoring (nohup, a background job of
// a shell without job control) is not held: it stays ignored.

#include <csignal>

namespace platform {

// Blocks the ending signals in the calling thread. Called first thing in
// main(), before any thread is made, so that every thread that the program
// and its libraries start inherits the block.
void holdEndingSignals();

// Once the application object exists: a held signal ends the program with
// the signal's own default action the next time the event loop runs.
void endOnHeldSignals();

// Lets the ending signals through to the calling thread for the life of the
// object: while it waits with nothing half-written, or so that a program
// started meanwhile from this thread (which takes on its signal mask) can be
// ended by them as usual.
class EndingSignalsLetThrough {
public:
    EndingSignalsLetThrough();
    ~EndingSignalsLetThrough();
    EndingSignalsLetThrough(const EndingSignalsLetThrough&) = delete;
    EndingSignalsLetThrough& operator=(const EndingSignalsLetThrough&) = delete;

private:
    sigset_t m_saved;
};

} // namespace platform
