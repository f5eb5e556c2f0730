// SPDX-License-Identifier: MIT
// Table-driven CRCs (eight tables, eight bytes per step), CRC-64 by carry-less
// multiplication where the processor has it (128-bit products, or 256-bit
// ones with AVX2), and the combination of two CRCs by polynomial
// multiplication modulo the generator.
//
// In the reflected order bit (W-1) of a word is the coefficient of x^0 and
// bit 0 that of x^(W-1). Multiplying by x is a right shift, with the generator
// added when the x^(W-1) coefficient falls out.
//
// Folding (CRC-64): sixteen message bytes loaded little-endian are a 128-bit
// register whose bit i is the coefficient of x^(127-i); its low half H holds
// x^127 .. x^64 and its high half L x^63 .. x^0. Appending 16 more bytes D
// gives X*x^128 + D = H*x^192 + L*x^128 + D, congruent modulo P to
// H*(x^192 mod P) + L*(x^128 mod P) + D, again below degree 128. A carry-less
// product of two reflected 64-bit words, read reflected in 128 bits, is their
// product times x, so the constants are x^191 mod P and x^127 mod P. At the
// end the register is a message of 16 bytes whose CRC from a zero state is
// X*x^64 mod P, the state of the table-driven CRC.
#include "checksums/crc.h"

#include <array>

#if defined(__x86_64__) || defined(__i386__)
#define RVKEC_TOOL_CLMUL 1
#include <immintrin.h>
#endif

namespace rvkec::tool {
namespace {

template <class Word, Word Poly>
struct Tables {
    // t[0] is the classic byte table; t[j][b] advances t[j-1][b] by one byte
    // of zeros, so eight look-ups consume eight bytes at once.
    std::array<std::array<Word, 256>, 8> t{};
    constexpr Tables()
    {
        for (unsigned b = 0; b < 256; ++b) {
            Word c = b;
            for (int i = 0; i < 8; ++i) c = (c & 1) ? (c >> 1) ^ Poly : c >> 1;
            t[0][b] = c;
        }
        for (int j = 1; j < 8; ++j)
            for (unsigned b = 0; b < 256; ++b) t[j][b] = (t[j - 1][b] >> 8) ^ t[0][t[j - 1][b] & 0xFF];
    }
};

template <class Word, Word Poly>
constexpr Tables<Word, Poly> kTables{};

static_assert(kTables<uint32_t, 0x82F63B78u>.t[0][1] == 0xF26B8303u, "CRC-32C table row 1");

// a(x) * b(x) mod P, reflected order.
template <class Word, Word Poly>
constexpr Word mulMod(Word a, Word b)
{
    constexpr int width = sizeof(Word) * 8;
    const Word top = Word{1} << (width - 1); // x^0
    Word product = 0;
    for (Word m = top; m != 0; m >>= 1) {
        if (a & m) product ^= b;
        b = (b & 1) ? (b >> 1) ^ Poly : b >> 1;
    }
    return product;
}

// x^(8 * length) mod P: square-and-multiply over the bits of length, starting
// from x^8 (one byte).
template <class Word, Word Poly>
constexpr Word xPowBytes(uint64_t length)
{
    constexpr int width = sizeof(Word) * 8;
    Word result = Word{1} << (width - 1);      // 1
    Word square = Word{1} << (width - 1 - 8);  // x^8
    for (; length != 0; length >>= 1) {
        if (length & 1) result = mulMod<Word, Poly>(result, square);
        square = mulMod<Word, Poly>(square, square);
    }
    return result;
}

// x^n mod P.
template <class Word, Word Poly>
constexpr Word xPow(uint64_t n)
{
    constexpr int width = sizeof(Word) * 8;
    Word result = Word{1} << (width - 1);  // 1
    Word square = Word{1} << (width - 2);  // x
    for (; n != 0; n >>= 1) {
        if (n & 1) result = mulMod<Word, Poly>(result, square);
        square = mulMod<Word, Poly>(square, square);
    }
    return result;
}

template <class Word, Word Poly>
Word tableUpdate(Word c, const uint8_t* data, size_t size)
{
    const auto& t = kTables<Word, Poly>.t;
    while (size >= 8) {
        // Eight bytes at once: the state mixes into the first bytes, and byte
        // i still has 7 - i bytes to travel, which table 7 - i accounts for.
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= uint64_t{data[i]} << (8 * i);
        v ^= c;
        c = t[7][v & 0xFF] ^ t[6][(v >> 8) & 0xFF] ^ t[5][(v >> 16) & 0xFF] ^ t[4][(v >> 24) & 0xFF] ^
            t[3][(v >> 32) & 0xFF] ^ t[2][(v >> 40) & 0xFF] ^ t[1][(v >> 48) & 0xFF] ^ t[0][v >> 56];
        data += 8;
        size -= 8;
    }
    for (; size != 0; --size) c = t[0][(c ^ *data++) & 0xFF] ^ (c >> 8);
    return c;
}

constexpr uint64_t kCrc64Poly = 0xC96C5795D7870F42ull;

#ifdef RVKEC_TOOL_CLMUL

#define RVKEC_TOOL_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

RVKEC_TOOL_CLMUL_TARGET inline __m128i load16(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// x * (x^128 or x^512, by the constants in k) + d.
RVKEC_TOOL_CLMUL_TARGET inline __m128i fold(__m128i x, __m128i k, __m128i d)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), d);
}

