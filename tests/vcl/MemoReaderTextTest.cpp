#include "vcl/MemoReaderText.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TLineStore StoreOf(std::string_view text)
{
    TLineStore lines;
    lines.Replace(0, 0, std::string(text));
    return lines;
}

std::string Utf8(const QString& text)
{
    return text.toStdString();
}

// What a reader reads of a span.
std::string Read(const TLineStore& lines, TReaderSpan span)
{
    return Utf8(
        ReaderText(lines, PositionOfReaderOffset(lines, span.From), PositionOfReaderOffset(lines, span.To)));
}

struct TUnitsCase {
    const char* Name;
    std::string Text;
    std::vector<QAccessible::TextBoundaryType> Types;
    std::vector<std::string> Units; // the text cut into the units of those types, in order
};

TEST(ReaderText, UnitsBeforeAtAndAfterEveryOffset)
{
    // "\xE2\x90\x80" is U+2400, which stands for the NUL; each line end is one "\n".
    const std::string text = std::string("one  two\r\n\r\nx\0y.\r\nlast", 22);
    const QAccessible::TextBoundaryType lineKinds[] = {
        QAccessible::LineBoundary, QAccessible::SentenceBoundary, QAccessible::ParagraphBoundary};
    const std::vector<TUnitsCase> cases = {
        {"characters",
         text,
         {QAccessible::CharBoundary},
         {"o", "n", "e", " ", " ", "t", "w", "o", "\n", "\n", "x", "\xE2\x90\x80", "y", ".", "\n", "l", "a",
          "s", "t"}},
        // A word keeps the blanks after it; the NUL is a mark of its own, between two words.
        {"words",
         text,
         {QAccessible::WordBoundary},
         {"one  ", "two", "\n", "\n", "x", "\xE2\x90\x80", "y", ".", "\n", "last"}},
        // Blanks at a line's start are a unit up to its first word; blanks at its end stay with
        // the word before them, short of the line end.
        {"words among blanks",
         "  ab, cd  \r\n\tx",
         {QAccessible::WordBoundary},
         {"  ", "ab", ", ", "cd  ", "\n", "\t", "x"}},
        {"lines",
         text,
         {lineKinds[0], lineKinds[1], lineKinds[2]},
         {"one  two\n", "\n", "x\xE2\x90\x80y.\n", "last"}},
        // A text that ends in a line end has an empty last line, where the caret rests after a
        // Generate: the unit at the end.
        {"lines ended", "ab\r\n\r\n", {lineKinds[0], lineKinds[1], lineKinds[2]}, {"ab\n", "\n", ""}},
        {"words ended", "ab\r\n", {QAccessible::WordBoundary}, {"ab", "\n"}},
        {"nothing", "", {QAccessible::CharBoundary, QAccessible::WordBoundary, lineKinds[0]}, {""}},
    };
    for (const TUnitsCase& c : cases) {
        const TLineStore lines = StoreOf(c.Text);
        // Where each unit starts and ends, in characters.
        std::vector<TReaderSpan> spans;
        std::size_t at = 0;
        for (const std::string& unit : c.Units) {
            const auto length = static_cast<std::size_t>(QString::fromStdString(unit).size());
            spans.push_back({at, at + length});
            at += length;
        }
        const std::size_t length = at;
        ASSERT_EQ(ReaderLength(lines), length) << c.Name;
        for (QAccessible::TextBoundaryType type : c.Types) {
            for (std::size_t offset = 0; offset <= length; ++offset) {
                SCOPED_TRACE(std::string(c.Name) + " type " + std::to_string(type) + " at " +
                             std::to_string(offset));
                std::size_t index = 0;
                while (index + 1 < spans.size() && spans[index].To <= offset)
                    ++index;
                const bool pastTheUnits = offset >= spans[index].To && spans[index].From != spans[index].To;
                const bool lineKind = type != QAccessible::CharBoundary && type != QAccessible::WordBoundary;
                TReaderSpan here;
                if (!pastTheUnits)
                    here = spans[index];
                else if (lineKind)
                    here = spans.back(); // the last line, at the end of a text not ended by a line end
                else
                    here = {length, length};
                const TReaderSpan got = ReaderUnitAt(lines, type, offset);
                EXPECT_EQ(std::make_pair(got.From, got.To), std::make_pair(here.From, here.To));
                EXPECT_EQ(Read(lines, got), Read(lines, here));

                // Before: the unit that ends where this one starts (at the end, the last one).
                TReaderSpan before{0, 0};
                for (const TReaderSpan& span : spans) {
                    if (span.To == here.From && span.From < span.To && here.From > 0)
                        before = span;
                }
                const TReaderSpan gotBefore = ReaderUnitBefore(lines, type, offset);
                EXPECT_EQ(std::make_pair(gotBefore.From, gotBefore.To),
                          std::make_pair(before.From, before.To));
                EXPECT_EQ(Read(lines, gotBefore), Read(lines, before));

                // After: the unit that starts where this one ends.
                TReaderSpan after{length, length};
                for (const TReaderSpan& span : spans) {
                    if (span.From == here.To && here.To < length)
                        after = span;
                }
                const TReaderSpan gotAfter = ReaderUnitAfter(lines, type, offset);
                EXPECT_EQ(std::make_pair(gotAfter.From, gotAfter.To), std::make_pair(after.From, after.To));
            }
        }
    }
}

