// SPDX-License-Identifier: MIT
// The AVX2 parity kernel: the blocked split-table register on 32-byte
// vectors. A shift of the register by S lanes crosses the two 128-bit halves
// of a vector: a half-swap with the next vector (or zero) supplies the lanes
// that move in, then a byte align inside each half. Doubling works as in the
// SSE4.1 kernel.

#include <immintrin.h>

#include "rs/parity/blocked.h"
#include "rs/parity/kernels.h"

namespace rvkec {

namespace {

struct Avx2Ops {
    using V = __m256i;
    static constexpr int kWidth = 32;

    static V zero() { return _mm256_setzero_si256(); }
    static V load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static V bxor(V a, V b) { return _mm256_xor_si256(a, b); }
    // [lo.high half, hi.low half] aligned against lo, per 128-bit half.
    template <int S> static V shift(V lo, V hi) { return _mm256_alignr_epi8(_mm256_permute2x128_si256(lo, hi, 0x21), lo, S); }
    template <int S> static V shiftLast(V lo) { return _mm256_alignr_epi8(_mm256_permute2x128_si256(lo, lo, 0x81), lo, S); }
    static uint64_t low64(V v)
    {
#if defined(__x86_64__) || defined(_M_X64)
        return static_cast<uint64_t>(_mm_cvtsi128_si64(_mm256_castsi256_si128(v)));
#else
        uint64_t t;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&t), _mm256_castsi256_si128(v));
        return t;
#endif
    }
    struct Doubler {
        __m256i reduction; // the field polynomial's low byte in every lane
        __m128i toSign;    // 8 - m: moves bit m - 1 of each byte to its sign bit
    };
    static Doubler doubler(int m, uint32_t poly)
    {
        return {_mm256_set1_epi8(static_cast<char>(poly & 0xFF)), _mm_cvtsi32_si128(8 - m)};
    }
    static V twice(V a, const Doubler& d)
    {
        const V leaving = _mm256_cmpgt_epi8(_mm256_setzero_si256(), _mm256_sll_epi16(a, d.toSign));
        return _mm256_xor_si256(_mm256_add_epi8(a, a), _mm256_and_si256(leaving, d.reduction));
    }
};

} // namespace

void encodeParity_avx2(const ParityJob& job, int step) { dispatchBlocked<Avx2Ops>(job, step); }

} // namespace rvkec
