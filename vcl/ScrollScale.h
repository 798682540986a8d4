#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>

// Scroll bar values for a view of any number of lines. A scroll bar holds ints, kept to half their
// range so that a sum of two still fits: up to that, one value is one line; beyond it, values map
// to lines by scale, so that the last line can still be scrolled to.
namespace ScrollScale {

constexpr int Range = std::numeric_limits<int>::max() / 2;

// A value times a number of lines needs more than 64 bits.
__extension__ using TWide = unsigned __int128;

// The bar's maximum when the top line may be anything from 0 to last.
inline int Maximum(std::size_t last) noexcept
{
    return last <= static_cast<std::size_t>(Range) ? static_cast<int>(last) : Range;
}

// The top line a value shows, and the value that shows a top line.
inline std::size_t LineOf(int value, std::size_t last) noexcept
{
    if (value <= 0)
        return 0;
    if (last <= static_cast<std::size_t>(Range))
        return std::min(static_cast<std::size_t>(value), last);
    const auto scaled = static_cast<TWide>(value) * last / static_cast<unsigned>(Range);
    return std::min(static_cast<std::size_t>(scaled), last);
}

// Rounded up, so that the value of the line a value shows is that value again: the bar does not
// slip back a step when the view sets it.
inline int ValueOf(std::size_t line, std::size_t last) noexcept
{
    if (last <= static_cast<std::size_t>(Range))
        return static_cast<int>(std::min(line, last));
    const auto scaled = static_cast<TWide>(std::min(line, last)) * static_cast<unsigned>(Range);
    return static_cast<int>((scaled + last - 1) / last);
}

} // namespace ScrollScale
