// SPDX-License-Identifier: MIT
// The syndrome screen: its matrix, and the verdict on one codeword.
#include "codec/syndromes.h"

#include "codec/erasures.h"

namespace rvkec::tool {

SyndromeScreen::SyndromeScreen(const ProductTables& tables, int n, int parity, uint8_t firstRoot)
    : t_(tables), n_(n), parity_(parity), m_(parityChecks(tables, n, parity, firstRoot))
{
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
    for (int i = 255; i < 512; ++i) exp_[i] = exp_[i - 255];
    single_ = order == 255 && x == 1 && parity >= 2 && n <= 255 && firstRoot != 0;
    pairs_ = single_ && parity >= 4;
    if (single_) logRoot_ = log_[firstRoot];
    // One root of y^2 + y = K for each K that has one (the other is y + 1).
    for (int v = 2; v < 256; ++v) {
        const auto y = static_cast<uint8_t>(v);
        const auto k = static_cast<uint8_t>(t_.mul(y, y) ^ y);
        if (halfRoot_[k] == 0) halfRoot_[k] = y;
    }
}

void SyndromeScreen::compute(const uint8_t* rows, size_t pitch, size_t z, uint8_t* out, size_t outPitch) const
{
    multiplyRows(bestRegionKernel(), t_, m_.data(), RowSet{rows, all_, pitch}, OutRowSet{out, out_, outPitch}, z);
}

uint8_t SyndromeScreen::valueAt(int p, uint8_t amplitude) const
{
    int le = log_[amplitude] - static_cast<int>((static_cast<int64_t>(logRoot_) * p) % 255);
    if (le < 0) le += 255;
    return exp_[le];
}

bool SyndromeScreen::oneError(const uint8_t* s, int m, Located* found) const
{
    if (s[0] == 0 || s[1] == 0) return false;
    // X = s_1 / s_0 = alpha^p; then s_i = s_0 * X^i for every i.
    const int l0 = log_[s[0]];
    int p = log_[s[1]] - l0;
    if (p < 0) p += 255;
    if (p >= n_) return false;
    int want = l0 + p;
    if (want >= 255) want -= 255;
    for (int i = 2; i < m; ++i) {
        want += p;
        if (want >= 255) want -= 255;
        if (log_[s[i]] != want) return false; // 255 (a zero) never matches
    }
    found->count = 1;
    found->power[0] = p;
    found->amplitude[0] = s[0];
    return true;
}

bool SyndromeScreen::twoErrors(const uint8_t* s, int m, Located* found) const
{
    // s_2 = l1 s_1 + l2 s_0 and s_3 = l1 s_2 + l2 s_1 (Cramer's rule).
    const uint8_t det = static_cast<uint8_t>(mul(s[1], s[1]) ^ mul(s[0], s[2]));
    if (det == 0) return false;
    const uint8_t l1 = div(static_cast<uint8_t>(mul(s[2], s[1]) ^ mul(s[0], s[3])), det);
    const uint8_t l2 = div(static_cast<uint8_t>(mul(s[1], s[3]) ^ mul(s[2], s[2])), det);
    if (l1 == 0 || l2 == 0) return false; // a double root, or a root 0
    // z = l1 * y turns z^2 + l1 z + l2 into y^2 + y = l2 / l1^2.
    const uint8_t y = halfRoot_[div(l2, mul(l1, l1))];
    if (y == 0) return false;
    const uint8_t x1 = mul(l1, y), x2 = static_cast<uint8_t>(x1 ^ l1);
    const int p1 = log_[x1], p2 = log_[x2];
    if (p1 >= n_ || p2 >= n_) return false;
    // s_0 = E_1 + E_2, s_1 = E_1 X_1 + E_2 X_2 (X_1 + X_2 = l1).
    const uint8_t e1 = div(static_cast<uint8_t>(s[1] ^ mul(s[0], x2)), l1);
    const uint8_t e2 = static_cast<uint8_t>(s[0] ^ e1);
    if (e1 == 0 || e2 == 0) return false;
    int a = log_[e1], b = log_[e2];
    for (int i = 0; i < m; ++i) {
        if (s[i] != (exp_[a] ^ exp_[b])) return false;
        a += p1;
        if (a >= 255) a -= 255;
        b += p2;
        if (b >= 255) b -= 255;
    }
    found->count = 2;
    found->power[0] = p1;
    found->power[1] = p2;
    found->amplitude[0] = e1;
    found->amplitude[1] = e2;
    return true;
}

bool SyndromeScreen::locate(const uint8_t* t, int m, Located* found) const
{
    if (!single_ || m < 2) return false;
    if (oneError(t, m, found)) return true;
    return m >= 4 && twoErrors(t, m, found);
}

SyndromeScreen::Verdict SyndromeScreen::judge(const uint8_t* s, Errors* errors) const
{
    uint8_t any = 0;
    for (int i = 0; i < parity_; ++i) any |= s[i];
    if (any == 0) return Verdict::Codeword;
    Located found;
    if (!locate(s, parity_, &found)) return Verdict::Decode;
    errors->count = found.count;
    for (int l = 0; l < found.count; ++l) {
        errors->position[l] = n_ - 1 - found.power[l];
        errors->value[l] = valueAt(found.power[l], found.amplitude[l]);
    }
    return Verdict::Corrected;
}

bool ErasureScreen::prepare(const std::vector<int>& erased)
{
    if (valid_ && erased == erased_) return true;
    valid_ = false;
    const int n = base_.n(), parity = base_.parity(), rho = static_cast<int>(erased.size());
    if (!base_.settles() || rho < 1 || rho > parity - 2) return false;
    for (size_t l = 0; l < erased.size(); ++l)
        if (erased[l] < 0 || erased[l] >= n || (l > 0 && erased[l] <= erased[l - 1])) return false;
    // G's coefficients: the product of the factors 1 + X_e x.
    std::vector<uint8_t> g(static_cast<size_t>(rho) + 1, 0);
    g[0] = 1;
    for (int l = 0; l < rho; ++l) {
        const uint8_t x = base_.alphaPower(n - 1 - erased[static_cast<size_t>(l)]);
        for (int j = l + 1; j >= 1; --j) g[static_cast<size_t>(j)] ^= base_.mul(g[static_cast<size_t>(j - 1)], x);
    }
    m_ = parity - rho;
    // f[i][p] = sum over j of g_j h[i + rho - j][p].
    const uint8_t* h = base_.matrix();
    f_.assign(static_cast<size_t>(m_) * static_cast<size_t>(n), 0);
    for (int i = 0; i < m_; ++i)
        for (int j = 0; j <= rho; ++j) {
            const uint8_t gj = g[static_cast<size_t>(j)];
            if (gj == 0) continue;
            const uint8_t* hr = h + static_cast<size_t>(i + rho - j) * static_cast<size_t>(n);
            uint8_t* fr = f_.data() + static_cast<size_t>(i) * static_cast<size_t>(n);
            for (int p = 0; p < n; ++p) fr[p] ^= base_.mul(gj, hr[p]);
        }
    // G(1/X) X^rho at each power p (Horner on 1/X = alpha^(255 - p)).
    divisor_.assign(static_cast<size_t>(n), 0);
    for (int p = 0; p < n; ++p) {
        const uint8_t inv = base_.alphaPower(255 - p);
        uint8_t v = 0;
        for (int j = rho; j >= 0; --j) v = static_cast<uint8_t>(base_.mul(v, inv) ^ g[static_cast<size_t>(j)]);
        divisor_[static_cast<size_t>(p)] = base_.mul(v, base_.alphaPower(p * rho));
    }
    erased_ = erased;
    valid_ = true;
    return true;
}

void ErasureScreen::compute(const uint8_t* rows, size_t pitch, size_t z, uint8_t* out, size_t outPitch) const
{
    if (!valid_) return;
    multiplyRows(bestRegionKernel(), base_.tables(), f_.data(), RowSet{rows, base_.positions(), pitch},
                 OutRowSet{out, base_.firstRows(m_), outPitch}, z);
}

SyndromeScreen::Verdict ErasureScreen::judge(const uint8_t* t, SyndromeScreen::Errors* errors) const
{
    if (!valid_) return SyndromeScreen::Verdict::Decode;
    uint8_t any = 0;
    for (int i = 0; i < m_; ++i) any |= t[i];
    errors->count = 0;
    if (any == 0) return SyndromeScreen::Verdict::Codeword;
    SyndromeScreen::Located found;
    if (!base_.locate(t, m_, &found)) return SyndromeScreen::Verdict::Decode;
    for (int l = 0; l < found.count; ++l) {
        const int p = found.power[l];
        const uint8_t d = divisor_[static_cast<size_t>(p)];
        if (d == 0) return SyndromeScreen::Verdict::Decode; // an erased position
        errors->position[l] = base_.n() - 1 - p;
        errors->value[l] = base_.valueAt(p, base_.div(found.amplitude[l], d));
    }
    errors->count = found.count;
    return SyndromeScreen::Verdict::Corrected;
}

} // namespace rvkec::tool
