// The grid rules that need no window: the cross of a cell, the judgement of
// a cell's text, the next open cell and the arrow moves.

#include "grid/cellrules.h"
#include "testmain.h"

#include <QTest>

#include <set>
#include <vector>

using Cells = std::vector<int>;
using CellSet = std::set<int>;
// Registering these types lets QTest::addColumn and QFETCH carry them as row values.
Q_DECLARE_METATYPE(Cells)
Q_DECLARE_METATYPE(CellSet)
Q_DECLARE_METATYPE(grid::Direction)

namespace {

// The cells m..n in steps of `step` (also downwards).
Cells run(int from, int to, int step = 1)
{
    Cells cells;
    // The sign of step picks the direction and both ends are included when the steps reach them:
    // run(2, 10) gives 2 to 10, run(90, 10, -10) gives 90, 80, ..., 10.
    for (int m = from; step > 0 ? m <= to : m >= to; m += step)
        cells.push_back(m);
    return cells;
}

// Takes a by value, so appending b leaves the caller's vector as it was; run(10, 90, 10) + run(91,
// 99) lists the cells of the last column and then those of the last row.
Cells operator+(Cells a, const Cells& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The open cells of a k x k grid, less the given ones.
std::set<int> squareGrid(int k, const std::set<int>& solved = {})
{
    std::set<int> open;
    // Keeps every cell whose row and column are both at most k, so squareGrid(5) holds 1-5, 11-15,
    // ..., 41-45 but not 6.
    for (int n = 1; n <= grid::cellCount; ++n)
        if (grid::rowOf(n) <= k && grid::columnOf(n) <= k && !solved.count(n))
            open.insert(n);
    return open;
}

// Every cell that `search` asks about, in order, and its answer.
struct Probe {
    // The cells that answer yes; every other cell answers no.
    std::set<int> open;
    Cells asked;
    grid::IsOpen isOpen()
    {
        // The callback captures this, so the Probe must stay alive and unmoved for as long as the
        // returned IsOpen may be called; each test keeps it on its own stack frame.
        return [this](int m) {
            asked.push_back(m);
            return open.count(m) > 0;
        };
    }
};

} // namespace

class TestCellRules : public QObject {
    Q_OBJECT

private slots:
    void crossCells_data()
    {
        QTest::addColumn<int>("cell");
        QTest::addColumn<Cells>("cross");
        // The expected cross holds the cells above in the same column, top first, then the cells
        // to the left in the same row: cell 27 gives 7, 17 and then 21 to 26, and cell 1 has none.
        QTest::newRow("cell 1") << 1 << Cells{};
        QTest::newRow("cell 7, first row") << 7 << run(1, 6);
        QTest::newRow("cell 31, first column") << 31 << Cells{1, 11, 21};
        QTest::newRow("cell 27") << 27 << Cells{7, 17, 21, 22, 23, 24, 25, 26};
        QTest::newRow("cell 45") << 45 << Cells{5, 15, 25, 35, 41, 42, 43, 44};
        QTest::newRow("cell 100") << 100 << run(10, 90, 10) + run(91, 99);
    }

    void crossCells()
    {
        QFETCH(int, cell);
        QFETCH(Cells, cross);
        QCOMPARE(grid::crossCells(cell), cross);
    }

    void everyCrossStaysInsideEveryGridSize()
    {
        // For each grid from 5x5 to 10x10, every cell of every cross must lie inside that grid;
        // squareGrid(k) is rebuilt for each check.
        for (int k = 5; k <= 10; ++k)
            for (int n : squareGrid(k))
                for (int m : grid::crossCells(n))
                    QVERIFY2(squareGrid(k).count(m), qPrintable(QString("k %1 cell %2 -> %3").arg(k).arg(n).arg(m)));
    }

