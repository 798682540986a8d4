#include "rtl/StringList.h"

#include <cstring>

void TStringList::Add(std::string_view line, std::size_t room)
{
    FLines.push_back({FChars.size(), line.size(), line.size() + room});
    FChars.append(line);
    FChars.append(room, '\0');
}

void TStringList::Append(int index, std::string_view text)
{
    TLine& line = FLines[static_cast<std::size_t>(index)];
    if (line.Length + text.size() > line.Capacity) {
        // Moves the line to the end with twice the room it needs; its old place stays unused.
        // The text is copied first, since it may be part of this list.
        const std::string appended(text);
        const std::size_t capacity = 2 * (line.Length + appended.size());
        const std::size_t offset = FChars.size();
        FChars.resize(offset + capacity);
        std::memmove(FChars.data() + offset, FChars.data() + line.Offset, line.Length);
        line.Offset = offset;
        line.Capacity = capacity;
        appended.copy(FChars.data() + line.Offset + line.Length, appended.size());
    } else {
        text.copy(FChars.data() + line.Offset + line.Length, text.size());
    }
    line.Length += text.size();
}

void TStringList::Reserve(std::size_t lines, std::size_t chars)
{
    FLines.reserve(lines);
    FChars.reserve(chars);
}
