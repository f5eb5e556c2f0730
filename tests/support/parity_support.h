// SPDX-License-Identifier: MIT
// Helpers for the parity kernel tests: the steps a kernel accepts, and
// the parity computed the slow way (long division with bit-serial products,
// no field tables).
#pragma once

#include <cstdint>
#include <vector>

#include "rs/parity/kernels.h"
#include "support/kernel_sets.h"
#include "support/test_support.h"

namespace rvktest {

// The kernels themselves: parityKernels() (kernel_sets.h).

// Every step a kernel of the given width accepts for r parity bytes, and 0
// (its own choice).
inline std::vector<int> stepsFor(int r, int width)
{
    std::vector<int> steps = {0};
    for (int s = 1; s <= rvkec::maxStepBytes(rvkec::rowBytesFor(r, width)); s *= 2) steps.push_back(s);
    return steps;
}

// x^r * m(x) mod g(x), highest coefficient first; g monic of degree r,
// constant term first.
inline std::vector<uint8_t> slowParity(const std::vector<uint8_t>& msg, const std::vector<uint8_t>& g, uint32_t poly,
                                       int m)
{
    const size_t r = g.size() - 1;
    std::vector<uint8_t> reg(r, 0); // reg[j]: coefficient of x^j
    for (uint8_t b : msg) {
        const uint8_t f = b ^ reg[r - 1];
        for (size_t j = r - 1; j > 0; --j) reg[j] = reg[j - 1] ^ slowMul(f, g[j], poly, m);
        reg[0] = slowMul(f, g[0], poly, m);
    }
    return std::vector<uint8_t>(reg.rbegin(), reg.rend());
}

} // namespace rvktest
