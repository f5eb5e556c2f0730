// SPDX-License-Identifier: MIT
// Format 2's engine in memory, with the library's code: the recovery data and
// the repaired original do not depend on the number of threads, on how
// the columns are cut into jobs (down to one column a job, and a last job
// shorter than the others) or on whether every codeword goes through the
// library (rather than the products over whole sectors), for sector sizes from 64 bytes to 4 KiB, a last
// slice only partly there and a last sector shorter than the others; damage
// across job boundaries and up to the file's end is repaired exactly.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "codec/code.h"
#include "format2/engine.h"
#include "format2/layout.h"
#include "support/standin.h"

namespace rvktool {
namespace {

using Bytes = std::vector<uint8_t>;

struct Case {
    const char* name;
    int n, k;
    int sectorLog;
    size_t length;
};

// Each case gives at least five columns, a last data slice that is not full
// and a short last sector (checked below).
const Case kCases[] = {
    {"RS(20,12), 64-byte sectors", 20, 12, 6, 12 * 40 * 64 - 5 * 64 - 17},
    {"RS(20,12), 4 KiB sectors", 20, 12, 12, 12 * 6 * 4096 - 4 * 4096 - 1000},
    {"RS(255,223), 512-byte sectors", 255, 223, 9, 223 * 7 * 512 - 9 * 512 - 300},
    {"RS(64,48), 1 KiB sectors", 64, 48, 10, 48 * 9 * 1024 - 20 * 1024 - 1},
};

struct Cut {
    const char* name;
    int threads;
    size_t jobColumns;      // 0: the default job size
    bool libraryCodewords = false; // every codeword through the library's encoder and decoder
};

const Cut kCuts[] = {
    {"defaults, one thread", 1, 0},
    {"a column a job, one thread", 1, 1},
    {"three columns a job, four threads", 4, 3},
    {"two columns a job, three threads", 3, 2},
    {"codeword by codeword through the library, two threads", 2, 0, true},
};

format2::Options optionsFor(const Case& c, const Cut& cut)
{
    format2::Options o;
    o.threads = cut.threads;
    o.sectorLog = c.sectorLog;
    // The decoder counts all n sectors of a column against the job size,
    // the encoder its k data sectors: this size gives `jobColumns` columns
    // to the decoder and at least as many to the encoder.
    o.jobBytes = cut.jobColumns * static_cast<size_t>(c.n) << c.sectorLog;
    o.libraryCodewords = cut.libraryCodewords;
    return o;
}

Bytes protect(const Bytes& data, const Case& c, const Cut& cut)
{
    Params p;
    p.n = c.n;
    p.k = c.k;
    MemoryInput in(data);
    MemoryOutput out;
    format2::protect(in, out, p, format2::Form::Detached, optionsFor(c, cut));
    return out.bytes;
}

struct Repair {
    format2::DecodeReport report;
    Bytes bytes;
};

Repair repair(const Bytes& data, const Bytes& recovery, const Case& c, const Cut& cut)
{
    MemoryInput d(data), r(recovery);
    const auto where = format2::locate(r, false);
    EXPECT_TRUE(where);
    Repair out;
    if (!where) return out;
    MemoryOutput o;
    out.report = format2::decode(&d, 0, data.size(), r, *where, &o, optionsFor(c, cut));
    out.bytes = std::move(o.bytes);
    return out;
}

// Damage to the original (and its recovery data), given the layout.
struct Damage {
    const char* name;
    std::function<void(Bytes& data, Bytes& recovery, const format2::Layout& lay)> apply;
};

const Damage kDamage[] = {
    {"a run zeroed up to the end",
     [](Bytes& d, Bytes&, const format2::Layout& lay) {
         // Half of what the code restores in one run, ending at the file's end.
         const size_t run = std::min(d.size(), static_cast<size_t>(lay.burstBound() / 2));
         std::fill(d.end() - static_cast<long>(run), d.end(), 0);
     }},
    {"the end cut off",
     [](Bytes& d, Bytes&, const format2::Layout& lay) { d.resize(d.size() - static_cast<size_t>(lay.burstBound() / 3)); }},
    {"a run over the middle, random bytes",
     [](Bytes& d, Bytes&, const format2::Layout& lay) {
         const size_t run = static_cast<size_t>(lay.burstBound() / 2);
         std::mt19937_64 rng(5);
         for (size_t i = (d.size() - run) / 2; i < (d.size() + run) / 2; ++i) d[i] = static_cast<uint8_t>(rng());
     }},
    {"scattered bytes in both files",
     [](Bytes& d, Bytes& r, const format2::Layout&) {
         std::mt19937_64 rng(9);
         for (Bytes* b : {&d, &r})
             for (size_t i = 0; i < b->size() / 2000; ++i) (*b)[rng() % b->size()] ^= static_cast<uint8_t>(1 + rng() % 255);
     }},
    {"the end cut off and scattered bytes before it",
     [](Bytes& d, Bytes&, const format2::Layout& lay) {
         d.resize(d.size() - static_cast<size_t>(lay.burstBound() / 4));
         std::mt19937_64 rng(10);
         for (size_t i = 0; i < d.size() / 1000; ++i) d[rng() % d.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
     }},
    {"sectors of columns apart from each other (not one run of jobs)",
     [](Bytes& d, Bytes&, const format2::Layout& lay) {
         const size_t z = lay.sector();
         for (uint64_t g : {uint64_t{0}, uint64_t{2}, lay.columns() - 1}) {
             const auto s = lay.sectorAt(lay.k() / 2, g);
             std::memset(d.data() + *s * z, 0x5A, z);
         }
     }},
    {"lost parity sectors and a lost data sector in every column",
     [](Bytes& d, Bytes& r, const format2::Layout& lay) {
         const size_t z = lay.sector();
         for (uint64_t g = 0; g < lay.columns(); ++g) {
             const auto first = lay.sectorAt(0, g);
             std::memset(d.data() + *first * z, 0, z);
             const uint64_t p = *lay.sectorAt(lay.k(), g) - lay.dataSectors();
             std::memset(r.data() + lay.paritySectorOffset(p), 0xA5, z);
         }
     }},
};

TEST(Format2Engine, OutputsDoNotDependOnThreadsOrJobsAndEveryDamageIsRepaired)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Bytes original = randomBytes(c.length, c.length);
        const Bytes reference = protect(original, c, kCuts[0]);
        MemoryInput r(reference);
        const auto where = format2::locate(r, false);
        ASSERT_TRUE(where);
        const format2::Layout lay(where->header);
        ASSERT_EQ(lay.sector(), size_t{1} << c.sectorLog);
        ASSERT_GE(lay.columns(), 5u);
        ASSERT_NE(lay.dataSectors() % lay.columns(), 0u) << "the last data slice should be partial";
        ASSERT_NE(c.length % lay.sector(), 0u) << "the last sector should be short";
        for (const Cut& cut : kCuts) {
            SCOPED_TRACE(cut.name);
            EXPECT_EQ(protect(original, c, cut), reference);
        }
        for (const Damage& dmg : kDamage) {
            SCOPED_TRACE(dmg.name);
            Bytes data = original, recovery = reference;
            dmg.apply(data, recovery, lay);
            ASSERT_NE(data, original);
            const Repair first = repair(data, recovery, c, kCuts[0]);
            EXPECT_TRUE(first.report.accepted());
            EXPECT_TRUE(first.report.repaired());
            EXPECT_EQ(first.bytes, original);
            for (const Cut& cut : kCuts) {
                SCOPED_TRACE(cut.name);
                const Repair again = repair(data, recovery, c, cut);
                EXPECT_TRUE(again.report.accepted());
                EXPECT_EQ(again.bytes, original);
                EXPECT_EQ(again.report.columnsDecoded, first.report.columnsDecoded);
                EXPECT_EQ(again.report.sectorsRestored, first.report.sectorsRestored);
                EXPECT_EQ(again.report.codewordsCorrected, first.report.codewordsCorrected);
                EXPECT_EQ(again.report.symbolsCorrected, first.report.symbolsCorrected);
            }
        }
    }
}

// Beyond repair: every cut leaves the same sectors damaged, keeps their bytes
// as found and says so.
TEST(Format2Engine, DamageBeyondRepairIsReportedAlikeByEveryCut)
{
    const Case& c = kCases[1];
    const Bytes original = randomBytes(c.length, 3);
    const Bytes recovery = protect(original, c, kCuts[0]);
    MemoryInput r(recovery);
    const format2::Layout lay(format2::locate(r, false)->header);
    Bytes data = original;
    // Column 1 loses one sector more than its parity restores; column 3 only
    // as many as it restores.
    const size_t z = lay.sector();
    for (int j = 0; j <= lay.parity(); ++j) std::memset(data.data() + *lay.sectorAt(j, 1) * z, 0, z);
    for (int j = 0; j < lay.parity(); ++j) std::memset(data.data() + *lay.sectorAt(j, 3) * z, 0, z);
    // Column 4: two sectors fewer zeroed than its parity restores, so every
    // codeword of it is decoded with those erasures, but codeword 100 also
    // has two errors in other data sectors (one too many) and codeword 50
    // one, which is corrected: its sector is restored, the others not, and
    // each erasure set is tried again alone over the column.
    const int zeroed = lay.parity() - 2;
    for (int j = 0; j < zeroed; ++j) std::memset(data.data() + *lay.sectorAt(j, 4) * z, 0, z);
    auto flip = [&](int j, size_t codeword) { data[*lay.sectorAt(j, 4) * z + codeword] ^= 0x5A; };
    flip(zeroed + 2, 100);
    flip(zeroed + 3, 100);
    flip(lay.k() - 2, 50);
    const Repair first = repair(data, recovery, c, kCuts[0]);
    EXPECT_FALSE(first.report.intact());
    EXPECT_EQ(first.report.columnsFailed, 2u);
    EXPECT_EQ(first.report.worstColumn, 1u);
    ASSERT_FALSE(first.report.damaged.empty());
    for (const Cut& cut : kCuts) {
        SCOPED_TRACE(cut.name);
        const Repair again = repair(data, recovery, c, cut);
        EXPECT_EQ(again.bytes, first.bytes);
        EXPECT_EQ(again.report.damaged, first.report.damaged);
        EXPECT_EQ(again.report.sectorsRestored, first.report.sectorsRestored);
    }
    // Column 3 came back; column 1's sectors are as found (zeros).
    for (int j = 0; j < lay.parity(); ++j) {
        const size_t at = static_cast<size_t>(*lay.sectorAt(j, 3)) * z;
        EXPECT_TRUE(std::equal(first.bytes.begin() + static_cast<long>(at), first.bytes.begin() + static_cast<long>(at + z),
                               original.begin() + static_cast<long>(at)));
    }
    const size_t alone = static_cast<size_t>(*lay.sectorAt(lay.k() - 2, 4)) * z;
    EXPECT_TRUE(std::equal(first.bytes.begin() + static_cast<long>(alone), first.bytes.begin() + static_cast<long>(alone + z),
                           original.begin() + static_cast<long>(alone)));
    const size_t lost = static_cast<size_t>(*lay.sectorAt(0, 1)) * z;
    EXPECT_TRUE(std::all_of(first.bytes.begin() + static_cast<long>(lost), first.bytes.begin() + static_cast<long>(lost + z),
                            [](uint8_t b) { return b == 0; }));
}

// A codeword whose first correction is wrong: without erasures it lies within
// the radius of another codeword that differs from it only in damaged
// sectors, so that correction is taken, and the column's sectors fail their
// checksums. Each erasure set alone over the whole column then restores
// them: the zeroed sectors as erasures leave that codeword one error. The
// column also holds a codeword the zeroing left intact and one it left one
// error, which the first pass settles from their syndromes; the later
// passes decode them again from their bytes as found.
TEST(Format2Engine, AWrongFirstCorrectionIsUndoneByTheErasureSetsAlone)
{
    const Case& c = kCases[1]; // RS(20,12): t = 4; column 4 has no sector at position 11
    Bytes original = randomBytes(c.length, 11);
    const Bytes before = protect(original, c, kCuts[0]);
    MemoryInput first(before);
    const format2::Layout lay(format2::locate(first, false)->header);
    const size_t z = lay.sector();
    const int n = c.n, k = c.k, zeroed = 6;
    Params p;
    p.n = n;
    p.k = k;
    Code code(p);
    auto codec = code.worker();
    // d: the codeword that is 1 at position 8 and 0 from position 9 on
    // (weight 9, the code's distance: not zero at 0 .. 8).
    Bytes d(static_cast<size_t>(n), 0);
    d[8] = 1;
    const int erased[] = {0, 1, 2, 3, 4, 5, 6, 7};
    ASSERT_TRUE(codec->decode(d.data(), n, erased, 8));
    // w: a codeword that is 0 at positions 0 .. 4 (and at 11, absent here);
    // the original's codeword 77 is w + d.
    std::mt19937 rng(4);
    Bytes w(static_cast<size_t>(n), 0);
    for (int j = 5; j < 11; ++j) w[static_cast<size_t>(j)] = static_cast<uint8_t>(1 + rng() % 255);
    codec->encode(w.data(), w.data(), n);
    auto at = [&](int j, size_t codeword) -> uint8_t& { return original[*lay.sectorAt(j, 4) * z + codeword]; };
    for (int j = 0; j < 11; ++j) at(j, 77) = static_cast<uint8_t>(w[static_cast<size_t>(j)] ^ d[static_cast<size_t>(j)]);
    for (int j = 0; j < zeroed; ++j) at(j, 200) = 0;        // left intact by the zeroing
    for (int j = 0; j < zeroed - 1; ++j) at(j, 201) = 0;    // left one error
    at(zeroed - 1, 201) = 0x33;
    const Bytes recovery = protect(original, c, kCuts[0]);

    Bytes data = original;
    for (int j = 0; j < zeroed; ++j) std::memset(data.data() + *lay.sectorAt(j, 4) * z, 0, z);
    data[*lay.sectorAt(6, 4) * z + 77] = w[6]; // codeword 77 is now 3 bytes from w, 7 from itself
    data[*lay.sectorAt(7, 4) * z + 3] ^= 0x5A;  // sectors 7 and 8 damaged too, by an error each
    data[*lay.sectorAt(8, 4) * z + 4] ^= 0xA5;
    const Repair reference = repair(data, recovery, c, kCuts[0]);
    EXPECT_TRUE(reference.report.repaired());
    EXPECT_EQ(reference.bytes, original);
    for (const Cut& cut : kCuts) {
        SCOPED_TRACE(cut.name);
        const Repair again = repair(data, recovery, c, cut);
        EXPECT_EQ(again.bytes, original);
        EXPECT_EQ(again.report.sectorsRestored, reference.report.sectorsRestored);
        EXPECT_EQ(again.report.codewordsCorrected, reference.report.codewordsCorrected);
        EXPECT_EQ(again.report.symbolsCorrected, reference.report.symbolsCorrected);
    }
}

// Memory read through readAt, counting the bytes.
class CountingInput final : public Input {
public:
    explicit CountingInput(std::span<const uint8_t> data) : in_(data) {}
    const std::string& name() const override { return in_.name(); }
    size_t read(uint8_t* buffer, size_t size) override { return count(in_.read(buffer, size)); }
    bool seekable() const override { return true; }
    uint64_t size() const override { return in_.size(); }
    void seek(uint64_t offset) override { in_.seek(offset); }
    size_t readAt(uint8_t* buffer, size_t size, uint64_t offset) override { return count(in_.readAt(buffer, size, offset)); }
    uint64_t bytes = 0;

private:
    size_t count(size_t got)
    {
        bytes += got;
        return got;
    }
    MemoryInput in_;
};

// A file cut short by more than a megabyte (its size off by more than the
// survey's read window) with most sectors damaged: the survey looks for each
// damaged sector at its place and at the size difference, and reads the
// file a few times over, not once per damaged sector (with one read window
// it read a megabyte for each of them).
TEST(Format2Engine, TheSurveyOfAFileCutShortAndDamagedThroughoutReadsItAFewTimes)
{
    const Case c{"RS(20,12), 4 KiB sectors, 4 MiB", 20, 12, 12, size_t{4} << 20};
    const Bytes original = randomBytes(c.length, 12);
    const Bytes recovery = protect(original, c, kCuts[0]);
    Bytes data = original;
    std::mt19937_64 rng(3);
    for (size_t i = 0; i < data.size() / 2000; ++i) data[rng() % data.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
    data.resize(data.size() - (size_t{5} << 18)); // 1.25 MiB of 4: 3.75 of the 12 data slices
    CountingInput d(data);
    MemoryInput r(recovery);
    const auto where = format2::locate(r, false);
    ASSERT_TRUE(where);
    MemoryOutput o;
    const format2::DecodeReport rep = format2::decode(&d, 0, data.size(), r, *where, &o, optionsFor(c, kCuts[0]));
    EXPECT_TRUE(rep.accepted());
    EXPECT_EQ(o.bytes, original);
    EXPECT_LT(d.bytes, 5 * data.size());
}

// countDifferences against a byte loop, at every length around the vector
// widths and with differences at the ends.
TEST(Format2Engine, CountAndPositionsOfDifferencesMatchAByteLoop)
{
    std::mt19937_64 rng(1);
    for (size_t size = 0; size <= 300; ++size) {
        Bytes a(size), b(size);
        for (auto& x : a) x = static_cast<uint8_t>(rng());
        b = a;
        for (size_t i = 0; i < size; ++i)
            if (rng() % 3 == 0 || i == 0 || i + 1 == size) b[i] ^= static_cast<uint8_t>(1 + rng() % 255);
        size_t expect = 0;
        for (size_t i = 0; i < size; ++i) expect += a[i] != b[i];
        EXPECT_EQ(countDifferences(a.data(), b.data(), size), expect) << size;
        EXPECT_EQ(countDifferences(a.data(), a.data(), size), 0u) << size;
        if (size > 256) continue;
        std::vector<uint8_t> want, got(256);
        for (size_t i = 0; i < size; ++i)
            if (a[i] != b[i]) want.push_back(static_cast<uint8_t>(i));
        got.resize(differingPositions(a.data(), b.data(), size, got.data()));
        EXPECT_EQ(got, want) << size;
    }
}

} // namespace
} // namespace rvktool
