#include "rtl/LineStore.h"

#include "rtl/ArenaWriter.h"
#include "rtl/LineBreaks.h"
#include "rtl/LineEnd.h"
#include "rtl/LineHistory.h"
#include "rtl/LineIndex.h"
#include "rtl/LineRuns.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <deque>
#include <new>
#include <utility>

using namespace LineStoreParts;

namespace {

// What an edit leaves of a block either side of it stays shared from this size on, and is copied
// beside the new bytes when shorter: so an edit copies at most about twice this, not a block,
// and edits at many places cost little memory each (BM_LineStoreKeysAtRandomLines), while the
// blocks they leave do not become ever smaller.
constexpr std::size_t MinSharedPart = 1024;

// The text as a run, each of its lines (ForEachLineOf) ended by CR LF where a break ended it. A text
// whose breaks are all CR LF already is taken over as it stands; otherwise the normal text is
// written once into an arena, a line at a time, in huge pages when large, instead of into zeroed
// memory a page at a time (a paste of lines with LF ends). The counts are branch-free so that the
// compiler can vectorise them.
TRun NormalRun(std::string&& text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t crs = 0;
    std::size_t lfs = 0;
    std::size_t pairs = 0;
    for (std::size_t i = 0; i + 1 < size; ++i) {
        crs += bytes[i] == '\r';
        lfs += bytes[i] == '\n';
        pairs += (bytes[i] == '\r') & (bytes[i + 1] == '\n');
    }
    if (size > 0) {
        crs += bytes[size - 1] == '\r';
        lfs += bytes[size - 1] == '\n';
    }
    const std::size_t lone = (crs - pairs) + (lfs - pairs);
    if (lone == 0)
        return OwnRun(std::move(text));

    auto buffer = std::make_shared<TBuffer>(size + lone);
    char* const begin = buffer->Extend(size + lone);
    char* out = begin;
    ForEachLineOf(text, [&](std::string_view line, bool ended) {
        out = std::copy(line.begin(), line.end(), out);
        if (ended) {
            *out++ = '\r';
            *out++ = '\n';
        }
    });
    assert(static_cast<std::size_t>(out - begin) == size + lone);
    return {std::move(buffer), 0, size + lone};
}

// The runs an edit puts in: none for an empty text.
TRuns NormalRuns(std::string&& text)
{
    TRuns runs;
    if (!text.empty())
        runs.push_back(NormalRun(std::move(text)));
    return runs;
}

bool HasLineBreak(std::string_view bytes)
{
    bool found = false;
    for (const char c : bytes)
        found |= (c == '\r') | (c == '\n');
    return found;
}

} // namespace

// The store is the splice and the lookups over its line index (LineIndex.h), which keeps what is
// derived from the blocks, with the arena writer (ArenaWriter.h) for lines the program adds and the
// history (LineHistory.h) of the user's edits.
struct TLineStore::TState {
    // Cuts runs into blocks: runs of at least MinSharedPart are shared as they stand, in blocks
    // of at most BlockSize; shorter ones are copied together into blocks of their own. The runs
    // given start and end at positions, so no block ends between a CR and its LF.
    class TBuilder {
    public:
        void Add(const TRun& run);
        // Bytes copied but not yet made a block.
        std::size_t Waiting() const noexcept { return FCopy.size(); }
        std::vector<TBlock> Finish()
        {
            if (!FCopy.empty())
                FlushCopy();
            return std::move(FBlocks);
        }

    private:
        void FlushCopy()
        {
            // A copy holds its bytes and little more: many edits at many places each leave one.
            if (FCopy.capacity() > FCopy.size() + FCopy.size() / 8 + 64)
                FCopy.shrink_to_fit();
            const std::size_t ends = CountEnds(FCopy);
            FBlocks.push_back({OwnRun(std::move(FCopy)), ends});
            FCopy = std::string();
        }

        std::vector<TBlock> FBlocks;
        std::string FCopy;
    };

    TLineIndex Index;
    TArenaWriter Writer;
    TLineHistory History;

    // Told of every change, in the order they came; and those told of added lines too.
    mutable std::vector<TTextWatcher*> Watchers;
    mutable std::vector<TTextWatcher*> AddedLineWatchers;
    // The store whose state this is, which the watchers are given.
    const TLineStore* Store = nullptr;

