// Start, the record dialog and the setup chain up to the ready dialog,
// driven through the real dialogs inside their own modal loops.

#include "flowsupport.h"
#include "main/createdlg.h"
#include "main/frandom.h"
#include "problems/generators.h"
#include "testmain.h"

#include <QLabel>
#include <QPushButton>

#include <sys/stat.h>

#include "platform/mixerlibrary.h"

using testsupport::driveAFolder;
using testsupport::programFolder;

namespace {

// The generation clock that also notes, at every reading, which generation
// windows are on the screen.
class WatchingClock : public SteppingClock {
public:
    // The start-up instance is kept so that generationWindows can leave it out of every count.
    explicit WatchingClock(TFrandom* startUpInstance) : startUpInstance(startUpInstance) {}
    // Each reading counts the generation windows that are visible at that moment and widens the
    // range [minShown, maxShown] before it gives the stepping time. For example, readings that see
    // 1, 1 and 1 windows leave both bounds at 1, which is what everyTypeOkGeneratesAnew expects.
    std::int64_t millisecondsOfDay() override
    {
        int shown = 0;
        for (QWidget* w : generationWindows(startUpInstance))
            shown += w->isVisible();
        maxShown = std::max(maxShown, shown);
        minShown = std::min(minShown, shown);
        return SteppingClock::millisecondsOfDay();
    }
    // Gives every top-level TFrandom except the start-up one, hidden or shown. Callers that care
    // about visibility check it themselves, as millisecondsOfDay does.
    static QList<QWidget*> generationWindows(TFrandom* startUpInstance)
    {
        QList<QWidget*> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TFrandom*>(w) && w != startUpInstance)
                windows << w;
        return windows;
    }
    TFrandom* startUpInstance;
    int maxShown = 0;
    // Starts far above any real count, so the first reading sets it. If the clock is never read,
    // it stays this large, so comparing it with 1 also proves that at least one reading happened.
    int minShown = 1 << 30;
};

// The date folder is made first so that each sheet has a folder to go in. An empty list still
// leaves an empty date folder behind.
void makeSheets(const QStringList& names)
{
    QDir().mkpath(programFolder() + "/date");
    for (const QString& name : names)
        flow::writeFile(flow::sheetPath(name), flow::recordLines());
}

// Expects `radio` checked in the modal window, then acts.
testsupport::ModalAction expectChecked(const QString& radio, testsupport::ModalAction then)
{
    // Runs the check on the modal window through script::inspect, with `then` as the action that
    // follows it.
    return script::inspect(
        [radio](QWidget* w) {
            auto* r = w->findChild<QRadioButton*>(radio);
            // The message names the window and the radio, so a failing data row shows which dialog
            // lacked the checked radio.
            QVERIFY2(r && r->isChecked(), qPrintable(w->objectName() + ": " + radio));
        },
        then);
}

} // namespace

