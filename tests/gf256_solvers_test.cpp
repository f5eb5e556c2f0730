// SPDX-License-Identifier: MIT
// The two key-equation solvers of the vector path against schoolbook
// polynomial arithmetic in the tower field, on syndromes full of zeros and
// zero runs: discrepancies that vanish, remainders whose degree falls by
// more than one, quotients of higher degree; every n - k from 1 to 64 (the
// register passes below 48 and the block passes above) with erasure
// locators of every degree. Same locator and evaluator bytes and degrees;
// the areas' neighbours keep their canaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "rs/gf256/decode.h"
#include "rs/gf256/tables/tower_field.h"
#include "support/test_support.h"
#include "support/gf256_fixture.h"

using rvktest::GuardedBytes;
using rvktest::VectorCode;
using Coeffs = std::vector<uint8_t>;

namespace {

uint8_t inv(uint8_t a) { return rvkec::towerPow(a, 254); }

int degreeOf(const Coeffs& p)
{
    int d = static_cast<int>(p.size()) - 1;
    while (d > 0 && p[static_cast<size_t>(d)] == 0) --d;
    return d;
}

Coeffs trimmed(Coeffs p)
{
    p.resize(static_cast<size_t>(degreeOf(p) + 1));
    return p;
}

// a + c x^k b, growing a as needed.
void addScaled(Coeffs& a, const Coeffs& b, uint8_t c, int k)
{
    if (a.size() < b.size() + static_cast<size_t>(k)) a.resize(b.size() + static_cast<size_t>(k), 0);
    for (size_t i = 0; i < b.size(); ++i) a[i + static_cast<size_t>(k)] ^= rvkec::towerMul(c, b[i]);
}

Coeffs productMod(const Coeffs& a, const Coeffs& b, int terms)
{
    Coeffs r(static_cast<size_t>(terms), 0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size() && i + j < r.size(); ++j) r[i + j] ^= rvkec::towerMul(a[i], b[j]);
    return r;
}

// The erasure form of Berlekamp-Massey as gf256/bm.cpp describes it.
void schoolbookBM(const Coeffs& s, int nk, const Coeffs& gamma, Coeffs& lambda, Coeffs& omega)
{
    const int rho = degreeOf(gamma);
    Coeffs L = gamma, B = gamma;
    B.insert(B.begin(), 0); // x Gamma
    int len = rho;
    for (int j = rho + 1; j <= nk; ++j) {
        uint8_t delta = 0;
        for (int i = 0; i < static_cast<int>(L.size()) && i <= j; ++i)
            delta ^= rvkec::towerMul(L[static_cast<size_t>(i)], s[static_cast<size_t>(j - i)]);
        if (delta != 0) {
            Coeffs T = L;
            addScaled(T, B, delta, 0);
            if (2 * len <= j + rho - 1) {
                B = L;
                for (auto& c : B) c = rvkec::towerMul(c, inv(delta));
                len = j + rho - len;
            }
            L = T;
        }
        B.insert(B.begin(), 0);
    }
    lambda = trimmed(L);
    omega = trimmed(productMod(lambda, s, nk + 1));
}

// The extended Euclidean algorithm on x^(n-k+1) and s down to degree
// (rho + n - k) / 2, as gf256/euclid.cpp describes it.
void schoolbookEuclid(const Coeffs& s, int nk, int rho, Coeffs& sigma, Coeffs& omega)
{
    const int tau = (rho + nk) / 2;
    Coeffs a(static_cast<size_t>(nk + 2), 0);
    a[static_cast<size_t>(nk + 1)] = 1;
    Coeffs b = trimmed(s);
    Coeffs tPrev{0}, tCur{1};
    while (degreeOf(b) > tau) {
        const int db = degreeOf(b);
        Coeffs r = trimmed(a), q;
        while (degreeOf(r) >= db && !(degreeOf(r) == 0 && r[0] == 0)) {
            const int dr = degreeOf(r);
            const uint8_t c = rvkec::towerMul(r[static_cast<size_t>(dr)], inv(b[static_cast<size_t>(db)]));
            if (q.size() < static_cast<size_t>(dr - db + 1)) q.resize(static_cast<size_t>(dr - db + 1), 0);
            q[static_cast<size_t>(dr - db)] = c;
            addScaled(r, b, c, dr - db);
            r = trimmed(r);
        }
        Coeffs tNew = tPrev;
        for (size_t k = 0; k < q.size(); ++k) addScaled(tNew, tCur, q[k], static_cast<int>(k));
        a = b;
        b = trimmed(r);
        tPrev = tCur;
        tCur = trimmed(tNew);
    }
    sigma = tCur;
    omega = b;
}

// Syndromes with many zeros: each one 0 with probability 1/2, or a run of
// zeros over the top half, or only a few non-zero ones.
Coeffs sparseSyndromes(int nk, int style, std::mt19937& rng)
{
    Coeffs s(static_cast<size_t>(nk + 1), 0);
    s[0] = 1;
    for (int t = 1; t <= nk; ++t) {
        bool zero = false;
        if (style == 0) zero = rng() % 2 == 0;
        if (style == 1) zero = t > nk / 2 && t < nk;
        if (style == 2) zero = rng() % 5 != 0;
        s[static_cast<size_t>(t)] = zero ? 0 : static_cast<uint8_t>(1 + rng() % 255);
    }
    return s;
}

} // namespace

