#pragma once

#include <string_view>

// A request target as sent, read without decoding anything of it:
// - origin form "/a/b?q" and absolute form "http://host/a/b?q" give the path "/a/b" (and
//   "http://host?q" gives "/"); the query and a fragment are cut off, so they never change the
//   page;
// - any other form (authority "host:80", asterisk "*", "", a path without its "/") gives none.
// The path's bytes stay as sent: percent escapes, NULs, bytes that are not UTF-8 seed the page
// as they are and are never decoded, opened or shown.
struct TMazeTarget {
    bool HasPath = false;
    std::string_view Path;
};
TMazeTarget ReadMazeTarget(std::string_view target);

// Whether a segment of the path is "." or "..", as sent or percent-encoded (%2e): such a path
// names another once a client or a proxy resolves it, which may lie outside the prefix.
bool HasDotSegment(std::string_view path);
