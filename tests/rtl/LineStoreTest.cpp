#include "rtl/LineStore.h"

#include "support/LineBreakModel.h"
#include "support/LineStoreModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The lines of a normal text, a final empty one included, and where each starts.
struct TModelLines {
    std::vector<std::string> Lines;
    std::vector<std::size_t> Starts;
};

TModelLines LinesOf(const std::string& text)
{
    TModelLines model;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find("\r\n", start);
        model.Starts.push_back(start);
        model.Lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    return model;
}

// The store holds exactly the text: as a whole, in pieces, line by line, and every lookup.
void ExpectHolds(const TLineStore& store, const std::string& text)
{
    ASSERT_EQ(store.Size(), text.size());
    ASSERT_EQ(store.Text(), text);
    const TModelLines model = LinesOf(text);
    ASSERT_EQ(store.ShownLines(), model.Lines.size());
    const bool lastEmpty = model.Lines.back().empty();
    ASSERT_EQ(store.LineCount(), model.Lines.size() - (lastEmpty ? 1 : 0));

    std::vector<std::string> walked;
    store.ForEachLine(0, store.ShownLines(), [&](std::string_view line) { walked.emplace_back(line); });
    ASSERT_EQ(walked, model.Lines);
    // And from a line in the middle on.
    const std::size_t middle = model.Lines.size() / 2;
    const std::size_t some = std::min<std::size_t>(3, model.Lines.size() - middle);
    walked.clear();
    store.ForEachLine(middle, some, [&](std::string_view line) { walked.emplace_back(line); });
    const auto firstWalked = model.Lines.begin() + static_cast<std::ptrdiff_t>(middle);
    ASSERT_EQ(walked, std::vector<std::string>(firstWalked, firstWalked + static_cast<std::ptrdiff_t>(some)));

    for (std::size_t i = 0; i < model.Lines.size(); ++i) {
        ASSERT_EQ(store.Line(i), model.Lines[i]) << "line " << i;
        ASSERT_EQ(store.LineStart(i), model.Starts[i]) << "line " << i;
        const std::size_t start = model.Starts[i];
        const std::size_t end = start + model.Lines[i].size();
        ASSERT_EQ(store.LineOf(start), i) << "line " << i;
        ASSERT_EQ(store.LineOf(end), i) << "just before the end of line " << i;
        ASSERT_EQ(store.LineOf(start + (end - start) / 2), i) << "line " << i;
        // Screen readers' offsets, each line end one character: a line's start and end, in a
        // sample of lines that meets block boundaries.
        if (i % 37 == 0 || i + 1 == model.Lines.size()) {
            ASSERT_EQ(store.PositionOfCharacter(start - i), start) << "line " << i;
            ASSERT_EQ(store.PositionOfCharacter(end - i), end) << "line " << i;
        }
    }
    ASSERT_EQ(store.PositionOfCharacter(text.size() + 5), text.size()) << "past the end";
    if (!text.empty()) {
        const std::size_t from = text.size() / 3;
        const std::size_t to = from + (text.size() - from) / 2;
        const std::size_t safeFrom = text[from] == '\n' ? from + 1 : from;
        const std::size_t safeTo = text[to] == '\n' ? to + 1 : to;
        std::string pieces;
        store.ForEachPiece(safeFrom, safeTo, [&](std::string_view piece) { pieces += piece; });
        ASSERT_EQ(pieces, text.substr(safeFrom, safeTo - safeFrom));
        ASSERT_EQ(store.Text(safeFrom, safeTo), pieces);
    }
}

// Lines of 30 letters: with their CR LF, 512 of them fill a block exactly, so block boundaries
// fall every 16 KiB.
std::string Letters(std::size_t line)
{
    std::string letters(30, 'a');
    for (std::size_t i = 0; i < letters.size(); ++i)
        letters[i] = static_cast<char>('a' + (line * 7 + i) % 26);
    return letters;
}

constexpr std::size_t BlockBytes = 16 * 1024;

void FillWithLines(TLineStore& store, std::string& model, std::size_t lines)
{
    for (std::size_t i = 0; i < lines; ++i) {
        store.AddLine(Letters(i));
        model += Letters(i) + "\r\n";
    }
}

// A line of letters over several blocks.
std::string LongLine(std::size_t size)
{
    std::string line(size, 'a');
    for (std::size_t i = 0; i < size; ++i)
        line[i] = static_cast<char>('a' + (i * 11) % 26);
    return line;
}

