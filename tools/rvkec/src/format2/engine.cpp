// SPDX-License-Identifier: MIT
// Format 2's encoder and decoder over sector columns.
//
// Encoding: a job reads each data slice's sectors of its columns in one call,
// takes their checksums while they are in the cache, transposes them into Z
// codewords a band at a time, encodes in place, transposes the parity into
// n - k sectors and checksums those; the calling thread writes the parity
// sectors (one run per parity slice and job) and keeps the checksums for the
// table.
//
// Decoding: a survey finds every sector by its checksum (where it belongs,
// or displaced by the shift of its neighbours or by the difference between
// the file's size and the original's) and writes the original in order from
// the sectors as found, skipping the places of the others; only the columns
// with a data sector that is not right are decoded, then patched into the
// output. When the sector table is there and a column has no more damaged
// sectors than n - k, they are all erased and its codewords restored
// together (erasures.h). Otherwise a column's codewords are decoded one by
// one, with errors only first (the missing sectors erased), then with more of the
// damaged sectors erased, longest runs of damage first; a result counts only
// where it leaves every intact sector unchanged and the padding zero, and a
// data sector counts as restored only when it matches its checksum.
#include "format2/engine.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <tuple>

#include "blocks/container.h"
#include "checksums/crc.h"
#include "codec/code.h"
#include "codec/erasures.h"
#include "codec/regions.h"
#include "codec/syndromes.h"
#include "common/errors.h"
#include "common/pipeline.h"
#include "format2/resync.h"

