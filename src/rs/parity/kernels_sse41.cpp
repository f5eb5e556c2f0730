// SPDX-License-Identifier: MIT
// The SSE4.1 parity kernel: the blocked split-table register on 16-byte
// vectors. The register shifts with a byte align across neighbouring
// vectors; doubling a lane moves the field's top bit into the sign bit with
// a 16-bit shift (bits that cross into the next byte land below it) and
// selects the reduction by a signed compare.

#include <smmintrin.h>

#include "rs/parity/blocked.h"
#include "rs/parity/kernels.h"

namespace rvkec {

namespace {

struct Sse41Ops {
    using V = __m128i;
    static constexpr int kWidth = 16;

    static V zero() { return _mm_setzero_si128(); }
    static V load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static V bxor(V a, V b) { return _mm_xor_si128(a, b); }
    template <int S> static V shift(V lo, V hi) { return _mm_alignr_epi8(hi, lo, S); }
    template <int S> static V shiftLast(V lo) { return _mm_srli_si128(lo, S); }
    static uint64_t low64(V v)
    {
#if defined(__x86_64__) || defined(_M_X64)
        return static_cast<uint64_t>(_mm_cvtsi128_si64(v));
#else
        uint64_t t;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&t), v);
        return t;
#endif
    }
    struct Doubler {
        __m128i reduction; // the field polynomial's low byte in every lane
        __m128i toSign;    // 8 - m: moves bit m - 1 of each byte to its sign bit
    };
    static Doubler doubler(int m, uint32_t poly)
    {
        return {_mm_set1_epi8(static_cast<char>(poly & 0xFF)), _mm_cvtsi32_si128(8 - m)};
    }
    static V twice(V a, const Doubler& d)
    {
        const V leaving = _mm_cmplt_epi8(_mm_sll_epi16(a, d.toSign), _mm_setzero_si128());
        return _mm_xor_si128(_mm_add_epi8(a, a), _mm_and_si128(leaving, d.reduction));
    }
};

} // namespace

void encodeParity_sse41(const ParityJob& job, int step) { dispatchBlocked<Sse41Ops>(job, step); }

} // namespace rvkec
