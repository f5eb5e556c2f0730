// SPDX-License-Identifier: MIT
// The GF(256) path's steps around the key-equation solver.
//
// Syndromes: R evaluated at all n - k roots by a two-level evaluation
// (two_level.h), 16 roots per point-table group; in the AVX-512 build
// straight from the received word (word_syndromes.h). Root search: lambda
// evaluated at all 256 points VE[0..255] by the root-value kernel
// (two_level.h: the SSE4.1 set multiplies the nibble planes of each
// V_i = L_i g^(il), formed once, by the constants gamma_q^i of all 16 blocks
// of points; the portable and AVX2 sets run a Horner chain in gamma_q per
// block), the zero values taken from byte-compare masks (kernels.h). Point 0
// is the same element as point 255 and is not tested, so every non-zero
// element is tested once and the positions come out in decreasing order.
// Error values: Forney's formula
// in logarithms,
//   log e = (2 - b) p - VL[Lambda'(X^-1)] + VL[Omega(X^-1)]  (mod 255),
// read from the field's own exp table (VL agrees with the field's log).
// Codeword check: the corrected word is a codeword exactly when the error
// pattern reproduces the received syndromes,
//   S_j = sum_i e_i X_i^(b + j - 1)  for j = 1 .. n - k,
// power sums of sixteen terms per vector (power_sums.h) instead of a pass
// over the word. The AVX-512 build takes up to 32 positions through one
// kernel (errata.h: the values in the lanes, the check by the syndromes of
// a corrected copy of the word).
#include "rs/gf256/steps.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "rs/gf256/kernels/errata.h"
#include "rs/gf256/kernels/kernels.h"
#include "rs/gf256/kernels/nibble_map.h"
#include "rs/gf256/kernels/power_sums.h"
#include "rs/gf256/kernels/two_level.h"
#include "rs/gf256/kernels/word_syndromes.h"

