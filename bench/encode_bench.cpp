// SPDX-License-Identifier: MIT
// Encoding one codeword per call: rvkec's export, each parity kernel the
// build has, and the plain shift register, against libfec's encode_rs_char
// in the same process. Headline: RS(255,223) over x^8 + x^4 + x^3 + x^2 + 1
// (0x11D), first root alpha. bytes/s counts message bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <fec.h>
}

#include "gf/bitserial.h"
#include "gf/field.h"
#include "rs/encoder.h"
#include "rs/parity/kernels.h"
#include "rvkec.h"
#include "support/peer_table.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct CodeParams {
    const char* name;
    int m;
    uint32_t poly;
    int n, k;
    int b; // first root alpha^b
};

// Static storage matters here: registerAll hands each benchmark a pointer to its element, and that
// pointer is used only later, when the benchmarks run.
constexpr CodeParams kCodes[] = {
    {"rs255_223", 8, 0x11D, 255, 223, 1},
    {"rs255_239", 8, 0x11D, 255, 239, 1},
    {"rs255_191", 8, 0x11D, 255, 191, 1},
    {"rs204_188", 8, 0x11D, 204, 188, 0},
    {"rs64_56", 8, 0x11D, 64, 56, 1},
    {"rs15_11_gf16", 4, 0x13, 15, 11, 1},
};

// One code set up for every implementation, with a ring of random messages.
struct Bench {
    // The steps depend on each other: the field must be laid out before the encoder is initialised
    // over it, and the encoder must be initialised before it can be asked for its work buffer
    // size. Only the result of the encoder's initialisation is kept, in status.
    explicit Bench(const CodeParams& c) : params(c)
    {
        fieldBlock.resize((2u << c.m) + 64);
        field = reinterpret_cast<GFContext*>(fieldBlock.data());
        rvkec::layoutField(field, c.m, c.poly, 2);
        int size = 0;
        rvksRSEncodeGetSize_8u(c.n, c.k, &size);
        encoderBlock.resize(static_cast<size_t>(size));
        encoder = reinterpret_cast<RSEncodeContext*>(encoderBlock.data());
        // The first root is passed as a field element, not as an exponent: b = 1 gives 2, and b =
        // 0 gives 1.
        status = rvksRSEncodeInit_8u(c.n, c.k, field, rvkec::bitSerialPow(2, static_cast<uint32_t>(c.b), c.poly, c.m),
                                     encoder);
        rvksRSEncodeGetBufferSize_8u(encoder, &size);
        work.resize(static_cast<size_t>(size));
        codeword.resize(static_cast<size_t>(c.n));
        // libfec describes a shortened code by its padding. For RS(204,188) that is 255 - 204 =
        // 51, which with 16 parity symbols leaves 255 - 16 - 51 = 188 message symbols, equal to k.
        fec = init_rs_char(c.m, static_cast<int>(c.poly), c.b, 1, c.n - c.k, (1 << c.m) - 1 - c.n);
        // The fixed seed gives every implementation of one code the same messages. The modulus
        // keeps symbols inside the field, below 16 when m = 4.
        std::mt19937 rng(12345);
        for (auto& msg : messages) {
            msg.resize(static_cast<size_t>(c.k));
            for (auto& v : msg) v = static_cast<uint8_t>(rng() % (1u << c.m));
        }
    }
    ~Bench() { free_rs_char(fec); }
    // A copy's field and encoder would still point into the source's blocks, and both destructors
    // would free the same fec.
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    rvkec::Encoder view() const
    {
        rvkec::Encoder e;
        rvkec::readEncoder(encoder, &e);
        return e;
    }
    // The modulus must match the length of messages; callers pass a counter that just keeps
    // growing.
    const Bytes& message(size_t i) const { return messages[i % 64]; }

    CodeParams params;
    Bytes fieldBlock, encoderBlock, work, codeword;
    GFContext* field = nullptr;
    RSEncodeContext* encoder = nullptr;
    Status status = StatusOk;
    void* fec = nullptr;
    Bytes messages[64];
};

void finish(benchmark::State& state, const Bench& b)
{
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * b.params.k);
}

