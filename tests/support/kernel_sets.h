// SPDX-License-Identifier: MIT
// The kernel-set registry of the tests: every kernel of every set the test
// binary carries, one row per set, and which of them this processor runs.
//
// The internal library carries every kernel set of the target, whatever set
// the shipped library chose (cmake/rvkecKernelSets.cmake): on x86 the
// portable twins, SSE4.1, AVX2 and (64-bit targets) AVX-512 with GFNI,
// compiled with their own target flags. RVKEC_INTERNAL_HAS_SSE41 /
// RVKEC_INTERNAL_HAS_AVX2 / RVKEC_INTERNAL_HAS_AVX512 say which it carries;
// a set whose instructions the processor lacks is left out of every list
// here, and KernelSets.ThisProcessorRunsEverySet (kernel_sets_test.cpp)
// reports it as skipped. This is the one place that names the sets' kernels;
// the tests iterate over the lists.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "rs/common/kernel_set.h"
#include "rs/encoder_record.h"
#include "rs/gf256/kernels/bm_passes.h"
#include "rs/gf256/kernels/errata.h"
#include "rs/gf256/kernels/kernels.h"
#include "rs/gf256/kernels/nibble_map.h"
#include "rs/gf256/kernels/power_sums.h"
#include "rs/gf256/kernels/two_level.h"
#include "rs/gf256/kernels/word_syndromes.h"
#include "rs/parity/kernels.h"
#include "rs/small/decode.h"
#include "rs/small/encode.h"

namespace rvktest {

using rvkec::KernelSet;

struct KernelSetInfo {
    KernelSet set;
    const char* name;
    const char* needs;  // the processor feature the set's code uses
    bool inBinary;      // the test binary carries the set
    bool processorRuns; // this processor has the feature
};

inline std::vector<KernelSetInfo> kernelSets()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    const bool sse41 = __builtin_cpu_supports("sse4.1");
    const bool avx2 = __builtin_cpu_supports("avx2");
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
                        __builtin_cpu_supports("gfni");
#else
    const bool sse41 = false, avx2 = false, avx512 = false;
#endif
#if defined(RVKEC_INTERNAL_HAS_SSE41)
    const bool haveSse41 = true;
#else
    const bool haveSse41 = false;
#endif
#if defined(RVKEC_INTERNAL_HAS_AVX2)
    const bool haveAvx2 = true;
#else
    const bool haveAvx2 = false;
#endif
#if defined(RVKEC_INTERNAL_HAS_AVX512)
    const bool haveAvx512 = true;
#else
    const bool haveAvx512 = false;
#endif
    return {{KernelSet::Portable, "portable", "nothing", true, true},
            {KernelSet::Sse41, "sse41", "SSE4.1", haveSse41, sse41},
            {KernelSet::Avx2, "avx2", "AVX2", haveAvx2, avx2},
            {KernelSet::Avx512, "avx512", "AVX-512 F/BW/VL/VBMI with GFNI", haveAvx512, avx512}};
}

// True when the binary carries the set and this processor runs it.
inline bool runs(KernelSet s)
{
    for (const KernelSetInfo& k : kernelSets())
        if (k.set == s) return k.inBinary && k.processorRuns;
    return false;
}

// The rows of a list whose set this processor runs.
template <class Row> std::vector<Row> runnable(std::vector<Row> rows)
{
    std::vector<Row> out;
    for (const Row& r : rows)
        if (runs(r.set)) out.push_back(r);
    return out;
}

// ---- the encoder's parity kernels (rs/parity/kernels.h) ----

struct ParityKernelCase {
    KernelSet set;
    const char* name;
    void (*run)(const rvkec::ParityJob&, int);
    int width; // vector width in bytes: rows are rounded up to it
};

inline std::vector<ParityKernelCase> parityKernels()
{
    return runnable<ParityKernelCase>({
        {KernelSet::Portable, "portable", &rvkec::encodeParity_portable, rvkec::kParityWidth_portable},
#if defined(RVKEC_INTERNAL_HAS_SSE41)
        {KernelSet::Sse41, "sse41", &rvkec::encodeParity_sse41, rvkec::kParityWidth_sse41},
#endif
#if defined(RVKEC_INTERNAL_HAS_AVX2)
        {KernelSet::Avx2, "avx2", &rvkec::encodeParity_avx2, rvkec::kParityWidth_avx2},
#endif
#if defined(RVKEC_INTERNAL_HAS_AVX512)
        {KernelSet::Avx512, "avx512", &rvkec::encodeParity_avx512, rvkec::kParityWidth_avx512},
#endif
    });
}

