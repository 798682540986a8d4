#include "rtl/LineStore.h"

#include "rtl/LineBreaks.h"
#include "rtl/LineHistory.h"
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

// The most a shared block holds, and the size at which copied bytes become a block: a lookup
// inside a block, and an edit's copy, are bounded by it, however long the line.
constexpr std::size_t BlockSize = 16 * 1024;

// What an edit leaves of a block either side of it stays shared from this size on, and is copied
// beside the new bytes when shorter: so an edit copies at most about twice this, not a block,
// and edits at many places cost little memory each (BM_LineStoreKeysAtRandomLines), while the
// blocks they leave do not become ever smaller.
constexpr std::size_t MinSharedPart = 1024;

// Where the lines the program adds go: buffers that many blocks share, so that ten million lines
// are some hundred allocations, and from 2 MiB on blocks whose pages were put in place ahead, on
// another core (MappedBlocks.h; BM_LineStoreAddLine, BM_LineStoreGenerate).
constexpr std::size_t SmallestArena = 64 * 1024;
constexpr std::size_t LargestArena = 2 * 1024 * 1024;

// Counts LFs eight bytes at a time, whatever the optimisation level (BM_LineStoreLineOf).
std::size_t CountEnds(std::string_view bytes)
{
    constexpr std::uint64_t Ones = 0x0101010101010101;
    constexpr std::uint64_t Lfs = Ones * '\n';
    constexpr std::uint64_t Low7 = Ones * 0x7f;
    const char* const data = bytes.data();
    const std::size_t size = bytes.size();
    std::size_t count = 0;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        const std::uint64_t x = word ^ Lfs;                    // a zero byte for each LF
        const std::uint64_t nonZero = ((x & Low7) + Low7) | x; // top bit set in each other byte
        count += (((~nonZero >> 7) & Ones) * Ones) >> 56;
    }
    for (; i < size; ++i)
        count += data[i] == '\n';
    return count;
}

// Where the line after the given number of line ends starts. Whole stretches are skipped by
// counting their line ends, and only the last stretch is searched.
std::size_t AfterEnds(std::string_view bytes, std::size_t ends)
{
    constexpr std::size_t Stretch = 256;
    std::size_t offset = 0;
    while (ends > 0 && bytes.size() - offset > Stretch) {
        const std::size_t found = CountEnds(bytes.substr(offset, Stretch));
        if (found >= ends)
            break;
        ends -= found;
        offset += Stretch;
    }
    for (; ends > 0; --ends) {
        const auto* lf =
            static_cast<const char*>(std::memchr(bytes.data() + offset, '\n', bytes.size() - offset));
        offset = static_cast<std::size_t>(lf - bytes.data()) + 1;
    }
    return offset;
}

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

struct TLineStore::TState {
    // A run of the text: no block is empty or ends between a CR and its LF; a line may go on over
    // several blocks. The builder makes blocks of at most about BlockSize; edits in place let a
    // block grow to twice that.
    struct TBlock {
        TRun Run;
        std::size_t Ends = 0;              // line ends in the block
        mutable std::size_t FirstLine = 0; // summed lazily: valid below Summed
        mutable std::size_t FirstByte = 0;
    };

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

    std::vector<TBlock> Blocks;
    std::size_t Size = 0;
    std::size_t Ends = 0;
    mutable std::size_t Summed = 0; // blocks whose FirstLine and FirstByte are up to date

    // Lines that lie over several blocks, copied whole when asked for by Line, kept until the
    // next change so that what Line handed out stays valid as long as a block's bytes would.
    mutable std::deque<std::pair<std::size_t, std::string>> Gathered;

    // The arena a line is being written into, by LineRoom: the last block's, or a new one that
    // Fresh holds until a block takes it. A plain pointer, so that a line added to the last block's
    // arena costs no count of its references, which take atomic operations once the process has
    // a second thread (BM_LineStoreGenerate).
    TBuffer* Writing = nullptr;
    std::shared_ptr<TBuffer> Fresh;

    TLineHistory History;

    // Told of every change, in the order they came.
    mutable std::vector<TTextWatcher*> Watchers;

