/*
 * Tests address making from a seeded TRandomSource. Shape and uniform odds are checked over many
 * addresses, and the exact draw order is replayed on a twin source seeded alike. The tests also
 * check that seeding repeats a sequence, that a caller's own source leaves the global one
 * untouched, that MakeAddressAt draws over the caller's domains, and which domain names
 * CheckDomainName accepts and rejects.
 */
#include "address/AddressMaker.h"
#include "address/RandomSource.h"
#include "rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

struct AddressParts {
    std::string localPart;
    std::string domainLabel;
    std::string suffix;
};

// Splits an address into its three parts, failing the test where it is not of the expected shape.
AddressParts Dissect(const std::string& address)
{
    // EXPECT rather than ASSERT, so a bad address is reported and the caller still gets parts to
    // check.
    const auto at = address.find('@');
    EXPECT_NE(at, std::string::npos) << address;
    EXPECT_EQ(std::count(address.begin(), address.end(), '@'), 1) << address;
    // The first dot after '@' ends the label, so a suffix such as ".co.ir" keeps both of its dots.
    const auto dot = address.find('.', at);
    EXPECT_NE(dot, std::string::npos) << address;
    return {address.substr(0, at), address.substr(at + 1, dot - at - 1), address.substr(dot)};
}

bool OnlyLettersAToY(const std::string& run)
{
    return std::all_of(run.begin(), run.end(), [](char c) { return c >= 'a' && c <= 'y'; });
}

// Checks that every outcome of a counted draw came up about as often as a uniform draw makes it:
// within five standard deviations, which a sound generator passes with a fixed seed every time.
void ExpectUniform(const std::map<std::string, int>& counts, int outcomes, int draws, const char* what)
{
    // Every outcome must also have come up at least once.
    EXPECT_EQ(static_cast<int>(counts.size()), outcomes) << what;
    const double p = 1.0 / outcomes;
    const double expected = draws * p;
    // For the 200,000 suffixes, p = 1/8 and the expected count is 25,000. The tolerance is
    // 5*sqrt(200000*0.125*0.875), about 740.
    const double tolerance = 5 * std::sqrt(draws * p * (1 - p));
    for (const auto& [outcome, count] : counts)
        EXPECT_NEAR(count, expected, tolerance) << what << " " << outcome;
}

// Makes count addresses after seeding the source, each checked against the draws replayed on a
// twin source: local length, its letters, label length, its letters, then the suffix.
void ExpectReplayedDraws(std::uint64_t seed, int count)
{
    // RandomSource() is the global source that MakeAddress() with no argument draws from.
    RandomSource().Seed(seed);
    TRandomSource twin;
    twin.Seed(seed);

    for (int i = 0; i < count; ++i) {
        std::string expected;
        // Below(29)+1 gives lengths 1 to 29, and Below(19)+1 gives 1 to 19. Each letter is drawn
        // as an upper-case code in the range 65 to 90, then shifted to lower case.
        const int localLength = twin.Below(29) + 1;
        for (int j = 0; j < localLength; ++j)
            expected += static_cast<char>(twin.InRange(65, 90) + ('a' - 'A'));
        expected += '@';
        const int labelLength = twin.Below(19) + 1;
        for (int j = 0; j < labelLength; ++j)
            expected += static_cast<char>(twin.InRange(65, 90) + ('a' - 'A'));
        // Below(8) draws the index into the eight suffixes.
        expected += DomainSuffixes[static_cast<std::size_t>(twin.Below(8))];

        ASSERT_EQ(MakeAddress(), expected) << "seed " << seed << ", address " << i;
    }
}

} // namespace

