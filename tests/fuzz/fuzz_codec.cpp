// SPDX-License-Identifier: MIT
// Fuzzes the Reed-Solomon codec end to end: field, encoder and decoder
// contexts from arbitrary (m, field polynomial, n, k, first root), then a
// stream of encodings and decodings.
//
// Input: m, the low bits of the field polynomial, n, k, a flag byte (bit 0:
// n is a raw int, bit 1: k is a raw int; bits 4..7: the blocks' distance
// from a 16-byte boundary), the first root; then records, each led by an
// operation byte:
//   0  encode a message (bit 7: raw bytes, which may lie outside the field;
//      bits 4..5 choose the aliasing of message, codeword and work buffer),
//      add errors and erasures within the code's capacity, decode with both
//      decoders: both must give the message's codeword back;
//   1  an arbitrary word (bit 7: raw bytes) or a codeword with arbitrary
//      changes, and an arbitrary erasure list (null, any count, negative,
//      out-of-range and repeated entries), through both decoders.
// Properties, besides "no crash" under ASan and UBSan:
//   - every status is the one the documented checks lead to;
//   - a failing call leaves the codeword and every output as it was;
//   - a successful decode yields a codeword (checked at every root of the
//     generator by slow arithmetic) within the decoding radius of the
//     received word; a codeword comes back unchanged; both decoders give
//     the same status and the same word; a repeated erasure is
//     uncorrectable;
//   - where the context has vector tables or its field has at most 16
//     elements, the scalar path gives the same status and word as the
//     vector or small-field path that the export took;
//   - nothing in front of or behind the codeword, the work buffer (sized
//     exactly as reported) or the records changes, the records and the
//     erasure list do not change at all, and the result does not depend on
//     what the work buffer held before.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gf/field.h"
#include "rs/decoder_record.h"
#include "rs/scalar/bm.h"
#include "rs/scalar/euclid.h"
#include "rs/small/decode.h"
#include "rvkec.h"
#include "support/fuzz_input.h"
#include "support/guarded_bytes.h"
#include "support/slow_code.h"

using rvktest::GuardedBytes;
using Input = rvktest::FuzzInput;

namespace {

using Bytes = std::vector<uint8_t>;

struct Code {
    int m;
    unsigned q;
    uint32_t poly;
    uint8_t alpha;
    int n, k;
    uint8_t r;
    size_t shift;
    GFContext* field;
    const RSEncodeContext* enc;
    const RSDecodeContext* dec;
    int encWork, bmWork, eeWork;

