// SPDX-License-Identifier: MIT
// POSIX files behind Input and Output: full reads and writes through EINTR
// and short transfers, unnamed output files linked into place (their bulk
// written directly, past the page cache, where the file system allows),
// devices and FIFOs written in place, bounded unnamed spool files, buffers on
// huge pages, and the removal of named temporary files on interrupting
// signals.
#include "io/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <limits>
#include <new>

#include "common/errors.h"
#include "io/names.h"

namespace rvkec::tool {
namespace {

[[noreturn]] void fail(const std::string& name, int err) { throw ToolError(name + ": " + std::strerror(err)); }

} // namespace

FileState fileStateOf(const struct stat& st)
{
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size),
            static_cast<int64_t>(st.st_ctim.tv_sec), static_cast<int64_t>(st.st_ctim.tv_nsec)};
}

size_t preadFully(int fd, uint8_t* buffer, size_t size, uint64_t offset, const std::string& name)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t r = ::pread(fd, buffer + done, std::min<size_t>(size - done, size_t{1} << 30),
                                  static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            fail(name, errno);
        }
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return done;
}

namespace {

// ---- temporary files removed on signals -------------------------------------
//
// A fixed table the handler can read without allocating: a slot is filled
// before its flag is raised and the flag is lowered before it is reused.
constexpr int kTempSlots = 4;
char gTempPath[kTempSlots][PATH_MAX];
volatile sig_atomic_t gTempUsed[kTempSlots];

int registerTemp(const std::string& path)
{
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kTempSlots; ++i) {
        if (!gTempUsed[i]) {
            std::memcpy(gTempPath[i], path.c_str(), path.size() + 1);
            gTempUsed[i] = 1;
            return i;
        }
    }
    return -1;
}

void unregisterTemp(int slot)
{
    if (slot >= 0) gTempUsed[slot] = 0;
}

extern "C" void onSignal(int sig)
{
    for (int i = 0; i < kTempSlots; ++i)
        if (gTempUsed[i]) ::unlink(gTempPath[i]);
    if (sig == SIGBUS) {
        // A mapped input file became shorter: an I/O error like any other.
        static const char message[] = "rvkec: an input file became shorter while it was read\n";
        [[maybe_unused]] const ssize_t w = ::write(STDERR_FILENO, message, sizeof message - 1);
        ::_exit(kExitError);
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

mode_t processUmask()
{
    static const mode_t mask = [] {
        const mode_t m = ::umask(022);
        ::umask(m);
        return m;
    }();
    return mask;
}

// A new file's mode: the input's permission bits, else the default, less
// the umask.
mode_t creationMode(int inputPermissions)
{
    const mode_t bits = inputPermissions >= 0 ? static_cast<mode_t>(inputPermissions) & 0777 : 0666;
    return static_cast<mode_t>(bits & ~processUmask());
}

size_t readFully(int fd, uint8_t* buffer, size_t size, const std::string& name)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t r = ::read(fd, buffer + done, std::min<size_t>(size - done, size_t{1} << 30));
        if (r < 0) {
            if (errno == EINTR) continue;
            fail(name, errno);
        }
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return done;
}

void writeFully(int fd, const uint8_t* data, size_t size, const std::string& name)
{
    while (size != 0) {
        const ssize_t w = ::write(fd, data, std::min<size_t>(size, size_t{1} << 30));
        if (w < 0) {
            if (errno == EINTR) continue;
            fail(name, errno);
        }
        data += w;
        size -= static_cast<size_t>(w);
    }
}

void pwriteFully(int fd, const uint8_t* data, size_t size, uint64_t offset, const std::string& name)
{
    while (size != 0) {
        const ssize_t w = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (w < 0) {
            if (errno == EINTR) continue;
            fail(name, errno);
        }
        data += w;
        size -= static_cast<size_t>(w);
        offset += static_cast<uint64_t>(w);
    }
}

// `base` followed by `tail`, with base cut short where both would pass
// `limit` bytes (at a character boundary of UTF-8).
std::string fittedName(const std::string& base, const std::string& tail, size_t limit)
{
    if (base.size() + tail.size() <= limit) return base + tail;
    size_t cut = limit > tail.size() ? limit - tail.size() : 0;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    return base.substr(0, cut) + tail;
}

// Blocks the catchable signals for a scope: a commit's steps (the backup
// name, the temporary name, the rename) then complete or are undone before
// a signal ends the process, which leaves no second name behind.
class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t all;
        sigfillset(&all);
        held_ = ::pthread_sigmask(SIG_BLOCK, &all, &before_) == 0;
    }
    ~SignalsHeld()
    {
        if (held_) ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before_;
    bool held_;
};

