// SPDX-License-Identifier: MIT
/*
 * rvkcore.h - the core library: working memory and the processor-feature query.
 *
 * rvkMalloc(size)  a block of at least size bytes, or null when none can be had
 *                  (also for size <= 0). No alignment beyond the system
 *                  allocator's is promised. Safe to call from any thread.
 * rvkFree(block)   gives back a block from rvkMalloc; null is ignored.
 * ownGetFeature(mask)
 *                  non-zero when every processor feature named by mask is
 *                  present (and usable under the running operating system),
 *                  0 otherwise. Always 0 on processors other than x86.
 *
 * Feature bits (this library's own layout):
 */
#ifndef RVKCORE_H
#define RVKCORE_H

#include <stdint.h>

#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
#define RVKCORE_CALL __stdcall
#else
#define RVKCORE_CALL
#endif

#if defined(_WIN32)
#define RVKCORE_API
#elif defined(__GNUC__)
#define RVKCORE_API __attribute__((visibility("default")))
#else
#define RVKCORE_API
#endif

#define RVKCORE_FEATURE_MMX 0x1ull     /* MMX */
#define RVKCORE_FEATURE_SSE 0x2ull     /* SSE */
#define RVKCORE_FEATURE_SSE2 0x4ull    /* SSE2 */
#define RVKCORE_FEATURE_SSE3 0x8ull    /* SSE3 */
#define RVKCORE_FEATURE_SSSE3 0x10ull  /* Supplemental SSE3 (byte shuffle) */
#define RVKCORE_FEATURE_SSE41 0x20ull  /* SSE4.1 */
#define RVKCORE_FEATURE_SSE42 0x40ull  /* SSE4.2 */
#define RVKCORE_FEATURE_AVX 0x80ull    /* AVX, with the OS saving YMM state */
#define RVKCORE_FEATURE_AVX2 0x100ull  /* AVX2 (with the AVX requirements) */
#define RVKCORE_FEATURE_PCLMUL 0x200ull /* carry-less multiply */
#define RVKCORE_FEATURE_GFNI 0x400ull  /* Galois-field new instructions */

#ifdef __cplusplus
extern "C" {
#endif

RVKCORE_API void* RVKCORE_CALL rvkMalloc(int size);
RVKCORE_API void RVKCORE_CALL rvkFree(void* block);
RVKCORE_API int RVKCORE_CALL ownGetFeature(uint64_t mask);

#ifdef __cplusplus
}
#endif

#endif /* RVKCORE_H */
