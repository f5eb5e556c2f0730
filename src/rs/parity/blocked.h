// SPDX-License-Identifier: MIT
// The blocked split-table register: systematic Reed-Solomon parity
// p(x) = x^r * m(x) mod g(x), K message bytes per step, generic in the
// vector type it computes with (Ops).
//
// The register R(x) (degree < r) holds x^r * (message so far) mod g. Its r
// coefficients lie in byte lanes highest first: lane i is the coefficient of
// x^(r-1-i), padded with zero lanes to whole vectors. Feeding K message
// bytes b_1 .. b_K (b_1 the highest) gives
//   R'(x) = R(x) * x^K + (b_1 x^(K-1) + ... + b_K) * x^r   mod g
//         = R_lo(x) * x^K + sum_i t_i * h_i(x),
// where t_i = b_i + (coefficient of x^(r-i) of R), i.e. message byte XOR
// register lane i-1 (a zero padding lane when i > r), h_i = x^(r+K-i) mod g,
// and R_lo * x^K is the register shifted down by K lanes, zeros coming in.
// The K values t_i depend only on the register before the step, so the K
// table look-ups of a step are independent of one another.
//
// Each product t * h_i is split by nibbles: t * h = lo[t & 15] ^ hi[t >> 4]
// with lo[v] = v * h and hi[v] = (16 v) * h (multiplication by a field
// element is GF(2)-linear in its bits). Per call and on the stack, the
// tables are built from the eight doublings 2^b * h_i (b = 0 .. 7) by XOR
// combinations; h_K = g - x^r, and h_(i-1) = x * h_i mod g is a shift by one
// lane plus (top lane) * h_K, read from h_K's own tables. Rows of hi for
// nibbles that are no field element (fields below 256 elements) are built
// all the same but never read, since every t is a field element.
//
// A message whose length is not a multiple of K starts with a short step
// padded by leading zero bytes, which leave the remainder unchanged.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "rs/parity/kernels.h"

