#include "rtl/IntConvert.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace {

int DigitValue(char c, int base)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::int32_t> ParseInteger(std::string_view text)
{
    std::size_t pos = text.find_first_not_of(' ');
    if (pos == std::string_view::npos)
        return std::nullopt;

    bool negative = false;
    if (text[pos] == '+' || text[pos] == '-') {
        negative = text[pos] == '-';
        ++pos;
    }

    int base = 10;
    if (text.substr(pos, 1) == "$" || text.substr(pos, 1) == "x" || text.substr(pos, 1) == "X") {
        base = 16;
        pos += 1;
    } else if (text.substr(pos, 2) == "0x" || text.substr(pos, 2) == "0X") {
        base = 16;
        pos += 2;
    }
    if (pos == text.size())
        return std::nullopt;

    // Hexadecimal is a 32-bit pattern; decimal keeps to the signed range, one further below zero.
    const std::uint64_t limit = base == 16 ? 0xFFFF'FFFFu : negative ? 0x8000'0000u : 0x7FFF'FFFFu;
    std::uint64_t magnitude = 0;
    for (; pos < text.size(); ++pos) {
        const int digit = DigitValue(text[pos], base);
        if (digit < 0)
            return std::nullopt;
        magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (magnitude > limit)
            return std::nullopt;
    }

    const auto pattern = static_cast<std::uint32_t>(magnitude);
    return static_cast<std::int32_t>(negative ? 0u - pattern : pattern);
}

} // namespace

std::int32_t StrToInt(const std::string& text)
{
    if (const auto value = ParseInteger(text))
        return *value;
    throw IntegerError(text);
}

EConvertError IntegerError(const std::string& text)
{
    return EConvertError("'" + text + "' is not a valid integer value");
}

std::string IntToStr(std::int64_t value)
{
    // The digits go straight into the string that is returned, into its own short buffer where
    // they fit it, as a counter's do: no copy of them after (BM_Generate makes one for each of ten
    // million lines).
    constexpr std::size_t Short = 15;
    constexpr std::int64_t ShortBound = 100'000'000'000'000; // 10^14: 14 digits and a sign
    std::string text(value > -ShortBound && value < ShortBound ? Short : 20, '\0');
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
    text.resize(static_cast<std::size_t>(end - text.data()));
    return text;
}
