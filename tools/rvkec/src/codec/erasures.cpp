// SPDX-License-Identifier: MIT
// The erasure solver: the matrix of a set of erased positions.
#include "codec/erasures.h"

#include <algorithm>
#include <cstring>

namespace rvkec::tool {

// Each row is filled from its last column, where the power is 0, towards the first, so an entry
// costs one multiplication: for n = 4 a row is b^3, b^2, b, 1. Between rows b moves on to the next
// root by a factor of alpha.
std::vector<uint8_t> parityChecks(const ProductTables& tables, int n, int rows, uint8_t firstRoot)
{
    std::vector<uint8_t> m(static_cast<size_t>(rows) * static_cast<size_t>(n));
    uint8_t b = firstRoot;
    for (int i = 0; i < rows; ++i) {
        uint8_t x = 1;
        for (int p = n - 1; p >= 0; --p) {
            m[static_cast<size_t>(i) * static_cast<size_t>(n) + static_cast<size_t>(p)] = x;
            x = tables.mul(x, b);
        }
        b = tables.mul(b, tables.alpha());
    }
    return m;
}

// The tables are held by reference and must outlive the solver. The checks depend only on the
// code, so they are computed once here and prepare merely picks columns from them.
ErasureSolver::ErasureSolver(const ProductTables& tables, int n, int parity, uint8_t firstRoot)
    : t_(tables), n_(n), parity_(parity), firstRoot_(firstRoot), checks_(parityChecks(tables, n, parity, firstRoot))
{
}

bool ErasureSolver::prepare(std::span<const int> erased, std::span<const int> zero)
{
    if (valid_ && std::equal(erased.begin(), erased.end(), erased_.begin(), erased_.end()) &&
        std::equal(zero.begin(), zero.end(), zero_.begin(), zero_.end()))
        return true;
    // Cleared before the held sets are overwritten: after a false return, solveWith and adjust
    // refuse to work instead of mixing new positions with an old matrix.
    valid_ = false;
    const int e = static_cast<int>(erased.size());
    // More erasures than checks leave the system underdetermined. With a first root of 0 every b_i
    // would be 0 and all checks alike.
    if (e < 1 || e > parity_ || firstRoot_ == 0) return false;
    // 0 known, 1 erased, 2 zero.
    std::vector<uint8_t> kind(static_cast<size_t>(n_), 0);
    for (int p : erased) {
        // A mark already set means a duplicate; in the second loop it also catches a position
        // listed as both erased and zero.
        if (p < 0 || p >= n_ || kind[static_cast<size_t>(p)]) return false;
        kind[static_cast<size_t>(p)] = 1;
    }
    for (int p : zero) {
        if (p < 0 || p >= n_ || kind[static_cast<size_t>(p)]) return false;
        kind[static_cast<size_t>(p)] = 2;
    }
    erased_.assign(erased.begin(), erased.end());
    zero_.assign(zero.begin(), zero.end());
    known_.clear();
    // Walking upwards leaves known_ sorted, which the binary search in adjust relies on.
    for (int p = 0; p < n_; ++p)
        if (kind[static_cast<size_t>(p)] == 0) known_.push_back(p);
    const size_t kn = known_.size();

    // [A | B] row by row: check i at the erased positions, then at the known
    // ones.
    const size_t width = static_cast<size_t>(e) + kn;
    // For n = 6, erased {1,4} and zero {0}, the known positions are {2,3,5} and this is 2 rows of
    // 5.
    std::vector<uint8_t> a(static_cast<size_t>(e) * width);
    for (int i = 0; i < e; ++i) {
        const uint8_t* power = checks_.data() + static_cast<size_t>(i) * static_cast<size_t>(n_);
        uint8_t* row = a.data() + static_cast<size_t>(i) * width;
        for (int l = 0; l < e; ++l) row[l] = power[erased[static_cast<size_t>(l)]];
        for (size_t j = 0; j < kn; ++j) row[static_cast<size_t>(e) + j] = power[known_[j]];
    }
    // Gauss-Jordan on A: [A | B] becomes [I | A^-1 B] (in characteristic 2
    // the sign of B's side does not matter).
    for (int col = 0; col < e; ++col) {
        // Field arithmetic is exact, so the first nonzero entry will do as pivot; there is no
        // rounding to make a larger one better.
        int pivot = col;
        while (pivot < e && a[static_cast<size_t>(pivot) * width + static_cast<size_t>(col)] == 0) ++pivot;
        // No pivot means that A is singular; valid_ is still false.
        if (pivot == e) return false;
        uint8_t* pr = a.data() + static_cast<size_t>(pivot) * width;
        uint8_t* cr = a.data() + static_cast<size_t>(col) * width;
        if (pivot != col) std::swap_ranges(pr, pr + width, cr);
        // Scaling by the inverse turns the pivot into 1. The entry is nonzero after the search, so
        // the inverse exists.
        const uint8_t* scale = t_.row(t_.inverse(cr[col]));
        for (size_t x = 0; x < width; ++x) cr[x] = scale[cr[x]];
        for (int r = 0; r < e; ++r) {
            uint8_t* rr = a.data() + static_cast<size_t>(r) * width;
            // The pivot row has to be skipped: its own factor is 1, and adding it to itself would
            // clear it.
            if (r == col || rr[col] == 0) continue;
            // The factor's table row is fetched before the loop, because the loop turns rr[col]
            // into 0.
            const uint8_t* f = t_.row(rr[col]);
            for (size_t x = 0; x < width; ++x) rr[x] ^= f[cr[x]];
        }
    }
    // Only the right-hand part is kept; row l belongs to erased[l].
    m_.resize(static_cast<size_t>(e) * kn);
    for (int l = 0; l < e; ++l)
        std::memcpy(m_.data() + static_cast<size_t>(l) * kn, a.data() + static_cast<size_t>(l) * width + e, kn);
    valid_ = true;
    return true;
}

void ErasureSolver::solveWith(RegionKernel kernel, const uint8_t* rows, size_t pitch, size_t z, uint8_t* out,
                              size_t outPitch) const
{
    if (!valid_) return;
    // Only known_ is passed as input, so the rows of zero positions are never read.
    multiplyRows(kernel, t_, m_.data(), RowSet{rows, known_, pitch}, OutRowSet{out, erased_, outPitch}, z);
}

bool ErasureSolver::adjust(int position, uint8_t delta, uint8_t* values) const
{
    if (!valid_) return false;
    // An erased or zero position is not in known_ and ends in false.
    const auto it = std::lower_bound(known_.begin(), known_.end(), position);
    if (it == known_.end() || *it != position) return false;
    const size_t j = static_cast<size_t>(it - known_.begin()), kn = known_.size();
    // Addition in the field is XOR and the map is linear, so a change at one known position needs
    // only its column j of M.
    for (size_t l = 0; l < erased_.size(); ++l) values[l] ^= t_.mul(m_[l * kn + j], delta);
    return true;
}

void ErasureSolver::solve(const uint8_t* rows, size_t pitch, size_t z, uint8_t* out, size_t outPitch) const
{
    solveWith(bestRegionKernel(), rows, pitch, z, out, outPitch);
}

} // namespace rvkec::tool
