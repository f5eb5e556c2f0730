// Caller blocks for the robustness checks: exactly `size` bytes at a chosen
// distance from a 16-byte boundary, with canary bytes right in front and
// right behind, so that a write one byte past the reported size shows. Under
// AddressSanitizer the canaries are also poisoned, so that a read of them
// stops the program at once. No test framework is involved: the fuzz
// harnesses use these too.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define RVKCHECK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RVKCHECK_ASAN 1
#endif
#endif
#ifdef RVKCHECK_ASAN
#include <sanitizer/asan_interface.h>
#endif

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
        poison();
    }
    CanaryBlock(const CanaryBlock&) = delete;
    CanaryBlock& operator=(const CanaryBlock&) = delete;
    CanaryBlock(CanaryBlock&&) noexcept = default;
    CanaryBlock& operator=(CanaryBlock&&) noexcept = default;
    ~CanaryBlock() { unpoison(); }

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
        unpoison();
        bool intact = true;
        for (size_t i = 0; i < offset_; ++i) intact &= buf_[i] == kCanary;
        for (size_t i = offset_ + size_; i < buf_.size(); ++i) intact &= buf_[i] == kCanary;
        poison();
        return intact;
    }
    // Everything, guards included: compare two snapshots to show that a call
    // wrote nothing at all.
    std::vector<uint8_t> whole() const
    {
        unpoison();
        std::vector<uint8_t> copy = buf_;
        poison();
        return copy;
    }
    std::vector<uint8_t> payload() const { return std::vector<uint8_t>(data(), data() + size_); }

private:
    void poison() const
    {
#ifdef RVKCHECK_ASAN
        if (buf_.empty()) return;
        ASAN_POISON_MEMORY_REGION(buf_.data(), offset_);
        ASAN_POISON_MEMORY_REGION(buf_.data() + offset_ + size_, buf_.size() - offset_ - size_);
#endif
    }
    void unpoison() const
    {
#ifdef RVKCHECK_ASAN
        if (!buf_.empty()) ASAN_UNPOISON_MEMORY_REGION(buf_.data(), buf_.size());
#endif
    }

    std::vector<uint8_t> buf_;
    size_t size_;
    size_t offset_;
};

} // namespace rvkcheck
