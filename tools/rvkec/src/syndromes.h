// Syndromes of many codewords at once, and the codewords they settle alone.
//
// With the codewords laid across sectors (byte c of each of a column's n
// rows is codeword c), the syndromes
//     s_i = sum_p c[p] * b_i^(n-1-p),  b_i = r * alpha^i, i < n - k
// (c[0] the first message byte, r the first root) of every codeword of a
// band are one product of a constant matrix and the rows (regions.h): row i
// of the result holds s_i of each codeword.
//
// Most codewords of a file with scattered errors hold none or one, and for
// those the syndromes alone give the decoder's answer: all zero, the word is
// a codeword; s_i = e * r^p * X^i for every i with X = alpha^p, p < n, and
// n - k >= 2, the word is one error e at position n - 1 - p away from a
// codeword, which is then the only codeword within the decoding radius (the
// decoder's result without erasures). Every other word goes to the decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "regions.h"

namespace rvkec::tool {

class SyndromeScreen {
public:
    SyndromeScreen(const ProductTables& tables, int n, int parity, uint8_t firstRoot);

    int parity() const { return parity_; }

    // Position p's z bytes at rows + p * pitch (all n positions); s_i of
    // codeword c goes to out[i * outPitch + c].
    void compute(const uint8_t* rows, size_t pitch, size_t z, uint8_t* out, size_t outPitch) const;

    enum class Verdict { Codeword, OneError, Decode };
    // The verdict on one codeword's n - k syndromes; for OneError, the
    // position (0 .. n - 1) and the value to add there.
    Verdict judge(const uint8_t* s, int* position, uint8_t* value) const;

private:
    const ProductTables& t_;
    int n_, parity_;
    bool single_ = false;             // whether single errors are settled here
    std::vector<uint8_t> m_;          // [i][p] = b_i^(n-1-p)
    std::vector<int> all_, out_;      // 0 .. n - 1 and 0 .. n - k - 1
    uint8_t log_[256] = {};           // base alpha; 255 for 0
    uint8_t exp_[255] = {};
    int logRoot_ = 0;
};

} // namespace rvkec::tool
