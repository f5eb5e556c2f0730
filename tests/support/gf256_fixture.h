// SPDX-License-Identifier: MIT
// Test fixtures for the GF(256) path: a decoder view built by hand (field, root table, vector tables), a
// straightforward systematic encoder and brute-force syndromes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "gf/element_arith.h"
#include "rs/common/decoder_view.h"
#include "rs/decoder_sizes.h"
#include "rs/gf256/context_tables.h"
#include "rs/gf256/tables/tower_field.h"
#include "support/test_support.h"

namespace rvktest {

// N16 and M16 of a code with nk parity bytes (rs/decoder_sizes.h).
inline int parityN16(int nk) { return rvkec::roundUp16(nk); }
inline int parityM16(int nk) { return rvkec::roundUp16(nk + 1); }
// The work-buffer sizes the decoders report.
inline int bufferSizeBM(int n, int k) { return rvkec::roundUp16(n) + 3 * parityM16(n - k) + 7 * parityN16(n - k) + 15; }
inline int bufferSizeEE(int n, int k)
{
    return rvkec::roundUp16(n) + ((2 * (n - k) + 16) & ~15) + 2 * parityM16(n - k) + 7 * parityN16(n - k) + 15;
}

// RS(n, k) over the field of 256 elements from poly with first root r, as a
// decoder view with its tables in aligned test-owned storage.
class VectorCode {
public:
    VectorCode(uint32_t poly, int n, int k, uint8_t r)
        : field_(FieldBlock::standard(8, poly)), n_(n), k_(k), r_(r)
    {
        const int nk = n - k;
        const int n16 = parityN16(nk);
        entry_ = rvkec::FindTowerField(poly);
        EXPECT_NE(entry_, nullptr) << poly;
        const rvkec::Field f = field_.view();
        roots_.reset(static_cast<size_t>(n16), 0, 0);
        uint8_t root = r;
        for (int i = 0; i < nk; ++i) {
            roots_.data()[i] = root;
            root = rvkec::gfMul(f, root, f.alpha);
        }
        pointTables_.reset(1024, 0, 0);
        rootTables_.reset(static_cast<size_t>(4 * n16), 0, 0);
        if (entry_)
            rvkec::gf256BuildTables(entry_->toVector, entry_->vectorExp, roots_.data(), n16, pointTables_.data(),
                                  rootTables_.data());
        dec_.n = n;
        dec_.k = k;
        dec_.fieldRec = field_.ctx();
        dec_.field = f;
        dec_.roots = roots_.data();
        dec_.toVector = entry_ ? entry_->toVector : nullptr;
        dec_.fromVector = entry_ ? entry_->fromVector : nullptr;
        dec_.rootTables = rootTables_.data();
        dec_.pointTables = pointTables_.data();
        dec_.vectorExp = entry_ ? entry_->vectorExp : nullptr;
        dec_.vectorLog = entry_ ? entry_->vectorLog : nullptr;
    }
    VectorCode(const VectorCode&) = delete;
    VectorCode& operator=(const VectorCode&) = delete;

    const rvkec::Decoder& dec() const { return dec_; }
    const rvkec::TowerFieldEntry& entry() const { return *entry_; }
    rvkec::Field field() const { return field_.view(); }
    int n() const { return n_; }
    int k() const { return k_; }
    int parity() const { return n_ - k_; }

    // message (k bytes) followed by the remainder of m(x) x^(n-k) divided by
    // the generator prod (x + r alpha^i).
    std::vector<uint8_t> encode(const std::vector<uint8_t>& msg) const
    {
        const rvkec::Field f = field();
        const int nk = parity();
        // generator coefficients, highest first (g[0] = 1)
        std::vector<uint8_t> g(1, 1);
        for (int i = 0; i < nk; ++i) {
            const uint8_t root = roots_.data()[i];
            g.push_back(0);
            for (size_t j = g.size() - 1; j > 0; --j) g[j] ^= rvkec::gfMul(f, g[j - 1], root);
        }
        std::vector<uint8_t> w(msg);
        w.resize(static_cast<size_t>(n_), 0);
        for (int i = 0; i < k_; ++i) {
            const uint8_t c = w[static_cast<size_t>(i)];
            if (c == 0) continue;
            for (int j = 1; j <= nk; ++j) w[static_cast<size_t>(i + j)] ^= rvkec::gfMul(f, c, g[static_cast<size_t>(j)]);
        }
        std::vector<uint8_t> out(msg);
        out.insert(out.end(), w.begin() + k_, w.end());
        return out;
    }

    std::vector<uint8_t> randomCodeword(std::mt19937& rng) const
    {
        std::vector<uint8_t> msg(static_cast<size_t>(k_));
        for (auto& b : msg) b = static_cast<uint8_t>(rng());
        return encode(msg);
    }

    // S_1 .. S_(n-k) of an n-byte word, in the polynomial basis.
    std::vector<uint8_t> syndromes(const uint8_t* word) const
    {
        const rvkec::Field f = field();
        std::vector<uint8_t> s;
        for (int j = 0; j < parity(); ++j) {
            const uint8_t x = roots_.data()[j];
            uint8_t acc = 0;
            for (int t = 0; t < n_; ++t) acc = static_cast<uint8_t>(rvkec::gfMul(f, acc, x) ^ word[t]);
            s.push_back(acc);
        }
        return s;
    }
    bool isCodeword(const uint8_t* word) const
    {
        for (uint8_t v : syndromes(word))
            if (v != 0) return false;
        return true;
    }

    // phi and its inverse through the entry's blocks.
    uint8_t toTower(uint8_t v) const
    {
        uint8_t acc = 0;
        for (int b = 0; b < 8; ++b)
            if (v & (1u << b)) acc ^= entry_->toVector[16 * b];
        return acc;
    }
    uint8_t fromTower(uint8_t v) const
    {
        uint8_t acc = 0;
        for (int b = 0; b < 8; ++b)
            if (v & (1u << b)) acc ^= entry_->fromVector[16 * b];
        return acc;
    }

private:
    FieldBlock field_;
    int n_, k_;
    uint8_t r_;
    const rvkec::TowerFieldEntry* entry_ = nullptr;
    GuardedBytes roots_, pointTables_, rootTables_;
    rvkec::Decoder dec_{};
};

} // namespace rvktest