void benchExport(benchmark::State& state, const CodeParams* params)
{
    Bench b(*params);
    // An error set before the loop makes it run zero iterations, so the code after it is still
    // reached.
    if (b.status != StatusOk) state.SkipWithError("encoder init failed");
    size_t i = 0;
    for (auto _ : state) {
        rvksRSEncode_8u(b.message(i++).data(), b.codeword.data(), b.encoder, b.work.data());
        benchmark::DoNotOptimize(b.codeword.data());
        // Together with the escaped pointer above, this makes the compiler treat the stored
        // codeword as read, so the stores can't be dropped.
        benchmark::ClobberMemory();
    }
    finish(state, b);
}

void benchLibfec(benchmark::State& state, const CodeParams* params)
{
    Bench b(*params);
    if (!b.fec) state.SkipWithError("init_rs_char failed");
    size_t i = 0;
    for (auto _ : state) {
        // libfec declares the message parameter non-const, hence the cast. It writes parity only,
        // so the output starts k bytes in, at offset 223 for RS(255,223).
        encode_rs_char(b.fec, const_cast<uint8_t*>(b.message(i++).data()), b.codeword.data() + params->k);
        benchmark::DoNotOptimize(b.codeword.data());
        benchmark::ClobberMemory();
    }
    finish(state, b);
}

void benchScalar(benchmark::State& state, const CodeParams* params)
{
    Bench b(*params);
    // Taken once before the loop, so reading the context is not timed here, whereas the export
    // receives the context on each call.
    const rvkec::Encoder e = b.view();
    size_t i = 0;
    for (auto _ : state) {
        rvkec::encodeParityScalar(e, b.message(i++).data(), b.codeword.data() + params->k);
        benchmark::DoNotOptimize(b.codeword.data());
        benchmark::ClobberMemory();
    }
    finish(state, b);
}

void benchKernel(benchmark::State& state, const CodeParams* params, void (*kernel)(const rvkec::ParityJob&, int))
{
    Bench b(*params);
    const rvkec::Encoder e = b.view();
    const int step = static_cast<int>(state.range(0));
    size_t i = 0;
    for (auto _ : state) {
        // The job is rebuilt for each message, so its set-up counts in the kernel's time.
        kernel(rvkec::parityJob(e, b.message(i++).data(), b.codeword.data() + params->k), step);
        benchmark::DoNotOptimize(b.codeword.data());
        benchmark::ClobberMemory();
    }
    finish(state, b);
}

void registerAll()
{
    struct Kernel {
        const char* name;
        void (*run)(const rvkec::ParityJob&, int);
    };
    const Kernel kernels[] = {
        {"portable", &rvkec::encodeParity_portable},
#if RVKEC_USE_SSE41
        {"sse41", &rvkec::encodeParity_sse41},
#endif
#if RVKEC_USE_AVX2
        {"avx2", &rvkec::encodeParity_avx2},
#endif
#if RVKEC_USE_AVX512
        {"avx512", &rvkec::encodeParity_avx512},
#endif
    };
    for (const CodeParams& c : kCodes) {
        // The reporter splits names at the last slash, so "encode_rs255_223/libfec" becomes case
        // "encode_rs255_223" and implementation "libfec".
        const std::string base = std::string("encode_") + c.name + "/";
        rvkbench::withMin(benchmark::RegisterBenchmark((base + "libfec").c_str(), benchLibfec, &c))
            ->Unit(benchmark::kNanosecond);
        rvkbench::withMin(benchmark::RegisterBenchmark((base + "rvkec").c_str(), benchExport, &c))
            ->Unit(benchmark::kNanosecond);
        rvkbench::withMin(benchmark::RegisterBenchmark((base + "scalar-register").c_str(), benchScalar, &c))
            ->Unit(benchmark::kNanosecond);
        // The function pointer is copied into the registration, so the local kernels array may go
        // out of scope. Arg(0) supplies the step that benchKernel reads through range(0); the
        // reporter's key is the function name alone, without this argument.
        for (const Kernel& kn : kernels)
            rvkbench::withMin(benchmark::RegisterBenchmark((base + kn.name).c_str(), benchKernel, &c, kn.run))
                ->Arg(0)
                ->Unit(benchmark::kNanosecond);
    }
}

} // namespace

int main(int argc, char** argv)
{
    registerAll();
    // The peer name must equal the suffix registered for libfec, or the speed-up column shows only
    // dashes.
    return rvkbench::runWithPeerTable(argc, argv, "libfec");
}