    void Announce(TChangeKind kind, std::size_t from, std::size_t to) const
    {
        for (TTextWatcher* watcher : Watchers)
            watcher->TextChanging(Owner(), kind, from, to);
    }
    void Announce(const TChange& change) const
    {
        for (TTextWatcher* watcher : Watchers)
            watcher->TextChanged(Owner(), change);
    }
    // The store whose state this is, which the watchers are given.
    const TLineStore* Store = nullptr;
    const TLineStore& Owner() const noexcept { return *Store; }

    void Sum() const
    {
        const std::vector<TBlock>& blocks = Blocks;
        for (std::size_t i = Summed; i < blocks.size(); ++i) {
            if (i == 0) {
                blocks[i].FirstLine = 0;
                blocks[i].FirstByte = 0;
            } else {
                blocks[i].FirstLine = blocks[i - 1].FirstLine + blocks[i - 1].Ends;
                blocks[i].FirstByte = blocks[i - 1].FirstByte + blocks[i - 1].Run.Size;
            }
        }
        Summed = blocks.size();
    }

    void Unsum(std::size_t from) noexcept { Summed = std::min(Summed, from); }

    // The block a position lies in; the end of the text lies in the last block. Needs blocks.
    std::size_t BlockAt(std::size_t position) const
    {
        Sum();
        const auto after = std::upper_bound(Blocks.begin(), Blocks.end(), position,
                                            [](std::size_t p, const TBlock& b) { return p < b.FirstByte; });
        return static_cast<std::size_t>(after - Blocks.begin()) - 1;
    }

    // The block a line starts in and where in it, which may be its end when the line starts with
    // the next block. Needs blocks.
    std::pair<std::size_t, std::size_t> Locate(std::size_t line) const
    {
        if (line == 0)
            return {0, 0};
        Sum();
        // The line starts after the line end numbered line, which lies in the last block with
        // fewer line ends before it.
        const auto at = std::lower_bound(Blocks.begin(), Blocks.end(), line,
                                         [](const TBlock& b, std::size_t l) { return b.FirstLine < l; });
        const auto block = static_cast<std::size_t>(at - Blocks.begin()) - 1;
        return {block, AfterEnds(Blocks[block].Run.View(), line - Blocks[block].FirstLine)};
    }

    std::size_t LineStart(std::size_t line) const
    {
        if (Blocks.empty())
            return 0;
        const auto [block, offset] = Locate(line);
        return Blocks[block].FirstByte + offset;
    }

    std::size_t LineEnd(std::size_t line) const { return line < Ends ? LineStart(line + 1) - 2 : Size; }

    // A line that goes on over several blocks, as one copy.
    std::string_view Gather(std::size_t line) const
    {
        for (const auto& [number, bytes] : Gathered)
            if (number == line)
                return bytes;
        const std::size_t from = LineStart(line);
        const std::size_t to = LineEnd(line);
        std::string& bytes = Gathered.emplace_back(line, std::string()).second;
        bytes.reserve(to - from);
        for (std::size_t i = BlockAt(from); i < Blocks.size() && Blocks[i].FirstByte < to; ++i) {
            const TBlock& block = Blocks[i];
            const std::size_t start = std::max(from, block.FirstByte) - block.FirstByte;
            const std::size_t end = std::min(to, block.FirstByte + block.Run.Size) - block.FirstByte;
            bytes.append(block.Run.Data() + start, end - start);
        }
        return bytes;
    }

    static TRun WithEnds(const TBlock& block)
    {
        TRun run = block.Run;
        run.Ends = block.Ends;
        return run;
    }

    char ByteAt(std::size_t position) const
    {
        const TBlock& block = Blocks[BlockAt(position)];
        return block.Run.Data()[position - block.FirstByte];
    }

    // A position may be anywhere from 0 to Size but between a CR and its LF.
    bool IsPosition(std::size_t position) const
    {
        return position <= Size && (position == 0 || position == Size || ByteAt(position) != '\n');
    }

    // Puts the runs, line breaks already normal, in the place of the bytes from one position to
    // another; returns the bytes that went, as runs of the old blocks. All or nothing: where memory
    // runs out, the text stays as it was.
    TRuns Splice(std::size_t from, std::size_t to, const TRuns& inserted);
    // A small edit inside one block that nothing else holds, made in its own bytes: a block is
    // copied when first edited, not at every key typed into it (BM_LineStoreKeyInTheMiddle).
    bool SpliceInPlace(std::size_t from, std::size_t to, const TRuns& inserted, TRuns& removed);
    bool SplicesInPlace(std::size_t index, std::size_t from, std::size_t to, std::size_t insertedSize) const;

