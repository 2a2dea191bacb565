#pragma once
// The sixteen problem types, numbered as in problems/operations.h, and the
// one routine that generates a problem of any of them.

#include "problems/clock.h"
#include "problems/operations.h"
#include "problems/tables.h"

#include <cstdint>

namespace problems {

// Both ends included.
struct Range {
    std::int32_t low;
    std::int32_t high;
};

// The one test besides distinctness that a candidate must pass.
enum class ExtraRule {
    none,
    rowSumsAtMost99,   // left number: every answer of its row is 99 or less
    rowSumsAtLeast100, // left number: every answer of its row is 100 or more
    topAboveEveryLeft, // top number: greater than each of the ten left numbers
};

enum class Order {
    topsLeftsAnswers,     // tops, then lefts, then the hundred answers
    leftsTopsAnswers,     // lefts, then tops, then the hundred answers
    topsLeftsRowAnswers,  // tops, then lefts; each candidate left number stores
                          // its row's answers before it is tested
};

struct GeneratorInfo {
    const char* handler; // "btasu1Click" .. "bkake4Click"
    Range top;
    Range left;
    Operation operation;
    ExtraRule extraRule;
    Order order;
};

// The row of one type; typeNumber 0..15, anything else throws std::out_of_range.
const GeneratorInfo& generator(int typeNumber);

// One generation: overwrites all 120 entries of `tables` with a new problem of
// the type. Every top and left number is drawn with the random generator
// reseeded from `clock` before each draw; the call returns when the last
// answer is stored, which takes at least eighteen advances of the clock.
void generate(int typeNumber, Tables& tables, Clock& clock);

} // namespace problems
