// The program's start, its main window and its menu.

#include "appfixture.h"
#include "main/aboutbox.h"
#include "main/createdlg.h"
#include "main/frandom.h"
#include "main/helpdlg.h"
#include "platform/blinklabel.h"
#include "platform/exceptions.h"
#include "platform/lightlabel.h"
#include "platform/look.h"
#include "testmain.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

using testsupport::programFolder;
using testsupport::workFolder;

namespace {

// A start that is expected to stop at the application error box: the box's
// title and text, the windows shown while it was up, and the exit code.
struct StoppedStart {
    // The exit code returned by runProgram; the rows using this expect 1.
    int result = 0;
    QString title, text;
    // Object names of the top-level widgets other than the box that were visible while the box was
    // up.
    QStringList windowsShown;
};

StoppedStart startStoppedByABox()
{
    StoppedStart start;
    // The script is registered before runProgram because runProgram does not return while the box
    // is open. The script records what it needs while the box is still up and then presses OK so
    // the program can end.
    testsupport::whenModal([&](QWidget* box) {
        start.title = box->windowTitle();
        start.text = testsupport::modalText(box);
        // The windows are collected inside the script, before OK is clicked, because once the box
        // closes the program exits and the moment is lost.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != box && w->isVisible())
                start.windowsShown << w->objectName();
        testsupport::clickButton(box, "OK");
    });
    start.result = runProgram();
    return start;
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test. It removes "date" beside the program both as a folder and as a file,
    // so each start begins without it. aFileNamedDateIsLeftAlone recreates the file after this
    // step.
    void init()
    {
        QDir(programFolder() + "/date").removeRecursively();
        QFile::remove(programFolder() + "/date");
    }

    void startsIdleWithTheSheetFolderBesideTheProgram()
    {
        AppFixture f;
        QVERIFY(QFileInfo(programFolder() + "/date").isDir());
        // The sheet folder is made beside the program and not in the working folder, unless the
        // two are the same folder.
        QVERIFY(!QFileInfo(workFolder() + "/date").exists() || workFolder() == programFolder());
        // Cells are numbered from 1 to 100. The edge labels lue and lyoko are indexed from 1 to
        // 10.
        for (int n = 1; n <= 100; ++n) {
            QVERIFY(!f.cell(n)->Visible());
            QVERIFY(!f.cell(n)->Enabled());
        }
        for (int k = 1; k <= 10; ++k) {
            // isVisibleTo(form) asks whether the label would show together with the form,
            // independent of whether the form itself is on screen.
            QVERIFY(!f.form->lue[k]->isVisibleTo(f.form));
            QVERIFY(!f.form->lyoko[k]->isVisibleTo(f.form));
        }
        for (QLabel* l : {f.form->kigoulabel, f.form->uelabel, f.form->yokolabel, f.form->Image1})
            QVERIFY(!l->isVisibleTo(f.form));
        QCOMPARE(f.form->hunlabel1->text(), QStringLiteral("0分"));
        QCOMPARE(f.form->byoulabel1->text(), QStringLiteral("0秒"));
        QCOMPARE(f.form->windowTitle(), QStringLiteral("１００マス計算≪Ver　1.00≫"));
        // The client area is fixed at 992×654. With the minimize and maximize buttons gone and the
        // minimum size equal to the maximum size, the window cannot be resized.
        QCOMPARE(f.form->centralWidget()->size(), QSize(992, 654));
        QVERIFY(!(f.form->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(f.form->windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(f.form->minimumSize(), f.form->maximumSize());
    }

    void dialogsGetTheirNativeWindowsWhenFirstShown()
    {
        AppFixture f;
        const Dialogs& d = f.d();
        const QList<QWidget*> dialogs{d.kirokudlg, d.createdlg, d.kigoudlg, d.tasuDlg, d.hikudlg, d.kakedlg,
                                      d.masudlg,   d.jyunbiDlg, f.startUpFrandom, d.AboutBox, d.helpDlg};
        // A dialog counts as not yet shown while WA_WState_Created is unset, because that
        // attribute is set once its native window exists. The dialog's object name goes into any
        // failure message.
        for (QWidget* dialog : dialogs)
            QVERIFY2(!dialog->testAttribute(Qt::WA_WState_Created), qPrintable(dialog->objectName()));
    }

    void aFileNamedDateIsLeftAlone()
    {
        // A plain file named "date" is made before the start. The test then checks that the start
        // neither removes it nor turns it into a folder.
        QFile file(programFolder() + "/date");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        AppFixture f;
        QVERIFY(QFileInfo(programFolder() + "/date").isFile());
    }

    void aSoundFileThatCannotBeOpenedStopsTheStart_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        // Three files times four kinds give twelve rows, and the three MIDI rows below make
        // fifteen.
        for (const char* file : {"bad.wav", "good.wav", "End.mid"})
            for (const char* kind : {"missing", "empty", "corrupt", "folder"})
                QTest::addRow("%s %s", file, kind) << file << kind;
        // MIDI files the synthesizer cannot play.
        QTest::newRow("End.mid format 2") << "End.mid" << "MThd format 2";
        QTest::newRow("End.mid SMPTE time") << "End.mid" << "MThd SMPTE";
        QTest::newRow("End.mid header alone") << "End.mid" << "MThd alone";
    }

    void aSoundFileThatCannotBeOpenedStopsTheStart()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        const QString away = file + ".away";
        // The real sound file is moved aside under a ".away" name so that each kind of broken file
        // can take its name. It is renamed back after the start.
        QVERIFY(QFile::rename(file, away));
        // The header is a 14-byte standard MIDI MThd chunk: length 6, a format byte, one track,
        // and a division whose high byte is given and whose low byte is 0x60. A high byte of 0
        // gives 96 ticks per quarter note. A high byte of 0xe7 sets the top bit, which selects
        // SMPTE timing.
        const auto header = [](char format, char divisionHigh) {
            return QByteArray("MThd\0\0\0\x06\0", 9) + format + QByteArray("\0\x01", 2) + divisionHigh + '\x60';
        };
        // A minimal MTrk chunk of length 4 that holds only the end-of-track meta event at delta
        // time 0. "MThd alone" omits it, although its header declares one track.
        const QByteArray track("MTrk\0\0\0\x04\0\xff\x2f\0", 12);
        const QMap<QString, QByteArray> contents{{"empty", {}},
                                                 {"corrupt", "not a sound at all, just some text\n"},
                                                 {"MThd format 2", header(2, 0) + track},
                                                 {"MThd SMPTE", header(1, char(0xe7)) + track},
                                                 {"MThd alone", header(1, 0)}};
        // "folder" puts a directory under the file's name, and "missing" creates nothing at all.
        // For "empty", value() returns an empty array, so a zero-length file is written.
        if (kind == "folder") {
            QVERIFY(QDir().mkdir(file));
        } else if (kind != "missing") {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contents.value(kind));
        }

        const StoppedStart start = startStoppedByABox();

        // The broken file is cleared and the real one restored before any comparison, so a failing
        // check still leaves the real file in place.
        if (kind == "folder")
            QVERIFY(QDir().rmdir(file));
        else
            QFile::remove(file);
        QVERIFY(QFile::rename(away, file));
        QCOMPARE(start.result, 1);
        QCOMPARE(start.title, QStringLiteral("アプリケーション エラー"));
        // The box text begins with the file name followed by the fixed words and a newline.
        QVERIFY2(start.text.startsWith(file + QStringLiteral(" を開けません\n")), qPrintable(start.text));
        QVERIFY2(start.text.size() > file.size() + 7, qPrintable(start.text)); // the reason follows
        // The box appears before any window is shown and before the "date" folder is made.
        QCOMPARE(start.windowsShown, QStringList());
        QVERIFY(!QFileInfo(programFolder() + "/date").exists());
    }

    // This test runs only when the environment variable is set and otherwise skips. It expects the
    // box text to name libSDL2_mixer.
    void aSoundLibraryThatCannotBeLoadedStopsTheStart()
    {
        // Run by a CTest entry of its own, whose loader search path finds a
        // file that is not a library under the sound library's name first.
        if (qEnvironmentVariableIsEmpty("HM_TEST_BROKEN_SOUND_LIBRARY"))
            QSKIP("needs the broken sound library first in LD_LIBRARY_PATH");
        const StoppedStart start = startStoppedByABox();
        QCOMPARE(start.result, 1);
        QCOMPARE(start.title, QStringLiteral("アプリケーション エラー"));
        QVERIFY2(start.text.contains(QStringLiteral("libSDL2_mixer")), qPrintable(start.text));
        QCOMPARE(start.windowsShown, QStringList());
        QVERIFY(!QFileInfo(programFolder() + "/date").exists());
    }

    void controlsStandWhereTheLayoutPutsThem_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        // Cells are 49×49 on a 56-pixel pitch. E001 sits at x 104, and E010 at 104 + 9×56 = 608.
        // Rows run from y 96 down to 96 + 9×56 = 600. The lue row is one step above the cells at y
        // 40, and the lyoko column is one step to the left at x 48.
        QTest::newRow("E001") << "E001" << QRect(104, 96, 49, 49);
        QTest::newRow("E010") << "E010" << QRect(608, 96, 49, 49);
        QTest::newRow("E091") << "E091" << QRect(104, 600, 49, 49);
        QTest::newRow("E100") << "E100" << QRect(608, 600, 49, 49);
        QTest::newRow("lue1") << "lue1" << QRect(104, 40, 49, 49);
        QTest::newRow("lyoko10") << "lyoko10" << QRect(48, 600, 49, 49);
        QTest::newRow("kigoulabel") << "kigoulabel" << QRect(48, 40, 49, 49);
        QTest::newRow("uelabel") << "uelabel" << QRect(192, 8, 329, 25);
        QTest::newRow("yokolabel") << "yokolabel" << QRect(16, 176, 25, 329);
        QTest::newRow("Image1") << "Image1" << QRect(216, 264, 329, 217);
        QTest::newRow("Panel1") << "Panel1" << QRect(680, 8, 305, 641);
        QTest::newRow("hunlabel1") << "hunlabel1" << QRect(8, 32, 153, 81);
        QTest::newRow("Panel2") << "Panel2" << QRect(8, 120, 289, 241);
        QTest::newRow("bestbyoulabel") << "bestbyoulabel" << QRect(168, 184, 113, 49);
        QTest::newRow("btn7") << "btn7" << QRect(16, 376, 57, 57);
        QTest::newRow("btn3") << "btn3" << QRect(144, 504, 57, 57);
        QTest::newRow("btn0") << "btn0" << QRect(16, 568, 57, 57);
        QTest::newRow("btnkesu") << "btnkesu" << QRect(80, 568, 121, 57);
        QTest::newRow("btnOK") << "btnOK" << QRect(208, 376, 81, 249);
    }