namespace rvkec::tool::format2 {
namespace {

constexpr size_t kJobBytes = size_t{1} << 20;

bool present(SectorState s) { return s == SectorState::Good || s == SectorState::Moved; }

// The bytes [offset, offset + size) of an input, read into `buffer`
// (copied, not viewed in place: a mapped input's pages would count against
// the process, and a file that shrinks meanwhile gives short reads, not a
// fault); returns `buffer` and sets *got to how many are there.
const uint8_t* bytesAt(Input& in, uint64_t offset, size_t size, uint8_t* buffer, size_t* got)
{
    *got = offset < in.size() ? in.readAt(buffer, static_cast<size_t>(std::min<uint64_t>(size, in.size() - offset)), offset) : 0;
    return buffer;
}

// Codewords transposed at a time: a band of this many columns of the k data
// sectors, its codewords and their parity stay in the core's cache.
constexpr size_t kBand = 256;

// Sequential reads of small ranges through windows of a megabyte, so that
// a survey of every sector costs a read per megabyte, not per sector. A
// survey looks at two or three places at once (a damaged sector at its
// place, at the displacement of the sectors before it and at the size
// difference), each moving forward, so it keeps three windows and refills
// the one used least recently: one window would be read again for every
// damaged sector when the file's size is off.
class WindowReader {
public:
    // Windows no larger than the input (a small file's survey allocates
    // and clears no megabyte), each allocated when first needed.
    explicit WindowReader(Input& in) : in_(in), size_(static_cast<size_t>(std::clamp<uint64_t>(in.size(), 1, kWindow)))
    {
        windows_.reserve(kWindows);
    }
    // The bytes [offset, offset + size), size at most a sector; *got of them
    // are there.
    const uint8_t* at(uint64_t offset, size_t size, size_t* got)
    {
        Window* w = nullptr;
        for (Window& x : windows_)
            if (offset >= x.start && offset + size <= x.start + x.filled) w = &x;
        if (!w) {
            if (windows_.size() < kWindows) {
                windows_.push_back(Window{std::vector<uint8_t>(size_), 0, 0, 0});
                w = &windows_.back();
            } else {
                w = &*std::min_element(windows_.begin(), windows_.end(),
                                       [](const Window& a, const Window& b) { return a.used < b.used; });
            }
            w->start = offset;
            w->filled = offset < in_.size() ? in_.readAt(w->buf.data(),
                                                         static_cast<size_t>(std::min<uint64_t>(size_, in_.size() - offset)), offset)
                                            : 0;
        }
        w->used = ++clock_;
        const size_t skip = static_cast<size_t>(offset - w->start);
        *got = skip < w->filled ? std::min(size, w->filled - skip) : 0;
        return w->buf.data() + (offset - w->start);
    }

private:
    static constexpr size_t kWindow = size_t{1} << 20;
    static constexpr size_t kWindows = 3;
    struct Window {
        std::vector<uint8_t> buf;
        uint64_t start;
        size_t filled;
        uint64_t used;
    };
    Input& in_;
    size_t size_;
    std::vector<Window> windows_; // at most kWindows, room reserved
    uint64_t clock_ = 0;
};

// Bytes added to a row of sectors, so that rows of 4 KiB multiples do not
// all fall into the same cache sets (the transposition reads 16 at a time).
constexpr size_t kSkew = 64;

// A job's sectors by default (encoding: its data sectors; decoding: all of
// its columns' sectors).
constexpr size_t kJobSectorBytes = size_t{4} << 20;

// Columns per job: `rows` sectors of each column count against the job size.
uint64_t columnsPerJob(const Layout& lay, int rows, size_t jobBytes)
{
    const uint64_t column = static_cast<uint64_t>(rows) * lay.sector();
    return std::max<uint64_t>(1, (jobBytes ? jobBytes : kJobSectorBytes) / column);
}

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

// CRC-64 of the original from the data sectors' checksums, in order.
uint64_t digestOf(const Layout& lay, const std::vector<uint64_t>& crcs)
{
    const uint64_t shiftZ = Crc64::shift(lay.sector());
    uint64_t crc = 0;
    for (uint64_t d = 0; d < lay.dataSectors(); ++d) {
        const size_t len = lay.dataSectorBytes(d);
        crc = len == lay.sector() ? Crc64::combineShifted(crc, crcs[d], shiftZ) : Crc64::combine(crc, crcs[d], len);
    }
    return crc;
}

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

std::optional<Located> detect(Input& in)
{
    if (auto l = locate(in, false)) return l;
    const uint64_t size = in.size();
    std::array<uint8_t, tool::kRecordSize> buf{};
    for (uint64_t pos : {uint64_t{0}, uint64_t{tool::kRecordSize}, size - std::min<uint64_t>(size, 2 * tool::kRecordSize),
                         size - std::min<uint64_t>(size, tool::kRecordSize)}) {
        if (pos + tool::kRecordSize > size || in.readAt(buf.data(), tool::kRecordSize, pos) != tool::kRecordSize) continue;
        if (tool::readRecord(buf).state == RecordState::Valid) return std::nullopt;
    }
    return locate(in, true);
}

std::optional<Located> locate(Input& file, bool scan)
{
    const uint64_t size = file.size();
    std::array<uint8_t, kRecordSize> buf{};
    RecordReader reader;
    // The header of a valid record at `pos`, and where its R begins.
    auto recordAt = [&](uint64_t pos) -> std::optional<std::pair<Header, uint64_t>> {
        if (pos + kRecordSize > size) return std::nullopt;
        if (file.readAt(buf.data(), kRecordSize, pos) != kRecordSize) return std::nullopt;
        const RecordRead r = reader.read(buf);
        if (r.state != RecordState::Valid) return std::nullopt;
        if (r.copy == kLeadCopy) return std::make_pair(r.header, pos + kLeadBytes + r.header.length);
        const Layout lay(r.header);
        const uint64_t off = lay.copyOffset(r.copy);
        if (pos < off) return std::nullopt;
        return std::make_pair(r.header, pos - off);
    };
    // The copies of a header at their places: intact, and read only after
    // correction.
    auto countCopies = [&](const Header& h, uint64_t base) {
        std::pair<int, int> c{0, 0};
        const Layout lay(h);
        const int copies = kCopies + (h.form == Form::Container ? 1 : 0);
        for (int i = 0; i < copies; ++i) {
            if (i == kLeadCopy && base < kLeadBytes + h.length) continue; // the original is shorter: no place for it
            const uint64_t pos = i == kLeadCopy ? base - kLeadBytes - h.length : base + lay.copyOffset(i);
            if (pos + kRecordSize > size || file.readAt(buf.data(), kRecordSize, pos) != kRecordSize) continue;
            const RecordRead r = reader.read(buf);
            if (r.state != RecordState::Valid || !(r.header == h) || r.copy != i) continue;
            (r.corrected == 0 ? c.first : c.second) += 1;
        }
        return c;
    };
    // Where a candidate lies in the file and, when found by searching,
    // whether the bytes around it are more than its code could explain as
    // damage: more than (n - k) / n of its size.
    auto place = [&](Located& l) {
        const Layout lay(l.header);
        const bool container = l.header.form == Form::Container;
        const uint64_t original = container ? kLeadBytes + l.header.length : 0;
        l.copies = kCopies + (container ? 1 : 0);
        l.fileSize = size;
        l.spanStart = l.base - std::min(l.base, original);
        const uint64_t spanEnd = std::min(size, l.base + std::min(lay.recoveryBytes(), size));
        l.spanBytes = spanEnd > l.spanStart ? spanEnd - l.spanStart : 0;
        const uint64_t whole = original + lay.recoveryBytes();
        const uint64_t reach = whole / static_cast<uint64_t>(lay.n()) * static_cast<uint64_t>(lay.parity());
        l.embedded = l.scanned && size - l.spanBytes > reach;
    };
    std::optional<Located> best;
    // A candidate replaces the best so far when it explains the file where
    // the best does not, or as well and more copies hold it (or as many,
    // with `searching`: the later wins).
    auto consider = [&](const std::pair<Header, uint64_t>& found, bool searching) {
        if (best && best->header == found.first && best->base == found.second) return;
        Located c;
        c.header = found.first;
        c.base = found.second;
        std::tie(c.copiesIntact, c.copiesCorrected) = countCopies(c.header, c.base);
        c.scanned = searching;
        place(c);
        if (best) {
            const auto rank = [](const Located& l) { return std::make_pair(!l.embedded, l.copiesIntact + l.copiesCorrected); };
            if (rank(c) < rank(*best) || (rank(c) == rank(*best) && !searching)) return;
        }
        best = c;
    };
    for (uint64_t pos : {size >= 128 ? size - 128 : size, size >= 256 ? size - 256 : size, uint64_t{0}, uint64_t{128}})
        if (auto r = recordAt(pos)) consider(*r, false);
    if (!best && scan) {
        // Every occurrence of "RVKEC" (the magic's bytes 1..5) starts a
        // candidate one byte earlier; on a tie the later wins (an original
        // may itself hold records, but they come before R's).
        static constexpr uint8_t kNeedle[] = {'R', 'V', 'K', 'E', 'C'};
        std::vector<uint8_t> chunk(kJobBytes + sizeof kNeedle);
        for (uint64_t at = 0; at < size; at += kJobBytes) {
            const size_t got = file.readAt(chunk.data(), chunk.size(), at);
            for (size_t i = 0; i + sizeof kNeedle <= got;) {
                const uint8_t* hit = static_cast<const uint8_t*>(std::memchr(chunk.data() + i, 'R', got - i));
                if (!hit) break;
                i = static_cast<size_t>(hit - chunk.data());
                if (i >= kJobBytes) break;
                if (i + sizeof kNeedle <= got && std::memcmp(hit, kNeedle, sizeof kNeedle) == 0 && at + i >= 1)
                    if (auto r = recordAt(at + i - 1)) consider(*r, true);
                ++i;
            }
        }
    }
    if (!best) return std::nullopt;
    return best;
}

bool DecodeReport::repaired() const
{
    if (!intact()) return false;
    return sectors[0][static_cast<int>(SectorState::Moved)] || sectors[0][static_cast<int>(SectorState::Bad)] ||
           sectors[0][static_cast<int>(SectorState::Missing)] || sectors[0][static_cast<int>(SectorState::Unknown)] ||
           dataRegion != where.header.length;
}

namespace {

struct Survey {
    std::vector<uint64_t> at; // offset in its file (data or recovery)
    std::vector<SectorState> state;
    std::vector<uint32_t> run; // length of the run of damaged sectors it is in
};

// Runs of consecutive damaged sectors in [from, to).
void markRuns(Survey& s, uint64_t from, uint64_t to)
{
    for (uint64_t i = from; i < to;) {
        if (present(s.state[i])) {
            ++i;
            continue;
        }
        uint64_t j = i;
        while (j < to && !present(s.state[j])) ++j;
        for (uint64_t x = i; x < j; ++x) s.run[x] = static_cast<uint32_t>(std::min<uint64_t>(j - i, UINT32_MAX));
        i = j;
    }
}

// Finds sectors [from, to) of the table in `in` (null: all missing): sector i
// belongs at expected(i) with length len(i), within [regionStart, regionEnd).
// The first pass goes through the sectors in order and hands each to
// emit(i, bytes, len): its bytes when it was found (valid until the next
// read), null when not (yet).
template <class Expected, class Length, class Emit>
void surveyRange(Survey& s, const std::vector<uint64_t>* table, Input* in, uint64_t regionStart, uint64_t regionEnd,
                 int64_t sizeDelta, uint64_t from, uint64_t to, Expected expected, Length len, size_t z,
                 Progress& progress, Emit emit)
{
    std::optional<WindowReader> reader;
    if (in) reader.emplace(*in);
    int64_t current = 0;
    for (uint64_t i = from; i < to; ++i) {
        const uint64_t home = expected(i);
        const size_t bytes = len(i);
        auto fits = [&](int64_t delta, uint64_t* pos) {
            const int64_t p = static_cast<int64_t>(home) + delta;
            if (p < static_cast<int64_t>(regionStart) || static_cast<uint64_t>(p) + bytes > regionEnd) return false;
            *pos = static_cast<uint64_t>(p);
            return true;
        };
        s.state[i] = SectorState::Missing;
        uint64_t pos = 0;
        if (!in || !table) {
            if (in && fits(0, &pos)) {
                s.state[i] = SectorState::Unknown;
                s.at[i] = pos;
            }
            emit(i, nullptr, bytes);
            continue;
        }
        const int64_t candidates[3] = {current, 0, sizeDelta};
        const uint8_t* found = nullptr;
        for (int c = 0; c < 3 && !found; ++c) {
            if (c > 0 && (candidates[c] == current || (c == 2 && candidates[2] == 0))) continue;
            if (!fits(candidates[c], &pos)) continue;
            size_t got = 0;
            const uint8_t* b = reader->at(pos, bytes, &got);
            if (got == bytes && Crc64::of(b, bytes) == (*table)[i]) {
                found = b;
                current = candidates[c];
                s.state[i] = candidates[c] == 0 ? SectorState::Good : SectorState::Moved;
                s.at[i] = pos;
            }
        }
        if (!found && fits(current, &pos)) {
            s.state[i] = SectorState::Bad;
            s.at[i] = pos;
        }
        emit(i, found, bytes);
        progress.advance(bytes);
    }
    if (!table || !in) return;
    // A run of damaged sectors may begin where bytes were inserted or
    // deleted: the sectors after it lie displaced by the shift. The first few
    // are looked for near their place, and when one turns up, the rest of the
    // run is tried at its displacement.
    constexpr uint64_t kProbe = 4;   // sectors of a run looked for, and the shortest run probed
    constexpr uint64_t kReach = 2;   // sectors of displacement looked across
    auto isAt = [&](uint64_t i, int64_t delta) {
        const int64_t p = static_cast<int64_t>(expected(i)) + delta;
        if (p < static_cast<int64_t>(regionStart) || static_cast<uint64_t>(p) + len(i) > regionEnd) return false;
        size_t got = 0;
        const uint8_t* b = reader->at(static_cast<uint64_t>(p), len(i), &got);
        if (got != len(i) || Crc64::of(b, len(i)) != (*table)[i]) return false;
        s.state[i] = delta == 0 ? SectorState::Good : SectorState::Moved;
        s.at[i] = static_cast<uint64_t>(p);
        return true;
    };
    for (uint64_t a = from; a < to;) {
        if (present(s.state[a])) {
            ++a;
            continue;
        }
        uint64_t b = a;
        while (b < to && !present(s.state[b])) ++b;
        if (b - a >= kProbe) {
            const int64_t before = a > from ? static_cast<int64_t>(s.at[a - 1]) - static_cast<int64_t>(expected(a - 1)) : 0;
            std::vector<Sought> first;
            for (uint64_t i = a; i < a + kProbe; ++i)
                if (len(i) == z) first.push_back(Sought{(*table)[i], i});
            const int64_t lo = static_cast<int64_t>(expected(a)) + before - static_cast<int64_t>(kReach * z);
            const int64_t hi = static_cast<int64_t>(expected(a + kProbe - 1) + z) + before + static_cast<int64_t>(kReach * z);
            const uint64_t scanFrom = static_cast<uint64_t>(std::max<int64_t>(lo, static_cast<int64_t>(regionStart)));
            if (scanFrom >= regionEnd) break;
            const uint64_t scanTo = static_cast<uint64_t>(std::clamp<int64_t>(hi, static_cast<int64_t>(scanFrom), static_cast<int64_t>(regionEnd)));
            int64_t delta = 0;
            uint64_t last = a;
            bool hit = false;
            WindowFinder(z, std::move(first)).scan(*in, scanFrom, scanTo, [&](uint64_t idx, uint64_t offset) {
                if (present(s.state[idx])) return false;
                s.state[idx] = SectorState::Moved;
                s.at[idx] = offset;
                delta = static_cast<int64_t>(offset) - static_cast<int64_t>(expected(idx));
                last = std::max(last, idx);
                hit = true;
                return true;
            });
            if (hit)
                for (uint64_t i = last + 1; i < b; ++i) isAt(i, delta);
        }
        a = b;
    }
    // Where the size is off, or sectors were found displaced, the sectors
    // still missing may lie anywhere that no sector found covers: a rolling
    // checksum over those gaps finds them.
    bool shifted = sizeDelta != 0;
    std::vector<Sought> sought;
    std::vector<std::pair<uint64_t, uint64_t>> covered;
    for (uint64_t i = from; i < to; ++i) {
        if (s.state[i] == SectorState::Moved) shifted = true;
        if (present(s.state[i])) covered.emplace_back(s.at[i], s.at[i] + len(i));
        else if (len(i) == z) sought.push_back(Sought{(*table)[i], i});
    }
    if (shifted && !sought.empty()) {
        std::sort(covered.begin(), covered.end());
        const WindowFinder finder(z, std::move(sought));
        uint64_t gapStart = regionStart;
        auto take = [&](uint64_t idx, uint64_t offset) {
            if (present(s.state[idx])) return false;
            s.state[idx] = SectorState::Moved;
            s.at[idx] = offset;
            return true;
        };
        for (size_t c = 0; c <= covered.size(); ++c) {
            const uint64_t gapEnd = c < covered.size() ? covered[c].first : regionEnd;
            if (gapEnd > gapStart) finder.scan(*in, gapStart, gapEnd, take);
            if (c < covered.size()) gapStart = std::max(gapStart, covered[c].second);
        }
    }
    if (!shifted) return;
    // A damaged sector lies displaced like the sectors found around it: read
    // from there, it holds only its own errors, not a shifted copy of its
    // bytes (which would be an error in every codeword of its column). The
    // first pass placed it by the displacement found before it; sectors
    // found later (near a run's start, or by the rolling checksum) may say
    // otherwise. Where the sectors before and after it disagree, the shift
    // lies between them and the one before holds.
    std::vector<int64_t> after(static_cast<size_t>(to - from));
    bool haveAfter = false;
    int64_t next = 0;
    for (uint64_t i = to; i-- > from;) {
        if (present(s.state[i])) {
            next = static_cast<int64_t>(s.at[i]) - static_cast<int64_t>(expected(i));
            haveAfter = true;
        }
        after[static_cast<size_t>(i - from)] = haveAfter ? next : INT64_MIN;
    }
    bool haveBefore = false;
    int64_t prior = 0;
    for (uint64_t i = from; i < to; ++i) {
        if (present(s.state[i])) {
            prior = static_cast<int64_t>(s.at[i]) - static_cast<int64_t>(expected(i));
            haveBefore = true;
            continue;
        }
        if (s.state[i] != SectorState::Bad) continue;
        const int64_t later = after[static_cast<size_t>(i - from)];
        if (!haveBefore && later == INT64_MIN) continue;
        const int64_t delta = haveBefore ? prior : later;
        const int64_t p = static_cast<int64_t>(expected(i)) + delta;
        if (p < static_cast<int64_t>(regionStart) || static_cast<uint64_t>(p) + len(i) > regionEnd) continue;
        s.at[i] = static_cast<uint64_t>(p);
    }
}

// A damaged sector filled with one value but for a few bytes (zeroed or
// blanked, then hit by scattered errors like its neighbours): overwritten,
// as good as missing. An intact sector may look so too; erasing it costs
// one erasure of the column's budget, and the decoded result is checked
// either way.
bool overwritten(const uint8_t* b, size_t len)
{
    if (len < 2) return false;
    // At most `spare` bytes differ from the value, so at most twice as many
    // neighbouring pairs differ: a quick test, which a sector of other bytes
    // fails, before the count.
    const size_t spare = len >= 64 ? len / 16 : 0;
    size_t differ = 0;
    for (size_t x = 0; x + 1 < len; x += 256) {
        differ += countDifferences(b + x, b + x + 1, std::min<size_t>(256, len - 1 - x));
        if (differ > 2 * spare) return false;
    }
    uint32_t counts[256] = {};
    for (size_t x = 0; x < len; ++x) counts[b[x]] += 1;
    const uint32_t most = *std::max_element(std::begin(counts), std::end(counts));
    return most == len || (len >= 64 && most >= len - len / 16);
}

struct DecodeWorker {
    std::unique_ptr<RowCodec> codec;
    std::unique_ptr<ErasureSolver> solver;
    std::unique_ptr<ErasureScreen> erasureScreen;
    std::vector<uint8_t> changed; // per codeword of a column: non-zero where a byte changed
    // A column's codewords as found ([Z][n]), the one being decoded, and
    // sectors of the column as rows ([n][Z + kSkew]: restored by the erasure
    // solver, or as found).
    std::vector<uint8_t> recvRows, rows, stored;
    // A band's syndromes as rows ([n - k][kBand]) and per codeword ([kBand][n - k]).
    std::vector<uint8_t> syndromes, perCodeword;
    std::vector<int> chosen;
};

struct ColumnResult {
    uint64_t g = 0;
    std::vector<uint8_t> restored; // per data position: 1 restored, 2 left damaged, 0 untouched
    uint64_t corrected = 0, symbols = 0;
    bool failed = false;
    int damagedSectors = 0;
};

// A run of consecutive columns and their sectors: position j's sectors of
// the run lie one after the other in the slab ([j][column][Z], rows `pitch`
// bytes apart), read in one call where they lie so in their file. The
// column's restored data sectors replace their bytes as found, so the
// output's runs go out from the slab.
struct DecodeJob {
    std::vector<ColumnResult> columns;
    size_t used = 0;
    size_t pitch = 0;
    IoBuffer slab;
};

// CRC-64 of `length` zero bytes, from those of runs of 1, 2, 4, ... bytes.
uint64_t zerosCrc(uint64_t length)
{
    static constexpr uint8_t kZero = 0;
    uint64_t crc = 0, run = Crc64::of(&kZero, 1);
    for (uint64_t runLength = 1; length != 0; length >>= 1) {
        if (length & 1) crc = Crc64::combine(crc, run, runLength);
        if (length > 1) {
            run = Crc64::combine(run, run, runLength);
            runLength *= 2;
        }
    }
    return crc;
}

// A header whose layout the files cannot back, without the sector table:
// nothing says which bytes are right, nor where they belong. The bytes
// present of the original go out as found, at their places; the rest of the
// output is a hole (zeros), and all of it is unconfirmed. Nothing is kept
// per sector, so a header claiming far more than the files hold costs
// nothing for its claim.
void salvage(DecodeReport& rep, Input* data, uint64_t dataStart, const Layout& lay, uint64_t recoveryEnd,
             Output* out, const Options& options)
{
    const Header& h = lay.header();
    const size_t z = lay.sector();
    rep.surveyed = false;
    Progress copying(options.progress, options.label + " (copying)", rep.dataRegion);
    IoBuffer buf;
    buf.reserve(static_cast<size_t>(std::min<uint64_t>(kJobBytes, std::max<uint64_t>(rep.dataRegion, 1))));
    Crc64 crc;
    for (uint64_t at = 0; at < rep.dataRegion;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(buf.capacity(), rep.dataRegion - at));
        const size_t got = data->readAt(buf.data(), want, dataStart + at);
        if (got != want) throw ToolError(data->name() + ": the input changed while it was read");
        crc.update(buf.data(), got);
        if (out) out->write(buf.data(), got);
        at += got;
        copying.advance(got);
    }
    copying.finish();
    const uint64_t rest = h.length - rep.dataRegion;
    if (out) out->skip(rest);
    rep.checksum = Crc64::combine(crc.value(), zerosCrc(rest), rest);
    // Every sector counted: those whose bytes are all there unchecked, the
    // others missing. (The data region ends before the last data sector.)
    const auto unknown = static_cast<int>(SectorState::Unknown), missing = static_cast<int>(SectorState::Missing);
    rep.sectors[0][unknown] = rep.dataRegion / z;
    rep.sectors[0][missing] = lay.dataSectors() - rep.sectors[0][unknown];
    const uint64_t parityAt = rep.where.base + lay.parityOffset();
    rep.sectors[1][unknown] = recoveryEnd > parityAt ? std::min(lay.paritySectors(), (recoveryEnd - parityAt) / z) : 0;
    rep.sectors[1][missing] = lay.paritySectors() - rep.sectors[1][unknown];
    rep.columnsFailed = lay.columns();
    rep.damaged.push_back(ByteRange{0, h.length});
}

} // namespace

DecodeReport decode(Input* data, uint64_t dataStart, uint64_t dataEnd, Input& recovery, const Located& where,
                      Output* out, const Options& options)
{
    DecodeReport rep;
    rep.where = where;
    const Header& h = where.header;
    const Layout lay(h);
    const size_t z = lay.sector();
    const int n = h.params.n, k = h.params.k, r = h.params.parity();
    const uint64_t base = where.base;
    const uint64_t recEnd = recovery.size();
    if (!data) dataStart = dataEnd = 0;
    else dataEnd = std::min(dataEnd, data->size()); // R placed past the end: only what is there
    dataStart = std::min(dataStart, dataEnd);
    rep.dataRegion = dataEnd - dataStart;
    rep.recoveryRegion = recEnd > base ? recEnd - base : 0;
    rep.columns = lay.columns();
    rep.dataMissing = data == nullptr;
    // Each column needs all but n - k of its stored sectors, so the data
    // sectors' worth of bytes at least must be there (less the last
    // sector's shortfall). A header that claims more describes no file
    // these could restore: the files were cut short, or the header is
    // another file's. Nothing is sized by its claimed length until the
    // sector table, whole in the file, vouches for it.
    rep.unbacked = rep.dataRegion + rep.recoveryRegion + z < h.length;

    // The table, from either copy (what the file holds of it).
    auto readSpan = [&](uint64_t offset, uint64_t size, std::vector<uint8_t>& buf) {
        buf.resize(static_cast<size_t>(offset < recEnd ? std::min(size, recEnd - offset) : 0));
        const size_t got = buf.empty() ? 0 : recovery.readAt(buf.data(), buf.size(), offset);
        buf.resize(got);
        return std::span<const uint8_t>(buf);
    };
    const auto wholeInFile = [&](uint64_t offset) { return base + offset + lay.tableCopyBytes() <= recEnd; };
    // A table row lost in both copies is tried with the CRC-64s of its
    // sectors as found, at their places.
    std::vector<uint8_t> sectorBytes;
    const SectorChecksum found = [&](uint64_t i) -> std::optional<uint64_t> {
        const bool isData = i < lay.dataSectors();
        Input* in = isData ? data : &recovery;
        const uint64_t at = isData ? dataStart + i * z : base + lay.paritySectorOffset(i - lay.dataSectors());
        const size_t size = isData ? lay.dataSectorBytes(i) : z;
        if (!in || !in->seekable() || at + size > (isData ? dataEnd : recEnd)) return std::nullopt;
        sectorBytes.resize(size);
        if (in->readAt(sectorBytes.data(), size, at) != size) return std::nullopt;
        return Crc64::of(sectorBytes.data(), size);
    };
    std::optional<std::vector<uint64_t>> table;
    if (!rep.unbacked || wholeInFile(lay.tableAOffset()) || wholeInFile(lay.tableBOffset())) {
        std::vector<uint8_t> copyA, copyB;
        table = decodeTableCopies(lay, readSpan(base + lay.tableAOffset(), lay.tableCopyBytes(), copyA),
                                  readSpan(base + lay.tableBOffset(), lay.tableCopyBytes(), copyB),
                                  &rep.tableCopiesIntact, found);
    }
    rep.tableLost = !table;
    if (rep.unbacked && !table) {
        salvage(rep, data, dataStart, lay, recEnd, out, options);
        return rep;
    }
    const std::vector<uint64_t>* entries = table ? &*table : nullptr;

    // Where each sector is.
    Progress checking(options.progress, options.label + " (checking)", rep.dataRegion + rep.recoveryRegion);
    Survey s;
    s.at.assign(static_cast<size_t>(lay.sectors()), 0);
    s.state.assign(static_cast<size_t>(lay.sectors()), SectorState::Missing);
    s.run.assign(static_cast<size_t>(lay.sectors()), 0);
    const uint64_t nd = lay.dataSectors();
    // The original goes out in order while the data sectors are surveyed:
    // each sector found, as it is found (checked against its checksum); the
    // places of the others skipped (zeros, a hole in a file), runs of them
    // in one call. Those found later (displaced) are written after the
    // survey, the damaged ones when their columns are decoded (every one of
    // them is, restored or not).
    // Every byte of the output is written when the original's whole length
    // is there to read (damaged sectors too, restored or as found).
    if (out && data && data->size() >= dataStart + h.length) out->reserve(h.length);
    std::vector<uint8_t> written; // data sectors written during the survey
    uint64_t skipped = 0;         // bytes to skip before the next write
    if (out) written.assign(static_cast<size_t>(nd), 0);
    auto emitData = [&](uint64_t d, const uint8_t* b, size_t len) {
        if (!out) return;
        if (!b) {
            skipped += len;
            return;
        }
        if (skipped) out->skip(skipped);
        skipped = 0;
        out->write(b, len);
        written[static_cast<size_t>(d)] = 1;
    };
    surveyRange(s, entries, data, dataStart, dataEnd, static_cast<int64_t>(rep.dataRegion) - static_cast<int64_t>(h.length), 0,
                nd, [&](uint64_t d) { return dataStart + d * z; }, [&](uint64_t d) { return lay.dataSectorBytes(d); }, z,
                checking, emitData);
    if (out && skipped) out->skip(skipped);
    surveyRange(s, entries, &recovery, base, recEnd,
                static_cast<int64_t>(rep.recoveryRegion) - static_cast<int64_t>(lay.recoveryBytes()), nd, lay.sectors(),
                [&](uint64_t i) { return base + lay.paritySectorOffset(i - nd); }, [&](uint64_t) { return z; }, z,
                checking, [](uint64_t, const uint8_t*, size_t) {});
    checking.finish();
    markRuns(s, 0, nd);
    markRuns(s, nd, lay.sectors());
    for (uint64_t i = 0; i < lay.sectors(); ++i) rep.sectors[i < nd ? 0 : 1][static_cast<int>(s.state[i])] += 1;

    auto sourceOf = [&](uint64_t idx) -> Input* { return idx < nd ? data : &recovery; };
    auto lengthOf = [&](uint64_t idx) { return idx < nd ? lay.dataSectorBytes(idx) : z; };

    // The sectors found only after the first pass (displaced), in place.
    std::vector<uint64_t> finalCrc(static_cast<size_t>(nd));
    std::vector<uint8_t> sectorDamaged(static_cast<size_t>(nd), 0);
    {
        std::vector<uint8_t> buf;
        for (uint64_t d = 0; d < nd; ++d) {
            if (!present(s.state[d])) continue;
            finalCrc[d] = (*entries)[d];
            if (!out || written[static_cast<size_t>(d)]) continue;
            const size_t len = lay.dataSectorBytes(d);
            buf.resize(len);
            size_t got = 0;
            bytesAt(*data, s.at[d], len, buf.data(), &got);
            if (got != len) throw ToolError(data->name() + ": the input changed while it was read");
            out->writeAt(buf.data(), len, d * z);
        }
    }
    written = {};

    // The columns that need decoding: those with a data sector to restore
    // (damaged parity alone changes nothing in the output).
    std::vector<uint64_t> todo;
    for (uint64_t g = 0; g < lay.columns(); ++g) {
        for (int j = 0; j < k; ++j) {
            const auto idx = lay.sectorAt(j, g);
            if (idx && !present(s.state[*idx])) {
                todo.push_back(g);
                break;
            }
        }
    }
    rep.columnsDecoded = todo.size();

    Code code(h.params, options.decoder);
    // The field's products for the erasure solver, when a column may use it.
    const auto tables = entries && !todo.empty() && bestRegionKernel() != RegionKernel::Scalar && !options.libraryCodewords
                            ? std::make_unique<const ProductTables>(code.field())
                            : nullptr;
    // The band's syndromes settle the codewords with no error or one.
    const auto screen = tables ? std::make_unique<const SyndromeScreen>(*tables, n, r, h.params.firstRoot) : nullptr;
    // Consecutive columns per job, so that each slice's sectors of the job
    // are read (and written) in one call.
    const uint64_t perJob = columnsPerJob(lay, n, options.jobBytes);
    const uint64_t jobs = (todo.size() + perJob - 1) / perJob;
    std::vector<std::unique_ptr<DecodeWorker>> workers;
    const uint64_t workerCount =
        std::max<uint64_t>(1, std::min<uint64_t>(jobs, static_cast<uint64_t>(std::max(1, options.threads))));
    const size_t spitch = z + kSkew; // rows of w.stored
    for (uint64_t i = 0; i < workerCount; ++i) {
        auto w = std::make_unique<DecodeWorker>();
        w->codec = code.worker();
        if (tables) {
            w->solver = std::make_unique<ErasureSolver>(*tables, n, r, h.params.firstRoot);
            w->erasureScreen = std::make_unique<ErasureScreen>(*screen);
            w->changed.resize(z);
            w->syndromes.resize(static_cast<size_t>(r) * kBand);
            w->perCodeword.resize(kBand * static_cast<size_t>(r));
        }
        const size_t all = static_cast<size_t>(n) * z;
        w->recvRows.resize(all);
        w->rows.resize(static_cast<size_t>(n));
        w->stored.resize(static_cast<size_t>(n) * spitch);
        w->chosen.resize(z);
        workers.push_back(std::move(w));
    }

    // Decodes column gi of the job, whose sectors are in the slab.
    auto decodeColumn = [&](DecodeJob& job, size_t gi, DecodeWorker& w) {
        ColumnResult& res = job.columns[gi];
        const uint64_t g = res.g;
        uint8_t* const column = job.slab.data() + gi * z; // position j's sector at + j * pitch
        const size_t pitch = job.pitch;
        res.restored.assign(static_cast<size_t>(k), 0);
        res.corrected = res.symbols = 0;
        res.failed = false;
        std::vector<int> missing, bad, zero; // zero: no sector there (padding)
        std::vector<uint32_t> score(static_cast<size_t>(n), 0);
        std::vector<uint8_t> known(static_cast<size_t>(n), 0); // 1: intact sector, 2: padding
        std::vector<size_t> valid(static_cast<size_t>(n), z);   // bytes before a sector's padding
        for (int j = 0; j < n; ++j) {
            const auto idx = lay.sectorAt(j, g);
            if (!idx) {
                known[j] = 2;
                zero.push_back(j);
                continue;
            }
            const SectorState st = s.state[*idx];
            const size_t len = lengthOf(*idx);
            valid[static_cast<size_t>(j)] = len;
            if (present(st)) {
                known[j] = 1;
            } else if (st == SectorState::Missing) {
                missing.push_back(j);
            } else {
                bad.push_back(j);
                score[j] = overwritten(column + static_cast<size_t>(j) * pitch, len) ? UINT32_MAX : s.run[*idx];
            }
        }
        res.damagedSectors = static_cast<int>(missing.size() + bad.size());
        // With the table, intact sectors are known to be right, so when the
        // damaged ones are few enough to erase them all, every codeword of
        // the column has just those erasures: all of them restored at once,
        // and kept when every restored data sector matches its checksum
        // (else decoded codeword by codeword below, as when they are many).
        if (w.solver && static_cast<int>(missing.size() + bad.size()) <= r) {
            std::vector<int> erased = missing;
            erased.insert(erased.end(), bad.begin(), bad.end());
            std::sort(erased.begin(), erased.end());
            if (w.solver->prepare(erased, zero)) {
                w.solver->solve(column, pitch, z, w.stored.data(), spitch);
                bool right = true;
                for (int j : erased) {
                    if (j >= k) continue;
                    const auto idx = lay.sectorAt(j, g);
                    right = right && Crc64::of(w.stored.data() + static_cast<size_t>(j) * spitch, lengthOf(*idx)) ==
                                         (*entries)[*idx];
                }
                if (right) {
                    // The codewords and bytes the restoration changed, as
                    // the decoder's corrections are counted.
                    std::fill(w.changed.begin(), w.changed.end(), 0);
                    for (int j : erased) {
                        const uint8_t* now = w.stored.data() + static_cast<size_t>(j) * spitch;
                        const uint8_t* was = column + static_cast<size_t>(j) * pitch;
                        res.symbols += countDifferences(now, was, z);
                        for (size_t c = 0; c < z; ++c) w.changed[c] |= now[c] ^ was[c];
                    }
                    res.corrected += z - static_cast<size_t>(std::count(w.changed.begin(), w.changed.end(), 0));
                    for (int j : erased) {
                        if (j >= k) continue;
                        std::memcpy(column + static_cast<size_t>(j) * pitch,
                                    w.stored.data() + static_cast<size_t>(j) * spitch, z);
                        res.restored[static_cast<size_t>(j)] = 1;
                    }
                    return;
                }
            }
        }
        // Erasure sets to try, smallest first. With the table, intact
        // sectors are known to be right, so when the damaged ones are few
        // enough to erase them all, that alone restores every codeword.
        std::vector<std::vector<int>> attempts;
        if (entries && static_cast<int>(missing.size() + bad.size()) <= r) {
            std::vector<int> all = missing;
            all.insert(all.end(), bad.begin(), bad.end());
            std::sort(all.begin(), all.end());
            attempts.push_back(all);
        } else if (static_cast<int>(missing.size()) <= r) {
            attempts.push_back(missing);
            for (uint32_t threshold : {UINT32_MAX, 256u, 32u, 8u, 2u, 1u}) {
                std::vector<int> set = missing;
                for (int j : bad)
                    if (score[j] >= threshold) set.push_back(j);
                std::sort(set.begin(), set.end());
                if (static_cast<int>(set.size()) > r) break;
                if (set.size() != attempts.back().size()) attempts.push_back(set);
            }
        }
        // The last data sector's padding is known too.
        auto rowAcceptable = [&](const uint8_t* row, const uint8_t* was, size_t c) {
            for (int j = 0; j < n; ++j) {
                if (known[j] == 1 && row[j] != was[j]) return false;
                if (known[j] == 2 && row[j] != 0) return false;
                if (c >= valid[static_cast<size_t>(j)] && row[j] != 0) return false;
            }
            return true;
        };
        // A band of codewords at a time, so that the sectors' bytes and the
        // codewords stay in the core's cache: the first pass transposes them
        // from the slab (the bytes as found, kept for the later passes) and
        // counts the bytes each correction changed. A decoded codeword's
        // changes to the damaged data sectors not yet restored go straight
        // into the slab.
        std::vector<uint8_t> patch(static_cast<size_t>(n), 0);
        for (int j = 0; j < k; ++j) patch[static_cast<size_t>(j)] = known[static_cast<size_t>(j)] == 0;
        const size_t band = std::min(kBand, z);
        bool transposed = false;
        uint8_t* const row = w.rows.data();
        uint8_t positions[256];
        // With missing sectors and the rest of the damage scattered, every
        // codeword's first try has the same erasures (the missing sectors):
        // their Forney syndromes settle most codewords, the erasure solver
        // giving their erased bytes (with the errors found added in).
        bool erasureScreen = false;
        if (screen && w.erasureScreen && !attempts.empty() && !attempts[0].empty() &&
            w.erasureScreen->prepare(attempts[0]) && w.solver->prepare(attempts[0], zero)) {
            w.solver->solve(column, pitch, z, w.stored.data(), spitch);
            erasureScreen = true;
        }
        auto decodeRows = [&](int onlyAttempt) {
            for (size_t c0 = 0; c0 < z; c0 += band) {
                if (!transposed) {
                    // The next band's bytes on their way into the cache meanwhile.
                    if (c0 + band < z)
                        for (int j = 0; j < n; ++j)
                            for (size_t x = 0; x < band; x += 64)
                                __builtin_prefetch(column + static_cast<size_t>(j) * pitch + c0 + band + x);
                    transpose(column + c0, pitch, static_cast<size_t>(n), band,
                              w.recvRows.data() + c0 * static_cast<size_t>(n), static_cast<size_t>(n));
                }
                // On the first pass the slab holds the bytes as found.
                const bool screened = screen && onlyAttempt < 0 && attempts[0].empty();
                if (screened) {
                    screen->compute(column + c0, pitch, band, w.syndromes.data(), kBand);
                    transpose(w.syndromes.data(), kBand, static_cast<size_t>(r), band, w.perCodeword.data(),
                              static_cast<size_t>(r));
                }
                const bool forney = erasureScreen && onlyAttempt < 0;
                const auto checks = static_cast<size_t>(forney ? w.erasureScreen->checks() : 0);
                if (forney) {
                    w.erasureScreen->compute(column + c0, pitch, band, w.syndromes.data(), kBand);
                    transpose(w.syndromes.data(), kBand, checks, band, w.perCodeword.data(), checks);
                }
                for (size_t c = c0; c < c0 + band; ++c) {
                    const uint8_t* was = w.recvRows.data() + c * static_cast<size_t>(n);
                    w.chosen[c] = -1;
                    if (screened) {
                        // The decoder's answer without erasures, when the
                        // syndromes give it (else the decoder below).
                        SyndromeScreen::Errors errors;
                        const auto verdict =
                            screen->judge(w.perCodeword.data() + (c - c0) * static_cast<size_t>(r), &errors);
                        if (verdict != SyndromeScreen::Verdict::Decode) {
                            std::memcpy(row, was, static_cast<size_t>(n));
                            for (int e = 0; e < errors.count; ++e) row[errors.position[e]] ^= errors.value[e];
                            if (attempts.size() == 1 || rowAcceptable(row, was, c)) {
                                w.chosen[c] = 0;
                                if (errors.count != 0) {
                                    res.corrected += 1;
                                    res.symbols += static_cast<uint64_t>(errors.count);
                                }
                                for (int e = 0; e < errors.count; ++e) {
                                    const auto j = static_cast<size_t>(errors.position[e]);
                                    if (patch[j]) column[j * pitch + c] = row[j];
                                }
                                continue;
                            }
                        }
                    }
                    if (forney) {
                        // The decoder's answer with the first erasure set,
                        // when the Forney syndromes give it.
                        SyndromeScreen::Errors errors;
                        const auto verdict = w.erasureScreen->judge(w.perCodeword.data() + (c - c0) * checks, &errors);
                        if (verdict != SyndromeScreen::Verdict::Decode) {
                            const auto& erased = attempts[0];
                            uint8_t values[256];
                            for (size_t l = 0; l < erased.size(); ++l)
                                values[l] = w.stored[static_cast<size_t>(erased[l]) * spitch + c];
                            std::memcpy(row, was, static_cast<size_t>(n));
                            bool usable = true;
                            for (int e = 0; e < errors.count && usable; ++e) {
                                usable = w.solver->adjust(errors.position[e], errors.value[e], values);
                                row[errors.position[e]] ^= errors.value[e];
                            }
                            for (size_t l = 0; l < erased.size() && usable; ++l) row[erased[l]] = values[l];
                            if (usable && (attempts.size() == 1 || rowAcceptable(row, was, c))) w.chosen[c] = 0;
                        }
                    }
                    const int first = onlyAttempt < 0 ? 0 : onlyAttempt;
                    const int last = onlyAttempt < 0 ? static_cast<int>(attempts.size()) : onlyAttempt + 1;
                    for (int a = first; a < last && w.chosen[c] < 0; ++a) {
                        std::memcpy(row, was, static_cast<size_t>(n));
                        const auto& e = attempts[static_cast<size_t>(a)];
                        // With one set there is nothing to choose between: the
                        // sectors' checksums judge the result.
                        if (w.codec->decode(row, n, e.data(), static_cast<int>(e.size())) &&
                            (attempts.size() == 1 || rowAcceptable(row, was, c))) {
                            w.chosen[c] = a;
                            break;
                        }
                    }
                    if (w.chosen[c] < 0) continue;
                    const size_t changed = differingPositions(row, was, static_cast<size_t>(n), positions);
                    if (onlyAttempt < 0 && changed) {
                        res.corrected += 1;
                        res.symbols += changed;
                    }
                    for (size_t i = 0; i < changed; ++i) {
                        const size_t j = positions[i];
                        if (patch[j]) column[j * pitch + c] = row[j];
                    }
                }
            }
            transposed = true;
        };
        // The damaged data sectors not restored, back to their bytes as
        // found (the span of them transposed back, as the vector kernels
        // take it).
        auto unpatch = [&]() {
            int lo = n, hi = -1;
            for (int j = 0; j < n; ++j)
                if (patch[static_cast<size_t>(j)]) {
                    lo = std::min(lo, j);
                    hi = std::max(hi, j);
                }
            if (hi < lo) return;
            const int width = std::min(n, std::max(hi - lo + 1, 32));
            lo = std::min(lo, n - width);
            transpose(w.recvRows.data() + lo, static_cast<size_t>(n), z, static_cast<size_t>(width),
                      w.stored.data() + static_cast<size_t>(lo) * spitch, spitch);
            for (int j = lo; j < lo + width; ++j)
                if (patch[static_cast<size_t>(j)])
                    std::memcpy(column + static_cast<size_t>(j) * pitch, w.stored.data() + static_cast<size_t>(j) * spitch, z);
        };
        // Which damaged data sectors the decoded column restores: those keep
        // their decoded bytes in the slab.
        auto verify = [&]() {
            bool all = true;
            for (int j = 0; j < k; ++j) {
                if (!patch[static_cast<size_t>(j)]) continue;
                const auto idx = lay.sectorAt(j, g);
                bool ok;
                if (entries) {
                    ok = Crc64::of(column + static_cast<size_t>(j) * pitch, lengthOf(*idx)) == (*entries)[*idx];
                } else {
                    ok = std::all_of(w.chosen.begin(), w.chosen.end(), [](int a) { return a >= 0; });
                }
                if (ok) {
                    res.restored[static_cast<size_t>(j)] = 1;
                    patch[static_cast<size_t>(j)] = 0;
                } else {
                    all = false;
                }
            }
            return all;
        };
        bool done = false;
        if (!attempts.empty()) {
            decodeRows(-1);
            done = verify();
            // Each erasure set on its own over the whole column, for what the
            // first success per codeword did not restore.
            for (size_t a = 0; a < attempts.size() && !done && attempts.size() > 1; ++a) {
                unpatch();
                decodeRows(static_cast<int>(a));
                done = verify();
            }
            if (!done) unpatch();
        }
        // A data sector never restored keeps its bytes as found.
        for (int j = 0; j < k; ++j) {
            if (known[j] != 0 || res.restored[static_cast<size_t>(j)] == 1) continue;
            res.restored[static_cast<size_t>(j)] = 2;
            res.failed = true;
        }
    };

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
            // Each position's sectors of the run in one read where they lie
            // one after the other, whole; else sector by sector, zeros where
            // missing and past a sector's end.
            const uint64_t g0 = j.columns[0].g;
            const size_t used = j.used;
            j.pitch = used * z + kSkew;
            j.slab.reserve(static_cast<size_t>(n) * j.pitch);
            for (int p = 0; p < n; ++p) {
                uint8_t* row = j.slab.data() + static_cast<size_t>(p) * j.pitch;
                const auto first = lay.sectorAt(p, g0);
                const auto last = lay.sectorAt(p, g0 + used - 1);
                bool whole = first && last && *last == *first + used - 1;
                for (uint64_t x = whole ? *first : 1; whole && x <= *last; ++x)
                    whole = s.state[x] != SectorState::Missing && lengthOf(x) == z && s.at[x] == s.at[*first] + (x - *first) * z;
                if (whole) {
                    size_t got = 0;
                    bytesAt(*sourceOf(*first), s.at[*first], used * z, row, &got);
                    if (got == used * z) continue;
                }
                for (size_t gi = 0; gi < used; ++gi) {
                    uint8_t* dst = row + gi * z;
                    std::memset(dst, 0, z);
                    const auto idx = lay.sectorAt(p, g0 + gi);
                    if (!idx || s.state[*idx] == SectorState::Missing) continue;
                    size_t got = 0;
                    bytesAt(*sourceOf(*idx), s.at[*idx], lengthOf(*idx), dst, &got);
                }
            }
            for (size_t i = 0; i < used; ++i) decodeColumn(j, i, w);
        },
        [&](DecodeJob& j) {
            for (size_t i = 0; i < j.used; ++i) {
                const ColumnResult& c = j.columns[i];
                rep.codewordsCorrected += c.corrected;
                rep.symbolsCorrected += c.symbols;
                if (c.failed) {
                    rep.columnsFailed += 1;
                    const int excess = std::max(0, c.damagedSectors - r);
                    if (rep.columnsFailed == 1 || excess > rep.worstExcess ||
                        (excess == rep.worstExcess && c.damagedSectors > rep.worstDamaged)) {
                        rep.worstExcess = excess;
                        rep.worstDamaged = c.damagedSectors;
                        rep.worstColumn = c.g;
                    }
                }
                for (int p = 0; p < k; ++p) {
                    if (c.restored[static_cast<size_t>(p)] == 0) continue;
                    const uint64_t d = *lay.sectorAt(p, c.g);
                    const size_t len = lay.dataSectorBytes(d);
                    // A sector restored with the table matched its entry.
                    finalCrc[d] = c.restored[static_cast<size_t>(p)] == 1 && entries
                                      ? (*entries)[d]
                                      : Crc64::of(j.slab.data() + static_cast<size_t>(p) * j.pitch + i * z, len);
                    if (c.restored[static_cast<size_t>(p)] == 1) rep.sectorsRestored += 1;
                    else sectorDamaged[d] = 1;
                }
                repairing.advance(static_cast<uint64_t>(n) * z);
            }
            if (!out) return;
            // The written sectors of each data slice: runs of consecutive
            // ones in one write, from the slab.
            for (int p = 0; p < k; ++p) {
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
                    out->writeAt(row + i * z, bytes, d * z);
                    i = e;
                }
            }
        });

    repairing.finish();
    // A data sector cut off part way and not restored keeps the bytes of it
    // that are there, read where the sectors found before it lie.
    if (data) {
        int64_t delta = 0;
        std::vector<uint8_t> buf;
        for (uint64_t d = 0; d < nd; ++d) {
            const int64_t home = static_cast<int64_t>(dataStart + d * z);
            if (present(s.state[d])) {
                delta = static_cast<int64_t>(s.at[d]) - home;
                continue;
            }
            if (s.state[d] != SectorState::Missing || !sectorDamaged[d]) continue;
            const int64_t at = home + delta;
            if (at < static_cast<int64_t>(dataStart) || at >= static_cast<int64_t>(dataEnd)) continue;
            const size_t len = lay.dataSectorBytes(d);
            const size_t there = static_cast<size_t>(std::min<uint64_t>(len, dataEnd - static_cast<uint64_t>(at)));
            buf.resize(there);
            size_t got = 0;
            bytesAt(*data, static_cast<uint64_t>(at), there, buf.data(), &got);
            if (got != there) throw ToolError(data->name() + ": the input changed while it was read");
            if (out) out->writeAt(buf.data(), there, d * z);
            finalCrc[d] = Crc64::combine(Crc64::of(buf.data(), there), zerosCrc(len - there), len - there);
        }
    }
    rep.checksum = digestOf(lay, finalCrc);
    for (uint64_t d = 0; d < nd; ++d)
        if (sectorDamaged[d]) appendRange(rep.damaged, ByteRange{d * z, d * z + lay.dataSectorBytes(d)});
    // A checksum that does not match with every sector restored: the damage
    // is somewhere the sectors do not show (no table), so all of it is suspect.
    if (!rep.checksumMatches() && rep.damaged.empty() && h.length > 0) rep.damaged.push_back(ByteRange{0, h.length});
    return rep;
}

} // namespace rvkec::tool::format2
