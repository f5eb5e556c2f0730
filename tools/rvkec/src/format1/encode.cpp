// SPDX-License-Identifier: MIT
// Writing a format-1 container: the leading header copies (or their place),
// the blocks encoded in jobs by the ordered pipeline, the header copies with
// the length and checksum of what was read.
//
// The leading copies are written last when the output can be rewritten in
// place (their length and checksum are known only at the end); otherwise the
// input is read twice, first for its length and checksum, a stream being
// spooled to a temporary file for that.
#include <algorithm>
#include <array>
#include <string>

#include "checksums/crc.h"
#include "common/errors.h"
#include "common/pipeline.h"
#include "format1/engine.h"
#include "format1/jobs.h"

namespace rvkec::tool {
namespace {

using format1::PlacedBytes;
using format1::Worker;

struct EncodeJob {
    uint64_t firstBlock = 0;
    std::vector<uint8_t> payload;
    size_t payloadBytes = 0;
    PlacedBytes stored;
    size_t storedBytes = 0;
    uint64_t crc = 0;
};

uint64_t checksumOf(Input& in)
{
    std::vector<uint8_t> buf(size_t{1} << 20);
    Crc64 crc;
    for (uint64_t offset = 0;;) {
        const size_t got = in.readAt(buf.data(), buf.size(), offset);
        crc.update(buf.data(), got);
        offset += got;
        if (got < buf.size()) break;
    }
    return crc.value();
}

ToolError tooLong(const Input& in, uint64_t longest)
{
    return ToolError(in.name() + ": longer than the " + std::to_string(longest) +
                     " bytes a container of this code can hold");
}

ToolError changedWhileRead(const Input& in) { return ToolError(in.name() + ": the input changed while it was read"); }

// How the container is written. known: the length is known before encoding,
// and workers read their own input; headerFirst: the output cannot be
// rewritten, so the leading copies come first, complete; parallel: workers
// also write their own output.
struct EncodePlan {
    Header header; // its length when known, its checksum when headerFirst
    bool known = false;
    bool headerFirst = false;
    bool parallel = false;
};

EncodePlan planContainer(const Input& in, Input& src, const Output& out, const Params& p)
{
    EncodePlan plan;
    plan.known = src.seekable();
    if (plan.known && src.size() > maxLength(p)) throw tooLong(in, maxLength(p));
    plan.header = Header{p, plan.known ? src.size() : 0, 0};
    plan.headerFirst = !out.seekable();
    plan.parallel = plan.known && out.concurrentWrites();
    if (plan.headerFirst) plan.header.checksum = checksumOf(src);
    return plan;
}

// The leading header copies when they come first; else the room for them,
// or the whole container's size for workers that write in place.
void startContainer(Output& out, const EncodePlan& plan)
{
    if (plan.headerFirst) {
        const auto record = writeRecord(plan.header);
        for (int i = 0; i < kLeadingCopies; ++i) out.write(record.data(), record.size());
    } else if (plan.parallel) {
        out.prepare(Geometry(plan.header).containerSize());
    } else {
        const std::array<uint8_t, kLeadingBytes> placeholder{};
        out.write(placeholder.data(), placeholder.size());
    }
}

// The blocks, in jobs of whole blocks: the calling thread reads a stream's
// jobs (workers read a file's themselves), workers encode and checksum them,
// the calling thread writes them in order (workers do, to an output that
// takes concurrent writes) and joins the checksums.
class EncodePass {
public:
    EncodePass(Input& in, Input& src, Output& out, CodeSource& code, const EncodePlan& plan,
               const EngineOptions& options)
        : in_(in), src_(src), out_(out), code_(code), plan_(plan), options_(options), p_(code.params()),
          full_(size_t{p_.depth} * static_cast<size_t>(p_.k)), fullStored_(size_t{p_.depth} * static_cast<size_t>(p_.n)),
          longest_(maxLength(p_)), totalBlocks_(plan.known ? (plan.header.length + full_ - 1) / full_ : 0),
          perJob_(format1::blocksPerJob(p_, options.jobBytes, totalBlocks_, options.threads)),
          jobPayload_(static_cast<size_t>(perJob_) * full_), alignment_(out.writeAlignment())
    {
    }

    void run()
    {
        auto workers = format1::makeWorkers(
            code_, options_.threads, plan_.known ? std::max<uint64_t>(1, (totalBlocks_ + perJob_ - 1) / perJob_) : 0);
        OrderedPipeline<EncodeJob, Worker>::run(
            workers, 2 * workers.size(), [&](EncodeJob& j) { return take(j); },
            [&](EncodeJob& j, Worker& w) { encode(j, w); }, [&](EncodeJob& j) { join(j); },
            !plan_.parallel && out_.waitsForDevice());
    }

