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

// Lane j of the v-th of two vectors makes draw 2j + v of a block, so that shifting the two
// vectors' bytes together puts each lane's two draws in order. Blocks of 8 waste fewer draws past
// an address's letters than blocks of 16 would (BM_MakeAddress, BM_MazePage).
__attribute__((target("avx2"))) bool BytesAheadAvx2(std::uint64_t state, std::size_t count,
                                                    std::uint32_t range, char first, char* out)
{
    constexpr std::size_t Block = 8;
    const __m256i lanes =
        _mm256_set_epi64x(static_cast<long long>(6 * Step), static_cast<long long>(4 * Step),
                          static_cast<long long>(2 * Step), 0);
    const __m256i oneStep = _mm256_set1_epi64x(static_cast<long long>(Step));
    const __m256i blockStep = _mm256_set1_epi64x(static_cast<long long>(Block * Step));
    const __m256i mixKey = _mm256_set1_epi64x(static_cast<long long>(MixKey));
    const __m256i ranges = _mm256_set1_epi64x(range);
    const __m128i firsts = _mm_set1_epi8(first);
    const __m256i low32 = _mm256_set1_epi64x(0xFFFF'FFFF);
    const __m256i packed = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);

    __m256i block = _mm256_add_epi64(_mm256_set1_epi64x(static_cast<long long>(state)), lanes);
    __m256i biased = _mm256_setzero_si256();
    for (std::size_t done = 0; done < count; done += Block) {
        __m256i x = block;
        __m256i bytes = _mm256_setzero_si256();
        for (int v = 0; v < 2; ++v) {
            const __m256i y = _mm256_xor_si256(x, mixKey);
            const __m256i x1 = _mm256_srli_epi64(x, 32), y1 = _mm256_srli_epi64(y, 32);
            const __m256i p00 = _mm256_mul_epu32(x, y), p01 = _mm256_mul_epu32(x, y1);
            const __m256i p10 = _mm256_mul_epu32(x1, y), p11 = _mm256_mul_epu32(x1, y1);
            const __m256i middle =
                _mm256_add_epi64(_mm256_srli_epi64(p00, 32), _mm256_add_epi64(_mm256_and_si256(p01, low32),
                                                                              _mm256_and_si256(p10, low32)));
            const __m256i high =
                _mm256_add_epi64(_mm256_add_epi64(p11, _mm256_srli_epi64(p01, 32)),
                                 _mm256_add_epi64(_mm256_srli_epi64(p10, 32), _mm256_srli_epi64(middle, 32)));
            // The high halves of the product's two halves, mixed as Mix mixes them.
            const __m256i draw = _mm256_xor_si256(_mm256_srli_epi64(high, 32), middle);
            const __m256i product = _mm256_mul_epu32(draw, ranges);
            biased = _mm256_or_si256(biased, _mm256_cmpgt_epi64(ranges, _mm256_and_si256(product, low32)));
            bytes = _mm256_or_si256(bytes, _mm256_slli_epi64(_mm256_srli_epi64(product, 32), 8 * v));
            x = _mm256_add_epi64(x, oneStep);
        }
        // Each lane's two bytes, in lane order, as the first 8 bytes.
        const __m128i dwords = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(bytes, packed));
        const __m128i letters = _mm_add_epi8(_mm_packus_epi32(dwords, dwords), firsts);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + done), letters);
        block = _mm256_add_epi64(block, blockStep);
    }
    return _mm256_testz_si256(biased, biased) != 0;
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