    const std::vector<TTextWatcher*>& WatchersOf(TChangeKind kind) const noexcept
    {
        return kind == TChangeKind::Added ? AddedLineWatchers : Watchers;
    }
    void Announce(TChangeKind kind, std::size_t from, std::size_t to) const
    {
        for (TTextWatcher* watcher : WatchersOf(kind))
            watcher->TextChanging(*Store, kind, from, to);
    }
    void Announce(const TChange& change) const
    {
        for (TTextWatcher* watcher : WatchersOf(change.Kind))
            watcher->TextChanged(*Store, change);
    }

    static TRun WithEnds(const TBlock& block)
    {
        TRun run = block.Run;
        run.Ends = block.Ends;
        return run;
    }

    char ByteAt(std::size_t position) const
    {
        const TBlock& block = Index.Blocks()[Index.BlockAt(position)];
        return block.Run.Data()[position - block.FirstByte];
    }

    // A position may be anywhere from 0 to Size but between a CR and its LF.
    bool IsPosition(std::size_t position) const
    {
        const std::size_t size = Index.Size();
        return position <= size && (position == 0 || position == size || ByteAt(position) != '\n');
    }

    // Puts the runs, line breaks already normal, in the place of the bytes from one position to
    // another; returns the bytes that went, as runs of the old blocks. All or nothing: where memory
    // runs out, the text stays as it was.
    TRuns Splice(std::size_t from, std::size_t to, const TRuns& inserted);
    // A small edit inside one block that nothing else holds, made in its own bytes: a block is
    // copied when first edited, not at every key typed into it (BM_LineStoreKeyInTheMiddle).
    bool SpliceInPlace(std::size_t from, std::size_t to, const TRuns& inserted, TRuns& removed);
    bool SplicesInPlace(std::size_t index, std::size_t from, std::size_t to, std::size_t insertedSize) const;

    // Every change of the text but an added line written in place, all or nothing: room for the
    // history to take the change is made before the text changes (a user's edit, an undo or a
    // redo), the splice is all or nothing itself, and Record, which takes the bytes that went and
    // tells what the change did, cannot fail. Announced to the watchers before and after.
    template <class TRecord>
    TChange Change(TChangeKind kind, std::size_t from, std::size_t to, const TRuns& inserted,
                   TRecord&& record)
    {
        static_assert(noexcept(record(std::declval<TRuns&>())), "nothing after the splice may fail");
        if (kind != TChangeKind::Added)
            History.MakeRoom(kind);
        Announce(kind, from, to);
        TRuns removed = Splice(from, to, inserted);
        TChange change = record(removed);
        Announce(change);
        return change;
    }

    // A user's edit; none where nothing goes and nothing comes.
    TChange UserEdit(std::size_t from, std::size_t to, std::string text, bool typing)
    {
        assert(from <= to && IsPosition(from) && IsPosition(to));
        TRuns inserted = NormalRuns(std::move(text));
        if (from == to && inserted.empty())
            return {from, 0, 0, {from, from}, {}, TChangeKind::Edit};
        return Edit(from, to, std::move(inserted), typing);
    }

    // An edit of the bytes from one position to another that is a step of the history of its own,
    // or, for typing, goes on in the step before where it may: a new edit leaves nothing to redo.
    TChange Edit(std::size_t from, std::size_t to, TRuns inserted, bool typing)
    {
        const std::size_t size = SizeOf(inserted);
        const TChange made{from, to - from, size, {from + size, from + size}, {}, TChangeKind::Edit};
        if (typing && History.TypingStep(from, to, size) != nullptr) {
            // The key's runs stay as they are, for a step of the key's own should the typing step
            // find no memory to take them once the text has changed.
            return Change(TChangeKind::Edit, from, to, inserted, [&](TRuns& removed) noexcept {
                // The room Change made may have moved the steps.
                TStep& step = *History.TypingStep(from, to, size);
                try {
                    History.GoOnTyping(step, from, to, inserted, removed);
                } catch (const std::bad_alloc&) {
                    AddStep(from, to, removed, std::move(inserted), size, true);
                }
                return made;
            });
        }
        inserted = Compact(std::move(inserted));
        return Change(TChangeKind::Edit, from, to, inserted, [&](TRuns& removed) noexcept {
            AddStep(from, to, removed, std::move(inserted), size, typing);
            return made;
        });
    }

    // The step of an edit made, into the room Change made.
    void AddStep(std::size_t from, std::size_t to, TRuns& removed, TRuns inserted, std::size_t size,
                 bool typing) noexcept
    {
        History.Add({from, KeptRuns(removed), to - from, std::move(inserted), size, typing, false, {}, {}});
    }

