// SPDX-License-Identifier: MIT
// Cyclic redundancy checks of the container: CRC-32C guards each header
// record, CRC-64/XZ is the checksum of the original data.
//
// Both are reflected CRCs whose initial value and final XOR are all ones. For
// such a CRC the value of a concatenation follows from the values of its parts:
// crc(A || B) = crc(A) * x^(8 |B|) mod P  +  crc(B), the product taken in
// GF(2)[x] in the reflected bit order. `combine` computes that, so workers can
// checksum their own batches and the results are joined in file order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rvkec::tool {

// A reflected CRC of width 32 or 64 bits with all-ones init and final XOR.
// Word is uint32_t or uint64_t; Poly is the reflected generator polynomial.
template <class Word, Word Poly>
class Crc {
public:
    // Feeds bytes; call value() for the CRC of everything fed so far.
    void update(const uint8_t* data, size_t size);
    Word value() const { return ~state_; }

    // CRC of one buffer.
    static Word of(const uint8_t* data, size_t size)
    {
        Crc c;
        c.update(data, size);
        return c.value();
    }
    // CRC of A || B from crc(A), crc(B) and the length of B.
    static Word combine(Word crcA, Word crcB, uint64_t lengthB);
    // The same in two steps, for many parts of one length: shift(lengthB)
    // once, then combineShifted for each part.
    static Word shift(uint64_t lengthB);
    static Word combineShifted(Word crcA, Word crcB, Word shiftB);

private:
    Word state_ = ~Word{0};
};

using Crc32c = Crc<uint32_t, 0x82F63B78u>;           // Castagnoli, x^32 + x^28 + ...
using Crc64 = Crc<uint64_t, 0xC96C5795D7870F42ull>; // ECMA-182 as in XZ

// The kernels of CRC-64: eight tables, folding with 128-bit carry-less
// products (PCLMULQDQ), folding with 256-bit ones (VPCLMULQDQ with AVX2).
// Crc64 takes the best one the processor has; crc64With takes the one given
// (when available), so that each can be checked against the others.
enum class Crc64Kernel { Table, Clmul, Clmul256 };
bool crc64KernelAvailable(Crc64Kernel kernel);
uint64_t crc64With(Crc64Kernel kernel, const uint8_t* data, size_t size);

extern template class Crc<uint32_t, 0x82F63B78u>;
extern template class Crc<uint64_t, 0xC96C5795D7870F42ull>;

} // namespace rvkec::tool
