#include "address/RandomSource.h"

#include <chrono>

#include <immintrin.h>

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

// The draws ahead in vector registers, 16 at a time: four lanes of 64 bits, the wide product of
// Mix built from 32-bit halves, which they multiply. Lane j of the v-th vector makes draw 4j + v
// of the block, so that shifting the four vectors' bytes together puts each lane's four draws in
// order.
__attribute__((target("avx2"))) bool BytesAheadAvx2(std::uint64_t state, std::uint64_t step,
                                                    std::uint64_t key, std::size_t count, std::uint32_t range,
                                                    char first, char* out)
{
    const __m256i lanes =
        _mm256_set_epi64x(static_cast<long long>(12 * step), static_cast<long long>(8 * step),
                          static_cast<long long>(4 * step), 0);
    const __m256i oneStep = _mm256_set1_epi64x(static_cast<long long>(step));
    const __m256i blockStep = _mm256_set1_epi64x(static_cast<long long>(16 * step));
    const __m256i mixKey = _mm256_set1_epi64x(static_cast<long long>(key));
    const __m256i ranges = _mm256_set1_epi64x(range);
    const __m256i firsts = _mm256_set1_epi8(first);
    const __m256i low32 = _mm256_set1_epi64x(0xFFFF'FFFF);
    const __m256i packed = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);

    __m256i block = _mm256_add_epi64(_mm256_set1_epi64x(static_cast<long long>(state)), lanes);
    __m256i biased = _mm256_setzero_si256();
    for (std::size_t done = 0; done < count; done += TRandomSource::AheadBlock) {
        __m256i x = block;
        __m256i bytes = _mm256_setzero_si256();
        for (int v = 0; v < 4; ++v) {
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
        // Each lane's four bytes, in lane order, as the first 16 bytes.
        bytes = _mm256_permutevar8x32_epi32(_mm256_add_epi8(bytes, firsts), packed);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done), _mm256_castsi256_si128(bytes));
        block = _mm256_add_epi64(block, blockStep);
    }
    return _mm256_testz_si256(biased, biased) != 0;
}

const bool HasAvx2 = __builtin_cpu_supports("avx2");

} // namespace

bool TRandomSource::BytesAhead(std::uint64_t k, std::size_t count, std::uint32_t range, char first,
                               char* out) const
{
    if (HasAvx2)
        return BytesAheadAvx2(FState + k * Step, Step, MixKey, count, range, first, out);
    bool sound = true;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t value = 0;
        sound &= BelowAhead(k + i, range, value);
        out[i] = static_cast<char>(first + static_cast<char>(value));
    }
    return sound;
}