    int nk() const { return n - k; }
    bool codeword(const Bytes& w) const { return rvktest::isCodeword(w.data(), n, k, r, alpha, poly, m); }
};

// Builds GF(2^m) from the field polynomial through rvksGFInit_8u; false
// when the polynomial is reducible (no field, and the block untouched).
bool buildField(int m, uint32_t poly, GuardedBytes& block)
{
    uint8_t coeffs[9] = {};
    for (int i = 0; i <= m; ++i) coeffs[i] = static_cast<uint8_t>((poly >> i) & 1);
    const Bytes before = block.snapshot();
    const Status s = rvksGFInit_8u(m, coeffs, block.as<GFContext>());
    require(block.guardsIntact());
    if (!rvktest::slowIrreducible(poly, m)) {
        require(s == StatusBadArgument && block.snapshot() == before);
        return false;
    }
    require(s == StatusOk);
    return true;
}

bool inField(const Bytes& w, unsigned q)
{
    for (uint8_t b : w)
        if (b >= q) return false;
    return true;
}

// ---- encoding ---------------------------------------------------------------

enum Aliasing { Separate = 0, InPlace = 1, MessageInWork = 2, CodewordInWork = 3 };

// Encodes through the export with the chosen aliasing in exactly sized,
// guarded blocks. Checks the documented outcome; returns the codeword (empty
// when the message was refused).
Bytes encodeChecked(const Code& c, const Bytes& message, Aliasing aliasing, size_t shift)
{
    GuardedBytes work(static_cast<size_t>(c.encWork), shift, 0x5C);
    GuardedBytes cw(static_cast<size_t>(c.n), shift + 5, 0x3A);
    GuardedBytes msg(static_cast<size_t>(c.k), shift + 9);
    uint8_t* m = msg.data();
    uint8_t* out = cw.data();
    if (aliasing == InPlace) m = cw.data();
    if (aliasing == MessageInWork) m = work.data();
    if (aliasing == CodewordInWork) out = work.data();
    std::copy(message.begin(), message.end(), m);
    const Bytes cwBefore = cw.snapshot(), workBefore = work.snapshot(), msgBefore = msg.snapshot();

    const Status s = rvksRSEncode_8u(m, out, c.enc, work.data());
    require(cw.guardsIntact() && work.guardsIntact() && msg.snapshot() == msgBefore);
    if (!inField(message, c.q)) {
        require(s == StatusOutOfRange && cw.snapshot() == cwBefore && work.snapshot() == workBefore);
        return {};
    }
    require(s == StatusOk);
    if (aliasing == CodewordInWork) require(cw.snapshot() == cwBefore);
    Bytes result(out, out + c.n);
    require(std::equal(message.begin(), message.end(), result.begin()));
    require(c.codeword(result));
    return result;
}

// ---- decoding ---------------------------------------------------------------

struct Erasures {
    std::vector<int> entries; // exactly as many ints as the call may read
    bool null = false;
    int count = 0;

