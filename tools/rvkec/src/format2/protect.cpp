// SPDX-License-Identifier: MIT
// Writing format 2's recovery data (protect, and encode's container): the
// original (in a container), the parity sectors of every column through the
// ordered worker pipeline, then the sector table (the metadata's table
// sectors) and the header copies.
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
#include "format2/records.h"
#include "format2/metadata.h"
#include "format2/sectors.h"
#include "format2/table.h"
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

// The header for `data` with the code `p`, the sector size the options
// give (else the default for its length); refused when format 2 cannot hold
// it.
Header headerFor(Input& data, const Params& p, Form form, const Options& options)
{
    Header h;
    h.params = p;
    h.form = form;
    h.length = data.size();
    h.version = kWriteVersion;
    h.sectorLog = options.sectorLog ? options.sectorLog : Layout::defaultSectorLog(h.length, p, h.version);
    if (const std::string why = checkParams(p, h.sectorLog); !why.empty()) throw ToolError(why);
    if (h.length >= kMaxLength ||
        h.length / static_cast<uint64_t>(p.k) + 1 > kMaxLength / static_cast<uint64_t>(p.n))
        throw ToolError(data.name() + ": longer than format 2 holds (2^60 bytes in all n slices)");
    return h;
}

std::string changedWhileRead(const Input& data) { return data.name() + ": the input changed while it was read"; }

// A container's start: the leading header copy's place (written last, the
// rest of its block zeros), then the original, then zeros up to R.
void copyOriginal(Input& data, Output& out, const Layout& lay, Progress& bar)
{
    const Header& h = lay.header();
    std::vector<uint8_t> buf(std::max<size_t>(kJobBytes, lay.sector()));
    std::fill_n(buf.begin(), lay.sector(), uint8_t{0});
    out.write(buf.data(), static_cast<size_t>(lay.originalOffset()));
    for (uint64_t at = 0; at < h.length;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), h.length - at));
        size_t got = 0;
        const uint8_t* src = bytesAt(data, at, want, buf.data(), &got);
        if (got != want) throw ToolError(changedWhileRead(data));
        out.write(src, want);
        at += want;
        bar.advance(want);
    }
    std::fill_n(buf.begin(), lay.sector(), uint8_t{0});
    out.write(buf.data(), static_cast<size_t>(lay.containerRecoveryOffset() - lay.originalOffset() - h.length));
}

// The parity sectors of every column, through the pipeline: each job's data
// sectors read and checksummed, its parity computed, then written in order.
class ParityWriter {
public:
    ParityWriter(Input& data, const Layout& lay, const Options& options)
        : data_(data), lay_(lay), options_(options), z_(lay.sector()), n_(lay.n()), k_(lay.k()), r_(lay.parity()),
          code_(lay.header().params), kernel_(bestRegionKernel()),
          products_(kernel_ != RegionKernel::Scalar && !options.libraryCodewords),
          tables_(products_ ? std::make_unique<const ProductTables>(code_.field()) : nullptr),
          parity_(products_ ? parityMatrix(*code_.worker(), n_, k_) : std::vector<uint8_t>()),
          dataRows_(static_cast<size_t>(k_)), parityRows_(static_cast<size_t>(r_))
    {
        std::iota(dataRows_.begin(), dataRows_.end(), 0);
        std::iota(parityRows_.begin(), parityRows_.end(), 0);
    }

    // Writes the parity sectors to `out` from `base` on; returns the table's
    // entries (every sector's checksum).
    std::vector<uint64_t> write(Output& out, uint64_t base, Progress& bar)
    {
        const uint64_t total = lay_.columns();
        const uint64_t perJob = columnsPerJob(lay_, k_, options_.jobBytes);
        const uint64_t jobs = (total + perJob - 1) / perJob;
        std::vector<std::unique_ptr<EncodeWorker>> workers;
        for (uint64_t i = 0; i < std::max<uint64_t>(1, std::min<uint64_t>(jobs, static_cast<uint64_t>(std::max(1, options_.threads)))); ++i) {
            auto w = std::make_unique<EncodeWorker>();
            w->codec = code_.worker();
            if (!products_) w->rows.resize(std::min(kBand, z_) * static_cast<size_t>(n_));
            workers.push_back(std::move(w));
        }
        std::vector<uint64_t> entries(static_cast<size_t>(lay_.sectors()));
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
                readDataSectors(j, w);
                if (products_) parityByProducts(j, w);
                else parityByCodewords(j, w);
            },
            [&](EncodeJob& j) {
                const size_t run = static_cast<size_t>(j.count) * z_;
                for (int s = 0; s < r_; ++s) writeParityRun(out, base, j, s);
                for (const auto& [idx, crc] : j.crcs) entries[idx] = crc;
                bar.advance(std::min<uint64_t>(static_cast<uint64_t>(k_) * run, lay_.header().length));
            });
        return entries;
    }