namespace rvkec {

void gf256LoadReceived(Poly& R, const uint8_t* codeword, const Decoder& dec)
{
    gf256LoadReversed(R.c, codeword, dec.n, nibbleMapOfBlock(dec.toVector));
    R.degree = dec.n - 1;
}

void gf256Syndromes(Poly& S, const Poly& R, const Decoder& dec, int count)
{
    // 16 roots per point-table group (the lanes past n - k hold the point 0
    // and give values nobody reads). The roots r alpha^j are a geometric
    // progression, so their 15th powers repeat with period 17 and the
    // evaluation's first level needs only 17 of them, whatever n - k
    // (gf256EvalGeometric); with AVX2 the split by x^16 with the roots in the
    // lanes is faster up to two groups.
    const int groups = (count + 15) / 16;
    alignas(16) uint8_t values[256];
    if (groups <= kTwoLevelGroupsMax) {
        gf256EvalTwoLevel(values, R.c, (R.degree + 16) / 16, dec.rootTables, groups);
    } else {
        gf256EvalGeometric(values, R.c, R.degree + 1, dec.rootTables, groups);
    }
    S.c[0] = 1;
    std::memcpy(S.c + 1, values, static_cast<std::size_t>(count));
    S.degree = normalisedDegree(S.c, count);
}

void gf256ReceivedSyndromes(Poly& S, Poly& R, const uint8_t* codeword, const Decoder& dec)
{
    const int nk = dec.parity();
    if constexpr (kKernelSet >= KernelSet::Avx512) {
        // Straight from the word (word_syndromes.h): R is not needed.
        S.c[0] = 1;
        S.degree = gf256WordSyndromes_avx512(S.c + 1, codeword, dec.n, dec.roots, nk, dec.toVector);
    } else {
        gf256LoadReceived(R, codeword, dec);
        gf256Syndromes(S, R, dec, nk);
    }
}

void gf256ErasureLocator(Poly& P, const int* erasures, int count, const Decoder& dec)
{
    const int nk = dec.parity();
    const int m16 = (nk + 16) & ~15;
    int d = P.degree;
    if (m16 - 1 < P.capacity && d + 1 < m16) std::memset(P.c + d + 1, 0, static_cast<std::size_t>(m16 - 1 - d));
    if (m16 <= 48) {
        // Up to three blocks: all of them in registers for every factor. The
        // step below leaves the same bytes: there the blocks past the running
        // degree's are zero, and once it reaches n - k it takes all M16
        // bytes, so both are the product mod x^M16.
        uint8_t xs[48];
        for (int i = 0; i < count; ++i) xs[i] = dec.vectorExp[(dec.n - 1 - erasures[i]) & 255];
        gf256MulLinears(P.c, m16 / 16, xs, count);
        P.degree = normalisedDegree(P.c, std::min(d + count, nk));
        return;
    }
    for (int i = 0; i < count; ++i) {
        // Coefficients above n - k are dropped, so the product is formed on
        // coefficients 0 .. min(d + 1, n - k) only; those depend on lower
        // coefficients alone and are exact.
        d = std::min(d + 1, nk);
        const uint8_t x = dec.vectorExp[(dec.n - 1 - erasures[i]) & 255];
        gf256MulLinear(P.c, d, x);
    }
    P.degree = normalisedDegree(P.c, d);
}

int gf256FindRoots(uint8_t* positions, const Poly& lambda, const Decoder& dec)
{
    // A non-zero constant vanishes nowhere (the Euclidean locator when only
    // erasures were found).
    if (lambda.degree == 0 && lambda.c[0] != 0) return 0;
    alignas(16) uint8_t values[256]; // lambda(VE[j])
    gf256RootValues(values, lambda.c, lambda.degree + 1, dec.pointTables, dec.vectorExp);
    // The zero values from bit masks, lowest point first; point 0 is skipped.
    uint16_t masks[16];
    gf256ZeroMasks(masks, values, 16);
    masks[0] &= static_cast<uint16_t>(~1u);
    const int room = lambda.degree + 1;
    int found = 0;
    // Four words of 64 points: fewer loop exits that depend on the data.
    for (int q = 0; q < 4; ++q) {
        uint64_t m = 0;
        for (int b = 0; b < 4; ++b) m |= static_cast<uint64_t>(masks[4 * q + b]) << (16 * b);
        for (; m != 0; m &= m - 1) {
            if (found == room) return found + 1;
            positions[found++] = static_cast<uint8_t>(255 - (64 * q + std::countr_zero(m)));
        }
    }
    return found;
}

int gf256PolyDerive(Poly& dst, const Poly& src)
{
    const int d = src.degree;
    if (d == 0) {
        dst.c[0] = 0;
        dst.degree = 0;
        return 1;
    }
    for (int i = 0; 2 * i + 1 <= d; ++i) {
        dst.c[2 * i] = src.c[2 * i + 1];
        dst.c[2 * i + 1] = 0;
    }
    dst.degree = normalisedDegree(dst.c, d - 1);
    return 1;
}

bool gf256ErrorValues(uint8_t* codeword, const Poly& dLambda, const Poly& omega, const uint8_t* positions, int count,
                    uint8_t* scratch, const Decoder& dec)
{
    const int nk = dec.parity();
    if constexpr (kKernelSet >= KernelSet::Avx512) {
        if (count <= kErrataLanes) {
            const int b = dec.field.log[dec.roots[0]];
            const ErrataJob job{dec.n,        nk,           positions,      count,         dLambda.c,
                                dLambda.degree, omega.c,    omega.degree,   (2 - b + 255) % 255,
                                dec.vectorExp, dec.toVector, dec.fromVector, dec.roots};
            return gf256ErrataValues_avx512(codeword, job);
        }
    }
    const int n16 = (nk + 15) & ~15;
    uint8_t* syndromes = scratch;
    uint8_t* values = scratch + n16; // Omega values, then the error values
    uint8_t* derivs = scratch + 2 * n16;
    uint8_t* tables = scratch + 3 * n16;
    uint8_t* points = scratch + 6 * n16;
    const uint8_t* ve = dec.vectorExp;
    const uint8_t* vl = dec.vectorLog;

    if (count > 0) {
        // Omega at the points X^-1; Lambda', which has even powers only
        // (char 2), as a polynomial of half the degree at their squares.
        const int groups = (count + 15) / 16;
        alignas(16) uint8_t squares[256];
        alignas(16) uint8_t squareTables[64 * 16];
        alignas(16) uint8_t even[128];
        for (int i = 0; i < count; ++i) {
            points[i] = ve[255 - positions[i]];
            squares[i] = ve[(510 - 2 * positions[i]) % 255];
        }
        std::memset(squares + count, 0, static_cast<std::size_t>(16 * groups - count));
        gf256PointTables(tables, points, count);
        gf256PointTables(squareTables, squares, count);
        const int halfCount = dLambda.degree / 2 + 1;
        for (int k = 0; k < halfCount; ++k) even[k] = dLambda.c[2 * k];
        gf256EvalPolyPairGroups(values, omega.c, omega.degree + 1, tables, derivs, even, halfCount, squareTables, groups);
    }

    // log e = c0 p + l with l = VL[Omega] - VL[Lambda'], c0 = 2 - b; the
    // check's term e X^b has the log c0 p + l + b p = 2 p + l, so the terms
    // come from VE without the field's log.
    const int b = dec.field.log[dec.roots[0]];
    const int c0 = (2 - b < 0) ? 2 - b + 255 : 2 - b;
    alignas(16) uint8_t terms[256];
    alignas(16) uint8_t xs[256];
    int nt = 0;
    for (int i = 0; i < count; ++i) {
        if (derivs[i] == 0) return false; // a repeated root of the errata locator
        const uint8_t w = values[i];
        if (w == 0) continue;             // the value is 0
        const int p = positions[i];
        const int l = 255 + vl[w] - vl[derivs[i]]; // 1 .. 509
        values[i] = dec.field.exp[(c0 * p + l) % 255];
        terms[nt] = ve[(2 * p + l) % 255];
        xs[nt] = ve[p];
        ++nt;
    }

    // The error pattern must reproduce the received syndromes: for each j,
    // S_j = sum e_i X_i^(b + j - 1), as power sums of the terms e_i X_i^b at
    // the points X_i over the non-zero values (sixteen terms per vector).
    const int tgroups = nt == 0 ? 1 : (nt + 15) / 16;
    std::memset(terms + nt, 0, static_cast<std::size_t>(16 * tgroups - nt));
    std::memset(xs + nt, 0, static_cast<std::size_t>(16 * tgroups - nt));
    gf256PointTables(tables, xs, 16 * tgroups);
    alignas(16) uint8_t sums[256];
    gf256PowerSums(sums, terms, xs, tables, tgroups, n16 / 16);
    if (std::memcmp(sums, syndromes, static_cast<std::size_t>(nk)) != 0) return false;

    for (int i = 0; i < count; ++i) codeword[dec.n - 1 - positions[i]] ^= values[i];
    return true;
}

} // namespace rvkec
