#pragma once

#include <cstddef>

// The global allocator of a test program that links quillfog_failing_allocator, replaced so that a
// test can make an allocation fail as it does when memory runs out. Armed, it fails one allocation
// and is disarmed again. Only the test's thread may allocate while it is armed.
namespace FailingAllocator {

// The next allocation of at least size bytes fails: memory that is short for one large block, as
// it is for a huge paste.
void FailFrom(std::size_t size);

// The count-th allocation from now fails, 1 the next: each allocation of a piece of work in turn.
void FailAt(std::size_t count);

// Whether the armed allocation has failed since; disarms.
bool Disarm();

} // namespace FailingAllocator
