#include "address/AddressMaker.h"

#include "address/RandomSource.h"
#include "rtl/Exceptions.h"

#include <cassert>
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
std::size_t WriteAddressDrawByDraw(TRandomSource& source, char* room)
{
    // Drawn from a local copy of the source, with a local length: byte writes through room may
    // alias anything but these, so both stay in registers.
    TRandomSource random = source;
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

    source = random;
    return length;
}

// A local part alone, draw by draw: its length, then its letters.
std::size_t WriteLocalPartDrawByDraw(TRandomSource& source, char* room)
{
    TRandomSource random = source;
    const int length = random.Below(MaxLocalPartLength) + 1;
    for (int i = 0; i < length; ++i)
        room[i] = static_cast<char>(random.InRange(FirstLetterCode, LetterCodeBound) + LowerCaseShift);
    source = random;
    return static_cast<std::size_t>(length);
}

// The same draws made ahead, as WriteAddress makes its own.
std::size_t WriteLocalPart(TRandomSource& random, char* room)
{
    std::uint32_t local = 0;
    bool sound = random.BelowAhead(1, MaxLocalPartLength, local);
    ++local;
    sound &= random.BytesAhead(2, local, LetterCount, 'a', room);
    if (!sound) [[unlikely]]
        return WriteLocalPartDrawByDraw(random, room);
    random.Skip(local + 1);
    return local;
}

bool IsLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsDomainLabel(std::string_view label)
{
    return !label.empty() && label.size() <= 63 && IsLetterOrDigit(label.front()) &&
           IsLetterOrDigit(label.back()) &&
           std::ranges::all_of(label, [](char c) { return IsLetterOrDigit(c) || c == '-'; });
}

} // namespace

std::size_t WriteAddress(char* room)
{
    return WriteAddress(RandomSource(), room);
}

std::size_t WriteAddress(TRandomSource& random, char* room)
{
    // The same draws, made ahead of the source (see TRandomSource::BelowAhead) in a different
    // order: the two lengths first, then both runs of letters as one, with a letter drawn for the
    // label's length too where the "@" then goes, then the suffix. Only when a draw might have been
    // biased, about once in five million addresses, is the address made again draw by draw
    // (BM_MakeAddress).
    std::uint32_t local = 0, label = 0, suffix = 0;
    bool sound = random.BelowAhead(1, MaxLocalPartLength, local);
    ++local;
    sound &= random.BelowAhead(local + 2, MaxDomainLabelLength, label);
    ++label;
    const std::size_t run = local + 1 + label;
    sound &= random.BytesAhead(2, run, LetterCount, 'a', room);
    sound &= random.BelowAhead(run + 2, SuffixCount, suffix);
    if (!sound) [[unlikely]]
        return WriteAddressDrawByDraw(random, room);

    random.Skip(run + 2);
    room[local] = '@';
    std::memcpy(room + run, PaddedSuffixes[suffix].data(), Block);
    return run + DomainSuffixes[suffix].size();
}

TAddressText MakeAddress(TRandomSource& random)
{
    std::array<char, AddressRoom> text{};
    const std::size_t length = WriteAddress(random, text.data());
    return TAddressText(text, length);
}

TAddressText MakeAddress()
{
    return MakeAddress(RandomSource());
}

std::size_t WriteAddressAt(TRandomSource& random, std::span<const std::string> domains, char* room)
{
    assert(!domains.empty());
    std::size_t length = WriteLocalPart(random, room);
    room[length++] = '@';
    const std::string& domain =
        domains[static_cast<std::size_t>(random.Below(static_cast<std::int32_t>(domains.size())))];
    std::memcpy(room + length, domain.data(), domain.size());
    return length + domain.size();
}

std::string MakeAddressAt(TRandomSource& random, std::span<const std::string> domains)
{
    std::array<char, AddressAtRoom> text{};
    return std::string(text.data(), WriteAddressAt(random, domains, text.data()));
}

void CheckDomainName(std::string_view text)
{
    bool sound = !text.empty() && text.size() <= MaxDomainNameLength;
    for (std::size_t start = 0; sound;) {
        const std::size_t dot = text.find('.', start);
        sound = IsDomainLabel(text.substr(start, dot - start));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    if (!sound)
        throw EConvertError("'" + std::string(text) + "' is not a domain name");
}