TEST(MakeAddress, EveryAddressHasTheShapeAndTheOddsOfTheTable)
{
    // A fixed seed makes the five-sigma checks give the same result on every run.
    RandomSource().Seed(20261216);
    constexpr int Count = 200'000;
    std::map<std::string, int> suffixes, localLengths, labelLengths, letters;
    // The start of 100 is above any length an address can reach.
    std::size_t shortest = 100, longest = 0;

    for (int i = 0; i < Count; ++i) {
        const std::string address = MakeAddress();
        const AddressParts parts = Dissect(address);
        ASSERT_TRUE(OnlyLettersAToY(parts.localPart)) << address;
        ASSERT_TRUE(OnlyLettersAToY(parts.domainLabel)) << address;
        ASSERT_GE(parts.localPart.size(), 1u);
        ASSERT_LE(parts.localPart.size(), 29u);
        ASSERT_GE(parts.domainLabel.size(), 1u);
        ASSERT_LE(parts.domainLabel.size(), 19u);
        ASSERT_NE(std::find(DomainSuffixes.begin(), DomainSuffixes.end(), parts.suffix), DomainSuffixes.end())
            << address;
        const bool twoDots = parts.suffix == ".ac.ir" || parts.suffix == ".co.ir";
        // Only the two ".ir" second-level suffixes add a second dot.
        ASSERT_EQ(std::count(address.begin(), address.end(), '.'), twoDots ? 2 : 1) << address;

        ++suffixes[parts.suffix];
        ++localLengths[std::to_string(parts.localPart.size())];
        ++labelLengths[std::to_string(parts.domainLabel.size())];
        for (char c : parts.localPart + parts.domainLabel)
            ++letters[std::string(1, c)];
        shortest = std::min(shortest, address.size());
        longest = std::max(longest, address.size());
    }

    ExpectUniform(suffixes, 8, Count, "suffix");
    ExpectUniform(localLengths, 29, Count, "local part length");
    ExpectUniform(labelLengths, 19, Count, "domain label length");
    int letterCount = 0;
    for (const auto& entry : letters)
        letterCount += entry.second;
    // Letters are counted as draws of their own: every letter of every local part and label.
    ExpectUniform(letters, 25, letterCount, "letter");
    EXPECT_EQ(letters.count("z"), 0u);
    // The shortest is a 1-letter local part, '@', a 1-letter label and a 3-character suffix: 6.
    EXPECT_EQ(shortest, 6u);
    // The longest is 29 + 1 + 19 + the 6-character ".ac.ir" or ".co.ir": 55.
    EXPECT_EQ(longest, 55u);
}

TEST(MakeAddress, DrawsInTheDocumentedOrder)
{
    // The maker draws ahead of the source. The last two seeds make the first letter's draw one
    // whose product may be biased: the source draws it again for the first, not for the second,
    // and the maker must follow it both times.
    for (const std::uint64_t seed : {42ull, 8125070615683165143ull, 8075273605757986126ull})
        ExpectReplayedDraws(seed, 1000);
}

TEST(MakeAddress, TheSameSeedRepeatsTheSequenceAndTheClockChangesIt)
{
    const auto sequence = [](auto seed) {
        seed();
        std::vector<std::string> addresses;
        for (int i = 0; i < 20; ++i)
            addresses.push_back(MakeAddress());
        return addresses;
    };
    const auto fixed = [] { RandomSource().Seed(7); };
    const auto clock = [] { RandomSource().SeedFromClock(); };

    EXPECT_EQ(sequence(fixed), sequence(fixed));
    // Two sequences seeded from the clock are expected to differ.
    EXPECT_NE(sequence(clock), sequence(clock));
}

TEST(MakeAddress, ACallersSourceDrawsAsTheGlobalOneAndLeavesItAlone)
{
    for (const std::uint64_t seed : {42ull, 8125070615683165143ull, 8075273605757986126ull}) {
        RandomSource().Seed(seed);
        std::vector<std::string> global;
        for (int i = 0; i < 1000; ++i)
            global.push_back(MakeAddress());

        RandomSource().Seed(99);
        // A copy of the global source's state, kept to show later that MakeAddress(own) never drew
        // from the global source.
        const TRandomSource before = RandomSource();
        TRandomSource own;
        own.Seed(seed);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(MakeAddress(own), global[static_cast<std::size_t>(i)])
                << "seed " << seed << ", address " << i;
        TRandomSource untouched = before;
        // The global source and its copy must give the same next draw.
        EXPECT_EQ(RandomSource().Below(1 << 30), untouched.Below(1 << 30)) << "seed " << seed;
    }
}