    // The block rules and the totals, after a splice; [first, last) are the blocks it made, whose
    // line ends are counted again. Compiled in the builds with assertions.
    void Check(std::size_t first, std::size_t last) const;
    // The rules of one block, its line ends counted again if asked: all an added line can break,
    // since it only grows the last block or adds one. Checking every block there would make adding
    // millions of lines take time in the square of their number.
    void CheckBlock(std::size_t index, bool recount) const;

    // An edit that is a step of the history of its own: a new edit leaves nothing to redo.
    // All or nothing: what may fail for want of memory comes before the splice, which is all or
    // nothing itself, and nothing after it may fail.
    TChange Edit(std::size_t from, std::size_t to, TRuns inserted, bool typing)
    {
        const std::size_t size = SizeOf(inserted);
        inserted = Compact(std::move(inserted));
        History.MakeRoom();
        TRuns removed = Splice(from, to, inserted);
        AddStep(from, to, removed, std::move(inserted), size, typing);
        return EditMade(from, to, size);
    }

    // What an edit of the bytes from one position to another did, once announced.
    TChange EditMade(std::size_t from, std::size_t to, std::size_t inserted) const
    {
        TChange change{from, to - from, inserted, {from + inserted, from + inserted}, {}, TChangeKind::Edit};
        Announce(change);
        return change;
    }

    // The step of an edit made, into the room History.MakeRoom made.
    void AddStep(std::size_t from, std::size_t to, TRuns& removed, TRuns inserted, std::size_t size,
                 bool typing) noexcept
    {
        History.Add({from, KeptRuns(removed), to - from, std::move(inserted), size, typing, false, {}, {}});
    }

    void Clear()
    {
        const std::size_t size = Size;
        Announce(TChangeKind::Cleared, 0, size);
        Blocks.clear();
        Size = 0;
        Ends = 0;
        Summed = 0;
        Gathered.clear();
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
                                : BlockSize + (data[pos + BlockSize - 1] == '\r' ? 1 : 0);
        }
        const bool counted = cut == size && run.Ends != Uncounted;
        FBlocks.push_back({run.Part(pos, pos + cut), counted ? run.Ends : CountEnds({data + pos, cut})});
        pos += cut;
    }
}

bool TLineStore::TState::SplicesInPlace(std::size_t index, std::size_t from, std::size_t to,
                                        std::size_t insertedSize) const
{
    const TBlock& block = Blocks[index];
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
    std::size_t index = BlockAt(from);
    // Text put in where a block starts goes at the end of the block before, when that one takes
    // it: the block typing made goes on growing instead of a block per key.
    if (from == to && index > 0 && from == Blocks[index].FirstByte &&
        SplicesInPlace(index - 1, from, to, insertedSize))
        --index;
    else if (!SplicesInPlace(index, from, to, insertedSize))
        return false;
    TBlock& block = Blocks[index];
    TRun& run = block.Run;
    std::string* const bytes = run.Buffer->Text();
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
    run.Size = bytes->size();
    block.Ends = block.Ends - endsWent + endsCame;
    Ends = Ends - endsWent + endsCame;
    Size = Size - (to - from) + insertedSize;
    Unsum(index + 1);
    Gathered.clear();
    Check(index, index + 1);
    return true;
}