    void Clear()
    {
        const std::size_t size = Index.Size();
        Announce(TChangeKind::Cleared, 0, size);
        Index.Clear();
        History.Clear();
        Announce(TChange{0, size, 0, {}, {}, TChangeKind::Cleared});
    }
};

void TLineStore::TState::TBuilder::Add(const TRun& run)
{
    if (run.Size < MinSharedPart) {
        FCopy += run.View();
        if (FCopy.size() >= BlockSize)
            FlushCopy();
        return;
    }
    if (!FCopy.empty())
        FlushCopy();
    const char* const data = run.Data();
    const std::size_t size = run.Size;
    std::size_t pos = 0;
    while (pos < size) {
        const std::size_t rest = size - pos;
        std::size_t cut = rest;
        if (rest > BlockSize) {
            // After a line end in the block's second half, so that short lines lie in one block;
            // else where the block is full, but never between a CR and its LF.
            const void* lf = memrchr(data + pos + BlockSize / 2, '\n', BlockSize / 2);
            cut = lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - (data + pos)) + 1
                                : BlockSize + (PartsLineEnd({data + pos, rest}, BlockSize) ? 1 : 0);
        }
        const bool counted = cut == size && run.Ends != Uncounted;
        FBlocks.push_back({run.Part(pos, pos + cut), counted ? run.Ends : CountEnds({data + pos, cut})});
        pos += cut;
    }
}

bool TLineStore::TState::SplicesInPlace(std::size_t index, std::size_t from, std::size_t to,
                                        std::size_t insertedSize) const
{
    const TBlock& block = Index.Blocks()[index];
    const TRun& run = block.Run;
    const std::size_t start = from - block.FirstByte;
    const std::size_t end = start + (to - from);
    const std::size_t size = run.Size - (to - from) + insertedSize;
    return run.Buffer->Text() != nullptr && run.Buffer.use_count() == 1 && run.Offset == 0 &&
           run.EndsItsBuffer() && end <= run.Size && to - from < MinSharedSize && insertedSize <= BlockSize &&
           size > 0 && size <= 2 * BlockSize;
}

bool TLineStore::TState::SpliceInPlace(std::size_t from, std::size_t to, const TRuns& inserted,
                                       TRuns& removed)
{
    const std::size_t insertedSize = SizeOf(inserted);
    std::size_t index = Index.BlockAt(from);
    // Text put in where a block starts goes at the end of the block before, when that one takes
    // it: the block typing made goes on growing instead of a block per key.
    if (from == to && index > 0 && from == Index.Blocks()[index].FirstByte &&
        SplicesInPlace(index - 1, from, to, insertedSize))
        --index;
    else if (!SplicesInPlace(index, from, to, insertedSize))
        return false;
    const TBlock& block = Index.Blocks()[index];
    std::string* const bytes = block.Run.Buffer->Text();
    const std::size_t start = from - block.FirstByte;

    std::string went = bytes->substr(start, to - from);
    std::string came;
    for (const TRun& part : inserted)
        came += part.View();
    const std::size_t endsCame = CountEnds(came);
    const std::size_t endsWent = CountEnds(went);
    if (!went.empty())
        removed.push_back(OwnRun(std::move(went)));
    bytes->replace(start, to - from, came);
    Index.EditedInPlace(index, to - from, insertedSize, endsWent, endsCame);
    return true;
}

TRuns TLineStore::TState::Splice(std::size_t from, std::size_t to, const TRuns& inserted)
{
    TRuns removed;
    if (!Index.Empty() && SpliceInPlace(from, to, inserted, removed))
        return removed;
    TBuilder builder;
    std::size_t first = 0;
    std::size_t last = 0; // the blocks [first, last) are rebuilt
    const std::vector<TBlock>& blocks = Index.Blocks();
    if (!blocks.empty()) {
        first = Index.BlockAt(from);
        last = Index.BlockAt(to) + 1;
        const TBlock& head = blocks[first];
        const TBlock& tail = blocks[last - 1];
        if (from < to) {
            for (std::size_t i = first; i < last; ++i) {
                const TBlock& block = blocks[i];
                const std::size_t start = std::max(from, block.FirstByte) - block.FirstByte;
                const std::size_t end = std::min(to, block.FirstByte + block.Run.Size) - block.FirstByte;
                if (start < end) {
                    removed.push_back(block.Run.Part(start, end));
                    if (end - start == block.Run.Size)
                        removed.back().Ends = block.Ends;
                }
            }
        }
        if (from > head.FirstByte)
            builder.Add(head.Run.Part(0, from - head.FirstByte));
        for (const TRun& run : inserted)
            builder.Add(run);
        if (to == tail.FirstByte)
            builder.Add(WithEnds(tail)); // a whole block, whose line ends are known
        else if (to - tail.FirstByte < tail.Run.Size)
            builder.Add(tail.Run.Part(to - tail.FirstByte, tail.Run.Size));
        // A short copy takes the next block in, if that one is short too.
        if (builder.Waiting() > 0 && last < blocks.size() && blocks[last].Run.Size < MinSharedPart) {
            builder.Add(WithEnds(blocks[last]));
            ++last;
        }
    } else {
        for (const TRun& run : inserted)
            builder.Add(run);
    }
    Index.Replace(first, last, builder.Finish());
    return removed;
}

