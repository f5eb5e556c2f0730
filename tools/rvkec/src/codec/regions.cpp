// SPDX-License-Identifier: MIT
// The product tables and the four kernels of multiplyRows.
#include "codec/regions.h"

#include <algorithm>
#include <cstring>

#include "codec/code.h"
#include "rvkec.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Set where the x86 intrinsics can be compiled. It only admits the vector kernels to the build;
// whether the processor can run them is asked at run time. Elsewhere the scalar kernel does all
// the work.
#define RVKEC_TOOL_SHUFFLE_REGIONS 1
#endif

namespace rvkec::tool {

ProductTables::ProductTables(const Field& field)
{
    for (int a = 0; a < 256; ++a) mul_[a][0] = mul_[0][a] = 0;
    // Multiplication commutes, so the library is called only for b >= a, 32640 times, and each
    // product is stored in both places.
    for (int a = 1; a < 256; ++a)
        for (int b = a; b < 256; ++b) {
            uint8_t r = 0;
            rvksGFMul_8u(static_cast<uint8_t>(a), static_cast<uint8_t>(b), &r, field.context());
            mul_[a][b] = mul_[b][a] = r;
        }
    // 0 has no inverse; the entry only gives the table a defined value, and callers must not ask
    // for it.
    inv_[0] = 0;
    for (int a = 1; a < 256; ++a) rvksGFInv_8u(static_cast<uint8_t>(a), &inv_[a], field.context());
    // A product splits over the two halves of a byte: a * 0x5B is mul_[a][0x0B] ^ high_[a][5]. The
    // low half needs no table of its own, since it is the first 16 entries of the row in mul_.
    for (int a = 0; a < 256; ++a)
        for (int x = 0; x < 16; ++x) high_[a][x] = mul_[a][x << 4];
    // Multiplying by a constant is linear over the bits of the other factor, so it can be written
    // as an 8 by 8 bit matrix. This lets the affine instruction work with any field polynomial,
    // whereas the GFNI multiply instruction is tied to one.
    for (int a = 0; a < 256; ++a) {
        uint64_t w = 0;
        for (int bit = 0; bit < 8; ++bit) {
            const uint8_t column = mul_[a][1 << bit]; // the image of input bit `bit`
            // The affine instruction takes output bit i from byte 7 - i of the matrix, hence the
            // reversed byte index. For a = 1 this gives the identity, 0x0102040810204080.
            for (int i = 0; i < 8; ++i)
                if ((column >> i) & 1) w |= uint64_t{1} << (8 * (7 - i) + bit);
        }
        affine_[a] = w;
    }
    alpha_ = field.alpha();
}

bool regionKernelAvailable(RegionKernel kernel)
{
    switch (kernel) {
    case RegionKernel::Scalar: return true;
#ifdef RVKEC_TOOL_SHUFFLE_REGIONS
    case RegionKernel::Ssse3: {
        // A local static, so the processor is asked once and the first call is thread-safe.
        static const bool have = __builtin_cpu_supports("ssse3");
        return have;
    }
    case RegionKernel::Avx2: {
        static const bool have = __builtin_cpu_supports("avx2");
        return have;
    }
    case RegionKernel::Avx512Gfni: {
        // All three are required, because the kernel is compiled for the three together.
        static const bool have = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                 __builtin_cpu_supports("gfni");
        return have;
    }
#endif
    // In a build without the vector kernels, every kind but Scalar ends here.
    default: return false;
    }
}

const char* regionKernelName(RegionKernel kernel)
{
    switch (kernel) {
    case RegionKernel::Scalar: return "scalar";
    case RegionKernel::Ssse3: return "SSSE3";
    case RegionKernel::Avx2: return "AVX2";
    case RegionKernel::Avx512Gfni: return "AVX-512 GFNI";
    }
    return "?";
}

RegionKernel bestRegionKernel()
{
    // Tried from the widest to the narrowest; Scalar is available everywhere, so there is always
    // an answer.
    if (regionKernelAvailable(RegionKernel::Avx512Gfni)) return RegionKernel::Avx512Gfni;
    if (regionKernelAvailable(RegionKernel::Avx2)) return RegionKernel::Avx2;
    if (regionKernelAvailable(RegionKernel::Ssse3)) return RegionKernel::Ssse3;
    return RegionKernel::Scalar;
}

namespace {

// Bytes of each row taken at a time: the outputs' share of them stays in
// the first-level cache while every input's share is added.
size_t bandFor(size_t outputs, size_t z)
{
    // 16384 bytes are divided among the outputs, rounded down to a multiple of 32 and held between
    // 64 and 1024: 10 outputs get 1024, 32 get 512, 100 get 160. The inner max avoids a division
    // by zero without outputs. For z = 0 the band is 0, and the callers' loops do not run.
    const size_t band = std::clamp<size_t>(16384 / std::max<size_t>(outputs, 1) / 32 * 32, 64, 1024);
    return std::min(band, z);
}

// Must not be below the upper limit in bandFor: the nibble buffers on the stack have this length.
constexpr size_t kMaxBand = 1024;

// Adds c times y to o over [from, to). The vector kernels use it for what is left after their
// whole steps, the scalar kernel for the entire band.
void tail(const ProductTables& t, uint8_t c, const uint8_t* y, uint8_t* o, size_t from, size_t to)
{
    const uint8_t* r = t.row(c);
    for (size_t x = from; x < to; ++x) o[x] ^= r[y[x]];
}

#ifdef RVKEC_TOOL_SHUFFLE_REGIONS
// B output rows at a time, 64 bytes a step: the B accumulators stay in
// registers while every input row's 64 bytes are multiplied into them (one
// affine instruction and one XOR each), then go out once. The constants'
// matrices of the block are laid out input by input. A short last step takes
// masked loads (zeros past the end) and stores.
template <size_t B>
__attribute__((target("avx512f,avx512bw,gfni"))) void gfniBlock(const uint64_t* a, const uint8_t* const* src,
                                                                 size_t inputs, uint8_t* const* dst, size_t z)
{
    for (size_t v = 0; v < z; v += 64) {
        // For z = 100 the second step has 36 bytes left and the mask its low 36 bits set. A full
        // step is handled apart because shifting a 64-bit value by 64 is undefined.
        const __mmask64 mask = z - v >= 64 ? ~__mmask64{0} : (__mmask64{1} << (z - v)) - 1;
        __m512i acc[B];
#pragma GCC unroll 16
        for (size_t b = 0; b < B; ++b) acc[b] = _mm512_setzero_si512();
        for (size_t j = 0; j < inputs; ++j) {
            // Bytes outside the mask are not accessed, so a short step does not read beyond the
            // row.
            const __m512i x = _mm512_maskz_loadu_epi8(mask, src[j] + v);
            const uint64_t* aj = a + j * B;
#pragma GCC unroll 16
            for (size_t b = 0; b < B; ++b) {
                // The same matrix goes into all eight 64-bit lanes, each of which transforms its
                // own eight bytes.
                __m512i matrix = _mm512_set1_epi64(static_cast<long long>(aj[b]));
#ifdef __clang__
                // Kept in a register: clang 14's assembler writes the one-byte
                // offset of a broadcast operand of the affine instruction
                // unscaled, where the processor multiplies it by 8.
                __asm__("" : "+v"(matrix));
#endif
                acc[b] = _mm512_xor_si512(acc[b], _mm512_gf2p8affine_epi64_epi8(x, matrix, 0));
            }
        }
#pragma GCC unroll 16
        // The sums began at zero in registers, so this overwrites the output; unlike in the other
        // kernels, the rows need no clearing first.
        for (size_t b = 0; b < B; ++b) _mm512_mask_storeu_epi8(dst[b] + v, mask, acc[b]);
    }
}

__attribute__((target("avx512f,avx512bw,gfni"))) void multiplyGfni(const ProductTables& t, const uint8_t* m, RowSet in,
                                                                   OutRowSet out, size_t z)
{
    const size_t outputs = out.rows.size(), inputs = in.rows.size();
    // multiplyRows sends no more than 256 inputs here, which is what src and a can hold. The
    // outputs have no such limit, as they are taken in blocks.
    constexpr size_t kMaxRows = 256;
    const uint8_t* src[kMaxRows];
    for (size_t j = 0; j < inputs; ++j) src[j] = in.base + static_cast<size_t>(in.rows[j]) * in.pitch;
    // Room for 16 outputs per input, 32 KiB of stack, refilled for each block.
    alignas(64) uint64_t a[kMaxRows * 16];
    for (size_t l0 = 0; l0 < outputs;) {
        const size_t left = outputs - l0;
        // The largest block that still fits: 23 outputs go as 16, 4, 2 and 1.
        const size_t b = left >= 16 ? 16 : left >= 8 ? 8 : left >= 4 ? 4 : left >= 2 ? 2 : 1;
        uint8_t* dst[16];
        for (size_t x = 0; x < b; ++x) dst[x] = out.base + static_cast<size_t>(out.rows[l0 + x]) * out.pitch;
        // m is stored output by output, but gfniBlock wants the b matrices of one input side by
        // side, so the block is transposed here.
        for (size_t j = 0; j < inputs; ++j)
            for (size_t x = 0; x < b; ++x) a[j * b + x] = t.affine(m[(l0 + x) * inputs + j]);
        // The block width is a template argument, so that the accumulator count is fixed at
        // compile time; the sizes chosen above need a case each.
        switch (b) {
        case 16: gfniBlock<16>(a, src, inputs, dst, z); break;
        case 8: gfniBlock<8>(a, src, inputs, dst, z); break;
        case 4: gfniBlock<4>(a, src, inputs, dst, z); break;
        case 2: gfniBlock<2>(a, src, inputs, dst, z); break;
        default: gfniBlock<1>(a, src, inputs, dst, z); break;
        }
        l0 += b;
    }
}

// The known row's two nibbles split once per band; then per output, 32
// products a step: each nibble looked up in the constant's table (one copy
// in each 128-bit lane).
__attribute__((target("avx2"))) void multiplyAvx2(const ProductTables& t, const uint8_t* m, RowSet in, OutRowSet out,
                                                  size_t z)
{
    const size_t outputs = out.rows.size(), inputs = in.rows.size();
    const size_t band = bandFor(outputs, z);
    const __m256i nibble = _mm256_set1_epi8(0x0f);
    uint8_t lo[kMaxBand], hi[kMaxBand];
    for (size_t c0 = 0; c0 < z; c0 += band) {
        const size_t bytes = std::min(band, z - c0);
        // Whole 32-byte steps; tail does the rest. With z = 1100 and a band of 1024, the last band
        // has 76 bytes: 64 in steps and 12 in tail.
        const size_t vec = bytes / 32 * 32;
        // Products are added by XOR, one input after another, so the outputs have to start at
        // zero. An input row overlapping an output would be wiped here.
        for (size_t l = 0; l < outputs; ++l)
            std::memset(out.base + static_cast<size_t>(out.rows[l]) * out.pitch + c0, 0, bytes);
        for (size_t j = 0; j < inputs; ++j) {
            const uint8_t* y = in.base + static_cast<size_t>(in.rows[j]) * in.pitch + c0;
            for (size_t v = 0; v < vec; v += 32) {
                const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + v));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(lo + v), _mm256_and_si256(x, nibble));
                // There is no shift for single bytes. The 16-bit shift drags bits of the
                // neighbouring byte into the upper half, and the mask removes them.
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(hi + v), _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble));
            }
            for (size_t l = 0; l < outputs; ++l) {
                const uint8_t c = m[l * inputs + j];
                // A constant of 0 contributes nothing.
                if (c == 0) continue;
                uint8_t* o = out.base + static_cast<size_t>(out.rows[l]) * out.pitch + c0;
                // The first 16 entries of the product row are c times 0 to 15, just what the low
                // nibble needs. The shuffle looks up within each 128-bit lane, so both lanes get a
                // copy.
                const __m256i tl = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.row(c))));
                const __m256i th = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.high(c))));
                for (size_t v = 0; v < vec; v += 32) {
                    // The indices are all below 16, so their top bit is clear and the shuffle
                    // never forces a zero.
                    const __m256i pl = _mm256_shuffle_epi8(tl, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lo + v)));
                    const __m256i ph = _mm256_shuffle_epi8(th, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hi + v)));
                    const __m256i acc = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o + v));
                    // The two partial products XOR to the full product, which is then added to the
                    // sum so far.
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + v), _mm256_xor_si256(acc, _mm256_xor_si256(pl, ph)));
                }
                tail(t, c, y, o, vec, bytes);
            }
        }
    }
}

