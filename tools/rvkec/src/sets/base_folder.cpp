// SPDX-License-Identifier: MIT
#include "sets/base_folder.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/errors.h"
#include "io/names.h"
#include "sets/set_file.h"

namespace rvkec::tool::sets {

// Opens and inspects a set's files through descriptors, starting from the held base folder and not
// following symbolic links below it. Names are resolved by walk, one component per openat;
// openFile first tries a single openat2 call and falls back on walk both to open the file and to
// explain a failure. StatesAt reuses walk through parentOf but keeps the last folder open between
// calls, under a mutex. Fd owns the folder descriptors, closing them on replacement or
// destruction.
Fd& Fd::operator=(Fd&& o) noexcept
{
    // Moving onto itself must change nothing: without the test the descriptor would be closed and
    // then lost as -1.
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

Fd::~Fd()
{
    if (fd_ >= 0) ::close(fd_);
}

BaseFolder::BaseFolder(const std::string& path) : path_(path)
{
    fd_ = Fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd_) throw ToolError(printableName(path) + ": " + std::strerror(errno) + " (the set's base folder)");
}

std::string BaseFolder::leaf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

FolderAt BaseFolder::walk(std::string_view path, bool create) const
{
    FolderAt at;
    // The walk starts on a duplicate, because at.fd is replaced and closed at every step and the
    // base's own descriptor must stay open. An empty path skips the loop and returns this
    // duplicate.
    at.fd = Fd(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
    if (!at.fd) {
        at.why = std::strerror(errno);
        return at;
    }
    for (size_t start = 0; start < path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string c(path.substr(start, end - start));
        start = end + 1;
        if (c.empty() || c == "." || c == "..") {
            at.fd = Fd();
            at.why = "a name that leaves its folder";
            return at;
        }
        // O_NOFOLLOW guards only the last component of a name, which is why each component is
        // opened on its own, relative to the folder before it.
        int next = ::openat(at.fd.get(), c.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            // EEXIST means that something took the name after the failed open; the second open
            // still decides whether it is a folder.
            if (::mkdirat(at.fd.get(), c.c_str(), 0777) != 0 && errno != EEXIST) {
                at.why = std::string("cannot make a folder: ") + std::strerror(errno);
                at.fd = Fd();
                return at;
            }
            next = ::openat(at.fd.get(), c.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) {
            // Kept before closing the folder, since close may overwrite errno.
            const int err = errno;
            at.fd = Fd();
            at.missing = err == ENOENT;
            if (err == ENOENT) at.why = "missing";
            else if (err == ELOOP || err == ENOTDIR)
                at.why = "a symbolic link or not a folder on the way (" + printableName(c) + "); not followed";
            else at.why = std::strerror(err);
            return at;
        }
        at.fd = Fd(next);
    }
    return at;
}

FolderAt BaseFolder::parentOf(std::string_view path, bool create) const
{
    const size_t slash = path.rfind('/');
    return walk(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash), create);
}

FolderAt BaseFolder::folder(std::string_view path, bool create) const { return walk(path, create); }

namespace {

// Whether every component of `path` names something in its folder (none
// empty, "." or "..").
bool plainComponents(std::string_view path)
{
    // With <= an empty path or a trailing slash is refused: for "a/" the second round starts at 2,
    // the size, and finds an empty component. The loop in walk uses < and accepts both.
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view c = path.substr(start, end - start);
        if (c.empty() || c == "." || c == "..") return false;
        start = end + 1;
    }
    return true;
}

constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;

// `path` opened under `base` in one call where the kernel takes openat2:
// no symbolic link followed anywhere on the way (RESOLVE_NO_SYMLINKS) and
// nothing reached outside the base (RESOLVE_BENEATH); -1 where it does not,
// or where the name does not lead to a regular file. A FIFO is never waited
// on (O_NONBLOCK, which plain reads of a regular file do not heed).
int openBeneath(int base, const std::string& path, struct stat& st)
{
#ifdef SYS_openat2
    open_how how{};
    how.flags = static_cast<uint64_t>(kReadFlags);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
    const int fd = static_cast<int>(::syscall(SYS_openat2, base, path.c_str(), &how, sizeof how));
    if (fd < 0) return -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
    ::close(fd);
#else
    (void)base;
    (void)path;
    (void)st;
#endif
    return -1;
}

} // namespace

std::unique_ptr<Input> BaseFolder::openFile(std::string_view path, std::string& why, bool& missing) const
{
    missing = false;
    const std::string shown = printableName(path);
    struct stat st {};
    // The common case in one call; whatever it does not open is looked at
    // again one component at a time below, which says why.
    if (plainComponents(path) && path.find('\0') == std::string_view::npos) {
        const int fd = openBeneath(fd_.get(), std::string(path), st);
        if (fd >= 0) return setFileInput(fd, st, shown);
    }
    FolderAt parent = parentOf(path, false);
    if (!parent.fd) {
        why = parent.why;
        missing = parent.missing;
        return nullptr;
    }
    const std::string name = leaf(path);
    // Looked at before opening, so that a link, FIFO or device found at the name is reported
    // without being opened.
    if (::fstatat(parent.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        missing = errno == ENOENT;
        why = missing ? "missing" : std::strerror(errno);
        return nullptr;
    }
    if (S_ISLNK(st.st_mode)) {
        why = "a symbolic link; not followed";
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "not a regular file";
        return nullptr;
    }
    const int fd = ::openat(parent.fd.get(), name.c_str(), kReadFlags);
    if (fd < 0) {
        why = errno == ELOOP ? shown + ": is a symbolic link; not followed" : shown + ": " + std::strerror(errno);
        return nullptr;
    }
    // The name may have come to mean another file since fstatat, so the opened descriptor is
    // checked again.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // If fstat failed, st still holds the regular file seen by fstatat, so the first branch
        // reports errno; otherwise the type itself has changed.
        why = S_ISREG(st.st_mode) ? shown + ": " + std::strerror(errno) : shown + ": not a regular file";
        ::close(fd);
        return nullptr;
    }
    return setFileInput(fd, st, shown);
}

std::optional<FileState> StatesAt::stateOf(std::string_view path) const
{
    const size_t slash = path.rfind('/');
    const std::string_view folder = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    // Held to the end, since the fstatat below uses parent_, which another thread could otherwise
    // replace and close.
    const std::lock_guard<std::mutex> lock(mutex_);
    // folder_ starts empty, which also stands for the base itself, so !parent_ is what forces the
    // first walk for a name without '/'. After a failed walk parent_ stays empty and the next call
    // tries again.
    if (!parent_ || folder != folder_) {
        parent_ = base_.parentOf(path, false).fd;
        folder_ = folder;
    }
    if (!parent_) return std::nullopt;
    const std::string name = BaseFolder::leaf(path);
    struct stat st {};
    if (name.empty() || name == "." || name == ".." ||
        ::fstatat(parent_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return fileStateOf(st);
}

} // namespace rvkec::tool::sets
