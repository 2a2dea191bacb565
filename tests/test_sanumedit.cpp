// The numeric answer cell: its editing rules, its hooks, its focus rules and
// its look, on real widgets in a real window.

#include "platform/exceptions.h"
#include "platform/look.h"
#include "platform/sanumedit.h"
#include "testmain.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QImage>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTest>

#include <memory>

namespace {

// From outside, the cell is set and read only through its own calls: Qt's
// setters of the same names, which skip the cell's rules, cannot be called
// on it. Each check holds for a plain QLineEdit, so it cannot pass by a typo.
template <typename Edit> concept SetsText = requires(Edit& e) { e.setText(QString()); };
template <typename Edit> concept ReadsText = requires(const Edit& e) { e.text(); };
template <typename Edit> concept SetsEnabled = requires(Edit& e) { e.setEnabled(false); };
template <typename Edit> concept SetsDisabled = requires(Edit& e) { e.setDisabled(true); };
template <typename Edit> concept SetsVisible = requires(Edit& e) { e.setVisible(false); };
template <typename Edit> concept SetsHidden = requires(Edit& e) { e.setHidden(true); };
template <typename Edit> concept Hides = requires(Edit& e) { e.hide(); };
template <typename Edit> concept Shows = requires(Edit& e) { e.show(); };
template <typename Edit> concept TakesFocus = requires(Edit& e) { e.setFocus(); };
template <typename Edit> concept TakesFocusForReason = requires(Edit& e) { e.setFocus(Qt::OtherFocusReason); };
// The checks run at compile time, so a cell that gains one of these calls fails the build rather
// than a test.
static_assert(SetsText<QLineEdit> && !SetsText<TSaNumEdit>);
static_assert(ReadsText<QLineEdit> && !ReadsText<TSaNumEdit>);
static_assert(SetsEnabled<QLineEdit> && !SetsEnabled<TSaNumEdit>);
static_assert(SetsDisabled<QLineEdit> && !SetsDisabled<TSaNumEdit>);
static_assert(SetsVisible<QLineEdit> && !SetsVisible<TSaNumEdit>);
static_assert(SetsHidden<QLineEdit> && !SetsHidden<TSaNumEdit>);
static_assert(Hides<QLineEdit> && !Hides<TSaNumEdit>);
static_assert(Shows<QLineEdit> && !Shows<TSaNumEdit>);
static_assert(TakesFocus<QLineEdit> && !TakesFocus<TSaNumEdit>);
static_assert(TakesFocusForReason<QLineEdit> && !TakesFocusForReason<TSaNumEdit>);

// A window with four cells a, b, c, d in tab order; every hook of every
// cell writes a line to the log.
struct Form : QWidget {
    // The cells are children of the form, which deletes them. The vector only keeps their order a,
    // b, c, d, which is also the tab order because they are created in that order.
    std::vector<TSaNumEdit*> cells;
    QStringList log;

    Form()
    {
        setObjectName(QStringLiteral("Form"));
        resize(300, 100);
        for (int i = 0; i < 4; ++i) {
            auto* cell = new TSaNumEdit(this);
            // u'a' + i names the cells a, b, c and d.
            const QString name(QChar(u'a' + i));
            cell->setObjectName(name);
            // Each cell is 49 px wide at a step of 60 px, so the four never overlap and a click
            // lands on the intended cell.
            cell->setGeometry(10 + 60 * i, 20, 49, 49);
            cell->OnEnter = [this, name] { log << name + QStringLiteral(" enter"); };
            cell->OnExit = [this, name] { log << name + QStringLiteral(" exit"); };
            cell->OnKeyDown = [this, name](int& key, Qt::KeyboardModifiers) {
                if (key < 16 || key > 18) // the modifier keys alone are left out
                    log << name + QStringLiteral(" down %1").arg(key);
            };
            // The press entry logs the key's character code and the cell's text at hook time,
            // which is the text before the cell handles the key, e.g. "a press 53 [12]".
            cell->OnKeyPress = [this, name, cell](char& key) {
                log << name + QStringLiteral(" press %1 [%2]").arg(int(key)).arg(cell->Text());
            };
            cells.push_back(cell);
        }
    }
    ~Form() override
    {
        // Members are destroyed before the QWidget base deletes the child cells, so the hooks that
        // write to log are emptied first.
        for (TSaNumEdit* cell : cells) { // the log dies before the cells
            cell->OnEnter = nullptr;
            cell->OnExit = nullptr;
        }
    }
    TSaNumEdit& a() { return *cells[0]; }
    TSaNumEdit& b() { return *cells[1]; }
    TSaNumEdit& c() { return *cells[2]; }
    TSaNumEdit& d() { return *cells[3]; }
    // Joining with '|' and then clearing means each check sees only what happened since the last
    // take. An empty log yields an empty string.
    QString takeLog()
    {
        const QString joined = log.join(u'|');
        log.clear();
        return joined;
    }
};

// Types a key script into a cell: '^' is Shift+Left (selects the whole
// text), '\b' Backspace, '\x7f' Delete; every other character is its key.
void type(TSaNumEdit& cell, const QString& script)
{
    // '\r' is sent as Return, for the row checking that Enter leaves the text alone. Any other
    // character is sent as a plain key click.
    for (QChar ch : script) {
        if (ch == u'^')
            QTest::keyClick(&cell, Qt::Key_Left, Qt::ShiftModifier);
        else if (ch == u'\b')
            QTest::keyClick(&cell, Qt::Key_Backspace);
        else if (ch == u'\x7f')
            QTest::keyClick(&cell, Qt::Key_Delete);
        else if (ch == u'\r')
            QTest::keyClick(&cell, Qt::Key_Return);
        else
            QTest::keyClick(&cell, char(ch.unicode()));
    }
}

bool caretAtEndSelectionWhole(const TSaNumEdit& cell)
{
    // This also holds for an empty cell, where the caret and the length are both 0.
    return cell.cursorPosition() == cell.Text().size()
           && (cell.selectedText().isEmpty() || cell.selectedText() == cell.Text());
}

} // namespace

