/*
 * Replaces global new and delete with malloc and free, failing one allocation when armed by size
 * or count; a failure disarms and sets a flag Disarm reports and clears.
 */
#include "support/FailingAllocator.h"

#include <cstdlib>
#include <limits>
#include <new>
#include <utility>

namespace {

constexpr std::size_t Never = std::numeric_limits<std::size_t>::max();

std::size_t FailFromSize = Never;
std::size_t AllocationsToFailure = 0; // 0: not counting
bool HasFailed = false;

void* Allocate(std::size_t size)
{
    const bool bySize = size >= FailFromSize;
    // FailAt(1) fails the next call: the count drops from 1 to 0; a zero count never decrements.
    const bool byCount = AllocationsToFailure > 0 && --AllocationsToFailure == 0;
    if (bySize || byCount) {
        // Disarming before throwing makes exactly one allocation fail.
        FailFromSize = Never;
        AllocationsToFailure = 0;
        HasFailed = true;
        throw std::bad_alloc();
    }
    // A zero-byte request takes one byte, since malloc may return null for zero.
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    // True exhaustion throws without setting HasFailed.
    throw std::bad_alloc();
}

// The nothrow forms share the triggers and turn the throw into null.
void* AllocateOrNull(std::size_t size) noexcept
{
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

namespace FailingAllocator {

void FailFrom(std::size_t size)
{
    Disarm();
    FailFromSize = size;
}

void FailAt(std::size_t count)
{
    Disarm();
    AllocationsToFailure = count;
}

bool Disarm()
{
    FailFromSize = Never;
    AllocationsToFailure = 0;
    return std::exchange(HasFailed, false);
}

} // namespace FailingAllocator

void* operator new(std::size_t size)
{
    return Allocate(size);
}
void* operator new[](std::size_t size)
{
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return AllocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return AllocateOrNull(size);
}
// Blocks come from malloc, so every delete form frees them.
void operator delete(void* block) noexcept
{
    std::free(block);
}
void operator delete[](void* block) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
