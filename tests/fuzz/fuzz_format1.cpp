// SPDX-License-Identifier: MIT
// Fuzzes the rvkec tool's container reader: header copies (intact, voted,
// unsupported, disagreeing), the geometry they imply, the reading and
// decoding of the blocks, the trailing copies and the report.
//
// Input: a flag byte, then the bytes of the container. Flags: bit 0 also
// reads the bytes as a stream (no size, no random access, spooled where the
// reader needs that); bit 1 runs two workers; bit 2 gives every job a single
// block (several jobs per container).
// Properties, besides "no crash" under ASan and UBSan:
//   - the reader either returns a report or throws the tool's error with
//     exit status 1 or 2;
//   - an intact report means the output has the header's length and its
//     CRC-64 is the header's checksum; damaged ranges lie inside the data,
//     increasing and disjoint; the output never goes past the data's length;
//   - reading without an output gives the same report as with one;
//   - read as a stream, the bytes give the same header, output and verdict,
//     but for a start that resembles no record (a stream is refused), intact
//     copies that disagree (a stream takes a leading one) and blocks that the
//     file's reader found displaced (a stream cannot look for them).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "blocks/container.h"
#include "checksums/crc.h"
#include "codec/code.h"
#include "common/errors.h"
#include "format1/engine.h"
#include "format1/report.h"
#include "io/files.h"

namespace {

using namespace rvkec::tool;

[[noreturn]] void fault(const char* what)
{
    std::fprintf(stderr, "fuzz_format1: %s\n", what);
    std::abort();
}

void check(bool ok, const char* what)
{
    if (!ok) fault(what);
}

// The bytes as a pipe would give them.
class StreamInput final : public Input {
public:
    explicit StreamInput(std::span<const uint8_t> data) : data_(data) {}
    const std::string& name() const override { return name_; }
    size_t read(uint8_t* buffer, size_t size) override
    {
        const size_t got = std::min(size, data_.size() - position_);
        if (got) std::memcpy(buffer, data_.data() + position_, got);
        position_ += got;
        return got;
    }
    bool seekable() const override { return false; }
    uint64_t size() const override { fault("size() of a stream"); }
    void seek(uint64_t) override { fault("seek() on a stream"); }
    size_t readAt(uint8_t*, size_t, uint64_t) override { fault("readAt() on a stream"); }

private:
    std::span<const uint8_t> data_;
    size_t position_ = 0;
    std::string name_ = "stream";
};

struct Outcome {
    bool thrown = false;
    int exitCode = 0;
    DecodeReport report;
    std::vector<uint8_t> output;
};

Outcome read(Input& in, bool withOutput, const EngineOptions& options)
{
    Outcome o;
    const CodeFactory codes = [](const Params& p) -> std::unique_ptr<CodeSource> { return std::make_unique<Code>(p); };
    MemoryOutput out;
    try {
        o.report = decodeContainer(in, withOutput ? &out : nullptr, codes, options);
    } catch (const ToolError& e) {
        o.thrown = true;
        o.exitCode = e.exitCode();
        check(o.exitCode == kExitDamaged || o.exitCode == kExitError, "an error with another exit status");
        check(!out.committed, "an output committed by the reader");
        return o;
    }
    check(!out.committed, "an output committed by the reader");
    o.output = std::move(out.bytes);
    const DecodeReport& r = o.report;
    (void)formatReport(in.name(), r, withOutput ? Written::Intact : Written::NotApplicable);
    check(r.headerCopiesIntact >= 0 && r.headerCopiesIntact <= r.headerCopies, "intact copies out of range");
    check(r.absentFrom <= r.header.length, "data absent from beyond the length");
    uint64_t last = 0;
    for (const ByteRange& d : r.damaged) {
        check(d.first < d.last && d.last <= r.header.length, "a damaged range outside the data");
        check(d.first >= last, "damaged ranges out of order");
        last = d.last;
    }
    if (withOutput) {
        check(o.output.size() <= r.header.length, "output longer than the data");
        if (r.intact()) {
            check(o.output.size() == r.header.length, "intact output of the wrong length");
            check(Crc64::of(o.output.data(), o.output.size()) == r.header.checksum, "intact output, wrong checksum");
        }
    }
    return o;
}

bool sameVerdict(const DecodeReport& a, const DecodeReport& b)
{
    return a.header == b.header && a.intact() == b.intact() && a.damaged.size() == b.damaged.size() &&
           a.checksum == b.checksum && a.failedCodewords == b.failedCodewords && a.codewords == b.codewords &&
           a.absentFrom == b.absentFrom;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    const std::span<const uint8_t> bytes(data + 1, size - 1);
    EngineOptions options;
    options.threads = (flags & 2) ? 2 : 1;
    if (flags & 4) options.jobBytes = 1;

    MemoryInput whole(bytes, "memory");
    const Outcome a = read(whole, true, options);
    MemoryInput again(bytes, "memory");
    const Outcome v = read(again, false, options);
    check(a.thrown == v.thrown && a.exitCode == v.exitCode, "verify and decode disagree on the error");
    if (!a.thrown) check(sameVerdict(a.report, v.report), "verify and decode disagree on the report");

    if (flags & 1) {
        StreamInput stream(bytes);
        const Outcome s = read(stream, true, options);
        // A stream is refused at once when neither leading slot resembles a
        // record; it takes an intact leading copy without the trailing ones,
        // which a file may outvote it with (then the report shows that).
        const bool recordLike = magicDistance(bytes.first(std::min<size_t>(bytes.size(), kRecordSize))) <= 3 ||
                                (bytes.size() > kRecordSize && magicDistance(bytes.subspan(kRecordSize)) <= 3);
        if (s.thrown && !recordLike) return 0;
        check(a.thrown == s.thrown && a.exitCode == s.exitCode, "a stream and a file disagree on the error");
        // A file's reader also finds blocks displaced by inserted or deleted
        // bytes (from where the trailing copies lie); a stream, read once from
        // its start, cannot.
        const bool shifted = !a.thrown && (a.report.displacement != 0 || a.report.resynced);
        if (!a.thrown && !shifted && !(a.report.header != s.report.header && a.report.headerCopiesOther > 0)) {
            check(sameVerdict(a.report, s.report), "a stream and a file disagree on the report");
            check(a.output == s.output, "a stream and a file give different output");
        }
    }
    return 0;
}
