// The kernel-set registry of the tests: every kernel of every set the test
// binary carries, one row per set, and which of them this processor runs.
//
// The internal library carries every kernel set of the target, whatever set
// the shipped library chose (cmake/rvkecKernelSets.cmake): on x86 the
// portable twins, SSE4.1 and AVX2, compiled with their own target flags.
// RVKEC_INTERNAL_HAS_SSE41 / RVKEC_INTERNAL_HAS_AVX2 say which it carries;
// a set whose instructions the processor lacks is left out of every list
// here, and KernelSets.ThisProcessorRunsEverySet (kernel_sets_test.cpp)
// reports it as skipped. This is the one place that names the sets' kernels;
// the tests iterate over the lists.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "rs/parity/kernels.h"
#include "rs/encoder_record.h"
#include "rs/common/kernel_set.h"
#include "rs/small/decode.h"
#include "rs/small/encode.h"
#include "rs/gf256/kernels/bm_passes.h"
#include "rs/gf256/kernels/kernels.h"
#include "rs/gf256/kernels/nibble_map.h"
#include "rs/gf256/kernels/power_sums.h"
#include "rs/gf256/kernels/two_level.h"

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
#else
    const bool sse41 = false, avx2 = false;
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
    return {{KernelSet::Portable, "portable", "nothing", true, true},
            {KernelSet::Sse41, "sse41", "SSE4.1", haveSse41, sse41},
            {KernelSet::Avx2, "avx2", "AVX2", haveAvx2, avx2}};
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

// ---- the encoder's parity kernels (rs/encode_kernels.h) ----

struct ParityKernelCase {
    KernelSet set;
    const char* name;
    void (*run)(const rvkec::ParityJob&, int);
    int width; // vector width in bytes: rows are rounded up to it
};

inline std::vector<ParityKernelCase> parityKernels()
{
    return runnable<ParityKernelCase>({
        {KernelSet::Portable, "portable", &rvkec::encodeParityPortable, rvkec::kPortableWidth},
#if defined(RVKEC_INTERNAL_HAS_SSE41)
        {KernelSet::Sse41, "sse41", &rvkec::encodeParitySse41, rvkec::kSse41Width},
#endif
#if defined(RVKEC_INTERNAL_HAS_AVX2)
        {KernelSet::Avx2, "avx2", &rvkec::encodeParityAvx2, rvkec::kAvx2Width},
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

// ---- the GF(256) path (rs/vector) ----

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
        {KernelSet::Portable, "portable", VecToTower_ref, VecPointTables_ref, VecEvalPoly_ref, VecEvalPolyGroups_ref,
         VecScaleCopy_ref, VecScaleXor_ref, VecMulPoly_ref, VecMulLinear_ref, VecEvalPolyPairGroups_ref,
         VecProductWindow_ref, VecMulLinears_ref, VecDot_ref, VecMulAddLinear_ref, VecZeroMasks_ref, VecMapNibbles_ref,
         VecLoadReversed_ref, VecEvalTwoLevel_ref, VecEvalGeometric_ref, VecRootValues_ref, VecPowerSums_ref, nullptr},
#if defined(RVKEC_INTERNAL_HAS_SSE41)
        {KernelSet::Sse41, "sse41", VecToTower_sse41, VecPointTables_sse41, VecEvalPoly_sse41,
         VecEvalPolyGroups_sse41, VecScaleCopy_sse41, VecScaleXor_sse41, VecMulPoly_sse41, VecMulLinear_sse41,
         VecEvalPolyPairGroups_sse41, VecProductWindow_sse41, VecMulLinears_sse41, VecDot_sse41,
         VecMulAddLinear_sse41, VecZeroMasks_sse41, VecMapNibbles_sse41, VecLoadReversed_sse41,
         VecEvalTwoLevel_sse41, VecEvalGeometric_sse41, VecRootValues_sse41, VecPowerSums_sse41,
         VecBMPassesRegs_sse41},
#endif
#if defined(RVKEC_INTERNAL_HAS_AVX2)
        {KernelSet::Avx2, "avx2", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         VecEvalPolyPairGroups_avx2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         VecEvalTwoLevel_avx2, VecEvalGeometric_avx2, VecRootValues_avx2, VecPowerSums_avx2, nullptr},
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
