#include "address/DrawsAhead.h"

#include "address/RandomSource.h"

#include <immintrin.h>

using Wyrand::MixKey;
using Wyrand::Step;

bool BytesAheadOneByOne(std::uint64_t state, std::size_t count, std::uint32_t range, char first, char* out)
{
    bool sound = true;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t product = (Wyrand::Mix(state + i * Step) >> 32) * range;
        sound &= static_cast<std::uint32_t>(product) >= range;
        out[i] = static_cast<char>(first + static_cast<char>(product >> 32));
    }
    return sound;
}

namespace {

// Mix(state) >> 32 in the low half of each lane, built from 32-bit halves, as vector registers
// multiply no wider: only the wide product's two high halves are needed, mixed as Mix mixes them.
// The middle sums are folded so that three shifts do, and halves are moved by shuffles: 17
// instructions a vector, 3 of them shifts, rather than 20 with 7 (BM_MakeAddress, BM_MazePage).
__attribute__((target("avx2"))) inline __m256i MixHigh32Avx2(__m256i x)
{
    const __m256i mixKey = _mm256_set1_epi64x(static_cast<long long>(MixKey));
    const __m256i mixKeyHigh = _mm256_set1_epi64x(static_cast<long long>(MixKey >> 32));
    const __m256i low32 = _mm256_set1_epi64x(0xFFFF'FFFF);
    constexpr int HighHalves = 0b1111'0101;
    const __m256i y = _mm256_xor_si256(x, mixKey);
    const __m256i x1 = _mm256_shuffle_epi32(x, HighHalves);
    const __m256i y1 = _mm256_xor_si256(x1, mixKeyHigh);
    const __m256i p00 = _mm256_mul_epu32(x, y), p01 = _mm256_mul_epu32(x, y1);
    const __m256i p10 = _mm256_mul_epu32(x1, y), p11 = _mm256_mul_epu32(x1, y1);
    // Neither sum can carry past 64 bits; t's low half is the product's bits 32 to 63.
    const __m256i s = _mm256_add_epi64(p01, _mm256_srli_epi64(p00, 32));
    const __m256i t = _mm256_add_epi64(p10, _mm256_and_si256(s, low32));
    const __m256i high =
        _mm256_add_epi64(p11, _mm256_add_epi64(_mm256_srli_epi64(s, 32), _mm256_srli_epi64(t, 32)));
    return _mm256_xor_si256(_mm256_shuffle_epi32(high, HighHalves), t);
}

// A block of 8 draws is made in two vectors: the first makes draws 0, 1, 4 and 5, the second 2,
// 3, 6 and 7, so that one shuffle of the two puts their halves in the draws' order.
__attribute__((target("avx2"))) inline __m256i EvenHalves(__m256i first, __m256i second)
{
    return _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(first), _mm256_castsi256_ps(second), _MM_SHUFFLE(2, 0, 2, 0)));
}

__attribute__((target("avx2"))) inline __m256i OddHalves(__m256i first, __m256i second)
{
    return _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(first), _mm256_castsi256_ps(second), _MM_SHUFFLE(3, 1, 3, 1)));
}

__attribute__((target("avx2"))) inline __m256i FirstLanes(std::uint64_t state)
{
    return _mm256_add_epi64(_mm256_set1_epi64x(static_cast<long long>(state)),
                            _mm256_set_epi64x(static_cast<long long>(5 * Step),
                                              static_cast<long long>(4 * Step), static_cast<long long>(Step),
                                              0));
}

// True when every 32-bit half of least is at least range.
__attribute__((target("avx2"))) inline bool NoneBelow(__m256i least, std::uint32_t range)
{
    const __m256i ranges = _mm256_set1_epi32(static_cast<int>(range));
    return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_max_epu32(least, ranges), least)) == -1;
}

} // namespace

