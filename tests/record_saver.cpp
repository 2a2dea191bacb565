// A process set up as the program is, for the tests of saving files whole:
// the ending signals held from the start, threads besides the main one (the
// program has the X connection's, D-Bus's and the sound workers'), and the
// event loop taking the held signals. It saves record files from its event
// loop, one save per pass, until it is ended.
//
//     record_saver SHEET FILE1 FILE2
//
// reads FILE1 and FILE2 and saves their bytes to SHEET in turn
// (platform/wholefile.h), writing a byte to standard output each time both
// have been saved once more. A save that fails ends it with exit code 2.

#include "platform/signals.h"
#include "platform/wholefile.h"

#include <QCoreApplication>
#include <QFile>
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

    const QByteArray sheet = argv[1];
    QByteArray contents[2];
    for (int i = 0; i < 2; ++i) {
        QFile file(QFile::decodeName(argv[2 + i]));
        if (!file.open(QIODevice::ReadOnly))
            return 66;
        contents[i] = file.readAll();
    }

    int next = 0;
    QTimer saves;
    QObject::connect(&saves, &QTimer::timeout, [&] {
        if (platform::wholefile::save(sheet, contents[next]) != platform::wholefile::Saved::done)
            ::_exit(2);
        if (next == 1 && ::write(STDOUT_FILENO, "x", 1) != 1)
            ::_exit(2);
        next ^= 1;
    });
    saves.start(0);
    return QCoreApplication::exec();
}
