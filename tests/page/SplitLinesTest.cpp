/*
 * Checks SplitLines on a table of texts: CR LF, a lone LF and a lone CR each end a line, a final
 * break adds no empty line, and a NUL byte stays inside its line.
 */
#include "page/AddressPage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies the list into strings so that gtest compares and prints whole lines.
std::vector<std::string> Lines(const std::string& text)
{
    const TStringList list = SplitLines(text);
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i)
        lines.emplace_back(list[i]);
    return lines;
}

} // namespace

TEST(SplitLines, EndsALineAtEveryKindOfBreak)
{
    using L = std::vector<std::string>;
    const struct {
        std::string text;
        L lines;
    } cases[] = {
        {"", L{}},
        {"a", L{"a"}},
        {"a\r\nb", L{"a", "b"}},
        {"a\r\nb\r\n", L{"a", "b"}},
        {"a\r\n\r\nb", L{"a", "", "b"}},
        {"a\nb", L{"a", "b"}},
        {"a\rb", L{"a", "b"}},
        {"a\n\rb", L{"a", "", "b"}},
        {"a\r\r\nb", L{"a", "", "b"}},
        {"\r\n", L{""}},
        {"\r\n\r\n", L{"", ""}},
        {"\r\n\r\ncredit\r\n", L{"", "", "credit"}},
        {"x<br>\r\n&amp;", L{"x<br>", "&amp;"}},
        {std::string("a\0b", 3), L{std::string("a\0b", 3)}},
    };
    // "\n\r" and "\r\r\n" each hold two breaks, not one pair, so each gives an empty line between
    // a and b.
    for (const auto& c : cases)
        EXPECT_EQ(Lines(c.text), c.lines) << testing::PrintToString(c.text);
}