// Five blocks' worth, as FillWithLines gives for 5 * 512 lines, but in long lines: one over three
// blocks, short lines, and one over one and a half.
void FillWithLongLines(TLineStore& store, std::string& model)
{
    const std::string first = LongLine(3 * BlockBytes + 98);
    const std::string last = LongLine(BlockBytes + BlockBytes / 2);
    store.AddLine(first);
    model += first + "\r\n";
    FillWithLines(store, model, (5 * BlockBytes - model.size() - last.size() - 2 - 20) / 32);
    const std::string rest = LongLine(5 * BlockBytes - model.size() - last.size() - 4);
    for (const std::string& line : {rest, last}) {
        store.AddLine(line);
        model += line + "\r\n";
    }
}

std::string Joined(const std::vector<std::string_view>& pieces)
{
    std::string joined;
    for (std::string_view piece : pieces)
        joined += piece;
    return joined;
}

} // namespace

TEST(TLineStore, StartsAsOneEmptyLine)
{
    const TLineStore store;
    ExpectHolds(store, "");
    EXPECT_EQ(store.ShownLines(), 1u);
    EXPECT_EQ(store.LineCount(), 0u);
    EXPECT_FALSE(store.CanUndo());
    EXPECT_FALSE(store.CanRedo());
}

TEST(TLineStore, EditsAcrossBlockBoundariesMatchAPlainStringAndUndoAndRedo)
{
    const std::string big = [] {
        std::string text;
        for (int i = 0; i < 3000; ++i)
            text += "pasted " + std::to_string(i) + "\r\n";
        return text;
    }();
    struct TEdit {
        const char* Name;
        std::size_t From;
        std::size_t To;
        std::string Text;
    };
    const std::size_t b = BlockBytes;
    const std::vector<TEdit> edits = {
        {"insert a character at a boundary", b, b, "x"},
        {"insert a line break at a boundary", b, b, "\r\n"},
        {"insert text without a line end before a boundary", b - 2, b - 2, "tail"},
        {"join the lines either side of a boundary", b - 2, b, ""},
        {"remove across one boundary", b - 40, b + 40, ""},
        {"remove across several blocks", 100 * 32 + 5, 2 * b + 5000, ""},
        {"replace across a boundary with several lines", b - 10, b + 10, "one\rtwo\nthree\r\n"},
        {"replace a whole block", b, 2 * b, "short"},
        {"insert a large text in the middle of a line", b + 7, b + 7, big},
        {"insert a large text at a boundary", 2 * b, 2 * b, big},
        {"replace the middle with a large text", 3000, 4 * b, big},
        {"insert at the start", 0, 0, "first\r\n"},
        {"remove the first line", 0, 32, ""},
        {"remove the last line end", 5 * b - 2, 5 * b, ""},
        {"add after the last line end", 5 * b, 5 * b, "end"},
        {"remove everything", 0, 5 * b, ""},
        {"replace everything", 0, 5 * b, "all"},
    };
    // The same places in lines of a block's 512th, and in lines over several blocks.
    for (const bool longLines : {false, true}) {
        for (const TEdit& edit : edits) {
            SCOPED_TRACE(std::string(edit.Name) + (longLines ? ", long lines" : ", short lines"));
            TLineStore store;
            std::string model;
            if (longLines)
                FillWithLongLines(store, model);
            else
                FillWithLines(store, model, 5 * 512);
            ASSERT_EQ(model.size(), 5 * b);
            const std::string before = model;

            const std::size_t end = store.Replace(edit.From, edit.To, edit.Text).End();
            const std::string put = WithCrLfBreaks(edit.Text);
            model.replace(edit.From, edit.To - edit.From, put);
            EXPECT_EQ(end, edit.From + put.size());
            ExpectHolds(store, model);

            const TLineStore::TChange undone = store.Undo();
            EXPECT_EQ(undone.At, edit.From);
            EXPECT_EQ(undone.Removed, put.size());
            EXPECT_EQ(undone.Inserted, edit.To - edit.From);
            ExpectHolds(store, before);
            store.Redo();
            ExpectHolds(store, model);

            // Edits next to the first one work on the blocks it left.
            const std::size_t at = std::min(edit.From + 1, model.size());
            const std::size_t safe = at < model.size() && model[at] == '\n' ? at + 1 : at;
            store.Insert(safe, "y\r\n");
            model.insert(safe, "y\r\n");
            ExpectHolds(store, model);
            for (std::size_t typed = safe + 3; const char c : std::string("typed")) {
                typed = store.Type(typed, typed, std::string(1, c)).End();
                model.insert(typed - 1, 1, c);
            }
            ExpectHolds(store, model);
        }
    }
}

