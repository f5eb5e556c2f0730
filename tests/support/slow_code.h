// SPDX-License-Identifier: MIT
// The tests' slow-code oracle: fields and Reed-Solomon codes computed the
// slow way, without the library's tables. Products by shift-and-add modulo
// the field polynomial, irreducibility by trial division, a word evaluated by
// Horner's rule, codeword membership by evaluation at every root of the
// generator, and SlowCode: the generator built factor by factor, systematic
// encoding by long division, syndromes. Nothing here shares code with the
// library's arithmetic, and no test framework is involved (the fuzz
// harnesses use it too).
//
// Codeword convention: byte j of an n-byte word is the coefficient of
// x^(n-1-j); the k message bytes come first, the n - k parity bytes after.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace rvktest {

// a * b modulo poly (bit mask of degree m), a and b below 2^m.
constexpr uint8_t slowMul(uint32_t a, uint32_t b, uint32_t poly, int m)
{
    uint32_t p = 0;
    for (int i = 0; i < 8; ++i)
        if (b & (1u << i)) p ^= a << i;
    for (int bit = 15; bit >= m; --bit)
        if (p & (1u << bit)) p ^= poly << (bit - m);
    return static_cast<uint8_t>(p);
}

constexpr int bitDegree(uint32_t v)
{
    int d = -1;
    while (v) {
        v >>= 1;
        ++d;
    }
    return d;
}

// True when poly (degree m >= 1) has no factor of degree 1 .. m/2.
constexpr bool slowIrreducible(uint32_t poly, int m)
{
    if (m < 1 || bitDegree(poly) != m) return false;
    for (uint32_t d = 2; bitDegree(d) <= m / 2; ++d) {
        uint32_t r = poly;
        while (r && bitDegree(r) >= bitDegree(d)) r ^= d << (bitDegree(r) - bitDegree(d));
        if (r == 0) return false;
    }
    return true;
}

// The word c(x) at x, byte j of the n bytes being the coefficient of x^(n-1-j).
constexpr uint8_t evalWord(const uint8_t* word, int n, uint8_t x, uint32_t poly, int m)
{
    uint8_t v = 0;
    for (int j = 0; j < n; ++j) v = slowMul(v, x, poly, m) ^ word[j];
    return v;
}

// True when the word vanishes at r, r*alpha, ..., r*alpha^(n-k-1).
constexpr bool isCodeword(const uint8_t* word, int n, int k, uint8_t r, uint8_t alpha, uint32_t poly, int m)
{
    uint8_t root = r;
    for (int i = 0; i < n - k; ++i) {
        if (evalWord(word, n, root, poly, m) != 0) return false;
        root = slowMul(root, alpha, poly, m);
    }
    return true;
}

static_assert(slowMul(0x80, 2, 0x11D, 8) == 0x1D);
static_assert(slowIrreducible(0x11D, 8) && slowIrreducible(0x11B, 8));
static_assert(!slowIrreducible(0x101, 8) && slowIrreducible(0x3, 1));

// A code computed the slow way, as an oracle for the encoders and decoders.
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
            s[i] = evalWord(word, n_, root, poly_, m_);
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
