/*
 * Indexes a text held as an ordered list of blocks, each a run of bytes with its count of LFs, so
 * that a line number or a byte position maps to a block and an offset within it. Each block's
 * first byte and first line are prefix sums, filled lazily by Sum from FSummed on and left stale
 * by edits from the changed block on. Lookups binary-search those sums and then scan inside one
 * block. Gather copies a line into FGathered, which every change empties. Replace, EditedInPlace
 * and Append keep the totals FSize and FEnds in step, and Check verifies them in assertion builds.
 */
#include "rtl/LineIndex.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace LineStoreParts {

namespace {

// Where the line after the given number of line ends starts. Whole stretches are skipped by
// counting their line ends, and only the last stretch is searched.
std::size_t AfterEnds(std::string_view bytes, std::size_t ends)
{
    // Whole stretches are counted with CountEnds; memchr walks only the stretch holding the wanted
    // line end.
    constexpr std::size_t Stretch = 256;
    std::size_t offset = 0;
    // The loop runs only while more than a stretch remains, so the substr is always a full
    // stretch. Breaking when found >= ends leaves offset before the wanted LF.
    while (ends > 0 && bytes.size() - offset > Stretch) {
        const std::size_t found = CountEnds(bytes.substr(offset, Stretch));
        if (found >= ends)
            break;
        ends -= found;
        offset += Stretch;
    }
    // The bytes past offset must hold at least ends LFs. Example: "a\r\nb\r\nc" with ends 2 moves
    // offset to 3, then to 6, the start of "c".
    for (; ends > 0; --ends) {
        const auto* lf =
            static_cast<const char*>(std::memchr(bytes.data() + offset, '\n', bytes.size() - offset));
        offset = static_cast<std::size_t>(lf - bytes.data()) + 1;
    }
    return offset;
}

} // namespace

// Eight bytes at a time, whatever the optimisation level (BM_LineStoreLineOf).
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
        // memcpy reads the eight bytes at any alignment without breaking aliasing rules.
        std::memcpy(&word, data + i, 8);
        // For example, a word holding two LFs yields a count of 2.
        const std::uint64_t x = word ^ Lfs;                    // a zero byte for each LF
        // Adding 0x7f to each byte's low seven bits sets its top bit unless those bits were zero,
        // and cannot carry past 0xfe into the next byte. OR-ing x adds the byte's own top bit, so
        // a top bit is clear only in a zero byte.
        const std::uint64_t nonZero = ((x & Low7) + Low7) | x; // top bit set in each other byte
        // This leaves a 1 in each LF byte. Multiplying by Ones sums all eight bytes into the top
        // byte, and at most 8 cannot overflow it.
        count += (((~nonZero >> 7) & Ones) * Ones) >> 56;
    }
    // The last fewer-than-eight bytes are counted one at a time.
    for (; i < size; ++i)
        count += data[i] == '\n';
    return count;
}

void TLineIndex::Sum() const
{
    // Only blocks from FSummed on are recomputed, each from its predecessor, so lookups after an
    // edit pay once.
    for (std::size_t i = FSummed; i < FBlocks.size(); ++i) {
        if (i == 0) {
            FBlocks[i].FirstLine = 0;
            FBlocks[i].FirstByte = 0;
        } else {
            FBlocks[i].FirstLine = FBlocks[i - 1].FirstLine + FBlocks[i - 1].Ends;
            FBlocks[i].FirstByte = FBlocks[i - 1].FirstByte + FBlocks[i - 1].Run.Size;
        }
    }
    FSummed = FBlocks.size();
}

std::size_t TLineIndex::BlockAt(std::size_t position) const
{
    Sum();
    // upper_bound finds the first block starting past position, and the block before it holds the
    // position. With starts 0, 100 and 250, position 100 gives index 1.
    const auto after = std::upper_bound(FBlocks.begin(), FBlocks.end(), position,
                                        [](std::size_t p, const TBlock& b) { return p < b.FirstByte; });
    return static_cast<std::size_t>(after - FBlocks.begin()) - 1;
}

std::pair<std::size_t, std::size_t> TLineIndex::Locate(std::size_t line) const
{
    if (line == 0)
        return {0, 0};
    Sum();
    // The line starts after the line end numbered line, which lies in the last block with
    // fewer line ends before it.
    const auto at = std::lower_bound(FBlocks.begin(), FBlocks.end(), line,
                                     [](const TBlock& b, std::size_t l) { return b.FirstLine < l; });
    const auto block = static_cast<std::size_t>(at - FBlocks.begin()) - 1;
    return {block, AfterEnds(FBlocks[block].Run.View(), line - FBlocks[block].FirstLine)};
}

std::size_t TLineIndex::LineStart(std::size_t line) const
{
    // Locate would index an empty list, so an empty index starts every line at 0.
    if (FBlocks.empty())
        return 0;
    const auto [block, offset] = Locate(line);
    return FBlocks[block].FirstByte + offset;
}

std::size_t TLineIndex::LineEnd(std::size_t line) const
{
    return line < FEnds ? LineStart(line + 1) - 2 : FSize;
}

