// The run flow of the main window: Start and its record dialog, the
// operation, type, size and ready steps, the run clock, the completion step
// and Reset. Each step ends by calling the next one (or, on Cancel, an
// earlier one), so the setup chain runs as nested calls; nothing is done
// after such a call returns.

#include "main/form1.h"

#include "main/dialogkit.h"
#include "main/frandom.h"
#include "main/jyunbidlg.h"
#include "main/kigoudlg.h"
#include "main/kirokudlg.h"
#include "main/masudlg.h"
#include "main/typedlg.h"
#include "platform/blinklabel.h"
#include "platform/dialogs.h"
#include "platform/forms.h"
#include "platform/mediaplayer.h"
#include "platform/messages.h"
#include "platform/rtl.h"
#include "platform/sanumedit.h"
#include "problems/generators.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

using namespace platform;

namespace {

// Where the size previews put the axis captions: the left edge of uelabel
// and the top edge of yokolabel, for sides 5 to 10.
struct CaptionPlace {
    int uelabelLeft;
    int yokolabelTop;
};
// Indexed by the size number, which is the side minus 5: size number 2 is side 7 and puts
// uelabel's left edge at 104 and yokolabel's top edge at 96.
const CaptionPlace captionPlaces[] = {{48, 40}, {80, 72}, {104, 96}, {136, 128}, {160, 152}, {192, 176}};

// Whole minutes of a seconds count with the minute sign; 125 seconds gives 2 here and 5 from
// secondsText.
QString minutesText(std::int32_t seconds)
{
    return rtl::IntToStr(seconds / 60) + QStringLiteral("分");
}

QString secondsText(std::int32_t seconds)
{
    return rtl::IntToStr(seconds % 60) + QStringLiteral("秒");
}

} // namespace

// ---- Screen reset ----

void TForm1::resetTimes()
{
    // Zeroes the run clock and both record displays, and empties the best and previous dates.
    showTimes(hunlabel1, byoulabel1, 0);
    showTimes(besthunlabel, bestbyoulabel, 0);
    bestdatelabel->clear();
    showTimes(maehunlabel, maebyoulabel, 0);
    maedatelabel->clear();
}

// The count is split by 60 here, so hun and byou need not be up to date for the labels to be
// right.
void TForm1::showTimes(QLabel* minutes, QLabel* seconds, std::int32_t time)
{
    minutes->setText(minutesText(time));
    seconds->setText(secondsText(time));
}

// Only hides: no text is cleared, and the cells keep their enabled state.
void TForm1::hideGrid()
{
    for (QLabel* label : {kigoulabel, uelabel, yokolabel})
        label->hide();
    for (int k = 1; k <= side; ++k)
        lue[k]->hide();
    for (int k = 1; k <= side; ++k)
        lyoko[k]->hide();
    // Hiding the focused cell runs its leave check while it still holds
    // its text; that is why the cells are hidden before they are emptied.
    for (int n = 1; n <= cellCount; ++n)
        E[n]->SetVisible(false);
}

void TForm1::disableCells()
{
    for (int n = 1; n <= cellCount; ++n)
        E[n]->SetEnabled(false);
}

void TForm1::emptyCells()
{
    for (int n = 1; n <= cellCount; ++n)
        E[n]->SetText(QString());
}

void TForm1::emptyHeaderCaptions()
{
    for (int k = 1; k <= side; ++k)
        lue[k]->clear();
    for (int k = 1; k <= side; ++k)
        lyoko[k]->clear();
}

// Returns the window to idle. It zeroes the counters, stops the blinking and sets the run clock's
// interval to 0, as completion does. It then shows zero times and hides the picture and grid.
// Emptying comes last because hiding must happen while the cells still hold their text.
void TForm1::screenReset()
{
    keika = hun = byou = 0;
    hunlabel1->setBlinkRate(0);
    byoulabel1->setBlinkRate(0);
    Timer1->setInterval(0);
    resetTimes();
    Image1->hide();
    hideGrid();
    disableCells();
    emptyHeaderCaptions();
    emptyCells();
}

