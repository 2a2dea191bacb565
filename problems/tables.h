#pragma once
// The problem of a run: ten top numbers, ten left numbers and the hundred
// expected answers. Index 0 of every table is unused, so that column c, row r
// and cell n = (r - 1) * 10 + c read as uekazu[c], yokokazu[r] and kotae[n].

#include <array>
#include <cstdint>

namespace problems {

struct Tables {
    std::array<std::int32_t, 11> uekazu{};   // top numbers, columns 1..10
    std::array<std::int32_t, 11> yokokazu{}; // left numbers, rows 1..10
    std::array<std::int32_t, 101> kotae{};   // expected answers, cells 1..100
};

} // namespace problems
