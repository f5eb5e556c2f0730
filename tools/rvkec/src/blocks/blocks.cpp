// SPDX-License-Identifier: MIT
// Block encoding and decoding: the transposition between rows and stored
// order (16 x 16 tiles in vector registers where SSE2 is there, pairs of them
// in AVX2 registers on processors that have AVX2, the ragged edges by
// overlapping tiles), erasures
// for missing stored bytes, and the bookkeeping of what each row's decoding
// changed.
//
// Invariant kept by decodeBlock: a row either decodes to a codeword whose
// padding (message bytes beyond the block's data) is zero, or it counts as
// failed and its bytes stay as received.
#include "blocks/blocks.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace rvkec::tool {
namespace {

constexpr size_t kTile = 16;

size_t rowDataBytes(const Block& b, uint32_t row)
{
    const size_t start = size_t{row} * static_cast<size_t>(b.rowMessage);
    if (start >= b.payloadBytes) return 0;
    return std::min(static_cast<size_t>(b.rowMessage), b.payloadBytes - start);
}

} // namespace

namespace {

// dst[j * dstStride + i] = src[i * srcStride + j] for i < rows, j < cols.
void transposeScalar(const uint8_t* src, size_t srcStride, size_t rows, size_t cols, uint8_t* dst, size_t dstStride)
{
    for (size_t i0 = 0; i0 < rows; i0 += kTile) {
        const size_t i1 = std::min(rows, i0 + kTile);
        for (size_t j0 = 0; j0 < cols; j0 += kTile) {
            const size_t j1 = std::min(cols, j0 + kTile);
            for (size_t j = j0; j < j1; ++j)
                for (size_t i = i0; i < i1; ++i) dst[j * dstStride + i] = src[i * srcStride + j];
        }
    }
}

#ifdef __SSE2__
// One 16 x 16 tile in registers: four rounds of unpacking pairs of rows
// (bytes, words, double words, quad words). Afterwards register r holds the
// column whose index is r with its four bits reversed.
void transposeTile(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride)
{
    __m128i a[16], b[16];
    for (int i = 0; i < 16; ++i) a[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + static_cast<size_t>(i) * srcStride));
    for (int i = 0; i < 8; ++i) {
        b[i] = _mm_unpacklo_epi8(a[2 * i], a[2 * i + 1]);
        b[i + 8] = _mm_unpackhi_epi8(a[2 * i], a[2 * i + 1]);
    }
    for (int i = 0; i < 8; ++i) {
        a[i] = _mm_unpacklo_epi16(b[2 * i], b[2 * i + 1]);
        a[i + 8] = _mm_unpackhi_epi16(b[2 * i], b[2 * i + 1]);
    }
    for (int i = 0; i < 8; ++i) {
        b[i] = _mm_unpacklo_epi32(a[2 * i], a[2 * i + 1]);
        b[i + 8] = _mm_unpackhi_epi32(a[2 * i], a[2 * i + 1]);
    }
    for (int i = 0; i < 8; ++i) {
        a[i] = _mm_unpacklo_epi64(b[2 * i], b[2 * i + 1]);
        a[i + 8] = _mm_unpackhi_epi64(b[2 * i], b[2 * i + 1]);
    }
    static constexpr int kReversed[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    for (int j = 0; j < 16; ++j)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + static_cast<size_t>(j) * dstStride), a[kReversed[j]]);
}
#endif

#if defined(__x86_64__) || defined(__i386__)
#define RVKEC_TOOL_AVX2_TILES 1
// Two 16 x 16 tiles side by side, one in each 128-bit lane: the same four
// rounds of unpacking (they stay within lanes), so that each instruction
// moves twice the bytes. Register r then holds column rev(r) of the left
// tile in its low lane and of the right tile in its high lane.
__attribute__((target("avx2"))) void transposeTilePair(const uint8_t* src, size_t srcStride, uint8_t* dst,
                                                        size_t dstStride)
{
    __m256i a[16], b[16];
    for (int i = 0; i < 16; ++i)
        a[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + static_cast<size_t>(i) * srcStride));
    for (int i = 0; i < 8; ++i) {
        b[i] = _mm256_unpacklo_epi8(a[2 * i], a[2 * i + 1]);
        b[i + 8] = _mm256_unpackhi_epi8(a[2 * i], a[2 * i + 1]);
    }
    for (int i = 0; i < 8; ++i) {
        a[i] = _mm256_unpacklo_epi16(b[2 * i], b[2 * i + 1]);
        a[i + 8] = _mm256_unpackhi_epi16(b[2 * i], b[2 * i + 1]);
    }
    for (int i = 0; i < 8; ++i) {
        b[i] = _mm256_unpacklo_epi32(a[2 * i], a[2 * i + 1]);
        b[i + 8] = _mm256_unpackhi_epi32(a[2 * i], a[2 * i + 1]);
    }
    for (int i = 0; i < 8; ++i) {
        a[i] = _mm256_unpacklo_epi64(b[2 * i], b[2 * i + 1]);
        a[i + 8] = _mm256_unpackhi_epi64(b[2 * i], b[2 * i + 1]);
    }
    static constexpr int kReversed[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    for (int j = 0; j < 16; ++j) {
        const __m256i v = a[kReversed[j]];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + static_cast<size_t>(j) * dstStride), _mm256_castsi256_si128(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + static_cast<size_t>(j + 16) * dstStride),
                         _mm256_extracti128_si256(v, 1));
    }
}

