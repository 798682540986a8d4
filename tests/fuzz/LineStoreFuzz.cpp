#include "FuzzCheck.h"

#include "rtl/LineStore.h"
#include "rtl/TextMoves.h"
#include "support/LineStoreModel.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// A few blocks' worth of text, and still quick to compare whole after every step.
constexpr std::size_t MaxSize = 64 * 1024;

// The fuzzer's bytes, read as the choices of a session of edits; past the end every choice is 0.
class TChoices {
public:
    TChoices(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}

    bool Done() const noexcept { return FPos >= FSize; }
    std::uint8_t Byte() noexcept { return FPos < FSize ? FData[FPos++] : 0; }
    std::size_t Number() noexcept
    {
        const std::size_t high = Byte();
        return high << 8 | Byte();
    }
    // A short text of any bytes, line breaks of every kind included.
    std::string Text()
    {
        std::string text(Byte() % 8, '\0');
        for (char& c : text)
            c = static_cast<char>(Byte());
        return text;
    }

private:
    const std::uint8_t* FData;
    std::size_t FSize;
    std::size_t FPos = 0;
};

bool operator==(const TLineStore::TChange& a, const TLineStore::TChange& b)
{
    return a.At == b.At && a.Removed == b.Removed && a.Inserted == b.Inserted && a.Selection == b.Selection;
}

