// SPDX-License-Identifier: MIT
// What decode --force reports against what it wrote, in both formats: a
// table of damage (bytes inserted and deleted, bursts, scattered errors, a
// cut-off end, many separate ranges, blocks written at another's place),
// each applied to a real container, decoded with --force and compared with
// the original. Every wrong byte lies in a listed range, every range is
// listed, and the counts the report gives are the sums of the ranges.
// Format 1 also finds one insertion or deletion again (the blocks after it
// read from their new place), up to what the rows around it can absorb.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <random>
#include <sstream>

#include "blocks/container.h"
#include "format2/layout.h"
#include "format2/records.h"
#include "support/run_tool.h"

namespace rvktool {
namespace {

constexpr int kExitOk = 0, kExitDamaged = 1;
using Bytes = std::vector<uint8_t>;

// ---- the report ---------------------------------------------------------------------

struct Listed {
    std::vector<std::pair<uint64_t, uint64_t>> ranges; // "    bytes A-B" as [A, B + 1)
    uint64_t bytes = 0;                                 // their sum
    std::optional<uint64_t> claimed;                    // what the report says they cover
    std::optional<uint64_t> claimedRanges;              // and in how many ranges, where it says
};

// The number that follows `prefix` at the start of `s` (after spaces), and
// whether `s` ends with `suffix`.
std::optional<uint64_t> numberAfter(const std::string& s, const std::string& prefix, const std::string& suffix)
{
    if (s.rfind(prefix, 0) != 0 || s.size() < suffix.size() || s.compare(s.size() - suffix.size(), suffix.size(), suffix))
        return std::nullopt;
    size_t at = s.find_first_not_of(' ', prefix.size());
    if (at == std::string::npos || !std::isdigit(static_cast<unsigned char>(s[at]))) return std::nullopt;
    return std::stoull(s.substr(at));
}

Listed listed(const std::string& report)
{
    Listed l;
    std::istringstream lines(report);
    for (std::string s; std::getline(lines, s);) {
        // "    bytes A-B"
        if (s.rfind("    bytes ", 0) == 0) {
            const size_t dash = s.find('-', 10);
            l.ranges.emplace_back(std::stoull(s.substr(10, dash - 10)), std::stoull(s.substr(dash + 1)) + 1);
            l.bytes += l.ranges.back().second - l.ranges.back().first;
            continue;
        }
        // Format 1: "  damaged  N bytes of the output in M ranges:" when rows
        // that decoded are listed too, else "  uncorrectable  R, covering N
        // bytes of the output:"; format 2: "  unrestorable  C columns,
        // leaving N bytes of the original damaged:".
        if (const auto n = numberAfter(s, "  damaged ", ":"); n && s.find(" of the output in ") != std::string::npos) {
            l.claimed = n;
            l.claimedRanges = std::stoull(s.substr(s.find(" of the output in ") + 18));
        } else if (s.rfind("  uncorrectable ", 0) == 0 && s.back() == ':' && !l.claimed) {
            l.claimed = std::stoull(s.substr(s.find(", covering ") + 11));
        } else if (s.rfind("  unrestorable ", 0) == 0 && s.back() == ':' && !l.claimed) {
            l.claimed = std::stoull(s.substr(s.find(", leaving ") + 10));
        }
    }
    return l;
}

// The bytes in which `got` differs from `want` (or that it lacks) and that
// no listed range holds; SIZE_MAX when there are none.
size_t firstUnlisted(const Bytes& got, const Bytes& want, const Listed& l)
{
    for (size_t i = 0, r = 0; i < want.size(); ++i) {
        if (i < got.size() && got[i] == want[i]) continue;
        while (r < l.ranges.size() && l.ranges[r].second <= i) ++r;
        if (r == l.ranges.size() || l.ranges[r].first > i) return i;
    }
    return SIZE_MAX;
}

// ---- the containers ---------------------------------------------------------------

// Where a container keeps the original's bytes (format 2: as they are) or its
// blocks (format 1), and how big its units of damage are.
struct Area {
    size_t begin = 0, end = 0;
    size_t block = 0;   // format 1: stored bytes of a full block; format 2: a sector
    size_t columns = 0; // format 2: sectors of one column lie this many apart
};

Area areaOf(const Bytes& c)
{
    if (const RecordRead r1 = readRecord(std::span(c).first(kRecordSize)); r1.state == RecordState::Valid) {
        const Geometry g(r1.header);
        return {kLeadingBytes, static_cast<size_t>(g.trailingOffset()), g.fullBlockStored(), 0};
    }
    const format2::RecordRead r2 = format2::readRecord(std::span(c).first(format2::kRecordSize));
    const format2::Layout lay(r2.header);
    return {static_cast<size_t>(lay.originalOffset()), static_cast<size_t>(lay.originalOffset() + r2.header.length), lay.sector(),
            static_cast<size_t>(lay.columns())};
}

Bytes noise(size_t n, uint64_t seed) { return randomBytes(n, seed); }

void insertAt(Bytes& c, size_t at, const Bytes& b) { c.insert(c.begin() + static_cast<long>(at), b.begin(), b.end()); }
void eraseAt(Bytes& c, size_t at, size_t n) { c.erase(c.begin() + static_cast<long>(at), c.begin() + static_cast<long>(at + n)); }
// (erase, not resize: GCC 12 at -O1 warns of resize's growing branch.)
void cutTo(Bytes& c, size_t n) { c.erase(c.begin() + static_cast<long>(std::min(n, c.size())), c.end()); }
void flipRun(Bytes& c, size_t at, size_t n)
{
    for (size_t i = at; i < at + n && i < c.size(); ++i) c[i] ^= 0x5A;
}

struct DamageCase {
    const char* what;
    std::function<void(Bytes&, const Area&)> apply;
};

const std::vector<DamageCase>& damageCases()
{
    static const std::vector<DamageCase> cases = {
        {"one byte inserted in the middle",
         [](Bytes& c, const Area& a) { insertAt(c, (a.begin + a.end) / 2, {0x42}); }},
        {"one byte deleted in the middle", [](Bytes& c, const Area& a) { eraseAt(c, (a.begin + a.end) / 2, 1); }},
        {"4000 bytes inserted at a third",
         [](Bytes& c, const Area& a) { insertAt(c, a.begin + (a.end - a.begin) / 3, noise(4000, 1)); }},
        {"3000 bytes deleted at a third", [](Bytes& c, const Area& a) { eraseAt(c, a.begin + (a.end - a.begin) / 3, 3000); }},
        {"a burst of 5000 bytes", [](Bytes& c, const Area& a) { flipRun(c, a.begin + (a.end - a.begin) / 3, 5000); }},
        {"every seventh byte changed",
         [](Bytes& c, const Area& a) {
             for (size_t i = a.begin; i < a.end; i += 7) c[i] ^= 0x11;
         }},
        {"cut in half", [](Bytes& c, const Area&) { cutTo(c, c.size() / 2); }},
        // Each just beyond a block's reach (format 1, RS(255,223), depth 64):
        // a few rows of each of twelve blocks.
        {"twelve bursts of 1036 bytes, a block and 100 bytes apart",
         [](Bytes& c, const Area& a) {
             for (size_t k = 0; k < 12; ++k) flipRun(c, a.begin + 1000 + k * (a.block + 100), 1036);
         }},
        {"a byte inserted at a quarter and one deleted at a half",
         [](Bytes& c, const Area& a) {
             eraseAt(c, (a.begin + a.end) / 2, 1);
             insertAt(c, a.begin + (a.end - a.begin) / 4, {0x42});
         }},
        {"a byte inserted at a quarter, the last quarter cut off",
         [](Bytes& c, const Area& a) {
             insertAt(c, a.begin + (a.end - a.begin) / 4, {0x42});
             cutTo(c, c.size() - c.size() / 4);
         }},
        // (Whole blocks copied onto other whole blocks decode as they should:
        // only the checksum shows them, and the report cannot say where.)
        {"four blocks' worth copied over others, half a block and a byte further on",
         [](Bytes& c, const Area& a) {
             const size_t from = a.begin + (a.end - a.begin) / 4, n = 4 * a.block;
             std::copy_n(c.begin() + static_cast<long>(from), n, c.begin() + static_cast<long>(from + n + a.block / 2 + 1));
         }},
        // A zeroed (or filled) stretch that covers whole blocks leaves rows
        // that are codewords: the zero word, and for some codes the word of
        // one repeated byte.
        {"a third of the data zeroed, ending inside a block", [](Bytes& c, const Area& a) {
             std::fill_n(c.begin() + static_cast<long>(a.begin + (a.end - a.begin) / 3), (a.end - a.begin) / 3 + 77, 0);
         }},
        {"a third of the data filled with 0xFF", [](Bytes& c, const Area& a) {
             std::fill_n(c.begin() + static_cast<long>(a.begin + (a.end - a.begin) / 3), (a.end - a.begin) / 3, 0xFF);
         }},
        {"two whole blocks deleted",
         [](Bytes& c, const Area& a) { eraseAt(c, a.begin + 3 * a.block, 2 * a.block); }},
        {"a byte changed in 40 sectors of one column",
         [](Bytes& c, const Area& a) {
             const size_t step = a.block * std::max<size_t>(1, a.columns);
             for (size_t k = 0; k < 40 && a.begin + k * step < a.end; ++k) c[a.begin + k * step] ^= 1;
         }},
        {"cut a thousand bytes into the data", [](Bytes& c, const Area& a) { cutTo(c, a.begin + 1000); }},
    };
    return cases;
}

struct ForcedReports : ::testing::Test {
    ScratchDir dir;
    std::string in = dir.file("in.bin"), box = dir.file("in.rvk"), out = dir.file("out.bin");
    Bytes data = randomBytes(300000, 7);
    void SetUp() override { writeFile(in, data); }

