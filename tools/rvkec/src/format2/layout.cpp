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

std::optional<std::vector<uint64_t>> decodeTableCopies(const Layout& layout, std::span<const uint8_t> a,
                                                       std::span<const uint8_t> b, int* copiesIntact)
{
    const uint64_t tableBytes = layout.tableBytes();
    const Geometry g(tableAsBlocks(tableBytes));
    std::vector<uint8_t> decoded[2] = {std::vector<uint8_t>(static_cast<size_t>(tableBytes)),
                                       std::vector<uint8_t>(static_cast<size_t>(tableBytes))};
    std::vector<bool> ok[2] = {std::vector<bool>(g.blockCount()), std::vector<bool>(g.blockCount())};
    Guard guard;
    BlockScratch scratch;
    int intact[2] = {1, 1};
    std::vector<uint8_t> stored;
    for (uint64_t i = 0; i < g.blockCount(); ++i) {
        const Block blk = g.block(i);
        if (blk.rowLength != kGuardCode.n) guard.code.prepareRowLength(blk.rowLength);
        const uint64_t at = blk.storedOffset - kLeadingBytes;
        for (int c = 0; c < 2; ++c) {
            const std::span<const uint8_t> copy = c == 0 ? a : b;
            const size_t available =
                copy.size() > at ? static_cast<size_t>(std::min<uint64_t>(copy.size() - at, blk.storedBytes())) : 0;
            stored.assign(blk.storedBytes(), 0);
            if (available) std::memcpy(stored.data(), copy.data() + at, available);
            const BlockDecode d = decodeBlock(blk, stored.data(), available, decoded[c].data() + blk.payloadOffset,
                                              *guard.codec, scratch);
            if (d.corrected || !d.failedRows.empty() || available < blk.storedBytes()) intact[c] = 0;
            ok[c][i] = d.failedRows.empty();
        }
    }
    if (copiesIntact) *copiesIntact = intact[0] + intact[1];
    // Each block from the copy preferred when it decoded there, else from the
    // other; the whole must match the header's CRC-64.
    std::vector<uint8_t> bytes(static_cast<size_t>(tableBytes));
    for (int prefer = 0; prefer < 2; ++prefer) {
        bool complete = true;
        for (uint64_t i = 0; i < g.blockCount() && complete; ++i) {
            const Block blk = g.block(i);
            const int c = ok[prefer][i] ? prefer : ok[1 - prefer][i] ? 1 - prefer : -1;
            if (c < 0) complete = false;
            else std::memcpy(bytes.data() + blk.payloadOffset, decoded[c].data() + blk.payloadOffset, blk.payloadBytes);
        }
        if (!complete || Crc64::of(bytes.data(), bytes.size()) != layout.header().tableChecksum) continue;
        std::vector<uint64_t> entries(static_cast<size_t>(layout.sectors()));
        for (size_t i = 0; i < entries.size(); ++i) entries[i] = get64(&bytes[i * kTableEntry]);
        return entries;
    }
    return std::nullopt;
}

} // namespace rvkec::tool::format2
