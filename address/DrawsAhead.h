#pragma once

#include <cstddef>
#include <cstdint>

// The kernels of TRandomSource::BytesAhead, one for each kind of processor: first + Below(range)
// as a byte for count consecutive draws, the first of them made from state, written to out in
// whole blocks of the kernel's size, at most TRandomSource::AheadBlock. False when one of the
// draws might be biased, which Below would draw again. The vector kernels build Mix's wide
// product from 32-bit halves, which vector registers multiply; only its high half is needed.

bool BytesAheadOneByOne(std::uint64_t state, std::size_t count, std::uint32_t range, char first, char* out);

// Blocks of 8, for processors with AVX2.
bool BytesAheadAvx2(std::uint64_t state, std::size_t count, std::uint32_t range, char first, char* out);

// Blocks of 32, for processors with AVX-512.
bool BytesAheadAvx512(std::uint64_t state, std::size_t count, std::uint32_t range, char first, char* out);
