#include "address/AddressMaker.h"

#include "address/RandomSource.h"
#include "rtl/TextCase.h"

#include <cstring>

namespace {

constexpr std::size_t SuffixBlock = 8;

// Each suffix padded to a block, to be copied in one move.
constexpr auto PaddedSuffixes = [] {
    std::array<std::array<char, SuffixBlock>, DomainSuffixes.size()> table{};
    for (std::size_t i = 0; i < DomainSuffixes.size(); ++i)
        DomainSuffixes[i].copy(table[i].data(), SuffixBlock);
    return table;
}();

static_assert(MaxAddressLength - 6 + SuffixBlock <= 64, "the text must have room for a whole block");

} // namespace

TAddressText MakeAddress()
{
    // Built in a local buffer with a local length: byte writes into storage that cannot be seen
    // from outside cannot alias the generator state or the length, so both stay in registers.
    // Everything after the draws is of a fixed size, with no branches that depend on the address.
    TRandomSource& random = RandomSource();
    std::array<char, 64> text{};
    std::size_t length = 0;
    const auto appendLetters = [&](int count) {
        for (int i = 0; i < count; ++i)
            text[length++] = static_cast<char>(random.InRange(FirstLetterCode, LetterCodeBound));
    };

    appendLetters(random.Below(MaxLocalPartLength) + 1);
    text[length++] = '@';
    appendLetters(random.Below(MaxDomainLabelLength) + 1);
    const auto suffix = static_cast<std::size_t>(random.Below(static_cast<int>(DomainSuffixes.size())));
    std::memcpy(text.data() + length, PaddedSuffixes[suffix].data(), SuffixBlock);
    length += DomainSuffixes[suffix].size();

    LowerCase(text);
    return TAddressText(text, length);
}
