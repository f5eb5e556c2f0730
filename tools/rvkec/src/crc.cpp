// Table-driven CRCs (eight tables, eight bytes per step) and the combination
// of two CRCs by polynomial multiplication modulo the generator.
//
// In the reflected order bit (W-1) of a word is the coefficient of x^0 and
// bit 0 that of x^(W-1). Multiplying by x is a right shift, with the generator
// added when the x^(W-1) coefficient falls out.
#include "crc.h"

#include <array>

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

} // namespace

template <class Word, Word Poly>
void Crc<Word, Poly>::update(const uint8_t* data, size_t size)
{
    const auto& t = kTables<Word, Poly>.t;
    Word c = state_;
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
    state_ = c;
}

template <class Word, Word Poly>
Word Crc<Word, Poly>::combine(Word crcA, Word crcB, uint64_t lengthB)
{
    return mulMod<Word, Poly>(xPowBytes<Word, Poly>(lengthB), crcA) ^ crcB;
}

template class Crc<uint32_t, 0x82F63B78u>;
template class Crc<uint64_t, 0xC96C5795D7870F42ull>;

} // namespace rvkec::tool
