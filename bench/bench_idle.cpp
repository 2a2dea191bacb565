// Processor time of the drill while it waits for the pupil, as a share of
// one core: the main window before Start, a run with its clock ticking every
// second, the finished screen while the end music plays, and the finished
// screen with the time blinking after it. The run is set up through Start
// and its dialogs (a script presses OK in each: no recording, addition type 1,
// 100 cells), then every cell is answered right, so the completion step runs
// as in a real run. Needs the three sound files in its working folder.
//
//   bench_idle [seconds per phase, default 15]

#include "grid/cellrules.h"
#include "main/app.h"
#include "main/form1.h"
#include "platform/blinklabel.h"
#include "platform/mediaplayer.h"
#include "platform/sanumedit.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

namespace {

double seconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Runs the event loop for `ms` milliseconds, or until `done` holds.
void runFor(int ms, const std::function<bool()>& done = {})
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    QTimer poll;
    if (done) {
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        poll.start(100);
    }
    loop.exec();
}

// Measures one phase after a settling second; prints a row of the table.
void measure(const char* phase, int limitSeconds, const std::function<bool()>& done = {})
{
    runFor(1000);
    const double wall0 = seconds(CLOCK_MONOTONIC), cpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
    runFor(limitSeconds * 1000, done);
    const double wall = seconds(CLOCK_MONOTONIC) - wall0, cpu = seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    std::printf("idle %-28s %6.1f s %8.1f ms %7.2f %%\n", phase, wall, cpu * 1e3, 100 * cpu / wall);
    std::fflush(stdout);
}

// The time the run clock shows, in seconds ("1分" "23秒" is 83).
int shownSeconds(const TForm1* form)
{
    return form->hunlabel1->text().chopped(1).toInt() * 60 + form->byoulabel1->text().chopped(1).toInt();
}

// The answer of cell n of an addition run, from the numbers shown along the
// top and the left of the grid.
QString sumOf(const TForm1* form, int n)
{
    return QString::number(form->lue[grid::columnOf(n)]->text().toInt() + form->lyoko[grid::rowOf(n)]->text().toInt());
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "bench_idle: %s\n", what);
    std::exit(1);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const int limit = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;

    App program;
    TForm1* form = program.Form1();
    form->show();
    runFor(5000, [form] { return form->windowHandle() && form->windowHandle()->isExposed(); });
    measure("main window, before Start", limit);

    // Start: every dialog of the chain closed with OK.
    QTimer script;
    QObject::connect(&script, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            if (auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("OKBtn")))
                ok->click();
    });
    script.start(10);
    form->N2Click();
    script.stop();
    if (form->Timer1->interval() != 1000 || form->kigoulabel->text() != QStringLiteral("＋"))
        fail("the addition run did not start");
    const int before = shownSeconds(form);
    measure("run, clock ticking", limit);
    std::printf("     (the clock counted %d s)\n", shownSeconds(form) - before);

    // Every cell answered right, in cell order, as Enter would judge them.
    for (int n = 1; n <= TForm1::cellCount; ++n) {
        if (!form->E[n]->Enabled())
            continue;
        form->E[n]->SetText(sumOf(form, n));
        form->judgeActiveCell(n);
    }
    if (!form->Image1->isVisible() || form->hunlabel1->blinkRate() != 500)
        fail("the run did not finish");
    measure("finished, end music playing", limit, [form] { return !form->endMP->playing(); });
    measure("finished, time blinking", limit);
    return 0;
}
