#include "rtl/CodePage.h"

#include <array>

namespace {

// Bytes 0x80 to 0x9F; every other byte is the Latin-1 character of the same number. The five
// bytes the code page leaves undefined map to the control characters of their number.
constexpr std::array<char32_t, 32> HighBlock = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80 to 0x87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 0x88 to 0x8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90 to 0x97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 0x98 to 0x9F
};

// The length of the UTF-8 sequence starting at text[pos] and the character it holds, or length 0
// where the bytes are not well-formed UTF-8.
std::pair<std::size_t, char32_t> DecodeUtf8(std::string_view text, std::size_t pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    char32_t character = 0;
    char32_t smallest = 0;
    if (lead < 0x80)
        return {1, lead};
    if ((lead & 0xE0) == 0xC0) {
        length = 2, character = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, character = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, character = lead & 0x07, smallest = 0x10000;
    } else {
        return {0, 0};
    }
    if (pos + length > text.size())
        return {0, 0};
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80)
            return {0, 0};
        character = (character << 6) | (next & 0x3F);
    }
    const bool surrogate = character >= 0xD800 && character <= 0xDFFF;
    if (character < smallest || character > 0x10FFFF || surrogate)
        return {0, 0};
    return {length, character};
}

} // namespace

char32_t CodePageToUnicode(unsigned char byte) noexcept
{
    return byte >= 0x80 && byte <= 0x9F ? HighBlock[byte - 0x80] : byte;
}

char UnicodeToCodePage(char32_t character) noexcept
{
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF))
        return static_cast<char>(character);
    for (std::size_t i = 0; i < HighBlock.size(); ++i) {
        if (HighBlock[i] == character)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

std::string Utf8ToCodePage(std::string_view utf8)
{
    std::string text;
    text.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const auto [length, character] = DecodeUtf8(utf8, pos);
        text += length == 0 ? '?' : UnicodeToCodePage(character);
        pos += length == 0 ? 1 : length;
    }
    return text;
}