TEST(Gf256Solvers, AgreeWithSchoolbookArithmeticOnSparseSyndromes)
{
    const uint32_t seed = rvktest::testSeed();
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);
    for (int nk = 1; nk <= 64; ++nk) {
        VectorCode code(0x11D, 255, 255 - nk, 1);
        const int m16 = (nk + 16) & ~15;
        for (int trial = 0; trial < 24; ++trial) {
            const int style = trial % 3;
            const int rho = trial < 6 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(nk + 1));
            const Coeffs s = sparseSyndromes(nk, style, rng);
            const int dS = degreeOf(s);

            // Berlekamp-Massey: S | Omega | Lambda areas of M16 bytes each.
            {
                Coeffs gamma(1, 1);
                for (int i = 0; i < rho; ++i) {
                    const uint8_t x = static_cast<uint8_t>(1 + rng() % 255);
                    Coeffs next(gamma.size() + 1, 0);
                    for (size_t k = 0; k < gamma.size(); ++k) {
                        next[k] ^= gamma[k];
                        next[k + 1] ^= rvkec::towerMul(x, gamma[k]);
                    }
                    gamma = next;
                }
                Coeffs wantL, wantO;
                schoolbookBM(s, nk, gamma, wantL, wantO);
                GuardedBytes area(static_cast<size_t>(3 * m16), 0, 0);
                uint8_t* sArea = area.data();
                uint8_t* oArea = sArea + m16;
                uint8_t* lArea = oArea + m16;
                std::copy(s.begin(), s.end(), sArea);
                std::copy(gamma.begin(), gamma.end(), lArea);
                rvkec::Poly S{m16, dS, nullptr, sArea};
                rvkec::Poly omega{m16, 0, nullptr, oArea};
                rvkec::Poly lambda{m16, degreeOf(gamma), nullptr, lArea};
                rvkec::gf256BerlekampMassey(lambda, omega, S, code.dec());
                ASSERT_EQ(Coeffs(lArea, lArea + lambda.degree + 1), wantL) << "BM nk " << nk << " rho " << rho << " trial " << trial;
                ASSERT_EQ(Coeffs(oArea, oArea + omega.degree + 1), wantO) << "BM nk " << nk << " rho " << rho << " trial " << trial;
                EXPECT_TRUE(area.guardsIntact());
            }

            // Euclid: S E16 | Omega M16 | sigma M16, as the decoder lays them out.
            {
                const int e16 = (rho + nk + 16) & ~15;
                Coeffs wantSigma, wantO;
                schoolbookEuclid(s, nk, rho, wantSigma, wantO);
                GuardedBytes area(static_cast<size_t>(e16 + 2 * m16), 0, 0);
                uint8_t* sArea = area.data();
                std::copy(s.begin(), s.end(), sArea);
                rvkec::Poly S{e16, dS, nullptr, sArea};
                rvkec::Poly omega{m16, 0, nullptr, sArea + e16};
                rvkec::Poly sigma{m16, 0, nullptr, sArea + e16 + m16};
                rvkec::gf256Euclid(sigma, omega, S, rho, code.dec());
                ASSERT_EQ(Coeffs(sigma.c, sigma.c + sigma.degree + 1), wantSigma) << "EE nk " << nk << " rho " << rho << " trial " << trial;
                ASSERT_EQ(Coeffs(omega.c, omega.c + omega.degree + 1), wantO) << "EE nk " << nk << " rho " << rho << " trial " << trial;
                EXPECT_TRUE(area.guardsIntact());
            }
        }
    }
}
