// The answer grid on the real main window during a run: the cross
// highlight, the leave check, the arrow moves, Tab, and Reset.

#include "flowsupport.h"
#include "gridrun.h"
#include "platform/blinklabel.h"
#include "testmain.h"

#include <QAction>

using namespace gridrun;

using Keys = QList<QPair<Qt::Key, Qt::KeyboardModifiers>>;
using Cells = QList<int>;
// Registers Highlight with the meta-type system, which QTest::addColumn and QFETCH need before
// they can carry it through the data rows of crossHighlight.
Q_DECLARE_METATYPE(gridrun::Highlight)

namespace {

// The screen as the reset leaves it, with every colour back at rest and no
// cell holding the focus.
void verifyResetScreen(const AppFixture& f)
{
    flow::verifyResetScreen(f, false);
    // An active cell of 0 means no cell holds the focus; the same value ends the answering loop in
    // resetStopsTheEndMusic.
    QCOMPARE(f.form->activeCell(), 0);
    QVERIFY(f.form->N2->isEnabled());
    // An empty Highlight stands for no cross at all, and an empty mismatch text means every colour
    // on the grid matched it.
    QCOMPARE(colourMismatches(f, {}), QString());
}

} // namespace

// Each test builds its own AppFixture and starts a fresh run, so no state carries over between
// cases. Cells are numbered ten to a row, so 45 sits in column 5, row 5, and Down from it reaches
// 55.
class TestGrid : public QObject {
    Q_OBJECT

private slots:
    // ---- Cross highlight ----

    // Cells are entered by mouse clicks; -1 stands for the Down key.
    void crossHighlight_data()
    {
        QTest::addColumn<Cells>("entries");
        // In every row the first two Highlight values follow the last cell's column and row (31
        // gives 1 and 4). The list holds the cells above it in its column and left of it in its
        // row, and the last value is the orange, active cell.
        QTest::addColumn<Highlight>("shown");
        // With no entry the run leaves cell 1 active, and cell 1 has nothing above or to its left,
        // so its cross is empty.
        QTest::newRow("cell 1 at the start") << Cells{} << Highlight{1, 1, {}, 1};
        QTest::newRow("cell 7") << Cells{7} << Highlight{7, 1, {1, 2, 3, 4, 5, 6}, 7};
        QTest::newRow("cell 31") << Cells{31} << Highlight{1, 4, {1, 11, 21}, 31};
        QTest::newRow("cell 45") << Cells{45} << Highlight{5, 5, {5, 15, 25, 35, 41, 42, 43, 44}, 45};
        QTest::newRow("cell 100") << Cells{100}
                                  << Highlight{10, 10, {10, 20, 30, 40, 50, 60, 70, 80, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99}, 100};
        QTest::newRow("45 then 43 by click") << Cells{45, 43} << Highlight{3, 5, {3, 13, 23, 33, 41, 42}, 43};
        // Down moves from 45 to 55, so 45 now lies in the column above and turns yellow with the
        // rest.
        QTest::newRow("45 then 55 by Down")
            << Cells{45, -1} << Highlight{5, 6, {5, 15, 25, 35, 45, 51, 52, 53, 54}, 55};
        // Going back to cell 1 must clear the whole cross of cell 100, not just repaint the new
        // cell.
        QTest::newRow("100 then 1 by click") << Cells{100, 1} << Highlight{1, 1, {}, 1};
    }

    void crossHighlight()
    {
        QFETCH(Cells, entries);
        QFETCH(Highlight, shown);
        AppFixture f;
        QVERIFY(f.startRun("masu100"));
        // A positive entry is a click on that cell; any other value presses Down, as the data
        // comment says.
        for (int entry : entries) {
            if (entry > 0)
                click(f, entry);
            else
                press(f, Qt::Key_Down);
        }
        QCOMPARE(f.form->activeCell(), shown.orange);
        QCOMPARE(colourMismatches(f, shown), QString());
        // Nothing was typed, so the leave check on each move has no text to judge and plays no
        // sound.
        QVERIFY(f.sounds.isEmpty());

        // Reset undoes the cross through the leave check: all at rest.
        f.form->N7Click();
        QCOMPARE(colourMismatches(f, {}), QString());
    }