// ---- the small-field path (fields of at most 16 elements) ----

struct SmallFieldKernels {
    KernelSet set;
    const char* name;
    void (*encode)(const rvkec::Encoder&, const uint8_t*, uint8_t*);
    Status (*decodeBM)(const int*, int, uint8_t*, const rvkec::Decoder&, const rvkec::SmallField&);
    Status (*decodeEE)(const int*, int, uint8_t*, const rvkec::Decoder&, const rvkec::SmallField&);
};

// The AVX2 set has no small-field kernels of its own.
inline std::vector<SmallFieldKernels> smallFieldKernels()
{
    return runnable<SmallFieldKernels>({
        {KernelSet::Portable, "portable", rvkec::encodeParitySmall_portable, rvkec::smallDecodeBM_portable,
         rvkec::smallDecodeEE_portable},
#if defined(RVKEC_INTERNAL_HAS_SSE41)
        {KernelSet::Sse41, "sse41", rvkec::encodeParitySmall_sse41, rvkec::smallDecodeBM_sse41,
         rvkec::smallDecodeEE_sse41},
#endif
    });
}

// The row of one set, or null when this processor does not run it.
inline const SmallFieldKernels* smallFieldKernelsOf(KernelSet s)
{
    static const std::vector<SmallFieldKernels> all = smallFieldKernels();
    for (const SmallFieldKernels& k : all)
        if (k.set == s) return &k;
    return nullptr;
}

// ---- the GF(256) path (rs/gf256) ----

struct Gf256Kernels {
    KernelSet set;
    const char* name;
    // kernels.h
    void (*toTower)(uint8_t*, const uint8_t*, int, const uint8_t*);
    void (*pointTables)(uint8_t*, const uint8_t*, int);
    void (*eval)(uint8_t*, const uint8_t*, int, const uint8_t*);
    void (*evalGroups)(uint8_t*, const uint8_t*, int, const uint8_t*, int);
    void (*scaleCopy)(uint8_t*, const uint8_t*, int, uint8_t);
    void (*scaleXor)(uint8_t*, const uint8_t*, int, uint8_t);
    void (*mulPoly)(uint8_t*, const uint8_t*, int, const uint8_t*, int);
    void (*mulLinear)(uint8_t*, int, uint8_t);
    void (*evalPairGroups)(uint8_t*, const uint8_t*, int, const uint8_t*, uint8_t*, const uint8_t*, int, const uint8_t*,
                           int);
    void (*productWindow)(uint8_t*, const uint8_t*, int, const uint8_t*, int, int, int);
    void (*mulLinears)(uint8_t*, int, const uint8_t*, int);
    uint8_t (*dot)(const uint8_t*, const uint8_t*, int);
    void (*mulAddLinear)(uint8_t*, const uint8_t*, const uint8_t*, int, uint8_t, uint8_t);
    void (*zeroMasks)(uint16_t*, const uint8_t*, int);
    // nibble_map.h
    void (*mapNibbles)(uint8_t*, const uint8_t*, int, const rvkec::NibbleMap&);
    void (*loadReversed)(uint8_t*, const uint8_t*, int, const rvkec::NibbleMap&);
    // two_level.h, power_sums.h
    void (*twoLevel)(uint8_t*, const uint8_t*, int, const uint8_t*, int);
    void (*geometric)(uint8_t*, const uint8_t*, int, const uint8_t*, int);
    void (*rootValues)(uint8_t*, const uint8_t*, int, const uint8_t*, const uint8_t*);
    void (*powerSums)(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int, int);
    // bm_passes.h: the passes in registers (n - k <= kBMRegsMaxParity)
    int (*bmPassesRegs)(uint8_t*, const uint8_t*, int, int, const uint8_t*, const uint8_t*);
};

