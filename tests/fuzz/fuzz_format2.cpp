// SPDX-License-Identifier: MIT
// Fuzzes the rvkec tool's format-2 reader: the header copies (at the ends,
// and by searching the file), the sector table's two copies, the survey of
// where each sector lies (displaced sectors, the rolling-checksum resync),
// the column decoding and its verdict; as a container and as recovery data
// beside the file it protects; version 2 files (the stored corpus) and
// version 3 (what the writer writes, and its corpus entries).
//
// Input: a flag byte, then
//   mode 0: the bytes of a container (or any file);
//   mode 1: a 2-byte length m, m bytes of the protected file, then the
//           recovery data (m = 0xFFFF: the protected file is missing);
//   mode 2, 3: a known file damaged: a code, a sector size, a form, a length
//           and a kind of content (7 bytes), then up to 8 damage operations
//           of 5 bytes each (zero, flip, fill, scramble, insert, delete,
//           truncate, copy a range elsewhere) on the original or R. The file
//           is written by the tool's own writer first.
// Flag bits: 2 runs two workers, 3 makes every job a single column, 4 takes
// the Berlekamp-Massey decoder instead of the Euclidean one.
// Properties, besides "no crash" under ASan and UBSan (and no allocation
// beyond the harness's -malloc_limit_mb, whatever the header claims):
//   - the reader returns a report, or (raw bytes only) throws the tool's
//     error with exit status 1 or 2;
//   - an intact report means the output has the header's length and its
//     CRC-64 is the header's; damaged ranges lie inside the data, increasing
//     and disjoint; every sector is counted once;
//   - reading without an output gives the same verdict as with one;
//   - a known file read back undamaged is intact and not "repaired"; damaged,
//     an intact verdict under its own header means exactly the original's
//     bytes; and damage to the original alone that the format promises to
//     survive is always repaired: one run of overwritten bytes within the
//     code's bound, or up to a sector's bytes inserted or deleted at one place.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "blocks/container.h"
#include "checksums/crc.h"
#include "common/errors.h"
#include "format1/report.h"
#include "format2/engine.h"
#include "format2/layout.h"
#include "format2/report.h"
#include "io/files.h"

