// A Reed-Solomon code computed the slow way, as an oracle for the decoders:
// bit-serial products modulo the field polynomial, the generator built
// factor by factor, systematic encoding by long division, and syndromes by
// Horner's rule. Nothing here uses the library's tables.
//
// Codeword convention: byte j of an n-byte word is the coefficient of
// x^(n-1-j); the k message bytes come first, the n - k parity bytes after.
#pragma once

#include <cstdint>
#include <vector>

#include "support/test_support.h"

namespace rvktest {

class SlowCode {
public:
    SlowCode(int m, uint32_t poly, uint8_t alpha, int n, int k, uint8_t r)
        : m_(m), poly_(poly), alpha_(alpha), n_(n), k_(k), r_(r)
    {
        // g(x) = (x + r)(x + r alpha) ... (x + r alpha^(n-k-1)), highest first.
        gen_ = {1};
        uint8_t root = r;
        for (int i = 0; i < n - k; ++i) {
            std::vector<uint8_t> next(gen_.size() + 1, 0);
            for (size_t j = 0; j < gen_.size(); ++j) {
                next[j] ^= gen_[j];
                next[j + 1] ^= mul(gen_[j], root);
            }
            gen_ = next;
            root = mul(root, alpha);
        }
    }

    uint8_t mul(uint8_t a, uint8_t b) const { return slowMul(a, b, poly_, m_); }
    uint8_t pow(uint8_t a, int e) const
    {
        uint8_t v = 1;
        for (int i = 0; i < e; ++i) v = mul(v, a);
        return v;
    }
    int n() const { return n_; }
    int k() const { return k_; }
    int parity() const { return n_ - k_; }
    unsigned q() const { return 1u << m_; }
    const std::vector<uint8_t>& generatorHighFirst() const { return gen_; }

    // Remainder modulo g of a polynomial given highest coefficient first:
    // n - k bytes, highest first.
    std::vector<uint8_t> remainder(std::vector<uint8_t> w) const
    {
        const int nk = parity();
        for (size_t i = 0; i + nk < w.size(); ++i) {
            const uint8_t c = w[i];
            if (c == 0) continue;
            for (int j = 1; j <= nk; ++j) w[i + j] ^= mul(c, gen_[j]);
            w[i] = 0;
        }
        return std::vector<uint8_t>(w.end() - nk, w.end());
    }

    // The systematic codeword of k message bytes.
    std::vector<uint8_t> encode(const uint8_t* message) const
    {
        std::vector<uint8_t> w(message, message + k_);
        w.resize(n_, 0);
        const std::vector<uint8_t> par = remainder(w);
        std::copy(par.begin(), par.end(), w.begin() + k_);
        return w;
    }

    // S_1 .. S_(n-k): the word evaluated at r alpha^i.
    std::vector<uint8_t> syndromes(const uint8_t* word) const
    {
        std::vector<uint8_t> s(parity());
        uint8_t root = r_;
        for (int i = 0; i < parity(); ++i) {
            uint8_t acc = 0;
            for (int j = 0; j < n_; ++j) acc = mul(acc, root) ^ word[j];
            s[i] = acc;
            root = mul(root, alpha_);
        }
        return s;
    }

    bool isCodeword(const uint8_t* word) const
    {
        for (uint8_t s : syndromes(word))
            if (s != 0) return false;
        return true;
    }

private:
    int m_;
    uint32_t poly_;
    uint8_t alpha_;
    int n_, k_;
    uint8_t r_;
    std::vector<uint8_t> gen_; // monic, highest first
};

} // namespace rvktest
