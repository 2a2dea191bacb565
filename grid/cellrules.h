#pragma once
// The rules of the answer grid that need no window: where a cell lies, its
// cross, the judgement of its text, the next open cell and the arrow moves.
// Cells are numbered 1 to 100 row by row from the top left.

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace grid {

constexpr int side = 10;
constexpr int cellCount = side * side;

inline int rowOf(int n) { return (n - 1) / side + 1; }
inline int columnOf(int n) { return (n - 1) % side + 1; }
inline int cellAt(int row, int column) { return (row - 1) * side + column; }

// The cells of the cross of cell n: those above it in its column from the
// top down, then those left of it in its row from the left.
std::vector<int> crossCells(int n);

// A text is right when it equals the expected answer written in decimal
// digits, character for character: nothing is trimmed or converted.
bool isRightAnswer(const QString& text, std::int32_t expected);

using IsOpen = std::function<bool(int cell)>;

// The next open cell after cell n was solved: the first open one of
// n+1..100, then 1..n-1; 0 when none is left.
int nextOpenCell(int n, const IsOpen& isOpen);

// The direction of an arrow key.
enum class Direction { left, up, right, down };

// The cell an arrow key moves to from cell n: the nearest open cell in that
// direction within the cell's own column or row, without wrapping; 0 when
// there is none.
int arrowTarget(int n, Direction direction, const IsOpen& isOpen);

} // namespace grid
