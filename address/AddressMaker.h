#pragma once

#include "rtl/ShortString.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>

class TRandomSource;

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

// One made-up address, drawn from the source given: 1 to 29 letters, "@", 1 to 19 letters and a
// suffix, all lower case. Without a source, drawn from RandomSource().
TAddressText MakeAddress(TRandomSource& random);
TAddressText MakeAddress();

// The same address, with the same draws, made straight into room for AddressRoom bytes, of which
// those past the address are left undefined; returns the address's length. For a caller that
// writes millions of addresses into a buffer of its own.
std::size_t WriteAddress(TRandomSource& random, char* room);
std::size_t WriteAddress(char* room);

// The longest domain name DNS holds, as text.
inline constexpr std::size_t MaxDomainNameLength = 253;

// The room an address at a given domain is made in, as AddressRoom is for MakeAddress's.
inline constexpr std::size_t AddressAtRoom = 288;
static_assert(MaxLocalPartLength + 1 + MaxDomainNameLength <= AddressAtRoom);

// An address at one of the domains given, for a site that would rather not send robots to other
// people's domains: a local part drawn as MakeAddress draws its own, "@", then one of the domains,
// each drawn with the same chance. Made into room for AddressAtRoom bytes, of which those past
// the address are left undefined; returns the address's length. The domains are neither empty
// nor longer than MaxDomainNameLength (CheckDomainName).
std::size_t WriteAddressAt(TRandomSource& random, std::span<const std::string> domains, char* room);
std::string MakeAddressAt(TRandomSource& random, std::span<const std::string> domains);

// Raises EConvertError naming the text unless it is a domain name an address may end in: labels
// of letters, digits and inner hyphens, 1 to 63 characters each, joined by dots, 253 characters
// at most.
void CheckDomainName(std::string_view text);

// The next address made straight into the memory of a text's lines, where it stays, as the next
// line: for a TLineStore, or a text area over one (LineRoom and AddWrittenLine). The window's
// Generate and BM_LineStoreGenerate both make their lines so.
template <class TLines>
void AddAddressLine(TLines& lines)
{
    static_assert(MaxAddressLength + 2 <= AddressRoom, "the line end fits the room");
    lines.AddWrittenLine(WriteAddress(lines.LineRoom(AddressRoom)));
}