void TForm1::startScreenReset()
{
    // Start also empties the sign and the axis captions; nothing shows them
    // until the operation step writes them again.
    screenReset();
    for (QLabel* label : {kigoulabel, uelabel, yokolabel})
        label->clear();
}

// Rewinding after Stop lets the next completion play the ending sound from its start; Start is
// made available again.
void TForm1::N7Click()
{
    endMP->Stop();
    endMP->Rewind();
    N2->setEnabled(true);
    screenReset();
}

// ---- Start and the record dialog ----

void TForm1::clickN2()
{
    // Cancel in the operation step comes back here, so while Start is disabled that Cancel ends
    // the chain instead of reopening the record dialog.
    if (N2->isEnabled())
        N2Click();
}

// Start: empties the screen and asks where records go. It then loads or creates the record text in
// memo1 and goes on to the operation step. Cancel leaves the screen reset and ends the chain.
void TForm1::N2Click()
{
    endMP->Stop();
    endMP->Rewind();
    startScreenReset();

    Tkirokudlg* records = dlg.kirokudlg;
    records->preselect();
    if (showModal(records) != mrOk) {
        startScreenReset();
        return;
    }
    switch (records->recording()) {
    case Tkirokudlg::Recording::none:
        break;
    case Tkirokudlg::Recording::floppy: {
        // Answering no ends the chain after the reminder, with nothing loaded and the screen left
        // reset.
        if (!confirm(this, QStringLiteral("フロッピーを入れましたか？"))) {
            inform(this, QStringLiteral("フロッピーを入れてください"));
            return;
        }
        const QString path = rtl::MapDrivePath(floppyName());
        // A record file missing from the floppy is created empty rather than loaded.
        if (rtl::FileExists(path))
            memo1.load(path, floppyName());
        else
            memo1.createEmpty(path, floppyName());
        break;
    }
    case Tkirokudlg::Recording::sheet: {
        // seisekiname is kept so that saveRecordFile builds the same sheet path when the run
        // completes.
        seisekiname = records->selectedSheet();
        const QString path = records::sheetPath(sheetFolder(), seisekiname);
        memo1.load(path, path);
        break;
    }
    }
    kigoubtnClick();
}

// ---- Operation and type steps ----

void TForm1::kigoubtnClick()
{
    // Cancel goes back to Start's record dialog through clickN2.
    if (showModal(dlg.kigoudlg) != mrOk) {
        clickN2();
        return;
    }
    const problems::Operation op = dlg.kigoudlg->selectedOperation();
    const dialogkit::OperationLook& look = dialogkit::look(op);
    // The captions return to the places used for side 10 in captionPlaces (192 and 176); masuClick
    // moves them for a smaller size.
    uelabel->move(192, uelabel->y());
    yokolabel->move(yokolabel->x(), 176);
    uelabel->setText(QString::fromUtf8(look.topCaption));
    yokolabel->setText(QString::fromUtf8(look.sideCaption));
    kigoulabel->setText(QString::fromUtf8(problems::info(op).sign));
    kigoulabel->show();
    uelabel->show();
    yokolabel->show();
    switch (op) {
    case problems::Operation::add: tasubtnClick(); break;
    case problems::Operation::subtract: hikubtnClick(); break;
    case problems::Operation::multiply: kakebtnClick(); break;
    }
}

void TForm1::tasubtnClick()
{
    typeStep(problems::Operation::add);
}

void TForm1::hikubtnClick()
{
    typeStep(problems::Operation::subtract);
}

void TForm1::kakebtnClick()
{
    typeStep(problems::Operation::multiply);
}

TTypeDlg* TForm1::typeDialog(problems::Operation operation) const
{
    switch (operation) {
    case problems::Operation::add: return dlg.tasuDlg;
    case problems::Operation::subtract: return dlg.hikudlg;
    case problems::Operation::multiply: return dlg.kakedlg;
    }
    // Reached only for a value outside the three operations.
    return dlg.tasuDlg;
}

