// The Enter key in an answer cell on the real main window: the judgement,
// the next open cell, the completion of a run and its record, and whole
// runs played from the keyboard.

#include "gridrun.h"
#include "main/records.h"
#include "platform/blinklabel.h"
#include "platform/rtl.h"
#include "testmain.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace gridrun;
using testsupport::programFolder;

using Cells = QList<int>;

namespace {

const QString sheetName = QStringLiteral("たろう");

QString sheetPath()
{
    // The sheet lives at programFolder/date/<sheetName>.txt; failedSaveLeavesTheWindowFocused
    // later renames "date" to "date.kept", so it reads the old copy at date.kept/<sheetName>.txt
    // instead.
    return programFolder() + QStringLiteral("/date/") + sheetName + QStringLiteral(".txt");
}

// A grade sheet with empty entries, as a new sheet is made.
QByteArray makeSheet()
{
    // The folder is made first so the save below has somewhere to write; the same path goes in
    // both arguments.
    QDir(programFolder()).mkpath(QStringLiteral("date"));
    records::RecordBuffer().save(sheetPath(), sheetPath());
    QFile file(sheetPath());
    // An unreadable file yields an empty array, which failedSaveLeavesTheWindowFocused rejects
    // before the run starts.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // Gives an empty array when the file cannot be opened, so a missing sheet compares unequal to
    // any non-empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Types the answer of the focused cell and presses Enter, cell after cell,
// while `more` says so; ticks the clock once every ten cells.
template <class More>
void answerFromTheKeyboard(const AppFixture& f, More more)
{
    // The loop ends when activeCell() returns 0, which happens once the run completes and no cell
    // takes input.
    int answered = 0;
    while (const int n = f.form->activeCell()) {
        // `more` is asked before typing, so the cell it refuses stays active and empty for the
        // caller.
        if (!more(n))
            return;
        typeText(f, answerOf(f.form, n));
        press(f, Qt::Key_Return);
        // No tick happens after the answer that ends the run. With 25 cells, the clock ticks after
        // the 10th and 20th answers only.
        if (++answered % 10 == 0 && f.form->activeCell())
            f.form->Timer1Timer();
    }
}

// The cells of the top-left k x k block.
Cells block(int k)
{
    Cells cells;
    // For k = 5 this gives exactly the 25 cells a masu25 run uses, which the good.wav count of
    // side * side also relies on.
    for (int n = 1; n <= grid::cellCount; ++n)
        if (grid::rowOf(n) <= k && grid::columnOf(n) <= k)
            cells << n;
    return cells;
}

bool underThePicture(int n)
{
    const int r = grid::rowOf(n);
    const int c = grid::columnOf(n);
    // Rows 4 to 7 and columns 3 to 8: after completion the test expects these cells hidden while
    // Image1 is visible.
    return r >= 4 && r <= 7 && c >= 3 && c <= 8;
}

} // namespace

class TestEnter : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Clears every trace an earlier test can leave: the sheet folder, its renamed copy, the
        // plain file that blocks "date", and drive A's folder.
        QDir(programFolder() + "/date").removeRecursively();
        QDir(programFolder() + "/date.kept").removeRecursively();
        QFile::remove(programFolder() + "/date");
        QDir(testsupport::driveAFolder()).removeRecursively();
        // drive A's folder is recreated empty so wholeRun can assert that an unrecorded run wrote
        // nothing there.
        QDir().mkpath(testsupport::driveAFolder());
    }

    // ---- Judgement ----

    void judgement_data()
    {
        // typed is the input; setByCode chooses SetText over keystrokes; expected goes into
        // kotae[45]; held is the text the cell shows before Enter; right is the judgement.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("setByCode");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("held");
        QTest::addColumn<bool>("right");
        QTest::newRow("empty") << "" << false << 12 << "" << false;
        QTest::newRow("12 for 12") << "12" << false << 12 << "12" << true;
        QTest::newRow("12. for 12") << "12." << false << 12 << "12." << false;
        QTest::newRow("12.5 for 12") << "12.5" << false << 12 << "12.5" << false;
        QTest::newRow("12.000 for 12") << "12.000" << false << 12 << "12.000" << false;
        // A leading zero is dropped both when typed and when set, so "012" is held as "12" and
        // matches 12.
        QTest::newRow("012 typed: zero dropped") << "012" << false << 12 << "12" << true;
        QTest::newRow("012 set: zero dropped") << "012" << true << 12 << "12" << true;
        QTest::newRow("21 for 12") << "21" << false << 12 << "21" << false;
        QTest::newRow("120 for 12") << "120" << false << 12 << "120" << false;
        // Only the digits of "-1a2" get through, leaving "12", which is judged right.
        QTest::newRow("letters and minus refused") << "-1a2" << false << 12 << "12" << true;
        QTest::newRow("0 for 0") << "0" << false << 0 << "0" << true;
        QTest::newRow("00 for 0") << "00" << false << 0 << "0" << true;
        // ".0" is held as "0.0" and, like "12.000", is judged wrong even though its value equals
        // the answer.
        QTest::newRow(".0 for 0") << ".0" << false << 0 << "0.0" << false;
        QTest::newRow("891 for 891") << "891" << false << 891 << "891" << true;
        QTest::newRow("8910 for 891") << "8910" << false << 891 << "8910" << false;
    }

    void judgement()
    {
        QFETCH(QString, typed);
        QFETCH(bool, setByCode);
        QFETCH(int, expected);
        QFETCH(QString, held);
        QFETCH(bool, right);
        AppFixture f;
        QVERIFY(f.startRun("masu100"));
        answersAreCellNumbers(f.form);
        // Overwrites only cell 45's answer, so each row judges its typed text against its own
        // expected value.
        runState(f.form).kotae[45] = expected;
        click(f, 45);
        if (setByCode)
            f.cell(45)->SetText(typed);
        else
            typeText(f, typed);
        // Checked before Enter, so the row tests the cell's input filtering separately from the
        // judgement.
        QCOMPARE(f.cell(45)->Text(), held);

        press(f, Qt::Key_Return);
        // A right answer disables cell 45, keeps its text and moves the cross to 46. An immediate
        // Enter on the empty 46 is then judged wrong and focus stays there.
        if (right) {
            QCOMPARE(f.sounds, QStringList{"good.wav"});
            QVERIFY(!f.cell(45)->Enabled());
            QCOMPARE(f.cell(45)->Text(), held);
            QCOMPARE(f.form->activeCell(), 46);
            QCOMPARE(colourMismatches(f, crossOf(46)), QString());
            // Enter at once in the empty cell just reached: wrong.
            press(f, Qt::Key_Return);
            QCOMPARE(f.sounds, (QStringList{"good.wav", "bad.wav"}));
            QCOMPARE(f.form->activeCell(), 46);
        } else {
            // A wrong answer empties the cell and leaves it enabled and active with its cross
            // still shown. Tab then moves on without a further sound.
            QCOMPARE(f.sounds, QStringList{"bad.wav"});
            QVERIFY(f.cell(45)->Enabled());
            QCOMPARE(f.cell(45)->Text(), QString());
            QCOMPARE(f.form->activeCell(), 45);
            QCOMPARE(colourMismatches(f, crossOf(45)), QString());
            // The emptied cell is left without a sound.
            press(f, Qt::Key_Tab);
            QCOMPARE(f.form->activeCell(), 46);
            QCOMPARE(f.sounds, QStringList{"bad.wav"});
        }
    }

    // Keys other than Enter reach the cell untouched.
    void otherKeysAreTheCellsOwn()
    {
        AppFixture f;
        QVERIFY(f.startRun("masu100"));
        answersAreCellNumbers(f.form);
        click(f, 37);
        typeText(f, "3.");
        // Backspace removes the "." from "3.", so the cell ends with "37" and no sound plays
        // before Enter.
        press(f, Qt::Key_Backspace);
        typeText(f, "7");
        QCOMPARE(f.cell(37)->Text(), QStringLiteral("37"));
        QVERIFY(f.sounds.isEmpty());
        press(f, Qt::Key_Enter, Qt::KeypadModifier); // the keypad's Enter judges too
        QCOMPARE(f.sounds, QStringList{"good.wav"});
        QCOMPARE(f.form->activeCell(), 38);
    }

    // ---- Next open cell ----

    // `open`: when not empty, every other open cell but `from` is solved first.
    void nextOpenCell_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<int>("from");
        QTest::addColumn<Cells>("open");
        QTest::addColumn<int>("target");
        // Each row gives the cell answered, the cells left open (empty means no others are solved
        // first) and the cell expected to become active.
        QTest::newRow("100 to 1") << "masu100" << 100 << Cells{} << 1;
        QTest::newRow("90 to 91") << "masu100" << 90 << Cells{} << 91;
        // In a 25-cell run the move from 5 goes straight to 11, skipping cells outside the block.
        // From 45 the search wraps to 1.
        QTest::newRow("25 cells: 5 to 11") << "masu25" << 5 << Cells{} << 11;
        QTest::newRow("25 cells: 45 to 1") << "masu25" << 45 << Cells{} << 1;
        QTest::newRow("81 cells: 81 to 82") << "masu81" << 81 << Cells{} << 82;
        QTest::newRow("81 cells: 89 to 1") << "masu81" << 89 << Cells{} << 1;
        // Every cell but 23 and 2 is solved first, so the search must wrap past the end to reach
        // the earlier open cell.
        QTest::newRow("23 with only 2 open") << "masu100" << 23 << Cells{2} << 2;
        QTest::newRow("81 cells: 89 with only 88 open") << "masu81" << 89 << Cells{88} << 88;
        QTest::newRow("36 cells: 1 with only 56 open") << "masu36" << 1 << Cells{56} << 56;
    }

    void nextOpenCell()
    {
        QFETCH(QString, size);
        QFETCH(int, from);
        QFETCH(Cells, open);
        QFETCH(int, target);
        AppFixture f;
        QVERIFY(f.startRun(qPrintable(size)));
        answersAreCellNumbers(f.form);
        if (!open.isEmpty()) {
            // Solves every enabled cell except `from` and the listed ones, leaving exactly those
            // open.
            for (int n = 1; n <= grid::cellCount; ++n)
                if (f.cell(n)->Enabled() && n != from && !open.contains(n))
                    solve(f, n);
        }
        click(f, from);
        typeText(f, answerOf(f.form, from));
        // Clears the sounds of the set-up so the comparison sees only this Enter's sound.
        f.sounds.clear();
        press(f, Qt::Key_Return);
        QCOMPARE(f.form->activeCell(), target);
        QCOMPARE(f.sounds, QStringList{"good.wav"});
        QCOMPARE(colourMismatches(f, crossOf(target)), QString());
        // Open cells remain, so the run must not complete.
        QCOMPARE(count(f.sounds, "End.mid"), 0);
    }

    // "good.wav" and the undo of the old cross come before the next cross.
    void rightAnswerOrderOfEffects()
    {
        AppFixture f;
        QVERIFY(f.startRun("masu100"));
        answersAreCellNumbers(f.form);
        click(f, 37);
        typeText(f, "37");

        QStringList atSound;
        // The observer appends each file name to f.sounds itself and also records whether cell
        // 37's cross still matched when that sound started.
        TMediaPlayer::setPlayObserver([&](const TMediaPlayer& p) {
            f.sounds << p.fileName();
            atSound << colourMismatches(f, crossOf(37));
        });
        QStringList soundsAtEntry;
        QString coloursAtEntry;
        bool solvedAtEntry = false;
        // Wraps cell 38's OnEnter, keeping the original as `paint` and calling it last. The
        // snapshot is therefore taken before 38's cross is drawn.
        const auto paint = f.cell(38)->OnEnter;
        f.cell(38)->OnEnter = [&, paint]() {
            soundsAtEntry = f.sounds;
            coloursAtEntry = colourMismatches(f, {});
            solvedAtEntry = !f.cell(37)->Enabled();
            paint();
        };
        press(f, Qt::Key_Return);

        QCOMPARE(f.sounds, QStringList{"good.wav"});
        // One empty string: the sound played while 37's cross was still fully shown.
        QCOMPARE(atSound, QStringList{QString()}); // the cross of 37 still showed
        QCOMPARE(soundsAtEntry, QStringList{"good.wav"});
        // No mismatch against an empty cross means 37's cross was undone before 38's entry handler
        // ran.
        QCOMPARE(coloursAtEntry, QString()); // everything at rest
        QVERIFY(solvedAtEntry);
        QCOMPARE(f.form->activeCell(), 38);
        QCOMPARE(colourMismatches(f, crossOf(38)), QString());
    }

    // ---- Completion ----

    void lastCellCompletesTheRunOnce()
    {
        AppFixture f;
        QVERIFY(f.startRun("masu25"));
        answersAreCellNumbers(f.form);
        // Answers every cell but 45, giving 24 good.wav sounds in the 25-cell run.
        answerFromTheKeyboard(f, [](int n) { return n != 45; });
        QCOMPARE(f.form->activeCell(), 45);
        QCOMPARE(count(f.sounds, "good.wav"), 24);
        typeText(f, "45");

        QString coloursAtMusic;
        bool solvedAtMusic = false;
        // Records colours and 45's state at the moment End.mid starts, to prove the board was
        // settled first.
        TMediaPlayer::setPlayObserver([&](const TMediaPlayer& p) {
            f.sounds << p.fileName();
            if (p.fileName() == "End.mid") {
                coloursAtMusic = colourMismatches(f, {});
                solvedAtMusic = !f.cell(45)->Enabled();
            }
        });
        press(f, Qt::Key_Return);

        // mid(24) skips the 24 earlier good.wav sounds and leaves this Enter's good.wav followed
        // by the end music.
        QCOMPARE(f.sounds.mid(24), (QStringList{"good.wav", "End.mid"}));
        QCOMPARE(coloursAtMusic, QString());
        QVERIFY(solvedAtMusic);
        // After completion no cell is active, the window holds focus, the timer stops, both time
        // labels blink at 500, Image1 shows, N2 is enabled and keika is back to 0.
        QCOMPARE(f.form->activeCell(), 0);
        QCOMPARE(f.form->focusWidget(), static_cast<QWidget*>(f.form));
        QCOMPARE(f.form->Timer1->interval(), 0);
        QCOMPARE(f.form->hunlabel1->blinkRate(), 500);
        QCOMPARE(f.form->byoulabel1->blinkRate(), 500);
        QVERIFY(f.form->Image1->isVisibleTo(f.form));
        QVERIFY(f.form->N2->isEnabled());
        QCOMPARE(runState(f.form).keika, 0);
        // Every cell is disabled. Block cells keep their answers and stay visible except those
        // under the picture, and cells outside the block stay empty and hidden.
        for (int n = 1; n <= grid::cellCount; ++n) {
            const bool inBlock = grid::rowOf(n) <= 5 && grid::columnOf(n) <= 5;
            QCOMPARE(f.cell(n)->Visible(), inBlock && !underThePicture(n));
            QVERIFY(!f.cell(n)->Enabled());
            QCOMPARE(f.cell(n)->Text(), inBlock ? answerOf(f.form, n) : QString());
        }

        // Nothing is left to take a key.
        press(f, Qt::Key_Return);
        press(f, Qt::Key_Tab);
        QCOMPARE(f.form->activeCell(), 0);
        // 24 + 2 sounds: the extra Enter and Tab after completion add none.
        QCOMPARE(f.sounds.size(), 26);
    }

    void failedSaveLeavesTheWindowFocused()
    {
        // A sheet must exist before the run so its bytes can be shown untouched after the failed
        // save.
        const QByteArray oldSheet = makeSheet();
        QVERIFY(!oldSheet.isEmpty());
        AppFixture f;
        QVERIFY(f.startRun("masu25", "tasu", "tasu1", "kiroku2"));
        answerFromTheKeyboard(f, [](int n) { return n != 45; });
        QCOMPARE(f.form->activeCell(), 45);
        // One tick makes keika positive, so the later check can show it was not reset.
        f.form->Timer1Timer();
        const std::int32_t seconds = runState(f.form).keika;
        QVERIFY(seconds > 0);

        // The sheet folder is gone and a plain file stands in its place.
        QVERIFY(QDir(programFolder()).rename("date", "date.kept"));
        QFile blocker(programFolder() + "/date");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        QString shown;
        QStringList soundsAtBox;
        // The modal script records the box text and the sounds at that moment, then closes the box
        // with OK.
        testsupport::whenModal([&](QWidget* box) {
            shown = testsupport::modalText(box);
            soundsAtBox = f.sounds;
            testsupport::clickButton(box, "OK");
        });
        typeText(f, answerOf(f.form, 45));
        press(f, Qt::Key_Return);

        QVERIFY(testsupport::modalScriptDone());
        QCOMPARE(shown, QStringLiteral("ファイル %1 を作成できません.").arg(sheetPath()));
        QCOMPARE(soundsAtBox.mid(24), (QStringList{"good.wav", "End.mid"}));
        // Nothing plays after the box is dismissed; both sounds came before it.
        QCOMPARE(f.sounds, soundsAtBox);
        QVERIFY(!f.cell(45)->Enabled());
        QCOMPARE(f.cell(45)->Text(), answerOf(f.form, 45));
        QCOMPARE(f.form->activeCell(), 0);
        QCOMPARE(f.form->focusWidget(), static_cast<QWidget*>(f.form));
        QVERIFY(f.form->Image1->isVisibleTo(f.form));
        QCOMPARE(f.form->Timer1->interval(), 0);
        QCOMPARE(runState(f.form).keika, seconds); // the step stopped before clearing the time
        // The old sheet is intact in the renamed folder and the blocking file is still empty.
        QCOMPARE(readFile(programFolder() + "/date.kept/" + sheetName + ".txt"), oldSheet);
        QCOMPARE(QFileInfo(programFolder() + "/date").size(), 0);

        // After the failed save the board still takes no key.
        press(f, Qt::Key_Return);
        QCOMPARE(f.sounds, soundsAtBox);
    }

    // ---- Whole runs from the keyboard ----

    void wholeRun_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("size");
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("combination");
        // combination is the index of the sheet line the record replaces; the same record is also
        // expected 96 lines further on.
        QTest::addColumn<bool>("recorded");
        QTest::newRow("addition 1, 25 cells, recorded") << "tasu" << "tasu1" << "masu25" << 5 << 0 << true;
        QTest::newRow("addition 1, 25 cells") << "tasu" << "tasu1" << "masu25" << 5 << 0 << false;
        QTest::newRow("subtraction 4, 81 cells, recorded") << "hiku" << "hiku4" << "masu81" << 9 << 6 * 10 + 4 << true;
        QTest::newRow("subtraction 4, 81 cells") << "hiku" << "hiku4" << "masu81" << 9 << 6 * 10 + 4 << false;
        QTest::newRow("multiplication 4, 100 cells, recorded") << "kake" << "kake4" << "masu100" << 10 << 6 * 15 + 5 << true;
        QTest::newRow("addition 7, 49 cells") << "tasu" << "tasu7" << "masu49" << 7 << 6 * 6 + 2 << false;
    }

    void wholeRun()
    {
        QFETCH(QString, operation);
        QFETCH(QString, type);
        QFETCH(QString, size);
        QFETCH(int, side);
        QFETCH(int, combination);
        QFETCH(bool, recorded);
        // Read before the run so an unrecorded run can be shown to leave the sheet byte for byte
        // unchanged.
        const QByteArray oldSheet = makeSheet();
        AppFixture f;
        QVERIFY(f.startRun(qPrintable(size), qPrintable(operation), qPrintable(type),
                      recorded ? "kiroku2" : "kiroku0"));
        // The header labels must show the run's uekazu and yokokazu numbers for every position
        // along the side.
        for (int k = 1; k <= grid::side; ++k) {
            QCOMPARE(f.form->lue[k]->text(), QString::number(runState(f.form).uekazu[k]));
            QCOMPARE(f.form->lyoko[k]->text(), QString::number(runState(f.form).yokokazu[k]));
        }
        // Three ticks before any answer guarantee the recorded time is at least 3.
        for (int tick = 0; tick < 3; ++tick)
            f.form->Timer1Timer();
        std::int32_t seconds = 0;
        answerFromTheKeyboard(f, [&](int) {
            // Updated before each answer, so the final value is keika as the last Enter finds it,
            // before completion resets it to 0.
            seconds = runState(f.form).keika; // as the last Enter finds it
            return true;
        });

        QCOMPARE(f.form->activeCell(), 0);
        // One good.wav per cell, for example 81 in a 9 x 9 run, with End.mid once and last.
        QCOMPARE(count(f.sounds, "good.wav"), side * side);
        QCOMPARE(count(f.sounds, "bad.wav"), 0);
        QCOMPARE(count(f.sounds, "End.mid"), 1);
        QCOMPARE(f.sounds.last(), QStringLiteral("End.mid"));
        for (int n : block(side)) {
            QVERIFY(!f.cell(n)->Enabled());
            QCOMPARE(f.cell(n)->Text(), answerOf(f.form, n));
        }
        QVERIFY(seconds >= 3);

        const QByteArray sheet = readFile(sheetPath());
        // Without recording, the sheet is unchanged, "date" holds only that sheet and drive A's
        // folder stays empty.
        if (!recorded) {
            QCOMPARE(sheet, oldSheet);
            QCOMPARE(QDir(programFolder() + "/date").entryList(QDir::Files), QStringList{sheetName + ".txt"});
            QVERIFY(QDir(testsupport::driveAFolder()).isEmpty());
            return;
        }
        const QByteArray marker("\x81\x9F");
        // The expected record is the marker, today's text encoded with records::encodeSjis, the
        // marker again and the elapsed seconds.
        const QByteArray line = marker + records::encodeSjis(rtl::TodayText()) + marker + QByteArray::number(seconds);
        // Splitting on '\n' leaves each line's trailing '\r', so the record lines are compared
        // with '\r' appended.
        const QList<QByteArray> lines = sheet.split('\n');
        QCOMPARE(lines.size(), oldSheet.split('\n').size());
        QCOMPARE(lines[combination], line + '\r');
        QCOMPARE(lines[96 + combination], line + '\r');
        QList<QByteArray> others = lines;
        QList<QByteArray> oldOthers = oldSheet.split('\n');
        // Blanking both record lines in each copy makes the remaining lines compare equal only if
        // nothing else changed.
        others[combination] = others[96 + combination] = oldOthers[combination] = oldOthers[96 + combination] = "";
        QCOMPARE(others, oldOthers);
    }
};

HM_TEST_MAIN(TestEnter)
#include "test_enter.moc"
