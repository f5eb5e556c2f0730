// Reed-Solomon facts computed the slow way, without the library's tables:
// products by shift-and-add modulo the field polynomial, irreducibility by
// trial division, and codeword membership by evaluating the word at every
// root of the generator. The oracles of the robustness checks.
#pragma once

#include <cstdint>

namespace rvkcheck {

// a * b modulo poly (bit mask of degree m), a and b below 2^m.
constexpr uint8_t mulModPoly(uint32_t a, uint32_t b, uint32_t poly, int m)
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
constexpr bool irreducibleByTrialDivision(uint32_t poly, int m)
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
    for (int j = 0; j < n; ++j) v = mulModPoly(v, x, poly, m) ^ word[j];
    return v;
}

// True when the word vanishes at r, r*alpha, ..., r*alpha^(n-k-1).
constexpr bool isCodeword(const uint8_t* word, int n, int k, uint8_t r, uint8_t alpha, uint32_t poly, int m)
{
    uint8_t root = r;
    for (int i = 0; i < n - k; ++i) {
        if (evalWord(word, n, root, poly, m) != 0) return false;
        root = mulModPoly(root, alpha, poly, m);
    }
    return true;
}

static_assert(mulModPoly(0x80, 2, 0x11D, 8) == 0x1D);
static_assert(irreducibleByTrialDivision(0x11D, 8) && irreducibleByTrialDivision(0x11B, 8));
static_assert(!irreducibleByTrialDivision(0x101, 8) && irreducibleByTrialDivision(0x3, 1));

} // namespace rvkcheck
