// SPDX-License-Identifier: MIT
// rvkec demo: the sample text is written to a format-2 container in memory,
// damaged three ways (a run of sectors zeroed, single bytes changed in other
// sectors, one byte inserted), and decoded; the damaged and the repaired text
// are shown side by side for each. Then the same kinds of damage on a few
// megabytes measure the throughput. The same seed gives the same output but
// for the speed line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "commands/commands.h"
#include "commands/common.h"
#include "commands/sample_text.h"
#include "common/errors.h"
#include "format2/engine.h"
#include "format2/report.h"

namespace rvkec::tool {
namespace {

constexpr uint64_t kLostSectors = 12; // the zeroed run, of the text's sectors
constexpr uint64_t kChanged = 8;      // single bytes changed, each in a sector of its own
constexpr size_t kExcerpt = 56;
constexpr size_t kSpeedBytes = size_t{8} << 20;

// What was done to a container's original (the bytes at the layout's originalOffset() on).
struct Damage {
    uint64_t lostFirst = 0, lostBytes = 0; // the zeroed run, in bytes of the original
    std::vector<uint64_t> changed;         // offsets of the bytes changed
    uint64_t inserted = 0;                 // where one byte was inserted (after the rest)
};

// Zeroes `lost` whole sectors in a row, changes one byte in each of
// `changed` other sectors, then inserts a byte in a sector not yet damaged
// (in the first half of the original):
// each damaged sector is one erasure in every codeword of its column, and
// the sectors after the inserted byte are found one byte further on.
Damage damage(std::vector<uint8_t>& c, const format2::Header& h, uint64_t lost, uint64_t changed, std::mt19937_64& rng)
{
    const format2::Layout lay(h);
    const uint64_t z = lay.sector(), sectors = lay.dataSectors();
    const uint64_t start = lay.originalOffset();
    Damage d;
    std::vector<bool> hit(static_cast<size_t>(sectors), false);
    lost = std::min(lost, sectors / 2);
    const uint64_t first = rng() % (sectors - lost);
    d.lostFirst = first * z;
    d.lostBytes = std::min<uint64_t>(lost * z, h.length - d.lostFirst);
    std::fill_n(c.begin() + static_cast<long>(start + d.lostFirst), d.lostBytes, uint8_t{0});
    for (uint64_t s = first; s < first + lost; ++s) hit[static_cast<size_t>(s)] = true;
    // A sector not yet damaged, at or after a random one of the first
    // `within` sectors.
    auto freshSector = [&](uint64_t within) {
        uint64_t s = rng() % within;
        while (hit[static_cast<size_t>(s)]) s = (s + 1) % sectors;
        hit[static_cast<size_t>(s)] = true;
        return s;
    };
    for (uint64_t i = 0; i < changed && i + lost + 1 < sectors; ++i) {
        const uint64_t s = freshSector(sectors);
        const uint64_t at = s * z + rng() % lay.dataSectorBytes(s);
        c[static_cast<size_t>(start + at)] ^= static_cast<uint8_t>(1 + rng() % 255);
        d.changed.push_back(at);
    }
    std::sort(d.changed.begin(), d.changed.end());
    // In the first half, so that many sectors are found displaced.
    const uint64_t s = freshSector(std::max<uint64_t>(1, sectors / 2));
    d.inserted = s * z + rng() % lay.dataSectorBytes(s);
    c.insert(c.begin() + static_cast<long>(start + d.inserted), static_cast<uint8_t>('#'));
    return d;
}

std::string printable(const uint8_t* p, size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i) s += p[i] == '\n' ? ' ' : (p[i] >= 32 && p[i] < 127) ? static_cast<char>(p[i]) : '.';
    return s;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Decoded {
    format2::DecodeReport report;
    std::vector<uint8_t> bytes;
};

Decoded decodeInMemory(const std::vector<uint8_t>& container, const format2::Options& options, bool keep)
{
    MemoryInput in(container);
    const auto where = format2::locate(in, false);
    if (!where) throw ToolError("demo: the damaged container's header was not found");
    MemoryOutput out;
    Decoded d;
    d.report = format2::decode(&in, format2::containerOriginal(*where).start, format2::containerOriginal(*where).end, in, *where, keep ? &out : nullptr, options);
    d.bytes = std::move(out.bytes);
    return d;
}

std::span<const uint8_t> sampleText()
{
    return {reinterpret_cast<const uint8_t*>(kSampleText.data()), kSampleText.size()};
}

// A format-2 container in memory and its header.
struct Protected {
    format2::Header header;
    std::vector<uint8_t> bytes;
};

Protected protectInMemory(std::span<const uint8_t> text, const Params& p, const format2::Options& options)
{
    MemoryInput plain(text);
    MemoryOutput container;
    Protected c;
    c.header = format2::protect(plain, container, p, format2::Form::Container, options);
    c.bytes = std::move(container.bytes);
    return c;
}

bool sameBytes(const std::vector<uint8_t>& bytes, std::span<const uint8_t> text)
{
    return bytes.size() == text.size() && std::equal(text.begin(), text.end(), bytes.begin());
}

// What the container holds and what was done to it.
void describeSample(std::span<const uint8_t> text, const Protected& sample, const Damage& d)
{
    const format2::Layout lay(sample.header);
    std::printf("rvkec demo: a sample text is protected, damaged and repaired\n\n");
    std::printf("  text        %zu bytes of prose\n", text.size());
    std::printf("  code        %s\n", format2::describeParams(sample.header).c_str());
    std::printf("  container   %zu bytes: the text read as %d slices of %llu bytes (%llu hold text, the rest are\n"
                "              zeros that are not stored) and %d parity slices; codeword c is byte c of every\n"
                "              slice, and each of the %llu sectors has a checksum\n",
                sample.bytes.size(), lay.k(), static_cast<unsigned long long>(lay.slice()),
                static_cast<unsigned long long>(lay.dataSectors()), lay.parity(),
                static_cast<unsigned long long>(lay.sectors()));
    std::printf("  damage      %llu bytes zeroed (sectors %llu-%llu), %zu bytes changed in %zu other sectors,\n"
                "              1 byte inserted at offset %llu\n\n",
                static_cast<unsigned long long>(d.lostBytes),
                static_cast<unsigned long long>(d.lostFirst / lay.sector()),
                static_cast<unsigned long long>((d.lostFirst + d.lostBytes - 1) / lay.sector()), d.changed.size(),
                d.changed.size(), static_cast<unsigned long long>(d.inserted));
}

// The text as damaged (the container holds it unchanged after its leading
// header copy) and as repaired, shown around one place at a time.
struct Excerpts {
    size_t textBytes;
    const uint8_t* asDamaged;
    uint64_t inserted;
    const std::vector<uint8_t>& repaired;

