// Tagged addresses: what they carry back to their visit, and that nothing else decodes.

#include "serve/BlockCipher.h"
#include "serve/Maze.h"
#include "serve/Tag.h"

#include "address/AddressMaker.h"
#include "address/RandomSource.h"
#include "support/MazePageShape.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

// Every byte set to one value; fills 1 and 2 give the two different keys these tests compare.
TMazeKey Key(std::uint8_t fill)
{
    TMazeKey key;
    key.Bytes.fill(fill);
    return key;
}

const std::vector<std::string> Domains = {"example.org"};

// 2026-12-17T14:35Z.
constexpr std::int64_t Afternoon = 1'797'518'100;

// Keeps only the addresses at example.org, the sole configured domain, which are the tagged ones;
// when page is given, it receives the whole made page.
std::vector<std::string> Tags(const TMaze& maze, std::string_view target, const TVisitor& visitor,
                              TMazePage* page = nullptr)
{
    TMazePage made;
    maze.MakePage(target, visitor, made);
    std::vector<std::string> tags;
    for (const std::string& address : MazePageShape::Addresses(made.Body))
        if (address.ends_with("@example.org"))
            tags.push_back(address);
    if (page != nullptr)
        *page = made;
    return tags;
}

} // namespace

TEST(MazeTags, DecodeToTheirVisitorHourAndPage)
{
    // Tagged = 5 asks for five tags on every page.
    const TMaze maze(Key(1), {.Domains = Domains, .Tagged = 5});
    const struct {
        std::string address;
        std::int64_t time;
        std::string decodedVisitor, hour;
    } cases[] = {
        {"203.0.113.7", Afternoon, "203.0.113.7", "2026-12-17T14Z"},
        {"0.0.0.0", Afternoon + 3600, "0.0.0.0", "2026-12-17T15Z"},
        {"255.255.255.255", Afternoon - 14 * 3600 - 35 * 60, "255.255.255.255", "2026-12-17T00Z"},
        {"::ffff:198.51.100.9", Afternoon, "198.51.100.9", "2026-12-17T14Z"},
        {"2001:db8:1:2:3:4:5:6", Afternoon, "2001:db8:1:2::/64", "2026-12-17T14Z"},
        {"[2001:db8::1]", Afternoon, "2001:db8::/64", "2026-12-17T14Z"},
        {"fe80::1%eth0", Afternoon, "fe80::/64", "2026-12-17T14Z"},
        {"::1", Afternoon, "::/64", "2026-12-17T14Z"},
        {"not an address", Afternoon, "unknown", "2026-12-17T14Z"},
        {"", Afternoon, "unknown", "2026-12-17T14Z"},
        {"203.0.113.7", 946'684'800, "203.0.113.7", "2000-01-01T00Z"},
        {"203.0.113.7", 0, "203.0.113.7", "2000-01-01T00Z"},
        {"203.0.113.7", 4'720'291'199, "203.0.113.7", "2119-07-31T23Z"},
    };
    // A v4-mapped address decodes as plain IPv4, and IPv6 as its /64 with brackets and the zone
    // dropped. Text that is not an address gives "unknown". The time is cut to its hour, and a
    // time before the first hour the tag can carry, such as 0, decodes as that first hour.
    for (const auto& c : cases) {
        TMazePage page;
        const std::vector<std::string> tags = Tags(maze, "/a/page", {c.address, c.time}, &page);
        ASSERT_EQ(tags.size(), 5u) << c.address;
        // The page id is three letters from 'a' to 'y', the same 25-letter alphabet as the tags.
        EXPECT_TRUE(std::regex_match(page.PageId, std::regex("[a-y]{3}"))) << page.PageId;
        for (const std::string& tag : tags) {
            // The '@' at TagLength means the local part is exactly TagLength letters.
            ASSERT_EQ(tag.find('@'), TagLength) << tag;
            const std::optional<TDecodedTag> decoded = maze.Decode(tag);
            ASSERT_TRUE(decoded) << tag;
            EXPECT_EQ(decoded->Visitor, c.decodedVisitor) << c.address;
            EXPECT_EQ(decoded->Hour, c.hour) << c.time;
            EXPECT_EQ(decoded->PageId, page.PageId);
        }
    }
}

TEST(MazeTags, ARefreshChangesNothingAnotherVisitChangesEveryTag)
{
    const TMaze maze(Key(1), {.Domains = Domains, .Tagged = 5});
    // Afternoon lies 35 minutes into its hour, so adding 25 minutes less a second stays in that
    // hour, and adding a full 25 minutes reaches the next.
    const TVisitor visitor{"203.0.113.7", Afternoon};
    TMazePage page, again, later, other;
    const std::vector<std::string> tags = Tags(maze, "/p", visitor, &page);
    EXPECT_EQ(Tags(maze, "/p", {"203.0.113.7", Afternoon + 25 * 60 - 1}, &again), tags) << "within the hour";
    EXPECT_EQ(again.Body, page.Body);
    EXPECT_EQ(again.ETag, page.ETag);

    const std::vector<std::vector<std::string>> others = {
        Tags(maze, "/p", {"203.0.113.7", Afternoon + 25 * 60}, &later),
        Tags(maze, "/p", {"203.0.113.8", Afternoon}, &other),
        Tags(maze, "/q", visitor),
        Tags(TMaze(Key(2), {.Domains = Domains, .Tagged = 5}), "/p", visitor),
    };
    // The ETag follows the tags: the next hour and another visitor each give new tags and so a new
    // ETag.
    EXPECT_NE(later.ETag, page.ETag) << "a cache must not give one visit's tags to another";
    EXPECT_NE(other.ETag, page.ETag);
    // Last-Modified does not depend on the visit's hour.
    EXPECT_EQ(later.LastModified, page.LastModified);

    // No tag shares its letters with another beyond what chance gives two random ones (about one
    // in 25 a place): neither a visit's own tags nor those of two visits.
    std::vector<std::string> all = tags;
    for (const std::vector<std::string>& more : others)
        all.insert(all.end(), more.begin(), more.end());
    // With 25 letters in 28 places, two unrelated tags share about 28/25, or 1.1, places on
    // average. A cap of 8 leaves room for chance but catches tags built from a shared pattern.
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = i + 1; j < all.size(); ++j) {
            int same = 0;
            for (std::size_t k = 0; k < TagLength; ++k)
                same += all[i][k] == all[j][k];
            EXPECT_LE(same, 8) << all[i] << " " << all[j];
        }

    // The rest of the page stays as it was: only the tags' letters changed.
    const std::vector<std::string> before = MazePageShape::Addresses(page.Body);
    const std::vector<std::string> after = MazePageShape::Addresses(other.Body);
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (!before[i].ends_with("@example.org")) {
            EXPECT_EQ(before[i], after[i]);
        }
    }
}