// Qt's own editors start a word where the text area's word keys stop, but their word ends with
// it, where AT-SPI's word start boundary, which screen readers ask for, runs on to the next start.
// A real QPlainTextEdit, asked at every offset of the same text, gives the starts; the units run
// from each to the next, or to the line end. Where Qt gives no word, in the blanks at a line's
// start, the unit starts with the line.
TEST(ReaderText, WordsStartWhereQtsOwnEditorStartsThem)
{
    const TLineStore lines =
        StoreOf("  john.smith@example.com  x_y, 3.14 (a-b)\r\n\r\nlast  \r\n q\t'quoted'... end");
    QPlainTextEdit editor;
    editor.setPlainText(ReaderText(lines, 0, lines.Size()));
    QAccessibleTextInterface* qt = QAccessible::queryAccessibleInterface(&editor)->textInterface();
    ASSERT_EQ(static_cast<std::size_t>(qt->characterCount()), ReaderLength(lines));
    for (std::size_t line = 0; line < lines.ShownLines(); ++line) {
        const int lineFrom = static_cast<int>(lines.LineStart(line) - line);
        const int lineTo = static_cast<int>(lines.LineEnd(line) - line);
        std::vector<int> starts;
        for (int offset = lineFrom; offset < lineTo; ++offset) {
            int from = 0;
            int to = 0;
            qt->textAtOffset(offset, QAccessible::WordBoundary, &from, &to);
            if (to > from)
                starts.push_back(from);
        }
        for (int offset = lineFrom; offset < lineTo; ++offset) {
            SCOPED_TRACE("at " + std::to_string(offset));
            int qtFrom = 0;
            int qtTo = 0;
            qt->textAtOffset(offset, QAccessible::WordBoundary, &qtFrom, &qtTo);
            const int from = qtTo > qtFrom ? qtFrom : lineFrom;
            const auto next = std::upper_bound(starts.begin(), starts.end(), from);
            const int to = next == starts.end() ? lineTo : *next;
            const TReaderSpan got = ReaderUnitAt(lines, QAccessible::WordBoundary, offset);
            EXPECT_EQ(std::make_pair(got.From, got.To),
                      std::make_pair(static_cast<std::size_t>(from), static_cast<std::size_t>(to)));
        }
    }
}

TEST(ReaderText, OffsetsCountEachLineEndAsOneCharacter)
{
    // Block boundaries fall every 16 KiB: enough lines to cross some.
    std::string text;
    for (int line = 0; line < 3000; ++line)
        text += "line " + std::to_string(line) + "\r\n";
    text += "end";
    const TLineStore lines = StoreOf(text);
    std::size_t offset = 0;
    for (std::size_t position = 0; position <= text.size(); ++position) {
        if (position > 0 && text[position - 1] == '\r')
            continue; // between CR and LF: no position
        ASSERT_EQ(ReaderOffset(lines, position), offset) << position;
        ASSERT_EQ(PositionOfReaderOffset(lines, offset), position) << offset;
        ++offset;
    }
    EXPECT_EQ(ReaderLength(lines), offset - 1);
    EXPECT_EQ(PositionOfReaderOffset(lines, offset + 100), text.size()) << "past the end";
    EXPECT_EQ(ReaderOffset(lines, text.size() + 100), ReaderLength(lines)) << "a position past the end";
    EXPECT_EQ(ReaderOffset(lines, 7), ReaderOffset(lines, 6)) << "between CR and LF: the line end";

    EXPECT_EQ(Utf8(ReaderText(lines, 0, 14)), "line 0\nline 1");
    EXPECT_EQ(ReaderLengthBetween(lines, 0, 14), 13u);
    EXPECT_EQ(Utf8(ReaderTextOf({"caf\xE9\r\n", "\x80", std::string_view("\0", 1)})),
              "caf\xC3\xA9\n\xE2\x82\xAC\xE2\x90\x80");
    EXPECT_EQ(ReaderLengthOf({"ab\r\n", "\r\nc"}), 5u);
}

TEST(ReaderText, UnitsLongerThanTheBoundComeInPartsThatFollowOneAnother)
{
    const std::size_t longLine = 2 * LargestReaderAnswer + 10;
    const TLineStore lines = StoreOf("a\r\n" + std::string(longLine, 'x') + "\r\nb");
    const std::size_t from = 2; // the long line's first character
    for (QAccessible::TextBoundaryType type : {QAccessible::LineBoundary, QAccessible::WordBoundary}) {
        SCOPED_TRACE(type);
        const TReaderSpan first = ReaderUnitAt(lines, type, from + 5);
        EXPECT_EQ(std::make_pair(first.From, first.To), std::make_pair(from, from + LargestReaderAnswer));
        const TReaderSpan second = ReaderUnitAfter(lines, type, from + 5);
        EXPECT_EQ(std::make_pair(second.From, second.To),
                  std::make_pair(first.To, first.To + LargestReaderAnswer));
        const TReaderSpan third = ReaderUnitAfter(lines, type, second.From);
        const std::size_t lineEnd = from + longLine + (type == QAccessible::LineBoundary ? 1 : 0);
        EXPECT_EQ(std::make_pair(third.From, third.To), std::make_pair(second.To, lineEnd));
        const TReaderSpan back = ReaderUnitBefore(lines, type, third.From + 3);
        EXPECT_EQ(std::make_pair(back.From, back.To), std::make_pair(second.From, second.To));
    }
    const TReaderSpan whole = ReaderUnitAt(lines, QAccessible::NoBoundary, 0);
    EXPECT_EQ(whole.To - whole.From, LargestReaderAnswer);
}

} // namespace
