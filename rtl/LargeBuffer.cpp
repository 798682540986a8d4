/*
 * Allocates, grows and frees TLargeBuffer's storage, choosing malloc or a system mapping by
 * capacity alone. Freeing makes the same choice from the stored capacity, so a block must keep the
 * capacity it was allocated with. Reserve copies the used bytes into the new block and only then
 * frees the old one.
 */
#include "rtl/LargeBuffer.h"

#include "rtl/MappedBlocks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

// From this size on blocks come straight from the system (MappedBlocks.h), in whole units of it,
// so that a buffer of this size is one of the blocks touched ahead on another core.
constexpr std::size_t MappedFrom = TouchedBlockSize;

bool IsMapped(std::size_t capacity)
{
    return capacity >= MappedFrom;
}

char* AllocateBlock(std::size_t capacity)
{
    if (IsMapped(capacity))
        return MapBlock(capacity);
    void* const block = AfterKeptBlocksIfNeeded([capacity] { return std::malloc(capacity); });
    if (block == nullptr)
        throw std::bad_alloc();
    return static_cast<char*>(block);
}

void FreeBlock(char* block, std::size_t capacity) noexcept
{
    if (block == nullptr)
        return;
    if (IsMapped(capacity))
        UnmapBlock(block, capacity);
    else
        std::free(block);
}

std::size_t RoundCapacity(std::size_t capacity)
{
    // A mapped size rounds up to whole units, so one unit plus one byte becomes two units; below
    // one unit malloc gets the exact size.
    return IsMapped(capacity) ? (capacity + MappedFrom - 1) / MappedFrom * MappedFrom : capacity;
}

} // namespace

TLargeBuffer::~TLargeBuffer()
{
    FreeBlock(FData, FCapacity);
}

TLargeBuffer::TLargeBuffer(TLargeBuffer&& other) noexcept
    : FData(std::exchange(other.FData, nullptr)),
      FSize(std::exchange(other.FSize, 0)),
      FCapacity(std::exchange(other.FCapacity, 0))
{
}

TLargeBuffer& TLargeBuffer::operator=(TLargeBuffer&& other) noexcept
{
    if (this != &other) {
        FreeBlock(FData, FCapacity);
        FData = std::exchange(other.FData, nullptr);
        FSize = std::exchange(other.FSize, 0);
        FCapacity = std::exchange(other.FCapacity, 0);
    }
    return *this;
}

void TLargeBuffer::Reserve(std::size_t capacity)
{
    if (capacity <= FCapacity)
        return;
    capacity = RoundCapacity(capacity);
    char* block = AllocateBlock(capacity);
    // With FSize zero, FData may be null, and memcpy from a null pointer is undefined even for
    // zero bytes.
    if (FSize > 0)
        std::memcpy(block, FData, FSize);
    FreeBlock(FData, FCapacity);
    FData = block;
    FCapacity = capacity;
}

void TLargeBuffer::Grow(std::size_t needed)
{
    // Doubling keeps appends amortised: a 100-byte buffer that needs 101 bytes gets 200.
    Reserve(std::max(needed, 2 * FCapacity));
}
