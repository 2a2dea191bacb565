// Start-up of the drill: the program's own main() (QApplication, then
// runProgram: all windows created, the main window shown) up to the first
// exposure of Form1, which ends it. Run through bench_launch; it needs the
// three sound files in its working folder.

#include "firstexpose.h"
#include "main/app.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    bench::FirstExpose probe("Form1");
    return runProgram();
}
