#include "address/AddressMaker.h"

#include "address/RandomSource.h"

#include <cstring>

namespace {

// Letters and suffixes are written in blocks of this many bytes, each one move of fixed size.
constexpr std::size_t Block = 8;

// Each suffix padded to a block.
constexpr auto PaddedSuffixes = [] {
    std::array<std::array<char, Block>, DomainSuffixes.size()> table{};
    for (std::size_t i = 0; i < DomainSuffixes.size(); ++i)
        DomainSuffixes[i].copy(table[i].data(), Block);
    return table;
}();

// The letters are drawn as capitals and written in lower case, as lower-casing the whole address
// would leave them; the rest of it is lower case already.
constexpr int LowerCaseShift = 'a' - 'A';

static_assert(MaxAddressLength - DomainSuffixes[0].size() + Block <= AddressRoom,
              "the room must hold a whole block past the last letter");

} // namespace

std::size_t WriteAddress(char* room)
{
    // Drawn from a local copy of the source, with a local length: byte writes through room may
    // alias anything but these, so both stay in registers. Everything after the draws is of a
    // fixed size (BM_MakeAddress).
    TRandomSource random = RandomSource();
    std::size_t length = 0;
    const auto appendLetters = [&](int count) {
        for (int i = 0; i < count; ++i)
            room[length++] =
                static_cast<char>(random.InRange(FirstLetterCode, LetterCodeBound) + LowerCaseShift);
    };

    appendLetters(random.Below(MaxLocalPartLength) + 1);
    room[length++] = '@';
    appendLetters(random.Below(MaxDomainLabelLength) + 1);
    const auto suffix = static_cast<std::size_t>(random.Below(static_cast<int>(DomainSuffixes.size())));
    std::memcpy(room + length, PaddedSuffixes[suffix].data(), Block);
    length += DomainSuffixes[suffix].size();

    RandomSource() = random;
    return length;
}

TAddressText MakeAddress()
{
    std::array<char, AddressRoom> text{};
    const std::size_t length = WriteAddress(text.data());
    return TAddressText(text, length);
}
