// SPDX-License-Identifier: MIT
// The progress bar: silent when disabled or for short work, rate-limited,
// erased at the end.
#include <gtest/gtest.h>

#include "io/progress.h"

namespace rvktool {
namespace {

using rvkec::tool::Progress;
using namespace std::chrono_literals;

// Moved by hand. The tests capture it by reference, so adding to now changes the time Progress
// sees, without sleeping.
struct FakeClock {
    std::chrono::steady_clock::time_point now{};
};

TEST(Progress, DrawsOnlyAfterASecondAndAtMostTenTimesASecond)
{
    FakeClock clock;
    std::vector<std::string> drawn;
    {
        Progress p(true, "work", 1000, [&] { return clock.now; }, [&](std::string_view s) { drawn.emplace_back(s); });
        p.advance(100);
        clock.now += 900ms;
        p.advance(100);
        EXPECT_TRUE(drawn.empty());
        // Now 1100 ms from the start, past the first second. The third advance makes 300 of 1000,
        // hence the 30% below.
        clock.now += 200ms;
        p.advance(100);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].front(), '\r');
        EXPECT_NE(drawn[0].find(" 30%"), std::string::npos) << drawn[0];
        clock.now += 50ms;
        p.advance(100);
        EXPECT_EQ(drawn.size(), 1u);
        // 50 + 60 = 110 ms since the last drawing, so the next is due.
        clock.now += 60ms;
        p.advance(100);
        EXPECT_EQ(drawn.size(), 2u);
    }
    // Destruction erases the line: spaces between carriage returns.
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[2].front(), '\r');
    EXPECT_EQ(drawn[2].back(), '\r');
    EXPECT_EQ(drawn[2].find_first_not_of(" \r"), std::string::npos);
    // A shorter erasure would leave the end of the bar on screen.
    EXPECT_GE(drawn[2].size(), drawn[1].size());
}

TEST(Progress, SilentWhenDisabledOrQuick)
{
    FakeClock clock;
    int calls = 0;
    {
        // Five seconds pass, so only the false flag keeps this one quiet.
        Progress off(false, "x", 10, [&] { return clock.now; }, [&](std::string_view) { ++calls; });
        clock.now += 5s;
        off.advance(5);
    }
    {
        Progress quick(true, "x", 10, [&] { return clock.now; }, [&](std::string_view) { ++calls; });
        quick.advance(10);
        quick.finish();
    }
    EXPECT_EQ(calls, 0);
}

TEST(Progress, Text)
{
    // Half of 30 cells is 15, and 500 bytes in 2 seconds is 250 B/s.
    EXPECT_EQ(Progress::render("enc", 500, 1000, 2.0), "enc [###############...............]  50%  250 B/s");
    // Without a total there is no bar or percentage.
    EXPECT_EQ(Progress::render("enc", 3000000, std::nullopt, 1.0), "enc 3.0 MB  3.0 MB/s");
    // Going past the total stops at 100%, and zero seconds gives no rate.
    EXPECT_EQ(Progress::render("enc", 2000, 1000, 0), "enc [##############################] 100%");
    EXPECT_EQ(rvkec::tool::humanBytes(999), "999 B");
    // Units step by 1000, not 1024.
    EXPECT_EQ(rvkec::tool::humanBytes(1500), "1.5 kB");
}

} // namespace
} // namespace rvktool
