#pragma once
// Helpers for the tests that play runs on the real main window: starting a
// run through the setup dialogs, typing into the focused cell, solving cells
// and reading the cross highlight's colours.

#include "appfixture.h"
#include "grid/cellrules.h"
#include "platform/look.h"

#include <QLabel>
#include <QPalette>
#include <QTest>

#include <set>

namespace gridrun {

const QColor crossYellow = platform::bgr(0x9BFFFF);
const QColor activeOrange = platform::bgr(0x4080FF);

// Makes the expected answer of every cell its own number.
inline void answersAreCellNumbers(TForm1* form)
{
    for (int n = 1; n <= grid::cellCount; ++n)
        runState(form).kotae[n] = n;
}

inline QString answerOf(TForm1* form, int n)
{
    return QString::number(runState(form).kotae[n]);
}

// Where the keyboard sends keys: the focused widget, or the main window.
inline QWidget* keyTarget(const AppFixture& f)
{
    QWidget* w = QApplication::focusWidget();
    return w ? w : f.form;
}

inline void press(const AppFixture& f, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(keyTarget(f), key, modifiers);
}

inline void typeText(const AppFixture& f, const QString& text)
{
    QTest::keyClicks(keyTarget(f), text);
}

inline void click(const AppFixture& f, int n)
{
    QTest::mouseClick(f.cell(n), Qt::LeftButton);
}

// Clicks cell n, types its answer and presses Enter.
inline void solve(const AppFixture& f, int n)
{
    click(f, n);
    typeText(f, answerOf(f.form, n));
    press(f, Qt::Key_Return);
}

inline QColor background(const QLabel* label)
{
    return label->palette().color(QPalette::Window);
}

// The highlight that should show: the navy header labels of a column and a
// row (0: none), the light yellow cells and the orange cell (0: none).
struct Highlight {
    int column = 0;
    int row = 0;
    std::set<int> yellow;
    int orange = 0;
};

// The cross of the active cell `n` (0: no cell is active, all at rest).
inline Highlight crossOf(int n)
{
    if (!n)
        return {};
    const std::vector<int> cells = grid::crossCells(n);
    return {grid::columnOf(n), grid::rowOf(n), std::set<int>(cells.begin(), cells.end()), n};
}

// Every header label and cell whose background differs from `h`, one line
// each; empty when all agree.
inline QString colourMismatches(const AppFixture& f, const Highlight& h)
{
    QStringList wrong;
    auto check = [&](const QString& name, const QColor& actual, const QColor& expected) {
        if (actual != expected)
            wrong << QStringLiteral("%1: %2 instead of %3").arg(name, actual.name(), expected.name());
    };
    for (int k = 1; k <= grid::side; ++k) {
        check(f.form->lue[k]->objectName(), background(f.form->lue[k]),
              k == h.column ? platform::clNavy : platform::clBlack);
        check(f.form->lyoko[k]->objectName(), background(f.form->lyoko[k]),
              k == h.row ? platform::clNavy : platform::clBlack);
    }
    for (int m = 1; m <= grid::cellCount; ++m)
        check(f.cell(m)->objectName(), f.cell(m)->color(),
              m == h.orange ? activeOrange : h.yellow.count(m) ? crossYellow : platform::clWindow());
    return wrong.join(u'\n');
}

inline int count(const QStringList& sounds, const char* file)
{
    return int(sounds.count(QLatin1String(file)));
}

} // namespace gridrun
