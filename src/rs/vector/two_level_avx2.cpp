// AVX2 version of the two-level evaluation and the root values
// (two_level.h). A 32-byte vector carries two points' chains, one per
// 128-bit half (the byte shuffle works within each half): the half tables
// belong to the two points and each coefficient block is broadcast to both
// halves. The short Horner pass runs two point groups per vector; a group
// left over takes the 16-byte pass.
#if defined(RVKEC_USE_AVX2)

#include <immintrin.h>

#include "rs/vector/tower_field.h"
#include "rs/vector/two_level.h"
#include "rs/vector/sse41_ops.h"

namespace rvkec {

namespace {

using sse41::loadA;
using sse41::loadU;
using sse41::storeU;
using sse41::Split;
using sse41::splitOf;

inline __m256i both(__m128i v) { return _mm256_broadcastsi128_si256(v); }
// Low half lo, high half hi. The cast leaves the upper half undefined, so the insert has to come
// before anything reads it.
inline __m256i pair(__m128i lo, __m128i hi) { return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1); }

// The same steps on 16-byte and on 32-byte vectors (overloads).
inline __m128i add8(__m128i a, __m128i b) { return _mm_add_epi8(a, b); }
inline __m256i add8(__m256i a, __m256i b) { return _mm256_add_epi8(a, b); }
inline __m128i sub8(__m128i a, __m128i b) { return _mm_sub_epi8(a, b); }
inline __m256i sub8(__m256i a, __m256i b) { return _mm256_sub_epi8(a, b); }
// Signed compare: a true lane is 0xFF, that is -1, so subtracting the result adds 1 in that lane.
inline __m128i gt8(__m128i a, __m128i b) { return _mm_cmpgt_epi8(a, b); }
inline __m256i gt8(__m256i a, __m256i b) { return _mm256_cmpgt_epi8(a, b); }
inline __m128i shuf(__m128i t, __m128i c) { return _mm_shuffle_epi8(t, c); }
inline __m256i shuf(__m256i t, __m256i c) { return _mm256_shuffle_epi8(t, c); }
inline __m128i bxor(__m128i a, __m128i b) { return _mm_xor_si128(a, b); }
inline __m256i bxor(__m256i a, __m256i b) { return _mm256_xor_si256(a, b); }
inline __m128i band(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
inline __m256i band(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
inline __m128i bor(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
inline __m256i bor(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
// A 16-bit shift, as there is none for bytes: bits of the upper byte slide into the lower one, so
// callers mask with 15 afterwards.
inline __m128i srl4(__m128i a) { return _mm_srli_epi16(a, 4); }
inline __m256i srl4(__m256i a) { return _mm256_srli_epi16(a, 4); }
// Also a 16-bit shift; nothing crosses into the next byte as long as each byte holds just a
// nibble, 0 to 15.
inline __m128i sll4(__m128i a) { return _mm_slli_epi16(a, 4); }
inline __m256i sll4(__m256i a) { return _mm256_slli_epi16(a, 4); }

// Both bodies are written once over the vector type V and rely on the overloads above. mulByPoints
// works in logarithms: a sum above 15 gets 1 added, which in the four index bits of the shuffle is
// minus 15, so 9 + 8 = 17 becomes 18 and picks entry 2. Rows 0 and 2 build the new low nibble,
// rows 1 and 3 the high one; la and lh are taken before al and ah are overwritten. shortHorner
// starts from a[15] and multiplies before each of its 15 additions.
#define RVKEC_TWO_LEVEL_STEPS(V)                                                                                  \
    /* (al, ah) := (al, ah) times the points of the log rows, lane by lane. */                                    \
    inline void mulByPoints(V& al, V& ah, const V* rows, V log16, V exp16, V fifteen)                            \
    {                                                                                                             \
        const V la = shuf(log16, al);                                                                             \
        const V lh = shuf(log16, ah);                                                                             \
        V s0 = add8(la, rows[0]), s1 = add8(la, rows[1]), s2 = add8(lh, rows[2]), s3 = add8(lh, rows[3]);         \
        s0 = sub8(s0, gt8(s0, fifteen));                                                                          \
        s1 = sub8(s1, gt8(s1, fifteen));                                                                          \
        s2 = sub8(s2, gt8(s2, fifteen));                                                                          \
        s3 = sub8(s3, gt8(s3, fifteen));                                                                          \
        al = bxor(shuf(exp16, s0), shuf(exp16, s2));                                                              \
        ah = bxor(shuf(exp16, s1), shuf(exp16, s3));                                                              \
    }                                                                                                             \
    /* Horner over the 16 transposed rows a[15] .. a[0] in the points' log rows. */                               \
    inline V shortHorner(const V* a, const V* rows, V log16, V exp16, V mask)                                    \
    {                                                                                                             \
        V al = band(a[15], mask);                                                                                 \
        V ah = band(srl4(a[15]), mask);                                                                           \
        for (int l = 14; l >= 0; --l) {                                                                           \
            mulByPoints(al, ah, rows, log16, exp16, mask);                                                        \
            al = bxor(al, band(a[l], mask));                                                                      \
            ah = bxor(ah, band(srl4(a[l]), mask));                                                                \
        }                                                                                                         \
        return bor(sll4(ah), al);                                                                                 \
    }

// The 16-byte set serves a left-over group and the root values, the 32-byte set two groups at a
// time.
RVKEC_TWO_LEVEL_STEPS(__m128i)
RVKEC_TWO_LEVEL_STEPS(__m256i)
#undef RVKEC_TWO_LEVEL_STEPS

// 2R chains: out[j] = the Horner pass over the blocks in gamma_j; chain r
// holds points 2r (low half) and 2r + 1 (high half).
template <int R>
inline void chains(__m128i* out, const uint8_t* coeffs, int blocks, const uint8_t* gammas)
{
    const __m256i mask = _mm256_set1_epi8(15);
    __m256i tlo[R], thi[R], acc[R];
    // blocks must be at least 1, because the top block is the starting value; with exactly 1 the
    // Horner loop does not run and each output is that block.
    const __m256i top = both(loadU(coeffs + 16 * (blocks - 1)));
    for (int r = 0; r < R; ++r) {
        // Each half shuffles with its own point's tables, so one register scales by two different
        // gammas at once.
        const Split a = splitOf(gammas[2 * r]), b = splitOf(gammas[2 * r + 1]);
        tlo[r] = pair(a.lo, b.lo);
        thi[r] = pair(a.hi, b.hi);
        acc[r] = top;
    }
    for (int q = blocks - 2; q >= 0; --q) {
        const __m256i c = both(loadU(coeffs + 16 * q));
        for (int r = 0; r < R; ++r) {
            // One Horner step, acc = acc * gamma + c: the product is the XOR of the images of the
            // two nibbles. The mask also clears bit 7, which would make the shuffle return 0.
            const __m256i lo = _mm256_shuffle_epi8(tlo[r], _mm256_and_si256(acc[r], mask));
            const __m256i hi = _mm256_shuffle_epi8(thi[r], _mm256_and_si256(_mm256_srli_epi16(acc[r], 4), mask));
            acc[r] = _mm256_xor_si256(_mm256_xor_si256(lo, hi), c);
        }
    }
    for (int r = 0; r < R; ++r) {
        out[2 * r] = _mm256_castsi256_si128(acc[r]);
        out[2 * r + 1] = _mm256_extracti128_si256(acc[r], 1);
    }
}

// Each round sends the byte at address 16 * row + column to that 8-bit address rotated left by one
// bit, so after four rounds row and column have changed places. Byte 0 of row 1 goes 0x10, 0x20,
// 0x40, 0x80, 0x01 and ends as byte 1 of row 0. A round goes through o because its outputs would
// overwrite rows it still has to read.
inline void transpose16(__m128i* v)
{
    for (int round = 0; round < 4; ++round) {
        __m128i o[16];
        for (int i = 0; i < 8; ++i) {
            o[2 * i] = _mm_unpacklo_epi8(v[i], v[i + 8]);
            o[2 * i + 1] = _mm_unpackhi_epi8(v[i], v[i + 8]);
        }
        for (int i = 0; i < 16; ++i) v[i] = o[i];
    }
}

// Four 32-byte chains (eight points) at a time fit the registers.
constexpr int kChains = 4;

// Before the transpose, row j holds the 16 values A_l of point j; after it, row l holds A_l for
// the 16 points, the order shortHorner needs to step the points in parallel. Two calls of chains
// cover them, eight points each.
inline void groupPass(__m128i* a, const uint8_t* coeffs, int blocks, const uint8_t* gammas)
{
    for (int j = 0; j < 16; j += 2 * kChains) chains<kChains>(a + j, coeffs, blocks, gammas + j);
    transpose16(a);
}

} // namespace

// Gives for each point p_j the sum over l of p_j^l A_l(gamma_j), where A_l is built from byte l of
// each block; when gamma_j = p_j^16 this is the whole polynomial at p_j. A group takes 16 gammas
// and 64 bytes of log rows and yields 16 bytes.
void VecEvalTwoLevel_avx2(uint8_t* dst, const uint8_t* coeffs, int blocks, const uint8_t* gammas,
                          const uint8_t* groups, int ngroups)
{
    const Gf16Tables& g = kGf16Tables;
    int grp = 0;
    // With 5 groups the pairs are 0 and 1, then 2 and 3, and group 4 is left for the 16-byte pass.
    for (; grp + 2 <= ngroups; grp += 2) {
        __m128i a[16], b[16];
        groupPass(a, coeffs, blocks, gammas + 16 * grp);
        groupPass(b, coeffs, blocks, gammas + 16 * grp + 16);
        __m256i ab[16];
        for (int l = 0; l < 16; ++l) ab[l] = pair(a[l], b[l]);
        const uint8_t* ra = groups + 64 * grp;
        // The second group's rows lie 64 bytes after the first's, so row 1 pairs offsets 16 and
        // 80.
        const __m256i rows[4] = {pair(loadA(ra), loadA(ra + 64)), pair(loadA(ra + 16), loadA(ra + 80)),
                                 pair(loadA(ra + 32), loadA(ra + 96)), pair(loadA(ra + 48), loadA(ra + 112))};
        const __m256i s = shortHorner(ab, rows, both(loadA(g.log16)), both(loadA(g.exp16)), _mm256_set1_epi8(15));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 16 * grp), s);
    }
    if (grp < ngroups) {
        __m128i a[16];
        groupPass(a, coeffs, blocks, gammas + 16 * grp);
        const uint8_t* ra = groups + 64 * grp;
        const __m128i rows[4] = {loadA(ra), loadA(ra + 16), loadA(ra + 32), loadA(ra + 48)};
        storeU(dst + 16 * grp, shortHorner(a, rows, loadA(g.log16), loadA(g.exp16), _mm_set1_epi8(15)));
    }
}

// Byte 16q + l of dst is the sum over i of coeffs[i] (ve[16q] p_l)^i, p_l being the point in lane
// l of pointTables. The powers of p_l are folded into the blocks of v first, then the chains
// supply the powers of ve[16q]. count must lie in 1 .. 256: v has room for 256 blocks and the
// chains start from block count - 1.
void VecRootValues_avx2(uint8_t* dst, const uint8_t* coeffs, int count, const uint8_t* pointTables,
                        const uint8_t* ve)
{
    const Gf16Tables& g = kGf16Tables;
    const __m128i mask = _mm_set1_epi8(15);
    const __m128i log16 = loadA(g.log16);
    const __m128i exp16 = loadA(g.exp16);
    const __m128i rows[4] = {loadA(pointTables), loadA(pointTables + 16), loadA(pointTables + 32),
                             loadA(pointTables + 48)};
    alignas(16) uint8_t v[256 * 16]; // block i: coeffs[i] g^(il)
    // The 16 lanes start at p_l^0 = 1, which is low nibble 1 and high nibble 0.
    __m128i wl = _mm_set1_epi8(1), wh = _mm_setzero_si128();
    for (int i = 0; i < count; ++i) {
        const Split t = splitOf(coeffs[i]);
        const __m128i w = _mm_or_si128(_mm_slli_epi16(wh, 4), wl);
        const __m128i p = _mm_xor_si128(_mm_shuffle_epi8(t.lo, _mm_and_si128(w, mask)),
                                        _mm_shuffle_epi8(t.hi, _mm_and_si128(_mm_srli_epi16(w, 4), mask)));
        _mm_store_si128(reinterpret_cast<__m128i*>(v + 16 * i), p);
        // Stepping the powers after the store is what leaves block i with the i-th powers and
        // block 0 with plain coeffs[0].
        mulByPoints(wl, wh, rows, log16, exp16, mask);
    }
    alignas(16) uint8_t gammas[16];
    // Takes ve[0], ve[16] and so on up to ve[240], one gamma for each 16-byte row of dst.
    for (int q = 0; q < 16; ++q) gammas[q] = ve[16 * q];
    __m128i out[16];
    for (int q = 0; q < 16; q += 2 * kChains) chains<kChains>(out + q, v, count, gammas + q);
    // No transpose is needed here: lane l of chain q is already byte 16q + l.
    for (int q = 0; q < 16; ++q) storeU(dst + 16 * q, out[q]);
}

} // namespace rvkec

#endif // RVKEC_USE_AVX2