// Keys typed into the middle and at the end of a long line copy a little of it, not the line, and
// the rest of it is handed out from the text it was given as.
TEST(TLineStore, KeysInALongLineCopyLittleOfIt)
{
    std::string text = LongLine(64 * BlockBytes) + "\r\nafter";
    std::string model = text;
    const char* const bytes = text.data();
    const std::size_t size = text.size();
    TLineStore store;
    store.Insert(0, std::move(text));

    std::size_t middle = 32 * BlockBytes + 5;
    for (const char c : std::string("abc")) {
        middle = store.Type(middle, middle, std::string(1, c)).End();
        model.insert(middle - 1, 1, c);
    }
    middle = store.Type(middle - 1, middle, "").End();
    model.erase(middle, 1);
    store.EndTyping();
    for (std::size_t end = store.LineEnd(0); const char* key : {"x", "\r\n", "y"}) {
        end = store.Type(end, end, key).End();
        model.insert(end - std::strlen(key), key);
    }
    ExpectHolds(store, model);

    std::size_t shared = 0;
    std::size_t pieces = 0;
    store.ForEachPiece(0, store.LineEnd(0), [&](std::string_view piece) {
        shared += piece.data() >= bytes && piece.data() + piece.size() <= bytes + size ? piece.size() : 0;
        ++pieces;
    });
    EXPECT_GE(shared + 2 * BlockBytes, store.LineEnd(0));
    EXPECT_GE(pieces, 64u) << "no piece holds more than a block";
}

TEST(TLineStore, TurnsEveryLoneLineBreakIntoCrLf)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a\rb", "a\r\nb"},           {"a\nb", "a\r\nb"},
        {"a\r\nb", "a\r\nb"},         {"a\n\rb", "a\r\n\r\nb"},
        {"\r\r\n\n", "\r\n\r\n\r\n"}, {"end\r", "end\r\n"},
        {"\nstart", "\r\nstart"},     {"none", "none"},
    };
    for (const auto& [given, normal] : cases) {
        SCOPED_TRACE(given);
        TLineStore inserted;
        inserted.Insert(0, given);
        ExpectHolds(inserted, normal);

        TLineStore typed;
        typed.Type(0, 0, given);
        ExpectHolds(typed, normal);

        TLineStore added;
        added.AddLine(given);
        ExpectHolds(added, normal + "\r\n");
    }
}

TEST(TLineStore, AddLineStartsALineOfItsOwnAndStaysOutOfTheHistory)
{
    TLineStore store;
    store.AddLine("");
    store.AddLine("");
    store.AddLine("credit");
    ExpectHolds(store, "\r\n\r\ncredit\r\n");
    EXPECT_EQ(store.LineCount(), 3u);
    EXPECT_FALSE(store.CanUndo());

    store.Insert(store.Size(), "typed");
    store.AddLine("added");
    ExpectHolds(store, "\r\n\r\ncredit\r\ntyped\r\nadded\r\n");

    // After a large text without a final line end, and with a line longer than a block.
    std::string model = store.Text();
    store.Insert(store.Size(), std::string(3 * BlockBytes, 'p'));
    model += std::string(3 * BlockBytes, 'p');
    const std::string longLine(BlockBytes + 100, 'l');
    store.AddLine(longLine);
    store.AddLine("after");
    model += "\r\n" + longLine + "\r\nafter\r\n";
    ExpectHolds(store, model);

    store.Clear();
    ExpectHolds(store, "");
    EXPECT_FALSE(store.CanUndo());
    store.AddLine("again");
    ExpectHolds(store, "again\r\n");
}