    void solvedCellInsideACrossKeepsRedDigits()
    {
        AppFixture f;
        QVERIFY(f.startRun("masu100"));
        answersAreCellNumbers(f.form);
        // Cell 25 lies in column 5 above 45, so it falls inside 45's cross once it is solved.
        click(f, 25);
        typeText(f, "25");
        click(f, 45); // the leave check solves cell 25
        TSaNumEdit* solved = f.cell(25);
        QVERIFY(!solved->Enabled());
        QCOMPARE(solved->Text(), QStringLiteral("25"));
        // A locked cell still takes the cross colour as its background while its digits keep the
        // red disabled-text colour.
        QCOMPARE(solved->color(), crossYellow);
        QCOMPARE(solved->palette().color(QPalette::Disabled, QPalette::Text), platform::clRed);
        QCOMPARE(colourMismatches(f, crossOf(45)), QString());

        // Cell 46 is in column 6, so its cross no longer covers 25, which goes back to the window
        // colour while its digits stay red.
        click(f, 46);
        QCOMPARE(solved->color(), platform::clWindow());
        QCOMPARE(solved->palette().color(QPalette::Disabled, QPalette::Text), platform::clRed);
        QCOMPARE(colourMismatches(f, crossOf(46)), QString());
    }

    // Shift+Left and Shift+Right select the whole text of the cell the key
    // went down in, after the arrow move has run. When the move locks that
    // cell, it is drawn without a selection: red digits on white, also later
    // inside another cell's cross.
    void solvedByShiftArrowShowsNoSelection_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("crossOver"); // a cell whose cross holds `from`
        // Cell 52 has 12 above it in column 2, and cell 28 has 25 to its left in row 3, so each
        // crossOver click paints the locked cell yellow.
        QTest::newRow("12 Shift+Right") << 12 << Qt::Key_Right << 13 << 52;
        QTest::newRow("25 Shift+Left") << 25 << Qt::Key_Left << 24 << 28;
    }

    void solvedByShiftArrowShowsNoSelection()
    {
        QFETCH(int, from);
        QFETCH(Qt::Key, key);
        QFETCH(int, target);
        QFETCH(int, crossOver);
        AppFixture f;
        QVERIFY(f.startRun("masu100"));
        answersAreCellNumbers(f.form);
        click(f, from);
        typeText(f, answerOf(f.form, from));
        // The right answer is typed before the key, so the leave check of the move locks the cell
        // the key went down in.
        press(f, key, Qt::ShiftModifier);

        TSaNumEdit* solved = f.cell(from);
        QCOMPARE(f.form->activeCell(), target);
        QVERIFY(!solved->Enabled());
        QCOMPARE(solved->Text(), answerOf(f.form, from));
        // Clicking the target and then a cell whose cross holds the locked cell checks that
        // neither repaint brings a selection back.
        for (int n : {target, crossOver}) {
            click(f, n);
            QCOMPARE(f.form->activeCell(), n);
            QVERIFY(!solved->AllSelected());
            QVERIFY(!solved->hasSelectedText());
        }
        // The last click was on crossOver, whose cross holds the locked cell, hence the yellow.
        QCOMPARE(solved->color(), crossYellow);
    }

    // ---- Leave check ----

    void leaveCheck_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("sounds");
        QTest::addColumn<bool>("solved");
        QTest::addColumn<int>("target");
        struct Road {
            const char* name;
            int target;
        };
        // Each road leaves cell 45 its own way, and the target is where that road lands: Tab the
        // next cell 46, Up the cell 35 above, Shift+Tab the cell 44 before.
        const Road roads[] = {{"Tab", 46}, {"click", 12}, {"middle click", 92}, {"Up", 35}, {"Shift+Tab", 44}};
        for (const Road& road : roads) {
            const QString name = QString::fromLatin1(road.name);
            // An empty cell is left without a sound and stays open.
            QTest::addRow("%s, empty", road.name) << name << "" << QStringList{} << false << road.target;
            QTest::addRow("%s, right", road.name) << name << "45" << QStringList{"good.wav"} << true << road.target;
            QTest::addRow("%s, wrong", road.name) << name << "54" << QStringList{"bad.wav"} << false << road.target;
            // A trailing point counts as wrong although the digits are right: bad.wav, and the
            // text is wiped.
            QTest::addRow("%s, decimal", road.name) << name << "45." << QStringList{"bad.wav"} << false << road.target;
        }
    }

    void leaveCheck()
    {
        QFETCH(QString, road);
        QFETCH(QString, text);
        QFETCH(QStringList, sounds);
        QFETCH(bool, solved);
        QFETCH(int, target);
        AppFixture f;
        QVERIFY(f.startRun("masu100"));
        // The data rows treat 45 as the right answer for cell 45 and 54 as wrong, which this call
        // sets up.
        answersAreCellNumbers(f.form);
        click(f, 45);
        typeText(f, text);
        QCOMPARE(f.cell(45)->Text(), text);
        // Typing alone judges nothing; a sound comes only when the focus leaves the cell.
        QVERIFY(f.sounds.isEmpty());

        if (road == "Tab")
            press(f, Qt::Key_Tab);
        else if (road == "Shift+Tab")
            press(f, Qt::Key_Backtab, Qt::ShiftModifier);
        else if (road == "click")
            click(f, target);
        else if (road == "middle click")
            QTest::mouseClick(f.cell(target), Qt::MiddleButton);
        else
            press(f, Qt::Key_Up);

        QCOMPARE(f.sounds, sounds);
        // A right answer locks the cell but keeps it visible with its text; a wrong or decimal one
        // is wiped and the cell stays open.
        QCOMPARE(f.cell(45)->Enabled(), !solved);
        QVERIFY(f.cell(45)->Visible());
        QCOMPARE(f.cell(45)->Text(), solved ? text : QString());
        QCOMPARE(f.form->activeCell(), target);
        QCOMPARE(colourMismatches(f, crossOf(target)), QString());

        // A solved cell takes no focus again; a wiped one is left silently.
        click(f, 45);
        // A locked cell refuses the click, so the focus stays on target; an open one takes it.
        QCOMPARE(f.form->activeCell(), solved ? target : 45);
        click(f, target);
        // Leaving the now empty cell 45 adds no sound, so the list still equals the first
        // judgement.
        QCOMPARE(f.sounds, sounds);
    }

    // A dialog over the main window takes the activation, not the focus:
    // the cell keeps its text and its cross, and nothing is judged.
    void dialogsRunNoLeaveCheck_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("About box, Ctrl+A") << Qt::Key_A << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("usage dialog, F1") << Qt::Key_F1 << Qt::KeyboardModifiers();
    }

    void dialogsRunNoLeaveCheck()
    {
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        AppFixture f;
        QVERIFY(f.startRun("masu100"));
        answersAreCellNumbers(f.form);
        click(f, 45);
        typeText(f, "4");
        // The action rejects the dialog the key opens, so the modal loop ends and press returns.
        testsupport::whenModal([](QWidget* dialog) { QMetaObject::invokeMethod(dialog, "reject"); });
        press(f, key, modifiers);
        // Checks that the key did open a modal window and the scripted action ran on it.
        QVERIFY(testsupport::modalScriptDone());
        f.form->activateWindow();
        // Activation comes back through the event loop, so QTRY_COMPARE waits for the focus to
        // settle on cell 45.
        QTRY_COMPARE(f.form->activeCell(), 45);
        QCOMPARE(f.cell(45)->Text(), QStringLiteral("4"));
        QCOMPARE(colourMismatches(f, crossOf(45)), QString());
        QVERIFY(f.sounds.isEmpty());
        // Typing 5 after 4 gives 45: the cursor stayed at the end, and the text was not selected
        // when the focus came back.
        typeText(f, "5");
        QCOMPARE(f.cell(45)->Text(), QStringLiteral("45"));
    }

    // ---- Arrow moves ----

    void arrowMoves_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<Cells>("solvedFirst");
        QTest::addColumn<int>("from");
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<int>("target");
        // Wraps one key and its modifiers into a Keys list holding a single press.
        const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { return Keys{{k, m}}; };
        const Qt::Key up = Qt::Key_Up, down = Qt::Key_Down, left = Qt::Key_Left, right = Qt::Key_Right;

        // Cells on the top row and in the left column ignore Up and Left: the target equals the
        // start.
        QTest::newRow("1 Up") << "masu100" << Cells{} << 1 << key(up) << 1;
        QTest::newRow("1 Left") << "masu100" << Cells{} << 1 << key(left) << 1;
        QTest::newRow("1 Down") << "masu100" << Cells{} << 1 << key(down) << 11;
        QTest::newRow("1 Right") << "masu100" << Cells{} << 1 << key(right) << 2;
        QTest::newRow("10 Up") << "masu100" << Cells{} << 10 << key(up) << 10;
        QTest::newRow("10 Right") << "masu100" << Cells{} << 10 << key(right) << 10;
        QTest::newRow("91 Down") << "masu100" << Cells{} << 91 << key(down) << 91;
        QTest::newRow("91 Left") << "masu100" << Cells{} << 91 << key(left) << 91;
        QTest::newRow("100 Down") << "masu100" << Cells{} << 100 << key(down) << 100;
        QTest::newRow("100 Right") << "masu100" << Cells{} << 100 << key(right) << 100;
        QTest::newRow("100 Up") << "masu100" << Cells{} << 100 << key(up) << 90;
        QTest::newRow("100 Left") << "masu100" << Cells{} << 100 << key(left) << 99;
        // Right from 20, the end of row 2, does not wrap to 21 on the next row; Down from 95 on
        // the bottom row stays put as well.
        QTest::newRow("20 Right: no wrap") << "masu100" << Cells{} << 20 << key(right) << 20;
        QTest::newRow("95 Down: no wrap") << "masu100" << Cells{} << 95 << key(down) << 95;
        // Solved cells are skipped: Right from 45 passes 46 and 47 and lands on 48.
        QTest::newRow("45 Right over solved 46, 47") << "masu100" << Cells{46, 47} << 45 << key(right) << 48;
        // When every cell in that direction is solved there is nowhere to go, and the focus stays
        // on 45.
        QTest::newRow("45 Right, 46-50 solved") << "masu100" << Cells{46, 47, 48, 49, 50} << 45 << key(right) << 45;
        QTest::newRow("45 Up over solved 35, 25") << "masu100" << Cells{35, 25} << 45 << key(up) << 15;
        QTest::newRow("45 Left, 41-44 solved") << "masu100" << Cells{41, 42, 43, 44} << 45 << key(left) << 45;
        // On the 81-cell grid, column 9 and row 9 are the edges, so 85 Down and 89 Right stay put.
        QTest::newRow("81 cells: 85 Down") << "masu81" << Cells{} << 85 << key(down) << 85;
        QTest::newRow("81 cells: 89 Right") << "masu81" << Cells{} << 89 << key(right) << 89;
        // The 25-cell grid ends at column 5 and row 5, so cell 5 and cells 41 to 45 lie on its
        // edges.
        QTest::newRow("25 cells: 5 Right") << "masu25" << Cells{} << 5 << key(right) << 5;
        QTest::newRow("25 cells: 41 Down") << "masu25" << Cells{} << 41 << key(down) << 41;
        QTest::newRow("25 cells: 45 Down") << "masu25" << Cells{} << 45 << key(down) << 45;
        QTest::newRow("25 cells: 45 Right") << "masu25" << Cells{} << 45 << key(right) << 45;
        QTest::newRow("25 cells: 45 Up") << "masu25" << Cells{} << 45 << key(up) << 35;
        QTest::newRow("25 cells: 45 Left") << "masu25" << Cells{} << 45 << key(left) << 44;
        // Shift and Ctrl, alone or together, do not stop an arrow from moving.
        QTest::newRow("Shift+Down") << "masu100" << Cells{} << 45 << key(down, Qt::ShiftModifier) << 55;
        QTest::newRow("Ctrl+Left") << "masu100" << Cells{} << 45 << key(left, Qt::ControlModifier) << 44;
        QTest::newRow("Shift+Right") << "masu100" << Cells{} << 45 << key(right, Qt::ShiftModifier) << 46;
        QTest::newRow("Ctrl+Shift+Up") << "masu100" << Cells{} << 45
                                       << key(up, Qt::ControlModifier | Qt::ShiftModifier) << 35;
        // Home, End and Page Down move nothing.
        QTest::newRow("Home") << "masu100" << Cells{} << 45 << key(Qt::Key_Home) << 45;
        QTest::newRow("End") << "masu100" << Cells{} << 45 << key(Qt::Key_End) << 45;
        QTest::newRow("Page Down") << "masu100" << Cells{} << 45 << key(Qt::Key_PageDown) << 45;
        // Ten Down presses from cell 5 reach 95 after nine moves; the tenth meets the bottom edge.
        QTest::newRow("Down held in 5") << "masu100" << Cells{} << 5 << Keys(10, {down, Qt::NoModifier}) << 95;
    }

    void arrowMoves()
    {
        QFETCH(QString, size);
        QFETCH(Cells, solvedFirst);
        QFETCH(int, from);
        QFETCH(Keys, keys);
        QFETCH(int, target);
        AppFixture f;
        QVERIFY(f.startRun(qPrintable(size)));
        answersAreCellNumbers(f.form);
        for (int n : solvedFirst)
            solve(f, n);
        click(f, from);
        QCOMPARE(f.form->activeCell(), from);
        const bool moves = target != from;
        // A single press gets a wrong 9 typed first, so the move can be seen judging it; the held
        // key runs over empty cells only.
        if (keys.size() == 1)
            typeText(f, "9"); // a wrong answer: judged only when the focus leaves
        // The solving above played its own sounds; clearing leaves only what the keys cause.
        f.sounds.clear();

        for (const auto& [k, modifiers] : keys)
            press(f, k, modifiers);

        QCOMPARE(f.form->activeCell(), target);
        QCOMPARE(colourMismatches(f, crossOf(target)), QString());
        if (keys.size() == 1) {
            // A move judges the 9 as wrong: bad.wav, the text wiped, the cell left open. No move
            // leaves the 9 unjudged in place.
            QCOMPARE(f.sounds, moves ? QStringList{"bad.wav"} : QStringList{});
            QCOMPARE(f.cell(from)->Text(), moves ? QString() : QStringLiteral("9"));
            QVERIFY(f.cell(from)->Enabled());
        } else {
            QVERIFY(f.sounds.isEmpty()); // empty cells left are not judged
        }
        // Skipping the solved cells does not reopen them.
        for (int n : solvedFirst)
            QVERIFY(!f.cell(n)->Enabled());
    }

    // An arrow key that moves nowhere leaves the rest to the cell: a bare
    // arrow drops the selection, Shift with Left or Right selects the whole
    // text, every other combination leaves the selection as it was.
    void arrowKeyAtTheEdgeActsInTheCell_data()
    {
        QTest::addColumn<bool>("selectedBefore");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("afterTyping3");
        const Qt::KeyboardModifiers none, shift(Qt::ShiftModifier), ctrl(Qt::ControlModifier),
            alt(Qt::AltModifier), ctrlShift(Qt::ControlModifier | Qt::ShiftModifier);
        QTest::newRow("Left drops the selection") << true << Qt::Key_Left << none << "123";
        QTest::newRow("Up drops the selection") << true << Qt::Key_Up << none << "123";
        QTest::newRow("Shift+Left selects") << false << Qt::Key_Left << shift << "3";
        QTest::newRow("Shift+Up leaves it unselected") << false << Qt::Key_Up << shift << "123";
        // Shift+Up changes nothing in the cell, so the result only mirrors selectedBefore.
        QTest::newRow("Shift+Up leaves it selected") << true << Qt::Key_Up << shift << "3";
        QTest::newRow("Ctrl+Left leaves it selected") << true << Qt::Key_Left << ctrl << "3";
        QTest::newRow("Alt+Up leaves it selected") << true << Qt::Key_Up << alt << "3";
        QTest::newRow("Ctrl+Shift+Left leaves it unselected") << false << Qt::Key_Left << ctrlShift << "123";
    }

    void arrowKeyAtTheEdgeActsInTheCell()
    {
        QFETCH(bool, selectedBefore);
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, afterTyping3);
        AppFixture f;
        QVERIFY(f.startRun("masu100")); // in cell 1 Up and Left move nowhere
        typeText(f, "12");
        // A double click selects the whole text of cell 1.
        if (selectedBefore)
            QTest::mouseDClick(f.cell(1), Qt::LeftButton);
        QCOMPARE(f.cell(1)->AllSelected(), selectedBefore);
        press(f, key, modifiers);
        QCOMPARE(f.form->activeCell(), 1);
        QVERIFY(f.sounds.isEmpty());
        // Typing 3 shows the selection state: 123 means the 3 was appended, a lone 3 means the
        // selected text was replaced.
        typeText(f, "3");
        QCOMPARE(f.cell(1)->Text(), afterTyping3);
    }

    // ---- Tab ----

    void tabMovesAmongOpenCells_data()
    {
        QTest::addColumn<Cells>("solvedFirst");
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<int>("target");
        // On the 25-cell grid cells 6 to 10 are not shown, so Tab from 5 goes on to 11.
        QTest::newRow("5 to 11 over hidden cells") << Cells{} << 5 << false << 11;
        QTest::newRow("11 back to 5") << Cells{} << 11 << true << 5;
        // Tab wraps from the last cell 45 to cell 1, and Shift+Tab wraps the other way.
        QTest::newRow("45 wraps to 1") << Cells{} << 45 << false << 1;
        QTest::newRow("1 back to 45") << Cells{} << 1 << true << 45;
        // Solved cells are skipped on both sides of the wrap.
        QTest::newRow("44 wraps past solved 45 and 1 to 2") << Cells{1, 45} << 44 << false << 2;
        QTest::newRow("2 back past solved 1 and 45 to 44") << Cells{1, 45} << 2 << true << 44;
        QTest::newRow("13 past solved 14, 15 to 21") << Cells{14, 15} << 13 << false << 21;
    }

    void tabMovesAmongOpenCells()
    {
        QFETCH(Cells, solvedFirst);
        QFETCH(int, from);
        QFETCH(bool, backwards);
        QFETCH(int, target);
        AppFixture f;
        QVERIFY(f.startRun("masu25"));
        answersAreCellNumbers(f.form);
        for (int n : solvedFirst)
            solve(f, n);
        click(f, from);
        // Clears the sounds of the solving; the start cell is empty, so leaving it adds none.
        f.sounds.clear();
        if (backwards)
            press(f, Qt::Key_Backtab, Qt::ShiftModifier);
        else
            press(f, Qt::Key_Tab);
        QCOMPARE(f.form->activeCell(), target);
        QCOMPARE(colourMismatches(f, crossOf(target)), QString());
        QVERIFY(f.sounds.isEmpty());
    }

    // The last open cell keeps the focus: Tab, Shift+Tab, arrows and clicks on
    // solved cells change nothing even with its right answer in it; Reset then
    // locks it with "good.wav" and clears the grid without completing the run.
    void lastOpenCellIsLeftOnlyByEnterOrReset()
    {
        AppFixture f;
        QVERIFY(f.startRun("masu25"));
        answersAreCellNumbers(f.form);
        // Solves every shown cell of the 25-cell grid except 13: 24 cells, hence 24 good.wav.
        for (int n = 1; n <= 45; ++n) {
            if (grid::columnOf(n) > 5 || n == 13)
                continue;
            solve(f, n);
        }
        // With one open cell left, the focus has moved there on its own.
        QCOMPARE(f.form->activeCell(), 13);
        QCOMPARE(f.sounds.count("good.wav"), 24);
        // The right answer is typed but never confirmed; none of the moves below may judge it.
        typeText(f, "13");
        f.sounds.clear();
        press(f, Qt::Key_Tab);
        press(f, Qt::Key_Backtab, Qt::ShiftModifier);
        for (Qt::Key arrow : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right})
            press(f, arrow);
        click(f, 12);
        QCOMPARE(f.form->activeCell(), 13);
        QCOMPARE(f.cell(13)->Text(), QStringLiteral("13"));
        QVERIFY(f.cell(13)->Enabled());
        QCOMPARE(colourMismatches(f, crossOf(13)), QString());
        QVERIFY(f.sounds.isEmpty());

        QVector<bool> lockedDuringReset;
        // At each play the observer also notes whether cell 13 is already locked, which gives the
        // order of sound and lock.
        TMediaPlayer::setPlayObserver([&](const TMediaPlayer& p) {
            f.sounds << p.fileName();
            lockedDuringReset << !f.cell(13)->Enabled();
        });
        press(f, Qt::Key_F7);
        QCOMPARE(f.sounds, QStringList{"good.wav"});
        QCOMPARE(lockedDuringReset, QVector<bool>{false}); // the sound comes first, then the lock
        // Image1 stays hidden, so the Reset did not count as finishing the run.
        QVERIFY(!f.form->Image1->isVisibleTo(f.form));
        verifyResetScreen(f);
    }

    // ---- Reset ----

    void resetDuringARun_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("sounds");
        // Each answer case runs once by the F7 key and once by calling N7Click directly.
        for (bool byKey : {true, false}) {
            const char* way = byKey ? "F7" : "N7Click";
            QTest::addRow("%s, right answer", way) << byKey << "12" << QStringList{"good.wav"};
            QTest::addRow("%s, wrong answer", way) << byKey << "21" << QStringList{"bad.wav"};
            QTest::addRow("%s, empty", way) << byKey << "" << QStringList{};
        }
    }

    void resetDuringARun()
    {
        QFETCH(bool, byKey);
        QFETCH(QString, text);
        QFETCH(QStringList, sounds);
        AppFixture f;
        // Cell 12 lies in column 2, row 2 of the 36-cell grid, so it is open.
        QVERIFY(f.startRun("masu36", "kake", "kake2"));
        answersAreCellNumbers(f.form);
        QVERIFY(!f.form->N2->isEnabled());
        // A positive interval shows the run clock is going.
        QVERIFY(f.form->Timer1->interval() > 0);
        // Solving cell 3 first leaves a locked cell for the reset to clear.
        solve(f, 3);
        click(f, 12);
        typeText(f, text);
        // Three direct ticks put 3秒 on the label before the reset.
        for (int tick = 0; tick < 3; ++tick)
            f.form->Timer1Timer();
        QCOMPARE(f.form->byoulabel1->text(), QStringLiteral("3秒"));
        f.sounds.clear();

        if (byKey)
            press(f, Qt::Key_F7);
        else
            f.form->N7Click();
        // The reset judges the open cell's text as leaving it would: good.wav, bad.wav, or nothing
        // when it is empty.
        QCOMPARE(f.sounds, sounds);
        verifyResetScreen(f);

        // A second Reset finds nothing to do.
        if (byKey)
            press(f, Qt::Key_F7);
        else
            f.form->N7Click();
        // No extra sound means nothing was judged a second time.
        QCOMPARE(f.sounds, sounds);
        verifyResetScreen(f);

        // The next run starts with every cell empty and open.
        QVERIFY(f.startRun("masu36", "kake", "kake2"));
        // Cells 1 to 56 in columns 1 to 6 are the 36 cells of this grid.
        for (int n = 1; n <= 56; ++n)
            if (grid::columnOf(n) <= 6)
                QVERIFY(f.cell(n)->Enabled() && f.cell(n)->Text().isEmpty());
        // The new run starts on cell 1 with its cross.
        QCOMPARE(colourMismatches(f, crossOf(1)), QString());
    }

    void resetStopsTheEndMusic()
    {
        AppFixture f;
        QVERIFY(f.startRun("masu25"));
        answersAreCellNumbers(f.form);
        // activeCell turns 0 once the last cell is solved, which ends the loop.
        while (const int n = f.form->activeCell()) {
            typeText(f, answerOf(f.form, n));
            press(f, Qt::Key_Return);
        }
        // Completion plays End.mid once and sets hunlabel1 blinking at 500.
        QCOMPARE(count(f.sounds, "End.mid"), 1);
        QVERIFY(f.form->endMP->playing());
        QCOMPARE(f.form->hunlabel1->blinkRate(), 500);

        press(f, Qt::Key_F7);
        QVERIFY(!f.form->endMP->playing());
        verifyResetScreen(f);
        // The reset adds no second End.mid.
        QCOMPARE(count(f.sounds, "End.mid"), 1);

        // Wound back: the next Play starts the music again.
        f.form->endMP->Play();
        QVERIFY(f.form->endMP->playing());
        f.form->N7Click();
        QVERIFY(!f.form->endMP->playing());
    }
};

HM_TEST_MAIN(TestGrid)
#include "test_grid.moc"
