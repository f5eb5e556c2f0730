// rvkec bench: the library's own encoding and decoding throughput on one
// thread for a few codes (codewords back to back, no container), then the
// container pipeline on N threads, compared with the single-thread rate.
//
// Rates are megabytes (10^6 bytes) of message data per second. Decoding runs
// with scattered damage at a fixed rate of the stored bytes, the same in the
// library loop and in the pipeline, so the two figures compare.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cli.h"
#include "code.h"
#include "commands.h"
#include "engine.h"
#include "errors.h"
#include "report.h"

namespace rvkec::tool {
namespace {

// Measures throughput in two stages. Each code in a fixed list first runs through the library loop
// on bare codewords, and the RS(255,223) result is kept as the reference. A container with the
// default parameters then goes through encoding, damage and decoding in memory, on one thread and
// on the requested number, and its rates are printed as a share of that reference per thread. One
// generator with a fixed seed supplies the data and the damage throughout.
constexpr double kDamageRate = 0.005;

using Clock = std::chrono::steady_clock;
// Seconds elapsed; the steady clock is not moved by changes to the system time.
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// All in MB/s. decodeBM and decodeEE are measured on the same damaged words, decodeClean on
// undamaged ones.
struct Rates {
    double encode = 0, decodeClean = 0, decodeBM = 0, decodeEE = 0;
};

// Codewords back to back; every figure from at least `bytes` of messages.
Rates libraryRates(const Params& p, size_t bytes, std::mt19937_64& rng)
{
    Code bm(p, DecoderKind::BerlekampMassey);
    Code ee(p, DecoderKind::Euclidean);
    auto encoder = bm.worker();
    auto decodeBM = bm.worker();
    auto decodeEE = ee.worker();
    const size_t n = static_cast<size_t>(p.n), k = static_cast<size_t>(p.k);
    // The buffer is capped at 8 MiB of codewords and repeated to reach the volume. For RS(255,223)
    // and 25,000,000 bytes, count is 32896 and rounds is 3; mb is then the 22.0 MB really
    // processed.
    const size_t count = std::max<size_t>(1, std::min<size_t>(bytes / k, (size_t{8} << 20) / n));
    const size_t rounds = std::max<size_t>(1, bytes / (count * k));
    std::vector<uint8_t> words(count * n);
    for (auto& b : words) b = static_cast<uint8_t>(rng());
    Rates r;
    const double mb = static_cast<double>(count * k * rounds) / 1e6;

    auto t = Clock::now();
    // This loop also prepares the decoding input: it turns the random words into codewords in
    // place, so it must run before they are copied and damaged.
    for (size_t round = 0; round < rounds; ++round)
        for (size_t i = 0; i < count; ++i) encoder->encode(&words[i * n], p.n);
    r.encode = mb / since(t);

    std::vector<uint8_t> damaged = words;
    // Half the parity is the number of unknown errors a codeword can correct, 16 for RS(255,223).
    // Stopping there keeps random damage from making a word undecodable.
    const int limit = p.parity() / 2;
    for (size_t i = 0; i < count; ++i) {
        int errors = 0;
        for (size_t j = 0; j < n; ++j)
            if (errors < limit && std::uniform_real_distribution<double>(0, 1)(rng) < kDamageRate) {
                // The mask lies in 1..255, so the XOR is sure to change the byte.
                damaged[i * n + j] ^= static_cast<uint8_t>(1 + rng() % 255);
                ++errors;
            }
    }
    std::vector<uint8_t> work(words.size());
    auto timeDecode = [&](RowCodec& codec, const std::vector<uint8_t>& source) {
        double total = 0;
        for (size_t round = 0; round < rounds; ++round) {
            // Decoding repairs the words in place, so each round needs a fresh copy; without it
            // later rounds would time clean words.
            std::memcpy(work.data(), source.data(), source.size()); // not timed
            const auto start = Clock::now();
            for (size_t i = 0; i < count; ++i)
                if (!codec.decode(&work[i * n], p.n, nullptr, 0)) throw ToolError("bench: a codeword did not decode");
            total += since(start);
        }
        return mb / total;
    };
    r.decodeClean = timeDecode(*decodeBM, words);
    r.decodeBM = timeDecode(*decodeBM, damaged);
    r.decodeEE = timeDecode(*decodeEE, damaged);
    return r;
}

// Scattered damage in a container's blocks: rate * stored bytes, uniformly
// placed (on average far below what a codeword corrects).
void scatter(std::vector<uint8_t>& c, double rate, std::mt19937_64& rng)
{
    // Without this return, span would be zero and break the modulo below, or wrap round to a huge
    // value.
    if (c.size() <= kLeadingBytes + kTrailingBytes) return;
    const uint64_t span = c.size() - kLeadingBytes - kTrailingBytes;
    const uint64_t count = static_cast<uint64_t>(static_cast<double>(span) * rate);
    // Leading and trailing bytes stay untouched. A span of 1,000,000 at 0.005 gives 5000 hits;
    // positions may repeat, so slightly fewer distinct bytes can end up changed.
    for (uint64_t i = 0; i < count; ++i) c[kLeadingBytes + rng() % span] ^= static_cast<uint8_t>(1 + rng() % 255);
}

} // namespace

int runBench(std::span<const std::string> args)
{
    const auto a = parseBench(args);
    // An empty result leads to the help text and a successful exit, with nothing measured.
    if (!a) {
        std::fputs(commandHelp("bench").data(), stdout);
        return kExitOk;
    }
    const size_t bytes = static_cast<size_t>(a->megabytes) * 1000000;
    std::mt19937_64 rng(1);
    Params base;
    {
        // The field is built only to read its alpha, which becomes the first root for every code
        // below.
        const Field f(base.fieldPoly);
        base.firstRoot = f.alpha();
    }

    std::printf("rvkec bench: library throughput on one thread, MB/s of message data\n");
    std::printf("(decoding with %.1f %% of the bytes damaged, scattered)\n\n", kDamageRate * 100);
    std::printf("  %-12s %9s %13s %11s %11s\n", "code", "encode", "decode clean", "decode BM", "decode EE");
    const std::pair<int, int> codes[] = {{255, 223}, {255, 239}, {255, 191}, {204, 188}, {64, 48}};
    Rates reference;
    for (const auto& [n, k] : codes) {
        Params p = base;
        p.n = n;
        p.k = k;
        const Rates r = libraryRates(p, bytes / 4, rng);
        // The pipeline percentages divide by this row, so the 255,223 entry must stay in the list;
        // otherwise the reference rates remain 0.
        if (n == 255 && k == 223) reference = r;
        const std::string name = "RS(" + std::to_string(n) + "," + std::to_string(k) + ")";
        std::printf("  %-12s %9.0f %13.0f %11.0f %11.0f\n", name.c_str(), r.encode, r.decodeClean, r.decodeBM,
                    r.decodeEE);
        std::fflush(stdout);
    }

    // The container pipeline, in memory.
    std::vector<uint8_t> data(bytes);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    Code code(base);
    std::printf("\ncontainer pipeline, %s, %.0f MB, %d %s:\n", describeParams(base).c_str(),
                static_cast<double>(bytes) / 1e6, a->threads, a->threads == 1 ? "thread" : "threads");
    for (int threads : {1, a->threads}) {
        EngineOptions options;
        options.threads = threads;
        MemoryInput in(data);
        // A new container for each thread count, because scatter damages the previous one in
        // place.
        MemoryOutput container;
        auto t = Clock::now();
        encodeContainer(in, container, code, options);
        const double enc = static_cast<double>(bytes) / 1e6 / since(t);
        // Damage is applied between the two timed spans; the clock restarts after it.
        scatter(container.bytes, kDamageRate, rng);
        MemoryInput damaged(container.bytes);
        t = Clock::now();
        // The factory ignores the parameters it is handed and builds a Code from those used for
        // encoding.
        const DecodeReport r = decodeContainer(
            damaged, nullptr,
            [&code](const Params&) -> std::unique_ptr<CodeSource> { return std::make_unique<Code>(code.params()); },
            options);
        const double dec = static_cast<double>(bytes) / 1e6 / since(t);
        if (!r.intact()) throw ToolError("bench: the damaged container did not decode intact");
        // Example: 2000 MB/s on 4 threads against a reference of 1000 prints 50 %, so 100 % means
        // no loss to the container or to threading.
        std::printf("  %2d %-8s encode %7.0f MB/s (%3.0f %% of the library per thread), "
                    "decode %7.0f MB/s (%3.0f %%)\n",
                    threads, threads == 1 ? "thread" : "threads", enc, 100 * enc / threads / reference.encode, dec,
                    100 * dec / threads / reference.decodeBM);
        std::fflush(stdout);
        // With one thread requested, the second pass would only repeat the first.
        if (a->threads == 1) break;
    }
    return kExitOk;
}

} // namespace rvkec::tool
