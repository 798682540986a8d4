#pragma once

#include "rtl/ShortString.h"

#include <algorithm>
#include <array>
#include <string_view>

// The endings an address may have, each drawn with the same chance.
inline constexpr std::array<std::string_view, 8> DomainSuffixes = {
    ".com", ".net", ".org", ".ac.ir", ".ir", ".co.ir", ".info", ".ws",
};

inline constexpr int MaxLocalPartLength = 29;
inline constexpr int MaxDomainLabelLength = 19;

// Letters are drawn from the codes 65 up to, but not including, 90: A to Y, never Z.
inline constexpr int FirstLetterCode = 65;
inline constexpr int LetterCodeBound = 90;

inline constexpr std::size_t MaxAddressLength =
    MaxLocalPartLength + 1 + MaxDomainLabelLength +
    std::ranges::max(DomainSuffixes, {}, &std::string_view::size).size();

// An address is held inline, so that making millions of them costs no heap allocation; the room
// past the longest address lets the maker copy blocks of a fixed size.
using TAddressText = TShortString<64>;

// One made-up address, drawn from RandomSource(): 1 to 29 letters, "@", 1 to 19 letters and a
// suffix, all lower case.
TAddressText MakeAddress();
