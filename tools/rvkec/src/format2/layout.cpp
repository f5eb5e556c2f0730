// SPDX-License-Identifier: MIT
// Format 2's arithmetic, the header record and the protected sector table.
#include "format2/layout.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "blocks/blocks.h"
#include "checksums/crc.h"
#include "codec/code.h"
#include "common/errors.h"

namespace rvkec::tool::format2 {
namespace {


// Offsets of the record's fields.
constexpr size_t kOffVersion = 8, kOffSize = 10, kOffN = 12, kOffK = 13, kOffPoly = 14, kOffRoot = 16,
                 kOffSectorLog = 17, kOffForm = 18, kOffCopy = 19, kOffLength = 24, kOffChecksum = 32,
                 kOffTableChecksum = 40, kOffCrc = 92;

// The guard code's codec for records and table blocks; built once per use
// (a few microseconds), shared by nothing.
struct Guard {
    Code code{kGuardCode};
    std::unique_ptr<RowCodec> codec = code.worker();
};

Params recordCode()
{
    Params p = kGuardCode;
    p.n = static_cast<int>(kRecordSize);
    p.k = static_cast<int>(kRecordFields);
    p.depth = 1;
    return p;
}

// The records of the header records' code: built once, on first use (which
// the language makes safe from any thread), and only read after that.
const Code& recordCodeRecords()
{
    static const Code code(recordCode());
    return code;
}

tool::Header tableAsBlocks(uint64_t bytes)
{
    return tool::Header{kGuardCode, bytes, 0};
}

} // namespace

int Layout::defaultSectorLog(uint64_t length, const Params& p)
{
    int best = kMaxSectorLog;
    uint64_t bestBytes = UINT64_MAX;
    for (int log = kMaxSectorLog; log >= kMinSectorLog; --log) {
        Header h;
        h.params = p;
        h.sectorLog = log;
        h.length = length;
        const uint64_t bytes = Layout(h).recoveryBytes();
        if (bytes < bestBytes) {
            best = log;
            bestBytes = bytes;
        }
    }
    return best;
}

Layout::Layout(const Header& h) : h_(h)
{
    const uint64_t z = sector();
    const uint64_t k = static_cast<uint64_t>(h.params.k);
    const uint64_t perSlice = (h.length + k - 1) / k;
    slice_ = (perSlice + z - 1) / z * z;
    dataSectors_ = (h.length + z - 1) / z;
    tableCopy_ = Geometry(tableAsBlocks(sectors() * kTableEntry)).containerSize() - kLeadingBytes - kTrailingBytes;
}

uint64_t Layout::copyOffset(int i) const
{
    switch (i) {
    case 0: return 0;
    case 1: return kRecordSize;
    case 2: return parityOffset() - kRecordSize;
    case 3: return tableBOffset() - kRecordSize;
    case 4: return recoveryBytes() - 2 * kRecordSize;
    default: return recoveryBytes() - kRecordSize;
    }
}

size_t Layout::dataSectorBytes(uint64_t d) const
{
    const uint64_t start = d * sector();
    return static_cast<size_t>(std::min<uint64_t>(sector(), h_.length - std::min(h_.length, start)));
}

std::optional<uint64_t> Layout::sectorAt(int j, uint64_t g) const
{
    if (j < k()) {
        const uint64_t d = static_cast<uint64_t>(j) * columns() + g;
        if (d >= dataSectors_) return std::nullopt;
        return d;
    }
    return dataSectors_ + static_cast<uint64_t>(j - k()) * columns() + g;
}

uint64_t Layout::burstBound() const
{
    const uint64_t sectorsPerColumnSet = static_cast<uint64_t>(parity()) * columns();
    if (sectorsPerColumnSet < 2) return 0;
    return std::min(h_.length, (sectorsPerColumnSet - 1) * sector());
}

std::string checkParams(const Params& p, int sectorLog)
{
    if (p.n < 3 || p.n > 255) return "the codeword length must be 3 to 255";
    if (p.k < 1 || p.k > p.n - 2) return "the message length must be 1 to n-2";
    if ((p.fieldPoly >> 8) != 1) return "the field polynomial must have degree 8";
    if (p.firstRoot == 0) return "the first root must be a non-zero field element";
    if (sectorLog < kMinSectorLog || sectorLog > kMaxSectorLog) return "the sector size must be 64 to 4096 bytes";
    return {};
}

std::array<uint8_t, kRecordSize> writeRecord(const Header& h, int copy)
{
    std::array<uint8_t, kRecordSize> r{};
    std::copy(kMagic.begin(), kMagic.end(), r.begin());
    put16(&r[kOffVersion], kVersion);
    put16(&r[kOffSize], static_cast<uint16_t>(kRecordSize));
    r[kOffN] = static_cast<uint8_t>(h.params.n);
    r[kOffK] = static_cast<uint8_t>(h.params.k);
    put16(&r[kOffPoly], h.params.fieldPoly);
    r[kOffRoot] = h.params.firstRoot;
    r[kOffSectorLog] = static_cast<uint8_t>(h.sectorLog);
    r[kOffForm] = static_cast<uint8_t>(h.form);
    r[kOffCopy] = static_cast<uint8_t>(copy);
    put64(&r[kOffLength], h.length);
    put64(&r[kOffChecksum], h.checksum);
    put64(&r[kOffTableChecksum], h.tableChecksum);
    put32(&r[kOffCrc], Crc32c::of(r.data(), kOffCrc));
    recordCodeRecords().worker()->encode(r.data(), r.data(), static_cast<int>(kRecordSize));
    return r;
}

RecordReader::RecordReader() : codec_(recordCodeRecords().worker()) {}

RecordReader::~RecordReader() = default;

RecordRead readRecord(std::span<const uint8_t> bytes) { return RecordReader().read(bytes); }

RecordRead RecordReader::read(std::span<const uint8_t> bytes)
{
    RecordRead out;
    if (bytes.size() < kRecordSize) return out;
    std::array<uint8_t, kRecordSize> r;
    std::copy_n(bytes.begin(), kRecordSize, r.begin());
    const std::array<uint8_t, kRecordSize> received = r;
    if (!codec_->decode(r.data(), static_cast<int>(kRecordSize), nullptr, 0)) return out;
    if (get32(&r[kOffCrc]) != Crc32c::of(r.data(), kOffCrc)) return out;
    if (!std::equal(kMagic.begin(), kMagic.end(), r.begin())) return out;
    for (size_t i = 0; i < kRecordSize; ++i) out.corrected += r[i] != received[i];
    out.state = RecordState::Unsupported;
    if (get16(&r[kOffVersion]) != kVersion) {
        out.problem = "format version " + std::to_string(get16(&r[kOffVersion]));
        return out;
    }
    if (get16(&r[kOffSize]) != kRecordSize) {
        out.problem = "a header record of " + std::to_string(get16(&r[kOffSize])) + " bytes";
        return out;
    }
    Header& h = out.header;
    h.params.n = r[kOffN];
    h.params.k = r[kOffK];
    h.params.fieldPoly = get16(&r[kOffPoly]);
    h.params.firstRoot = r[kOffRoot];
    h.sectorLog = r[kOffSectorLog];
    h.length = get64(&r[kOffLength]);
    h.checksum = get64(&r[kOffChecksum]);
    h.tableChecksum = get64(&r[kOffTableChecksum]);
    out.copy = r[kOffCopy];
    if (const std::string why = checkParams(h.params, h.sectorLog); !why.empty()) {
        out.problem = why;
        return out;
    }
    // n slices of about L / k bytes each must stay far from 2^64.
    if (r[kOffForm] > 1 || out.copy > kLeadCopy || (out.copy == kLeadCopy && r[kOffForm] != 1) ||
        h.length >= kMaxLength ||
        h.length / static_cast<uint64_t>(h.params.k) + 1 > kMaxLength / static_cast<uint64_t>(h.params.n)) {
        out.problem = "fields out of range";
        return out;
    }
    h.form = static_cast<Form>(r[kOffForm]);
    out.state = RecordState::Valid;
    return out;
}

std::vector<uint8_t> tableEntryBytes(std::span<const uint64_t> entries)
{
    std::vector<uint8_t> bytes(entries.size() * kTableEntry);
    for (size_t i = 0; i < entries.size(); ++i) put64(&bytes[i * kTableEntry], entries[i]);
    return bytes;
}

std::vector<uint8_t> encodeTableCopy(std::span<const uint8_t> bytes)
{
    const Geometry g(tableAsBlocks(bytes.size()));
    std::vector<uint8_t> out(g.containerSize() - kLeadingBytes - kTrailingBytes);
    Guard guard;
    BlockScratch scratch;
    for (uint64_t i = 0; i < g.blockCount(); ++i) {
        const Block b = g.block(i);
        if (b.rowLength != kGuardCode.n) guard.code.prepareRowLength(b.rowLength);
        encodeBlock(b, bytes.data() + b.payloadOffset, out.data() + (b.storedOffset - kLeadingBytes), *guard.codec,
                    scratch);
    }
    return out;
}

namespace {

// The table's two copies are the same codewords stored twice, so they are
// combined row by row (each row one codeword of a guard block): a row is
// taken from whichever copy decodes it, and a row that neither decodes alone
// from a word of both copies' bytes. Zeroed or filled stretches need care: a
// row of one repeated byte (the zero word, and every constant word of the
// full-length code) is itself a codeword, so a copy zeroed there decodes
// "cleanly" to the wrong bytes. Entries are CRC-64s: a row of them is never
// one value, so such a row is ranked after any other, and rows that keep two
// readings are settled by the table's CRC-64.

struct CopyBlock {
    const uint8_t* stored = nullptr; // the block's stored bytes (zeros past `available`)
    size_t available = 0;            // of them, read from the file
};

// Whether the bytes (two or more) are all one value.
bool oneValue(std::span<const uint8_t> bytes)
{
    return bytes.size() > 1 && std::all_of(bytes.begin(), bytes.end(), [&](uint8_t v) { return v == bytes[0]; });
}

// Readings of row `row` decoded from words that take each byte from one copy
// or the other (or erase it), appended to `out` as entry bytes. Tried: the
// bytes the copies agree on with those they disagree on erased; the same with
// a disagreement settled for the non-zero byte (one copy zeroed there); and
// one copy's bytes before a split, the other's after (one stretch of damage
// in each copy, apart); when none of these decodes, the same around a window
// of erasures (stretches that overlap). About 170 decodes of the row at most,
// only for rows that neither copy gives.
constexpr size_t kWindowStep = 4;
constexpr size_t kSpareChecks = 8;

void mixedRowReadings(const Block& blk, uint32_t row, const CopyBlock& a, const CopyBlock& b, RowCodec& codec,
                      std::vector<std::vector<uint8_t>>& out)
{
    const size_t len = static_cast<size_t>(blk.rowLength);
    const ByteRange range = rowRange(blk, row);
    const size_t data = static_cast<size_t>(range.last - range.first);
    std::vector<uint8_t> wa(len), wb(len);
    std::vector<uint8_t> hasA(len), hasB(len);
    for (size_t j = 0; j < len; ++j) {
        const size_t at = j * blk.rows + row;
        hasA[j] = at < a.available;
        hasB[j] = at < b.available;
        wa[j] = hasA[j] ? a.stored[at] : 0;
        wb[j] = hasB[j] ? b.stored[at] : 0;
    }
    const auto differ = [&](size_t j) { return hasA[j] && hasB[j] && wa[j] != wb[j]; };
    std::vector<uint8_t> word(len), before;
    std::vector<int> erasures;
    // pick(j): 0 take A's byte, 1 B's, 2 erase; asked where they differ,
    // and everywhere when `everywhere` (bytes both copies hold wrong alike,
    // zeros say, are erased only so).
    const auto attempt = [&](auto pick, bool everywhere = false) {
        erasures.clear();
        for (size_t j = 0; j < len; ++j) {
            int from = hasA[j] ? 0 : hasB[j] ? 1 : 2;
            if (differ(j) || (everywhere && from != 2 && pick(j) == 2)) from = pick(j);
            word[j] = from == 0 ? wa[j] : wb[j];
            if (from == 2) {
                word[j] = 0;
                erasures.push_back(static_cast<int>(j));
            }
        }
        // A word of mixed bytes is trusted only with 8 of the code's checks
        // to spare: n - k erasures always "decode", to some codeword.
        const size_t budget = static_cast<size_t>(codec.parity()) - kSpareChecks;
        if (erasures.size() > budget) return;
        before = word;
        if (!codec.decode(word.data(), blk.rowLength, erasures.data(), static_cast<int>(erasures.size()))) return;
        size_t errors = 0;
        for (size_t j = 0; j < len; ++j) errors += word[j] != before[j];
        for (const int e : erasures) errors -= word[static_cast<size_t>(e)] != before[static_cast<size_t>(e)];
        if (erasures.size() + 2 * errors > budget) return;
        if (!std::all_of(word.begin() + static_cast<std::ptrdiff_t>(data),
                         word.begin() + blk.rowMessage, [](uint8_t v) { return v == 0; }))
            return; // padding must decode to zeros
        std::vector<uint8_t> reading(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(data));
        if (std::find(out.begin(), out.end(), reading) == out.end()) out.push_back(std::move(reading));
    };
    attempt([](size_t) { return 2; });
    attempt([&](size_t j) { return wa[j] == 0 ? 1 : wb[j] == 0 ? 0 : 2; });
    // A copy's damage in one guard block is a stretch at its start or end
    // (a lost disk block covers more than a block), so the row's damage in
    // each copy is one run of positions: one copy's bytes before a split and
    // the other's after it are right when the split lies between the runs.
    // Splits are tried at the first boundaries of the runs of disagreement
    // (visible where the damage left bytes the other copy agrees with) and
    // every 16 positions, which comes within 8 of any split (errors the
    // decoder corrects).
    constexpr size_t kBoundaries = 8, kStep = 16;
    std::vector<size_t> splits;
    for (size_t s = 1; s < len && splits.size() < kBoundaries; ++s)
        if (differ(s) != differ(s - 1)) splits.push_back(s);
    for (size_t s = 0; s <= len; s += kStep) splits.push_back(s);
    std::sort(splits.begin(), splits.end());
    splits.erase(std::unique(splits.begin(), splits.end()), splits.end());
    for (const size_t s : splits) {
        attempt([&](size_t j) { return j < s ? 0 : 1; });
        attempt([&](size_t j) { return j < s ? 1 : 0; });
    }
    // Runs that overlap leave positions wrong in both copies: with a window
    // of n - k - 8 erasures every 4 positions, one copy's bytes before it and
    // the other's after, an overlap of up to n - k - 11 positions lies in a
    // window whose ends fall in the runs' parts that are right.
    if (std::any_of(out.begin(), out.end(), [](const std::vector<uint8_t>& v) { return !oneValue(v); })) return;
    const size_t window = static_cast<size_t>(codec.parity()) - kSpareChecks;
    for (size_t s = 0; s + window <= len + kWindowStep - 1; s += kWindowStep) {
        attempt([&](size_t j) { return j < s ? 0 : j < s + window ? 2 : 1; }, true);
        attempt([&](size_t j) { return j < s ? 1 : j < s + window ? 2 : 0; }, true);
    }
}

// Readings of row `row` whose entry bytes are the CRC-64s of the sectors as
// found (erased where a sector is not there) and whose parity is one copy's,
// the other's, or the bytes they agree on (the rest erased); each decoded with
// the checks to spare as above, which corrects an entry or so of a damaged
// sector. When none decodes and every entry is there, the entries as found,
// unchecked but for the table's CRC-64 (the row's parity lost in both).
void foundRowReadings(const Block& blk, uint32_t row, const CopyBlock& a, const CopyBlock& b, RowCodec& codec,
                      const SectorChecksum& found, uint64_t sectors, std::vector<std::vector<uint8_t>>& out)
{
    const size_t len = static_cast<size_t>(blk.rowLength), message = static_cast<size_t>(blk.rowMessage);
    const ByteRange range = rowRange(blk, row);
    const size_t data = static_cast<size_t>(range.last - range.first);
    std::vector<uint8_t> entries(data), known(data);
    uint64_t cachedEntry = UINT64_MAX;
    std::optional<uint64_t> cached;
    for (size_t i = 0; i < data; ++i) {
        const uint64_t at = range.first + i;
        const uint64_t e = at / kTableEntry;
        if (e != cachedEntry) {
            cachedEntry = e;
            cached = e < sectors ? found(e) : std::nullopt;
        }
        if (!cached) continue;
        entries[i] = static_cast<uint8_t>(*cached >> (8 * (at % kTableEntry)));
        known[i] = 1;
    }
    const size_t budget = static_cast<size_t>(codec.parity()) - kSpareChecks;
    std::vector<uint8_t> word(len), before;
    std::vector<int> erasures;
    for (int parity = 0; parity < 3; ++parity) { // A's, B's, where they agree
        erasures.clear();
        for (size_t j = 0; j < len; ++j) {
            const size_t at = j * blk.rows + row;
            const bool hasA = at < a.available, hasB = at < b.available;
            bool erased = false;
            if (j < data) {
                word[j] = entries[j];
                erased = !known[j];
            } else if (j < message) {
                word[j] = 0;
            } else if (parity == 2 && hasA && hasB) {
                word[j] = a.stored[at];
                erased = a.stored[at] != b.stored[at];
            } else {
                const bool fromA = parity == 0 || (parity == 2 && hasA);
                erased = !(fromA ? hasA : hasB);
                word[j] = erased ? 0 : fromA ? a.stored[at] : b.stored[at];
            }
            if (erased) {
                word[j] = 0;
                erasures.push_back(static_cast<int>(j));
            }
        }
        if (erasures.size() > budget) continue;
        before = word;
        if (!codec.decode(word.data(), blk.rowLength, erasures.data(), static_cast<int>(erasures.size()))) continue;
        size_t errors = 0;
        for (size_t j = 0; j < len; ++j) errors += word[j] != before[j];
        for (const int e : erasures) errors -= word[static_cast<size_t>(e)] != before[static_cast<size_t>(e)];
        if (erasures.size() + 2 * errors > budget) continue;
        if (!std::all_of(word.begin() + static_cast<std::ptrdiff_t>(data), word.begin() + static_cast<std::ptrdiff_t>(message),
                         [](uint8_t v) { return v == 0; }))
            continue;
        std::vector<uint8_t> reading(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(data));
        if (std::find(out.begin(), out.end(), reading) == out.end()) out.push_back(std::move(reading));
    }
    const bool read = std::any_of(out.begin(), out.end(), [](const std::vector<uint8_t>& v) { return !oneValue(v); });
    if (!read && std::all_of(known.begin(), known.end(), [](uint8_t k) { return k != 0; }))
        out.push_back(std::move(entries));
}

// A row whose two best readings differ: the second, to try when the best
// readings of all rows together miss the table's CRC-64.
struct Alternative {
    uint64_t offset = 0;       // of the row's entry bytes in the table
    std::vector<uint8_t> bytes;
};

// The rows to switch to their second reading so that the table's CRC-64 is
// `want`: the CRC of equal-length strings differing in one window changes by
// crc(old window) ^ crc(new window) shifted over the bytes after it, so the
// choice is a linear system over GF(2), solved by elimination. Empty when
// nothing needs switching; nullopt when no choice, or more than one, fits.
std::optional<std::vector<size_t>> rowsToSwitch(std::span<const uint8_t> table, std::span<const Alternative> alts,
                                                uint64_t want)
{
    // Beyond 32 unknowns the 64-bit check would leave too many wrong
    // choices a chance.
    constexpr size_t kMaxAlternatives = 32;
    if (alts.size() > kMaxAlternatives) return std::nullopt;
    struct Basis {
        uint64_t value = 0;
        uint64_t rows = 0; // which alternatives sum to it
    };
    std::vector<Basis> basis;
    for (size_t i = 0; i < alts.size(); ++i) {
        const Alternative& alt = alts[i];
        const size_t at = static_cast<size_t>(alt.offset);
        const uint64_t diff = Crc64::of(table.data() + at, alt.bytes.size()) ^
                              Crc64::of(alt.bytes.data(), alt.bytes.size());
        Basis v{Crc64::combine(diff, 0, table.size() - at - alt.bytes.size()), uint64_t{1} << i};
        for (const Basis& e : basis)
            if ((v.value ^ e.value) < v.value) {
                v.value ^= e.value;
                v.rows ^= e.rows;
            }
        if (v.value == 0) return std::nullopt; // dependent: not one answer
        basis.push_back(v);
        std::sort(basis.begin(), basis.end(), [](const Basis& x, const Basis& y) { return x.value > y.value; });
    }
    Basis t{Crc64::of(table.data(), table.size()) ^ want, 0};
    for (const Basis& e : basis)
        if ((t.value ^ e.value) < t.value) {
            t.value ^= e.value;
            t.rows ^= e.rows;
        }
    if (t.value != 0) return std::nullopt;
    std::vector<size_t> rows;
    for (size_t i = 0; i < alts.size(); ++i)
        if (t.rows >> i & 1) rows.push_back(i);
    return rows;
}

} // namespace

std::optional<std::vector<uint64_t>> decodeTableCopies(const Layout& layout, std::span<const uint8_t> a,
                                                       std::span<const uint8_t> b, int* copiesIntact,
                                                       const SectorChecksum& found)
{
    const uint64_t tableBytes = layout.tableBytes();
    const Geometry g(tableAsBlocks(tableBytes));
    std::vector<uint8_t> bytes(static_cast<size_t>(tableBytes));
    Guard guard;
    BlockScratch scratch;
    int intact[2] = {1, 1};
    bool complete = true;
    std::vector<Alternative> alternatives;
    std::vector<uint8_t> stored[2], decoded[2];
    std::vector<std::vector<uint8_t>> readings;
    // Mixed words cost up to some 170 decodes a row: after this many rows
    // that they do not read (copies overwritten wholesale, say), the rest
    // go straight to their sectors.
    constexpr int kMaxMixedFailures = 256;
    int mixedFailures = 0;
    for (uint64_t i = 0; i < g.blockCount(); ++i) {
        const Block blk = g.block(i);
        if (blk.rowLength != kGuardCode.n) guard.code.prepareRowLength(blk.rowLength);
        const uint64_t at = blk.storedOffset - kLeadingBytes;
        CopyBlock copies[2];
        std::vector<bool> failed[2];
        for (int c = 0; c < 2; ++c) {
            const std::span<const uint8_t> copy = c == 0 ? a : b;
            const size_t available =
                copy.size() > at ? static_cast<size_t>(std::min<uint64_t>(copy.size() - at, blk.storedBytes())) : 0;
            stored[c].assign(blk.storedBytes(), 0);
            if (available) std::memcpy(stored[c].data(), copy.data() + at, available);
            decoded[c].assign(blk.payloadBytes, 0);
            const BlockDecode d = decodeBlock(blk, stored[c].data(), available, decoded[c].data(), *guard.codec, scratch);
            if (d.corrected || !d.failedRows.empty() || available < blk.storedBytes()) intact[c] = 0;
            failed[c].assign(blk.rows, false);
            for (const uint32_t r : d.failedRows) failed[c][r] = true;
            copies[c] = {stored[c].data(), available};
        }
        for (uint32_t r = 0; r < blk.rows && complete; ++r) {
            const ByteRange range = rowRange(blk, r);
            const size_t from = static_cast<size_t>(range.first - blk.payloadOffset);
            const size_t size = static_cast<size_t>(range.last - range.first);
            if (size == 0) continue; // padding only
            readings.clear();
            for (int c = 0; c < 2; ++c) {
                if (failed[c][r]) continue;
                std::vector<uint8_t> reading(decoded[c].begin() + static_cast<std::ptrdiff_t>(from),
                                             decoded[c].begin() + static_cast<std::ptrdiff_t>(from + size));
                if (std::find(readings.begin(), readings.end(), reading) == readings.end())
                    readings.push_back(std::move(reading));
            }
            const auto plausible = [](const std::vector<uint8_t>& v) { return !oneValue(v); };
            if (mixedFailures < kMaxMixedFailures && std::none_of(readings.begin(), readings.end(), plausible)) {
                mixedRowReadings(blk, r, copies[0], copies[1], *guard.codec, readings);
                mixedFailures += std::none_of(readings.begin(), readings.end(), plausible);
            }
            if (found && std::none_of(readings.begin(), readings.end(), plausible))
                foundRowReadings(blk, r, copies[0], copies[1], *guard.codec, found, layout.sectors(), readings);
            std::stable_partition(readings.begin(), readings.end(), plausible);
            if (readings.empty()) {
                complete = false; // the other blocks still count for the copies' report
                break;
            }
            std::memcpy(bytes.data() + static_cast<size_t>(blk.payloadOffset) + from, readings[0].data(), size);
            if (readings.size() > 1) alternatives.push_back({blk.payloadOffset + from, std::move(readings[1])});
        }
    }
    if (copiesIntact) *copiesIntact = intact[0] + intact[1];
    if (!complete) return std::nullopt;
    const uint64_t want = layout.header().tableChecksum;
    if (Crc64::of(bytes.data(), bytes.size()) != want) {
        // The second readings that are not one repeated value first (a
        // zeroed copy gives one for every row it holds), then all of them.
        std::stable_partition(alternatives.begin(), alternatives.end(),
                              [](const Alternative& alt) { return !oneValue(alt.bytes); });
        const size_t likely = static_cast<size_t>(
            std::count_if(alternatives.begin(), alternatives.end(), [](const Alternative& alt) { return !oneValue(alt.bytes); }));
        std::span<const Alternative> tried(alternatives.data(), likely);
        std::optional<std::vector<size_t>> change = rowsToSwitch(bytes, tried, want);
        if (!change && likely < alternatives.size()) {
            tried = alternatives;
            change = rowsToSwitch(bytes, tried, want);
        }
        if (!change) return std::nullopt;
        for (const size_t i : *change)
            std::memcpy(bytes.data() + static_cast<size_t>(tried[i].offset), tried[i].bytes.data(), tried[i].bytes.size());
        if (Crc64::of(bytes.data(), bytes.size()) != want) return std::nullopt;
    }
    // A copy is intact when it holds the bytes written: a zeroed block
    // decodes without a correction, yet is not.
    if (copiesIntact) {
        const std::vector<uint8_t> written = encodeTableCopy(bytes);
        const auto same = [&](std::span<const uint8_t> c) {
            return c.size() == written.size() && std::equal(c.begin(), c.end(), written.begin());
        };
        *copiesIntact = int{same(a)} + int{same(b)};
    }
    std::vector<uint64_t> entries(static_cast<size_t>(layout.sectors()));
    for (size_t i = 0; i < entries.size(); ++i) entries[i] = get64(&bytes[i * kTableEntry]);
    return entries;
}

} // namespace rvkec::tool::format2
