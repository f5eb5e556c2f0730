// Decoding speed of RS(255,223) over GF(256) from 0x11D: the scalar paths,
// the vector paths and libfec's decode_rs_char, on the same corrupted words
// in the same run, with the first root alpha^0 and alpha^1. Each iteration
// copies the corrupted word (and, for libfec, the erasure list, which it
// overwrites) and decodes it. Every path is checked to restore the codeword
// before it is timed. At the end a table gives ns per codeword and the
// ratio of libfec's time to each path's (the median of the repetitions when
// --benchmark_repetitions is given).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "rs/bm.h"
#include "rs/decoder_record.h"
#include "rs/euclid.h"
#include "rvkec.h"

extern "C" {
#include <fec.h>
}

namespace {

constexpr int kN = 255;
constexpr int kK = 223;
constexpr int kParity = kN - kK;

enum class Path { ScalarBM, ScalarEE, VectorBM, VectorEE, Libfec };
const char* const kPathNames[] = {"scalar BM", "scalar EE", "vector BM", "vector EE", "libfec"};

struct Scenario {
    const char* name;
    int errors;
    int erasures;
};
const Scenario kScenarios[] = {
    {"clean", 0, 0}, {"1 error", 1, 0}, {"8 errors", 8, 0}, {"16 errors", 16, 0}, {"32 erasures", 0, 32},
    {"8 errors + 16 erasures", 8, 16},
};

void require(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "decode_bench: %s\n", what);
        std::exit(1);
    }
}

// One code (field, encoder, decoder, libfec) and one corrupted word.
class Setup {
public:
    Setup(int fcr, const Scenario& sc)
    {
        int size = 0;
        require(rvksGFGetSize_8u(8, &size) == StatusOk, "field size");
        field_.resize(static_cast<size_t>(size));
        const uint8_t poly[9] = {1, 0, 1, 1, 1, 0, 0, 0, 1}; // x^8 + x^4 + x^3 + x^2 + 1
        require(rvksGFInit_8u(8, poly, field()) == StatusOk, "field init");
        const uint8_t r = fcr == 0 ? 1 : 2; // alpha^fcr, alpha = 2

        require(rvksRSEncodeGetSize_8u(kN, kK, &size) == StatusOk, "encoder size");
        encoder_.resize(static_cast<size_t>(size));
        auto* enc = reinterpret_cast<RSEncodeContext*>(encoder_.data());
        require(rvksRSEncodeInit_8u(kN, kK, field(), r, enc) == StatusOk, "encoder init");
        require(rvksRSEncodeGetBufferSize_8u(enc, &size) == StatusOk, "encoder buffer");
        std::vector<uint8_t> encWork(static_cast<size_t>(size));

        require(rvksRSDecodeGetSize_8u(kN, kK, &size) == StatusOk, "decoder size");
        decoder_.resize(static_cast<size_t>(size));
        require(rvksRSDecodeInit_8u(kN, kK, field(), r, decoder()) == StatusOk, "decoder init");
        int bm = 0, ee = 0;
        require(rvksRSDecodeBMGetBufferSize_8u(decoder(), &bm) == StatusOk, "BM buffer");
        require(rvksRSDecodeEEGetBufferSize_8u(decoder(), &ee) == StatusOk, "EE buffer");
        work_.resize(static_cast<size_t>(std::max(bm, ee)));
        require(rvkec::readDecoder(decoder(), &view_) && view_.hasVectorTables(), "decoder view");

        fec_ = init_rs_char(8, 0x11D, fcr, 1, kParity, 0);
        require(fec_ != nullptr, "libfec init");

        std::mt19937 rng(0x5EEDu + static_cast<unsigned>(fcr) * 977u + static_cast<unsigned>(sc.errors * 31 + sc.erasures));
        std::vector<uint8_t> msg(kK);
        for (auto& b : msg) b = static_cast<uint8_t>(rng());
        codeword_.resize(kN);
        require(rvksRSEncode_8u(msg.data(), codeword_.data(), enc, encWork.data()) == StatusOk, "encode");
        std::vector<int> pos(kN);
        std::iota(pos.begin(), pos.end(), 0);
        std::shuffle(pos.begin(), pos.end(), rng);
        received_ = codeword_;
        for (int i = 0; i < sc.errors + sc.erasures; ++i) received_[static_cast<size_t>(pos[i])] ^= static_cast<uint8_t>(1 + rng() % 255);
        erasures_.assign(pos.begin() + sc.errors, pos.begin() + sc.errors + sc.erasures);
        word_.resize(kN);
        fecErasures_.resize(kParity);
    }
    Setup(const Setup&) = delete;
    Setup& operator=(const Setup&) = delete;
    ~Setup() { free_rs_char(fec_); }

