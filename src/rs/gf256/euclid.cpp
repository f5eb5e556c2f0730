// SPDX-License-Identifier: MIT
// Euclidean decoding on the GF(256) path.
//
// The key equation sigma T = Omega mod x^(n-k+1), T = S Gamma the modified
// syndromes, is solved by the extended Euclidean algorithm on a = x^(n-k+1)
// and b = T, dividing from the top, until deg b <= (rho + n - k) / 2; the
// multipliers follow t_new = t_prev + q t_cur. Neither result is normalised:
// a common factor of sigma and Omega cancels in the error values. The
// erasures are then appended to the positions and sigma becomes the errata
// locator sigma Gamma (its degree stays within n - k, since deg sigma <=
// ceil((n - k - rho) / 2)).
//
// Whole-block writes: the division scales the divisor by blocks, so bytes
// past a divisor's degree flow into the dividend only above position i + db
// for the term q_i x^i b, never into the remainder below db; the quotient
// itself is computed from the true top coefficients on a copy. The three multipliers are
// zero past their degrees, as the polynomial product needs. While S's area
// is the dividend the writes can run up to 15 bytes past it into Omega's
// area, which holds nothing until the iteration ends.
#include <cstring>

#include "rs/common/verdict.h"
#include "rs/gf256/decode.h"
#include "rs/gf256/kernels/kernels.h"
#include "rs/gf256/steps.h"
#include "rs/gf256/tables/tower_split.h"

