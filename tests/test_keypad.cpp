// The on-screen keypad on the real main window: the digit keys, the delete
// key and the OK key clicked with the mouse during a run laid out by the
// real setup chain.

#include "appfixture.h"
#include "grid/cellrules.h"
#include "main/createdlg.h"
#include "main/records.h"
#include "platform/blinklabel.h"
#include "platform/lightlabel.h"
#include "platform/look.h"
#include "platform/rtl.h"
#include "testmain.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

using namespace platform;

namespace {

const QColor activeOrange = bgr(0x4080FF);
const QColor crossYellow = bgr(0x9BFFFF);

void click(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton);
}

// A quick double click as Qt hands it to a widget: press and release, then
// the second press as a double click, and its release.
void doubleClick(QWidget* w)
{
    QTest::mousePress(w, Qt::LeftButton);
    QTest::mouseRelease(w, Qt::LeftButton);
    QTest::mouseDClick(w, Qt::LeftButton);
    QTest::mouseRelease(w, Qt::LeftButton);
}

// Closes every modal window that comes up while it lives and keeps its text,
// so that an unexpected box shows up as a failure and not as a hang.
class BoxWatch {
public:
    BoxWatch()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                texts << testsupport::modalText(modal);
                QMetaObject::invokeMethod(modal, "reject");
            }
        });
        m_timer.start();
    }
    QStringList texts;

private:
    QTimer m_timer;
};

// A modal-script action that clicks the named controls of the window with
// the mouse, one after the other.
testsupport::ModalAction clickOn(QStringList names)
{
    return [names](QWidget* w) {
        for (const QString& name : names) {
            auto* control = w->findChild<QWidget*>(name);
            if (!control) {
                qWarning("no control %s in %s", qPrintable(name), qPrintable(w->objectName()));
                return;
            }
            click(control);
        }
    };
}

struct Keypad : AppFixture {
    // The key of a character: a digit, 'k' the delete key, 'o' the OK key.
    TLightLabel* key(QChar c) const
    {
        if (c == u'k')
            return form->btnkesu;
        if (c == u'o')
            return form->btnOK;
        return form->btn[c.digitValue()];
    }
    void press(const QString& keys) const
    {
        for (QChar c : keys)
            click(key(c));
    }

    // Lays out a run without recording (addition, type 1) of the given
    // size through the setup dialogs; cell n then expects the answer n.
    // Cell 1 holds the focus.
    // A run of addition type 1 whose expected answers are the cell numbers.
    void startOn(const char* size)
    {
        QVERIFY(startRun(size));
        for (int n = 1; n <= TForm1::cellCount; ++n)
            runState(form).kotae[n] = n;
        sounds.clear();
    }

    QList<int> openCells() const
    {
        QList<int> open;
        for (int n = 1; n <= TForm1::cellCount; ++n)
            if (cell(n)->Enabled())
                open << n;
        return open;
    }

    // Answers every open cell but the last with the digit keys and the OK
    // key, each from the cell the focus moved to; the last gets its
    // answer written, not confirmed.
    void answerAllButConfirmingTheLast()
    {
        const QList<int> open = openCells();
        for (int n : open) {
            QCOMPARE(form->activeCell(), n);
            press(QString::number(runState(form).kotae[n]));
            if (n != open.last())
                click(form->btnOK);
        }
    }

    // The cross highlight of cell n is painted.
    bool crossOn(int n) const
    {
        return cell(n)->color() == activeOrange
               && form->lue[grid::columnOf(n)]->palette().color(QPalette::Window) == clNavy
               && form->lyoko[grid::rowOf(n)]->palette().color(QPalette::Window) == clNavy;
    }

    // Everything a key could change on the grid, as text.
    QString grid() const
    {
        QStringList cells;
        for (int n = 1; n <= TForm1::cellCount; ++n)
            cells << QStringLiteral("%1:%2%3%4%5")
                         .arg(n)
                         .arg(cell(n)->Visible() ? 'v' : '-')
                         .arg(cell(n)->Enabled() ? 'e' : '-')
                         .arg(cell(n)->Focused() ? 'f' : '-')
                         .arg(cell(n)->Text());
        return cells.join(u' ');
    }
};

} // namespace

