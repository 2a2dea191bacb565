// A run from the size step on: the previous and best times, the ready
// dialog, the run clock, Reset during a run, and the completion step with
// its best-time rule and record files.

#include "flowsupport.h"
#include "platform/look.h"
#include "testmain.h"

#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>

#include <sys/resource.h>

using testsupport::driveAFolder;
using testsupport::modalScript;
using testsupport::modalScriptDone;
using testsupport::programFolder;

namespace {

// "k=text" pairs as record lines.
QMap<int, QByteArray> linesOf(const QStringList& pairs)
{
    QMap<int, QByteArray> lines;
    // Each pair is split at its first '=': the part before it becomes the line number through
    // toInt, and the rest, which may itself hold '=', is converted by flow::sjis. For "93=◆d93◆61"
    // the line is 93. If a number repeats, only its last text is kept, because QMap::insert
    // replaces.
    for (const QString& pair : pairs)
        lines.insert(pair.section(u'=', 0, 0).toInt(), flow::sjis(pair.section(u'=', 1)));
    return lines;
}

// The record file that the recording mode uses.
QString recordFile(const QString& mode)
{
    // Only "kiroku1" maps to the floppy path; every other mode, "kiroku0" included, maps to the
    // grade sheet of "a".
    return mode == "kiroku1" ? flow::floppyPath() : flow::sheetPath("a");
}

QString today()
{
    // Rows marked "today" and every written entry are compared against this text, so no test fixes
    // a date of its own.
    return rtl::TodayText();
}

QStringList timeLabels(const TForm1* w)
{
    // The order is previous date, minutes and seconds, then best date, minutes and seconds, which
    // is the order of the "shown" column in the size-step rows.
    return {w->maedatelabel->text(), w->maehunlabel->text(), w->maebyoulabel->text(),
            w->bestdatelabel->text(), w->besthunlabel->text(), w->bestbyoulabel->text()};
}

// Presses Enter on the button of the dialog that holds the focus.
void pressEnter(QWidget* dialog)
{
    // With no focused child the key goes to the dialog itself.
    QWidget* target = dialog->focusWidget();
    QTest::keyClick(target ? target : dialog, Qt::Key_Return);
}

} // namespace

// Each test builds its own AppFixture, and init empties the folders it reads and writes before
// every test function and every data row.
class TestRun : public QObject {
    Q_OBJECT

private slots:
    // Both "date" and "date.away" are cleared whether they are folders or plain files, because
    // aFailedSaveKeepsTheFinishedScreen can leave a file named "date" with the real folder moved
    // aside. Only after that are empty "date" and drive A folders made again.
    void init()
    {
        for (const QString& folder : {programFolder() + "/date", programFolder() + "/date.away"}) {
            QDir(folder).removeRecursively();
            QFile::remove(folder);
        }
        QDir().mkpath(programFolder() + "/date");
        QDir(driveAFolder()).removeRecursively();
        QDir().mkpath(driveAFolder());
    }

    // ---- Size step: previous and best times ----

