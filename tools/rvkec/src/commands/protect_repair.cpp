// SPDX-License-Identifier: MIT
// The format-2 commands: encode's container, protect, repair, and the
// format-2 side of decode and verify.
//
// Outputs that cannot be rewritten in place (a pipe on stdout) are built in
// an unnamed temporary file and copied out when complete: format 2 writes the
// parity and the repaired sectors out of order. decode copies only an intact
// result (or, with --force, a damaged one).
#include "commands/protect_repair.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/cli.h"
#include "codec/code.h"
#include "common/errors.h"
#include "format2/report.h"
#include "io/files.h"
#include "io/names.h"

namespace rvkec::tool {
namespace {

// Written by length rather than as a C string, so a NUL in the text does not cut it short; flushed
// at once, so the report is handed on before the caller goes on.
void print(std::FILE* to, const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), to);
    std::fflush(to);
}

// lstat looks at the name itself, so a symbolic link counts as existing even when its target is
// gone: protect then still asks for --force. An lstat that fails for whatever reason counts as
// absent.
bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Turns the parsed arguments into code parameters that are fully checked, or throws. The first
// root can only be resolved once the field is built, hence the order. Both callers run this before
// they open a file, so bad parameters leave the disk untouched.
Params resolved(const EncodeArgs& a, std::string_view command)
{
    Params p = a.params;
    const Field field(p.fieldPoly);
    p.firstRoot = a.root.resolve(field);
    // A sectorLog of 0 means that none was given; the check is then made with the largest sector
    // size.
    if (const std::string why = format2::checkParams(p, a.sectorLog ? a.sectorLog : format2::kMaxSectorLog); !why.empty())
        throw UsageError(std::string(command) + ": " + why);
    // The library must take the code (a first root it refuses, say).
    Code check(p);
    return p;
}

// A sectorLog of 0 is passed on as "not chosen", and without a decoder the default in Options
// stands. Progress depends on stderr alone, so sending stdout to a file does not silence it.
format2::Options engineOptions(int threads, const std::string& label, int sectorLog = 0,
                             std::optional<DecoderKind> decoder = std::nullopt)
{
    format2::Options o;
    if (decoder) o.decoder = *decoder;
    o.threads = threads;
    o.progress = stderrIsTerminal();
    o.label = label;
    o.sectorLog = sectorLog;
    return o;
}

// Null means only that the name is absent. Callers turn that into a null input of length 0 for
// format2::decode, so a lost file goes the same way as a damaged one.
std::unique_ptr<Input> openIfThere(const std::string& path)
{
    if (!exists(path)) return nullptr;
    return openInput(path, Opening::NoFifo);
}

// A stream whose first bytes were read already: they come first again.
class PrefixedInput final : public Input {
public:
    PrefixedInput(std::vector<uint8_t> head, std::unique_ptr<Input> rest) : head_(std::move(head)), rest_(std::move(rest)) {}
    const std::string& name() const override { return rest_->name(); }
    // One call can span the seam between the head and the stream. With a head of 100 bytes and
    // reads of 64, the first gives 64 from the head, the second the last 36 and then up to 28 from
    // the stream.
    size_t read(uint8_t* buffer, size_t size) override
    {
        size_t done = 0;
        if (at_ < head_.size()) {
            done = std::min(size, head_.size() - at_);
            std::memcpy(buffer, head_.data() + at_, done);
            at_ += done;
        }
        // Reached with room left only when the head is used up, so bytes of the stream cannot
        // overtake it.
        if (done < size) done += rest_->read(buffer + done, size - done);
        return done;
    }
    // Callers must ask this first: the size of 0 below is no real length, and seek and readAt
    // throw.
    bool seekable() const override { return false; }
    uint64_t size() const override { return 0; }
    void seek(uint64_t) override { throw ToolError(name() + ": cannot seek in a stream"); }
    size_t readAt(uint8_t*, size_t, uint64_t) override { throw ToolError(name() + ": cannot seek in a stream"); }
    std::pair<uint64_t, uint64_t> identity() const override { return rest_->identity(); }

private:
    std::vector<uint8_t> head_;
    size_t at_ = 0;
    std::unique_ptr<Input> rest_;
};

} // namespace

std::unique_ptr<Input> streamForDecoding(std::unique_ptr<Input> in)
{
    std::vector<uint8_t> head(format2::kRecordSize);
    // Cut to what was really read: a stream shorter than one record must not be judged, or given
    // again, with the zero bytes the buffer was filled with.
    head.resize(in->read(head.data(), head.size()));
    const format2::RecordRead rec = format2::readRecord(head);
    if (rec.state == RecordState::Valid && (rec.copy == format2::kLeadCopy || rec.copy == 0)) {
        // Format 2: read to the end its header gives, and no further.
        const format2::Layout lay(rec.header);
        // Counted from the stream's first byte, so the head already read is part of it. Recovery
        // data alone is just recoveryBytes(); a container, known by its lead copy, has the lead
        // and the original in front of that.
        const uint64_t size = lay.recoveryBytes() + (rec.copy == format2::kLeadCopy ? format2::kLeadBytes + rec.header.length : 0);
        return spool(*in, head, size, true);
    }
    return std::make_unique<PrefixedInput>(std::move(head), std::move(in));
}