class TestKeypad : public QObject {
    Q_OBJECT

private slots:
    void keysEditTheFocusedCell_data();
    void keysEditTheFocusedCell();
    void withoutAFocusedCellNothingHappens_data();
    void withoutAFocusedCellNothingHappens();
    void keysKeepTheSelection_data();
    void keysKeepTheSelection();
    void doubleClickOnAKeyActsOnce_data();
    void doubleClickOnAKeyActsOnce();
    void textWithAPointShowsTheErrorBox_data();
    void textWithAPointShowsTheErrorBox();
    void okKeyJudgesTheFocusedCell_data();
    void okKeyJudgesTheFocusedCell();
    void okOnTheLastOpenCellCompletesTheRunOnce_data();
    void okOnTheLastOpenCellCompletesTheRunOnce();
    void wholeRunWithTheMouseIsRecordedInAGradeSheet();
};

void TestKeypad::keysEditTheFocusedCell_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("typed");  // from the keyboard first
    QTest::addColumn<QString>("keys");   // then the keypad: digits, k delete
    QTest::addColumn<QString>("after");

    QTest::newRow("cell 1 takes three digits") << "masu25" << 1 << "" << "99999" << "999";
    QTest::newRow("two separate clicks") << "masu25" << 13 << "" << "11" << "11";
    QTest::newRow("a typed 0 gives way") << "masu25" << 45 << "0" << "7" << "7";
    QTest::newRow("0 on 0") << "masu25" << 2 << "0" << "0" << "0";
    QTest::newRow("typed 4 digits stay") << "masu25" << 2 << "1234" << "5" << "1234";
    QTest::newRow("typed 9 digits lose the last") << "masu25" << 3 << "123456789" << "k" << "12345678";
    QTest::newRow("delete to empty and beyond") << "masu25" << 5 << "" << "123kkkk" << "";
    QTest::newRow("delete then a digit") << "masu25" << 21 << "57" << "k8" << "58";
    QTest::newRow("cell 100 of the full grid") << "masu100" << 100 << "" << "42k3" << "43";
}

void TestKeypad::keysEditTheFocusedCell()
{
    QFETCH(QString, size);
    QFETCH(int, n);
    QFETCH(QString, typed);
    QFETCH(QString, keys);
    QFETCH(QString, after);

    Keypad f;
    f.startOn(qPrintable(size));
    if (QTest::currentTestFailed())
        return;
    BoxWatch boxes;
    click(f.cell(n));
    QTest::keyClicks(f.cell(n), typed);
    f.press(keys);

    QCOMPARE(f.cell(n)->Text(), after);
    QVERIFY(f.cell(n)->Focused());
    QCOMPARE(f.form->activeCell(), n);
    QVERIFY(f.crossOn(n));
    QCOMPARE(f.sounds, QStringList());
    QCOMPARE(boxes.texts, QStringList());
    for (int m = 1; m <= TForm1::cellCount; ++m)
        if (m != n)
            QCOMPARE(f.cell(m)->Text(), QString());
}

void TestKeypad::withoutAFocusedCellNothingHappens_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("before Start") << "idle";
    QTest::newRow("after Reset") << "reset";
    QTest::newRow("after the ready dialog's Cancel") << "cancelled";
    QTest::newRow("after completion") << "complete";
}

void TestKeypad::withoutAFocusedCellNothingHappens()
{
    QFETCH(QString, state);

    Keypad f;
    if (state == "reset" || state == "complete") {
        f.startOn("masu25");
        if (QTest::currentTestFailed())
            return;
        if (state == "reset") {
            f.press("12");
            f.form->N7Click();
        } else {
            f.answerAllButConfirmingTheLast();
            click(f.form->btnOK);
            QVERIFY(f.form->Image1->isVisible());
        }
    } else if (state == "cancelled") {
        testsupport::modalScript({script::ok(), script::choose("kake"), script::choose("kake2"),
                                  script::choose("masu36"), script::cancel()});
        f.form->N2Click();
        QVERIFY(testsupport::modalScriptDone());
        QVERIFY(f.activate());
    }
    QCOMPARE(f.form->activeCell(), 0);
    const QString before = f.grid();
    const QStringList sounds = f.sounds;

    BoxWatch boxes;
    f.press("0123456789ko");
    doubleClick(f.form->btnOK);

    QCOMPARE(f.grid(), before);
    QCOMPARE(f.sounds, sounds);
    QCOMPARE(boxes.texts, QStringList());
}

