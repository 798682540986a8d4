/*
 * Table tests of StrToInt and IntToStr. StrToInt takes leading spaces, a sign and the prefixes $,
 * x, X, 0x or 0X, and raises EConvertError for every other text, quoting that text in the message.
 * IntToStr writes plain decimal, for values up to the widest 64-bit ones.
 */
#include "rtl/Exceptions.h"
#include "rtl/IntConvert.h"

#include "support/ExpectRaises.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

TEST(StrToInt, ConvertsEveryAcceptedForm)
{
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"5000", 5000},
        {"0", 0},
        {"007", 7},
        {" 12", 12},
        {"    12", 12},
        {"+12", 12},
        {"-12", -12},
        {" -12", -12},
        {"2147483647", std::numeric_limits<std::int32_t>::max()},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"$10", 16},
        {"x10", 16},
        {"X10", 16},
        {"0x10", 16},
        {"0X10", 16},
        {"$aBcD", 0xABCD},
        {"-$10", -16},
        {" +0x1f", 31},
        {"$7FFFFFFF", std::numeric_limits<std::int32_t>::max()},
        {"$80000000", std::numeric_limits<std::int32_t>::min()},
        {"$FFFFFFFF", -1},
        {"$0000000010", 16},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToInt(c.text), c.value) << '"' << c.text << '"';
}

TEST(StrToInt, RaisesForEveryOtherText)
{
    // Only spaces may lead, and nothing may follow the digits. A sign must come before the prefix,
    // and $100000000 is refused because it needs 33 bits.
    const char* const cases[] = {
        "",           "   ",         "+",           "-",          "12 ",
        "1 2",        "\t12",        "12a",         "abc",        "- 12",
        "+-12",       "1.5",         "1,000",       "$",          "0x",
        "x",          "$G",          "$10 ",        "0x-1",       "$-1",
        "2147483648", "-2147483649", "99999999999", "$100000000", "0x1FFFFFFFF",
        "\24012",     "12\n", // a no-break space (octal 240) before 12, a line break after it
    };
    for (const char* text : cases)
        EXPECT_RAISES(StrToInt(text), EConvertError,
                      std::string("'") + text + "' is not a valid integer value");
}

TEST(IntToStr, WritesPlainDecimal)
{
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(4999), "4999");
    EXPECT_EQ(IntToStr(-16), "-16");
    EXPECT_EQ(IntToStr(std::numeric_limits<std::int32_t>::max()), "2147483647");
    EXPECT_EQ(IntToStr(std::numeric_limits<std::int32_t>::min()), "-2147483648");
    // Either side of the most digits a string holds without the heap, and the widest values.
    EXPECT_EQ(IntToStr(99'999'999'999'999), "99999999999999");
    EXPECT_EQ(IntToStr(-99'999'999'999'999), "-99999999999999");
    EXPECT_EQ(IntToStr(100'000'000'000'000), "100000000000000");
    // These are the widest values there are, and they show that IntToStr takes 64-bit values as
    // well as 32-bit ones.
    EXPECT_EQ(IntToStr(std::numeric_limits<std::int64_t>::max()), "9223372036854775807");
    EXPECT_EQ(IntToStr(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}
