#pragma once

#include <array>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

// A text of at most Capacity single-byte characters held inline, with no heap allocation: for
// short texts made in large numbers.
template <std::size_t Capacity>
class TShortString {
public:
    // The first length characters of a full buffer: a copy of fixed size, which costs less than
    // one of the exact length.
    TShortString(const std::array<char, Capacity>& buffer, std::size_t length) noexcept
        : FText(buffer), FLength(length)
    {
    }

    std::size_t size() const noexcept { return FLength; }
    std::string_view View() const noexcept { return {FText.data(), FLength}; }
    operator std::string_view() const noexcept { return View(); }
    operator std::string() const { return std::string(View()); }

    friend bool operator==(const TShortString& a, std::string_view b) noexcept { return a.View() == b; }
    friend std::ostream& operator<<(std::ostream& out, const TShortString& text)
    {
        return out << text.View();
    }

private:
    std::array<char, Capacity> FText;
    std::size_t FLength;
};