TLineStore::TLineStore() : FState(std::make_unique<TState>())
{
    FState->Store = this;
}
TLineStore::~TLineStore() = default;
TLineStore::TLineStore(TLineStore&& other) noexcept : FState(std::move(other.FState))
{
    FState->Store = this;
}
TLineStore& TLineStore::operator=(TLineStore&& other) noexcept
{
    FState = std::move(other.FState);
    FState->Store = this;
    return *this;
}

void TLineStore::Watch(TTextWatcher& watcher, bool addedLinesToo) const
{
    FState->Watchers.push_back(&watcher);
    if (addedLinesToo)
        FState->AddedLineWatchers.push_back(&watcher);
}

void TLineStore::StopWatching(const TTextWatcher& watcher) const noexcept
{
    std::erase(FState->Watchers, &watcher);
    std::erase(FState->AddedLineWatchers, &watcher);
}

std::size_t TLineStore::Size() const noexcept
{
    return FState->Index.Size();
}

std::size_t TLineStore::ShownLines() const noexcept
{
    return FState->Index.Ends() + 1;
}

std::size_t TLineStore::LineCount() const noexcept
{
    const TLineIndex& index = FState->Index;
    const bool lastEmpty = index.Empty() || index.Blocks().back().Run.View().back() == '\n';
    return lastEmpty ? index.Ends() : index.Ends() + 1;
}

std::string_view TLineStore::Line(std::size_t line) const
{
    assert(line < ShownLines());
    const TLineIndex& index = FState->Index;
    const std::vector<TBlock>& blocks = index.Blocks();
    if (blocks.empty())
        return {};
    auto [block, offset] = index.Locate(line);
    if (offset == blocks[block].Run.Size) {
        if (block + 1 == blocks.size())
            return {}; // the empty line after the last line end
        ++block;
        offset = 0;
    }
    const std::string_view bytes = blocks[block].Run.View();
    const std::size_t lf = bytes.find('\n', offset);
    if (lf != std::string_view::npos)
        return bytes.substr(offset, lf - 1 - offset);
    if (block + 1 == blocks.size())
        return bytes.substr(offset);
    return index.Gather(line);
}

std::size_t TLineStore::LineStart(std::size_t line) const
{
    assert(line < ShownLines());
    return FState->Index.LineStart(line);
}

std::size_t TLineStore::LineEnd(std::size_t line) const
{
    assert(line < ShownLines());
    return FState->Index.LineEnd(line);
}

bool TLineStore::IsPosition(std::size_t position) const
{
    return FState->IsPosition(position);
}

std::size_t TLineStore::LineOf(std::size_t position) const
{
    assert(FState->IsPosition(position));
    const TLineIndex& index = FState->Index;
    if (index.Empty())
        return 0;
    const TBlock& block = index.Blocks()[index.BlockAt(position)];
    return block.FirstLine + CountEnds(block.Run.View().substr(0, position - block.FirstByte));
}

std::size_t TLineStore::PositionOfCharacter(std::size_t character) const
{
    const TLineIndex& index = FState->Index;
    const std::vector<TBlock>& blocks = index.Blocks();
    if (blocks.empty())
        return 0;
    index.Sum();
    // Characters before a block: its first byte less the line ends before it.
    const auto after =
        std::upper_bound(blocks.begin(), blocks.end(), character,
                         [](std::size_t c, const TBlock& b) { return c < b.FirstByte - b.FirstLine; });
    const TBlock& block = *(after - 1);
    const std::string_view bytes = block.Run.View();
    std::size_t left = character - (block.FirstByte - block.FirstLine);
    std::size_t start = 0;
    for (;;) {
        const std::size_t lf = bytes.find('\n', start);
        const std::size_t length = (lf == std::string_view::npos ? bytes.size() : lf - 1) - start;
        if (left <= length || lf == std::string_view::npos)
            return block.FirstByte + start + std::min(left, length);
        left -= length + 1;
        start = lf + 1;
        if (start == bytes.size())
            return block.FirstByte + start; // only past the end: a later block starts here otherwise
    }
}

