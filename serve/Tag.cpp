/*
 * Packs a visit into a 128-bit block, moves it to and from 28 base-25 letters, and converts
 * networks and hours to the text of the log line. A tag is made in this order: TagPlainBlock, then
 * encryption, then WriteTagLetters. ReadTagLetters and ReadTagPlainBlock undo those steps in
 * reverse. The field widths below must add to 128, as the static_assert checks.
 */
#include "serve/Tag.h"

#include <array>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>

namespace {

__extension__ using UInt128 = unsigned __int128;

// All ones, whose top 32 bits never equal IPv4Marker, so NetworkText checks it first.
constexpr std::uint64_t UnknownNetwork = ~std::uint64_t{0};
constexpr std::uint64_t IPv4Marker = std::uint64_t{0xFFFF} << 32;
constexpr std::uint64_t IPv4MarkerMask = ~std::uint64_t{0} << 32;

// 2000-01-01T00Z in hours since 1970.
constexpr std::int64_t FirstTagHour = 946'684'800 / 3600;
constexpr int HourBits = 20;
constexpr int PageIdBits = 12;
constexpr int PlaceBits = 8;
constexpr int CheckBits = 24;
static_assert(64 + HourBits + PageIdBits + PlaceBits + CheckBits == 128);
static_assert(MaxTagsPerPage == 1 << PlaceBits && PageIdCount == 1 << PageIdBits);

// Letters a to y: 25 of them, so z never appears.
constexpr int LetterBase = 25;

UInt128 BlockNumber(const TTagBlock& block)
{
    UInt128 number = 0;
    for (const std::uint8_t byte : block)
        number = number << 8 | byte;
    return number;
}

TTagBlock NumberBlock(UInt128 number)
{
    TTagBlock block{};
    // Fills from the last byte back, the least significant first, giving big-endian order that
    // BlockNumber reads back.
    for (std::size_t i = block.size(); i-- > 0; number >>= 8)
        block[i] = static_cast<std::uint8_t>(number);
    return block;
}

std::uint64_t ReadBigEndian(const std::uint8_t* bytes, int count)
{
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

} // namespace

std::uint64_t VisitorNetwork(std::string_view address)
{
    // A bracketed IPv6 literal, as in a URL host, is read without its brackets.
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    // A zone (fe80::1%eth0) names the host's own link, not the visitor.
    address = address.substr(0, address.find('%'));
    // Longer text cannot be an address. The limit also leaves room for the terminating NUL that
    // inet_pton needs.
    if (address.size() >= INET6_ADDRSTRLEN)
        return UnknownNetwork;
    char text[INET6_ADDRSTRLEN] = {};
    address.copy(text, address.size());

    std::uint8_t bytes[16] = {};
    if (::inet_pton(AF_INET, text, bytes) == 1)
        return IPv4Marker | ReadBigEndian(bytes, 4);
    if (::inet_pton(AF_INET6, text, bytes) != 1)
        return UnknownNetwork;
    // A dual-stack socket's IPv4 peer, ::ffff:a.b.c.d.
    static constexpr std::uint8_t Mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::equal(std::begin(Mapped), std::end(Mapped), bytes))
        return IPv4Marker | ReadBigEndian(bytes + 12, 4);
    // Only the first 8 bytes, the /64, are kept.
    return ReadBigEndian(bytes, 8);
}

std::string NetworkText(std::uint64_t network)
{
    if (network == UnknownNetwork)
        return "unknown";
    char text[INET6_ADDRSTRLEN] = {};
    std::uint8_t bytes[16] = {};
    // Only the top 32 bits are checked against the marker, so any IPv6 /64 beginning 0:ffff:: is
    // shown as IPv4.
    if ((network & IPv4MarkerMask) == IPv4Marker) {
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<std::uint8_t>(network >> (24 - 8 * i));
        ::inet_ntop(AF_INET, bytes, text, sizeof text);
        return text;
    }
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<std::uint8_t>(network >> (56 - 8 * i));
    ::inet_ntop(AF_INET6, bytes, text, sizeof text);
    // The low 8 bytes stay zero, so "2001:db8:1:2" prints as "2001:db8:1:2::/64".
    return std::string(text) + "/64";
}

std::uint32_t TagHour(std::int64_t unixTime)
{
    // FirstTagHour is 262968. A time of 946688400, one hour into 2000, gives hour 1. Negative
    // times count as hour 0 before the subtraction.
    const std::int64_t hours = (unixTime < 0 ? 0 : unixTime / 3600) - FirstTagHour;
    // 2^20 hours is about 119.6 years, hence 2119. Later hours wrap by the modulo.
    return hours < 0 ? 0 : static_cast<std::uint32_t>(hours % (std::int64_t{1} << HourBits));
}

std::string TagHourText(std::uint32_t hour)
{
    using namespace std::chrono;
    // The inverse of TagHour for hours that have not wrapped: the hour of the day is the time
    // minus the start of its day.
    const sys_time<hours> time{hours(FirstTagHour + hour)};
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>((time - day).count()));
    return text;
}

std::string PageIdText(std::uint16_t pageId)
{
    std::string text(3, 'a');
    // 25^3 = 15625 covers all 4096 ids. Id 26 gives 'b', then 'b', then 'a', so "abb".
    for (std::size_t i = text.size(); i-- > 0; pageId /= LetterBase)
        text[i] = static_cast<char>('a' + pageId % LetterBase);
    return text;
}