void TestKeypad::keysKeepTheSelection_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QChar>("key");
    QTest::addColumn<QString>("after");

    QTest::newRow("selected 5, key 7") << "5" << QChar('7') << "57";
    QTest::newRow("selected 123, delete") << "123" << QChar('k') << "12";
    QTest::newRow("selected 100, key 3") << "100" << QChar('3') << "100";
}

void TestKeypad::keysKeepTheSelection()
{
    QFETCH(QString, typed);
    QFETCH(QChar, key);
    QFETCH(QString, after);

    Keypad f;
    f.startOn("masu25");
    if (QTest::currentTestFailed())
        return;
    TSaNumEdit* cell = f.cell(2);
    click(cell);
    QTest::keyClicks(cell, typed);
    QVERIFY(!cell->AllSelected());
    doubleClick(cell);
    QVERIFY(cell->AllSelected());

    f.press(key);
    QCOMPARE(cell->Text(), after);
    QVERIFY(cell->AllSelected());
    QCOMPARE(cell->selectedText(), after);

    // A digit typed next replaces the selected text.
    QTest::keyClick(cell, Qt::Key_3);
    QCOMPARE(cell->Text(), QStringLiteral("3"));
    QVERIFY(cell->Focused());
}

void TestKeypad::doubleClickOnAKeyActsOnce_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QChar>("key");
    QTest::addColumn<QString>("afterDouble");
    QTest::addColumn<QString>("afterThird");

    QTest::newRow("key 1 on an empty cell") << "" << QChar('1') << "1" << "11";
    QTest::newRow("key 0 on 5") << "5" << QChar('0') << "50" << "500";
    QTest::newRow("delete on 123") << "123" << QChar('k') << "12" << "1";
}

void TestKeypad::doubleClickOnAKeyActsOnce()
{
    QFETCH(QString, typed);
    QFETCH(QChar, key);
    QFETCH(QString, afterDouble);
    QFETCH(QString, afterThird);

    Keypad f;
    f.startOn("masu25");
    if (QTest::currentTestFailed())
        return;
    TSaNumEdit* cell = f.cell(14);
    click(cell);
    QTest::keyClicks(cell, typed);

    doubleClick(f.key(key));
    QCOMPARE(cell->Text(), afterDouble);
    f.press(key);
    QCOMPARE(cell->Text(), afterThird);
    QVERIFY(cell->Focused());
}

void TestKeypad::textWithAPointShowsTheErrorBox_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QChar>("key");
    QTest::addColumn<QString>("text"); // the cell's text, as the box names it

    QTest::newRow("1. and a digit") << "1." << false << QChar('5') << "1.";
    QTest::newRow("12.5 and a digit") << "12.5" << false << QChar('3') << "12.5";
    QTest::newRow("12.5 and delete") << "12.5" << false << QChar('k') << "12.5";
    QTest::newRow("a lone point and delete") << "." << false << QChar('k') << "0.";
    QTest::newRow("selected 12.5 and a digit") << "12.5" << true << QChar('0') << "12.5";
    QTest::newRow("selected 1. and delete") << "1." << true << QChar('k') << "1.";
}

