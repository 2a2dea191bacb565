#include "problems/generators.h"

#include "problems/random.h"

#include <algorithm>
#include <array>

namespace problems {

namespace {

using enum Operation;
using enum ExtraRule;
using enum Order;

constexpr std::array<GeneratorInfo, typeCount> generators{{
    // handler       top        left       operation  extra rule         order
    {"btasu1Click", {0, 9},   {0, 9},   add,      none,              topsLeftsAnswers},
    {"btasu2Click", {10, 19}, {0, 9},   add,      none,              topsLeftsAnswers},
    {"btasu3Click", {10, 89}, {0, 9},   add,      none,              topsLeftsAnswers},
    {"btasu4Click", {10, 19}, {10, 19}, add,      none,              topsLeftsAnswers},
    {"btasu5Click", {10, 79}, {10, 79}, add,      rowSumsAtMost99,   topsLeftsRowAnswers},
    {"btasu6Click", {10, 99}, {10, 99}, add,      rowSumsAtLeast100, topsLeftsRowAnswers},
    {"btasu7Click", {0, 99},  {0, 99},  add,      none,              topsLeftsAnswers},
    {"bhiku1Click", {10, 19}, {0, 9},   subtract, none,              topsLeftsAnswers},
    {"bhiku2Click", {10, 89}, {0, 9},   subtract, none,              topsLeftsAnswers},
    {"bhiku3Click", {20, 99}, {10, 19}, subtract, none,              topsLeftsAnswers},
    {"bhiku4Click", {0, 99},  {10, 79}, subtract, topAboveEveryLeft, leftsTopsAnswers},
    {"bhiku5Click", {0, 99},  {0, 79},  subtract, topAboveEveryLeft, leftsTopsAnswers},
    {"bkake1Click", {0, 9},   {0, 9},   multiply, none,              topsLeftsAnswers},
    {"bkake2Click", {10, 19}, {0, 9},   multiply, none,              topsLeftsAnswers},
    {"bkake3Click", {10, 99}, {0, 9},   multiply, none,              topsLeftsAnswers},
    {"bkake4Click", {0, 99},  {0, 9},   multiply, none,              topsLeftsAnswers},
}};

// Each operation's rows follow one another in the order of the operations.
constexpr bool rowsFollowTheOperations()
{
    for (const Operation op : {add, subtract, multiply})
        for (int k = 1; k <= info(op).typeCount; ++k)
            if (generators[static_cast<std::size_t>(typeNumber(op, k))].operation != op)
                return false;
    return true;
}
static_assert(rowsFollowTheOperations());

enum class Side { top, left };

std::int32_t answer(Operation operation, std::int32_t top, std::int32_t left)
{
    switch (operation) {
    case add: return top + left;
    case subtract: return top - left;
    case multiply: return top * left;
    }
    return 0;
}

void storeRowAnswers(const GeneratorInfo& type, Tables& t, int row)
{
    for (int column = 1; column <= 10; ++column)
        t.kotae[(row - 1) * 10 + column] = answer(type.operation, t.uekazu[column], t.yokokazu[row]);
}

// The answers of a candidate left number's row are those stored for it by the
// rows-with-answers order; they are computed here from the top numbers, so the
// rule reads the same values whatever the order.
bool passesExtraRule(const GeneratorInfo& type, Side side, std::int32_t x, const Tables& t)
{
    const auto tops = t.uekazu.begin() + 1;
    const auto lefts = t.yokokazu.begin() + 1;
    const auto rowAnswers = [&](auto test) {
        return std::all_of(tops, tops + 10, [&](std::int32_t top) { return test(answer(type.operation, top, x)); });
    };
    switch (type.extraRule) {
    case none: return true;
    case rowSumsAtMost99: return side == Side::top || rowAnswers([](std::int32_t a) { return a <= 99; });
    case rowSumsAtLeast100: return side == Side::top || rowAnswers([](std::int32_t a) { return a >= 100; });
    case topAboveEveryLeft: return side == Side::left || std::all_of(lefts, lefts + 10, [x](std::int32_t l) { return x > l; });
    }
    return true;
}

// Number k of a side by the distinct draw: reseed from the clock reading,
// draw from the side's range, (rows with their answers: store x and the
// row's answers), then test the extra rule and distinctness from numbers
// 1..k-1 of the same side. A rejected draw waits for the clock's next reading
// and draws again from that one; an accepted one returns, and the next
// number's first draw is made at once, at the same reading.
//
// Drawing again at the same reading would give nothing new: equal readings
// give equal seeds and so equal draws, and while one number is being drawn
// nothing that a draw or its tests read changes (the earlier numbers of the
// side, the other side and the top numbers stay as they are, and the
// candidate's own entry and row are rewritten from the candidate alone).
std::int32_t drawNumber(const GeneratorInfo& type, Side side, int k, Tables& t, Clock& clock, Random& random)
{
    auto& numbers = side == Side::top ? t.uekazu : t.yokokazu;
    const Range range = side == Side::top ? type.top : type.left;
    std::int64_t reading = clock.millisecondsOfDay();
    for (;;) {
        random.reseed(reading);
        const std::int32_t x = range.low + random.draw(range.high - range.low + 1);
        if (side == Side::left && type.order == topsLeftsRowAnswers) {
            numbers[k] = x;
            storeRowAnswers(type, t, k);
        }
        if (passesExtraRule(type, side, x, t)
            && std::find(numbers.begin() + 1, numbers.begin() + k, x) == numbers.begin() + k)
            return x;
        clock.waitForNextMillisecond(reading);
        reading = clock.millisecondsOfDay();
    }
}

void drawSide(const GeneratorInfo& type, Side side, Tables& t, Clock& clock, Random& random)
{
    auto& numbers = side == Side::top ? t.uekazu : t.yokokazu;
    for (int k = 1; k <= 10; ++k)
        numbers[k] = drawNumber(type, side, k, t, clock, random);
}

} // namespace

const GeneratorInfo& generator(int typeNumber)
{
    return generators.at(static_cast<std::size_t>(typeNumber));
}

void generate(int typeNumber, Tables& tables, Clock& clock)
{
    const GeneratorInfo& type = generator(typeNumber);
    Random random;
    const bool leftsFirst = type.order == leftsTopsAnswers;
    drawSide(type, leftsFirst ? Side::left : Side::top, tables, clock, random);
    drawSide(type, leftsFirst ? Side::top : Side::left, tables, clock, random);
    if (type.order != topsLeftsRowAnswers) {
        for (int row = 1; row <= 10; ++row)
            storeRowAnswers(type, tables, row);
    }
}

} // namespace problems