void TLineStore::ForEachLine(std::size_t first, std::size_t count,
                             const std::function<void(std::string_view)>& visit) const
{
    assert(first <= ShownLines() && count <= ShownLines() - first);
    if (count == 0)
        return;
    if (FState->Index.Empty()) {
        visit({});
        return;
    }
    auto [block, offset] = FState->Index.Locate(first);
    std::string joined; // a line that goes on over several blocks, copied whole
    bool joining = false;
    for (;;) {
        const std::string_view bytes = FState->Index.Blocks()[block].Run.View();
        const bool isLast = block + 1 == FState->Index.Blocks().size();
        while (offset < bytes.size()) {
            const auto* lf =
                static_cast<const char*>(std::memchr(bytes.data() + offset, '\n', bytes.size() - offset));
            if (lf == nullptr && isLast) {
                // The last line, with no line end.
                if (!joining) {
                    visit(bytes.substr(offset));
                    return;
                }
                joined += bytes.substr(offset);
                visit(joined);
                return;
            }
            if (lf == nullptr) {
                joined += bytes.substr(offset);
                joining = true;
                break;
            }
            const auto end = static_cast<std::size_t>(lf - bytes.data());
            // A block never ends between a CR and its LF, so the CR is in this block.
            if (joining) {
                joined += bytes.substr(offset, end - 1 - offset);
                visit(joined);
                joined.clear();
                joining = false;
            } else {
                visit(bytes.substr(offset, end - 1 - offset));
            }
            if (--count == 0)
                return;
            offset = end + 1;
        }
        if (isLast) {
            // The empty line after the last line end.
            visit({});
            return;
        }
        ++block;
        offset = 0;
    }
}

void TLineStore::ForEachPiece(std::size_t from, std::size_t to,
                              const std::function<void(std::string_view)>& visit) const
{
    assert(from <= to && FState->IsPosition(from) && FState->IsPosition(to));
    if (from == to)
        return;
    for (std::size_t i = FState->Index.BlockAt(from); i < FState->Index.Blocks().size(); ++i) {
        const auto& block = FState->Index.Blocks()[i];
        if (block.FirstByte >= to)
            break;
        const std::size_t start = std::max(from, block.FirstByte) - block.FirstByte;
        const std::size_t end = std::min(to, block.FirstByte + block.Run.Size) - block.FirstByte;
        visit(block.Run.View().substr(start, end - start));
    }
}

std::string TLineStore::Text() const
{
    return Text(0, Size());
}

std::string TLineStore::Text(std::size_t from, std::size_t to) const
{
    std::string text;
    text.reserve(to - from);
    ForEachPiece(from, to, [&](std::string_view piece) { text += piece; });
    return text;
}

void TLineStore::Clear()
{
    FState->Clear();
}

namespace {

// Where the text does not end in a line end, an added line needs one first.
bool NeedsBreakFirst(const TLineIndex& index)
{
    return !index.Empty() && index.Blocks().back().Run.View().back() != '\n';
}

} // namespace

void TLineStore::AddLine(std::string_view line)
{
    TState& s = *FState;
    const bool breakFirst = NeedsBreakFirst(s.Index);
    if (breakFirst || line.size() + 2 > BlockSize || HasLineBreak(line)) {
        // A line break first, a long line or one with breaks of its own: as an edit outside the
        // history, so a long line is shared in blocks as a pasted one is.
        s.History.EndTyping();
        const std::size_t at = s.Index.Size();
        const TRuns runs{NormalRun((breakFirst ? "\r\n" : "") + std::string(line) + "\r\n")};
        s.Change(TChangeKind::Added, at, at, runs, [&](TRuns&) noexcept {
            const std::size_t size = s.Index.Size();
            return TChange{at, 0, size - at, {size, size}, {}, TChangeKind::Added};
        });
        return;
    }
    line.copy(LineRoom(line.size() + 2), line.size());
    AddWrittenLine(line.size());
}

char* TLineStore::LineRoom(std::size_t room)
{
    const TLineIndex& index = FState->Index;
    return FState->Writer.Room(index.Empty() ? nullptr : &index.Blocks().back(), index.Size(), room);
}

