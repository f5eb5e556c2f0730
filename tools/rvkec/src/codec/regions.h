// SPDX-License-Identifier: MIT
// Products of a constant matrix and rows of bytes, over the container's field:
// out[l] = sum over j of m[l][j] * in[j], each row z bytes (one sector), for
// the codewords laid across sectors (byte c of every row is codeword c).
//
// Encoding a format-2 column (the parity sectors from the data sectors) and
// restoring a column's erased sectors (erasures.h) are both such a product.
// With byte shuffles a constant's product is two table lookups of 16 entries
// (one per nibble), 16 or 32 bytes a step; with the Galois-field affine
// instruction it is one instruction for 64 bytes (the constant's product is a
// linear map of the byte's eight bits, whatever the field's polynomial); the
// scalar form takes a 64 KiB product table. The vector kernels are chosen at
// run time on x86 processors that have them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace rvkec::tool {

class Field;

// The field's products as tables, built once and shared read-only.
class ProductTables {
public:
    explicit ProductTables(const Field& field);
    uint8_t mul(uint8_t a, uint8_t b) const { return mul_[a][b]; }
    uint8_t inverse(uint8_t a) const { return inv_[a]; }
    // a * x for every byte x; its first 16 entries are a * x for x < 16.
    const uint8_t* row(uint8_t a) const { return mul_[a]; }
    // a * (x << 4) for x < 16.
    const uint8_t* high(uint8_t a) const { return high_[a]; }
    uint8_t alpha() const { return alpha_; }
    // x -> a * x as an 8 x 8 matrix over GF(2), in the affine instruction's
    // order: byte 7 - i holds the input bits that make output bit i.
    uint64_t affine(uint8_t a) const { return affine_[a]; }

private:
    uint8_t mul_[256][256];
    uint64_t affine_[256];
    uint8_t high_[256][16];
    uint8_t inv_[256];
    uint8_t alpha_;
};

// Avx512Gfni: 64 products a step, with the accumulators of up to 16 output
// rows in registers.
enum class RegionKernel { Scalar, Ssse3, Avx2, Avx512Gfni };
bool regionKernelAvailable(RegionKernel kernel);
const char* regionKernelName(RegionKernel kernel);
// The fastest kernel this processor runs.
RegionKernel bestRegionKernel();

// The rows of a product: row i at base + rows[i] * pitch.
struct RowSet {
    const uint8_t* base;
    std::span<const int> rows;
    size_t pitch;
};
struct OutRowSet {
    uint8_t* base;
    std::span<const int> rows;
    size_t pitch;
};

// out.rows[l] = sum over j of m[l * in.rows.size() + j] * in.rows[j], z bytes
// each. The output rows must not overlap the input rows.
void multiplyRows(RegionKernel kernel, const ProductTables& t, const uint8_t* m, RowSet in, OutRowSet out, size_t z);

} // namespace rvkec::tool