void TestKeypad::textWithAPointShowsTheErrorBox()
{
    QFETCH(QString, typed);
    QFETCH(bool, selected);
    QFETCH(QChar, key);
    QFETCH(QString, text);

    Keypad f;
    f.startOn("masu25");
    if (QTest::currentTestFailed())
        return;
    TSaNumEdit* cell = f.cell(12);
    click(cell);
    QTest::keyClicks(cell, typed);
    if (selected)
        doubleClick(cell);
    QCOMPARE(cell->Text(), text);
    QCOMPARE(cell->AllSelected(), selected);

    // Every click shows the box again.
    for (int round = 1; round <= 2; ++round) {
        QString title, message, buttons;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        testsupport::whenModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            title = box->windowTitle();
            message = box->text();
            icon = box->icon();
            for (QAbstractButton* b : box->buttons())
                buttons += b->text();
            testsupport::clickButton(box, "OK");
        });
        f.press(key);
        QVERIFY(testsupport::modalScriptDone());
        QCOMPARE(message, QStringLiteral("'%1' は整数ではありません.").arg(text));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, QStringLiteral("OK"));
        QCOMPARE(title, QApplication::applicationName());

        // The main window takes the activation back: the cell has the
        // focus again, with its text, selection and cross, and no leave
        // check has run.
        QVERIFY(f.activate());
        QTRY_VERIFY(cell->Focused());
        QTest::qWait(20);
        QCOMPARE(cell->Text(), text);
        QCOMPARE(cell->AllSelected(), selected);
        QVERIFY(f.crossOn(12));
        QCOMPARE(f.sounds, QStringList());
        QCOMPARE(f.form->Timer1->interval(), 1000);
    }
}

void TestKeypad::okKeyJudgesTheFocusedCell_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("keys");   // keypad digits
    QTest::addColumn<QString>("typed");  // or a text from the keyboard
    QTest::addColumn<bool>("right");
    QTest::addColumn<int>("next");       // the cell that has the focus after

    QTest::newRow("empty") << 1 << "" << "" << false << 1;
    QTest::newRow("wrong") << 14 << "71" << "" << false << 14;
    QTest::newRow("right value with a point") << 12 << "" << "12." << false << 12;
    QTest::newRow("right, on to the next cell") << 1 << "1" << "" << true << 2;
    QTest::newRow("right, hidden cells skipped") << 5 << "5" << "" << true << 11;
    QTest::newRow("right, typed") << 23 << "" << "23" << true << 24;
    QTest::newRow("right on the last cell, back to cell 1") << 45 << "45" << "" << true << 1;
}

void TestKeypad::okKeyJudgesTheFocusedCell()
{
    QFETCH(int, n);
    QFETCH(QString, keys);
    QFETCH(QString, typed);
    QFETCH(bool, right);
    QFETCH(int, next);

    Keypad f;
    f.startOn("masu25");
    if (QTest::currentTestFailed())
        return;
    TSaNumEdit* cell = f.cell(n);
    click(cell);
    QTest::keyClicks(cell, typed);
    f.press(keys);
    BoxWatch boxes;

    click(f.form->btnOK);

    QCOMPARE(boxes.texts, QStringList());
    QCOMPARE(f.sounds, QStringList(right ? "good.wav" : "bad.wav"));
    QVERIFY(f.cell(next)->Focused());
    QCOMPARE(f.form->activeCell(), next);
    QVERIFY(f.crossOn(next));
    if (right) {
        QVERIFY(!cell->Enabled());
        QVERIFY(cell->Visible());
        QCOMPARE(cell->Text(), QString::number(n));
        // Its own cross is gone; it may lie on the next cell's.
        const bool onNextCross = std::ranges::count(grid::crossCells(next), n) > 0;
        QCOMPARE(cell->color(), onNextCross ? crossYellow : clWindow());
        QCOMPARE(f.openCells().size(), 24);
    } else {
        QVERIFY(cell->Enabled());
        QCOMPARE(cell->Text(), QString());
        QCOMPARE(f.openCells().size(), 25);
    }
    QCOMPARE(f.form->Image1->isVisible(), false);
}

void TestKeypad::okOnTheLastOpenCellCompletesTheRunOnce_data()
{
    QTest::addColumn<bool>("doubled");
    QTest::newRow("click") << false;
    QTest::newRow("double click") << true;
}