class TestSaNumEdit : public QObject {
    Q_OBJECT

    std::unique_ptr<Form> form;

    // A shown, active form with cell a focused and the log emptied.
    Form& openForm()
    {
        // Assigning a new form destroys the previous one first. Focus can only be checked in an
        // active window, so a window that never activates is fatal. The "a enter" caused by
        // SetFocus is cleared, so each test starts with an empty log.
        form = std::make_unique<Form>();
        form->show();
        if (!QTest::qWaitForWindowActive(form.get()))
            qFatal("the test window did not become active");
        form->a().SetFocus();
        form->log.clear();
        return *form;
    }

private slots:
    // Runs after each test function and each data row, so no window stays open into the next one.
    void cleanup() { form.reset(); }

    void typing_data();
    void typing();
    void setTextStoresTypedForm_data();
    void setTextStoresTypedForm();
    void setTextKeepsSelection();
    void inputMethodAndWideDigitsRefused();
    void pasteBringsOnlyTypableText_data();
    void pasteBringsOnlyTypableText();
    void hooksRunBeforeOwnHandling_data();
    void hooksRunBeforeOwnHandling();
    void hookErrorEndsKeyAndShowsBox();
    void focusMoveRunsExitThenEnter_data();
    void focusMoveRunsExitThenEnter();
    void closingFocusedCellMovesFocusToWindow_data();
    void closingFocusedCellMovesFocusToWindow();
    void disablingInsideExitChangesNothing();
    void setEnabledToSameValueDoesNothing();
    void setFocusRefusedOnClosedCell_data();
    void setFocusRefusedOnClosedCell();
    void tabWrapsAndSkipsClosedCells();
    void tabWithOneOpenCellRunsNothing();
    void activationGivesFirstCellFocus();
    void deactivationRunsNeitherHandler_data();
    void deactivationRunsNeitherHandler();
    void contextMenuRunsNeitherHandler();
    void focusMovesWhileWindowInactive();
    void mouseOnClosedCellTakesNoFocus();
    void reservedShortcutReachesWindow_data();
    void reservedShortcutReachesWindow();
    void selectionAllOrNothing();
    void colours_data();
    void colours();
};

void TestSaNumEdit::typing_data()
{
    QTest::addColumn<int>("integerLength");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");

    // integerLength caps the digits before the point, and up to three decimals are taken apart
    // from it. A refused key changes nothing, so "1234.5" at length 3 gives "123.5": the 4 is
    // dropped and the point is still accepted. A leading zero gives way to the next digit ("07"
    // becomes "7"), and a point typed into an empty cell becomes "0.".
    QTest::newRow("digits") << 9 << "123" << "123";
    QTest::newRow("zero alone") << 9 << "0" << "0";
    QTest::newRow("zero after zero") << 9 << "00" << "0";
    QTest::newRow("leading zero dropped") << 9 << "07" << "7";
    QTest::newRow("zeros after a digit") << 9 << "0700" << "700";
    QTest::newRow("point into empty cell") << 9 << "." << "0.";
    QTest::newRow("point then digit") << 9 << ".5" << "0.5";
    QTest::newRow("zero point") << 9 << "0.05" << "0.05";
    // A second point and a fourth decimal are refused while later digits are still taken, so
    // "1.2.3" gives "1.23".
    QTest::newRow("second point refused") << 9 << "1.2.3" << "1.23";
    QTest::newRow("fourth decimal refused") << 9 << "1.2345" << "1.234";
    QTest::newRow("minus refused") << 9 << "-5-" << "5";
    QTest::newRow("letters and signs refused") << 9 << "a1 b+2,e" << "12";
    // At length 9 a tenth integer digit is dropped, yet three decimals can still follow nine
    // digits.
    QTest::newRow("nine integer digits") << 9 << "1234567890" << "123456789";
    QTest::newRow("decimals after nine digits") << 9 << "123456789.123" << "123456789.123";
    QTest::newRow("three integer digits") << 3 << "1234" << "123";
    QTest::newRow("decimals count apart") << 3 << "123.456" << "123.456";
    QTest::newRow("refused digit then point") << 3 << "1234.5" << "123.5";
    QTest::newRow("backspace") << 9 << "12\b" << "1";
    QTest::newRow("delete") << 9 << "12\x7f" << "1";
    QTest::newRow("backspace after point") << 9 << "0.\b" << "0";
    QTest::newRow("backspace on empty") << 9 << "\b\x7f" << "";
    QTest::newRow("digit over selection") << 9 << "12^3" << "3";
    QTest::newRow("point over selection") << 9 << "12^." << "0.";
    QTest::newRow("backspace on selection") << 9 << "123^\b" << "";
    QTest::newRow("delete on selection") << 9 << "123^\x7f" << "";
    // Refused keys keep the selection, so the 4 typed after "x" and "-" still replaces the whole
    // "12".
    QTest::newRow("refused key keeps selection") << 9 << "12^x-4" << "4";
    QTest::newRow("digit over selection at limit") << 3 << "999^1" << "1";
    QTest::newRow("enter changes nothing") << 9 << "12\r" << "12";
}

