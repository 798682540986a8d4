#include "rtl/TextMoves.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

TLineStore StoreOf(const std::string& text)
{
    TLineStore store;
    store.Insert(0, text);
    return store;
}

// A text with a line end after every kind of run, an empty line and a last line without a line end.
// Lines start at 0, 11, 13 and 21; their CRs are at 9, 11 and 19.
const std::string Text = "ab  cd.,e\r\n\r\n_x1 \xE9t\r\nlast";

struct TMoveRow {
    const char* Name;
    std::function<std::size_t(const TLineStore&, std::size_t)> Move;
    std::vector<std::pair<std::size_t, std::size_t>> FromTo;
};

TEST(TextMoves, MoveByCharacterAndWordStoppingAtEveryLineEnd)
{
    const TLineStore store = StoreOf(Text);
    const std::vector<TMoveRow> rows = {
        {"next position: a line end is one step",
         NextPosition,
         {{0, 1}, {8, 9}, {9, 11}, {11, 13}, {18, 19}, {19, 21}, {24, 25}, {25, 25}}},
        {"previous position", PreviousPosition, {{0, 0}, {1, 0}, {11, 9}, {13, 11}, {21, 19}, {25, 24}}},
        {"next word start: over the word, then the blanks; marks are a word of their own",
         NextWordStart,
         {{0, 4},
          {1, 4},
          {2, 4},
          {4, 6},
          {6, 8},
          {8, 9},
          {9, 11},
          {11, 13},
          {13, 17},
          {17, 19},
          {19, 21},
          {21, 25},
          {25, 25}}},
        {"previous word start: back over the blanks, then the word",
         PreviousWordStart,
         {{0, 0},
          {4, 0},
          {3, 0},
          {6, 4},
          {8, 6},
          {9, 8},
          {11, 9},
          {13, 11},
          {17, 13},
          {19, 17},
          {21, 19},
          {25, 21}}},
        {"a number past the end or on a line end's LF is repaired first",
         NextPosition,
         {{10, 11}, {12, 13}, {1000, 25}}},
        {"the same in the word moves", PreviousWordStart, {{10, 8}, {20, 17}, {1000, 21}}},
    };
    for (const TMoveRow& row : rows) {
        SCOPED_TRACE(row.Name);
        for (const auto& [from, to] : row.FromTo)
            EXPECT_EQ(row.Move(store, from), to) << "from " << from;
    }
}

TEST(TextMoves, WordAndLineAtAPosition)
{
    const TLineStore store = StoreOf(Text);
    const std::vector<std::tuple<std::size_t, TTextSpan, TTextSpan>> rows = {
        // position, its word, its line
        {0, {0, 2}, {0, 11}},     {1, {0, 2}, {0, 11}},
        {2, {2, 4}, {0, 11}},     // the blanks are a run of their own
        {6, {6, 8}, {0, 11}},     // so are the marks
        {9, {8, 9}, {0, 11}},     // at a line's end: the run before it
        {10, {8, 9}, {0, 11}},    // between CR and LF: repaired to the line's end
        {11, {11, 11}, {11, 13}}, // an empty line
        {13, {13, 16}, {13, 21}}, // '_' and digits are word characters
        {17, {17, 19}, {13, 21}}, // so is a letter of the code page
        {25, {21, 25}, {21, 25}}, // the last line has no line end
        {99, {21, 25}, {21, 25}},
    };
    for (const auto& [position, word, line] : rows) {
        EXPECT_EQ(WordAt(store, position), word) << "at " << position;
        EXPECT_EQ(LineAt(store, position), line) << "at " << position;
    }
}

TEST(TextMoves, EmptyTextHasOnePosition)
{
    const TLineStore store;
    for (std::size_t position : {0, 5}) {
        EXPECT_EQ(ValidPosition(store, position), 0u);
        EXPECT_EQ(NextPosition(store, position), 0u);
        EXPECT_EQ(PreviousWordStart(store, position), 0u);
        EXPECT_EQ(WordAt(store, position), (TTextSpan{0, 0}));
        EXPECT_EQ(LineAt(store, position), (TTextSpan{0, 0}));
    }
}

TEST(TSelection, GivesItsEndsInTheOrderOfTheText)
{
    EXPECT_EQ((TSelection{7, 3}.From()), 3u);
    EXPECT_EQ((TSelection{7, 3}.To()), 7u);
    EXPECT_EQ((TSelection{3, 7}.From()), 3u);
    EXPECT_TRUE((TSelection{4, 4}.Empty()));
    EXPECT_FALSE((TSelection{4, 5}.Empty()));
}

} // namespace
