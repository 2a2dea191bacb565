#include "grid/cellrules.h"

namespace grid {

std::vector<int> crossCells(int n)
{
    const int r = rowOf(n);
    const int c = columnOf(n);
    std::vector<int> cells;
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
        const int m = (n - 1 + step) % cellCount + 1;
        if (isOpen(m))
            return m;
    }
    return 0;
}

int arrowTarget(int n, int key, const IsOpen& isOpen)
{
    int dRow = 0;
    int dColumn = 0;
    switch (key) {
    case keyUp: dRow = -1; break;
    case keyDown: dRow = 1; break;
    case keyLeft: dColumn = -1; break;
    case keyRight: dColumn = 1; break;
    default: return 0;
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