TTagBlock TagPlainBlock(const TTagVisit& visit, int place)
{
    UInt128 number = visit.Network;
    // Each field is masked before it is shifted in, so an out-of-range hour, id or place cannot
    // spill into its neighbour. The last shift leaves the 24 check bits zero.
    number = number << HourBits | (visit.Hour & ((1u << HourBits) - 1));
    number = number << PageIdBits | (visit.PageId & (PageIdCount - 1));
    number = number << PlaceBits | (static_cast<unsigned>(place) & ((1u << PlaceBits) - 1));
    return NumberBlock(number << CheckBits);
}

std::optional<TTagVisit> ReadTagPlainBlock(const TTagBlock& block)
{
    UInt128 number = BlockNumber(block);
    if ((number & ((UInt128{1} << CheckBits) - 1)) != 0)
        return std::nullopt;
    // The place is skipped: it only tells a page's tags apart and is not part of the visit.
    number >>= CheckBits + PlaceBits;
    TTagVisit visit;
    visit.PageId = static_cast<std::uint16_t>(number & (PageIdCount - 1));
    number >>= PageIdBits;
    visit.Hour = static_cast<std::uint32_t>(number & ((1u << HourBits) - 1));
    visit.Network = static_cast<std::uint64_t>(number >> HourBits);
    return visit;
}

namespace {

// 25^13, the most letters' worth that fits 64 bits, and 25^7.
constexpr std::uint64_t ThirteenLetters = 1'490'116'119'384'765'625u;
constexpr std::uint64_t SevenLetters = 6'103'515'625u;

// The 625 pairs of letters, so that a number is written two letters at a step.
constexpr auto LetterPairs = [] {
    std::array<std::array<char, 2>, LetterBase * LetterBase> pairs{};
    for (std::size_t i = 0; i < pairs.size(); ++i)
        pairs[i] = {static_cast<char>('a' + i / LetterBase), static_cast<char>('a' + i % LetterBase)};
    return pairs;
}();

void WriteLetters(std::uint64_t number, char* out, std::size_t count)
{
    std::size_t i = count;
    // Writes from the end two digits at a time. An odd count leaves out[0] for the last single
    // digit.
    for (; i >= 2; i -= 2, number /= LetterPairs.size())
        std::memcpy(out + i - 2, LetterPairs[number % LetterPairs.size()].data(), 2);
    if (i == 1)
        out[0] = static_cast<char>('a' + number % LetterBase);
}

// Thirteen letters as two numbers, each written on its own: two short chains of divisions, which
// the processor runs side by side, not one long one.
void WriteThirteenLetters(std::uint64_t number, char* out)
{
    // The number is below 25^13. Dividing by 25^7 leaves below 25^6 for the first 6 letters, and
    // the remainder fills the next 7.
    WriteLetters(number / SevenLetters, out, 6);
    WriteLetters(number % SevenLetters, out + 6, 7);
}

// (high * 2^64 + low) / divisor, with its remainder, for high < divisor: the processor's own wide
// division, which the compiler leaves to a call of its own for any 128-bit dividend.
std::uint64_t DivideWide(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                         std::uint64_t& remainder)
{
    // The quotient then fits 64 bits. On x86-64, divq raises a divide error if it does not.
    assert(high < divisor);
#if defined(__x86_64__)
    std::uint64_t quotient = 0;
    asm("divq %[divisor]" : "=a"(quotient), "=d"(remainder) : "a"(low), "d"(high), [divisor] "rm"(divisor));
    return quotient;
#else
    const UInt128 dividend = static_cast<UInt128>(high) << 64 | low;
    remainder = static_cast<std::uint64_t>(dividend % divisor);
    return static_cast<std::uint64_t>(dividend / divisor);
#endif
}

} // namespace

void WriteTagLetters(const TTagBlock& block, char* out)
{
    // The block's number in three parts of at most thirteen letters, by two of the processor's
    // wide divisions (BM_MazePage/tagged:5).
    const UInt128 number = BlockNumber(block);
    const auto high = static_cast<std::uint64_t>(number >> 64);
    const auto low = static_cast<std::uint64_t>(number);
    std::uint64_t lowLetters = 0, middleLetters = 0;
    // high is first split as qh*25^13 + rh. Dividing rh*2^64+low gives the lowest 13 letters, and
    // the full quotient is qh*2^64 + quotientLow.
    const std::uint64_t quotientLow = DivideWide(high % ThirteenLetters, low, ThirteenLetters, lowLetters);
    // qh is at most 12, below the divisor. The quotient, the number divided by 25^26, is below
    // 2^128/25^26, about 153, so it fits the two top letters.
    const std::uint64_t topLetters =
        DivideWide(high / ThirteenLetters, quotientLow, ThirteenLetters, middleLetters);
    WriteThirteenLetters(lowLetters, out + TagLength - 13);
    WriteThirteenLetters(middleLetters, out + TagLength - 26);
    WriteLetters(topLetters, out, TagLength - 26);
}

std::optional<TTagBlock> ReadTagLetters(std::string_view letters)
{
    if (letters.size() != TagLength)
        return std::nullopt;
    // 25^28 exceeds 2^128, so some 28-letter strings name no block. The check rejects them before
    // number*25+digit can wrap.
    constexpr UInt128 Largest = ~UInt128{0};
    UInt128 number = 0;
    for (const char c : letters) {
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        // Either case is taken. Anything outside a to y, z included, makes the letters none.
        if (lower < 'a' || lower > 'y')
            return std::nullopt;
        const auto digit = static_cast<unsigned>(lower - 'a');
        if (number > (Largest - digit) / LetterBase)
            return std::nullopt;
        number = number * LetterBase + digit;
    }
    return NumberBlock(number);
}
