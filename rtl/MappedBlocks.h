#pragma once

#include <cstddef>

// Large blocks of memory straight from the system, for TLargeBuffer, whose pages the system
// supplies at their first touch.
//
// Filling fresh memory costs the kernel a page fault and the clearing of a page for every 4 KiB:
// a third of making ten million lines (perf of BM_Generate). So blocks of TouchedBlockSize, the
// size of the line store's arenas, are mapped and touched ahead of need by a thread of their own,
// on another core, and those given back are kept a second for reuse, up to a bound: the caller
// fills memory already in place (BM_Generate, BM_LineStoreGenerate). A child forked from the
// process starts without any, and with a thread of its own.
//
// Huge pages are not asked for: where the kernel has none free it compacts memory at the first
// touch, which made filling 320 MB take anything from 0.08 s to 1.3 s; 4 KiB pages take 0.15 s,
// off the caller's core.
inline constexpr std::size_t TouchedBlockSize = std::size_t{2} << 20;

// The size blocks are mapped in: a size is rounded up to it.
inline constexpr std::size_t MappedUnit = 4096;

// size bytes, a multiple of MappedUnit, uninitialised. Never waits for the thread: when no touched
// block is ready, it maps one of its own. When the system has no room it gives back the kept
// blocks and tries once more; throws std::bad_alloc when there is still none.
char* MapBlock(std::size_t size);

// Gives back a block MapBlock made, of the size asked for; never waits for the thread either.
void UnmapBlock(char* block, std::size_t size) noexcept;

// Unmaps at once the blocks kept ahead or for reuse, which the thread otherwise unmaps a second
// after the last was taken: for a measure of memory that must not count them.
void ReleaseKeptBlocks() noexcept;

// What tryOnce gives, or when it gives null, what it gives once the kept blocks have gone back:
// they may be what leaves the system no room.
template <class TTry>
auto AfterKeptBlocksIfNeeded(TTry tryOnce)
{
    auto* block = tryOnce();
    if (block == nullptr) {
        ReleaseKeptBlocks();
        block = tryOnce();
    }
    return block;
}