private:
    // Parity slice s's sectors of the job, in runs of those that lie one
    // after another in R (all of them in version 2; version 3 puts table
    // sectors among them).
    void writeParityRun(Output& out, uint64_t base, const EncodeJob& j, int s) const
    {
        const uint64_t first = static_cast<uint64_t>(s) * lay_.columns() + j.first;
        for (uint64_t a = 0; a < j.count;) {
            const uint64_t at = lay_.paritySectorOffset(first + a);
            uint64_t b = a + 1;
            while (b < j.count && lay_.paritySectorOffset(first + b) == at + (b - a) * z_) ++b;
            out.writeAt(j.parity.data() + static_cast<size_t>(s) * j.pitch + static_cast<size_t>(a) * z_,
                        static_cast<size_t>(b - a) * z_, base + at);
            a = b;
        }
    }

    // Each data slice's sectors of the job into the slab, in one read where
    // they are all there and whole; else one by one, zeros past the end. Their
    // checksums go into the job's.
    void readDataSectors(EncodeJob& j, EncodeWorker& w) const
    {
        const size_t count = static_cast<size_t>(j.count);
        const size_t run = count * z_;
        const size_t pitch = run + kSkew;
        w.slab.reserve(static_cast<size_t>(k_) * pitch);
        j.pitch = pitch;
        j.parity.resize(static_cast<size_t>(r_) * pitch);
        j.crcs.clear();
        for (int s = 0; s < k_; ++s) {
            uint8_t* row = w.slab.data() + static_cast<size_t>(s) * pitch;
            const auto first = lay_.sectorAt(s, j.first);
            const auto last = lay_.sectorAt(s, j.first + count - 1);
            if (first && last && *last == *first + count - 1 && lay_.dataSectorBytes(*last) == z_) {
                size_t got = 0;
                bytesAt(data_, *first * z_, run, row, &got);
                if (got != run) throw ToolError(changedWhileRead(data_));
                for (size_t gi = 0; gi < count; ++gi) j.crcs.emplace_back(*first + gi, Crc64::of(row + gi * z_, z_));
                continue;
            }
            for (size_t gi = 0; gi < count; ++gi) {
                uint8_t* dst = row + gi * z_;
                const auto idx = lay_.sectorAt(s, j.first + gi);
                if (!idx) {
                    std::memset(dst, 0, z_);
                    continue;
                }
                const size_t len = lay_.dataSectorBytes(*idx);
                size_t got = 0;
                bytesAt(data_, *idx * z_, len, dst, &got);
                if (got != len) throw ToolError(changedWhileRead(data_));
                std::memset(dst + len, 0, z_ - len);
                j.crcs.emplace_back(*idx, Crc64::of(dst, len));
            }
        }
    }

    // Every parity row of the job at once: byte x of each is codeword x's
    // parity byte.
    void parityByProducts(EncodeJob& j, EncodeWorker& w) const
    {
        const size_t count = static_cast<size_t>(j.count);
        const size_t run = count * z_;
        multiplyRows(kernel_, *tables_, parity_.data(), RowSet{w.slab.data(), dataRows_, j.pitch},
                     OutRowSet{j.parity.data(), parityRows_, j.pitch}, run);
        for (size_t gi = 0; gi < count; ++gi)
            for (int s = 0; s < r_; ++s)
                j.crcs.emplace_back(*lay_.sectorAt(k_ + s, j.first + gi),
                                    Crc64::of(j.parity.data() + static_cast<size_t>(s) * j.pitch + gi * z_, z_));
    }

    // Each column's codewords, a band of them at a time: transposed from the
    // slab, encoded in place, the parity transposed into the parity sectors.
    void parityByCodewords(EncodeJob& j, EncodeWorker& w) const
    {
        const size_t count = static_cast<size_t>(j.count);
        const size_t pitch = j.pitch;
        const size_t band = std::min(kBand, z_);
        for (size_t gi = 0; gi < count; ++gi) {
            uint8_t* parityOut = j.parity.data() + gi * z_; // parity sector s at + s * pitch
            for (size_t c0 = 0; c0 < z_; c0 += band) {
                // The next band's bytes on their way into the cache
                // meanwhile (the slab is larger than the core's cache).
                const uint8_t* ahead = c0 + band < z_ ? w.slab.data() + gi * z_ + c0 + band
                                      : gi + 1 < count ? w.slab.data() + (gi + 1) * z_ : nullptr;
                if (ahead)
                    for (int s = 0; s < k_; ++s)
                        for (size_t x = 0; x < band; x += 64) __builtin_prefetch(ahead + static_cast<size_t>(s) * pitch + x);
                transpose(w.slab.data() + gi * z_ + c0, pitch, static_cast<size_t>(k_), band, w.rows.data(),
                          static_cast<size_t>(n_));
                for (size_t c = 0; c < band; ++c) {
                    uint8_t* word = w.rows.data() + c * static_cast<size_t>(n_);
                    w.codec->encode(word, word, n_);
                }
                transpose(w.rows.data() + k_, static_cast<size_t>(n_), band, static_cast<size_t>(r_), parityOut + c0, pitch);
            }
            for (int s = 0; s < r_; ++s)
                j.crcs.emplace_back(*lay_.sectorAt(k_ + s, j.first + gi), Crc64::of(parityOut + static_cast<size_t>(s) * pitch, z_));
        }
    }

    Input& data_;
    const Layout& lay_;
    const Options& options_;
    const size_t z_;
    const int n_, k_, r_;
    Code code_;
    // The parity sectors as products of the data sectors (regions.h), where
    // the processor has the shuffles that make them faster than encoding
    // codeword by codeword.
    const RegionKernel kernel_;
    const bool products_;
    const std::unique_ptr<const ProductTables> tables_;
    const std::vector<uint8_t> parity_;
    std::vector<int> dataRows_, parityRows_;
};

