// Start-up of the drill: the program's own main() (QApplication, then
// runProgram: all windows created, the main window shown) up to the first
// exposure of Form1, which ends it. Run through bench_launch; it needs the
// three sound files in its working folder.
//
// Built a second time as bench_loaded, which ends only once the end music's
// synthesizer, built after the window is shown, is ready: its peak memory is
// the program's with everything loaded.

#include "firstexpose.h"
#include "main/app.h"
#include "platform/mediaplayer.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
#ifdef HM_BENCH_UNTIL_MUSIC_READY
    bench::FirstExpose probe("Form1", [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* endMP = w->findChild<TMediaPlayer*>(QStringLiteral("endMP")))
                return endMP->prepared();
        return false;
    });
#else
    bench::FirstExpose probe("Form1");
#endif
    return runProgram();
}