    Bytes encode(const std::vector<std::string>& options)
    {
        std::string script = "\"$RVKEC\" encode -q";
        for (const auto& o : options) script += ' ' + q(o);
        std::filesystem::remove(box);
        const ToolRun r = runScript(script + " " + q(in) + " " + q(box));
        EXPECT_EQ(r.status, kExitOk) << r.err;
        return readFile(box);
    }
    // decode --force of `damaged`: the report and what it wrote.
    std::pair<ToolRun, Bytes> forced(const Bytes& damaged)
    {
        writeFile(box, damaged);
        std::filesystem::remove(out);
        ToolRun r = runTool({"decode", "--force", box, out});
        Bytes written = std::filesystem::exists(out) ? readFile(out) : Bytes{};
        return {std::move(r), std::move(written)};
    }
};

// ---- every wrong byte listed, by count -------------------------------------------

TEST_F(ForcedReports, EveryWrongByteIsListedAndCounted)
{
    struct Format {
        const char* name;
        std::vector<std::string> options;
        bool manyRanges; // some case leaves more ranges than a report shows without --force
    };
    const std::vector<Format> formats = {
        {"format 1", {"--format", "1"}, true},
        // RS(255,251): a row beyond its reach decodes to a wrong codeword
        // about half the time.
        {"format 1, a weak code", {"--format", "1", "--code", "255,251", "--depth", "16"}, false},
        {"format 1, a short code", {"--format", "1", "--code", "15,9", "--depth", "3"}, false},
        {"format 2", {}, false},
        // 22 columns: one column's sectors lie apart.
        {"format 2, sectors of 64 bytes", {"--sector-size", "64"}, true},
    };
    for (const Format& f : formats) {
        const Bytes clean = encode(f.options);
        const Area area = areaOf(clean);
        size_t mostRanges = 0;
        for (const DamageCase& d : damageCases()) {
            SCOPED_TRACE(std::string(f.name) + ": " + d.what);
            Bytes damaged = clean;
            d.apply(damaged, area);
            const auto [run, written] = forced(damaged);
            ASSERT_TRUE(run.status == kExitOk || run.status == kExitDamaged) << run.out << run.err;
            const Listed l = listed(run.out);
            if (run.status == kExitOk) {
                EXPECT_EQ(written, data) << run.out;
                EXPECT_TRUE(l.ranges.empty()) << run.out;
                continue;
            }
            // Whatever is left, --force writes what it has.
            ASSERT_TRUE(std::filesystem::exists(out)) << run.out;
            EXPECT_EQ(run.out.find("... and"), std::string::npos) << "--force lists every range\n" << run.out;
            const size_t unlisted = firstUnlisted(written, data, l);
            EXPECT_EQ(unlisted, SIZE_MAX) << "a wrong byte at " << unlisted << " is not listed\n" << run.out;
            ASSERT_TRUE(l.claimed.has_value()) << run.out;
            EXPECT_EQ(*l.claimed, l.bytes) << run.out;
            if (l.claimedRanges) {
                EXPECT_EQ(*l.claimedRanges, l.ranges.size()) << run.out;
            }
            EXPECT_FALSE(l.ranges.empty()) << "damage left, and no range\n" << run.out;
            for (size_t i = 1; i < l.ranges.size(); ++i)
                EXPECT_LT(l.ranges[i - 1].second, l.ranges[i].first) << "ranges merged and increasing";
            mostRanges = std::max(mostRanges, l.ranges.size());
        }
        if (f.manyRanges) {
            EXPECT_GT(mostRanges, 10u) << f.name;
        }
    }
}

const DamageCase& caseNamed(const std::string& what)
{
    for (const DamageCase& d : damageCases())
        if (d.what == what) return d;
    ADD_FAILURE() << "no damage case " << what;
    return damageCases().front();
}

// Without --force a report lists the first ten ranges and says how many more
// there are, and what lists them all: the command's own --force, or for
// verify, which takes none, the command that writes (decode --force to
// /dev/null writes nothing).
TEST_F(ForcedReports, WithoutForceTheReportSaysHowManyMoreRangesAndWhatListsThem)
{
    struct Case {
        const char* format;
        std::vector<std::string> options;
        const char* damage;
    };
    const std::vector<Case> cases = {
        {"format 1", {"--format", "1"}, "twelve bursts of 1036 bytes, a block and 100 bytes apart"},
        {"format 2", {"--sector-size", "64"}, "a byte changed in 40 sectors of one column"},
    };
    const auto moreRanges = [](size_t all, std::string_view what) {
        return "    ... and " + std::to_string(all - 10) + " more ranges (" + std::string(what) + ")\n";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const Bytes clean = encode(c.options);
        const Area area = areaOf(clean);
        Bytes damaged = clean;
        caseNamed(c.damage).apply(damaged, area);
        const auto [run, written] = forced(damaged);
        const size_t all = listed(run.out).ranges.size();
        ASSERT_GT(all, 10u) << run.out;
        const ToolRun v = runTool({"verify", box});
        EXPECT_EQ(v.status, kExitDamaged);
        EXPECT_EQ(listed(v.out).ranges.size(), 10u) << v.out;
        EXPECT_NE(v.out.find(moreRanges(all, "decode --force lists all; to /dev/null it writes nothing")),
                  std::string::npos)
            << v.out;
        const ToolRun check = runTool({"decode", "--force", box, "/dev/null"});
        EXPECT_EQ(listed(check.out).ranges.size(), all) << check.out;
        std::filesystem::remove(out);
        const ToolRun plain = runTool({"decode", box, out});
        EXPECT_NE(plain.out.find(moreRanges(all, "--force lists all")), std::string::npos) << plain.out;
        if (area.columns == 0) continue;
        // Recovery data beside the file, the same damage to the file.
        SCOPED_TRACE("beside the file");
        std::string script = "\"$RVKEC\" protect -q --force";
        for (const auto& o : c.options) script += ' ' + q(o);
        ASSERT_EQ(runScript(script + " " + q(in)).status, kExitOk);
        Bytes file = data;
        caseNamed(c.damage).apply(file, Area{0, data.size(), area.block, area.columns});
        writeFile(in, file);
        const std::string rvk = in + ".rvk";
        const ToolRun vr = runTool({"verify", rvk});
        EXPECT_EQ(listed(vr.out).ranges.size(), 10u) << vr.out;
        EXPECT_NE(vr.out.find(moreRanges(all, "repair --force lists all as it writes the file")), std::string::npos)
            << vr.out;
        const ToolRun r = runTool({"repair", rvk});
        EXPECT_NE(r.out.find(moreRanges(all, "--force lists all")), std::string::npos) << r.out;
        EXPECT_EQ(readFile(in), file) << "nothing written without --force";
        writeFile(in, data);
    }
}

// ---- format 1 finds a shift again ---------------------------------------------------

TEST_F(ForcedReports, Format1FindsAnInsertionOrDeletionAgain)
{
    // Inserted bytes are skipped, deleted ones are erasures of the rows of
    // the block they were in: up to (n - k - 2) * depth of them (one more
    // erasure and one misread byte to spare). At the start, in the middle
    // and at the end of the blocks, by codes strong and weak, full-length
    // (cyclic: a row read shifted by whole positions decodes too) and short.
    struct Case {
        std::vector<std::string> options;
        size_t deleted; // the most the summary promises
    };
    const std::vector<Case> cases = {
        {{"--format", "1"}, 30 * 64},
        {{"--format", "1", "--code", "255,251", "--depth", "200"}, 2 * 200},
        {{"--format", "1", "--code", "200,180", "--depth", "16"}, 18 * 16},
        {{"--format", "1", "--code", "15,9", "--depth", "3"}, 4 * 3},
    };
    std::mt19937_64 rng(5);
    for (const Case& c : cases) {
        const Bytes clean = encode(c.options);
        const Area a = areaOf(clean);
        std::vector<size_t> places = {a.begin, a.begin + 1, a.begin + a.block - 1, a.begin + a.block + a.block / 2,
                                      a.end - 1, a.end - a.block / 3};
        for (int i = 0; i < 4; ++i) places.push_back(a.begin + rng() % (a.end - a.begin - c.deleted));
        // Under ThreadSanitizer every third place (one at the start, one in
        // the middle of a block, two at random); elsewhere all of them.
        for (size_t p = 0; p < places.size(); ++p) {
            if (kThreadSanitizer && p % 3 != 0) continue;
            const size_t at = places[p];
            for (const size_t n : {size_t{1}, c.deleted, size_t{5000}}) {
                for (const bool insert : {true, false}) {
                    if (!insert && (n > c.deleted || at + n > a.end)) continue;
                    SCOPED_TRACE(c.options.back() + ": " + std::to_string(n) + (insert ? " inserted" : " deleted") +
                                 " at " + std::to_string(at));
                    Bytes damaged = clean;
                    if (insert) insertAt(damaged, at, noise(n, at));
                    else eraseAt(damaged, at, n);
                    writeFile(box, damaged);
                    std::filesystem::remove(out);
                    const ToolRun r = runTool({"decode", box, out});
                    ASSERT_EQ(r.status, kExitOk) << r.out;
                    EXPECT_EQ(readFile(out), data);
                    EXPECT_NE(r.out.find(std::to_string(n) + (n == 1 ? " byte" : " bytes") +
                                         (insert ? " inserted" : " deleted")),
                              std::string::npos)
                        << r.out;
                    EXPECT_NE(r.out.find("intact after repair"), std::string::npos) << r.out;
                }
            }
        }
    }
}

TEST_F(ForcedReports, Format1EncodeSummarySaysWhatItSurvives)
{
    const ToolRun r = runTool({"encode", "--format", "1", "--depth", "16", in, box});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    const auto size = std::to_string(readFile(box).size());
    EXPECT_NE(r.out.find(box + ": format 1, RS(255,223), field x^8 + x^4 + x^3 + x^2 + 1, first root 2, depth 16\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  written              " + size + " bytes\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("a run of up to 256 damaged bytes in each block of 4080 stored bytes"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("or up to 480 deleted there"), std::string::npos) << r.out;
    // Standard output taken by the container: the summary goes to standard error.
    const ToolRun piped =
        runScript("\"$RVKEC\" encode --format 1 --depth 16 " + q(in) + " - | wc -c; exit ${PIPESTATUS[0]}");
    EXPECT_EQ(piped.status, kExitOk);
    EXPECT_EQ(piped.out, size + "\n");
    EXPECT_NE(piped.err.find("survives"), std::string::npos) << piped.err;
    EXPECT_TRUE(runTool({"encode", "--format", "1", "-q", in, box}).out.empty());
}

} // namespace
} // namespace rvktool
