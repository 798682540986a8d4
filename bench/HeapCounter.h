#pragma once

#include <cstddef>

// Counts the bytes the program holds on the heap through operator new, as the allocator rounds
// them, so that a benchmark can report the peak of a piece of work.
namespace HeapCounter {

std::size_t Current();
std::size_t Peak();

// Starts a new peak from what is held now.
void ResetPeak();

} // namespace HeapCounter
