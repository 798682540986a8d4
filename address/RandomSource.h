#pragma once

#include <cstdint>

// The process-wide pseudo-random source: wyrand with Lemire's unbiased bounded draws.
class TRandomSource {
public:
    // Seeds from the high-resolution clock, so that each run of the program draws differently.
    void SeedFromClock();

    // Seeds with a fixed value, so that a sequence of draws can be repeated.
    void Seed(std::uint64_t seed);

    // A uniform draw from 0 to n - 1; 0 when n is not above 0.
    std::int32_t Below(std::int32_t n)
    {
        return n > 0 ? static_cast<std::int32_t>(Bounded(static_cast<std::uint32_t>(n))) : 0;
    }

    // A uniform draw from the smaller bound up to, but never reaching, the larger one.
    std::int32_t InRange(std::int32_t from, std::int32_t to)
    {
        const std::int32_t low = from < to ? from : to;
        const std::int32_t high = from < to ? to : from;
        const auto distance = static_cast<std::uint32_t>(high) - static_cast<std::uint32_t>(low);
        if (distance == 0)
            return low;
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(low) + Bounded(distance));
    }

private:
    __extension__ using UInt128 = unsigned __int128;

    // wyrand: a Weyl sequence mixed by one wide multiplication. Each step depends on the last only
    // through an addition, so consecutive draws overlap in the processor.
    std::uint64_t Next()
    {
        FState += 0xA0761D6478BD642Fu;
        const UInt128 product = static_cast<UInt128>(FState) * (FState ^ 0xE7037ED1A0B428DBu);
        return static_cast<std::uint64_t>(product >> 64) ^ static_cast<std::uint64_t>(product);
    }

    // Uniform in 0 to range - 1 for range > 0, by multiplication; the rare biased products are
    // drawn again.
    std::uint32_t Bounded(std::uint32_t range)
    {
        std::uint64_t product = (Next() >> 32) * range;
        auto low = static_cast<std::uint32_t>(product);
        if (low < range) {
            const std::uint32_t threshold = (0u - range) % range;
            while (low < threshold) {
                product = (Next() >> 32) * range;
                low = static_cast<std::uint32_t>(product);
            }
        }
        return static_cast<std::uint32_t>(product >> 32);
    }

    std::uint64_t FState = 0;
};

// The one source every address is drawn from; the main window seeds it once at start-up.
TRandomSource& RandomSource();
