/*
 * Turns a store's bytes into the characters screen readers see, in which each CR LF is one
 * character. So a position less its line number is its offset, and a text is written in one pass
 * into a QString sized beforehand from that count. ReaderUnitAt finds the character, word or line
 * at an offset, cut into parts of LargestReaderAnswer. The units before and after are built on it.
 */
#include "vcl/MemoReaderText.h"

#include "rtl/CodePage.h"
#include "rtl/LineEnd.h"
#include "rtl/TextMoves.h"

#include <algorithm>
#include <cassert>

namespace {

// The characters of a piece, after out; a CR before an LF is left out.
char16_t* PutReaderText(std::string_view piece, char16_t* out)
{
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const auto byte = static_cast<unsigned char>(piece[i]);
        // Skips the CR of a CR LF, so its LF alone gives the one "\n".
        if (PartsLineEnd(piece, i + 1))
            continue;
        // One char16_t for each byte kept, so the length written matches ReaderLengthBetween's
        // count.
        if (byte == 0)
            *out++ = u'\u2400';
        else
            *out++ = byte < 0x80 ? byte : static_cast<char16_t>(CodePageToUnicode(byte));
    }
    return out;
}

bool IsLineUnit(QAccessible::TextBoundaryType type)
{
    return type == QAccessible::LineBoundary || type == QAccessible::SentenceBoundary ||
           type == QAccessible::ParagraphBoundary;
}

// A unit longer than a reader may be given, in parts of that size: the part an offset is in.
TReaderSpan PartOf(TReaderSpan unit, std::size_t offset)
{
    if (unit.To - unit.From <= LargestReaderAnswer)
        return unit;
    // The index of the last part. For the unit {0, 32768}, parts is 1. An offset of 32768 gives 2,
    // which is clamped to 1, so the offset gets {16384, 32768} and not an empty part.
    const std::size_t parts = (unit.To - unit.From - 1) / LargestReaderAnswer;
    const std::size_t part = std::min((offset - unit.From) / LargestReaderAnswer, parts);
    const std::size_t from = unit.From + part * LargestReaderAnswer;
    return {from, std::min(unit.To, from + LargestReaderAnswer)};
}

} // namespace

std::size_t ReaderLength(const TLineStore& lines)
{
    // Each of the ShownLines()-1 line ends loses one byte. For "a\r\nb", 4 bytes on 2 lines give 3
    // characters.
    return lines.Size() - (lines.ShownLines() - 1);
}

std::size_t ReaderOffset(const TLineStore& lines, std::size_t position)
{
    position = ValidPosition(lines, position);
    // Each line before this one ends in a CR LF counted as one character, so the line index is the
    // number of bytes dropped.
    return position - lines.LineOf(position);
}

std::size_t PositionOfReaderOffset(const TLineStore& lines, std::size_t offset)
{
    return lines.PositionOfCharacter(offset);
}

int AccessibleOffset(const TLineStore& lines, std::size_t position)
{
    return ReaderInt(ReaderOffset(lines, position));
}

std::size_t ReaderLengthBetween(const TLineStore& lines, std::size_t from, std::size_t to)
{
    assert(from <= to);
    return ReaderOffset(lines, to) - ReaderOffset(lines, from);
}

QString ReaderText(const TLineStore& lines, std::size_t from, std::size_t to)
{
    // Sized from the count without reading the text, then filled piece by piece. The assert checks
    // that the two agree.
    QString text(static_cast<qsizetype>(ReaderLengthBetween(lines, from, to)), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    lines.ForEachPiece(from, to, [&](std::string_view piece) { out = PutReaderText(piece, out); });
    assert(out == reinterpret_cast<char16_t*>(text.data()) + text.size());
    return text;
}

std::size_t ReaderLengthOf(const std::vector<std::string_view>& pieces)
{
    std::size_t length = 0;
    for (std::string_view piece : pieces)
        length += CharactersIn(piece);
    return length;
}

QString ReaderTextOf(const std::vector<std::string_view>& pieces)
{
    QString text(static_cast<qsizetype>(ReaderLengthOf(pieces)), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (std::string_view piece : pieces)
        out = PutReaderText(piece, out);
    assert(out == reinterpret_cast<char16_t*>(text.data()) + text.size());
    return text;
}

TReaderSpan ReaderUnitAt(const TLineStore& lines, QAccessible::TextBoundaryType type, std::size_t offset)
{
    const std::size_t length = ReaderLength(lines);
    offset = std::min(offset, length);
    if (type == QAccessible::NoBoundary)
        return PartOf({0, length}, offset);
    // At the very end, only line units are non-empty: they give the last line.
    if (offset == length && !IsLineUnit(type))
        return {length, length};

    const std::size_t position = PositionOfReaderOffset(lines, offset);
    const std::size_t line = lines.LineOf(position);
    // The same sum as ReaderOffset: one byte dropped for each line before this one.
    const std::size_t lineFrom = lines.LineStart(line) - line; // the line's first character
    const std::size_t lineLength = lines.LineEnd(line) - lines.LineStart(line);
    const bool atLineEnd = offset == lineFrom + lineLength;
    if (IsLineUnit(type)) {
        // Only a line that has another after it carries its "\n"; the last line has none.
        const bool ended = line + 1 < lines.ShownLines();
        return PartOf({lineFrom, lineFrom + lineLength + (ended ? 1 : 0)}, offset);
    }
    if (type == QAccessible::WordBoundary && !atLineEnd) {
        // The word keys' stops on the line: the stop at or before the position, up to the next.
        const std::size_t from = PreviousWordStart(lines, position + 1);
        // Both stops are positions, and subtracting the line number turns them into offsets.
        return PartOf({from - line, NextWordStart(lines, from) - line}, offset);
    }
    // Characters, and a word asked for at a line end: the one character there.
    return {offset, offset + 1};
}

TReaderSpan ReaderUnitBefore(const TLineStore& lines, QAccessible::TextBoundaryType type, std::size_t offset)
{
    // UnitBefore and UnitAfter find the neighbouring unit by asking ReaderUnitAt at other offsets.
    return UnitBefore([&](std::size_t at) { return ReaderUnitAt(lines, type, at); }, offset);
}

TReaderSpan ReaderUnitAfter(const TLineStore& lines, QAccessible::TextBoundaryType type, std::size_t offset)
{
    return UnitAfter([&](std::size_t at) { return ReaderUnitAt(lines, type, at); }, ReaderLength(lines),
                     offset);
}