__attribute__((target("avx2"))) void transposeAvx2(const uint8_t* src, size_t srcStride, size_t rows, size_t cols,
                                                    uint8_t* dst, size_t dstStride)
{
    for (size_t i0 = 0; i0 < rows; i0 += kTile) {
        const size_t i = std::min(i0, rows - kTile);
        for (size_t j0 = 0; j0 < cols; j0 += 2 * kTile) {
            const size_t j = std::min(j0, cols - 2 * kTile);
            transposeTilePair(src + i * srcStride + j, srcStride, dst + j * dstStride + i, dstStride);
        }
    }
}
#endif

// Whole tiles with vectors. A ragged edge takes one more tile that overlaps
// its neighbour: the bytes both write are the same.
void transposeSse2(const uint8_t* src, size_t srcStride, size_t rows, size_t cols, uint8_t* dst, size_t dstStride)
{
#ifdef __SSE2__
    for (size_t i0 = 0; i0 < rows; i0 += kTile) {
        const size_t i = std::min(i0, rows - kTile);
        for (size_t j0 = 0; j0 < cols; j0 += kTile) {
            const size_t j = std::min(j0, cols - kTile);
            transposeTile(src + i * srcStride + j, srcStride, dst + j * dstStride + i, dstStride);
        }
    }
#else
    transposeScalar(src, srcStride, rows, cols, dst, dstStride);
#endif
}

bool haveAvx2()
{
#ifdef RVKEC_TOOL_AVX2_TILES
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
#else
    return false;
#endif
}

void transposeWith(TransposeKernel kernel, const uint8_t* src, size_t srcStride, size_t rows, size_t cols,
                   uint8_t* dst, size_t dstStride)
{
    // Matrices too small for a tile go byte by byte, whatever the kernel.
#ifdef RVKEC_TOOL_AVX2_TILES
    if (kernel == TransposeKernel::Avx2 && rows >= kTile && cols >= 2 * kTile)
        return transposeAvx2(src, srcStride, rows, cols, dst, dstStride);
#endif
    if (kernel != TransposeKernel::Scalar && rows >= kTile && cols >= kTile)
        return transposeSse2(src, srcStride, rows, cols, dst, dstStride);
    transposeScalar(src, srcStride, rows, cols, dst, dstStride);
}

} // namespace

#ifdef RVKEC_TOOL_AVX2_TILES
namespace {

// 32 bytes a step: the bits of the unequal ones counted; the last bytes in
// one more vector that overlaps the ones before, those counted masked off.
__attribute__((target("avx2,popcnt"))) size_t countDifferencesAvx2(const uint8_t* a, const uint8_t* b, size_t size)
{
    size_t count = 0, j = 0;
    for (; j + 32 <= size; j += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + j));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + j));
        count += 32 - static_cast<size_t>(__builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, y)))));
    }
    if (j < size) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + size - 32));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + size - 32));
        const unsigned differ = ~static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, y)));
        count += static_cast<size_t>(__builtin_popcount(differ >> (32 - (size - j))));
    }
    return count;
}

} // namespace
#endif

// With vectors: each lane counts the equal bytes at its position (the
// compare gives -1 for equal), at most 255 rounds before the lanes are summed.
size_t countDifferences(const uint8_t* a, const uint8_t* b, size_t size)
{
#ifdef RVKEC_TOOL_AVX2_TILES
    if (size >= 32 && haveAvx2()) return countDifferencesAvx2(a, b, size);
#endif
    size_t count = 0, j = 0;
#ifdef __SSE2__
    while (j + 16 <= size) {
        const size_t rounds = std::min<size_t>((size - j) / 16, 255);
        __m128i equal = _mm_setzero_si128();
        for (size_t r = 0; r < rounds; ++r, j += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + j));
            equal = _mm_sub_epi8(equal, _mm_cmpeq_epi8(x, y));
        }
        const __m128i sums = _mm_sad_epu8(equal, _mm_setzero_si128());
        const size_t same = static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
                            static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
        count += 16 * rounds - same;
    }
    // The last bytes in one more vector that overlaps the ones before,
    // those counted already masked off.
    if (j < size && size >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + size - 16));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + size - 16));
        const unsigned differ = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xFFFFu;
        return count + static_cast<size_t>(__builtin_popcount(differ >> (16 - (size - j))));
    }