void TestSaNumEdit::typing()
{
    QFETCH(int, integerLength);
    QFETCH(QString, keys);
    QFETCH(QString, text);

    Form& f = openForm();
    f.a().setIntegerLength(integerLength);
    type(f.a(), keys);
    QCOMPARE(f.a().Text(), text);
    QVERIFY(caretAtEndSelectionWhole(f.a()));
}

void TestSaNumEdit::setTextStoresTypedForm_data()
{
    QTest::addColumn<int>("integerLength");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("stored");

    QTest::newRow("empty") << 9 << "" << "";
    QTest::newRow("one digit") << 9 << "7" << "7";
    QTest::newRow("zero") << 9 << "0" << "0";
    QTest::newRow("three digits") << 3 << "891" << "891";
    QTest::newRow("leading zeros") << 9 << "007" << "7";
    QTest::newRow("leading point") << 9 << ".5" << "0.5";
    QTest::newRow("too many decimals") << 9 << "1.23456" << "1.234";
    QTest::newRow("two points") << 9 << "1.2.3" << "1.23";
    QTest::newRow("sign and letters") << 9 << "-12a3" << "123";
    QTest::newRow("too many digits") << 3 << "1234" << "123";
    // Full-width digits are not typable characters, so nothing is stored.
    QTest::newRow("full-width digits") << 9 << QStringLiteral("５７") << "";
}

void TestSaNumEdit::setTextStoresTypedForm()
{
    QFETCH(int, integerLength);
    QFETCH(QString, given);
    QFETCH(QString, stored);

    Form& f = openForm();
    f.b().setIntegerLength(integerLength);
    // SetText stores what typing the same characters would give, and the empty log shows it runs
    // no hook.
    f.b().SetText(given);
    QCOMPARE(f.b().Text(), stored);
    QCOMPARE(f.takeLog(), QString());
}

void TestSaNumEdit::setTextKeepsSelection()
{
    Form& f = openForm();
    TSaNumEdit& b = f.b();
    b.SetText(QStringLiteral("5"));
    b.SetFocus(); // selects the whole text
    QVERIFY(b.AllSelected());

    // With the whole text selected, SetText keeps the new text selected. Without a selection it
    // leaves none, with the caret at the end.
    b.SetText(QStringLiteral("57"));
    QVERIFY(b.AllSelected());
    QCOMPARE(b.selectedText(), QStringLiteral("57"));
    QVERIFY(caretAtEndSelectionWhole(b));

    QTest::keyClick(&b, Qt::Key_3); // a typed digit replaces the selected text
    QCOMPARE(b.Text(), QStringLiteral("3"));
    QVERIFY(!b.AllSelected());

    b.SetText(QStringLiteral("31"));
    QVERIFY(!b.AllSelected());
    QVERIFY(caretAtEndSelectionWhole(b));
}

void TestSaNumEdit::inputMethodAndWideDigitsRefused()
{
    Form& f = openForm();
    // The input method is switched off for the cell. Both events below carry a full-width five,
    // and the second has Key_5 as its key code, so the text decides and not the key code.
    QVERIFY(!f.a().testAttribute(Qt::WA_InputMethodEnabled));

    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("５"));
    QApplication::sendEvent(&f.a(), &commit);
    QKeyEvent wide(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("５"));
    QApplication::sendEvent(&f.a(), &wide);
    QCOMPARE(f.a().Text(), QString());
}

void TestSaNumEdit::pasteBringsOnlyTypableText_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("after");

    // A paste is taken only when the result could be typed as it stands; otherwise nothing is
    // inserted, not even the acceptable part, so "12a" leaves the cell empty. Unlike SetText, a
    // paste does not normalise, so "007" and ".5" are refused. Ten integer digits ("12345678" plus
    // "90") exceed the default limit.
    QTest::newRow("digits") << "" << false << "12" << "12";
    QTest::newRow("appended") << "12" << false << "5" << "125";
    QTest::newRow("decimal") << "" << false << "0.5" << "0.5";
    QTest::newRow("replaces selection") << "12" << true << "7" << "7";
    QTest::newRow("letters refused") << "" << false << "12a" << "";
    QTest::newRow("minus refused") << "3" << false << "-1" << "3";
    QTest::newRow("leading zeros refused") << "" << false << "007" << "";
    QTest::newRow("leading point refused") << "" << false << ".5" << "";
    QTest::newRow("too many decimals refused") << "1" << false << ".2345" << "1";
    QTest::newRow("too many digits refused") << "12345678" << false << "90" << "12345678";
    QTest::newRow("full-width refused") << "" << false << QStringLiteral("５") << "";
}

