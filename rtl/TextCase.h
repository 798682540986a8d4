#pragma once

#include <span>

// ASCII lower-casing in place: A to Z become a to z, every other byte stays as it is.
inline void LowerCase(std::span<char> text) noexcept
{
    // Branch-free, so that the compiler can treat many bytes at once.
    for (char& c : text)
        c = static_cast<char>(c + (static_cast<unsigned char>(c - 'A') < 26 ? 'a' - 'A' : 0));
}