    // One decode of the corrupted word; true when it restored the codeword.
    bool decodeOnce(Path path)
    {
        std::memcpy(word_.data(), received_.data(), kN);
        const int count = static_cast<int>(erasures_.size());
        const int* list = count ? erasures_.data() : nullptr;
        Status s = StatusOk;
        switch (path) {
        case Path::ScalarBM: s = rvkec::scalarDecodeBM(list, count, word_.data(), view_, work_.data()); break;
        case Path::ScalarEE: s = rvkec::scalarDecodeEE(list, count, word_.data(), view_, work_.data()); break;
        case Path::VectorBM: s = rvksRSDecodeBM_8u(list, count, word_.data(), decoder(), work_.data()); break;
        case Path::VectorEE: s = rvksRSDecodeEE_8u(list, count, word_.data(), decoder(), work_.data()); break;
        case Path::Libfec: {
            std::copy(erasures_.begin(), erasures_.end(), fecErasures_.begin());
            const int got = decode_rs_char(fec_, word_.data(), count ? fecErasures_.data() : nullptr, count);
            s = got < 0 ? StatusUncorrectable : StatusOk;
            break;
        }
        }
        benchmark::DoNotOptimize(word_.data());
        return s == StatusOk && word_ == codeword_;
    }

private:
    GFContext* field() { return reinterpret_cast<GFContext*>(field_.data()); }
    RSDecodeContext* decoder() { return reinterpret_cast<RSDecodeContext*>(decoder_.data()); }

    std::vector<uint8_t> field_, encoder_, decoder_, work_;
    rvkec::Decoder view_{};
    void* fec_ = nullptr;
    std::vector<uint8_t> codeword_, received_, word_;
    std::vector<int> erasures_, fecErasures_;
};

void runDecode(benchmark::State& state, int fcr, const Scenario* sc, Path path)
{
    Setup setup(fcr, *sc);
    if (!setup.decodeOnce(path)) {
        state.SkipWithError("the path did not restore the codeword");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(setup.decodeOnce(path));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kN);
}

std::string benchName(int fcr, const Scenario& sc, Path path)
{
    return std::string("decode/fcr") + std::to_string(fcr) + "/" + sc.name + "/" + kPathNames[static_cast<int>(path)];
}

// Collects ns per codeword per benchmark while the console reporter prints.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (run.error_occurred) continue;
            const double t = run.GetAdjustedRealTime() * toNs(run.time_unit);
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                median_[name] = t;
            else if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                single_[name] = t;
        }
    }
    // The median of the repetitions, or the single run.
    double ns(const std::string& name) const
    {
        if (const auto it = median_.find(name); it != median_.end()) return it->second;
        const auto it = single_.find(name);
        return it == single_.end() ? 0.0 : it->second;
    }

private:
    static double toNs(benchmark::TimeUnit u)
    {
        switch (u) {
        case benchmark::kSecond: return 1e9;
        case benchmark::kMillisecond: return 1e6;
        case benchmark::kMicrosecond: return 1e3;
        default: return 1.0;
        }
    }
    std::map<std::string, double> median_, single_;
};

} // namespace

int main(int argc, char** argv)
{
    for (int fcr : {0, 1})
        for (const Scenario& sc : kScenarios)
            for (Path path : {Path::ScalarBM, Path::ScalarEE, Path::VectorBM, Path::VectorEE, Path::Libfec})
                benchmark::RegisterBenchmark(benchName(fcr, sc, path).c_str(), runDecode, fcr, &sc, path)
                    ->Unit(benchmark::kNanosecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nRS(255,223) over GF(256) from 0x11D: ns per codeword (libfec's time / this path's time)\n\n");
    std::printf("| first root | case | scalar BM | scalar EE | vector BM | vector EE | libfec |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (int fcr : {0, 1})
        for (const Scenario& sc : kScenarios) {
            const double fec = reporter.ns(benchName(fcr, sc, Path::Libfec));
            if (fec == 0.0) continue;
            std::printf("| alpha^%d | %s |", fcr, sc.name);
            for (Path path : {Path::ScalarBM, Path::ScalarEE, Path::VectorBM, Path::VectorEE}) {
                const double t = reporter.ns(benchName(fcr, sc, path));
                if (t > 0.0)
                    std::printf(" %.0f (%.1fx) |", t, fec / t);
                else
                    std::printf(" - |");
            }
            std::printf(" %.0f |\n", fec);
        }
    return 0;
}
