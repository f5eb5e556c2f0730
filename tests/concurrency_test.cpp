// SPDX-License-Identifier: MIT
// Many threads on shared read-only records: each encodes, decodes and runs
// the polynomial tests with its own buffers, on one field, one encoder and
// one decoder context per code, and must get exactly what a single thread
// got. The ThreadSanitizer build of the suite runs this too, so a write to
// a shared record, or a data race inside the library or its core library's
// allocator, shows there.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <memory>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "support/guarded_bytes.h"
#include "support/slow_code.h"
#include "support/test_support.h"

using rvktest::GuardedBytes;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 4;
// Not a status the library returns: marks a call that wrote past its blocks.
constexpr Status kBroken = static_cast<Status>(1);

// A field, an encoder and a decoder context for one code (n = 0: the field
// alone), built once and only read afterwards.
struct SharedCode {
    int m;
    int n, k;
    uint8_t r;
    GuardedBytes field, enc, dec;
    int encWork = 0, bmWork = 0, eeWork = 0;

    SharedCode(int m_, uint32_t poly, int n_, int k_, uint8_t r_)
        : m(m_), n(n_), k(k_), r(r_), field((2u << m_) + 28, 0), enc(static_cast<size_t>(n_ - k_ + 41), 0),
          dec(static_cast<size_t>(5 * ((n_ - k_ + 15) & ~15) + 1094), 0)
    {
        uint8_t c[9] = {};
        for (int i = 0; i <= m; ++i) c[i] = static_cast<uint8_t>((poly >> i) & 1);
        EXPECT_EQ(rvksGFInit_8u(m, c, field.as<GFContext>()), StatusOk);
        if (n == 0) return;
        EXPECT_EQ(rvksRSEncodeInit_8u(n, k, field.as<GFContext>(), r, encoder()), StatusOk);
        EXPECT_EQ(rvksRSDecodeInit_8u(n, k, field.as<GFContext>(), r, decoder()), StatusOk);
        EXPECT_EQ(rvksRSEncodeGetBufferSize_8u(encoder(), &encWork), StatusOk);
        EXPECT_EQ(rvksRSDecodeBMGetBufferSize_8u(decoder(), &bmWork), StatusOk);
        EXPECT_EQ(rvksRSDecodeEEGetBufferSize_8u(decoder(), &eeWork), StatusOk);
    }
    RSEncodeContext* encoder() { return enc.as<RSEncodeContext>(); }
    RSDecodeContext* decoder() { return dec.as<RSDecodeContext>(); }
};

// One unit of work and what a single thread computed for it.
struct Case {
    int code;
    Bytes message;
    Bytes codeword;
    Bytes received;
    std::vector<int> erasures;
    Status bmStatus, eeStatus;
    Bytes bmWord, eeWord;
};

Bytes encode(SharedCode& c, const Bytes& message, Status* status)
{
    GuardedBytes work(static_cast<size_t>(c.encWork), 3), cw(static_cast<size_t>(c.n), 5);
    *status = rvksRSEncode_8u(message.data(), cw.data(), c.encoder(), work.data());
    if (!work.guardsIntact() || !cw.guardsIntact()) *status = kBroken;
    return cw.payload();
}

Status decode(SharedCode& c, bool bm, const Case& cs, Bytes* word)
{
    GuardedBytes work(static_cast<size_t>(bm ? c.bmWork : c.eeWork), 7, 0x99), cw(static_cast<size_t>(c.n), 1);
    std::copy(cs.received.begin(), cs.received.end(), cw.data());
    const int* list = cs.erasures.empty() ? nullptr : cs.erasures.data();
    const int count = static_cast<int>(cs.erasures.size());
    Status s = bm ? rvksRSDecodeBM_8u(list, count, cw.data(), c.decoder(), work.data())
                  : rvksRSDecodeEE_8u(list, count, cw.data(), c.decoder(), work.data());
    if (!work.guardsIntact() || !cw.guardsIntact()) s = kBroken;
    *word = cw.payload();
    return s;
}

// A polynomial test case: a polynomial over a shared field and the answers
// of both tests.
struct PolyCase {
    int field; // index into the codes' fields
    Bytes coeffs;
    Status irrStatus, primStatus;
    int irreducible, primitive;
};

