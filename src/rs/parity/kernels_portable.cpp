// SPDX-License-Identifier: MIT
// The portable parity kernel: the blocked split-table register on 16-byte
// vectors held as pairs of 64-bit words, with no processor-specific code. It
// gives the same bytes as the vector kernels on every build and is the
// kernel of builds without SIMD.
#include <bit>
#include <cstring>

#include "rs/parity/blocked.h"
#include "rs/parity/kernels.h"

namespace rvkec {

namespace {

// A 16-byte vector as two 64-bit words; lane i is byte i % 8 of word i / 8,
// counted from the least significant byte, whatever the byte order of the
// machine.
struct PortableOps {
    struct V {
        uint64_t w[2];
    };
    static constexpr int kWidth = 16;
    static constexpr uint64_t kLowBits = 0x0101010101010101u;

    static V zero() { return V{{0, 0}}; }
    static V load(const uint8_t* p) { return V{{littleEndianBytes<8>(p), littleEndianBytes<8>(p + 8)}}; }
    static void store(uint8_t* p, const V& v)
    {
        storeWord(p, v.w[0]);
        storeWord(p + 8, v.w[1]);
    }
    static void storeWord(uint8_t* p, uint64_t w)
    {
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(p, &w, 8);
        } else {
            for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(w >> (8 * i));
        }
    }
    static V bxor(const V& a, const V& b) { return V{{a.w[0] ^ b.w[0], a.w[1] ^ b.w[1]}}; }
    template <int S> static V shift(const V& lo, const V& hi)
    {
        if constexpr (S == 8) {
            return V{{lo.w[1], hi.w[0]}};
        } else {
            return V{{(lo.w[0] >> (8 * S)) | (lo.w[1] << (64 - 8 * S)), (lo.w[1] >> (8 * S)) | (hi.w[0] << (64 - 8 * S))}};
        }
    }
    template <int S> static V shiftLast(const V& lo) { return shift<S>(lo, zero()); }
    static uint64_t low64(const V& v) { return v.w[0]; }

    struct Doubler {
        int topShift;       // m - 1: the bit that leaves the field when doubled
        uint64_t reduction; // the field polynomial's low byte
    };
    static Doubler doubler(int m, uint32_t poly) { return {m - 1, poly & 0xFF}; }
    // Per byte: shift up, drop what crosses into the next byte, and add the
    // reduction where bit m - 1 was set (a 0/1 byte times the reduction
    // stays within its byte).
    static uint64_t twiceWord(uint64_t w, const Doubler& d)
    {
        return ((w << 1) & ~kLowBits) ^ (((w >> d.topShift) & kLowBits) * d.reduction);
    }
    static V twice(const V& a, const Doubler& d) { return V{{twiceWord(a.w[0], d), twiceWord(a.w[1], d)}}; }
};

} // namespace

void encodeParity_portable(const ParityJob& job, int step) { dispatchBlocked<PortableOps>(job, step); }

} // namespace rvkec