// The original's checksum and the table's into the header; the metadata
// (the table's entries, then a set's file table: version 3's table sectors,
// version 2's two copies; this is the one place it is put together) and the
// header copies after the parity (and a container's leading copy in its
// place). Version 3's header copies stand in blocks of whole sectors, the
// rest of each zeros.
void writeTableAndCopies(Output& out, Header& h, const Layout& lay, uint64_t base, const std::vector<uint64_t>& entries,
                         std::span<const uint8_t> fileTable)
{
    h.checksum = digestOf(lay, entries);
    std::vector<uint8_t> raw = tableEntryBytes(entries);
    h.tableChecksum = Crc64::of(raw.data(), raw.size());
    raw.insert(raw.end(), fileTable.begin(), fileTable.end());
    if (lay.metadataCoded()) {
        writeMetadata(lay, raw, out, base);
    } else {
        const std::vector<uint8_t> table = encodeTableCopy(raw);
        out.writeAt(table.data(), table.size(), base + lay.tableAOffset());
        out.writeAt(table.data(), table.size(), base + lay.tableBOffset());
    }
    const std::vector<uint8_t> zeros(lay.sector(), 0);
    for (int i = 0; i < kCopies; ++i) {
        const auto record = writeRecord(h, i);
        out.writeAt(record.data(), record.size(), base + lay.copyOffset(i));
        if (lay.metadataCoded() && (i == 1 || i == 2 || i == 3) && lay.sector() > (i == 1 ? 2 : 1) * kRecordSize)
            out.writeAt(zeros.data(), lay.sector() - (i == 1 ? 2 : 1) * kRecordSize,
                        base + lay.copyOffset(i) + kRecordSize);
    }
    if (h.form == Form::Container) {
        const auto record = writeRecord(h, kLeadCopy);
        out.writeAt(record.data(), record.size(), 0);
    }
}

} // namespace

Header protect(Input& data, Output& out, const Params& p, Form form, const Options& options,
               std::span<const uint8_t> fileTable)
{
    Header h = headerFor(data, p, form, options);
    if (!fileTable.empty()) {
        // A set: recovery data alone, beside its files.
        if (form != Form::Detached) throw ToolError("a set's recovery data is written alone, not as a container");
        if (fileTable.size() > kMaxFileTableBytes) throw ToolError("the set's file table is larger than format 2 holds");
        h.version = kVersionSets;
        h.kind = Kind::Set;
        h.fileTableBytes = fileTable.size();
        h.fileTableChecksum = Crc64::of(fileTable.data(), fileTable.size());
    }
    const Layout lay(h);
    const uint64_t base = form == Form::Container ? lay.containerRecoveryOffset() : 0;
    out.reserve(base + lay.recoveryBytes());
    Progress bar(options.progress, options.label, form == Form::Container ? 2 * h.length : h.length);
    if (form == Form::Container) copyOriginal(data, out, lay, bar);
    const std::vector<uint64_t> entries = ParityWriter(data, lay, options).write(out, base, bar);
    bar.finish();
    writeTableAndCopies(out, h, lay, base, entries, fileTable);
    return h;
}

} // namespace rvkec::tool::format2
