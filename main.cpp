#include "main/app.h"
#include "platform/signals.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Before the application object: it starts the first threads.
    platform::holdEndingSignals();
    QApplication application(argc, argv);
    platform::endOnHeldSignals();
    return runProgram();
}