TEST(MakeAddressAt, DrawsTheLocalPartAsMakeAddressThenOneOfTheDomains)
{
    // Domains with hyphens and several labels are taken as whole strings after '@'.
    const std::vector<std::string> domains = {"example.org", "a.b-c.example", "x.io"};
    // The last two seeds make the first letter's draw one the source may draw again.
    for (const std::uint64_t seed : {5ull, 8125070615683165143ull, 8075273605757986126ull}) {
        TRandomSource random, twin;
        random.Seed(seed);
        twin.Seed(seed);
        for (int i = 0; i < 1000; ++i) {
            std::string expected;
            const int length = twin.Below(29) + 1;
            for (int j = 0; j < length; ++j)
                expected += static_cast<char>(twin.InRange(65, 90) + ('a' - 'A'));
            // Below(3) picks among the three domains, after the same local-part draws that
            // MakeAddress makes.
            expected += "@" + domains[static_cast<std::size_t>(twin.Below(3))];
            ASSERT_EQ(MakeAddressAt(random, domains), expected) << "seed " << seed << ", address " << i;
        }
    }
}

TEST(MakeAddressAt, EachDomainIsAsLikelyAndTheLongestFitsItsRoom)
{
    const std::vector<std::string> domains = {"one.example", "two.example", "three.example", "four.example"};
    TRandomSource random;
    random.Seed(11);
    constexpr int Count = 40'000;
    std::map<std::string, int> counts;
    for (int i = 0; i < Count; ++i) {
        const std::string address = MakeAddressAt(random, domains);
        const auto at = address.find('@');
        // The local part keeps its bounds, 1 to 29 letters a to y, whatever the domain.
        ASSERT_TRUE(at >= 1 && at <= 29 && OnlyLettersAToY(address.substr(0, at))) << address;
        ++counts[address.substr(at + 1)];
    }
    ExpectUniform(counts, 4, Count, "domain");

    // 253 characters: four labels of 63 and a dot between each, then one more letter.
    const std::string label(63, 'q');
    // The last label is cut to 61 letters: 3*63 + 3 dots + 61 = 253, MaxDomainNameLength.
    const std::vector<std::string> longest = {label + "." + label + "." + label + "." + label.substr(0, 61)};
    ASSERT_EQ(longest[0].size(), MaxDomainNameLength);
    EXPECT_NO_THROW(CheckDomainName(longest[0]));
    // A domain at the full length is still used whole.
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(MakeAddressAt(random, longest).ends_with("@" + longest[0]));
}

TEST(CheckDomainName, TakesDomainNamesOnly)
{
    const std::string label63(63, 'a');
    // Upper case, digits-only labels, punycode and a 63-letter label are all accepted.
    for (const std::string& good :
         std::vector<std::string>{"example.org", "EXAMPLE.ORG", "localhost", "xn--bcher-kva.example",
                                  "a1-b2.c3", "1.2.3.4", label63 + ".org"})
        EXPECT_NO_THROW(CheckDomainName(good)) << good;
    // Rejected are empty labels, hyphens at either end of a label, underscore, space, markup, a
    // quote, '@', bytes outside ASCII, a 64-letter label, and 254 characters, one past the longest
    // allowed.
    for (const std::string& bad : std::vector<std::string>{
             "", ".", "example.", ".example", "exa..mple", "-a.org", "a-.org", "a_b.org", "a b.org",
             "<b>.org", "a\".org", "ex@mple.org", "\xc3\xa9.org", label63 + "a.org", std::string(254, 'a')}) {
        EXPECT_THROW(CheckDomainName(bad), EConvertError) << bad;
    }
}
