/*
 * Checks that CutErrorText trims only the end of a message: trailing blanks, control characters
 * and periods go, in any mix, while leading blanks, inner periods, other marks and UTF-8 bytes
 * stay, and a text made only of cut characters becomes empty.
 */
#include "rtl/SysError.h"

#include <gtest/gtest.h>

TEST(CutErrorText, CutsTrailingBlanksControlCharactersAndPeriodsOnly)
{
    const struct {
        const char* text;
        const char* cut;
    } cases[] = {
        {"Is a directory", "Is a directory"},
        {"Permission denied.", "Permission denied"},
        {"Read-only file system.\r\n", "Read-only file system"},
        {"Disk full . . .  ", "Disk full"},
        {"Tab\t\x01\x1F\x7F", "Tab"},
        {"No. 5 inside stays", "No. 5 inside stays"},
        {"  leading blanks stay.", "  leading blanks stay"},
        {"Question?", "Question?"},
        {"caf\xC3\xA9.", "caf\xC3\xA9"}, // UTF-8 stays whole
        {"\xD9\xBE\xD9\x88\xD8\xB4\xD9\x87 \n", "\xD9\xBE\xD9\x88\xD8\xB4\xD9\x87"},
        {"... \r\n", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CutErrorText(c.text), c.cut) << c.text;
}
