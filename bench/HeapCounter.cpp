/*
 * Replaces the global operator new and delete so that each allocation through them is counted at
 * the size malloc_usable_size reports. A running total and its highest point are kept, and the
 * HeapCounter functions read them.
 */
#include "HeapCounter.h"

#include <cstdlib>
#include <new>

#include <malloc.h>

namespace {

std::size_t CurrentBytes = 0;
std::size_t PeakBytes = 0;

void* Allocate(std::size_t size)
{
    // A request for zero bytes still gets a block of its own, as operator new must return one.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        throw std::bad_alloc();
    // Counting the usable size rather than the request matches what Release subtracts, so the
    // total returns to where it started.
    CurrentBytes += malloc_usable_size(block);
    if (CurrentBytes > PeakBytes)
        PeakBytes = CurrentBytes;
    return block;
}

void Release(void* block) noexcept
{
    if (block == nullptr)
        return;
    CurrentBytes -= malloc_usable_size(block);
    std::free(block);
}

} // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }

namespace HeapCounter {

std::size_t Current() { return CurrentBytes; }
std::size_t Peak() { return PeakBytes; }
void ResetPeak() { PeakBytes = CurrentBytes; }

} // namespace HeapCounter
