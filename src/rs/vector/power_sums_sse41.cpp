// SSE4.1 version of the power sums (power_sums.h): per group of 16 terms and
// per 16 exponents, 16 products of the lanes by their points, one 16 x 16
// transpose (four rounds of byte interleaves) and an XOR of its rows.
#if defined(RVKEC_USE_SSE41)

#include <immintrin.h>

#include "rs/vector/power_sums.h"
#include "rs/vector/tower_field.h"

namespace rvkec {

namespace {

inline __m128i loadA(const uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i loadU(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void storeU(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

inline __m128i logSum(__m128i a, __m128i b, __m128i fifteen)
{
    const __m128i s = _mm_add_epi8(a, b);
    return _mm_sub_epi8(s, _mm_cmpgt_epi8(s, fifteen));
}

// Row j of the tile holds the 16 terms' j-th powers; transposed, row i holds
// term i's powers, and the XOR of the rows is the 16 sums over the terms.
inline __m128i transposedRowSum(__m128i* v)
{
    for (int round = 0; round < 4; ++round) {
        __m128i o[16];
        for (int i = 0; i < 8; ++i) {
            o[2 * i] = _mm_unpacklo_epi8(v[i], v[i + 8]);
            o[2 * i + 1] = _mm_unpackhi_epi8(v[i], v[i + 8]);
        }
        for (int i = 0; i < 16; ++i) v[i] = o[i];
    }
    __m128i s = v[0];
    for (int i = 1; i < 16; ++i) s = _mm_xor_si128(s, v[i]);
    return s;
}

} // namespace

void VecPowerSums_sse41(uint8_t* dst, const uint8_t* t, const uint8_t* groups, int ngroups, int jblocks)
{
    const Gf16Tables& g = kGf16Tables;
    const __m128i mask = _mm_set1_epi8(15);
    const __m128i log16 = loadA(g.log16);
    const __m128i exp16 = loadA(g.exp16);
    for (int jb = 0; jb < jblocks; ++jb) storeU(dst + 16 * jb, _mm_setzero_si128());
    for (int grp = 0; grp < ngroups; ++grp) {
        const uint8_t* rows = groups + 64 * grp;
        const __m128i r0 = loadA(rows), r1 = loadA(rows + 16), r2 = loadA(rows + 32), r3 = loadA(rows + 48);
        const __m128i v = loadU(t + 16 * grp);
        __m128i al = _mm_and_si128(v, mask);
        __m128i ah = _mm_and_si128(_mm_srli_epi16(v, 4), mask);
        for (int jb = 0; jb < jblocks; ++jb) {
            __m128i tile[16];
            for (int j = 0; j < 16; ++j) {
                tile[j] = _mm_or_si128(_mm_slli_epi16(ah, 4), al);
                const __m128i la = _mm_shuffle_epi8(log16, al);
                const __m128i lh = _mm_shuffle_epi8(log16, ah);
                al = _mm_xor_si128(_mm_shuffle_epi8(exp16, logSum(la, r0, mask)),
                                   _mm_shuffle_epi8(exp16, logSum(lh, r2, mask)));
                ah = _mm_xor_si128(_mm_shuffle_epi8(exp16, logSum(la, r1, mask)),
                                   _mm_shuffle_epi8(exp16, logSum(lh, r3, mask)));
            }
            storeU(dst + 16 * jb, _mm_xor_si128(loadU(dst + 16 * jb), transposedRowSum(tile)));
        }
    }
}

} // namespace rvkec

#endif // RVKEC_USE_SSE41
