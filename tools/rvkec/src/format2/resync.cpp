// SPDX-License-Identifier: MIT
// The rolling CRC-64 and the scan for displaced sectors.
#include "format2/resync.h"

#include <algorithm>

namespace rvkec::tool::format2 {
namespace {

constexpr uint64_t kPoly = 0xC96C5795D7870F42ull; // CRC-64/XZ, reflected

constexpr std::array<uint64_t, 256> makeTable()
{
    std::array<uint64_t, 256> t{};
    for (uint64_t i = 0; i < 256; ++i) {
        uint64_t c = i;
        for (int b = 0; b < 8; ++b) c = (c & 1) ? (c >> 1) ^ kPoly : c >> 1;
        t[i] = c;
    }
    return t;
}

uint64_t step(uint64_t reg, uint8_t b) { return RollingCrc64::kTable[(reg ^ b) & 0xFF] ^ (reg >> 8); }

constexpr size_t kChunk = size_t{1} << 20;

// About 256 filter bits per checksum sought (few false hits), from 4 KiB to
// 512 KiB of them.
int filterBitsFor(size_t sought)
{
    int bits = 15;
    while (bits < 22 && (size_t{1} << bits) < sought * 256) ++bits;
    return bits;
}

} // namespace

const std::array<uint64_t, 256> RollingCrc64::kTable = makeTable();

RollingCrc64::RollingCrc64(size_t window) : window_(window)
{
    // leave_[b]: the register of b followed by `window` zeros, from zero.
    // From a zero register that is linear in b (the table is), so the eight
    // single bits give every byte.
    for (int bit = 0; bit < 8; ++bit) {
        uint64_t r = step(0, static_cast<uint8_t>(1u << bit));
        for (size_t i = 0; i < window; ++i) r = step(r, 0);
        leave_[size_t{1} << bit] = r;
    }
    for (size_t b = 3; b < 256; ++b)
        if (b & (b - 1)) leave_[b] = leave_[b & (b - 1)] ^ leave_[b & ~(b - 1)];
    // CRC(w) = ~(register from ~0) = register from 0 ^ ~(register of zeros from ~0).
    uint64_t ones = ~uint64_t{0};
    for (size_t i = 0; i < window; ++i) ones = step(ones, 0);
    offset_ = ~ones;
}

uint64_t RollingCrc64::start(const uint8_t* w)
{
    reg_ = 0;
    for (size_t i = 0; i < window_; ++i) reg_ = step(reg_, w[i]);
    return reg_ ^ offset_;
}

WindowFinder::WindowFinder(size_t window, std::vector<Sought> sought)
    : window_(window), filterBits_(filterBitsFor(sought.size())), roller_(window), sought_(std::move(sought)),
      filter_((size_t{1} << filterBits_) / 64, 0)
{
    std::sort(sought_.begin(), sought_.end());
    const uint64_t mask = (uint64_t{1} << filterBits_) - 1;
    for (const Sought& s : sought_) filter_[(s.crc & mask) / 64] |= uint64_t{1} << (s.crc & 63);
}

void WindowFinder::scan(Input& in, uint64_t from, uint64_t to,
                        const std::function<bool(uint64_t index, uint64_t offset)>& found) const
{
    const size_t window = window_;
    if (sought_.empty() || to < from + window) return;
    const auto& sought = sought_;
    const auto& filter = filter_;
    // Most positions end at the filter, a bit per value of the low bits.
    const uint64_t mask = (uint64_t{1} << filterBits_) - 1;
    RollingCrc64 roller = roller_;
    std::vector<uint8_t> buf(kChunk + window);
    uint64_t bufStart = 0;
    size_t bufSize = 0;
    // The byte at file offset p, p within the buffer.
    auto fill = [&](uint64_t at) {
        bufStart = at;
        bufSize = in.readAt(buf.data(), static_cast<size_t>(std::min<uint64_t>(buf.size(), to - at)), at);
    };
    uint64_t p = from; // the window's start
    fill(p);
    if (bufSize < window) return;
    uint64_t crc = roller.start(buf.data());
    for (;;) {
        if ((filter[(crc & mask) / 64] >> (crc & 63)) & 1) {
            auto it = std::lower_bound(sought.begin(), sought.end(), Sought{crc, 0});
            bool taken = false;
            for (; it != sought.end() && it->crc == crc && !taken; ++it) taken = found(it->index, p);
            if (taken) {
                p += window;
                if (p + window > to) return;
                fill(p);
                if (bufSize < window) return;
                crc = roller.start(buf.data());
                continue;
            }
        }
        if (p + window >= to) return;
        if (p + window >= bufStart + bufSize) {
            fill(p);
            if (bufSize <= window) return;
            crc = roller.start(buf.data());
        }
        const size_t i = static_cast<size_t>(p - bufStart);
        crc = roller.roll(buf[i], buf[i + window]);
        ++p;
    }
}

} // namespace rvkec::tool::format2
