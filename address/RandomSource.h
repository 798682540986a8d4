#pragma once

#include <cstddef>
#include <cstdint>

// wyrand: a Weyl sequence mixed by one wide multiplication. Each step depends on the last only
// through an addition, so consecutive draws overlap in the processor.
namespace Wyrand {

inline constexpr std::uint64_t Step = 0xA0761D6478BD642Fu;
inline constexpr std::uint64_t MixKey = 0xE7037ED1A0B428DBu;

inline std::uint64_t Mix(std::uint64_t state)
{
    __extension__ using UInt128 = unsigned __int128;
    const UInt128 product = static_cast<UInt128>(state) * (state ^ MixKey);
    return static_cast<std::uint64_t>(product >> 64) ^ static_cast<std::uint64_t>(product);
}

} // namespace Wyrand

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

    // Draws made ahead. The state moves by a fixed step at every draw, so the k-th next draw (k
    // from 1) can be made at once, in any order and many side by side, without moving the source;
    // Skip then moves it past the draws used. A draw made ahead gives what Below would, except for
    // the rare biased products that Below draws again, which it reports instead (one draw in more
    // than 100 million for the ranges of an address). The address maker draws its letters this
    // way, a block at a time in vector registers (BM_MakeAddress).

    // Below(range) as the k-th next draw gives it, for range > 0; false when that draw might be
    // drawn again.
    bool BelowAhead(std::uint64_t k, std::uint32_t range, std::uint32_t& value) const
    {
        const std::uint64_t product = (Wyrand::Mix(FState + k * Wyrand::Step) >> 32) * range;
        value = static_cast<std::uint32_t>(product >> 32);
        return static_cast<std::uint32_t>(product) >= range;
    }

    // Below(range) plus first as a byte, for count draws from the k-th next on, written to out;
    // whole blocks of AheadBlock may be written, so out has room for count rounded up to that.
    // False when one of the draws might be drawn again. Made by the widest of the kernels in
    // address/DrawsAhead.h that the processor runs.
    bool BytesAhead(std::uint64_t k, std::size_t count, std::uint32_t range, char first, char* out) const;
    static constexpr std::size_t AheadBlock = 32;

    void Skip(std::uint64_t count) { FState += count * Wyrand::Step; }

private:
    std::uint64_t Next()
    {
        FState += Wyrand::Step;
        return Wyrand::Mix(FState);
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
