#include "rtl/LargeBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace {

constexpr std::size_t HugePage = std::size_t{2} << 20;

char* AllocateBlock(std::size_t capacity)
{
    void* block = nullptr;
    if (capacity >= HugePage) {
        block = std::aligned_alloc(HugePage, capacity);
        // Only a hint: where the system has no huge pages the block is used as it is.
        if (block != nullptr)
            ::madvise(block, capacity, MADV_HUGEPAGE);
    } else {
        block = std::malloc(capacity);
    }
    if (block == nullptr)
        throw std::bad_alloc();
    return static_cast<char*>(block);
}

// Capacities of huge blocks are whole huge pages, as aligned_alloc asks.
std::size_t RoundCapacity(std::size_t capacity)
{
    return capacity >= HugePage ? (capacity + HugePage - 1) / HugePage * HugePage : capacity;
}

} // namespace

TLargeBuffer::~TLargeBuffer()
{
    std::free(FData);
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
        std::free(FData);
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
    if (FSize > 0)
        std::memcpy(block, FData, FSize);
    std::free(FData);
    FData = block;
    FCapacity = capacity;
}

void TLargeBuffer::Grow(std::size_t needed)
{
    Reserve(std::max(needed, 2 * FCapacity));
}
