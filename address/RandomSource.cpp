#include "address/RandomSource.h"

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
