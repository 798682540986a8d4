#include "rtl/CodePage.h"

#include <array>
#include <bit>

#include <emmintrin.h>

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

// The bytes CodePageToUtf8 writes for one byte: none for a CR before LF, two or three for a
// character above 0x7F.
std::size_t Utf8Length(unsigned char byte, bool beforeLf) noexcept
{
    if (byte < 0x80)
        return byte == '\r' && beforeLf ? 0 : 1;
    return CodePageToUnicode(byte) < 0x800 ? 2 : 3;
}

// A byte that may take more than a copy: a character above 0x7F takes two or three bytes.
char* WriteCareful(unsigned char byte, char* out) noexcept
{
    if (byte < 0x80) {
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

// The CR LFs of the text from in on, counted sixteen bytes at a time as long as seventeen are left,
// in is moved on past them: each in the lanes of a sum, which hold up to 255 each and so are added
// up every 255 blocks. care sees each block first, and a block it takes, returning true, is not
// counted.
template <typename Care>
std::size_t CountCrLfs(const char*& in, const char* end, Care care) noexcept
{
    const __m128i crs = _mm_set1_epi8('\r');
    const __m128i lfs = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    const auto addUp = [&](__m128i counts) {
        const __m128i sums = _mm_sad_epu8(counts, zero);
        return static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
               static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    };
    std::size_t crLfs = 0;
    __m128i counts = zero;
    int counted = 0;
    for (; end - in >= 17; in += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        if (care(block, in))
            continue;
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 1));
        counts = _mm_sub_epi8(counts, _mm_and_si128(_mm_cmpeq_epi8(block, crs), _mm_cmpeq_epi8(next, lfs)));
        if (++counted == 255) {
            crLfs += addUp(counts);
            counts = zero;
            counted = 0;
        }
    }
    return crLfs + addUp(counts);
}

// The Latin-1 byte for a byte of the code page: itself but for the characters of the block of its
// own above 0x7F, which Latin-1 has no place for.
char Latin1Of(unsigned char byte) noexcept
{
    return byte >= 0x80 && byte <= 0x9F && CodePageToUnicode(byte) > 0xFF ? '?' : static_cast<char>(byte);
}

// Copies text to out sixteen bytes at a time (SSE2, which every x86-64 has) where no byte of a
// block needs care, as marks says of a block, writing each CR LF as one LF; where a byte needs
// care, the bytes before it are kept, write writes it and returns where out goes on, and the block
// is read again after it. marks must mark every CR; write takes any byte, as the last few bytes
// go to it one by one. The copy may write past what it keeps, by less
// than a block: the caller's room must allow it.
template <class TMarks, class TWrite>
char* CopyWithCare(std::string_view text, char* out, TMarks marks, TWrite write) noexcept
{
    const char* in = text.data();
    const char* const end = in + text.size();
    const auto writeOne = [&] {
        if (in[0] == '\r' && in + 1 < end && in[1] == '\n') {
            *out++ = '\n';
            in += 2;
        } else {
            out = write(static_cast<unsigned char>(*in++), out);
        }
    };
    while (end - in >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
        const auto care = static_cast<unsigned>(_mm_movemask_epi8(marks(block)));
        if (care == 0) {
            in += 16;
            out += 16;
            continue;
        }
        const auto plain = static_cast<std::size_t>(std::countr_zero(care));
        in += plain;
        out += plain;
        writeOne();
    }
    while (in < end)
        writeOne();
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
    // Lists are almost all ASCII, with a CR LF every thirty bytes or so, so most blocks of
    // CopyWithCare are copied as they are; the copy's writing past what it keeps falls in the room
    // of three bytes for one. 320 MB of made-up lists take 150 ms so, against 180 to 380 ms eight bytes at a
    // time; with the count below and a transfer's pieces made in the same memory, a read of ten million lines
    // from a copy took 255 to 285 ms of the window's time against 345 to 770 ms (window_bench,
    // BM_SelectionReadByAnotherProgram).
    const __m128i crs = _mm_set1_epi8('\r');
    return CopyWithCare(
        text, out, [&](__m128i block) { return _mm_or_si128(block, _mm_cmpeq_epi8(block, crs)); },
        WriteCareful);
}

std::size_t Utf8Size(std::string_view text) noexcept
{
    // Sixteen bytes at a time, as CodePageToUtf8 writes them: a block of ASCII takes its bytes less
    // its CRs before an LF, which are counted in the lanes of a sum. Ten million lines are counted
    // in 80 ms so, against 210 ms eight bytes at a time: the window waited at most 55 ms instead
    // of 190 to 220 ms during a read of a copy of them (window_bench,
    // BM_SelectionReadByAnotherProgram, longest_stall_ms).
    const char* in = text.data();
    const char* const end = in + text.size();
    std::size_t size = 0;
    const std::size_t crLfs = CountCrLfs(in, end, [&](__m128i block, const char* at) {
        if (_mm_movemask_epi8(block) == 0) {
            size += 16;
            return false;
        }
        for (int i = 0; i < 16; ++i)
            size += Utf8Length(static_cast<unsigned char>(at[i]), at[i + 1] == '\n');
        return true;
    });
    for (; in < end; ++in)
        size += Utf8Length(static_cast<unsigned char>(*in), in + 1 < end && in[1] == '\n');
    return size - crLfs;
}

char* CodePageToLatin1(std::string_view text, char* out) noexcept
{
    // As CodePageToUtf8, with care for each CR and each byte of the block of the code page's own
    // above 0x7F (the bytes below 0xA0, taken as signed).
    const __m128i crs = _mm_set1_epi8('\r');
    const __m128i firstLatin1High = _mm_set1_epi8(static_cast<char>(0xA0));
    return CopyWithCare(
        text, out,
        [&](__m128i block) {
            return _mm_or_si128(_mm_cmpeq_epi8(block, crs), _mm_cmplt_epi8(block, firstLatin1High));
        },
        [](unsigned char byte, char* at) {
            *at++ = Latin1Of(byte);
            return at;
        });
}

std::size_t Latin1Size(std::string_view text) noexcept
{
    const char* in = text.data();
    const char* const end = in + text.size();
    std::size_t crLfs = CountCrLfs(in, end, [](__m128i, const char*) { return false; });
    for (; in + 1 < end; ++in)
        crLfs += in[0] == '\r' && in[1] == '\n' ? 1 : 0;
    return text.size() - crLfs;
}
