// SPDX-License-Identifier: MIT
// The decoding table: RS(255,223) over x^8 + x^4 + x^3 + x^2 + 1 (0x11D),
// first root alpha, against libfec's encode_rs_char / decode_rs_char in the
// same process, repetitions shuffled so the implementations alternate:
//   encode; decode of a clean word, 1, 8 and 16 errors, 32 erasures, 8 errors
//   + 16 erasures, by both decoders (the exports, which take the GF(256) path
//   for fields of 256 elements, and the scalar decoders on the same context);
//   RS(15,11) over GF(16) with 2 errors; the vector kernels of the syndromes
//   and of the root search for every kernel set the build has; and decoding
//   throughput with 1, 2, 4, ... N threads sharing one field and one context,
//   beside two register-only loops that show the machine's own scaling.
// Each decode call copies the corrupted word (and for libfec the erasure
// list, which it overwrites) and decodes it; every implementation is checked
// to restore the codeword before it is timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <fec.h>
}

#if defined(__SSSE3__)
#include <immintrin.h>
#endif

#include "rs/decoder_record.h"
#include "rs/gf256/kernels/kernels.h"
#include "rs/gf256/kernels/two_level.h"
#include "rs/gf256/kernels/word_syndromes.h"
#include "rs/gf256/steps.h"
#include "rs/scalar/bm.h"
#include "rs/scalar/euclid.h"
#include "rvkec.h"
#include "support/peer_table.h"

namespace {

using Bytes = std::vector<uint8_t>;

void require(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "decode_bench: %s\n", what);
        std::exit(1);
    }
}

struct Code {
    const char* name;
    int m;
    uint32_t poly;
    int n, k, fcr;
};
constexpr Code kRs255 = {"rs255_223", 8, 0x11D, 255, 223, 1};
constexpr Code kRs15 = {"rs15_11_gf16", 4, 0x13, 15, 11, 1};
// The other codes of the table: clean, t errors and n - k erasures each.
constexpr Code kOtherCodes[] = {{"rs255_239", 8, 0x11D, 255, 239, 1},
                                {"rs255_191", 8, 0x11D, 255, 191, 1},
                                {"rs204_188", 8, 0x11D, 204, 188, 0}};

struct Scenario {
    const char* name;
    int errors;
    int erasures;
};
const Scenario kScenarios[] = {
    {"clean", 0, 0},         {"1 error", 1, 0},      {"8 errors", 8, 0},
    {"16 errors", 16, 0},    {"32 erasures", 0, 32}, {"8 errors + 16 erasures", 8, 16},
};
const Scenario kSmall = {"2 errors", 2, 0};

enum class Impl { Libfec, VectorBM, VectorEE, ScalarBM, ScalarEE };

// One code (field, encoder, decoder context, libfec) and one corrupted word.
class Setup {
public:
    Setup(const Code& c, const Scenario& sc) : code_(c)
    {
        int size = 0;
        require(rvksGFGetSize_8u(c.m, &size) == StatusOk, "field size");
        field_.resize(static_cast<size_t>(size));
        uint8_t poly[9] = {};
        for (int i = 0; i <= c.m; ++i) poly[i] = static_cast<uint8_t>((c.poly >> i) & 1u);
        require(rvksGFInit_8u(c.m, poly, field()) == StatusOk, "field init");
        uint8_t r = 1;
        for (int i = 0; i < c.fcr; ++i) require(rvksGFMul_8u(r, 2, &r, field()) == StatusOk, "root");

        require(rvksRSEncodeGetSize_8u(c.n, c.k, &size) == StatusOk, "encoder size");
        encoder_.resize(static_cast<size_t>(size));
        require(rvksRSEncodeInit_8u(c.n, c.k, field(), r, encoder()) == StatusOk, "encoder init");
        require(rvksRSEncodeGetBufferSize_8u(encoder(), &size) == StatusOk, "encoder buffer");
        encWork_.resize(static_cast<size_t>(size));

        require(rvksRSDecodeGetSize_8u(c.n, c.k, &size) == StatusOk, "decoder size");
        decoder_.resize(static_cast<size_t>(size));
        require(rvksRSDecodeInit_8u(c.n, c.k, field(), r, decoder()) == StatusOk, "decoder init");
        int bm = 0, ee = 0;
        require(rvksRSDecodeBMGetBufferSize_8u(decoder(), &bm) == StatusOk, "BM buffer");
        require(rvksRSDecodeEEGetBufferSize_8u(decoder(), &ee) == StatusOk, "EE buffer");
        workSize_ = std::max(bm, ee);
        require(rvkec::readDecoder(decoder(), &view_), "decoder view");

        const int parity = c.n - c.k;
        fec_ = init_rs_char(c.m, static_cast<int>(c.poly), c.fcr, 1, parity, (1 << c.m) - 1 - c.n);
        require(fec_ != nullptr, "libfec init");

        std::mt19937 rng(0x5EEDu + static_cast<unsigned>(sc.errors * 31 + sc.erasures + c.m));
        message_.resize(static_cast<size_t>(c.k));
        for (auto& b : message_) b = static_cast<uint8_t>(rng() % (1u << c.m));
        codeword_.resize(static_cast<size_t>(c.n));
        require(rvksRSEncode_8u(message_.data(), codeword_.data(), encoder(), encWork_.data()) == StatusOk, "encode");
        std::vector<int> pos(static_cast<size_t>(c.n));
        std::iota(pos.begin(), pos.end(), 0);
        std::shuffle(pos.begin(), pos.end(), rng);
        received_ = codeword_;
        for (int i = 0; i < sc.errors + sc.erasures; ++i)
            received_[static_cast<size_t>(pos[static_cast<size_t>(i)])] ^= static_cast<uint8_t>(1 + rng() % ((1u << c.m) - 1));
        erasures_.assign(pos.begin() + sc.errors, pos.begin() + sc.errors + sc.erasures);
    }
    Setup(const Setup&) = delete;
    Setup& operator=(const Setup&) = delete;
    ~Setup() { free_rs_char(fec_); }