    // Around `at`, with `marks` bytes from `mark` on marked under the damaged text.
    void show(const char* label, uint64_t at, uint64_t mark, uint64_t marks) const
    {
        const uint64_t from = at > kExcerpt / 3 ? std::min<uint64_t>(at - kExcerpt / 3, textBytes - kExcerpt) : 0;
        // Past the inserted byte, the damaged text lies one byte further on.
        const uint64_t shift = from > inserted ? 1 : 0;
        std::printf("  %-11s \"%s\"\n", label, printable(asDamaged + from + shift, kExcerpt).c_str());
        std::string m;
        for (uint64_t i = from; i < from + kExcerpt; ++i) m += i >= mark && i < mark + marks ? '^' : ' ';
        while (!m.empty() && m.back() == ' ') m.pop_back();
        if (!m.empty()) std::printf("               %s\n", m.c_str());
        std::printf("  %-11s \"%s\"\n\n", "repaired",
                    printable(repaired.data() + std::min<uint64_t>(from, repaired.size() - kExcerpt), kExcerpt).c_str());
    }
};

// The zeroed run, one changed byte, and the inserted one (bytes after it
// are shown where they now lie: one further on).
void showDamage(std::span<const uint8_t> text, const std::vector<uint8_t>& damaged, const format2::Header& h,
                const Damage& d, const Decoded& fixed)
{
    const Excerpts e{text.size(), damaged.data() + format2::Layout(h).originalOffset(), d.inserted, fixed.bytes};
    e.show("zeroed", d.lostFirst, d.lostFirst, d.lostBytes);
    if (!d.changed.empty()) e.show("changed", d.changed[d.changed.size() / 2], d.changed[d.changed.size() / 2], 1);
    e.show("inserted", d.inserted, d.inserted, 1);
}

// What the decoder found and what it restored.
void describeRepair(const format2::Header& h, const format2::DecodeReport& r, bool intact)
{
    const auto at = [&](format2::SectorState s) { return r.sectors[0][static_cast<int>(s)]; };
    std::printf("  found       of %llu text sectors: %llu intact, %llu found one byte further on, %llu damaged;\n"
                "              each damaged one an erasure in every codeword of its column\n",
                static_cast<unsigned long long>(format2::Layout(h).dataSectors()),
                static_cast<unsigned long long>(at(format2::SectorState::Good)),
                static_cast<unsigned long long>(at(format2::SectorState::Moved)),
                static_cast<unsigned long long>(at(format2::SectorState::Bad) + at(format2::SectorState::Missing)));
    std::printf("  decoded     %llu sectors restored, %llu codewords corrected (%llu bytes); checksum %s; the text "
                "is %s\n",
                static_cast<unsigned long long>(r.sectorsRestored), static_cast<unsigned long long>(r.codewordsCorrected),
                static_cast<unsigned long long>(r.symbolsCorrected), r.checksumMatches() ? "matches" : "does not match",
                intact ? "intact" : "NOT intact");
}

struct Speed {
    double megabytes = 0, encode = 0, decode = 0; // MB, MB/s
    int threads = 1;
    bool accepted = false; // the decoder accepted the damaged container
};

// Throughput: the text repeated to a few megabytes, damaged alike (a run of
// 2 % of its sectors, a changed byte in 100 others, a byte inserted).
Speed measureSpeed(std::span<const uint8_t> text, const Params& p, std::mt19937_64& rng)
{
    std::vector<uint8_t> big(kSpeedBytes);
    for (size_t i = 0; i < big.size(); ++i) big[i] = text[i % text.size()];
    format2::Options options;
    options.threads = defaultThreads();
    const auto t0 = std::chrono::steady_clock::now();
    Protected c = protectInMemory(big, p, options);
    const auto t1 = std::chrono::steady_clock::now();
    damage(c.bytes, c.header, format2::Layout(c.header).dataSectors() / 50, 100, rng);
    const auto t2 = std::chrono::steady_clock::now();
    const Decoded br = decodeInMemory(c.bytes, options, false);
    const auto t3 = std::chrono::steady_clock::now();
    Speed s;
    s.megabytes = static_cast<double>(big.size()) / 1e6;
    s.encode = s.megabytes / seconds(t1 - t0);
    s.decode = s.megabytes / seconds(t3 - t2);
    s.threads = options.threads;
    s.accepted = br.report.accepted();
    return s;
}

void printSpeed(const Speed& s)
{
    std::printf("  speed       encode %.0f MB/s, decode with the same kinds of damage %.0f MB/s (%.0f MB, %d %s)\n",
                s.encode, s.decode, s.megabytes, s.threads, s.threads == 1 ? "thread" : "threads");
}

} // namespace

int runDemo(std::span<const std::string> args)
{
    const auto a = parseDemo(args);
    if (!a) {
        std::fputs(commandHelp("demo").data(), stdout);
        return kExitOk;
    }
    std::mt19937_64 rng(a->seed);
    const Params p = defaultParams();
    const std::span<const uint8_t> text = sampleText();
    const Protected sample = protectInMemory(text, p, {});
    std::vector<uint8_t> damaged = sample.bytes;
    const Damage d = damage(damaged, sample.header, kLostSectors, kChanged, rng);
    const Decoded fixed = decodeInMemory(damaged, {}, true);
    const bool intact = sameBytes(fixed.bytes, text);

    describeSample(text, sample, d);
    showDamage(text, damaged, sample.header, d, fixed);
    describeRepair(sample.header, fixed.report, intact);
    const Speed speed = measureSpeed(text, p, rng);
    printSpeed(speed);
    return intact && fixed.report.accepted() && speed.accepted ? kExitOk : kExitDamaged;
}

} // namespace rvkec::tool