TEST(MazeTags, NothingElseDecodes)
{
    const TMaze maze(Key(1), {.Domains = Domains, .Tagged = 5});
    const TMaze otherKey(Key(2), {.Domains = Domains, .Tagged = 5});
    const std::vector<std::string> tags = Tags(maze, "/p", {"2001:db8::1", Afternoon});

    // Every letter of a tag changed to every other: none is taken for a tag.
    for (const std::string& tag : tags) {
        ASSERT_TRUE(maze.Decode(tag));
        // A tag made under key 1 must not decode under key 2.
        EXPECT_FALSE(otherKey.Decode(tag)) << tag;
        // Each of the 28 places is set to each of the 24 other letters: 672 variants per tag, 3360
        // over the five tags, and none may decode.
        for (std::size_t i = 0; i < TagLength; ++i)
            for (char c = 'a'; c <= 'y'; ++c) {
                std::string changed = tag;
                if (changed[i] == c)
                    continue;
                changed[i] = c;
                EXPECT_FALSE(maze.Decode(changed)) << changed;
            }
    }

    // The same letters in other cases, without a domain or at another decode; near misses do not.
    std::string upper = tags[0];
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string local = tags[0].substr(0, TagLength);
    for (const std::string& same : {upper, local, local + "@other.example", local + "@"})
        EXPECT_TRUE(maze.Decode(same)) << same;
    // Refused: a letter short or extra, shifted by one, a leading '@', all 'y', all 'a', empty, 27
    // letters plus a two-byte non-ASCII character, and a second '@'.
    for (const std::string& near : {local.substr(1), local + "a", local.substr(1) + "z", "@" + local,
                                    std::string(TagLength, 'y'), std::string(TagLength, 'a'), std::string(),
                                    local.substr(0, 27) + "\xc3\xa9", std::string(TagLength, 'a') + "@x@y"})
        EXPECT_FALSE(maze.Decode(near)) << near;

    TRandomSource random;
    // A fixed seed makes the 20,000 rounds repeatable: each round tries one address from
    // MakeAddress and one random 28-letter local part at the tag domain.
    random.Seed(3);
    for (int i = 0; i < 20'000; ++i) {
        std::string address(MakeAddress(random).View());
        ASSERT_FALSE(maze.Decode(address)) << address;
        // Random 28-letter local parts, as a tag's.
        std::string letters;
        for (std::size_t k = 0; k < TagLength; ++k)
            letters += static_cast<char>('a' + random.Below(25));
        ASSERT_FALSE(maze.Decode(letters + "@example.org")) << letters;
    }
}

