// SPDX-License-Identifier: MIT
// The decoder's memory: the size of an RSDecodeContext and of the two work
// buffers, as functions of the code's lengths alone.
//
// The GF(256) path reads and writes whole 16-byte blocks, so every table and
// working area is rounded up to 16 bytes:
//   N16 = n - k rounded up to a multiple of 16,
//   M16 = the least multiple of 16 above n - k (room for n - k + 1 slots),
//   A16 = n rounded up to a multiple of 16,
//   E   = the least multiple of 16 above 2 (n - k).
// The context is a 44-byte header, up to 15 bytes to align the root table,
// the root table (N16), the point tables (1024) and the root tables
// (4 N16): 5 N16 + 1083 bytes at most; 5 N16 + 1094 are reported. Both
// work-buffer sizes include 15 bytes so that an aligned area fits in any
// buffer; the scalar paths use an unaligned prefix of the same buffer.
#pragma once

namespace rvkec {

constexpr int roundUp16(int v) { return (v + 15) & ~15; }
constexpr int n16Of(int n, int k) { return roundUp16(n - k); }
constexpr int m16Of(int n, int k) { return (n - k + 16) & ~15; }

constexpr int decoderRecordSize(int n, int k) { return 5 * n16Of(n, k) + 1094; }

constexpr int workSizeBM(int n, int k) { return roundUp16(n) + 3 * m16Of(n, k) + 7 * n16Of(n, k) + 15; }

constexpr int workSizeEE(int n, int k)
{
    const int e = (2 * (n - k) + 16) & ~15;
    return roundUp16(n) + e + 2 * m16Of(n, k) + 7 * n16Of(n, k) + 15;
}

static_assert(decoderRecordSize(255, 223) == 1254 && decoderRecordSize(2, 1) == 1174);
static_assert(workSizeBM(255, 223) == 639 && workSizeEE(255, 223) == 671);
static_assert(workSizeBM(255, 239) == 479 && workSizeEE(255, 239) == 495);
static_assert(workSizeBM(2, 1) == 191 && workSizeEE(2, 1) == 191);

} // namespace rvkec
