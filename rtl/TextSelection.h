#pragma once

#include <algorithm>
#include <cstddef>

// A span of a text, in order: from From up to To.
struct TTextSpan {
    std::size_t From = 0;
    std::size_t To = 0;

    bool Empty() const noexcept { return From == To; }

    friend bool operator==(const TTextSpan&, const TTextSpan&) = default;
};

// A selection of a text: from the anchor, where it began, to the caret, where it goes on. Empty
// where the two meet. From() and To() give it in the order of the text.
struct TSelection {
    std::size_t Anchor = 0;
    std::size_t Caret = 0;

    std::size_t From() const noexcept { return std::min(Anchor, Caret); }
    std::size_t To() const noexcept { return std::max(Anchor, Caret); }
    bool Empty() const noexcept { return Anchor == Caret; }
    TTextSpan Span() const noexcept { return {From(), To()}; }

    friend bool operator==(const TSelection&, const TSelection&) = default;
};