class FileInput final : public Input {
public:
    // named: a file named on the command line, whose permission bits new
    // outputs take.
    FileInput(int fd, std::string name, bool owned, bool named = false) : fd_(fd), name_(std::move(name)), owned_(owned)
    {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) fail(name_, errno);
        if (S_ISDIR(st.st_mode)) fail(name_, EISDIR);
        if (named) {
            permissions_ = static_cast<int>(st.st_mode & 0777);
            state_ = fileStateOf(st);
        }
        identity_ = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
        const off_t here = S_ISREG(st.st_mode) ? ::lseek(fd_, 0, SEEK_CUR) : -1;
        if (here >= 0) {
            seekable_ = true;
            base_ = static_cast<uint64_t>(here);
            size_ = static_cast<uint64_t>(st.st_size) - std::min<uint64_t>(base_, static_cast<uint64_t>(st.st_size));
        }
#ifdef POSIX_FADV_SEQUENTIAL
        if (seekable_) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
        // A regular file is also mapped, so that workers take its bytes in
        // place instead of copying them (64-bit address spaces only).
        if (seekable_ && sizeof(void*) >= 8 && size_ > 0) {
            const uint64_t start = base_ & ~uint64_t{0xFFFF};
            void* p = ::mmap(nullptr, static_cast<size_t>(base_ + size_ - start), PROT_READ, MAP_SHARED, fd_,
                             static_cast<off_t>(start));
            if (p != MAP_FAILED) {
                map_ = static_cast<const uint8_t*>(p);
                mapBytes_ = static_cast<size_t>(base_ + size_ - start);
                mapSkip_ = static_cast<size_t>(base_ - start);
                ::madvise(p, mapBytes_, MADV_SEQUENTIAL);
            }
        }
    }
    ~FileInput() override
    {
        if (map_) ::munmap(const_cast<uint8_t*>(map_), mapBytes_);
        if (owned_) ::close(fd_);
    }
    const uint8_t* view(uint64_t offset, size_t size) const override
    {
        if (!map_ || offset > size_ || size > size_ - offset) return nullptr;
        return map_ + mapSkip_ + offset;
    }
    const std::string& name() const override { return name_; }
    size_t read(uint8_t* buffer, size_t size) override { return readFully(fd_, buffer, size, name_); }
    bool seekable() const override { return seekable_; }
    uint64_t size() const override { return size_; }
    void seek(uint64_t offset) override
    {
        if (::lseek(fd_, static_cast<off_t>(base_ + offset), SEEK_SET) < 0) fail(name_, errno);
    }
    size_t readAt(uint8_t* buffer, size_t size, uint64_t offset) override
    {
        return preadFully(fd_, buffer, size, base_ + offset, name_);
    }
    std::pair<uint64_t, uint64_t> identity() const override { return identity_; }
    std::optional<FileState> state() const override { return state_; }
    bool changedSinceOpened() const override
    {
        struct stat st {};
        if (!state_) return false;
        return ::fstat(fd_, &st) != 0 || fileStateOf(st) != *state_;
    }
    int permissions() const override { return permissions_; }

private:
    int fd_;
    std::string name_;
    bool owned_;
    int permissions_ = -1;
    std::optional<FileState> state_;
    bool seekable_ = false;
    uint64_t base_ = 0;
    uint64_t size_ = 0;
    std::pair<uint64_t, uint64_t> identity_;
    const uint8_t* map_ = nullptr;
    size_t mapBytes_ = 0;
    size_t mapSkip_ = 0; // from the page-aligned start of the mapping to base_
};

