// The erasure solver: the matrix of a set of erased positions, and the
// multiply-adds over sectors that apply it.
#include "erasures.h"

#include <algorithm>
#include <cstring>

#include "code.h"
#include "rvkec.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Rebuilds erased sectors as GF(256) linear combinations of the known ones. ProductTables
// precomputes products and inverses, prepare turns a pattern of erased and zero positions into a
// coefficient matrix, and solve applies that matrix to the sectors band by band. A successful
// prepare has to come first, because valid_ gates the solve calls, which otherwise return without
// touching the output. The matrix is kept between calls, so stripes sharing one pattern pay for
// the elimination once. The AVX2 and scalar kernels compute the same bytes and are chosen at run
// time.
#define RVKEC_TOOL_AVX2_REGIONS 1
#endif

namespace rvkec::tool {

ProductTables::ProductTables(const Field& field)
{
    // The loop below starts at 1, so the products with zero are filled in here.
    for (int a = 0; a < 256; ++a) {
        mul_[a][0] = mul_[0][a] = 0;
    }
    // Multiplication commutes, so only pairs with b >= a go through the library: 32640 calls
    // instead of 65025.
    for (int a = 1; a < 256; ++a)
        for (int b = a; b < 256; ++b) {
            uint8_t r = 0;
            rvksGFMul_8u(static_cast<uint8_t>(a), static_cast<uint8_t>(b), &r, field.context());
            mul_[a][b] = mul_[b][a] = r;
        }
    // Zero has no inverse; this entry is a placeholder, and elimination looks up only nonzero
    // pivots.
    inv_[0] = 0;
    for (int a = 1; a < 256; ++a)
        for (int b = 1; b < 256; ++b)
            if (mul_[a][b] == 1) {
                inv_[a] = static_cast<uint8_t>(b);
                break;
            }
    // Products with a byte's upper nibble. Since c*y = c*(y & 15) ^ c*(y & 0xF0), 16 entries per
    // nibble are enough for a shuffle lookup: y = 0xA7 takes high_[c][10] ^ mul_[c][7].
    for (int a = 0; a < 256; ++a)
        for (int x = 0; x < 16; ++x) high_[a][x] = mul_[a][x << 4];
    alpha_ = field.alpha();
}

bool regionKernelAvailable(RegionKernel kernel)
{
    if (kernel == RegionKernel::Scalar) return true;
#ifdef RVKEC_TOOL_AVX2_REGIONS
    // The processor is queried once; later calls reuse the answer.
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
#else
    return false;
#endif
}

ErasureSolver::ErasureSolver(const ProductTables& tables, int n, int parity, uint8_t firstRoot)
    : t_(tables), n_(n), parity_(parity), firstRoot_(firstRoot)
{
}

bool ErasureSolver::prepare(std::span<const int> erased, std::span<const int> zero)
{
    // The lists are compared in order, so the same positions in another order rebuild the matrix.
    if (valid_ && std::equal(erased.begin(), erased.end(), erased_.begin(), erased_.end()) &&
        std::equal(zero.begin(), zero.end(), zero_.begin(), zero_.end()))
        return true;
    // Cleared before anything changes, so that any failure below leaves the solver unusable
    // instead of pairing new positions with an old matrix.
    valid_ = false;
    const int e = static_cast<int>(erased.size());
    // Each erased sector needs one check equation, and there are parity_ of them. With a zero
    // first root every b_i would be 0 and all rows of A equal.
    if (e < 1 || e > parity_ || firstRoot_ == 0) return false;
    // 0 known, 1 erased, 2 zero.
    std::vector<uint8_t> kind(static_cast<size_t>(n_), 0);
    for (int p : erased) {
        // The range test must precede the index. A nonzero kind rejects duplicates here, and in
        // the next loop also a position listed as both erased and zero.
        if (p < 0 || p >= n_ || kind[static_cast<size_t>(p)]) return false;
        kind[static_cast<size_t>(p)] = 1;
    }
    for (int p : zero) {
        if (p < 0 || p >= n_ || kind[static_cast<size_t>(p)]) return false;
        kind[static_cast<size_t>(p)] = 2;
    }
    erased_.assign(erased.begin(), erased.end());
    zero_.assign(zero.begin(), zero.end());
    // Zero positions enter neither list: they add nothing to a check, so their sectors are never
    // read.
    known_.clear();
    for (int p = 0; p < n_; ++p)
        if (kind[static_cast<size_t>(p)] == 0) known_.push_back(p);
    const size_t kn = known_.size();

    // [A | B] row by row: check i at the erased positions, then at the known
    // ones; b_i^(n-1-p) from p = n - 1 down.
    const size_t width = static_cast<size_t>(e) + kn;
    std::vector<uint8_t> a(static_cast<size_t>(e) * width);
    std::vector<uint8_t> power(static_cast<size_t>(n_));
    uint8_t b = firstRoot_;
    for (int i = 0; i < e; ++i) {
        uint8_t x = 1;
        // For n = 5 this gives power[4] = 1, power[3] = b, down to power[0] = b^4.
        for (int p = n_ - 1; p >= 0; --p) {
            power[static_cast<size_t>(p)] = x;
            x = t_.mul(x, b);
        }
        uint8_t* row = a.data() + static_cast<size_t>(i) * width;
        for (int l = 0; l < e; ++l) row[l] = power[static_cast<size_t>(erased[static_cast<size_t>(l)])];
        for (size_t j = 0; j < kn; ++j) row[static_cast<size_t>(e) + j] = power[static_cast<size_t>(known_[j])];
        // The next check's root: b_i = firstRoot * alpha^i.
        b = t_.mul(b, t_.alpha());
    }
    // Gauss-Jordan on A: [A | B] becomes [I | A^-1 B] (in characteristic 2
    // the sign of B's side does not matter).
    for (int col = 0; col < e; ++col) {
        // Rows above col already hold their pivots, so the search starts at col. Finding none
        // means A is singular.
        int pivot = col;
        while (pivot < e && a[static_cast<size_t>(pivot) * width + static_cast<size_t>(col)] == 0) ++pivot;
        if (pivot == e) return false;
        uint8_t* pr = a.data() + static_cast<size_t>(pivot) * width;
        uint8_t* cr = a.data() + static_cast<size_t>(col) * width;
        if (pivot != col) std::swap_ranges(pr, pr + width, cr);
        const uint8_t* scale = t_.row(t_.inverse(cr[col]));
        // Makes the pivot 1, so that below the multiple of this row to subtract is simply rr[col].
        for (size_t x = 0; x < width; ++x) cr[x] = scale[cr[x]];
        for (int r = 0; r < e; ++r) {
            uint8_t* rr = a.data() + static_cast<size_t>(r) * width;
            if (r == col || rr[col] == 0) continue;
            const uint8_t* f = t_.row(rr[col]);
            // XOR is subtraction here. At x = col the pivot is 1, so rr[col] cancels to 0; f
            // points into the tables and is unaffected by that write.
            for (size_t x = 0; x < width; ++x) rr[x] ^= f[cr[x]];
        }
    }
    // Only the right-hand block is kept: m_[l * kn + j] is the factor of known sector j in erased
    // sector l.
    m_.resize(static_cast<size_t>(e) * kn);
    for (int l = 0; l < e; ++l)
        std::memcpy(m_.data() + static_cast<size_t>(l) * kn, a.data() + static_cast<size_t>(l) * width + e, kn);
    valid_ = true;
    return true;
}

namespace {

// Bytes of each sector taken at a time: the erased sectors' share of them
// stays in the first-level cache while every known sector's share is added.
size_t bandFor(size_t erased, size_t z)
{
    // A multiple of 32 between 64 and 1024: 4 erased sectors give 4096, cut to 1024; 20 give 819,
    // rounded down to 800. The upper limit must not exceed the lo and hi buffers in solveAvx2.
    const size_t band = std::clamp<size_t>(16384 / std::max<size_t>(erased, 1) / 32 * 32, 64, 1024);
    return std::min(band, z);
}

#ifdef RVKEC_TOOL_AVX2_REGIONS
// 32 products a step: the known bytes' two nibbles looked up in the
// constant's two 16-byte tables (one copy in each 128-bit lane).
__attribute__((target("avx2"))) void solveAvx2(const ProductTables& t, const std::vector<int>& erased,
                                               const std::vector<int>& known, const std::vector<uint8_t>& m,
                                               const uint8_t* rows, size_t pitch, size_t z, uint8_t* out,
                                               size_t outPitch)
{
    const size_t e = erased.size(), kn = known.size();
    const size_t band = bandFor(e, z);
    const __m256i nibble = _mm256_set1_epi8(0x0f);
    uint8_t lo[1024], hi[1024];
    for (size_t c0 = 0; c0 < z; c0 += band) {
        const size_t bytes = std::min(band, z - c0);
        // Only a band whose length is not a multiple of 32 leaves a tail: 452 bytes make 448
        // vector bytes and 4 single ones.
        const size_t vec = bytes / 32 * 32;
        // The products are accumulated by XOR, so the target has to start at zero. Output sectors
        // sit at their own position index, and known positions are never written.
        for (size_t l = 0; l < e; ++l)
            std::memset(out + static_cast<size_t>(erased[l]) * outPitch + c0, 0, bytes);
        for (size_t j = 0; j < kn; ++j) {
            const uint8_t* y = rows + static_cast<size_t>(known[j]) * pitch + c0;
            // The nibbles are split once per known sector and reused for every erased one. The
            // shift works on 16-bit units and drags bits in from the neighbouring byte, which the
            // mask removes.
            for (size_t v = 0; v < vec; v += 32) {
                const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + v));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(lo + v), _mm256_and_si256(x, nibble));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(hi + v),
                                    _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble));
            }
            for (size_t l = 0; l < e; ++l) {
                const uint8_t c = m[l * kn + j];
                if (c == 0) continue;
                uint8_t* o = out + static_cast<size_t>(erased[l]) * outPitch + c0;
                const __m256i tl = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.low(c))));
                const __m256i th = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.high(c))));
                for (size_t v = 0; v < vec; v += 32) {
                    const __m256i pl = _mm256_shuffle_epi8(tl, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lo + v)));
                    const __m256i ph = _mm256_shuffle_epi8(th, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hi + v)));
                    const __m256i acc = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o + v));
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + v),
                                        _mm256_xor_si256(acc, _mm256_xor_si256(pl, ph)));
                }
                // The tail goes through the full 256-entry row.
                const uint8_t* r = t.row(c);
                for (size_t x = vec; x < bytes; ++x) o[x] ^= r[y[x]];
            }
        }
    }
}
#endif