// A line written in place is the line AddLine would have added: after a line end, after text with
// none, as the first line, long enough for blocks of its own, and many short ones filling arenas.
TEST(TLineStore, LinesWrittenInPlaceAreAddedAsAddLineAddsThem)
{
    const auto write = [](TLineStore& store, std::string_view line) {
        char* const room = store.LineRoom(line.size() + 2);
        line.copy(room, line.size());
        store.AddWrittenLine(line.size());
    };
    const std::string longLine = LongLine(3 * BlockBytes + 5);
    for (const std::string& before : {std::string(), std::string("typed"), std::string("typed\r\n")}) {
        SCOPED_TRACE("after \"" + before + "\"");
        TLineStore store;
        store.Insert(0, before);
        std::string model = before.empty() || before.ends_with('\n') ? before : before + "\r\n";
        for (const std::string_view line :
             {std::string_view("one"), std::string_view(), std::string_view(longLine)}) {
            write(store, line);
            model += std::string(line) + "\r\n";
        }
        for (std::size_t i = 0; i < 3000; ++i) {
            write(store, Letters(i));
            model += Letters(i) + "\r\n";
        }
        ExpectHolds(store, model);
        EXPECT_EQ(store.CanUndo(), !before.empty()) << "outside the history";
    }
}

TEST(TLineStore, TakesOverALargeTextInsteadOfCopyingIt)
{
    std::string text;
    for (int i = 0; i < 100'000; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    const std::string model = text;
    const char* const bytes = text.data();

    TLineStore store;
    store.AddLine("before");
    store.Insert(0, std::move(text));
    ExpectHolds(store, model + "before\r\n");
    // Only the last block, where the given text meets the old one, is a copy.
    std::size_t copied = 0;
    for (std::size_t i = 0; i < 100'000; ++i)
        copied += store.Line(i).data() != bytes + store.LineStart(i);
    EXPECT_LT(copied, BlockBytes / 10);
}

TEST(TLineStore, DeletingEverythingAndUndoingItMovesBlocksNotBytes)
{
    TLineStore store;
    std::string model;
    for (int i = 0; i < 120'000; ++i) {
        // Lines of changing length, so that blocks and buffers end at odd places.
        const std::string line(static_cast<std::size_t>(i % 37), static_cast<char>('a' + i % 26));
        store.AddLine(line);
        model += line + "\r\n";
    }
    // Most of the first block taken out leaves a block too short to share in front of long ones.
    const std::size_t from = store.LineStart(10);
    const std::size_t to = store.LineStart(store.LineOf(BlockBytes - 1000));
    store.Remove(from, to);
    model.erase(from, to - from);
    std::vector<const char*> where(store.ShownLines());
    for (std::size_t i = 0; i < where.size(); ++i)
        where[i] = store.Line(i).data();

    store.Remove(0, store.Size());
    ExpectHolds(store, "");
    store.Undo();
    ExpectHolds(store, model);
    for (int round = 0; round < 2; ++round) {
        // A block too short to share, the last one, may be copied: no more.
        std::size_t copied = 0;
        for (std::size_t i = 0; i < where.size(); ++i)
            copied += store.Line(i).data() != where[i];
        EXPECT_LE(copied, BlockBytes / 2);
        store.Redo();
        ASSERT_EQ(store.Size(), 0u);
        store.Undo();
    }
}

TEST(TLineStore, TypingRunsAreOneStepEach)
{
    TLineStore store;
    store.Insert(0, "0123456789\r\n");

    // Characters typed one after another.
    std::size_t at = 4;
    for (const char c : std::string("abc"))
        at = store.Type(at, at, std::string(1, c)).End();
    ExpectHolds(store, "0123abc456789\r\n");
    // Backspace twice, then Delete, one after another.
    store.Type(8, 9, "");
    store.Type(7, 8, "");
    store.Type(7, 8, "");
    ExpectHolds(store, "0123abc789\r\n");
    // EndTyping ends a run: the next Delete is a step of its own.
    store.EndTyping();
    store.Type(9, 10, "");
    ExpectHolds(store, "0123abc78\r\n");

    // A selection typed over, then more typing.
    store.Type(0, 2, "X");
    store.Type(1, 1, "Y");
    ExpectHolds(store, "XY23abc78\r\n");
    // Typing elsewhere is a step of its own.
    store.Type(9, 9, "Z");
    ExpectHolds(store, "XY23abc78Z\r\n");

    const std::vector<std::string> steps = {
        "XY23abc78\r\n", "0123abc78\r\n", "0123abc789\r\n", "0123abc456789\r\n", "0123456789\r\n", "",
    };
    for (const std::string& text : steps) {
        ASSERT_TRUE(store.CanUndo());
        store.Undo();
        ExpectHolds(store, text);
    }
    EXPECT_FALSE(store.CanUndo());
    EXPECT_EQ(store.Undo().Removed, 0u) << "nothing to undo changes nothing";

    store.Redo();
    store.Redo();
    ExpectHolds(store, "0123abc456789\r\n");
    // A new edit leaves nothing to redo; typing after an undo or redo starts a new step.
    store.Type(0, 0, "n");
    EXPECT_FALSE(store.CanRedo());
    store.Undo();
    store.Type(0, 0, "m");
    store.Redo();
    store.Type(1, 1, "o");
    store.Undo();
    ExpectHolds(store, "m0123abc456789\r\n");
    store.Clear();
    EXPECT_FALSE(store.CanUndo());
    EXPECT_FALSE(store.CanRedo());
}

// A fixed sequence of random edits, typing, undos and redos, checked step by step against the
// model (TLineStoreModel), which the fuzz target holds the store to as well.
TEST(TLineStore, RandomEditsUndosAndRedosMatchTheModel)
{
    std::mt19937 random(20240611);
    const auto below = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    const auto someText = [&](std::size_t most, bool breaks = true) {
        static const std::string alphabet = "abcdefgh \r\n\r\n";
        std::string text(below(most + 1), ' ');
        for (char& c : text)
            c = alphabet[below(breaks ? alphabet.size() : 9)];
        return text;
    };

    TLineStore store;
    TLineStoreModel model;
    const auto addLine = [&](const std::string& line) {
        store.AddLine(line);
        model.AddLine(line);
    };
    for (std::size_t i = 0; i < 3 * 512 + 100; ++i)
        addLine(Letters(i));
    addLine(LongLine(5 * BlockBytes + 77));
    for (std::size_t i = 0; i < 100; ++i)
        addLine(Letters(i));
    const auto somePosition = [&] { return model.Position(below(model.Text().size() + 1)); };
    std::size_t cursor = 0;

    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const std::string before = model.Text();
        const std::size_t kind = below(10);
        if (kind < 3) {
            std::size_t from = somePosition();
            std::size_t to = somePosition();
            if (from > to)
                std::swap(from, to);
            // Now and then a long text, of many lines or of one over several blocks.
            const std::size_t size = below(8);
            const std::string text = size == 0   ? someText(40'000)
                                     : size == 1 ? someText(70'000, false)
                                                 : someText(60);
            ASSERT_EQ(store.Replace(from, to, text).End(), model.Replace(from, to, text));
        } else if (kind < 7) {
            // A burst of typing at the cursor: characters, Enter, Backspace or Delete.
            if (below(3) == 0)
                cursor = somePosition();
            for (std::size_t key = below(20); key > 0; --key) {
                const std::string& text = model.Text();
                const std::size_t which = below(6);
                std::size_t from = cursor;
                std::size_t to = cursor;
                std::string typed;
                if (which == 0 && from > 0) {
                    from -= text[from - 1] == '\n' ? 2 : 1; // Backspace
                } else if (which == 1 && to < text.size()) {
                    to += text[to] == '\r' ? 2 : 1; // Delete
                } else if (which == 2) {
                    typed = "\n";
                } else {
                    typed = std::string(1, static_cast<char>('A' + below(26)));
                }
                cursor = store.Type(from, to, typed).End();
                ASSERT_EQ(cursor, model.Type(from, to, typed));
            }
            if (below(4) == 0) {
                store.EndTyping();
                model.EndTyping();
            }
        } else {
            const bool undo = kind < 9;
            ASSERT_EQ(store.CanUndo(), model.CanUndo());
            ASSERT_EQ(store.CanRedo(), model.CanRedo());
            const TLineStore::TChange change = undo ? store.Undo() : store.Redo();
            const TLineStore::TChange expected = undo ? model.Undo() : model.Redo();
            ASSERT_EQ(change.At, expected.At);
            ASSERT_EQ(change.Removed, expected.Removed);
            ASSERT_EQ(change.Inserted, expected.Inserted);
            ASSERT_EQ(Joined(change.RemovedPieces), before.substr(change.At, change.Removed));
        }
        cursor = model.Position(std::min(cursor, model.Text().size()));
        ASSERT_NO_FATAL_FAILURE(ExpectHolds(store, model.Text()));
    }
}
