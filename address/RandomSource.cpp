#include "address/RandomSource.h"

#include "address/DrawsAhead.h"

#include <chrono>

namespace {

TRandomSource TheRandomSource;

} // namespace

void TRandomSource::SeedFromClock()
{
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch();
    Seed(static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
}

void TRandomSource::Seed(std::uint64_t seed)
{
    FState = seed;
}

TRandomSource& RandomSource()
{
    return TheRandomSource;
}

namespace {

using TBytesAhead = bool (*)(std::uint64_t, std::size_t, std::uint32_t, char, char*);

// The widest kernel the processor runs, chosen once. A block of 32 in AVX-512 holds an address's
// letters most of the time (BM_MakeAddress).
const TBytesAhead WidestBytesAhead = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f"))
        return &BytesAheadAvx512;
    if (__builtin_cpu_supports("avx2"))
        return &BytesAheadAvx2;
    return &BytesAheadOneByOne;
}();

} // namespace

bool TRandomSource::BytesAhead(std::uint64_t k, std::size_t count, std::uint32_t range, char first,
                               char* out) const
{
    return WidestBytesAhead(FState + k * Wyrand::Step, count, range, first, out);
}
