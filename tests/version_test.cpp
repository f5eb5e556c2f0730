// SPDX-License-Identifier: MIT
// The version query.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "rvkcore.h"
#include "rvkec.h"

// Compares the record from rvkecGetLibVersion field by field with fixed values, its name depending
// on what ownGetFeature(0x80) reports, then exercises the core's allocator and feature query at
// their edges.
TEST(Version, StaticRecordChosenByProcessorFeature)
{
    const LibraryVersion* v = rvkecGetLibVersion();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v, rvkecGetLibVersion());
    EXPECT_EQ(v->major, 7);
    EXPECT_EQ(v->minor, 0);
    EXPECT_EQ(v->majorBuild, 205);
    EXPECT_EQ(v->build, 520);
    // memcmp over four bytes also checks the two zero bytes at the end, which a string comparison
    // would not reach.
    EXPECT_EQ(std::memcmp(v->targetCpu, "p8\0\0", 4), 0);
    EXPECT_STREQ(v->version, "7.0 build 205.40");
    EXPECT_STREQ(v->buildDate, "Jan  5 2011");
    EXPECT_STREQ(v->name, ownGetFeature(0x80) ? "rvkecp8-7.0.dll+" : "rvkecp8-7.0.dll");
}

// The header's macros, the project's version (CMake's, passed in by
// tests/CMakeLists.txt) and the record of the library as loaded agree.
TEST(Version, HeaderMacrosMatchProjectAndLibrary)
{
    EXPECT_EQ(RVKEC_VERSION_MAJOR, RVKEC_PROJECT_VERSION_MAJOR);
    EXPECT_EQ(RVKEC_VERSION_MINOR, RVKEC_PROJECT_VERSION_MINOR);
    EXPECT_EQ(RVKEC_VERSION_PATCH, RVKEC_PROJECT_VERSION_PATCH);
    EXPECT_EQ(RVKEC_VERSION, RVKEC_VERSION_MAJOR * 10000 + RVKEC_VERSION_MINOR * 100 + RVKEC_VERSION_PATCH);
    // The comparable number orders versions as their parts do.
    static_assert(RVKEC_VERSION_NUMBER(7, 0, 0) < RVKEC_VERSION_NUMBER(7, 0, 1));
    static_assert(RVKEC_VERSION_NUMBER(7, 0, 99) < RVKEC_VERSION_NUMBER(7, 1, 0));
    static_assert(RVKEC_VERSION_NUMBER(7, 99, 99) < RVKEC_VERSION_NUMBER(8, 0, 0));
    static_assert(RVKEC_VERSION_PATCH < 100 && RVKEC_VERSION_MINOR < 100);

    const LibraryVersion* v = rvkecGetLibVersion();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->major, RVKEC_VERSION_MAJOR);
    EXPECT_EQ(v->minor, RVKEC_VERSION_MINOR);
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%d.%d ", RVKEC_VERSION_MAJOR, RVKEC_VERSION_MINOR);
    EXPECT_EQ(std::string(v->version).rfind(prefix, 0), 0u) << v->version;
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
    // Only stability is checked here, since the answer itself depends on the machine.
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
