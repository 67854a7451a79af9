#pragma once
// How often and in what units the operations report progress: GlobalStatus
// (and a large entry's FileStatus) at most every kStatusInterval, and
// percentages that never pass 100.

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace qb::engine {

using StatusClock = std::chrono::steady_clock;
inline constexpr auto kStatusInterval = std::chrono::milliseconds(100);

// part of whole in percent, 0..100; 100 for an empty whole.
inline int percentOf(std::uint64_t part, std::uint64_t whole) {
    if (whole == 0)
        return 100;
    return static_cast<int>(
        std::min<long double>(100, static_cast<long double>(part) * 100 / static_cast<long double>(whole)));
}

}  // namespace qb::engine
