#include "rtl/StringList.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

std::uint32_t LineSize(std::size_t size)
{
    if (size > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("a line of a string list cannot pass 4 GiB");
    return static_cast<std::uint32_t>(size);
}

} // namespace

void TStringList::Add(std::string_view line, std::size_t room)
{
    FLines.push_back({FChars.size(), LineSize(line.size()), LineSize(line.size() + room)});
    FChars.append(line);
    FChars.append(room, '\0');
}

void TStringList::Append(int index, std::string_view text)
{
    TLine& line = FLines[static_cast<std::size_t>(index)];
    const std::uint32_t length = LineSize(std::size_t{line.Length} + text.size());
    if (length > line.Capacity) {
        // Moves the line to the end with twice the room it needs; its old place stays unused.
        // The text is copied first, since it may be part of this list.
        const std::string appended(text);
        const auto capacity = static_cast<std::uint32_t>(
            std::min<std::size_t>(2 * std::size_t{length}, std::numeric_limits<std::uint32_t>::max()));
        const std::size_t offset = FChars.size();
        FChars.resize(offset + capacity);
        std::memmove(FChars.data() + offset, FChars.data() + line.Offset, line.Length);
        line.Offset = offset;
        line.Capacity = capacity;
        appended.copy(FChars.data() + line.Offset + line.Length, appended.size());
    } else {
        text.copy(FChars.data() + line.Offset + line.Length, text.size());
    }
    line.Length = length;
}

void TStringList::Reserve(std::size_t lines, std::size_t chars)
{
    FLines.reserve(lines);
    FChars.reserve(chars);
}
