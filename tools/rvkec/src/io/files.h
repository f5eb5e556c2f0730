// SPDX-License-Identifier: MIT
// Inputs and outputs: files, stdin/stdout ("-"), and memory.
//
// A file output is a new file in the destination's directory that gets the
// destination's name only in commit(): unnamed until then where the file
// system allows (O_TMPFILE), so that nothing is left behind however the
// process ends; elsewhere under a temporary name ".rvkec-XXXXXX", removed
// when the output is dropped and on the interrupting signals. commit()
// syncs the file, links or renames it into place and syncs the directory.
// A replaced file keeps its permission bits (and its owner and group where
// the process may set them; never wider); a new one is no more open than the
// input it is made from. A symbolic link at the destination is followed
// only when it belongs to the user running the tool or to root (or when
// asked, OutputOptions::followSymlinks): then the link is kept and the file
// it leads to replaced; a link made by anyone else is refused, since it may
// lead where its maker cannot write. The destination's directory is held
// open and its name is looked at without following links from then on: at
// commit the name must still hold the very file found at the start (same
// device, inode, size and change time), or nothing where there was nothing,
// or the output is refused and nothing is replaced. A destination that
// exists and is not a regular file (a device, a FIFO) is never replaced: it
// is written in place, like standard output, and so is one of the process's
// own standard streams named as a file (/dev/stdout). An output never
// replaces its input.
//
// A file output sends its bulk to the device directly (O_DIRECT), past the
// page cache: whole aligned pages from aligned memory, staged through a
// buffer of its own when the caller's memory is not aligned like the file.
// That saves the copy into the page cache, the cache's bookkeeping and the
// freeing of those pages later. Where the file system refuses direct writes,
// the output falls back to plain writes, for good, with the same bytes.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace rvkec::tool {

// What tells a file from the same name holding another, or the same file
// changed: a file saved in place changes its size or change time, a file
// saved by rename has another inode.
struct FileState {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t changedSeconds = 0, changedNanoseconds = 0;
    bool operator==(const FileState&) const = default;
};
// A file's state as fstat or fstatat gives it.
FileState fileStateOf(const struct stat& st);
// Up to `size` bytes at `offset` of the open file `fd` (fewer only at its
// end), through interrupted and short reads; ToolError naming `name` on an
// error.
size_t preadFully(int fd, uint8_t* buffer, size_t size, uint64_t offset, const std::string& name);

class Input {
public:
    virtual ~Input() = default;
    // The name used in messages ("stdin" for standard input).
    virtual const std::string& name() const = 0;
    // Reads up to size bytes at the current position; fewer only at the end.
    virtual size_t read(uint8_t* buffer, size_t size) = 0;
    // Random access, for regular files and memory only.
    virtual bool seekable() const = 0;
    virtual uint64_t size() const = 0;
    virtual void seek(uint64_t offset) = 0;
    virtual size_t readAt(uint8_t* buffer, size_t size, uint64_t offset) = 0;
    // The bytes [offset, offset + size) in place, without a copy, when the
    // input offers them so (memory, a mapped regular file); null otherwise or
    // when the range is not all there. Safe to call from several threads.
    virtual const uint8_t* view(uint64_t /*offset*/, size_t /*size*/) const { return nullptr; }
    // Identity of the underlying file (0, 0 when there is none).
    virtual std::pair<uint64_t, uint64_t> identity() const { return {0, 0}; }
    // The state of the file named on the command line when it was opened;
    // none for standard input, a copy of a stream, memory.
    virtual std::optional<FileState> state() const { return std::nullopt; }
    // Whether that file is no longer in that state (written to since it was
    // opened); false where there is no state to compare.
    virtual bool changedSinceOpened() const { return false; }
    // The permission bits of the file named on the command line (-1 for
    // standard input, a copy of a stream, memory): a new output made from
    // it is created with them, less the umask, as cp does.
    virtual int permissions() const { return -1; }
};

