#pragma once

#include "rtl/LineStore.h"
#include "vcl/AccessibleText.h"

#include <QAccessible>
#include <QString>

#include <cstddef>
#include <string_view>
#include <vector>

// A text area's text as screen readers take it: each line end, CR LF, is one character "\n", as
// Qt's own text editors present a line break, and offsets count these characters. A NUL, which
// the accessibility bus cannot carry inside a string, is given as U+2400, one character for one.
//
// An edit is told with the text that came and went where that is at most LargestReaderText
// characters (MemoAccessible.h): at most 768 KB as UTF-8, well within what the bus carries in one
// message, and made in well under a millisecond.
constexpr std::size_t LargestReaderText = 256 * 1024;

// No answer to a reader's question is longer than LargestReaderAnswer characters. A question about
// more, such as the whole of a selection of millions of lines, gets the first part of the answer,
// with offsets that say so; units of text longer than that (a line of megabytes) are given in parts
// of that size, which follow one another as units do. 16 K characters are more than a listener
// hears of a selection, and what it costs matters: on a select-all Orca reads the selected text
// three or four times over while the user's next key waits for Orca to vet it, and Qt gives the key
// to the program after 100 ms. Across the bus such a read takes a tenth of what 256 K took
// (BM_ScreenReaderEventsAndAnswers, and the Orca test's reads of 2,000,000 lines).
constexpr std::size_t LargestReaderAnswer = 16 * 1024;

// No undo or redo puts back a selection of more than LargestRestoredSelection characters: it
// leaves the caret at the selection's end instead. Orca knows Ctrl+A's selection by its key, but
// for one it did not see made it builds a set of every offset selected before and after, and
// compares them: measured with Orca 43, 100,000 characters so selected cost it 29 MB and it
// answered the next key in time; 1,000,000 cost 260 MB and a third of a second, past the 100 ms
// Qt waits for it to vet a key; 10,000,000 cost 1.7 GB and two seconds, and the keys pressed
// meanwhile reached the text in its place.
constexpr std::size_t LargestRestoredSelection = 100 * 1000;

// Characters in the whole text.
std::size_t ReaderLength(const TLineStore& lines);
// The character a position is at: the position less the line ends before it, a lookup.
std::size_t ReaderOffset(const TLineStore& lines, std::size_t position);
// The position of a character; an offset past the end gives the end.
std::size_t PositionOfReaderOffset(const TLineStore& lines, std::size_t offset);
// A position as a reader's offset, in that int.
int AccessibleOffset(const TLineStore& lines, std::size_t position);

// Characters between two positions, without reading them.
std::size_t ReaderLengthBetween(const TLineStore& lines, std::size_t from, std::size_t to);
// The text between two positions.
QString ReaderText(const TLineStore& lines, std::size_t from, std::size_t to);
// Bytes of the text given in pieces, as a store hands back what went; cut at no CR LF.
std::size_t ReaderLengthOf(const std::vector<std::string_view>& pieces);
QString ReaderTextOf(const std::vector<std::string_view>& pieces);

// The unit of text of a kind at a character offset, the one before it and the one after it, in
// character offsets: characters; words; and lines with their line end (sentences and paragraphs
// are lines here). A word runs from one stop of the word keys (TextMoves.h) to the next, as
// AT-SPI's word start boundary has it: a word or run of marks with the blanks after it, the blanks
// at a line's start up to its first word, each line end a unit of its own. Screen readers speak
// the word a word key lands on or crossed from these. At the end of the text, the unit at it is
// empty but for lines, where it is the last line, empty or not. Where there is none before or
// after, an empty span at the start or the end.
TReaderSpan ReaderUnitAt(const TLineStore& lines, QAccessible::TextBoundaryType type, std::size_t offset);
TReaderSpan ReaderUnitBefore(const TLineStore& lines, QAccessible::TextBoundaryType type, std::size_t offset);
TReaderSpan ReaderUnitAfter(const TLineStore& lines, QAccessible::TextBoundaryType type, std::size_t offset);