namespace {

using namespace rvkec::tool;

[[noreturn]] void fault(const char* what)
{
    std::fprintf(stderr, "fuzz_format2: %s\n", what);
    std::abort();
}

void check(bool ok, const char* what)
{
    if (!ok) fault(what);
}

struct Outcome {
    bool found = false;
    bool thrown = false;
    int exitCode = 0;
    format2::DecodeReport report;
    std::vector<uint8_t> output;
};

// Reads `file` (a container, or recovery data beside `data`) as decode and
// repair do, with an output or (verify) without.
Outcome read(std::span<const uint8_t> file, const std::optional<std::span<const uint8_t>>& data, bool withOutput,
             const format2::Options& engine, bool mayThrow)
{
    Outcome o;
    MemoryInput in(file, "file");
    std::optional<MemoryInput> beside;
    if (data) beside.emplace(*data, "data");
    MemoryOutput out;
    format2::Options options = engine;
    try {
        const auto where = format2::detect(in);
        if (!where) return o;
        o.found = true;
        Input* source = where->header.form == format2::Form::Container ? static_cast<Input*>(&in)
                                                                : (beside ? static_cast<Input*>(&*beside) : nullptr);
        const bool container = where->header.form == format2::Form::Container;
        const uint64_t start = container ? format2::containerOriginal(*where).start : 0;
        const uint64_t end = container ? format2::containerOriginal(*where).end : (beside ? beside->size() : 0);
        o.report = format2::decode(source, start, end, in, *where, withOutput ? &out : nullptr, options);
    } catch (const ToolError& e) {
        if (!mayThrow) {
            std::fprintf(stderr, "fuzz_format2: %s\n", e.what());
            fault("the reader threw on a file the tool wrote");
        }
        o.thrown = true;
        o.exitCode = e.exitCode();
        check(o.exitCode == kExitDamaged || o.exitCode == kExitError, "an error with another exit status");
        check(!out.committed, "an output committed by the reader");
        return o;
    }
    check(!out.committed, "an output committed by the reader");
    const uint64_t outputSize = out.size();
    o.output = std::move(out.bytes);
    const format2::DecodeReport& r = o.report;
    (void)format2::formatReport("file", data ? "data" : "", r, withOutput ? Written::Intact : Written::NotApplicable, true);
    const format2::Layout lay(r.where.header);
    const uint64_t length = r.where.header.length;
    uint64_t last = 0;
    for (const ByteRange& d : r.damaged) {
        check(d.first < d.last && d.last <= length, "a damaged range outside the data");
        check(d.first >= last, "damaged ranges out of order");
        last = d.last;
    }
    uint64_t counted[2] = {0, 0};
    for (int f = 0; f < 2; ++f)
        for (uint64_t c : r.sectors[f]) counted[f] += c;
    check(counted[0] == lay.dataSectors() && counted[1] == lay.paritySectors(), "sectors not each counted once");
    check(r.tableCopiesIntact >= 0 && r.tableCopiesIntact <= 2, "table copies out of range");
    if (r.surveyed) {
        check(r.columnsFailed <= r.columnsDecoded && r.columnsDecoded <= r.columns, "column counts out of range");
    } else {
        check(r.tableLost, "nothing surveyed, with the table");
        check(r.damaged.size() == 1 && r.damaged[0].first == 0 && r.damaged[0].last == length,
              "nothing surveyed, and not all of it damaged");
    }
    if (r.intact()) check(r.damaged.empty() && !r.unbacked, "intact with damage");
    if (withOutput) {
        check(o.output.size() <= length, "output longer than the data");
        // The header's length, but never more than the files back.
        check(r.notWritten <= length && (r.notWritten == 0 || r.unbacked), "bytes left unwritten with a backed header");
        check(outputSize == length - r.notWritten, "an output of another length than the header's");
        if (!r.surveyed) {
            // The bytes of the original's region as found, then zeros.
            const std::span<const uint8_t> from =
                r.where.header.form == format2::Form::Container
                    ? file.subspan(std::min<size_t>(file.size(), static_cast<size_t>(format2::Layout(r.where.header).originalOffset())))
                    : data ? *data : std::span<const uint8_t>();
            const size_t there = static_cast<size_t>(std::min(r.dataRegion, length));
            check(there <= from.size() && o.output.size() >= there &&
                      std::equal(from.begin(), from.begin() + static_cast<ptrdiff_t>(there), o.output.begin()) &&
                      std::all_of(o.output.begin() + static_cast<ptrdiff_t>(there), o.output.end(),
                                  [](uint8_t b) { return b == 0; }),
                  "nothing surveyed, and the output is not the bytes found");
        }
        if (r.intact()) {
            check(o.output.size() == length, "intact output of the wrong length");
            check(Crc64::of(o.output.data(), o.output.size()) == r.where.header.checksum, "intact output, wrong checksum");
            check(r.checksum == r.where.header.checksum, "intact, but the report's checksum is not the header's");
        }
    }
    return o;
}

bool sameVerdict(const format2::DecodeReport& a, const format2::DecodeReport& b)
{
    return a.where.header == b.where.header && a.where.base == b.where.base && a.intact() == b.intact() &&
           a.accepted() == b.accepted() && a.unbacked == b.unbacked && a.tableLost == b.tableLost &&
           a.damaged.size() == b.damaged.size() && std::memcmp(a.sectors, b.sectors, sizeof a.sectors) == 0;
}

// Reads a file both ways and checks that they agree; returns the decode.
Outcome readBoth(std::span<const uint8_t> file, const std::optional<std::span<const uint8_t>>& data,
                 const format2::Options& engine, bool mayThrow)
{
    Outcome a = read(file, data, true, engine, mayThrow);
    const Outcome v = read(file, data, false, engine, mayThrow);
    check(a.found == v.found && a.thrown == v.thrown && a.exitCode == v.exitCode, "verify and decode disagree on the error");
    if (a.found && !a.thrown) check(sameVerdict(a.report, v.report), "verify and decode disagree on the report");
    return a;
}

// ---- mode 2: a known file, written by the tool, then damaged

struct Cursor {
    std::span<const uint8_t> bytes;
    size_t at = 0;
    uint8_t u8() { return at < bytes.size() ? bytes[at++] : 0; }
    uint16_t u16()
    {
        const uint16_t lo = u8();
        return static_cast<uint16_t>(lo | (u8() << 8));
    }
    bool more() const { return at < bytes.size(); }
};

uint64_t mix(uint64_t& s)
{
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
}

std::vector<uint8_t> contentOf(size_t length, uint8_t kind, uint64_t seed)
{
    std::vector<uint8_t> b(length);
    uint64_t s = seed | 1;
    switch (kind % 4) {
    case 0: // random
        for (auto& x : b) x = static_cast<uint8_t>(mix(s));
        break;
    case 1: // zeros, a few bytes set
        for (size_t i = 0; i < length; i += 97) b[i] = static_cast<uint8_t>(mix(s));
        break;
    case 2: // one 64-byte pattern again and again: sectors with equal checksums
        for (size_t i = 0; i < length; ++i) b[i] = static_cast<uint8_t>((i % 64) * 37 + (seed & 0xFF));
        break;
    default: // text-like, with the magic's letters in it
        for (size_t i = 0; i < length; ++i) b[i] = "RVKEC text, \r\n"[mix(s) % 14];
        break;
    }
    return b;
}

void damage(std::vector<uint8_t>& v, uint8_t op, uint16_t offset, uint16_t len, uint64_t& s)
{
    const size_t size = v.size();
    const size_t at = size ? offset % (size + 1) : 0;
    const size_t n = std::min<size_t>(len, size - at);
    switch (op % 8) {
    case 0: std::fill_n(v.begin() + static_cast<ptrdiff_t>(at), n, 0); break;
    case 1:
        if (at < size) v[at] ^= static_cast<uint8_t>(len | 1);
        break;
    case 2: std::fill_n(v.begin() + static_cast<ptrdiff_t>(at), n, static_cast<uint8_t>(len >> 8)); break;
    case 3:
        for (size_t i = 0; i < n; ++i) v[at + i] = static_cast<uint8_t>(mix(s));
        break;
    case 4: { // insert
        std::vector<uint8_t> ins(len % 300);
        for (auto& x : ins) x = static_cast<uint8_t>(mix(s));
        v.insert(v.begin() + static_cast<ptrdiff_t>(at), ins.begin(), ins.end());
        break;
    }
    case 5: v.erase(v.begin() + static_cast<ptrdiff_t>(at), v.begin() + static_cast<ptrdiff_t>(at + std::min<size_t>(n, 300))); break;
    case 6: v.resize(at); break;
    default: { // a copy of a range elsewhere over these bytes (a sector where another belongs)
        if (!size) break;
        const size_t from = mix(s) % size;
        const size_t m = std::min({n, size - from});
        std::memmove(v.data() + at, v.data() + from, m);
        break;
    }
    }
}

// Whether a run of other bytes over `touched` data sectors may be taken for
// recovery data of another file: beside a file, with fewer than one in 32
// of its sectors left as written.
bool mayLookForeign(format2::Form form, const format2::Layout& lay, uint64_t touched)
{
    return form == format2::Form::Detached && (lay.dataSectors() - std::min(touched, lay.dataSectors())) * 32 < lay.dataSectors();
}

void knownFile(std::span<const uint8_t> rest, const format2::Options& engine)
{
    Cursor c{rest};
    Params p;
    p.n = 3 + c.u8() % 253;
    p.k = 1 + c.u8() % (p.n - 2);
    const uint8_t shape = c.u8();
    const int sectorLog = format2::kMinSectorLog + (shape & 7) % 7;
    const format2::Form form = (shape & 8) ? format2::Form::Detached : format2::Form::Container;
    static constexpr uint16_t kFields[] = {0x11D, 0x12B, 0x11B, 0x165};
    p.fieldPoly = kFields[(shape >> 4) & 3];
    p.firstRoot = static_cast<uint8_t>(1 + (shape >> 6));
    // At most 6000 bytes, and recovery data of some 32 KiB at most: enough
    // for several columns and table blocks, small enough for many runs.
    const size_t length = c.u16() % std::min<size_t>(6000, 32768 * static_cast<size_t>(p.k) / static_cast<size_t>(p.parity()) + 65);
    const uint8_t kind = c.u8();
    const uint8_t seed = c.u8();

    const std::vector<uint8_t> original = contentOf(length, kind, seed + 0x9E3779B97F4A7C15ull);
    MemoryInput in(original, "original");
    MemoryOutput written;
    format2::Options options = engine;
    options.sectorLog = sectorLog;
    format2::Header h;
    try {
        h = format2::protect(in, written, p, form, options);
    } catch (const ToolError&) {
        return; // a first root or field the library refuses: the tool checks that before writing
    }
    std::vector<uint8_t> file = std::move(written.bytes);
    const format2::Layout lay(h);
    check(h.version == format2::kWriteVersion, "written as another version");
    check(file.size() == lay.recoveryBytes() + (form == format2::Form::Container ? lay.containerRecoveryOffset() : 0), "written size");
    const std::span<const uint8_t> orig(original);
    const auto besideOf = [&](const std::vector<uint8_t>& d) -> std::optional<std::span<const uint8_t>> {
        if (form == format2::Form::Container) return std::nullopt;
        return std::span<const uint8_t>(d);
    };

    // As written.
    {
        const Outcome o = read(file, besideOf(original), true, engine, false);
        check(o.found && o.report.where.header == h, "the written header is not found");
        check(o.report.accepted() && !o.report.repaired(), "a file as written is not intact");
        check(o.output == original, "a file as written decodes to other bytes");
    }

    // Damaged.
    std::vector<uint8_t> data = original;
    uint64_t s = seed * 0x2545F4914F6CDD1Dull + 1;
    const uint8_t first = c.more() ? c.bytes[c.at] : 0;
    const bool guaranteed = (first & 0x40) && c.bytes.size() - c.at <= 5; // one operation
    if (guaranteed) {
        // Damage to the original alone that the code always repairs (R is
        // intact): one run of overwritten bytes no longer than the bound, so
        // that every column keeps all but n - k of its sectors; or one run of
        // at most a sector's bytes inserted or deleted, which costs the one or
        // two sectors it falls in, the others found again displaced.
        c.u8();
        const uint16_t offset = c.u16();
        const uint16_t len = c.u16();
        if (length == 0) return;
        const size_t base = form == format2::Form::Container ? static_cast<size_t>(lay.originalOffset()) : 0;
        std::vector<uint8_t>& target = form == format2::Form::Container ? file : data;
        if (first & 0x20) {
            const size_t z = lay.sector();
            const size_t m = 1 + len % z;
            if (first & 1) {
                const size_t at = offset % (length + 1);
                std::vector<uint8_t> ins(m);
                for (auto& x : ins) x = static_cast<uint8_t>(mix(s));
                target.insert(target.begin() + static_cast<ptrdiff_t>(base + at), ins.begin(), ins.end());
            } else {
                if (length <= m) return;
                const size_t at = offset % (length - m + 1);
                target.erase(target.begin() + static_cast<ptrdiff_t>(base + at),
                             target.begin() + static_cast<ptrdiff_t>(base + at + m));
            }
        } else {
            const size_t bound = static_cast<size_t>(lay.burstBound());
            const size_t at = offset % length;
            const size_t n = std::min({size_t{len}, bound, length - at});
            if (n == 0) return;
            for (size_t i = 0; i < n; ++i)
                target[base + at + i] = (first & 1) ? 0 : static_cast<uint8_t>(mix(s));
            // Other bytes over all but a 32nd of a file's sectors are what
            // recovery data for another file meets: restored, but refused as
            // not the file's own (format2/belonging.h). Nothing less is.
            const size_t z = lay.sector();
            const uint64_t touched = (at + n - 1) / z - at / z + 1;
            if (mayLookForeign(form, lay, touched)) {
                const Outcome o = readBoth(file, besideOf(data), engine, false);
                check(o.report.intact() && (o.report.accepted() || o.report.foreign), "a run over the whole file not restored");
                check(o.output == original, "repaired to other bytes");
                return;
            }
        }
        const Outcome o = readBoth(file, besideOf(data), engine, false);
        check(o.found && o.report.where.header == h, "the header is not found after damage to the original alone");
        check(!o.report.foreign, "damage to part of a file taken for another file's");
        if (!o.report.accepted())
            fault((first & 0x20) ? "bytes inserted or deleted within a sector are not repaired"
                                 : "a run of damage within the guaranteed bound is not repaired");
        check(o.output == original, "repaired to other bytes");
        return;
    }
    for (int i = 0; i < 8 && c.more(); ++i) {
        const uint8_t op = c.u8();
        const uint16_t offset = c.u16();
        const uint16_t len = c.u16();
        damage(form == format2::Form::Detached && (op & 0x80) ? data : file, op, offset, len, s);
    }
    const Outcome o = readBoth(file, besideOf(data), engine, false);
    if (o.found && o.report.where.header == h && o.report.intact())
        check(o.output == original, "intact, but not the original's bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    format2::Options engine;
    engine.threads = (flags & 4) ? 2 : 1;
    if (flags & 8) engine.jobBytes = 1; // a job of one column
    engine.decoder = (flags & 16) ? DecoderKind::BerlekampMassey : DecoderKind::Euclidean;
    const std::span<const uint8_t> rest(data + 1, size - 1);
    switch (flags & 3) {
    case 0: readBoth(rest, std::nullopt, engine, true); break;
    case 1: {
        if (rest.size() < 2) return 0;
        const size_t given = static_cast<size_t>(rest[0] | (rest[1] << 8));
        if (given == 0xFFFF) { // the protected file does not exist
            readBoth(rest.subspan(2), std::nullopt, engine, true);
            break;
        }
        const size_t m = std::min(given, rest.size() - 2);
        readBoth(rest.subspan(2 + m), rest.subspan(2, m), engine, true);
        break;
    }
    default: knownFile(rest, engine); break;
    }
    return 0;
}