    const int* list() const { return null ? nullptr : entries.data(); }
    // Erasures the call has, after "null or 0 means none".
    int rho() const { return (null || count == 0) ? 0 : count; }
};

// What the documented checks say before any decoding happens.
Status expectedRefusal(const Code& c, const Erasures& e, const Bytes& word)
{
    if (e.rho() != 0) {
        if (e.count < 1 || e.count > c.nk()) return StatusBadArgument;
        for (int i = 0; i < e.count; ++i)
            if (e.entries[static_cast<size_t>(i)] < 0 || e.entries[static_cast<size_t>(i)] >= c.n) return StatusBadArgument;
    }
    if (!inField(word, c.q)) return StatusOutOfRange;
    return StatusOk;
}

struct Outcome {
    Status status;
    Bytes word;
};

// One decode through one export, with the codeword and the exactly sized
// work buffer in guarded blocks, twice: with the work buffer cleared and with
// it filled with `fill`. Both runs must agree.
Outcome decodeChecked(const Code& c, bool bm, const Erasures& e, const Bytes& word, size_t shift, uint8_t fill)
{
    // The list in a block of exactly its size: a read past its last entry
    // stops under ASan.
    GuardedBytes listBlock(e.entries.size() * sizeof(int), 0);
    std::copy(e.entries.begin(), e.entries.end(), listBlock.as<int>());
    const Bytes listBefore = listBlock.snapshot();
    const int* list = e.null ? nullptr : listBlock.as<int>();
    Outcome first{};
    for (int run = 0; run < 2; ++run) {
        GuardedBytes cw(static_cast<size_t>(c.n), shift + 3 * static_cast<size_t>(run));
        GuardedBytes work(static_cast<size_t>(bm ? c.bmWork : c.eeWork), shift + 7 * static_cast<size_t>(run),
                         run == 0 ? 0 : fill);
        std::copy(word.begin(), word.end(), cw.data());
        const Bytes before = cw.snapshot();
        const Status s = bm ? rvksRSDecodeBM_8u(list, e.count, cw.data(), c.dec, work.data())
                            : rvksRSDecodeEE_8u(list, e.count, cw.data(), c.dec, work.data());
        require(cw.guardsIntact() && work.guardsIntact());
        require(listBlock.snapshot() == listBefore);
        if (s != StatusOk) require(cw.snapshot() == before);
        Outcome o{s, cw.payload()};
        if (run == 0)
            first = o;
        else
            require(o.status == first.status && o.word == first.word);
    }
    return first;
}

// Contexts with vector tables decode on the vector path, fields of at most
// 16 elements on the small-field path; the scalar path, run directly on the
// same context, must give the same status and word.
bool sameAsScalarPath(const Code& c, bool bm, const Erasures& e, const Bytes& word, const Outcome& o)
{
    rvkec::Decoder d;
    require(rvkec::readDecoder(c.dec, &d));
    if (!d.hasVectorTables() && !rvkec::smallFieldOf(d)) return true;
    GuardedBytes cw(static_cast<size_t>(c.n), 0);
    GuardedBytes work(static_cast<size_t>(bm ? c.bmWork : c.eeWork), 0);
    std::copy(word.begin(), word.end(), cw.data());
    const int* list = e.rho() > 0 ? e.list() : nullptr;
    const Status s = bm ? rvkec::scalarDecodeBM(list, e.rho(), cw.data(), d, work.data())
                        : rvkec::scalarDecodeEE(list, e.rho(), cw.data(), d, work.data());
    return cw.guardsIntact() && work.guardsIntact() && s == o.status && cw.payload() == o.word;
}

bool hasRepeats(const Erasures& e)
{
    std::vector<int> v(e.entries.begin(), e.entries.begin() + e.rho());
    std::sort(v.begin(), v.end());
    return std::adjacent_find(v.begin(), v.end()) != v.end();
}

// Changes outside the erasures cost two checks each, erasures one: the
// decoding radius, within which at most one codeword lies.
bool withinCapacity(const Code& c, const Erasures& e, const Bytes& received, const Bytes& decoded)
{
    std::vector<bool> erased(static_cast<size_t>(c.n), false);
    for (int i = 0; i < e.rho(); ++i) erased[static_cast<size_t>(e.entries[static_cast<size_t>(i)])] = true;
    int changed = 0;
    for (size_t j = 0; j < received.size(); ++j)
        if (decoded[j] != received[j] && !erased[j]) ++changed;
    return 2 * changed + e.rho() <= c.nk();
}

// Decodes with both decoders and checks every property of the header
// comment. Beyond the capacity a decoder may return another codeword than
// the one sent, but only one within the radius, and both return the same.
Outcome decodeBoth(const Code& c, const Erasures& e, const Bytes& word, size_t shift, uint8_t fill)
{
    const Status refusal = expectedRefusal(c, e, word);
    const bool clean = refusal == StatusOk && c.codeword(word);
    Outcome out[2];
    for (int which = 0; which < 2; ++which) {
        const Outcome o = decodeChecked(c, which == 0, e, word, shift, fill);
        out[which] = o;
        if (refusal != StatusOk) {
            require(o.status == refusal);
            continue;
        }
        require(o.status == StatusOk || o.status == StatusUncorrectable);
        require(sameAsScalarPath(c, which == 0, e, word, o));
        if (clean) require(o.status == StatusOk && o.word == word);
        if (o.status == StatusOk) require(c.codeword(o.word));
    }
    if (refusal != StatusOk || clean) return out[0];
    if (hasRepeats(e)) {
        // A listed position twice gives the errata locator a double root.
        require(out[0].status == StatusUncorrectable && out[1].status == StatusUncorrectable);
        return out[0];
    }
    for (const Outcome& o : out)
        if (o.status == StatusOk) require(withinCapacity(c, e, word, o.word));
    require(out[0].status == out[1].status && out[0].word == out[1].word);
    return out[0];
}

// ---- the two kinds of record ----------------------------------------------

Bytes readWord(Input& in, int n, unsigned q, bool raw)
{
    Bytes w(static_cast<size_t>(n));
    for (auto& b : w) b = raw ? in.byte() : static_cast<uint8_t>(in.byte() & (q - 1));
    return w;
}

// Distinct positions chosen by the input: a partial shuffle of 0 .. n-1.
std::vector<int> distinctPositions(Input& in, int n, int count)
{
    std::vector<int> all(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) all[static_cast<size_t>(i)] = i;
    for (int i = 0; i < count; ++i) {
        const int j = i + in.byte() % (n - i);
        std::swap(all[static_cast<size_t>(i)], all[static_cast<size_t>(j)]);
    }
    all.resize(static_cast<size_t>(count));
    return all;
}

void roundTrip(const Code& c, Input& in, uint8_t op)
{
    const Bytes msg = readWord(in, c.k, c.q, (op & 0x80) != 0);
    const auto aliasing = static_cast<Aliasing>((op >> 4) & 3);
    const Bytes cw = encodeChecked(c, msg, aliasing, c.shift + (op & 15));
    if (cw.empty()) return;
    if (aliasing != Separate) require(encodeChecked(c, msg, Separate, c.shift) == cw);

    const int rho = in.byte() % (c.nk() + 1);
    const int errors = in.byte() % ((c.nk() - rho) / 2 + 1);
    const std::vector<int> pos = distinctPositions(in, c.n, std::min(c.n, rho + errors));
    Bytes word = cw;
    Erasures e;
    for (size_t i = 0; i < pos.size(); ++i) {
        const auto j = static_cast<size_t>(pos[i]);
        if (static_cast<int>(i) < rho) {
            e.entries.push_back(pos[i]);
            word[j] = static_cast<uint8_t>(in.byte() & (c.q - 1)); // any value, even the right one
        } else {
            word[j] ^= static_cast<uint8_t>(1 + in.byte() % (c.q - 1));
        }
    }
    e.count = static_cast<int>(e.entries.size());
    e.null = e.count == 0 && (in.byte() & 1);
    if (e.entries.empty()) e.entries.push_back(in.int32()); // a count of 0 ignores the list
    const Outcome o = decodeBoth(c, e, word, c.shift + in.byte(), in.byte());
    require(o.status == StatusOk && o.word == cw);
}

Erasures readErasures(Input& in, const Code& c)
{
    Erasures e;
    const uint8_t mode = in.byte();
    e.null = (mode & 3) == 0;
    switch ((mode >> 2) & 3) {
    case 0: e.count = in.byte() % (c.nk() + 1); break;
    case 1: e.count = c.nk() + 1 + (in.byte() & 3); break;
    case 2: e.count = -static_cast<int>(in.byte()); break;
    default: e.count = in.int32(); break;
    }
    // As many entries as the call may read when the count is plausible; one
    // otherwise (a call that reads entries past a refused count shows under ASan).
    const int entries = (e.count >= 1 && e.count <= 256) ? e.count : 1;
    for (int i = 0; i < entries; ++i) {
        const uint8_t kind = in.byte();
        int v;
        switch (kind & 7) {
        case 0: v = in.int32(); break;
        case 1: v = -1 - (kind >> 3); break;
        case 2: v = c.n + (kind >> 3); break;
        case 3: v = i > 0 ? e.entries[static_cast<size_t>(in.byte() % i)] : 0; break;
        default: v = in.byte() % c.n; break;
        }
        e.entries.push_back(v);
    }
    return e;
}

void arbitraryWord(const Code& c, Input& in, uint8_t op)
{
    Bytes word;
    if (op & 0x40) {
        Bytes msg = readWord(in, c.k, c.q, false);
        word = encodeChecked(c, msg, Separate, c.shift);
        const int changes = in.byte() % (c.n + 1);
        for (int i = 0; i < changes; ++i) {
            const int j = in.byte() % c.n;
            word[static_cast<size_t>(j)] = (op & 0x80) ? in.byte() : static_cast<uint8_t>(in.byte() & (c.q - 1));
        }
    } else {
        word = readWord(in, c.n, c.q, (op & 0x80) != 0);
    }
    const Erasures e = readErasures(in, c);
    decodeBoth(c, e, word, c.shift + in.byte(), in.byte());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in(data, size);
    Code c{};
    c.m = 1 + in.byte() % 8;
    c.q = 1u << c.m;
    c.poly = c.q | (in.byte() & (c.q - 1));
    c.n = in.byte();
    c.k = in.byte();
    const uint8_t flags = in.byte();
    if (flags & 1) c.n = in.int32();
    if (flags & 2) c.k = in.int32();
    c.r = in.byte();
    c.shift = flags >> 4;

    GuardedBytes fieldBlock((2u << c.m) + 28, c.shift);
    c.field = fieldBlock.as<GFContext>();
    if (!buildField(c.m, c.poly, fieldBlock)) return 0;
    c.alpha = rvkec::fieldView(c.field).alpha;

    // The size queries know no field; the initialisers hold n against q.
    const bool lengthsValid = c.n >= 2 && c.n < 256 && c.k >= 1 && c.k < c.n;
    int encSize = -1, decSize = -1;
    const Status es = rvksRSEncodeGetSize_8u(c.n, c.k, &encSize);
    const Status ds = rvksRSDecodeGetSize_8u(c.n, c.k, &decSize);
    require(es == (lengthsValid ? StatusOk : StatusOutOfRange) && es == ds);
    if (!lengthsValid) {
        require(encSize == -1 && decSize == -1);
        encSize = decSize = 64; // the initialisers must refuse before writing
    } else {
        require(encSize == c.n - c.k + 41 && decSize == 5 * ((c.n - c.k + 15) & ~15) + 1094);
    }

    GuardedBytes encBlock(static_cast<size_t>(encSize), c.shift + 1, 0x11);
    GuardedBytes decBlock(static_cast<size_t>(decSize), c.shift + 2, 0x22);
    const Bytes encBefore = encBlock.snapshot(), decBefore = decBlock.snapshot();
    const Status ei = rvksRSEncodeInit_8u(c.n, c.k, c.field, c.r, encBlock.as<RSEncodeContext>());
    const Status di = rvksRSDecodeInit_8u(c.n, c.k, c.field, c.r, decBlock.as<RSDecodeContext>());
    Status expected = StatusOk;
    if (c.n < 2 || c.n >= static_cast<int>(c.q) || c.k < 1 || c.k >= c.n)
        expected = StatusOutOfRange;
    else if (c.r == 0 || c.r >= c.q)
        expected = StatusBadArgument;
    require(ei == expected && di == expected);
    require(encBlock.guardsIntact() && decBlock.guardsIntact());
    if (expected != StatusOk) {
        require(encBlock.snapshot() == encBefore && decBlock.snapshot() == decBefore);
        return 0;
    }
    c.enc = encBlock.as<RSEncodeContext>();
    c.dec = decBlock.as<RSDecodeContext>();
    require(rvksRSEncodeGetBufferSize_8u(c.enc, &c.encWork) == StatusOk && c.encWork == 2 * c.n - c.k);
    require(rvksRSDecodeBMGetBufferSize_8u(c.dec, &c.bmWork) == StatusOk);
    require(rvksRSDecodeEEGetBufferSize_8u(c.dec, &c.eeWork) == StatusOk);

    const Bytes fieldAfterInit = fieldBlock.snapshot(), encAfterInit = encBlock.snapshot(), decAfterInit = decBlock.snapshot();
    for (int ops = 0; ops < 16 && !in.empty(); ++ops) {
        const uint8_t op = in.byte();
        if ((op & 0x0F) % 2 == 0)
            roundTrip(c, in, op);
        else
            arbitraryWord(c, in, op);
        require(fieldBlock.snapshot() == fieldAfterInit && encBlock.snapshot() == encAfterInit &&
                decBlock.snapshot() == decAfterInit);
    }
    return 0;
}
