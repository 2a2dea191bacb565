// A process set up as the program is, for the record tests: the ending
// signals held from the start, threads besides the main one (the program has
// the X connection's, D-Bus's and the sound workers'), and the event loop
// taking the held signals. It saves record files from its event loop, one
// save per pass, until it is ended.
//
//     record_saver SHEET FILE1 FILE2
//
// loads FILE1 and FILE2 and saves their contents to SHEET in turn, writing a
// byte to standard output each time both have been saved once more. A save
// that fails ends it with exit code 2.

#include "main/records.h"
#include "platform/exceptions.h"
#include "platform/signals.h"

#include <QCoreApplication>
#include <QTimer>

#include <thread>
#include <unistd.h>

int main(int argc, char* argv[])
{
    platform::holdEndingSignals();
    QCoreApplication application(argc, argv);
    if (argc != 4)
        return 64;
    for (int i = 0; i < 3; ++i)
        std::thread([] {
            for (;;)
                ::pause();
        }).detach();
    platform::endOnHeldSignals();

    const QString sheet = QString::fromLocal8Bit(argv[1]);
    records::RecordBuffer buffers[2];
    for (int i = 0; i < 2; ++i)
        buffers[i].load(QString::fromLocal8Bit(argv[2 + i]), QStringLiteral("content"));

    int next = 0;
    QTimer saves;
    QObject::connect(&saves, &QTimer::timeout, [&] {
        try {
            buffers[next].save(sheet, sheet);
        } catch (const platform::Exception&) {
            ::_exit(2);
        }
        if (next == 1 && ::write(STDOUT_FILENO, "x", 1) != 1)
            ::_exit(2);
        next ^= 1;
    });
    saves.start(0);
    return QCoreApplication::exec();
}