// From one 128-bit register x over the bytes before data: the rest of the
// whole 16-byte chunks, then the state of the table-driven CRC. `size` and
// `data` are advanced.
RVKEC_TOOL_CLMUL_TARGET uint64_t finishFold(__m128i x, const uint8_t*& data, size_t& size)
{
    constexpr uint64_t k191 = xPow<uint64_t, kCrc64Poly>(191);
    constexpr uint64_t k127 = xPow<uint64_t, kCrc64Poly>(127);
    const __m128i fold128 = _mm_set_epi64x(static_cast<long long>(k127), static_cast<long long>(k191));
    while (size >= 16) {
        x = fold(x, fold128, load16(data));
        data += 16;
        size -= 16;
    }
    alignas(16) uint8_t rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), x);
    return tableUpdate<uint64_t, kCrc64Poly>(0, rest, 16);
}

// The state after the whole 16-byte chunks of data (at least two); the
// caller finishes the rest. `size` and `data` are advanced.
RVKEC_TOOL_CLMUL_TARGET uint64_t foldCrc64(uint64_t state, const uint8_t*& data, size_t& size)
{
    constexpr uint64_t k191 = xPow<uint64_t, kCrc64Poly>(191);
    constexpr uint64_t k127 = xPow<uint64_t, kCrc64Poly>(127);
    // Four registers 64 bytes apart hide the latency of the products; they
    // advance by 512 bits at a time, then fold into one.
    constexpr uint64_t k575 = xPow<uint64_t, kCrc64Poly>(575);
    constexpr uint64_t k511 = xPow<uint64_t, kCrc64Poly>(511);
    const __m128i fold128 = _mm_set_epi64x(static_cast<long long>(k127), static_cast<long long>(k191));
    __m128i x = _mm_xor_si128(load16(data), _mm_set_epi64x(0, static_cast<long long>(state)));
    data += 16;
    size -= 16;
    if (size >= 64) {
        const __m128i fold512 = _mm_set_epi64x(static_cast<long long>(k511), static_cast<long long>(k575));
        __m128i x1 = load16(data), x2 = load16(data + 16), x3 = load16(data + 32);
        data += 48;
        size -= 48;
        while (size >= 64) {
            x = fold(x, fold512, load16(data));
            x1 = fold(x1, fold512, load16(data + 16));
            x2 = fold(x2, fold512, load16(data + 32));
            x3 = fold(x3, fold512, load16(data + 48));
            data += 64;
            size -= 64;
        }
        x = fold(fold(fold(x, fold128, x1), fold128, x2), fold128, x3);
    }
    return finishFold(x, data, size);
}

bool haveClmul()
{
    static const bool have = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return have;
}

// The same folding in 256-bit registers (two 128-bit lanes each, which the
// products keep apart): four registers 128 bytes apart advance by 1024 bits
// at a time; at the end their eight lanes, in stream order, fold into one.
#define RVKEC_TOOL_CLMUL256_TARGET __attribute__((target("avx2,vpclmulqdq,pclmul,sse4.1")))

RVKEC_TOOL_CLMUL256_TARGET inline __m256i load32(const uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

RVKEC_TOOL_CLMUL256_TARGET inline __m256i fold256(__m256i x, __m256i k, __m256i d)
{
    return _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(x, k, 0x00), _mm256_clmulepi64_epi128(x, k, 0x11)), d);
}

