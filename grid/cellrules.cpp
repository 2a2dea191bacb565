/*
 * Cell arithmetic for the 10 by 10 grid: the cross, the judgement by exact text, and two searches
 * that ask the caller's IsOpen test which cells still count, answering 0 when none does.
 */
#include "grid/cellrules.h"

namespace grid {

std::vector<int> crossCells(int n)
{
    const int r = rowOf(n);
    const int c = columnOf(n);
    std::vector<int> cells;
    // The cells above plus those to the left make r-1 plus c-1 cells; cell 23 (row 3, column 3)
    // yields 3, 13, 21, 22.
    cells.reserve(std::size_t(r + c - 2));
    for (int row = 1; row < r; ++row)
        cells.push_back(cellAt(row, c));
    for (int column = 1; column < c; ++column)
        cells.push_back(cellAt(r, column));
    return cells;
}

bool isRightAnswer(const QString& text, std::int32_t expected)
{
    return text == QString::number(expected);
}

int nextOpenCell(int n, const IsOpen& isOpen)
{
    for (int step = 1; step < cellCount; ++step) {
        // This wraps past 100: from n=98 the steps give 99, 100, 1, and so on; the steps stop
        // before 100, so n itself is never offered.
        const int m = (n - 1 + step) % cellCount + 1;
        if (isOpen(m))
            return m;
    }
    return 0;
}

int arrowTarget(int n, Direction direction, const IsOpen& isOpen)
{
    int dRow = 0;
    int dColumn = 0;
    switch (direction) {
    case Direction::up: dRow = -1; break;
    case Direction::down: dRow = 1; break;
    case Direction::left: dColumn = -1; break;
    case Direction::right: dColumn = 1; break;
    }
    int row = rowOf(n) + dRow;
    int column = columnOf(n) + dColumn;
    for (; row >= 1 && row <= side && column >= 1 && column <= side; row += dRow, column += dColumn) {
        const int m = cellAt(row, column);
        if (isOpen(m))
            return m;
    }
    return 0;
}

} // namespace grid
