// The syndrome screen: its matrix, and the verdict on one codeword.
#include "syndromes.h"

namespace rvkec::tool {

SyndromeScreen::SyndromeScreen(const ProductTables& tables, int n, int parity, uint8_t firstRoot)
    : t_(tables), n_(n), parity_(parity)
{
    m_.resize(static_cast<size_t>(parity) * static_cast<size_t>(n));
    uint8_t b = firstRoot;
    for (int i = 0; i < parity; ++i) {
        uint8_t x = 1;
        for (int p = n - 1; p >= 0; --p) {
            m_[static_cast<size_t>(i) * static_cast<size_t>(n) + static_cast<size_t>(p)] = x;
            x = t_.mul(x, b);
        }
        b = t_.mul(b, t_.alpha());
    }
    for (int p = 0; p < n; ++p) all_.push_back(p);
    for (int i = 0; i < parity; ++i) out_.push_back(i);

    // Logarithms to the base alpha, when alpha's powers are all of the
    // field's non-zero elements (else every word with errors is decoded).
    std::fill(std::begin(log_), std::end(log_), uint8_t{255});
    uint8_t x = 1;
    int order = 0;
    do {
        if (order == 255) break;
        exp_[order] = x;
        log_[x] = static_cast<uint8_t>(order);
        ++order;
        x = t_.mul(x, t_.alpha());
    } while (x != 1);
    single_ = order == 255 && x == 1 && parity >= 2 && n <= 255 && firstRoot != 0;
    if (single_) logRoot_ = log_[firstRoot];
}

void SyndromeScreen::compute(const uint8_t* rows, size_t pitch, size_t z, uint8_t* out, size_t outPitch) const
{
    multiplyRows(bestRegionKernel(), t_, m_.data(), RowSet{rows, all_, pitch}, OutRowSet{out, out_, outPitch}, z);
}

SyndromeScreen::Verdict SyndromeScreen::judge(const uint8_t* s, int* position, uint8_t* value) const
{
    uint8_t any = 0;
    for (int i = 0; i < parity_; ++i) any |= s[i];
    if (any == 0) return Verdict::Codeword;
    if (!single_ || s[0] == 0 || s[1] == 0) return Verdict::Decode;
    // X = s_1 / s_0 = alpha^p; then s_i = s_0 * X^i for every i.
    const int l0 = log_[s[0]];
    int p = log_[s[1]] - l0;
    if (p < 0) p += 255;
    if (p >= n_) return Verdict::Decode;
    int want = l0 + p;
    if (want >= 255) want -= 255;
    for (int i = 2; i < parity_; ++i) {
        want += p;
        if (want >= 255) want -= 255;
        if (log_[s[i]] != want) return Verdict::Decode; // 255 (a zero) never matches
    }
    // s_0 = e * r^p.
    int le = l0 - static_cast<int>((static_cast<int64_t>(logRoot_) * p) % 255);
    if (le < 0) le += 255;
    *position = n_ - 1 - p;
    *value = exp_[le];
    return Verdict::OneError;
}

} // namespace rvkec::tool