// A file written beside its destination and linked into place by commit().
//
// Where the file system allows, the file has no name until then (O_TMPFILE):
// whatever ends the process before commit, nothing is left behind. Elsewhere
// it is a temporary file ".rvkec-XXXXXX" in the same directory, removed on
// the interrupting signals. An existing destination (a regular file) keeps
// its permission bits, and its owner and group where the process may set
// them; where the group cannot be kept, the group's bits are cleared.
//
// Direct mode keeps one invariant: the file holds every byte below
// stageOffset_ (a multiple of kPage), and stage_ holds the next staged_
// bytes. Whole pages go out directly, from the caller's memory when it is
// aligned like the file and through stage_ otherwise; the last partial page
// is written plainly at commit. Rewrites (writeAt) patch the stage or, below
// it, go through the page cache, which reads the page back from the device.
class FileOutput final : public Output {
public:
    // target: the file to create or replace (a symbolic link's target),
    // which the caller found to be a regular file (`existing`: its status)
    // or nothing (null); newMode: a new file's permission bits.
    FileOutput(std::string name, const std::string& target, const struct stat* existing, mode_t newMode,
               const OutputOptions& options)
        : name_(std::move(name)),
          directWrite_(options.directWrite ? options.directWrite : ::pwrite),
          sync_(options.sync ? options.sync : ::fsync),
          beforeReplace_(options.beforeReplace),
          existed_(existing != nullptr)
    {
        const size_t slash = target.rfind('/');
        dirPath_ = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : target.substr(0, slash);
        base_ = slash == std::string::npos ? target : target.substr(slash + 1);
        prefix_ = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
        dir_ = ::open(dirPath_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir_ < 0) fail(name_, errno);
        mode_t mode = existing ? (existing->st_mode & 0777) : newMode;
        try {
            // From here on the name is only looked at in the directory held
            // open, never through a link: what it holds now is what commit
            // expects to replace.
            struct stat there {};
            if (::fstatat(dir_, base_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
                if (!existing || !S_ISREG(there.st_mode) || there.st_dev != existing->st_dev ||
                    there.st_ino != existing->st_ino)
                    throw ToolError(name_ + ": changed while it was opened; not replaced");
                found_ = fileStateOf(there);
            } else if (errno != ENOENT) {
                fail(name_, errno);
            } else if (existing) {
                throw ToolError(name_ + ": changed while it was opened; not replaced");
            }
#ifdef O_TMPFILE
            if (options.unnamed) {
                fd_ = ::openat(dir_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
                // Linked at commit through /proc/self/fd, or by descriptor
                // where the process may (AT_EMPTY_PATH); else a named file.
                if (fd_ >= 0 && !linkable()) {
                    ::close(fd_);
                    fd_ = -1;
                }
            }
#endif
            if (fd_ < 0) {
                std::string pattern = dirPath_ + "/.rvkec-XXXXXX";
                std::vector<char> buf(pattern.begin(), pattern.end());
                buf.push_back('\0');
                fd_ = ::mkostemp(buf.data(), O_CLOEXEC);
                if (fd_ < 0) fail(name_, errno);
                temp_ = buf.data();
                slot_ = registerTemp(temp_);
            }
            if (existing) {
                struct stat now {};
                if (::fstat(fd_, &now) != 0) fail(name_, errno);
                if (now.st_uid != existing->st_uid || now.st_gid != existing->st_gid) {
                    if (::fchown(fd_, existing->st_uid, existing->st_gid) != 0 &&
                        ::fchown(fd_, static_cast<uid_t>(-1), existing->st_gid) != 0)
                        mode &= ~static_cast<mode_t>(070); // another group: its bits would widen access
                }
            }
            if (::fchmod(fd_, mode) != 0) fail(name_, errno);
            if (options.direct) openDirect();
        } catch (...) {
            release();
            throw;
        }
    }
    ~FileOutput() override { release(); }
    // The folder a kept copy's name is shown in (up to its '/'), when the
    // target's own is not the name to show.
    void showIn(std::string prefix) { prefix_ = std::move(prefix); }
    const std::string& name() const override { return name_; }
    void write(const uint8_t* data, size_t size) override
    {
        // In direct mode end_ == stageOffset_ + staged_ throughout.
        while (size != 0 && direct_ >= 0) {
            // data is aligned like the file when its address has the phase
            // of the file position.
            const bool phase = reinterpret_cast<uintptr_t>(data) % kPage == staged_ % kPage;
            if (phase && staged_ % kPage == 0 && size >= kPage) {
                flushPages();
                if (direct_ < 0) break;
                const size_t n = std::min(size / kPage * kPage, kStage);
                const bool taken = writeDirect(data, n);
                end_ = stageOffset_;
                data += n;
                size -= n;
                if (!taken) leaveDirect();
                continue;
            }
            size_t take = std::min(size, kStage - staged_);
            if (phase) take = std::min(take, kPage - staged_ % kPage); // up to the page boundary
            std::memcpy(stage_ + staged_, data, take);
            staged_ += take;
            end_ += take;
            data += take;
            size -= take;
            if (staged_ == kStage) flushPages();
        }
        if (size != 0) {
            pwriteFully(fd_, data, size, end_, name_);
            end_ += size;
        }
    }
    bool seekable() const override { return true; }
    // A hole: in plain mode always; in direct mode for the whole pages of
    // it when they come to a megabyte or more (zeros go through the stage up
    // to the first page boundary, the stage's whole pages go out and the
    // stage moves past the hole, and the bytes after its last whole page go
    // through the stage as zeros again), where a shorter one goes through
    // the stage as zeros. Below the write position the file then holds
    // every byte written or skipped; one that ends in a hole is extended at
    // commit.
    void skip(uint64_t size) override
    {
        if (direct_ >= 0) {
            const uint64_t head = std::min<uint64_t>(size, (kPage - staged_ % kPage) % kPage);
            const uint64_t pages = (size - head) / kPage * kPage;
            if (pages < kStage) {
                Output::skip(size);
                return;
            }
            Output::skip(head);
            if (direct_ >= 0) flushPages();
            if (direct_ >= 0) stageOffset_ += pages;
            end_ += pages;
            holeEnd_ = std::max(holeEnd_, end_);
            Output::skip(size - head - pages);
            return;
        }
        end_ += size;
        holeEnd_ = std::max(holeEnd_, end_);
    }
    void reserve(uint64_t size) override
    {
#ifdef FALLOC_FL_KEEP_SIZE
        if (size > 0 && size <= static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
            (void)::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
#else
        (void)size;
#endif
    }
    void writeAt(const uint8_t* data, size_t size, uint64_t offset) override
    {
        if (direct_ >= 0 && (offset > end_ || size > end_ - offset)) leaveDirect();
        if (direct_ < 0) {
            pwriteFully(fd_, data, size, offset, name_);
            end_ = std::max(end_, offset + size);
            return;
        }
        if (offset < stageOffset_) {
            const size_t below = static_cast<size_t>(std::min<uint64_t>(size, stageOffset_ - offset));
            pwriteFully(fd_, data, below, offset, name_);
            data += below;
            size -= below;
            offset += below;
        }
        if (size != 0) std::memcpy(stage_ + (offset - stageOffset_), data, size);
    }
    void expectReplacing(const Input* read) override
    {
        const std::optional<FileState> was = read ? read->state() : std::nullopt;
        if (read && !was) return; // not a file: nothing to compare
        if (was != found_) throw ToolError(name_ + ": changed while it was read; not replaced");
    }
    // The data reach the disk, then the name; after that the directory entry
    // does too, so that a commit that returns has made both durable.
    void commit() override { commitKeeping({}); }
    std::string commitKeeping(const std::string& suffix) override
    {
        if (direct_ >= 0) {
            flushPages();
            if (direct_ >= 0) leaveDirect(); // the partial last page
        }
        // A hole at the end (skipped and not written since) still counts.
        if (holeEnd_ != 0) {
            struct stat now {};
            if (::fstat(fd_, &now) != 0) fail(name_, errno);
            if (static_cast<uint64_t>(now.st_size) < holeEnd_ && ::ftruncate(fd_, static_cast<off_t>(holeEnd_)) != 0)
                fail(name_, errno);
        }
        if (sync_(fd_) != 0) fail(name_, errno);
        std::string kept;
        {
            // No catchable signal ends the process between the names below:
            // each step completes, or the ones before it are undone.
            SignalsHeld held;
            expectUnchanged();
            try {
                if (!suffix.empty() && found_) {
                    kept = keepAs(suffix);
                    // A second name changes the change time, and only that.
                    const std::optional<FileState> now = current();
                    if (!now || now->device != found_->device || now->inode != found_->inode || now->size != found_->size)
                        throw ToolError(name_ + ": changed while the output was written; not replaced");
                    found_ = now;
                }
                place();
            } catch (...) {
                if (!kept.empty()) ::unlinkat(dir_, kept.c_str(), 0);
                throw;
            }
        }
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) fail(name_, errno);
        if (sync_(dir_) != 0 && errno != EINVAL) fail(name_, errno);
        return kept.empty() ? kept : printableName(prefix_ + kept);
    }
    bool discardable() const override { return true; }
    bool replacesAFile() const override { return existed_; }
    // Writes stay with the calling thread, in order: writers at several
    // offsets of one file only queue for its lock.
    size_t writeAlignment() const override { return direct_ >= 0 ? kPage : 1; }
    bool waitsForDevice() const override { return direct_ >= 0; }

private:
    // Page size and alignment of direct writes: enough for every device's
    // logical block and memory alignment. The stage is the unit of the
    // writes that go through it.
    static constexpr size_t kPage = 4096;
    static constexpr size_t kStage = size_t{1} << 20;

    void release()
    {
        if (direct_ >= 0) ::close(direct_);
        direct_ = -1;
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
        unregisterTemp(slot_);
        slot_ = -1;
        if (dir_ >= 0) ::close(dir_);
        dir_ = -1;
    }

    std::string procPath() const { return "/proc/self/fd/" + std::to_string(fd_); }

    // What the destination's name holds now (none: nothing).
    std::optional<FileState> current() const
    {
        struct stat st {};
        if (::fstatat(dir_, base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) fail(name_, errno);
            return std::nullopt;
        }
        if (!S_ISREG(st.st_mode)) throw ToolError(name_ + ": is no longer a regular file; not replaced");
        return fileStateOf(st);
    }

    // The name still holds the file found at the start, unchanged, or still
    // nothing: else someone else wrote it (saved it, swapped a link in), and
    // replacing it would lose that.
    void expectUnchanged() const
    {
        if (current() != found_)
            throw ToolError(name_ + (found_ ? ": changed while the output was written; not replaced"
                                            : ": was made by another process while the output was written; not "
                                              "replaced"));
    }

    // Links the file being replaced under a free name made of its own and
    // `suffix` (numbered when taken, its own part shortened to fit the name
    // limit), and checks that the link holds that very file.
    std::string keepAs(const std::string& suffix) const
    {
        long limit = ::fpathconf(dir_, _PC_NAME_MAX);
        if (limit <= 0) limit = NAME_MAX;
        for (int i = 0; i < 1000; ++i) {
            const std::string tail = i == 0 ? suffix : suffix + "." + std::to_string(i);
            const std::string name = fittedName(base_, tail, static_cast<size_t>(limit));
            if (::linkat(dir_, base_.c_str(), dir_, name.c_str(), 0) != 0) {
                if (errno == EEXIST) continue;
                fail(name_, errno);
            }
            struct stat st {};
            if (::fstatat(dir_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                static_cast<uint64_t>(st.st_dev) != found_->device || static_cast<uint64_t>(st.st_ino) != found_->inode) {
                ::unlinkat(dir_, name.c_str(), 0);
                throw ToolError(name_ + ": changed while the output was written; not replaced");
            }
            return name;
        }
        throw ToolError(name_ + ": no free name for the copy kept beside it");
    }

    // Puts the new file under the destination's name: linked there when it
    // was free, else renamed over the file found (checked once more after
    // the temporary name is made, just before the rename).
    void place()
    {
        if (temp_.empty() && !existed_) {
            if (beforeReplace_) beforeReplace_();
            if (link(base_)) {
                committed_ = true;
                return;
            }
            if (errno == EEXIST)
                throw ToolError(name_ + ": was made by another process while the output was written; not replaced");
            fail(name_, errno);
        }
        if (temp_.empty()) {
            // An unnamed file gets a temporary name for the rename.
            for (unsigned attempt = 0; temp_.empty(); ++attempt) {
                const std::string candidate = dirPath_ + "/" + tempName(attempt);
                slot_ = registerTemp(candidate);
                if (link(candidate.substr(dirPath_.size() + 1))) {
                    temp_ = candidate;
                    break;
                }
                const int err = errno;
                unregisterTemp(slot_);
                slot_ = -1;
                if (err != EEXIST || attempt == 100) fail(name_, err);
            }
        }
        if (beforeReplace_) beforeReplace_();
        expectUnchanged();
        const std::string tempBase = temp_.substr(temp_.rfind('/') + 1);
        // Where there was nothing, nothing that appeared since is replaced.
        int renamed = -1;
#ifdef RENAME_NOREPLACE
        if (!found_) {
            renamed = ::renameat2(dir_, tempBase.c_str(), dir_, base_.c_str(), RENAME_NOREPLACE);
            if (renamed != 0 && errno == EEXIST)
                throw ToolError(name_ + ": was made by another process while the output was written; not replaced");
            if (renamed != 0 && errno != EINVAL && errno != ENOSYS) fail(name_, errno);
        }
#endif
        if (renamed != 0 && ::renameat(dir_, tempBase.c_str(), dir_, base_.c_str()) != 0) fail(name_, errno);
        committed_ = true;
        unregisterTemp(slot_); // the temporary name is gone
        slot_ = -1;
    }

    bool linkable() const
    {
        struct stat st {};
        return ::geteuid() == 0 || ::stat(procPath().c_str(), &st) == 0;
    }

    // Gives the unnamed file the name `base` in its directory.
    bool link(const std::string& base) const
    {
#ifdef AT_EMPTY_PATH
        if (::linkat(fd_, "", dir_, base.c_str(), AT_EMPTY_PATH) == 0) return true;
        if (errno == EEXIST) return false;
#endif
        return ::linkat(AT_FDCWD, procPath().c_str(), dir_, base.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }

    static std::string tempName(unsigned attempt)
    {
        static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        uint64_t x = (static_cast<uint64_t>(::getpid()) << 32) ^ reinterpret_cast<uintptr_t>(&attempt) ^
                     (uint64_t{attempt} * 0x9E3779B97F4A7C15ull) ^ static_cast<uint64_t>(::time(nullptr));
        std::string name = ".rvkec-";
        for (int i = 0; i < 6; ++i) {
            x ^= x >> 29;
            x *= 0xBF58476D1CE4E5B9ull;
            name += kDigits[x % 36];
        }
        return name;
    }

    // A second descriptor of the output file, with O_DIRECT, opened through
    // the first one; none when the file system refuses it.
    void openDirect()
    {
#ifdef O_DIRECT
        const int fd = ::open(procPath().c_str(), O_WRONLY | O_DIRECT | O_CLOEXEC);
        if (fd < 0) return;
        struct stat a {}, b {};
        if (::fstat(fd, &a) != 0 || ::fstat(fd_, &b) != 0 || a.st_dev != b.st_dev || a.st_ino != b.st_ino) {
            ::close(fd);
            return;
        }
        try {
            stageBuffer_.reserve(kStage);
        } catch (...) {
            ::close(fd);
            throw;
        }
        direct_ = fd;
        stage_ = stageBuffer_.data();
#endif
    }

    // Writes the whole pages of the stage and keeps the partial one.
    void flushPages()
    {
        const size_t whole = staged_ / kPage * kPage;
        if (whole == 0) return;
        const bool taken = writeDirect(stage_, whole);
        staged_ -= whole;
        std::memmove(stage_, stage_ + whole, staged_);
        if (!taken) leaveDirect();
    }

    // Writes size bytes (whole pages from aligned memory) at stageOffset_
    // and advances it. False when the file system refused them (EINVAL):
    // then they were written plainly and the caller leaves direct mode. The
    // rest of a short write is written plainly too.
    bool writeDirect(const uint8_t* data, size_t size)
    {
        bool taken = true;
        for (size_t done = 0; done < size;) {
            const ssize_t w = directWrite_(direct_, data + done, size - done, static_cast<off_t>(stageOffset_ + done));
            if (w > 0) {
                done += static_cast<size_t>(w);
                continue;
            }
            if (w < 0 && errno == EINTR) continue;
            if (w < 0 && errno != EINVAL) fail(name_, errno);
            taken = w == 0;
            pwriteFully(fd_, data + done, size - done, stageOffset_ + done, name_);
            break;
        }
        stageOffset_ += size;
        return taken;
    }

    // Direct mode ends: the staged bytes go out plainly, and so does
    // everything after them.
    void leaveDirect()
    {
        pwriteFully(fd_, stage_, staged_, stageOffset_, name_);
        stageOffset_ += staged_;
        staged_ = 0;
        ::close(direct_);
        direct_ = -1;
    }

    std::string name_;
    std::string dirPath_;  // the destination's directory
    std::string base_;     // the destination's name in it
    std::string temp_;     // the file's temporary name; empty while it has none
    int dir_ = -1;
    int fd_ = -1;
    int slot_ = -1;
    bool committed_ = false;
    ssize_t (*directWrite_)(int, const void*, size_t, off_t);
    int (*sync_)(int);
    void (*beforeReplace_)();
    bool existed_;
    std::string prefix_;                // the target's directory as given, up to its '/'
    std::optional<FileState> found_;    // what the name held when the output was made
    int direct_ = -1;           // the O_DIRECT descriptor, -1 in plain mode
    IoBuffer stageBuffer_;
    uint8_t* stage_ = nullptr;  // kStage bytes of stageBuffer_ (direct mode)
    size_t staged_ = 0;         // bytes in stage_, at file offset stageOffset_
    uint64_t stageOffset_ = 0;  // a multiple of kPage
    uint64_t end_ = 0;          // bytes written sequentially so far
    uint64_t holeEnd_ = 0;      // the end of the last hole skipped
};

// Standard output, or a destination that is not a regular file (a device,
// a FIFO), written in place as it comes.
class StreamOutput final : public Output {
public:
    StreamOutput(int fd, std::string name, bool owned) : fd_(fd), name_(std::move(name)), owned_(owned)
    {
        struct stat st {}, out {};
        if (::fstat(fd_, &st) != 0) fail(name_, errno);
        const int flags = ::fcntl(fd_, F_GETFL);
        const off_t here = S_ISREG(st.st_mode) ? ::lseek(fd_, 0, SEEK_CUR) : -1;
        if (here >= 0 && flags >= 0 && !(flags & O_APPEND)) {
            seekable_ = true;
            base_ = static_cast<uint64_t>(here);
        }
        sharesStdout_ = fd_ == STDOUT_FILENO ||
                        (::fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == st.st_dev && out.st_ino == st.st_ino &&
                         out.st_rdev == st.st_rdev);
    }
    ~StreamOutput() override
    {
        if (owned_) ::close(fd_);
    }
    const std::string& name() const override { return name_; }
    void write(const uint8_t* data, size_t size) override { writeFully(fd_, data, size, name_); }
    bool seekable() const override { return seekable_; }
    void writeAt(const uint8_t* data, size_t size, uint64_t offset) override
    {
        pwriteFully(fd_, data, size, base_ + offset, name_);
    }
    void commit() override {}
    bool discardable() const override { return false; }
    bool sharesStdout() const override { return sharesStdout_; }

private:
    int fd_;
    std::string name_;
    bool owned_;
    bool seekable_ = false;
    bool sharesStdout_ = false;
    uint64_t base_ = 0;
};

// A new file without a name under $TMPDIR (or /tmp): O_TMPFILE, or else a
// file made as `stem`-XXXXXX and unlinked at once. `where` names it in
// messages.
int openUnnamedTemp(const char* stem, std::string& where)
{
    const char* env = std::getenv("TMPDIR");
    const std::string dir = env && *env ? env : "/tmp";
    int fd = -1;
#ifdef O_TMPFILE
    fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    if (fd < 0) {
        std::string pattern = dir + "/" + stem + "-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        fd = ::mkstemp(buf.data());
        if (fd < 0) fail(dir, errno);
        ::unlink(buf.data());
    }
    where = "temporary file in " + dir;
    return fd;
}

// The standard descriptor (output, error, then input) that is open for
// writing on the file st describes; -1 when there is none.
int openStreamAt(const struct stat& st)
{
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO, STDIN_FILENO}) {
        struct stat open {};
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || ::fstat(fd, &open) != 0) continue;
        if (open.st_dev == st.st_dev && open.st_ino == st.st_ino && open.st_rdev == st.st_rdev) return fd;
    }
    return -1;
}

// Whether the pipe st describes is one the process was started with (other
// than `opened`, the descriptor just opened on it): /dev/stdin, or
// /dev/fd/63 of a shell's <(...), is a stream the caller hands over, not a
// FIFO planted at a name.
bool handedOver(const struct stat& st, int opened)
{
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return false;
    bool found = false;
    while (const dirent* e = ::readdir(fds)) {
        char* end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        struct stat other {};
        if (end == e->d_name || *end != '\0' || fd == opened || fd == ::dirfd(fds)) continue;
        if (::fstat(static_cast<int>(fd), &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino) {
            found = true;
            break;
        }
    }
    ::closedir(fds);
    return found;
}

bool sameFile(const struct stat& st, const Input& input)
{
    const auto id = input.identity();
    return (id.first != 0 || id.second != 0) && static_cast<uint64_t>(st.st_dev) == id.first &&
           static_cast<uint64_t>(st.st_ino) == id.second;
}

} // namespace

std::unique_ptr<Input> openInput(const std::string& path, Opening how)
{
    if (path == "-") return std::make_unique<FileInput>(STDIN_FILENO, "stdin", false);
    const std::string shown = printableName(path); // for messages
    // Opening a FIFO waits for a writer (and a device may wait too): without
    // blocking, then the type is checked, then reads block again.
    const int nonblock = how == Opening::NoFifo ? O_NONBLOCK : 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | nonblock);
    if (fd < 0) fail(shown, errno);
    try {
        if (nonblock) {
            struct stat st {};
            if (::fstat(fd, &st) != 0) fail(shown, errno);
            if ((S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) && !handedOver(st, fd))
                throw ToolError(shown + ": is a FIFO, not a regular file; refusing to wait for a writer");
            const int flags = ::fcntl(fd, F_GETFL);
            if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) fail(shown, errno);
        }
        return std::make_unique<FileInput>(fd, shown, true, true);
    } catch (...) {
        ::close(fd);
        throw;
    }
}