int encodeFormat2(const EncodeArgs& a)
{
    const Params p = resolved(a, "encode");
    std::unique_ptr<Input> in = openInput(a.input);
    // The output exists (unnamed until it is complete) from the start, as
    // format 1's does. The layout follows from the length: a stream is
    // spooled first.
    OutputOptions placing;
    placing.followSymlinks = a.followSymlinks;
    std::unique_ptr<Output> out = createOutput(a.output, *in, placing);
    // Only now, because createOutput above is given the input as it was opened; from here on `in`
    // is the temporary copy, and the label below takes its name from that.
    if (!in->seekable()) in = spool(*in, {});
    const format2::Options o = engineOptions(a.threads, "rvkec: encoding " + in->name(), a.sectorLog);
    format2::Header h;
    if (out->seekable()) {
        h = format2::protect(*in, *out, p, format2::Form::Container, o);
    } else {
        ScratchOutput scratch;
        h = format2::protect(*in, scratch, p, format2::Form::Container, o);
        scratch.copyTo(*out);
    }
    // An exception from protect or from the copy leaves before this line, so an incomplete
    // container is not committed.
    out->commit();
    // When the container itself goes to stdout, the summary moves to stderr so as not to mix with
    // it. The size shown is the lead, the original and the recovery data together.
    if (!a.quiet)
        print(out->sharesStdout() ? stderr : stdout,
              format2::formatSummary(out->name(), h, format2::kLeadBytes + h.length + format2::Layout(h).recoveryBytes()));
    return kExitOk;
}

int runProtect(std::span<const std::string> args)
{
    const auto a = parseProtect(args);
    if (!a) {
        std::fputs(commandHelp("protect").data(), stdout);
        return kExitOk;
    }
    const Params p = resolved(*a, "protect");
    std::unique_ptr<Input> in = openInput(a->input, Opening::NoFifo);
    if (!in->seekable()) throw ToolError(in->name() + ": not a regular file (protect needs it again for repair)");
    if (!a->force && exists(a->output))
        throw ToolError(printableName(a->output) + ": exists; --force replaces it (it may be the only good copy of the recovery data)");
    OutputOptions placing;
    placing.followSymlinks = a->followSymlinks;
    std::unique_ptr<Output> out = createOutput(a->output, *in, placing);
    const format2::Header h = format2::protect(*in, *out, p, format2::Form::Detached, engineOptions(a->threads, "rvkec: protecting " + in->name(), a->sectorLog));
    // Recovery data for bytes FILE never held all at once would repair it
    // into something that never was.
    if (in->changedSinceOpened())
        throw ToolError(in->name() + ": changed while it was read; no recovery data written");
    out->commit();
    // A detached file does not hold the original, so its size is the recovery data alone, unlike
    // encode's sum.
    if (!a->quiet) print(stdout, format2::formatSummary(out->name(), h, format2::Layout(h).recoveryBytes()));
    return kExitOk;
}