namespace rvkec {

// Bytes p[0 .. K-1] as an integer, p[0] in the lowest byte.
template <int K>
inline uint64_t littleEndianBytes(const uint8_t* p)
{
    if constexpr (std::endian::native == std::endian::little && K == 8) {
        uint64_t t;
        std::memcpy(&t, p, 8);
        return t;
    } else if constexpr (std::endian::native == std::endian::little && K == 4) {
        uint32_t t;
        std::memcpy(&t, p, 4);
        return t;
    } else {
        uint64_t t = 0;
        for (int i = K - 1; i >= 0; --i) t = (t << 8) | p[i];
        return t;
    }
}

// Makes the compiler finish computing v here, which keeps it from holding
// every row address and loaded value of a step live at once (and spilling).
inline void keepInRegister(uint64_t& v)
{
#if defined(__GNUC__)
    __asm__("" : "+r"(v));
#else
    (void)v;
#endif
}

// Ops supplies: V (vector of kWidth byte lanes), zero, load, store (any
// alignment), bxor, shift<S>(lo, hi) (lanes moved down by S, the top S lanes
// taken from hi's bottom), shiftLast<S>(v) (zeros come in), low64 (lanes 0 .. 7
// as littleEndianBytes would read them), and Doubler doubler(m, poly) with
// twice(v, d) (every lane times the element 2).
template <class Ops, int NV, int K>
void encodeBlocked(const ParityJob& job)
{
    using V = typename Ops::V;
    constexpr int W = Ops::kWidth;
    constexpr int RB = NV * W;                 // bytes of a row that are used
    constexpr size_t RS = std::bit_ceil(size_t{RB}); // row stride, a power of two
    constexpr int L = std::countr_zero(RS);
    static_assert(K == 1 || K == 2 || K == 4 || K == 8);
    static_assert(K * 32 * RS <= kTableBudget, "the tables exceed the stack budget");

    const int r = job.r;
    // Tables: position p's low-nibble rows start at tab + 32 p RS, its
    // high-nibble rows 16 RS later; row v at + v RS.
    alignas(32) uint8_t tab[K * 32 * RS];
    constexpr size_t kHalf = 16 * RS;
    constexpr size_t kPosition = 32 * RS;

    auto shiftAll = [](V* v, auto lanes) {
        constexpr int S = decltype(lanes)::value;
        for (int j = 0; j + 1 < NV; ++j) v[j] = Ops::template shift<S>(v[j], v[j + 1]);
        v[NV - 1] = Ops::template shiftLast<S>(v[NV - 1]);
    };
    // Byte offset of the row picked by the nibble at bit SH of t.
    auto rowOffset = [](uint64_t t, auto bit) -> size_t {
        constexpr int SH = decltype(bit)::value;
        constexpr uint64_t kMask = uint64_t{15} << L;
        if constexpr (SH >= L)
            return static_cast<size_t>((t >> (SH - L)) & kMask);
        else
            return static_cast<size_t>((t << (L - SH)) & kMask);
    };

    // h_K = g - x^r in lane order.
    alignas(32) uint8_t lanes[RB];
    for (int i = 0; i < RB; ++i) lanes[i] = i < r ? job.g[r - 1 - i] : 0;
    V h[NV];
    for (int j = 0; j < NV; ++j) h[j] = Ops::load(lanes + j * W);

    const typename Ops::Doubler dbl = Ops::doubler(job.m, job.poly);
    const uint8_t* const last = tab + (K - 1) * kPosition;
    for (int pos = K - 1;; --pos) {
        uint8_t* const t = tab + static_cast<size_t>(pos) * kPosition;
        for (int j = 0; j < NV; ++j) {
            V s[8];
            s[0] = h[j];
            for (int b = 1; b < 8; ++b) s[b] = Ops::twice(s[b - 1], dbl);
            // Rows in Gray-code order: each differs from the one before by
            // one doubling.
            for (int half = 0; half < 2; ++half) {
                uint8_t* const rows = t + static_cast<size_t>(half) * kHalf + static_cast<size_t>(j) * W;
                V acc = Ops::zero();
                Ops::store(rows, acc);
                for (unsigned i = 1; i < 16; ++i) {
                    acc = Ops::bxor(acc, s[half * 4 + std::countr_zero(i)]);
                    Ops::store(rows + (i ^ (i >> 1)) * RS, acc);
                }
            }
        }
        if (pos == 0) break;
        const uint64_t top = Ops::low64(h[0]);
        const uint8_t* lo = last + rowOffset(top, std::integral_constant<int, 0>{});
        const uint8_t* hi = last + kHalf + rowOffset(top, std::integral_constant<int, 4>{});
        shiftAll(h, std::integral_constant<int, 1>{});
        for (int j = 0; j < NV; ++j)
            h[j] = Ops::bxor(h[j], Ops::bxor(Ops::load(lo + j * W), Ops::load(hi + j * W)));
    }

    V reg[NV];
    for (int j = 0; j < NV; ++j) reg[j] = Ops::zero();

    // One step: t holds t_1 .. t_K in its bytes, lowest byte first. Returns
    // the new register's lanes 0 .. 7 as low64 would read them. For steps of
    // up to 4 bytes they are computed beside the vectors from 8-byte scalar
    // loads of the same rows, so that the next step's indices wait only for
    // scalar loads and XORs, not for the vector sum and its move out of the
    // vector unit; with 8 bytes the extra loads cost more than they save.
    constexpr bool kSideSum = K <= 4;
    auto step = [&](uint64_t t) -> uint64_t {
        V acc[2][NV];
        uint64_t low = 0;
        [&]<int... P>(std::integer_sequence<int, P...>) {
            auto one = [&](auto pc) {
                constexpr int p = decltype(pc)::value;
                const uint8_t* lo = tab + p * kPosition + rowOffset(t, std::integral_constant<int, 8 * p>{});
                const uint8_t* hi =
                    tab + p * kPosition + kHalf + rowOffset(t, std::integral_constant<int, 8 * p + 4>{});
                if constexpr (kSideSum) {
                    low ^= littleEndianBytes<8>(lo) ^ littleEndianBytes<8>(hi);
                    keepInRegister(low);
                }
                for (int j = 0; j < NV; ++j) {
                    const V x = Ops::bxor(Ops::load(lo + j * W), Ops::load(hi + j * W));
                    if constexpr (p < 2)
                        acc[p][j] = x;
                    else
                        acc[p & 1][j] = Ops::bxor(acc[p & 1][j], x);
                }
            };
            (one(std::integral_constant<int, P>{}), ...);
        }(std::make_integer_sequence<int, K>{});
        shiftAll(reg, std::integral_constant<int, K>{});
        const uint64_t carried = Ops::low64(reg[0]);
        for (int j = 0; j < NV; ++j) {
            if constexpr (K == 1)
                reg[j] = Ops::bxor(reg[j], acc[0][j]);
            else
                reg[j] = Ops::bxor(reg[j], Ops::bxor(acc[0][j], acc[1][j]));
        }
        if constexpr (kSideSum)
            return carried ^ low;
        else
            return Ops::low64(reg[0]);
    };

    // The first step takes the head, padded in front with zero bytes; the
    // register is still zero. One call site keeps the step inline.
    const uint8_t* msg = job.message;
    const int head = job.k % K;
    uint64_t t;
    int i;
    if (head != 0) {
        uint8_t first[8] = {};
        std::memcpy(first + (K - head), msg, static_cast<size_t>(head));
        t = littleEndianBytes<K>(first);
        i = head;
    } else {
        t = littleEndianBytes<K>(msg);
        i = K;
    }
    for (;;) {
        const uint64_t lanes07 = step(t);
        if (i >= job.k) break;
        t = lanes07 ^ littleEndianBytes<K>(msg + i);
        i += K;
    }

    for (int j = 0; j < NV; ++j) Ops::store(lanes + j * W, reg[j]);
    std::memcpy(job.parity, lanes, static_cast<size_t>(r));
}

using ParityKernel = void (*)(const ParityJob&);

// The instantiation for NV vectors and K bytes per step, or none where its
// tables would exceed the budget.
template <class Ops, int NV, int K>
constexpr ParityKernel blockedEntry()
{
    if constexpr (K * 32 * std::bit_ceil(size_t{NV * Ops::kWidth}) <= kTableBudget)
        return &encodeBlocked<Ops, NV, K>;
    else
        return nullptr;
}

// Entry [NV - 1][log2 K] for rows of 1 .. 256 / kWidth vectors.
template <class Ops, size_t... I>
constexpr auto blockedTable(std::index_sequence<I...>)
{
    return std::array<std::array<ParityKernel, 4>, sizeof...(I)>{
        {{blockedEntry<Ops, static_cast<int>(I) + 1, 1>(), blockedEntry<Ops, static_cast<int>(I) + 1, 2>(),
          blockedEntry<Ops, static_cast<int>(I) + 1, 4>(), blockedEntry<Ops, static_cast<int>(I) + 1, 8>()}...}};
}

// Runs the instantiation for the job's row width and the given step
// (0: chosen from k).
template <class Ops>
void dispatchBlocked(const ParityJob& job, int step)
{
    constexpr int W = Ops::kWidth;
    static constexpr auto kTable = blockedTable<Ops>(std::make_index_sequence<256 / W>());
    const int rowBytes = rowBytesFor(job.r, W);
    if (step == 0) step = chooseStepBytes(job.k, rowBytes);
    kTable[static_cast<size_t>(rowBytes / W - 1)][static_cast<size_t>(std::countr_zero(static_cast<unsigned>(step)))](job);
}

} // namespace rvkec
