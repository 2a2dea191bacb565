#pragma once
// The random generator of the drill: reseeded from the clock reading before
// every draw. Equal seeds give equal draws.

#include <cstdint>

namespace problems {

class Random {
public:
    // Starts a fresh sequence from `seed`. The seed is scrambled first:
    // readings one millisecond apart would otherwise start the generator from
    // neighbouring states, and their first draws would climb slowly with the
    // clock, so that the numbers of a side came out nearly in order.
    void reseed(std::int64_t seed)
    {
        std::uint32_t h = static_cast<std::uint32_t>(seed) ^ static_cast<std::uint32_t>(seed >> 32);
        h ^= h >> 16;
        h *= 0x85EBCA6Bu;
        h ^= h >> 13;
        h *= 0xC2B2AE35u;
        h ^= h >> 16;
        state_ = h;
    }

    // A whole number from 0 to n - 1 (n >= 1): one step of a 32-bit linear
    // congruential generator, scaled by its high bits.
    std::int32_t draw(std::int32_t n)
    {
        state_ = state_ * 134775813u + 1u;
        return static_cast<std::int32_t>((std::uint64_t{state_} * static_cast<std::uint32_t>(n)) >> 32);
    }

private:
    std::uint32_t state_ = 0;
};

} // namespace problems
