// SPDX-License-Identifier: MIT
// Berlekamp-Massey decoding on the GF(256) path.
//
// The iteration is the erasure form of Berlekamp-Massey, pass for pass the
// scalar recurrence: L starts at rho, B at x * Gamma; pass j (j = rho + 1 ..
// n - k) forms the discrepancy Delta = sum Lambda_i S_(j-i); when Delta != 0,
// T = Lambda + Delta B, and if 2L <= j + rho - 1 then B = Delta^-1 Lambda and
// L = j + rho - L; Lambda = T; then B = x B. The evaluator is
// Omega = Lambda S mod x^(n-k+1).
//
// Whole blocks: the discrepancy is one 16-lane dot product of Lambda with
// the reversed syndromes per 16 coefficients; T = Lambda + Delta B is a
// scaled XOR into Lambda's own area, and a new B (Delta^-1 Lambda) is written
// into the other of two frame areas before that, so nothing is copied.
//
// Invariants: Lambda's area (M16 bytes) and the M16 bytes from B's start are
// zero past their degrees, so whole-block products and sums of them are
// exact. At pass j both degrees are at most j <= n - k, so every block
// operation on Lambda and B stays inside M16 bytes.
#include <algorithm>
#include <cstring>

#include "rs/common/verdict.h"
#include "rs/gf256/decode.h"
#include "rs/gf256/kernels/bm_passes.h"
#include "rs/gf256/kernels/kernels.h"
#include "rs/gf256/steps.h"

namespace rvkec {

int gf256BMPassesBlocks(uint8_t* L, const uint8_t* rev, int nk, int rho, const uint8_t* ve, const uint8_t* vl)
{
    const int m16 = (nk + 16) & ~15;
    // B lives in one of two frame areas; x B moves its start one byte down
    // (and clears the byte). A new B is written nk - j + 1 bytes into the
    // other area, so the remaining passes' shifts stay inside it.
    alignas(16) uint8_t areas[2][512];
    int cur = 0;
    uint8_t* B = areas[0] + (nk - rho) + 1;
    std::memcpy(B, L, static_cast<std::size_t>(m16));
    --B;
    B[0] = 0;
    int dB = rho + 1;
    int dL = rho;
    int len = rho;

    for (int j = rho + 1; j <= nk; ++j) {
        const uint8_t delta = gf256Dot(L, rev + nk - j, dL + 1);
        if (delta != 0) {
            const int top = std::max(dL, dB);
            if (2 * len <= j + rho - 1) {
                uint8_t* const nb = areas[cur ^ 1] + (nk - j) + 1;
                gf256ScaleCopy(nb, L, m16, ve[255 - vl[delta]]);
                gf256ScaleXor(L, B, top + 1, delta);
                B = nb;
                cur ^= 1;
                dB = dL;
                len = j + rho - len;
            } else {
                gf256ScaleXor(L, B, top + 1, delta);
            }
            dL = normalisedDegree(L, top);
        }
        --B;
        B[0] = 0;
        ++dB;
    }
    return dL;
}

void gf256BerlekampMassey(Poly& lambda, Poly& omega, const Poly& S, const Decoder& dec)
{
    const int nk = dec.parity();
    const int m16 = (nk + 16) & ~15;
    const int rho = lambda.degree;
    uint8_t* const L = lambda.c;
    const uint8_t* const s = S.c;

    // The syndromes reversed, rev[nk - t] = s[t], zero above nk: the
    // discrepancy of pass j is the dot product of Lambda's blocks with
    // rev + nk - j.
    alignas(16) uint8_t rev[512];
    for (int t = 0; t <= nk; ++t) rev[nk - t] = s[t];
    std::memset(rev + nk + 1, 0, static_cast<std::size_t>(m16));

    const int dL = gf256BMPasses(L, rev, nk, rho, dec.vectorExp, dec.vectorLog);
    lambda.degree = dL;

    // Omega = Lambda S mod x^(n-k+1): its coefficients 0 .. top as one
    // product window, staged in a frame area (the window writes whole blocks).
    const int dS = S.degree;
    const int top = std::min(dL + dS, nk);
    alignas(16) uint8_t acc[256];
    gf256ProductWindow(acc, L, dL + 1, s, dS + 1, 0, gf256Blocks(top + 1));
    std::memcpy(omega.c, acc, static_cast<std::size_t>(top + 1));
    omega.degree = normalisedDegree(omega.c, top);
}

Status gf256DecodeBM(const int* erasures, int count, uint8_t* codeword, const Decoder& dec, uint8_t* work)
{
    const Gf256Sizes z = gf256Sizes(dec);
    const int nk = dec.parity();
    const int rho = (erasures != nullptr && count != 0) ? count : 0;

    uint8_t* base = gf256Align16(work);
    Poly R{z.a16, 0, dec.fieldRec, base};
    Poly S{z.m16, 0, dec.fieldRec, R.c + z.a16};
    Poly omega{z.m16, 0, dec.fieldRec, S.c + z.m16};
    Poly lambda{z.m16, 0, dec.fieldRec, omega.c + z.m16};
    uint8_t* scratch = lambda.c + z.m16;

    gf256ReceivedSyndromes(S, R, codeword, dec);
    if (S.degree == 0) return StatusOk; // every syndrome is zero
    std::memcpy(scratch, S.c + 1, static_cast<std::size_t>(nk));

    omega.c[0] = 0;
    omega.degree = 0;
    std::memset(lambda.c, 0, static_cast<std::size_t>(z.m16));
    lambda.c[0] = 1;
    lambda.degree = 0;
    if (rho > 0) gf256ErasureLocator(lambda, erasures, rho, dec);

    gf256BerlekampMassey(lambda, omega, S, dec);

    uint8_t* positions = S.c;
    int found;
    if (rho == nk) {
        // No pass ran: Lambda is the erasure locator prod (1 + X_i x), whose
        // roots X_i^-1 are the erased positions themselves; they are listed
        // once each, as the root search would find them, so a repeated
        // erasure leaves fewer roots than the degree.
        uint64_t seen[4] = {};
        found = 0;
        for (int i = 0; i < rho; ++i) {
            const auto p = static_cast<unsigned>(dec.n - 1 - erasures[i]);
            if (seen[p >> 6] >> (p & 63) & 1u) continue;
            seen[p >> 6] |= uint64_t{1} << (p & 63);
            positions[found++] = static_cast<uint8_t>(p);
        }
    } else {
        found = gf256FindRoots(positions, lambda, dec);
    }
    if (!acceptLocated(positions, found, lambda.degree, dec.n, rho, rho, nk)) return StatusUncorrectable;

    gf256PolyDerive(lambda, lambda);
    if (!gf256ErrorValues(codeword, lambda, omega, positions, found, scratch, dec)) return StatusUncorrectable;
    return StatusOk;
}

} // namespace rvkec
