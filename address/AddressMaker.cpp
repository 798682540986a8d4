#include "address/AddressMaker.h"

#include "address/RandomSource.h"

#include <cstdint>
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
static_assert((MaxLocalPartLength + 1 + MaxDomainLabelLength + TRandomSource::AheadBlock - 1) /
                      TRandomSource::AheadBlock * TRandomSource::AheadBlock <=
                  AddressRoom,
              "the room must hold the letters' whole blocks");

constexpr auto LetterCount = static_cast<std::uint32_t>(LetterCodeBound - FirstLetterCode);
constexpr auto SuffixCount = static_cast<std::uint32_t>(DomainSuffixes.size());

// The address made draw by draw, in the documented order: the local part's length and letters,
// the label's length and letters, the suffix.
std::size_t WriteAddressDrawByDraw(char* room)
{
    // Drawn from a local copy of the source, with a local length: byte writes through room may
    // alias anything but these, so both stay in registers.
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
    const auto suffix = static_cast<std::size_t>(random.Below(static_cast<int>(SuffixCount)));
    std::memcpy(room + length, PaddedSuffixes[suffix].data(), Block);
    length += DomainSuffixes[suffix].size();

    RandomSource() = random;
    return length;
}

} // namespace

std::size_t WriteAddress(char* room)
{
    // The same draws, made ahead of the source (see TRandomSource::BelowAhead) in a different
    // order: the two lengths first, then both runs of letters as one, with a letter drawn for the
    // label's length too where the "@" then goes, then the suffix. Only when a draw might have been
    // biased, about once in five million addresses, is the address made again draw by draw.
    // With AVX-512, 2.5 times as fast as draw by draw (BM_MakeAddress: 18 ns against 45).
    TRandomSource& random = RandomSource();
    std::uint32_t local = 0, label = 0, suffix = 0;
    bool sound = random.BelowAhead(1, MaxLocalPartLength, local);
    ++local;
    sound &= random.BelowAhead(local + 2, MaxDomainLabelLength, label);
    ++label;
    const std::size_t run = local + 1 + label;
    sound &= random.BytesAhead(2, run, LetterCount, 'a', room);
    sound &= random.BelowAhead(run + 2, SuffixCount, suffix);
    if (!sound) [[unlikely]]
        return WriteAddressDrawByDraw(room);

    random.Skip(run + 2);
    room[local] = '@';
    std::memcpy(room + run, PaddedSuffixes[suffix].data(), Block);
    return run + DomainSuffixes[suffix].size();
}

TAddressText MakeAddress()
{
    std::array<char, AddressRoom> text{};
    const std::size_t length = WriteAddress(text.data());
    return TAddressText(text, length);
}