void TForm1::typeStep(problems::Operation operation)
{
    TTypeDlg* dialog = typeDialog(operation);
    // Cancel hides the sign and captions that the operation step showed and reopens the operation
    // dialog.
    if (showModal(dialog) != mrOk) {
        uelabel->hide();
        yokolabel->hide();
        kigoulabel->hide();
        kigoubtnClick();
        return;
    }
    // The generation window asks the pupil to wait while the generator runs;
    // it is drawn once, and no input is handled until the size dialog opens,
    // whose event loop destroys it.
    auto* generation = new TFrandom(this);
    generation->show();
    generation->raise();
    generation->repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The problem is generated into `problem` before the generation window is released and the
    // size step opens.
    generatorClick(problems::typeNumber(operation, dialog->selectedType()));
    release(generation);
    masubtnClick();
}

void TForm1::generatorClick(int typeNumber)
{
    // A clock set in generationClock takes the place of the system clock; otherwise one static
    // system clock serves every call.
    static problems::SystemClock systemClock;
    problems::generate(typeNumber, problem, generationClock ? *generationClock : systemClock);
}

int TForm1::typeNumber() const
{
    // Recomputed each time from the operation dialog and that operation's type dialog, so it
    // reflects their current choices.
    const problems::Operation operation = dlg.kigoudlg->selectedOperation();
    return problems::typeNumber(operation, typeDialog(operation)->selectedType());
}

int TForm1::sizeNumber() const
{
    return dlg.masudlg->sizeNumber();
}

// ---- Size step ----

void TForm1::masubtnClick()
{
    // The full side of header labels and cells is shown and enabled before the size dialog opens.
    for (int k = 1; k <= side; ++k)
        lue[k]->show();
    for (int k = 1; k <= side; ++k)
        lyoko[k]->show();
    for (int n = 1; n <= cellCount; ++n)
        E[n]->SetVisible(true);
    for (int n = 1; n <= cellCount; ++n)
        E[n]->SetEnabled(true);
    dlg.masudlg->checkMasu100();

    // Cancel hides and disables the grid and goes back to the operation step, not the type step.
    if (showModal(dlg.masudlg) != mrOk) {
        hideGrid();
        disableCells();
        kigoubtnClick();
        return;
    }

    // Without recording, the previous and best times and dates are emptied rather than shown as
    // zero.
    if (dlg.kirokudlg->recording() == Tkirokudlg::Recording::none) {
        for (QLabel* label : {maedatelabel, maehunlabel, maebyoulabel, bestdatelabel, besthunlabel,
                              bestbyoulabel})
            label->clear();
    } else {
        // kirokudata is rescanned from memo1, and goalbtnClick later reads the best line's date
        // from it. maetime and besttime keep the shown times for that step.
        kirokudata = records::scan(memo1);
        const int c = records::combinationIndex(typeNumber(), sizeNumber());
        const records::t100data& previous = kirokudata[records::previousLine(c)];
        const records::t100data& best = kirokudata[records::bestLine(c)];
        maedatelabel->setText(records::decodeSjis(previous.datetext));
        bestdatelabel->setText(records::decodeSjis(best.datetext));
        maetime = records::timeOf(previous);
        besttime = records::timeOf(best);
        showTimes(maehunlabel, maebyoulabel, maetime);
        showTimes(besthunlabel, bestbyoulabel, besttime);
    }
    jyunbibtnClick();
}

