// SPDX-License-Identifier: MIT
// Decoder contexts and work buffers for the decoder tests: each in its own
// storage at a chosen distance from a 16-byte boundary, with canary bytes
// around it, sized exactly as the library reports.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "rs/decoder_record.h"
#include "rvkec.h"
#include "support/guarded_bytes.h"

namespace rvktest {

// A decoder context built through the exports.
class DecoderBlock {
public:
    DecoderBlock(const GFContext* field, int n, int k, uint8_t r, size_t shift = 0)
        : bytes_(reportedSize(n, k), shift), status_(rvksRSDecodeInit_8u(n, k, field, r, ctx()))
    {
    }
    RSDecodeContext* ctx() { return reinterpret_cast<RSDecodeContext*>(bytes_.data()); }
    const RSDecodeContext* ctx() const { return reinterpret_cast<const RSDecodeContext*>(bytes_.data()); }
    Status status() const { return status_; }
    const GuardedBytes& bytes() const { return bytes_; }
    rvkec::Decoder view() const
    {
        rvkec::Decoder d{};
        EXPECT_TRUE(rvkec::readDecoder(ctx(), &d));
        return d;
    }
    static int reportedSize(int n, int k)
    {
        int size = 0;
        EXPECT_EQ(rvksRSDecodeGetSize_8u(n, k, &size), StatusOk);
        return size;
    }

private:
    GuardedBytes bytes_;
    Status status_;
};

} // namespace rvktest