class Output {
public:
    virtual ~Output() = default;
    virtual const std::string& name() const = 0;
    virtual void write(const uint8_t* data, size_t size) = 0;
    // Whether bytes already written can be rewritten in place.
    virtual bool seekable() const = 0;
    virtual void writeAt(const uint8_t* data, size_t size, uint64_t offset) = 0;
    // The next size bytes, to be written later with writeAt (seekable
    // outputs only): zeros until then. A file leaves a hole where it can
    // (whole pages in direct mode) instead of writing them.
    virtual void skip(uint64_t size);
    // Makes the output final. Dropping an output without commit discards it
    // where that is possible (files; not stdout).
    virtual void commit() = 0;
    // The output is to replace the file `read` was opened on (none: a file
    // that was missing): a file output refuses (ToolError, exit 2) when its
    // destination held another file, or another state of it, when the output
    // was made. Other outputs ignore it.
    virtual void expectReplacing(const Input* /*read*/) {}
    // commit() that first keeps the file being replaced under a second name
    // beside it, its name with `suffix` (or, when that is taken, suffix.1,
    // suffix.2, ...; cut short to fit the file system's name limit). Returns
    // that name as printed in messages; empty when nothing was replaced.
    // Should the commit fail, the second name is removed again.
    virtual std::string commitKeeping(const std::string& /*suffix*/)
    {
        commit();
        return {};
    }
    // Whether what was written can still be withdrawn before commit().
    virtual bool discardable() const = 0;
    // Whether commit() puts a new file in the place of an existing regular
    // file (the destination's, or the one its followed link leads to);
    // false for a new file, standard output, a device, a FIFO.
    virtual bool replacesAFile() const { return false; }
    // The output will hold every one of its first size bytes: a file sets
    // their room aside now where the file system can (its size left as it
    // is), which makes writing them at scattered offsets cheaper. Only a
    // hint: a refusal is ignored, and nothing else changes.
    virtual void reserve(uint64_t /*size*/) {}
    // Whether writeAt may be called from several threads at once (for
    // distinct ranges), after prepare() with the final size.
    virtual bool concurrentWrites() const { return false; }
    virtual void prepare(uint64_t /*size*/) {}
    // Sequential writes of memory whose address is congruent to the file
    // offset modulo this many bytes go out without a copy (1: any memory).
    virtual size_t writeAlignment() const { return 1; }
    // Whether write() waits for the device (direct writes): worth overlapping
    // with the work that produces the next bytes.
    virtual bool waitsForDevice() const { return false; }
    // Whether the bytes go where standard output goes (reports then go to
    // standard error).
    virtual bool sharesStdout() const { return false; }
};

// How a file output reaches the disk.
struct OutputOptions {
    // Direct writes where the file system takes them (see above).
    bool direct = true;
    // The call that performs a direct write; null is pwrite(2). Tests put a
    // stand-in here that refuses or shortens writes as a file system may.
    ssize_t (*directWrite)(int fd, const void* data, size_t size, off_t offset) = nullptr;
    // An unnamed file until commit (O_TMPFILE) where the file system takes
    // it; false: a named temporary file, as where it does not.
    bool unnamed = true;
    // The call that syncs the file and then its directory at commit; null is
    // fsync(2). Tests watch the order with a stand-in.
    int (*sync)(int fd) = nullptr;
    // Follow a symbolic link at the destination whoever owns it
    // (--follow-symlinks); by default only the user's own links and root's.
    bool followSymlinks = false;
    // Called at commit just before the file gets the destination's name
    // (linked there, or renamed over the file it replaces); null for none.
    // Tests change the destination here.
    void (*beforeReplace)() = nullptr;
};