namespace rvkec {

namespace {

// u * w in the tower field by w's product rows.
inline uint8_t towerTimes(uint8_t u, uint8_t w)
{
    const TowerSplit& r = kTowerSplit[w];
    return static_cast<uint8_t>(r.lo[u & 15] ^ r.hi[u >> 4]);
}

} // namespace

void gf256Euclid(Poly& sigma, Poly& omega, Poly& S, int rho, const Decoder& dec)
{
    const int nk = dec.parity();
    const int tau = (rho + nk) / 2;

    alignas(16) uint8_t dividend[kVecWorkArea];
    alignas(16) uint8_t t0[kVecWorkArea];
    alignas(16) uint8_t t1[kVecWorkArea];
    alignas(16) uint8_t t2[kVecWorkArea];
    // Every write and every block read stays below nk + 18 <= M16 + 32.
    const auto used = static_cast<std::size_t>(((nk + 16) & ~15) + 32);
    std::memset(dividend, 0, used);
    std::memset(t0, 0, used);
    std::memset(t1, 0, used);
    std::memset(t2, 0, used);

    uint8_t* a = dividend;
    a[nk + 1] = 1;
    int da = nk + 1;
    uint8_t* b = S.c;
    int db = S.degree;
    uint8_t* tPrev = t0;
    uint8_t* tCur = t1;
    tCur[0] = 1;
    int dCur = 0;
    uint8_t* tNew = t2;
    uint8_t* q = sigma.c;

    // In the usual step (quotient of degree 1) the next step's leading
    // coefficients follow from this one's in scalars, r = a + (q1 x + q0) b:
    //   r[db - 1] = a[db - 1] + q1 b[db - 2] + q0 b[db - 1]   (and one lower),
    // so the quotients run ahead of the vector passes that form r in memory;
    // the coefficients they read from memory are from older remainders.
    // When r[db - 1] is 0 the degree falls further and the next step reads
    // its coefficients from memory again.
    bool topsKnown = false;
    uint8_t a0 = 0, a1 = 0, b0 = 0, b1 = 0; // a[da], a[da - 1], b[db], b[db - 1]
    while (db > tau) {
        const int dq = da - db;
        if (dq == 1) {
            if (!topsKnown) {
                a0 = a[da];
                a1 = a[da - 1];
                b0 = b[db];
                b1 = b[db - 1]; // db >= 1 here, since db > tau >= 0
            }
            // The usual step: a's top two coefficients over b's.
            const uint8_t inv = kTowerInverse[b0];
            // q0 = (a1 + q1 b1) / b0 = a1 / b0 + q1 (b1 / b0): b1 / b0 is formed
            // beside q1 instead of after it.
            const uint8_t q1 = towerTimes(a0, inv);
            const uint8_t q0 = static_cast<uint8_t>(towerTimes(a1, inv) ^ towerTimes(q1, towerTimes(b1, inv)));
            const auto coef = [](const uint8_t* p, int i) { return i >= 0 ? p[i] : uint8_t{0}; };
            const uint8_t bm2 = coef(b, db - 2);
            const uint8_t r0 = static_cast<uint8_t>(coef(a, db - 1) ^ towerTimes(q1, bm2) ^ towerTimes(q0, b1));
            const uint8_t r1 = static_cast<uint8_t>(coef(a, db - 2) ^ towerTimes(q1, coef(b, db - 3)) ^ towerTimes(q0, bm2));
            q[0] = q0;
            q[1] = q1;
            gf256MulAddLinear(a, a, b, db + 2, q0, q1); // one pass
            topsKnown = r0 != 0 || db == 1;
            if (topsKnown) {
                a0 = b0;
                a1 = b1;
                b0 = r0;
                b1 = r1;
            }
        } else {
            const uint8_t lead = b[db];
            uint8_t top[kVecWorkArea];
            std::memcpy(top, a + db, static_cast<std::size_t>(dq + 1));
            for (int i = dq; i >= 0; --i) {
                const uint8_t qi = gf256Div(dec, top[i], lead);
                q[i] = qi;
                if (qi == 0) continue;
                for (int t = 1; t <= i && t <= db; ++t) top[i - t] ^= gf256Mul(dec, qi, b[db - t]);
            }
            for (int i = dq; i >= 0; --i)
                if (q[i] != 0) gf256ScaleXor(a + i, b, db + 1, q[i]);
            topsKnown = false;
        }
        const int dr = topsKnown ? db - 1 : normalisedDegree(a, db - 1);

        // tNew = tPrev + q tCur: tPrev's blocks (zero past its degree) are
        // copied, then each q_k tCur is XORed in at offset k.
        if (dq == 1) {
            gf256MulAddLinear(tNew, tPrev, tCur, dCur + 2, q[0], q[1]);
        } else {
            std::memcpy(tNew, tPrev, static_cast<std::size_t>(16 * gf256Blocks(dCur + dq + 1)));
            for (int k = 0; k <= dq; ++k)
                if (q[k] != 0) gf256ScaleXor(tNew + k, tCur, dCur + 1, q[k]);
        }
        // Its degree is dCur + dq exactly: the leading coefficients of q and
        // tCur are not 0, and tPrev's degree is below tCur's. (No read of the
        // bytes just stored.)
        const int dNew = dCur + dq;

        uint8_t* spent = a;
        a = b;
        da = db;
        b = spent;
        db = dr;
        uint8_t* freed = tPrev;
        tPrev = tCur;
        tCur = tNew;
        dCur = dNew;
        tNew = freed;
    }

    std::memcpy(omega.c, b, static_cast<std::size_t>(db + 1));
    omega.degree = normalisedDegree(omega.c, db);
    std::memcpy(sigma.c, tCur, static_cast<std::size_t>(dCur + 1));
    sigma.degree = normalisedDegree(sigma.c, dCur);
}

Status gf256DecodeEE(const int* erasures, int count, uint8_t* codeword, const Decoder& dec, uint8_t* work)
{
    const Gf256Sizes z = gf256Sizes(dec);
    const int nk = dec.parity();
    const int rho = (erasures != nullptr && count != 0) ? count : 0;
    const int e16 = (rho + nk + 16) & ~15;

    uint8_t* base = gf256Align16(work);
    Poly R{z.a16, 0, dec.fieldRec, base};
    Poly S{e16, 0, dec.fieldRec, R.c + z.a16};
    Poly omega{z.m16, 0, dec.fieldRec, S.c + e16};
    Poly sigma{z.m16, 0, dec.fieldRec, omega.c + z.m16};
    uint8_t* scratch = sigma.c + z.m16;

    gf256ReceivedSyndromes(S, R, codeword, dec);
    if (S.degree == 0) return StatusOk; // every syndrome is zero
    std::memcpy(scratch, S.c + 1, static_cast<std::size_t>(nk));

    omega.c[0] = 0;
    omega.degree = 0;
    sigma.c[0] = 0;
    sigma.degree = 0;
    if (rho > 0) gf256ErasureLocator(S, erasures, rho, dec);

    gf256Euclid(sigma, omega, S, rho, dec);

    uint8_t* positions = S.c;
    const int found = gf256FindRoots(positions, sigma, dec);
    if (!acceptLocated(positions, found, sigma.degree, dec.n, 0, rho, nk)) return StatusUncorrectable;
    if (rho > 0) {
        for (int i = 0; i < rho; ++i) positions[found + i] = static_cast<uint8_t>(dec.n - 1 - erasures[i]);
        gf256ErasureLocator(sigma, erasures, rho, dec);
    }

    gf256PolyDerive(sigma, sigma);
    if (!gf256ErrorValues(codeword, sigma, omega, positions, found + rho, scratch, dec)) return StatusUncorrectable;
    return StatusOk;
}

} // namespace rvkec
