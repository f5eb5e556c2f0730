// SSE4.1 version of the two-level evaluation and the root values
// (two_level.h). The evaluation is the shared steps of two_level_x86.h on
// 16-byte vectors, two point groups side by side (each coefficient's split
// tables are loaded once for both) and a group left over alone. The root
// values run R points' constant-multiplier chains side by side (independent
// chains hide the shuffle latency).
#if defined(RVKEC_USE_SSE41)

#include <immintrin.h>

#include "rs/vector/tower_field.h"
#include "rs/vector/two_level.h"
#include "rs/vector/sse41_ops.h"
#include "rs/vector/two_level_x86.h"

namespace rvkec {

namespace {

using namespace sse41;

// R chains of the first pass: out[j] = A(gamma_j) over the blocks.
template <int R>
inline void chains(__m128i* out, const uint8_t* coeffs, int blocks, const uint8_t* gammas)
{
    const __m128i mask = _mm_set1_epi8(15);
    Split t[R];
    __m128i acc[R];
    const __m128i top = loadU(coeffs + 16 * (blocks - 1));
    for (int r = 0; r < R; ++r) {
        t[r] = splitOf(gammas[r]);
        acc[r] = top;
    }
    for (int q = blocks - 2; q >= 0; --q) {
        const __m128i c = loadU(coeffs + 16 * q);
        for (int r = 0; r < R; ++r) {
            const __m128i lo = _mm_shuffle_epi8(t[r].lo, _mm_and_si128(acc[r], mask));
            const __m128i hi = _mm_shuffle_epi8(t[r].hi, _mm_and_si128(_mm_srli_epi16(acc[r], 4), mask));
            acc[r] = _mm_xor_si128(_mm_xor_si128(lo, hi), c);
        }
    }
    for (int r = 0; r < R; ++r) out[r] = acc[r];
}

// The first level of the geometric evaluation for the D gammas from d0:
// a[d] = sum_b block_b gamma_d^b over the nb blocks.
template <int D>
inline void geoFirst(two_level::GeoWork& w, const __m128i (*planes)[2], int nb, int d0)
{
    const uint8_t* base = towerSplitBase();
    __m128i acc[D];
    for (__m128i& x : acc) x = _mm_setzero_si128();
    for (int b = 0; b < nb; ++b) {
        const __m128i lo = planes[b][0], hi = planes[b][1];
        const uint16_t* o = w.off[b] + d0;
        for (int d = 0; d < D; ++d) {
            const __m128i t = loadA(base + o[d]), u = loadA(base + o[d] + 16);
            acc[d] = _mm_xor_si128(acc[d], _mm_xor_si128(_mm_shuffle_epi8(t, lo), _mm_shuffle_epi8(u, hi)));
        }
    }
    for (int d = 0; d < D; ++d) storeA(w.a[d0 + d], acc[d]);
}

// Four chains at a time: their tables and accumulators fit the registers.
constexpr int kChains = 4;

} // namespace

void VecEvalTwoLevel_sse41(uint8_t* dst, const uint8_t* coeffs, int blocks, const uint8_t* groups, int ngroups)
{
    using namespace two_level;
    alignas(16) uint16_t off[16 * kChunkBlocks];
    const bool ready = blocks <= kChunkBlocks;
    if (ready) splitOffsets(off, coeffs, blocks);
    int grp = 0;
    for (; grp + 2 <= ngroups; grp += 2)
        evalUnit<V128, 2, 4>(dst + 16 * grp, coeffs, blocks, groups + 64 * grp, off, ready);
    if (grp < ngroups)
        evalUnit<V128, 1, 8>(dst + 16 * grp, coeffs, blocks, groups + 64 * grp, off, ready);
}

void VecEvalGeometric_sse41(uint8_t* dst, const uint8_t* coeffs, int count,
                            const uint8_t* groups, int ngroups)
{
    using namespace two_level;
    GeoWork w;
    const int nb = geoBlocks(w, coeffs, count);
    geoOffsets(w, groups, ngroups);
    const __m128i mask = _mm_set1_epi8(15);
    __m128i planes[kGeoPeriod][2];
    for (int b = 0; b < nb; ++b) {
        const __m128i v = geoBlock(w, coeffs, nb, b);
        planes[b][0] = _mm_and_si128(v, mask);
        planes[b][1] = _mm_and_si128(_mm_srli_epi16(v, 4), mask);
    }
    geoFirst<9>(w, planes, nb, 0);
    geoFirst<8>(w, planes, nb, 9);
    geoSeq<V128>(w);
    for (int grp = 0; grp < ngroups; ++grp) geoFinish<V128>(dst, w, groups, grp);
}

void VecRootValues_sse41(uint8_t* dst, const uint8_t* coeffs, int count, const uint8_t* pointTables,
                         const uint8_t* ve)
{
    const Gf16Tables& g = kGf16Tables;
    const __m128i mask = _mm_set1_epi8(15);
    const __m128i log16 = loadA(g.log16);
    const __m128i exp16 = loadA(g.exp16);
    const __m128i rows[4] = {loadA(pointTables), loadA(pointTables + 16), loadA(pointTables + 32),
                             loadA(pointTables + 48)};
    alignas(16) uint8_t v[256 * 16]; // block i: coeffs[i] g^(il)
    __m128i wl = _mm_set1_epi8(1), wh = _mm_setzero_si128();
    for (int i = 0; i < count; ++i) {
        const Split t = splitOf(coeffs[i]);
        const __m128i w = _mm_or_si128(_mm_slli_epi16(wh, 4), wl);
        const __m128i p = _mm_xor_si128(_mm_shuffle_epi8(t.lo, _mm_and_si128(w, mask)),
                                        _mm_shuffle_epi8(t.hi, _mm_and_si128(_mm_srli_epi16(w, 4), mask)));
        _mm_store_si128(reinterpret_cast<__m128i*>(v + 16 * i), p);
        mulByPoints(wl, wh, rows, log16, exp16, mask);
    }
    alignas(16) uint8_t gammas[16];
    for (int q = 0; q < 16; ++q) gammas[q] = ve[16 * q];
    __m128i out[16];
    for (int q = 0; q < 16; q += kChains) chains<kChains>(out + q, v, count, gammas + q);
    for (int q = 0; q < 16; ++q) storeU(dst + 16 * q, out[q]);
}

} // namespace rvkec

#endif // RVKEC_USE_SSE41
