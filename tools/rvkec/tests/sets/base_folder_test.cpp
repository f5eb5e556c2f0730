// SPDX-License-Identifier: MIT
// A set's files reached from its base folder: what opens is the file at the
// name, read whole; what does not says why (a link anywhere on the way, a
// name leaving its folder, no regular file), and nothing outside the base is
// ever reached. A small tree with a link to a folder outside it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "sets/base_folder.h"
#include "support/standin.h"

namespace rvktool {
namespace {

using rvkec::tool::Input;
using rvkec::tool::sets::BaseFolder;
using rvkec::tool::sets::StatesAt;

TEST(BaseFolder, ANameOpensOnlyAsARegularFileReachedWithoutLinks)
{
    const ScratchDir dir;
    std::filesystem::create_directories(dir.file("base/a/b"));
    std::filesystem::create_directories(dir.file("outside"));
    writeFile(dir.file("base/top"), {1, 2, 3});
    writeFile(dir.file("base/a/b/deep"), {4, 5, 6, 7});
    writeFile(dir.file("outside/secret"), {9, 9});
    ASSERT_EQ(::symlink("../outside", dir.file("base/a/out").c_str()), 0);
    ASSERT_EQ(::symlink("b", dir.file("base/a/inner").c_str()), 0);
    ASSERT_EQ(::symlink("top", dir.file("base/leaf").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.file("base/fifo").c_str(), 0600), 0);
    const BaseFolder base(dir.file("base"));
    const StatesAt states(base);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes; // what opens; empty: nothing does
        const char* why;            // part of the reason given
        bool missing;
    };
    const Case cases[] = {
        {"top", {1, 2, 3}, "", false},
        {"a/b/deep", {4, 5, 6, 7}, "", false},
        {"a/out/secret", {}, "symbolic link", false},  // a link to a folder outside
        {"a/inner/deep", {}, "symbolic link", false},  // a link to a folder inside
        {"leaf", {}, "symbolic link", false},          // a link as the name itself
        {"fifo", {}, "not a regular file", false},     // never waited on
        {"a/b", {}, "not a regular file", false},      // a folder
        {"a/../top", {}, "leaves its folder", false},
        {"./top", {}, "leaves its folder", false},
        {"a//b/deep", {}, "leaves its folder", false},
        {"nothing", {}, "missing", true},
        {"a/none/deep", {}, "missing", true},
        {"top/deeper", {}, "not a folder", false},     // a file on the way
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        bool missing = false;
        const std::unique_ptr<Input> in = base.openFile(c.name, why, missing);
        ASSERT_EQ(in != nullptr, !c.bytes.empty()) << why;
        EXPECT_EQ(states.stateOf(c.name).has_value(), !c.bytes.empty());
        if (!in) {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
            EXPECT_EQ(missing, c.missing);
            continue;
        }
        std::vector<uint8_t> got(c.bytes.size() + 4, 0xEE);
        ASSERT_EQ(in->readAt(got.data(), got.size(), 0), c.bytes.size());
        got.resize(c.bytes.size());
        EXPECT_EQ(got, c.bytes);
        ASSERT_TRUE(in->state());
        EXPECT_EQ(in->state(), states.stateOf(c.name));
        EXPECT_FALSE(in->changedSinceOpened());
    }
}

TEST(BaseFolder, AFileWrittenToOrReplacedAfterItWasOpenedIsInAnotherState)
{
    const ScratchDir dir;
    std::filesystem::create_directories(dir.file("base/f"));
    writeFile(dir.file("base/f/one"), {1, 2, 3, 4});
    writeFile(dir.file("base/f/two"), {5, 6});
    const BaseFolder base(dir.file("base"));
    const StatesAt states(base);
    std::string why;
    bool missing = false;
    const std::unique_ptr<Input> one = base.openFile("f/one", why, missing);
    const std::unique_ptr<Input> two = base.openFile("f/two", why, missing);
    ASSERT_TRUE(one && two);
    writeFile(dir.file("base/f/one"), {1, 2, 3, 4, 5}); // in place, longer
    writeFile(dir.file("base/f/other"), {5, 6});
    std::filesystem::rename(dir.file("base/f/other"), dir.file("base/f/two")); // another file at the name
    EXPECT_TRUE(one->changedSinceOpened());
    EXPECT_NE(states.stateOf("f/one"), one->state());
    EXPECT_NE(states.stateOf("f/two"), two->state());
    std::filesystem::remove(dir.file("base/f/two"));
    EXPECT_FALSE(states.stateOf("f/two"));
}

} // namespace
} // namespace rvktool
