// SPDX-License-Identifier: MIT
// The built program on temporary files: help and usage errors, round trips
// through files and pipes, damage within and beyond what the codes correct,
// damaged headers, truncation, trailing data, and what is (not) written, for
// format 1 (encode --format 1; format 2 has its own tests in format2/e2e_test.cpp).
#include <gtest/gtest.h>
#include <sched.h>

#include <map>
#include <random>
#include <set>

#include "blocks/container.h"
#include "support/run_tool.h"

namespace rvktool {
namespace {

// The exit statuses the tests expect: 1 when damage remains that could not be repaired, even if
// --force wrote the data, and 2 for usage errors, file errors and input that is not a container.
constexpr int kExitOk = 0, kExitDamaged = 1, kExitError = 2;

// True if the first newline is also the last character, so neither a second line nor a missing
// newline passes. The test for empty is needed: find would return npos, and size() - 1 wraps round
// to the same value.
bool oneLine(const std::string& s) { return !s.empty() && s.find('\n') == s.size() - 1; }

// Each test gets its own scratch directory. dir has to stay the first member, because members are
// initialised in order of declaration and the three paths are built from it.
struct E2E : ::testing::Test {
    ScratchDir dir;
    std::string in = dir.file("in.bin");
    std::string box = dir.file("in.rvk");
    std::string out = dir.file("out.bin");

    // What makeInput wrote last, kept as the reference for decoded output.
    std::vector<uint8_t> data;

