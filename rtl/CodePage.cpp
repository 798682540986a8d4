#include "rtl/CodePage.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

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

// The bytes of a word, read in memory order, that are a CR or above 0x7F have their high bit set
// in the result. Above the first such byte the marks may be wrong (a borrow runs on), so only the
// lowest is to be used.
std::uint64_t CareMarks(std::uint64_t word) noexcept
{
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    const std::uint64_t crs = word ^ (ones * '\r');
    return (word | ((crs - ones) & ~crs)) & highs;
}

// The bytes of a word, read in memory order, that equal the byte have their high bit set in the
// result, and no others.
std::uint64_t ByteMarks(std::uint64_t word, unsigned char byte) noexcept
{
    constexpr std::uint64_t lows = 0x7F7F7F7F7F7F7F7F;
    const std::uint64_t diff = word ^ (0x0101010101010101 * byte);
    return ~(((diff & lows) + lows) | diff | lows);
}

// The bytes CodePageToUtf8 writes for one byte: none for a CR before LF, two or three for a
// character above 0x7F.
std::size_t Utf8Length(unsigned char byte, bool beforeLf) noexcept
{
    if (byte < 0x80)
        return byte == '\r' && beforeLf ? 0 : 1;
    return CodePageToUnicode(byte) < 0x800 ? 2 : 3;
}

// A byte that takes more than a copy: a CR before LF goes, a character above 0x7F takes two or
// three bytes.
char* WriteCareful(unsigned char byte, bool beforeLf, char* out) noexcept
{
    if (byte < 0x80) {
        if (byte != '\r' || !beforeLf)
            *out++ = static_cast<char>(byte);
        return out;
    }
    const char32_t character = CodePageToUnicode(byte);
    if (character < 0x800) {
        *out++ = static_cast<char>(0xC0 | (character >> 6));
    } else {
        *out++ = static_cast<char>(0xE0 | (character >> 12));
        *out++ = static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    }
    *out++ = static_cast<char>(0x80 | (character & 0x3F));
    return out;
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

char* CodePageToUtf8(std::string_view text, char* out) noexcept
{
    // Lists are almost all ASCII, with a CR every thirty bytes or so: eight bytes at a time are
    // copied as they are, and where a word holds a byte that needs care, the bytes before it are
    // kept and the word read again after it. The copy may write past what it keeps, which the room
    // of three bytes for one allows. Ten million lines take about a quarter of a second so
    // (window_bench, BM_SelectionReadByAnotherProgram), a third less than a byte at a time in
    // every word with a CR.
    static_assert(std::endian::native == std::endian::little, "the lowest mark is the first byte");
    const char* in = text.data();
    const char* const end = in + text.size();
    while (end - in >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, in, 8);
        std::memcpy(out, in, 8);
        const std::uint64_t marks = CareMarks(word);
        if (marks == 0) {
            in += 8;
            out += 8;
            continue;
        }
        const auto plain = static_cast<std::size_t>(std::countr_zero(marks) / 8);
        in += plain;
        out += plain;
        out = WriteCareful(static_cast<unsigned char>(*in), in[1] == '\n', out);
        ++in;
    }
    for (; in < end; ++in)
        out = WriteCareful(static_cast<unsigned char>(*in), in + 1 < end && in[1] == '\n', out);
    return out;
}

std::size_t Utf8Size(std::string_view text) noexcept
{
    // Eight bytes at a time, as CodePageToUtf8 writes them: a word of ASCII takes its bytes less
    // its CRs before an LF, which the marks of the CRs and of the LFs a byte on give at once.
    constexpr std::uint64_t highs = 0x8080808080808080;
    const char* in = text.data();
    const char* const end = in + text.size();
    std::size_t size = 0;
    while (end - in >= 9) {
        std::uint64_t word = 0;
        std::uint64_t next = 0;
        std::memcpy(&word, in, 8);
        std::memcpy(&next, in + 1, 8);
        if ((word & highs) != 0) {
            for (int i = 0; i < 8; ++i)
                size += Utf8Length(static_cast<unsigned char>(in[i]), in[i + 1] == '\n');
        } else {
            const std::uint64_t crLfs = ByteMarks(word, '\r') & ByteMarks(next, '\n');
            size += 8 - static_cast<std::size_t>(std::popcount(crLfs));
        }
        in += 8;
    }
    for (; in < end; ++in)
        size += Utf8Length(static_cast<unsigned char>(*in), in + 1 < end && in[1] == '\n');
    return size;
}