    // A caller's own buffers: the word, the work buffer, libfec's erasures.
    struct Buffers {
        Bytes word, work;
        std::vector<int> fecErasures;
    };
    Buffers buffers() const
    {
        return Buffers{Bytes(static_cast<size_t>(code_.n)), Bytes(static_cast<size_t>(workSize_)),
                       std::vector<int>(static_cast<size_t>(code_.n - code_.k))};
    }

    // One decode of the corrupted word; true when it restored the codeword.
    bool decodeOnce(Impl impl, Buffers& b) const
    {
        std::memcpy(b.word.data(), received_.data(), received_.size());
        const int count = static_cast<int>(erasures_.size());
        const int* list = count ? erasures_.data() : nullptr;
        Status s = StatusOk;
        switch (impl) {
        case Impl::ScalarBM: s = rvkec::scalarDecodeBM(list, count, b.word.data(), view_, b.work.data()); break;
        case Impl::ScalarEE: s = rvkec::scalarDecodeEE(list, count, b.word.data(), view_, b.work.data()); break;
        case Impl::VectorBM: s = rvksRSDecodeBM_8u(list, count, b.word.data(), decoderC(), b.work.data()); break;
        case Impl::VectorEE: s = rvksRSDecodeEE_8u(list, count, b.word.data(), decoderC(), b.work.data()); break;
        case Impl::Libfec: {
            std::copy(erasures_.begin(), erasures_.end(), b.fecErasures.begin());
            const int got = decode_rs_char(fec_, b.word.data(), count ? b.fecErasures.data() : nullptr, count);
            s = got < 0 ? StatusUncorrectable : StatusOk;
            break;
        }
        }
        benchmark::DoNotOptimize(b.word.data());
        return s == StatusOk && b.word == codeword_;
    }

    void encodeOnce(bool libfec, Bytes& out)
    {
        if (libfec)
            encode_rs_char(fec_, message_.data(), out.data() + code_.k);
        else
            rvksRSEncode_8u(message_.data(), out.data(), encoder(), encWork_.data());
        benchmark::DoNotOptimize(out.data());
    }
    bool encodedRight(const Bytes& out) const
    {
        return std::equal(out.begin() + code_.k, out.end(), codeword_.begin() + code_.k);
    }

    const Code& code() const { return code_; }
    const rvkec::Decoder& view() const { return view_; }
    const Bytes& received() const { return received_; }

private:
    GFContext* field() { return reinterpret_cast<GFContext*>(field_.data()); }
    RSEncodeContext* encoder() { return reinterpret_cast<RSEncodeContext*>(encoder_.data()); }
    RSDecodeContext* decoder() { return reinterpret_cast<RSDecodeContext*>(decoder_.data()); }
    const RSDecodeContext* decoderC() const { return reinterpret_cast<const RSDecodeContext*>(decoder_.data()); }

