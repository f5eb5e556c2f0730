// Caller blocks for the robustness checks: exactly `size` bytes at a chosen
// distance from a 16-byte boundary, with canary bytes right in front and
// right behind, so that a write one byte past the reported size shows. No
// test framework is involved: the fuzz harnesses use these too.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rvkcheck {

class CanaryBlock {
public:
    static constexpr size_t kGuard = 48;
    static constexpr uint8_t kCanary = 0xC3;

    CanaryBlock(size_t size, size_t shift, uint8_t fill = kCanary)
        : buf_(size + (shift & 15) + 2 * kGuard + 16, kCanary), size_(size)
    {
        const auto base = reinterpret_cast<uintptr_t>(buf_.data()) + kGuard;
        offset_ = ((base + 15) & ~static_cast<uintptr_t>(15)) + (shift & 15) - reinterpret_cast<uintptr_t>(buf_.data());
        std::fill(data(), data() + size, fill);
    }
    uint8_t* data() { return buf_.data() + offset_; }
    const uint8_t* data() const { return buf_.data() + offset_; }
    size_t size() const { return size_; }
    template <class T>
    T* as()
    {
        return reinterpret_cast<T*>(data());
    }

    bool guardsIntact() const
    {
        for (size_t i = 0; i < offset_; ++i)
            if (buf_[i] != kCanary) return false;
        for (size_t i = offset_ + size_; i < buf_.size(); ++i)
            if (buf_[i] != kCanary) return false;
        return true;
    }
    // Everything, guards included: compare two snapshots to show that a call
    // wrote nothing at all.
    const std::vector<uint8_t>& whole() const { return buf_; }
    std::vector<uint8_t> payload() const { return std::vector<uint8_t>(data(), data() + size_); }

private:
    std::vector<uint8_t> buf_;
    size_t size_;
    size_t offset_;
};

} // namespace rvkcheck
