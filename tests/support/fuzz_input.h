// SPDX-License-Identifier: MIT
// What every fuzz harness shares: reading the input front to back, and
// failing loudly, with the line of the broken property, so that libFuzzer
// keeps the input that broke it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace rvktest {

[[noreturn]] inline void propertyBroken(const char* file, int line, const char* what)
{
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, what);
    std::abort();
}

// Reads the input front to back; past its end every byte reads as 0.
class FuzzInput {
public:
    FuzzInput(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    bool empty() const { return n_ == 0; }
    uint8_t byte()
    {
        if (n_ == 0) return 0;
        --n_;
        return *p_++;
    }
    int32_t int32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(byte()) << (8 * i);
        return static_cast<int32_t>(v);
    }

private:
    const uint8_t* p_;
    size_t n_;
};

} // namespace rvktest

#define require(ok) ((ok) ? (void)0 : ::rvktest::propertyBroken(__FILE__, __LINE__, #ok))