void TestSaNumEdit::pasteBringsOnlyTypableText()
{
    QFETCH(QString, before);
    QFETCH(bool, selected);
    QFETCH(QString, clipboard);
    QFETCH(QString, after);

    Form& f = openForm();
    TSaNumEdit& a = f.a();
    a.SetText(before);
    // Shift+Right selects the whole text, following the cell's all-or-nothing rule.
    if (selected)
        QTest::keyClick(&a, Qt::Key_Right, Qt::ShiftModifier);
    QApplication::clipboard()->setText(clipboard);
    // Where setting the clipboard does not take, the paste cannot be checked.
    if (QApplication::clipboard()->text() != clipboard)
        QSKIP("this platform has no clipboard");

    QTest::keyClick(&a, Qt::Key_V, Qt::ControlModifier); // keyboard paste
    QCOMPARE(a.Text(), after);
    QVERIFY(caretAtEndSelectionWhole(a));

    a.SetText(before); // the context menu's Paste
    if (selected)
        QTest::keyClick(&a, Qt::Key_Right, Qt::ShiftModifier);
    a.paste();
    QCOMPARE(a.Text(), after);
    QVERIFY(caretAtEndSelectionWhole(a));

    a.SetText(before); // dropped text is never taken
    QMimeData dragged;
    dragged.setText(clipboard);
    // The drop arrives without a drag-enter, and the text is unchanged.
    QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&a, &drop);
    QCOMPARE(a.Text(), before);
}

void TestSaNumEdit::hooksRunBeforeOwnHandling_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("downSets");  // -1: OnKeyDown leaves the key alone
    QTest::addColumn<int>("pressSets"); // -1: OnKeyPress leaves the key alone
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("text");

    // A value of -1 in downSets or pressSets leaves the key alone, 0 swallows it, and any other
    // value replaces it. The log shows each key's code as OnKeyDown sees it and its character as
    // OnKeyPress sees it: the point is 190 down and 46 press, and keypad 7 is 103 and 55. Keys
    // with no character, such as Delete, the arrows and F2, reach OnKeyDown only.
    const int none = Qt::NoModifier;
    QTest::newRow("digit") << int(Qt::Key_5) << none << -1 << -1
                           << "a down 53|a press 53 [12]" << "125";
    QTest::newRow("enter") << int(Qt::Key_Return) << none << -1 << -1
                           << "a down 13|a press 13 [12]" << "12";
    QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << -1 << -1
                                  << "a down 13|a press 13 [12]" << "12";
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << none << -1 << -1
                               << "a down 8|a press 8 [12]" << "1";
    QTest::newRow("delete") << int(Qt::Key_Delete) << none << -1 << -1 << "a down 46" << "1";
    QTest::newRow("point") << int(Qt::Key_Period) << none << -1 << -1
                           << "a down 190|a press 46 [12]" << "12.";
    QTest::newRow("letter") << int(Qt::Key_A) << none << -1 << -1
                            << "a down 65|a press 97 [12]" << "12";
    QTest::newRow("left") << int(Qt::Key_Left) << none << -1 << -1 << "a down 37" << "12";
    QTest::newRow("up") << int(Qt::Key_Up) << none << -1 << -1 << "a down 38" << "12";
    QTest::newRow("right") << int(Qt::Key_Right) << none << -1 << -1 << "a down 39" << "12";
    QTest::newRow("down") << int(Qt::Key_Down) << none << -1 << -1 << "a down 40" << "12";
    QTest::newRow("F2") << int(Qt::Key_F2) << none << -1 << -1 << "a down 113" << "12";
    QTest::newRow("keypad digit") << int(Qt::Key_7) << int(Qt::KeypadModifier) << -1 << -1
                                  << "a down 103|a press 55 [12]" << "127";
    // Swallowing in OnKeyDown stops both OnKeyPress and the edit, Delete included. Swallowing in
    // OnKeyPress stops the edit, and changing its character to '7' types 7 instead.
    QTest::newRow("key down swallowed") << int(Qt::Key_5) << none << 0 << -1
                                        << "a down 53" << "12";
    QTest::newRow("delete swallowed") << int(Qt::Key_Delete) << none << 0 << -1
                                      << "a down 46" << "12";
    QTest::newRow("key press swallowed") << int(Qt::Key_5) << none << -1 << 0
                                         << "a down 53|a press 53 [12]" << "12";
    QTest::newRow("key press changed") << int(Qt::Key_5) << none << -1 << int('7')
                                       << "a down 53|a press 53 [12]" << "127";
    QTest::newRow("backspace swallowed") << int(Qt::Key_Backspace) << none << -1 << 0
                                         << "a down 8|a press 8 [12]" << "12";
}