namespace {

// The name a destination's symbolic links lead to, one link at a time: a
// link is followed only when its owner is the user running the tool or root
// (or `followAny`), since a link made by another user may lead where that
// user cannot write. `st` gets the status of what the name holds (no link);
// false when it holds nothing.
bool resolveLinks(const std::string& path, bool followAny, std::string& resolved, struct stat& st)
{
    resolved = path;
    for (int hop = 0; hop < 40; ++hop) {
        if (::lstat(resolved.c_str(), &st) != 0) {
            if (errno != ENOENT) fail(printableName(path), errno);
            if (hop == 0) return false;
            throw ToolError(printableName(path) + ": is a symbolic link to nothing; refusing to write through it");
        }
        if (!S_ISLNK(st.st_mode)) return true;
        if (!followAny && st.st_uid != ::geteuid() && st.st_uid != 0)
            throw ToolError(printableName(path) + ": is a symbolic link owned by another user (uid " + std::to_string(st.st_uid) +
                            "); not followed (--follow-symlinks follows it)");
        std::vector<char> buf(static_cast<size_t>(std::max<off_t>(st.st_size, 0)) + PATH_MAX);
        const ssize_t got = ::readlink(resolved.c_str(), buf.data(), buf.size());
        if (got < 0) fail(printableName(path), errno);
        const std::string target(buf.data(), static_cast<size_t>(got));
        if (target.empty()) fail(printableName(path), ENOENT);
        const size_t slash = resolved.rfind('/');
        resolved = target[0] == '/' || slash == std::string::npos ? target : resolved.substr(0, slash + 1) + target;
    }
    fail(printableName(path), ELOOP);
}

// A link's target named in full (its directory's real path), for messages.
std::string fullName(const std::string& resolved)
{
    const size_t slash = resolved.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : resolved.substr(0, slash);
    char* real = ::realpath(dir.c_str(), nullptr);
    if (!real) return resolved;
    std::string full = real;
    std::free(real);
    if (full.back() != '/') full += '/';
    return full + (slash == std::string::npos ? resolved : resolved.substr(slash + 1));
}

} // namespace

