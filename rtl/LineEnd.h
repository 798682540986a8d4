#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

// A text area's line end: every line but the last ends in CR LF, which is one position of the
// text (nothing lies between its CR and its LF, TLineStore::IsPosition) and one character to a
// screen reader or another program's LF.
inline constexpr std::size_t LineEndSize = 2;

// Whether a cut of the bytes at an offset would part a CR from its LF.
constexpr bool PartsLineEnd(std::string_view bytes, std::size_t at) noexcept
{
    return at > 0 && at < bytes.size() && bytes[at - 1] == '\r' && bytes[at] == '\n';
}

// Characters in bytes of such a text whose line ends are whole: one for each CR LF.
inline std::size_t CharactersIn(std::string_view bytes) noexcept
{
    return bytes.size() - static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}
