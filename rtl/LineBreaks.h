#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

// The one rule by which the program reads line breaks in a text: CR LF, a lone CR and a lone LF
// each end one line, so that LF followed by CR ends two. A text's lines are what lies between the
// breaks; an empty text has none, and a final break does not start an empty last line.
//
// Calls onLine(line, ended) for each line in order: ended is false only for a last line that no
// break ends. The line is a view into the text.
template <class OnLine>
void ForEachLineOf(std::string_view text, OnLine&& onLine)
{
    const char* const begin = text.data();
    const std::size_t size = text.size();
    // The next CR and the next LF are each looked for again only once passed, so that a text
    // without one of them is still read once, a memchr at a time.
    const auto find = [&](std::size_t from, char c) {
        const void* found = std::memchr(begin + from, c, size - from);
        return found == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(found) - begin);
    };
    std::size_t nextCr = size == 0 ? 0 : find(0, '\r');
    std::size_t nextLf = size == 0 ? 0 : find(0, '\n');
    std::size_t pos = 0;
    while (pos < size) {
        if (nextCr < pos)
            nextCr = find(pos, '\r');
        if (nextLf < pos)
            nextLf = find(pos, '\n');
        const std::size_t end = nextCr < nextLf ? nextCr : nextLf;
        const std::string_view line = text.substr(pos, end - pos);
        pos = end;
        if (pos < size && begin[pos] == '\r')
            ++pos;
        if (pos < size && begin[pos] == '\n')
            ++pos;
        onLine(line, pos > end);
    }
}