std::unique_ptr<Output> createOutput(const std::string& path, const Input& input, const OutputOptions& options)
{
    const std::string shown = printableName(path);
    struct stat st {};
    if (path == "-") {
        if (::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode) && sameFile(st, input))
            throw ToolError("stdout: is the input file " + input.name() + "; refusing to overwrite it");
        return std::make_unique<StreamOutput>(STDOUT_FILENO, "stdout", false);
    }
    if (::stat(path.c_str(), &st) == 0) {
        if (sameFile(st, input)) throw ToolError(shown + ": is the input file; refusing to overwrite it");
        // One of the process's own streams (/dev/stdout, /dev/stderr,
        // /proc/self/fd/N): written through the descriptor the shell opened,
        // so that a file opened to append (>>) is appended to, not replaced.
        if (const int fd = openStreamAt(st); fd >= 0) return std::make_unique<StreamOutput>(fd, shown, false);
    }
    std::string target;
    if (!resolveLinks(path, options.followSymlinks, target, st))
        return std::make_unique<FileOutput>(shown, path, nullptr, creationMode(input.permissions()), options);
    if (sameFile(st, input)) throw ToolError(shown + ": is the input file; refusing to overwrite it");
    if (S_ISDIR(st.st_mode)) fail(shown, EISDIR);
    if (!S_ISREG(st.st_mode)) {
        // A device or a FIFO is written in place, never replaced.
        const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) fail(shown, errno);
        try {
            return std::make_unique<StreamOutput>(fd, shown, true);
        } catch (...) {
            ::close(fd);
            throw;
        }
    }
    // A symbolic link stays: the file it leads to is replaced.
    if (target != path) target = fullName(target);
    return std::make_unique<FileOutput>(shown, target, &st, creationMode(input.permissions()), options);
}

