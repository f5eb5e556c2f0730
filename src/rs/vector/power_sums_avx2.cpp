// AVX2 version of the power sums (power_sums.h): two groups of 16 terms per
// 32-byte vector, one per 128-bit half. The byte interleaves of the
// transpose work within each half, so each half transposes its own tile and
// the two halves' sums are XORed at the end. A group left over takes the
// 16-byte steps.
#if defined(RVKEC_USE_AVX2)

#include <immintrin.h>

#include "rs/vector/power_sums.h"
#include "rs/vector/tower_field.h"

namespace rvkec {

namespace {

// The address must be a multiple of 16, which binds the log16 and exp16 tables and each 16-byte
// row of groups; t and dst go through the unaligned forms.
inline __m128i loadA(const uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i loadU(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void storeU(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
// The AVX2 byte shuffle looks up within each 128-bit half, so a 16-entry table has to be present
// in both.
inline __m256i both(__m128i v) { return _mm256_broadcastsi128_si256(v); }
inline __m256i pair(__m128i lo, __m128i hi) { return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1); }

// Adds logs modulo 15 as far as the shuffle's low four index bits see: a sum above 15 gains 1, so
// 9 + 10 = 19 becomes 20, index 4 = 19 - 15. A sum with its top bit set compares as negative,
// stays as it is and makes the shuffle yield 0.
inline __m256i logSum(__m256i a, __m256i b, __m256i fifteen)
{
    const __m256i s = _mm256_add_epi8(a, b);
    return _mm256_sub_epi8(s, _mm256_cmpgt_epi8(s, fifteen));
}

// Returns, in lane j of each half, the XOR of the 16 lanes of v[j] in that half; v is overwritten.
inline __m256i transposedRowSum(__m256i* v)
{
    // Each round rotates the 8-bit position (row, lane) left by one bit, so four rounds swap row
    // and lane: row 1, lane 0 goes through rows 2, 4 and 8 to row 0, lane 1.
    for (int round = 0; round < 4; ++round) {
        __m256i o[16];
        for (int i = 0; i < 8; ++i) {
            o[2 * i] = _mm256_unpacklo_epi8(v[i], v[i + 8]);
            o[2 * i + 1] = _mm256_unpackhi_epi8(v[i], v[i + 8]);
        }
        for (int i = 0; i < 16; ++i) v[i] = o[i];
    }
    __m256i s = v[0];
    for (int i = 1; i < 16; ++i) s = _mm256_xor_si256(s, v[i]);
    return s;
}

} // namespace

// Byte 16 * jb + j of dst gets the XOR over all terms of the term after 16 * jb + j
// multiplications by its own factor. dst is cleared before t is read, so they must not overlap;
// with no groups it stays zero.
void VecPowerSums_avx2(uint8_t* dst, const uint8_t* t, const uint8_t* groups, int ngroups, int jblocks)
{
    const Gf16Tables& g = kGf16Tables;
    const __m256i mask = _mm256_set1_epi8(15);
    const __m256i log16 = both(loadA(g.log16));
    const __m256i exp16 = both(loadA(g.exp16));
    const int pairs = ngroups / 2;
    for (int jb = 0; jb < jblocks; ++jb) storeU(dst + 16 * jb, _mm_setzero_si128());
    for (int pr = 0; pr < pairs; ++pr) {
        const uint8_t* rows = groups + 128 * pr;
        // A group has 64 bytes of rows, so the second group of the pair, at offset 64, fills the
        // high half, matching bytes 16 to 31 of v.
        const __m256i r0 = pair(loadA(rows), loadA(rows + 64)), r1 = pair(loadA(rows + 16), loadA(rows + 80));
        const __m256i r2 = pair(loadA(rows + 32), loadA(rows + 96)), r3 = pair(loadA(rows + 48), loadA(rows + 112));
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + 32 * pr));
        __m256i al = _mm256_and_si256(v, mask);
        __m256i ah = _mm256_and_si256(_mm256_srli_epi16(v, 4), mask);
        // al and ah carry over from block to block, so the blocks must run in ascending order.
        for (int jb = 0; jb < jblocks; ++jb) {
            __m256i tile[16];
            for (int j = 0; j < 16; ++j) {
                // Stored before the multiplication, so the first row of block 0 is the term
                // itself, power 0.
                tile[j] = _mm256_or_si256(_mm256_slli_epi16(ah, 4), al);
                const __m256i la = _mm256_shuffle_epi8(log16, al);
                const __m256i lh = _mm256_shuffle_epi8(log16, ah);
                // One multiplication in nibble parts: r0 and r2 give the low nibble's shares from
                // al and ah, r1 and r3 the high nibble's. Both logs are taken first because al is
                // overwritten before ah is computed.
                al = _mm256_xor_si256(_mm256_shuffle_epi8(exp16, logSum(la, r0, mask)),
                                      _mm256_shuffle_epi8(exp16, logSum(lh, r2, mask)));
                ah = _mm256_xor_si256(_mm256_shuffle_epi8(exp16, logSum(la, r1, mask)),
                                      _mm256_shuffle_epi8(exp16, logSum(lh, r3, mask)));
            }
            const __m256i s = transposedRowSum(tile);
            const __m128i folded = _mm_xor_si128(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
            storeU(dst + 16 * jb, _mm_xor_si128(loadU(dst + 16 * jb), folded));
        }
    }
    // With ngroups = 5, pairs is 2 and the last group starts at groups + 256 and t + 64; just 16
    // bytes of t are read there.
    if (2 * pairs < ngroups) {
        // The last group in the low half, zero terms in the high half.
        const uint8_t* rows = groups + 128 * pairs;
        const __m128i z = _mm_setzero_si128();
        const __m256i r0 = pair(loadA(rows), z), r1 = pair(loadA(rows + 16), z);
        const __m256i r2 = pair(loadA(rows + 32), z), r3 = pair(loadA(rows + 48), z);
        const __m256i v = pair(loadU(t + 32 * pairs), z);
        __m256i al = _mm256_and_si256(v, mask);
        __m256i ah = _mm256_and_si256(_mm256_srli_epi16(v, 4), mask);
        for (int jb = 0; jb < jblocks; ++jb) {
            __m256i tile[16];
            for (int j = 0; j < 16; ++j) {
                tile[j] = _mm256_or_si256(_mm256_slli_epi16(ah, 4), al);
                const __m256i la = _mm256_shuffle_epi8(log16, al);
                const __m256i lh = _mm256_shuffle_epi8(log16, ah);
                al = _mm256_xor_si256(_mm256_shuffle_epi8(exp16, logSum(la, r0, mask)),
                                      _mm256_shuffle_epi8(exp16, logSum(lh, r2, mask)));
                ah = _mm256_xor_si256(_mm256_shuffle_epi8(exp16, logSum(la, r1, mask)),
                                      _mm256_shuffle_epi8(exp16, logSum(lh, r3, mask)));
            }
            const __m256i s = transposedRowSum(tile);
            // Only the low half is added, so whatever the padded half computes never reaches dst.
            storeU(dst + 16 * jb, _mm_xor_si128(loadU(dst + 16 * jb), _mm256_castsi256_si128(s)));
        }
    }
}

} // namespace rvkec

#endif // RVKEC_USE_AVX2
