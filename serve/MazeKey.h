#pragma once

#include <array>
#include <cstdint>
#include <string>

// The secret every page and tag is made from.
struct TMazeKey {
    std::array<std::uint8_t, 32> Bytes{};
};

// Reads the key file, or makes it when missing (getrandom, O_CREAT|O_EXCL, mode 0600).
// Raises Exception (rtl/Exceptions.h) with a one-line message naming the file: unreadable, of the
// wrong size, or readable by group or others (the message names the `chmod 600 FILE` that mends it).
TMazeKey LoadOrMakeKey(const std::string& fileName);
