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

// The room an address is made in: the maker writes blocks of a fixed size, which may reach past
// the address's end, but never past this.
inline constexpr std::size_t AddressRoom = 64;

// An address is held inline, so that making millions of them costs no heap allocation.
using TAddressText = TShortString<AddressRoom>;

// One made-up address, drawn from RandomSource(): 1 to 29 letters, "@", 1 to 19 letters and a
// suffix, all lower case.
TAddressText MakeAddress();

// The same address, with the same draws, made straight into room for AddressRoom bytes, of which
// those past the address are left undefined; returns the address's length. For a caller that
// writes millions of addresses into a buffer of its own.
std::size_t WriteAddress(char* room);

// The next address made straight into the memory of a text's lines, where it stays, as the next
// line: for a TLineStore, or a text area over one (LineRoom and AddWrittenLine). The window's
// Generate and BM_LineStoreGenerate both make their lines so.
template <class TLines>
void AddAddressLine(TLines& lines)
{
    static_assert(MaxAddressLength + 2 <= AddressRoom, "the line end fits the room");
    lines.AddWrittenLine(WriteAddress(lines.LineRoom(AddressRoom)));
}