// The same, 16 products a step.
__attribute__((target("ssse3"))) void multiplySsse3(const ProductTables& t, const uint8_t* m, RowSet in, OutRowSet out,
                                                    size_t z)
{
    const size_t outputs = out.rows.size(), inputs = in.rows.size();
    const size_t band = bandFor(outputs, z);
    const __m128i nibble = _mm_set1_epi8(0x0f);
    uint8_t lo[kMaxBand], hi[kMaxBand];
    for (size_t c0 = 0; c0 < z; c0 += band) {
        const size_t bytes = std::min(band, z - c0);
        // Whole 16-byte steps: of 90 bytes, 80 are done here and 10 in tail.
        const size_t vec = bytes / 16 * 16;
        // Cleared for the same reason as in multiplyAvx2: the products are XORed into what is
        // there.
        for (size_t l = 0; l < outputs; ++l)
            std::memset(out.base + static_cast<size_t>(out.rows[l]) * out.pitch + c0, 0, bytes);
        for (size_t j = 0; j < inputs; ++j) {
            const uint8_t* y = in.base + static_cast<size_t>(in.rows[j]) * in.pitch + c0;
            for (size_t v = 0; v < vec; v += 16) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + v));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(lo + v), _mm_and_si128(x, nibble));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(hi + v), _mm_and_si128(_mm_srli_epi16(x, 4), nibble));
            }
            for (size_t l = 0; l < outputs; ++l) {
                const uint8_t c = m[l * inputs + j];
                if (c == 0) continue;
                uint8_t* o = out.base + static_cast<size_t>(out.rows[l]) * out.pitch + c0;
                // The register is a single 128-bit lane, so the tables are loaded without copying
                // them.
                const __m128i tl = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.row(c)));
                const __m128i th = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.high(c)));
                for (size_t v = 0; v < vec; v += 16) {
                    const __m128i pl = _mm_shuffle_epi8(tl, _mm_loadu_si128(reinterpret_cast<const __m128i*>(lo + v)));
                    const __m128i ph = _mm_shuffle_epi8(th, _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi + v)));
                    const __m128i acc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + v));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + v), _mm_xor_si128(acc, _mm_xor_si128(pl, ph)));
                }
                tail(t, c, y, o, vec, bytes);
            }
        }
    }
}
#endif

