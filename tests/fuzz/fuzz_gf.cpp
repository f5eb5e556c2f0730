// SPDX-License-Identifier: MIT
// Fuzzes field construction and the element operations.
//
// Input: m, then m + 1 polynomial bytes for rvksGFInit_8u, then a stream of
// (operation, a, b, exponent) records. Construction must either fail and
// leave the block untouched, or succeed with tables that are inverse to
// each other; each element operation must agree with bit-serial arithmetic
// modulo the field polynomial, or fail without writing its result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gf/bitserial.h"
#include "gf/field.h"
#include "rvkec.h"

namespace {

void require(bool ok)
{
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const int m = static_cast<int8_t>(data[0]) % 10; // also 0, 9 and negatives
    ++data;
    --size;
    std::vector<uint8_t> coeffs(data, data + (size < 9 ? size : 9));
    coeffs.resize(9, 0);
    const size_t used = (m >= 1 && m <= 8) ? static_cast<size_t>(m) + 1 : 1;
    data += used < size ? used : size;
    size -= used < size ? used : size;

    std::vector<uint8_t> block(540 + 64, 0xEE);
    const std::vector<uint8_t> before = block;
    GFContext* ctx = reinterpret_cast<GFContext*>(block.data());
    const Status s = rvksGFInit_8u(m, coeffs.data(), ctx);
    if (s != StatusOk) {
        require(block == before);
        return 0;
    }
    require(m >= 1 && m <= 8);
    for (size_t i = 540; i < block.size(); ++i) require(block[i] == 0xEE);
    rvkec::Field f;
    require(rvkec::readField(ctx, &f));
    const unsigned q = 1u << m;
    require(f.q == q && f.exp[q - 1] == 1 && f.log[0] == 255);
    for (unsigned i = 0; i + 1 < q; ++i) require(f.log[f.exp[i]] == i);
    require(m == 1 || rvkec::isGenerator(f.alpha, f.poly, m));

    while (size >= 4) {
        const uint8_t op = data[0] % 9, a = data[1], b = data[2];
        // The byte repeated in all four bytes of the exponent (wrapping, -128 included).
        const int e = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int8_t>(data[3])) * 0x01010101u);
        data += 4;
        size -= 4;
        uint8_t r = 0x77;
        Status st = StatusOk;
        switch (op) {
        case 0: st = rvksGFAdd_8u(a, b, &r, ctx); break;
        case 1: st = rvksGFSub_8u(a, b, &r, ctx); break;
        case 2: st = rvksGFMul_8u(a, b, &r, ctx); break;
        case 3: st = rvksGFDiv_8u(a, b, &r, ctx); break;
        case 4: st = rvksGFNeg_8u(a, &r, ctx); break;
        case 5: st = rvksGFInv_8u(a, &r, ctx); break;
        case 6: st = rvksGFPow_8u(a, e, &r, ctx); break;
        case 7: st = rvksGFExpAlpha_8u(a, &r, ctx); break;
        default: st = rvksGFLogAlpha_8u(a, &r, ctx); break;
        }
        const bool twoOperands = op <= 3;
        if (a >= q || (twoOperands && b >= q)) {
            require(st == StatusOutOfRange && r == 0x77);
            continue;
        }
        if (st != StatusOk) {
            require(r == 0x77);
            require((op == 3 && b == 0 && st == StatusDivideByZero) || (op == 5 && a == 0 && st == StatusDivideByZero) ||
                    (op == 8 && a == 0 && st == StatusBadArgument));
            continue;
        }
        switch (op) {
        case 0:
        case 1: require(r == (a ^ b)); break;
        case 2: require(r == rvkec::bitSerialMul(a, b, f.poly, m)); break;
        case 3: require(rvkec::bitSerialMul(r, b, f.poly, m) == a); break;
        case 4: require(r == a); break;
        case 5: require(rvkec::bitSerialMul(r, a, f.poly, m) == 1); break;
        case 6: {
            const int64_t n = q - 1;
            const uint32_t red = static_cast<uint32_t>(((e % n) + n) % n);
            require(r == (a == 0 ? 0 : rvkec::bitSerialPow(a, red, f.poly, m)));
            break;
        }
        case 7: require(r == (a == q - 1 ? 1 : rvkec::bitSerialPow(f.alpha, a, f.poly, m))); break;
        default: require(rvkec::bitSerialPow(f.alpha, r, f.poly, m) == a); break;
        }
    }
    return 0;
}
