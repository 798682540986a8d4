#include "FuzzCheck.h"

#include "rtl/Exceptions.h"
#include "rtl/IntConvert.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The count, or none where StrToInt refuses the text; a refusal must quote the text exactly, and
// nothing but EConvertError may leave it.
std::optional<std::int32_t> Convert(const std::string& text)
{
    try {
        return StrToInt(text);
    } catch (const EConvertError& error) {
        FUZZ_CHECK(error.Message() == "'" + text + "' is not a valid integer value");
        return std::nullopt;
    }
}

// The rule a count is read by, written a second way: spaces, a sign, a prefix, then digits that
// std::from_chars must take whole.
std::optional<std::int32_t> Expected(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(start);
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+'))
        text.remove_prefix(1);
    int base = 10;
    for (const std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (text.starts_with(prefix)) {
            base = 16;
            text.remove_prefix(prefix.size());
            break;
        }
    }
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    const std::uint64_t limit = base == 16 ? 0xFFFF'FFFFu : negative ? 0x8000'0000u : 0x7FFF'FFFFu;
    if (magnitude > limit)
        return std::nullopt;
    const auto pattern = static_cast<std::uint32_t>(magnitude);
    return static_cast<std::int32_t>(negative ? 0u - pattern : pattern);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int32_t> value = Convert(text);

    FUZZ_CHECK(value == Expected(text));
    // Spaces before a count change nothing, after it they are refused.
    FUZZ_CHECK(Convert(" " + text) == value);
    FUZZ_CHECK(Convert("   " + text) == value);
    if (value) {
        FUZZ_CHECK(!Convert(text + " "));
        FUZZ_CHECK(Convert(IntToStr(*value)) == value);
    }
    return 0;
}
