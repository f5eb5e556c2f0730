// SPDX-License-Identifier: MIT
// Writing format 2's recovery data (protect, and encode's container): the
// original (in a container), the parity sectors of every column through the
// ordered worker pipeline, then the sector table and the header copies.
//
// A job reads each data slice's sectors of its columns in one call, takes
// their checksums while they are in the cache, and computes the parity
// sectors, as one product of the code's parity matrix and the data sectors
// where the processor has the kernels for it, else a band of codewords at a
// time transposed, encoded in place and transposed back; the calling thread
// writes the parity sectors (one run per parity slice and job) and keeps the
// checksums for the table.
#include "format2/engine.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <numeric>

#include "checksums/crc.h"
#include "codec/code.h"
#include "codec/regions.h"
#include "common/errors.h"
#include "common/pipeline.h"
#include "format2/sectors.h"
#include "io/progress.h"

namespace rvkec::tool::format2 {
namespace {

// The code's parity as a matrix ([n - k][k]): parity byte i of a codeword
// is the sum of P[i][j] times its message byte j, P's column j the parity
// of the message with a one at j.
std::vector<uint8_t> parityMatrix(RowCodec& codec, int n, int k)
{
    const int r = n - k;
    std::vector<uint8_t> p(static_cast<size_t>(r) * static_cast<size_t>(k)), word(static_cast<size_t>(n));
    for (int j = 0; j < k; ++j) {
        std::fill(word.begin(), word.end(), 0);
        word[static_cast<size_t>(j)] = 1;
        codec.encode(word.data(), word.data(), n);
        for (int i = 0; i < r; ++i) p[static_cast<size_t>(i) * static_cast<size_t>(k) + static_cast<size_t>(j)] = word[static_cast<size_t>(k + i)];
    }
    return p;
}

struct EncodeWorker {
    std::unique_ptr<RowCodec> codec;
    IoBuffer slab; // [data position][column in job][Z], rows `pitch` apart (huge pages: fewer TLB misses)
    std::vector<uint8_t> rows; // a band of codewords, [band][n] (encoding codeword by codeword)
};

struct EncodeJob {
    uint64_t first = 0, count = 0;
    size_t pitch = 0;                                 // of the parity rows
    std::vector<uint8_t> parity;                      // [j][column in job][Z], rows `pitch` apart
    std::vector<std::pair<uint64_t, uint64_t>> crcs;  // (table index, CRC-64)
};

} // namespace

Header protect(Input& data, Output& out, const Params& p, Form form, const Options& options)
{
    Header h;
    h.params = p;
    h.form = form;
    h.length = data.size();
    h.sectorLog = options.sectorLog ? options.sectorLog : Layout::defaultSectorLog(h.length, p);
    if (const std::string why = checkParams(p, h.sectorLog); !why.empty()) throw ToolError(why);
    if (h.length >= kMaxLength ||
        h.length / static_cast<uint64_t>(p.k) + 1 > kMaxLength / static_cast<uint64_t>(p.n))
        throw ToolError(data.name() + ": longer than format 2 holds (2^60 bytes in all n slices)");
    const Layout lay(h);
    const size_t z = lay.sector();
    const int n = p.n, k = p.k, r = p.parity();
    const uint64_t base = form == Form::Container ? kLeadBytes + h.length : 0;
    const uint64_t total = lay.columns();
    const std::string changed = data.name() + ": the input changed while it was read";

    out.reserve(base + lay.recoveryBytes());
    Progress bar(options.progress, options.label, form == Form::Container ? 2 * h.length : h.length);
    if (form == Form::Container) {
        // The leading header copy's place (written last), then the original.
        const std::array<uint8_t, kLeadBytes> placeholder{};
        out.write(placeholder.data(), placeholder.size());
        std::vector<uint8_t> buf(kJobBytes);
        for (uint64_t at = 0; at < h.length;) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), h.length - at));
            size_t got = 0;
            const uint8_t* src = bytesAt(data, at, want, buf.data(), &got);
            if (got != want) throw ToolError(changed);
            out.write(src, want);
            at += want;
            bar.advance(want);
        }
    }

    Code code(p);
    // The parity sectors as products of the data sectors (regions.h), where
    // the processor has the shuffles that make them faster than encoding
    // codeword by codeword.
    const RegionKernel kernel = bestRegionKernel();
    const bool products = kernel != RegionKernel::Scalar && !options.libraryCodewords;
    const auto tables = products ? std::make_unique<const ProductTables>(code.field()) : nullptr;
    const std::vector<uint8_t> parity = products ? parityMatrix(*code.worker(), n, k) : std::vector<uint8_t>();
    std::vector<int> dataRows(static_cast<size_t>(k)), parityRows(static_cast<size_t>(r));
    std::iota(dataRows.begin(), dataRows.end(), 0);
    std::iota(parityRows.begin(), parityRows.end(), 0);
    const uint64_t perJob = columnsPerJob(lay, k, options.jobBytes);
    const uint64_t jobs = (total + perJob - 1) / perJob;
    std::vector<std::unique_ptr<EncodeWorker>> workers;
    for (uint64_t i = 0; i < std::max<uint64_t>(1, std::min<uint64_t>(jobs, static_cast<uint64_t>(std::max(1, options.threads)))); ++i) {
        auto w = std::make_unique<EncodeWorker>();
        w->codec = code.worker();
        if (!products) w->rows.resize(std::min(kBand, z) * static_cast<size_t>(n));
        workers.push_back(std::move(w));
    }

    std::vector<uint64_t> entries(static_cast<size_t>(lay.sectors()));
    uint64_t next = 0;
    OrderedPipeline<EncodeJob, EncodeWorker>::run(
        workers, 2 * workers.size(),
        [&](EncodeJob& j) {
            if (next >= total) return false;
            j.first = next;
            j.count = std::min(perJob, total - next);
            next += j.count;
            return true;
        },
        [&](EncodeJob& j, EncodeWorker& w) {
            const size_t count = static_cast<size_t>(j.count);
            const size_t run = count * z;
            const size_t pitch = run + kSkew;
            w.slab.reserve(static_cast<size_t>(k) * pitch);
            j.pitch = pitch;
            j.parity.resize(static_cast<size_t>(r) * pitch);
            j.crcs.clear();
            // Each data slice's sectors of the job in one read where they
            // are all there and whole; else one by one, zeros past the end.
            for (int s = 0; s < k; ++s) {
                uint8_t* row = w.slab.data() + static_cast<size_t>(s) * pitch;
                const auto first = lay.sectorAt(s, j.first);
                const auto last = lay.sectorAt(s, j.first + count - 1);
                if (first && last && *last == *first + count - 1 && lay.dataSectorBytes(*last) == z) {
                    size_t got = 0;
                    bytesAt(data, *first * z, run, row, &got);
                    if (got != run) throw ToolError(changed);
                    for (size_t gi = 0; gi < count; ++gi) j.crcs.emplace_back(*first + gi, Crc64::of(row + gi * z, z));
                    continue;
                }
                for (size_t gi = 0; gi < count; ++gi) {
                    uint8_t* dst = row + gi * z;
                    const auto idx = lay.sectorAt(s, j.first + gi);
                    if (!idx) {
                        std::memset(dst, 0, z);
                        continue;
                    }
                    const size_t len = lay.dataSectorBytes(*idx);
                    size_t got = 0;
                    bytesAt(data, *idx * z, len, dst, &got);
                    if (got != len) throw ToolError(changed);
                    std::memset(dst + len, 0, z - len);
                    j.crcs.emplace_back(*idx, Crc64::of(dst, len));
                }
            }
            if (products) {
                // Every parity row of the job at once: byte x of each is
                // codeword x's parity byte.
                multiplyRows(kernel, *tables, parity.data(), RowSet{w.slab.data(), dataRows, pitch},
                             OutRowSet{j.parity.data(), parityRows, pitch}, run);
                for (size_t gi = 0; gi < count; ++gi)
                    for (int s = 0; s < r; ++s)
                        j.crcs.emplace_back(*lay.sectorAt(k + s, j.first + gi),
                                            Crc64::of(j.parity.data() + static_cast<size_t>(s) * pitch + gi * z, z));
                return;
            }
            // Each column's codewords, a band of them at a time: transposed
            // from the slab, encoded in place, the parity transposed into
            // the parity sectors.
            const size_t band = std::min(kBand, z);
            for (size_t gi = 0; gi < count; ++gi) {
                uint8_t* parityOut = j.parity.data() + gi * z; // parity sector s at + s * pitch
                for (size_t c0 = 0; c0 < z; c0 += band) {
                    // The next band's bytes on their way into the cache
                    // meanwhile (the slab is larger than the core's cache).
                    const uint8_t* ahead = c0 + band < z ? w.slab.data() + gi * z + c0 + band
                                          : gi + 1 < count ? w.slab.data() + (gi + 1) * z : nullptr;
                    if (ahead)
                        for (int s = 0; s < k; ++s)
                            for (size_t x = 0; x < band; x += 64) __builtin_prefetch(ahead + static_cast<size_t>(s) * pitch + x);
                    transpose(w.slab.data() + gi * z + c0, pitch, static_cast<size_t>(k), band, w.rows.data(),
                              static_cast<size_t>(n));
                    for (size_t c = 0; c < band; ++c) {
                        uint8_t* word = w.rows.data() + c * static_cast<size_t>(n);
                        w.codec->encode(word, word, n);
                    }
                    transpose(w.rows.data() + k, static_cast<size_t>(n), band, static_cast<size_t>(r), parityOut + c0, pitch);
                }
                for (int s = 0; s < r; ++s)
                    j.crcs.emplace_back(*lay.sectorAt(k + s, j.first + gi), Crc64::of(parityOut + static_cast<size_t>(s) * pitch, z));
            }
        },
        [&](EncodeJob& j) {
            const size_t run = static_cast<size_t>(j.count) * z;
            for (int s = 0; s < r; ++s)
                out.writeAt(j.parity.data() + static_cast<size_t>(s) * j.pitch, run,
                            base + lay.paritySectorOffset(static_cast<uint64_t>(s) * lay.columns() + j.first));
            for (const auto& [idx, crc] : j.crcs) entries[idx] = crc;
            bar.advance(std::min<uint64_t>(static_cast<uint64_t>(k) * run, h.length));
        });
    bar.finish();

    h.checksum = digestOf(lay, entries);
    const std::vector<uint8_t> raw = tableEntryBytes(entries);
    h.tableChecksum = Crc64::of(raw.data(), raw.size());
    const std::vector<uint8_t> table = encodeTableCopy(raw);
    out.writeAt(table.data(), table.size(), base + lay.tableAOffset());
    out.writeAt(table.data(), table.size(), base + lay.tableBOffset());
    for (int i = 0; i < kCopies; ++i) {
        const auto record = writeRecord(h, i);
        out.writeAt(record.data(), record.size(), base + lay.copyOffset(i));
    }
    if (form == Form::Container) {
        const auto record = writeRecord(h, kLeadCopy);
        out.writeAt(record.data(), record.size(), 0);
    }
    return h;
}

} // namespace rvkec::tool::format2
