// SPDX-License-Identifier: MIT
// Restoring many codewords that share one set of erased positions, all at
// once.
//
// A format-2 column holds Z codewords, codeword c being byte c of each of the
// column's n sectors. When the sectors that are not right are known (missing,
// or failing their checksums) and no more than n - k of them, every codeword
// of the column has the same erasures and no errors, and its erased bytes are
// one fixed linear function of its known bytes: with the parity checks
//     sum_p c[p] * b_i^(n-1-p) = 0,  b_i = r * alpha^i, i < n - k
// (c[0] the first message byte, r the first root), the first |E| checks give
//     A x = B y,  A = (b_i^(n-1-p)) for p in E, B the same for the known p,
// so x = M y with M = A^-1 B, the same M for every codeword of the column.
// Each erased sector is then the sum of the known sectors, each multiplied by
// one constant of M: a product of M and the known rows (regions.h), no
// transposition and no locator per codeword.
//
// The result is the one codeword that agrees with the known sectors when
// they are right, the same as a decoder's with those erasures listed; the
// caller checks the restored sectors against their checksums either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/regions.h"

namespace rvkec::tool {

// The code's first `rows` parity checks as a matrix: [i][p] = b_i^(n-1-p).
std::vector<uint8_t> parityChecks(const ProductTables& tables, int n, int rows, uint8_t firstRoot);

// One worker's solver (its matrix is its own; the tables are shared).
class ErasureSolver {
public:
    ErasureSolver(const ProductTables& tables, int n, int parity, uint8_t firstRoot);

    // Builds M for these erased positions (sorted, distinct, 1 to n - k of
    // them), the known positions being the others but those in `zero` (known
    // to hold zeros; left out of the sums). False when the positions admit no
    // solution here (the caller then decodes codeword by codeword). The matrix
    // of the last call is kept, so a column with the same sets costs nothing.
    bool prepare(std::span<const int> erased, std::span<const int> zero);

    // Position p's z bytes at rows + p * pitch; erased position erased[l]'s
    // restored bytes go to out + erased[l] * outPitch. rows and out must not
    // overlap. solve takes the fastest kernel.
    void solve(const uint8_t* rows, size_t pitch, size_t z, uint8_t* out, size_t outPitch) const;
    void solveWith(RegionKernel kernel, const uint8_t* rows, size_t pitch, size_t z, uint8_t* out,
                   size_t outPitch) const;
    // The erased bytes of one codeword (erased[l] at values[l]) follow a
    // change of delta at known position p: values[l] += M[l][p] * delta.
    // False, values untouched, when p is not one of the known positions.
    bool adjust(int position, uint8_t delta, uint8_t* values) const;

private:
    const ProductTables& t_;
    int n_, parity_;
    uint8_t firstRoot_;
    std::vector<uint8_t> checks_;            // parityChecks, n - k of them
    std::vector<int> erased_, zero_, known_; // of the matrix held
    std::vector<uint8_t> m_;                 // [erased][known]
    bool valid_ = false;
};

} // namespace rvkec::tool