    void makeInput(size_t size, uint64_t seed = 1)
    {
        data = randomBytes(size, seed);
        writeFile(in, data);
    }
    // Encodes in to box with the options placed before the operands, each quoted for the shell.
    // Some tests encode to the same box more than once, hence --force.
    ToolRun encode(std::initializer_list<std::string> options = {})
    {
        std::string script = "\"$RVKEC\" encode --force --format 1";
        for (const auto& o : options) script += ' ' + q(o);
        return runScript(script + " " + q(in) + " " + q(box));
    }
    // Reads only the first header copy and does not look at the state of the record, so call it
    // while the front of box is undamaged.
    Header header() const
    {
        const auto c = readFile(box);
        return readRecord(std::span(c).first(kRecordSize)).header;
    }
};

// ---- help, usage and file errors --------------------------------------------

TEST(Cli, HelpEverywhere)
{
    for (const char* command : {"encode", "decode", "verify", "protect", "repair", "demo", "bench"}) {
        const ToolRun r = runTool({command, "--help"});
        EXPECT_EQ(r.status, kExitOk) << command;
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(r.out.rfind(std::string("Usage: rvkec ") + command, 0), 0u) << r.out;
        EXPECT_EQ(runTool({"help", command}).out, r.out);
    }
    const ToolRun main = runTool({"--help"});
    EXPECT_EQ(main.status, kExitOk);
    EXPECT_NE(main.out.find("Commands:"), std::string::npos);
    // Without a command the usage text is an error: it goes to stderr with status 2, whereas
    // --help prints to stdout with status 0.
    const ToolRun bare = runTool({});
    EXPECT_EQ(bare.status, kExitError);
    EXPECT_NE(bare.err.find("Usage: rvkec"), std::string::npos);
    const ToolRun version = runTool({"--version"});
    EXPECT_EQ(version.status, kExitOk);
    EXPECT_EQ(version.out.rfind("rvkec ", 0), 0u);
}

TEST(Cli, UsageErrorsAreOneLine)
{
    // Among the bad values, 255,255 leaves no parity, x^4+x+1 has degree 4 instead of 8, and 0x101
    // is x^8 + 1, which factors as (x + 1)^8 over GF(2). Other cases have an operand too few or
    // too many.
    const std::vector<std::vector<std::string>> cases = {
        {"frobnicate"},
        {"encode", "--bogus", "a", "b"},
        {"encode", "a"},
        {"encode", "--code", "255,255", "a", "b"},
        {"encode", "--depth", "0", "a", "b"},
        {"encode", "--field", "x^4+x+1", "a", "b"},
        {"encode", "--field", "0x101", "a", "b"},
        {"decode", "--decoder", "xyz", "a", "b"},
        {"verify", "a", "b"},
        {"demo", "extra"},
        {"help", "nothing"},
    };
    for (const auto& args : cases) {
        std::string script = "\"$RVKEC\"";
        for (const auto& a : args) script += ' ' + q(a);
        // The temporary ScratchDir lives until the end of this full expression, so the directory
        // exists while the script runs. The relative names a and b refer to it and not to the
        // directory of the test run.
        const ToolRun r = runScript("cd " + q(ScratchDir().path().string()) + " && " + script);
        EXPECT_EQ(r.status, kExitError) << script;
        EXPECT_TRUE(oneLine(r.err)) << script << "\n" << r.err;
        EXPECT_EQ(r.err.rfind("rvkec: ", 0), 0u) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

TEST_F(E2E, FileErrorsNameTheFile)
{
    // Only the missing input can be at fault here, and the whole message is compared. The empty
    // listing below shows that the failed run created no output.
    const ToolRun missing = runTool({"encode", dir.file("nope"), out});
    EXPECT_EQ(missing.status, kExitError);
    EXPECT_EQ(missing.err, "rvkec: " + dir.file("nope") + ": No such file or directory\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});

    makeInput(100);
    const ToolRun noDir = runTool({"encode", in, dir.file("missing/out.rvk")});
    EXPECT_EQ(noDir.status, kExitError);
    EXPECT_TRUE(oneLine(noDir.err));
    EXPECT_NE(noDir.err.find(dir.file("missing/out.rvk")), std::string::npos);

    // The random input from makeInput is no container. An empty file must give the same message
    // and not a read error, and neither run may leave an output behind.
    const ToolRun notBox = runTool({"decode", in, out});
    EXPECT_EQ(notBox.status, kExitError);
    EXPECT_EQ(notBox.err, "rvkec: " + in + ": not an rvkec container\n");
    writeFile(dir.file("empty"), {});
    EXPECT_EQ(runTool({"verify", dir.file("empty")}).err, "rvkec: " + dir.file("empty") + ": not an rvkec container\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"empty", "in.bin"}));
}

TEST_F(E2E, TheInputIsNeverOverwritten)
{
    makeInput(1000);
    // in is not a container, yet decode must complain that it is the input file: the comparison of
    // the two files comes before the header is judged.
    for (const auto& command : {"encode", "decode"}) {
        const ToolRun r = runTool({command, in, in});
        EXPECT_EQ(r.status, kExitError);
        EXPECT_TRUE(oneLine(r.err));
        EXPECT_NE(r.err.find("is the input file"), std::string::npos) << r.err;
    }
    // The shell opens the file for appending, which leaves its contents alone. With a plain > the
    // shell would empty it before the program could refuse.
    const ToolRun viaStdout = runScript("\"$RVKEC\" encode " + q(in) + " - >> " + q(in));
    EXPECT_EQ(viaStdout.status, kExitError);
    EXPECT_EQ(readFile(in), data);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.bin"});
}

// ---- round trips ---------------------------------------------------------------

TEST_F(E2E, RoundTripsSizesCodesAndDepths)
{
    struct Case {
        std::vector<std::string> options;
        size_t size;
    };
    // The payload of one full block at the default depth of 64 and k = 223, 14272 bytes. The sizes
    // around it give no data, one byte, exactly one block, and a second block holding a single
    // byte.
    const size_t P = 64 * 223;
    const std::vector<Case> cases = {
        {{}, 0},
        {{}, 1},
        {{}, P},
        {{}, P + 1},
        {{}, 3 * 1000 * 1000 + 7},
        {{"--code", "204,188", "--depth", "8"}, 100000},
        {{"--code", "15,9", "--depth", "4", "--first-root", "1"}, 5000},
        {{"--code", "255,239", "--depth", "1", "--field", "x^8+x^4+x^3+x+1"}, 70000},
        {{"--code", "64,32", "--depth", "4096", "--first-root", "a^5", "--field", "0x187"}, 300000},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const auto& o : c.options) label += o + " ";
        SCOPED_TRACE(label + std::to_string(c.size));
        // The size serves as the seed too, so the cases differ in content and not only in length.
        makeInput(c.size, c.size);
        std::string opts;
        for (const auto& o : c.options) opts += ' ' + q(o);
        // Spelled out because the fixture's encode takes an initializer_list, and the options here
        // are in a vector.
        const ToolRun e = runScript("\"$RVKEC\" encode --force --format 1" + opts + " " + q(in) + " " + q(box));
        ASSERT_EQ(e.status, kExitOk) << e.err;
        EXPECT_NE(e.out.find(box + ": format 1, "), std::string::npos) << e.out;
        EXPECT_NE(e.out.find("\n  survives "), std::string::npos) << e.out;
        EXPECT_TRUE(e.err.empty()) << "no progress bar without a terminal";
        // Without this, the file from the case before could pass for this one's output.
        std::filesystem::remove(out);
        const ToolRun d = runTool({"decode", box, out});
        ASSERT_EQ(d.status, kExitOk) << d.err;
        EXPECT_EQ(readFile(out), data);
        EXPECT_NE(d.out.find("result               intact\n"), std::string::npos) << d.out;
        // Ties the writer to Geometry: the size worked out from the stored header must be the size
        // on disk.
        EXPECT_EQ(readFile(box).size(), Geometry(header()).containerSize());
        EXPECT_EQ(runTool({"verify", "-q", box}).status, kExitOk);
    }
}

TEST_F(E2E, ThreadsDoNotChangeTheOutput)
{
    // At 14272 payload bytes a block this makes 141 blocks, enough to give seven threads work and
    // to show blocks written out of order.
    makeInput(2 * 1000 * 1000 + 3);
    ASSERT_EQ(encode({"-j", "1"}).status, kExitOk);
    const auto one = readFile(box);
    ASSERT_EQ(encode({"-j", "7"}).status, kExitOk);
    EXPECT_EQ(readFile(box), one);
    auto damaged = one;
    std::mt19937_64 rng(3);
    // Offsets from 128 up to 128 before the end spare the two 64-byte header copies at either end,
    // so only the blocks are damaged. That is about 0.2 errors per codeword, far below the 16 that
    // can be corrected.
    for (int i = 0; i < 2000; ++i) damaged[128 + rng() % (damaged.size() - 256)] ^= 0x5A;
    writeFile(box, damaged);
    const ToolRun a = runTool({"decode", "-j", "1", box, out});
    const auto first = readFile(out);
    // Removed so that the second run has to write the file itself. Its report must match the first
    // one to the byte, whatever order the threads finish in.
    std::filesystem::remove(out);
    const ToolRun b = runTool({"decode", "-j", "6", box, out});
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(readFile(out), first);
    EXPECT_EQ(first, data);
}

TEST_F(E2E, StandardInputAndOutput)
{
    makeInput(500000);
    ASSERT_EQ(encode().status, kExitOk);
    // The container made from file to file. Every piped variant must equal it, including the
    // length and checksum in the leading header, although the length of a pipe is known only once
    // it has been read to its end.
    const auto reference = readFile(box);
    const std::string pipedBox = dir.file("piped.rvk");
    // Pipes on both sides, stdin from a file, stdout to a file.
    const std::vector<std::string> encodes = {
        "cat " + q(in) + " | \"$RVKEC\" encode --format 1 - - | cat > " + q(pipedBox) + "; exit ${PIPESTATUS[1]}",
        "\"$RVKEC\" encode --format 1 - " + q(pipedBox) + " < " + q(in),
        "\"$RVKEC\" encode --format 1 " + q(in) + " - > " + q(pipedBox),
        "cat " + q(in) + " | \"$RVKEC\" encode --format 1 - " + q(pipedBox) + "; exit ${PIPESTATUS[1]}",
    };
    // A pipeline returns the status of its last command, which may be cat; PIPESTATUS[1] passes on
    // that of the second one, the encoder. The decoding scripts below use it in the same way.
    for (const auto& script : encodes) {
        std::filesystem::remove(pipedBox);
        const ToolRun r = runScript(script);
        ASSERT_EQ(r.status, kExitOk) << script << "\n" << r.err;
        EXPECT_EQ(readFile(pipedBox), reference) << script;
    }
    // The flag says whether the data go to stdout, and with that where the report has to appear.
    const std::vector<std::pair<std::string, bool>> decodes = {
        {"cat " + q(box) + " | \"$RVKEC\" decode - - | cat > " + q(out) + "; exit ${PIPESTATUS[1]}", true},
        {"\"$RVKEC\" decode - - < " + q(box) + " > " + q(out), true},
        {"cat " + q(box) + " | \"$RVKEC\" decode - " + q(out) + "; exit ${PIPESTATUS[1]}", false},
    };
    for (const auto& [script, toStdout] : decodes) {
        std::filesystem::remove(out);
        const ToolRun r = runScript(script);
        ASSERT_EQ(r.status, kExitOk) << script << "\n" << r.err;
        EXPECT_EQ(readFile(out), data) << script;
        // The report goes to stderr when the data go to stdout.
        EXPECT_NE((toStdout ? r.err : r.out).find("result"), std::string::npos) << script;
    }
    // verify writes no data, so its report stays on stdout even when it reads from a pipe.
    const ToolRun v = runScript("cat " + q(box) + " | \"$RVKEC\" verify -; exit ${PIPESTATUS[1]}");
    EXPECT_EQ(v.status, kExitOk);
    EXPECT_NE(v.out.find("intact"), std::string::npos);
}

// ---- damage -------------------------------------------------------------------

// Flips the bytes [first, first + count) of the file.
void flip(const std::string& path, uint64_t first, uint64_t count)
{
    // The XOR value is not zero, so every byte in the range really changes, and a second flip of
    // the same range restores it. The range must lie within the file.
    auto bytes = readFile(path);
    for (uint64_t i = first; i < first + count; ++i) bytes[i] ^= 0xA5;
    writeFile(path, bytes);
}

TEST_F(E2E, ScatteredErrorsAreCorrected)
{
    makeInput(800000);
    ASSERT_EQ(encode().status, kExitOk);
    const Geometry g(header());
    auto bytes = readFile(box);
    // About 1 % of the stored bytes, each at most once, at most 16 in any codeword.
    std::mt19937_64 rng(4);
    // Errors so far by block and row, where a row is one codeword of the block.
    std::map<std::pair<uint64_t, uint64_t>, int> perCodeword;
    std::set<uint64_t> hit;
    for (int i = 0; i < 9000; ++i) {
        // Picks a byte between the leading and the trailing header copies.
        const uint64_t at = 128 + rng() % (g.trailingOffset() - 128);
        // The full blocks are equally long, so a division finds the block; it holds for a shorter
        // last block too, which starts after them. A full block here stores 64 * 255 = 16320
        // bytes: offset 130 of block 1 belongs to row 130 % 64 = 2.
        const uint64_t block = (at - 128) / g.fullBlockStored();
        const auto key = std::make_pair(block, (at - g.block(block).storedOffset) % 64);
        // 16 is (255 - 223) / 2. The order of the two tests matters: a byte in a full row is
        // skipped before it enters hit, so hit counts exactly the bytes that were changed.
        if (perCodeword[key] == 16 || !hit.insert(at).second) continue;
        // The value is between 1 and 255, never 0, so the byte is sure to change.
        bytes[at] ^= static_cast<uint8_t>(1 + rng() % 255);
        ++perCodeword[key];
    }
    const uint64_t injected = hit.size();
    writeFile(box, bytes);
    const ToolRun r = runTool({"decode", box, out});
    ASSERT_EQ(r.status, kExitOk) << r.out << r.err;
    EXPECT_EQ(readFile(out), data);
    // The count must be exact, which works only because no byte was hit twice and no row was given
    // more than it can correct.
    EXPECT_NE(r.out.find("symbols corrected    " + std::to_string(injected) + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("intact after repair"), std::string::npos);
    EXPECT_EQ(readFile(box), bytes) << "the input is not modified";
}

TEST_F(E2E, BurstsUpToTheBoundAndOneBeyond)
{
    makeInput(300000);
    // The range reported for one row beyond repair: the row, or with a code
    // too weak to trust its corrections when the checksum fails (RS(255,239):
    // a row beyond its reach decodes wrongly with a chance of 2^-15.5), the
    // whole block.
    struct Case {
        int depth, parity, rowsReported;
    };
    for (const auto& [depth, parity, rowsReported] : {Case{64, 32, 1}, Case{5, 16, 5}}) {
        const int k = 255 - parity;
        ASSERT_EQ(encode({"--depth", std::to_string(depth), "--code", "255," + std::to_string(k)}).status, kExitOk);
        const auto clean = readFile(box);
        // Neighbouring bytes fall to different rows, so a burst of depth * t bytes gives each row
        // t errors, where t is parity / 2. That is 64 * 16 = 1024 for the first case and 5 * 8 =
        // 40 for the second.
        const uint64_t bound = static_cast<uint64_t>(depth) * static_cast<uint64_t>(parity / 2);
        std::mt19937_64 rng(static_cast<uint64_t>(depth));

        const Geometry g(header());
        // Within the bound, across a block boundary.
        {
            // Half of the burst lies on each side of the boundary, so a row of either block gets
            // only about half of what it can correct.
            const uint64_t start = g.block(1).storedOffset - bound / 2;
            writeFile(box, clean);
            flip(box, start, bound);
            const ToolRun ok = runTool({"decode", box, out});
            EXPECT_EQ(ok.status, kExitOk) << ok.out;
            EXPECT_EQ(readFile(out), data);
            std::filesystem::remove(out);
        }
        // Burst positions are drawn from full blocks only; the last block is left out because it
        // can be shorter. The seed depends on the depth alone, so the same places come up on every
        // run.
        for (int trial = 0; trial < 2; ++trial) {
            // Inside one full block: the bound is corrected, one byte more is not.
            const Block b = g.block(rng() % (g.blockCount() - 1));
            // The remainder is at most storedBytes - bound - 1, so even the burst of bound + 1
            // bytes ends inside the block.
            const uint64_t start = b.storedOffset + rng() % (b.storedBytes() - bound);
            SCOPED_TRACE(std::to_string(depth) + " deep, burst at " + std::to_string(start));
            writeFile(box, clean);
            flip(box, start, bound);
            const ToolRun ok = runTool({"decode", box, out});
            EXPECT_EQ(ok.status, kExitOk) << ok.out;
            EXPECT_EQ(readFile(out), data);
            std::filesystem::remove(out);

            writeFile(box, clean);
            // The extra byte falls to the row that took the first one: with depth 64 that row has
            // 17 errors and the other 63 have 16, so exactly one is beyond repair.
            flip(box, start, bound + 1);
            const auto damaged = readFile(box);
            const ToolRun bad = runTool({"decode", box, out});
            EXPECT_EQ(bad.status, kExitDamaged);
            EXPECT_FALSE(std::filesystem::exists(out)) << "nothing written without --force";
            EXPECT_NE(bad.out.find("uncorrectable        1, covering"), std::string::npos) << bad.out;
            EXPECT_NE(bad.out.find("nothing written"), std::string::npos);
            EXPECT_EQ(runTool({"verify", box}).status, kExitDamaged);
            // Neither the failed decode nor verify may touch the container.
            EXPECT_EQ(readFile(box), damaged);

            // --force writes it, and the differences lie in the reported range.
            const ToolRun forced = runTool({"decode", "--force", box, out});
            EXPECT_EQ(forced.status, kExitDamaged);
            const auto written = readFile(out);
            ASSERT_EQ(written.size(), data.size());
            // The search text is 10 characters long, so the first number starts at at + 10. stoull
            // stops at the dash, and the second number begins right after it; both ends belong to
            // the range.
            const size_t at = forced.out.find("    bytes ");
            ASSERT_NE(at, std::string::npos) << forced.out;
            const uint64_t first = std::stoull(forced.out.substr(at + 10));
            const uint64_t last = std::stoull(forced.out.substr(forced.out.find('-', at) + 1));
            // A row's message is contiguous in the payload, k bytes long: 223 for the single row
            // of the first case, 5 * 239 = 1195 for the whole block of the second.
            EXPECT_EQ(last - first + 1, static_cast<uint64_t>(k * rowsReported));
            size_t differences = 0;
            for (size_t i = 0; i < data.size(); ++i)
                if (written[i] != data[i]) {
                    ++differences;
                    ASSERT_TRUE(i >= first && i <= last) << i;
                }
            // Without this, the loop above would also pass on output that shows no damage at all.
            EXPECT_GT(differences, 0u);
            EXPECT_NE(forced.out.find("written with the damage"), std::string::npos);
            std::filesystem::remove(out);
        }
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.bin", "in.rvk"})) << "no temporary files left";
    }
}

TEST_F(E2E, DamageToStdoutWritesNothingWithoutForce)
{
    makeInput(100000);
    ASSERT_EQ(encode({"--depth", "2"}).status, kExitOk);
    // The burst is 40 bytes long, and 20 errors in a row exceed the 16 that can be corrected, so
    // both rows fail.
    flip(box, 128 + 100, 40); // 20 bytes in each of the two rows of block 0
    // wc counts what reached stdout, and PIPESTATUS[0] passes on the decoder's status in place of
    // that of wc.
    const ToolRun r = runScript("\"$RVKEC\" decode " + q(box) + " - | wc -c; exit ${PIPESTATUS[0]}");
    EXPECT_EQ(r.status, kExitDamaged);
    EXPECT_EQ(r.out, "0\n");
    EXPECT_NE(r.err.find("damaged beyond repair"), std::string::npos);
    // With --force all 100000 bytes come out in spite of the damage. -q silences the report, so
    // the status alone tells the caller.
    const ToolRun forced = runScript("\"$RVKEC\" decode -f -q " + q(box) + " - | wc -c; exit ${PIPESTATUS[0]}");
    EXPECT_EQ(forced.status, kExitDamaged);
    EXPECT_EQ(forced.out, "100000\n");
    EXPECT_TRUE(forced.err.empty()) << forced.err;
}

TEST_F(E2E, DamagedHeaders)
{
    makeInput(50000);
    ASSERT_EQ(encode().status, kExitOk);
    const auto clean = readFile(box);
    const uint64_t size = clean.size();

    // Both leading copies wiped out: a file has its trailing copies; a pipe
    // is refused at once (it is not read on to an end that may never come).
    flip(box, 0, 128);
    // The container holds four header copies of 64 bytes, two at each end. The flip wiped the
    // first 128 bytes, and the decoder has to find the other two from the end of the file.
    const ToolRun r = runTool({"decode", box, out});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_NE(r.out.find("2 of 4 copies intact"), std::string::npos) << r.out;
    EXPECT_EQ(readFile(out), data);
    std::filesystem::remove(out);
    // The same container through a pipe is status 2, an input error, and leaves no output.
    const ToolRun piped = runScript("cat " + q(box) + " | \"$RVKEC\" decode - " + q(out) + "; exit ${PIPESTATUS[1]}");
    EXPECT_EQ(piped.status, kExitError);
    EXPECT_NE(piped.err.find("stdin: not an rvkec container at its start"), std::string::npos) << piped.err;
    EXPECT_FALSE(std::filesystem::exists(out));
    // Damaged but recognisable leading copies: a pipe is spooled to reach
    // the trailing ones.
    writeFile(box, clean);
    // One byte is wrong in each leading copy, at the same offset 30, so neither is valid but both
    // still look like headers.
    flip(box, 30, 1);
    flip(box, 64 + 30, 1);
    const ToolRun spooled = runScript("cat " + q(box) + " | \"$RVKEC\" decode - " + q(out) + "; exit ${PIPESTATUS[1]}");
    EXPECT_EQ(spooled.status, kExitOk) << spooled.err;
    EXPECT_NE(spooled.out.find("2 of 4 copies intact"), std::string::npos) << spooled.out;
    EXPECT_EQ(readFile(out), data);
    std::filesystem::remove(out);
    // Every copy damaged somewhere else: rebuilt by the vote.
    writeFile(box, clean);
    // The four copies are hit at offsets 3, 30, 44 to 45, and 61. No copy is intact, but at each
    // offset three of the four still agree, which is enough to rebuild the header.
    flip(box, 3, 1);
    flip(box, 64 + 30, 1);
    flip(box, size - 128 + 44, 2);
    flip(box, size - 64 + 61, 1);
    const ToolRun voted = runTool({"decode", box, out});
    EXPECT_EQ(voted.status, kExitOk) << voted.err;
    EXPECT_NE(voted.out.find("rebuilt from the damaged copies"), std::string::npos) << voted.out;
    EXPECT_EQ(readFile(out), data);
    // The same field damaged in every copy: reported, never trusted.
    writeFile(box, clean);
    // The copies were identical and get the same flip at offset 20, so all four agree on a wrong
    // byte and a vote alone would accept it.
    for (uint64_t base : {uint64_t{0}, uint64_t{64}, size - 128, size - 64}) flip(box, base + 20, 1);
    std::filesystem::remove(out);
    // Not even --force helps, since without a header nothing says how the blocks are laid out. The
    // status is that of damage, not of a usage or file error.
    const ToolRun lost = runTool({"decode", "--force", box, out});
    EXPECT_EQ(lost.status, kExitDamaged);
    EXPECT_EQ(lost.err, "rvkec: " + box + ": the container's header is damaged beyond repair in every copy\n");
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(E2E, TruncatedFiles)
{
    makeInput(200000);
    ASSERT_EQ(encode().status, kExitOk);
    const auto clean = readFile(box);
    // Cuts from the clean copy each time, so the losses do not add up from one case to the next.
    auto cut = [&](size_t lost) {
        writeFile(box, std::vector<uint8_t>(clean.begin(), clean.end() - static_cast<long>(lost)));
    };
    // The trailing copies and part of the last block: missing bytes are
    // erasures, up to 32 per codeword of 64.
    for (size_t lost : {size_t{64}, size_t{128 + 64 * 20}, size_t{128 + 64 * 32}}) {
        // A lost byte at a known place costs one parity byte and an unknown error costs two, so a
        // row survives 32 missing bytes but only 16 changed ones. The largest cut takes 128 header
        // bytes and 64 * 32 block bytes, which uses up the parity of every row.
        cut(lost);
        const ToolRun r = runTool({"decode", box, out});
        EXPECT_EQ(r.status, kExitOk) << lost << "\n" << r.out;
        EXPECT_NE(r.out.find("the file ends " + std::to_string(lost) + " bytes early"), std::string::npos) << r.out;
        EXPECT_EQ(readFile(out), data);
        std::filesystem::remove(out);
    }
    // One byte more than the codes rebuild: --force writes all of it.
    cut(128 + 64 * 32 + 1);
    // One row now lacks 33 bytes, one more than its 32 parity bytes can restore.
    EXPECT_EQ(runTool({"decode", box, out}).status, kExitDamaged);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(runTool({"decode", "-f", box, out}).status, kExitDamaged);
    EXPECT_EQ(readFile(out).size(), data.size());
    std::filesystem::remove(out);
    // Half the file: the output ends with the last block that was read.
    cut(clean.size() / 2);
    // The leading headers survive the cut, so the decoder still knows the full length and can say
    // where the data end.
    const ToolRun half = runTool({"decode", "-f", box, out});
    EXPECT_EQ(half.status, kExitDamaged);
    const Geometry g(header());
    uint64_t ends = 0;
    // Walks over the blocks of which at least one byte is left, that is, those starting before the
    // cut. The last of them counts with its whole payload, even if it was read only in part.
    for (uint64_t b = 0; b < g.blockCount() && g.block(b).storedOffset < clean.size() - clean.size() / 2; ++b)
        ends = g.block(b).payloadOffset + g.block(b).payloadBytes;
    EXPECT_EQ(readFile(out).size(), ends);
    EXPECT_NE(half.out.find("nothing is left of the data from byte " + std::to_string(ends)), std::string::npos)
        << half.out;
}

TEST_F(E2E, TrailingDataIsReportedAndIgnored)
{
    makeInput(30000);
    ASSERT_EQ(encode().status, kExitOk);
    auto bytes = readFile(box);
    const auto garbage = randomBytes(777, 9);
    bytes.insert(bytes.end(), garbage.begin(), garbage.end());
    writeFile(box, bytes);
    // The trailing header copies no longer stand at the end of the file, so the container's end
    // has to come from its header and not from the file size.
    const ToolRun r = runTool({"decode", box, out});
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_NE(r.out.find("777 bytes after the container, ignored"), std::string::npos) << r.out;
    EXPECT_EQ(readFile(out), data);
}

TEST(E2EInterrupt, NoTemporaryFileIsLeftBehind)
{
    // set -m puts the background job into a process group of its own, so the signal does not reach
    // the script's shell. head supplies some data, sleep 5 keeps the pipe open, and the second of
    // waiting lets the encoder start. $! is the last process of the pipeline, the encoder.
    ScratchDir dir;
    // The encoder waits on a pipe that stays open; SIGTERM to the job's
    // process group ends it. Its status is taken by process id: once the
    // shell has reported the job as terminated, "%1" no longer names it.
    const ToolRun r = runScript("set -m\n(head -c 100000 /dev/zero; sleep 5) | \"$RVKEC\" encode - " +
                                q(dir.file("out.rvk")) +
                                " &\npid=$!\ngroup=$(jobs -p %1)\nsleep 1\nkill -TERM -- -$group\nwait $pid\necho $?");
    EXPECT_EQ(r.out, "143\n") << r.err; // 128 + SIGTERM
    // The directory must be empty: the signal may leave neither the output nor a temporary file.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

// ---- the stored example ------------------------------------------------------------

TEST(StoredExample, DecodesToItsText)
{
    ScratchDir dir;
    const std::string box = std::string(RVKEC_TOOL_DATA) + "/format1-example.rvk";
    const std::string text = std::string(RVKEC_TOOL_DATA) + "/example.txt";
    const ToolRun r = runTool({"decode", box, dir.file("out")});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(readFile(dir.file("out")), readFile(text));
    // The first line of the report must match as a whole, up to its newline.
    EXPECT_EQ(r.out.rfind(box + ": RS(15,9), field x^8 + x^4 + x^3 + x^2 + 1, first root 1, depth 4\n", 0), 0u)
        << r.out;
    // And the writer still produces exactly these bytes.
    const ToolRun e = runTool({"encode", "--code", "15,9", "--depth", "4", "--first-root", "1", text, dir.file("re.rvk")});
    ASSERT_EQ(e.status, kExitOk);
    // Comparing with a stored file catches a change of layout that a round trip would miss, as
    // when reader and writer change together.
    EXPECT_EQ(readFile(dir.file("re.rvk")), readFile(box));
}

TEST(StoredExample, LayoutIsAsDocumented)
{
    const auto box = readFile(std::string(RVKEC_TOOL_DATA) + "/format1-example.rvk");
    const auto text = readFile(std::string(RVKEC_TOOL_DATA) + "/example.txt");
    // Four headers of 64 bytes make 256. The 75 bytes of text fill two blocks of 4 * 9 = 36 and
    // leave 3; the full blocks store 4 * 15 = 60 bytes each and the last one 4 * 7 = 28, so 256 +
    // 60 + 60 + 28 = 404.
    ASSERT_EQ(box.size(), 404u);
    ASSERT_EQ(text.size(), 75u);
    const RecordRead r = readRecord(std::span(box).first(64));
    ASSERT_EQ(r.state, RecordState::Valid);
    // In order: n, k, the field polynomial, the first root and the depth.
    EXPECT_EQ(r.header.params, (Params{15, 9, 0x11D, 1, 4}));
    EXPECT_EQ(r.header.length, 75u);
    EXPECT_EQ(r.header.checksum, Crc64::of(text.data(), text.size()));
    // The other copies start at 64, 276 and 340, and all must equal the first one.
    for (size_t copy : {64u, 404u - 128u, 404u - 64u})
        EXPECT_TRUE(std::equal(box.begin(), box.begin() + 64, box.begin() + static_cast<long>(copy)));
    // Full blocks: stored byte j*4 + c of a block is byte j of row c, and row
    // c's message is payload bytes 9c .. 9c + 8.
    for (size_t block = 0; block < 2; ++block)
        for (size_t c = 0; c < 4; ++c)
            for (size_t j = 0; j < 9; ++j)
                EXPECT_EQ(box[128 + block * 60 + j * 4 + c], text[block * 36 + c * 9 + j]);
    // The last block: rows of 1 message byte and 6 parity bytes; row 3 is
    // padding only, all zeros.
    for (size_t c = 0; c < 3; ++c) EXPECT_EQ(box[248 + c], text[72 + c]);
    // Row 3 takes the bytes 251, 255 and so on up to 275, the last one before the trailing
    // headers. Its parity is zero as well, because a linear code turns an all-zero message into
    // all-zero parity.
    for (size_t j = 0; j < 7; ++j) EXPECT_EQ(box[248 + j * 4 + 3], 0);
}

TEST(StoredExample, RepairsDamage)
{
    ScratchDir dir;
    auto box = readFile(std::string(RVKEC_TOOL_DATA) + "/format1-example.rvk");
    // Three consecutive bytes in every block (depth 4, t = 3: bursts up to 12),
    // and the first header copy.
    for (size_t at : {130u, 190u, 250u}) box[at] ^= 0xFF, box[at + 1] ^= 0x0F, box[at + 2] ^= 0x01;
    // The blocks start at 128, 188 and 248, so each burst above begins at offset 2 of its block
    // and touches rows 2, 3 and 0 once each. This byte belongs to the first header copy.
    box[9] ^= 0x80;
    writeFile(dir.file("box"), box);
    const ToolRun r = runTool({"decode", dir.file("box"), dir.file("out")});
    ASSERT_EQ(r.status, kExitOk) << r.out << r.err;
    EXPECT_EQ(readFile(dir.file("out")), readFile(std::string(RVKEC_TOOL_DATA) + "/example.txt"));
    EXPECT_NE(r.out.find("3 of 4 copies intact"), std::string::npos) << r.out;
    // Three blocks with three changed bytes each; the damaged header byte is reported through the
    // copies and not counted here.
    EXPECT_NE(r.out.find("symbols corrected    9\n"), std::string::npos) << r.out;
}

// ---- demo -------------------------------------------------------------------------

TEST(Demo, RepairsTheSampleText)
{
    // Format 2: a zeroed run, changed bytes and an inserted one, each shown
    // damaged and repaired; the sectors after the inserted byte found again.
    // The same seed gives the same text but for the speed line.
    const auto withoutSpeed = [](const std::string& s) { return s.substr(0, s.find("  speed")); };
    // The default run is the reference: a second one must repeat it, and a run with another seed
    // must differ, apart from the speed line in both comparisons.
    const ToolRun r = runTool({"demo"});
    EXPECT_EQ(r.status, kExitOk) << r.out << r.err;
    for (const char* line : {"sectors of 64 bytes", " parity slices", "\n  zeroed ", "\n  changed ", "\n  inserted ", "\n  repaired ", " found one byte further on",
                             "checksum matches; the text is intact", "MB/s"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    // The loop above would also accept a count of zero, so that is ruled out here. The leading
    // space keeps a count such as 10 from matching.
    EXPECT_EQ(r.out.find(" 0 found one byte further on"), std::string::npos) << r.out;
    EXPECT_EQ(withoutSpeed(runTool({"demo"}).out), withoutSpeed(r.out));
    const ToolRun other = runTool({"demo", "--seed", "77"});
    EXPECT_EQ(other.status, kExitOk);
    EXPECT_NE(withoutSpeed(other.out), withoutSpeed(r.out));
}

// The speed is measured on one thread per processor the program may run on
// (its affinity, as taskset sets it), not one per processor of the machine.
TEST(Demo, TakesAThreadForEachProcessorItMayRunOn)
{
    // The processors for taskset are taken from this process's own affinity, which its children
    // inherit; a number outside the permitted set could make taskset fail.
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) cpus.push_back(c);
    if (runScript("command -v taskset").status != 0) GTEST_SKIP() << "no taskset here";
    struct Case {
        std::string cpus;
        const char* threads;
    };
    // The process is running, so at least one processor is in the list. The second case needs two,
    // which need not be neighbours: with 2 and 5 permitted, taskset gets 2,5.
    std::vector<Case> cases = {{std::to_string(cpus[0]), " MB, 1 thread)"}};
    if (cpus.size() >= 2) cases.push_back({std::to_string(cpus[0]) + "," + std::to_string(cpus[1]), " MB, 2 threads)"});
    for (const Case& c : cases) {
        // The report must name as many threads as processors were granted, however many the
        // machine has.
        const ToolRun r = runScript("taskset -c " + c.cpus + " \"$RVKEC\" demo");
        EXPECT_EQ(r.status, kExitOk) << r.err;
        EXPECT_NE(r.out.find(c.threads), std::string::npos) << c.cpus << "\n" << r.out;
    }
}

} // namespace
} // namespace rvktool