void TLineStore::AddWrittenLine(std::size_t length)
{
    TState& s = *FState;
    // Keeps a new arena until a block holds it, or to the end of this call.
    const TArenaWriter::TWritten written = s.Writer.Take();
    TBuffer* const buffer = written.Arena;
    assert(length + 2 <= buffer->Room());
    s.History.EndTyping();
    if (NeedsBreakFirst(s.Index) || length + 2 > BlockSize) {
        AddLine(std::string_view(buffer->End(), length));
        return;
    }
    const std::size_t at = s.Index.Size();
    const bool told = !s.AddedLineWatchers.empty();
    if (told)
        s.Announce(TChangeKind::Added, at, at);
    const std::size_t offset = buffer->Size();
    char* const line = buffer->Extend(length + 2);
    assert(!HasLineBreak({line, length}));
    line[length] = '\r';
    line[length + 1] = '\n';
    const std::size_t added = length + 2;
    const TBlock* last = s.Index.Empty() ? nullptr : &s.Index.Blocks().back();
    if (last != nullptr && last->Run.Buffer.get() == buffer && last->Run.Offset + last->Run.Size == offset &&
        last->Run.Size + added <= BlockSize) {
        s.Index.GrowLast(added);
    } else {
        // A new block in the last block's arena shares it; one in a new arena takes it over.
        assert(written.Fresh != nullptr || (last != nullptr && last->Run.Buffer.get() == buffer));
        std::shared_ptr<TBuffer> shared = written.Fresh != nullptr ? written.Fresh : last->Run.Buffer;
        s.Index.Append({{std::move(shared), offset, added}, 1});
    }
    if (told)
        s.Announce(TChange{at, 0, added, {at + added, at + added}, {}, TChangeKind::Added});
}

std::size_t TLineStore::Insert(std::size_t at, std::string text)
{
    return Replace(at, at, std::move(text)).End();
}

std::size_t TLineStore::Remove(std::size_t from, std::size_t to)
{
    return Replace(from, to, std::string()).End();
}

TLineStore::TChange TLineStore::Replace(std::size_t from, std::size_t to, std::string text)
{
    FState->History.EndTyping();
    return FState->UserEdit(from, to, std::move(text), false);
}

TLineStore::TChange TLineStore::Type(std::size_t from, std::size_t to, std::string text)
{
    return FState->UserEdit(from, to, std::move(text), true);
}

void TLineStore::EndTyping() noexcept
{
    FState->History.EndTyping();
}

void TLineStore::SetStepSelections(TSelection before, TSelection after) noexcept
{
    FState->History.SetSelections(before, after);
}

bool TLineStore::CanUndo() const noexcept
{
    return FState->History.CanUndo();
}

bool TLineStore::CanRedo() const noexcept
{
    return FState->History.CanRedo();
}

TLineStore::TChange TLineStore::Undo()
{
    TState& s = *FState;
    s.History.EndTyping();
    if (!s.History.CanUndo())
        return {};
    // The step moves over only once the text has changed, so that a failed undo keeps it; what
    // the undo takes out is gathered before.
    const TStep& step = s.History.NextUndo();
    std::vector<std::string_view> removed = PiecesOf(step.Inserted);
    return s.Change(TChangeKind::Undo, step.At, step.At + step.InsertedSize, step.Removed,
                    [&](TRuns&) noexcept {
                        const std::size_t caret = step.At + step.RemovedSize;
                        TChange change{step.At,
                                       step.InsertedSize,
                                       step.RemovedSize,
                                       step.HasSelections ? step.Before : TSelection{caret, caret},
                                       std::move(removed),
                                       TChangeKind::Undo};
                        s.History.Undone();
                        return change;
                    });
}

TLineStore::TChange TLineStore::Redo()
{
    TState& s = *FState;
    s.History.EndTyping();
    if (!s.History.CanRedo())
        return {};
    const TStep& step = s.History.NextRedo();
    std::vector<std::string_view> removed = PiecesOf(step.Removed);
    return s.Change(TChangeKind::Redo, step.At, step.At + step.RemovedSize, step.Inserted,
                    [&](TRuns&) noexcept {
                        const std::size_t caret = step.At + step.InsertedSize;
                        TChange change{step.At,
                                       step.RemovedSize,
                                       step.InsertedSize,
                                       step.HasSelections ? step.After : TSelection{caret, caret},
                                       std::move(removed),
                                       TChangeKind::Redo};
                        s.History.Redone();
                        return change;
                    });
}