std::unique_ptr<Input> openInputAt(int dirFd, const std::string& name, const std::string& shown)
{
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ELOOP) throw ToolError(shown + ": is a symbolic link; not followed");
        fail(shown, errno);
    }
    try {
        struct stat st {};
        if (::fstat(fd, &st) != 0) fail(shown, errno);
        if (!S_ISREG(st.st_mode)) throw ToolError(shown + ": not a regular file");
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) fail(shown, errno);
        return std::make_unique<FileInput>(fd, shown, true, true);
    } catch (...) {
        ::close(fd);
        throw;
    }
}

mode_t lessUmask(mode_t bits) { return static_cast<mode_t>(bits & ~processUmask()); }

std::unique_ptr<Output> createOutputAt(int dirFd, const std::string& name, const std::string& shown, mode_t newMode,
                                       const OutputOptions& options)
{
    struct stat st {};
    const bool there = ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!there && errno != ENOENT) fail(shown, errno);
    if (there && S_ISLNK(st.st_mode)) throw ToolError(shown + ": is a symbolic link; not followed");
    if (there && !S_ISREG(st.st_mode)) throw ToolError(shown + ": exists and is not a regular file; not replaced");
    // The folder is reached through its descriptor's own name: whatever
    // happens to the names above it, the file goes where dirFd is.
    const std::string folder = "/proc/self/fd/" + std::to_string(dirFd);
    auto out = std::make_unique<FileOutput>(shown, folder + "/" + name, there ? &st : nullptr, newMode & 0777, options);
    const size_t slash = shown.rfind('/');
    out->showIn(slash == std::string::npos ? std::string() : shown.substr(0, slash + 1));
    return out;
}