// Shows only the first sizeNumber + 5 header labels on each axis and the cells whose row and
// column both fall within that side. sizeNumber must be 0 to 5 to index captionPlaces. Example:
// size number 1 gives side 6, labels 1 to 6 and uelabel left 80, yokolabel top 72.
void TForm1::masuClick(int sizeNumber)
{
    const int n = sizeNumber + 5; // side of the grid square
    uelabel->move(captionPlaces[sizeNumber].uelabelLeft, uelabel->y());
    yokolabel->move(yokolabel->x(), captionPlaces[sizeNumber].yokolabelTop);
    for (int k = 1; k <= side; ++k)
        lue[k]->setVisible(k <= n);
    for (int k = 1; k <= side; ++k)
        lyoko[k]->setVisible(k <= n);
    auto inside = [n](int m) { return grid::rowOf(m) <= n && grid::columnOf(m) <= n; };
    for (int m = 1; m <= cellCount; ++m)
        E[m]->SetVisible(inside(m));
    for (int m = 1; m <= cellCount; ++m)
        E[m]->SetEnabled(inside(m));
}

// ---- Ready step and run clock ----

void TForm1::jyunbibtnClick()
{
    // Cancel re-enables Start and Reset and resets the whole screen, ending the chain.
    if (showModal(dlg.jyunbiDlg) != mrOk) {
        N2->setEnabled(true);
        N7->setEnabled(true);
        screenReset();
        return;
    }
    // Start stays disabled for the whole run, until goalbtnClick or a Cancel enables it again.
    N2->setEnabled(false);
    // Captions are written for every header label up to side, including those hidden for a smaller
    // size.
    for (int c = 1; c <= side; ++c)
        lue[c]->setText(rtl::IntToStr(uekazu[c]));
    for (int r = 1; r <= side; ++r)
        lyoko[r]->setText(rtl::IntToStr(yokokazu[r]));
    Timer1->setInterval(1000);
    E[1]->SetFocus();
}

void TForm1::Timer1Timer()
{
    // One tick per second; keika 75 gives hun 1 and byou 15.
    ++keika;
    hun = keika / 60;
    byou = keika % 60;
    showTimes(hunlabel1, byoulabel1, keika);
}

// ---- Completion step ----

void TForm1::goalbtnClick()
{
    // Stops the run clock, leaves the run time blinking every 500 ms, makes Start available again
    // and plays the ending sound.
    Timer1->setInterval(0);
    hunlabel1->setBlinkRate(500);
    byoulabel1->setBlinkRate(500);
    N2->setEnabled(true);
    endMP->Play();
    // The picture covers rows 4 to 7, columns 3 to 8 of the full grid area.
    for (int r = 4; r <= 7; ++r)
        for (int c = 3; c <= 8; ++c)
            E[grid::cellAt(r, c)]->SetVisible(false);
    Image1->show();

    // Records are updated only when the record dialog chose a place to keep them.
    if (dlg.kirokudlg->recording() != Tkirokudlg::Recording::none) {
        const int c = records::combinationIndex(typeNumber(), sizeNumber());
        const QString today = rtl::TodayText();
        const QByteArray todayBytes = records::encodeSjis(today);
        const records::BestTime best =
            records::bestTimeAfter(besttime, kirokudata[records::bestLine(c)].datetext, keika, todayBytes);
        if (best.isNew) {
            besttime = best.seconds;
            showTimes(besthunlabel, bestbyoulabel, besttime);
            bestdatelabel->setText(today);
        }
        // The best line is rewritten even when the best is unchanged, with the date and seconds
        // bestTimeAfter returned. The previous line always gets today's date and this run's time.
        memo1.replaceLine(records::bestLine(c), records::recordLine(best.datetext, best.seconds));
        memo1.replaceLine(records::previousLine(c), records::recordLine(todayBytes, keika));
        saveRecordFile();
    }
    // Only the counters are zeroed; the labels keep showing the finished run's time.
    keika = hun = byou = 0;
}

void TForm1::saveRecordFile()
{
    // Every choice but floppy saves to the sheet path, which is only reached when recording is not
    // none.
    if (dlg.kirokudlg->recording() == Tkirokudlg::Recording::floppy) {
        memo1.save(rtl::MapDrivePath(floppyName()), floppyName());
    } else {
        const QString path = records::sheetPath(sheetFolder(), seisekiname);
        memo1.save(path, path);
    }
}
