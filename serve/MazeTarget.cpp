#include "serve/MazeTarget.h"

#include <algorithm>

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view start)
{
    return text.size() >= start.size() &&
           std::equal(start.begin(), start.end(), text.begin(), [](char a, char b) {
               return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
           });
}

// The segment with each %2e or %2E read as the dot it stands for.
bool IsDot(std::string_view segment, int dots)
{
    for (int i = 0; i < dots; ++i) {
        if (segment.starts_with('.'))
            segment.remove_prefix(1);
        else if (StartsWithNoCase(segment, "%2e"))
            segment.remove_prefix(3);
        else
            return false;
    }
    return segment.empty();
}

// Where the first of the bytes given stands in text, or its size: as find_first_of, which looks
// each byte up in the set with a call of memchr (serve_bench's cpu_per_page).
std::size_t FirstOf(std::string_view text, std::string_view bytes)
{
    std::size_t i = 0;
    while (i < text.size() && bytes.find(text[i]) == std::string_view::npos)
        ++i;
    return i;
}

} // namespace

TMazeTarget ReadMazeTarget(std::string_view target)
{
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (StartsWithNoCase(target, scheme)) {
            target.remove_prefix(scheme.size());
            const std::size_t path = FirstOf(target, "/?#");
            // No path after the host is the root's.
            if (path == target.size() || target[path] != '/')
                return {.HasPath = true, .Path = "/"};
            target.remove_prefix(path);
            break;
        }
    }
    if (!target.starts_with('/'))
        return {};
    return {.HasPath = true, .Path = target.substr(0, FirstOf(target, "?#"))};
}

bool HasDotSegment(std::string_view path)
{
    while (!path.empty()) {
        path.remove_prefix(1);
        const std::string_view segment = path.substr(0, path.find('/'));
        if (IsDot(segment, 1) || IsDot(segment, 2))
            return true;
        path.remove_prefix(segment.size());
    }
    return false;
}
