// SPDX-License-Identifier: MIT
// Encoding and decoding one block: payload <-> rows (codewords) <-> stored
// bytes, the rows interleaved so that stored byte j*D + c is byte j of row c.
//
// A burst of b consecutive stored bytes touches each row at most ceil(b / D)
// times, so a block corrects any burst of up to D * floor((n-k)/2) bytes.
// Stored bytes that are missing (a truncated file) become erasures of their
// rows; a row can be rebuilt from up to n-k erasures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "blocks/container.h"

namespace rvkec::tool {

// stored[j*rows + c] = matrix[c*rowLength + j]
void interleave(const uint8_t* matrix, uint32_t rows, int rowLength, uint8_t* stored);
// The inverse of interleave.
void deinterleave(const uint8_t* stored, uint32_t rows, int rowLength, uint8_t* matrix);

// dst[j * dstStride + i] = src[i * srcStride + j] for i < rows, j < cols,
// with the best kernel available. Strides that are not multiples of 4 KiB
// keep the tiles' rows in different cache sets.
void transpose(const uint8_t* src, size_t srcStride, size_t rows, size_t cols, uint8_t* dst, size_t dstStride);

// The number of positions where a and b differ.
size_t countDifferences(const uint8_t* a, const uint8_t* b, size_t size);
// The positions where a and b differ, in order, for size <= 256 (a codeword):
// their count, and the positions in positions[0..count).
size_t differingPositions(const uint8_t* a, const uint8_t* b, size_t size, uint8_t* positions);

// The kernels of the transposition: byte by byte, 16 x 16 tiles in SSE2
// registers, pairs of tiles in AVX2 registers (chosen at run time on x86
// processors that have AVX2). interleave and deinterleave take the best one
// available; the ...With forms take the one given (when available), so that
// each can be checked against the others.
enum class TransposeKernel { Scalar, Sse2, Avx2 };
bool transposeKernelAvailable(TransposeKernel kernel);
void interleaveWith(TransposeKernel kernel, const uint8_t* matrix, uint32_t rows, int rowLength, uint8_t* stored);
void deinterleaveWith(TransposeKernel kernel, const uint8_t* stored, uint32_t rows, int rowLength, uint8_t* matrix);

// One worker's access to a code: encodes and decodes single rows of the
// block's row length (n for full blocks, shorter for the last block).
class RowCodec {
public:
    virtual ~RowCodec() = default;
    // Writes the codeword of the rowLength - (n-k) message bytes to row;
    // message may be row itself (the message in its first bytes).
    virtual void encode(const uint8_t* message, uint8_t* row, int rowLength) = 0;
    // Corrects row in place; false when it cannot be corrected (row unchanged).
    virtual bool decode(uint8_t* row, int rowLength, const int* erasures, int erasureCount) = 0;
    virtual int parity() const = 0;
};

// What the engine needs of a code: its parameters and per-worker codecs.
class CodeSource {
public:
    virtual ~CodeSource() = default;
    virtual const Params& params() const = 0;
    // Makes rows of this length (a shortened last block) codable. Each length
    // is prepared once; workers may run meanwhile, as long as rows of this
    // length reach them only afterwards (through the pipeline's hand-over).
    virtual void prepareRowLength(int rowLength) = 0;
    // A codec for one worker: its own work buffers, the shared records.
    virtual std::unique_ptr<RowCodec> worker() const = 0;
};

// Per-worker scratch: the row matrix of one block.
struct BlockScratch {
    std::vector<uint8_t> matrix;
    std::vector<uint8_t> before; // a row as received, to count corrections
    std::vector<int> erasures;
};

// Encodes block b: payload holds b.payloadBytes bytes, stored receives
// b.storedBytes() bytes.
void encodeBlock(const Block& b, const uint8_t* payload, uint8_t* stored, RowCodec& codec, BlockScratch& s);

struct BlockDecode {
    uint64_t codewords = 0;
    uint64_t corrected = 0; // rows in which something was changed
    uint64_t symbols = 0;   // bytes changed in them
    uint64_t errors = 0;    // of those, bytes that were not erasures
    std::vector<uint32_t> failedRows;
    // Which rows needed anything (a correction, an erasure, or failed) and
    // what (how many bytes changed, or failed), as a hash, and how many rows:
    // blocks displaced alike show the same.
    uint64_t repairedRows = 0;
    uint32_t repairedCount = 0;
};

// Decodes block b from its stored bytes, of which the first `available` were
// read (the rest are missing and treated as erasures), as were the stored
// bytes [erasedFrom, erasedTo) (bytes known to be lost in the middle: deleted
// ones). Writes b.payloadBytes bytes; rows that could not be corrected
// contribute their bytes as received (zeros where missing).
BlockDecode decodeBlock(const Block& b, const uint8_t* stored, size_t available, uint8_t* payload, RowCodec& codec,
                        BlockScratch& s, size_t erasedFrom = 0, size_t erasedTo = 0);

// The range of original bytes [first, last) that row `row` of block b carries
// (empty for rows that carry only padding).
struct ByteRange {
    uint64_t first = 0;
    uint64_t last = 0;
    bool operator==(const ByteRange&) const = default;
};
ByteRange rowRange(const Block& b, uint32_t row);

// Adds a range to a sorted list, merging it with an adjacent or overlapping
// last entry. Ranges must arrive in increasing order.
void appendRange(std::vector<ByteRange>& ranges, ByteRange r);
// The union of two merged, increasing lists of ranges.
std::vector<ByteRange> unite(const std::vector<ByteRange>& a, const std::vector<ByteRange>& b);

} // namespace rvkec::tool