void runPolyCase(SharedCode& c, const PolyCase& pc, Status* irrStatus, int* irr, Status* primStatus, int* prim)
{
    const int degree = static_cast<int>(pc.coeffs.size()) - 1;
    GuardedBytes rec(static_cast<size_t>(degree + 21), 0);
    *irrStatus = *primStatus = kBroken;
    if (rvksPolyGFInit_8u(c.field.as<GFContext>(), degree, rec.as<PolyGF>()) != StatusOk) return;
    if (rvksPolyGFSetCoeffs_8u(pc.coeffs.data(), degree, rec.as<PolyGF>()) != StatusOk) return;
    *irrStatus = rvksPolyGFIrreducible_8u(rec.as<PolyGF>(), irr);
    *primStatus = rvksPolyGFPrimitive_8u(rec.as<PolyGF>(), 0, prim);
    if (!rec.guardsIntact()) *irrStatus = kBroken;
}

TEST(Concurrency, SharedContextsGiveSingleThreadedResults)
{
    std::vector<std::unique_ptr<SharedCode>> codes;
    codes.push_back(std::make_unique<SharedCode>(8, 0x11D, 255, 223, 1));
    codes.push_back(std::make_unique<SharedCode>(8, 0x11B, 60, 40, 3));
    codes.push_back(std::make_unique<SharedCode>(4, 0x13, 15, 9, 2));
    codes.push_back(std::make_unique<SharedCode>(1, 0x3, 0, 0, 0)); // GF(2), for the binary tests only

    const uint32_t seed = rvktest::testSeed() + 81;
    SCOPED_TRACE(rvktest::seedTrace(seed));
    std::mt19937 rng(seed);

    // Single-threaded results first.
    std::vector<Case> cases;
    for (int ci = 0; ci < 3; ++ci) {
        SharedCode& c = *codes[static_cast<size_t>(ci)];
        const unsigned q = 1u << c.m;
        for (int w = 0; w < 24; ++w) {
            Case cs;
            cs.code = ci;
            cs.message.resize(static_cast<size_t>(c.k));
            for (auto& b : cs.message) b = static_cast<uint8_t>(rng() % q);
            Status st = StatusOk;
            cs.codeword = encode(c, cs.message, &st);
            ASSERT_EQ(st, StatusOk);
            // Within the capacity for even w, beyond it for odd w.
            const int nk = c.n - c.k;
            const int rho = static_cast<int>(rng() % static_cast<unsigned>(nk / 2 + 1));
            const int nu = (w % 2 == 0) ? (nk - rho) / 2 : (nk - rho) / 2 + 1 + static_cast<int>(rng() % 3);
            std::vector<int> places(static_cast<size_t>(c.n));
            std::iota(places.begin(), places.end(), 0);
            std::shuffle(places.begin(), places.end(), rng);
            cs.received = cs.codeword;
            for (int i = 0; i < rho + nu && i < c.n; ++i) {
                const auto p = static_cast<size_t>(places[static_cast<size_t>(i)]);
                cs.received[p] = static_cast<uint8_t>(cs.received[p] ^ (1 + rng() % (q - 1)));
            }
            cs.erasures.assign(places.begin(), places.begin() + rho);
            cs.bmStatus = decode(c, true, cs, &cs.bmWord);
            cs.eeStatus = decode(c, false, cs, &cs.eeWord);
            if (w % 2 == 0) {
                ASSERT_EQ(cs.bmStatus, StatusOk);
                ASSERT_EQ(cs.bmWord, cs.codeword);
                ASSERT_EQ(cs.eeWord, cs.codeword);
            }
            cases.push_back(cs);
        }
    }
    std::vector<PolyCase> polys;
    for (int i = 0; i < 24; ++i) {
        PolyCase pc;
        pc.field = i % 2 == 0 ? 3 : 0; // binary polynomials, and polynomials over GF(256)
        const int degree = 2 + static_cast<int>(rng() % 14);
        const unsigned q = i % 2 == 0 ? 2 : 256;
        pc.coeffs.resize(static_cast<size_t>(degree) + 1);
        for (auto& b : pc.coeffs) b = static_cast<uint8_t>(rng() % q);
        pc.coeffs.back() = 1;
        runPolyCase(*codes[static_cast<size_t>(pc.field)], pc, &pc.irrStatus, &pc.irreducible, &pc.primStatus,
                    &pc.primitive);
        ASSERT_EQ(pc.irrStatus, StatusOk);
        ASSERT_EQ(pc.primStatus, StatusOk);
        polys.push_back(pc);
    }
    std::vector<Bytes> sharedBefore;
    for (auto& c : codes) {
        sharedBefore.push_back(c->field.snapshot());
        sharedBefore.push_back(c->enc.snapshot());
        sharedBefore.push_back(c->dec.snapshot());
    }

    // Then every thread does every case, each in its own order, started
    // together.
    std::atomic<int> mismatches{0}, done{0};
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::mt19937 order(seed + static_cast<uint32_t>(t));
            std::vector<size_t> idx(cases.size() + polys.size());
            std::iota(idx.begin(), idx.end(), size_t{0});
            std::shuffle(idx.begin(), idx.end(), order);
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round)
                for (size_t i : idx) {
                    if (i >= cases.size()) {
                        const PolyCase& pc = polys[i - cases.size()];
                        Status is, ps;
                        int irr = -1, prim = -1;
                        runPolyCase(*codes[static_cast<size_t>(pc.field)], pc, &is, &irr, &ps, &prim);
                        if (is != pc.irrStatus || ps != pc.primStatus || irr != pc.irreducible || prim != pc.primitive)
                            ++mismatches;
                        ++done;
                        continue;
                    }
                    const Case& cs = cases[i];
                    SharedCode& c = *codes[static_cast<size_t>(cs.code)];
                    Status st = StatusOk;
                    if (encode(c, cs.message, &st) != cs.codeword || st != StatusOk) ++mismatches;
                    Bytes word;
                    if (decode(c, true, cs, &word) != cs.bmStatus || word != cs.bmWord) ++mismatches;
                    if (decode(c, false, cs, &word) != cs.eeStatus || word != cs.eeWord) ++mismatches;
                    ++done;
                }
        });
    for (auto& th : threads) th.join();

    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(done.load(), kThreads * kRounds * static_cast<int>(cases.size() + polys.size()));
    size_t i = 0;
    for (auto& c : codes) {
        EXPECT_EQ(c->field.snapshot(), sharedBefore[i++]);
        EXPECT_EQ(c->enc.snapshot(), sharedBefore[i++]);
        EXPECT_EQ(c->dec.snapshot(), sharedBefore[i++]);
    }
}