#endif
    for (; j < size; ++j) count += a[j] != b[j];
    return count;
}

#ifdef RVKEC_TOOL_AVX2_TILES
namespace {

// The compare masks of 32 bytes a step first (most words differ in a byte
// or two, or none), then the positions read off the few masks not zero.
__attribute__((target("avx2,bmi"))) size_t differingPositionsAvx2(const uint8_t* a, const uint8_t* b, size_t size,
                                                                  uint8_t* positions)
{
    uint32_t masks[8];
    const size_t steps = size / 32;
    uint32_t any = 0;
    for (size_t s = 0; s < steps; ++s) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 32 * s));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 32 * s));
        masks[s] = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, y)));
        any |= masks[s];
    }
    size_t count = 0;
    if (any)
        for (size_t s = 0; s < steps; ++s)
            for (uint32_t m = masks[s]; m; m &= m - 1)
                positions[count++] = static_cast<uint8_t>(32 * s + static_cast<size_t>(__builtin_ctz(m)));
    for (size_t j = 32 * steps; j < size; ++j)
        if (a[j] != b[j]) positions[count++] = static_cast<uint8_t>(j);
    return count;
}

} // namespace
#endif

// 16 positions a step, the unequal ones read off the compare's mask.
size_t differingPositions(const uint8_t* a, const uint8_t* b, size_t size, uint8_t* positions)
{
    size = std::min<size_t>(size, 256);
#ifdef RVKEC_TOOL_AVX2_TILES
    if (haveAvx2()) return differingPositionsAvx2(a, b, size, positions);
#endif
    size_t count = 0, j = 0;
#ifdef __SSE2__
    for (; j + 16 <= size; j += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + j));
        unsigned differ = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xFFFFu;
        while (differ) {
            positions[count++] = static_cast<uint8_t>(j + static_cast<size_t>(__builtin_ctz(differ)));
            differ &= differ - 1;
        }
    }
#endif
    for (; j < size; ++j)
        if (a[j] != b[j]) positions[count++] = static_cast<uint8_t>(j);
    return count;
}

bool transposeKernelAvailable(TransposeKernel kernel)
{
    switch (kernel) {
    case TransposeKernel::Scalar: return true;
#ifdef __SSE2__
    case TransposeKernel::Sse2: return true;
#else
    case TransposeKernel::Sse2: return false;
#endif
    case TransposeKernel::Avx2: return haveAvx2();
    }
    return false;
}

TransposeKernel bestTransposeKernel()
{
    if (transposeKernelAvailable(TransposeKernel::Avx2)) return TransposeKernel::Avx2;
    if (transposeKernelAvailable(TransposeKernel::Sse2)) return TransposeKernel::Sse2;
    return TransposeKernel::Scalar;
}

void interleaveWith(TransposeKernel kernel, const uint8_t* matrix, uint32_t rows, int rowLength, uint8_t* stored)
{
    transposeWith(kernel, matrix, static_cast<size_t>(rowLength), rows, static_cast<size_t>(rowLength), stored, rows);
}

void deinterleaveWith(TransposeKernel kernel, const uint8_t* stored, uint32_t rows, int rowLength, uint8_t* matrix)
{
    transposeWith(kernel, stored, rows, static_cast<size_t>(rowLength), rows, matrix, static_cast<size_t>(rowLength));
}

void transpose(const uint8_t* src, size_t srcStride, size_t rows, size_t cols, uint8_t* dst, size_t dstStride)
{
    static const TransposeKernel best = bestTransposeKernel();
    transposeWith(best, src, srcStride, rows, cols, dst, dstStride);
}

void interleave(const uint8_t* matrix, uint32_t rows, int rowLength, uint8_t* stored)
{
    static const TransposeKernel best = bestTransposeKernel();
    interleaveWith(best, matrix, rows, rowLength, stored);
}

void deinterleave(const uint8_t* stored, uint32_t rows, int rowLength, uint8_t* matrix)
{
    static const TransposeKernel best = bestTransposeKernel();
    deinterleaveWith(best, stored, rows, rowLength, matrix);
}

