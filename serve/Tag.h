#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What a tag says of the visit it was made for, laid out in one 128-bit block that is then
// encrypted (TBlockCipher), most significant bits first:
//   64 bits  the visitor's network: an IPv6 address's /64, or an IPv4 address as 0:ffff:a.b:c.d,
//            a prefix no IPv6 visitor comes from (unrouted); all ones when the visitor is unknown
//   20 bits  the UTC hour, counted from 2000-01-01T00Z (so up to 2119)
//   12 bits  the page id
//    8 bits  the tag's place among the page's tags, so that no two tags of a visit are alike
//   24 bits  zero: a block changed anywhere decrypts to bits that keep these zero once in 2^24
struct TTagVisit {
    std::uint64_t Network = 0;
    std::uint32_t Hour = 0;
    std::uint16_t PageId = 0;

    bool operator==(const TTagVisit&) const = default;
};

using TTagBlock = std::array<std::uint8_t, 16>;

inline constexpr int MaxTagsPerPage = 256;
inline constexpr std::uint16_t PageIdCount = 1 << 12;

// A tag's letters: the encrypted block as a number in base 25, a to y, most significant first.
inline constexpr std::size_t TagLength = 28;
static_assert(TagLength <= 29, "a tag is a local part the address maker could have drawn");

// The network of a visitor's address as text ("203.0.113.7", "2001:db8::1", "[2001:db8::1]",
// "::ffff:203.0.113.7"); the unknown network for anything else.
std::uint64_t VisitorNetwork(std::string_view address);
// "203.0.113.7", "2001:db8:1:2::/64", or "unknown".
std::string NetworkText(std::uint64_t network);

// The tag hour of a time in Unix seconds; times before 2000 count as its first hour, those past
// 2119 wrap around.
std::uint32_t TagHour(std::int64_t unixTime);
// "2026-12-17T14Z".
std::string TagHourText(std::uint32_t hour);

// The page id as the log line and the decoder show it: three letters, a to y.
std::string PageIdText(std::uint16_t pageId);

TTagBlock TagPlainBlock(const TTagVisit& visit, int place);
// The visit of a decrypted block; none when its check bits are not zero.
std::optional<TTagVisit> ReadTagPlainBlock(const TTagBlock& block);

// The 28 letters of an encrypted block, written to out.
void WriteTagLetters(const TTagBlock& block, char* out);
// The block of 28 letters, a to y in either case; none for anything else.
std::optional<TTagBlock> ReadTagLetters(std::string_view letters);
