#pragma once

// Conversions that behave like the plain casts for every value the game produces,
// and stay defined for the ones it never should: a float-to-int cast of NaN, an
// infinity or an out-of-range value is undefined behaviour, and so is signed overflow.

#include <cmath>
#include <cstdint>
#include <limits>

// Truncation toward zero; NaN gives 0 and out-of-range values the nearest limit.
inline std::int32_t truncateToInt32(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    constexpr double lowest = static_cast<double>(std::numeric_limits<std::int32_t>::min());
    constexpr double highest = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    if (value <= lowest) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (value >= highest) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(value);
}

// The low 32 bits of a result formed in 64 bits: what wrapping 32-bit arithmetic
// would give, without the overflow being undefined (C++20 defines this narrowing
// as modular).
inline std::int32_t wrapToInt32(std::int64_t value)
{
    return static_cast<std::int32_t>(value);
}
