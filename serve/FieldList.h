#pragma once

#include <string_view>
#include <vector>

// Header fields' lists ("a, b", "for=x; proto=y"): their items, and the blanks around an item that
// a field's syntax allows.

inline std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The items between separators, each trimmed; empty ones kept, so that a caller can refuse them.
inline std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
        const std::size_t end = text.find(separator, at);
        parts.push_back(Trimmed(text.substr(at, end - at)));
        if (end == std::string_view::npos)
            return parts;
        at = end + 1;
    }
}