// Blocks of 8 waste fewer draws past an address's letters than blocks of 16 would
// (BM_MakeAddress, BM_MazePage).
__attribute__((target("avx2"))) bool BytesAheadAvx2(std::uint64_t state, std::size_t count,
                                                    std::uint32_t range, char first, char* out)
{
    constexpr std::size_t Block = 8;
    const __m256i secondStep = _mm256_set1_epi64x(static_cast<long long>(2 * Step));
    const __m256i blockStep = _mm256_set1_epi64x(static_cast<long long>(Block * Step));
    const __m256i ranges = _mm256_set1_epi64x(range);
    const __m128i firsts = _mm_set1_epi8(first);
    const __m256i inOrder = _mm256_setr_epi32(0, 4, 0, 4, 0, 4, 0, 4);

    __m256i block = FirstLanes(state);
    // The least low half of a product: below range, a draw might be biased.
    __m256i leastLow = _mm256_set1_epi32(-1);
    for (std::size_t done = 0; done < count; done += Block) {
        const __m256i firstProduct = _mm256_mul_epu32(MixHigh32Avx2(block), ranges);
        const __m256i secondProduct =
            _mm256_mul_epu32(MixHigh32Avx2(_mm256_add_epi64(block, secondStep)), ranges);
        leastLow = _mm256_min_epu32(leastLow, EvenHalves(firstProduct, secondProduct));
        // The 8 bytes, 4 in each 128-bit half, put together.
        const __m256i letters = OddHalves(firstProduct, secondProduct);
        const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(letters, letters), letters);
        const __m128i ordered = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(bytes, inOrder));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + done), _mm_add_epi8(ordered, firsts));
        block = _mm256_add_epi64(block, blockStep);
    }
    return NoneBelow(leastLow, range);
}

// GCC 12 takes the "undefined value" its own AVX-512 headers start from for an uninitialised one.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// As the AVX2 kernel, with eight lanes and a mask for the biased draws.
__attribute__((target("avx512f"))) bool BytesAheadAvx512(std::uint64_t state, std::size_t count,
                                                         std::uint32_t range, char first, char* out)
{
    constexpr std::size_t Block = 32;
    const auto steps = [](std::uint64_t n) { return static_cast<long long>(n * Step); };
    const __m512i lanes =
        _mm512_setr_epi64(0, steps(4), steps(8), steps(12), steps(16), steps(20), steps(24), steps(28));
    const __m512i oneStep = _mm512_set1_epi64(static_cast<long long>(Step));
    const __m512i blockStep = _mm512_set1_epi64(static_cast<long long>(Block * Step));
    const __m512i mixKey = _mm512_set1_epi64(static_cast<long long>(MixKey));
    const __m512i ranges = _mm512_set1_epi64(range);
    const __m256i firsts = _mm256_set1_epi8(first);
    const __m512i low32 = _mm512_set1_epi64(0xFFFF'FFFF);

    __m512i block = _mm512_add_epi64(_mm512_set1_epi64(static_cast<long long>(state)), lanes);
    __mmask8 biased = 0;
    for (std::size_t done = 0; done < count; done += Block) {
        __m512i x = block;
        __m512i bytes = _mm512_setzero_si512();
        for (int v = 0; v < 4; ++v) {
            const __m512i y = _mm512_xor_si512(x, mixKey);
            const __m512i x1 = _mm512_srli_epi64(x, 32), y1 = _mm512_srli_epi64(y, 32);
            const __m512i p00 = _mm512_mul_epu32(x, y), p01 = _mm512_mul_epu32(x, y1);
            const __m512i p10 = _mm512_mul_epu32(x1, y), p11 = _mm512_mul_epu32(x1, y1);
            const __m512i middle =
                _mm512_add_epi64(_mm512_srli_epi64(p00, 32), _mm512_add_epi64(_mm512_and_si512(p01, low32),
                                                                              _mm512_and_si512(p10, low32)));
            const __m512i high =
                _mm512_add_epi64(_mm512_add_epi64(p11, _mm512_srli_epi64(p01, 32)),
                                 _mm512_add_epi64(_mm512_srli_epi64(p10, 32), _mm512_srli_epi64(middle, 32)));
            const __m512i draw = _mm512_xor_si512(_mm512_srli_epi64(high, 32), middle);
            const __m512i product = _mm512_mul_epu32(draw, ranges);
            biased |= _mm512_cmplt_epu64_mask(_mm512_and_si512(product, low32), ranges);
            bytes = _mm512_or_si512(bytes, _mm512_slli_epi64(_mm512_srli_epi64(product, 32), 8 * v));
            x = _mm512_add_epi64(x, oneStep);
        }
        // Each lane's four bytes, in lane order: 32 bytes.
        const __m256i packed = _mm256_add_epi8(_mm512_cvtepi64_epi32(bytes), firsts);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + done), packed);
        block = _mm512_add_epi64(block, blockStep);
    }
    return biased == 0;
}

#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