void TestSaNumEdit::hooksRunBeforeOwnHandling()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, downSets);
    QFETCH(int, pressSets);
    QFETCH(QString, log);
    QFETCH(QString, text);

    Form& f = openForm();
    TSaNumEdit& a = f.a();
    a.SetText(QStringLiteral("12"));
    QTest::keyClick(&a, Qt::Key_Right); // drop the selection of the entry
    f.log.clear();
    // The form's logging hooks are kept and called first, so the log is written even when the key
    // is then changed.
    auto keyDown = a.OnKeyDown;
    auto keyPress = a.OnKeyPress;
    a.OnKeyDown = [&](int& k, Qt::KeyboardModifiers shift) {
        keyDown(k, shift);
        if (downSets >= 0)
            k = downSets;
    };
    a.OnKeyPress = [&](char& k) {
        keyPress(k);
        if (pressSets >= 0)
            k = char(pressSets);
    };

    QTest::keyClick(&a, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(f.takeLog(), log);
    QCOMPARE(a.Text(), text);
}

void TestSaNumEdit::hookErrorEndsKeyAndShowsBox()
{
    Form& f = openForm();
    TSaNumEdit& a = f.a();
    a.SetText(QStringLiteral("1.5"));
    // The hook throws; the cell catches the exception, shows its message in a modal box and skips
    // the key's own handling. whenModal answers that box with OK and keeps its text.
    a.OnKeyPress = [&](char&) {
        f.log << QStringLiteral("press");
        throw platform::EConvertError::notAnInteger(a.Text());
    };
    QString shown;
    testsupport::whenModal([&](QWidget* box) {
        shown = testsupport::modalText(box);
        testsupport::clickButton(box, QStringLiteral("OK"));
    });
    QTest::keyClick(&a, Qt::Key_7);

    QVERIFY2(shown.contains(QStringLiteral("'1.5' は整数ではありません.")), qPrintable(shown));
    QCOMPARE(a.Text(), QStringLiteral("1.5")); // the cell's own handling was skipped
    f.activateWindow(); // the window system gives the activation back
    QVERIFY(QTest::qWaitForWindowActive(&f));
    QTRY_VERIFY(a.Focused());
    // OnKeyDown still ran (55 for the 7 key) before the failing press. The box taking the
    // activation and giving it back runs no focus hook.
    QCOMPARE(f.takeLog(), QStringLiteral("a down 55|press")); // no OnExit, no OnEnter
}

void TestSaNumEdit::focusMoveRunsExitThenEnter_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("selected");

    QTest::newRow("SetFocus") << "SetFocus" << true;
    QTest::newRow("Tab") << "Tab" << true;
    QTest::newRow("Shift+Tab") << "Backtab" << true;
    QTest::newRow("left mouse button") << "left" << false;
    QTest::newRow("right mouse button") << "right" << true;
    QTest::newRow("middle mouse button") << "middle" << true;
}

void TestSaNumEdit::focusMoveRunsExitThenEnter()
{
    QFETCH(QString, way);
    QFETCH(bool, selected);

    Form& f = openForm();
    f.c().SetEnabled(false);
    f.d().SetEnabled(false); // so Shift+Tab from a wraps round to b
    f.b().SetText(QStringLiteral("34"));
    bool selectedInEnter = true;
    bool focusedInEnter = false;
    // OnEnter records the cell's state while it runs: the cell is already focused, but its text is
    // not yet selected.
    f.b().OnEnter = [&] {
        f.log << QStringLiteral("b enter");
        selectedInEnter = f.b().AllSelected();
        focusedInEnter = f.b().Focused();
    };

    if (way == u"SetFocus")
        f.b().SetFocus();
    else if (way == u"Tab")
        QTest::keyClick(&f.a(), Qt::Key_Tab);
    else if (way == u"Backtab")
        QTest::keyClick(&f.a(), Qt::Key_Tab, Qt::ShiftModifier);
    else {
        const Qt::MouseButton button = way == u"left" ? Qt::LeftButton
                                       : way == u"right" ? Qt::RightButton
                                                         : Qt::MiddleButton;
        QTest::mouseClick(&f.b(), button);
    }

    // Every way of moving logs a's exit before b's enter.
    QCOMPARE(f.takeLog(), QStringLiteral("a exit|b enter"));
    QVERIFY(f.b().Focused());
    QVERIFY(!f.a().Focused());
    QVERIFY(!selectedInEnter); // the text is selected after OnEnter
    QVERIFY(focusedInEnter);
    QCOMPARE(f.b().AllSelected(), selected); // a left click drops it again
    QVERIFY(!f.a().hasSelectedText());
}

void TestSaNumEdit::closingFocusedCellMovesFocusToWindow_data()
{
    QTest::addColumn<bool>("hide");
    QTest::newRow("SetEnabled(false)") << false;
    QTest::newRow("SetVisible(false)") << true;
}

void TestSaNumEdit::closingFocusedCellMovesFocusToWindow()
{
    QFETCH(bool, hide);

    Form& f = openForm();
    TSaNumEdit& a = f.a();
    a.SetText(QStringLiteral("12"));
    bool inCall = false;
    // QVERIFY and QCOMPARE inside the hook only return from the lambda, but a failure is still
    // recorded against the test.
    a.OnExit = [&] {
        f.log << QStringLiteral("a exit");
        QVERIFY(inCall);
        QCOMPARE(a.Enabled(), hide); // Enabled reads false at once when disabling
        QVERIFY(a.Visible());
        QVERIFY(a.isEnabled());
        QCOMPARE(a.Text(), QStringLiteral("12"));
        // By the time OnExit runs the focus is already on the window, and the cell is still
        // visible and enabled as Qt sees it.
        QCOMPARE(QApplication::focusWidget(), &f);
    };

    inCall = true;
    if (hide)
        a.SetVisible(false);
    else
        a.SetEnabled(false);
    inCall = false;

    // After the call the cell is hidden or disabled and the focus stays on the window. It is still
    // there after events are handled for 50 ms, so no other cell takes the focus and no OnEnter
    // runs.
    QCOMPARE(f.takeLog(), QStringLiteral("a exit"));
    QCOMPARE(a.Visible(), !hide);
    QCOMPARE(a.Enabled(), hide);
    QCOMPARE(a.isEnabled(), hide);
    QCOMPARE(QApplication::focusWidget(), &f);
    QTest::qWait(50);
    QCOMPARE(QApplication::focusWidget(), &f);
    QCOMPARE(f.takeLog(), QString());
}

