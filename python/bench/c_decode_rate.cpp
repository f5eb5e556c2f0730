// SPDX-License-Identifier: MIT
// The C library's own decoding rate, for python/bench/bench_decode.py: the same
// work as the module's decode_many, written directly against rvkec.h. Each
// word is copied into the output array and decoded there with the
// Berlekamp-Massey decoder; threads share the field and the decoder record,
// each with its own work buffer, and take rows in chunks of 64 from one counter.
//
//   rvkec_c_decode_rate WORDS OUT N K POLY FIRST_ROOT THREADS
//
// WORDS holds count * N bytes; OUT receives the corrected words. Prints
// "seconds=S ok=C" for the timed pass (reading and writing the files is not timed).
#include <rvkec.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <thread>
#include <vector>

#include <sys/mman.h>

namespace {

// A buffer on 2 MiB boundaries that the kernel is asked to back with huge pages.
class HugeBuffer {
public:
    explicit HugeBuffer(std::size_t size)
        : size_((size + kHuge - 1) / kHuge * kHuge + kHuge),
          data_(static_cast<uint8_t*>(std::aligned_alloc(kHuge, size_)))
    {
        if (!data_) throw std::bad_alloc();
        madvise(data_, size_, MADV_HUGEPAGE);
    }
    ~HugeBuffer() { std::free(data_); }
    HugeBuffer(const HugeBuffer&) = delete;
    HugeBuffer& operator=(const HugeBuffer&) = delete;
    uint8_t* get() const { return data_; }

private:
    static constexpr std::size_t kHuge = std::size_t{2} << 20;
    std::size_t size_;
    uint8_t* data_;
};

[[noreturn]] void fail(const char* what, int status)
{
    std::fprintf(stderr, "c_decode_rate: %s (status %d)\n", what, status);
    std::exit(2);
}

void check(Status s, const char* what)
{
    if (s != StatusOk) fail(what, s);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 8) {
        std::fprintf(stderr, "usage: %s WORDS OUT N K POLY FIRST_ROOT THREADS\n", argv[0]);
        return 2;
    }
    const int n = std::atoi(argv[3]), k = std::atoi(argv[4]);
    const unsigned poly = static_cast<unsigned>(std::strtoul(argv[5], nullptr, 0));
    const auto firstRoot = static_cast<uint8_t>(std::atoi(argv[6]));
    const unsigned threads = static_cast<unsigned>(std::max(1, std::atoi(argv[7])));

    std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
    const auto bytes = static_cast<std::size_t>(in.tellg());
    if (n <= 0 || bytes % static_cast<std::size_t>(n) != 0) fail("the word file is not whole words", 0);
    const std::size_t count = bytes / static_cast<std::size_t>(n);
    HugeBuffer words(bytes), out(bytes);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(words.get()), static_cast<std::streamsize>(bytes));
    std::memset(out.get(), 0, bytes);

    int m = 8;
    while (m > 1 && !(poly >> m & 1)) --m;
    uint8_t coeffs[9] = {};
    for (int i = 0; i <= m; ++i) coeffs[i] = static_cast<uint8_t>(poly >> i & 1);
    int gs = 0, ds = 0, ws = 0;
    check(rvksGFGetSize_8u(m, &gs), "rvksGFGetSize_8u");
    std::vector<uint8_t> field(static_cast<std::size_t>(gs));
    auto* gf = reinterpret_cast<GFContext*>(field.data());
    check(rvksGFInit_8u(m, coeffs, gf), "rvksGFInit_8u");
    check(rvksRSDecodeGetSize_8u(n, k, &ds), "rvksRSDecodeGetSize_8u");
    std::vector<uint8_t> decoder(static_cast<std::size_t>(ds));
    auto* dec = reinterpret_cast<RSDecodeContext*>(decoder.data());
    check(rvksRSDecodeInit_8u(n, k, gf, firstRoot, dec), "rvksRSDecodeInit_8u");
    check(rvksRSDecodeBMGetBufferSize_8u(dec, &ws), "rvksRSDecodeBMGetBufferSize_8u");

    constexpr std::size_t kChunk = 64, kLine = 64;
    const std::size_t chunks = (count + kChunk - 1) / kChunk;
    const unsigned workers = static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(threads, chunks)));
    const std::size_t stride = (static_cast<std::size_t>(ws) + kLine - 1) / kLine * kLine;
    std::vector<uint8_t> buffers(stride * workers + kLine);
    uint8_t* base = buffers.data() + (kLine - reinterpret_cast<uintptr_t>(buffers.data()) % kLine) % kLine;
    std::atomic<std::size_t> next{0}, ok{0};

    uint8_t* outBase = out.get();
    auto work = [&](unsigned worker) {
        uint8_t* buffer = base + worker * stride;
        std::size_t good = 0;
        for (;;) {
            const std::size_t chunk = next.fetch_add(1, std::memory_order_relaxed);
            if (chunk >= chunks) break;
            const std::size_t end = std::min(count, (chunk + 1) * kChunk);
            for (std::size_t row = chunk * kChunk; row < end; ++row) {
                uint8_t* word = outBase + row * static_cast<std::size_t>(n);
                std::copy_n(words.get() + row * static_cast<std::size_t>(n), n, word);
                if (rvksRSDecodeBM_8u(nullptr, 0, word, dec, buffer) == StatusOk) ++good;
            }
        }
        ok += good;
    };

    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (unsigned w = 1; w < workers; ++w) pool.emplace_back(work, w);
    work(0);
    for (auto& t : pool) t.join();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - t0;

    std::ofstream(argv[2], std::ios::binary).write(reinterpret_cast<const char*>(out.get()),
                                                   static_cast<std::streamsize>(bytes));
    std::printf("seconds=%.6f ok=%zu\n", elapsed.count(), ok.load());
    return 0;
}
