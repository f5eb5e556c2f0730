// The library's records for one container code, built once and then shared
// read-only by every worker, and the per-worker RowCodec over them.
//
// A code RS(n, k) with first root r is shortened for the last block to
// RS(k_b + n - k, k_b): the same generator (its roots r, r*a, ... depend only
// on n - k and r), so a shortened codeword is a full one with its leading zero
// message bytes left out.
#pragma once

#include <cstdint>
#include <array>
#include <memory>
#include <vector>

#include "blocks.h"
#include "container.h"
#include "rvkec.h"

namespace rvkec::tool {

// GF(256) from a field polynomial given as a bit mask.
class Field {
public:
    explicit Field(uint16_t poly); // throws ToolError for a polynomial the library refuses
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    const GFContext* context() const { return reinterpret_cast<const GFContext*>(block_.get()); }
    uint8_t alpha() const;
    uint8_t alphaPower(int e) const; // alpha^e, any e

private:
    std::unique_ptr<uint8_t[]> block_;
};

enum class DecoderKind { BerlekampMassey, Euclidean };

class Code final : public CodeSource {
public:
    explicit Code(const Params& p, DecoderKind kind = DecoderKind::BerlekampMassey); // throws ToolError
    Code(const Code&) = delete;
    Code& operator=(const Code&) = delete;

    const Params& params() const override { return params_; }
    const Field& field() const { return field_; }

    // Each length has its own slot, written once, so workers reading other
    // slots meanwhile do not race with it.
    void prepareRowLength(int rowLength) override;
    std::unique_ptr<RowCodec> worker() const override;

    struct Records {
        int n = 0;
        std::unique_ptr<uint8_t[]> encoder;
        std::unique_ptr<uint8_t[]> decoder;
        const RSEncodeContext* enc() const { return reinterpret_cast<const RSEncodeContext*>(encoder.get()); }
        const RSDecodeContext* dec() const { return reinterpret_cast<const RSDecodeContext*>(decoder.get()); }
    };
    const Records& records(int rowLength) const;

private:
    Params params_;
    DecoderKind kind_;
    Field field_;
    std::array<std::unique_ptr<Records>, 256> byLength_;
};

} // namespace rvkec::tool