class TestStart : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function. Sheets and floppy files left by one test are wiped, so they
    // cannot change what the next test's start-up lists or loads. Drive A is made again empty, but
    // the date folder is not, so tests that need sheets call makeSheets.
    void init()
    {
        QDir(programFolder() + "/date").removeRecursively();
        QDir(driveAFolder()).removeRecursively();
        QDir().mkpath(driveAFolder());
    }

    void startStopsAndRewindsTheEndMusic()
    {
        AppFixture f;
        // The end music is playing before Start, so the test can show that Start stops it.
        f.form->endMP->Play();
        QVERIFY(f.form->endMP->playing());
        flow::start(f, {script::cancel()});
        QVERIFY(!f.form->endMP->playing());
        // Wound back: the music is halted, not merely paused, so the next
        // Play starts it from its beginning.
        QCOMPARE(platform::mixer().Mix_PlayingMusic(), 0);
    }

    void theEndMusicIsBuiltOnceTheWindowIsShown()
    {
        AppFixture f;
        // prepared() may become true only some time after the fixture shows the window, so it is
        // polled for up to 10 seconds before Play.
        QTRY_VERIFY_WITH_TIMEOUT(f.form->endMP->prepared(), 10000);
        f.form->endMP->Play();
        QVERIFY(f.form->endMP->playing());
    }

    void theFirstEndMusicWaitsForItsSynthesizer()
    {
        // Before the window was ever shown, nothing has built the synthesizer:
        // the first Play waits for it and starts the music from its beginning.
        App app;
        // A bare App never shows its window, unlike AppFixture, so nothing has built the
        // synthesizer yet.
        TMediaPlayer* endMP = app.Form1()->endMP;
        QVERIFY(!endMP->prepared());
        endMP->Play();
        // Play itself must leave the player prepared, so the first Play waits for the build
        // instead of returning without music.
        QVERIFY(endMP->prepared());
        QVERIFY(endMP->playing());
        QCOMPARE(platform::mixer().Mix_PlayingMusic(), 1);
        // Stop alone is not what is checked: after Stop and then Rewind the mixer must report that
        // no music plays.
        endMP->Stop();
        endMP->Rewind();
        QCOMPARE(platform::mixer().Mix_PlayingMusic(), 0);
    }

    void leavingWhileTheSynthesizerIsBuilt()
    {
        // The windows go while the worker is still loading the sound font.
        App app;
        // Prepare starts the build and the test returns at once. The test passes only if
        // destroying App while the build runs finishes without a crash or a hang.
        app.Form1()->endMP->Prepare();
    }

    void startResetsTheFinishedScreen()
    {
        AppFixture f;
        // The four radios are chosen in turn in the record, operation, type and size dialogs.
        flow::startRun(f, {"kiroku0", "tasu", "tasu1", "masu100"});
        // The timer slot is called 83 times by hand, without the event loop, before the run is
        // solved.
        for (int tick = 0; tick < 83; ++tick)
            f.form->Timer1Timer();
        flow::solveRun(f);
        // These checks prove that the finished screen is really up before Start, so the reset
        // checks that follow have something to undo.
        QVERIFY(f.form->Image1->isVisibleTo(f.form));
        QCOMPARE(f.form->hunlabel1->blinkRate(), 500);
        QCOMPARE(f.form->E[1]->Text(), QString::number(runState(f.form).kotae[1]));

        // The reset screen is checked twice: while the record dialog is still open in its own
        // loop, and again after its Cancel.
        flow::start(f, {script::inspect([&](QWidget*) { flow::verifyResetScreen(f, true); }, script::cancel())});
        flow::verifyResetScreen(f, true);
        QVERIFY(f.form->N2->isEnabled());
    }

    void startPreselectsTheFirstSheet_data()
    {
        QTest::addColumn<QStringList>("sheets");
        QTest::addColumn<QString>("before"); // what the previous Start did
        QTest::addColumn<bool>("firstSelected");
        // The "before" column names what an earlier Start did before its Cancel. The preselection
        // must fall back to item 0 regardless.
        QTest::newRow("two sheets") << QStringList{"a", "b"} << "" << true;
        QTest::newRow("after another was chosen") << QStringList{"a", "b"} << "choose" << true;
        QTest::newRow("after a new sheet before Cancel") << QStringList{"a", "b"} << "new" << true;
        QTest::newRow("first entry empty") << QStringList{""} << "" << false;
        QTest::newRow("no sheet") << QStringList{} << "" << false;
    }

    void startPreselectsTheFirstSheet()
    {
        QFETCH(QStringList, sheets);
        QFETCH(QString, before);
        QFETCH(bool, firstSelected);
        // Sheets are written before the fixture is built, so they exist when the application
        // starts up.
        makeSheets(sheets);
        AppFixture f;
        // The same dialog object is reused by every Start, so one pointer serves the earlier Start
        // and the checked one.
        Tkirokudlg* dialog = f.d().kirokudlg;

        // What the previous Start did before its Cancel.
        std::vector<testsupport::ModalAction> previous;
        // The earlier Start selects index 1 and then cancels. The checked Start must still open on
        // index 0, not on that leftover choice.
        if (before == "choose") {
            previous = {[](QWidget* w) {
                auto* d = static_cast<Tkirokudlg*>(w);
                d->kiroku2->setChecked(true);
                d->kirokucombo->setCurrentIndex(1);
                d->CancelBtn->click();
            }};
        } else if (before == "new") {
            // The "new" path spans three modal windows in order: the record dialog, the sheet-name
            // dialog opened from it, and the record dialog again after the name is accepted.
            previous = {[](QWidget* w) {
                            auto* d = static_cast<Tkirokudlg*>(w);
                            d->kiroku2->setChecked(true);
                            // The sheet-name dialog opens from the record dialog's own loop.
                            QTimer::singleShot(0, d->newseiseki, &QPushButton::click);
                        },
                        [](QWidget* w) {
                            // The name "zz" is accepted by invoking the dialog's accept slot
                            // directly.
                            static_cast<Tcreatedlg*>(w)->Edit1->setText("zz");
                            QMetaObject::invokeMethod(w, "accept");
                        },
                        script::inspect(
                            [](QWidget* w) {
                                // The new sheet is current after acceptance. The test then checks
                                // that this does not carry over into the next Start's
                                // preselection.
                                QCOMPARE(static_cast<Tkirokudlg*>(w)->kirokucombo->currentText(),
                                         QStringLiteral("zz"));
                            },
                            script::cancel())};
        }
        if (!previous.empty())
            flow::start(f, previous);

        // -2 is a value that currentIndex never returns, so an action that never ran fails both
        // expected outcomes, 0 and -1.
        int selected = -2;
        QString text;
        flow::start(f, {[&](QWidget*) {
            selected = dialog->kirokucombo->currentIndex();
            text = dialog->kirokucombo->currentText();
            dialog->CancelBtn->click();
        }});
        QCOMPARE(selected, firstSelected ? 0 : -1);
        // The text is compared only when something is selected. With index -1 there is no item to
        // match.
        if (firstSelected)
            QCOMPARE(text, dialog->kirokucombo->itemText(0));
    }

    void cancelInTheRecordDialogWritesNothing_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("none") << "kiroku0";
        QTest::newRow("floppy") << "kiroku1";
        QTest::newRow("grade sheet") << "kiroku2";
    }

    void cancelInTheRecordDialogWritesNothing()
    {
        QFETCH(QString, mode);
        makeSheets({"a"});
        AppFixture f;
        // Snapshots are taken after the fixture is built, so anything written during start-up is
        // not counted as a change made by the Cancel.
        const QStringList sheetsBefore = flow::folderState(programFolder() + "/date");
        const QStringList floppyBefore = flow::folderState(driveAFolder());
        const QList<QByteArray> bufferBefore = runState(f.form).memo1.lines();

        flow::start(f, {[mode](QWidget* w) {
            // The mode's radio is checked but the dialog is rejected, not accepted. For every
            // mode, nothing may then be loaded or written.
            w->findChild<QRadioButton*>(mode)->setChecked(true);
            QMetaObject::invokeMethod(w, "reject");
        }});
        flow::verifyResetScreen(f, true);
        QCOMPARE(flow::folderState(programFolder() + "/date"), sheetsBefore);
        QCOMPARE(flow::folderState(driveAFolder()), floppyBefore);
        // The memo buffer equal to its snapshot shows that no record was loaded either.
        QCOMPARE(runState(f.form).memo1.lines(), bufferBefore);

        // The radio stays for the next Start.
        flow::start(f, {expectChecked(mode, script::cancel())});
    }

    void floppyRecordFile_data()
    {
        QTest::addColumn<bool>("present");
        QTest::newRow("present: loaded, not written") << true;
        QTest::newRow("absent: created") << false;
    }

    void floppyRecordFile()
    {
        QFETCH(bool, present);
        // The stored record differs from the blank one, so a load of it can be told apart from a
        // newly created file.
        const QList<QByteArray> stored = flow::recordLines({{7, flow::entry("2020年1月2日", "45")}});
        // In the absent row, drive A stays empty as init left it.
        if (present)
            flow::writeFile(flow::floppyPath(), stored);
        // The folder state is taken before the fixture, so the present row can show that start-up
        // and loading left the floppy folder as it was.
        const QStringList floppyBefore = flow::folderState(driveAFolder());
        AppFixture f;

        QString question;
        QStringList buttons;
        QList<QByteArray> buffer, file;
        QStringList floppyAtOperations;
        // The chain runs in four windows: kiroku1 in the record dialog, the confirmation box, the
        // dialog that follows (where the state is recorded and then rejected), and the record
        // dialog again, which is cancelled.
        flow::start(f, {script::choose("kiroku1"),
                     [&](QWidget* box) {
                         // Title and text are joined with '|' so that one comparison covers both.
                         question = box->windowTitle() + u'|' + testsupport::modalText(box);
                         for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
                             buttons << b->text();
                         // Answering yes lets the floppy file be read or created before the next
                         // dialog opens.
                         testsupport::clickButton(box, "はい(&Y)");
                     },
                     [&](QWidget* w) {
                         // The first entry is the dialog's objectName and the rest are the drive A
                         // entries, which is why the comparison below takes mid(1).
                         floppyAtOperations << w->objectName();
                         buffer = runState(f.form).memo1.lines();
                         // File and buffer are read while that dialog is open, that is, after the
                         // floppy step and before any run has started.
                         file = flow::fileLines(flow::floppyPath());
                         floppyAtOperations << flow::folderState(driveAFolder());
                         QMetaObject::invokeMethod(w, "reject");
                     },
                     script::cancel()});

        QCOMPARE(question, QStringLiteral("確認|フロッピーを入れましたか？"));
        // The buttons are sorted so that the comparison does not depend on the order in which
        // findChildren returns them.
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"いいえ(&N)", "はい(&Y)"}));
        QCOMPARE(floppyAtOperations.value(0), QStringLiteral("kigoudlg"));
        if (present) {
            // In the present row, the buffer equals the stored record and the folder listing is
            // unchanged: the file was read, and not rewritten.
            QCOMPARE(buffer, stored);
            QCOMPARE(floppyAtOperations.mid(1), floppyBefore);
        } else {
            // In the absent row, the created file must be the 203-line blank record, and the
            // buffer must hold exactly what was written.
            QCOMPARE(file.size(), 203);
            QCOMPARE(file, flow::recordLines());
            QCOMPARE(buffer, file);
        }
    }

    void floppyRefused()
    {
        AppFixture f;
        QString refusal;
        // Answering no brings up an information box, which script::box records as title|text.
        flow::start(f, {script::choose("kiroku1"), script::button("いいえ(&N)"), script::box(&refusal)});
        QCOMPARE(refusal, QStringLiteral("情報|フロッピーを入れてください"));
        // A refused floppy leaves no record file behind.
        QVERIFY(!QFile::exists(flow::floppyPath()));
        flow::verifyResetScreen(f, true);

        // kiroku1 is still checked at the next Start, so the refusal did not reset the radio.
        flow::start(f, {expectChecked("kiroku1", script::cancel())});
    }

    void aFloppyFileThatIsAFifoIsNotOpened()
    {
        const QByteArray floppy = QFile::encodeName(flow::floppyPath());
        // A FIFO takes the floppy file's place. mkfifo must succeed for the test to mean anything.
        QCOMPARE(mkfifo(floppy.constData(), 0666), 0);
        AppFixture f;
        const QList<QByteArray> bufferBefore = runState(f.form).memo1.lines();
        QString error;
        flow::start(f, {script::choose("kiroku1"), script::button("はい(&Y)"), script::box(&error)});
        // Only the text after the '|' is compared, which leaves the box's title out.
        QCOMPARE(error.section(u'|', 1), QStringLiteral("ファイル a:\\100dozi.txt は開けません."));
        QCOMPARE(runState(f.form).memo1.lines(), bufferBefore);
        struct stat st{};
        // Afterwards the path is still a FIFO: the program neither replaced it nor removed it.
        QVERIFY(stat(floppy.constData(), &st) == 0 && S_ISFIFO(st.st_mode));
        flow::verifyResetScreen(f, true);
    }

    void gradeSheetIsLoaded()
    {
        makeSheets({"a"});
        const QList<QByteArray> stored = flow::recordLines({{96, flow::entry("2021年3月4日", "61")}});
        // The sheet made by makeSheets is overwritten with a distinct record, so loading it can be
        // recognised.
        flow::writeFile(flow::sheetPath("a"), stored);
        AppFixture f;
        QList<QByteArray> buffer;
        QString name;
        // Sheet a is the only one and is preselected, so kiroku2 loads it. The buffer and name are
        // read inside the next dialog, before both Cancels.
        flow::start(f, {script::choose("kiroku2"),
                     script::inspect(
                         [&](QWidget*) {
                             buffer = runState(f.form).memo1.lines();
                             name = runState(f.form).seisekiname;
                         },
                         script::cancel()),
                     script::cancel()});
        QCOMPARE(name, QStringLiteral("a"));
        QCOMPARE(buffer, stored);
        // After loading, the sheet file on disk is unchanged.
        QCOMPARE(flow::fileLines(flow::sheetPath("a")), stored);
    }

    void aSheetRemovedAfterStartUpCannotBeLoaded_data()
    {
        QTest::addColumn<bool>("fifo"); // a FIFO takes the sheet's place
        QTest::newRow("removed") << false;
        QTest::newRow("replaced by a FIFO") << true;
    }

    void aSheetRemovedAfterStartUpCannotBeLoaded()
    {
        QFETCH(bool, fifo);
        makeSheets({"a"});
        // The sheet exists at start-up, so the program lists it. It is removed only after that,
        // just before Start.
        AppFixture f;
        QVERIFY(QFile::remove(flow::sheetPath("a")));
        if (fifo)
            QCOMPARE(mkfifo(QFile::encodeName(flow::sheetPath("a")).constData(), 0666), 0);
        const QList<QByteArray> bufferBefore = runState(f.form).memo1.lines();
        QString error;
        flow::start(f, {script::choose("kiroku2"), script::box(&error)});
        QCOMPARE(error.section(u'|', 1),
                 QStringLiteral("ファイル %1 は開けません.").arg(programFolder() + "/date/a.txt"));
        // The sheet name is still taken over from the selection even though its file could not be
        // loaded, while the buffer keeps its old lines.
        QCOMPARE(runState(f.form).seisekiname, QStringLiteral("a"));
        QCOMPARE(runState(f.form).memo1.lines(), bufferBefore);
        flow::verifyResetScreen(f, true);
        QVERIFY(f.form->N2->isEnabled());
    }

    // ---- Cancel at each stage of the chain ----

    void operationCancelStartsOver()
    {
        AppFixture f;
        QStringList opened;
        flow::start(f, {script::noted(&opened, script::choose("kiroku0")), script::noted(&opened, script::cancel()),
                     script::noted(&opened, script::cancel())});
        // opened gets the objectName of each window that a noted action ran in. Cancel in the
        // operation dialog (kigoudlg) reopens the record dialog instead of ending the chain.
        QCOMPARE(opened, (QStringList{"kirokudlg", "kigoudlg", "kirokudlg"}));
        flow::verifyResetScreen(f, true);
    }

    void typeCancelReturnsToTheOperationDialog()
    {
        AppFixture f;
        TForm1* w = f.form;
        QStringList opened;
        flow::start(f, {script::choose("kiroku0"), script::choose("hiku"), script::noted(&opened, script::cancel()),
                     script::noted(&opened, script::inspect(
                                                [w](QWidget* d) {
                                                    // After the type dialog's Cancel, the operation
                                                    // dialog is back and the three labels are hidden
                                                    // again.
                                                    for (QLabel* l : {w->kigoulabel, w->uelabel, w->yokolabel})
                                                        QVERIFY(!l->isVisibleTo(w));
                                                    // The operation radio chosen before stays checked
                                                    // after going back.
                                                    QVERIFY(d->findChild<QRadioButton*>("hiku")->isChecked());
                                                },
                                                script::choose("kake"))),
                     script::noted(&opened, script::inspect(
                                                [w](QWidget*) {
                                                    // Choosing kake sets the sign and both headings for
                                                    // that operation before its type dialog is shown.
                                                    QCOMPARE(w->kigoulabel->text(), QStringLiteral("×"));
                                                    QCOMPARE(w->uelabel->text(),
                                                             QStringLiteral("か　け　ら　れ　る　数"));
                                                    QCOMPARE(w->yokolabel->text(), QStringLiteral("か　け　る　数"));
                                                    for (QLabel* l : {w->kigoulabel, w->uelabel, w->yokolabel})
                                                        QVERIFY(l->isVisibleTo(w));
                                                },
                                                script::cancel())),
                     script::cancel(), script::cancel()});
        // The noted actions ran in the hiku type dialog, back in kigoudlg, and in the kake type
        // dialog, in that order.
        QCOMPARE(opened, (QStringList{"hikudlg", "kigoudlg", "kakedlg"}));
    }

    void everyTypeRadioShowsItsOperationAndGeneratesItsType_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("typeNumber");
        QTest::addColumn<QString>("sign");
        QTest::addColumn<QString>("top");
        QTest::addColumn<QString>("side");
        struct Row {
            const char* operation;
            int types;
            const char* sign;
            const char* top;
            const char* side;
        };
        const Row rows[] = {
            {"tasu", 7, "＋", "た　さ　れ　る　数", "た　す　数"},
            {"hiku", 5, "－", "ひ　か　れ　る　数", "ひ　く　数"},
            {"kake", 4, "×", "か　け　ら　れ　る　数", "か　け　る　数"},
        };
        // typeNumber runs on across all rows: tasu1 to tasu7 get 0 to 6, hiku1 to hiku5 get 7 to
        // 11, and kake1 to kake4 get 12 to 15, which makes 16 rows in all.
        int typeNumber = 0;
        for (const Row& r : rows)
            for (int k = 1; k <= r.types; ++k, ++typeNumber)
                QTest::addRow("%s%d", r.operation, k) << r.operation << QString(r.operation + QString::number(k))
                                                     << typeNumber << r.sign << r.top << r.side;
    }

    void everyTypeRadioShowsItsOperationAndGeneratesItsType()
    {
        QFETCH(QString, operation);
        QFETCH(QString, type);
        QFETCH(int, typeNumber);
        QFETCH(QString, sign);
        QFETCH(QString, top);
        QFETCH(QString, side);
        AppFixture f;
        TForm1* w = f.form;
        // A copy of the fixture's clock, read before Start, feeds generate. The expected tables
        // therefore come from the same clock state the program starts from.
        SteppingClock sameClock = f.clock;
        problems::Tables expected;
        problems::generate(typeNumber, expected, sameClock);
        auto atSize = [&](QWidget*) {
            QCOMPARE(w->kigoulabel->text(), sign);
            QCOMPARE(w->uelabel->text(), top);
            QCOMPARE(w->yokolabel->text(), side);
            QCOMPARE(w->typeNumber(), typeNumber);
            const problems::Tables& generated = runState(w).problem;
            QCOMPARE(generated.uekazu, expected.uekazu);
            QCOMPARE(generated.yokokazu, expected.yokokazu);
            QCOMPARE(generated.kotae, expected.kotae);
        };
        // The Latin-1 arrays are kept in named locals because choose takes a const char*. Those
        // pointers must stay valid until flow::start has run the whole chain.
        const QByteArray operationName = operation.toLatin1(), typeName = type.toLatin1();
        flow::start(f, {script::choose("kiroku0"), script::choose(operationName.constData()),
                        script::choose(typeName.constData()), script::inspect(atSize, script::cancel()),
                        script::cancel(), script::cancel()});
    }

    void sizeCancelReturnsToTheOperationDialog()
    {
        AppFixture f;
        TForm1* w = f.form;
        QStringList opened;
        flow::start(f, {script::choose("kiroku0"), script::choose("tasu"), script::choose("tasu1"),
                     [](QWidget* d) {
                         // A real mouse click is used, so what the size radio does on a click runs
                         // before the reject.
                         QTest::mouseClick(d->findChild<QRadioButton*>("masu49"), Qt::LeftButton);
                         QMetaObject::invokeMethod(d, "reject");
                     },
                     script::noted(&opened, script::inspect(
                                                [w](QWidget*) {
                                                    for (QLabel* l : {w->kigoulabel, w->uelabel, w->yokolabel})
                                                        QVERIFY(!l->isVisibleTo(w));
                                                    // After the size dialog's Cancel, all ten heading
                                                    // pairs and all 100 cells are hidden and disabled
                                                    // again.
                                                    for (int k = 1; k <= 10; ++k) {
                                                        QVERIFY(!w->lue[k]->isVisibleTo(w));
                                                        QVERIFY(!w->lyoko[k]->isVisibleTo(w));
                                                    }
                                                    for (int n = 1; n <= 100; ++n) {
                                                        QVERIFY(!w->E[n]->Visible());
                                                        QVERIFY(!w->E[n]->Enabled());
                                                    }
                                                },
                                                script::cancel())),
                     script::cancel()});
        // Only one action is noted, the one after the size dialog's reject, and it runs in the
        // operation dialog.
        QCOMPARE(opened, (QStringList{"kigoudlg"}));
    }

    void readyCancelLeavesTheIdleScreen()
    {
        AppFixture f;
        // flow::chain turns the four radios into OK steps and ends with a cancel in the ready
        // dialog.
        flow::start(f, flow::chain({"kiroku0", "tasu", "tasu1", "masu49"}, script::cancel()));
        flow::verifyResetScreen(f, false);
        QVERIFY(f.form->N2->isEnabled());
        QVERIFY(f.form->N7->isEnabled());
        // Cancelling at the ready dialog plays no sound.
        QVERIFY(f.sounds.isEmpty());
    }

    // ---- Selections survive ----

    void selectionsSurviveOtherRuns()
    {
        AppFixture f;
        // The first run uses tasu5 and masu25. After N7Click, a second chain chooses kake, kake2
        // and masu36 but is cancelled at the ready dialog.
        flow::startRun(f, {"kiroku0", "tasu", "tasu5", "masu25"});
        f.form->N7Click();
        flow::start(f, flow::chain({"kiroku0", "kake", "kake2", "masu36"}, script::cancel()));

        // OK in the record dialog keeps kiroku0. kake stays checked from the cancelled chain, and
        // tasu5 survives from the earlier run in the other operation's type dialog.
        flow::start(f, {script::ok(), expectChecked("kake", script::choose("tasu")),
                     expectChecked("tasu5", script::cancel()), script::cancel(), script::cancel()});
    }

    void aCancelledChangeStaysSelected_data()
    {
        QTest::addColumn<QStringList>("path"); // radios chosen with OK before the dialog
        QTest::addColumn<QString>("changed");  // radio checked there before Cancel
        QTest::newRow("record dialog") << QStringList{} << "kiroku1";
        QTest::newRow("operation dialog") << QStringList{"kiroku0"} << "hiku";
        QTest::newRow("addition types") << QStringList{"kiroku0", "tasu"} << "tasu3";
        QTest::newRow("subtraction types") << QStringList{"kiroku0", "hiku"} << "hiku5";
    }

    void aCancelledChangeStaysSelected()
    {
        QFETCH(QStringList, path);
        QFETCH(QString, changed);
        AppFixture f;
        // Each Cancel goes one dialog back; the record dialog's ends the chain.
        const QList<QByteArray> radios = [&] {
            QList<QByteArray> names;
            for (const QString& radio : path)
                names << radio.toLatin1();
            return names;
        }();
        // The chain chooses each path radio, runs atTarget in the target dialog, and then cancels
        // once per path entry. For a path of two, the reject leaves the types dialog, one cancel
        // leaves kigoudlg, and one ends the record dialog.
        auto run = [&](testsupport::ModalAction atTarget) {
            std::vector<testsupport::ModalAction> actions;
            for (const QByteArray& radio : radios)
                actions.push_back(script::choose(radio.constData()));
            actions.push_back(atTarget);
            for (qsizetype back = 0; back < path.size(); ++back)
                actions.push_back(script::cancel());
            flow::start(f, actions);
        };
        // The first run checks the changed radio and rejects the dialog. The second run then
        // expects that radio still checked.
        run([changed](QWidget* w) {
            w->findChild<QRadioButton*>(changed)->setChecked(true);
            QMetaObject::invokeMethod(w, "reject");
        });
        run(expectChecked(changed, script::cancel()));
    }

    // ---- Size step and size preview ----

    void aSizeStepAfterASmallerRunOpensOnAHundredCells()
    {
        AppFixture f;
        TForm1* w = f.form;
        flow::startRun(f, {"kiroku0", "tasu", "tasu1", "masu36"});
        // The previous run was at 36 cells.
        w->N7Click();

        flow::start(f, {script::choose("kiroku0"), script::choose("tasu"), script::choose("tasu1"),
                     script::inspect(
                         [w](QWidget* d) {
                             // The size dialog opens on masu100 even so, and the preview is at
                             // full size: 192 and 176 match the 100-cell row of sizePreview_data.
                             QVERIFY(static_cast<Tmasudlg*>(d)->masu100->isChecked());
                             QCOMPARE(w->uelabel->x(), 192);
                             QCOMPARE(w->yokolabel->y(), 176);
                             for (int k = 1; k <= 10; ++k) {
                                 QVERIFY(w->lue[k]->isVisibleTo(w));
                                 QVERIFY(w->lyoko[k]->isVisibleTo(w));
                             }
                             for (int n = 1; n <= 100; ++n) {
                                 QVERIFY(w->E[n]->Visible());
                                 QVERIFY(w->E[n]->Enabled());
                             }
                         },
                         script::cancel()),
                     script::cancel(), script::cancel()});
    }

    void sizePreview_data()
    {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("uelabelLeft");
        QTest::addColumn<int>("yokolabelTop");
        // n is the side of the grid. uelabelLeft and yokolabelTop are the positions expected for
        // that size.
        QTest::newRow("25") << "masu25" << 5 << 48 << 40;
        QTest::newRow("36") << "masu36" << 6 << 80 << 72;
        QTest::newRow("49") << "masu49" << 7 << 104 << 96;
        QTest::newRow("64") << "masu64" << 8 << 136 << 128;
        QTest::newRow("81") << "masu81" << 9 << 160 << 152;
        QTest::newRow("100 after 25") << "masu100" << 10 << 192 << 176;
    }

    void sizePreview()
    {
        QFETCH(QString, radio);
        QFETCH(int, n);
        QFETCH(int, uelabelLeft);
        QFETCH(int, yokolabelTop);
        AppFixture f;
        TForm1* w = f.form;
        auto preview = [&](QWidget* d) {
            // The dialog already opens on masu100, so masu25 is clicked first to make the click on
            // masu100 a real change.
            if (radio == "masu100")
                QTest::mouseClick(d->findChild<QRadioButton*>("masu25"), Qt::LeftButton);
            QTest::mouseClick(d->findChild<QRadioButton*>(radio), Qt::LeftButton);
            QCOMPARE(w->uelabel->x(), uelabelLeft);
            QCOMPARE(w->yokolabel->y(), yokolabelTop);
            for (int k = 1; k <= 10; ++k) {
                QCOMPARE(w->lue[k]->isVisibleTo(w), k <= n);
                QCOMPARE(w->lyoko[k]->isVisibleTo(w), k <= n);
            }
            for (int m = 1; m <= 100; ++m) {
                // A cell is inside when both its row and its column are at most n. For example,
                // with n = 5 only the 25 cells of rows 1 to 5 and columns 1 to 5 are inside.
                const bool inside = grid::rowOf(m) <= n && grid::columnOf(m) <= n;
                QCOMPARE(w->E[m]->Visible(), inside);
                QCOMPARE(w->E[m]->Enabled(), inside);
            }
        };
        // This runs in the hiku type dialog, reached by cancelling the size dialog back to the
        // operation dialog. By then the layout must be back at full size.
        auto backAtFullSize = [w](QWidget*) {
            QCOMPARE(w->uelabel->x(), 192);
            QCOMPARE(w->yokolabel->y(), 176);
        };
        flow::start(f, {script::choose("kiroku0"), script::choose("tasu"), script::choose("tasu1"),
                     script::inspect(preview, script::cancel()), script::choose("hiku"),
                     script::inspect(backAtFullSize, script::cancel()), script::cancel(), script::cancel()});
    }

    void everyTypeOkGeneratesAnew()
    {
        AppFixture f;
        WatchingClock clock(f.startUpFrandom);
        // Installing the watching clock makes every clock reading during generation record how
        // many generation windows are showing.
        runState(f.form).generationClock = &clock;
        QList<problems::Tables> generated;
        QList<int> windowsAtSizeDialog;
        auto atSize = [&](QWidget*) {
            generated << runState(f.form).problem;
            // The count here includes hidden windows, so 0 means the generation windows are gone,
            // not merely hidden, when the size dialog opens.
            windowsAtSizeDialog << int(WatchingClock::generationWindows(f.startUpFrandom).size());
        };
        // After the first size dialog's Cancel, the chain is back in kigoudlg. Two OKs keep kake
        // and kake4, so generation runs a second time before the size dialog is inspected again.
        flow::start(f, {script::choose("kiroku0"), script::choose("kake"), script::choose("kake4"),
                     script::inspect(atSize, script::cancel()), script::ok(), script::ok(),
                     script::inspect(atSize, script::cancel()), script::cancel(), script::cancel()});

        QCOMPARE(generated.size(), 2);
        // The first tables differ from default ones, so the first generation actually filled them.
        QVERIFY(generated[0].uekazu != problems::Tables{}.uekazu);
        // Different answers show that the second OK on the type dialog generated anew instead of
        // reusing the tables.
        QVERIFY(generated[0].kotae != generated[1].kotae);
        // At every clock reading exactly one generation window was visible, neither none nor two.
        QCOMPARE(clock.maxShown, 1);
        QCOMPARE(clock.minShown, 1);
        QCOMPARE(windowsAtSizeDialog, (QList<int>{0, 0}));
        QVERIFY(WatchingClock::generationWindows(f.startUpFrandom).isEmpty());
    }
};

HM_TEST_MAIN(TestStart)
#include "test_start.moc"
