// The portable parity kernel: the blocked split-table register on 16-byte
// vectors held as plain byte arrays, with no processor-specific code. It
// gives the same bytes as the vector kernels on every build and is the
// kernel of builds without SIMD.
#include <cstring>

#include "rs/encode_blocked.h"
#include "rs/encode_kernels.h"

namespace rvkec {

namespace {

struct PortableOps {
    struct V {
        uint8_t b[16];
    };
    static constexpr int kWidth = 16;

    static V zero() { return V{}; }
    static V load(const uint8_t* p)
    {
        V v;
        std::memcpy(v.b, p, 16);
        return v;
    }
    static void store(uint8_t* p, const V& v) { std::memcpy(p, v.b, 16); }
    static V bxor(const V& a, const V& b)
    {
        V v;
        for (int i = 0; i < 16; ++i) v.b[i] = static_cast<uint8_t>(a.b[i] ^ b.b[i]);
        return v;
    }
    template <int S> static V shift(const V& lo, const V& hi)
    {
        V v;
        for (int i = 0; i < 16; ++i) v.b[i] = i + S < 16 ? lo.b[i + S] : hi.b[i + S - 16];
        return v;
    }
    template <int S> static V shiftLast(const V& lo) { return shift<S>(lo, V{}); }
    static uint64_t low64(const V& v) { return littleEndianBytes<8>(v.b); }

    struct Doubler {
        int topShift;      // m - 1: the bit that leaves the field when doubled
        uint8_t reduction; // the field polynomial's low byte
    };
    static Doubler doubler(int m, uint32_t poly) { return {m - 1, static_cast<uint8_t>(poly & 0xFF)}; }
    static V twice(const V& a, const Doubler& d)
    {
        V v;
        for (int i = 0; i < 16; ++i) {
            const unsigned x = a.b[i];
            v.b[i] = static_cast<uint8_t>((x << 1) ^ (((x >> d.topShift) & 1u) ? d.reduction : 0u));
        }
        return v;
    }
};

} // namespace

void encodeParityPortable(const ParityJob& job, int step) { dispatchBlocked<PortableOps>(job, step); }

} // namespace rvkec
