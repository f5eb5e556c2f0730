// SPDX-License-Identifier: MIT
// The version query.
#include <gtest/gtest.h>

#include <cstring>

#include "rvkcore.h"
#include "rvkec.h"

TEST(Version, StaticRecordChosenByProcessorFeature)
{
    const LibraryVersion* v = rvkecGetLibVersion();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v, rvkecGetLibVersion());
    EXPECT_EQ(v->major, 7);
    EXPECT_EQ(v->minor, 0);
    EXPECT_EQ(v->majorBuild, 205);
    EXPECT_EQ(v->build, 520);
    EXPECT_EQ(std::memcmp(v->targetCpu, "p8\0\0", 4), 0);
    EXPECT_STREQ(v->version, "7.0 build 205.40");
    EXPECT_STREQ(v->buildDate, "Jan  5 2011");
    EXPECT_STREQ(v->name, ownGetFeature(0x80) ? "rvkecp8-7.0.dll+" : "rvkecp8-7.0.dll");
}

TEST(Core, AllocatorRefusesEmptyRequestsAndFeatureQueryIsStable)
{
    EXPECT_EQ(rvkMalloc(0), nullptr);
    EXPECT_EQ(rvkMalloc(-1), nullptr);
    void* p = rvkMalloc(64);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0, 64);
    rvkFree(p);
    rvkFree(nullptr);
    EXPECT_EQ(ownGetFeature(0), 0);
    EXPECT_EQ(ownGetFeature(RVKCORE_FEATURE_AVX), ownGetFeature(RVKCORE_FEATURE_AVX));
#if defined(__SSE4_1__)
    // This build runs only where SSE4.1 is present.
    EXPECT_EQ(ownGetFeature(RVKCORE_FEATURE_SSE41 | RVKCORE_FEATURE_SSSE3 | RVKCORE_FEATURE_SSE2), 1);
#endif
    // AVX2 implies AVX in this layout.
    if (ownGetFeature(RVKCORE_FEATURE_AVX2)) {
        EXPECT_EQ(ownGetFeature(RVKCORE_FEATURE_AVX), 1);
    }
}
