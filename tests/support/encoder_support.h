// SPDX-License-Identifier: MIT
// Helpers for encoder tests: an encoder context in its own guarded storage,
// and codeword arithmetic done the slow way (no field tables).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "rvkec.h"
#include "support/test_support.h"

namespace rvktest {

// x^e modulo poly by repeated slow multiplication.
inline uint8_t slowPow(uint8_t x, int e, uint32_t poly, int m)
{
    uint8_t v = 1;
    for (int i = 0; i < e; ++i) v = slowMul(v, x, poly, m);
    return v;
}

// c(x) at x, where byte j of the n-byte codeword is the coefficient of x^(n-1-j).
inline uint8_t slowEvalCodeword(const uint8_t* cw, int n, uint8_t x, uint32_t poly, int m)
{
    uint8_t v = 0;
    for (int j = 0; j < n; ++j) v = slowMul(v, x, poly, m) ^ cw[j];
    return v;
}

// An encoder context initialised in a guarded block of exactly the reported size.
class EncoderBlock {
public:
    EncoderBlock(int n, int k, const GFContext* field, uint8_t firstRoot)
        : n_(n), k_(k), block_(static_cast<size_t>(n - k + 41))
    {
        status_ = rvksRSEncodeInit_8u(n, k, field, firstRoot, ctx());
    }
    RSEncodeContext* ctx() { return reinterpret_cast<RSEncodeContext*>(block_.data()); }
    Status status() const { return status_; }
    bool guardsIntact() const { return block_.guardsIntact(); }
    int n() const { return n_; }
    int k() const { return k_; }

    // Encodes with separate, guarded message, codeword and work arrays;
    // checks that nothing outside them is written and the message is kept.
    std::vector<uint8_t> encode(const std::vector<uint8_t>& message)
    {
        GuardedBytes msg(static_cast<size_t>(k_)), cw(static_cast<size_t>(n_)), work(static_cast<size_t>(2 * n_ - k_));
        std::copy(message.begin(), message.end(), msg.data());
        EXPECT_EQ(rvksRSEncode_8u(msg.data(), cw.data(), ctx(), work.data()), StatusOk);
        EXPECT_TRUE(msg.guardsIntact() && cw.guardsIntact() && work.guardsIntact());
        EXPECT_TRUE(std::equal(message.begin(), message.end(), msg.data()));
        return std::vector<uint8_t>(cw.data(), cw.data() + n_);
    }

private:
    int n_, k_;
    GuardedBytes block_;
    Status status_;
};

// Random message of k elements of a field of q elements.
template <class Rng>
std::vector<uint8_t> randomMessage(Rng& rng, int k, unsigned q)
{
    std::vector<uint8_t> msg(static_cast<size_t>(k));
    for (auto& b : msg) b = static_cast<uint8_t>(rng() % q);
    return msg;
}

} // namespace rvktest