void TestSaNumEdit::disablingInsideExitChangesNothing()
{
    Form& f = openForm();
    TSaNumEdit& a = f.a();
    a.OnExit = [&] {
        f.log << QStringLiteral("a exit");
        a.SetEnabled(false);
    };

    // Disabling the focused cell: the second call inside OnExit is a no-op.
    a.SetEnabled(false);
    QCOMPARE(f.takeLog(), QStringLiteral("a exit"));
    QCOMPARE(QApplication::focusWidget(), &f);
    QVERIFY(!a.isEnabled());

    // Leaving by Tab: the focus stays on the cell that took it.
    a.SetEnabled(true);
    a.SetFocus();
    f.log.clear();
    QTest::keyClick(&a, Qt::Key_Tab);
    QCOMPARE(f.takeLog(), QStringLiteral("a exit|b enter"));
    QVERIFY(f.b().Focused());
    QVERIFY(!a.isEnabled());
}

void TestSaNumEdit::setEnabledToSameValueDoesNothing()
{
    Form& f = openForm();
    // Setting the value a cell already has runs no hook and moves no focus.
    f.a().SetEnabled(true);
    QCOMPARE(f.takeLog(), QString());
    QVERIFY(f.a().Focused());
    f.b().SetEnabled(false);
    f.b().SetEnabled(false);
    QCOMPARE(f.takeLog(), QString());
    QVERIFY(f.a().Focused());
}

void TestSaNumEdit::setFocusRefusedOnClosedCell_data()
{
    QTest::addColumn<bool>("hidden");
    QTest::newRow("disabled") << false;
    QTest::newRow("hidden") << true;
}

void TestSaNumEdit::setFocusRefusedOnClosedCell()
{
    QFETCH(bool, hidden);

    Form& f = openForm();
    if (hidden)
        f.c().SetVisible(false);
    else
        f.c().SetEnabled(false);
    // A closed cell refuses the focus with EInvalidOperation, a keeps the focus and no hook runs.
    try {
        f.c().SetFocus();
        QFAIL("SetFocus did not throw");
    } catch (const platform::EInvalidOperation& e) {
        QCOMPARE(e.message(), QStringLiteral("無効/非表示ウィンドウにはフォーカスを設定できません"));
    }
    QCOMPARE(f.takeLog(), QString());
    QVERIFY(f.a().Focused());
}