    Code code_;
    Bytes field_, encoder_, encWork_, decoder_;
    int workSize_ = 0;
    rvkec::Decoder view_{};
    void* fec_ = nullptr;
    Bytes message_, codeword_, received_;
    std::vector<int> erasures_;
};

void finish(benchmark::State& state, int bytes)
{
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * bytes);
}

void benchDecode(benchmark::State& state, const Setup* setup, Impl impl)
{
    Setup::Buffers b = setup->buffers();
    if (!setup->decodeOnce(impl, b)) {
        state.SkipWithError("did not restore the codeword");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(setup->decodeOnce(impl, b));
    finish(state, setup->code().n);
}

void benchEncode(benchmark::State& state, Setup* setup, bool libfec)
{
    Bytes out(static_cast<size_t>(setup->code().n));
    setup->encodeOnce(libfec, out);
    if (!setup->encodedRight(out)) {
        state.SkipWithError("wrong parity");
        return;
    }
    for (auto _ : state) {
        setup->encodeOnce(libfec, out);
        benchmark::ClobberMemory();
    }
    finish(state, setup->code().k);
}

// The syndromes of the received word by one kernel set's two-level kernels
// (at the roots' geometric progression, split by x^15; and split by x^16),
// and the root values of a degree-16 locator by one kernel set's kernel.
using GeometricFn = void (*)(uint8_t*, const uint8_t*, int, const uint8_t*, int);
using TwoLevelFn = void (*)(uint8_t*, const uint8_t*, int, const uint8_t*, int);
using RootValuesFn = void (*)(uint8_t*, const uint8_t*, int, const uint8_t*, const uint8_t*);

void benchSyndromes(benchmark::State& state, const Setup* setup, GeometricFn fn)
{
    const rvkec::Decoder& d = setup->view();
    alignas(16) uint8_t r[256], out[256];
    rvkec::Poly R{256, 0, d.fieldRec, r};
    rvkec::gf256LoadReceived(R, setup->received().data(), d);
    for (auto _ : state) {
        fn(out, r, d.n, d.rootTables, 2);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    finish(state, setup->code().n);
}

// The same syndromes by the split by x^16 (gf256EvalTwoLevel).
void benchSyndromes16(benchmark::State& state, const Setup* setup, TwoLevelFn fn)
{
    const rvkec::Decoder& d = setup->view();
    alignas(16) uint8_t r[256], out[256];
    rvkec::Poly R{256, 0, d.fieldRec, r};
    rvkec::gf256LoadReceived(R, setup->received().data(), d);
    for (auto _ : state) {
        fn(out, r, 16, d.rootTables, 2);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    finish(state, setup->code().n);
}

#if defined(RVKEC_USE_AVX512)
// The syndromes straight from the received word (word_syndromes.h).
using WordSyndromesFn = int (*)(uint8_t*, const uint8_t*, int, const uint8_t*, int, const uint8_t*);
void benchWordSyndromes(benchmark::State& state, const Setup* setup, WordSyndromesFn fn)
{
    const rvkec::Decoder& d = setup->view();
    alignas(16) uint8_t out[256];
    for (auto _ : state) {
        benchmark::DoNotOptimize(fn(out, setup->received().data(), d.n, d.roots, d.parity(), d.toVector));
        benchmark::ClobberMemory();
    }
    finish(state, setup->code().n);
}
#endif

void benchRootValues(benchmark::State& state, const Setup* setup, RootValuesFn fn)
{
    const rvkec::Decoder& d = setup->view();
    alignas(16) uint8_t lambda[32] = {}, out[256];
    for (int i = 0; i <= 16; ++i) lambda[i] = static_cast<uint8_t>(37 * i + 1);
    for (auto _ : state) {
        fn(out, lambda, 17, d.pointTables, d.vectorExp);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    finish(state, setup->code().n);
}

// The machine's own ceiling, two register-only loops of about the length of
// a decode with no memory traffic: "machine" has the decoder's kind of
// instruction mix (byte shuffles and XORs in eight independent chains, bound
// by issue), "chain" one dependent multiply chain (bound by latency). Their
// scaling is what this machine gives such code at t threads (execution units
// shared with other virtual cores, clock limits under load); the library's
// scaling is read against "machine".
void benchThreadsChain(benchmark::State& state)
{
    uint64_t a = 1, b = 2;
    for (auto _ : state) {
        for (int i = 0; i < 500; ++i) {
            a = a * 6364136223846793005ULL + b;
            b ^= a >> 7;
        }
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
    state.SetItemsProcessed(state.iterations());
}

void benchThreadsMachine(benchmark::State& state)
{
#if defined(__SSSE3__)
    __m128i v[8];
    for (int i = 0; i < 8; ++i) v[i] = _mm_set1_epi8(static_cast<char>(i + 1));
    const __m128i table = _mm_setr_epi8(3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3);
    const __m128i mask = _mm_set1_epi8(15);
    for (auto _ : state) {
        for (int step = 0; step < 400; ++step)
            for (int i = 0; i < 8; ++i)
                v[i] = _mm_xor_si128(_mm_shuffle_epi8(table, _mm_and_si128(v[i], mask)), _mm_srli_epi16(v[i], 1));
        for (int i = 0; i < 8; ++i) benchmark::DoNotOptimize(v[i]);
    }
#else
    uint64_t v[8];
    for (int i = 0; i < 8; ++i) v[i] = static_cast<uint64_t>(i + 1);
    for (auto _ : state) {
        for (int step = 0; step < 400; ++step)
            for (int i = 0; i < 8; ++i) v[i] = (v[i] * 6364136223846793005ULL) ^ (v[i] >> 7);
        for (int i = 0; i < 8; ++i) benchmark::DoNotOptimize(v[i]);
    }
#endif
    state.SetItemsProcessed(state.iterations());
}

std::vector<int> threadCounts()
{
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<int> t;
    for (int c = 1; c < cores; c *= 2) t.push_back(c);
    t.push_back(cores);
    return t;
}

// The peer table, then the thread scaling: total throughput at t threads
// over t times the one-thread throughput.
class Reporter : public rvkbench::PeerTableReporter {
public:
    Reporter() : PeerTableReporter("libfec") {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        PeerTableReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool single = run.repetitions <= 1 && run.run_type == Run::RT_Iteration;
            if (run.error_occurred || (!single && !(run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")))
                continue;
            const std::string name = run.run_name.function_name;
            if (name.rfind("threads/", 0) != 0) continue;
            const auto it = run.counters.find("items_per_second");
            if (it != run.counters.end()) rates_[name] = it->second.value;
        }
    }
    void Finalize() override
    {
        PeerTableReporter::Finalize();
        std::printf("\nthreads sharing one field and one context (16 errors, RS(255,223)):\n");
        std::printf("%-10s %-10s %16s %12s %12s\n", "impl", "threads", "words/s", "scaling", "of machine");
        for (const char* impl : {"chain", "machine", "libfec", "rvkec-BM", "rvkec-EE"}) {
            for (int t : threadCounts()) {
                const double scaling = scalingOf(impl, t), machine = scalingOf("machine", t);
                if (scaling <= 0) continue;
                std::printf("%-10s %-10d %16.0f %11.2fx %11.2fx\n", impl, t, rates_[threadName(t, impl)], scaling,
                            machine > 0 ? scaling / machine : 0.0);
            }
        }
        std::fflush(stdout);
    }
    static std::string threadName(int t, const char* impl)
    {
        char buf[64];
        std::snprintf(buf, sizeof buf, "threads/16 errors x%02d/%s", t, impl);
        return buf;
    }

private:
    // rate(t) / (t rate(1)), or 0 when a run is missing.
    double scalingOf(const char* impl, int t) const
    {
        const auto one = rates_.find(threadName(1, impl)), at = rates_.find(threadName(t, impl));
        if (one == rates_.end() || at == rates_.end() || one->second <= 0) return 0;
        return at->second / (t * one->second);
    }

    std::map<std::string, double> rates_;
};

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::unique_ptr<Setup>> setups;
    auto ns = [](benchmark::internal::Benchmark* b) { rvkbench::withMin(b)->Unit(benchmark::kNanosecond); };

    setups.push_back(std::make_unique<Setup>(kRs255, kScenarios[0]));
    Setup* encode = setups.back().get();
    ns(benchmark::RegisterBenchmark("rs255_223 encode/libfec", benchEncode, encode, true));
    ns(benchmark::RegisterBenchmark("rs255_223 encode/rvkec", benchEncode, encode, false));

    const std::pair<const char*, Impl> impls[] = {{"libfec", Impl::Libfec},     {"rvkec-BM", Impl::VectorBM},
                                                  {"rvkec-EE", Impl::VectorEE}, {"scalar-BM", Impl::ScalarBM},
                                                  {"scalar-EE", Impl::ScalarEE}};
    int index = 0;
    for (const Scenario& sc : kScenarios) {
        setups.push_back(std::make_unique<Setup>(kRs255, sc));
        char base[96];
        std::snprintf(base, sizeof base, "rs255_223 decode %d %s/", index++, sc.name);
        for (const auto& [name, impl] : impls)
            ns(benchmark::RegisterBenchmark((std::string(base) + name).c_str(), benchDecode, setups.back().get(), impl));
    }
    for (const Code& c : kOtherCodes) {
        const int t = (c.n - c.k) / 2;
        char errors[32], erasures[32];
        std::snprintf(errors, sizeof errors, "%d errors", t);
        std::snprintf(erasures, sizeof erasures, "%d erasures", 2 * t);
        const Scenario scs[] = {{"clean", 0, 0}, {errors, t, 0}, {erasures, 0, 2 * t}};
        int i = 0;
        for (const Scenario& sc : scs) {
            setups.push_back(std::make_unique<Setup>(c, sc));
            char base[96];
            std::snprintf(base, sizeof base, "%s decode %d %s/", c.name, i++, sc.name);
            for (const auto& [name, impl] : {impls[0], impls[1], impls[2]})
                ns(benchmark::RegisterBenchmark((std::string(base) + name).c_str(), benchDecode, setups.back().get(),
                                                impl));
        }
    }
    setups.push_back(std::make_unique<Setup>(kRs15, kSmall));
    for (const auto& [name, impl] : impls)
        ns(benchmark::RegisterBenchmark((std::string("rs15_11_gf16 decode 2 errors/") + name).c_str(), benchDecode,
                                        setups.back().get(), impl));

    // The kernel sets of the GF(256) path, on the 16-error word.
    const Setup* sixteen = setups[4].get(); // RS(255,223), 16 errors
    const std::tuple<const char*, GeometricFn, TwoLevelFn, RootValuesFn> sets[] = {
        {"portable", rvkec::gf256EvalGeometric_portable, rvkec::gf256EvalTwoLevel_portable, rvkec::gf256RootValues_portable},
#if defined(RVKEC_USE_SSE41)
        {"sse41", rvkec::gf256EvalGeometric_sse41, rvkec::gf256EvalTwoLevel_sse41, rvkec::gf256RootValues_sse41},
#endif
#if defined(RVKEC_USE_AVX2)
        {"avx2", rvkec::gf256EvalGeometric_avx2, rvkec::gf256EvalTwoLevel_avx2, rvkec::gf256RootValues_avx2},
#endif
    };
#if defined(RVKEC_USE_AVX512)
    ns(benchmark::RegisterBenchmark("kernel syndromes 32 from the word/avx512", benchWordSyndromes, sixteen,
                                    rvkec::gf256WordSyndromes_avx512));
    ns(benchmark::RegisterBenchmark("kernel root values deg 16/avx512", benchRootValues, sixteen,
                                    rvkec::gf256RootValues_avx512));
#endif
    for (const auto& [name, syn, syn16, roots] : sets) {
        ns(benchmark::RegisterBenchmark((std::string("kernel syndromes 32/") + name).c_str(), benchSyndromes, sixteen, syn));
        ns(benchmark::RegisterBenchmark((std::string("kernel syndromes 32 by x^16/") + name).c_str(), benchSyndromes16,
                                        sixteen, syn16));
        ns(benchmark::RegisterBenchmark((std::string("kernel root values deg 16/") + name).c_str(), benchRootValues,
                                        sixteen, roots));
    }

    // Threads: every thread decodes with its own word and work buffer on the
    // shared context; the rate counter is the total over the threads.
    for (int t : threadCounts()) {
        for (const auto& [name, fn] : {std::pair{"chain", &benchThreadsChain}, std::pair{"machine", &benchThreadsMachine}})
            benchmark::RegisterBenchmark(Reporter::threadName(t, name).c_str(), fn)
                ->Threads(t)
                ->UseRealTime()
                ->Unit(benchmark::kNanosecond);
        for (const auto& [name, impl] : {impls[0], impls[1], impls[2]})
            benchmark::RegisterBenchmark(Reporter::threadName(t, name).c_str(), benchDecode, sixteen, impl)
                ->Threads(t)
                ->UseRealTime()
                ->Unit(benchmark::kNanosecond);
    }

    Reporter reporter;
    return rvkbench::runWithReporter(argc, argv, reporter);
}
