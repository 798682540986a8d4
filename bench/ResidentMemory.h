#pragma once

#include <cstddef>

// The process's resident memory as the kernel counts it, so that a benchmark can report the peak
// that a piece of work adds, whatever allocated it.
namespace ResidentMemory {

std::size_t Current();
std::size_t Peak();

// Starts a new peak from what is resident now, once the memory blocks kept for reuse have been
// given back (MappedBlocks.h).
void ResetPeak();

} // namespace ResidentMemory
