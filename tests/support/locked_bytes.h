// SPDX-License-Identifier: MIT
// Bytes on a page of their own that can be made read-only: a call that must
// not write them faults if it tries, even when it would write the same
// values back.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstring>

namespace rvktest {

class LockedBytes {
public:
    // n bytes at the end of a page, so the byte behind them is unmapped too.
    LockedBytes(const uint8_t* src, size_t n) : n_(n)
    {
#ifdef _WIN32
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        page_ = info.dwPageSize;
        map_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        VirtualProtect(map_ + page_, page_, PAGE_NOACCESS, &old);
        data_ = map_ + page_ - n;
        std::memcpy(data_, src, n);
        VirtualProtect(map_, page_, PAGE_READONLY, &old);
#else
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        map_ = static_cast<uint8_t*>(mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(map_ + page_, page_, PROT_NONE);
        data_ = map_ + page_ - n;
        std::memcpy(data_, src, n);
        mprotect(map_, page_, PROT_READ);
#endif
    }
#ifdef _WIN32
    ~LockedBytes() { VirtualFree(map_, 0, MEM_RELEASE); }
#else
    ~LockedBytes() { munmap(map_, 2 * page_); }
#endif
    LockedBytes(const LockedBytes&) = delete;
    LockedBytes& operator=(const LockedBytes&) = delete;

    uint8_t* data() { return data_; }
    size_t size() const { return n_; }

private:
    size_t n_, page_;
    uint8_t* map_;
    uint8_t* data_;
};

} // namespace rvktest
