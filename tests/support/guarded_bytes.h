// SPDX-License-Identifier: MIT
// The tests' guarded buffer: `size` bytes at a chosen distance from a
// 16-byte boundary, with canary bytes right in front and right behind, so
// that a write one byte outside the buffer shows. Under AddressSanitizer the
// canaries are also poisoned, so that a read of them stops the program at
// once. No test framework is involved: the fuzz harnesses use it too.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define RVKTEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RVKTEST_ASAN 1
#endif
#endif
#ifdef RVKTEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace rvktest {

class GuardedBytes {
public:
    static constexpr size_t kGuard = 48;
    static constexpr uint8_t kCanary = 0xC3;

    // size bytes starting shift bytes past a 16-byte boundary, filled with
    // fill (by default the canary, so that nothing in them looks meaningful).
    explicit GuardedBytes(size_t size = 0, size_t shift = 0, uint8_t fill = kCanary) { reset(size, shift, fill); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    GuardedBytes(GuardedBytes&& o) noexcept : buf_(std::move(o.buf_)), size_(o.size_), offset_(o.offset_) {}
    GuardedBytes& operator=(GuardedBytes&& o) noexcept
    {
        unpoison();
        buf_ = std::move(o.buf_);
        size_ = o.size_;
        offset_ = o.offset_;
        return *this;
    }
    ~GuardedBytes() { unpoison(); }

    // A new buffer in place of the old one.
    void reset(size_t size, size_t shift = 0, uint8_t fill = kCanary)
    {
        unpoison();
        buf_.assign(size + shift + 2 * kGuard + 16, kCanary);
        const auto base = reinterpret_cast<uintptr_t>(buf_.data()) + kGuard;
        offset_ = ((base + 15) & ~static_cast<uintptr_t>(15)) + shift - reinterpret_cast<uintptr_t>(buf_.data());
        size_ = size;
        std::fill(data(), data() + size, fill);
        poison();
    }

    uint8_t* data() { return buf_.data() + offset_; }
    const uint8_t* data() const { return buf_.data() + offset_; }
    size_t size() const { return size_; }
    template <class T>
    T* as()
    {
        return reinterpret_cast<T*>(data());
    }

    // Every byte outside the buffer still holds the canary.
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
    std::vector<uint8_t> snapshot() const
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
#ifdef RVKTEST_ASAN
        if (buf_.empty()) return;
        ASAN_POISON_MEMORY_REGION(buf_.data(), offset_);
        ASAN_POISON_MEMORY_REGION(buf_.data() + offset_ + size_, buf_.size() - offset_ - size_);
#endif
    }
    void unpoison() const
    {
#ifdef RVKTEST_ASAN
        if (!buf_.empty()) ASAN_UNPOISON_MEMORY_REGION(buf_.data(), buf_.size());
#endif
    }

    std::vector<uint8_t> buf_;
    size_t size_ = 0;
    size_t offset_ = 0;
};

} // namespace rvktest
