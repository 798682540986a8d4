#include "FuzzCheck.h"

#include "rtl/CodePage.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// A character in UTF-8, written here rather than taken from the code under test.
void AppendUtf8(std::string& text, char32_t c)
{
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The byte a character has in the code page, found by looking through all 256, or none.
int ByteOf(char32_t c)
{
    for (int byte = 0; byte < 256; ++byte) {
        if (CodePageToUnicode(static_cast<unsigned char>(byte)) == c)
            return byte;
    }
    return -1;
}

bool IsScalarValue(char32_t c)
{
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // The input as a text of the code page: every byte is a character of it, and comes back from
    // Unicode and from UTF-8 as it was.
    std::string utf8;
    for (const char byte : bytes) {
        const char32_t c = CodePageToUnicode(static_cast<unsigned char>(byte));
        FUZZ_CHECK(UnicodeToCodePage(c) == byte);
        AppendUtf8(utf8, c);
    }
    FUZZ_CHECK(Utf8ToCodePage(utf8) == bytes);

    // The input as characters, three bytes each: one of the code page becomes its byte, any other
    // "?", in UTF-8 too.
    std::string characters;
    std::string expected;
    for (std::size_t pos = 0; pos + 3 <= size; pos += 3) {
        const char32_t c = char32_t{data[pos]} << 16 | char32_t{data[pos + 1]} << 8 | data[pos + 2];
        const int byte = ByteOf(c);
        const char mapped = UnicodeToCodePage(c);
        FUZZ_CHECK(byte >= 0 ? mapped == static_cast<char>(byte) : mapped == '?');
        if (IsScalarValue(c)) {
            AppendUtf8(characters, c);
            expected += mapped;
        }
    }
    FUZZ_CHECK(Utf8ToCodePage(characters) == expected);

    // The input as a text of the code page written for other programs: each CR LF one LF, each
    // character in UTF-8, or in Latin-1 where it has a place there and "?" where not, with the
    // sizes counted beforehand. The writers may write past their end by a block.
    std::string utf8Lf;
    std::string latin1Lf;
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] == '\r' && i + 1 < size && bytes[i + 1] == '\n')
            continue;
        const char32_t c = CodePageToUnicode(static_cast<unsigned char>(bytes[i]));
        AppendUtf8(utf8Lf, c);
        latin1Lf += c <= 0xFF ? static_cast<char>(c) : '?';
    }
    std::string written(3 * size + 16, '\0');
    written.resize(static_cast<std::size_t>(CodePageToUtf8(bytes, written.data()) - written.data()));
    FUZZ_CHECK(written == utf8Lf);
    FUZZ_CHECK(Utf8Size(bytes) == utf8Lf.size());
    written.assign(size + 16, '\0');
    written.resize(static_cast<std::size_t>(CodePageToLatin1(bytes, written.data()) - written.data()));
    FUZZ_CHECK(written == latin1Lf);
    FUZZ_CHECK(Latin1Size(bytes) == latin1Lf.size());

    // The input as UTF-8, well-formed or not: one byte or "?" for each character or stray byte.
    FUZZ_CHECK(Utf8ToCodePage(bytes).size() <= size);
    return 0;
}