    void sizeStepShowsTheTimesOfTheDrill_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("shown"); // date, minutes, seconds: previous, then best
        // Each row writes the lines it names, and "shown" is read while the ready dialog is open.
        // A time is stored in seconds and shown as whole minutes plus remaining seconds: 83 gives
        // 1 and 23, and 3600 gives 60 and 0, with no hours. "not recorded" keeps every label empty
        // even though its file holds lines, while "empty entry" shows zero times with an empty
        // date.
        QTest::newRow("not recorded") << "kiroku0" << "tasu" << "tasu1" << "masu100"
                                      << QStringList{"5=◆d◆83", "101=◆d◆83"} << QStringList{"", "", "", "", "", ""};
        QTest::newRow("empty entry") << "kiroku2" << "tasu" << "tasu1" << "masu25" << QStringList{}
                                     << QStringList{"", "0分", "0秒", "", "0分", "0秒"};
        QTest::newRow("previous 83") << "kiroku2" << "hiku" << "hiku2" << "masu81"
                                     << QStringList{"52=◆2024/01/02◆83"}
                                     << QStringList{"2024/01/02", "1分", "23秒", "", "0分", "0秒"};
        QTest::newRow("best 3600") << "kiroku1" << "tasu" << "tasu1" << "masu25"
                                   << QStringList{"96=◆2023年4月5日◆3600"}
                                   << QStringList{"", "0分", "0秒", "2023年4月5日", "60分", "0秒"};
        // The best line sits 96 past the previous one (93 and 189, 84 and 180). The neighbours 92,
        // 94, 188 and 190 hold other times, so reading a line one off would show different labels.
        // Here 61 seconds shows as 1 minute 1 second and 125 as 2 minutes 5 seconds.
        QTest::newRow("multiplication 4 at 64: lines 93, 189")
            << "kiroku2" << "kake" << "kake4" << "masu64"
            << QStringList{"87=◆x◆1", "92=◆x◆2", "93=◆d93◆61", "94=◆x◆3", "188=◆x◆4", "189=◆d189◆125", "190=◆x◆5"}
            << QStringList{"d93", "1分", "1秒", "d189", "2分", "5秒"};
        QTest::newRow("multiplication 3 at 25: lines 84, 180")
            << "kiroku1" << "kake" << "kake3" << "masu25"
            << QStringList{"78=◆x◆1", "83=◆x◆2", "84=◆d84◆600", "85=◆x◆3", "179=◆x◆4", "180=◆d180◆59", "181=◆x◆5"}
            << QStringList{"d84", "10分", "0秒", "d180", "0分", "59秒"};
    }

    void sizeStepShowsTheTimesOfTheDrill()
    {
        QFETCH(QString, mode);
        QFETCH(QString, operation);
        QFETCH(QString, type);
        QFETCH(QString, size);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, shown);
        // The record file is written before the fixture is built, so it is in place when the size
        // step reads it.
        flow::writeFile(recordFile(mode), flow::recordLines(linesOf(lines)));
        AppFixture f;
        const flow::Choice choice{mode.toLatin1(), operation.toLatin1(), type.toLatin1(), size.toLatin1()};
        QStringList atReady;
        // flow::chain makes the four choices. At the ready dialog the labels are copied and the
        // dialog is cancelled, so no run starts and the labels are those set by the size step
        // alone.
        flow::start(f, flow::chain(choice, script::inspect([&](QWidget*) { atReady = timeLabels(f.form); },
                                                           script::cancel())));
        QCOMPARE(atReady, shown);
    }

    void aBestTimeThatIsNoNumberStopsTheSizeStep()
    {
        flow::writeFile(flow::sheetPath("a"),
                        flow::recordLines(linesOf({"0=◆前回◆83", "96=◆ベスト◆abc"})));
        AppFixture f;
        TForm1* w = f.form;
        runState(w).maetime = 5;
        runState(w).besttime = 77;
        QString error;
        flow::start(f, {script::choose("kiroku2"), script::choose("tasu"), script::choose("tasu1"),
                     script::choose("masu25"), script::box(&error)});

        // section(u'|', 1) drops the text before the first '|' of the recorded box, so only the
        // message is compared.
        QCOMPARE(error.section(u'|', 1), QStringLiteral("'abc' は整数ではありません."));
        QCOMPARE(timeLabels(w), (QStringList{"前回", "0分", "0秒", "ベスト", "0分", "0秒"}));
        QCOMPARE(runState(w).maetime, 83);
        QCOMPARE(runState(w).besttime, 77);
        // The grid stays laid out, with no run.
        QCOMPARE(flow::openCells(f).size(), 25);
        for (int k = 1; k <= 10; ++k)
            QCOMPARE(w->lue[k]->isVisibleTo(w), k <= 5);
        QVERIFY(w->lue[1]->text().isEmpty());
        QVERIFY(w->kigoulabel->isVisibleTo(w));
        QCOMPARE(w->Timer1->interval(), 0);
        QVERIFY(w->N2->isEnabled());
    }

    // ---- Ready step and run clock ----

    void readyOkStartsTheRun()
    {
        AppFixture f;
        TForm1* w = f.form;
        flow::startRun(f, {"kiroku0", "hiku", "hiku4", "masu25"});
        // N2 stays disabled while the run lasts; every test that ends or resets a run finds it
        // enabled again.
        QVERIFY(!w->N2->isEnabled());
        for (int k = 1; k <= 10; ++k) {
            // Each header shows the number drawn for it in runState. All ten are checked, although
            // only five are visible at this size.
            QCOMPARE(w->lue[k]->text(), QString::number(runState(w).uekazu[k]));
            QCOMPARE(w->lyoko[k]->text(), QString::number(runState(w).yokokazu[k]));
            QCOMPARE(w->lue[k]->isVisibleTo(w), k <= 5);
        }
        // The clock ticks once a second from zero. The first cell gets the focus and is
        // highlighted along with its two headers.
        QCOMPARE(w->Timer1->interval(), 1000);
        QCOMPARE(runState(w).keika, 0);
        QCOMPARE(w->hunlabel1->text(), QStringLiteral("0分"));
        QCOMPARE(w->byoulabel1->text(), QStringLiteral("0秒"));
        QVERIFY(w->E[1]->hasFocus());
        QCOMPARE(w->activeCell(), 1);
        for (QLabel* header : {w->lue[1], w->lyoko[1]})
            QCOMPARE(header->palette().color(QPalette::Window), platform::clNavy);
        QCOMPARE(w->E[1]->color(), QColor(255, 128, 64));
        QVERIFY(f.sounds.isEmpty());
    }

    void clockTicks_data()
    {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<QString>("seconds");
        // Ticks are whole seconds, so 61 becomes 1 minute 1 second. Minutes are not capped, so
        // 6000 shows 100 minutes.
        QTest::newRow("1") << 1 << "0分" << "1秒";
        QTest::newRow("59") << 59 << "0分" << "59秒";
        QTest::newRow("60") << 60 << "1分" << "0秒";
        QTest::newRow("61") << 61 << "1分" << "1秒";
        QTest::newRow("3600") << 3600 << "60分" << "0秒";
        QTest::newRow("6000") << 6000 << "100分" << "0秒";
    }

    void clockTicks()
    {
        QFETCH(int, ticks);
        QFETCH(QString, minutes);
        QFETCH(QString, seconds);
        AppFixture f;
        flow::startRun(f, {});
        // Timer1Timer is called directly once per tick, so no real second passes and the result
        // does not depend on timing.
        for (int t = 0; t < ticks; ++t)
            f.form->Timer1Timer();
        QCOMPARE(f.form->hunlabel1->text(), minutes);
        QCOMPARE(f.form->byoulabel1->text(), seconds);
        QCOMPARE(runState(f.form).keika, ticks);
        // The clock labels do not blink during a run; completion sets their rate to 500.
        QCOMPARE(f.form->hunlabel1->blinkRate(), 0);
    }

    void f5DuringARunDoesNothing()
    {
        AppFixture f;
        flow::startRun(f, {});
        // StrayWindows collects the top-level windows opened while it lives. An empty list means
        // F5 opened nothing, and the clock and the focus are untouched.
        flow::StrayWindows strays;
        QTest::keyClick(f.cell(1), Qt::Key_F5);
        QCOMPARE(strays.names, QStringList());
        QCOMPARE(f.form->Timer1->interval(), 1000);
        QVERIFY(f.cell(1)->hasFocus());
    }

    void f7DuringARunResets_data()
    {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QString>("typed"); // "right" for the cell's answer
        QTest::addColumn<QStringList>("sounds");
        // The sounds listed are all those made after the run started, by the typing and by F7
        // together: none for an empty cell, good.wav for the right answer and bad.wav for a wrong
        // one.
        QTest::newRow("within the first second, empty cell") << 0 << "" << QStringList{};
        QTest::newRow("right answer typed") << 5 << "right" << QStringList{"good.wav"};
        QTest::newRow("wrong answer typed") << 5 << "999" << QStringList{"bad.wav"};
    }

    void f7DuringARunResets()
    {
        QFETCH(int, ticks);
        QFETCH(QString, typed);
        QFETCH(QStringList, sounds);
        AppFixture f;
        flow::startRun(f, {});
        for (int t = 0; t < ticks; ++t)
            f.form->Timer1Timer();
        // For "right" the cell's own answer from runState is typed, so the row holds whatever
        // numbers the run drew.
        QTest::keyClicks(f.cell(1), typed == "right" ? QString::number(runState(f.form).kotae[1]) : typed);
        QTest::keyClick(f.cell(1), Qt::Key_F7);
        flow::verifyResetScreen(f, false);
        QVERIFY(f.form->N2->isEnabled());
        QCOMPARE(f.sounds, sounds);
    }

    void theReadyDialogKeepsItsFocusedButton()
    {
        AppFixture f;
        const flow::Choice choice{"kiroku0", "tasu", "tasu1", "masu25"};
        // Each call walks the whole choice chain again and hands the ready dialog to atReady.
        auto chain = [&](testsupport::ModalAction atReady) { flow::start(f, flow::chain(choice, atReady)); };
        chain(pressEnter); // first showing: the focus is on OK
        QCOMPARE(f.form->Timer1->interval(), 1000);
        f.form->N7Click();

        // A mouse click on Cancel moves the dialog's focus to that button, and the third showing
        // relies on the focus having stayed there.
        chain([](QWidget* d) { QTest::mouseClick(static_cast<TjyunbiDlg*>(d)->CancelBtn, Qt::LeftButton); });
        flow::verifyResetScreen(f, false);

        // Enter now presses Cancel, so the screen is reset just as after the click, with no run.
        chain(pressEnter); // the Cancel button kept the focus
        flow::verifyResetScreen(f, false);
        QVERIFY(f.form->N2->isEnabled());
    }

    void theClockGoesOnWhileTheAboutBoxIsOpen()
    {
        AppFixture f;
        flow::startRun(f, {});
        QTest::keyClicks(f.cell(1), "12");
        int interval = 0;
        flow::StrayWindows strays;
        // The script must be armed before the key press, because the modal window opens and runs
        // its own loop inside keyClick. inspect reads the clock while that window is open, and ok
        // closes it.
        modalScript({script::inspect([&](QWidget*) { interval = f.form->Timer1->interval(); }, script::ok())});
        QTest::keyClick(f.cell(1), Qt::Key_A, Qt::ControlModifier);
        // modalScriptDone confirms that the window really opened and the script ran.
        QVERIFY(modalScriptDone());
        QCOMPARE(strays.names, QStringList());
        QCOMPARE(interval, 1000);
        QCOMPARE(f.form->Timer1->interval(), 1000);
        QCOMPARE(f.cell(1)->Text(), QStringLiteral("12"));
        QVERIFY(f.sounds.isEmpty());
    }

    // ---- Completion step ----

    void completionShowsTheFinishedScreenAndRecordsNothingUnasked()
    {
        // Both record files exist beforehand, so an unwanted write would change their folder
        // state.
        flow::writeFile(flow::sheetPath("a"), flow::recordLines());
        flow::writeFile(flow::floppyPath(), flow::recordLines());
        AppFixture f;
        TForm1* w = f.form;
        const QStringList sheetsBefore = flow::folderState(programFolder() + "/date");
        const QStringList floppyBefore = flow::folderState(driveAFolder());
        flow::startRun(f, {"kiroku0", "tasu", "tasu3", "masu100"});
        // 83 ticks give the expected 1 minute 23 seconds on the stopped clock.
        for (int t = 0; t < 83; ++t)
            w->Timer1Timer();
        flow::solveRun(f);

        QCOMPARE(w->Timer1->interval(), 0);
        QCOMPARE(w->hunlabel1->text(), QStringLiteral("1分"));
        QCOMPARE(w->byoulabel1->text(), QStringLiteral("23秒"));
        QCOMPARE(w->hunlabel1->blinkRate(), 500);
        QCOMPARE(w->byoulabel1->blinkRate(), 500);
        QVERIFY(w->N2->isEnabled());
        // One good.wav per cell of the 100-cell grid shows that each answer was accepted once and
        // none rejected. End.mid plays once at completion.
        QCOMPARE(f.sounds.count("End.mid"), 1);
        QCOMPARE(f.sounds.count("good.wav"), 100);
        QVERIFY(!f.sounds.contains("bad.wav"));
        QVERIFY(w->Image1->isVisibleTo(w));
        for (int n = 1; n <= 100; ++n) {
            // The cells in rows 4 to 7 and columns 3 to 8, 4 times 6 = 24 of them, lie under
            // Image1 and are hidden. The other 76 stay visible, disabled and showing their
            // answers.
            const bool underPicture = grid::rowOf(n) >= 4 && grid::rowOf(n) <= 7 && grid::columnOf(n) >= 3
                                      && grid::columnOf(n) <= 8;
            QCOMPARE(w->E[n]->Visible(), !underPicture);
            QVERIFY(!w->E[n]->Enabled());
            QCOMPARE(w->E[n]->Text(), QString::number(runState(w).kotae[n]));
        }
        // The counters are zeroed while the labels keep 1 minute 23 seconds. With "kiroku0" the
        // time labels stay empty and neither folder changes.
        QCOMPARE(runState(w).keika, 0);
        QCOMPARE(runState(w).hun, 0);
        QCOMPARE(runState(w).byou, 0);
        QCOMPARE(timeLabels(w), (QStringList{"", "", "", "", "", ""}));
        QCOMPARE(flow::folderState(programFolder() + "/date"), sheetsBefore);
        QCOMPARE(flow::folderState(driveAFolder()), floppyBefore);
    }

    void completionOfASmallGridShowsThePicture()
    {
        AppFixture f;
        flow::startRun(f, {"kiroku0", "kake", "kake1", "masu25"});
        flow::solveRun(f);
        QVERIFY(f.form->Image1->isVisibleTo(f.form));
        QCOMPARE(f.sounds.count("End.mid"), 1);
        int shown = 0;
        for (int n = 1; n <= 100; ++n)
            shown += f.form->E[n]->Visible();
        // Cells past the 25 in use are not visible either, so counting all 100 gives 19: six of
        // the 25 open cells lie under the picture.
        QCOMPARE(shown, 25 - 6);
    }

    void bestTimeRule_data()
    {
        QTest::addColumn<QString>("storedBest");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<int>("best");
        QTest::addColumn<QString>("bestMinutes");
        QTest::addColumn<QString>("bestSeconds");
        QTest::addColumn<QString>("bestDate"); // "today" for today's date
        QTest::newRow("first run") << "◆◆" << 83 << 83 << "1分" << "23秒" << "today";
        QTest::newRow("date without time") << "◆2019年5月6日◆" << 83 << 83 << "1分" << "23秒" << "today";
        QTest::newRow("faster") << "◆2020年1月2日◆100" << 83 << 83 << "1分" << "23秒" << "today";
        QTest::newRow("slower") << "◆2020年1月2日◆50" << 83 << 50 << "0分" << "50秒" << "2020年1月2日";
        QTest::newRow("tie") << "◆2020年1月2日◆83" << 83 << 83 << "1分" << "23秒" << "2020年1月2日";
        QTest::newRow("leading zeros") << "◆2020年1月2日◆0083" << 90 << 83 << "1分" << "23秒" << "2020年1月2日";
        QTest::newRow("zero seconds") << "◆◆" << 0 << 0 << "0分" << "0秒" << "today";
        QTest::newRow("a best of 0 is none") << "◆2020年1月2日◆0" << 5000 << 5000 << "83分" << "20秒" << "today";
        QTest::newRow("an hour and more") << "◆◆" << 3725 << 3725 << "62分" << "5秒" << "today";
    }

    void bestTimeRule()
    {
        QFETCH(QString, storedBest);
        QFETCH(int, ticks);
        QFETCH(int, best);
        QFETCH(QString, bestMinutes);
        QFETCH(QString, bestSeconds);
        QFETCH(QString, bestDate);
        if (bestDate == "today")
            bestDate = today();
        const QList<QByteArray> stored =
            flow::recordLines({{0, flow::sjis("◆2018年1月1日◆999")}, {96, flow::sjis(storedBest)}});
        flow::writeFile(flow::sheetPath("a"), stored);
        AppFixture f;
        TForm1* w = f.form;
        flow::startRun(f, {"kiroku2", "tasu", "tasu1", "masu25"});
        for (int t = 0; t < ticks; ++t)
            w->Timer1Timer();
        flow::solveRun(f);

        QCOMPARE(runState(w).besttime, best);
        QCOMPARE(w->besthunlabel->text(), bestMinutes);
        QCOMPARE(w->bestbyoulabel->text(), bestSeconds);
        QCOMPARE(w->bestdatelabel->text(), bestDate);
        // The previous time on the screen stays the one read before the run.
        QCOMPARE(w->maehunlabel->text(), QStringLiteral("16分"));
        QCOMPARE(w->maedatelabel->text(), QStringLiteral("2018年1月1日"));
        QCOMPARE(runState(w).keika, 0);

        QList<QByteArray> expected = stored;
        expected[96] = flow::entry(bestDate, QString::number(best));
        expected[0] = flow::entry(today(), QString::number(ticks));
        QCOMPARE(flow::fileLines(flow::sheetPath("a")), expected);
        QVERIFY(flow::fileBytes(flow::sheetPath("a")).endsWith("\r\n"));
    }

    void recordLinesOfTheDrill_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("size");
        QTest::addColumn<int>("c");
        QTest::newRow("addition 1 at 25, floppy") << "kiroku1" << "tasu" << "tasu1" << "masu25" << 0;
        QTest::newRow("subtraction 1 at 100") << "kiroku2" << "hiku" << "hiku1" << "masu100" << 47;
        QTest::newRow("multiplication 3 at 25") << "kiroku2" << "kake" << "kake3" << "masu25" << 84;
        QTest::newRow("multiplication 4 at 100, floppy") << "kiroku1" << "kake" << "kake4" << "masu100" << 95;
    }

    void recordLinesOfTheDrill()
    {
        QFETCH(QString, mode);
        QFETCH(QString, operation);
        QFETCH(QString, type);
        QFETCH(QString, size);
        QFETCH(int, c);
        flow::writeFile(flow::sheetPath("a"), flow::recordLines());
        flow::writeFile(flow::floppyPath(), flow::recordLines());
        // The record folder of the other mode must stay as it was.
        const QString other = mode == "kiroku1" ? programFolder() + "/date" : driveAFolder();
        const QStringList otherBefore = flow::folderState(other);
        AppFixture f;
        flow::startRun(f, {mode.toLatin1(), operation.toLatin1(), type.toLatin1(), size.toLatin1()});
        for (int t = 0; t < 7; ++t)
            f.form->Timer1Timer();
        flow::solveRun(f);

        const QByteArray line = flow::entry(today(), "7");
        // The whole file is compared byte for byte: every line joined with CRLF, plus one more
        // CRLF at the end.
        QCOMPARE(flow::fileBytes(recordFile(mode)),
                 QByteArray(flow::recordLines({{c, line}, {96 + c, line}}).join("\r\n") + "\r\n"));
        QCOMPARE(flow::folderState(other), otherBefore);
    }

    void aFailedSaveKeepsTheFinishedScreen_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("blocked");  // what stops the save
        QTest::addColumn<QString>("message");  // %1: the path shown, the grade sheet's or "a:\\100dozi.txt"
        const QString cannotCreate = QStringLiteral("ファイル %1 を作成できません.");
        // "date file" puts a plain file where the date folder was, and "folder" puts a folder
        // where the record file was. "size limit" lowers the process's file-size limit to 1000
        // bytes just before the save.
        QTest::newRow("grade sheet replaced by a folder") << "kiroku2" << "folder" << cannotCreate;
        QTest::newRow("sheet folder replaced by a file") << "kiroku2" << "date file" << cannotCreate;
        QTest::newRow("floppy file replaced by a folder") << "kiroku1" << "folder" << cannotCreate;
        QTest::newRow("grade sheet past the file-size limit")
            << "kiroku2" << "size limit" << QStringLiteral("ストリームへの書き込みに失敗しました.");
    }

    void aFailedSaveKeepsTheFinishedScreen()
    {
        QFETCH(QString, mode);
        QFETCH(QString, blocked);
        QFETCH(QString, message);
        if (message.contains("%1"))
            message = message.arg(mode == "kiroku1" ? QStringLiteral("a:\\100dozi.txt") : flow::sheetPath("a"));
        // The single old line lets the size-limit row check that the file keeps its old contents.
        const QList<QByteArray> oldLines = flow::recordLines({{0, flow::entry("2020/01/02", "5")}});
        flow::writeFile(recordFile(mode), oldLines);
        AppFixture f;
        TForm1* w = f.form;
        flow::startRun(f, {mode.toLatin1(), "tasu", "tasu1", "masu25"});

        // Start has loaded the file; now its place is taken, or the process
        // may write no file as long as a record file (a program started under
        // "ulimit -f"), which would end it unless it ignores SIGXFSZ.
        const QString dateFolder = programFolder() + "/date";
        rlimit savedLimit{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &savedLimit), 0);
        // The scope guard restores the limit even when a check returns early. The explicit
        // setrlimit after solveRun restores it before any check reads or writes files.
        const auto restoreLimit = qScopeGuard([&] { setrlimit(RLIMIT_FSIZE, &savedLimit); });
        if (blocked == "date file") {
            QVERIFY(QDir().rename(dateFolder, dateFolder + ".away"));
            flow::writeFile(dateFolder, {"keep"});
        } else if (blocked == "folder") {
            QVERIFY(QFile::remove(recordFile(mode)));
            QVERIFY(QDir().mkdir(recordFile(mode)));
        }
        // Only compared in the "date file" row, where it holds the "keep" text written above.
        const QByteArray dateFileBefore = flow::fileBytes(dateFolder);
        const QStringList sheetsBefore = flow::folderState(dateFolder);

        for (int t = 0; t < 9; ++t)
            w->Timer1Timer();
        QString error;
        flow::StrayWindows strays;
        // The script is armed before solveRun, so the error box opened during completion is
        // answered and its text kept.
        modalScript({script::box(&error)});
        if (blocked == "size limit") {
            rlimit small = savedLimit;
            // Only the soft limit is lowered, and only after the start and before the ticks, so
            // loading the file runs without it.
            small.rlim_cur = 1000;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        flow::solveRun(f);
        setrlimit(RLIMIT_FSIZE, &savedLimit);
        QVERIFY(modalScriptDone());
        QCOMPARE(strays.names, QStringList());

        QCOMPARE(error.section(u'|', 1), message);
        QVERIFY(w->Image1->isVisibleTo(w));
        QCOMPARE(w->hunlabel1->blinkRate(), 500);
        QCOMPARE(w->Timer1->interval(), 0);
        QVERIFY(w->N2->isEnabled());
        QCOMPARE(f.sounds.count("End.mid"), 1);
        // Unlike a successful completion, keika keeps 9. besttime and the first line of memo1
        // already hold the new run, although the file was not written.
        QCOMPARE(runState(w).keika, 9);
        QCOMPARE(runState(w).besttime, 9);
        QCOMPARE(runState(w).memo1.lines().value(0), flow::entry(today(), "9"));
        if (blocked == "date file") {
            QCOMPARE(flow::fileBytes(dateFolder), dateFileBefore);
            // The swap is undone so the real date folder is back for the next row.
            QVERIFY(QFile::remove(dateFolder));
            QVERIFY(QDir().rename(dateFolder + ".away", dateFolder));
        } else if (blocked == "folder") {
            QVERIFY(QFileInfo(recordFile(mode)).isDir());
        } else {
            // The record file keeps its old line, and the sheet folder is unchanged.
            QCOMPARE(flow::fileLines(recordFile(mode)), oldLines);
            QCOMPARE(flow::folderState(dateFolder), sheetsBefore);
        }
    }
};

HM_TEST_MAIN(TestRun)
#include "test_run.moc"
