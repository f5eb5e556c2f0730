// SPDX-License-Identifier: MIT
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
#include <string>
#include <vector>

#include "blocks/blocks.h"
#include "blocks/container.h"
#include "rvkec.h"

namespace rvkec::tool {

// Bytes on whole cache lines of their own. The shared records are read by
// every worker and the work buffers written by one; on a line of their own
// neither slows the other down (no false sharing).
class LineBuffer {
public:
    static constexpr size_t kLine = 64;
    LineBuffer() = default;
    explicit LineBuffer(size_t size);
    uint8_t* data() const { return bytes_.get(); }
    size_t size() const { return size_; }

private:
    struct Free {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t, Free> bytes_;
    size_t size_ = 0;
};

// GF(256) from a field polynomial given as a bit mask.
class Field {
public:
    explicit Field(uint16_t poly); // throws ToolError for a polynomial the library refuses
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    const GFContext* context() const { return reinterpret_cast<const GFContext*>(block_.data()); }
    uint8_t alpha() const;
    uint8_t alphaPower(int e) const; // alpha^e, any e

private:
    LineBuffer block_;
};

// The polynomial of a bit mask in the usual notation, "x^8 + x^4 + ... + 1".
std::string polyText(uint16_t poly);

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
        LineBuffer encoder;
        LineBuffer decoder;
        const RSEncodeContext* enc() const { return reinterpret_cast<const RSEncodeContext*>(encoder.data()); }
        const RSDecodeContext* dec() const { return reinterpret_cast<const RSDecodeContext*>(decoder.data()); }
    };
    const Records& records(int rowLength) const;

private:
    Params params_;
    DecoderKind kind_;
    Field field_;
    std::array<std::unique_ptr<Records>, 256> byLength_;
};

} // namespace rvkec::tool
