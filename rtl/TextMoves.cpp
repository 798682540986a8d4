/*
 * Sorts bytes into blanks, word bytes and other marks through a table filled at compile time, and
 * moves positions through a TLineStore by character, by word and by line. Each function repairs
 * its position with ValidPosition, finds its line with LineOf and then works on columns within
 * that line's bytes. It goes to another line only at a line's start or end, through NextPosition
 * or PreviousPosition, so a word move never runs across a line break.
 */
#include "rtl/TextMoves.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// Runs only at compile time, to fill Classes; ClassOf never calls it.
constexpr TCharClass ClassByRule(unsigned char b) noexcept
{
    // The code page's blanks, letters and digits: the characters whose Unicode category is a
    // separator (with the controls tab to carriage return), a letter or a number.
    if ((b >= 0x09 && b <= 0x0D) || b == 0x20 || b == 0xA0)
        return TCharClass::Space;
    // '_' counts as a word byte, so an identifier such as "max_size" is one word.
    const bool ascii = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_';
    const bool high = b == 0x83 || b == 0x88 || b == 0x8A || b == 0x8C || b == 0x8E || b == 0x9A ||
                      b == 0x9C || b == 0x9E || b == 0x9F || b == 0xAA || b == 0xB2 || b == 0xB3 ||
                      b == 0xB5 || b == 0xB9 || b == 0xBA || (b >= 0xBC && b <= 0xBE) ||
                      (b >= 0xC0 && b != 0xD7 && b != 0xF7);
    return ascii || high ? TCharClass::Word : TCharClass::Other;
}

// The rule above for every byte, so that a word move, which scans whole words (megabytes on a
// pasted line without blanks), costs one lookup a byte; the fuzz build traced each comparison.
constexpr auto Classes = [] {
    // The loop below sets all 256 entries, so none keeps its zero value.
    std::array<TCharClass, 256> classes{};
    for (std::size_t b = 0; b < classes.size(); ++b)
        classes[b] = ClassByRule(static_cast<unsigned char>(b));
    return classes;
}();

} // namespace

TCharClass ClassOf(char byte) noexcept
{
    return Classes.data()[static_cast<unsigned char>(byte)]; // every byte indexes it
}

std::size_t ValidPosition(const TLineStore& text, std::size_t position)
{
    position = std::min(position, text.Size());
    // A position that IsPosition rejects sits inside a line end and is stepped back one byte.
    return text.IsPosition(position) ? position : position - 1;
}

std::size_t NextPosition(const TLineStore& text, std::size_t position)
{
    position = ValidPosition(text, position);
    const std::size_t line = text.LineOf(position);
    // Inside the line, a step is one byte. At LineEnd it jumps to the next line's start, so the
    // line end is crossed in one step. On the last shown line it stays where it is.
    if (position < text.LineEnd(line))
        return position + 1;
    return line + 1 < text.ShownLines() ? text.LineStart(line + 1) : position;
}

std::size_t PreviousPosition(const TLineStore& text, std::size_t position)
{
    position = ValidPosition(text, position);
    if (position == 0)
        return 0;
    const std::size_t line = text.LineOf(position);
    // At a line's start the caret goes to the end of the line before, over the whole line end at
    // once.
    return position > text.LineStart(line) ? position - 1 : text.LineEnd(line - 1);
}

std::size_t NextWordStart(const TLineStore& text, std::size_t position)
{
    position = ValidPosition(text, position);
    const std::size_t line = text.LineOf(position);
    const std::size_t start = text.LineStart(line);
    const std::string_view bytes = text.Line(line);
    std::size_t column = position - start;
    // At or past the last byte of the line, the line end is its own stop.
    if (column >= bytes.size())
        return NextPosition(text, position);
    const TCharClass first = ClassOf(bytes[column]);
    // A start on a blank skips only the blanks. In "ab, cd", column 0 stops at 2 (the comma), and
    // column 2 stops at 4 (the 'c').
    if (first != TCharClass::Space) {
        while (column < bytes.size() && ClassOf(bytes[column]) == first)
            ++column;
    }
    while (column < bytes.size() && ClassOf(bytes[column]) == TCharClass::Space)
        ++column;
    return start + column;
}

std::size_t PreviousWordStart(const TLineStore& text, std::size_t position)
{
    position = ValidPosition(text, position);
    const std::size_t line = text.LineOf(position);
    const std::size_t start = text.LineStart(line);
    const std::string_view bytes = text.Line(line);
    std::size_t column = position - start;
    // At column 0 this moves to the previous line's end.
    if (column == 0)
        return PreviousPosition(text, position);
    while (column > 0 && ClassOf(bytes[column - 1]) == TCharClass::Space)
        --column;
    // In "ab  cd", column 6 goes back to 4, and column 4 goes back over the blanks to 2 and then
    // over "ab" to 0.
    if (column > 0) {
        const TCharClass last = ClassOf(bytes[column - 1]);
        while (column > 0 && ClassOf(bytes[column - 1]) == last)
            --column;
    }
    return start + column;
}

TTextSpan WordAt(const TLineStore& text, std::size_t position)
{
    position = ValidPosition(text, position);
    const std::size_t line = text.LineOf(position);
    const std::size_t start = text.LineStart(line);
    const std::string_view bytes = text.Line(line);
    if (bytes.empty())
        return {position, position};
    // A position at the line end is clamped to the last byte, so the run before the end is taken.
    // A run of blanks is returned too.
    const std::size_t column = std::min(position - start, bytes.size() - 1);
    const TCharClass kind = ClassOf(bytes[column]);
    std::size_t first = column;
    std::size_t last = column + 1;
    while (first > 0 && ClassOf(bytes[first - 1]) == kind)
        --first;
    while (last < bytes.size() && ClassOf(bytes[last]) == kind)
        ++last;
    return {start + first, start + last};
}

TTextSpan LineAt(const TLineStore& text, std::size_t position)
{
    const std::size_t line = text.LineOf(ValidPosition(text, position));
    // The span takes in the line break by ending at the next line's start. The last shown line
    // ends at its LineEnd.
    const std::size_t next = line + 1 < text.ShownLines() ? text.LineStart(line + 1) : text.LineEnd(line);
    return {text.LineStart(line), next};
}