// Memory for large transfers: page-aligned, and from a megabyte on in huge
// pages where the system offers them. A direct write from it pins a few
// large pages instead of hundreds of small ones, which the device also
// takes in fewer, larger pieces.
class IoBuffer {
public:
    IoBuffer() = default;
    // At least size bytes; the contents are not kept.
    void reserve(size_t size);
    uint8_t* data() const { return bytes_.get(); }
    size_t capacity() const { return capacity_; }

private:
    struct Free {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t, Free> bytes_;
    size_t capacity_ = 0;
};

// How a named input may be opened.
enum class Opening {
    // Any kind of file: a FIFO named on the command line is waited for, as a
    // stream the user asked for (decode's input).
    AnyKind,
    // Never waits in open(): a FIFO or a socket at the name is refused
    // (exit 2), whoever put it there. Standard input ("-") is still taken.
    NoFifo,
};

// "-" is standard input.
std::unique_ptr<Input> openInput(const std::string& path, Opening how = Opening::AnyKind);
// "-" is standard output. Refuses a path that names the input's file. A
// new file gets the input's permission bits (less the umask), or the umask's
// default for an input without them.
std::unique_ptr<Output> createOutput(const std::string& path, const Input& input, const OutputOptions& options = {});

// The file `name` in the folder open as `dirFd`, for reading: never through
// a symbolic link at the name (ToolError saying so), never waiting on a
// FIFO; only a regular file. `shown` names it in messages.
std::unique_ptr<Input> openInputAt(int dirFd, const std::string& name, const std::string& shown);
// An output that replaces (or creates) `name` in the folder open as `dirFd`,
// as createOutput's file outputs do (a temporary file beside it, the same
// checks at commit), but never through a symbolic link at the name and never
// in place of anything but a regular file: both are refused (ToolError). A
// new file gets `newMode`'s permission bits as they are; an existing one
// keeps its own. `shown` names it in messages (a kept copy is shown in its
// folder).
std::unique_ptr<Output> createOutputAt(int dirFd, const std::string& name, const std::string& shown, mode_t newMode,
                                       const OutputOptions& options = {});
// Permission bits less the process's umask: what a file or folder made anew
// from a recorded mode gets (as cp and the outputs above do).
mode_t lessUmask(mode_t bits);

// How much of a stream is ever copied to $TMPDIR: whatever length a header
// read from the stream claims, a copy stops here with exit 2.
inline constexpr uint64_t kStreamSpoolLimit = uint64_t{4} << 30;

// A seekable copy of a stream: `head` (bytes already read from it) followed
// by the rest of `in`, in an unnamed temporary file under $TMPDIR (or /tmp).
// Once the copy reaches `limit` bytes it ends there (stopAtLimit), or else
// a longer stream throws ToolError (exit 2). A limit comes from what the
// stream claims about itself (a header's length), so a copy with one never
// grows beyond `cap` either: a stream still going there throws ToolError
// (exit 2) even with stopAtLimit. Without a limit (UINT64_MAX: encode's copy
// of the user's own input stream) there is no cap.
std::unique_ptr<Input> spool(Input& in, std::span<const uint8_t> head, uint64_t limit = UINT64_MAX,
                             bool stopAtLimit = false, uint64_t cap = kStreamSpoolLimit);
std::string spoolLimitText(uint64_t limit);

class MemoryInput final : public Input {
public:
    MemoryInput(std::span<const uint8_t> data, std::string name = "memory") : data_(data), name_(std::move(name)) {}
    const std::string& name() const override { return name_; }
    size_t read(uint8_t* buffer, size_t size) override;
    bool seekable() const override { return true; }
    uint64_t size() const override { return data_.size(); }
    void seek(uint64_t offset) override { position_ = offset; }
    size_t readAt(uint8_t* buffer, size_t size, uint64_t offset) override;
    const uint8_t* view(uint64_t offset, size_t size) const override
    {
        return offset <= data_.size() && size <= data_.size() - offset ? data_.data() + offset : nullptr;
    }

private:
    std::span<const uint8_t> data_;
    std::string name_;
    uint64_t position_ = 0;
};

class MemoryOutput final : public Output {
public:
    explicit MemoryOutput(std::string name = "memory") : name_(std::move(name)) {}
    const std::string& name() const override { return name_; }
    void write(const uint8_t* data, size_t size) override;
    bool seekable() const override { return true; }
    void writeAt(const uint8_t* data, size_t size, uint64_t offset) override;
    // Skipped bytes at the end are not stored until written: `bytes` ends
    // with the last byte written, size() is the output's length.
    void skip(uint64_t size) override { end_ = this->size() + size; }
    void commit() override { committed = true; }
    bool discardable() const override { return true; }
    bool concurrentWrites() const override { return true; }
    void prepare(uint64_t size) override { bytes.resize(static_cast<size_t>(size)); }
    uint64_t size() const { return std::max<uint64_t>(end_, bytes.size()); }

    std::vector<uint8_t> bytes;
    bool committed = false;

private:
    std::string name_;
    uint64_t end_ = 0; // the end of the last skip
};

// An output in an unnamed temporary file under $TMPDIR (or /tmp), for bytes
// written out of order that must reach an output taking them only in order:
// copyTo() sends them on, from the start; or to be read back, reader(). It
// never holds more than `cap` bytes: a write or a hole beyond throws
// ToolError (exit 2) before the file grows, so that a length some input
// claims for itself fills no disk.
class ScratchOutput final : public Output {
public:
    explicit ScratchOutput(uint64_t cap = UINT64_MAX);
    ~ScratchOutput() override;
    const std::string& name() const override { return name_; }
    void write(const uint8_t* data, size_t size) override { writeAt(data, size, end_); }
    bool seekable() const override { return true; }
    void writeAt(const uint8_t* data, size_t size, uint64_t offset) override;
    void skip(uint64_t size) override; // a hole
    void commit() override {}
    bool discardable() const override { return true; }

    void copyTo(Output& out) const;
    // The first `size` bytes written (a hole where nothing was, up to
    // `size`), as a seekable input of their own; it stays valid when this
    // output is gone.
    std::unique_ptr<Input> reader(uint64_t size);

private:
    void allow(uint64_t end) const;

    std::string name_;
    int fd_;
    uint64_t cap_;
    uint64_t end_ = 0;
};

// Removes registered temporary files when the process is ended by a signal
// (then ends it by that signal) and when a mapped input file shrinks under
// it (SIGBUS: then exits with status 2). Signals ignored at start stay
// ignored.
void installCleanupHandlers();

// Whether standard error is a terminal (for the progress bar).
bool stderrIsTerminal();

} // namespace rvkec::tool
