// SPDX-License-Identifier: MIT
// Parity kernels of the encoder: p(x) = x^r * m(x) mod g(x) for a message of
// k bytes and a monic generator g of degree r.
//
// Every kernel but the AVX-512 one runs the blocked split-table register
// (parity/blocked.h); all give the same bytes; they differ only in the vector width they compute
// with. The build chooses the set (rs/common/kernel_set.h); nothing probes the
// processor: encodeParityFast takes the build's widest kernel that suits the
// code.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "rs/common/kernel_set.h"

namespace rvkec {

// One parity computation. The field's elements are bytes in the polynomial
// basis modulo poly (degree m, 2 .. 8), so doubling an element is a shift
// and a conditional XOR with the polynomial's low byte.
struct ParityJob {
    const uint8_t* g;       // r + 1 generator coefficients, constant term first, g[r] = 1
    int r;                  // parity bytes, 1 .. 254
    int m;                  // field degree
    uint32_t poly;          // field polynomial, bit m set
    const uint8_t* message; // k bytes, byte 0 the highest coefficient
    int k;                  // 1 .. 255 - r
    uint8_t* parity;        // receives r bytes, highest coefficient first
};

// The register's rows are padded to whole vectors and laid out at a stride
// of the next power of two; the tables of one call hold 32 rows per message
// byte of a step and stay within kTableBudget bytes.
inline constexpr size_t kTableBudget = 32 * 256;

// Largest number of message bytes per step (1, 2, 4 or 8) whose tables fit
// the budget, for rows of rowBytes bytes.
constexpr int maxStepBytes(int rowBytes)
{
    int s = 8;
    while (s > 1 && 32 * static_cast<size_t>(s) * std::bit_ceil(static_cast<size_t>(rowBytes)) > kTableBudget) s /= 2;
    return s;
}

// Bytes per step for a message of k bytes. Building the tables costs 32 rows
// per byte of a step, longer steps save time per message byte: the
// thresholds are where the two balance on a current x86 core.
constexpr int chooseStepBytes(int k, int rowBytes)
{
    const int s = k >= 200 ? 8 : k >= 48 ? 4 : k >= 24 ? 2 : 1;
    const int most = maxStepBytes(rowBytes);
    return s < most ? s : most;
}

// Row width (bytes) of the kernels: r bytes rounded up to whole vectors.
constexpr int rowBytesFor(int r, int width) { return (r + width - 1) / width * width; }

// Each kernel takes the bytes per step; 0 lets chooseStepBytes decide, any
// other value must be a power of two up to maxStepBytes of its row width.
void encodeParity_portable(const ParityJob& job, int step = 0);
inline constexpr int kParityWidth_portable = 16;
void encodeParity_sse41(const ParityJob& job, int step = 0);
inline constexpr int kParityWidth_sse41 = 16;
void encodeParity_avx2(const ParityJob& job, int step = 0);
inline constexpr int kParityWidth_avx2 = 32;
// AVX-512 with GFNI (kernels_avx512.cpp): its own method, not the blocked
// register, for fields of 256 elements and r <= 64 (step ignored); other
// codes go to the AVX2 kernel with the step, hence its width.
void encodeParity_avx512(const ParityJob& job, int step = 0);
inline constexpr int kParityWidth_avx512 = kParityWidth_avx2;

// The widest kernel of the build; registers of up to 16 bytes fill one
// 16-byte vector, and the SSE4.1 kernel is the faster one for them.
inline void encodeParityFast(const ParityJob& job)
{
    if constexpr (kKernelSet >= KernelSet::Avx512) {
        if (job.m == 8 && job.r <= 64)
            encodeParity_avx512(job);
        else if (job.r <= 16)
            encodeParity_sse41(job);
        else
            encodeParity_avx2(job);
    } else if constexpr (kKernelSet >= KernelSet::Avx2) {
        if (job.r <= 16)
            encodeParity_sse41(job);
        else
            encodeParity_avx2(job);
    } else if constexpr (kKernelSet >= KernelSet::Sse41) {
        encodeParity_sse41(job);
    } else {
        encodeParity_portable(job);
    }
}

} // namespace rvkec