// Fields built at the same time into separate blocks come out the same as
// one built alone (construction takes working memory for its tests).
TEST(Concurrency, FieldsBuiltInParallel)
{
    const uint32_t polys[] = {0x11D, 0x11B, 0x13, 0x1F, 0x25, 0x43, 0x83, 0xB, 0x7};
    std::vector<Bytes> reference;
    for (uint32_t p : polys) {
        const int m = rvktest::bitDegree(p);
        GuardedBytes b((2u << m) + 28, 0);
        uint8_t c[9] = {};
        for (int i = 0; i <= m; ++i) c[i] = static_cast<uint8_t>((p >> i) & 1);
        ASSERT_EQ(rvksGFInit_8u(m, c, b.as<GFContext>()), StatusOk);
        reference.push_back(b.payload());
    }
    std::atomic<int> mismatches{0};
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < 20; ++round)
                for (size_t j = 0; j < std::size(polys); ++j) {
                    const uint32_t p = polys[(j + static_cast<size_t>(t)) % std::size(polys)];
                    const size_t ref = (j + static_cast<size_t>(t)) % std::size(polys);
                    const int m = rvktest::bitDegree(p);
                    GuardedBytes b((2u << m) + 28, static_cast<size_t>(t));
                    uint8_t c[9] = {};
                    for (int i = 0; i <= m; ++i) c[i] = static_cast<uint8_t>((p >> i) & 1);
                    // The block's own address is part of a 32-bit record: compare the
                    // tables and the header fields that hold no pointer.
                    if (rvksGFInit_8u(m, c, b.as<GFContext>()) != StatusOk || !b.guardsIntact()) ++mismatches;
                    const Bytes got = b.payload();
                    if (!std::equal(got.begin(), got.begin() + 20, reference[ref].begin()) ||
                        !std::equal(got.begin() + 28, got.end(), reference[ref].begin() + 28))
                        ++mismatches;
                }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