void multiplyScalar(const ProductTables& t, const uint8_t* m, RowSet in, OutRowSet out, size_t z)
{
    const size_t outputs = out.rows.size(), inputs = in.rows.size();
    const size_t band = bandFor(outputs, z);
    for (size_t c0 = 0; c0 < z; c0 += band) {
        const size_t bytes = std::min(band, z - c0);
        for (size_t l = 0; l < outputs; ++l)
            std::memset(out.base + static_cast<size_t>(out.rows[l]) * out.pitch + c0, 0, bytes);
        // With the inputs in the outer loop, an input's share of the band is read from memory once
        // and then reused for each output.
        for (size_t j = 0; j < inputs; ++j) {
            const uint8_t* y = in.base + static_cast<size_t>(in.rows[j]) * in.pitch + c0;
            for (size_t l = 0; l < outputs; ++l) {
                const uint8_t c = m[l * inputs + j];
                if (c != 0) tail(t, c, y, out.base + static_cast<size_t>(out.rows[l]) * out.pitch + c0, 0, bytes);
            }
        }
    }
}

} // namespace

void multiplyRows(RegionKernel kernel, const ProductTables& t, const uint8_t* m, RowSet in, OutRowSet out, size_t z)
{
#ifdef RVKEC_TOOL_SHUFFLE_REGIONS
    // A kernel that the processor lacks, or more than 256 inputs for this one, is no error: the
    // request falls through to the next narrower kernel. The arithmetic is exact, so the choice
    // affects speed and not the result.
    if (kernel == RegionKernel::Avx512Gfni && regionKernelAvailable(kernel) && in.rows.size() <= 256)
        return multiplyGfni(t, m, in, out, z);
    // Avx512Gfni is accepted too, as the fallback from the test above.
    if ((kernel == RegionKernel::Avx2 || kernel == RegionKernel::Avx512Gfni) && regionKernelAvailable(RegionKernel::Avx2))
        return multiplyAvx2(t, m, in, out, z);
    // Any request but Scalar can arrive here, so Ssse3 also stands in for both wider kernels.
    if (kernel != RegionKernel::Scalar && regionKernelAvailable(RegionKernel::Ssse3)) return multiplySsse3(t, m, in, out, z);
#endif
    multiplyScalar(t, m, in, out, z);
}

} // namespace rvkec::tool
