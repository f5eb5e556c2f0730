// SPDX-License-Identifier: MIT
// The coefficient-run helpers give exactly the bytes of plain byte loops in
// their stated direction, for every overlap of source and destination.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "poly/bytes.h"

namespace {

// Runs each helper on a copy of the data a plain loop works on and compares whole buffers, so a
// stray write outside the run fails too.
TEST(PolyBytes, MovesEqualByteLoopsForEveryOverlap)
{
    for (int offset = -20; offset <= 20; ++offset) {
        for (size_t n = 0; n <= 40; ++n) {
            SCOPED_TRACE(testing::Message() << "offset " << offset << " length " << n);
            std::vector<uint8_t> base(128);
            std::iota(base.begin(), base.end(), uint8_t{1});
            // dst lies in 20 .. 60, so with n up to 40 the runs end by index 100 of 128.
            const size_t src = 40, dst = static_cast<size_t>(40 + offset);

            std::vector<uint8_t> loop = base, fast = base;
            // Direction shows in the result: at offset 1 this loop spreads the first byte over the
            // whole run, where memmove would shift it. The downward loop does the same with the
            // last byte at offset -1.
            for (size_t i = 0; i < n; ++i) loop[dst + i] = loop[src + i];
            rvkec::copyUpward(fast.data() + dst, fast.data() + src, n);
            EXPECT_EQ(fast, loop) << "upward";

            loop = base;
            fast = base;
            for (size_t i = n; i-- > 0;) loop[dst + i] = loop[src + i];
            rvkec::copyDownward(fast.data() + dst, fast.data() + src, n);
            EXPECT_EQ(fast, loop) << "downward";
        }
    }
}

TEST(PolyBytes, ClearAndXor)
{
    std::vector<uint8_t> a(64, 0x77), b(64);
    std::iota(b.begin(), b.end(), uint8_t{0});
    rvkec::clearRun(a.data() + 3, 50);
    for (size_t i = 0; i < 64; ++i) EXPECT_EQ(a[i], (i >= 3 && i < 53) ? 0 : 0x77);
    std::vector<uint8_t> r(64, 0);
    rvkec::xorRuns(r.data(), b.data(), a.data(), 64);
    for (size_t i = 0; i < 64; ++i) EXPECT_EQ(r[i], b[i] ^ a[i]);
    rvkec::xorRuns(b.data(), b.data(), a.data(), 64); // in place
    EXPECT_EQ(b, r);
}

} // namespace
