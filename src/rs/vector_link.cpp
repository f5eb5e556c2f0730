// The decoder's link to its vector path. The tower-field table has no
// entries in this build, so no context carries vector tables and the
// vector decoders are never reached; they fall back on the scalar path,
// which gives the same results for every field.
#include "rs/vector_link.h"

#include "rs/bm.h"
#include "rs/euclid.h"

namespace rvkec {

TowerBlocks towerBlocksFor(uint32_t) { return TowerBlocks{0, nullptr, nullptr, nullptr, nullptr}; }

TowerBlocks towerBlocksAt(uint32_t) { return TowerBlocks{0, nullptr, nullptr, nullptr, nullptr}; }

void buildVectorTables(const TowerBlocks&, const uint8_t*, int, uint8_t*, uint8_t*) {}

Status vectorDecodeBM(const int* erasures, int rho, uint8_t* codeword, const Decoder& d, uint8_t* work)
{
    return scalarDecodeBM(erasures, rho, codeword, d, work);
}

Status vectorDecodeEE(const int* erasures, int rho, uint8_t* codeword, const Decoder& d, uint8_t* work)
{
    return scalarDecodeEE(erasures, rho, codeword, d, work);
}

} // namespace rvkec