// One row per set; a kernel that a set has no version of is null (the
// library's dispatch then takes the set below it).
inline std::vector<Gf256Kernels> gf256Kernels()
{
    using namespace rvkec;
    return runnable<Gf256Kernels>({
        {KernelSet::Portable, "portable", gf256ToTower_portable, gf256PointTables_portable, gf256EvalPoly_portable, gf256EvalPolyGroups_portable,
         gf256ScaleCopy_portable, gf256ScaleXor_portable, gf256MulPoly_portable, gf256MulLinear_portable, gf256EvalPolyPairGroups_portable,
         gf256ProductWindow_portable, gf256MulLinears_portable, gf256Dot_portable, gf256MulAddLinear_portable, gf256ZeroMasks_portable, gf256MapNibbles_portable,
         gf256LoadReversed_portable, gf256EvalTwoLevel_portable, gf256EvalGeometric_portable, gf256RootValues_portable, gf256PowerSums_portable, nullptr},
#if defined(RVKEC_INTERNAL_HAS_SSE41)
        {KernelSet::Sse41, "sse41", gf256ToTower_sse41, gf256PointTables_sse41, gf256EvalPoly_sse41,
         gf256EvalPolyGroups_sse41, gf256ScaleCopy_sse41, gf256ScaleXor_sse41, gf256MulPoly_sse41, gf256MulLinear_sse41,
         gf256EvalPolyPairGroups_sse41, gf256ProductWindow_sse41, gf256MulLinears_sse41, gf256Dot_sse41,
         gf256MulAddLinear_sse41, gf256ZeroMasks_sse41, gf256MapNibbles_sse41, gf256LoadReversed_sse41,
         gf256EvalTwoLevel_sse41, gf256EvalGeometric_sse41, gf256RootValues_sse41, gf256PowerSums_sse41,
         gf256BMPassesRegs_sse41},
#endif
#if defined(RVKEC_INTERNAL_HAS_AVX2)
        {KernelSet::Avx2, "avx2", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         gf256EvalPolyPairGroups_avx2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         gf256EvalTwoLevel_avx2, gf256EvalGeometric_avx2, gf256RootValues_avx2, gf256PowerSums_avx2, nullptr},
#endif
#if defined(RVKEC_INTERNAL_HAS_AVX512)
        {KernelSet::Avx512, "avx512", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         nullptr, gf256ProductWindow_avx512, gf256MulLinears_avx512, nullptr, nullptr, nullptr, nullptr, nullptr,
         nullptr, nullptr, gf256RootValues_avx512, nullptr, gf256BMPassesRegs_avx512},
#endif
    });
}

// The errata values with the codeword check (errata.h): the AVX-512
// kernel and its portable twin.
struct ErrataKernel {
    KernelSet set;
    const char* name;
    bool (*run)(uint8_t*, const rvkec::ErrataJob&);
};

inline std::vector<ErrataKernel> errataKernels()
{
    return runnable<ErrataKernel>({
        {KernelSet::Portable, "portable", &rvkec::gf256ErrataValues_portable},
#if defined(RVKEC_INTERNAL_HAS_AVX512)
        {KernelSet::Avx512, "avx512", &rvkec::gf256ErrataValues_avx512},
#endif
    });
}

// The syndromes straight from the received word (word_syndromes.h): the
// AVX-512 kernel and its portable twin.
struct WordSyndromeKernel {
    KernelSet set;
    const char* name;
    int (*run)(uint8_t*, const uint8_t*, int, const uint8_t*, int, const uint8_t*);
};

inline std::vector<WordSyndromeKernel> wordSyndromeKernels()
{
    return runnable<WordSyndromeKernel>({
        {KernelSet::Portable, "portable", &rvkec::gf256WordSyndromes_portable},
#if defined(RVKEC_INTERNAL_HAS_AVX512)
        {KernelSet::Avx512, "avx512", &rvkec::gf256WordSyndromes_avx512},
#endif
    });
}

// (set name, kernel) for every set this processor runs that has its own
// version of the kernel.
template <class Fn> std::vector<std::pair<const char*, Fn>> gf256Kernel(Fn Gf256Kernels::*kernel)
{
    std::vector<std::pair<const char*, Fn>> out;
    for (const Gf256Kernels& k : gf256Kernels())
        if (k.*kernel) out.emplace_back(k.name, k.*kernel);
    return out;
}

} // namespace rvktest