void TestKeypad::okOnTheLastOpenCellCompletesTheRunOnce()
{
    QFETCH(bool, doubled);

    Keypad f;
    f.startOn("masu25");
    if (QTest::currentTestFailed())
        return;
    f.answerAllButConfirmingTheLast();
    QCOMPARE(f.openCells(), QList<int>{45});
    f.sounds.clear();

    BoxWatch boxes;
    if (doubled)
        doubleClick(f.form->btnOK);
    else
        click(f.form->btnOK);

    QCOMPARE(f.sounds, QStringList({"good.wav", "End.mid"}));
    QVERIFY(f.form->Image1->isVisible());
    QVERIFY(f.form->N2->isEnabled());
    QCOMPARE(f.form->Timer1->interval(), 0);
    QCOMPARE(f.form->hunlabel1->blinkRate(), 500);
    QCOMPARE(f.form->activeCell(), 0);
    QCOMPARE(f.openCells(), QList<int>());
    QCOMPARE(f.cell(45)->Text(), QStringLiteral("45"));

    // Nothing is left to judge.
    click(f.form->btnOK);
    QCOMPARE(f.sounds, QStringList({"good.wav", "End.mid"}));
    QCOMPARE(boxes.texts, QStringList());
}

void TestKeypad::wholeRunWithTheMouseIsRecordedInAGradeSheet()
{
    Keypad f;
    const QString name = QStringLiteral("taro");

    // Start from the menu, a new grade sheet in the record dialog, then
    // subtraction type 3 on 25 cells; every choice a mouse click.
    testsupport::modalScript({
        [](QWidget* w) {
            click(w->findChild<QWidget*>("kiroku2"));
            // The sheet-name dialog opens inside this click; click it once
            // this action is done, so the script can serve that dialog.
            auto* create = w->findChild<QWidget*>("newseiseki");
            QTimer::singleShot(0, create, [create] { click(create); });
        },
        [&name](QWidget* w) {
            auto* edit = w->findChild<QLineEdit*>("Edit1");
            click(edit);
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, name);
            click(w->findChild<QWidget*>("OKBtn"));
        },
        clickOn({"OKBtn"}),
        clickOn({"hiku", "OKBtn"}),
        clickOn({"hiku3", "OKBtn"}),
        clickOn({"masu25", "OKBtn"}),
        clickOn({"OKBtn"}),
    });
    QMenuBar* bar = f.form->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(f.form->N1->menuAction()).center());
    QTRY_VERIFY(f.form->N1->isVisible());
    QTest::mouseClick(f.form->N1, Qt::LeftButton, {}, f.form->N1->actionGeometry(f.form->N2).center());
    QTRY_VERIFY(testsupport::modalScriptDone());
    QCOMPARE(runState(f.form).seisekiname, name);
    QVERIFY(!f.form->N2->isEnabled());
    QVERIFY(f.activate());
    QTRY_VERIFY(f.cell(1)->Focused());

    // The cells in order, each clicked first; the first gets a wrong digit
    // taken back with the delete key.
    const QList<int> open = f.openCells();
    QCOMPARE(open.size(), 25);
    int seconds = 0;
    for (int n : open) {
        click(f.cell(n));
        QCOMPARE(f.form->activeCell(), n);
        if (n == open.first())
            f.press("9k");
        f.press(QString::number(runState(f.form).kotae[n]));
        if (n == open.last()) {
            for (int s = 0; s < 83; ++s)
                f.form->Timer1Timer();
            seconds = runState(f.form).keika; // the clock also ticks on its own
        }
        click(f.form->btnOK);
    }
    QVERIFY(seconds >= 83);
    QVERIFY(f.form->Image1->isVisible());
    QCOMPARE(f.sounds.count("good.wav"), 25);
    QCOMPARE(f.sounds.count("bad.wav"), 0);
    QCOMPARE(f.sounds.count("End.mid"), 1);

    // Subtraction type 3 (type number 9) on 25 cells: combination 54.
    QFile file(testsupport::programFolder() + "/date/" + name + ".txt");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QVERIFY(lines.size() >= 200);
    const QString line = QStringLiteral("◆%1◆%2\r").arg(rtl::TodayText()).arg(seconds);
    QCOMPARE(records::decodeSjis(lines[54]), line);
    QCOMPARE(records::decodeSjis(lines[96 + 54]), line);
    QCOMPARE(records::decodeSjis(lines[53]), QStringLiteral("◆◆\r"));
    QCOMPARE(f.form->besthunlabel->text(), QStringLiteral("%1分").arg(seconds / 60));
    QCOMPARE(f.form->bestbyoulabel->text(), QStringLiteral("%1秒").arg(seconds % 60));
}

HM_TEST_MAIN(TestKeypad)
#include "test_keypad.moc"