    void controlsStandWhereTheLayoutPutsThem()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        AppFixture f;
        // The control is looked up by object name anywhere below the form. Its geometry is
        // relative to its own parent widget.
        auto* w = f.form->findChild<QWidget*>(name);
        QVERIFY2(w, qPrintable(name));
        QCOMPARE(w->geometry(), geometry);
    }

    void menuCaptionsAndShortcuts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QKeySequence>("shortcut");
        // The & marks the menu mnemonic letter. Each action must also be enabled at start.
        QTest::newRow("N2") << "N2" << "はじめる(&S)" << QKeySequence(Qt::Key_F5);
        QTest::newRow("N7") << "N7" << "リセット(&R)" << QKeySequence(Qt::Key_F7);
        QTest::newRow("N4") << "N4" << "おわる(&C)" << QKeySequence(Qt::Key_F10);
        QTest::newRow("Tutorial1") << "Tutorial1" << "使い方(&H)" << QKeySequence(Qt::Key_F1);
        QTest::newRow("About1") << "About1" << "バージョン情報(&A)" << QKeySequence(Qt::CTRL | Qt::Key_A);
        QTest::newRow("Mirovan1") << "Mirovan1" << "MirovanのHPへ(&B)" << QKeySequence(Qt::CTRL | Qt::Key_B);
    }

    void menuCaptionsAndShortcuts()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QKeySequence, shortcut);
        AppFixture f;
        auto* action = f.form->findChild<QAction*>(name);
        QVERIFY(action);
        QCOMPARE(action->text(), caption);
        QCOMPARE(action->shortcut(), shortcut);
        QVERIFY(action->isEnabled());
    }

    // Ctrl+A in a cell holding "12" must open the About box rather than select the text. The cell
    // keeps "12" and is not all selected afterwards. QTRY_VERIFY waits until the modal script has
    // accepted the box.
    void ctrlAInACellOpensTheAboutBox()
    {
        AppFixture f;
        TSaNumEdit* cell = f.cell(1);
        cell->SetVisible(true);
        cell->SetEnabled(true);
        cell->SetFocus();
        QTest::keyClicks(cell, "12");
        QString opened;
        testsupport::whenModal([&](QWidget* w) {
            opened = w->objectName();
            QMetaObject::invokeMethod(w, "accept");
        });
        QTest::keyClick(cell, Qt::Key_A, Qt::ControlModifier);
        QTRY_VERIFY(testsupport::modalScriptDone());
        QCOMPARE(opened, QStringLiteral("AboutBox"));
        QCOMPARE(cell->Text(), QStringLiteral("12"));
        QVERIFY(!cell->AllSelected());
    }

    void f1OpensTheUsageTextAndEnterClosesIt()
    {
        AppFixture f;
        QString opened;
        testsupport::whenModal([&](QWidget* w) {
            opened = w->objectName();
            // Return goes to the dialog's focus widget if it has one, else to the dialog itself.
            QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Return);
        });
        QTest::keyClick(f.form, Qt::Key_F1);
        QTRY_VERIFY(testsupport::modalScriptDone());
        QCOMPARE(opened, QStringLiteral("helpDlg"));
        QTRY_VERIFY(!f.d().helpDlg->isVisible());
    }

    void aMainWindowBuiltAloneOpensItsDialogs_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("F5") << QKeySequence(Qt::Key_F5) << "kirokudlg";
        QTest::newRow("F1") << QKeySequence(Qt::Key_F1) << "helpDlg";
        QTest::newRow("Ctrl+A") << QKeySequence(Qt::CTRL | Qt::Key_A) << "AboutBox";
    }

    // The form here is built directly, without AppFixture, to show that its shortcuts open their
    // dialogs on their own. F5 opens kirokudlg. Each dialog is rejected to close it.
    void aMainWindowBuiltAloneOpensItsDialogs()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, dialog);
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QString opened;
        testsupport::whenModal([&](QWidget* w) {
            opened = w->objectName();
            QMetaObject::invokeMethod(w, "reject");
        });
        QTest::keySequence(&form, keys);
        QTRY_VERIFY(testsupport::modalScriptDone());
        QCOMPARE(opened, dialog);
    }

    // With N2 disabled, F5 must open nothing. The 50 ms wait gives a dialog time to appear before
    // the check.
    void f5DoesNothingWhileStartIsDisabled()
    {
        AppFixture f;
        f.form->N2->setEnabled(false);
        QTest::keyClick(f.form, Qt::Key_F5);
        QTest::qWait(50);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void activationWithNoFocusedControlFocusesTheFirstOpenCell()
    {
        AppFixture f;
        for (int n : {1, 2}) {
            f.cell(n)->SetVisible(true);
            f.cell(n)->SetEnabled(true);
        }
        // Solving the focused cell leaves the focus on the window itself.
        runState(f.form).kotae[1] = 5;
        f.cell(1)->SetFocus();
        f.cell(1)->SetText(QStringLiteral("5"));
        f.cell(1)->SetEnabled(false);
        QCOMPARE(f.form->focusWidget(), f.form);
        // The recorded sounds are cleared so that the second half can show that coming back plays
        // none.
        f.sounds.clear();
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == &other; }));
        f.form->activateWindow();
        QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == f.form; }));
        // On activation with the form itself focused, the focus moves to cell 2, the first cell
        // still visible and enabled. Cell 2 is then painted with platform::bgr(0x4080FF).
        QTRY_VERIFY(f.cell(2)->Focused());
        QCOMPARE(f.cell(2)->color(), platform::bgr(0x4080FF));

        // Coming back to a window whose cell held the focus runs nothing.
        f.cell(2)->SetText(QStringLiteral("7"));
        other.activateWindow();
        QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == &other; }));
        f.form->activateWindow();
        QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == f.form; }));
        QTRY_VERIFY(f.cell(2)->Focused());
        // A cell that already held the focus keeps its typed "7" when the window is activated
        // again, and no sound is played.
        QCOMPARE(f.cell(2)->Text(), QStringLiteral("7"));
        QVERIFY(f.sounds.isEmpty());
    }

    void f10EndsTheProgram()
    {
        AppFixture f;
        QTest::keyClick(f.form, Qt::Key_F10);
        // F10 ends the program, which shows here as the form no longer being visible.
        QTRY_VERIFY(!f.form->isVisible());
    }
};

HM_TEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
