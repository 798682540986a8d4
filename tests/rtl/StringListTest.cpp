#include "rtl/StringList.h"

#include <gtest/gtest.h>

TEST(TStringList, AppendsInItsRoomAndBeyondItWithoutDisturbingItsNeighbours)
{
    TStringList list;
    list.Add("first", 4);
    list.Add("", 0);
    list.Add("third");

    list.Append(0, "<br>");        // fits the room kept for it
    list.Append(0, "<br>");        // does not: the line moves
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
