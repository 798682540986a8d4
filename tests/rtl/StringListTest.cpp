/*
 * Checks TStringList's lines as they are added and appended to: a line added with room kept for it
 * grows in place, one that outgrows its room moves, and its neighbours keep their text either way.
 * Lines of the list itself may be passed while its storage grows, and a bad index stops a debug
 * build.
 */
#include "rtl/StringList.h"

#include <gtest/gtest.h>

TEST(TStringList, AppendsInItsRoomAndBeyondItWithoutDisturbingItsNeighbours)
{
    TStringList list;
    // Four bytes of room after "first": one "<br>" fits, and the second makes the line move.
    list.Add("first", 4);
    list.Add("", 0);
    list.Add("third");

    list.Append(0, "<br>"); // fits the room kept for it
    list.Append(0, "<br>"); // does not: the line moves
    list.Append(1, "grown");
    list.Append(2, "");

    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0], "first<br><br>");
    EXPECT_EQ(list[1], "grown");
    EXPECT_EQ(list[2], "third");

    list.Add("fourth");
    list.Append(1, std::string(100, 'x'));
    EXPECT_EQ(list[1], "grown" + std::string(100, 'x'));
    EXPECT_EQ(list[3], "fourth");
}

TEST(TStringList, KeepsEveryLineWhileItsStorageGrowsPastHugeBlocks)
{
    TStringList list;
    const std::string big(3 << 20, 'b');
    for (int i = 0; i < 4; ++i) {
        list.Add(std::to_string(i));
        list.Add(big, 1);
    }
    list.Append(1, "!");
    list.Append(0, list[0]); // a list's own lines may be appended
    list.Add(list[1]);       // and added, while the block grows
    ASSERT_EQ(list.Count(), 9);
    EXPECT_EQ(list[0], "00");
    EXPECT_EQ(list[8], list[1]);
    EXPECT_EQ(list[1], big + "!");
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(list[2 * i], std::to_string(i));
        EXPECT_EQ(list[2 * i + 1], big);
    }
}

TEST(TStringList, StopsAtAnIndexOutOfRangeInADebugBuild)
{
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are off in this build";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TStringList list;
    list.Add("only");
    for (const int index : {-1, 1}) {
        // The failed assertion's text must contain Count(); -1 and 1 lie just outside a one-line
        // list.
        EXPECT_DEATH(list[index], "Count\\(\\)") << index;
        EXPECT_DEATH(list.Append(index, "<br>"), "Count\\(\\)") << index;
    }
#endif
}