    uint64_t length() const { return length_; }
    uint64_t checksum() const { return crc_; }

private:
    // The next job's blocks: a stream's bytes read here.
    bool take(EncodeJob& j)
    {
        if (ended_) return false;
        j.firstBlock = nextBlock_;
        if (plan_.known) {
            if (nextBlock_ == totalBlocks_) return false;
            j.payloadBytes = static_cast<size_t>(std::min<uint64_t>(jobPayload_, plan_.header.length - nextBlock_ * full_));
        } else {
            j.payload.resize(jobPayload_);
            j.payloadBytes = src_.read(j.payload.data(), jobPayload_);
            ended_ = j.payloadBytes < jobPayload_;
            if (j.payloadBytes == 0) return false;
            if (j.payloadBytes > longest_ - std::min(longest_, nextBlock_ * full_)) throw tooLong(in_, longest_);
        }
        nextBlock_ += (j.payloadBytes + full_ - 1) / full_;
        if (const size_t rest = j.payloadBytes % full_; rest != 0)
            code_.prepareRowLength(shortenedMessage(rest, p_.depth) + p_.parity());
        return true;
    }

    // A worker's part: a file's bytes read (in place when the input maps
    // them), each block encoded and its bytes checksummed right after, while
    // they are still in the cache.
    void encode(EncodeJob& j, Worker& w)
    {
        const uint8_t* payload = j.payload.data();
        if (plan_.known) {
            payload = src_.view(j.firstBlock * full_, j.payloadBytes);
            if (!payload) {
                j.payload.resize(j.payloadBytes);
                if (src_.readAt(j.payload.data(), j.payloadBytes, j.firstBlock * full_) != j.payloadBytes)
                    throw changedWhileRead(in_);
                payload = j.payload.data();
            }
        }
        size_t storedBytes = 0;
        for (size_t off = 0; off < j.payloadBytes; off += full_)
            storedBytes += blockAt(p_, 0, std::min(full_, j.payloadBytes - off)).storedBytes();
        const uint64_t at = kLeadingBytes + j.firstBlock * fullStored_;
        uint8_t* const storedBytesOut = j.stored.place(storedBytes, at, alignment_);
        j.storedBytes = storedBytes;
        size_t stored = 0;
        uint64_t index = j.firstBlock;
        Crc64 crc64;
        for (size_t off = 0; off < j.payloadBytes; off += full_, ++index) {
            const size_t bytes = std::min(full_, j.payloadBytes - off);
            const Block b = blockAt(p_, index, bytes);
            encodeBlock(b, payload + off, storedBytesOut + stored, *w.codec, w.scratch);
            crc64.update(payload + off, bytes);
            stored += b.storedBytes();
        }
        j.crc = crc64.value();
        if (plan_.parallel) out_.writeAt(storedBytesOut, j.storedBytes, at);
    }

    // In order: the job written, its checksum joined.
    void join(EncodeJob& j)
    {
        if (!plan_.parallel) out_.write(j.stored.data(), j.storedBytes);
        crc_ = Crc64::combine(crc_, j.crc, j.payloadBytes);
        length_ += j.payloadBytes;
        if (options_.progress) options_.progress->advance(j.payloadBytes);
    }

    Input& in_;
    Input& src_;
    Output& out_;
    CodeSource& code_;
    const EncodePlan& plan_;
    const EngineOptions& options_;
    const Params p_;
    const size_t full_, fullStored_;
    const uint64_t longest_;
    const uint64_t totalBlocks_; // 0 when not known
    const uint64_t perJob_;
    const size_t jobPayload_;
    const size_t alignment_;
    uint64_t nextBlock_ = 0;
    uint64_t length_ = 0;
    uint64_t crc_ = 0; // CRC-64 of nothing
    bool ended_ = false;
};

// The trailing header copies, then the leading ones where they were left out.
void finishContainer(Output& out, const Header& h, const EncodePlan& plan)
{
    const auto record = writeRecord(h);
    const uint64_t trailing = Geometry(h).trailingOffset();
    for (int i = 0; i < kTrailingCopies; ++i) {
        if (plan.parallel) out.writeAt(record.data(), record.size(), trailing + i * kRecordSize);
        else out.write(record.data(), record.size());
    }
    if (!plan.headerFirst)
        for (int i = 0; i < kLeadingCopies; ++i) out.writeAt(record.data(), record.size(), i * kRecordSize);
}

} // namespace

Header encodeContainer(Input& in, Output& out, CodeSource& code, const EngineOptions& options)
{
    // A stream to a stream is read twice: from a temporary copy.
    std::unique_ptr<Input> spooled;
    Input* src = &in;
    if (!in.seekable() && !out.seekable()) {
        spooled = spool(in, {});
        src = spooled.get();
    }
    const EncodePlan plan = planContainer(in, *src, out, code.params());
    startContainer(out, plan);
    EncodePass pass(in, *src, out, code, plan, options);
    pass.run();
    // A file that changed while it was read would leave a container of
    // neither its old bytes nor its new ones.
    if (plan.known && (pass.length() != plan.header.length || (plan.headerFirst && pass.checksum() != plan.header.checksum)))
        throw changedWhileRead(in);
    Header h = plan.header;
    h.length = pass.length();
    h.checksum = pass.checksum();
    finishContainer(out, h, plan);
    return h;
}

} // namespace rvkec::tool