void solveScalar(const ProductTables& t, const std::vector<int>& erased, const std::vector<int>& known,
                 const std::vector<uint8_t>& m, const uint8_t* rows, size_t pitch, size_t z, uint8_t* out,
                 size_t outPitch)
{
    const size_t e = erased.size(), kn = known.size();
    const size_t band = bandFor(e, z);
    for (size_t c0 = 0; c0 < z; c0 += band) {
        const size_t bytes = std::min(band, z - c0);
        for (size_t l = 0; l < e; ++l)
            std::memset(out + static_cast<size_t>(erased[l]) * outPitch + c0, 0, bytes);
        for (size_t j = 0; j < kn; ++j) {
            const uint8_t* y = rows + static_cast<size_t>(known[j]) * pitch + c0;
            for (size_t l = 0; l < e; ++l) {
                const uint8_t c = m[l * kn + j];
                if (c == 0) continue;
                uint8_t* o = out + static_cast<size_t>(erased[l]) * outPitch + c0;
                const uint8_t* r = t.row(c);
                // One table lookup per byte; XOR adds the product to the sum.
                for (size_t x = 0; x < bytes; ++x) o[x] ^= r[y[x]];
            }
        }
    }
}

} // namespace

void ErasureSolver::solveWith(RegionKernel kernel, const uint8_t* rows, size_t pitch, size_t z, uint8_t* out,
                              size_t outPitch) const
{
    if (!valid_) return;
#ifdef RVKEC_TOOL_AVX2_REGIONS
    // The check must stay in front of the call: solveAvx2 is compiled for AVX2 whatever the
    // processor supports.
    if (kernel == RegionKernel::Avx2 && regionKernelAvailable(kernel))
        return solveAvx2(t_, erased_, known_, m_, rows, pitch, z, out, outPitch);
#endif
    (void)kernel;
    solveScalar(t_, erased_, known_, m_, rows, pitch, z, out, outPitch);
}

void ErasureSolver::solve(const uint8_t* rows, size_t pitch, size_t z, uint8_t* out, size_t outPitch) const
{
    // Asking for AVX2 is only a preference; solveWith falls back to the scalar kernel.
    solveWith(RegionKernel::Avx2, rows, pitch, z, out, outPitch);
}

} // namespace rvkec::tool
