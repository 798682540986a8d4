#include "rtl/CodePage.h"
#include "rtl/SysError.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(CodePage, MapsBytesAndCharactersBothWays)
{
    const struct {
        unsigned char byte;
        char32_t character;
    } cases[] = {
        {'a', U'a'},       {'<', U'<'},       {0x00, 0x0000},    {0x7F, 0x007F},    // ASCII
        {0x80, U'\u20AC'}, {0x8A, U'\u0160'}, {0x93, U'\u201C'}, {0x9F, U'\u0178'}, // the block of its own
        {0x81, 0x0081},    {0x9D, 0x009D},                                          // undefined there
        {0xA0, U'\u00A0'}, {0xE9, U'\u00E9'}, {0xFF, U'\u00FF'},                    // Latin-1
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CodePageToUnicode(c.byte), c.character) << int(c.byte);
        EXPECT_EQ(static_cast<unsigned char>(UnicodeToCodePage(c.character)), c.byte) << int(c.byte);
    }
}

TEST(CodePage, MarksCharactersItCannotHold)
{
    for (char32_t character : {U'\u0080', U'\u0100', U'\u20AD', U'\u4E2D', U'\U0001F600', char32_t{0xD800}})
        EXPECT_EQ(UnicodeToCodePage(character), '?') << std::hex << unsigned(character);
}

TEST(CodePage, ReadsUtf8FromTheSystem)
{
    EXPECT_EQ(Utf8ToCodePage("plain"), "plain");
    EXPECT_EQ(Utf8ToCodePage("caf\xC3\xA9 \xE2\x82\xAC"), "caf\xE9 \x80");
    EXPECT_EQ(Utf8ToCodePage("\xE4\xB8\xAD!"), "?!");   // no place in the code page
    EXPECT_EQ(Utf8ToCodePage("\xF0\x9F\x98\x80"), "?"); // one character, one mark
    EXPECT_EQ(Utf8ToCodePage("\xC3!"), "?!");           // cut short
    EXPECT_EQ(Utf8ToCodePage("\xC0\xAF"), "??");        // over-long form
    EXPECT_EQ(Utf8ToCodePage("\xED\xA0\x80"), "???");   // a surrogate
}

TEST(SysErrorMessage, GivesTheSystemTextWithoutTrailingPunctuation)
{
    const std::string text = SysErrorMessage(EISDIR);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '.');
    EXPECT_GT(static_cast<unsigned char>(text.back()), ' ');
}
