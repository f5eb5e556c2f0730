// SPDX-License-Identifier: MIT
// The helpers the commands share (common.h).
#include "commands/common.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "codec/code.h"
#include "common/errors.h"
#include "format2/layout.h"
#include "io/names.h"

namespace rvkec::tool {
namespace {


// A stream whose first bytes were read already: they come first again.
class PrefixedInput final : public Input {
public:
    PrefixedInput(std::vector<uint8_t> head, std::unique_ptr<Input> rest) : head_(std::move(head)), rest_(std::move(rest)) {}
    const std::string& name() const override { return rest_->name(); }
    // Serves the rest of head_ first, then fills up from the stream in the same call. With 4 bytes
    // of head_ left and 10 asked for, 4 are copied and 6 are requested from rest_.
    size_t read(uint8_t* buffer, size_t size) override
    {
        size_t done = 0;
        if (at_ < head_.size()) {
            done = std::min(size, head_.size() - at_);
            std::memcpy(buffer, head_.data() + at_, done);
            at_ += done;
        }
        // Going on to rest_ at once keeps a read from coming up short merely because head_ ran
        // out, which a caller could take for the end of the data. A request that head_ fills
        // completely does not touch the stream, so it cannot block on it.
        if (done < size) done += rest_->read(buffer + done, size - done);
        return done;
    }
    bool seekable() const override { return false; }
    // A placeholder, not a length: ask seekable() first, as sizeOf does.
    uint64_t size() const override { return 0; }
    void seek(uint64_t) override { throw ToolError(name() + ": cannot seek in a stream"); }
    size_t readAt(uint8_t*, size_t, uint64_t) override { throw ToolError(name() + ": cannot seek in a stream"); }
    // Forwarded so that the wrapped stream still matches its underlying file by device and inode.
    std::pair<uint64_t, uint64_t> identity() const override { return rest_->identity(); }

private:
    std::vector<uint8_t> head_;
    // Bytes of head_ already handed out; it never passes head_.size(), because each copy is capped
    // at what is left.
    size_t at_ = 0;
    std::unique_ptr<Input> rest_;
};

} // namespace

void print(std::FILE* to, const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), to);
    std::fflush(to);
}

void emitReport(bool json, bool quiet, std::FILE* textTo, const std::string& text,
                const std::function<std::string()>& document)
{
    if (json) {
        // textTo is ignored here: standard output belongs to the document alone. The document is a
        // callback, so it is built only when JSON is wanted.
        if (!quiet) print(stderr, text);
        print(stdout, document());
    } else if (!quiet) {
        print(textTo, text);
    }
}

void printHelp(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

bool exists(const std::string& path)
{
    struct stat st {};
    // lstat does not follow links, so a dangling link counts as existing; openIfThere then tries
    // to open it instead of returning null.
    return ::lstat(path.c_str(), &st) == 0;
}

void refuseToReplace(const std::string& path, bool force, const Input& in, std::string_view why)
{
    if (force || path == "-") return;
    // A link is left to the output: it is followed only by the link rule.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    if (in.identity() == std::pair<uint64_t, uint64_t>(st.st_dev, st.st_ino)) return;
    // One of the process's own standard streams is written in place.
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        struct stat open {};
        // A standard descriptor that is closed makes fstat fail and simply does not match.
        if (::fstat(fd, &open) == 0 && open.st_dev == st.st_dev && open.st_ino == st.st_ino) return;
    }
    throw ToolError(printableName(path) + ": exists; --force replaces it" + std::string(why));
}

void refuseToReplace(const Output& out, bool force, std::string_view why)
{
    if (!force && out.replacesAFile()) throw ToolError(out.name() + ": exists; --force replaces it" + std::string(why));
}

OutputOptions placing(bool followSymlinks)
{
    OutputOptions o;
    o.followSymlinks = followSymlinks;
    return o;
}

std::optional<uint64_t> sizeOf(const Input& in)
{
    return in.seekable() ? std::optional<uint64_t>(in.size()) : std::nullopt;
}

std::unique_ptr<Input> openIfThere(const std::string& path)
{
    if (!exists(path)) return nullptr;
    return openInput(path, Opening::NoFifo);
}

CodeFactory libraryCodes(DecoderKind kind)
{
    return [kind](const Params& p) -> std::unique_ptr<CodeSource> { return std::make_unique<Code>(p, kind); };
}

Params defaultParams()
{
    Params p;
    const Field f(p.fieldPoly);
    p.firstRoot = f.alpha();
    return p;
}

Params resolved(const EncodeArgs& a, std::string_view command)
{
    Params p = a.params;
    const Field field(p.fieldPoly);
    p.firstRoot = a.root.resolve(field);
    // A sectorLog of 0 means none was chosen; the parameters are then checked against the largest
    // sector size.
    if (const std::string why = format2::checkParams(p, a.sectorLog ? a.sectorLog : format2::kMaxSectorLog); !why.empty())
        throw UsageError(std::string(command) + ": " + why);
    // The library must take the code (a first root it refuses, say).
    Code check(p);
    return p;
}

format2::Options engineOptions(int threads, const std::string& label, int sectorLog, std::optional<DecoderKind> decoder)
{
    format2::Options o;
    // With no decoder given, the default set by format2::Options stands.
    if (decoder) o.decoder = *decoder;
    o.threads = threads;
    o.progress = stderrIsTerminal();
    o.label = label;
    o.sectorLog = sectorLog;
    return o;
}

std::unique_ptr<Input> streamForDecoding(std::unique_ptr<Input> in)
{
    std::vector<uint8_t> head(format2::kRecordSize);
    // Cuts the buffer to what was really read, so a stream shorter than one record is not passed
    // on with zero bytes added at its end.
    head.resize(in->read(head.data(), head.size()));
    const format2::RecordRead rec = format2::readRecord(head);
    if (rec.state == RecordState::Valid && (rec.copy == format2::kLeadCopy || rec.copy == 0)) {
        // Format 2: read to the end its header gives, and no further.
        const format2::Layout lay(rec.header);
        // The copy number tells where the stream begins. A lead copy opens a whole container, so
        // what precedes the recovery data counts too; copy 0 opens recovery data alone. With 3000
        // recovery bytes at offset 10000, the sizes are 13000 and 3000.
        const uint64_t size = lay.recoveryBytes() + (rec.copy == format2::kLeadCopy ? lay.containerRecoveryOffset() : 0);
        // These first bytes have already left the stream, so they are handed over along with it.
        return spool(*in, head, size, true);
    }
    return std::make_unique<PrefixedInput>(std::move(head), std::move(in));
}

std::unique_ptr<Input> openForDecoding(const std::string& path, Opening how)
{
    std::unique_ptr<Input> in = openInput(path, how);
    // The result may still not be seekable: a stream that is not format 2 comes back as a
    // PrefixedInput, so callers must test before they seek.
    if (!in->seekable()) in = streamForDecoding(std::move(in));
    return in;
}

} // namespace rvkec::tool
