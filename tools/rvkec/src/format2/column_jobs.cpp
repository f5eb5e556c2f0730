// SPDX-License-Identifier: MIT
// The pipeline over the columns to decode: the workers and what they share
// (the code, the product tables and the syndrome screen), the jobs read into
// slabs, and their results written out in order.
#include "format2/column_jobs.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "codec/code.h"
#include "codec/regions.h"
#include "common/pipeline.h"
#include "format2/column_decode.h"
#include "io/progress.h"

namespace rvkec::tool::format2 {
namespace {

// The workers, each with its codec and work buffers; the erasure solver and
// the screens where there are product tables.
std::vector<std::unique_ptr<DecodeWorker>> makeWorkers(const Layout& lay, const Code& code, const ProductTables* tables,
                                                       const SyndromeScreen* screen, uint64_t count)
{
    const size_t z = lay.sector();
    const int n = lay.n(), r = lay.parity();
    const uint8_t firstRoot = lay.header().params.firstRoot;
    std::vector<std::unique_ptr<DecodeWorker>> workers;
    for (uint64_t i = 0; i < count; ++i) {
        auto w = std::make_unique<DecodeWorker>();
        w->codec = code.worker();
        if (tables) {
            w->solver = std::make_unique<ErasureSolver>(*tables, n, r, firstRoot);
            w->erasureScreen = std::make_unique<ErasureScreen>(*screen);
            w->changed.resize(z);
            w->syndromes.resize(static_cast<size_t>(r) * kBand);
            w->perCodeword.resize(kBand * static_cast<size_t>(r));
        }
        const size_t all = static_cast<size_t>(n) * z;
        w->recvRows.resize(all);
        w->rows.resize(static_cast<size_t>(n));
        w->stored.resize(static_cast<size_t>(n) * (z + kSkew));
        w->chosen.resize(z);
        workers.push_back(std::move(w));
    }
    return workers;
}

// Each position's sectors of the job's run of columns in one read where they
// lie one after the other, whole; else sector by sector, zeros where missing
// and past a sector's end.
void readSlab(DecodeJob& j, const Layout& lay, const RepairFiles& files, const Survey& s)
{
    const size_t z = lay.sector();
    const uint64_t g0 = j.columns[0].g;
    const size_t used = j.used;
    j.pitch = used * z + kSkew;
    j.slab.reserve(static_cast<size_t>(lay.n()) * j.pitch);
    for (int p = 0; p < lay.n(); ++p) {
        uint8_t* row = j.slab.data() + static_cast<size_t>(p) * j.pitch;
        const auto first = lay.sectorAt(p, g0);
        const auto last = lay.sectorAt(p, g0 + used - 1);
        bool whole = first && last && *last == *first + used - 1;
        for (uint64_t x = whole ? *first : 1; whole && x <= *last; ++x)
            whole = s.state[x] != SectorState::Missing && sectorBytes(lay, x) == z && s.at[x] == s.at[*first] + (x - *first) * z;
        if (whole) {
            size_t got = 0;
            bytesAt(*files.sourceOf(lay, *first), s.at[*first], used * z, row, &got);
            if (got == used * z) continue;
        }
        for (size_t gi = 0; gi < used; ++gi) {
            uint8_t* dst = row + gi * z;
            std::memset(dst, 0, z);
            const auto idx = lay.sectorAt(p, g0 + gi);
            if (!idx || s.state[*idx] == SectorState::Missing) continue;
            size_t got = 0;
            bytesAt(*files.sourceOf(lay, *idx), s.at[*idx], sectorBytes(lay, *idx), dst, &got);
        }
    }
}

// The written sectors of each data slice: runs of consecutive ones in one
// write, from the slab.
void writeRestored(const DecodeJob& j, const Layout& lay, Output& out)
{
    const size_t z = lay.sector();
    for (int p = 0; p < lay.k(); ++p) {
        const uint8_t* row = j.slab.data() + static_cast<size_t>(p) * j.pitch;
        for (size_t i = 0; i < j.used;) {
            const ColumnResult& c = j.columns[i];
            if (c.restored[static_cast<size_t>(p)] == 0) {
                ++i;
                continue;
            }
            const uint64_t d = *lay.sectorAt(p, c.g);
            size_t e = i + 1;
            while (e < j.used && j.columns[e].restored[static_cast<size_t>(p)] != 0 &&
                   lay.dataSectorBytes(d + (e - i - 1)) == z)
                ++e;
            const size_t bytes = static_cast<size_t>(lay.dataSectorBytes(d + (e - i - 1)) + (e - i - 1) * z);
            out.writeAt(row + i * z, bytes, d * z);
            i = e;
        }
    }
}

} // namespace

void decodeColumns(DecodeReport& rep, DataSectors& sectors, const Layout& lay, const RepairFiles& files,
                   const Survey& s, const std::vector<uint64_t>* entries, const std::vector<uint64_t>& todo,
                   Output* out, const Options& options, Belonging* belonging)
{
    const Header& h = lay.header();
    const size_t z = lay.sector();
    const int n = lay.n();
    Code code(h.params, options.decoder);
    // The field's products for the erasure solver, when a column may use it.
    const auto tables = entries && !todo.empty() && bestRegionKernel() != RegionKernel::Scalar && !options.libraryCodewords
                            ? std::make_unique<const ProductTables>(code.field())
                            : nullptr;
    // The band's syndromes settle the codewords with no error or one.
    const auto screen =
        tables ? std::make_unique<const SyndromeScreen>(*tables, n, lay.parity(), h.params.firstRoot) : nullptr;
    // Consecutive columns per job, so that each slice's sectors of the job
    // are read (and written) in one call.
    const uint64_t perJob = columnsPerJob(lay, n, options.jobBytes);
    const uint64_t jobs = (todo.size() + perJob - 1) / perJob;
    const uint64_t workerCount =
        std::max<uint64_t>(1, std::min<uint64_t>(jobs, static_cast<uint64_t>(std::max(1, options.threads))));
    std::vector<std::unique_ptr<DecodeWorker>> workers = makeWorkers(lay, code, tables.get(), screen.get(), workerCount);
    const ColumnContext cx{lay, s, entries, screen.get()};

    Progress repairing(options.progress, options.label + " (repairing)", todo.size() * static_cast<uint64_t>(n) * z);
    size_t nextTodo = 0;
    OrderedPipeline<DecodeJob, DecodeWorker>::run(
        workers, 2 * workers.size(),
        [&](DecodeJob& j) {
            if (nextTodo >= todo.size()) return false;
            j.used = 1;
            while (j.used < perJob && nextTodo + j.used < todo.size() &&
                   todo[nextTodo + j.used] == todo[nextTodo] + j.used)
                ++j.used;
            if (j.columns.size() < j.used) j.columns.resize(j.used);
            for (size_t i = 0; i < j.used; ++i) j.columns[i].g = todo[nextTodo + i];
            nextTodo += j.used;
            return true;
        },
        [&](DecodeJob& j, DecodeWorker& w) {
            readSlab(j, lay, files, s);
            for (size_t i = 0; i < j.used; ++i) decodeColumn(cx, j, i, w);
        },
        [&](DecodeJob& j) {
            for (size_t i = 0; i < j.used; ++i) {
                tallyColumn(rep, sectors, lay, entries, j, i);
                repairing.advance(static_cast<uint64_t>(n) * z);
            }
            if (belonging) sampleBelonging(*belonging, lay, files, s, j);
            if (out) writeRestored(j, lay, *out);
        });
    repairing.finish();
}

} // namespace rvkec::tool::format2
