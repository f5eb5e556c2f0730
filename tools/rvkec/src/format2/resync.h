// SPDX-License-Identifier: MIT
// Finding sectors again after a shift: a CRC-64/XZ over a window that rolls
// along the file one byte at a time, looked up among the checksums of the
// sectors still missing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "io/files.h"

namespace rvkec::tool::format2 {

// CRC-64/XZ of the last `window` bytes, updated per byte in constant time:
// the CRC is affine in the bytes, so the byte leaving the window takes out
// its own contribution, which a table holds for each value.
class RollingCrc64 {
public:
    explicit RollingCrc64(size_t window);
    size_t window() const { return window_; }
    // The CRC of w[0, window).
    uint64_t start(const uint8_t* w);
    // The CRC after the window moves on by one byte: `out` leaves, `in` enters.
    uint64_t roll(uint8_t out, uint8_t in)
    {
        reg_ = kTable[(reg_ ^ in) & 0xFF] ^ (reg_ >> 8) ^ leave_[out];
        return reg_ ^ offset_;
    }

    static const std::array<uint64_t, 256> kTable;

private:
    size_t window_;
    uint64_t reg_ = 0;    // the CRC register of the window from a zero start
    uint64_t offset_ = 0; // what the initial value and final XOR add for this length
    std::array<uint64_t, 256> leave_{};
};

struct Sought {
    uint64_t crc = 0;
    uint64_t index = 0; // the caller's name for the sector
    bool operator<(const Sought& o) const { return crc < o.crc || (crc == o.crc && index < o.index); }
};

// The checksums sought, ready for lookups at every byte.
class WindowFinder {
public:
    WindowFinder(size_t window, std::vector<Sought> sought);
    // Scans in[from, to) for windows whose CRC-64 is sought; found(index,
    // offset) is called for each match and returns whether to take it (then
    // the scan goes on after that window).
    void scan(Input& in, uint64_t from, uint64_t to,
              const std::function<bool(uint64_t index, uint64_t offset)>& found) const;

private:
    size_t window_;
    int filterBits_;
    RollingCrc64 roller_;
    std::vector<Sought> sought_;   // sorted
    std::vector<uint64_t> filter_; // a bit per value of the CRC's low bits
};

} // namespace rvkec::tool::format2