void encodeBlock(const Block& b, const uint8_t* payload, uint8_t* stored, RowCodec& codec, BlockScratch& s)
{
    const size_t L = static_cast<size_t>(b.rowLength);
    const size_t k = static_cast<size_t>(b.rowMessage);
    s.matrix.resize(b.storedBytes());
    for (uint32_t c = 0; c < b.rows; ++c) {
        uint8_t* row = s.matrix.data() + c * L;
        const uint8_t* message = payload + size_t{c} * k;
        const size_t data = rowDataBytes(b, c);
        if (data < k) {
            // The end of the last block: the message padded with zeros.
            if (data != 0) std::memcpy(row, message, data);
            std::memset(row + data, 0, k - data);
            message = row;
        }
        codec.encode(message, row, b.rowLength);
    }
    interleave(s.matrix.data(), b.rows, b.rowLength, stored);
}

BlockDecode decodeBlock(const Block& b, const uint8_t* stored, size_t available, uint8_t* payload, RowCodec& codec,
                        BlockScratch& s, size_t erasedFrom, size_t erasedTo)
{
    const size_t L = static_cast<size_t>(b.rowLength);
    const size_t total = b.storedBytes();
    available = std::min(available, total);
    erasedTo = std::min(erasedTo, available);
    erasedFrom = std::min(erasedFrom, erasedTo);
    auto erased = [&](size_t i) { return i >= available || (i >= erasedFrom && i < erasedTo); };
    s.matrix.resize(total);
    if (available == total && erasedFrom == erasedTo) {
        deinterleave(stored, b.rows, b.rowLength, s.matrix.data());
    } else {
        for (size_t i = 0; i < total; ++i) s.matrix[(i % b.rows) * L + i / b.rows] = erased(i) ? 0 : stored[i];
    }
    s.before.resize(L);

    BlockDecode out;
    out.codewords = b.rows;
    for (uint32_t c = 0; c < b.rows; ++c) {
        uint8_t* row = s.matrix.data() + c * L;
        // Row c's stored bytes are c, c + D, c + 2D, ...: those at or past
        // `available` are missing (a suffix of the row), those in the erased
        // range lost.
        s.erasures.clear();
        if (available < total || erasedFrom < erasedTo)
            for (size_t j = 0; j < L; ++j)
                if (erased(j * b.rows + c)) s.erasures.push_back(static_cast<int>(j));
        const size_t data = rowDataBytes(b, c);
        std::memcpy(s.before.data(), row, L);

        bool ok = s.erasures.size() <= static_cast<size_t>(codec.parity());
        if (ok) ok = codec.decode(row, b.rowLength, s.erasures.data(), static_cast<int>(s.erasures.size()));
        // Padding must decode to zeros; anything else is a wrong codeword.
        if (ok) {
            const uint8_t* pad = row + data;
            const size_t padBytes = static_cast<size_t>(b.rowMessage) - data;
            ok = std::all_of(pad, pad + padBytes, [](uint8_t v) { return v == 0; });
        }
        bool touched = !ok || !s.erasures.empty();
        uint64_t changed = 0;
        if (ok) {
            changed = countDifferences(row, s.before.data(), L);
            out.symbols += changed;
            out.errors += changed;
            for (const int e : s.erasures) out.errors -= row[static_cast<size_t>(e)] != s.before[static_cast<size_t>(e)];
            out.corrected += changed != 0;
            touched = touched || changed != 0;
        } else {
            std::memcpy(row, s.before.data(), L);
            out.failedRows.push_back(c);
        }
        if (touched) {
            // FNV-1a over the row's number and what it needed.
            for (const uint64_t v : {uint64_t{c}, ok ? changed : ~uint64_t{0}, uint64_t{s.erasures.size()}})
                out.repairedRows = (out.repairedRows ^ v) * 0x100000001B3ull;
            ++out.repairedCount;
        }
        if (data != 0) std::memcpy(payload + size_t{c} * static_cast<size_t>(b.rowMessage), row, data);
    }
    return out;
}

ByteRange rowRange(const Block& b, uint32_t row)
{
    const size_t data = rowDataBytes(b, row);
    const uint64_t first = b.payloadOffset + uint64_t{row} * static_cast<uint64_t>(b.rowMessage);
    return data ? ByteRange{first, first + data} : ByteRange{first, first};
}

void appendRange(std::vector<ByteRange>& ranges, ByteRange r)
{
    if (r.first == r.last) return;
    if (!ranges.empty() && ranges.back().last >= r.first) {
        ranges.back().last = std::max(ranges.back().last, r.last);
        return;
    }
    ranges.push_back(r);
}

std::vector<ByteRange> unite(const std::vector<ByteRange>& a, const std::vector<ByteRange>& b)
{
    std::vector<ByteRange> all;
    all.reserve(a.size() + b.size());
    std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(all),
               [](const ByteRange& x, const ByteRange& y) { return x.first < y.first; });
    std::vector<ByteRange> out;
    for (const ByteRange& r : all) appendRange(out, r);
    return out;
}

} // namespace rvkec::tool
