// Decoder contexts and work buffers for the decoder tests: each in its own
// storage at a chosen distance from a 16-byte boundary, with canary bytes
// around it, sized exactly as the library reports.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "rs/decoder_record.h"
#include "rvkec.h"

namespace rvktest {

// size bytes at `shift` bytes past a 16-byte boundary, with 32 canary bytes
// on each side.
class ShiftedBytes {
public:
    static constexpr size_t kGuard = 32;
    static constexpr uint8_t kCanary = 0x5A;
    ShiftedBytes(size_t size, size_t shift, uint8_t fill = kCanary) : buf_(size + shift + 2 * kGuard + 16, kCanary), size_(size)
    {
        const auto base = reinterpret_cast<uintptr_t>(buf_.data()) + kGuard;
        offset_ = ((base + 15) & ~static_cast<uintptr_t>(15)) + shift - reinterpret_cast<uintptr_t>(buf_.data());
        std::fill(data(), data() + size, fill);
    }
    uint8_t* data() { return buf_.data() + offset_; }
    const uint8_t* data() const { return buf_.data() + offset_; }
    size_t size() const { return size_; }
    bool guardsIntact() const
    {
        for (size_t i = 0; i < kGuard; ++i)
            if (buf_[offset_ - 1 - i] != kCanary || buf_[offset_ + size_ + i] != kCanary) return false;
        return true;
    }
    std::vector<uint8_t> snapshot() const { return buf_; }

private:
    std::vector<uint8_t> buf_;
    size_t size_;
    size_t offset_;
};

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
    const ShiftedBytes& bytes() const { return bytes_; }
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
    ShiftedBytes bytes_;
    Status status_;
};

} // namespace rvktest
