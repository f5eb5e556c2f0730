// SPDX-License-Identifier: MIT
// Format 2's sector table: its entries as stored, and its two protected
// copies (the guard code's interleaved blocks, as format 1 lays them out)
// written block by block and decoded row by row: a row from either copy,
// from a word of both copies' bytes, or from the sectors' CRC-64s as found,
// rows with two readings settled by the table's CRC-64.
#include "format2/table.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "blocks/blocks.h"
#include "checksums/crc.h"
#include "codec/code.h"

namespace rvkec::tool::format2 {
namespace {

// The guard code's codec for records and table blocks; built once per use
// (a few microseconds), shared by nothing.
struct Guard {
    Code code{kGuardCode};
    std::unique_ptr<RowCodec> codec = code.worker();
};

} // namespace

tool::Header tableAsBlocks(uint64_t bytes)
{
    return tool::Header{kGuardCode, bytes, 0};
}

std::vector<uint8_t> tableEntryBytes(std::span<const uint64_t> entries)
{
    std::vector<uint8_t> bytes(entries.size() * kTableEntry);
    for (size_t i = 0; i < entries.size(); ++i) put64(&bytes[i * kTableEntry], entries[i]);
    return bytes;
}

std::vector<uint64_t> tableEntriesOf(std::span<const uint8_t> metadata, uint64_t count)
{
    std::vector<uint64_t> entries(static_cast<size_t>(count));
    for (size_t i = 0; i < entries.size(); ++i) entries[i] = get64(&metadata[i * kTableEntry]);
    return entries;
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

using Readings = std::vector<std::vector<uint8_t>>;

// Whether the bytes (two or more) are all one value.
bool oneValue(std::span<const uint8_t> bytes)
{
    return bytes.size() > 1 && std::all_of(bytes.begin(), bytes.end(), [&](uint8_t v) { return v == bytes[0]; });
}

bool plausible(const std::vector<uint8_t>& reading)
{
    return !oneValue(reading);
}

// A word of mixed bytes is trusted only with 8 of the code's checks to
// spare: n - k erasures always "decode", to some codeword.
constexpr size_t kSpareChecks = 8;

size_t trustedBudget(const RowCodec& codec)
{
    return static_cast<size_t>(codec.parity()) - kSpareChecks;
}

// A row's word being tried, with its erasures, and the word before decoding.
struct RowWord {
    std::vector<uint8_t> word, before;
    std::vector<int> erasures;
};

// Decodes `w`'s word (the first `data` bytes entry bytes, then padding up to
// the row's message) and appends its entry bytes to `out` when trusted: its
// erasures and twice its corrections within the budget, its padding zeros,
// and not already there.
void keepDecoded(const Block& blk, size_t data, RowCodec& codec, RowWord& w, Readings& out)
{
    const size_t len = static_cast<size_t>(blk.rowLength), budget = trustedBudget(codec);
    if (w.erasures.size() > budget) return;
    w.before = w.word;
    if (!codec.decode(w.word.data(), blk.rowLength, w.erasures.data(), static_cast<int>(w.erasures.size()))) return;
    size_t errors = 0;
    for (size_t j = 0; j < len; ++j) errors += w.word[j] != w.before[j];
    for (const int e : w.erasures) errors -= w.word[static_cast<size_t>(e)] != w.before[static_cast<size_t>(e)];
    if (w.erasures.size() + 2 * errors > budget) return;
    if (!std::all_of(w.word.begin() + static_cast<std::ptrdiff_t>(data), w.word.begin() + blk.rowMessage,
                     [](uint8_t v) { return v == 0; }))
        return; // padding must decode to zeros
    std::vector<uint8_t> reading(w.word.begin(), w.word.begin() + static_cast<std::ptrdiff_t>(data));
    if (std::find(out.begin(), out.end(), reading) == out.end()) out.push_back(std::move(reading));
}

// Row `row`'s bytes in both copies, and which each copy holds.
struct RowCopies {
    std::vector<uint8_t> a, b, hasA, hasB;

    RowCopies(const Block& blk, uint32_t row, const CopyBlock& ca, const CopyBlock& cb)
        : a(blk.rowLength), b(blk.rowLength), hasA(blk.rowLength), hasB(blk.rowLength)
    {
        for (size_t j = 0; j < a.size(); ++j) {
            const size_t at = j * blk.rows + row;
            hasA[j] = at < ca.available;
            hasB[j] = at < cb.available;
            a[j] = hasA[j] ? ca.stored[at] : 0;
            b[j] = hasB[j] ? cb.stored[at] : 0;
        }
    }
    bool differ(size_t j) const { return hasA[j] && hasB[j] && a[j] != b[j]; }
};

// A copy's damage in one guard block is a stretch at its start or end (a
// lost disk block covers more than a block), so the row's damage in each
// copy is one run of positions: one copy's bytes before a split and the
// other's after it are right when the split lies between the runs. Splits
// are tried at the first boundaries of the runs of disagreement (visible
// where the damage left bytes the other copy agrees with) and every 16
// positions, which comes within 8 of any split (errors the decoder corrects).
std::vector<size_t> splitPoints(const RowCopies& row)
{
    constexpr size_t kBoundaries = 8, kStep = 16;
    const size_t len = row.a.size();
    std::vector<size_t> splits;
    for (size_t s = 1; s < len && splits.size() < kBoundaries; ++s)
        if (row.differ(s) != row.differ(s - 1)) splits.push_back(s);
    for (size_t s = 0; s <= len; s += kStep) splits.push_back(s);
    std::sort(splits.begin(), splits.end());
    splits.erase(std::unique(splits.begin(), splits.end()), splits.end());
    return splits;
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

void mixedRowReadings(const Block& blk, uint32_t row, const CopyBlock& a, const CopyBlock& b, RowCodec& codec,
                      Readings& out)
{
    const size_t len = static_cast<size_t>(blk.rowLength);
    const ByteRange range = rowRange(blk, row);
    const size_t data = static_cast<size_t>(range.last - range.first);
    const RowCopies rc(blk, row, a, b);
    RowWord w;
    w.word.resize(len);
    // pick(j): 0 take A's byte, 1 B's, 2 erase; asked where they differ,
    // and everywhere when `everywhere` (bytes both copies hold wrong alike,
    // zeros say, are erased only so).
    const auto attempt = [&](auto pick, bool everywhere = false) {
        w.erasures.clear();
        for (size_t j = 0; j < len; ++j) {
            int from = rc.hasA[j] ? 0 : rc.hasB[j] ? 1 : 2;
            if (rc.differ(j) || (everywhere && from != 2 && pick(j) == 2)) from = pick(j);
            w.word[j] = from == 0 ? rc.a[j] : rc.b[j];
            if (from == 2) {
                w.word[j] = 0;
                w.erasures.push_back(static_cast<int>(j));
            }
        }
        keepDecoded(blk, data, codec, w, out);
    };
    attempt([](size_t) { return 2; });
    attempt([&](size_t j) { return rc.a[j] == 0 ? 1 : rc.b[j] == 0 ? 0 : 2; });
    for (const size_t s : splitPoints(rc)) {
        attempt([&](size_t j) { return j < s ? 0 : 1; });
        attempt([&](size_t j) { return j < s ? 1 : 0; });
    }
    // Runs that overlap leave positions wrong in both copies: with a window
    // of n - k - 8 erasures every 4 positions, one copy's bytes before it and
    // the other's after, an overlap of up to n - k - 11 positions lies in a
    // window whose ends fall in the runs' parts that are right.
    if (std::any_of(out.begin(), out.end(), plausible)) return;
    const size_t window = trustedBudget(codec);
    for (size_t s = 0; s + window <= len + kWindowStep - 1; s += kWindowStep) {
        attempt([&](size_t j) { return j < s ? 0 : j < s + window ? 2 : 1; }, true);
        attempt([&](size_t j) { return j < s ? 1 : j < s + window ? 2 : 0; }, true);
    }
}

// Row `row`'s entry bytes as the CRC-64s of the sectors as found; `known`
// marks the bytes of sectors that are there.
void entriesAsFound(const Block& blk, uint32_t row, const SectorChecksum& found, uint64_t sectors,
                    std::vector<uint8_t>& entries, std::vector<uint8_t>& known)
{
    const ByteRange range = rowRange(blk, row);
    const size_t data = static_cast<size_t>(range.last - range.first);
    entries.assign(data, 0);
    known.assign(data, 0);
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
}

// Readings of row `row` whose entry bytes are the CRC-64s of the sectors as
// found (erased where a sector is not there) and whose parity is one copy's,
// the other's, or the bytes they agree on (the rest erased); each decoded with
// the checks to spare as above, which corrects an entry or so of a damaged
// sector. When none decodes and every entry is there, the entries as found,
// unchecked but for the table's CRC-64 (the row's parity lost in both).
void foundRowReadings(const Block& blk, uint32_t row, const CopyBlock& a, const CopyBlock& b, RowCodec& codec,
                      const SectorChecksum& found, uint64_t sectors, Readings& out)
{
    const size_t len = static_cast<size_t>(blk.rowLength), message = static_cast<size_t>(blk.rowMessage);
    std::vector<uint8_t> entries, known;
    entriesAsFound(blk, row, found, sectors, entries, known);
    const size_t data = entries.size();
    RowWord w;
    w.word.resize(len);
    for (int parity = 0; parity < 3; ++parity) { // A's, B's, where they agree
        w.erasures.clear();
        for (size_t j = 0; j < len; ++j) {
            const size_t at = j * blk.rows + row;
            const bool hasA = at < a.available, hasB = at < b.available;
            bool erased = false;
            if (j < data) {
                w.word[j] = entries[j];
                erased = !known[j];
            } else if (j < message) {
                w.word[j] = 0;
            } else if (parity == 2 && hasA && hasB) {
                w.word[j] = a.stored[at];
                erased = a.stored[at] != b.stored[at];
            } else {
                const bool fromA = parity == 0 || (parity == 2 && hasA);
                erased = !(fromA ? hasA : hasB);
                w.word[j] = erased ? 0 : fromA ? a.stored[at] : b.stored[at];
            }
            if (erased) {
                w.word[j] = 0;
                w.erasures.push_back(static_cast<int>(j));
            }
        }
        keepDecoded(blk, data, codec, w, out);
    }
    const bool read = std::any_of(out.begin(), out.end(), plausible);
    if (!read && std::all_of(known.begin(), known.end(), [](uint8_t k) { return k != 0; }))
        out.push_back(std::move(entries));
}

// A row whose two best readings differ: the second, to try when the best
// readings of all rows together miss the table's CRC-64.
struct Alternative {
    uint64_t offset = 0; // of the row's entry bytes in the table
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
        const uint64_t diff =
            Crc64::of(table.data() + at, alt.bytes.size()) ^ Crc64::of(alt.bytes.data(), alt.bytes.size());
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

// The table's bytes made to match its CRC-64 `want` by switching rows to
// their second readings: those that are not one repeated value first (a
// zeroed copy gives one for every row it holds), then all of them. False
// when no single choice fits.
bool settleByChecksum(std::vector<uint8_t>& bytes, std::vector<Alternative>& alternatives, uint64_t want)
{
    const auto likelyRow = [](const Alternative& alt) { return !oneValue(alt.bytes); };
    std::stable_partition(alternatives.begin(), alternatives.end(), likelyRow);
    const size_t likely = static_cast<size_t>(std::count_if(alternatives.begin(), alternatives.end(), likelyRow));
    std::span<const Alternative> tried(alternatives.data(), likely);
    std::optional<std::vector<size_t>> change = rowsToSwitch(bytes, tried, want);
    if (!change && likely < alternatives.size()) {
        tried = alternatives;
        change = rowsToSwitch(bytes, tried, want);
    }
    if (!change) return false;
    for (const size_t i : *change)
        std::memcpy(bytes.data() + static_cast<size_t>(tried[i].offset), tried[i].bytes.data(), tried[i].bytes.size());
    return Crc64::of(bytes.data(), bytes.size()) == want;
}

// One guard block of both copies: each copy's stored bytes (zeros past what
// the file holds), its payload as decoded, and the rows that failed.
struct BlockCopies {
    std::vector<uint8_t> stored[2], decoded[2];
    std::vector<bool> failed[2];
    CopyBlock copies[2];
};

// Decodes block `blk` of both copies into `out`; a copy that needed a
// correction there, failed a row or is short is no longer intact.
void decodeBlockCopies(const Block& blk, std::span<const uint8_t> a, std::span<const uint8_t> b, RowCodec& codec,
                       BlockScratch& scratch, int (&intact)[2], BlockCopies& out)
{
    const uint64_t at = blk.storedOffset - kLeadingBytes;
    for (int c = 0; c < 2; ++c) {
        const std::span<const uint8_t> copy = c == 0 ? a : b;
        const size_t available =
            copy.size() > at ? static_cast<size_t>(std::min<uint64_t>(copy.size() - at, blk.storedBytes())) : 0;
        out.stored[c].assign(blk.storedBytes(), 0);
        if (available) std::memcpy(out.stored[c].data(), copy.data() + at, available);
        out.decoded[c].assign(blk.payloadBytes, 0);
        const BlockDecode d = decodeBlock(blk, out.stored[c].data(), available, out.decoded[c].data(), codec, scratch);
        if (d.corrected || !d.failedRows.empty() || available < blk.storedBytes()) intact[c] = 0;
        out.failed[c].assign(blk.rows, false);
        for (const uint32_t r : d.failedRows) out.failed[c][r] = true;
        out.copies[c] = {out.stored[c].data(), available};
    }
}

// The table as read so far: its entry bytes, the rows' second readings, and
// how many rows mixed words failed to read.
struct TableRead {
    std::vector<uint8_t> bytes;
    std::vector<Alternative> alternatives;
    Readings readings; // the row's, reused
    int mixedFailures = 0;
};

// Mixed words cost up to some 170 decodes a row: after this many rows that
// they do not read (copies overwritten wholesale, say), the rest go straight
// to their sectors.
constexpr int kMaxMixedFailures = 256;

// Reads row `r` of block `blk` into `t`: from a copy that decodes it, else
// from mixed words, else from the sectors as found; the best reading kept, a
// second one noted. False when nothing reads it.
bool readRow(TableRead& t, const Block& blk, uint32_t r, const BlockCopies& bc, RowCodec& codec,
             const SectorChecksum& found, uint64_t sectors)
{
    const ByteRange range = rowRange(blk, r);
    const size_t from = static_cast<size_t>(range.first - blk.payloadOffset);
    const size_t size = static_cast<size_t>(range.last - range.first);
    if (size == 0) return true; // padding only
    Readings& readings = t.readings;
    readings.clear();
    for (int c = 0; c < 2; ++c) {
        if (bc.failed[c][r]) continue;
        std::vector<uint8_t> reading(bc.decoded[c].begin() + static_cast<std::ptrdiff_t>(from),
                                     bc.decoded[c].begin() + static_cast<std::ptrdiff_t>(from + size));
        if (std::find(readings.begin(), readings.end(), reading) == readings.end())
            readings.push_back(std::move(reading));
    }
    if (t.mixedFailures < kMaxMixedFailures && std::none_of(readings.begin(), readings.end(), plausible)) {
        mixedRowReadings(blk, r, bc.copies[0], bc.copies[1], codec, readings);
        t.mixedFailures += std::none_of(readings.begin(), readings.end(), plausible);
    }
    if (found && std::none_of(readings.begin(), readings.end(), plausible))
        foundRowReadings(blk, r, bc.copies[0], bc.copies[1], codec, found, sectors, readings);
    std::stable_partition(readings.begin(), readings.end(), plausible);
    if (readings.empty()) return false;
    std::memcpy(t.bytes.data() + static_cast<size_t>(blk.payloadOffset) + from, readings[0].data(), size);
    if (readings.size() > 1) t.alternatives.push_back({blk.payloadOffset + from, std::move(readings[1])});
    return true;
}

// How many of the copies hold exactly the bytes the entries encode to: a
// zeroed block decodes without a correction, yet is not intact.
int copiesHoldingWritten(std::span<const uint8_t> bytes, std::span<const uint8_t> a, std::span<const uint8_t> b)
{
    const std::vector<uint8_t> written = encodeTableCopy(bytes);
    const auto same = [&](std::span<const uint8_t> c) {
        return c.size() == written.size() && std::equal(c.begin(), c.end(), written.begin());
    };
    return int{same(a)} + int{same(b)};
}

} // namespace

std::optional<std::vector<uint64_t>> decodeTableCopies(const Layout& layout, std::span<const uint8_t> a,
                                                       std::span<const uint8_t> b, int* copiesIntact,
                                                       const SectorChecksum& found, std::vector<uint8_t>* fileTable)
{
    const uint64_t tableBytes = layout.metadataBytes();
    const Geometry g(tableAsBlocks(tableBytes));
    TableRead t;
    t.bytes.assign(static_cast<size_t>(tableBytes), 0);
    Guard guard;
    BlockScratch scratch;
    BlockCopies bc;
    int intact[2] = {1, 1};
    bool complete = true;
    for (uint64_t i = 0; i < g.blockCount(); ++i) {
        const Block blk = g.block(i);
        if (blk.rowLength != kGuardCode.n) guard.code.prepareRowLength(blk.rowLength);
        decodeBlockCopies(blk, a, b, *guard.codec, scratch, intact, bc);
        // The other blocks still count for the copies' report once a row
        // is lost.
        for (uint32_t r = 0; r < blk.rows && complete; ++r)
            complete = readRow(t, blk, r, bc, *guard.codec, found, layout.sectors());
    }
    if (copiesIntact) *copiesIntact = intact[0] + intact[1];
    if (!complete) return std::nullopt;
    // The entries' CRC-64 followed by the file table's is the CRC-64 of
    // both together; each is checked on its own after.
    const Header& h = layout.header();
    const uint64_t entryBytes = layout.tableBytes(), fileTableBytes = h.fileTableBytes;
    const uint64_t want = fileTableBytes ? Crc64::combine(h.tableChecksum, h.fileTableChecksum, fileTableBytes)
                                         : h.tableChecksum;
    if (Crc64::of(t.bytes.data(), t.bytes.size()) != want && !settleByChecksum(t.bytes, t.alternatives, want))
        return std::nullopt;
    if (Crc64::of(t.bytes.data(), static_cast<size_t>(entryBytes)) != h.tableChecksum) return std::nullopt;
    if (copiesIntact) *copiesIntact = copiesHoldingWritten(t.bytes, a, b);
    std::vector<uint64_t> entries = tableEntriesOf(t.bytes, layout.sectors());
    if (fileTable) fileTable->assign(t.bytes.begin() + static_cast<std::ptrdiff_t>(entryBytes), t.bytes.end());
    return entries;
}

} // namespace rvkec::tool::format2