std::string_view TLineIndex::Gather(std::size_t line) const
{
    // Lines already gathered since the last change are found by a linear scan.
    for (const auto& [number, bytes] : FGathered)
        if (number == line)
            return bytes;
    const std::size_t from = LineStart(line);
    const std::size_t to = LineEnd(line);
    std::string& bytes = FGathered.emplace_back(line, std::string()).second;
    bytes.reserve(to - from);
    // The walk starts at the block holding from and stops at the first block that begins at or
    // past to.
    for (std::size_t i = BlockAt(from); i < FBlocks.size() && FBlocks[i].FirstByte < to; ++i) {
        const TBlock& block = FBlocks[i];
        // Each block is clipped to [from, to) in block-relative offsets, so a line inside one
        // block costs one append.
        const std::size_t start = std::max(from, block.FirstByte) - block.FirstByte;
        const std::size_t end = std::min(to, block.FirstByte + block.Run.Size) - block.FirstByte;
        bytes.append(block.Run.Data() + start, end - start);
    }
    return bytes;
}

void TLineIndex::Replace(std::size_t first, std::size_t last, std::vector<TBlock> fresh)
{
    // The totals of the blocks that go and those that come adjust FSize and FEnds without summing
    // the whole index.
    std::size_t oldSize = 0;
    std::size_t oldEnds = 0;
    for (std::size_t i = first; i < last; ++i) {
        oldSize += FBlocks[i].Run.Size;
        oldEnds += FBlocks[i].Ends;
    }
    std::size_t newSize = 0;
    std::size_t newEnds = 0;
    for (const TBlock& block : fresh) {
        newSize += block.Run.Size;
        newEnds += block.Ends;
    }

    // Room first, so that the moves below cannot be cut short.
    const std::size_t needed = FBlocks.size() - (last - first) + fresh.size();
    if (needed > FBlocks.capacity())
        FBlocks.reserve(std::max(needed, 2 * FBlocks.capacity()));
    // Shared slots are move-assigned; then the surplus fresh blocks are inserted or the surplus
    // old ones erased. Replacing 3 blocks with 5 moves 3 and inserts 2, while replacing 3 with 1
    // moves 1 and erases 2.
    const std::size_t common = std::min(last - first, fresh.size());
    std::move(fresh.begin(), fresh.begin() + static_cast<std::ptrdiff_t>(common),
              FBlocks.begin() + static_cast<std::ptrdiff_t>(first));
    // Taken after the reserve, since a reallocation would invalidate an iterator taken before it.
    const auto rest = FBlocks.begin() + static_cast<std::ptrdiff_t>(first + common);
    if (fresh.size() > common) {
        FBlocks.insert(rest, std::make_move_iterator(fresh.begin() + static_cast<std::ptrdiff_t>(common)),
                       std::make_move_iterator(fresh.end()));
    } else {
        FBlocks.erase(rest, FBlocks.begin() + static_cast<std::ptrdiff_t>(last));
    }
    // Sums before first are unaffected; those from first on must be recomputed, and gathered lines
    // may span the change.
    Unsum(first);
    FGathered.clear();
    FSize = FSize - oldSize + newSize;
    FEnds = FEnds - oldEnds + newEnds;
    // Only the fresh blocks have their line ends recounted.
    Check(first, first + fresh.size());
}

void TLineIndex::EditedInPlace(std::size_t index, std::size_t went, std::size_t came, std::size_t endsWent,
                               std::size_t endsCame) noexcept
{
    TBlock& block = FBlocks[index];
    // The block keeps its buffer and its position, so the sums up to and including it still hold;
    // only later blocks are unsummed.
    block.Run.Size = block.Run.Size - went + came;
    block.Ends = block.Ends - endsWent + endsCame;
    FSize = FSize - went + came;
    FEnds = FEnds - endsWent + endsCame;
    Unsum(index + 1);
    FGathered.clear();
    Check(index, index + 1);
}

void TLineIndex::Append(TBlock block)
{
    // A new last block lies at or past FSummed, so Sum will fill its sums and no Unsum is needed.
    FBlocks.push_back(std::move(block));
    FSize += FBlocks.back().Run.Size;
    FEnds += FBlocks.back().Ends;
    CheckBlock(FBlocks.size() - 1, true);
}

void TLineIndex::Clear() noexcept
{
    FBlocks.clear();
    FSize = 0;
    FEnds = 0;
    FSummed = 0;
    FGathered.clear();
}

void TLineIndex::CheckBlock([[maybe_unused]] std::size_t index, [[maybe_unused]] bool recount) const
{
#ifndef NDEBUG
    assert(index < FBlocks.size());
    const TBlock& block = FBlocks[index];
    const TRun& run = block.Run;
    assert(run.Size > 0 && "no block is empty");
    assert(run.Offset + run.Size <= run.Buffer->Size());
    // A CR LF never straddles two blocks, so counting LFs per block counts whole line ends.
    assert(run.Data()[run.Size - 1] != '\r' && "no block ends between a CR and its LF");
    assert(run.Size <= 2 * BlockSize + 1 && "blocks are bounded");
    assert((!recount || block.Ends == CountEnds(run.View())) && "a block's line ends are counted");
#endif
}

void TLineIndex::Check([[maybe_unused]] std::size_t first, [[maybe_unused]] std::size_t last) const
{
#ifndef NDEBUG
    std::size_t size = 0;
    std::size_t ends = 0;
    for (std::size_t i = 0; i < FBlocks.size(); ++i) {
        const TBlock& block = FBlocks[i];
        // Only blocks in [first, last) are recounted; the others are checked for shape alone.
        CheckBlock(i, i >= first && i < last);
        if (i < FSummed) {
            assert(block.FirstByte == size && "sums are valid below FSummed");
            assert(block.FirstLine == ends);
        }
        size += block.Run.Size;
        ends += block.Ends;
    }
    assert(size == FSize && ends == FEnds && "blocks add up to the totals");
#endif
}

} // namespace LineStoreParts