void TestSaNumEdit::tabWrapsAndSkipsClosedCells()
{
    Form& f = openForm();
    // A cell is skipped when it is disabled or when it is hidden; d is hidden but enabled.
    f.c().SetEnabled(false);
    f.d().SetVisible(false);
    f.d().SetEnabled(true);

    QTest::keyClick(&f.a(), Qt::Key_Tab);
    QTest::keyClick(&f.b(), Qt::Key_Tab);
    // With c and d skipped, Tab from b wraps to a, and Shift+Tab from a wraps back to b.
    QCOMPARE(f.takeLog(), QStringLiteral("a exit|b enter|b exit|a enter"));
    QVERIFY(f.a().Focused());

    QTest::keyClick(&f.a(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(f.takeLog(), QStringLiteral("a exit|b enter"));
    QVERIFY(f.b().Focused());
}

void TestSaNumEdit::tabWithOneOpenCellRunsNothing()
{
    Form& f = openForm();
    f.a().SetText(QStringLiteral("12"));
    f.b().SetEnabled(false);
    f.c().SetEnabled(false);
    f.d().SetVisible(false);
    // With only a open, Tab and Shift+Tab come back to a without running its OnExit or OnEnter,
    // and its text is kept.
    QTest::keyClick(&f.a(), Qt::Key_Tab);
    QTest::keyClick(&f.a(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(f.takeLog(), QString());
    QVERIFY(f.a().Focused());
    QCOMPARE(f.a().Text(), QStringLiteral("12"));
}

void TestSaNumEdit::activationGivesFirstCellFocus()
{
    // A window that becomes active with none of its controls focused gives
    // the focus to its first cell, which runs OnEnter.
    form = std::make_unique<Form>();
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // The focus is given after the activation is handled, so the log is polled until OnEnter has
    // run.
    QTRY_COMPARE(form->log.join(u'|'), QStringLiteral("a enter"));
    QVERIFY(form->a().Focused());
}

void TestSaNumEdit::deactivationRunsNeitherHandler_data()
{
    QTest::addColumn<bool>("modal");
    QTest::newRow("another window") << false;
    QTest::newRow("modal dialog") << true;
}

void TestSaNumEdit::deactivationRunsNeitherHandler()
{
    QFETCH(bool, modal);

    Form& f = openForm();
    TSaNumEdit& b = f.b();
    b.SetText(QStringLiteral("12"));
    b.SetFocus();
    QVERIFY(b.AllSelected());
    f.log.clear();

    if (modal) {
        QDialog dialog(&f);
        bool dialogActive = false;
        bool focusedDuring = true;
        // Inside the dialog's own loop, the handler waits for the dialog to become active, records
        // whether b still reports the focus, and then closes the dialog.
        testsupport::whenModal([&](QWidget* w) {
            dialogActive = QTest::qWaitFor([w] { return QApplication::activeWindow() == w; });
            focusedDuring = b.Focused();
            static_cast<QDialog*>(w)->reject();
        });
        dialog.exec();
        QVERIFY(dialogActive);
        // While another window is active b does not report the focus, yet no OnExit runs. When the
        // form is active again b has the focus back with no OnEnter, and its text and selection
        // are kept.
        QVERIFY(!focusedDuring);
        f.activateWindow(); // the window system gives the activation back
    } else {
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!b.Focused());
        other.close();
        f.activateWindow();
    }
    QVERIFY(QTest::qWaitForWindowActive(&f));
    QTRY_VERIFY(b.Focused());
    QCOMPARE(f.takeLog(), QString());
    QCOMPARE(b.Text(), QStringLiteral("12"));
    QVERIFY(b.AllSelected());

    // The cell still holds the focus as the window sees it.
    f.a().SetFocus();
    QCOMPARE(f.takeLog(), QStringLiteral("b exit|a enter"));
}

void TestSaNumEdit::contextMenuRunsNeitherHandler()
{
    Form& f = openForm();
    TSaNumEdit& b = f.b();
    b.SetText(QStringLiteral("12"));
    b.SetFocus();
    f.log.clear();

    // A mouse context-menu event at the cell's centre opens a popup. Closing it gives the focus
    // back without OnExit or OnEnter, and the whole text stays selected.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, b.rect().center(),
                                b.mapToGlobal(b.rect().center()));
    QApplication::sendEvent(&b, &menuEvent);
    QTRY_VERIFY(QApplication::activePopupWidget());
    QApplication::activePopupWidget()->close();

    QTRY_VERIFY(b.Focused());
    QCOMPARE(f.takeLog(), QString());
    QVERIFY(b.AllSelected());
}

void TestSaNumEdit::focusMovesWhileWindowInactive()
{
    // With a dialog in front, the window still sees focus moves at once.
    Form& f = openForm();
    QString duringDialog;
    bool dialogActive = false;
    testsupport::whenModal([&](QWidget* w) {
        dialogActive = QTest::qWaitFor([w] { return QApplication::activeWindow() == w; });
        // Moves made while the dialog is active run their hooks at once: "a exit|b enter", then "b
        // exit" when b is disabled.
        f.b().SetFocus();
        duringDialog = f.takeLog();
        f.b().SetEnabled(false);
        duringDialog += u'/' + f.takeLog();
        static_cast<QDialog*>(w)->reject();
    });
    QDialog dialog(&f);
    dialog.exec();
    QVERIFY(dialogActive);
    QCOMPARE(duringDialog, QStringLiteral("a exit|b enter/b exit"));

    f.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    QTest::qWait(50);
    // Reactivation runs no further hook, and the disabled b does not get the focus back.
    QCOMPARE(f.takeLog(), QString());
    QVERIFY(!f.b().Focused());
}

void TestSaNumEdit::mouseOnClosedCellTakesNoFocus()
{
    Form& f = openForm();
    f.b().SetEnabled(false);
    QTest::mouseClick(&f.b(), Qt::LeftButton);
    QCOMPARE(f.takeLog(), QString());
    QVERIFY(f.a().Focused());
}

void TestSaNumEdit::reservedShortcutReachesWindow_data()
{
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::addColumn<bool>("reserved");
    QTest::addColumn<bool>("triggered");

    // Without reservation the cell takes Ctrl+A itself, so the window's action does not fire, yet
    // the text is not selected either. A reserved Ctrl+A goes past the cell to the action. F5 and
    // Ctrl+B reach the action without being reserved.
    QTest::newRow("Ctrl+A reserved") << QKeySequence(Qt::CTRL | Qt::Key_A) << true << true;
    QTest::newRow("Ctrl+A not reserved") << QKeySequence(Qt::CTRL | Qt::Key_A) << false << false;
    QTest::newRow("F5") << QKeySequence(Qt::Key_F5) << false << true;
    QTest::newRow("Ctrl+B") << QKeySequence(Qt::CTRL | Qt::Key_B) << false << true;
}

void TestSaNumEdit::reservedShortcutReachesWindow()
{
    QFETCH(QKeySequence, shortcut);
    QFETCH(bool, reserved);
    QFETCH(bool, triggered);

    Form& f = openForm();
    // The action belongs to the form, so it fires only when the key reaches the window.
    auto* action = new QAction(&f);
    action->setShortcut(shortcut);
    f.addAction(action);
    int fired = 0;
    connect(action, &QAction::triggered, &f, [&] { ++fired; });
    if (reserved)
        f.a().setReservedShortcuts({shortcut});
    f.a().SetText(QStringLiteral("12"));
    QTest::keyClick(&f.a(), Qt::Key_Right); // drop the selection

    // shortcut[0] is the first key combination of the sequence, pressed as its key with its
    // modifiers.
    const QKeyCombination key = shortcut[0];
    QTest::keyClick(&f.a(), key.key(), key.keyboardModifiers());
    QCOMPARE(fired, triggered ? 1 : 0);
    QVERIFY(!f.a().AllSelected());
    QCOMPARE(f.a().Text(), QStringLiteral("12"));
}

void TestSaNumEdit::selectionAllOrNothing()
{
    Form& f = openForm();
    TSaNumEdit& b = f.b();
    b.SetText(QStringLiteral("123"));
    const QPoint middle = b.rect().center();

    // Each step acts on b and states whether the whole text must be selected afterwards. The steps
    // run in order, each starting from the state the previous one left.
    struct Step {
        const char* what;
        std::function<void()> act;
        bool selected;
    };
    // A plain click or a bare arrow drops the selection. A double click, Shift+arrow or a drag
    // selects the whole text, never part of it, and the caret stays at the end in every step.
    const Step steps[] = {
        {"focus taken", [&] { b.SetFocus(); }, true},
        {"click", [&] { QTest::mouseClick(&b, Qt::LeftButton); }, false},
        {"double click",
         [&] {
             QTest::mouseClick(&b, Qt::LeftButton);
             QTest::mouseDClick(&b, Qt::LeftButton);
             QTest::mouseRelease(&b, Qt::LeftButton);
         },
         true},
        {"bare left arrow", [&] { QTest::keyClick(&b, Qt::Key_Left); }, false},
        {"Shift+Left", [&] { QTest::keyClick(&b, Qt::Key_Left, Qt::ShiftModifier); }, true},
        {"bare right arrow", [&] { QTest::keyClick(&b, Qt::Key_Right); }, false},
        {"Shift+Right", [&] { QTest::keyClick(&b, Qt::Key_Right, Qt::ShiftModifier); }, true},
        {"click again", [&] { QTest::mouseClick(&b, Qt::LeftButton); }, false},
        {"drag across the text",
         [&] {
             // The drag starts and ends 12 px either side of the centre, across the three digits.
             QTest::mousePress(&b, Qt::LeftButton, {}, middle - QPoint(12, 0));
             QTest::mouseMove(&b, middle + QPoint(12, 0));
             QTest::mouseRelease(&b, Qt::LeftButton, {}, middle + QPoint(12, 0));
         },
         true},
        {"leaving the cell", [&] { f.a().SetFocus(); }, false},
    };
    for (const Step& step : steps) {
        step.act();
        QVERIFY2(b.AllSelected() == step.selected, step.what);
        QVERIFY2(b.hasSelectedText() == step.selected, step.what);
        QVERIFY2(caretAtEndSelectionWhole(b), step.what);
    }
    // None of the steps changes the text "123".
    QCOMPARE(b.Text(), QStringLiteral("123"));
}

void TestSaNumEdit::colours_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("textColourSet"); // the window sets the text colour
    // A solved cell's text is expected red whether or not the window has set a text colour.
    QTest::newRow("open cell") << true << false;
    QTest::newRow("solved cell") << false << false;
    QTest::newRow("solved cell, text colour set") << false << true;
}

void TestSaNumEdit::colours()
{
    QFETCH(bool, enabled);
    QFETCH(bool, textColourSet);

    Form& f = openForm();
    TSaNumEdit& b = f.b();
    const QColor background(255, 128, 64);
    // The background colour is read back by the last check, to the left of the text.
    b.setColor(background);
    if (textColourSet)
        platform::setTextColour(&b, Qt::black);
    QFont font = b.font();
    // A 27 px bold "888" draws enough pixels for the counts below.
    font.setPixelSize(27);
    font.setBold(true);
    b.setFont(font);
    b.SetText(QStringLiteral("888"));
    b.SetEnabled(enabled);
    // SetEnabled also sets Qt's enabled state, as isEnabled shows.
    QCOMPARE(b.isEnabled(), enabled);

    const QImage image = b.grab().toImage();
    int red = 0, dark = 0;
    // A pixel counts as red when its red is above 200 and its green and blue below 60, and as dark
    // when all three are below 60. More than 30 pixels of one kind and none of the other tell
    // which colour the text was drawn in.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor px = image.pixelColor(x, y);
            if (px.red() > 200 && px.green() < 60 && px.blue() < 60)
                ++red;
            if (px.red() < 60 && px.green() < 60 && px.blue() < 60)
                ++dark;
        }
    }
    if (enabled) {
        QVERIFY2(dark > 30, "the text of an open cell is drawn in the window text colour");
        QCOMPARE(red, 0);
    } else {
        QVERIFY2(red > 30, "the text of a solved cell is drawn red");
        QCOMPARE(dark, 0);
    }
    // The background colour shows in every state, left of the centred text.
    QCOMPARE(image.pixelColor(6, image.height() / 2), background);
}

HM_TEST_MAIN(TestSaNumEdit)
#include "test_sanumedit.moc"
