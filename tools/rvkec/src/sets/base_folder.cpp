// SPDX-License-Identifier: MIT
#include "sets/base_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/errors.h"
#include "io/names.h"

namespace rvkec::tool::sets {

Fd& Fd::operator=(Fd&& o) noexcept
{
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
        int next = ::openat(at.fd.get(), c.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            if (::mkdirat(at.fd.get(), c.c_str(), 0777) != 0 && errno != EEXIST) {
                at.why = std::string("cannot make a folder: ") + std::strerror(errno);
                at.fd = Fd();
                return at;
            }
            next = ::openat(at.fd.get(), c.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) {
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

std::unique_ptr<Input> BaseFolder::openFile(std::string_view path, std::string& why, bool& missing) const
{
    missing = false;
    FolderAt parent = parentOf(path, false);
    if (!parent.fd) {
        why = parent.why;
        missing = parent.missing;
        return nullptr;
    }
    const std::string name = leaf(path);
    struct stat st {};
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
    try {
        return openInputAt(parent.fd.get(), name, printableName(path));
    } catch (const ToolError& e) {
        why = e.what();
        return nullptr;
    }
}

} // namespace rvkec::tool::sets
