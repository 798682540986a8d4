#pragma once

#include <string>
#include <string_view>

// The text with every CR LF, lone CR and lone LF made one CR LF, the plain way: the model the
// tests and fuzz targets hold the line store and SplitLines to.
inline std::string WithCrLfBreaks(std::string_view text)
{
    std::string result;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        if (text[pos] == '\r' || text[pos] == '\n') {
            result += "\r\n";
            if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n')
                ++pos;
        } else {
            result += text[pos];
        }
    }
    return result;
}
