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

namespace rvkec::tool {
namespace {

[[noreturn]] void fail(const std::string& name, int err) { throw ToolError(name + ": " + std::strerror(err)); }

// A stream whose first bytes were read already: they come first again.
class PrefixedInput final : public Input {
public:
    PrefixedInput(std::vector<uint8_t> head, std::unique_ptr<Input> rest) : head_(std::move(head)), rest_(std::move(rest)) {}
    const std::string& name() const override { return rest_->name(); }
    size_t read(uint8_t* buffer, size_t size) override
    {
        size_t done = 0;
        if (at_ < head_.size()) {
            done = std::min(size, head_.size() - at_);
            std::memcpy(buffer, head_.data() + at_, done);
            at_ += done;
        }
        if (done < size) done += rest_->read(buffer + done, size - done);
        return done;
    }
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

// Reads a ScratchFile.
class ScratchReader final : public Input {
public:
    ScratchReader(int fd, std::string name, uint64_t size) : fd_(fd), name_(std::move(name)), size_(size) {}
    const std::string& name() const override { return name_; }
    size_t read(uint8_t* buffer, size_t size) override
    {
        const size_t got = readAt(buffer, size, at_);
        at_ += got;
        return got;
    }
    bool seekable() const override { return true; }
    uint64_t size() const override { return size_; }
    void seek(uint64_t offset) override { at_ = offset; }
    size_t readAt(uint8_t* buffer, size_t size, uint64_t offset) override
    {
        size_t done = 0;
        while (done < size && offset + done < size_) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(size - done, size_ - (offset + done)));
            const ssize_t got = ::pread(fd_, buffer + done, want, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) fail(name_, errno);
            if (got == 0) throw ToolError(name_ + ": ended early");
            done += static_cast<size_t>(got);
        }
        return done;
    }

private:
    int fd_;
    std::string name_;
    uint64_t size_;
    uint64_t at_ = 0;
};

} // namespace

ScratchFile::ScratchFile()
{
    const char* env = std::getenv("TMPDIR");
    const std::string dir = env && *env ? env : "/tmp";
#ifdef O_TMPFILE
    fd_ = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    if (fd_ < 0) {
        std::string path = dir + "/rvkec-XXXXXX";
        fd_ = ::mkstemp(path.data());
        if (fd_ < 0) fail(dir, errno);
        ::unlink(path.c_str());
    }
}

ScratchFile::~ScratchFile() { ::close(fd_); }

void ScratchFile::writeAt(const uint8_t* data, size_t size, uint64_t offset)
{
    for (size_t done = 0; done < size;) {
        const ssize_t put = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) fail(name_, put < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(put);
    }
    end_ = std::max(end_, offset + size);
}

void ScratchFile::skip(uint64_t size)
{
    end_ += size;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail(name_, errno);
    if (static_cast<uint64_t>(st.st_size) < end_ && ::ftruncate(fd_, static_cast<off_t>(end_)) != 0) fail(name_, errno);
}

std::unique_ptr<Input> ScratchFile::reader(uint64_t size)
{
    if (end_ < size) skip(size - end_);
    return std::make_unique<ScratchReader>(fd_, name_, size);
}

void print(std::FILE* to, const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), to);
    std::fflush(to);
}

void emitReport(bool json, bool quiet, std::FILE* textTo, const std::string& text,
                const std::function<std::string()>& document)
{
    if (json) {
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
    return ::lstat(path.c_str(), &st) == 0;
}

void refuseToReplace(const std::string& path, bool force, const Input& in, std::string_view why)
{
    if (force || path == "-") return;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    if (in.identity() == std::pair<uint64_t, uint64_t>(st.st_dev, st.st_ino)) return;
    throw ToolError(path + ": exists; --force replaces it" + std::string(why));
}

std::optional<uint64_t> sizeOf(const Input& in)
{
    return in.seekable() ? std::optional<uint64_t>(in.size()) : std::nullopt;
}

std::unique_ptr<Input> openIfThere(const std::string& path)
{
    if (!exists(path)) return nullptr;
    return openInput(path);
}

CodeFactory libraryCodes(DecoderKind kind)
{
    return [kind](const Params& p) -> std::unique_ptr<CodeSource> { return std::make_unique<Code>(p, kind); };
}

Params resolved(const EncodeArgs& a, std::string_view command)
{
    Params p = a.params;
    const Field field(p.fieldPoly);
    p.firstRoot = a.root.resolve(field);
    if (const std::string why = format2::checkParams(p, a.sectorLog ? a.sectorLog : format2::kMaxSectorLog); !why.empty())
        throw UsageError(std::string(command) + ": " + why);
    // The library must take the code (a first root it refuses, say).
    Code check(p);
    return p;
}

format2::Options engineOptions(int threads, const std::string& label, int sectorLog, std::optional<DecoderKind> decoder)
{
    format2::Options o;
    if (decoder) o.decoder = *decoder;
    o.threads = threads;
    o.progress = stderrIsTerminal();
    o.label = label;
    o.sectorLog = sectorLog;
    return o;
}

// A hard link, so that the file never stops existing under either name.
// Through a symbolic link, the file it leads to is kept, beside that file:
// the link itself stays and leads to the repaired file.
std::string keepBackup(const std::string& given)
{
    const std::string path = linkTarget(given);
    for (int i = 0; i < 1000; ++i) {
        std::string name = path;
        name += ".damaged";
        if (i > 0) {
            name += '.';
            name += std::to_string(i);
        }
        if (::link(path.c_str(), name.c_str()) == 0) return name;
        if (errno != EEXIST) fail(name, errno);
    }
    throw ToolError(path + ": no free name for the damaged copy");
}

std::unique_ptr<Input> streamForDecoding(std::unique_ptr<Input> in)
{
    std::vector<uint8_t> head(format2::kRecordSize);
    head.resize(in->read(head.data(), head.size()));
    const format2::RecordRead rec = format2::readRecord(head);
    if (rec.state == RecordState::Valid && (rec.copy == format2::kLeadCopy || rec.copy == 0)) {
        // Format 2: read to the end its header gives, and no further.
        const format2::Layout lay(rec.header);
        const uint64_t size = lay.recoveryBytes() + (rec.copy == format2::kLeadCopy ? format2::kLeadBytes + rec.header.length : 0);
        return spool(*in, head, size, true);
    }
    return std::make_unique<PrefixedInput>(std::move(head), std::move(in));
}

std::unique_ptr<Input> openForDecoding(const std::string& path)
{
    std::unique_ptr<Input> in = openInput(path);
    if (!in->seekable()) in = streamForDecoding(std::move(in));
    return in;
}

} // namespace rvkec::tool
