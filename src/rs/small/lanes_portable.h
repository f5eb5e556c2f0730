// SPDX-License-Identifier: MIT
// The 16-lane byte operations of the small-field decoder, one byte at a
// time: the portable twin of small/lanes_sse41.h. Every operation gives the
// bytes of the SSE4.1 instruction it stands for (a shuffle control byte with
// its top bit set yields 0, otherwise its low four bits index the table).
#pragma once

#include <cstdint>

namespace rvkec {

struct SmallLanesPortable {
    struct V {
        uint8_t b[16];
    };

    static V load(const uint8_t* p)
    {
        V v;
        for (int i = 0; i < 16; ++i) v.b[i] = p[i];
        return v;
    }
    static void store(uint8_t* p, V v)
    {
        for (int i = 0; i < 16; ++i) p[i] = v.b[i];
    }
    static V set1(uint8_t x)
    {
        V v;
        for (int i = 0; i < 16; ++i) v.b[i] = x;
        return v;
    }
    static V zero() { return set1(0); }

    template <class Op> static V map2(V a, V b, Op op)
    {
        V v;
        for (int i = 0; i < 16; ++i) v.b[i] = static_cast<uint8_t>(op(a.b[i], b.b[i]));
        return v;
    }
    static V shuffle(V table, V idx)
    {
        return map2(table, idx, [&](uint8_t, uint8_t c) { return (c & 0x80) ? 0 : table.b[c & 15]; });
    }
    static V add(V a, V b) { return map2(a, b, [](uint8_t x, uint8_t y) { return x + y; }); }
    static V sub(V a, V b) { return map2(a, b, [](uint8_t x, uint8_t y) { return x - y; }); }
    static V minu(V a, V b) { return map2(a, b, [](uint8_t x, uint8_t y) { return x < y ? x : y; }); }
    static V bxor(V a, V b) { return map2(a, b, [](uint8_t x, uint8_t y) { return x ^ y; }); }
    static V band(V a, V b) { return map2(a, b, [](uint8_t x, uint8_t y) { return x & y; }); }
    static V bor(V a, V b) { return map2(a, b, [](uint8_t x, uint8_t y) { return x | y; }); }
    static V andnot(V a, V b) { return map2(a, b, [](uint8_t x, uint8_t y) { return ~x & y; }); }
    static V eq(V a, V b) { return map2(a, b, [](uint8_t x, uint8_t y) { return x == y ? 0xFF : 0; }); }

    // Bit i = the top bit of lane i.
    static unsigned mask(V v)
    {
        unsigned m = 0;
        for (int i = 0; i < 16; ++i) m |= static_cast<unsigned>(v.b[i] >> 7) << i;
        return m;
    }
    // Lane i + 1 := lane i, lane 0 := 0 (a polynomial times x).
    static V up1(V v)
    {
        V r;
        r.b[0] = 0;
        for (int i = 1; i < 16; ++i) r.b[i] = v.b[i - 1];
        return r;
    }
    // Lane i := lane i + 1, lane 15 := 0.
    static V down1(V v)
    {
        V r;
        for (int i = 0; i < 15; ++i) r.b[i] = v.b[i + 1];
        r.b[15] = 0;
        return r;
    }
    // Lane i + s := lane i, lanes below s := 0 (0 <= s <= 16).
    static V shiftUp(V v, int s)
    {
        V r;
        for (int i = 0; i < 16; ++i) r.b[i] = i >= s ? v.b[i - s] : 0;
        return r;
    }
    // Lane i := lane i + s, lanes from 16 - s := 0 (0 <= s <= 16).
    static V shiftDown(V v, int s)
    {
        V r;
        for (int i = 0; i < 16; ++i) r.b[i] = i + s < 16 ? v.b[i + s] : 0;
        return r;
    }
    static uint8_t lane0(V v) { return v.b[0]; }
    static uint8_t lane15(V v) { return v.b[15]; }
    // XOR of the 16 lanes.
    static uint8_t hxor(V v)
    {
        uint8_t s = 0;
        for (int i = 0; i < 16; ++i) s ^= v.b[i];
        return s;
    }
    // Lane i := XOR of the lanes of v[i] for i < count (count <= 16, every
    // lane of the inputs below 16); the other lanes 0. v holds 8 vectors
    // when count <= 8, else 16, those from count on all 0.
    static V hxorEach(const V* v, int count)
    {
        V r = zero();
        for (int i = 0; i < count; ++i) r.b[i] = hxor(v[i]);
        return r;
    }
    // Lane p := codeword byte n - 1 - p for p < n, 0 above (2 <= n <= 15).
    static V loadReversed(const uint8_t* codeword, int n)
    {
        V r = zero();
        for (int p = 0; p < n; ++p) r.b[p] = codeword[n - 1 - p];
        return r;
    }
};

} // namespace rvkec