TRuns TLineStore::TState::Splice(std::size_t from, std::size_t to, const TRuns& inserted)
{
    TRuns removed;
    if (!Blocks.empty() && SpliceInPlace(from, to, inserted, removed))
        return removed;
    TBuilder builder;
    std::size_t first = 0;
    std::size_t last = 0; // the blocks [first, last) are rebuilt
    if (!Blocks.empty()) {
        first = BlockAt(from);
        last = BlockAt(to) + 1;
        const TBlock& head = Blocks[first];
        const TBlock& tail = Blocks[last - 1];
        if (from < to) {
            for (std::size_t i = first; i < last; ++i) {
                const TBlock& block = Blocks[i];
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
        if (builder.Waiting() > 0 && last < Blocks.size() && Blocks[last].Run.Size < MinSharedPart) {
            builder.Add(WithEnds(Blocks[last]));
            ++last;
        }
    } else {
        for (const TRun& run : inserted)
            builder.Add(run);
    }
    std::vector<TBlock> fresh = builder.Finish();

    std::size_t oldEnds = 0;
    for (std::size_t i = first; i < last; ++i)
        oldEnds += Blocks[i].Ends;
    std::size_t newEnds = 0;
    for (const TBlock& block : fresh)
        newEnds += block.Ends;

    // Room first, so that the moves below cannot be cut short.
    const std::size_t needed = Blocks.size() - (last - first) + fresh.size();
    if (needed > Blocks.capacity())
        Blocks.reserve(std::max(needed, 2 * Blocks.capacity()));
    const std::size_t common = std::min(last - first, fresh.size());
    std::move(fresh.begin(), fresh.begin() + static_cast<std::ptrdiff_t>(common),
              Blocks.begin() + static_cast<std::ptrdiff_t>(first));
    const auto rest = Blocks.begin() + static_cast<std::ptrdiff_t>(first + common);
    if (fresh.size() > common) {
        Blocks.insert(rest, std::make_move_iterator(fresh.begin() + static_cast<std::ptrdiff_t>(common)),
                      std::make_move_iterator(fresh.end()));
    } else {
        Blocks.erase(rest, Blocks.begin() + static_cast<std::ptrdiff_t>(last));
    }
    Unsum(first);
    Gathered.clear();
    Size = Size - (to - from) + SizeOf(inserted);
    Ends = Ends - oldEnds + newEnds;
    Check(first, first + fresh.size());
    return removed;
}

void TLineStore::TState::CheckBlock([[maybe_unused]] std::size_t index, [[maybe_unused]] bool recount) const
{
#ifndef NDEBUG
    assert(index < Blocks.size());
    const TBlock& block = Blocks[index];
    const TRun& run = block.Run;
    assert(run.Size > 0 && "no block is empty");
    assert(run.Offset + run.Size <= run.Buffer->Size());
    assert(run.Data()[run.Size - 1] != '\r' && "no block ends between a CR and its LF");
    assert(run.Size <= 2 * BlockSize + 1 && "blocks are bounded");
    assert((!recount || block.Ends == CountEnds(run.View())) && "a block's line ends are counted");
#endif
}

void TLineStore::TState::Check([[maybe_unused]] std::size_t first, [[maybe_unused]] std::size_t last) const
{
#ifndef NDEBUG
    std::size_t size = 0;
    std::size_t ends = 0;
    for (std::size_t i = 0; i < Blocks.size(); ++i) {
        const TBlock& block = Blocks[i];
        CheckBlock(i, i >= first && i < last);
        if (i < Summed) {
            assert(block.FirstByte == size && "sums are valid below Summed");
            assert(block.FirstLine == ends);
        }
        size += block.Run.Size;
        ends += block.Ends;
    }
    assert(size == Size && ends == Ends && "blocks add up to the totals");
#endif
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

void TLineStore::Watch(TTextWatcher& watcher) const
{
    FState->Watchers.push_back(&watcher);
}

void TLineStore::StopWatching(const TTextWatcher& watcher) const noexcept
{
    std::erase(FState->Watchers, &watcher);
}

std::size_t TLineStore::Size() const noexcept
{
    return FState->Size;
}

std::size_t TLineStore::Lines() const noexcept
{
    return FState->Ends + 1;
}

std::size_t TLineStore::LineCount() const noexcept
{
    const bool lastEmpty = FState->Size == 0 || FState->Blocks.back().Run.View().back() == '\n';
    return lastEmpty ? FState->Ends : FState->Ends + 1;
}

std::string_view TLineStore::Line(std::size_t line) const
{
    assert(line < Lines());
    const TState& s = *FState;
    if (s.Blocks.empty())
        return {};
    auto [block, offset] = s.Locate(line);
    if (offset == s.Blocks[block].Run.Size) {
        if (block + 1 == s.Blocks.size())
            return {}; // the empty line after the last line end
        ++block;
        offset = 0;
    }
    const std::string_view bytes = s.Blocks[block].Run.View();
    const std::size_t lf = bytes.find('\n', offset);
    if (lf != std::string_view::npos)
        return bytes.substr(offset, lf - 1 - offset);
    if (block + 1 == s.Blocks.size())
        return bytes.substr(offset);
    return s.Gather(line);
}

std::size_t TLineStore::LineStart(std::size_t line) const
{
    assert(line < Lines());
    return FState->LineStart(line);
}

std::size_t TLineStore::LineEnd(std::size_t line) const
{
    assert(line < Lines());
    return FState->LineEnd(line);
}

bool TLineStore::IsPosition(std::size_t position) const
{
    return FState->IsPosition(position);
}

std::size_t TLineStore::LineOf(std::size_t position) const
{
    assert(FState->IsPosition(position));
    if (FState->Blocks.empty())
        return 0;
    const auto& block = FState->Blocks[FState->BlockAt(position)];
    return block.FirstLine + CountEnds(block.Run.View().substr(0, position - block.FirstByte));
}

std::size_t TLineStore::PositionOfCharacter(std::size_t character) const
{
    const TState& s = *FState;
    if (s.Blocks.empty())
        return 0;
    s.Sum();
    // Characters before a block: its first byte less the line ends before it.
    const auto after = std::upper_bound(
        s.Blocks.begin(), s.Blocks.end(), character,
        [](std::size_t c, const TState::TBlock& b) { return c < b.FirstByte - b.FirstLine; });
    const TState::TBlock& block = *(after - 1);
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
    assert(first <= Lines() && count <= Lines() - first);
    if (count == 0)
        return;
    if (FState->Blocks.empty()) {
        visit({});
        return;
    }
    auto [block, offset] = FState->Locate(first);
    std::string joined; // a line that goes on over several blocks, copied whole
    bool joining = false;
    for (;;) {
        const std::string_view bytes = FState->Blocks[block].Run.View();
        const bool isLast = block + 1 == FState->Blocks.size();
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
    for (std::size_t i = FState->BlockAt(from); i < FState->Blocks.size(); ++i) {
        const auto& block = FState->Blocks[i];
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

void TLineStore::AddLine(std::string_view line)
{
    TState& s = *FState;
    const bool breakFirst = s.Size > 0 && s.Blocks.back().Run.View().back() != '\n';
    if (breakFirst || line.size() + 2 > BlockSize || HasLineBreak(line)) {
        // A line break first, a long line or one with breaks of its own: as an edit outside the
        // history, so a long line is shared in blocks as a pasted one is.
        s.History.EndTyping();
        const std::size_t at = s.Size;
        TRun run = NormalRun((breakFirst ? "\r\n" : "") + std::string(line) + "\r\n");
        s.Announce(TChangeKind::Added, at, at);
        s.Splice(at, at, {std::move(run)});
        s.Announce(TChange{at, 0, s.Size - at, {s.Size, s.Size}, {}, TChangeKind::Added});
        return;
    }
    line.copy(LineRoom(line.size() + 2), line.size());
    AddWrittenLine(line.size());
}

char* TLineStore::LineRoom(std::size_t room)
{
    TState& s = *FState;
    room = std::max<std::size_t>(room, 2);
    s.Fresh.reset();
    if (!s.Blocks.empty()) {
        // Runs never reach past their buffer's end, so the bytes may go there.
        const auto& last = s.Blocks.back();
        if (last.Run.EndsItsBuffer() && last.Run.Buffer->Room() >= room) {
            s.Writing = last.Run.Buffer.get();
            return s.Writing->End();
        }
    }
    // A new arena, the larger the more text there is.
    s.Fresh = std::make_shared<TBuffer>(std::max(room, std::clamp(s.Size, SmallestArena, LargestArena)));
    s.Writing = s.Fresh.get();
    return s.Writing->End();
}

void TLineStore::AddWrittenLine(std::size_t length)
{
    TState& s = *FState;
    TBuffer* const buffer = std::exchange(s.Writing, nullptr);
    assert(buffer != nullptr && length + 2 <= buffer->Room());
    // Keeps a new arena until a block holds it, or to the end of this call.
    const std::shared_ptr<TBuffer> fresh = std::move(s.Fresh);
    s.History.EndTyping();
    const bool breakFirst = s.Size > 0 && s.Blocks.back().Run.View().back() != '\n';
    if (breakFirst || length + 2 > BlockSize) {
        AddLine(std::string_view(buffer->End(), length));
        return;
    }
    const std::size_t at = s.Size;
    s.Announce(TChangeKind::Added, at, at);
    const std::size_t offset = buffer->Size();
    char* const line = buffer->Extend(length + 2);
    assert(!HasLineBreak({line, length}));
    line[length] = '\r';
    line[length + 1] = '\n';
    const std::size_t added = length + 2;
    auto* last = s.Blocks.empty() ? nullptr : &s.Blocks.back();
    if (last != nullptr && last->Run.Buffer.get() == buffer && last->Run.Offset + last->Run.Size == offset &&
        last->Run.Size + added <= BlockSize) {
        last->Run.Size += added;
        last->Ends += 1;
    } else {
        // A new block in the last block's arena shares it; one in a new arena takes it over.
        assert(fresh != nullptr || (last != nullptr && last->Run.Buffer.get() == buffer));
        std::shared_ptr<TBuffer> shared = fresh != nullptr ? fresh : last->Run.Buffer;
        s.Blocks.push_back({{std::move(shared), offset, added}, 1});
    }
    s.Size += added;
    s.Ends += 1;
    s.CheckBlock(s.Blocks.size() - 1, true);
    s.Announce(TChange{at, 0, added, {s.Size, s.Size}, {}, TChangeKind::Added});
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
    TState& s = *FState;
    assert(from <= to && s.IsPosition(from) && s.IsPosition(to));
    s.History.EndTyping();
    TRuns inserted = NormalRuns(std::move(text));
    if (from == to && inserted.empty())
        return {from, 0, 0, {from, from}, {}, TChangeKind::Edit};
    s.Announce(TChangeKind::Edit, from, to);
    return s.Edit(from, to, std::move(inserted), false);
}

TLineStore::TChange TLineStore::Type(std::size_t from, std::size_t to, std::string text)
{
    TState& s = *FState;
    assert(from <= to && s.IsPosition(from) && s.IsPosition(to));
    TRuns inserted = NormalRuns(std::move(text));
    if (from == to && inserted.empty())
        return {from, 0, 0, {from, from}, {}, TChangeKind::Edit};
    s.Announce(TChangeKind::Edit, from, to);
    const std::size_t size = SizeOf(inserted);
    if (s.History.TypingStep(from, to, size) == nullptr)
        return s.Edit(from, to, std::move(inserted), true);
    // Room for a step of the key's own first, should the typing step find no memory to take it
    // once the text has changed; the room may move the steps.
    s.History.MakeRoom();
    TStep& step = *s.History.TypingStep(from, to, size);
    TRuns removed = s.Splice(from, to, inserted);
    try {
        s.History.GoOnTyping(step, from, to, inserted, removed);
    } catch (const std::bad_alloc&) {
        s.AddStep(from, to, removed, std::move(inserted), size, true);
    }
    return s.EditMade(from, to, size);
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
    // The step moves over only once the text has changed, so that a failed undo keeps it.
    s.History.MakeRoomToRedo();
    const TStep& step = s.History.NextUndo();
    s.Announce(TChangeKind::Undo, step.At, step.At + step.InsertedSize);
    // What the undo takes out, gathered before the text changes: running out of memory here
    // changes nothing.
    std::vector<std::string_view> removed = PiecesOf(step.Inserted);
    s.Splice(step.At, step.At + step.InsertedSize, step.Removed);
    const std::size_t caret = step.At + step.RemovedSize;
    TChange change{step.At,
                   step.InsertedSize,
                   step.RemovedSize,
                   step.HasSelections ? step.Before : TSelection{caret, caret},
                   std::move(removed),
                   TChangeKind::Undo};
    s.History.Undone();
    s.Announce(change);
    return change;
}

TLineStore::TChange TLineStore::Redo()
{
    TState& s = *FState;
    s.History.EndTyping();
    if (!s.History.CanRedo())
        return {};
    s.History.MakeRoomToUndo();
    const TStep& step = s.History.NextRedo();
    s.Announce(TChangeKind::Redo, step.At, step.At + step.RemovedSize);
    std::vector<std::string_view> removed = PiecesOf(step.Removed);
    s.Splice(step.At, step.At + step.RemovedSize, step.Inserted);
    const std::size_t caret = step.At + step.InsertedSize;
    TChange change{step.At,
                   step.RemovedSize,
                   step.InsertedSize,
                   step.HasSelections ? step.After : TSelection{caret, caret},
                   std::move(removed),
                   TChangeKind::Redo};
    s.History.Redone();
    s.Announce(change);
    return change;
}