TEST(TagBlock, ItsFieldsRoundTrip)
{
    // The cases are all zero, every field at its largest (all 64 bits, a 20-bit hour, the last
    // page id, place 255), and a mixed case. Only the visit is read back, not the place.
    const struct {
        TTagVisit visit;
        int place;
    } cases[] = {
        {{0, 0, 0}, 0},
        {{~std::uint64_t{0}, (1u << 20) - 1, PageIdCount - 1}, 255},
        {{0x20010db800010002u, 235'494, 1234}, 17},
    };
    for (const auto& c : cases) {
        const TTagBlock block = TagPlainBlock(c.visit, c.place);
        EXPECT_EQ(ReadTagPlainBlock(block), c.visit);
        char letters[TagLength];
        // The block is written as TagLength letters and read back to the same block.
        WriteTagLetters(block, letters);
        EXPECT_EQ(ReadTagLetters(std::string_view(letters, TagLength)), block);
    }
    // The largest block still fits 28 letters.
    TTagBlock largest;
    largest.fill(0xFF);
    char letters[TagLength];
    WriteTagLetters(largest, letters);
    EXPECT_EQ(ReadTagLetters(std::string_view(letters, TagLength)), largest);
    EXPECT_EQ(std::string(letters, TagLength), "gdgfyhbpqtleentidoxcgpnbpnif" /* 2^128 - 1 in base 25 */);

    // Blocks led by 0 to 16 zero bytes, their letters against the number's digits taken one by
    // one: the letters are made in parts, and a fault where two parts meet shows here.
    __extension__ using UInt128 = unsigned __int128;
    std::uint64_t seed = 1;
    for (int i = 0; i < 2000; ++i) {
        TTagBlock block{};
        UInt128 number = 0;
        // The loop starts at i % 17, so blocks begin with 0 to 16 zero bytes, and 16 gives an
        // all-zero block.
        for (std::size_t j = static_cast<std::size_t>(i) % 17; j < block.size(); ++j) {
            // One linear congruential step per byte; the top eight bits become the byte.
            seed = seed * 6364136223846793005u + 1442695040888963407u;
            block[j] = static_cast<std::uint8_t>(seed >> 56);
        }
        // The block is read most significant byte first into one 128-bit number.
        for (const std::uint8_t byte : block)
            number = number << 8 | byte;
        std::string expected(TagLength, 'a');
        // Digits are filled from the last place: each gets number % 25 as a letter before number
        // /= 25, and the leading places stay 'a' once the number reaches zero.
        for (std::size_t j = TagLength; j-- > 0; number /= 25)
            expected[j] = static_cast<char>('a' + static_cast<int>(number % 25));
        WriteTagLetters(block, letters);
        ASSERT_EQ(std::string(letters, TagLength), expected) << i;
    }
}

namespace {

TTagBlock Encrypted(const TBlockCipher& cipher, TTagBlock block)
{
    // Works on the by-value copy, so the caller's block is left as it was.
    cipher.Encrypt(block);
    return block;
}

} // namespace

// Each thread keeps its keyed contexts from call to call: a cipher must never be served another's,
// also not one made afterwards where the other stood.
TEST(TBlockCipher, EachCipherUsesItsOwnKeyWhateverTheThreadRanBefore)
{
    // FIPS-197's AES-256 example.
    std::array<std::uint8_t, 32> fipsKey{};
    // Key bytes 0 to 31 in order.
    for (std::size_t i = 0; i < fipsKey.size(); ++i)
        fipsKey[i] = static_cast<std::uint8_t>(i);
    const TTagBlock plain = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                             0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    const TTagBlock fipsCipherText = {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf,
                                      0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89};
    std::array<std::uint8_t, 32> otherKey{};
    otherKey.fill(7);

    const TBlockCipher fips(fipsKey);
    const TBlockCipher other(otherKey);
    const TTagBlock otherCipherText = Encrypted(other, plain);
    // If the two keys gave the same text, the checks below could not tell one cipher from the
    // other.
    ASSERT_NE(otherCipherText, fipsCipherText);
    // The two ciphers are used alternately on one thread, so a context kept from the previous call
    // would give the wrong text.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(Encrypted(fips, plain), fipsCipherText);
        EXPECT_EQ(Encrypted(other, plain), otherCipherText);
        // Decrypt must undo Encrypt under the same cipher.
        TTagBlock back = fipsCipherText;
        fips.Decrypt(back);
        EXPECT_EQ(back, plain);
    }
    // Made and destroyed in turn, at the same address as often as not.
    std::optional<TBlockCipher> turn;
    for (int round = 0; round < 4; ++round) {
        // Each emplace builds the cipher in the optional's own storage, so successive ciphers with
        // alternating keys sit where the last one was destroyed.
        turn.emplace(round % 2 == 0 ? std::span<const std::uint8_t, 32>(fipsKey) : otherKey);
        EXPECT_EQ(Encrypted(*turn, plain), round % 2 == 0 ? fipsCipherText : otherCipherText) << round;
        turn.reset();
    }
}