std::unique_ptr<Input> spool(Input& in, std::span<const uint8_t> head, uint64_t limit, bool stopAtLimit, uint64_t cap)
{
    if (limit != UINT64_MAX && limit > cap) {
        limit = cap;
        stopAtLimit = false;
    }
    std::string where;
    const int fd = openUnnamedTemp("rvkec-spool", where);
    try {
        if (head.size() > limit) {
            if (!stopAtLimit) throw ToolError(in.name() + ": " + spoolLimitText(limit));
            head = head.first(static_cast<size_t>(limit));
        }
        writeFully(fd, head.data(), head.size(), where);
        std::vector<uint8_t> buf(size_t{1} << 20);
        for (uint64_t total = head.size(); !stopAtLimit || total < limit;) {
            // One byte beyond the limit tells a stream of exactly that size
            // from a longer one.
            const uint64_t room = limit - total;
            const uint64_t ask = stopAtLimit || room == UINT64_MAX ? room : room + 1;
            const size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), ask));
            const size_t got = in.read(buf.data(), want);
            if (got > room) throw ToolError(in.name() + ": " + spoolLimitText(limit));
            writeFully(fd, buf.data(), got, where);
            total += got;
            if (got < want) break;
        }
        if (::lseek(fd, 0, SEEK_SET) != 0) fail(where, errno);
        return std::make_unique<FileInput>(fd, in.name(), true);
    } catch (...) {
        ::close(fd);
        throw;
    }
}

