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

// Also holds the count of the UTF-8 to what is written.
std::string ToUtf8(std::string_view text)
{
    std::string utf8(Utf8Room(text.size()), '\0');
    utf8.resize(static_cast<std::size_t>(CodePageToUtf8(text, utf8.data()) - utf8.data()));
    EXPECT_EQ(Utf8Size(text), utf8.size()) << text;
    return utf8;
}

TEST(CodePage, WritesUtf8WithLfLineEndsForOtherPrograms)
{
    // Every byte comes back as itself; the longest characters fill the room exactly.
    std::string every;
    for (int byte = 0; byte < 256; ++byte)
        every += static_cast<char>(byte);
    EXPECT_EQ(Utf8ToCodePage(ToUtf8(every)), every);
    EXPECT_EQ(ToUtf8("\x80\x80"), "\xE2\x82\xAC\xE2\x82\xAC");
    EXPECT_EQ(ToUtf8("caf\xE9"), "caf\xC3\xA9");

    // Line ends at each place in and around a word of eight bytes, which takes a short way.
    for (std::size_t at = 0; at <= 17; ++at) {
        const std::string before(at, 'x');
        const std::string after(17 - at, 'y');
        EXPECT_EQ(ToUtf8(before + "\r\n" + after), before + "\n" + after) << at;
    }
    EXPECT_EQ(ToUtf8("a\rb\r"), "a\rb\r"); // a CR alone stays
    EXPECT_EQ(ToUtf8("a\r\r\nb\n"), "a\r\nb\n");
    EXPECT_EQ(ToUtf8("0123456\r\n\xE9"
                     "0123456789"),
              "0123456\n\xC3\xA9"
              "0123456789");
    EXPECT_EQ(ToUtf8({"a\0b", 3}), std::string("a\0b", 3));
    EXPECT_EQ(ToUtf8(""), "");

    // Characters of two and three bytes and line ends at each place in and across words, as the
    // count takes them a word at a time.
    for (std::size_t at = 0; at <= 17; ++at) {
        std::string text(19, 'x');
        text[at] = '\r';
        text[at + 1] = '\n';
        text[(at + 5) % 19] = '\xE9';
        text[(at + 11) % 19] = '\x80';
        std::string lfOnly = text;
        lfOnly.erase(at, 1);
        EXPECT_EQ(Utf8ToCodePage(ToUtf8(text)), lfOnly) << at;
    }
}

// Also holds the count of the Latin-1 to what is written.
std::string ToLatin1(std::string_view text)
{
    std::string latin1(text.size(), '\0');
    latin1.resize(static_cast<std::size_t>(CodePageToLatin1(text, latin1.data()) - latin1.data()));
    EXPECT_EQ(Latin1Size(text), latin1.size()) << text;
    return latin1;
}

TEST(CodePage, WritesLatin1WithLfLineEndsForOtherPrograms)
{
    // Every byte as itself but for the characters of the code page's own block above 0x7F, which
    // Latin-1 lacks; the five bytes it leaves undefined stand for controls that Latin-1 has.
    std::string every;
    std::string expected;
    for (int byte = 0; byte < 256; ++byte) {
        every += static_cast<char>(byte);
        expected +=
            CodePageToUnicode(static_cast<unsigned char>(byte)) <= 0xFF ? static_cast<char>(byte) : '?';
    }
    EXPECT_EQ(ToLatin1(every), expected);
    EXPECT_EQ(ToLatin1("\x80\x81\x9F\xE9"), "?\x81?\xE9");

    // Line ends at each place in and around a block of sixteen bytes, with and without a byte that
    // takes care in the same block.
    for (std::size_t at = 0; at <= 33; ++at) {
        for (const char other : {'y', '\x80'}) {
            const std::string before(at, 'x');
            const std::string after = std::string(33 - at, 'z') + other;
            EXPECT_EQ(ToLatin1(before + "\r\n" + after),
                      before + "\n" + after.substr(0, 33 - at) + (other == 'y' ? "y" : "?"))
                << at;
        }
    }
    EXPECT_EQ(ToLatin1("a\rb\r"), "a\rb\r"); // a CR alone stays
    EXPECT_EQ(ToLatin1("a\r\r\nb\n"), "a\r\nb\n");
    EXPECT_EQ(ToLatin1(""), "");
}

TEST(SysErrorMessage, GivesTheSystemTextWithoutTrailingPunctuation)
{
    const std::string text = SysErrorMessage(EISDIR);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '.');
    EXPECT_GT(static_cast<unsigned char>(text.back()), ' ');
}
