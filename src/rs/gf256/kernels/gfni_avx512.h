// SPDX-License-Identifier: MIT
// What the AVX-512 kernel files of the GF(256) path share (compiled with
// their target flags only): bit matrices for the affine instruction, the
// map of a field's bytes into the field of 0x11B, block broadcasts.
//
// Matrices are kept in registers: clang 14's assembler writes the one-byte
// offset of a broadcast memory operand of the affine instruction unscaled
// (the processor multiplies it by 8), so no matrix may be folded into the
// instruction as a broadcast load.
#pragma once

// GCC 12 reports its own intrinsics' placeholder for undefined lanes
// (`__m512i __Y = __Y;`) as maybe uninitialised wherever they are inlined;
// the headers are included with that warning off.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include <cstdint>
#include <cstring>

#include "rs/gf256/tables/tower_gfni.h"

namespace rvkec::gfni_avx512 {

inline __m512i matrix(uint64_t a)
{
    __m512i m = _mm512_set1_epi64(static_cast<long long>(a));
#ifdef __clang__
    __asm__("" : "+v"(m));
#endif
    return m;
}

// x mapped byte by byte by the matrix m (in every 64-bit lane).
inline __m512i affine(__m512i x, __m512i m) { return _mm512_gf2p8affine_epi64_epi8(x, m, 0); }

inline __m512i xor3(__m512i a, __m512i b, __m512i c) { return _mm512_ternarylogic_epi64(a, b, c, 0x96); }

// The eight bytes at p in every 64-bit lane.
inline __m512i broadcastBlock(const uint8_t* p)
{
    long long v;
    std::memcpy(&v, p, 8);
    return _mm512_set1_epi64(v);
}

// The matrix of the map with the given image of each bit (byte k of images
// = the image of bit k): its rows are the bit transpose of the images
// taken in reverse order, and the affine instruction with the identity as
// data transposes its matrix operand.
inline __m512i matrixOfImages(__m512i images)
{
    const __m512i reverse = _mm512_set_epi64(0x08090A0B0C0D0E0Fll, 0x0001020304050607ll, 0x08090A0B0C0D0E0Fll,
                                             0x0001020304050607ll, 0x08090A0B0C0D0E0Fll, 0x0001020304050607ll,
                                             0x08090A0B0C0D0E0Fll, 0x0001020304050607ll);
    const __m512i rows = _mm512_shuffle_epi8(images, reverse);
    return affine(_mm512_set1_epi64(0x0102040810204080ll), rows);
}

// The matrix of kTowerToGfni o phi, phi the field's basis change into the
// tower given by its block (row k = phi(x^k) in every lane).
inline __m512i nativeToGfni(const uint8_t* toVector)
{
    uint64_t images = 0;
    for (int k = 0; k < 8; ++k) images |= static_cast<uint64_t>(toVector[16 * k]) << (8 * k);
    const __m512i tower = _mm512_set1_epi64(static_cast<long long>(images));
    return matrixOfImages(affine(tower, matrix(kTowerToGfni)));
}

} // namespace rvkec::gfni_avx512
