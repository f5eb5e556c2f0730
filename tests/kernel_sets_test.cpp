// SPDX-License-Identifier: MIT
// The kernel sets the test binary carries and runs (support/kernel_sets.h):
// on x86 the binary must carry every set (the AVX-512 one on 64-bit
// targets), so that the kernel tests hold
// each one the processor runs to the portable twins and to the slow
// arithmetic; a set the processor cannot run is reported here as skipped.
#include <gtest/gtest.h>

#include <string>

#include "support/kernel_sets.h"

namespace {

TEST(KernelSets, TheBinaryCarriesEverySetOfTheTarget)
{
    for (const rvktest::KernelSetInfo& k : rvktest::kernelSets()) {
#if defined(__x86_64__)
        EXPECT_TRUE(k.inBinary) << k.name;
#elif defined(__i386__)
        // The AVX-512 set is built for 64-bit targets only.
        EXPECT_EQ(k.inBinary, k.set != rvktest::KernelSet::Avx512) << k.name;
#else
        EXPECT_EQ(k.inBinary, k.set == rvktest::KernelSet::Portable) << k.name;
#endif
    }
}

TEST(KernelSets, ThisProcessorRunsEverySet)
{
    std::string ran, skipped;
    for (const rvktest::KernelSetInfo& k : rvktest::kernelSets()) {
        if (!k.inBinary) continue;
        std::string& to = k.processorRuns ? ran : skipped;
        to += std::string(to.empty() ? "" : ", ") + k.name;
        if (!k.processorRuns) to += std::string(" (the processor has no ") + k.needs + ")";
    }
    std::cout << "kernel sets run: " << ran << "\n";
    if (!skipped.empty()) GTEST_SKIP() << "kernel sets skipped: " << skipped;
}

} // namespace
