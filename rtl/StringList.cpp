#include "rtl/StringList.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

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
    const bool ownLine = line.data() >= FChars.Data() && line.data() < FChars.Data() + FChars.Size();
    if (ownLine) {
        // A line of this list, which growing the block would move away from under the view.
        Add(std::string(line), room);
        return;
    }
    FLines.push_back({FChars.Size(), LineSize(line.size()), LineSize(line.size() + room)});
    FChars.Append(line);
    FChars.Extend(room);
}

void TStringList::AppendMoving(TLine& line, std::string_view text)
{
    // Twice the room it needs; its old place stays unused. The text is copied first, since it may
    // be part of this list.
    const std::string appended(text);
    const std::uint32_t length = LineSize(std::size_t{line.Length} + appended.size());
    const auto capacity = static_cast<std::uint32_t>(
        std::min<std::size_t>(2 * std::size_t{length}, std::numeric_limits<std::uint32_t>::max()));
    const std::size_t offset = FChars.Size();
    FChars.Extend(capacity);
    std::memmove(FChars.Data() + offset, FChars.Data() + line.Offset, line.Length);
    appended.copy(FChars.Data() + offset + line.Length, appended.size());
    line.Offset = offset;
    line.Length = length;
    line.Capacity = capacity;
}

void TStringList::Reserve(std::size_t lines, std::size_t chars)
{
    FLines.reserve(lines);
    FChars.Reserve(chars);
}