ScratchOutput::ScratchOutput(uint64_t cap) : fd_(openUnnamedTemp("rvkec-scratch", name_)), cap_(cap) {}

ScratchOutput::~ScratchOutput() { ::close(fd_); }

void ScratchOutput::allow(uint64_t end) const
{
    if (end > cap_) throw ToolError(name_ + ": more than " + std::to_string(cap_) + " bytes would be held here; refused");
}

void ScratchOutput::writeAt(const uint8_t* data, size_t size, uint64_t offset)
{
    if (offset > UINT64_MAX - size) throw ToolError(name_ + ": an offset beyond any file");
    allow(offset + size);
    end_ = std::max(end_, offset + size);
    pwriteFully(fd_, data, size, offset, name_);
}

void ScratchOutput::skip(uint64_t size)
{
    if (end_ > UINT64_MAX - size) throw ToolError(name_ + ": an offset beyond any file");
    allow(end_ + size);
    end_ += size;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail(name_, errno);
    if (static_cast<uint64_t>(st.st_size) < end_ && ::ftruncate(fd_, static_cast<off_t>(end_)) != 0) fail(name_, errno);
}

std::unique_ptr<Input> ScratchOutput::reader(uint64_t size)
{
    if (end_ < size) skip(size - end_);
    const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) fail(name_, errno);
    try {
        auto in = std::make_unique<FileInput>(fd, name_, true);
        if (in->size() < size) throw ToolError(name_ + ": ended early");
        return in;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

void ScratchOutput::copyTo(Output& out) const
{
    std::vector<uint8_t> buf(size_t{1} << 20);
    for (uint64_t at = 0; at < end_;) {
        const size_t got =
            preadFully(fd_, buf.data(), static_cast<size_t>(std::min<uint64_t>(buf.size(), end_ - at)), at, name_);
        if (got == 0) throw ToolError(name_ + ": ended early");
        out.write(buf.data(), got);
        at += got;
    }
}

size_t MemoryInput::read(uint8_t* buffer, size_t size)
{
    const size_t got = readAt(buffer, size, position_);
    position_ += got;
    return got;
}

size_t MemoryInput::readAt(uint8_t* buffer, size_t size, uint64_t offset)
{
    if (offset >= data_.size()) return 0;
    const size_t got = std::min<size_t>(size, data_.size() - static_cast<size_t>(offset));
    if (got) std::memcpy(buffer, data_.data() + offset, got); // an empty buffer may be null
    return got;
}

void Output::skip(uint64_t size)
{
    static constexpr uint8_t kZeros[4096] = {};
    for (uint64_t left = size; left != 0;) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, sizeof kZeros));
        write(kZeros, piece);
        left -= piece;
    }
}

void MemoryOutput::write(const uint8_t* data, size_t size) { writeAt(data, size, this->size()); }

// (Writes from several threads come after prepare(): nothing shared changes.)
void MemoryOutput::writeAt(const uint8_t* data, size_t size, uint64_t offset)
{
    if (size == 0) return; // data may be null
    if (bytes.size() < offset + size) bytes.resize(static_cast<size_t>(offset + size));
    std::memcpy(bytes.data() + offset, data, size);
}

void IoBuffer::reserve(size_t size)
{
    if (size <= capacity_) return;
    constexpr size_t kPage = 4096, kHuge = size_t{2} << 20;
    const bool huge = size >= kHuge / 2;
    const size_t align = huge ? kHuge : kPage;
    const size_t rounded = (size + align - 1) / align * align;
    void* p = nullptr;
    if (::posix_memalign(&p, align, rounded) != 0) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    if (huge) ::madvise(p, rounded, MADV_HUGEPAGE);
#endif
    bytes_.reset(static_cast<uint8_t*>(p));
    capacity_ = rounded;
}

void IoBuffer::Free::operator()(uint8_t* p) const { std::free(p); }

void installCleanupHandlers()
{
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM,
                    SIGPROF, SIGBUS}) {
        // A signal ignored at start (nohup, a background job) stays ignored.
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &sa, nullptr);
    }
}

std::string spoolLimitText(uint64_t limit)
{
    const std::string size = limit % (uint64_t{1} << 30) == 0 ? std::to_string(limit >> 30) + " GiB"
                                                                : std::to_string(limit) + " bytes";
    return "a stream longer than " + size + " cannot be spooled to find its header; give the container as a file";
}

bool stderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

} // namespace rvkec::tool