// The store against the model, whole, then at a few places the choices pick.
void Compare(const TLineStore& store, const TLineStoreModel& model, TChoices& choices)
{
    const std::string& text = model.Text();
    const auto ends = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    FUZZ_CHECK(store.Size() == text.size());
    FUZZ_CHECK(store.ShownLines() == ends + 1);
    FUZZ_CHECK(store.LineCount() == (text.empty() || text.ends_with('\n') ? ends : ends + 1));
    FUZZ_CHECK(store.Text() == text);

    const std::size_t from = model.Position(choices.Number());
    const std::size_t to = std::max(from, model.Position(choices.Number()));
    FUZZ_CHECK(store.Text(from, to) == text.substr(from, to - from));
    std::string pieces;
    store.ForEachPiece(from, to, [&](std::string_view piece) { pieces += piece; });
    FUZZ_CHECK(pieces == text.substr(from, to - from));

    const auto line = static_cast<std::size_t>(std::count(text.begin(), text.begin() + from, '\n'));
    FUZZ_CHECK(store.LineOf(from) == line);
    const std::size_t start = line == 0 ? 0 : text.rfind('\n', from - 1) + 1;
    FUZZ_CHECK(store.LineStart(line) == start);
    const std::size_t end = std::min(text.find("\r\n", start), text.size());
    FUZZ_CHECK(store.Line(line) == std::string_view(text).substr(start, end - start));

    // The moves from there land on positions, a step on and back returns, and a number that is no
    // position is taken as one.
    FUZZ_CHECK(store.IsPosition(ValidPosition(store, choices.Number())));
    const std::size_t next = NextPosition(store, from);
    FUZZ_CHECK(store.IsPosition(next) && (next > from || from == text.size()));
    FUZZ_CHECK(next == from || PreviousPosition(store, next) == from);
    const std::size_t wordOn = NextWordStart(store, from);
    FUZZ_CHECK(store.IsPosition(wordOn) && (wordOn > from || from == text.size()));
    const std::size_t wordBack = PreviousWordStart(store, from);
    FUZZ_CHECK(store.IsPosition(wordBack) && (wordBack < from || from == 0));
    for (const TTextSpan unit : {WordAt(store, from), LineAt(store, from)})
        FUZZ_CHECK(store.IsPosition(unit.From) && store.IsPosition(unit.To) && unit.From <= from &&
                   from <= unit.To);

    // A walk through some lines from there, each joined to the next by its CR LF.
    const std::size_t count = std::min<std::size_t>(choices.Byte() % 8, ends + 1 - line);
    std::string walked;
    std::size_t visited = 0;
    store.ForEachLine(line, count, [&](std::string_view each) {
        walked.append(each).append(visited + 1 < count ? "\r\n" : "");
        ++visited;
    });
    FUZZ_CHECK(visited == count);
    std::size_t walkEnd = start;
    for (std::size_t i = 0; i < count; ++i)
        walkEnd = i + 1 < count ? text.find("\r\n", walkEnd) + 2
                                : std::min(text.find("\r\n", walkEnd), text.size());
    FUZZ_CHECK(walked == text.substr(start, walkEnd - start));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TChoices choices(data, size);
    TLineStore store;
    TLineStoreModel model;
    // Where the last edit ended, as a text area's caret: typing goes on from there.
    std::size_t caret = 0;
    while (!choices.Done()) {
        const std::uint8_t action = choices.Byte();
        const std::size_t from = model.Position(choices.Number());
        const std::size_t to = std::max(from, model.Position(choices.Number()));
        switch (action % 12) {
        case 0: {
            const std::string text = choices.Text();
            caret = store.Insert(from, text);
            FUZZ_CHECK(caret == model.Replace(from, from, text));
            break;
        }
        case 1:
            caret = store.Remove(from, to);
            FUZZ_CHECK(caret == model.Replace(from, to, ""));
            break;
        case 2: {
            // Large enough, repeated, to fill blocks and be taken over as their storage; now and
            // then without line breaks, one line over several blocks.
            std::string text;
            std::string piece = choices.Text();
            if (choices.Byte() % 2 == 0)
                std::erase_if(piece, [](char c) { return c == '\r' || c == '\n'; });
            for (std::size_t i = 0, count = choices.Number() % 4096; i < count; ++i)
                text += piece;
            if (model.Text().size() + text.size() > MaxSize)
                text.clear();
            caret = store.Replace(from, to, text).End();
            FUZZ_CHECK(caret == model.Replace(from, to, text));
            break;
        }
        case 3:
        case 4: {
            // A typed character, Enter, Backspace or Delete at the caret, as a text area types them;
            // twice as often as the other steps, so that runs of typing are common.
            const std::uint8_t key = choices.Byte();
            std::string text;
            std::size_t start = model.Position(caret);
            std::size_t end = start;
            if (key % 4 == 0) {
                text = std::string(1, static_cast<char>('a' + key % 26));
            } else if (key % 4 == 1) {
                text = key % 8 == 1 ? "\r\n" : std::string(1, static_cast<char>(key));
            } else if (key % 4 == 2 && start > 0) {
                start -= model.Text()[start - 1] == '\n' ? 2 : 1;
            } else if (key % 4 == 3 && end < model.Text().size()) {
                end += model.Text()[end] == '\r' ? 2 : 1;
            }
            caret = store.Type(start, end, text).End();
            FUZZ_CHECK(caret == model.Type(start, end, text));
            break;
        }
        case 5: {
            // Typing over a selection, or moving the caret first.
            const std::string text = choices.Text();
            caret = store.Type(from, to, text).End();
            FUZZ_CHECK(caret == model.Type(from, to, text));
            break;
        }
        case 6:
            store.EndTyping();
            model.EndTyping();
            caret = from;
            break;
        case 7: {
            const TLineStore::TChange change = store.Undo();
            FUZZ_CHECK(change == model.Undo());
            caret = change.At + change.Inserted;
            break;
        }
        case 8: {
            const TLineStore::TChange change = store.Redo();
            FUZZ_CHECK(change == model.Redo());
            caret = change.At + change.Inserted;
            break;
        }
        case 9: {
            // The program's lines: a Generate's worth when the count says so, or one long line.
            std::string line = choices.Text();
            const std::uint8_t longLine = choices.Byte();
            if (longLine % 4 == 0) {
                std::erase_if(line, [](char c) { return c == '\r' || c == '\n'; });
                while (!line.empty() && line.size() < 256u * longLine)
                    line += line;
            }
            const std::size_t count =
                model.Text().size() < MaxSize && longLine % 4 != 0 ? 1 + choices.Byte() % 4 * 500 : 1;
            for (std::size_t i = 0; i < count; ++i) {
                store.AddLine(line);
                model.AddLine(line);
            }
            break;
        }
        case 10:
            store.Clear();
            model.Clear();
            break;
        default: {
            TLineStore moved(std::move(store));
            store = std::move(moved);
            break;
        }
        }
        FUZZ_CHECK(store.CanUndo() == model.CanUndo());
        FUZZ_CHECK(store.CanRedo() == model.CanRedo());
        Compare(store, model, choices);
    }
    return 0;
}
