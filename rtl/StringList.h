#pragma once

#include "rtl/LargeBuffer.h"

#include <cassert>
#include <cstdint>
#include <string_view>
#include <vector>

// An ordered list of single-byte texts, indexed from 0.
//
// The lines share one block of characters instead of holding a heap block each: a list of a
// million lines is then two allocations, not a million. A line may keep spare room after it, so
// that appending to it later costs no move.
//
// An index out of range is the caller's fault: debug builds stop at it.
class TStringList {
public:
    int Count() const noexcept { return static_cast<int>(FLines.size()); }
    std::string_view operator[](int index) const noexcept
    {
        assert(index >= 0 && index < Count());
        const TLine& line = FLines[static_cast<std::size_t>(index)];
        return {FChars.Data() + line.Offset, line.Length};
    }

    // Adds a line at the end, with room for that many more characters after it. A line that
    // would pass 4 GiB raises std::length_error.
    void Add(std::string_view line, std::size_t room = 0);

    // Appends text to the end of the line at index.
    void Append(int index, std::string_view text)
    {
        assert(index >= 0 && index < Count());
        TLine& line = FLines[static_cast<std::size_t>(index)];
        if (text.size() > line.Capacity - line.Length) {
            AppendMoving(line, text);
            return;
        }
        text.copy(FChars.Data() + line.Offset + line.Length, text.size());
        line.Length += static_cast<std::uint32_t>(text.size());
    }

    // Makes room in advance for lines and their characters.
    void Reserve(std::size_t lines, std::size_t chars);

private:
    // 16 bytes a line; a line is a text of at most 4 GiB.
    struct TLine {
        std::size_t Offset;
        std::uint32_t Length;
        std::uint32_t Capacity;
    };

    // Appends to a line that has no room left, moving it to the end.
    void AppendMoving(TLine& line, std::string_view text);

    std::vector<TLine> FLines;
    TLargeBuffer FChars;
};
