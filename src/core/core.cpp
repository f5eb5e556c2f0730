// SPDX-License-Identifier: MIT
// The core library: working memory on the system allocator and a
// processor-feature query answered from CPUID.
//
// Built twice: as the shipped rvkcore library, and (with
// RVKCORE_FAULT_INJECTION) as a static test double whose allocator counts
// blocks and can be told to refuse the k-th request.
#include "rvkcore.h"

#include <cstdlib>

#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
#define RVKCORE_X86 1
#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#endif

#ifdef RVKCORE_FAULT_INJECTION
#include "fault_injection.h"
#endif

namespace {

#ifdef RVKCORE_FAULT_INJECTION
// Per thread, so that tests running side by side do not disturb each other.
thread_local int tFailAt = 0;   // 0: never; otherwise the request number that fails
thread_local int tRequests = 0; // requests since the last reset
thread_local long tLive = 0;    // blocks handed out and not yet given back
thread_local long tFrees = 0;
#endif

#ifdef RVKCORE_X86
struct Regs {
    unsigned a, b, c, d;
};

bool cpuid(unsigned leaf, unsigned sub, Regs* r)
{
#if defined(_MSC_VER)
    int v[4];
    __cpuid(v, 0);
    if (static_cast<unsigned>(v[0]) < leaf) return false;
    __cpuidex(v, static_cast<int>(leaf), static_cast<int>(sub));
    *r = {static_cast<unsigned>(v[0]), static_cast<unsigned>(v[1]), static_cast<unsigned>(v[2]),
          static_cast<unsigned>(v[3])};
    return true;
#else
    if (static_cast<unsigned>(__get_cpuid_max(0, nullptr)) < leaf) return false;
    __cpuid_count(leaf, sub, r->a, r->b, r->c, r->d);
    return true;
#endif
}

// Extended control register 0: which register states the OS saves.
unsigned long long xcr0()
{
#if defined(_MSC_VER)
    return _xgetbv(0);
#else
    unsigned lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (static_cast<unsigned long long>(hi) << 32) | lo;
#endif
}

uint64_t processorFeatures()
{
    Regs r1{}, r7{};
    if (!cpuid(1, 0, &r1)) return 0;
    uint64_t f = 0;
    if (r1.d & (1u << 23)) f |= RVKCORE_FEATURE_MMX;
    if (r1.d & (1u << 25)) f |= RVKCORE_FEATURE_SSE;
    if (r1.d & (1u << 26)) f |= RVKCORE_FEATURE_SSE2;
    if (r1.c & (1u << 0)) f |= RVKCORE_FEATURE_SSE3;
    if (r1.c & (1u << 1)) f |= RVKCORE_FEATURE_PCLMUL;
    if (r1.c & (1u << 9)) f |= RVKCORE_FEATURE_SSSE3;
    if (r1.c & (1u << 19)) f |= RVKCORE_FEATURE_SSE41;
    if (r1.c & (1u << 20)) f |= RVKCORE_FEATURE_SSE42;
    const bool osxsave = (r1.c & (1u << 27)) != 0;
    const bool avx = osxsave && (r1.c & (1u << 28)) && (xcr0() & 0x6) == 0x6;
    if (avx) f |= RVKCORE_FEATURE_AVX;
    if (cpuid(7, 0, &r7)) {
        if (avx && (r7.b & (1u << 5))) f |= RVKCORE_FEATURE_AVX2;
        if (r7.c & (1u << 8)) f |= RVKCORE_FEATURE_GFNI;
    }
    return f;
}
#endif

} // namespace

extern "C" {

RVKCORE_API void* RVKCORE_CALL rvkMalloc(int size)
{
    if (size <= 0) return nullptr;
#ifdef RVKCORE_FAULT_INJECTION
    ++tRequests;
    if (tFailAt != 0 && tRequests == tFailAt) return nullptr;
#endif
    void* p = std::malloc(static_cast<size_t>(size));
#ifdef RVKCORE_FAULT_INJECTION
    if (p) ++tLive;
#endif
    return p;
}

RVKCORE_API void RVKCORE_CALL rvkFree(void* block)
{
    if (!block) return;
#ifdef RVKCORE_FAULT_INJECTION
    --tLive;
    ++tFrees;
#endif
    std::free(block);
}

RVKCORE_API int RVKCORE_CALL ownGetFeature(uint64_t mask)
{
#ifdef RVKCORE_X86
    return mask != 0 && (processorFeatures() & mask) == mask ? 1 : 0;
#else
    (void)mask;
    return 0;
#endif
}

} // extern "C"

#ifdef RVKCORE_FAULT_INJECTION
namespace rvkcore::testing {
void reset()
{
    tFailAt = 0;
    tRequests = 0;
    tLive = 0;
    tFrees = 0;
}
void failRequest(int k) { tFailAt = k; tRequests = 0; }
int requests() { return tRequests; }
long liveBlocks() { return tLive; }
long frees() { return tFrees; }
} // namespace rvkcore::testing
#endif
