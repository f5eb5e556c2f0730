// SPDX-License-Identifier: MIT
// rvkec bench: the library's own encoding and decoding throughput (codewords
// back to back, no container) for a few codes on one thread; then, for
// RS(255,223), the library on N threads next to the container pipeline on N
// threads, so that the cost of the container shows apart from how the
// machine scales.
//
// Rates are megabytes (10^6 bytes) of message data per second. Decoding runs
// with scattered damage at a fixed rate of the stored bytes, the same in the
// library loop and in the pipeline, so the figures compare.
#include <algorithm>
#include <array>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli.h"
#include "codec/code.h"
#include "commands/commands.h"
#include "commands/common.h"
#include "common/errors.h"
#include "format1/engine.h"
#include "format1/report.h"
#include "format2/engine.h"

namespace rvkec::tool {
namespace {

constexpr double kDamageRate = 0.005;
constexpr size_t kSampleBytes = size_t{4} << 20; // codewords per loop, kept in cache-sized rounds

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Codewords back to back, clean and with damage (never more than a codeword
// corrects): scattered errors, or `erasures` consecutive positions of each
// codeword zeroed and given to the decoder, as a lost run of sectors gives
// them in a format-2 column.
struct Sample {
    size_t count = 0;
    int erasures = 0;                  // per codeword
    std::vector<uint8_t> clean, damaged, work;
    std::vector<int> positions;        // [codeword][erasures]
};

Sample makeSample(const Code& code, uint64_t seed, int erasures = 0)
{
    const Params& p = code.params();
    const size_t n = static_cast<size_t>(p.n);
    Sample s;
    s.count = std::max<size_t>(1, kSampleBytes / n);
    s.clean.resize(s.count * n);
    std::mt19937_64 rng(seed);
    for (auto& b : s.clean) b = static_cast<uint8_t>(rng());
    auto encoder = code.worker();
    for (size_t i = 0; i < s.count; ++i) encoder->encode(&s.clean[i * n], &s.clean[i * n], p.n);
    s.damaged = s.clean;
    if (erasures > 0) {
        s.erasures = erasures;
        s.positions.resize(s.count * static_cast<size_t>(erasures));
        for (size_t i = 0; i < s.count; ++i) {
            const int first = static_cast<int>(rng() % (n - static_cast<size_t>(erasures) + 1));
            for (int e = 0; e < erasures; ++e) {
                s.positions[i * static_cast<size_t>(erasures) + static_cast<size_t>(e)] = first + e;
                s.damaged[i * n + static_cast<size_t>(first + e)] = 0;
            }
        }
        s.work.resize(s.clean.size());
        return s;
    }
    std::uniform_real_distribution<double> u(0, 1);
    for (size_t i = 0; i < s.count; ++i) {
        int errors = 0;
        for (size_t j = 0; j < n; ++j)
            if (errors < p.parity() / 2 && u(rng) < kDamageRate) {
                s.damaged[i * n + j] ^= static_cast<uint8_t>(1 + rng() % 255);
                ++errors;
            }
    }
    s.work.resize(s.clean.size());
    return s;
}

enum class Task { Encode, DecodeClean, DecodeDamaged };

// Seconds for `rounds` passes over the sample, after one untimed pass that
// warms the caches; decoding passes start from a fresh copy (not timed).
double timeTask(const Code& code, RowCodec& codec, Sample& s, Task task, size_t rounds)
{
    const int n = code.params().n;
    double total = 0;
    for (size_t round = 0; round <= rounds; ++round) {
        std::memcpy(s.work.data(), task == Task::DecodeDamaged ? s.damaged.data() : s.clean.data(), s.work.size());
        const auto start = Clock::now();
        for (size_t i = 0; i < s.count; ++i) {
            uint8_t* word = &s.work[i * static_cast<size_t>(n)];
            if (task == Task::Encode) codec.encode(word, word, n);
            else if (!codec.decode(word, n, s.erasures ? &s.positions[i * static_cast<size_t>(s.erasures)] : nullptr,
                                   s.erasures))
                throw ToolError("bench: a codeword did not decode");
        }
        if (round != 0) total += since(start);
    }
    return total;
}

// MB/s of message data over all threads, each with its own sample and codec
// (damaged decoding: scattered errors, or `erasures` per codeword).
double libraryRate(const Code& code, Task task, int threads, size_t bytesPerThread, int erasures = 0)
{
    const size_t messageBytes = kSampleBytes / static_cast<size_t>(code.params().n) * static_cast<size_t>(code.params().k);
    const size_t rounds = std::max<size_t>(1, bytesPerThread / messageBytes);
    std::vector<double> seconds(static_cast<size_t>(threads));
    std::barrier sync(threads);
    auto run = [&](int t) {
        Sample s = makeSample(code, static_cast<uint64_t>(t) + 1, task == Task::DecodeDamaged ? erasures : 0);
        auto codec = code.worker();
        sync.arrive_and_wait();
        seconds[static_cast<size_t>(t)] = timeTask(code, *codec, s, task, rounds);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(run, t);
    run(0);
    for (auto& t : pool) t.join();
    double slowest = 0;
    for (double s : seconds) slowest = std::max(slowest, s);
    return static_cast<double>(messageBytes * rounds) * threads / 1e6 / slowest;
}

// Scattered damage: rate * bytes changed, uniformly placed (on average far
// below what a codeword corrects).
void scatter(std::span<uint8_t> bytes, double rate, std::mt19937_64& rng)
{
    if (bytes.empty()) return;
    const uint64_t count = static_cast<uint64_t>(static_cast<double>(bytes.size()) * rate);
    for (uint64_t i = 0; i < count; ++i) bytes[rng() % bytes.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
}

struct PipelineRates {
    double encode = 0, decode = 0;
};

PipelineRates pipelineRates(Code& code, const std::vector<uint8_t>& data, int threads, std::mt19937_64& rng)
{
    EngineOptions options;
    options.threads = threads;
    MemoryInput in(data);
    MemoryOutput container;
    // Memory that is already mapped, so that page faults do not count.
    container.bytes.resize(data.size() / static_cast<size_t>(code.params().k) * static_cast<size_t>(code.params().n) +
                           (size_t{1} << 20));
    container.bytes.clear();
    PipelineRates r;
    auto t = Clock::now();
    encodeContainer(in, container, code, options);
    r.encode = static_cast<double>(data.size()) / 1e6 / since(t);
    // A container's blocks, not its header copies.
    if (container.bytes.size() > kLeadingBytes + kTrailingBytes)
        scatter(std::span(container.bytes).subspan(kLeadingBytes, container.bytes.size() - kLeadingBytes - kTrailingBytes),
                kDamageRate, rng);
    MemoryInput damaged(container.bytes);
    const CodeFactory same = [&code](const Params&) -> std::unique_ptr<CodeSource> {
        return std::make_unique<Code>(code.params());
    };
    t = Clock::now();
    const DecodeReport rep = decodeContainer(damaged, nullptr, same, options);
    r.decode = static_cast<double>(data.size()) / 1e6 / since(t);
    if (!rep.intact()) throw ToolError("bench: the damaged container did not decode intact");
    return r;
}

// Format 2 in memory: the recovery data of `data` (beside it), then two
// repairs: a run of 5 % of the file zeroed in its middle (lost sectors, about
// 11 in each column of the default code at this size), and 0.5 % of its bytes
// changed at random. Each repair must give the original back.
struct RecoveryRates {
    double protect = 0, lost = 0, scattered = 0;
};

RecoveryRates recoveryRates(const Params& p, const std::vector<uint8_t>& data, int threads, std::mt19937_64& rng)
{
    format2::Options options;
    options.threads = threads;
    options.decoder = DecoderKind::Euclidean;
    MemoryInput in(data);
    MemoryOutput recovery;
    // Memory that is already mapped, so that page faults do not count.
    recovery.bytes.resize(data.size() / static_cast<size_t>(p.k) * static_cast<size_t>(p.parity()) + (size_t{4} << 20));
    recovery.bytes.clear();
    RecoveryRates r;
    auto t = Clock::now();
    format2::protect(in, recovery, p, format2::Form::Detached, options);
    r.protect = static_cast<double>(data.size()) / 1e6 / since(t);
    MemoryInput rec(recovery.bytes);
    const auto where = format2::locate(rec, false);
    if (!where) throw ToolError("bench: the format-2 recovery data were not found");
    auto repair = [&](const std::vector<uint8_t>& damaged) {
        MemoryInput d(damaged);
        MemoryOutput out;
        out.bytes.resize(data.size());
        out.bytes.clear();
        const auto start = Clock::now();
        const format2::DecodeReport rep = format2::decode(&d, 0, damaged.size(), rec, *where, &out, options);
        const double rate = static_cast<double>(data.size()) / 1e6 / since(start);
        if (!rep.intact() || out.bytes != data) throw ToolError("bench: a format-2 repair did not give the original back");
        return rate;
    };
    std::vector<uint8_t> damaged = data;
    std::fill(damaged.begin() + static_cast<std::ptrdiff_t>(damaged.size() / 2),
              damaged.begin() + static_cast<std::ptrdiff_t>(damaged.size() / 2 + damaged.size() / 20), 0);
    r.lost = repair(damaged);
    damaged = data;
    scatter(damaged, kDamageRate, rng);
    r.scattered = repair(damaged);
    return r;
}

// The thread counts of the pipeline runs: one, and `threads` if more.
std::vector<int> threadCounts(int threads)
{
    std::vector<int> counts = {1};
    if (threads > 1) counts.push_back(threads);
    return counts;
}

std::vector<uint8_t> randomData(size_t bytes, std::mt19937_64& rng)
{
    std::vector<uint8_t> data(bytes);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    return data;
}

// The library alone on one thread, for a few codes: encoding, and decoding
// clean and damaged codewords (each decoder on the damaged ones).
void printCodeRates(const Params& base, size_t bytes)
{
    std::printf("rvkec bench: the library on one thread, MB/s of message data\n");
    std::printf("(decoding \"damaged\": %.1f %% of the bytes changed, scattered)\n\n", kDamageRate * 100);
    std::printf("  %-12s %8s %14s %12s %12s\n", "code", "encode", "decode clean", "BM damaged", "EE damaged");
    const std::pair<int, int> codes[] = {{255, 223}, {255, 239}, {255, 191}, {204, 188}, {64, 48}};
    for (const auto& [n, k] : codes) {
        Params p = base;
        p.n = n;
        p.k = k;
        const Code bm(p, DecoderKind::BerlekampMassey);
        const Code ee(p, DecoderKind::Euclidean);
        const size_t share = bytes / 8;
        const std::string name = "RS(" + std::to_string(n) + "," + std::to_string(k) + ")";
        std::printf("  %-12s %8.0f %14.0f %12.0f %12.0f\n", name.c_str(), libraryRate(bm, Task::Encode, 1, share),
                    libraryRate(bm, Task::DecodeClean, 1, share), libraryRate(bm, Task::DecodeDamaged, 1, share),
                    libraryRate(ee, Task::DecodeDamaged, 1, share));
        std::fflush(stdout);
    }
}

// The damage a format-2 repair decodes: every codeword of a column with
// the same erased positions (its lost sectors: about 11 or 12 in each
// column for a lost run of 5 % of the file, up to n - k), or scattered
// errors in every codeword. Each repair compares with its own line.
void printRepairDamageRates(const Params& base, size_t bytes)
{
    const Code bm(base, DecoderKind::BerlekampMassey);
    const Code ee(base, DecoderKind::Euclidean);
    const size_t share = bytes / 8;
    std::printf("\nRS(255,223) with the damage of a format-2 repair, one thread, MB/s of message data\n");
    std::printf("(erasures: consecutive positions of every codeword, zeroed; errors: as above):\n");
    std::printf("  %-9s %-8s %8s %8s\n", "erasures", "errors", "BM", "EE");
    std::printf("  %-9d %-8s %8.0f %8.0f\n", 0, "0.5 %", libraryRate(bm, Task::DecodeDamaged, 1, share),
                libraryRate(ee, Task::DecodeDamaged, 1, share));
    for (int e : {1, 11, 12, 16, base.parity()}) {
        std::printf("  %-9d %-8s %8.0f %8.0f\n", e, "0", libraryRate(bm, Task::DecodeDamaged, 1, share, e),
                    libraryRate(ee, Task::DecodeDamaged, 1, share, e));
        std::fflush(stdout);
    }
}

// The container pipeline, in memory, against the library alone.
void printContainerRates(const Params& base, const std::vector<uint8_t>& data, const std::vector<int>& counts,
                         std::mt19937_64& rng)
{
    Code code(base);
    std::printf("\n%s, %.0f MB of data:\n", describeParams(base).c_str(), static_cast<double>(data.size()) / 1e6);
    std::printf("  %-8s %-28s %-28s\n", "threads", "encode: library, container", "decode damaged: library, container");
    for (int threads : counts) {
        const size_t perThread = data.size() / static_cast<size_t>(threads);
        const double libEncode = libraryRate(code, Task::Encode, threads, perThread);
        const double libDecode = libraryRate(code, Task::DecodeDamaged, threads, perThread);
        const PipelineRates box = pipelineRates(code, data, threads, rng);
        std::printf("  %-8d %7.0f %7.0f MB/s (%3.0f %%)   %7.0f %7.0f MB/s (%3.0f %%)\n", threads, libEncode, box.encode,
                    100 * box.encode / libEncode, libDecode, box.decode, 100 * box.decode / libDecode);
        std::fflush(stdout);
    }
    std::printf("\n(%%: the container's rate as a share of the library's on as many threads)\n");
}

double median(std::array<double, 3> v)
{
    std::sort(v.begin(), v.end());
    return v[1];
}

// One line of the format-2 table: on `threads` threads, the library (`code`
// encoding, `ee` decoding) and the tool take turns three times at the protect
// and at each repair; the medians of the rates and of each turn's share.
void printRecoveryLine(const Code& code, const Code& ee, const std::vector<uint8_t>& data, int threads,
                       std::mt19937_64& rng)
{
    const Params& base = code.params();
    const size_t perThread = data.size() / static_cast<size_t>(threads);
    std::array<std::array<double, 3>, 3> library{}, tool{}, shares{};
    for (size_t turn = 0; turn < 3; ++turn) {
        library[0][turn] = libraryRate(code, Task::Encode, threads, perThread);
        library[1][turn] = libraryRate(ee, Task::DecodeDamaged, threads, perThread, 11);
        library[2][turn] = libraryRate(ee, Task::DecodeDamaged, threads, perThread);
        const RecoveryRates f = recoveryRates(base, data, threads, rng);
        tool[0][turn] = f.protect;
        tool[1][turn] = f.lost;
        tool[2][turn] = f.scattered;
        for (size_t i = 0; i < 3; ++i) shares[i][turn] = tool[i][turn] / library[i][turn];
    }
    std::printf("  %-8d", threads);
    for (size_t i = 0; i < 3; ++i)
        std::printf(" %5.0f %5.0f MB/s (%3.0f %%)%s", median(library[i]), median(tool[i]), 100 * median(shares[i]),
                    i < 2 ? "   " : "\n");
    std::fflush(stdout);
}

// Format 2, in memory, each against the library doing the same work: the
// encoding; the Euclidean decoder with 11 erasures a codeword (a lost
// run's) and with the scattered errors. The library and the tool take
// turns three times, and the medians are shown (of the rates, and of the
// shares of each turn), so that a moment when the machine is slow moves
// both sides of a share alike.
void printRecoveryRates(const Params& base, const std::vector<uint8_t>& data, const std::vector<int>& counts,
                        std::mt19937_64& rng)
{
    std::printf("\nFormat 2, RS(255,223), recovery data beside the file, in memory, Euclidean decoder\n");
    std::printf("(median of three turns each):\n");
    std::printf("  %-8s %-26s %-26s %-26s\n", "threads", "protect: library, tool", "lost 5 %: library, tool",
                "0.5 % scattered: library, tool");
    const Code code(base);
    const Code ee(base, DecoderKind::Euclidean);
    for (int threads : counts) printRecoveryLine(code, ee, data, threads, rng);
    std::printf("\n(%%: the tool's rate as a share of the library's on as many threads; the recovery data\n"
                " and both repairs in memory, no file system)\n");
}

} // namespace

int runBench(std::span<const std::string> args)
{
    const auto a = parseBench(args);
    if (!a) {
        std::fputs(commandHelp("bench").data(), stdout);
        return kExitOk;
    }
    const size_t bytes = static_cast<size_t>(a->megabytes) * 1000000;
    const Params base = defaultParams();
    printCodeRates(base, bytes);
    printRepairDamageRates(base, bytes);
    std::mt19937_64 rng(1);
    const std::vector<uint8_t> data = randomData(bytes, rng);
    const std::vector<int> counts = threadCounts(a->threads);
    printContainerRates(base, data, counts, rng);
    printRecoveryRates(base, data, counts, rng);
    return kExitOk;
}

} // namespace rvkec::tool