    void isRightAnswer_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("right");
        // Only the exact digits of the expected number count: an empty text, a trailing point, a
        // fraction, a leading zero or extra digits are all wrong, while "0" is right for 0.
        QTest::newRow("0 for 0") << "0" << 0 << true;
        QTest::newRow("empty for 0") << "" << 0 << false;
        QTest::newRow("empty for 12") << "" << 12 << false;
        QTest::newRow("12 for 12") << "12" << 12 << true;
        QTest::newRow("12. for 12") << "12." << 12 << false;
        QTest::newRow("12.5 for 12") << "12.5" << 12 << false;
        QTest::newRow("12.0 for 12") << "12.0" << 12 << false;
        QTest::newRow("012 for 12") << "012" << 12 << false;
        QTest::newRow("7. for 7") << "7." << 7 << false;
        QTest::newRow("1200 for 12") << "1200" << 12 << false;
        QTest::newRow("21 for 12") << "21" << 12 << false;
        QTest::newRow("891 for 891") << "891" << 891 << true;
        QTest::newRow("89 for 891") << "89" << 891 << false;
    }

    void isRightAnswer()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        QFETCH(bool, right);
        QCOMPARE(grid::isRightAnswer(text, expected), right);
    }

    // Every open cell answers yes, every other no; `asked` is the order in
    // which the search looked, `found` the cell it settled on (0: none).
    void nextOpenCell_data()
    {
        QTest::addColumn<int>("solved");
        QTest::addColumn<CellSet>("open");
        QTest::addColumn<Cells>("asked");
        QTest::addColumn<int>("found");

        // The search starts just after the solved cell, runs to 100, wraps to 1 and stops before
        // the solved cell itself: cell 55 with nothing open asks 56-100 and then 1-54, 99 cells in
        // all, and returns 0.
        QTest::newRow("cell 1, nothing open") << 1 << std::set<int>{} << run(2, 100) << 0;
        QTest::newRow("cell 55, nothing open") << 55 << std::set<int>{} << run(56, 100) + run(1, 54) << 0;
        QTest::newRow("cell 100, nothing open") << 100 << std::set<int>{} << run(1, 99) << 0;
        QTest::newRow("cell 90, nothing open") << 90 << std::set<int>{} << run(91, 100) + run(1, 89) << 0;
        QTest::newRow("cell 100, cell 1 open") << 100 << std::set<int>{1} << Cells{1} << 1;
        QTest::newRow("cell 23, only cell 2 open") << 23 << std::set<int>{2} << run(24, 100) + run(1, 2) << 2;
        // On a 5x5 grid with 1-5 solved, cells 6-10 lie outside it and answer no, so the search
        // asks 6 to 11 and settles on 11.
        QTest::newRow("cell 5 of 25, skips 6-10") << 5 << squareGrid(5, {1, 2, 3, 4, 5}) << run(6, 11) << 11;
        QTest::newRow("cell 45 of 25, wraps to 1") << 45 << squareGrid(5, {45}) << run(46, 100) + Cells{1} << 1;
        QTest::newRow("cell 89 of 81, wraps to 1") << 89 << squareGrid(9, {89}) << run(90, 100) + Cells{1} << 1;
        // Cell 82 is in the ninth row and second column, so it belongs to the 9x9 grid and is
        // found at the first ask.
        QTest::newRow("cell 81 of 81, cell 82 open") << 81 << squareGrid(9, {81}) << Cells{82} << 82;
        QTest::newRow("cell 50 of 100, cell 49 last") << 50 << std::set<int>{49} << run(51, 100) + run(1, 49) << 49;
        QTest::newRow("cell 1, cell 100 last") << 1 << std::set<int>{100} << run(2, 100) << 100;
    }

    void nextOpenCell()
    {
        QFETCH(int, solved);
        QFETCH(CellSet, open);
        QFETCH(Cells, asked);
        QFETCH(int, found);
        Probe probe{open, {}};
        // Both the answer and the exact order of the questions are checked, so a search that asks
        // more cells than needed fails even with the right result.
        QCOMPARE(grid::nextOpenCell(solved, probe.isOpen()), found);
        QCOMPARE(probe.asked, asked);
    }

    void arrowTarget_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<grid::Direction>("direction");
        QTest::addColumn<CellSet>("open");
        QTest::addColumn<Cells>("asked");
        QTest::addColumn<int>("found");

        using enum grid::Direction;
        // full holds every cell of the 10x10 grid, none holds nothing; a move off an edge asks no
        // cell at all and returns 0.
        const std::set<int> none;
        const std::set<int> full = squareGrid(10);
        QTest::newRow("1 up") << 1 << up << full << Cells{} << 0;
        QTest::newRow("1 left") << 1 << left << full << Cells{} << 0;
        // From cell 1, down walks the column 11, 21, ..., 91 and right walks the row 2 to 10, each
        // stopping at the edge.
        QTest::newRow("1 down, nothing open") << 1 << down << none << run(11, 91, 10) << 0;
        QTest::newRow("1 right, nothing open") << 1 << right << none << run(2, 10) << 0;
        QTest::newRow("10 up") << 10 << up << full << Cells{} << 0;
        QTest::newRow("10 right") << 10 << right << full << Cells{} << 0;
        QTest::newRow("10 left") << 10 << left << full << Cells{9} << 9;
        QTest::newRow("91 down") << 91 << down << full << Cells{} << 0;
        QTest::newRow("91 left") << 91 << left << full << Cells{} << 0;
        QTest::newRow("91 up") << 91 << up << full << Cells{81} << 81;
        QTest::newRow("100 down") << 100 << down << full << Cells{} << 0;
        QTest::newRow("100 right") << 100 << right << full << Cells{} << 0;
        QTest::newRow("100 up, nothing open") << 100 << up << none << run(90, 10, -10) << 0;
        QTest::newRow("100 left, nothing open") << 100 << left << none << run(99, 91, -1) << 0;
        // Cell 20 ends its row, 95 is in the bottom row and 11 starts its row, so these moves ask
        // nothing rather than going on to 21, 5 or 10.
        QTest::newRow("20 right, no wrap") << 20 << right << full << Cells{} << 0;
        QTest::newRow("95 down, no wrap") << 95 << down << full << Cells{} << 0;
        QTest::newRow("11 left, no wrap") << 11 << left << full << Cells{} << 0;
        // A move passes closed cells along its line and returns the first open one: from 45, cells
        // 46 and 47 answer no, so 48 is the target.
        QTest::newRow("45 right over 46, 47") << 45 << right << std::set<int>{48, 49, 50} << Cells{46, 47, 48} << 48;
        QTest::newRow("45 right, 46-50 solved") << 45 << right << std::set<int>{1, 44, 55} << run(46, 50) << 0;
        QTest::newRow("45 up") << 45 << up << full << Cells{35} << 35;
        QTest::newRow("45 down over 55") << 45 << down << std::set<int>{65, 95} << Cells{55, 65} << 65;
        QTest::newRow("45 left to 41") << 45 << left << std::set<int>{41} << run(44, 41, -1) << 41;
        // On a 5x5 grid a move still walks to the 10x10 edge, asking the cells outside the grid,
        // which answer no, and returns 0 when none is open.
        QTest::newRow("25 cells: 5 right") << 5 << right << squareGrid(5) << run(6, 10) << 0;
        QTest::newRow("25 cells: 41 down") << 41 << down << squareGrid(5) << run(51, 91, 10) << 0;
        QTest::newRow("25 cells: 45 down") << 45 << down << squareGrid(5) << run(55, 95, 10) << 0;
        QTest::newRow("25 cells: 45 right") << 45 << right << squareGrid(5) << run(46, 50) << 0;
        QTest::newRow("25 cells: 45 up") << 45 << up << squareGrid(5) << Cells{35} << 35;
        QTest::newRow("25 cells: 45 left") << 45 << left << squareGrid(5) << Cells{44} << 44;
    }

    void arrowTarget()
    {
        QFETCH(int, from);
        QFETCH(grid::Direction, direction);
        QFETCH(CellSet, open);
        QFETCH(Cells, asked);
        QFETCH(int, found);
        Probe probe{open, {}};
        QCOMPARE(grid::arrowTarget(from, direction, probe.isOpen()), found);
        QCOMPARE(probe.asked, asked);
    }
};

HM_TEST_GUILESS_MAIN(TestCellRules)
#include "test_cellrules.moc"
