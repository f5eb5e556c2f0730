// SPDX-License-Identifier: MIT
// Syndromes of many codewords at once, and the codewords they settle alone.
//
// With the codewords laid across sectors (byte c of each of a column's n
// rows is codeword c), the syndromes
//     s_i = sum_p c[p] * b_i^(n-1-p),  b_i = r * alpha^i, i < n - k
// (c[0] the first message byte, r the first root) of every codeword of a
// band are one product of a constant matrix and the rows (regions.h): row i
// of the result holds s_i of each codeword.
//
// Most codewords of a file with scattered errors hold none, one or two, and
// for those the syndromes alone give the decoder's answer. All zero: the word
// is a codeword. Otherwise, for v = 1 or 2 errors with 2v <= n - k: when
//     s_i = sum over l < v of E_l * X_l^i   for every i < n - k,
// with distinct X_l = alpha^(p_l), p_l < n, and E_l != 0, the word is v
// errors e_l = E_l / r^(p_l) at positions n - 1 - p_l away from a codeword,
// which is then the only codeword within the decoding radius (the decoder's
// result without erasures). X and E come from the first syndromes: one
// error, X = s_1 / s_0 and E = s_0; two, the locator z^2 + l1 z + l2 from
// s_(i+2) = l1 s_(i+1) + l2 s_i (i = 0, 1), its roots through the table of
// y^2 + y, and E from s_0 and s_1. Every syndrome is then checked. Every
// other word goes to the decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/regions.h"

namespace rvkec::tool {

class SyndromeScreen {
public:
    SyndromeScreen(const ProductTables& tables, int n, int parity, uint8_t firstRoot);

    int parity() const { return parity_; }

    // Position p's z bytes at rows + p * pitch (all n positions); s_i of
    // codeword c goes to out[i * outPitch + c].
    void compute(const uint8_t* rows, size_t pitch, size_t z, uint8_t* out, size_t outPitch) const;

    enum class Verdict { Codeword, Corrected, Decode };
    // The errors of a Corrected word: the values to add at the positions
    // (0 .. n - 1).
    struct Errors {
        int count = 0;
        int position[2] = {};
        uint8_t value[2] = {};
    };
    // The verdict on one codeword's n - k syndromes.
    Verdict judge(const uint8_t* s, Errors* errors) const;

    // One or two errors that make m power sums t_i = sum_l E_l X_l^i
    // (i < m, X_l = alpha^(power_l), power_l < n), with 2 * count <= m;
    // false when there are none such (or the screen settles no errors).
    struct Located {
        int count = 0;
        int power[2] = {};
        uint8_t amplitude[2] = {};
    };
    bool locate(const uint8_t* t, int m, Located* found) const;
    // The field's arithmetic of the screen (alpha's powers cover the field).
    uint8_t mul(uint8_t a, uint8_t b) const { return a == 0 || b == 0 ? 0 : exp_[log_[a] + log_[b]]; }
    uint8_t div(uint8_t a, uint8_t b) const { return a == 0 ? 0 : exp_[log_[a] + 255 - log_[b]]; } // b != 0
    uint8_t alphaPower(int e) const { return exp_[e % 255]; }
    // Value e = E / r^p of an error of amplitude E at power p.
    uint8_t valueAt(int p, uint8_t amplitude) const;
    bool settles() const { return single_; }
    int n() const { return n_; }
    const uint8_t* matrix() const { return m_.data(); } // [i][p] = b_i^(n-1-p)
    std::span<const int> positions() const { return all_; }                 // 0 .. n - 1
    std::span<const int> firstRows(int m) const { return std::span<const int>(out_).first(static_cast<size_t>(m)); }
    const ProductTables& tables() const { return t_; }

private:
    const ProductTables& t_;
    int n_, parity_;
    bool single_ = false;             // whether single errors are settled here
    bool pairs_ = false;              // and pairs
    std::vector<uint8_t> m_;          // [i][p] = b_i^(n-1-p)
    std::vector<int> all_, out_;      // 0 .. n - 1 and 0 .. n - k - 1
    uint8_t log_[256] = {};           // base alpha; 255 for 0
    uint8_t exp_[512] = {};           // alpha^(i mod 255), so that two logarithms add without a modulo
    uint8_t halfRoot_[256] = {};      // y with y^2 + y = K, 0 when there is none (and for K = 0)
    int logRoot_ = 0;

    bool oneError(const uint8_t* s, int m, Located* found) const;
    bool twoErrors(const uint8_t* s, int m, Located* found) const;
};

// The screen for a column whose codewords share a set of erased positions E
// (its missing sectors), one worker's (its matrices are its own). With the
// erasure locator G(x) = prod over E of (1 + X_e x), X_e = alpha^(n-1-e), the
// Forney syndromes
//     t_i = sum over j <= |E| of g_j s_(i+|E|-j),  i < m = n - k - |E|,
// do not depend on the erased bytes: t_i = sum over the errors outside E of
// W_l X_l^i with W_l = E_l G(1/X_l) X_l^|E|. They are one product of an
// m x n matrix and the rows, like the syndromes. All zero: the word agrees
// with a codeword outside E, the erasure solver's for it. One or two errors
// with 2 * count <= m (the decoder's radius with |E| erasures): the word
// corrected there is the only codeword within that radius.
class ErasureScreen {
public:
    explicit ErasureScreen(const SyndromeScreen& base) : base_(base) {}
    // For these erased positions (sorted, distinct, fewer than n - k); the
    // last set's matrix is kept. False when the screen cannot take the set.
    bool prepare(const std::vector<int>& erased);
    int checks() const { return m_; }
    // t_i of codeword c to out[i * outPitch + c].
    void compute(const uint8_t* rows, size_t pitch, size_t z, uint8_t* out, size_t outPitch) const;
    // The verdict on one codeword's m Forney syndromes: Codeword (no error
    // outside E), Corrected (the errors outside E), or Decode.
    SyndromeScreen::Verdict judge(const uint8_t* t, SyndromeScreen::Errors* errors) const;

private:
    const SyndromeScreen& base_;
    std::vector<int> erased_;
    std::vector<uint8_t> f_;       // [i][p]
    std::vector<uint8_t> divisor_; // [p]: G(1/X) X^|E| at power p (0 at the erased powers)
    int m_ = 0;
    bool valid_ = false;
};

} // namespace rvkec::tool
