#include "address/DrawsAhead.h"
#include "address/RandomSource.h"

#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <set>

TEST(TRandomSource, InRangeCoversTheLowerBoundButNeverReachesTheUpper)
{
    TRandomSource random;
    random.Seed(1);
    std::set<int> seen;
    for (int i = 0; i < 10'000; ++i)
        seen.insert(random.InRange(65, 90));
    EXPECT_EQ(seen.size(), 25u);
    EXPECT_EQ(*seen.begin(), 65);
    EXPECT_EQ(*seen.rbegin(), 89);
}

TEST(TRandomSource, BoundsMayComeInEitherOrder)
{
    TRandomSource a, b;
    a.Seed(3);
    b.Seed(3);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(a.InRange(65, 90), b.InRange(90, 65));
}

TEST(TRandomSource, DegenerateRangesGiveTheirOnlyValue)
{
    TRandomSource random;
    EXPECT_EQ(random.Below(1), 0);
    EXPECT_EQ(random.Below(0), 0);
    EXPECT_EQ(random.Below(-5), 0);
    EXPECT_EQ(random.InRange(7, 7), 7);
    EXPECT_EQ(random.InRange(-2147483647 - 1, -2147483647 - 1), -2147483647 - 1);
}

TEST(TRandomSource, TheWidestRangeStaysInsideItsBounds)
{
    TRandomSource random;
    random.Seed(9);
    bool sawNegative = false, sawPositive = false;
    for (int i = 0; i < 1000; ++i) {
        const int value = random.InRange(-2147483647 - 1, 2147483647);
        ASSERT_LT(value, 2147483647);
        sawNegative |= value < 0;
        sawPositive |= value > 0;
    }
    EXPECT_TRUE(sawNegative && sawPositive);
}

TEST(TRandomSource, DrawsMadeAheadAreTheNextDrawsOfBelow)
{
    for (const std::uint64_t seed : {1ull, 99ull, 123456789ull}) {
        TRandomSource source;
        source.Seed(seed);
        std::array<char, 3 * TRandomSource::AheadBlock> bytes{};
        ASSERT_TRUE(source.BytesAhead(1, 40, 25, 'a', bytes.data())) << seed;
        std::uint32_t suffix = 0;
        ASSERT_TRUE(source.BelowAhead(41, 8, suffix));

        TRandomSource twin = source;
        for (std::size_t i = 0; i < 40; ++i)
            ASSERT_EQ(bytes[i], 'a' + twin.Below(25)) << seed << ", draw " << i;
        EXPECT_EQ(static_cast<int>(suffix), twin.Below(8));
        // Drawing ahead moves nothing; Skip moves past the draws made.
        source.Skip(41);
        EXPECT_EQ(source.Below(1 << 30), twin.Below(1 << 30));
    }
}

TEST(TRandomSource, ADrawAheadThatMayBeBiasedIsReported)
{
    // With this seed the second draw's product for 25 has a low half below 25: Below draws again.
    TRandomSource source;
    source.Seed(8125070615683165143u);
    std::array<char, TRandomSource::AheadBlock> bytes{};
    std::uint32_t value = 0;
    EXPECT_FALSE(source.BelowAhead(2, 25, value));
    EXPECT_FALSE(source.BytesAhead(1, 3, 25, 'a', bytes.data()));
}

TEST(DrawsAhead, EveryKernelTheProcessorRunsMakesTheDrawsOfBelow)
{
    __builtin_cpu_init();
    const struct {
        const char* name;
        bool (*kernel)(std::uint64_t, std::size_t, std::uint32_t, char, char*);
        bool runs;
    } kernels[] = {
        {"one by one", &BytesAheadOneByOne, true},
        {"AVX2", &BytesAheadAvx2, __builtin_cpu_supports("avx2") != 0},
        {"AVX-512", &BytesAheadAvx512, __builtin_cpu_supports("avx512f") != 0},
    };
    for (const auto& k : kernels) {
        if (!k.runs) {
            std::cout << "not run on this processor: " << k.name << "\n";
            continue;
        }
        // Counts within a block, of a whole block and across several.
        for (const std::size_t count : {std::size_t{1}, std::size_t{16}, std::size_t{33}, std::size_t{49}}) {
            TRandomSource source;
            source.Seed(count);
            std::array<char, 2 * TRandomSource::AheadBlock> bytes{};
            // The state of the source's next draw.
            ASSERT_TRUE(k.kernel(count + Wyrand::Step, count, 25, 'a', bytes.data())) << k.name;
            for (std::size_t i = 0; i < count; ++i)
                ASSERT_EQ(bytes[i], 'a' + source.Below(25))
                    << k.name << ", " << count << " draws, draw " << i;
        }
        // The seed whose second draw for 25 is biased: that draw, wherever it falls in a block
        // and in whichever block, is reported.
        constexpr std::uint64_t Biased = 8125070615683165143u + 2 * Wyrand::Step;
        for (std::uint64_t place = 0; place < 40; ++place) {
            std::array<char, 2 * TRandomSource::AheadBlock> bytes{};
            EXPECT_FALSE(k.kernel(Biased - place * Wyrand::Step, place + 1, 25, 'a', bytes.data()))
                << k.name << ", draw " << place;
        }
    }
}