std::optional<int> decodeFormat2(const DecodeArgs& a, bool verify, Input& in)
{
    const auto where = format2::detect(in);
    if (!where) return std::nullopt;
    const format2::Header& h = where->header;
    const std::string label = std::string("rvkec: ") + (verify ? "verifying " : "decoding ") + in.name();
    if (h.form == format2::Form::Detached) {
        if (!verify)
            throw ToolError(in.name() + ": holds the recovery data of a file beside it (written by protect); use "
                            "rvkec repair " + in.name());
        const std::string file = a.file.empty() ? protectedName(a.input) : a.file;
        const std::string shown = printableName(file);
        if (file.empty())
            throw UsageError("verify: " + in.name() + " holds recovery data and does not end in .rvk; name the "
                             "file it protects too");
        // A missing file is no error here: it is decoded as null with length 0 and the outcome is
        // told in the report and the exit status.
        std::unique_ptr<Input> data = openIfThere(file);
        if (data && !data->seekable()) throw ToolError(shown + ": not a regular file");
        const format2::DecodeReport r = format2::decode(data.get(), 0, data ? data->size() : 0, in, *where, nullptr,
                                        engineOptions(a.threads, label, 0, a.decoder));
        if (!a.quiet) {
            print(stdout, format2::formatReport(in.name(), shown, r, Written::NotApplicable, false, kRepairListsAll));
        }
        return r.accepted() ? kExitOk : kExitDamaged;
    }
    if (!a.file.empty()) throw UsageError("verify: " + in.name() + " is a container; it takes no FILE");
    const format2::Options o = engineOptions(a.threads, label, 0, a.decoder);
    if (verify) {
        // The container serves as both inputs: its original lies from kLeadBytes up to
        // where->base, and the recovery data is read from the same file. The null output makes
        // this a check that writes nothing.
        const format2::DecodeReport r = format2::decode(&in, format2::kLeadBytes, where->base, in, *where, nullptr, o);
        if (!a.quiet) print(stdout, format2::formatReport(in.name(), "", r, Written::NotApplicable, false, kDecodeListsAll));
        return r.accepted() ? kExitOk : kExitDamaged;
    }
    OutputOptions placing;
    placing.followSymlinks = a.followSymlinks;
    std::unique_ptr<Output> out = createOutput(a.output, in, placing);
    std::FILE* reportTo = out->sharesStdout() ? stderr : stdout;
    // An output that cannot be withdrawn gets the result only once it is to
    // be written.
    std::optional<ScratchOutput> scratch;
    if (!out->discardable()) scratch.emplace();
    const format2::DecodeReport r = format2::decode(&in, format2::kLeadBytes, where->base, in, *where, scratch ? &*scratch : out.get(), o);
    // Without this neither the copy nor the commit happens. --force changes what is written but
    // not the exit status, which stays kExitDamaged for a result that was not accepted.
    const bool write = r.accepted() || a.force;
    if (write) {
        if (scratch) scratch->copyTo(*out);
        out->commit();
    }
    if (!a.quiet)
        print(reportTo, format2::formatReport(in.name(), "", r,
                                      r.accepted() ? Written::Intact : write ? Written::WithDamage : Written::Nothing,
                                      a.force));
    return r.accepted() ? kExitOk : kExitDamaged;
}

int runRepair(std::span<const std::string> args)
{
    const auto a = parseRepair(args);
    if (!a) {
        std::fputs(commandHelp("repair").data(), stdout);
        return kExitOk;
    }
    std::unique_ptr<Input> rec = openInput(a->recovery, Opening::NoFifo);
    const std::string& recShown = rec->name();
    const std::string fileShown = printableName(a->file);
    if (!rec->seekable()) throw ToolError(recShown + ": not a regular file");
    const auto where = format2::detect(*rec);
    if (!where) throw ToolError(recShown + ": no format-2 recovery data found");
    if (where->header.form != format2::Form::Detached)
        throw ToolError(recShown + ": is a container (written by encode); use rvkec decode");
    std::unique_ptr<Input> data = openIfThere(a->file);
    if (data && !data->seekable()) throw ToolError(fileShown + ": not a regular file");
    OutputOptions placing;
    placing.followSymlinks = a->followSymlinks;
    std::unique_ptr<Output> out = createOutput(a->file, *rec, placing);
    out->expectReplacing(data.get()); // the file read is the file replaced
    const format2::DecodeReport r = format2::decode(data.get(), 0, data ? data->size() : 0, *rec, *where, out.get(),
                                    engineOptions(a->threads, "rvkec: repairing " + fileShown, 0, a->decoder));
    // Noted before the reset, which makes `data` null; the choice of keeping a damaged copy below
    // still needs to know whether there was a file.
    const bool hadData = data != nullptr;
    data.reset();
    std::string note;
    Written written = Written::Nothing;
    // Three outcomes: accepted with nothing repaired leaves the output uncommitted and the file as
    // it is; accepted after repair, or forced, commits; otherwise `written` stays Nothing and the
    // note stays empty.
    if (r.accepted() && !r.repaired()) {
        written = Written::NotApplicable;
        note = "  " + fileShown + " is intact; nothing to repair\n";
    } else if (r.accepted() || a->force) {
        // The damaged copy is kept (a second name of the file replaced) as
        // part of the commit, which refuses a FILE changed since it was read.
        const std::string kept = hadData && a->backup ? out->commitKeeping(".damaged") : (out->commit(), std::string());
        if (!kept.empty()) note = "  the damaged copy is kept as " + kept + "\n";
        written = r.accepted() ? Written::Intact : Written::WithDamage;
        // Appended, so that the line about the kept copy, if there is one, comes first.
        note += "  " + fileShown + (r.accepted() ? " restored\n" : " replaced with the damage left (--force)\n");
    }
    if (!a->quiet) print(stdout, format2::formatReport(recShown, fileShown, r, written, a->force) + note);
    return r.accepted() ? kExitOk : kExitDamaged;
}

} // namespace rvkec::tool