// As foldCrc64, for at least 128 bytes.
RVKEC_TOOL_CLMUL256_TARGET uint64_t foldCrc64Wide(uint64_t state, const uint8_t*& data, size_t& size)
{
    constexpr uint64_t k191 = xPow<uint64_t, kCrc64Poly>(191);
    constexpr uint64_t k127 = xPow<uint64_t, kCrc64Poly>(127);
    constexpr uint64_t k1087 = xPow<uint64_t, kCrc64Poly>(1087);
    constexpr uint64_t k1023 = xPow<uint64_t, kCrc64Poly>(1023);
    const __m128i fold128 = _mm_set_epi64x(static_cast<long long>(k127), static_cast<long long>(k191));
    const __m256i fold1024 = _mm256_set_epi64x(static_cast<long long>(k1023), static_cast<long long>(k1087),
                                               static_cast<long long>(k1023), static_cast<long long>(k1087));
    __m256i y0 = _mm256_xor_si256(load32(data), _mm256_set_epi64x(0, 0, 0, static_cast<long long>(state)));
    __m256i y1 = load32(data + 32), y2 = load32(data + 64), y3 = load32(data + 96);
    data += 128;
    size -= 128;
    while (size >= 128) {
        y0 = fold256(y0, fold1024, load32(data));
        y1 = fold256(y1, fold1024, load32(data + 32));
        y2 = fold256(y2, fold1024, load32(data + 64));
        y3 = fold256(y3, fold1024, load32(data + 96));
        data += 128;
        size -= 128;
    }
    __m128i x = _mm256_castsi256_si128(y0);
    x = fold(x, fold128, _mm256_extracti128_si256(y0, 1));
    for (const __m256i y : {y1, y2, y3}) {
        x = fold(x, fold128, _mm256_castsi256_si128(y));
        x = fold(x, fold128, _mm256_extracti128_si256(y, 1));
    }
    return finishFold(x, data, size);
}

bool haveWideClmul()
{
    static const bool have = haveClmul() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq");
    return have;
}
#endif

// The state after data, by the kernel given (which must be available).
uint64_t crc64State(Crc64Kernel kernel, uint64_t state, const uint8_t* data, size_t size)
{
#ifdef RVKEC_TOOL_CLMUL
    if (kernel == Crc64Kernel::Clmul256 && size >= 128) state = foldCrc64Wide(state, data, size);
    else if (kernel != Crc64Kernel::Table && size >= 32) state = foldCrc64(state, data, size);
#else
    (void)kernel;
#endif
    return tableUpdate<uint64_t, kCrc64Poly>(state, data, size);
}

Crc64Kernel bestCrc64Kernel()
{
    static const Crc64Kernel best = crc64KernelAvailable(Crc64Kernel::Clmul256) ? Crc64Kernel::Clmul256
                                    : crc64KernelAvailable(Crc64Kernel::Clmul)  ? Crc64Kernel::Clmul
                                                                                : Crc64Kernel::Table;
    return best;
}

} // namespace

bool crc64KernelAvailable(Crc64Kernel kernel)
{
    switch (kernel) {
    case Crc64Kernel::Table: return true;
#ifdef RVKEC_TOOL_CLMUL
    case Crc64Kernel::Clmul: return haveClmul();
    case Crc64Kernel::Clmul256: return haveWideClmul();
#else
    case Crc64Kernel::Clmul:
    case Crc64Kernel::Clmul256: return false;
#endif
    }
    return false;
}

uint64_t crc64With(Crc64Kernel kernel, const uint8_t* data, size_t size)
{
    return ~crc64State(kernel, ~uint64_t{0}, data, size);
}

template <class Word, Word Poly>
void Crc<Word, Poly>::update(const uint8_t* data, size_t size)
{
    if constexpr (sizeof(Word) == 8 && Poly == kCrc64Poly) state_ = crc64State(bestCrc64Kernel(), state_, data, size);
    else state_ = tableUpdate<Word, Poly>(state_, data, size);
}

template <class Word, Word Poly>
Word Crc<Word, Poly>::combine(Word crcA, Word crcB, uint64_t lengthB)
{
    return mulMod<Word, Poly>(xPowBytes<Word, Poly>(lengthB), crcA) ^ crcB;
}

template <class Word, Word Poly>
Word Crc<Word, Poly>::shift(uint64_t lengthB)
{
    return xPowBytes<Word, Poly>(lengthB);
}

template <class Word, Word Poly>
Word Crc<Word, Poly>::combineShifted(Word crcA, Word crcB, Word shiftB)
{
    return mulMod<Word, Poly>(shiftB, crcA) ^ crcB;
}

template class Crc<uint32_t, 0x82F63B78u>;
template class Crc<uint64_t, 0xC96C5795D7870F42ull>;

} // namespace rvkec::tool
