// SPDX-License-Identifier: MIT
// The one rule for a file that exists, through the built program: encode,
// decode and protect replace an existing file (or the file a symbolic link
// leads to) only with --force, and otherwise stop with exit 2 having written
// nothing; a device is written in place without it; the input named as the
// output is refused either way.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/run_tool.h"

namespace rvktool {
namespace {

constexpr int kExitOk = 0, kExitError = 2;
using Bytes = std::vector<uint8_t>;

TEST(Replacement, EveryCommandReplacesAnExistingFileOnlyWithForce)
{
    ScratchDir dir;
    const std::string in = dir.file("in.bin"), box = dir.file("in.box"), rvk = dir.file("in.bin.rvk");
    const Bytes data = randomBytes(20000, 40);
    writeFile(in, data);
    ASSERT_EQ(runTool({"encode", "-q", in, box}).status, kExitOk);
    const Bytes container = readFile(box);
    ASSERT_EQ(runTool({"protect", "-q", in}).status, kExitOk);
    const Bytes recovery = readFile(rvk);
    // A set of the one file: its recovery file may be named anything.
    const std::string fresh = dir.file("fresh.rvk");
    ASSERT_EQ(runTool({"protect", "-q", "-o", fresh, in}).status, kExitOk);
    const Bytes setRecovery = readFile(fresh);
    std::filesystem::remove(fresh);
    struct Row {
        std::string what;
        std::vector<std::string> args; // the destination last but for protect
        std::string dest;
        Bytes written;                 // what the command writes there
    };
    const std::string out = dir.file("out");
    const std::vector<Row> rows = {
        {"encode", {"encode", "-q", in, out}, out, container},
        {"encode --format 1", {"encode", "-q", "--format", "1", in, out}, out, {}},
        {"decode", {"decode", "-q", box, out}, out, data},
        {"protect", {"protect", "-q", in}, rvk, recovery},
        {"protect -o OUT", {"protect", "-q", "-o", out, in}, out, setRecovery},
    };
    const Bytes old = {1, 2, 3};
    for (const Row& row : rows) {
        for (const bool viaLink : {false, true}) {
            SCOPED_TRACE(row.what + (viaLink ? " through a symbolic link" : ""));
            const std::string target = dir.file("target");
            std::filesystem::remove(row.dest);
            std::filesystem::remove(target);
            if (viaLink) {
                writeFile(target, old);
                std::filesystem::create_symlink(target, row.dest);
            } else {
                writeFile(row.dest, old);
            }
            const std::string file = viaLink ? target : row.dest;
            std::string script = "\"$RVKEC\"";
            for (const auto& a : row.args) script += ' ' + q(a);
            const ToolRun refused = runScript(script);
            EXPECT_EQ(refused.status, kExitError) << refused.out << refused.err;
            EXPECT_NE(refused.err.find(row.dest + ": exists; --force replaces it"), std::string::npos) << refused.err;
            EXPECT_EQ(readFile(file), old) << "nothing written";
            const ToolRun forced = runScript(script + " --force");
            EXPECT_EQ(forced.status, kExitOk) << forced.err;
            if (!row.written.empty()) {
                EXPECT_EQ(readFile(file), row.written);
            } else {
                EXPECT_NE(readFile(file), old);
            }
            EXPECT_EQ(std::filesystem::is_symlink(row.dest), viaLink) << "a link stays a link";
        }
    }
    std::filesystem::remove(out);
    std::filesystem::remove(dir.file("target"));
    std::filesystem::remove(rvk);
    // A device is written in place, not replaced: no --force needed.
    EXPECT_EQ(runTool({"decode", "-q", box, "/dev/null"}).status, kExitOk);
    EXPECT_EQ(runTool({"encode", "-q", in, "/dev/null"}).status, kExitOk);
    // The input as the output is refused, --force or not, for what it is.
    for (const char* force : {"", "--force"}) {
        const ToolRun self = runScript("\"$RVKEC\" encode -q " + std::string(force) + " " + q(in) + " " + q(in));
        EXPECT_EQ(self.status, kExitError);
        EXPECT_NE(self.err.find("is the input file"), std::string::npos) << self.err;
    }
    EXPECT_EQ(readFile(in), data);
}

} // namespace
} // namespace rvktool
