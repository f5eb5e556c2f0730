// SPDX-License-Identifier: MIT
// The two decoding exports: argument checks, the erasure check, the check
// that every codeword byte is a field element, and the choice of path.
//
// An erasure list that is null, or a count of 0, means no erasures, and the
// other argument is then ignored. Otherwise the count lies in 1 .. n - k and
// every listed position in 0 .. n - 1; repeats are not refused here (the
// decoders report them as uncorrectable). The decoders index the field's
// tables by codeword bytes, so over fields of fewer than 256 elements a byte
// that is not below q is refused before any decoding starts.
#include <cstring>

#include "rs/decoder_record.h"
#include "rs/gf256/decode.h"
#include "rs/scalar/bm.h"
#include "rs/scalar/euclid.h"
#include "rs/small/decode.h"

namespace rvkec {

namespace {

enum class Solver { BerlekampMassey, Euclid };

int erasureCount(const int* erasures, int count) { return (erasures && count != 0) ? count : 0; }

bool erasuresAcceptable(const int* erasures, int count, int n, int nk)
{
    if (erasureCount(erasures, count) == 0) return true;
    if (count < 1 || count > nk) return false;
    for (int i = 0; i < count; ++i)
        if (erasures[i] < 0 || erasures[i] >= n) return false;
    return true;
}

uint64_t eightBytes(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// q is a power of two, so every byte is below q when no byte has a bit from
// log2 q up: the bytes are ORed eight at a time (the last eight overlapping
// the ones before) and tested against that bit mask in every byte.
bool bytesInField(const uint8_t* codeword, int n, unsigned q)
{
    if (q >= 256) return true;
    const uint64_t high = 0x0101010101010101ull * (0xFFu & ~(q - 1));
    uint64_t all = 0;
    if (n >= 8) {
        for (int j = 0; j + 8 <= n; j += 8) all |= eightBytes(codeword + j);
        all |= eightBytes(codeword + n - 8);
    } else {
        for (int j = 0; j < n; ++j) all |= codeword[j];
    }
    return (all & high) == 0;
}

// The one place where a decode chooses its path: the GF(256) decoders for
// contexts that carry vector tables, the small-field decoders for fields of
// at most 16 elements, the scalar decoders for all others.
Status runDecoder(Solver solver, const int* erasures, int rho, uint8_t* codeword, const Decoder& d, uint8_t* work)
{
    if (d.hasVectorTables())
        return solver == Solver::BerlekampMassey ? gf256DecodeBM(erasures, rho, codeword, d, work)
                                                 : gf256DecodeEE(erasures, rho, codeword, d, work);
    if (const SmallField* sf = smallFieldOf(d))
        return solver == Solver::BerlekampMassey ? smallDecodeBM(erasures, rho, codeword, d, *sf)
                                                 : smallDecodeEE(erasures, rho, codeword, d, *sf);
    return solver == Solver::BerlekampMassey ? scalarDecodeBM(erasures, rho, codeword, d, work)
                                             : scalarDecodeEE(erasures, rho, codeword, d, work);
}

Status decode(Solver solver, const int* erasures, int count, uint8_t* codeword, const RSDecodeContext* decoder,
              uint8_t* work)
{
    if (!codeword || !decoder || !work) return StatusNullPointer;
    Decoder d;
    if (!readDecoder(decoder, &d)) return StatusContextMismatch;
    if (!erasuresAcceptable(erasures, count, d.n, d.parity())) return StatusBadArgument;
    if (!bytesInField(codeword, d.n, d.field.q)) return StatusOutOfRange;
    const int rho = erasureCount(erasures, count);
    return runDecoder(solver, rho > 0 ? erasures : nullptr, rho, codeword, d, work);
}

} // namespace
} // namespace rvkec

using namespace rvkec;

extern "C" {

RVKEC_API Status RVKEC_CALL rvksRSDecodeBM_8u(const int* erasures, int erasureCount, uint8_t* codeword,
                                              const RSDecodeContext* decoder, uint8_t* work)
{
    return decode(Solver::BerlekampMassey, erasures, erasureCount, codeword, decoder, work);
}

RVKEC_API Status RVKEC_CALL rvksRSDecodeEE_8u(const int* erasures, int erasureCount, uint8_t* codeword,
                                              const RSDecodeContext* decoder, uint8_t* work)
{
    return decode(Solver::Euclid, erasures, erasureCount, codeword, decoder, work);
}

} // extern "C"
