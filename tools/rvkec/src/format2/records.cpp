// SPDX-License-Identifier: MIT
// Format 2's header record: 96 bytes of fields closed by their CRC-32C, then
// 32 bytes of parity of its own RS(128, 96), so that a record survives a few
// damaged bytes; written and read in this one place.
#include "format2/records.h"

#include <algorithm>

#include "checksums/crc.h"
#include "codec/code.h"

namespace rvkec::tool::format2 {
namespace {

// Offsets of the record's fields.
constexpr size_t kOffVersion = 8, kOffSize = 10, kOffN = 12, kOffK = 13, kOffPoly = 14, kOffRoot = 16,
                 kOffSectorLog = 17, kOffForm = 18, kOffCopy = 19, kOffLength = 24, kOffChecksum = 32,
                 kOffTableChecksum = 40, kOffKind = 20, kOffFileTableBytes = 48,
                 kOffFileTableChecksum = 56, kOffCrc = 92;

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

} // namespace

std::array<uint8_t, kRecordSize> writeRecord(const Header& h, int copy)
{
    std::array<uint8_t, kRecordSize> r{};
    std::copy(kMagic.begin(), kMagic.end(), r.begin());
    put16(&r[kOffVersion], h.version);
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
    if (h.version >= kVersionSets) {
        r[kOffKind] = static_cast<uint8_t>(h.kind);
        put64(&r[kOffFileTableBytes], h.fileTableBytes);
        put64(&r[kOffFileTableChecksum], h.fileTableChecksum);
    }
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
    const uint16_t version = get16(&r[kOffVersion]);
    if (version != kVersion && version != kVersionSets) {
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
    h.version = version;
    if (version >= kVersionSets) {
        // A set's file table is for files beside the recovery data, and is
        // bounded before anything is sized by it.
        const uint8_t kind = r[kOffKind];
        h.fileTableBytes = get64(&r[kOffFileTableBytes]);
        h.fileTableChecksum = get64(&r[kOffFileTableChecksum]);
        if (kind > 1 || (kind == 1 && r[kOffForm] != 0) || (kind == 0 && h.fileTableBytes != 0) ||
            h.fileTableBytes > kMaxFileTableBytes) {
            out.problem = "fields out of range";
            return out;
        }
        h.kind = static_cast<Kind>(kind);
    }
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

} // namespace rvkec::tool::format2
