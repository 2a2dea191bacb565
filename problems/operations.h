#pragma once
// The three operations of the drill, in the order of the operation dialog,
// with their signs and their numbers of problem types. A type number counts
// the types of all three in turn: 0..6 are addition types 1..7, 7..11
// subtraction types 1..5 and 12..15 multiplication types 1..4.

#include <array>
#include <cstddef>

namespace problems {

// kotae[n] = uekazu[c] op yokokazu[r].
enum class Operation { add, subtract, multiply };

struct OperationInfo {
    const char* sign; // the operator sign over the left numbers
    int typeCount;    // its types are numbered 1..typeCount
};

inline constexpr std::array<OperationInfo, 3> operations{{
    {"＋", 7},
    {"－", 5},
    {"×", 4},
}};

constexpr const OperationInfo& info(Operation op)
{
    return operations[static_cast<std::size_t>(op)];
}

// The type number of the operation's type 1.
constexpr int firstTypeNumber(Operation op)
{
    int first = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(op); ++i)
        first += operations[i].typeCount;
    return first;
}

// The type number of the operation's type k, counted from 1.
constexpr int typeNumber(Operation op, int k)
{
    return firstTypeNumber(op) + k - 1;
}

constexpr int typeCount = firstTypeNumber(Operation::multiply) + info(Operation::multiply).typeCount;

} // namespace problems
