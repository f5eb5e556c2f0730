// SPDX-License-Identifier: MIT
// Side-by-side reporting for the benchmark programs: benchmarks are named
// "<case>/<implementation>", one implementation is the peer (libfec), and
// after the usual console output a table gives, per case, the median time
// per call, the throughput and the speed-up over the peer measured in the
// same run, and the same speed-up from the fastest repetition of each (on a
// machine shared with other work the fastest repetition is the one least
// disturbed; withMin adds that statistic to a benchmark). By default every
// benchmark runs in several repetitions whose order is shuffled, so ours
// and the peer's alternate.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace rvkbench {

// Adds the fastest repetition ("min") to a benchmark's statistics.
inline benchmark::internal::Benchmark* withMin(benchmark::internal::Benchmark* b)
{
    return b->ComputeStatistics("min", [](const std::vector<double>& v) {
        return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
    });
}

class PeerTableReporter : public benchmark::ConsoleReporter {
public:
    explicit PeerTableReporter(std::string peer) : peer_(std::move(peer)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool single = run.repetitions <= 1 && run.run_type == Run::RT_Iteration;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool fastest = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
            if ((!single && !median && !fastest) || run.error_occurred) continue;
            const std::string name = run.run_name.function_name;
            const size_t slash = name.rfind('/');
            if (slash == std::string::npos) continue;
            const double seconds = run.GetAdjustedRealTime() * timeUnitSeconds(run.time_unit);
            auto& cs = cases_[name.substr(0, slash)];
            if (cs.empty()) order_.push_back(name.substr(0, slash));
            const std::string impl = name.substr(slash + 1);
            auto it = std::find_if(cs.begin(), cs.end(), [&](const auto& e) { return e.first == impl; });
            if (it == cs.end()) it = cs.insert(cs.end(), {impl, Row{}});
            if (fastest) {
                it->second.fastest = seconds;
                continue;
            }
            it->second.seconds = seconds;
            const auto bytes = run.counters.find("bytes_per_second");
            it->second.bytesPerCall = bytes == run.counters.end() ? 0.0 : bytes->second.value * seconds;
        }
    }

    // Cases in name order; in each, the peer first, then "rvkec", then the
    // rest by name (repetitions run shuffled, so arrival order means nothing).
    void Finalize() override
    {
        benchmark::ConsoleReporter::Finalize();
        std::sort(order_.begin(), order_.end());
        for (auto& [name, impls] : cases_)
            std::sort(impls.begin(), impls.end(), [this](const auto& a, const auto& b) {
                auto rank = [this](const std::string& n) { return n == peer_ ? 0 : n == "rvkec" ? 1 : 2; };
                return rank(a.first) != rank(b.first) ? rank(a.first) < rank(b.first) : a.first < b.first;
            });
        std::printf("\n%-28s %-16s %12s %12s %10s %12s %10s\n", "case", "implementation", "ns/call", "MB/s", "x peer",
                    "fastest ns", "x peer");
        for (const std::string& c : order_) {
            const auto& impls = cases_[c];
            const Row* peer = nullptr;
            for (const auto& [impl, row] : impls)
                if (impl == peer_) peer = &row;
            for (const auto& [impl, row] : impls) {
                if (row.seconds <= 0) continue;
                const double mbs = row.bytesPerCall > 0 ? row.bytesPerCall / row.seconds / 1e6 : 0.0;
                std::printf("%-28s %-16s %12.1f %12.1f ", c.c_str(), impl.c_str(), row.seconds * 1e9, mbs);
                if (peer && peer->seconds > 0)
                    std::printf("%9.1fx", peer->seconds / row.seconds);
                else
                    std::printf("%10s", "-");
                if (row.fastest > 0 && peer && peer->fastest > 0)
                    std::printf(" %12.1f %9.1fx", row.fastest * 1e9, peer->fastest / row.fastest);
                std::printf("\n");
            }
        }
        std::fflush(stdout);
    }

private:
    struct Row {
        double seconds = 0;      // median real time per call
        double fastest = 0;      // the fastest repetition's time per call, when measured
        double bytesPerCall = 0; // from the bytes_per_second counter
    };
    static double timeUnitSeconds(benchmark::TimeUnit u)
    {
        switch (u) {
        case benchmark::kNanosecond: return 1e-9;
        case benchmark::kMicrosecond: return 1e-6;
        case benchmark::kMillisecond: return 1e-3;
        default: return 1.0;
        }
    }
    std::string peer_;
    std::vector<std::string> order_;
    std::map<std::string, std::vector<std::pair<std::string, Row>>> cases_;
};

// Runs the registered benchmarks with a peer-table reporter. Unless the
// command line says otherwise: 9 shuffled repetitions, aggregates only.
inline int runWithReporter(int argc, char** argv, PeerTableReporter& reporter)
{
    std::vector<char*> args(argv, argv + argc);
    bool repetitions = false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0) repetitions = true;
    static char kRepetitions[] = "--benchmark_repetitions=9";
    static char kInterleave[] = "--benchmark_enable_random_interleaving=true";
    static char kAggregates[] = "--benchmark_report_aggregates_only=true";
    if (!repetitions) args.insert(args.begin() + 1, {kRepetitions, kInterleave, kAggregates});
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

inline int runWithPeerTable(int argc, char** argv, const char* peer)
{
    PeerTableReporter reporter(peer);
    return runWithReporter(argc, argv, reporter);
}

} // namespace rvkbench
