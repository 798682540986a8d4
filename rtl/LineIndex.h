#pragma once

// The line store's blocks (TLineStore is the only user) and what is derived from them: the totals,
// where each block starts, and copies of lines that go on over several blocks.

#include "rtl/LineRuns.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace LineStoreParts {

// The most a shared block holds, and the size at which copied bytes become a block: a lookup
// inside a block, and an edit's copy, are bounded by it, however long the line.
inline constexpr std::size_t BlockSize = 16 * 1024;

// LFs in bytes, eight at a time.
std::size_t CountEnds(std::string_view bytes);

// A run of the text: no block is empty or ends between a CR and its LF; a line may go on over
// several blocks. The store's builder makes blocks of at most about BlockSize; edits in place let
// a block grow to twice that.
struct TBlock {
    TRun Run;
    std::size_t Ends = 0;              // line ends in the block
    mutable std::size_t FirstLine = 0; // summed lazily by TLineIndex
    mutable std::size_t FirstByte = 0;
};

// The blocks of a text, in order, and what is derived from them, kept in step here and nowhere
// else: the bytes and line ends in all of them; each block's first line and first byte, summed
// lazily from the first block a change touched, so that an edit costs no walk over the blocks
// after it and a lookup a binary search; and the lines Gather copied, kept until the next change
// of a block that Gather may have read. Every change of the blocks is one of the calls below.
class TLineIndex {
public:
    bool Empty() const noexcept { return FBlocks.empty(); }
    std::size_t Size() const noexcept { return FSize; }
    std::size_t Ends() const noexcept { return FEnds; }
    // The blocks, whose FirstLine and FirstByte are valid once Sum has run, as every lookup here
    // runs it.
    const std::vector<TBlock>& Blocks() const noexcept { return FBlocks; }
    void Sum() const;

    // The block a position lies in; the end of the text lies in the last block. Needs blocks.
    std::size_t BlockAt(std::size_t position) const;
    // The block a line starts in and where in it, which may be its end when the line starts with
    // the next block. Needs blocks.
    std::pair<std::size_t, std::size_t> Locate(std::size_t line) const;
    // Where a line starts, and where its bytes end, before its CR LF.
    std::size_t LineStart(std::size_t line) const;
    std::size_t LineEnd(std::size_t line) const;
    // A line that goes on over several blocks, as one copy, kept until the next change.
    std::string_view Gather(std::size_t line) const;

    // The blocks [first, last) give way to fresh ones, whose line ends are counted. All or nothing:
    // where memory runs out, the blocks stay as they were.
    void Replace(std::size_t first, std::size_t last, std::vector<TBlock> fresh);
    // The block's own bytes were edited in place: went bytes with endsWent line ends gave way to
    // came bytes with endsCame.
    void EditedInPlace(std::size_t index, std::size_t went, std::size_t came, std::size_t endsWent,
                       std::size_t endsCame) noexcept;
    // An added line, of added bytes and one line end: it grows the last block, whose run ends
    // where the line was written, or is a block of its own after it. No line copied before changes.
    // Inline, as a generator adds millions (BM_Generate).
    void GrowLast(std::size_t added) noexcept
    {
        FBlocks.back().Run.Size += added;
        FBlocks.back().Ends += 1;
        FSize += added;
        FEnds += 1;
#ifndef NDEBUG
        CheckBlock(FBlocks.size() - 1, true);
#endif
    }
    void Append(TBlock block);
    void Clear() noexcept;

    // The block rules and the totals, after a change; [first, last) are the blocks it made, whose
    // line ends are counted again. Compiled in the builds with assertions.
    void Check(std::size_t first, std::size_t last) const;

private:
    // The rules of one block, its line ends counted again if asked: all an added line can break,
    // since it only grows the last block or adds one. Checking every block there would make adding
    // millions of lines take time in the square of their number.
    void CheckBlock(std::size_t index, bool recount) const;
    void Unsum(std::size_t from) const noexcept
    {
        FSummed = std::min(FSummed, from);
    }

    std::vector<TBlock> FBlocks;
    std::size_t FSize = 0;
    std::size_t FEnds = 0;
    mutable std::size_t FSummed = 0; // blocks whose FirstLine and FirstByte are up to date
    // Lines that lie over several blocks, copied whole when asked for by Line, kept until the
    // next change so that what Line handed out stays valid as long as a block's bytes would.
    mutable std::deque<std::pair<std::size_t, std::string>> FGathered;
};

} // namespace LineStoreParts
