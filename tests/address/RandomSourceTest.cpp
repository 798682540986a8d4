#include "address/RandomSource.h"

#include <gtest/gtest.h>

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
